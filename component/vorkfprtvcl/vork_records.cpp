// The register's stored records: clock, re-registration, tax groups,
// counters, fiscal memory resources, numbers, header lines, department
// names, programmable titles and operator passwords.

#include <algorithm>
#include <iterator>

#include "component/vorkfprtvcl/vork_commands.h"
#include "component/vorkfprtvcl/vorkel_fprt.h"

namespace vorkfprt {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Checks the separators of a reply that are inside its size.
void CheckAt(const std::uint8_t* reply, int size, std::initializer_list<int> offsets) {
  // The buffer's sixteen places exceed the longest offset list passed here, the seven of
  // QueryResourceInfo. Offsets at or past the size are dropped, so one list serves a long and a
  // short reply: with size 36, offset 35 is still checked and 40 is not.
  std::uint8_t separators[16];
  std::size_t n = 0;
  for (int at : offsets)
    if (at < size) separators[n++] = reply[at];
  TVorkCodecs::CheckSeparators(std::span(separators, n));
}

// A decimal field of at most `digits` digits, for a checked reply.
int DecodeEcho(Bytes field, int digits) {
  // A field that does not decode as a number becomes -1. Callers compare the echo with a number
  // already checked to be at least 0, so a garbled echo fails that comparison and is reported as
  // kUnexpectedData.
  try {
    int frac = 0;
    return static_cast<int>(TVorkCodecs::DecodeNumber(field, -digits, frac));
  } catch (const EVorkBadResponse&) {
    return -1;
  }
}

// Texts that are secrets or fiscal records are refused rather than cut to
// their field (a text field of `size` bytes holds size - 1 characters).
void RequireFits(const WideString& text, int size) {
  // One byte of the field is kept for its end, so a six-byte inspector password field takes five
  // characters and a five-byte operator password field takes four.
  if (text.size() > static_cast<std::size_t>(size - 1)) throw EVorkInvalidArg(arg::kNone);
}

// ---- Clock
constexpr int kDateTimeSize = 14;
// The date takes bytes 0 to 7 and its separator byte 8. The time follows in bytes 9 to 12, with
// the last separator at 13.
constexpr int kTimeOffset = 9;

// ---- Re-registration
struct RewriteLayout {
  // Field sizes include the end byte, so fields adjoin: an offset plus its size gives the next
  // offset. The date takes nine bytes, and the new password's six bytes end the request.
  int Size;
  int RegOffset, RegSize;
  int TaxPayerOffset, TaxPayerSize;
  int DateOffset;
  int NewPasswordOffset;
};
constexpr int kInspPasswordSize = 6;
// The fields run 6 + 9 = 15, 15 + 14 = 29, 29 + 9 = 38 and 38 + 6 = 44, which is Size. A change to
// one size must move the offsets after it.
constexpr RewriteLayout kRewriteMDOld = {.Size = 44,
                                         .RegOffset = 6,
                                         .RegSize = 9,
                                         .TaxPayerOffset = 15,
                                         .TaxPayerSize = 14,
                                         .DateOffset = 29,
                                         .NewPasswordOffset = 38};
// The registration number is two bytes longer than in the old layout, which moves the later fields
// and the total size by two.
constexpr RewriteLayout kRewriteMD = {.Size = 46,
                                      .RegOffset = 6,
                                      .RegSize = 11,
                                      .TaxPayerOffset = 17,
                                      .TaxPayerSize = 14,
                                      .DateOffset = 31,
                                      .NewPasswordOffset = 40};
// The taxpayer number is one byte shorter than in the MD layouts, so the date, the new password
// and the end come one byte earlier than in kRewriteMDOld.
constexpr RewriteLayout kRewriteOther = {.Size = 43,
                                         .RegOffset = 6,
                                         .RegSize = 9,
                                         .TaxPayerOffset = 15,
                                         .TaxPayerSize = 13,
                                         .DateOffset = 28,
                                         .NewPasswordOffset = 37};
constexpr int kRewriteReplySize = 2;

// ---- Tax groups
constexpr int kMaxTaxIndex = 4;
constexpr int kMaxTaxRate = 9999;
constexpr int kTaxNameSize = 21;
// Index 2, rate 6, name 21 and date 9 bytes, separators included, make 38.
constexpr int kSetTaxSize = 38;
// The reply has the index, rate, name and date at the request's offsets, then four more bytes and
// a separator at 42. QueryTax checks that separator but does not decode the four bytes.
constexpr int kTaxReplySize = 43;

// ---- Counters
struct CounterField {
  // Offsets are into the block answered to 'L', where a count takes five bytes and a sum fifteen,
  // each with a separator after it.
  int Counter;
  int CountOffset;  // -1: the count is 0
  int SumOffset;
};
// The order here follows the counter number, not the place in the block: counter 3 lies at 230,
// after counter 10. Number 7 has no entry, so asking for it is refused.
constexpr CounterField kCounterBlock[] = {
    {.Counter = 0, .CountOffset = 32, .SumOffset = 38},
    {.Counter = 1, .CountOffset = 54, .SumOffset = 60},
    {.Counter = 2, .CountOffset = 76, .SumOffset = 82},
    {.Counter = 3, .CountOffset = 230, .SumOffset = 236},
    {.Counter = 4, .CountOffset = 98, .SumOffset = 104},
    {.Counter = 5, .CountOffset = 120, .SumOffset = 126},
    {.Counter = 6, .CountOffset = 142, .SumOffset = 148},
    {.Counter = 8, .CountOffset = 164, .SumOffset = 170},
    {.Counter = 9, .CountOffset = 186, .SumOffset = 192},
    {.Counter = 10, .CountOffset = 208, .SumOffset = 214},
    {.Counter = 11, .CountOffset = -1, .SumOffset = 16},
    {.Counter = 12, .CountOffset = -1, .SumOffset = 0},
};
// The list covers the whole block, including the five fifteen-byte fields after 251 that
// kCounterBlock does not use. Its last offset is 331, so the block must hold at least 332 bytes.
constexpr int kCounterBlockSeparators[] = {15,  31,  37,  53,  59,  75,  81,  97,  103,
                                           119, 125, 141, 147, 163, 169, 185, 191, 207,
                                           213, 229, 235, 251, 267, 283, 299, 315, 331};
constexpr int kCountSize = 5;
constexpr int kMoneySize = 15;

// Returns null for a number without an entry, such as 7 or 13; QueryCounter turns that into an
// argument error before it sends anything.
const CounterField* FindCounter(int counter) noexcept {
  for (const auto& c : kCounterBlock)
    if (c.Counter == counter) return &c;
  return nullptr;
}

// ---- Resources
constexpr int kResourceSize = 41;
// The short reply stops after the separator at 35, so it lacks the field at 36 to 39 and its
// separator at 40.
constexpr int kShortResourceSize = 36;

// ---- Strings
constexpr int kParamSerialNumber = 307;
constexpr int kParamTaxPayerNumber = 304;
constexpr int kParamRegNumber = 305;
constexpr int kParamHeaderLineBase = 299;  // + line 1..4
// Departments 0 to 99 give parameters 200 to 299, so the largest department stops just short of
// the first header line at 300.
constexpr int kParamDepartNameBase = 200;
constexpr int kHeaderLines = 4;
constexpr int kMaxDepartment = 99;
constexpr int kMaxTitle = 999;
// Three digits of echo, a separator, twenty characters of text and a separator at 24.
constexpr int kTitleReplySize = 25;
constexpr int kTextFieldSize = 21;
constexpr int kLineSize = 41;
constexpr int kMaxSerialDigits = 7;
constexpr int kMaxOper = 99;
constexpr int kOperPasswordSize = 5;

}  // namespace

