// Shift and report commands: opening the shift, X and Z reports, fiscal memory
// reports, the electronic tape print, repeating and reprinting, non-fiscal
// text and the customer display, paper feed and cut, drawer pulses and the
// receipt header printed ahead.

#include <algorithm>
#include <vector>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/sysutils/scope_guard.h"

namespace vorkfprt {

namespace {

// ---- Shift opening
constexpr int kMaxOper = 99;
// Two digits of operator number and a separator come before the name.
constexpr int kNameOffset = 3;
constexpr int kNameSize = 41;
constexpr int kOpenDaySizeV03 = 44;
// The longer request adds a flag character at 44 and a closing byte at 45 to the 44 bytes of the
// V03 form.
constexpr int kOpenDaySize = 46;
constexpr int kOpenDayFlagsOffset = 44;
constexpr std::uint8_t kOpenDayFullJournal = 0x02;
constexpr std::uint8_t kOpenDayXonXoff = 0x04;

// ---- Reports '5' and '_'
constexpr std::uint8_t kModeZ = 0x02;
// The bits of '5' go out as one hexadecimal digit: a Z report without zeroes is 0x02 | 0x04, sent
// as '6'.
constexpr std::uint8_t kModeNoZeroes = 0x04;
constexpr int kShortReportSize = 30;
constexpr int kLongReportSize = 46;
// The first three offsets close the serial number, report number and sale total, which both reply
// sizes have. The fourth closes the buying total and lies outside the short reply.
constexpr int kReportSeparators[] = {7, 13, 29, 45};
constexpr int kSerialSize = 7;
constexpr int kReportNumberOffset = 8;
constexpr int kReportNumberSize = 5;
constexpr int kSaleOffset = 14;
constexpr int kBuyingOffset = 30;
constexpr int kMoneySize = 15;

constexpr char kTypeZ = '0';
constexpr char kTypeX = '1';
constexpr char kTypeXByCashiers = '2';
constexpr char kTypeXByDepartments = '3';
constexpr char kTypeEKL = '4';
// The report type is at 0, two hexadecimal flag digits at 2 and two digits of subject number at 5,
// each followed by a zero byte.
constexpr int kV03Size = 8;
constexpr int kV03FlagsOffset = 2;
constexpr int kV03NumberOffset = 5;
constexpr std::uint8_t kV03ByCashiers = 0x01;
constexpr std::uint8_t kV03ByDepartments = 0x02;
constexpr std::uint8_t kV03NoZeroes = 0x04;
// Tells the register that the number field is filled, so that subject 0 differs from no subject.
constexpr std::uint8_t kV03Number = 0x08;
constexpr std::uint8_t kV03QuickInfo = 0x10;
constexpr int kMaxReportSubject = 99;

// ---- Fiscal memory reports 'B'
constexpr int kInspPasswordSize = 6;
// The password takes bytes 0 to 5, the kind 6, the range's start 8 to 15 and its end 17 to 24;
// bytes 7, 16 and 25 are separators.
constexpr int kFiscalRequestSize = 26;
constexpr int kKindOffset = 6;
constexpr int kFromOffset = 8;
constexpr int kToOffset = 17;
constexpr int kArgSize = 8;
constexpr char kFullByDate = '0';
constexpr char kShortByDate = '1';
constexpr char kFullByNum = '2';
constexpr char kShortByNum = '3';
constexpr char kWholeMemory = '4';
constexpr int kMaxShift = 9999;

// Size counts the characters alone, without the separator, unlike the field sizes of the requests.
struct Field {
  int Offset;
  int Size;
};
// Where a model puts the fields of the fiscal memory report reply (texts as
// {offset, size}, the others at their offsets); every field is followed by
// its separator.
struct FiscalLayout {
  int Size;
  Field Serial, Reg, TaxPayer;
  int HeaderOffsets[4];
  int Date, Time, LastReport, StartDate, EndDate, StartNumber, EndNumber, Sale;
  // Zero can stand for "none" because offset 0 is taken by the serial number in these layouts.
  int Buying = 0;  // 0: the reply has no buying total
};
constexpr int kHeaderSize = 40;
constexpr int kDateSize = 8;
constexpr int kTimeSize = 4;
constexpr int kShiftNumberSize = 4;
// Each offset is the previous one plus its field's size and one separator: the serial number ends
// at 6, its separator is 7 and the registration number starts at 8. The sale total at 243 takes
// fifteen bytes, and its separator at 258 closes the 259 bytes.
constexpr FiscalLayout kFiscalMDOld = {.Size = 259,
                                       .Serial = {0, 7},
                                       .Reg = {8, 8},
                                       .TaxPayer = {17, 13},
                                       .HeaderOffsets = {31, 72, 113, 154},
                                       .Date = 195,
                                       .Time = 204,
                                       .LastReport = 209,
                                       .StartDate = 215,
                                       .EndDate = 224,
                                       .StartNumber = 233,
                                       .EndNumber = 238,
                                       .Sale = 243};
// The registration number has ten characters instead of eight, so everything after it lies two
// bytes further on.
constexpr FiscalLayout kFiscalMD = {.Size = 261,
                                    .Serial = {0, 7},
                                    .Reg = {8, 10},
                                    .TaxPayer = {19, 13},
                                    .HeaderOffsets = {33, 74, 115, 156},
                                    .Date = 197,
                                    .Time = 206,
                                    .LastReport = 211,
                                    .StartDate = 217,
                                    .EndDate = 226,
                                    .StartNumber = 235,
                                    .EndNumber = 240,
                                    .Sale = 245};
// The taxpayer number has twelve characters, one fewer than in the MD layouts, so the fields after
// it lie one byte earlier than in kFiscalMDOld.
constexpr FiscalLayout kFiscalOther = {.Size = 258,
                                       .Serial = {0, 7},
                                       .Reg = {8, 8},
                                       .TaxPayer = {17, 12},
                                       .HeaderOffsets = {30, 71, 112, 153},
                                       .Date = 194,
                                       .Time = 203,
                                       .LastReport = 208,
                                       .StartDate = 214,
                                       .EndDate = 223,
                                       .StartNumber = 232,
                                       .EndNumber = 237,
                                       .Sale = 242};
// Generations 6 and 8: the other models' layout and the buying total.
constexpr FiscalLayout kFiscalOtherBuying = [] {
  FiscalLayout l = kFiscalOther;
  // The buying total starts where the shorter reply ended: 258 + 15 characters + 1 separator =
  // 274.
  l.Size = 274;
  l.Buying = 258;
  return l;
}();
// Sizes the reply buffer in FiscalReport, so it must be at least the largest Size among the
// layouts.
constexpr int kFiscalReplyMax = 274;

// The separator offsets of a layout: the byte after each field.
int FiscalSeparators(const FiscalLayout& l, int (&out)[17]) {
  // Gives 15 offsets, or 16 with a buying total, and returns how many were written; the array has
  // room for 17. A field added to FiscalLayout needs an entry here for its separator to be
  // checked.
  int n = 0;
  out[n++] = l.Serial.Offset + l.Serial.Size;
  out[n++] = l.Reg.Offset + l.Reg.Size;
  out[n++] = l.TaxPayer.Offset + l.TaxPayer.Size;
  for (int h : l.HeaderOffsets) out[n++] = h + kHeaderSize;
  out[n++] = l.Date + kDateSize;
  out[n++] = l.Time + kTimeSize;
  out[n++] = l.LastReport + kReportNumberSize;
  out[n++] = l.StartDate + kDateSize;
  out[n++] = l.EndDate + kDateSize;
  out[n++] = l.StartNumber + kShiftNumberSize;
  out[n++] = l.EndNumber + kShiftNumberSize;
  out[n++] = l.Sale + kMoneySize;
  if (l.Buying) out[n++] = l.Buying + kMoneySize;
  return n;
}

// No reply size is passed, so the caller must give offsets that lie inside the reply, and at most
// twenty of them.
void CheckAt(const std::uint8_t* reply, std::span<const int> offsets) {
  std::uint8_t separators[20];
  std::size_t n = 0;
  for (int at : offsets) separators[n++] = reply[at];
  TVorkCodecs::CheckSeparators(std::span(separators, n));
}

// ---- Paper, display, pulses
constexpr int kMaxFeedLines = 127;
// Direction and cut are separate bits and can be combined: feeding back and cutting gives 0x03.
constexpr std::uint8_t kFeedBackwards = 0x02;
constexpr std::uint8_t kFeedCut = 0x01;
constexpr int kFeedSize = 6;

struct DisplayRate {
  int Rate;
  char Code;
};
// Rates are matched exactly, so one between two entries, such as 38400, is refused rather than
// rounded.
constexpr DisplayRate kDisplayRates[] = {{9600, '4'}, {19200, '5'}, {57600, '6'}, {115200, '7'}};

// One character for the channel and three pairs of hexadecimal digits, each with a separator: 2 +
// 3 + 3 + 3 = 11.
constexpr int kPulseSize = 11;
constexpr int kMaxPulseTime = 127;
// The largest value that two hexadecimal digits can carry.
constexpr int kMaxPulseCount = 255;

void RequireConnected(const TVorkelFPrt& f) {
  if (!f.Connected()) throw EVorkConnClosed();
}

}  // namespace

// ---- Shift -------------------------------------------------------------------

void TVorkelFPrt::OpenDay(int oper, const WideString& name, bool fullJournal,
                          TVorkProtocol protocol) {
  RunCommand([&] {
    RequireConnected(*this);
    // The refusal needs all three conditions together; a generation 3 register with another
    // coding, or with an earlier subversion, goes on to the command.
    if (generation_ == 3 && codingType_ == mctBelarussian && ecrSubVersion_ >= 0x800)
      throw EVorkUnsupported(unsupported::kOpenDay);
    if (oper < 0 || oper > kMaxOper) throw EVorkInvalidArg(arg::kOperNum);
    // Sized for the longer form and zeroed, so a register that takes no flags gets zero in byte
    // 44.
    std::uint8_t request[kOpenDaySize] = {};
    EncodeNumber(oper, -2, false, FieldAt(request, 0, kNameOffset));
    EncodeString(name, FieldAt(request, kNameOffset, kNameSize), kNameSize, codingType_, false);
    int size = kOpenDaySizeV03;
    if (!Gen().V03) {
      size = kOpenDaySize;
      if (Gen().OpenDayFlags) {
        // The protocol is checked just where flags are sent; other generations ignore both it and
        // fullJournal.
        if (protocol != mprBS && protocol != mprXOnXoff) throw EVorkInvalidArg(arg::kProtocol);
        std::uint8_t flags = fullJournal ? kOpenDayFullJournal : 0;
        // XON/XOFF asked of a generation without it is left out silently. A full journal with
        // XON/XOFF gives 0x02 | 0x04, sent as '6'.
        if (Gen().XOnXOff && protocol == mprXOnXoff) flags |= kOpenDayXonXoff;
        HalfByteToHex(flags, FieldAt(request, kOpenDayFlagsOffset, 1));
      }
    }
    MarkCountersStale();
    TransferOut('1', request, size);
  });
}

// ---- X and Z reports ---------------------------------------------------------------

bool TVorkelFPrt::ReportPrintedAfterAll(int docNumberBefore, int& reportNumber) {
  // Used after an interrupted report: if the document turns out to have been printed, its record
  // supplies the totals and number that the lost reply would have given. On false, values_ and
  // reportNumber are left untouched.
  TVorkDocInfo info;
  if (!PrintedAfterInterruption(docNumberBefore, std::nullopt, info)) return false;
  values_.SaleSum = info.DocSum;
  values_.BuyingSum = info.BuyingSum;
  reportNumber = info.RepNumber;
  return true;
}

int TVorkelFPrt::PrintReport(bool z, bool noZeroes) {
  std::uint8_t mode = z ? kModeZ : 0;
  // The wish to leave out zeroes is dropped without an error where the generation does not support
  // it.
  if (noZeroes && Gen().ReportNoZeroes) mode |= kModeNoZeroes;
  std::uint8_t request[2] = {};
  HalfByteToHex(mode, FieldAt(request, 0, 1));
  MarkCountersStale();
  // The number must be read before the report is sent, since recovery compares against it to tell
  // whether a new document appeared. The 0 is not used: recovery is tested with the same
  // generation flag.
  const int before = Gen().ReportRecovery ? InternalDocNumber() : 0;

  const int size = Gen().ReportBuyingTotal ? kLongReportSize : kShortReportSize;
  std::uint8_t reply[kLongReportSize] = {};
  try {
    Transfer('5', request, 2, reply, size);
  } catch (const EVorkEcrError& e) {
    int number = 0;
    // Recovery applies to the interruption code alone; another error, or a report that was not
    // printed, is thrown on to the caller. A recovered report leaves serialNumber_ as it was, as
    // there is no reply to take it from.
    if (e.CodeEx() == ecr::kInterrupted && Gen().ReportRecovery &&
        ReportPrintedAfterAll(before, number))
      return number;
    throw;
  }
  CheckAt(reply, std::span(kReportSeparators, size == kLongReportSize ? 4 : 3));
  serialNumber_ = DecodeString(FieldAt(reply, 0, kSerialSize), codingType_);
  const int number = DecodeInteger(FieldAt(reply, kReportNumberOffset, kReportNumberSize));
  values_.SaleSum = DecodeMoney(FieldAt(reply, kSaleOffset, kMoneySize));
  // Without a buying total in the reply the stored one is cleared, so that the total of an earlier
  // document does not appear beside the new sale total.
  values_.BuyingSum = size == kLongReportSize
                          ? DecodeMoney(FieldAt(reply, kBuyingOffset, kMoneySize))
                          : fiscal::Currency();
  return number;
}

int TVorkelFPrt::PrintReportV03(char reportType, bool noZeroes, bool byCashiers, bool byDepartments,
                                int number) {
  // Taken once, because the flag in the request and the way the answer is read below must agree.
  const bool quick = CapQuickInfoQuering();
  std::uint8_t request[kV03Size] = {};
  request[0] = static_cast<std::uint8_t>(reportType);
  std::uint8_t flags = 0;
  if (byCashiers) flags |= kV03ByCashiers;
  if (byDepartments) flags |= kV03ByDepartments;
  if (noZeroes) flags |= kV03NoZeroes;
  // A negative number means no subject and leaves the number field zero. Subject 0 is a real one
  // and sets the flag.
  if (number >= 0) flags |= kV03Number;
  if (quick) flags |= kV03QuickInfo;
  // Two digits are needed because the quick flag is 0x10: by cashiers, without zeroes and with
  // quick information is 0x01 | 0x04 | 0x10 = 0x15, sent as "15".
  ByteToHex(flags, FieldAt(request, kV03FlagsOffset, 2));
  if (number >= 0) EncodeNumber(number, -2, false, FieldAt(request, kV03NumberOffset, 3));
  MarkCountersStale();
  const int before = Gen().ReportRecovery ? InternalDocNumber() : 0;

  std::uint8_t reply[kShortReportSize] = {};
  try {
    // In quick mode DocInfoCommand handles the reply and the result is taken from values_. It
    // stands inside the try, so an interruption here is recovered in the same way as in the plain
    // exchange below.
    if (quick) {
      DocInfoCommand('_', request, kV03Size);
      return values_.LastRepNumber;
    }
    Transfer('_', request, kV03Size, reply, kShortReportSize);
  } catch (const EVorkEcrError& e) {
    int recovered = 0;
    if (e.CodeEx() == ecr::kInterrupted && Gen().ReportRecovery &&
        ReportPrintedAfterAll(before, recovered))
      return recovered;
    throw;
  }
  CheckAt(reply, std::span(kReportSeparators, 3));
  serialNumber_ = DecodeString(FieldAt(reply, 0, kSerialSize), codingType_);
  const int result = DecodeInteger(FieldAt(reply, kReportNumberOffset, kReportNumberSize));
  values_.SaleSum = DecodeMoney(FieldAt(reply, kSaleOffset, kMoneySize));
  // This reply is the short one and has no buying total, so the stored one is cleared.
  values_.BuyingSum = fiscal::Currency();
  return result;
}

// Older generations get the no-zeroes wish alone; the breakdowns by cashier and department are
// passed on just to V03 registers. The -1 means that no single subject is chosen.
int TVorkelFPrt::XReport(int flags) {
  return RunCommand([&] {
    RequireConnected(*this);
    if (Gen().V03)
      return PrintReportV03(kTypeX, flags & kReportNoZeroes, flags & kReportByCashiers,
                            flags & kReportByDepartments, -1);
    return PrintReport(false, flags & kReportNoZeroes);
  });
}

int TVorkelFPrt::ZReport(int flags) {
  return RunCommand([&] {
    RequireConnected(*this);
    if (Gen().V03)
      return PrintReportV03(kTypeZ, flags & kReportNoZeroes, flags & kReportByCashiers,
                            flags & kReportByDepartments, -1);
    return PrintReport(true, flags & kReportNoZeroes);
  });
}

// A negative department asks for the report without a chosen department, and 0 to 99 choose one.
// The breakdown flags are passed as false because the report type itself selects departments.
int TVorkelFPrt::XReportByDep(int department, int flags) {
  return RunCommand([&] {
    RequireConnected(*this);
    if (!Gen().V03) throw EVorkUnsupported(unsupported::kXReportByDep);
    if (department > kMaxReportSubject) throw EVorkInvalidArg(arg::kDepartNum);
    return PrintReportV03(kTypeXByDepartments, flags & kReportNoZeroes, false, false,
                          department < 0 ? -1 : department);
  });
}

// Works like XReportByDep with the cashier type: 7 reports on operator 7, while a negative value
// sends no number.
int TVorkelFPrt::XReportByOper(int oper, int flags) {
  return RunCommand([&] {
    RequireConnected(*this);
    if (!Gen().V03) throw EVorkUnsupported(unsupported::kXReportByOper);
    if (oper > kMaxReportSubject) throw EVorkInvalidArg(arg::kOperNum);
    return PrintReportV03(kTypeXByCashiers, flags & kReportNoZeroes, false, false,
                          oper < 0 ? -1 : oper);
  });
}

int TVorkelFPrt::PrintEKL(int /*reserved*/) {
  return RunCommand([&] {
    RequireConnected(*this);
    // The tape print uses the '_' command, but its own capability decides, not the V03 flag that
    // the X and Z reports test.
    if (!CapEKLSupporting()) throw EVorkUnsupported(unsupported::kEKL);
    return PrintReportV03(kTypeEKL, false, false, false, -1);
  });
}

// ---- Repeating and reprinting ---------------------------------------------------

void TVorkelFPrt::RepeatOperation() {
  RunCommand([&] {
    RequireConnected(*this);
    // The repeated operation may change the register's totals, so cached counters must not be used
    // after it.
    MarkCountersStale();
    if (!CapQuickInfoQuering()) {
      TransferSimple('O');
      return;
    }
    // In quick mode a reply of the wrong size is accepted as a normal end, while other bad replies
    // are thrown on.
    try {
      DocInfoCommand('O', nullptr, 0);
    } catch (const EVorkBadResponse& e) {
      // Nothing to repeat: the reply came without the document record.
      if (e.CodeEx() != defect::kBadSize) throw;
    }
  });
}

void TVorkelFPrt::ReprintDocument() {
  RunCommand([&] {
    RequireConnected(*this);
    if (!CapDocReprinting()) throw EVorkUnsupported(unsupported::kReprintDocument);
    TransferSimple('b');
  });
}

void TVorkelFPrt::PrintHeader() {
  // A component without a connection has generation 0 and ends here.
  RunCommand([&] {
    if (!CapHeaderPrePrinting()) throw EVorkUnsupported(unsupported::kPrintHeader);
    TransferSimple('a');
  });
}

// ---- Fiscal memory reports ---------------------------------------------------------

int TVorkelFPrt::FiscalReport(const WideString& password, char kind,
                              std::span<const std::uint8_t, 8> from,
                              std::span<const std::uint8_t, 8> to) {
  // A password cut to its field would be another password.
  if (password.size() > static_cast<std::size_t>(kInspPasswordSize - 1))
    throw EVorkInvalidArg(arg::kNone);
  // The zeroes give the separators at 7, 16 and 25, since the copies below write just the eight
  // bytes of each bound.
  std::uint8_t request[kFiscalRequestSize] = {};
  EncodeString(password, FieldAt(request, 0, kInspPasswordSize), kInspPasswordSize, codingType_,
               false);
  request[kKindOffset] = static_cast<std::uint8_t>(kind);
  std::copy(from.begin(), from.end(), request + kFromOffset);
  std::copy(to.begin(), to.end(), request + kToOffset);
  MarkCountersStale();
  // Covers the password at the front; the kind and the range may still be logged.
  MarkRequestDataSecret(kInspPasswordSize);

  // The MD model is tested first, so its layouts win over the buying total flag. Subversion 0x2FF
  // of version 0x100 takes the old layout, 0x300 the new one.
  const FiscalLayout& l =
      ecrModel_ == memTaFMD
          ? (ecrVersion_ == 0x100 && ecrSubVersion_ < 0x300 ? kFiscalMDOld : kFiscalMD)
      : Gen().FiscalReportBuying ? kFiscalOtherBuying
                                 : kFiscalOther;
  std::uint8_t reply[kFiscalReplyMax] = {};
  Transfer('B', request, kFiscalRequestSize, reply, l.Size);
  int separators[17];
  // The inner call fills the array and gives its count before CheckAt starts to read it; the span
  // holds just the address and that count.
  CheckAt(reply, std::span(separators, FiscalSeparators(l, separators)));

  const auto text = [&](int offset, int size) {
    return DecodeString(FieldAt(reply, offset, size), codingType_);
  };
  serialNumber_ = text(l.Serial.Offset, l.Serial.Size);
  values_.RegNumber = text(l.Reg.Offset, l.Reg.Size);
  values_.TaxPayerNumber = text(l.TaxPayer.Offset, l.TaxPayer.Size);
  for (int i = 0; i < 4; ++i) values_.HeaderLines[i] = text(l.HeaderOffsets[i], kHeaderSize);
  // Decoding starts after the separators have passed, so a reply of another layout is rejected
  // before it can change values_.
  values_.ReportDate =
      DecodeDate(FieldAt(reply, l.Date, kDateSize)) + DecodeTime(FieldAt(reply, l.Time, kTimeSize));
  values_.LastFiscalReport = DecodeInteger(FieldAt(reply, l.LastReport, kReportNumberSize));
  values_.StartDate = DecodeDate(FieldAt(reply, l.StartDate, kDateSize));
  values_.EndDate = DecodeDate(FieldAt(reply, l.EndDate, kDateSize));
  values_.StartNumber = DecodeInteger(FieldAt(reply, l.StartNumber, kShiftNumberSize));
  values_.EndNumber = DecodeInteger(FieldAt(reply, l.EndNumber, kShiftNumberSize));
  values_.SaleSum = DecodeMoney(FieldAt(reply, l.Sale, kMoneySize));
  values_.BuyingSum =
      l.Buying ? DecodeMoney(FieldAt(reply, l.Buying, kMoneySize)) : fiscal::Currency();
  return values_.LastFiscalReport;
}

int TVorkelFPrt::FiscalReportByNum(const WideString& password, bool full, int fromNumber,
                                   int toNumber) {
  return RunCommand([&] {
    RequireConnected(*this);
    std::uint8_t from[kArgSize + 1] = {}, to[kArgSize + 1] = {};
    // Each pair holds a pointer to its array, not a copy, because the array decays when the pair
    // is deduced. The encoding therefore writes into `from` and `to` themselves.
    for (auto [n, field] : {std::pair{fromNumber, from}, std::pair{toNumber, to}}) {
      if (n < 1 || n > kMaxShift) throw EVorkInvalidArg(arg::kFiscalRecordNum);
      // Four digits go to the front of the field and the rest stays zero. The array has a ninth
      // byte for the encoder's end, while just the first eight are passed on.
      EncodeNumber(n, -4, false, std::span(field, kArgSize + 1));
    }
    return FiscalReport(password, full ? kFullByNum : kShortByNum,
                        std::span<const std::uint8_t, 8>(from, kArgSize),
                        std::span<const std::uint8_t, 8>(to, kArgSize));
  });
}

int TVorkelFPrt::FiscalReportByDate(const WideString& password, bool full,
                                    fiscal::TDateTime fromDate, fiscal::TDateTime toDate) {
  return RunCommand([&] {
    RequireConnected(*this);
    std::uint8_t from[kArgSize + 1] = {}, to[kArgSize + 1] = {};
    // A date fills the eight characters, and the ninth byte takes its separator, which
    // FiscalReport does not copy.
    EncodeDate(fromDate, from);
    EncodeDate(toDate, to);
    return FiscalReport(password, full ? kFullByDate : kShortByDate,
                        std::span<const std::uint8_t, 8>(from, kArgSize),
                        std::span<const std::uint8_t, 8>(to, kArgSize));
  });
}

int TVorkelFPrt::FiscalReportAll(const WideString& password) {
  return RunCommand([&] {
    RequireConnected(*this);
    if (!Gen().FiscalReportAll) throw EVorkUnsupported(unsupported::kFiscalReportAll);
    // The whole memory needs no range, so both bounds are sent as zero bytes.
    const std::uint8_t none[kArgSize] = {};
    return FiscalReport(password, kWholeMemory, none, none);
  });
}

// ---- Paper, text, display and pulses --------------------------------------------------

void TVorkelFPrt::FeedAndCut(int lines, bool cut) {
  RunCommand([&] {
    RequireConnected(*this);
    if (!Gen().FeedAndCut) throw EVorkUnsupported(unsupported::kFeedAndCut);
    // The limit also keeps the negation below and the cast to one byte exact. Zero lines are
    // allowed, which makes a cut without feeding possible.
    if (lines < -kMaxFeedLines || lines > kMaxFeedLines) throw EVorkInvalidArg(arg::kFeedLines);
    if (lines < 0 && Gen().V03) throw EVorkInvalidArg(arg::kFeedDirectionUnsupported);
    std::uint8_t mode = lines < 0 ? kFeedBackwards : 0;
    if (cut) mode |= kFeedCut;
    std::uint8_t request[kFeedSize] = {};
    // The amount is sent without its sign and the direction goes into the mode: -10 with a cut
    // gives the hexadecimal digits of 10 and mode 0x03.
    ByteToHex(static_cast<std::uint8_t>(lines < 0 ? -lines : lines), FieldAt(request, 0, 2));
    ByteToHex(mode, FieldAt(request, 3, 2));
    TransferOut('R', request, kFeedSize);
  });
}

void TVorkelFPrt::SendDevData(char cmd, const WideString& text, bool open, bool close) {
  // The command alone opens the text mode, in an exchange of its own that ends before the
  // time-outs below are set. A long text can be sent in several calls, with open on the first and
  // close on the last.
  if (open) TransferSimple(cmd);
  // Every character gives at most one byte; room for the end mark.
  std::vector<std::uint8_t> buffer(text.size() + 3);
  int count = EncodeString(text, buffer, static_cast<int>(text.size()) + 1, codingType_, true);
  if (close) {
    // Two ESC bytes end the text mode. Together with the end mark they use the three spare bytes:
    // five characters need at most 5 + 1 + 2 = 8.
    buffer[count++] = ctl::ESC;
    buffer[count++] = ctl::ESC;
  }
  // The text goes under the external time-out, whatever the frame's class.
  fiscal::ScopeGuard notInUse([&] { ClearTimeoutsInUse(); });
  CorrectTimeouts(cmd, mctExternal);
  const bool replied = SendTextStream(cmd, buffer.data(), count);
  // An answer is awaited when the text is closed and SendTextStream has not already met one; a
  // part that leaves the text open returns without waiting.
  if (close && !replied) WaitAndReceiveResponse(cmd, nullptr, mctExternal, 0);
}

// Shares SendDevData with ShowDisplay. The command character selects the destination, and here no
// generation is excluded.
void TVorkelFPrt::PrintNonFiscal(const WideString& text, bool open, bool close) {
  RunCommand([&] {
    RequireConnected(*this);
    SendDevData('6', text, open, close);
  });
}

void TVorkelFPrt::ShowDisplay(const WideString& text, bool open, bool close) {
  RunCommand([&] {
    RequireConnected(*this);
    if (!Gen().V03) throw EVorkUnsupported(unsupported::kDisplay);
    SendDevData('^', text, open, close);
  });
}

void TVorkelFPrt::SetDisplayBaudRate(int rate) {
  RunCommand([&] {
    RequireConnected(*this);
    if (!Gen().V03) throw EVorkUnsupported(unsupported::kDisplay);
    // A rate outside the table ends as an argument error; 19200 is found and sent as '5' with a
    // zero byte after it.
    const auto it = std::find_if(std::begin(kDisplayRates), std::end(kDisplayRates),
                                 [&](const DisplayRate& r) { return r.Rate == rate; });
    if (it == std::end(kDisplayRates)) throw EVorkInvalidArg(arg::kBaudRate);
    const std::uint8_t request[2] = {static_cast<std::uint8_t>(it->Code), 0};
    TransferOut('C', request, 2);
  });
}

void TVorkelFPrt::ExternalPulse(int channel, int onTime, int offTime, int count) {
  RunCommand([&] {
    RequireConnected(*this);
    if (channel < 1 || channel > 2) throw EVorkInvalidArg(arg::kPulseChannel);
    if (onTime < 0 || onTime > kMaxPulseTime || offTime < 0 || offTime > kMaxPulseTime)
      throw EVorkInvalidArg(arg::kPulseInterval);
    if (count < 0 || count > kMaxPulseCount) throw EVorkInvalidArg(arg::kPulseCount);
    std::uint8_t request[kPulseSize] = {};
    // Channels count from 1 for the caller and from '0' in the request, so channel 2 is sent as
    // '1'.
    request[0] = static_cast<std::uint8_t>('0' + channel - 1);
    // The ranges checked above fit into one byte, so the casts lose nothing; the zeroed bytes 1,
    // 4, 7 and 10 remain as separators.
    ByteToHex(static_cast<std::uint8_t>(onTime), FieldAt(request, 2, 2));
    ByteToHex(static_cast<std::uint8_t>(offTime), FieldAt(request, 5, 2));
    ByteToHex(static_cast<std::uint8_t>(count), FieldAt(request, 8, 2));
    TransferOut('8', request, kPulseSize);
  });
}

}  // namespace vorkfprt
