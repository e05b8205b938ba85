/*
 * Carries out one command payload at a time against a register held in memory and builds the
 * answer payload. Handle deals with the beep, the state query and injected errors itself, sends
 * the rest through Answer, which branches on the first byte, and then notes the error byte that
 * the next state query reports. Sales need mode 1; items build up the receipt sum, Close moves it
 * into the accumulated sum, and annulments and returns may only draw on what has accumulated
 * there. Commands check their input before they change anything, so a refused one leaves mode,
 * receipt and tables as they were.
 */
#include "emulators/ornik/ornik1_register.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ornik_emu {
namespace {

constexpr std::uint8_t kMark = 0x55;
constexpr std::uint8_t kUnknownCommand = 0x01;
constexpr std::uint8_t kWrongMode = 0x66;
constexpr std::uint8_t kSumTooSmall = 0x73;
constexpr std::uint8_t kTotalOverflow = 0x81;
constexpr std::uint8_t kNotInReturn = 0x87;
constexpr std::uint8_t kWrongPassword = 0x8C;
constexpr std::uint8_t kBadTable = 0x91;
constexpr std::uint8_t kBadRow = 0x92;
constexpr std::uint8_t kBadField = 0x93;
constexpr std::uint8_t kStornoTooLarge = 0x96;
constexpr std::uint8_t kCheckClosed = 0x9A;
constexpr std::uint8_t kCheckOpen = 0x9B;
constexpr std::int64_t kReceiptMaxCents = 9999999;

// One entry stands for rows times fieldLengths.size() cells; `text` applies to the whole table and
// picks blanks instead of zeros as the first content.
struct TableShape {
  int table;
  int rows;
  std::vector<int> fieldLengths;
  bool text;
};

// Takes 0 to 99 only: 25 gives 0x25, while 100 would put 10 into the upper nibble, which is no
// digit.
std::uint8_t ToBcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

// Fills the field from its last byte backwards, two digits a step: 123456 in 4 bytes becomes 00 12
// 34 56. Digits that do not fit are dropped from the front, and the value must not be negative.
void StoreBcd(std::int64_t value, Bytes& out, std::size_t at, std::size_t count) {
  for (std::size_t i = count; i-- > 0;) {
    out[at + i] = ToBcd(static_cast<int>(value % 100));
    value /= 100;
  }
}

// -1 for a nibble above 9.
std::int64_t ReadBcd(const Bytes& in, std::size_t at, std::size_t count) {
  std::int64_t v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int high = in[at + i] >> 4, low = in[at + i] & 15;
    // No valid field is negative, so callers test digits and value with one comparison. The length
    // is not checked here; callers compare the payload size first.
    if (high > 9 || low > 9) return -1;
    v = v * 100 + high * 10 + low;
  }
  return v;
}

// The sign is written apart from the digits because the whole part of -5 cents is 0 and would lose
// it: the result is "-0.05". Percentages in hundredths go through here too, 1250 giving "12.50".
std::string Money(std::int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "",
                static_cast<long long>(std::llabs(cents) / 100),
                static_cast<long long>(std::llabs(cents) % 100));
  return text;
}