// ---- Clock -----------------------------------------------------------------

void TVorkelFPrt::SetEcrDateTime(fiscal::TDateTime value) {
  // The two spans divide the 14 bytes with no gap, so nothing is left for an initializer to fill.
  // The connection check and RunCommand are left to the caller.
  std::uint8_t request[kDateTimeSize];
  EncodeDate(value, FieldAt(request, 0, kTimeOffset));
  EncodeTime(value, FieldAt(request, kTimeOffset, kDateTimeSize - kTimeOffset));
  TransferOut('G', request, kDateTimeSize);
}

// The clock is read again for each write, so the second write carries the time after the first
// exchange has ended, not the time at which the call began.
void TVorkelFPrt::SynchronizeEcrDateTime() {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    const fiscal::TDateTime first = ClockNow();
    SetEcrDateTime(first);
    // Comparing the dates of the two readings shows whether midnight was crossed. With 23:59 on
    // the 5th first and 00:00 on the 6th second, a third write follows with a fresh reading; on
    // the same day two writes are enough.
    const fiscal::TDateTime second = ClockNow();
    SetEcrDateTime(second);
    // Midnight fell between the two: the register may hold the old date with
    // the new time.
    if (fiscal::DateOf(first) != fiscal::DateOf(second)) SetEcrDateTime(ClockNow());
  });
}

