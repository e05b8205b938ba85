#include "driver/protocols/velmora.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "driver/common/qel_utils.h"
#include "platform/sysutils/scope_guard.h"

namespace quillon {
namespace {

constexpr double kMaxMoney = 99999999.99;
// The mode in which fiscal-memory reports and fiscalization run.
constexpr std::int32_t kFiscalMode = 5;
// Width of the password fields of 'A' and 'B', of the machine number and of
// the session numbers of 'B'.
constexpr std::size_t kModePasswordDigits = 5;
constexpr std::size_t kMachineNumberDigits = 8;
constexpr std::int32_t kMaxSessionNumber = 99999999;
// The digits of the access password follow the command byte.
constexpr std::size_t kAccessPasswordDigits = 4;
// What PrintString and PrintFooter print with.
constexpr TPrintFormat kPlainLine{};
constexpr int kFooterLines = 10;

bool Digits(const AnsiString& text, std::size_t maxLength, std::size_t minLength = 0) {
  return text.size() >= minLength && text.size() <= maxLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void RequireDigits(const AnsiString& text, std::size_t maxLength, std::int32_t paramCode,
                   std::size_t minLength = 0) {
  if (!Digits(text, maxLength, minLength)) throw EErrorDrv(kResultInvalidValue, paramCode);
}

void RequireRange(std::int32_t value, std::int32_t low, std::int32_t high, std::int32_t paramCode) {
  if (value < low || value > high) throw EErrorDrv(kResultInvalidValue, paramCode);
}

void RequireMoney(double value, std::int32_t paramCode) {
  if (!CheckFloatValue(value, 0, kMaxMoney, 2)) throw EErrorDrv(kResultInvalidValue, paramCode);
}

std::int64_t Scaled(double value, double scale) { return std::llround(value * scale); }
std::int64_t Kopecks(double value) { return Scaled(value, 100); }

// Writes `text` right-aligned in `width` characters filled with "0".
std::uint8_t* PutRight(std::uint8_t* at, const AnsiString& text, std::size_t width) {
  TextToDeviceRight(text, static_cast<int>(width), '0', Field(at, width));
  at[width] = 0x00;
  return at + width + 1;
}

std::uint8_t* PutNumber(std::uint8_t* at, std::int64_t value, std::size_t width) {
  IntToDigits(value, Field(at, width));
  at[width] = 0x00;
  return at + width + 1;
}

}  // namespace

// clang-format off
constexpr TOverride TInternalVelmora::kOverrides[] = {
    OverrideSetterCheck<TSlot::Set_Quantity>(FloatRange(0, 9999999.999, 3, kParamQuantity)),
    OverrideSetterCheck<TSlot::Set_DrawerOffTimeout>(IntRange(0, 99, kParamDrawerOffTimeout)),
    OverrideSetterCheck<TSlot::Set_DrawerOnQuantity>(IntRange(0, 99, kParamDrawerOnQuantity)),
    OverrideSetterCheck<TSlot::Set_DrawerOnTimeout>(IntRange(0, 99, kParamDrawerOnTimeout)),
    OverrideSetterCheck<TSlot::Set_MachineNumber>(DigitText(8, kParamMachineNumber)),
    OverrideSetterCheck<TSlot::Set_Password>(DigitText(5, kParamPassword)),
    OverrideSetterCheck<TSlot::Set_TypeClose>(IntRange(0, 2, kParamTypeClose)),
    OverrideSetterCheck<TSlot::Set_RecLineSpacing>(IntRange(0, 255, kParamRecLineSpacing)),
    OverrideSetterCheck<TSlot::Set_SlipLineSpacing>(IntRange(0, 255, kParamSlipLineSpacing)),

    OverrideOperationUnchecked<TSlot::GetStatus, &TInternalVelmora::GetStatus>(),
    OverrideOperation<TSlot::GetDeviceMetrics, &TInternalVelmora::GetDeviceMetrics>({ssIdle}),
    OverrideOperation<TSlot::Report, &TInternalVelmora::Report>({ssIdle}),
    OverrideOperation<TSlot::Registration, &TInternalVelmora::Registration>({ssIdle}),
    OverrideOperation<TSlot::Return, &TInternalVelmora::Return>({ssIdle}),
    OverrideOperation<TSlot::Annulate, &TInternalVelmora::Annulate>({ssIdle}),
    OverrideOperation<TSlot::Storno, &TInternalVelmora::Storno>({ssIdle}),
    OverrideOperation<TSlot::OpenCheck, &TInternalVelmora::OpenCheck>({ssIdle}),
    OverrideOperation<TSlot::CancelCheck, &TInternalVelmora::CancelCheck>({ssIdle}),
    OverrideOperation<TSlot::CloseCheck, &TInternalVelmora::CloseCheck>({ssIdle}),
    OverrideOperation<TSlot::Delivery, &TInternalVelmora::Delivery>({ssIdle}),
    OverrideOperation<TSlot::CashIncome, &TInternalVelmora::CashIncome>({ssIdle}),
    OverrideOperation<TSlot::CashOutcome, &TInternalVelmora::CashOutcome>({ssIdle}),
    OverrideOperation<TSlot::ResetChargeDiscount, &TInternalVelmora::ResetChargeDiscount>({ssIdle}),
    OverrideOperation<TSlot::PercentsDiscount, &TInternalVelmora::PercentsDiscount>({ssIdle}),
    OverrideOperation<TSlot::PercentsCharge, &TInternalVelmora::PercentsCharge>({ssIdle}),
    OverrideOperation<TSlot::SummDiscount, &TInternalVelmora::SummDiscount>({ssIdle}),
    OverrideOperation<TSlot::SummCharge, &TInternalVelmora::SummCharge>({ssIdle}),
    OverrideOperation<TSlot::PrintString, &TInternalVelmora::PrintString>({ssIdle, ssDocument}),
    OverrideOperation<TSlot::PrintFooter, &TInternalVelmora::PrintFooter>({ssIdle}),
    OverrideOperation<TSlot::OpenSession, &TInternalVelmora::OpenSession>({ssIdle}),
    OverrideOperation<TSlot::SetDate, &TInternalVelmora::SetDate>({ssIdle, NoIdentify}),
    OverrideOperation<TSlot::SetTime, &TInternalVelmora::SetTime>({ssIdle, NoIdentify}),
    OverrideOperation<TSlot::Fiscalization, &TInternalVelmora::Fiscalization>({ssIdle}),
    OverrideOperation<TSlot::GetSumm, &TInternalVelmora::GetSumm>({ssIdle}),
    OverrideOperation<TSlot::SetMode, &TInternalVelmora::SetMode>({ssIdle}),
    OverrideOperation<TSlot::ResetMode, &TInternalVelmora::ResetMode>({ssIdle}),
    OverrideOperation<TSlot::GetCurrentMode, &TInternalVelmora::GetCurrentMode>({}),
    OverrideOperation<TSlot::FullCut, &TInternalVelmora::FullCut>({ssIdle}),
    OverrideOperation<TSlot::PartialCut, &TInternalVelmora::PartialCut>({ssIdle}),
    OverrideOperation<TSlot::OpenDrawer, &TInternalVelmora::OpenDrawer>({ssIdle}),
    OverrideOperation<TSlot::AdvancedOpenDrawer, &TInternalVelmora::AdvancedOpenDrawer>({ssIdle}),
    OverrideOperation<TSlot::SetPassword, &TInternalVelmora::SetPassword>({ssIdle}),
    OverrideOperation<TSlot::SetValue, &TInternalVelmora::SetValue>({ssIdle}),
    OverrideOperation<TSlot::GetValue, &TInternalVelmora::GetValue>({ssIdle}),
    OverrideOperation<TSlot::SetCaption, &TInternalVelmora::SetCaption>({ssIdle}),
    OverrideOperation<TSlot::GetCaption, &TInternalVelmora::GetCaption>({ssIdle}),
    OverrideOperation<TSlot::BeginDocument, &TInternalVelmora::BeginDocument>({ssIdle}),
    OverrideOperation<TSlot::AddField, &TInternalVelmora::AddField>({ssIdle, ssDocument, ssPrintField}),
    OverrideOperation<TSlot::PrintField, &TInternalVelmora::PrintField>({ssIdle, ssDocument, ssPrintField}),
    OverrideOperation<TSlot::EndDocument, &TInternalVelmora::EndDocument>({ssDocument}),
    OverrideOperationUnchecked<TSlot::ClearOutput, &TInternalVelmora::ClearOutput>(),
};
// clang-format on

std::span<const TOverride> TInternalVelmora::Overrides() noexcept {
  static_assert(OverridesWellFormed(kOverrides));
  return kOverrides;
}

TInternalVelmora::TInternalVelmora(TProperty& properties, TLocalServer* link)
    : TInternal(properties, kOverrides, link),
      Receipt(std::make_unique<TReceipt>()),
      Slip(std::make_unique<TSlip>()),
      FieldStream(std::make_unique<TPrintField>()),
      Settings(std::make_unique<TSettings>()) {}

TInternalVelmora::~TInternalVelmora() {
  Settings.reset();
  FieldStream.reset();
  Slip.reset();
  Receipt.reset();
}

// ---- Exchange ---------------------------------------------------------------------

void TInternalVelmora::Exchange(std::int32_t length, bool waitResponse, std::int32_t intProtocol) {
  SecretExchange(length, waitResponse, intProtocol, {});
}

void TInternalVelmora::SecretExchange(std::int32_t length, bool waitResponse,
                                      std::int32_t intProtocol,
                                      std::span<const TTechSecretRange> secrets) {
  const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(length, 1, kSendBufferSize));
  std::vector<std::uint8_t> payload;
  std::vector<TTechSecretRange> masked;
  payload.reserve(n + kAccessPasswordDigits);
  payload.push_back(SendBuffer[0]);
  if (UseAccessPassword && intProtocol == kVelmoraCommand) {
    std::uint8_t digits[kAccessPasswordDigits];
    IntToDigits(CheckedAccessPassword(), digits);
    payload.insert(payload.end(), std::begin(digits), std::end(digits));
    masked.push_back({1, static_cast<std::int32_t>(kAccessPasswordDigits)});
    for (const TTechSecretRange& s : secrets)
      masked.push_back({s.Offset + static_cast<std::int32_t>(kAccessPasswordDigits), s.Count});
  } else {
    masked.assign(secrets.begin(), secrets.end());
  }
  payload.insert(payload.end(), SendBuffer.begin() + 1,
                 SendBuffer.begin() + static_cast<std::ptrdiff_t>(n));
  ServerExchange(payload, waitResponse, intProtocol, masked);
  if (!waitResponse) return;
  const std::int64_t error = ReplyHex(7, 4);
  if (error != 0) throw EErrorHard(VelmoraDeviceErrorMap, static_cast<std::int32_t>(error));
}

void TInternalVelmora::Command(std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), SendBuffer.begin());
  Exchange(static_cast<std::int32_t>(bytes.size()), true, kVelmoraCommand);
}

