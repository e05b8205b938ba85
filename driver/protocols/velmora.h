#pragma once
// TInternalVelmora: the driver object of a logical device whose protocol is
// 2, a Vorkel register. It builds the register's command payloads in
// SendBuffer; its Exchange puts the access password after the command byte
// (register commands only, when the device uses one) and turns the error code
// of the answer into a result through VelmoraDeviceErrorMap.
//
// A Vorkel register takes a whole receipt as one document: the receipt is
// composed on the PC (TReceipt) and sent when it is closed; it is cleared
// only once the register accepted it, so a failed close can be retried or
// cancelled. Slips and printer text are collected on the PC too (TSlip,
// TPrintField), and the register's writable settings are remembered here
// (TSettings) once the register took them. The register's "mode" is a number
// kept on the PC.
//
// Answers are read within their length: a field beyond the answer, or a
// number field that does not parse, raises -15.

#include <memory>
#include <span>

#include "driver/protocols/internal.h"
#include "driver/protocols/velmora_print.h"
#include "driver/protocols/velmora_receipt.h"
#include "driver/protocols/velmora_settings.h"

namespace quillon {

// The register's error code -> the driver's result code.
inline constexpr DeviceErrorRow VelmoraDeviceErrorMap[] = {
    {0, 0},      {1, -3845},  {2, -3837},  {3, -3908},  {4, -3905},  {5, -3905},
    {7, -3830},  {8, -3831},  {9, -3892},  {10, -3909}, {12, -3828}, {15, -3845},
    {17, -3842}, {18, -3825}, {19, -3844}, {20, -3851}, {21, -3905}, {22, -3845},
    {23, -3929}, {25, -3905}, {29, -12},   {30, -15},
};

// The model number a Vorkel register identifies as.
inline constexpr std::int32_t kVelmoraModel = 17;

class TInternalVelmora final : public TInternal {
 public:
  explicit TInternalVelmora(TProperty& properties, TLocalServer* link = nullptr);
  ~TInternalVelmora() override;

  // The class's override table: its 9 setters and 42 operations.
  static std::span<const TOverride> Overrides() noexcept;

  std::unique_ptr<TReceipt> Receipt;
  std::unique_ptr<TSlip> Slip;
  std::unique_ptr<TPrintField> FieldStream;
  std::unique_ptr<TSettings> Settings;
  std::int32_t DeviceMode = 0;
  AnsiString ModePassword;

 protected:
  void Identify() override;
  void Exchange(std::int32_t length, bool waitResponse, std::int32_t intProtocol) override;

 private:
  static const TOverride kOverrides[];

  // Exchange with the secret bytes of the command, by their place in SendBuffer.
  void SecretExchange(std::int32_t length, bool waitResponse, std::int32_t intProtocol,
                      std::span<const TTechSecretRange> secrets);
  // A register command of these bytes, written into SendBuffer (answer awaited).
  void Command(std::initializer_list<std::uint8_t> bytes);
  void QueryStatus();
  // A printer stream of `length` bytes of SendBuffer, after QueryStatus.
  void PrinterStream(std::int32_t length);
  std::int32_t CheckTypeCode() const;
  void CheckDeviceMode(std::initializer_list<std::int32_t> modes) const;
  void CheckPriceAndName() const;
  TPrintFormat FieldFormat(std::int32_t lineSpacing) const;

  // Reply fields.
  std::int64_t ReplyDecimal(std::size_t offset, std::size_t count) const;
  std::int64_t ReplyHex(std::size_t offset, std::size_t count) const;
  double ReplyAmount(std::size_t offset, std::size_t count) const;
  AnsiString ReplyText(std::size_t offset, std::size_t count) const;
  void ReadDate(std::size_t offset);
  void ReadTime(std::size_t offset);

  // Sends a composed document, then clears the receipt.
  void SendReceipt(std::int32_t length);
  void OpenImplicitly(std::uint8_t type);

  // The operations.
  void GetStatus();
  void GetDeviceMetrics();
  void Report();
  void Registration();
  void Return();
  void Annulate();
  void Storno();
  void OpenCheck();
  void CancelCheck();
  void CloseCheck();
  void Delivery();
  void CashIncome();
  void CashOutcome();
  void ResetChargeDiscount();
  void PercentsDiscount();
  void PercentsCharge();
  void SummDiscount();
  void SummCharge();
  void PrintString();
  void PrintFooter();
  void OpenSession();
  void SetDate();
  void SetTime();
  void Fiscalization();
  void GetSumm();
  void SetMode();
  void ResetMode();
  void GetCurrentMode();
  void FullCut();
  void PartialCut();
  void OpenDrawer();
  void AdvancedOpenDrawer();
  void SetPassword();
  void SetValue();
  void GetValue();
  void SetCaption();
  void GetCaption();
  void BeginDocument();
  void AddField();
  void PrintField();
  void EndDocument();
  void ClearOutput();
};

}  // namespace quillon