fiscal::TDateTime TVorkelFPrt::QueryEcrDateTime() {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    std::uint8_t reply[kDateTimeSize] = {};
    TransferIn('H', reply, kDateTimeSize);
    CheckAt(reply, kDateTimeSize, {8, 13});
    // Date and time are decoded apart and added. The sum is complete before the assignment, so a
    // reply that fails to decode leaves the earlier EcrDateTime in place.
    values_.EcrDateTime =
        DecodeDate(FieldAt(reply, 0, 8)) + DecodeTime(FieldAt(reply, kTimeOffset, 4));
    return values_.EcrDateTime;
  });
}

// ---- Re-registration -------------------------------------------------------

int TVorkelFPrt::FiscalRewriteDate(const WideString& inspPassword, const WideString& regNumber,
                                   const WideString& taxPayerNumber,
                                   const WideString& newInspPassword, fiscal::TDateTime date) {
  // An memTaFMD with version 0x100 and subversion 0x2FF takes the old MD layout; from 0x300, or
  // with another version, it takes the new one. Other models take kRewriteOther whatever their
  // version.
  const RewriteLayout& l = ecrModel_ != memTaFMD                            ? kRewriteOther
                           : ecrVersion_ == 0x100 && ecrSubVersion_ < 0x300 ? kRewriteMDOld
                                                                            : kRewriteMD;
  // The limits come from the chosen layout, so it has to be picked first: a ten-character
  // registration number passes with kRewriteMD and is refused with the other two. Nothing has been
  // sent when these checks throw.
  RequireFits(inspPassword, kInspPasswordSize);
  RequireFits(newInspPassword, kInspPasswordSize);
  RequireFits(regNumber, l.RegSize);
  RequireFits(taxPayerNumber, l.TaxPayerSize);

  // The buffer has the size of the largest layout, 46 bytes, and just l.Size of them are sent. A
  // layout longer than kRewriteMD would need a larger buffer here.
  std::uint8_t request[kRewriteMD.Size] = {};
  EncodeString(inspPassword, request, kInspPasswordSize, codingType_, false);
  EncodeString(regNumber, FieldAt(request, l.RegOffset, l.RegSize), l.RegSize, codingType_, false);
  EncodeString(taxPayerNumber, FieldAt(request, l.TaxPayerOffset, l.TaxPayerSize), l.TaxPayerSize,
               codingType_, false);
  EncodeDate(date, FieldAt(request, l.DateOffset, 9));
  EncodeString(newInspPassword, FieldAt(request, l.NewPasswordOffset, kInspPasswordSize),
               kInspPasswordSize, codingType_, false);

  // This comes before the exchange, so the counters count as stale even if the transfer throws
  // after the register has carried out the command.
  MarkCountersStale();
  // Both passwords are in it: none of the request may show in a log.
  MarkRequestDataSecret(l.Size);
  std::uint8_t reply[kRewriteReplySize] = {};
  Transfer('A', request, l.Size, reply, kRewriteReplySize);
  CheckAt(reply, kRewriteReplySize, {1});
  return DecodeInteger(FieldAt(reply, 0, 1));
}

