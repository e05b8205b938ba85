#pragma once
// TInternalOrnik_2_x, the driver object of the ORNIK 2.x command set
// (protocol 1, the protocol a new logical device gets). Its commands travel
// as payloads of the ORNIK line, behind the access password as two packed
// BCD bytes when UseAccessPassword is set. Most answers start with 0x55 and
// the register's error byte (OrnikDeviceErrorMap); the status query 0x3F and
// the device-type query 0xA5 answer in layouts of their own.
//
// The register's mode is the register's state: the object reads it (0x45)
// whenever an operation needs it and never keeps it.

#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "driver/protocols/internal.h"
#include "driver/protocols/ornik2_records.h"
#include "driver/remote/local_server.h"

namespace quillon {

// Command codes of the ORNIK 2.x register (the first payload byte after the
// access password) and the mark of its ordinary answers.
namespace ornik2_commands {
inline constexpr std::uint8_t kAnswerMark = 0x55;
inline constexpr std::uint8_t kCmdStatus = 0x3F;
inline constexpr std::uint8_t kCmdMode = 0x45;
inline constexpr std::uint8_t kCmdReadField = 0x46;
inline constexpr std::uint8_t kCmdBeep = 0x47;
inline constexpr std::uint8_t kCmdLeaveMode = 0x48;
inline constexpr std::uint8_t kCmdWriteField = 0x50;
inline constexpr std::uint8_t kCmdEnterMode = 0x56;
inline constexpr std::uint8_t kCmdModel13Query = 0x59;
inline constexpr std::uint8_t kCmdResetTables = 0x6B;
inline constexpr std::uint8_t kCmdInitTables = 0x71;
inline constexpr std::uint8_t kCmdDeviceType = 0xA5;
inline constexpr std::uint8_t kCmdGetSumm = 0x4D;
inline constexpr std::uint8_t kCmdFiscalization = 0x62;
}  // namespace ornik2_commands

// A set of mode bytes 0..255 (the whole byte: sub-mode in the high nibble).
using TModeSet = std::bitset<256>;
TModeSet ModeSet(std::initializer_list<std::uint8_t> modes);

// Time-outs of the exchanges that keep the register busy, in milliseconds.
inline constexpr std::int32_t kOrnikLongAnswerTimeout = 20000;
inline constexpr std::int32_t kOrnikRegisterAnswerTimeout = 30000;
inline constexpr std::int32_t kOrnikWaitAckTimeout = 5000;

class TInternalOrnik_2_x : public TInternal {
 public:
  explicit TInternalOrnik_2_x(TProperty& properties, TLocalServer* link = nullptr);
  ~TInternalOrnik_2_x() override;

  // The class's override table (one row per operation and setter it owns).
  static std::span<const TOverride> Overrides() noexcept;

  // The open sequence's record list; none outside BeginAdd and BeginReport.
  std::unique_ptr<TCustomDataList> DataList;

  // How long WaitForMode polls a register that stays in its WaitSet before
  // it gives up with -3883.
  std::chrono::milliseconds WaitForModeLimit = std::chrono::minutes(10);

  // Polls the mode (0x45) until the mode byte leaves `waitSet`, with the
  // host's messages processed between polls and the acknowledgement time-out
  // at 5000 ms. Printer trouble seen in sub-mode 0 raises -3807, -3873 or
  // -3909; a final mode outside a non-empty `expectSet`, or the register
  // still in `waitSet` after WaitForModeLimit, -3883. The protocol's default
  // time-outs are back afterwards in every case.
  void WaitForMode(const TModeSet& waitSet, const TModeSet& expectSet);

  // The table, row, field and kind of a ValuePurpose or CaptionPurpose on
  // this register (Model, ROMVersion). Outside 0..195 / 0..200: -6 with
  // parameter code -2 / -21; not on this model: -12 with the same code.
  struct TTableAddress {
    std::uint8_t Table = 0;
    std::uint16_t Row = 0;
    std::uint8_t Field = 0;
    std::uint8_t Kind = 0;
    bool operator==(const TTableAddress&) const = default;
  };
  TTableAddress MapValuePurpose(std::int32_t purpose) const;
  TTableAddress MapCaptionPurpose(std::int32_t purpose) const;