void TInternalVelmora::QueryStatus() {
  const std::uint8_t saved[2] = {SendBuffer[0], SendBuffer[1]};
  const fiscal::ScopeGuard restore([&]() noexcept {
    SendBuffer[0] = saved[0];
    SendBuffer[1] = saved[1];
  });
  Command({0x36, 0x00});
}

void TInternalVelmora::PrinterStream(std::int32_t length) {
  QueryStatus();
  Exchange(length, true, kVelmoraStreamWithAnswer);
}

// ---- Reply fields ---------------------------------------------------------------------

std::int64_t TInternalVelmora::ReplyDecimal(std::size_t offset, std::size_t count) const {
  std::int64_t v = 0;
  for (std::uint8_t c : ReplyField(offset, count)) {
    if (c == 0) break;  // the field ends; an empty field reads 0
    if (c < '0' || c > '9') throw EErrorDrv(kResultBadDeviceData);
    v = v * 10 + (c - '0');
  }
  return v;
}

std::int64_t TInternalVelmora::ReplyHex(std::size_t offset, std::size_t count) const {
  std::int64_t v = 0;
  for (std::uint8_t c : ReplyField(offset, count)) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) throw EErrorDrv(kResultBadDeviceData);
    v = v * 16 + d;
  }
  return v;
}

