#pragma once
// TInternalOrnik_1_x, the driver object of the older ORNIK registers
// (protocol 0). Its commands travel as payloads of the ORNIK line with no
// access-password prefix. Most answers start with 0x55 and the register's
// error byte (OrnikDeviceErrorMap); the answers to the mode query 0x45, the
// beep 0x47 and the device-type query 0xA5 are never taken for errors.
//
// The object remembers the register state its identification read (mode,
// receipt state, receipt sum, password state) and checks the receipt
// operations against it before anything is sent; it does not ask the
// register again for them.
//
// The register's table of goods (table 1: field 1 the price, field 2 the
// department, one row per PLU number) is read and written through the
// record sequences BeginReport .. GetRecord .. EndReport and BeginAdd ..
// SetRecord .. EndAdd (ornik1_plu.cpp).

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "driver/protocols/internal.h"

namespace quillon {

// Command codes of the ORNIK 1.x register and the mark of its answers.
namespace ornik1_commands {
inline constexpr std::uint8_t kAnswerMark = 0x55;
inline constexpr std::uint8_t kCmdDisplay = 0x2E;
inline constexpr std::uint8_t kCmdStatus = 0x3F;
inline constexpr std::uint8_t kCmdAnnulate = 0x41;
inline constexpr std::uint8_t kCmdKeyboard = 0x42;
inline constexpr std::uint8_t kCmdDiscount = 0x43;
inline constexpr std::uint8_t kCmdCharge = 0x44;
inline constexpr std::uint8_t kCmdMode = 0x45;
inline constexpr std::uint8_t kCmdReadField = 0x46;
inline constexpr std::uint8_t kCmdBeep = 0x47;
inline constexpr std::uint8_t kCmdLeaveMode = 0x48;
inline constexpr std::uint8_t kCmdCashIncome = 0x49;
inline constexpr std::uint8_t kCmdCloseCheck = 0x4A;
inline constexpr std::uint8_t kCmdSetTime = 0x4B;
inline constexpr std::uint8_t kCmdPrintLine = 0x4C;
inline constexpr std::uint8_t kCmdSumm = 0x4D;
inline constexpr std::uint8_t kCmdStorno = 0x4E;
inline constexpr std::uint8_t kCmdCashOutcome = 0x4F;
inline constexpr std::uint8_t kCmdWriteField = 0x50;
inline constexpr std::uint8_t kCmdRegistration = 0x52;
inline constexpr std::uint8_t kCmdSubResult = 0x53;
inline constexpr std::uint8_t kCmdXReport = 0x54;
inline constexpr std::uint8_t kCmdEnterMode = 0x56;
inline constexpr std::uint8_t kCmdReturn = 0x57;
inline constexpr std::uint8_t kCmdCancelCheck = 0x59;
inline constexpr std::uint8_t kCmdZReport = 0x5A;
inline constexpr std::uint8_t kCmdSetDate = 0x64;
inline constexpr std::uint8_t kCmdPrintHeader = 0x6C;
inline constexpr std::uint8_t kCmdDeviceType = 0xA5;
}  // namespace ornik1_commands

// One PLU record: a row of the register's table 1 and what the host gives
// with it.
struct TPLUCacheItem {
  std::int32_t Number = 0;
  double Price = 0;  // whole units
  std::int32_t Department = 0;
  std::int32_t Tax = 0;
  AnsiString Barcode;
  double Quantity = 0;
  AnsiString Name;
};

// The records of a read (its cache) or of a write (its queue), in order.
class TKvCacheList {
 public:
  bool Empty() const noexcept { return items_.empty(); }
  std::size_t Count() const noexcept { return items_.size(); }
  void Add(std::unique_ptr<TPLUCacheItem> item) { items_.push_back(std::move(item)); }
  const TPLUCacheItem& First() const { return *items_.front(); }
  std::unique_ptr<TPLUCacheItem> TakeFirst() {
    auto item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  void Clear() noexcept { items_.clear(); }

 private:
  std::deque<std::unique_ptr<TPLUCacheItem>> items_;
};

class TInternalOrnik_1_x : public TInternal {
 public:
  explicit TInternalOrnik_1_x(TProperty& properties, TLocalServer* link = nullptr);
  ~TInternalOrnik_1_x() override;