  // The bytes of `command` (the payload as sent, prefix included when
  // `prefixed`) and of its answer that the exchange log must not show: the
  // access password, the mode password of 0x56, and the password fields of
  // the settings tables (table 2 row 1 field 23, the cashiers' table 3
  // field 1) in 0x50 writes and 0x46 answers. The answer's ranges are known
  // before the answer: they run to its end, whatever its length.
  static std::vector<TTechSecretRange> CommandSecrets(ConstField command, bool prefixed);
  static std::vector<TTechSecretRange> AnswerSecrets(ConstField command, bool prefixed);

  // ---- Receipts, reports and service operations (ornik2_receipts.cpp,
  // ornik2_reports.cpp) ----

  // The money limit of the register at PointPosition decimals: at most
  // 10 digits, none beyond the point.
  double MoneyLimit() const;
  // -6 with `paramCode` unless `value` is within 0..MoneyLimit() with at
  // most PointPosition decimals.
  void CheckMoney(double value, std::int32_t paramCode) const;
  // Price within the money limit (-6/-5) and Name of at most CharLineLength
  // characters (-6/-6).
  void CheckPriceAndName() const;
  // A bag value checked again as this class's setter of the property checks
  // it (or, for a property without a setter of the class, as the base
  // does): the bag is shared by every device, each with its own setters.
  void CheckBag(std::string_view property, const TValue& value) const;
  // 0x4C: `text` printed as one line; the caller has checked its length.
  void PrintLine(const AnsiString& text);

 private:
  // Receipts.
  void Registration();
  void Annulate();
  void Return();
  void Storno();
  void OpenCheck();
  void PercentsDiscount();
  void PercentsCharge();
  void SummDiscount();
  void SummCharge();
  void ResetChargeDiscount();
  void SubResult();
  void CloseCheck();
  void Delivery();
  void Payment();
  void StornoPayment();
  void CancelCheck();
  void CashIncome();
  void CashOutcome();
  void OpenSession();
  void PrintString();
  void PrintHeader();
  void PrintFooter();
  void PrintField();
  void AddField();
  // Reports and service operations.
  void Report();
  void ResetSummary();
  void SetDate();
  void SetTime();
  void GetRange();
  void Fiscalization();
  void SetPointPosition();
  void SetSerialNumber();
  void InputRoute();
  void TestDevice();
  void GetSumm();
  void GetLastSummary();
  void GetRegister();
  void GetUnitVersion();
  void EKLZActivate();
  void EKLZCloseArchive();
  void EKLZGetStatus();
  void Beep();
  void Sound();
  void OpenDrawer();
  void AdvancedOpenDrawer();
  void FullCut();
  void PartialCut();
  void LockKeyboard();
  void UnlockKeyboard();

  // The shared steps of the receipt operations.
  enum class TSaleKind : std::uint8_t;
  void SaleLine(TSaleKind kind);
  void Adjustment(bool percents, bool charge);
  void PaymentCommand(std::uint8_t command, bool withSumm);
  void CashCommand(std::uint8_t command);
  void CheckCaption() const;
  void FieldCommand(bool addField);
  void ShiftClosingReport();
  void CommandWithByte(std::uint8_t command, std::int32_t byte);
  // The flags byte of a command: TestMode in bit 0.
  std::uint8_t TestFlag() const;
  // The serial number text of four status bytes (7 digits on models 14,
  // 15 and 17; question marks when the register has none).
  AnsiString SerialNumberText(ConstField bytes) const;

 public:
  // ---- Table records, customer display and graphics (ornik2_records.cpp,
  // ornik2_display.cpp) -------------------------------------------------------------------