double TInternalVelmora::ReplyAmount(std::size_t offset, std::size_t count) const {
  try {
    return DigitsToFloat(ReplyField(offset, count));
  } catch (const EConvertError&) {
    throw EErrorDrv(kResultBadDeviceData);
  }
}

AnsiString TInternalVelmora::ReplyText(std::size_t offset, std::size_t count) const {
  return DeviceToText(ReplyField(offset, count));
}

void TInternalVelmora::ReadDate(std::size_t offset) {
  const auto day = static_cast<std::int32_t>(ReplyDecimal(offset, 2));
  const auto month = static_cast<std::int32_t>(ReplyDecimal(offset + 2, 2));
  const auto year = static_cast<std::int32_t>(ReplyDecimal(offset + 4, 4));
  Properties.Day = day;
  Properties.Month = month;
  Properties.Year = year;
}

void TInternalVelmora::ReadTime(std::size_t offset) {
  Properties.Hour = static_cast<std::int32_t>(ReplyDecimal(offset, 2));
  Properties.Minute = static_cast<std::int32_t>(ReplyDecimal(offset + 2, 2));
  Properties.Second = 0;
}

// ---- Checks ---------------------------------------------------------------------------

std::int32_t TInternalVelmora::CheckTypeCode() const {
  const std::int32_t t = Properties.CheckType;
  return t >= 1 && t <= 3 ? t : 1;
}