// Bytes outside printable ASCII become '?', one for one, so the columns stay in place; only then
// are trailing blanks cut.
std::string Text(const Bytes& bytes, std::size_t from) {
  std::string s;
  for (std::size_t i = from; i < bytes.size(); ++i)
    s += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

Ornik1Register::Ornik1Register(Ornik1Profile profile) : profile_(std::move(profile)) {
  const std::vector<TableShape> shapes = {
      {1, 1000, {4, 1}, false}, {2, 1, std::vector<int>(12, 1), false}, {3, 30, {4}, false},
      {4, 2, {1, 2}, false},    {6, 10, {LineLength()}, true},          {8, 16, {2}, false},
  };
  // Every cell is created here and none is added or removed later, so whether an address is in
  // fields_ tells whether the register has that cell. Rows and fields count from 1.
  for (const TableShape& s : shapes)
    for (int row = 1; row <= s.rows; ++row)
      for (std::size_t f = 0; f < s.fieldLengths.size(); ++f)
        fields_[{s.table, row, static_cast<int>(f) + 1}] =
            Bytes(static_cast<std::size_t>(s.fieldLengths[f]), s.text ? 0x20 : 0x00);
}

int Ornik1Register::LineLength() const noexcept {
  switch (profile_.model) {
    case 9:
      return 18;
    case 13:
      return 40;
    default:
      return 24;
  }
}

bool Ornik1Register::HasDisplay() const noexcept {
  const int m = profile_.model;
  return m == 0 || m == 1 || m == 4 || m == 5 || m == 6 || m == 9;
}

Bytes Ornik1Register::Field(int table, int row, int field) const {
  auto it = fields_.find({table, row, field});
  return it != fields_.end() ? it->second : Bytes{};
}

// The line is kept even when nobody listens. OnPrint runs inside the command, before its answer is
// returned.
void Ornik1Register::Print(const std::string& line) {
  printed_.push_back(line);
  if (OnPrint) OnPrint(line);
}

std::optional<Bytes> Ornik1Register::Handle(const Bytes& payload) {
  if (payload.empty()) return Bytes{kMark, kUnknownCommand};
  // Handled before the injected errors, so a beep neither uses one up nor changes the last error.
  if (payload[0] == 0x47) {
    ++beeps_;
    return std::nullopt;
  }
  // Also ahead of the injected errors: asking for the state leaves both the queue and lastError_
  // as they are, and may be repeated.
  if (payload[0] == 0x45) return Bytes{kMark, lastError_, mode_};
  Bytes answer;
  if (!injected_.empty()) {
    answer = {kMark, injected_.front()};
    injected_.pop_front();
  } else {
    answer = Answer(payload);
  }
  // An answer of 55 and a byte leaves that byte as the last error. The 0x4D answer starts with 55
  // as well, but digits of the sum follow, so it counts as 0, as do answers that start with
  // another byte.
  lastError_ = answer.size() >= 2 && answer[0] == kMark && payload[0] != 0x4D ? answer[1] : 0;
  return answer;
}

// Relies on Handle having turned away an empty payload, since c[0] is read without a check.
Bytes Ornik1Register::Answer(const Bytes& c) {
  const Bytes ok = {kMark, 0x00};
  const std::size_t n = c.size();
  switch (c[0]) {
    case 0x3F:
      return Status();
    case 0x48:
      mode_ = 0;
      return ok;
    case 0x56:
      return EnterMode(c);
    case 0x42:
      if (n != 2) return {kMark, kBadField};
      keyboardLocked_ = c[1] != 0;
      return ok;
    case 0x52:
    case 0x4E:
    case 0x41:
    case 0x57:
      return Item(c);
    case 0x4C:
      Print(Text(c, 1));
      return ok;
    case 0x6C:
      Print("HEADER");
      return ok;
    case 0x53:
      if (checkState_ == 0) return {kMark, kCheckClosed};
      Print("SUBTOTAL " + Money(receiptCents_));
      return ok;
    case 0x43:
    case 0x44: {
      if (n != 3) return {kMark, kBadField};
      // Only a sale receipt takes a discount or charge, not an annulment or return.
      if (checkState_ != 1) return {kMark, kCheckClosed};
      const std::int64_t basisPoints = ReadBcd(c, 1, 2);
      if (basisPoints < 0) return {kMark, kBadField};
      // The rate is in hundredths of a per cent, and 5000 rounds half up: 12.50% of 19.99 is (1999
      // * 1250 + 5000) / 10000 = 250 cents. Two BCD bytes reach 99.99% at most, so a discount
      // cannot take the receipt below zero.
      const std::int64_t change = (receiptCents_ * basisPoints + 5000) / 10000;
      receiptCents_ += c[0] == 0x43 ? -change : change;
      Print((c[0] == 0x43 ? "DISCOUNT " : "CHARGE ") + Money(basisPoints) + "% " + Money(change));
      return ok;
    }
    case 0x4A:
      return Close(c);
    case 0x59:
      // Accumulated sum and receipt number need no undoing, because a receipt reaches them only in
      // Close.
      if (checkState_ == 0) return {kMark, kCheckClosed};
      checkState_ = 0;
      receiptCents_ = 0;
      Print("CANCELLED");
      return ok;
    case 0x49:
    case 0x4F: {
      if (n != 5) return {kMark, kBadField};
      if (mode_ != 1) return {kMark, kWrongMode};
      if (checkState_ != 0) return {kMark, kCheckOpen};
      const std::int64_t cents = ReadBcd(c, 1, 4);
      if (cents < 0) return {kMark, kBadField};
      cashCents_ += c[0] == 0x49 ? cents : -cents;
      Print((c[0] == 0x49 ? "CASH IN " : "CASH OUT ") + Money(cents));
      return ok;
    }
    case 0x4D: {
      Bytes a(8, 0);
      a[0] = kMark;
      // StoreBcd cannot write a negative value, hence the lower bound of 0. A sum of 1234.56 is
      // sent as 55 00 00 00 00 12 34 56.
      StoreBcd(std::max<std::int64_t>(accumulatedCents_, 0), a, 1, 7);
      return a;
    }
    case 0x54:
    case 0x5A:
      // With a receipt open, a Z report would clear the sum that an annulment or return was
      // already checked against.
      if (checkState_ != 0) return {kMark, kCheckOpen};
      Print((c[0] == 0x54 ? "X REPORT " : "Z REPORT ") + Money(accumulatedCents_));
      if (c[0] == 0x5A) {
        accumulatedCents_ = 0;
        ++session_;
      }
      return ok;
    case 0x64:
    case 0x4B: {
      if (n != 4 || ReadBcd(c, 1, 3) < 0) return {kMark, kBadField};
      // The date comes as day, month, year but the clock holds year first, so 30 06 25 is stored
      // as 25 06 30. The time is already in clock order.
      if (c[0] == 0x64) {
        profile_.clock[0] = c[3];
        profile_.clock[1] = c[2];
        profile_.clock[2] = c[1];
      } else {
        std::copy(c.begin() + 1, c.end(), profile_.clock.begin() + 3);
      }
      return ok;
    }
    case 0x46:
      return ReadField(c);
    case 0x50:
      return WriteField(c);
    case 0x2E: {
      // The text must fill the display exactly: with the command byte, 9 bytes for models 0 and 4,
      // 11 for the others that have one.
      const std::size_t positions = profile_.model == 0 || profile_.model == 4 ? 8 : 10;
      if (!HasDisplay()) return {kMark, kUnknownCommand};
      if (n != positions + 1) return {kMark, kBadField};
      display_.assign(c.begin() + 1, c.end());
      return ok;
    }
    case 0xA5: {
      Bytes d = {0x00, 0x01, 0x01, profile_.model, 0x00, 0x01};
      d.push_back(static_cast<std::uint8_t>(profile_.rom[0] - '0'));
      d.push_back(static_cast<std::uint8_t>(profile_.rom[1] - '0'));
      d.push_back(0x01);
      d.push_back(0x00);
      d.push_back(0x10);
      // Going over a std::string rather than the literal leaves out the terminating zero.
      for (char ch : std::string("ORNIK 1")) d.push_back(static_cast<std::uint8_t>(ch));
      return d;
    }
    default:
      return {kMark, kUnknownCommand};
  }
}

Bytes Ornik1Register::Status() const {
  Bytes s(30, 0);
  s[0] = 0x3F;
  s[1] = 0x01;
  s[2] = 0x01;
  std::copy(profile_.clock.begin(), profile_.clock.end(), s.begin() + 3);
  if (profile_.serial)
    StoreBcd(*profile_.serial, s, 10, 4);
  else
    std::fill(s.begin() + 10, s.begin() + 14, 0xFF);
  s[14] = ToBcd(profile_.model);
  s[15] = static_cast<std::uint8_t>(profile_.rom[0]);
  s[16] = static_cast<std::uint8_t>(profile_.rom[1]);
  s[17] = mode_;
  s[18] = 0x00;  // the mode's password is entered
  // Two bytes hold the last four digits: receipt 12345 shows as 23 45.
  StoreBcd(receiptNumber_, s, 19, 2);
  StoreBcd(session_, s, 21, 2);
  s[23] = checkState_;
  StoreBcd(std::max<std::int64_t>(receiptCents_, 0), s, 24, 4);
  s[28] = profile_.pointPosition;
  // This is still the error of the command before; Handle sets it to 0 once this answer is built.
  s[29] = lastError_;
  return s;
}

Bytes Ornik1Register::EnterMode(const Bytes& c) {
  if (c.size() != 6) return {kMark, kBadField};
  const std::uint8_t mode = c[1];
  // Also keeps the index into passwords within its five entries.
  if (mode != 1 && mode != 3 && mode != 4) return {kMark, kWrongMode};
  if (mode_ != 0) return {kMark, kWrongMode};
  // ReadBcd gives -1 for a bad digit, which equals no unsigned password, so such input is answered
  // as a wrong password.
  if (ReadBcd(c, 2, 4) != static_cast<std::int64_t>(profile_.passwords[mode]))
    return {kMark, kWrongPassword};
  mode_ = mode;
  return {kMark, 0x00};
}

Bytes Ornik1Register::Item(const Bytes& c) {
  const bool withDepartment = c[0] == 0x52 || c[0] == 0x4E;
  if (c.size() != (withDepartment ? 10u : 9u)) return {kMark, kBadField};
  if (mode_ != 1) return {kMark, kWrongMode};
  const std::int64_t price = ReadBcd(c, 1, 4);
  const std::int64_t quantity = ReadBcd(c, 5, 4);
  const std::int64_t department = withDepartment ? ReadBcd(c, 9, 1) : 0;
  if (price < 0 || quantity < 0 || department < 0) return {kMark, kBadField};
  // Cents times thousandths, rounded half up: 1.99 x 1.250 is (199 * 1250 + 500) / 1000 = 249
  // cents. Two eight-digit factors stay well within 64 bits.
  const std::int64_t cents = (price * quantity + 500) / 1000;
  const char* what = "";
  switch (c[0]) {
    case 0x52:
      if (checkState_ > 1) return {kMark, kNotInReturn};
      // Tested before the receipt is opened, so a first sale that is refused leaves it closed.
      if (receiptCents_ + cents > kReceiptMaxCents) return {kMark, kTotalOverflow};
      checkState_ = 1;
      receiptCents_ += cents;
      what = "SALE";
      break;
    case 0x4E:
      if (checkState_ == 0) return {kMark, kCheckClosed};
      if (checkState_ > 1) return {kMark, kNotInReturn};
      // The storno is held against the receipt's sum, not against an item sold earlier; it may
      // bring the sum to 0, and the receipt stays open.
      if (cents > receiptCents_) return {kMark, kStornoTooLarge};
      receiptCents_ -= cents;
      what = "STORNO";
      break;
    default: {
      const std::uint8_t state = c[0] == 0x41 ? 2 : 3;
      if (checkState_ == 1) return {kMark, kCheckOpen};
      if (checkState_ != 0 && checkState_ != state) return {kMark, kNotInReturn};
      // Compares the whole receipt, not just this item: with 10.00 accumulated, 6.00 passes and a
      // further 5.00 is refused. Close can therefore subtract the receipt without going below
      // zero.
      if (receiptCents_ + cents > accumulatedCents_) return {kMark, kSumTooSmall};
      checkState_ = state;
      receiptCents_ += cents;
      what = state == 2 ? "ANNULMENT" : "RETURN";
      break;
    }
  }
  char line[96];
  std::snprintf(line, sizeof line, "%s %s x %lld.%03lld", what, Money(price).c_str(),
                static_cast<long long>(quantity / 1000), static_cast<long long>(quantity % 1000));
  std::string text = line;
  if (withDepartment) text += " DEPT " + std::to_string(department);
  Print(text + " = " + Money(cents));
  return {kMark, 0x00};
}

Bytes Ornik1Register::Close(const Bytes& c) {
  if (c.size() != 6) return {kMark, kBadField};
  if (checkState_ == 0) return {kMark, kCheckClosed};
  const std::int64_t paid = ReadBcd(c, 2, 4);
  if (paid < 0 || (c[1] != 1 && c[1] != 2 && c[1] != 6)) return {kMark, kBadField};
  // Printing comes first because the lines need the sum that is cleared below.
  Print("TOTAL " + Money(receiptCents_));
  if (paid > receiptCents_) Print("CHANGE " + Money(paid - receiptCents_));
  accumulatedCents_ += checkState_ == 1 ? receiptCents_ : -receiptCents_;
  checkState_ = 0;
  receiptCents_ = 0;
  // Only closed receipts are counted; a cancelled one leaves its number to the next.
  ++receiptNumber_;
  return {kMark, 0x00};
}

Bytes Ornik1Register::ReadField(const Bytes& c) const {
  if (c.size() != 5) return {kMark, kBadField};
  const int table = c[1], row = c[2] << 8 | c[3], field = c[4];
  // Finds the first cell at or after the table's start. For table 5, which does not exist, that is
  // a cell of table 6, and the mismatch gives the bad-table error.
  const auto first = fields_.lower_bound({table, 0, 0});
  if (first == fields_.end() || std::get<0>(first->first) != table) return {kMark, kBadTable};
  auto it = fields_.find({table, row, field});
  // Every row has a field 1, so finding it means the row is good and the field is wrong: in table
  // 3, row 2 field 2 is a bad field, row 31 a bad row.
  if (it == fields_.end()) return {kMark, fields_.count({table, row, 1}) ? kBadField : kBadRow};
  Bytes answer = {kMark, 0x00};
  answer.insert(answer.end(), it->second.begin(), it->second.end());
  return answer;
}

Bytes Ornik1Register::WriteField(const Bytes& c) {
  if (c.size() < 5) return {kMark, kBadField};
  // ReadField checks the address on the first five bytes and always answers at least two, so
  // read[1] exists and the at() below finds its cell.
  const Bytes read = ReadField(Bytes(c.begin(), c.begin() + 5));
  if (read[1] != 0) return read;
  Bytes& bytes = fields_.at({c[1], c[2] << 8 | c[3], c[4]});
  // Neither padded nor cut: a cell keeps the length it was created with.
  if (c.size() - 5 != bytes.size()) return {kMark, kBadField};
  bytes.assign(c.begin() + 5, c.end());
  return {kMark, 0x00};
}

AnswerTable Ornik1Answers(Ornik1Register& reg) {
  AnswerTable table;
  table.handler = [&reg](const Bytes& command) { return reg.Handle(command); };
  return table;
}

}  // namespace ornik_emu