  // The RecordType the open BeginAdd sequence took: EndAdd closes by it.
  std::int32_t AddKind = 0;
  // The reads BeginReport makes beyond the count a kind expects before it
  // takes the register for one that never ends (-15).
  static constexpr std::int32_t kReportReadMargin = 8;

 private:
  friend class TDataExchange;
  void BeginAdd();
  void SetRecord();
  void EndAdd();
  void BeginReport();
  void GetRecord();
  void EndReport();
  // Reads items into DataList until the register or an item reports the
  // end (-17); more than `limit` reads: -15. Any failure frees the list.
  void ReadAllRecords(std::int32_t expected, std::int32_t limit);
  // Sends `count` picture lines (sendLine(i) sends line i as 0x8B) with the
  // progress window when ShowProgress is on, then 0x9E: PictureNumber
  // := the number the register gave. A cancellation, or a failure after a
  // line went out, closes and deletes the partial picture first.
  void LoadPictureLines(std::size_t count, const std::function<void(std::size_t)>& sendLine);
  // `command` (0x90 or 0x9F) with PictureNumber: Width, Height and
  // PictureState from the answer.
  void QueryPicture(std::uint8_t command);

  void DisplayDraw();
  void DisplayWrite();
  void AdvancedDisplayWrite();
  void PrintBarcode();
  void PrintBitMap();
  void PrintBitMapFromFile();
  void AddPictureFromFile();
  void PrintPicture();
  void GetStatusPictureArray();
  void GetStatusPicture();
  void ClearPictureArray();
  void DeleteLastPicture();
  void DemoPrint();
  // -12 on a model that prints no graphics.
  void CheckGraphics() const;
  // One 0x8E: PrintPurpose, repeat count, left offset, the dot line.
  void SendDotLine(std::int32_t repeat, std::int32_t offset, ConstField line);

 protected:
  void Identify() override;
  void Exchange(std::int32_t length, bool waitResponse, std::int32_t intProtocol) override;

  // `length` bytes of SendBuffer with the answer time-out at `answerTimeout`
  // for this exchange; the protocol's default time-outs are back afterwards
  // also when it fails.
  void LongExchange(std::int32_t length, std::int32_t answerTimeout = kOrnikLongAnswerTimeout);

  // Runs body(port) and then puts the protocol's default time-outs back,
  // also when it fails.
  template <class F>
  void UnderOwnTimeouts(F&& body) {
    const auto port = Server().GetPortConnect();
    try {
      body(*port);
    } catch (...) {
      // The failure of the body is the one to report; a link that failed
      // may not take the defaults either.
      try {
        port->PCSetDefault();
      } catch (...) {
      }
      throw;
    }
    port->PCSetDefault();
  }

  // One command of `length` bytes of SendBuffer (code and data) with an
  // answer.
  void Send(std::int32_t length) { Exchange(length, true, 0); }

  // 0x46 / 0x50 of the settings tables (table, row high byte first, field).
  void ReadField(std::int32_t table, std::int32_t row, std::int32_t field);
  void WriteField(std::int32_t table, std::int32_t row, std::int32_t field, ConstField bytes);
  // The field's bytes of the last 0x46 answer: `count` bytes (-15 when the
  // answer is shorter), or all of them.
  ConstField FieldBytes(std::size_t count) const;
  ConstField FieldBytes() const;

  // The mode answer of 0x45 (3 bytes).
  ConstField QueryMode();

 private:
  void GetStatus();
  void GetCurrentMode();
  void SetMode();
  void ResetMode();
  void GetSupportedMode();
  void GetDeviceMetrics();
  void ClearOutput();
  void Set_SerialNumber(const AnsiString& value);

  void GetValue();
  void SetValue();
  void GetCaption();
  void SetCaption();
  void GetSettings();
  void SetSettings();
  void GetPassword();
  void SetPassword();
  void InitSettings();
  void ResetSettings();
};

}  // namespace quillon