void TInternalVelmora::CheckDeviceMode(std::initializer_list<std::int32_t> modes) const {
  if (std::find(modes.begin(), modes.end(), DeviceMode) == modes.end())
    throw EErrorDrv(kResultUnsupportedInMode);
}

void TInternalVelmora::CheckPriceAndName() const {
  RequireMoney(Properties.Price, kParamPrice);
  if (static_cast<std::int64_t>(Properties.Name.size()) > CharLineLength)
    throw EErrorDrv(kResultInvalidValue, kParamName);
}

TPrintFormat TInternalVelmora::FieldFormat(std::int32_t lineSpacing) const {
  return {.Alignment = Properties.Alignment,
          .LineSpacing = lineSpacing,
          .Bold = Properties.FontBold,
          .DblHeight = Properties.FontDblHeight,
          .DblWidth = Properties.FontDblWidth,
          .Underline = Properties.FontUnderline};
}

// ---- Identification and status ------------------------------------------------------------

void TInternalVelmora::Identify() {
  Command({0x45, 0x00, 0x00, 0x00});
  const AnsiString version{static_cast<char>(ReplyByte(85)), '.', static_cast<char>(ReplyByte(87))};
  Model = kVelmoraModel;
  PointPosition = 2;
  ROMVersion = version;
  LinkPortCode = 1;
  TInternal::Identify();
}

void TInternalVelmora::GetStatus() {
  if (SequenceState != ssIdle) throw EErrorDrv(kResultWrongSequence);
  Identify();
  const AnsiString serial = ReplyText(15, 7);
  const std::int64_t status = ReplyHex(2, 4);
  const std::int64_t printer = ReplyHex(12, 2);
  Properties.SerialNumber = serial;
  Properties.Fiscal = (status & 0x10) != 0;
  Properties.SessionOpened = (status & 0x01) != 0;
  Properties.CheckPaperPresent = (printer & 0x02) == 0 ? -1 : 0;
  Properties.ControlPaperPresent = (printer & 0x01) == 0 ? -1 : 0;
  Properties.Summ = static_cast<double>(Receipt->Total) / 100.0;
  Properties.CheckState =
      Receipt->DocType >= TReceipt::kSale && Receipt->DocType <= TReceipt::kAnnulment
          ? Receipt->DocType
          : 0;
  Properties.Mode = DeviceMode;
  Properties.SlotNumber = 1;
  Properties.ECRError = 0;
  Properties.AdvancedMode = 0;
  Properties.PasswordEntered = true;
  Properties.DrawerOpened = false;
  Properties.CoverOpened = 0;
  Properties.Operator = 0;
  Properties.LogicalNumber = 0;

  Command({0x44, 0x00, 0x00, 0x00});
  Properties.Session = static_cast<std::int32_t>(ReplyDecimal(31, 5));
  Command({0x4A, 0x00});
  const auto oper = static_cast<std::int32_t>(ReplyDecimal(15, 2));
  const auto check = static_cast<std::int32_t>(ReplyDecimal(18, 5));
  Properties.Operator = oper;
  Properties.CheckNumber = check;
  Command({0x48, 0x00});
  ReadDate(15);
  ReadTime(24);
}

