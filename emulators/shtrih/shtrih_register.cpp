/*
 * Plays a cash register at the command level: one command's data goes in, the answer's data comes
 * out, and receipts, sessions, money registers and settings tables change on the way. Answer is
 * the single entry. It looks the code up in kCommands, checks length, password, date and paper in
 * that order, and only then runs the handler. Handlers therefore read fixed offsets without
 * checking the size again. Printed text goes through Print, which queues lines once the paper is
 * out until Continue releases them.
 */
#include "emulators/shtrih/shtrih_register.h"

#include <algorithm>
#include <iterator>

namespace shtrih_emu {
namespace {

constexpr std::uint8_t kWrongPassword = 0x4F;
constexpr std::uint8_t kBadParameters = 0x33;
constexpr std::uint8_t kUnknownCommand = 0x37;
constexpr std::uint8_t kReceiptOpen = 0x4A;
constexpr std::uint8_t kReceiptClosed = 0x55;
constexpr std::uint8_t kSessionOpen = 0x16;
constexpr std::uint8_t kSessionOver24h = 0x4E;
constexpr std::uint8_t kPaidTooLittle = 0x45;
constexpr std::uint8_t kNoPaper = 0x6B;
constexpr std::uint8_t kContinueDue = 0x58;
constexpr std::uint8_t kSubMode = 0x73;
constexpr std::uint8_t kCashShort = 0x46;

// Reads n bytes, lowest first, by walking down from the last one: 1E 00 00 00 gives 30. There is
// no bounds check, so at + n must lie within c; for commands the Length in kCommands sees to that.
std::uint64_t GetLE(const Bytes& c, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | c[at + i];
  return v;
}

void PutLE(Bytes& out, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The sum in roubles with two decimals, after `prefix`.
std::string Money(std::int64_t kopecks, const char* prefix = "") {
  // Sign and digits are handled apart, because division and remainder of a negative number would
  // both come out negative. For -5 the text is "-0.05", and with the prefix "=" it is "=-0.05".
  const std::int64_t a = kopecks < 0 ? -kopecks : kopecks;
  std::string text(prefix);
  if (kopecks < 0) text.push_back('-');
  text.append(std::to_string(a / 100));
  text.push_back('.');
  text.push_back(static_cast<char>('0' + a % 100 / 10));
  text.push_back(static_cast<char>('0' + a % 10));
  return text;
}

std::string TextOf(const Bytes& c, std::size_t at, std::size_t n) {
  std::string s;
  // Stops at the first zero byte, at n characters or at the end of the command, whichever comes
  // first. Bytes are copied as they are, with no change of encoding.
  for (std::size_t i = at; i < at + n && i < c.size() && c[i] != 0; ++i)
    s.push_back(static_cast<char>(c[i]));
  return s;
}

// Left text, blanks, right text in 36 characters.
std::string Line(const std::string& left, const std::string& right) {
  const std::size_t width = 36;
  // "TOTAL" and "=185.18" take 12 characters and get 24 blanks. Texts that fill the width still
  // get one blank, so such a line runs past 36.
  const std::size_t used = left.size() + right.size();
  return left + std::string(used < width ? width - used : 1, ' ') + right;
}

}  // namespace

// One row of the dispatch table. Length has to cover every offset the handler reads, and be at
// least 5 where Need asks for a password, since Answer reads that from bytes 1 to 4.
struct ShtrihRegister::Command {
  std::uint8_t Code;
  std::size_t Length;  // the least command length
  Access Need;
  // When set, Answer refuses the command before it runs while the paper is out or a continue is
  // due.
  bool Prints;
  Handler Run;
};

using R = ShtrihRegister;
// clang-format off
const R::Command R::kCommands[] = {
    {0x11, 5,  Access::kOperator, false, &R::Status},
    {0xFC, 1,  Access::kNone,     false, &R::DeviceType},
    {0x16, 1,  Access::kNone,     false, &R::Simple},
    {0x13, 5,  Access::kOperator, false, &R::Simple},
    {0x25, 6,  Access::kOperator, false, &R::Simple},
    {0x28, 6,  Access::kOperator, false, &R::Simple},
    {0x19, 6,  Access::kOperator, false, &R::Simple},
    {0x20, 6,  Access::kOperator, false, &R::Simple},
    {0x2B, 5,  Access::kOperator, false, &R::Simple},
    {0x24, 5,  Access::kAdmin,    false, &R::Simple},
    {0x1D, 5,  Access::kAdmin,    false, &R::Simple},
    {0x63, 5,  Access::kOperator, false, &R::Simple},
    {0x17, 46, Access::kOperator, true,  &R::PrintLine},
    {0x80, 60, Access::kOperator, true,  &R::Item},
    {0x82, 60, Access::kOperator, true,  &R::Item},
    {0x84, 60, Access::kOperator, true,  &R::Item},
    {0x8D, 6,  Access::kOperator, false, &R::OpenReceipt},
    {0x89, 5,  Access::kOperator, false, &R::Subtotal},
    {0x85, 71, Access::kOperator, true,  &R::CloseReceipt},
    {0x88, 5,  Access::kOperator, true,  &R::CancelReceipt},
    {0x50, 10, Access::kOperator, true,  &R::Cash},
    {0x51, 10, Access::kOperator, true,  &R::Cash},
    {0x40, 5,  Access::kOperator, true,  &R::Report},
    {0x41, 5,  Access::kAdmin,    true,  &R::Report},
    {0x42, 5,  Access::kOperator, true,  &R::Report},
    {0x66, 12, Access::kTax,      true,  &R::FiscalReport},
    {0x67, 10, Access::kTax,      true,  &R::FiscalReport},
    {0x27, 5,  Access::kAdmin,    false, &R::ResetSummary},
    {0x1A, 6,  Access::kOperator, false, &R::ReadRegister},
    {0x1F, 9,  Access::kOperator, false, &R::ReadCell},
    {0x1E, 10, Access::kAdmin,    false, &R::WriteCell},
    {0x2E, 7,  Access::kOperator, false, &R::FieldStructure},
    {0x15, 6,  Access::kOperator, false, &R::ReadSpeed},
    {0x14, 8,  Access::kAdmin,    false, &R::WriteSpeed},
    {0x21, 8,  Access::kAdmin,    false, &R::SetTime},
    {0x22, 8,  Access::kAdmin,    false, &R::SetDate},
    {0x23, 8,  Access::kAdmin,    false, &R::ConfirmDate},
    {0x60, 9,  Access::kTax,      false, &R::SetSerial},
    {0x64, 5,  Access::kTax,      false, &R::FiscalRange},
    {0x65, 20, Access::kTax,      false, &R::Fiscalize},
    {0xC2, 10, Access::kOperator, true,  &R::Barcode},
    {0xB0, 5,  Access::kOperator, false, &R::Continue},
};
// clang-format on

ShtrihRegister::ShtrihRegister() {
  fields_[{1, 0}] = {};
  for (int f = 1; f <= 21; ++f) fields_[{1, f}] = {1, 1, false};
  fields_[{2, 1}] = {30, 4, false};
  fields_[{2, 2}] = {30, 21, true};
  fields_[{4, 1}] = {6, 36, true};
  fields_[{5, 1}] = {4, 36, true};
  fields_.erase({1, 0});
  // Every cell is created here at its full size. The copies below write through begin() and would
  // not grow a cell, so this loop has to come first, and the texts must fit their fields.
  for (const auto& [key, info] : fields_)
    for (int row = 1; row <= info.Rows; ++row)
      cells_[{key.first, row, key.second}] = Bytes(info.Size, 0);
  for (int row = 1; row <= 30; ++row) {
    // Each row starts with its own number as password, so row 30 holds 1E 00 00 00.
    Bytes password;
    PutLE(password, static_cast<std::uint64_t>(row), 4);
    cells_[{2, row, 1}] = password;
    std::string name = row == 30   ? "SYSADMIN"
                       : row == 29 ? "ADMIN"
                                   : "CASHIER " + std::to_string(row);
    Bytes& cell = cells_[{2, row, 2}];
    std::copy(name.begin(), name.end(), cell.begin());
  }
  const std::string header[] = {"SHTRIH MODEL SHOP", "THANK YOU", "WELCOME"};
  for (int i = 0; i < 3; ++i)
    std::copy(header[i].begin(), header[i].end(), cells_[{4, 4 + i, 1}].begin());
  for (std::uint8_t r : {0xF1, 0xC1, 0xC5, 0xC9, 0xCD}) registers_[r] = 0;
}

// The returned function keeps a pointer to this object, so the register must outlive each emulator
// that holds it and must stay where it is.
ShtrihEmulator::Model ShtrihRegister::Model() {
  return [this](const Bytes& command) -> std::optional<Bytes> { return Answer(command); };
}

// Errors queue per command code behind those already waiting. Answer uses one for each such
// command, before it looks at length or password, and the command is not carried out.
void ShtrihRegister::ScriptErrors(std::uint8_t command,
                                  std::initializer_list<std::uint8_t> errors) {
  errors_[command].insert(errors_[command].end(), errors.begin(), errors.end());
}

// Removes the line limit. A register that had run out then waits for the continue command, and the
// queued lines stay queued until it comes.
void ShtrihRegister::LoadPaper() {
  paperLeft_.reset();
  if (subMode_ == 2) subMode_ = 3;
}

// Rows outside 1 to 30 are refused. The cell is rewritten as exactly four bytes, the size
// OperatorOf reads.
bool ShtrihRegister::SetOperatorPassword(int row, std::uint32_t password) {
  if (row < 1 || row > 30) return false;
  Bytes& cell = cells_.at({2, row, 1});
  cell.clear();
  PutLE(cell, password, 4);
  return true;
}

Bytes ShtrihRegister::Cell(int table, int row, int field) const {
  const auto it = cells_.find({table, row, field});
  return it == cells_.end() ? Bytes{} : it->second;
}

// The order matters when several conditions hold: a date awaiting confirmation hides an open
// receipt, which in turn hides the session. SessionOver24h counts here only while a session is
// open.
std::uint8_t ShtrihRegister::RegisterMode() const {
  if (dateToConfirm_) return 6;
  if (receiptOpen_) return 8;
  if (sessionOpen_) return SessionOver24h ? 3 : 2;
  return 4;
}

// Tax access compares with the single TaxPassword and hands back the current operator, just to
// signal success. Admin access searches rows 29 and 30, operator access all 30, and the lowest
// matching row wins if passwords repeat.
std::optional<std::uint8_t> ShtrihRegister::OperatorOf(std::uint32_t password,
                                                       Access access) const {
  if (access == Access::kTax) {
    if (password == TaxPassword) return operator_;
    return std::nullopt;
  }
  const int first = access == Access::kAdmin ? 29 : 1;
  for (int row = first; row <= 30; ++row)
    if (GetLE(cells_.at({2, row, 1}), 0, 4) == password) return static_cast<std::uint8_t>(row);
  return std::nullopt;
}

Bytes ShtrihRegister::Answer(const Bytes& c) {
  // An empty result is still an answer: the emulator sends it as a frame with no data bytes.
  if (c.empty()) return {};
  const std::uint8_t code = c[0];
  if (auto e = errors_.find(code); e != errors_.end() && !e->second.empty()) {
    const std::uint8_t error = e->second.front();
    e->second.pop_front();
    return Error(code, error);
  }
  const Command* command = nullptr;
  for (const Command& row : kCommands)
    if (row.Code == code) command = &row;
  if (command == nullptr) return Error(code, kUnknownCommand);
  if (c.size() < command->Length) return Error(code, kBadParameters);
  if (command->Need != Access::kNone) {
    const auto who = OperatorOf(static_cast<std::uint32_t>(GetLE(c, 1, 4)), command->Need);
    if (!who) return Error(code, kWrongPassword);
    // Only operator-level commands change the current operator; admin and tax commands leave it
    // alone, so later answers still carry the earlier one.
    if (command->Need == Access::kOperator) operator_ = *who;
  }
  // Until the new date is confirmed, only status, setting the date, confirming it and the device
  // type get through.
  if (dateToConfirm_ && code != 0x11 && code != 0x22 && code != 0x23 && code != 0xFC)
    return Error(code, kSubMode);
  std::uint8_t error = 0;
  // Checked before the handler runs, so a command refused for paper has changed no receipt or
  // money.
  if (command->Prints && PaperBlocked(error)) return Error(code, error);
  return (this->*command->Run)(c);
}

// Only writes error when something blocks, so the caller must pass it in as zero.
bool ShtrihRegister::PaperBlocked(std::uint8_t& error) const {
  if (subMode_ == 2) error = kNoPaper;
  if (subMode_ == 3) error = kContinueDue;
  return error != 0;
}

// Puts the command code and a zero byte in front of the data: code 13 with operator 30 becomes 13
// 00 1E.
Bytes ShtrihRegister::Ok(std::uint8_t command, Bytes data) const {
  data.insert(data.begin(), 2, 0);
  data[0] = command;
  return data;
}

// With one line of paper left, an item prints its first line and queues its second, yet still
// succeeds. The next printing command is the one that is refused. Once the paper is out, later
// lines queue as well, which keeps them in order.
void ShtrihRegister::Print(std::string line) {
  if (subMode_ == 2 || (paperLeft_ && *paperLeft_ <= 0)) {
    subMode_ = 2;
    pending_.push_back(std::move(line));
    return;
  }
  if (paperLeft_) --*paperLeft_;
  printed_.push_back(line);
  if (OnPrint) OnPrint(line);
}

// ---- Status and service ---------------------------------------------------------------------

Bytes ShtrihRegister::Status(const Bytes&) {
  // Built at fixed offsets instead of through Ok; r[1] stays zero as it does there. The copied
  // fields must keep their lengths: six bytes at offset 42 end exactly at 48.
  Bytes r(48, 0);
  r[0] = 0x11;
  r[2] = operator_;
  r[3] = '1';
  r[4] = '2';
  r[5] = 0x05;
  r[6] = 0x01;
  r[10] = 1;
  r[11] = static_cast<std::uint8_t>(document_);
  r[12] = static_cast<std::uint8_t>(document_ >> 8);
  const std::uint16_t flags = static_cast<std::uint16_t>(0x0003 | pointFlag_);
  r[13] = static_cast<std::uint8_t>(flags);
  r[14] = static_cast<std::uint8_t>(flags >> 8);
  // The low four bits hold the mode and the high four the receipt kind: an open receipt of kind 2
  // gives 28 in hex.
  r[15] = static_cast<std::uint8_t>(RegisterMode() | (receiptOpen_ ? receiptKind_ << 4 : 0));
  r[16] = subMode_;
  r[17] = 1;
  r[18] = '1';
  r[19] = '0';
  std::copy(date_.begin(), date_.end(), r.begin() + 25);
  std::copy(time_.begin(), time_.end(), r.begin() + 28);
  std::copy(serial_.begin(), serial_.end(), r.begin() + 32);
  r[36] = static_cast<std::uint8_t>(session_);
  r[37] = static_cast<std::uint8_t>(session_ >> 8);
  r[40] = fiscalizations_;
  std::copy(inn_.begin(), inn_.end(), r.begin() + 42);
  return r;
}

Bytes ShtrihRegister::DeviceType(const Bytes& c) {
  Bytes data{0, 0, 1, 0, 0, 0};
  const std::string name = "SHTRIH-M";
  data.insert(data.end(), name.begin(), name.end());
  return Ok(c[0], data);
}

// Serves commands that change nothing in the model. Code 16 needs no password, so its answer
// carries whichever operator was current before.
Bytes ShtrihRegister::Simple(const Bytes& c) { return Ok(c[0], {operator_}); }

Bytes ShtrihRegister::PrintLine(const Bytes& c) {
  Print(TextOf(c, 6, 40));
  return Ok(c[0], {operator_});
}

// ---- Receipts ------------------------------------------------------------------------------

Bytes ShtrihRegister::Item(const Bytes& c) {
  // Items and storno share this handler. An item may open the receipt and the session by itself,
  // while storno (84) needs an open receipt.
  if (SessionOver24h) return Error(c[0], kSessionOver24h);
  if (c[0] == 0x84 && !receiptOpen_) return Error(c[0], kReceiptClosed);
  const auto quantity = static_cast<std::int64_t>(GetLE(c, 5, 5));
  const auto price = static_cast<std::int64_t>(GetLE(c, 10, 5));
  // Quantity is in thousandths and price in kopecks, so adding 500 rounds halves up: 1500 times
  // 12345 gives 18518, that is 1.50 X 123.45 = 185.18.
  const std::int64_t sum = (quantity * price + 500) / 1000;
  if (!receiptOpen_) {
    receiptOpen_ = true;
    receiptKind_ = c[0] == 0x82 ? 2 : 0;
    subtotal_ = 0;
  }
  if (!sessionOpen_) {
    sessionOpen_ = true;
    // The number goes up when a session opens, not when it closes, so between sessions session_
    // still names the last one.
    ++session_;
  }
  // Keeps storno from taking the subtotal below zero.
  if (c[0] == 0x84 && sum > subtotal_) return Error(c[0], kBadParameters);
  subtotal_ += c[0] == 0x84 ? -sum : sum;
  Print(TextOf(c, 20, 40));
  Print(Line(Money(quantity * 100 / 1000).append(" X ").append(Money(price)),
             Money(sum, c[0] == 0x84 ? "STORNO =" : "=")));
  return Ok(c[0], {operator_});
}

Bytes ShtrihRegister::OpenReceipt(const Bytes& c) {
  if (receiptOpen_) return Error(c[0], kReceiptOpen);
  if (SessionOver24h) return Error(c[0], kSessionOver24h);
  receiptOpen_ = true;
  receiptKind_ = c[5];
  // Cancelling or closing leaves the old subtotal in place, so each opening has to clear it.
  subtotal_ = 0;
  if (!sessionOpen_) {
    sessionOpen_ = true;
    ++session_;
  }
  return Ok(c[0], {operator_});
}

Bytes ShtrihRegister::Subtotal(const Bytes& c) {
  Bytes data{operator_};
  PutLE(data, static_cast<std::uint64_t>(receiptOpen_ ? subtotal_ : 0), 5);
  return Ok(c[0], data);
}

// All refusals come before the first Print, so a refused close leaves the receipt open, the
// registers unchanged and nothing printed.
Bytes ShtrihRegister::CloseReceipt(const Bytes& c) {
  if (!receiptOpen_) return Error(c[0], kReceiptClosed);
  std::int64_t sums[4];
  std::int64_t paid = 0;
  for (int i = 0; i < 4; ++i) paid += sums[i] = static_cast<std::int64_t>(GetLE(c, 5 + 5 * i, 5));
  if (paid < subtotal_) return Error(c[0], kPaidTooLittle);
  const std::int64_t change = paid - subtotal_;
  // Change can come only out of the first sum, cash. For a subtotal of 18518, 20000 in cash gives
  // 1482 back, but 20000 of another type with no cash is refused.
  if (change > sums[0]) return Error(c[0], kBadParameters);
  Print(Line("TOTAL", Money(subtotal_, "=")));
  static const char* const kTypes[] = {"CASH", "TYPE 2", "TYPE 3", "TYPE 4"};
  for (int i = 0; i < 4; ++i)
    if (sums[i] != 0) Print(Line(kTypes[i], Money(sums[i], "=")));
  if (change != 0) Print(Line("CHANGE", Money(change, "=")));
  // Kind 2 pays money out, so its sums are subtracted. Cash is booked without the change: 20000
  // less 1482 adds 18518 to both F1 and C1. The other types go to C5, C9 and CD.
  const std::int64_t sign = receiptKind_ == 2 ? -1 : 1;
  registers_[0xF1] += sign * (sums[0] - change);
  for (int i = 0; i < 4; ++i)
    registers_[static_cast<std::uint8_t>(0xC1 + 4 * i)] += sign * (sums[i] - (i == 0 ? change : 0));
  receiptOpen_ = false;
  ++document_;
  Bytes data{operator_};
  PutLE(data, static_cast<std::uint64_t>(change), 5);
  return Ok(c[0], data);
}

// No payment has been booked yet, so the money registers need no correction; the cancelled receipt
// still uses up a document number.
Bytes ShtrihRegister::CancelReceipt(const Bytes& c) {
  if (!receiptOpen_) return Error(c[0], kReceiptClosed);
  Print("RECEIPT CANCELLED");
  receiptOpen_ = false;
  ++document_;
  return Ok(c[0], {operator_});
}

Bytes ShtrihRegister::Cash(const Bytes& c) {
  if (receiptOpen_) return Error(c[0], kReceiptOpen);
  const auto sum = static_cast<std::int64_t>(GetLE(c, 5, 5));
  // F1 is the cash in the drawer, and paying out more than it holds is refused before anything
  // changes.
  if (c[0] == 0x51 && sum > registers_[0xF1]) return Error(c[0], kCashShort);
  registers_[0xF1] += c[0] == 0x50 ? sum : -sum;
  if (!sessionOpen_) {
    sessionOpen_ = true;
    ++session_;
  }
  Print(Line(c[0] == 0x50 ? "CASH IN" : "CASH OUT", Money(sum, "=")));
  ++document_;
  Bytes data{operator_};
  // Taken after the increment, so the answer carries the number this operation brought the counter
  // to.
  PutLE(data, static_cast<std::uint64_t>(document_), 2);
  return Ok(c[0], data);
}

// ---- Reports ------------------------------------------------------------------------------

Bytes ShtrihRegister::Report(const Bytes& c) {
  if (receiptOpen_) return Error(c[0], kReceiptOpen);
  // The department report returns early: it leaves the session and the document number as they
  // are.
  if (c[0] == 0x42) {
    Print("DEPARTMENT REPORT");
    return Ok(c[0], {operator_});
  }
  Print(c[0] == 0x41 ? "Z REPORT" : "X REPORT");
  Print(Line("SESSION", std::to_string(session_)));
  Print(Line("CASH IN DRAWER", Money(registers_[0xF1])));
  // Only the Z report closes the session. It keeps session_ and the money registers; clearing
  // those is left to ResetSummary, which needs the session closed.
  if (c[0] == 0x41) {
    sessionOpen_ = false;
    SessionOver24h = false;
  }
  ++document_;
  return Ok(c[0], {operator_});
}

Bytes ShtrihRegister::FiscalReport(const Bytes& c) {
  Print(c[5] == 0 ? "FISCAL REPORT (SHORT)" : "FISCAL REPORT (FULL)");
  ++document_;
  return Ok(c[0], {operator_});
}

Bytes ShtrihRegister::ResetSummary(const Bytes& c) {
  if (sessionOpen_) return Error(c[0], kSessionOpen);
  for (auto& [reg, value] : registers_) value = 0;
  return Ok(c[0], {operator_});
}

Bytes ShtrihRegister::ReadRegister(const Bytes& c) {
  Bytes data{operator_};
  // Uses find so that reading an unknown register gives zero without creating it.
  const auto it = registers_.find(c[5]);
  PutLE(data, static_cast<std::uint64_t>(it == registers_.end() ? 0 : it->second), 6);
  return Ok(c[0], data);
}

// ---- Tables -------------------------------------------------------------------------------

Bytes ShtrihRegister::ReadCell(const Bytes& c) {
  // The key is table, two-byte row, field: 02 1E 00 01 means table 2, row 30, field 1.
  const auto it = cells_.find({c[5], static_cast<int>(GetLE(c, 6, 2)), c[8]});
  if (it == cells_.end()) return Error(c[0], kBadParameters);
  return Ok(c[0], it->second);
}

Bytes ShtrihRegister::WriteCell(const Bytes& c) {
  if (receiptOpen_) return Error(c[0], kReceiptOpen);
  const auto it = cells_.find({c[5], static_cast<int>(GetLE(c, 6, 2)), c[8]});
  // Data must fill the cell exactly, so a four-byte password takes a command of 13 bytes. Cells
  // thus keep their size, which OperatorOf relies on when it reads four bytes.
  if (it == cells_.end() || c.size() != 9 + it->second.size()) return Error(c[0], kBadParameters);
  it->second.assign(c.begin() + 9, c.end());
  return Ok(c[0]);
}

Bytes ShtrihRegister::FieldStructure(const Bytes& c) {
  const auto it = fields_.find({c[5], c[6]});
  if (it == fields_.end()) return Error(c[0], kBadParameters);
  // The name is padded with zeros to 40 bytes so that the type and size after it sit at fixed
  // places.
  Bytes data(40, 0);
  const std::string name = "FIELD " + std::to_string(c[5]) + "." + std::to_string(c[6]);
  std::copy(name.begin(), name.end(), data.begin());
  data.push_back(it->second.Text ? 1 : 0);
  data.push_back(it->second.Size);
  // Number fields end with their lowest and highest value, each Size bytes wide: a one-byte field
  // adds 00 FF.
  if (!it->second.Text) {
    PutLE(data, 0, it->second.Size);
    PutLE(data, ~0ull, it->second.Size);
  }
  return Ok(c[0], data);
}

Bytes ShtrihRegister::ReadSpeed(const Bytes& c) { return Ok(c[0], {Speed, 0x32}); }

// Only the stored value changes, for ReadSpeed to report; the emulator's byte timing is not
// touched.
Bytes ShtrihRegister::WriteSpeed(const Bytes& c) {
  if (c[6] > 6) return Error(c[0], kBadParameters);
  Speed = c[6];
  return Ok(c[0]);
}

Bytes ShtrihRegister::SetTime(const Bytes& c) {
  time_.assign(c.begin() + 5, c.begin() + 8);
  return Ok(c[0]);
}

Bytes ShtrihRegister::SetDate(const Bytes& c) {
  // The date is only parked here. date_ keeps its old value until ConfirmDate receives the same
  // three bytes.
  pendingDate_.assign(c.begin() + 5, c.begin() + 8);
  dateToConfirm_ = true;
  return Ok(c[0]);
}

Bytes ShtrihRegister::ConfirmDate(const Bytes& c) {
  // A mismatch leaves the date pending, so the host can confirm again or send a new date.
  if (!dateToConfirm_ || !std::equal(pendingDate_.begin(), pendingDate_.end(), c.begin() + 5))
    return Error(c[0], kBadParameters);
  date_ = pendingDate_;
  dateToConfirm_ = false;
  return Ok(c[0]);
}

// ---- Fiscal memory -----------------------------------------------------------------------

Bytes ShtrihRegister::SetSerial(const Bytes& c) {
  // The serial can be set only while all its bytes are FF; once another value is stored, later
  // attempts are refused.
  if (std::any_of(serial_.begin(), serial_.end(), [](std::uint8_t b) { return b != 0xFF; }))
    return Error(c[0], kBadParameters);
  serial_.assign(c.begin() + 5, c.begin() + 9);
  return Ok(c[0]);
}

Bytes ShtrihRegister::Fiscalize(const Bytes& c) {
  if (sessionOpen_) return Error(c[0], kSessionOpen);
  // Answer has already checked the old tax password, so the new one applies from the next command
  // on.
  TaxPassword = static_cast<std::uint32_t>(GetLE(c, 5, 4));
  inn_.assign(c.begin() + 14, c.begin() + 20);
  fiscal_ = true;
  ++fiscalizations_;
  Print("FISCALIZATION");
  // The first two data bytes are the fiscalizations done and those left out of 14: 1 and 13 after
  // the first.
  Bytes data{fiscalizations_, static_cast<std::uint8_t>(14 - fiscalizations_)};
  PutLE(data, session_, 2);
  data.insert(data.end(), date_.begin(), date_.end());
  return Ok(c[0], data);
}

Bytes ShtrihRegister::FiscalRange(const Bytes& c) {
  Bytes data = date_;
  data.insert(data.end(), date_.begin(), date_.end());
  // The range starts at session 1, or at 0 when no session has been opened yet.
  PutLE(data, session_ > 0 ? 1 : 0, 2);
  PutLE(data, session_, 2);
  return Ok(c[0], data);
}

Bytes ShtrihRegister::Barcode(const Bytes& c) {
  // The five-byte number is printed as plain decimal text, so leading zeros do not appear.
  Print("[EAN-13 " + std::to_string(GetLE(c, 5, 5)) + "]");
  return Ok(c[0], {operator_});
}

Bytes ShtrihRegister::Continue(const Bytes& c) {
  // The paper has to be loaded first: LoadPaper turns 2 into 3, and this command turns 3 into 0.
  // Queued lines are taken from the front, in the order they were printed. With nothing due, the
  // command simply succeeds.
  if (subMode_ == 2) return Error(c[0], kNoPaper);
  if (subMode_ == 3) {
    subMode_ = 0;
    while (!pending_.empty()) {
      Print(std::move(pending_.front()));
      pending_.pop_front();
    }
  }
  return Ok(c[0], {operator_});
}

}  // namespace shtrih_emu
