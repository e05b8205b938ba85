// The register's reports, EKLZ journal and graphic header.

#include "emulators/vorkel/vorkel_journal.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "emulators/vorkel/vorkel_emulator.h"
#include "emulators/vorkel/vorkel_records.h"

namespace vorkel_emu {

namespace {

// AttachJournal registers a handler for each of these letters. One that has no case of its own in
// Answer goes to Report, which answers a letter it doesn't know with an empty success.
constexpr std::string_view kJournalLetters = "3XYZ15_BR8aOb";

constexpr std::uint8_t kSubHeaderOn = 0x01;
constexpr std::uint8_t kSubHeaderOff = 0x81;
constexpr std::uint8_t kSubPrint = 0x40;
constexpr unsigned kReportQuickInfo = 0x10;
// Each field is followed by a zero byte: serial 0-6, number 8-12, sales 14-28, zero at 29. The
// longer reply adds the buying total at 30-44 and a zero at 45.
constexpr std::size_t kReportReplySize = 30;
constexpr std::size_t kReportReplyBuyingSize = 46;

// Where one model's fiscal-memory report puts its fields.
struct FiscalLayout {
  // Offsets count from the start of the reply. The bytes between fields are left zero and act as
  // terminators, so an offset has to leave one byte after the previous field.
  std::size_t size, reg, regSize, tax, taxSize, header, date, time, last, from, to, first,
      lastShift, sales;
  std::optional<std::size_t> buying;
};
// The header has room for four lines: 30 + 4 * 41 = 194, where the date starts.
constexpr FiscalLayout kFiscalOld = {258, 8,   8,   17,  12,  30,  194, 203,
                                     208, 214, 223, 232, 237, 242, {}};
constexpr FiscalLayout kFiscalWide = {274, 8,   8,   17,  12,  30,  194, 203,
                                      208, 214, 223, 232, 237, 242, 258};
// The taxpayer number is one byte longer here, which moves every later field up by one.
constexpr FiscalLayout kFiscalMD = {259, 8,   8,   17,  13,  31,  195, 204,
                                    209, 215, 224, 233, 238, 243, {}};
constexpr std::size_t kHeaderLineStride = 41;
constexpr std::size_t kHeaderLineSize = 40;

Reply Error(std::uint16_t code) { return Reply{.error = code}; }

// A default-built Reply counts as "nothing scripted"; setting a status, error, printer byte or
// data makes it a real scripted answer.
bool IsEmpty(const Reply& r) { return !r.status && r.error == 0 && !r.printer && r.data.empty(); }

// Text longer than the field or the buffer is cut. Shorter text leaves the rest of the field as it
// was, which is zero in the freshly made replies here.
void Put(Bytes& out, std::size_t at, std::string_view text, std::size_t size) {
  for (std::size_t i = 0; i < size && i < text.size() && at + i < out.size(); ++i)
    out[at + i] = static_cast<std::uint8_t>(text[i]);
}

// The width is a minimum: Digits(42, 5) gives "00042", while a value with more digits keeps them
// all and is cut by Put.
std::string Digits(unsigned value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*u", width, value);
  return buf;
}

// number(n): up to `width` decimal digits ending in 0x00.
std::optional<unsigned> Number(const Bytes& d, std::size_t at, std::size_t width) {
  unsigned v = 0;
  std::size_t n = 0;
  while (n < width && at + n < d.size() && d[at + n] >= '0' && d[at + n] <= '9')
    v = v * 10 + (d[at + n++] - '0');
  // This also refuses a number longer than the width, because the byte after the last accepted
  // digit is then another digit and not 0x00.
  if (n == 0 || at + n >= d.size() || d[at + n] != 0) return std::nullopt;
  return v;
}

std::optional<unsigned> HexByte(const Bytes& d, std::size_t at) {
  if (at + 1 >= d.size()) return std::nullopt;
  const auto hi = HexDigit(d[at]);
  const auto lo = HexDigit(d[at + 1]);
  if (!hi || !lo) return std::nullopt;
  return *hi << 4 | *lo;
}

// Data of '8': the channel digit ('0' or '1') at 0, the on time, off time
// and count as hex2 at 2, 5 and 8, each field closed by 0x00.
Reply CheckPulse(const Bytes& d) {
  // The size test comes first so that the fixed offsets used below are inside the data.
  if (d.size() != 11 || d[1] != 0) return Error(kErrorFieldFormat);
  for (std::size_t at : {2, 5, 8})
    if (!HexByte(d, at) || d[at + 2] != 0) return Error(kErrorFieldFormat);
  // Checked last, so a request with both a malformed field and a wrong channel reports the format
  // error.
  if (d[0] != '0' && d[0] != '1') return Error(kErrorOutOfRange);
  return Reply{};
}

// Data of 'R': the number of lines and the mode (0x01 cut, 0x02 backwards) as
// hex2 at 0 and 3, each closed by 0x00.
Reply CheckFeed(const Bytes& d) {
  if (d.size() != 6) return Error(kErrorFieldFormat);
  const auto lines = HexByte(d, 0), mode = HexByte(d, 3);
  if (!lines || !mode || d[2] != 0 || d[5] != 0) return Error(kErrorFieldFormat);
  // Both mode bits may be set together, hence the limit of 0x03; up to 127 lines are accepted.
  if (*lines > 0x7F || *mode > 0x03) return Error(kErrorOutOfRange);
  return Reply{};
}

// A field of `size` bytes: a run of decimal digits, then 0x00 bytes only; the
// digits or nullopt.
std::optional<std::string> DigitsThenZeros(const Bytes& d, std::size_t at, std::size_t size) {
  // The caller must have checked that the field lies inside the data. A field of zero bytes gives
  // an empty string, not nullopt, so callers decide whether empty is allowed.
  std::string digits;
  std::size_t i = at;
  while (i < at + size && d[i] >= '0' && d[i] <= '9') digits += static_cast<char>(d[i++]);
  for (; i < at + size; ++i)
    if (d[i] != 0) return std::nullopt;
  return digits;
}

// One end of a fiscal-memory report's range, in its 8-byte field.
std::optional<std::string> RangeEnd(const Bytes& d, std::size_t at, char kind) {
  const auto digits = DigitsThenZeros(d, at, 8);
  if (!digits) return std::nullopt;
  switch (kind) {
    case '0':
    case '1':  // a date, DDMMYYYY
      // Only the digit count is checked, not whether the day and month exist.
      if (digits->size() != 8) return std::nullopt;
      return digits;
    case '2':
    case '3': {  // a shift number, with or without leading zeros
      if (digits->empty()) return std::nullopt;
      const std::size_t first = digits->find_first_not_of('0');
      // Both request forms are recorded alike: "00000012" and "12" become "12", and "00000000"
      // becomes "0" rather than an empty string.
      return first == std::string::npos ? std::string("0") : digits->substr(first);
    }
    default:  // the whole memory: no range
      if (!digits->empty()) return std::nullopt;
      return digits;
  }
}

constexpr std::size_t kFiscalReportRequestSize = 26;
constexpr std::size_t kShiftRequestSize = 44;
constexpr std::size_t kShiftRequestFlagsSize = 46;
constexpr std::size_t kShiftNameOffset = 3;

}  // namespace

Reply JournalKeeper::Answer(const Request& request) {
  switch (request.letter) {
    case '3':
      return Graphic(request);
    case 'X':
    case 'Y':
    case 'Z':
      return Journal(request);
    case 'B':
      return FiscalReport(request);
    case '1':
      return OpenShift(request);
    default:
      return Report(request);
  }
}

// headerEnabled_ follows the request in every generation, but the status word changes just for
// generations 3 and 7. The word is read, changed in one bit and written back, so the shift bit
// survives.
void JournalKeeper::SetHeaderStatus(bool on) {
  headerEnabled_ = on;
  const int gen = emulator_.Records().generation;
  if (gen != 3 && gen != 7) return;
  std::uint16_t w = emulator_.GetProfile().statusWord;
  w = on ? static_cast<std::uint16_t>(w | kStatusGraphicHeader)
         : static_cast<std::uint16_t>(w & ~kStatusGraphicHeader);
  emulator_.SetStatusWord(w);
}

Reply JournalKeeper::Graphic(const Request& request) {
  const Bytes& d = request.data;
  if (d.size() < kGraphicHeadSize || d[kGraphicHeadSize - 1] != 0) return Error(kErrorFieldFormat);
  const auto width = Number(d, 0, 4);
  const auto height = Number(d, 5, 4);
  const auto sub = HexByte(d, 10);
  if (!width || !height || !sub) return Error(kErrorFieldFormat);
  // Switching the header off is answered before the size and range checks, so the dimensions need
  // only be well-formed numbers. The stored header picture is kept.
  if (*sub == kSubHeaderOff) {
    SetHeaderStatus(false);
    return Reply{};
  }
  // Apart from printing, the sub-command is itself the slot number, 0 to 7, and indexes slots_
  // below.
  if (*sub != kSubPrint && *sub >= kGraphicSlots) return Error(kErrorOutOfRange);
  if (*width < 1 || *width > kGraphicMaxWidth || *height < 1 || *height > kGraphicMaxHeight)
    return Error(kErrorOutOfRange);
  const std::size_t count = std::size_t{*width} * *height;
  // Two hex characters per byte plus a closing zero: a picture 2 bytes wide and 3 rows high needs
  // 13 + 12 + 1 = 26 bytes. The range check above keeps count at 8400 or less.
  if (d.size() != kGraphicHeadSize + 2 * count + 1 || d.back() != 0)
    return Error(kErrorFieldFormat);
  // The picture is built in a local and stored after its last byte has been checked, so a refused
  // request leaves the slots and header as they were.
  Picture p{.width = *width, .height = *height, .dots = {}};
  p.dots.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The picture text is upper-case hexadecimal only.
    const std::uint8_t a = d[kGraphicHeadSize + 2 * i], b = d[kGraphicHeadSize + 2 * i + 1];
    // HexByte accepts either case, so lower case has to be refused separately.
    if ((a >= 'a' && a <= 'f') || (b >= 'a' && b <= 'f')) return Error(kErrorFieldFormat);
    const auto v = HexByte(d, kGraphicHeadSize + 2 * i);
    if (!v) return Error(kErrorFieldFormat);
    p.dots.push_back(static_cast<std::uint8_t>(*v));
  }
  // Printing counts the picture but stores nothing.
  if (*sub == kSubPrint) {
    ++printed_;
    return Reply{};
  }
  // Sub-command 1 both stores slot 1 and sets the header picture: the
  // register cannot tell the two requests apart.
  if (*sub == kSubHeaderOn) {
    // This must stay a copy, since p is moved into the slot afterwards.
    header_ = p;
    SetHeaderStatus(true);
  }
  slots_[*sub] = std::move(p);
  return Reply{};
}