void TInternalVelmora::GetDeviceMetrics() {
  Command({0x45, 0x00, 0x00, 0x00});
  const std::uint8_t major = ReplyByte(85);
  const std::uint8_t minor = ReplyByte(87);
  const AnsiString description = ReplyText(23, 30);
  Properties.UProtocolVersion = 0;
  Properties.UType = 1;
  Properties.UModel = kVelmoraModel;
  Properties.UMode = 4096;
  Properties.UMajorVersion = major - 0x30;
  Properties.UMinorVersion = minor - 0x30;
  Properties.UCodePage = 0;
  Properties.UBuild = 0;
  Properties.UDescription = description;
}

void TInternalVelmora::GetSumm() {
  Command({0x4C, 0x00});
  Properties.Summ = ReplyAmount(31, 15);
}

// ---- Reports and day operations --------------------------------------------------------------

void TInternalVelmora::Report() {
  const std::int32_t type = Properties.ReportType;
  switch (type) {
    case 1:
      Command({0x35, 0x00, 0x32, 0x00});
      Properties.Summ = ReplyAmount(29, 14);
      return;
    case 2:
      Command({0x35, 0x00, 0x00, 0x00});
      return;
    case 3:
    case 4:
    case 5:
    case 6:
      break;
    default:
      throw EErrorDrv(kResultInvalidValue, kParamReportType);
  }
  CheckDeviceMode({kFiscalMode});
  RequireDigits(ModePassword, kModePasswordDigits, kParamPassword);
  const bool bySession = type == 4 || type == 6;
  if (bySession) {
    RequireRange(Properties.Session, 0, kMaxSessionNumber, kParamSession);
    RequireRange(Properties.EndSession, 0, kMaxSessionNumber, kParamEndSession);
  }
  static constexpr char kKinds[] = {'1', '3', '0', '2'};
  std::uint8_t* p = SendBuffer.data();
  *p++ = 0x42;
  *p++ = 0x00;
  p = PutRight(p, ModePassword, kModePasswordDigits);
  *p++ = static_cast<std::uint8_t>(kKinds[type - 3]);
  *p++ = 0x00;
  if (bySession) {
    p = PutNumber(p, Properties.Session, 8);
    p = PutNumber(p, Properties.EndSession, 8);
  } else {
    DateToDigits8(Properties.Day, Properties.Month, Properties.Year, Field(p, 8));
    p[8] = 0x00;
    p += 9;
    DateToDigits8(Properties.EndDay, Properties.EndMonth, Properties.EndYear, Field(p, 8));
    p[8] = 0x00;
    p += 9;
  }
  const TTechSecretRange secret{2, static_cast<std::int32_t>(kModePasswordDigits)};
  SecretExchange(static_cast<std::int32_t>(p - SendBuffer.data()), true, kVelmoraCommand,
                 {&secret, 1});
}

void TInternalVelmora::OpenSession() {
  const AnsiString& password = Properties.Password;
  RequireDigits(password, 2, kParamPassword, 1);
  if (static_cast<std::int64_t>(Properties.Caption.size()) > CharLineLength)
    throw EErrorDrv(kResultInvalidValue, kParamCaption);
  std::uint8_t* p = SendBuffer.data();
  *p++ = 0x31;
  *p++ = 0x00;
  p = PutRight(p, password, 2);
  std::fill_n(p, 41, 0);
  TextToDevice(Properties.Caption.substr(0, 40), 40, 0, Field(p, 40));
  p += 41;
  *p++ = 0x32;
  *p++ = 0x00;
  Exchange(static_cast<std::int32_t>(p - SendBuffer.data()), true, kVelmoraCommand);
}

void TInternalVelmora::SetDate() {
  Command({0x48, 0x00});
  const auto hour = static_cast<int>(ReplyDecimal(24, 2));
  const auto minute = static_cast<int>(ReplyDecimal(26, 2));
  std::uint8_t* p = SendBuffer.data();
  p[0] = 0x47;
  p[1] = 0x00;
  DateToDigits8(Properties.Day, Properties.Month, Properties.Year, Field(p + 2, 8));
  p[10] = 0x00;
  TimeToDigits4(hour, minute, Field(p + 11, 4));
  p[15] = 0x00;
  Exchange(16, true, kVelmoraCommand);
  Exchange(16, true, kVelmoraCommand);
}