// Supplies the computer's current date, without the time, to FiscalRewriteDate, which relies on
// its caller for the connection check and for RunCommand.
int TVorkelFPrt::FiscalRewrite(const WideString& inspPassword, const WideString& regNumber,
                               const WideString& taxPayerNumber,
                               const WideString& newInspPassword) {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    return FiscalRewriteDate(inspPassword, regNumber, taxPayerNumber, newInspPassword,
                             fiscal::DateOf(ClockNow()));
  });
}

// ---- Tax groups ------------------------------------------------------------

void TVorkelFPrt::SetTaxDate(int taxIndex, const WideString& name, int rate,
                             fiscal::TDateTime date) {
  // The generation is tested before the arguments, so a register without tax groups reports kTax
  // even for a bad index. The connection is checked by SetTax, not here.
  if (!Gen().Taxes) throw EVorkUnsupported(unsupported::kTax);
  if (taxIndex < 0 || taxIndex > kMaxTaxIndex) throw EVorkInvalidArg(arg::kTaxIndex);
  if (rate < 0 || rate > kMaxTaxRate) throw EVorkInvalidArg(arg::kTaxRate);
  std::uint8_t request[kSetTaxSize] = {};
  // One digit and its separator fill bytes 0 and 1, which is why the index cannot exceed 4 by much
  // without a wider field.
  EncodeNumber(taxIndex, -1, false, FieldAt(request, 0, 2));
  EncodeNumber(rate, 2, true, FieldAt(request, 2, 6));
  // The name does not go through RequireFits as passwords do: it is neither a secret nor refused
  // for its length. The field holds twenty characters and an end byte.
  EncodeString(name, FieldAt(request, 8, kTaxNameSize), kTaxNameSize, codingType_, false);
  EncodeDate(date, FieldAt(request, 29, 9));
  TransferOut('F', request, kSetTaxSize);
}

void TVorkelFPrt::SetTax(int taxIndex, const WideString& name, int rate) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    SetTaxDate(taxIndex, name, rate, fiscal::DateOf(ClockNow()));
  });
}

int TVorkelFPrt::QueryTax(int taxIndex) {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Taxes) throw EVorkUnsupported(unsupported::kTax);
    if (taxIndex < 0 || taxIndex > kMaxTaxIndex) throw EVorkInvalidArg(arg::kTaxIndex);
    std::uint8_t request[2] = {};
    EncodeNumber(taxIndex, -1, false, request);
    std::uint8_t reply[kTaxReplySize] = {};
    Transfer('M', request, 2, reply, kTaxReplySize);
    CheckAt(reply, kTaxReplySize, {1, 7, 28, 37, 42});
    // The rate is the result, while the name and date go to values_ for the caller to read
    // afterwards. Two decimals are asked of the codec here, as SetTaxDate does when it encodes the
    // rate.
    const int rate = static_cast<int>(DecodeFixedNumber(FieldAt(reply, 2, 5), 2));
    values_.TaxName = DecodeString(FieldAt(reply, 8, kTaxNameSize - 1), codingType_);
    values_.TaxDate = DecodeDate(FieldAt(reply, 29, 8));
    return rate;
  });
}

// ---- Counters --------------------------------------------------------------

