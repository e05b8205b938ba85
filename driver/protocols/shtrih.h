#pragma once
// TInternalShtrih, the driver object of the Shtrih registers (protocol 3,
// "Штрих-М"). Every command but 0x16 and 0xFC carries a 4-byte password after
// the command byte: the access password (AccessPassword) or the mode password
// (the Password the host entered the driver mode with). A reply starts with
// the command byte and the register's error byte.
//
// The driver keeps the mode the host entered with SetMode (DriverMode) and
// refuses operations of another mode with -16 before anything is sent.
// Payments of a receipt are summed here, in whole kopecks, and go out with
// the closing command.
//
// Pauses (the repeat of a command the register is busy printing, the polls
// of the print wait) go through an injectable clock, and every wait loop ends
// at PrintWaitLimitMs.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "driver/protocols/internal.h"

namespace quillon {

// The error-byte map of the Shtrih registers (EErrorHard).
std::span<const DeviceErrorRow> ShtrihDeviceErrorMap() noexcept;

// The bytes of a Shtrih answer that hold a password (the cashier password
// cells of table 2), for the exchange log to mask; none for other commands.
std::optional<TTechSecretRange> ShtrihAnswerSecrets(std::span<const std::uint8_t> command);

// A number of the status answer (serial number, taxpayer number) as decimal
// text of `width` digits; all 0xFF bytes (not set yet): `width` times '?'.
AnsiString ShtrihNumberText(ConstField field, int width);

// The time source of the pauses.
class TShtrihClock {
 public:
  virtual ~TShtrihClock() = default;
  virtual std::int64_t NowMs() = 0;  // a monotonic time in ms
  virtual void Sleep(std::int32_t ms) = 0;
};

// Driver modes (DriverMode) as bits of a set.
using TShtrihModes = std::uint8_t;
constexpr TShtrihModes ShtrihMode(std::uint8_t mode) {
  return static_cast<TShtrihModes>(1u << mode);
}

// Register modes of the status answer (low 4 bits of byte 15).
inline constexpr std::uint8_t kShtrihSessionOpen = 2;
inline constexpr std::uint8_t kShtrihSessionOver24h = 3;
inline constexpr std::uint8_t kShtrihSessionClosed = 4;
inline constexpr std::uint8_t kShtrihFiscalBlocked = 5;
inline constexpr std::uint8_t kShtrihDateToConfirm = 6;
inline constexpr std::uint8_t kShtrihReceiptOpen = 8;
inline constexpr std::uint8_t kShtrihPrinting = 11;

// The texts of the paper-out prompt.
extern const char16_t kShtrihPaperOutText[];
extern const char16_t kShtrihPaperOutButton[];

class TInternalShtrih : public TInternal {
 public:
  explicit TInternalShtrih(TProperty& properties, TLocalServer* link = nullptr);
  ~TInternalShtrih() override;
  static const TOverride kOverrides[];
  static std::span<const TOverride> Overrides() noexcept;

  // The clock of the pauses; null: the steady clock. Not owned.
  void SetClock(TShtrihClock* clock) noexcept;

  std::uint8_t DriverMode = 0;
  AnsiString ModePassword;
  // Payments of the open receipt by TypeClose, in kopecks.
  std::array<std::int64_t, 4> PaymentSums{};

  // How long a command the register answers "printing" is repeated and how
  // long the print wait polls, in ms; then -3811.
  std::int32_t PrintWaitLimitMs = 120000;
  // Continue-printing repairs of one command; then the register's error.
  std::int32_t ContinueRepairLimit = 10;

  // -16 unless DriverMode is in `modes`.
  void CheckDeviceMode(TShtrihModes modes) const;
  // Asks the status and refuses an open receipt (-3802), a session of more
  // than 24 hours (-3822) or an open session (-3837), as the flags say.
  void CheckModeConditions(bool refuseReceipt, bool refuseOver24h, bool refuseSession);
  // Polls until printing has ended, prompting for paper when it ran out.
  void WaitForPrinting(std::int32_t intervalMs);
  // The paper-out prompt, then the continue-printing command.
  void ResumePrinting();

 protected:
  void Identify() override;
  void Exchange(std::int32_t length, bool waitResponse, std::int32_t intProtocol) override;