  // The class's override table (one row per operation and setter it owns).
  static std::span<const TOverride> Overrides() noexcept;

  // The bytes of `command` the exchange log must not show: the password of
  // 0x56.
  static std::vector<TTechSecretRange> CommandSecrets(ConstField command);

  // ---- The register state of the last identification ------------------------------
  std::int32_t LastCheckState = 0;  // 0 closed, 1 sale receipt open, 2 and 3 others
  std::int32_t LastErrorByte = 0;   // as the register gave it
  std::int32_t LastSession = 0;
  std::int32_t LastMode = 0;  // also set by SetMode
  bool LastPasswordEntered = false;
  std::int32_t LastSlot = 0;
  double LastReceiptSum = 0;

  // ---- The record sequences -------------------------------------------------------------
  bool CancelRequested = false;  // the progress form's cancel button
  std::unique_ptr<TKvCacheList> PLUCache = std::make_unique<TKvCacheList>();
  std::unique_ptr<TPLUCacheItem> CurrentPLU;
  std::int32_t ReportKind = 0;
  bool ReportCached = false;
  std::int32_t ReportLastRecord = 0;

  // 0x4C and `text` padded with blanks to CharLineLength.
  void PrintLine(const AnsiString& text);
  // The mode byte of 0x45 (answer byte 1).
  std::uint32_t QueryMode();

  void ClearCaches();
  void ReadPLURecord();
  void WritePLURecord();
  void PLURecordToProperties();
  void PLURecordFromProperties();
  void FreePLURecord();
  void NextPLURecord();
  void CancelProgress();

 protected:
  void Identify() override;
  void Exchange(std::int32_t length, bool waitResponse, std::int32_t intProtocol) override;

 private:
  void Send(std::int32_t length) { Exchange(length, true, 0); }
  void SendCode(std::uint8_t code);
  // 0x46 of a table cell: the table, the row as two bytes (high first), the
  // field.
  void ReadCell(std::int32_t table, std::int32_t row, std::int32_t field);
  // 0x50 of a cell with its data, IntProtocol passed on.
  void WriteCell(std::int32_t table, std::int32_t row, std::int32_t field, ConstField data,
                 std::int32_t intProtocol = 0);
  // Everything of the last cell answer after 0x55 and its error byte.
  ConstField CellBytes() const;
  // The row of table 6 a text caption lives in.
  std::int32_t CaptionRow(std::int32_t purpose) const;
  // The positions of the customer display; -12 on a model without one.
  std::int32_t DisplayPositions() const;
  void ItemOperation(std::size_t operation);

  void Set_ReportType(std::int32_t value);
  void Annulate();
  void Beep();
  void CancelCheck();
  void CashIncome();
  void CashOutcome();
  void CloseCheck();
  void Delivery();
  void DisplayDraw();
  void DisplayWrite();
  void GetCaption();
  void GetDeviceMetrics();
  void GetLastError();
  void GetSettings();
  void GetStatus();
  void GetSumm();
  void GetValue();
  void LockKeyboard();
  void PercentsCharge();
  void PercentsDiscount();
  void PrintHeader();
  void PrintString();
  void Registration();
  void Report();
  void ResetMode();
  void Return();
  void SetCaption();
  void SetDate();
  void SetMode();
  void SetSettings();
  void SetTime();
  void SetValue();
  void Storno();
  void SubResult();
  void UnlockKeyboard();

  void BeginReport();
  void GetRecord();
  void EndReport();
  void BeginAdd();
  void SetRecord();
  void EndAdd();
  void ClearOutput();
};

}  // namespace quillon
