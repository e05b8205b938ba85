#pragma once
// A Shtrih register behind the line emulator: the answer to each command
// data, from a state of its own (ShtrihEmulator::SetModel(register.Model())).
//
// Every command but 0x16 and 0xFC carries a password in bytes 1..4 (little
// endian); an answer is the command byte, the error byte and the data. The
// password must be that of an operator of table 2 (rows 1..30, field 1;
// row n has password n until changed), of the administrators (rows 29, 30)
// for reports with clearing, settings, clock and date, or the tax
// inspector's for the fiscal memory; a wrong one answers 0x4F.
//
// Register modes (status byte 15): 2 session open, 3 open for more than 24
// hours, 4 closed, 6 date to confirm, 8 receipt open (receipt kind in bits
// 4 and 5). Printing sub-mode (byte 16): 0 idle, 2 paper ran out while
// printing, 3 paper loaded, waiting for the continue command (0xB0), 5
// printing. A printing command is refused while paper is out (0x6B) and
// while the continue command is due (0x58).
//
// Scripted faults: error bytes for the next answers to a command (0x50 for
// "printing", 0x58, 0x72, 0x73, ...), and paper that runs out after so many
// printed lines. Not thread-safe; ShtrihServer::With guards it.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "emulators/shtrih/shtrih_emulator.h"

namespace shtrih_emu {

class ShtrihRegister {
 public:
  ShtrihRegister();

  // The answer to one command's data.
  Bytes Answer(const Bytes& command);
  // For ShtrihEmulator::SetModel; the register must outlive the emulator.
  ShtrihEmulator::Model Model();

  // Error bytes for the next answers to `command`, one each.
  void ScriptErrors(std::uint8_t command, std::initializer_list<std::uint8_t> errors);
  // Paper runs out once `lines` more lines were printed.
  void RunOutOfPaperAfter(int lines) { paperLeft_ = lines; }
  // Paper loaded after it ran out: the register waits for 0xB0.
  void LoadPaper();

  // The password of operator `row` (1..30) in table 2; false for another row.
  bool SetOperatorPassword(int row, std::uint32_t password);

  // Every line printed (code page 1251), and a call for each as it prints.
  const std::vector<std::string>& Printed() const noexcept { return printed_; }
  std::function<void(const std::string&)> OnPrint;

  std::uint8_t RegisterMode() const;
  std::uint8_t SubMode() const noexcept { return subMode_; }
  std::uint16_t SessionNumber() const noexcept { return session_; }
  std::int64_t CashInDrawer() const noexcept { return registers_.at(0xF1); }
  // The bytes of a settings cell (table, row, field); empty when none.
  Bytes Cell(int table, int row, int field) const;

  std::uint32_t TaxPassword = 0;
  bool SessionOver24h = false;
  std::uint8_t Speed = 6;

 private:
  enum class Access : std::uint8_t { kNone, kOperator, kAdmin, kTax };
  struct Command;
  static const Command kCommands[];

  struct FieldInfo {
    int Rows;
    std::uint8_t Size;
    bool Text;
  };

  using Handler = Bytes (ShtrihRegister::*)(const Bytes&);
  std::optional<std::uint8_t> OperatorOf(std::uint32_t password, Access access) const;
  void Print(std::string line);
  bool PaperBlocked(std::uint8_t& error) const;
  Bytes Ok(std::uint8_t command, Bytes data = {}) const;
  static Bytes Error(std::uint8_t command, std::uint8_t error) { return {command, error}; }

  Bytes Status(const Bytes& c);
  Bytes DeviceType(const Bytes& c);
  Bytes Simple(const Bytes& c);
  Bytes PrintLine(const Bytes& c);
  Bytes Item(const Bytes& c);
  Bytes OpenReceipt(const Bytes& c);
  Bytes Subtotal(const Bytes& c);
  Bytes CloseReceipt(const Bytes& c);
  Bytes CancelReceipt(const Bytes& c);
  Bytes Cash(const Bytes& c);
  Bytes Report(const Bytes& c);
  Bytes FiscalReport(const Bytes& c);
  Bytes ResetSummary(const Bytes& c);
  Bytes ReadRegister(const Bytes& c);
  Bytes ReadCell(const Bytes& c);
  Bytes WriteCell(const Bytes& c);
  Bytes FieldStructure(const Bytes& c);
  Bytes ReadSpeed(const Bytes& c);
  Bytes WriteSpeed(const Bytes& c);
  Bytes SetTime(const Bytes& c);
  Bytes SetDate(const Bytes& c);
  Bytes ConfirmDate(const Bytes& c);
  Bytes SetSerial(const Bytes& c);
  Bytes Fiscalize(const Bytes& c);
  Bytes FiscalRange(const Bytes& c);
  Bytes Barcode(const Bytes& c);
  Bytes Continue(const Bytes& c);

  std::map<std::uint8_t, std::deque<std::uint8_t>> errors_;
  std::map<std::pair<int, int>, FieldInfo> fields_;  // table, field
  std::map<std::tuple<int, int, int>, Bytes> cells_;
  std::map<std::uint8_t, std::int64_t> registers_;
  std::vector<std::string> printed_;
  std::deque<std::string> pending_;  // lines held while paper is out

  std::uint8_t operator_ = 30;
  bool sessionOpen_ = false;
  bool receiptOpen_ = false;
  std::uint8_t receiptKind_ = 0;
  std::int64_t subtotal_ = 0;  // kopecks
  std::uint16_t session_ = 0;
  std::uint16_t document_ = 0;
  std::uint8_t subMode_ = 0;
  std::optional<int> paperLeft_;
  bool dateToConfirm_ = false;
  Bytes date_{5, 3, 4};
  Bytes pendingDate_;
  Bytes time_{9, 7, 0};
  Bytes serial_{0xFF, 0xFF, 0xFF, 0xFF};
  Bytes inn_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  bool fiscal_ = false;
  std::uint8_t fiscalizations_ = 0;
  std::uint8_t pointFlag_ = 0x10;  // flags bit 4: two decimals
};

}  // namespace shtrih_emu