void TInternalVelmora::SetTime() {
  Command({0x48, 0x00});
  const auto day = static_cast<int>(ReplyDecimal(15, 2));
  const auto month = static_cast<int>(ReplyDecimal(17, 2));
  const auto year = static_cast<int>(ReplyDecimal(19, 4));
  std::uint8_t* p = SendBuffer.data();
  p[0] = 0x47;
  p[1] = 0x00;
  DateToDigits8(day, month, year, Field(p + 2, 8));
  p[10] = 0x00;
  TimeToDigits4(Properties.Hour, Properties.Minute, Field(p + 11, 4));
  p[15] = 0x00;
  Exchange(16, true, kVelmoraCommand);
}

void TInternalVelmora::Fiscalization() {
  CheckDeviceMode({kFiscalMode});
  RequireDigits(ModePassword, kModePasswordDigits, kParamPassword);
  RequireDigits(Properties.MachineNumber, kMachineNumberDigits, kParamMachineNumber);
  RequireDigits(Properties.INN, 12, kParamINN);
  RequireDigits(Properties.Password, kModePasswordDigits, kParamPassword);
  Command({0x48, 0x00});
  const ConstField date = ReplyField(15, 8);
  std::uint8_t* p = SendBuffer.data();
  *p++ = 0x41;
  *p++ = 0x00;
  p = PutRight(p, ModePassword, kModePasswordDigits);
  p = PutRight(p, Properties.MachineNumber, kMachineNumberDigits);
  p = PutRight(p, Properties.INN, 12);
  p = std::copy(date.begin(), date.end(), p);
  *p++ = 0x00;
  p = PutRight(p, Properties.Password, kModePasswordDigits);
  const TTechSecretRange secrets[] = {{2, 5}, {39, 5}};
  SecretExchange(static_cast<std::int32_t>(p - SendBuffer.data()), true, kVelmoraCommand, secrets);
}

void TInternalVelmora::SetMode() {
  DeviceMode = Properties.Mode;
  ModePassword = Properties.Password;
}

void TInternalVelmora::ResetMode() { DeviceMode = 0; }

void TInternalVelmora::GetCurrentMode() { Properties.Mode = DeviceMode; }

// ---- Receipts ---------------------------------------------------------------------------------

void TInternalVelmora::OpenImplicitly(std::uint8_t type) {
  if (Receipt->DocType == TReceipt::kNone) Receipt->Open(type, CharLineLength);
}

namespace {
// Runs `line` on a receipt opened for it when none was open; a refused line
// leaves no receipt behind.
template <class F>
void WithReceipt(TReceipt& receipt, std::uint8_t type, std::int32_t width, F line) {
  const bool opened = receipt.DocType == TReceipt::kNone;
  if (opened) receipt.Open(type, width);
  fiscal::ScopeGuard undo([&]() noexcept {
    if (opened) receipt.Clear();
  });
  line();
  undo.Dismiss();
}
}  // namespace

void TInternalVelmora::Registration() {
  CheckPriceAndName();
  WithReceipt(*Receipt, TReceipt::kSale, CharLineLength, [&] {
    Receipt->Registration(Properties.Name, Kopecks(Properties.Price),
                          Scaled(Properties.Quantity, 1000));
  });
}

void TInternalVelmora::Return() {
  CheckPriceAndName();
  WithReceipt(*Receipt, TReceipt::kReturn, CharLineLength, [&] {
    Receipt->Return(Properties.Name, Kopecks(Properties.Price), Scaled(Properties.Quantity, 1000));
  });
}

void TInternalVelmora::Annulate() {
  CheckPriceAndName();
  WithReceipt(*Receipt, TReceipt::kAnnulment, CharLineLength, [&] {
    Receipt->Annulate(Properties.Name, Kopecks(Properties.Price),
                      Scaled(Properties.Quantity, 1000));
  });
}

void TInternalVelmora::Storno() {
  CheckPriceAndName();
  Receipt->Storno(Properties.Name, Kopecks(Properties.Price), Scaled(Properties.Quantity, 1000));
}

void TInternalVelmora::OpenCheck() {
  Receipt->Open(static_cast<std::uint8_t>(CheckTypeCode()), CharLineLength);
}

void TInternalVelmora::CancelCheck() { Receipt->Cancel(); }

void TInternalVelmora::SendReceipt(std::int32_t length) {
  Exchange(length, true, kVelmoraCommand);
  Receipt->Clear();
}

void TInternalVelmora::CloseCheck() {
  WithReceipt(*Receipt, TReceipt::kSale, CharLineLength,
              [&] { SendReceipt(Receipt->Close(Properties.TypeClose, SendBuffer)); });
}

