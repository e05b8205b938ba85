#pragma once
// An ORNIK 2.x register behind the line emulator: it takes command payloads
// (after the access-password prefix, when it checks one) and gives answer
// payloads. What it knows:
//
//   0x3F  status: 30 bytes, the command echoed first
//   0x45  mode: 55, mode byte, printer flags (a busy mode byte can be held
//         for a number of polls)
//   0x48  leave the mode (to mode 0); 0x56 mode, 8 BCD password digits:
//         enter a mode, 0x8C for a wrong password
//   0xA5  device type
//   0x46  read a table field; 0x50 write it (bytes kept as sent, at the
//         field's length; in a text field a tab and a line feed become the
//         register's 0xFE and 0xFD, the bytes after the line feed stay as
//         sent); 0x91 / 0x92 / 0x93 for a bad table, row, field; with ROM
//         A.0 and A.1 the rows of table 1 have fields 7 to 23 besides the
//         goods' own, a byte each
//   0x71  initialise the tables, 0x6B reset the settings: both back to their
//         defaults
//   0x47  beep: no answer
//   the receipts, reports and service commands of
//         ornik2_register_receipts.cpp (see there)
//
// and, in ornik2_register_records.cpp, the table records and graphics: the
// PLU table 1 and the order table 11; the control tape (0x44 state, 0x6A to a
// receipt, 0x68 the next record, 55 18 past the last); route tariffs (0x79,
// 0x7A); program memory (0x83 and 0x9C sizes, 0x84 the next 28-byte chunk);
// picture memory (0x8B lines, 0x9E close, 0x8A delete, 0x8C and 0x90 states,
// 0x9F and 0x86 read back, 0x8D print); the 0x8E dot lines, kept as printed
// rows; demonstration printing 0x82 (mode 0x27 for two polls); the customer
// display (0x2E segments, 0x89 text lines).
//
// Any other command gets 55 01. An error can be injected for coming
// commands: their answer is 55 and the injected byte, nothing done.
//
// The access password, when the register checks one, is table 2 row 1
// field 23 (four BCD digits); a prefix that differs gets 55 8C. A new
// speed of the link port is passed on (OnLineSpeed).
//
// Not thread-safe: reach it through OrnikServer::With while the server runs.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "emulators/ornik/ornik_emulator.h"

namespace ornik_emu {

struct Ornik2Profile {
  std::uint8_t model = 3;
  std::array<char, 2> rom = {'2', '5'};
  std::uint8_t pointPosition = 2;
  std::uint8_t linkPort = 1;
  std::optional<std::uint32_t> serial = 315792;  // none: "not set" (0xFF)
  // Checked in front of every command when set; its digits are the default
  // of table 2 row 1 field 23.
  std::optional<int> accessPassword;
  // The password of mode n (1..6) is passwords[n].
  std::array<std::uint32_t, 7> passwords = {0, 1, 2, 3, 4, 5, 6};
  std::uint8_t flags = 0x18;  // status byte 9: both paper rolls present
  // Status date and time, BCD: year, month, day, hour, minute, second.
  std::array<std::uint8_t, 6> clock = {0x25, 0x06, 0x30, 0x12, 0x34, 0x56};
  // Bytes of picture memory: 0x8C tells what the stored lines leave free.
  std::uint16_t pictureMemory = 8192;
};

// The model codes regemu accepts.
inline constexpr int kOrnik2ModelMax = 19;

class Ornik2Register {
 public:
  explicit Ornik2Register(Ornik2Profile profile = {});

  // The answer to one command payload as it came off the line; none: the
  // command has no answer.
  std::optional<Bytes> Handle(const Bytes& payload);

  // The register's own state, for tests.
  std::uint8_t ModeByte() const noexcept { return mode_; }
  void SetModeByte(std::uint8_t mode) noexcept { mode_ = mode; }
  // The next `polls` mode queries answer `busy`.
  void HoldMode(std::uint8_t busy, int polls);
  // Byte 2 of the mode answer: out of paper, no printer link, mechanism.
  void SetPrinterFlags(std::uint8_t flags) noexcept { printerFlags_ = flags; }
  // The next commands (one per byte) are answered 55 and the byte.
  void InjectError(std::uint8_t error) { injected_.push_back(error); }

  // A field's bytes; empty when the register has no such field.
  Bytes Field(int table, int row, int field) const;
  // Called with the new speed in baud when the speed setting (1..9) of the
  // port the computer is on (table 9, row `linkPort`, field 2) is written;
  // the register answers that write, then listens at the new speed
  // (OrnikServer::SetLineSpeedAfterExchange).
  std::function<void(std::uint32_t baud)> OnLineSpeed;
  int Initialisations() const noexcept { return initialisations_; }
  int Resets() const noexcept { return resets_; }
  const Ornik2Profile& Profile() const noexcept { return profile_; }