fiscal::Currency TVorkelFPrt::QueryCounter(int counter, bool cached) {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    // Zero means that the register answers with one block holding the counters together; otherwise
    // this is the width of the counter number in a request for a single counter.
    const int digits = Gen().CounterDigits;
    if (digits == 0) {
      const CounterField* field = FindCounter(counter);
      if (!field) throw EVorkInvalidArg(arg::kCounterUnsupported);
      // A cached block is used if the caller allows it and it is still valid, so several counters
      // can be taken from one exchange after a first call has read the block.
      if (!cached || !countersValid_) {
        // Validity is dropped before the read, so a failed transfer or a bad separator leaves no
        // block that a later cached call would take for current.
        countersValid_ = false;
        std::uint8_t block[kCounterBlockSize] = {};
        TransferIn('L', block, kCounterBlockSize);
        std::uint8_t separators[std::size(kCounterBlockSeparators)];
        for (std::size_t i = 0; i < std::size(kCounterBlockSeparators); ++i)
          separators[i] = block[kCounterBlockSeparators[i]];
        CheckSeparators(separators);
        // The member is overwritten after the separators have passed, and marked valid last.
        std::copy(std::begin(block), std::end(block), counterBlock_);
        countersValid_ = true;
      }
      // Counters 11 and 12 have no count in the block and give 0. For counter 1 the count comes
      // from bytes 54 to 58 and the sum, which is the return value, from bytes 60 to 74.
      values_.CounterCount =
          field->CountOffset < 0
              ? 0
              : DecodeInteger(FieldAt(counterBlock_, field->CountOffset, kCountSize));
      return DecodeMoney(FieldAt(counterBlock_, field->SumOffset, kMoneySize));
    }

    // One counter per request, its number of `digits` digits.
    const int maxCounter = digits == 3 ? 999 : 9999;
    // On this path `cached` has no effect: each call makes its own exchange. Three digits allow 0
    // to 999, four allow 0 to 9999.
    if (counter < 0 || counter > maxCounter) throw EVorkInvalidArg(arg::kCounterNum);
    std::uint8_t request[5] = {};
    EncodeNumber(counter, -digits, false, FieldAt(request, 0, digits + 1));
    // The 23 bytes are three separators, a five-byte count and a fifteen-byte sum. With three
    // digits the reply has 26 bytes, separators at 3, 9 and 25, the count at 4 and the sum at 10;
    // with four digits everything after the number moves by one.
    const int replySize = digits + 23;
    std::uint8_t reply[27] = {};
    Transfer('U', request, digits + 1, reply, replySize);
    CheckAt(reply, replySize, {digits, digits + 6, replySize - 1});
    // The register repeats the counter number; a different one means that the reply belongs to
    // another request, so its values are not stored.
    if (DecodeEcho(FieldAt(reply, 0, digits), digits) != counter)
      throw EVorkBadResponse(defect::kUnexpectedData);
    values_.CounterCount = DecodeInteger(FieldAt(reply, digits + 1, kCountSize));
    return DecodeMoney(FieldAt(reply, digits + 7, kMoneySize));
  });
}

// ---- Resources -------------------------------------------------------------