// Writes the activation state as text into the device parameter, "0008" once activated. It has to
// be called after activated_ changes, or a parameter query would show the old state.
void JournalKeeper::PublishJournalStatus() {
  Bytes hex;
  AppendHex(hex, activated_ ? kJournalActivatedBit : 0u, 4);
  emulator_.Records().parameters[kJournalStatusParameter] = std::string(hex.begin(), hex.end());
}

Reply JournalKeeper::Journal(const Request& request) {
  switch (request.letter) {
    case 'X':
      // Activation works once; a second 'X' is an error. 'Z' needs activation first and also works
      // once.
      if (activated_) return Error(kErrorJournalActivated);
      activated_ = true;
      PublishJournalStatus();
      return Reply{};
    case 'Z':
      if (!activated_) return Error(kErrorJournalNotActivated);
      if (archiveClosed_) return Error(kErrorJournalArchiveClosed);
      archiveClosed_ = true;
      return Reply{};
    default: {
      const Bytes& d = request.data;
      if (d.size() != kJournalReportRequestSize || d[1] != 0) return Error(kErrorFieldFormat);
      if (d[0] < '0' || d[0] > '7') return Error(kErrorOutOfRange);
      // The request's format and kind are checked before the journal's state, so a malformed
      // request gets the format error even when the journal isn't activated.
      if (!activated_) return Error(kErrorJournalNotActivated);
      reports_.push_back(d[0]);
      return Reply{};
    }
  }
}