 private:
  // Operations and setters of the override table.
  void DoGetStatus();
  void DoGetDeviceMetrics();
  void DoGetUnitVersion();
  void DoGetCurrentMode();
  void DoSetMode();
  void DoResetMode();
  void DoBeep();
  void DoFullCut();
  void DoPartialCut();
  void DoOpenDrawer();
  void DoTestDevice();
  void DoInitSettings();
  void DoResetSettings();
  void DoSetTime();
  void DoSetDate();
  void DoSetPointPosition();
  void SetPointPositionValue(std::int32_t value);
  void SetSerialNumberValue(const AnsiString& value);
  // Receipts, printing, reports and tables.
  void DoRegistration();
  void DoReturn();
  void DoStorno();
  void DoOpenCheck();
  void DoCashIncome();
  void DoCashOutcome();
  void DoPayment();
  void DoStornoPayment();
  void DoCloseCheck();
  void DoDelivery();
  void DoCancelCheck();
  void DoPrintString();
  void DoPrintHeader();
  void DoPrintFooter();
  void DoPrintBarcode();
  void DoReport();
  void DoResetSummary();
  void DoFiscalization();
  void DoSetSerialNumber();
  void DoGetRange();
  void DoGetSumm();
  void DoGetLastSummary();
  void DoGetValue();
  void DoSetValue();
  void DoGetCaption();
  void DoSetCaption();
  void DoGetSettings();
  void DoSetSettings();

 public:
  // Price and Name of an item: -6/-5, -6/-6.
  void CheckPriceAndName() const;
  // The 60-byte item command.
  void SendItemOperation(std::uint8_t command);
  // A line on the tape of `kind` (1 receipt... see the tape byte), cut to 40.
  void PrintLine(const AnsiString& text, std::int32_t kind);
  // The settings cell of a purpose at `destination`: table, row (unless
  // leaveRowOut), field. -12/-2 or -12/-21 for a purpose without a cell.
  static void MapValuePurpose(std::int32_t purpose, std::span<std::uint8_t> destination,
                              bool leaveRowOut);
  static void MapCaptionPurpose(std::int32_t purpose, std::span<std::uint8_t> destination,
                                bool leaveRowOut);

 private:
  // Registration, Return, Storno; CashIncome, CashOutcome.
  void ItemOperation(std::uint8_t command);
  void CashOperation(std::uint8_t command);
  // Payment and StornoPayment: `sign` +1 or -1.
  void AddPayment(int sign);
  // 0x85 with these sums; then the end of the receipt.
  void CloseWithSums(const std::array<std::int64_t, 4>& sums);
  void EndReceipt();
  std::int64_t Subtotal();
  // The field size of a settings cell (0x2E).
  std::size_t FieldSize(std::uint8_t table, std::uint8_t field);
  // Reads the cell at SendBuffer[5..8] with 0x1F and that password.
  void ReadCell(std::uint32_t password);
  // A numeric cell from reply byte 2 on (at most 8 bytes, else -15).
  std::uint64_t NumericReply() const;
  AnsiString TextReply() const;
  // Sends 0x1E with the cell at SendBuffer[5..8] and n data bytes already
  // written from byte 9.
  void WriteCell(std::size_t n);

  // SendBuffer[0] := command, bytes 1..4 := the password.
  void PutCommand(std::uint8_t command, std::uint32_t password);
  std::uint32_t AccessPasswordValue() const;
  std::uint32_t ModePasswordValue() const;
  // The mode password while a mode is entered, else the access password.
  std::uint32_t CurrentPassword() const;
  // Sends a 5-byte command (command byte and password) and checks that the
  // reply holds at least `minReply` bytes.
  void Simple(std::uint8_t command, std::uint32_t password, std::size_t minReply = 2);
  // A 6-byte command: command, access password, one data byte.
  void ByteCommand(std::uint8_t command, std::uint8_t data);
  // The status request 0x11 with that password.
  void QueryStatus(std::uint32_t password);
  std::uint8_t RegisterMode() const;
  // A 5-byte command of its own outside SendBuffer, without repairs.
  void SideCommand(std::uint8_t command);
  void RequireReply(std::size_t length) const;
  void Sleep(std::int32_t ms);
  std::int64_t NowMs();

  std::unique_ptr<TShtrihClock> steady_;
  TShtrihClock* clock_;
};

// Whole kopecks of a sum checked as a price is (0..9999999999 / 10^PointPosition,
// at most PointPosition decimals), else -6 with paramCode.
std::int64_t ShtrihMoney(double value, std::int32_t pointPosition, std::int32_t paramCode);

}  // namespace quillon