  // ---- Receipts, reports and service commands ----
  // One line of a receipt: its command (0x52 sale, 0x41 annulment, 0x57
  // return, 0x4E storno), price and quantity as sent (BCD values), its
  // department and the name printed before it.
  struct ReceiptLine {
    std::uint8_t command = 0;
    std::int64_t price = 0, quantity = 0;  // units of the point, thousandths
    int department = 0;
    std::string name;
  };
  struct Receipt {
    std::uint8_t type = 1;  // 1 sale, 2 return, 3 annulment
    std::vector<ReceiptLine> lines;
    std::int64_t adjustments = 0;  // charges minus discounts
    std::int64_t total = 0;
    std::vector<std::pair<int, std::int64_t>> payments;  // kind 1..4, amount
  };
  // The receipts closed, in order.
  const std::vector<Receipt>& Receipts() const noexcept { return receipts_; }
  const std::optional<Receipt>& OpenReceipt() const noexcept { return open_; }
  // What the register printed, a line each.
  const std::vector<std::string>& Tape() const noexcept { return tape_; }
  // Called with each line as it is printed.
  std::function<void(const std::string&)> OnPrint;
  bool ShiftOpen() const noexcept { return (profile_.flags & 0x02) != 0; }
  int ShiftNumber() const noexcept { return shift_; }
  std::int64_t Cash() const noexcept { return cash_; }
  int ZReports() const noexcept { return zReports_; }
  // The next mode queries answer these mode bytes in turn (before a held
  // mode), as a report's printing shows.
  void QueueModes(std::initializer_list<std::uint8_t> modes);
  // ---- Table records, pictures and the display (ornik2_register_records.cpp)
  // A record of the control tape: the 13 bytes of the 0x68 answer after 55 00.
  // The register keeps its own: each closed receipt leaves its lines (an
  // adjustment of a line in its record), then a closing record with the
  // receipt's adjustment, the kind of the payment that completed it, the
  // cashier (always 1), the time and the date; cash in and out leave a record
  // and a closing record each. Several adjustments of one line or receipt
  // are kept as their net amount; a cancelled receipt leaves nothing.
  void AppendTapeRecord(const Bytes& record);
  void SetTapeFirstReceipt(int number) noexcept { records_.tapeFirstReceipt = number; }
  // Program memory (0x83) and a unit's (0x9C by unit type).
  void SetRom(Bytes rom) { records_.rom = std::move(rom); }
  void SetUnitRom(int unit, Bytes rom) { records_.unitRoms[unit] = std::move(rom); }
  // A tariff's 5 BCD bytes; zeros when never written.
  Bytes Tariff(int route, int rate, int zone1, int zone2) const;
  // The stored pictures by number, each its lines.
  const std::map<int, std::vector<Bytes>>& Pictures() const noexcept { return records_.pictures; }
  // Each printed dot row: its left offset in dots and its bytes.
  struct DotRow {
    int offset = 0;
    Bytes bits;
    bool operator==(const DotRow&) const = default;
  };
  const std::vector<DotRow>& DotRows() const noexcept { return records_.dotRows; }
  const Bytes& DisplaySegments() const noexcept { return records_.segments; }
  const Bytes& DisplayLine(int index) const { return records_.displayLines.at(index); }

 private:
  // An adjustment as the tape keeps it: kind 0 / 1 a percentage discount /
  // charge, 2 / 3 an amount; its value as sent and the amount it made.
  struct KeptAdjustment {
    int kind = 0;
    std::int64_t value = 0;
    std::int64_t amount = 0;
  };
  struct RecordMemory {
    std::vector<Bytes> tape;
    std::vector<Bytes> pending;  // the open receipt's line records
    std::optional<KeptAdjustment> lineAdjustment, receiptAdjustment;
    int tapeFirstReceipt = 1;
    std::size_t tapeAt = 0;
    std::map<std::tuple<int, int, int, int>, Bytes> tariffs;
    Bytes rom;
    std::map<int, Bytes> unitRoms;
    Bytes reading;  // the memory 0x84 reads
    std::size_t romAt = 0;
    std::map<int, std::vector<Bytes>> pictures;
    std::vector<Bytes> loading;  // lines since the last 0x9E
    std::vector<Bytes> picture;  // what 0x86 reads
    std::size_t pictureAt = 0;
    std::vector<DotRow> dotRows;
    Bytes segments;
    std::array<Bytes, 2> displayLines;
  };
  std::optional<Bytes> HandleRecords(const Bytes& command);
  // The control tape of the register's own receipts.
  void TapeLine(int operation, int department, std::int64_t amount);
  void TapeAdjustment(bool onLine, KeptAdjustment adjustment);
  void TapeResetAdjustments();
  void TapeClose(int paymentKind);
  void TapeCancel();
  void TapeCash(bool income, std::int64_t amount);
  Bytes ClosingRecord(int paymentKind) const;
  RecordMemory records_;

  using Address = std::tuple<int, int, int>;
  void DefaultTables();
  Bytes Status() const;
  Bytes DeviceType() const;
  Bytes ReadField(const Bytes& command);
  Bytes WriteField(const Bytes& command);
  Bytes EnterMode(const Bytes& command);
  // 0 when the address names a field; else the error byte.
  std::uint8_t Check(int table, int row, int field) const;
  // The receipt, report and service commands; none for any other command.
  std::optional<Bytes> HandleReceipts(const Bytes& command);
  Bytes SaleLine(const Bytes& command, std::string name);
  Bytes Adjustment(const Bytes& command);
  Bytes Pay(const Bytes& command);
  Bytes ReportCommand(std::uint8_t code);
  Bytes RegisterAnswer(int number) const;
  void Print(std::string line);

  Ornik2Profile profile_;
  std::map<Address, Bytes> fields_;
  std::uint8_t mode_ = 0;
  std::uint8_t printerFlags_ = 0;
  std::uint8_t busyMode_ = 0;
  int busyPolls_ = 0;
  std::deque<std::uint8_t> injected_;
  int initialisations_ = 0;
  int resets_ = 0;
  std::deque<std::uint8_t> modeQueue_;
  std::optional<Receipt> open_;
  std::vector<Receipt> receipts_;
  std::vector<std::string> tape_;
  std::int64_t cash_ = 0;
  std::int64_t shiftTotal_ = 0;
  std::int64_t lastSummary_ = 0;
  int shift_ = 1;
  int zReports_ = 0;
  std::string lineText_;
};

// An answer table whose commands all go to `reg` (which must outlive it).
AnswerTable Ornik2Answers(Ornik2Register& reg);

}  // namespace ornik_emu