Bytes JournalKeeper::ReportTotals(std::size_t size, unsigned number) const {
  const RecordStore& s = emulator_.Records();
  Bytes out(size, 0);
  // A serial number set in the record store takes priority over the one in the profile.
  const std::string& serial =
      s.serialNumber.empty() ? emulator_.GetProfile().identification.serialNumber : s.serialNumber;
  Put(out, 0, serial, kSerialNumberSize);
  Put(out, 8, Digits(number, 5), 5);
  Put(out, 14, s.reportSales, 15);
  if (size >= kReportReplyBuyingSize) Put(out, 30, s.reportBuying, 15);
  return out;
}

Reply JournalKeeper::OpenShift(const Request& request) {
  // The operator number (at most two digits, then 0x00) at 0 and the name in
  // 41 bytes at 3; the long form adds a hexadecimal digit of flags (or 0x00)
  // at 44 and 0x00.
  const Bytes& d = request.data;
  if (d.size() != kShiftRequestSize && d.size() != kShiftRequestFlagsSize)
    return Error(kErrorFieldFormat);
  const auto oper = Number(d, 0, 2);
  if (!oper) return Error(kErrorFieldFormat);
  // The size comparison comes first because bytes 44 and 45 exist in the long form alone.
  if (d.size() == kShiftRequestFlagsSize && ((d[44] != 0 && !HexDigit(d[44])) || d[45] != 0))
    return Error(kErrorFieldFormat);
  std::string name;
  // The name ends at its first zero byte or after all 41 bytes, so a name that fills the field
  // needs no terminator.
  for (std::size_t i = kShiftNameOffset; i < kShiftRequestSize && d[i] != 0; ++i)
    name += static_cast<char>(d[i]);
  openings_.emplace_back(*oper, std::move(name));
  // Setting the bit again has no effect, so opening an already open shift succeeds and is recorded
  // as another opening.
  emulator_.SetStatusWord(emulator_.GetProfile().statusWord | kStatusShiftOpen);
  return Reply{};
}

