/*
 * Answers the register's record commands. AnswerRecord picks a handler by the request letter; the
 * handler reads text fields at fixed offsets in the request data, reads or changes the RecordStore
 * it is given, and returns a Reply holding data or an error code. All state lives in that store.
 * RecordsForModel fills in the generation and reply sizes, which the handlers then use to pick a
 * layout or refuse a command. Replies start as zero bytes and text is put at offsets, so the gaps
 * between fields stay 0x00.
 */
#include "emulators/vorkel/vorkel_records.h"

#include <algorithm>
#include <cstdio>

namespace vorkel_emu {

namespace {

// Parameters the register can write, by write number, with the read number
// that shows the value (0: write only).
struct ParameterNumber {
  unsigned write;
  unsigned read;
};
// WriteParameter searches this by write number. Write 1 lands in parameters[310], where
// ParameterValue finds it, while write 5 has no read number and goes to writeOnly[5].
constexpr ParameterNumber kParameterNumbers[] = {
    {0, 0},    {1, 310},  {2, 311},  {3, 312},  {4, 313},  {5, 0},    {6, 0},
    {7, 314},  {8, 316},  {9, 317},  {10, 319}, {11, 320}, {12, 323}, {13, 325},
    {14, 326}, {15, 327}, {16, 328}, {17, 0},   {18, 333}, {19, 334}, {20, 339},
    {21, 341}, {22, 342}, {23, 343}, {24, 345}, {25, 346},
};

constexpr unsigned kHeaderLineBase = 299;     // + line 1..4
// Both the distance between two lines and the longest text taken from one, so four lines need a
// request of exactly 164 bytes.
constexpr std::size_t kHeaderLineField = 41;  // of the '9' request
constexpr unsigned kDepartNameBase = 200;     // + department 0..99
constexpr unsigned kTaxPayerNumber = 304;
constexpr unsigned kRegNumber = 305;
constexpr unsigned kSerialNumber = 307;

// Counter block of command 'L': count and sum offsets per counter.
struct BlockField {
  // Key in RecordStore::counters. Counter 7 has no place in the block.
  unsigned counter;
  int countAt;  // -1: no count
  int sumAt;
};
// clang-format off
constexpr BlockField kBlock[] = {
    {0, 32, 38},   {1, 54, 60},   {2, 76, 82},   {3, 230, 236}, {4, 98, 104}, {5, 120, 126},
    {6, 142, 148}, {8, 164, 170}, {9, 186, 192}, {10, 208, 214}, {11, -1, 16}, {12, -1, 0},
};
// clang-format on
constexpr std::size_t kBlockSize = 332;

// The register's own copy of its model table: how each model lays out the
// replies of these commands.
struct ModelLayout {
  std::string_view name;
  int generation;
  // Reply sizes in bytes for 'J' and 'D', and the exact request size that 'A' accepts.
  std::size_t docInfo, resource, rewrite;
  bool journal;
};
constexpr ModelLayout kLayouts[] = {
    {"TaF-VTC", 3, 48, 36, 43, false}, {"TaF-1.0", 1, 42, 41, 43, false},
    {"TaF-2.0", 2, 42, 41, 43, false}, {"TaF-6.0", 6, 48, 41, 43, false},
    {"TbF-1.0", 1, 42, 41, 43, false}, {"TbF-2.0", 6, 48, 41, 43, false},
    {"TcK", 7, 54, 41, 43, true},      {"TaFMD", 3, 48, 41, 44, false},
    {"TaK", 8, 70, 41, 43, true},      {"TbK", 8, 70, 41, 43, true},
    {"TdK", 9, 54, 41, 43, true},      {"TeK", 9, 54, 41, 43, true},
    {"TeFAZ", 9, 54, 41, 43, false},   {"TdFAZ", 9, 54, 41, 43, false},
    {"TfSF", 3, 48, 41, 43, false},    {"TgFKZ", 3, 54, 41, 43, false},
    {"TcFAZ", 3, 54, 36, 43, false},
};

// The decimal number at the start of a field (up to 0x00), or nullopt.
std::optional<unsigned> Number(const Bytes& data, std::size_t at, std::size_t maxDigits) {
  unsigned v = 0;
  std::size_t n = 0;
  // Reading stops at the end of the data, at maxDigits or at 0x00, whichever comes first: with
  // maxDigits 3, "12" gives 12 and "1234" gives 123. Callers ask for four digits at most, so v
  // cannot overflow.
  while (at + n < data.size() && n < maxDigits && data[at + n] != 0) {
    const std::uint8_t c = data[at + n];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    ++n;
  }
  // An empty field is no number, which keeps it apart from a sent "0".
  if (n == 0) return std::nullopt;
  return v;
}

// Reads up to 0x00, the size or the end of the data. A request that is too short gives a shorter
// or empty text, not an error, so callers that need a full field check the length themselves.
std::string Text(const Bytes& data, std::size_t at, std::size_t size) {
  std::string s;
  for (std::size_t i = at; i < data.size() && i < at + size && data[i] != 0; ++i)
    s += static_cast<char>(data[i]);
  return s;
}

bool Digits(const std::string& s) {
  // all_of is true for an empty range, so emptiness has to be ruled out separately.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Writes text at `at`, cut to `size`.
void Put(Bytes& out, std::size_t at, std::string_view text, std::size_t size) {
  // Stops at the end of the reply too, so a field never grows it. Bytes after a shorter text keep
  // the zeros the reply was created with.
  for (std::size_t i = 0; i < text.size() && i < size && at + i < out.size(); ++i)
    out[at + i] = static_cast<std::uint8_t>(text[i]);
}

std::string Format(const char* format, unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// "12.50" in hundredths, or nullopt.
std::optional<unsigned> Hundredths(const std::string& s) {
  const auto point = s.find('.');
  // Requires exactly two digits after the point: "12.50" has its point at 2 and size 5, while
  // "12.5" is refused.
  if (point == std::string::npos || s.size() != point + 3) return std::nullopt;
  const std::string whole = s.substr(0, point), frac = s.substr(point + 1);
  if (!Digits(whole) || !Digits(frac)) return std::nullopt;
  // "12.50" gives 12 * 100 + 50 = 1250. SetTax passes six characters at most, so the whole part
  // has three digits at most and stoul stays in range.
  return static_cast<unsigned>(std::stoul(whole) * 100 + std::stoul(frac));
}

Reply Data(Bytes data) { return Reply{.data = std::move(data)}; }
Reply Error(std::uint16_t code) { return Reply{.error = code}; }

// The value is decimal text at 0..2 and the parameter word is four hex digits at 4..7. The word is
// read as hexadecimal, so "0013" means write number 19, which is read back as 334.
Reply WriteParameter(RecordStore& s, const Request& r) {
  const auto value = Number(r.data, 0, 3);
  if (!value || r.data.size() < 9) return Error(kErrorFieldFormat);
  unsigned word = 0;
  for (std::size_t i = 4; i < 8; ++i) {
    const auto d = HexDigit(r.data[i]);
    if (!d) return Error(kErrorFieldFormat);
    word = word * 16 + *d;
  }
  // These generations have one old block instead of numbered parameters: the word is kept whole as
  // flags and is not looked up in the table.
  if (s.generation == 1 || s.generation == 2 || s.generation == 6) {
    s.oldTimeout = *value;
    s.oldFlags = word;
    return Reply{};
  }
  for (const auto& p : kParameterNumbers) {
    if (p.write != word) continue;
    if (p.read != 0)
      s.parameters[p.read] = std::to_string(*value);
    else
      s.writeOnly[word] = *value;
    return Reply{};
  }
  return Error(kErrorOutOfRange);
}

Reply SetClock(RecordStore& s, const Request& r) {
  const std::string date = Text(r.data, 0, 8), time = Text(r.data, 9, 4);
  // Both fields are checked before either is stored, so a refused request leaves the clock as it
  // was. Only length and digits count here, not whether the date exists.
  if (date.size() != 8 || time.size() != 4 || !Digits(date) || !Digits(time))
    return Error(kErrorFieldFormat);
  s.clockDate = date;
  s.clockTime = time;
  return Reply{};
}

Reply ClockReply(const RecordStore& s) {
  // Date at 0..7 and time at 9..12; bytes 8 and 13 stay 0x00 as terminators.
  Bytes out(14, 0);
  Put(out, 0, s.clockDate, 8);
  Put(out, 9, s.clockTime, 4);
  return Data(std::move(out));
}

Reply SetTax(RecordStore& s, const Request& r) {
  if (s.generation < 3) return Error(kErrorNoSuchCommand);
  const auto index = Number(r.data, 0, 1);
  const auto rate = Hundredths(Text(r.data, 2, 6));
  // The index must be checked before it is used, because taxes has five entries, 0..4. A malformed
  // rate gets the same error as a bad index.
  if (!index || *index > 4 || !rate) return Error(kErrorOutOfRange);
  s.taxes[*index] = {*rate, Text(r.data, 8, 21), Text(r.data, 29, 8)};
  return Reply{};
}

Reply QueryTax(const RecordStore& s, const Request& r) {
  if (s.generation < 3) return Error(kErrorNoSuchCommand);
  const auto index = Number(r.data, 0, 1);
  if (!index || *index > 4) return Error(kErrorOutOfRange);
  const TaxGroup& t = s.taxes[*index];
  Bytes out(43, 0);
  out[0] = static_cast<std::uint8_t>('0' + *index);
  // The fraction is padded to two digits, so a rate of 1905 prints as "19.05" and not "19.5".
  Put(out, 2, std::to_string(t.rate / 100) + "." + Format("%02u", t.rate % 100), 5);
  Put(out, 8, t.name, 20);
  Put(out, 29, t.date, 8);
  Put(out, 38, "0000", 4);
  return Data(std::move(out));
}

Reply QueryCounter(const RecordStore& s, const Request& r) {
  if (s.generation < 3) return Error(kErrorNoSuchCommand);
  // The width of the number moves every later field: with 3 digits the count is at 4, the sum at
  // 10 and the reply is 26 bytes; with 4 digits they are 5, 11 and 27.
  const std::size_t digits = s.generation == 6 || s.generation == 8 ? 3 : 4;
  const auto number = Number(r.data, 0, digits);
  if (!number) return Error(kErrorFieldFormat);
  // A counter that was never set answers with count 0 and sum "0.00" instead of an error.
  CounterValue v;
  if (auto it = s.counters.find(*number); it != s.counters.end()) v = it->second;
  Bytes out(digits + 23, 0);
  Put(out, 0, std::to_string(*number), digits);
  Put(out, digits + 1, Format("%05u", v.count), 5);
  Put(out, digits + 7, v.sum, 15);
  return Data(std::move(out));
}

Reply CounterBlock(const RecordStore& s) {
  // Complements QueryCounter: generations 1 and 2 report their counters only as this block, later
  // ones only one at a time.
  if (s.generation > 2) return Error(kErrorNoSuchCommand);
  Bytes out(kBlockSize, 0);
  for (const auto& f : kBlock) {
    CounterValue v;
    if (auto it = s.counters.find(f.counter); it != s.counters.end()) v = it->second;
    if (f.countAt >= 0) Put(out, static_cast<std::size_t>(f.countAt), Format("%05u", v.count), 5);
    Put(out, static_cast<std::size_t>(f.sumAt), v.sum, 15);
  }
  return Data(std::move(out));
}

// Built in the 41-byte layout and then cut to the model's size. A 36-byte model thereby loses just
// the journal field at 36, and a model without a journal leaves that field zero.
Reply Resources(const RecordStore& s) {
  Bytes out(41, 0);
  Put(out, 0, Format("%04u", s.rewritesLeft), 4);
  Put(out, 5, Format("%04u", s.shiftsLeft), 4);
  Put(out, 10, Format("%05u", s.lastFiscalReport), 5);
  Put(out, 16, Format("%05u", s.lastDayClosing), 5);
  Put(out, 22, s.shiftDate, 8);
  Put(out, 31, s.shiftTime, 4);
  if (s.journalRest) Put(out, 36, Format("%04u", *s.journalRest), 4);
  out.resize(s.resourceSize);
  return Data(std::move(out));
}

Reply Rewrite(RecordStore& s, const Request& r) {
  if (r.data.size() != s.rewriteSize) return Error(kErrorFieldFormat);
  s.lastRewrite = r.data;
  // The check keeps the unsigned count from wrapping below 0. A request at 0 is still answered
  // normally.
  if (s.rewritesLeft > 0) --s.rewritesLeft;
  // The result is the digit preset in the store, not a judgement of the data sent. The remainder
  // keeps it to one ASCII character, followed by 0x00.
  return Data({static_cast<std::uint8_t>('0' + s.rewriteResult % 10), 0});
}

}  // namespace

std::optional<std::string> ParameterValue(const RecordStore& s, unsigned number) {
  // Written parameters come first, so an entry here hides a header line or name with the same
  // number.
  if (auto it = s.parameters.find(number); it != s.parameters.end()) return it->second;
  if (number > kHeaderLineBase && number <= kHeaderLineBase + 4)
    return s.headerLines[number - kHeaderLineBase - 1];
  if (number == kTaxPayerNumber) return s.taxPayerNumber;
  if (number == kRegNumber) return s.regNumber;
  if (number == kSerialNumber) return s.serialNumber;
  if (number >= kDepartNameBase && number < kDepartNameBase + 100) {
    auto it = s.departNames.find(number - kDepartNameBase);
    // A department without a name gives an empty text, not nullopt, so its number still counts as
    // known.
    return it != s.departNames.end() ? it->second : std::string();
  }
  if (auto it = s.titles.find(number); it != s.titles.end()) return it->second;
  return std::nullopt;
}

Bytes DocInfoRecord(const RecordStore& s) {
  // The 42, 48, 54 and 70 byte records are prefixes of one layout: the longer ones add the
  // receipt, the report and the buying sum in turn. The full 70 bytes are filled and the resize at
  // the end cuts them to the model's size.
  Bytes out(70, 0);
  if (!s.lastDocument) {
    // With no document yet, "FF" stands in the type field and all else stays zero. The type sits
    // one byte later in the 49-byte layout.
    Put(out, s.docInfoSize == 49 ? 24 : 23, "FF", 2);
  } else {
    const LastDocument& d = *s.lastDocument;
    // The document number takes six digits here instead of five, which moves every later field by
    // one byte.
    if (s.docInfoSize == 49) {
      Put(out, 0, Format("%02u", d.oper), 2);
      Put(out, 3, Format("%06u", d.number), 6);
      Put(out, 10, d.date, 8);
      Put(out, 19, d.time, 4);
      Put(out, 24, d.type, 2);
      Put(out, 27, d.sum, 15);
      Put(out, 43, Format("%05u", d.receipt), 5);
    } else {
      Put(out, 0, Format("%02u", d.oper), 2);
      Put(out, 3, Format("%05u", d.number), 5);
      Put(out, 9, d.date, 8);
      Put(out, 18, d.time, 4);
      Put(out, 23, d.type, 2);
      Put(out, 26, d.sum, 15);
      Put(out, 42, Format("%05u", d.receipt), 5);
      Put(out, 48, Format("%05u", d.report), 5);
      Put(out, 54, d.buyingSum, 15);
    }
  }
  out.resize(s.docInfoSize);
  return out;
}

// The cases match kRecordLetters; a letter added to one needs adding to the other, or it is
// answered as an unknown command.
Reply AnswerRecord(RecordStore& s, const Request& r) {
  switch (r.letter) {
    case 'W':
      return WriteParameter(s, r);
    case 'J':
      return Data(DocInfoRecord(s));
    case 'G':
      return SetClock(s, r);
    case 'H':
      return ClockReply(s);
    case 'F':
      return SetTax(s, r);
    case 'M':
      return QueryTax(s, r);
    case 'U':
      return QueryCounter(s, r);
    case 'L':
      return CounterBlock(s);
    case 'D':
      return Resources(s);
    case ']':
      s.serialNumber = Text(r.data, 4, 21);
      return Reply{};
    case '9':
      // The whole size is checked first, so a refused request changes none of the lines.
      if (r.data.size() != s.headerLines.size() * kHeaderLineField) return Error(kErrorFieldFormat);
      for (std::size_t i = 0; i < s.headerLines.size(); ++i)
        s.headerLines[i] = Text(r.data, i * kHeaderLineField, kHeaderLineField);
      return Reply{};
    case 'V': {
      // Two digits limit the number to 0..99, the range ParameterValue shows at 200..299.
      const auto n = Number(r.data, 0, 2);
      if (!n) return Error(kErrorFieldFormat);
      s.departNames[*n] = Text(r.data, 3, 41);
      return Reply{};
    }
    case '[': {
      const auto n = Number(r.data, 0, 3);
      if (!n) return Error(kErrorFieldFormat);
      s.titles[*n] = Text(r.data, 4, 21);
      return Reply{};
    }
    case 'A':
      return Rewrite(s, r);
    default:
      return Error(kErrorNoSuchCommand);
  }
}

// A name that is not in the table gets the defaults of RecordStore: generation 9, sizes 54, 41 and
// 43, and no journal.
RecordStore RecordsForModel(std::string_view name) {
  RecordStore s;
  for (const auto& l : kLayouts) {
    if (l.name != name) continue;
    s.generation = l.generation;
    s.docInfoSize = l.docInfo;
    s.resourceSize = l.resource;
    s.rewriteSize = l.rewrite;
    if (l.journal) s.journalRest = 555;
  }
  return s;
}

}  // namespace vorkel_emu