void TVorkelFPrt::QueryResourceInfo(bool print) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    // Both bytes stay zero for generations without ResourcePrint; the others expect the character
    // '0' or '1' in the first byte.
    std::uint8_t request[2] = {0x00, 0x00};
    // The table's class, except for the query that prints and that of the
    // generations which answer it as a protocol command.
    TVorkCmdType cmdType = CommandType('D');
    int size = kResourceSize;
    if (Gen().ResourcePrint) {
      request[0] = print ? '1' : '0';
      if (print) cmdType = mctProtocol;
    } else {
      // A generation that cannot print this information refuses the request rather than answering
      // without printing.
      if (print) throw EVorkUnsupported(unsupported::kResourceInfo);
      if (Gen().ResourceProtocol)
        cmdType = mctProtocol;
      else if (ecrModel_ == memTaF || ecrModel_ == memTcFAZ)
        size = kShortResourceSize;
    }
    std::uint8_t reply[kResourceSize] = {};
    Transfer('D', cmdType, request, 2, reply, size);
    // The same offsets serve both sizes, because CheckAt leaves out 40 when the reply is the short
    // one.
    CheckAt(reply, size, {4, 9, 15, 21, 30, 35, 40});
    values_.RewritesRemain = DecodeInteger(FieldAt(reply, 0, 4));
    values_.DaysRemain = DecodeInteger(FieldAt(reply, 5, 4));
    values_.LastFiscalReport = DecodeInteger(FieldAt(reply, 10, 5));
    values_.LastDayClosing = DecodeInteger(FieldAt(reply, 16, 5));
    // A zero in the first byte of the time field means that there is no date to decode, and
    // DayDate becomes 0.
    values_.DayDate =
        reply[31] != 0 ? DecodeDate(FieldAt(reply, 22, 8)) + DecodeTime(FieldAt(reply, 31, 4)) : 0;
    values_.EKLZRest = eklzSupported_ ? DecodeInteger(FieldAt(reply, 36, 4)) : 0;
  });
}

// ---- String queries --------------------------------------------------------

WideString TVorkelFPrt::QuerySerialNumber() {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQuerySerialNumber);
    // The same member is refreshed by the replies to reports, so a later report replaces what was
    // read here.
    serialNumber_ = InternalQueryParameterStr(kParamSerialNumber);
    return serialNumber_;
  });
}

WideString TVorkelFPrt::QueryTaxPayerNumber() {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryTaxPayerNumber);
    values_.TaxPayerNumber = InternalQueryParameterStr(kParamTaxPayerNumber);
    return values_.TaxPayerNumber;
  });
}

WideString TVorkelFPrt::QueryRegNumber() {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryRegNumber);
    values_.RegNumber = InternalQueryParameterStr(kParamRegNumber);
    return values_.RegNumber;
  });
}

WideString TVorkelFPrt::QueryHeaderLine(int line) {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryHeaderLine);
    if (line < 1 || line > kHeaderLines) throw EVorkInvalidArg(arg::kHeaderLineNum);
    values_.HeaderLines[line - 1] = InternalQueryParameterStr(kParamHeaderLineBase + line);
    return values_.HeaderLines[line - 1];
  });
}

WideString TVorkelFPrt::QueryDepartName(int department) {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().V03) throw EVorkUnsupported(unsupported::kDepartName);
    if (department < 0 || department > kMaxDepartment) throw EVorkInvalidArg(arg::kDepartNum);
    // Department 5 reads parameter 205. Unlike header lines, the name is returned without being
    // kept in values_.
    return InternalQueryParameterStr(kParamDepartNameBase + department);
  });
}

WideString TVorkelFPrt::QueryTitle(int title) {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().TitleOwnQuery && !Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryTitle);
    if (title < 0 || title > kMaxTitle) throw EVorkInvalidArg(arg::kTitleNum);
    // Here the title number serves directly as the parameter number, in the same numbering that
    // the department names and header lines use.
    if (!Gen().TitleOwnQuery) return InternalQueryParameterStr(title);

    std::uint8_t request[4] = {};
    EncodeNumber(title, -3, false, request);
    std::uint8_t reply[kTitleReplySize] = {};
    Transfer('\\', request, 4, reply, kTitleReplySize);
    CheckAt(reply, kTitleReplySize, {3, 24});
    // As with counters, the echoed number must match before the text is accepted.
    if (DecodeEcho(FieldAt(reply, 0, 3), 3) != title)
      throw EVorkBadResponse(defect::kUnexpectedData);
    return DecodeString(FieldAt(reply, 4, kTitleReplySize - 5), codingType_);
  });
}

// ---- Programming -----------------------------------------------------------