void JournalKeeper::AdvanceZReport() {
  emulator_.SetStatusWord(emulator_.GetProfile().statusWord &
                          static_cast<std::uint16_t>(~kStatusShiftOpen));
  RecordStore& s = emulator_.Records();
  ++s.lastDayClosing;
  // Without an earlier document the count starts from 0, so the first Z report becomes document 1.
  // Otherwise the copy carries over the fields not set here, such as the sum and receipt number.
  LastDocument last = s.lastDocument.value_or(LastDocument{.number = 0});
  ++last.number;
  last.date = s.clockDate;
  last.time = s.clockTime;
  last.report = s.lastDayClosing;
  s.lastDocument = last;
}

Reply JournalKeeper::Report(const Request& request) {
  RecordStore& s = emulator_.Records();
  Reply r;
  if (request.letter == '5') {
    // The mode is one hexadecimal digit; a zero byte in its place is mode 0.
    if (request.data.empty()) return Error(kErrorFieldFormat);
    const auto mode = request.data[0] == 0 ? std::optional<unsigned>(0) : HexDigit(request.data[0]);
    if (!mode) return Error(kErrorFieldFormat);
    // Bit 0x02 alone decides: modes 2 and 3 are Z reports, modes 1 and 4 are not.
    const bool z = (*mode & 0x02) != 0;
    if (z) AdvanceZReport();
    // AdvanceZReport must run first so that a Z report carries its own new closing number. Other
    // reports use the keeper's separate counter, which starts at 1 and is not touched by a Z
    // report.
    const unsigned number = z ? s.lastDayClosing : ++xReports_;
    r.data = ReportTotals(s.generation <= 2 ? kReportReplySize : kReportReplyBuyingSize, number);
  } else if (request.letter == '_') {
    const Bytes& d = request.data;
    if (d.empty()) return Error(kErrorFieldFormat);
    if (d[0] < '0' || d[0] > '4') return Error(kErrorOutOfRange);
    // Missing or malformed flags count as 0 and give the ordinary totals.
    const auto flags = HexByte(d, 2).value_or(0);
    const bool z = d[0] == '0';
    if (z) AdvanceZReport();
    const unsigned number = z ? s.lastDayClosing : ++xReports_;
    // The number has been taken by now even if the quick information is sent instead, so the X
    // count advances either way.
    r.data = (flags & kReportQuickInfo) ? DocInfoRecord(s) : ReportTotals(kReportReplySize, number);
  }
  if (request.letter == '8') return CheckPulse(request.data);
  if (request.letter == 'R') return CheckFeed(request.data);
  // 'a', 'O', 'b': done, nothing to report.
  return r;
}