void TInternalVelmora::Delivery() {
  RequireMoney(Properties.Summ, kParamSumm);
  WithReceipt(*Receipt, TReceipt::kSale, CharLineLength, [&] {
    SendReceipt(
        Receipt->CloseWithChange(Properties.TypeClose, SendBuffer, Kopecks(Properties.Summ)));
  });
}

void TInternalVelmora::CashIncome() {
  RequireMoney(Properties.Summ, kParamSumm);
  Exchange(Receipt->CashIncome(CharLineLength, SendBuffer, Kopecks(Properties.Summ)), true,
           kVelmoraCommand);
}

void TInternalVelmora::CashOutcome() {
  RequireMoney(Properties.Summ, kParamSumm);
  Exchange(Receipt->CashOutcome(CharLineLength, SendBuffer, Kopecks(Properties.Summ)), true,
           kVelmoraCommand);
}

void TInternalVelmora::ResetChargeDiscount() { Receipt->ResetChargeDiscount(); }

void TInternalVelmora::PercentsDiscount() {
  Receipt->PercentsChargeDiscount(Properties.Destination, Scaled(Properties.Percents, 100));
}

void TInternalVelmora::PercentsCharge() {
  Receipt->PercentsChargeDiscount(Properties.Destination, -Scaled(Properties.Percents, 100));
}

void TInternalVelmora::SummDiscount() {
  RequireMoney(Properties.Summ, kParamSumm);
  Receipt->SummChargeDiscount(Properties.Destination, Kopecks(Properties.Summ));
}

void TInternalVelmora::SummCharge() {
  RequireMoney(Properties.Summ, kParamSumm);
  Receipt->SummChargeDiscount(Properties.Destination, -Kopecks(Properties.Summ));
}

// ---- Printer text -----------------------------------------------------------------------------

void TInternalVelmora::PrintString() {
  if (SequenceState == ssDocument) {
    Slip->AddStringLF(Properties.Caption, kPlainLine);
    return;
  }
  if (Receipt->DocType != TReceipt::kNone) {
    Receipt->AddText(Properties.Caption);
    return;
  }
  const int length = FieldStream->AddStringLF(Properties.Caption, kPlainLine, SendBuffer);
  const fiscal::ScopeGuard idle([&]() noexcept { SequenceState = ssIdle; });
  PrinterStream(length);
}

void TInternalVelmora::PrintFooter() {
  if (Receipt->DocType != TReceipt::kNone) throw EErrorDrv(kResultCheckOpen);
  const int length = FieldStream->AddStringLF(AnsiString(), kPlainLine, SendBuffer);
  for (int i = 0; i < kFooterLines; ++i) PrinterStream(length);
}

void TInternalVelmora::FullCut() {
  SendBuffer[0] = kVelmoraESC;
  SendBuffer[1] = 0x69;
  PrinterStream(2);
}

void TInternalVelmora::PartialCut() {
  SendBuffer[0] = kVelmoraESC;
  SendBuffer[1] = 0x6D;
  PrinterStream(2);
}

void TInternalVelmora::BeginDocument() { SequenceState = ssDocument; }

void TInternalVelmora::AddField() {
  if (SequenceState == ssDocument) {
    RequireRange(Properties.SlipLineSpacing, 0, 255, kParamSlipLineSpacing);
    Slip->AddString(Properties.Caption, FieldFormat(Properties.SlipLineSpacing));
    return;
  }
  RequireRange(Properties.RecLineSpacing, 0, 255, kParamRecLineSpacing);
  FieldStream->AddString(Properties.Caption, FieldFormat(Properties.RecLineSpacing));
  SequenceState = ssPrintField;
}

void TInternalVelmora::PrintField() {
  if (SequenceState == ssDocument) {
    RequireRange(Properties.SlipLineSpacing, 0, 255, kParamSlipLineSpacing);
    Slip->AddStringLF(Properties.Caption, FieldFormat(Properties.SlipLineSpacing));
    return;
  }
  RequireRange(Properties.RecLineSpacing, 0, 255, kParamRecLineSpacing);
  const int length = FieldStream->AddStringLF(Properties.Caption,
                                              FieldFormat(Properties.RecLineSpacing), SendBuffer);
  const fiscal::ScopeGuard idle([&]() noexcept { SequenceState = ssIdle; });
  PrinterStream(length);
}

