/*
 * Answers command payloads from a set of table cells and a few state values. Handle checks and
 * strips the access password, lets an injected error take the command's place, and then offers the
 * command to HandleReceipts, to its own switch and last to HandleRecords. Shapes derives the table
 * layout from model and ROM; DefaultTables builds the cells from it and Check tests addresses
 * against it, so both must see the same profile. Check has to pass before a cell is reached with
 * at().
 */
#include "emulators/ornik/ornik2_register.h"

#include <algorithm>
#include <utility>

#include "emulators/ornik/ornik2_bcd.h"

namespace ornik_emu {
namespace {

constexpr std::uint8_t kMark = 0x55;
constexpr std::uint8_t kUnknownCommand = 0x01;
constexpr std::uint8_t kWrongPassword = 0x8C;
constexpr std::uint8_t kBadTable = 0x91;
constexpr std::uint8_t kBadRow = 0x92;
constexpr std::uint8_t kBadField = 0x93;
constexpr std::uint8_t kWrongMode = 0x66;
constexpr std::uint8_t kPasswordWait = 0x15;
constexpr std::size_t kRomAGoodsFields = 23;

// The register's own idea of its tables: rows per table and the length of
// each field of a row (fields numbered from 1).
struct TableShape {
  int table;
  int rows;
  std::vector<int> fieldLengths;
  bool text;  // fields after the first numeric ones are text (blank-filled)
};

// Sets the length of the table 6 cells, so a caption written there must have exactly this many
// bytes.
int LineLength(const Ornik2Profile& p) {
  switch (p.model) {
    case 9:
      return 18;
    case 12:
      return p.rom[0] == '2' && p.rom[1] == '6' ? 34 : 24;
    case 13:
    case 17:
      return 40;
    case 14:
    case 15:
      return 20;
    case 18:
      return 36;
    case 19:
      return 44;
    default:
      return 24;
  }
}

// The order of the entries does not matter, since tables are looked up by number. A length changed
// here changes both the default cells and what WriteField accepts.
std::vector<TableShape> Shapes(const Ornik2Profile& p) {
  std::vector<int> machine(54, 1);  // table 2: the register's own settings
  machine[23 - 1] = 2;              // the access password
  machine[53 - 1] = 3;              // two dates
  machine[54 - 1] = 3;
  const int wide = p.model == 14 || p.model == 15 ? 20 : 10;
  // ROM A.0 and A.1 keep receipt settings in table 1 too: fields 7 to 23 of
  // its rows, a BCD byte each (row 1 field 20: header at the start or the
  // end, 22: lines kept in the buffer, 23: printing on each registration or
  // after closing).
  std::vector<int> goods = {10, 5, 1, 1, 7, 5};
  // Keeps the six lengths above and adds 17 one-byte fields.
  if (p.rom[0] == 'A') goods.resize(kRomAGoodsFields, 1);
  return {
      {2, 1, machine, false},
      {3, 30, {4, 20}, false},
      {4, 2, {1, 3}, false},
      {5, 10, {5, 5, 3}, false},
      {6, 20, {LineLength(p)}, true},
      {7, 99, {wide}, true},
      {8, 99, {2}, false},
      {9, 4, {1, 1}, false},
      {12, 3, {10}, true},
      {1, 1000, goods, false},
      {11, 100, {4, 5, 2, 3, 2, 1}, false},
  };
}

// The result points into `shapes`, so the caller must keep that vector alive while using it; null
// means there is no such table.
const TableShape* FindShape(const std::vector<TableShape>& shapes, int table) {
  for (const TableShape& s : shapes)
    if (s.table == table) return &s;
  return nullptr;
}

// Text fields: the names of tables 1 (field 1), 3 (field 2) and 5 (field 3) too.
bool TextField(const TableShape& s, int field) {
  // Decides two things that must agree: which cells start out blank, and which writes go through
  // StoreText.
  return s.text || (s.table == 3 && field == 2) || (s.table == 5 && field == 3) ||
         (s.table == 1 && field == 1);
}

// A text field keeps the control characters in the register's own code:
// tab (the double-width mark) as 0xFE, line feed as 0xFD. The bytes after a
// line feed (a picture line's number and margin) are kept as they came.
void StoreText(Bytes& bytes) {
  for (std::uint8_t& b : bytes) {
    if (b == 0x09) b = 0xFE;
    if (b == 0x0A) {
      // Conversion ends at the first line feed, as the bytes behind it may have the value of a tab
      // without being one: 41 09 0A 09 is stored as 41 FE FD 09.
      b = 0xFD;
      return;
    }
  }
}

}  // namespace

Ornik2Register::Ornik2Register(Ornik2Profile profile) : profile_(std::move(profile)) {
  DefaultTables();
}

// Runs at construction and again for commands 0x71 and 0x6B, so everything written to the tables
// since is lost, a changed access password included.
void Ornik2Register::DefaultTables() {
  fields_.clear();
  for (const TableShape& s : Shapes(profile_))
    for (int row = 1; row <= s.rows; ++row)
      for (std::size_t f = 0; f < s.fieldLengths.size(); ++f) {
        const int field = static_cast<int>(f) + 1;
        fields_[{s.table, row, field}] =
            Bytes(static_cast<std::size_t>(s.fieldLengths[f]), TextField(s, field) ? 0x20 : 0x00);
      }
  // The cell already has its two bytes from the loop, which PutBcd needs because it writes in
  // place. Password 1234 is stored as 12 34, a missing one as 00 00.
  Bytes& password = fields_[{2, 1, 23}];
  PutBcd(static_cast<std::uint64_t>(profile_.accessPassword.value_or(0)), password, 0, 2);
  // These assignments replace the whole cell, so they must have the three bytes Shapes gives
  // fields 53 and 54; WriteField measures new data against the cell.
  fields_[{2, 1, 53}] = {0x01, 0x01, 0x25};
  fields_[{2, 1, 54}] = {0x01, 0x01, 0x25};
}

// The next `polls` state queries show `busy` while mode_ itself stays as it is; a new call
// replaces what is left of the last one.
void Ornik2Register::HoldMode(std::uint8_t busy, int polls) {
  busyMode_ = busy;
  busyPolls_ = polls;
}

Bytes Ornik2Register::Field(int table, int row, int field) const {
  auto it = fields_.find({table, row, field});
  return it != fields_.end() ? it->second : Bytes{};
}

std::optional<Bytes> Ornik2Register::Handle(const Bytes& payload) {
  std::size_t at = 0;
  // The profile says whether commands carry a password, but its value is taken from the table
  // cell. Writing table 2 field 23 therefore changes what the very next command must begin with.
  if (profile_.accessPassword) {
    if (payload.size() < 2) return Bytes{kMark, kWrongPassword};
    const Bytes& password = fields_[{2, 1, 23}];
    if (payload[0] != password[0] || payload[1] != password[1]) return Bytes{kMark, kWrongPassword};
    at = 2;
  }
  // Covers an empty payload and one that holds nothing but the password; command[0] below needs a
  // byte.
  if (payload.size() <= at) return Bytes{kMark, kUnknownCommand};
  const Bytes command(payload.begin() + static_cast<std::ptrdiff_t>(at), payload.end());
  const std::uint8_t code = command[0];
  // Comes before the injected errors, so a beep does not use one up.
  if (code == 0x47) return std::nullopt;
  if (!injected_.empty()) {
    const std::uint8_t error = injected_.front();
    injected_.pop_front();
    return Bytes{kMark, error};
  }
  // Has the first say: a code it answers never reaches the switch below.
  if (auto answer = HandleReceipts(command)) return answer;
  switch (code) {
    case 0x3F:
      return Status();
    case 0x45: {
      std::uint8_t shown = mode_;
      // Queued modes are shown first, one a query; the busy count starts to run down only when the
      // queue is empty.
      if (!modeQueue_.empty()) {
        shown = modeQueue_.front();
        modeQueue_.pop_front();
      } else if (busyPolls_ > 0) {
        --busyPolls_;
        shown = busyMode_;
      }
      return Bytes{kMark, shown, printerFlags_};
    }
    case 0x48:
      mode_ = 0;
      return Bytes{kMark, 0x00};
    case 0x56:
      return EnterMode(command);
    case 0xA5:
      return DeviceType();
    case 0x46:
      return ReadField(command);
    case 0x50:
      return WriteField(command);
    // This command and 0x6B both restore the tables and differ only in their counter; neither
    // changes the mode.
    case 0x71:
      ++initialisations_;
      DefaultTables();
      return Bytes{kMark, 0x00};
    case 0x6B:
      ++resets_;
      DefaultTables();
      return Bytes{kMark, 0x00};
    default:
      if (auto answer = HandleRecords(command)) return answer;
      return Bytes{kMark, kUnknownCommand};
  }
}

Bytes Ornik2Register::Status() const {
  // Bytes not set below, such as 22 to 27, are sent as 0.
  Bytes s(30, 0);
  s[0] = 0x3F;
  s[1] = 0x01;  // cashier 1
  s[2] = 0x01;  // register 1
  std::copy(profile_.clock.begin(), profile_.clock.end(), s.begin() + 3);
  s[9] = profile_.flags;
  if (profile_.serial)
    PutBcd(*profile_.serial, s, 10, 4);
  else
    std::fill(s.begin() + 10, s.begin() + 14, 0xFF);
  // Plain binary here, not BCD: model 13 is sent as 0x0D.
  s[14] = profile_.model;
  s[15] = static_cast<std::uint8_t>(profile_.rom[0]);
  s[16] = static_cast<std::uint8_t>(profile_.rom[1]);
  s[17] = mode_;
  s[19] = 0x01;  // receipt 1
  PutBcd(static_cast<std::uint64_t>(shift_), s, 20, 2);
  s[28] = profile_.pointPosition;
  s[29] = profile_.linkPort;
  return s;
}

Bytes Ornik2Register::DeviceType() const {
  Bytes d = {0x00, 0x02, 0x01, profile_.model, 0x00, 0x7F};
  // The distance from '0', so '2' gives 2 and the letter of ROM A.0 gives 0x11; the status sends
  // the characters themselves.
  d.push_back(static_cast<std::uint8_t>(profile_.rom[0] - '0'));
  d.push_back(static_cast<std::uint8_t>(profile_.rom[1] - '0'));
  d.push_back(0x01);
  d.push_back(0x01);
  d.push_back(0x23);
  for (char c : std::string("ORNIK")) d.push_back(static_cast<std::uint8_t>(c));
  return d;
}

Bytes Ornik2Register::EnterMode(const Bytes& command) {
  if (command.size() != 6) return {kMark, kBadField};
  const std::uint8_t mode = command[1];
  // Checked before the password is looked up, as mode is the index into passwords.
  if (mode < 1 || mode > 6) return {kMark, kWrongMode};
  // From mode 0, or from the password wait of the same mode.
  if (mode_ != 0 && !(mode_ == kPasswordWait && mode == 5)) return {kMark, kWrongMode};
  if (GetBcd(command, 2, 4) != profile_.passwords[mode]) return {kMark, kWrongPassword};
  mode_ = mode;
  return {kMark, 0x00};
}

// Returns 0 for a good address, else the error byte to send. Table, row and field are tested in
// that order, so the first one wrong names the error.
std::uint8_t Ornik2Register::Check(int table, int row, int field) const {
  const auto shapes = Shapes(profile_);
  const TableShape* s = FindShape(shapes, table);
  if (s == nullptr) return kBadTable;
  if (row < 1 || row > s->rows) return kBadRow;
  if (field < 1 || field > static_cast<int>(s->fieldLengths.size())) return kBadField;
  return 0;
}

Bytes Ornik2Register::ReadField(const Bytes& command) {
  if (command.size() != 5) return {kMark, kBadField};
  // The row is two bytes, high byte first: 01 2C is row 300.
  const int table = command[1], row = command[2] << 8 | command[3], field = command[4];
  if (const std::uint8_t error = Check(table, row, field)) return {kMark, error};
  Bytes answer = {kMark, 0x00};
  // Text comes back in the stored code, so a tab written as 09 is read as FE.
  const Bytes& bytes = fields_.at({table, row, field});
  answer.insert(answer.end(), bytes.begin(), bytes.end());
  return answer;
}

Bytes Ornik2Register::WriteField(const Bytes& command) {
  if (command.size() < 5) return {kMark, kBadField};
  const int table = command[1], row = command[2] << 8 | command[3], field = command[4];
  if (const std::uint8_t error = Check(table, row, field)) return {kMark, error};
  Bytes& bytes = fields_.at({table, row, field});
  // The data must fill the cell exactly; shorter text has to arrive already padded.
  if (command.size() - 5 != bytes.size()) return {kMark, kBadField};
  bytes.assign(command.begin() + 5, command.end());
  // Kept in a local because FindShape returns a pointer into it. Check has already found the
  // table, so that pointer is not null.
  const auto shapes = Shapes(profile_);
  if (TextField(*FindShape(shapes, table), field)) StoreText(bytes);
  // Port speed settings 1..9, as the register's menu lists them.
  static constexpr std::uint32_t kSpeeds[] = {1200,  2400,  4800,   9600, 14400,
                                              38400, 57600, 115200, 19200};
  const auto setting = GetBcd(bytes, 0, 1);
  // Only the row of the port this link uses changes the line speed. Setting 4 picks kSpeeds[3],
  // 9600; the lower bound keeps 0 from wrapping the unsigned index. The callback runs before the
  // answer to this command is returned.
  if (table == 9 && row == profile_.linkPort && field == 2 && OnLineSpeed && setting >= 1 &&
      setting <= std::size(kSpeeds)) {
    OnLineSpeed(kSpeeds[setting - 1]);
  }
  return {kMark, 0x00};
}

AnswerTable Ornik2Answers(Ornik2Register& reg) {
  AnswerTable table;
  // An empty result, as for the beep, is passed on as it is.
  table.handler = [&reg](const Bytes& command) { return reg.Handle(command); };
  return table;
}

}  // namespace ornik_emu