Reply JournalKeeper::FiscalReport(const Request& request) {
  // The password in 6 bytes (digits, then 0x00), the kind at 6, the range in
  // 8-byte fields at 8 and 17; 0x00 at 7, 16 and 25.
  const Bytes& d = request.data;
  // The length test must stay first, as the later tests index fixed offsets.
  if (d.size() != kFiscalReportRequestSize || d[7] != 0 || d[16] != 0 || d[25] != 0 ||
      !DigitsThenZeros(d, 0, 6))
    return Error(kErrorFieldFormat);
  const char kind = static_cast<char>(d[6]);
  if (kind < '0' || kind > '4') return Error(kErrorOutOfRange);
  auto from = RangeEnd(d, 8, kind), to = RangeEnd(d, 17, kind);
  if (!from || !to) return Error(kErrorFieldFormat);
  // Recorded after all checks, so refused requests don't appear in the list.
  fiscalReports_.push_back({kind, std::move(*from), std::move(*to)});

  const RecordStore& s = emulator_.Records();
  const std::string& model = emulator_.GetProfile().name;
  // The model name is tested before the generation, so this model gets its own layout whatever its
  // generation is.
  const FiscalLayout& l = model == "TaFMD"                         ? kFiscalMD
                          : s.generation == 6 || s.generation == 8 ? kFiscalWide
                                                                   : kFiscalOld;
  Bytes out(l.size, 0);
  const std::string& serial =
      s.serialNumber.empty() ? emulator_.GetProfile().identification.serialNumber : s.serialNumber;
  Put(out, 0, serial, kSerialNumberSize);
  Put(out, l.reg, s.regNumber, l.regSize);
  Put(out, l.tax, s.taxPayerNumber, l.taxSize);
  for (std::size_t i = 0; i < s.headerLines.size(); ++i)
    Put(out, l.header + i * kHeaderLineStride, s.headerLines[i], kHeaderLineSize);
  Put(out, l.date, s.clockDate, 8);
  Put(out, l.time, s.clockTime, 4);
  Put(out, l.last, Digits(s.lastFiscalReport, 5), 5);
  // The dates in the reply come from the record store, not from the range in the request.
  Put(out, l.from, s.shiftDate, 8);
  Put(out, l.to, s.clockDate, 8);
  Put(out, l.first, Digits(1, 4), 4);
  // Before any closing the count is 0, and the report then shows shift "0001" as the last one.
  Put(out, l.lastShift, Digits(std::max(1u, s.lastDayClosing), 4), 4);
  Put(out, l.sales, s.reportSales, 15);
  if (l.buying) Put(out, *l.buying, s.reportBuying, 15);
  return Reply{.data = std::move(out)};
}

std::shared_ptr<JournalKeeper> AttachJournal(VorkelEmulator& emulator) {
  auto keeper = std::make_shared<JournalKeeper>(emulator);
  for (char letter : kJournalLetters) {
    // All letters share one keeper, which the handlers keep alive even if the caller drops the
    // returned pointer.
    emulator.SetHandler(letter, [keeper, &emulator](const Request& request) {
      // The scripted replies are looked up at each request, so one set after attaching takes
      // effect. It bypasses the keeper, whose state then stays unchanged.
      const auto& replies = emulator.GetProfile().replies;
      if (auto it = replies.find(request.letter); it != replies.end() && !IsEmpty(it->second))
        return it->second;
      return keeper->Answer(request);
    });
  }
  return keeper;
}

}  // namespace vorkel_emu