void TVorkelFPrt::SetSerialNumber(const WideString& serial) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().SetSerialNumber) throw EVorkUnsupported(unsupported::kSetSerialNumber);
    // An empty serial passes, since all_of is true for an empty range; letters, spaces and an
    // eighth digit are refused.
    if (serial.size() > kMaxSerialDigits ||
        !std::all_of(serial.begin(), serial.end(),
                     [](char16_t c) { return c >= u'0' && c <= u'9'; }))
      throw EVorkInvalidArg(arg::kSerialNumber);
    // The first four bytes stay zero and the text starts at 4, the place where SetTitle puts its
    // text after the title number.
    std::uint8_t request[4 + kTextFieldSize] = {};
    EncodeString(serial, FieldAt(request, 4, kTextFieldSize), kTextFieldSize, codingType_, false);
    TransferOut(']', request, sizeof request);
  });
}

void TVorkelFPrt::SetHeader(const WideString& line1, const WideString& line2,
                            const WideString& line3, const WideString& line4) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    const WideString* lines[kHeaderLines] = {&line1, &line2, &line3, &line4};
    std::uint8_t request[kHeaderLines * kLineSize] = {};
    for (int i = 0; i < kHeaderLines; ++i)
      EncodeString(*lines[i], FieldAt(request, i * kLineSize, kLineSize), kLineSize, codingType_,
                   false);
    TransferOut('9', request, sizeof request);
    // The stored lines change after the register has accepted the command; if the transfer throws,
    // they keep their former values. They hold the caller's texts until a query or fiscal report
    // replaces them.
    for (int i = 0; i < kHeaderLines; ++i) values_.HeaderLines[i] = *lines[i];
  });
}

void TVorkelFPrt::SetDepartName(int department, const WideString& name) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().V03) throw EVorkUnsupported(unsupported::kDepartName);
    if (department < 0 || department > kMaxDepartment) throw EVorkInvalidArg(arg::kDepartNum);
    std::uint8_t request[3 + kLineSize] = {};
    // Two digits and a separator, so the name starts at byte 3.
    EncodeNumber(department, -2, false, FieldAt(request, 0, 3));
    EncodeString(name, FieldAt(request, 3, kLineSize), kLineSize, codingType_, false);
    TransferOut('V', request, sizeof request);
  });
}

void TVorkelFPrt::SetTitle(int title, const WideString& text) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().SetTitle) throw EVorkUnsupported(unsupported::kSetTitle);
    if (title < 0 || title > kMaxTitle) throw EVorkInvalidArg(arg::kTitleNum);
    std::uint8_t request[4 + kTextFieldSize] = {};
    EncodeNumber(title, -3, false, FieldAt(request, 0, 4));
    EncodeString(text, FieldAt(request, 4, kTextFieldSize), kTextFieldSize, codingType_, false);
    TransferOut('[', request, sizeof request);
  });
}

void TVorkelFPrt::SetOperPassword(int oper, const WideString& name, const WideString& password) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!multiPassword_) throw EVorkUnsupported(unsupported::kOperPassword);
    if (oper < 0 || oper > kMaxOper) throw EVorkInvalidArg(arg::kOperNum);
    // Only the password is held to its field, as a shortened one would lock the operator out; the
    // name is not checked this way.
    RequireFits(password, kOperPasswordSize);
    std::uint8_t request[8 + kLineSize] = {};
    EncodeString(password, request, kOperPasswordSize, codingType_, false);
    EncodeNumber(oper, -2, false, FieldAt(request, kOperPasswordSize, 3));
    EncodeString(name, FieldAt(request, 8, kLineSize), kLineSize, codingType_, false);
    // The secret part is the first five bytes, so the password must stay at the front of the
    // request. The mark has to be set before the transfer that it covers.
    MarkRequestDataSecret(kOperPasswordSize);
    TransferOut('7', request, sizeof request);
  });
}

}  // namespace vorkfprt