void TInternalVelmora::EndDocument() {
  static constexpr std::uint8_t kStart[] = {kVelmoraESC, 0x63, 0x30, 0x04,
                                            kVelmoraESC, 0x63, 0x31, 0x04};
  static constexpr std::uint8_t kEnd[] = {kVelmoraESC, 0x63, 0x30, 0x02};
  std::copy(std::begin(kStart), std::end(kStart), SendBuffer.begin());
  const std::size_t slip = static_cast<std::size_t>(Slip->Serialize(
      SendBuffer.subspan(sizeof kStart, SendBuffer.size() - sizeof kStart - sizeof kEnd)));
  std::copy(std::begin(kEnd), std::end(kEnd),
            SendBuffer.begin() + static_cast<std::ptrdiff_t>(sizeof kStart + slip));
  // The slip stays collected until the register has printed it.
  PrinterStream(static_cast<std::int32_t>(sizeof kStart + slip + sizeof kEnd));
  Slip->Clear();
  SequenceState = ssIdle;
}

void TInternalVelmora::ClearOutput() {
  if (SequenceState == ssIdle) throw EErrorDrv(kResultWrongSequence);
  Slip->Clear();
  FieldStream->Clear();
  SequenceState = ssIdle;
}

// ---- The drawer, the password and the settings
// ------------------------------------------------------

void TInternalVelmora::OpenDrawer() {
  Command({0x38, 0x00, 0x30, 0x00, '1', '0', 0x00, '1', '0', 0x00, '0', '1', 0x00});
}

void TInternalVelmora::AdvancedOpenDrawer() {
  RequireRange(Properties.DrawerOnTimeout, 0, 99, kParamDrawerOnTimeout);
  RequireRange(Properties.DrawerOffTimeout, 0, 99, kParamDrawerOffTimeout);
  RequireRange(Properties.DrawerOnQuantity, 0, 99, kParamDrawerOnQuantity);
  std::uint8_t* p = SendBuffer.data();
  *p++ = 0x38;
  *p++ = 0x00;
  *p++ = 0x30;
  *p++ = 0x00;
  p = PutNumber(p, Properties.DrawerOnTimeout, 2);
  p = PutNumber(p, Properties.DrawerOffTimeout, 2);
  p = PutNumber(p, Properties.DrawerOnQuantity, 2);
  Exchange(static_cast<std::int32_t>(p - SendBuffer.data()), true, kVelmoraCommand);
}

void TInternalVelmora::SetPassword() {
  RequireDigits(Properties.Password, 4, kParamPassword, 1);
  std::uint8_t* p = SendBuffer.data();
  *p++ = 0x37;
  *p++ = 0x00;
  p = PutRight(p, Properties.Password, 4);
  const TTechSecretRange secret{2, 4};
  SecretExchange(static_cast<std::int32_t>(p - SendBuffer.data()), true, kVelmoraCommand,
                 {&secret, 1});
}

void TInternalVelmora::SetValue() {
  TNumericValue& setting = Settings->NumericSettings.Find(Properties.ValuePurpose);
  const double rounded = std::nearbyint(Properties.Value);
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max()))
    throw EErrorDrv(kResultInvalidValue, kParamValue);
  const auto value = static_cast<std::int32_t>(rounded);
  Exchange(setting.BuildCommand(value, SendBuffer), true, kVelmoraCommand);
  setting.Accept(value);
}

void TInternalVelmora::GetValue() {
  Properties.Value = Settings->NumericSettings.Find(Properties.ValuePurpose).SettingValue;
}

void TInternalVelmora::SetCaption() {
  TStringValue& setting = Settings->StringSettings.Find(Properties.CaptionPurpose);
  const AnsiString text = Properties.Caption;
  const int length = setting.BuildCommand(text, SendBuffer);
  const TTechSecretRange secret{2, 4};
  const bool password = dynamic_cast<TSVAccessPassword*>(&setting) != nullptr;
  SecretExchange(length, true, kVelmoraCommand,
                 password ? std::span<const TTechSecretRange>(&secret, 1)
                          : std::span<const TTechSecretRange>());
  setting.Accept(text);
}

void TInternalVelmora::GetCaption() {
  Properties.Caption = Settings->StringSettings.Find(Properties.CaptionPurpose).SettingText;
}

}  // namespace quillon
