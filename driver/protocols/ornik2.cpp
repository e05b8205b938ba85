/*
 * Turns the driver operations of one cash register into command payloads and decodes the answers
 * into the shared property bag. An operation is reached through the override table, writes its
 * code and data to SendBuffer and calls Send. Exchange then adds the access password if one is in
 * use, names the bytes the log must hide, and throws when the answer carries a device error, so
 * code after Send handles accepted answers only. SendBuffer and the reply buffer are shared, so an
 * answer has to be read before the next command goes out. Identify supplies Model and
 * PointPosition, on which later decoding and error handling depend.
 */
#include "driver/protocols/ornik2.h"

#include <algorithm>

#include "driver/protocols/ornik_cells.h"
#include "driver/protocols/ornik_errors.h"
#include "platform/ui/ui_services.h"

namespace quillon {
namespace {

using namespace ornik2_commands;

// The low nibble is mode 5 and the high nibble sub-mode 1, so a comparison of the low nibble alone
// would take this state for an entered mode 5.
constexpr std::uint8_t kModePasswordWait = 0x15;  // waiting for a mode's password
// The status decoders index up to byte 29, so a smaller value would leave their last fields
// outside the view.
constexpr std::size_t kStatusLength = 30;
constexpr std::size_t kModeAnswerLength = 3;
// The mode mask sits in bytes 4 and 5 of the device-type answer; this is the index just past it.
constexpr std::size_t kDeviceTypeMaskEnd = 6;
// Two packed BCD bytes hold a password of at most four decimal digits.
constexpr std::size_t kPrefixLength = 2;
constexpr std::size_t kModePasswordBytes = 4;

// A password field of the settings tables: the access password (table 2
// row 1 field 23) and the cashiers' and administrator's passwords (table 3,
// field 1 of every row).
bool SecretField(std::uint8_t table, std::uint16_t row, std::uint8_t field) {
  return (table == 2 && row == 1 && field == 23) || (table == 3 && field == 1);
}

// The table address of a 0x46 or 0x50 command at `at` (its code) in
// `command`, when it names a password field.
bool AddressesSecret(ConstField command, std::size_t at) {
  // Code, table, two row bytes and field make five bytes. A shorter command has no complete
  // address and counts as not secret.
  if (command.size() < at + 5) return false;
  // The row travels high byte first. For 50 02 00 01 17 the table is 2, the row 0x0001 = 1 and the
  // field 0x17 = 23, which SecretField recognises as the access password.
  const auto row = static_cast<std::uint16_t>(command[at + 2] << 8 | command[at + 3]);
  return SecretField(command[at + 1], row, command[at + 4]);
}

TTechSecretRange Range(std::size_t offset, std::size_t count) {
  return {static_cast<std::int32_t>(offset), static_cast<std::int32_t>(count)};
}

// Setters: the value checks of the 2.x class.
// clang-format off
#define QUILLON_ORNIK2_SETTER_CHECKS(X)                         \
  X(Quantity,         (FloatRange(0, 9999999.999, 3, -7)))      \
  X(CheckNumber,      (IntRange(0, 9999, -51)))                 \
  X(Department,       (IntRange(0, 99, -8)))                    \
  X(DrawerOffTimeout, (IntRange(0, 9999, -63)))                 \
  X(DrawerOnQuantity, (IntRange(0, 99, -64)))                   \
  X(DrawerOnTimeout,  (IntRange(0, 9999, -62)))                 \
  X(FieldType,        (IntRange(0, 2, -45)))                    \
  X(FirstRecord,      (IntRange(1, 1000, -56)))                 \
  X(FirstZone,        (IntRange(0, 19, -54)))                   \
  X(LastRecord,       (IntRange(1, 1000, -57)))                 \
  X(LastZone,         (IntRange(0, 19, -55)))                   \
  X(MachineNumber,    (DigitText(10, -33)))                     \
  X(OrderCode,        (DigitText(8, -50)))                      \
  X(OrderNumber,      (IntRange(1, 100, -48)))                  \
  X(Password,         (DigitText(16, kParamPassword)))          \
  X(PLUNumber,        (IntRange(1, 1000, -22)))                 \
  X(PointPosition,    (IntRange(0, 3, -46)))                    \
  X(PrintPurpose,     (IntRange(1, 3, -65)))                    \
  X(RateType,         (IntRange(0, 1, -53)))                    \
  X(RecordType,       (IntRange(0, 3, -49)))                    \
  X(ReportType,       (IntRange(0, 33, -20)))                   \
  X(RouteCode,        (IntRange(1, 9999, -52)))                 \
  X(RouteNumber,      (IntRange(1, 10, -58)))                   \
  X(Tax,              (IntRange(0, 16, -40)))                   \
  X(Timeout,          (IntRange(0, 99, -36)))                   \
  X(TypeClose,        (IntRange(0, 3, -10)))                    \
  X(UMode,            (IntRange(0, 65535, -39)))                \
  X(RegisterNumber,   (IntRange(1, 255, -93)))                  \
  X(UnitType,         (IntRange(0, 99, -94)))                   \
  X(RecFont,          (IntRange(0, 15, -75)))                   \
  X(JrnFont,          (IntRange(0, 15, -88)))                   \
  X(RecBrightness,    (IntRange(0, 15, -76)))                   \
  X(JrnBrightness,    (IntRange(0, 15, -86)))                   \
  X(RecFontHeight,    (IntRange(0, 3, -77)))                    \
  X(JrnFontHeight,    (IntRange(0, 3, -89)))                    \
  X(RecLineSpacing,   (IntRange(0, 15, -79)))                   \
  X(JrnLineSpacing,   (IntRange(0, 15, -90)))                   \
  X(Height,           (IntRange(0, 65535, -78)))                \
  X(CheckType,        (IntRange(1, 3, -80)))                    \
  X(Count,            (IntRange(0, 65535, -74)))                \
  X(Duration,         (IntRange(10, 2550, -73)))                \
  X(Frequency,        (IntRange(100, 2500, -72)))               \
  X(LeftMargin,       (IntRange(0, 65535, kParamLeftMargin)))   \
  X(PictureNumber,    (IntRange(1, 255, -82)))
// clang-format on

constexpr std::size_t kSerialNumberMax = 8;

}  // namespace

// Sets one bit per whole mode byte, sub-mode included: 0x23 sets bit 35 and does not cover 0x03.
// Duplicates change nothing, the 8-bit element type keeps the index below 256, and an empty list
// gives an empty set, which WaitForMode accepts as "any final mode" when passed as expectSet.
TModeSet ModeSet(std::initializer_list<std::uint8_t> modes) {
  TModeSet set;
  for (std::uint8_t m : modes) set.set(m);
  return set;
}

// The receipt, report and service operations that run in the idle sequence state.
// clang-format off
#define QUILLON_ORNIK2_IDLE_OPERATIONS(X) \
  X(Registration) X(Annulate) X(Return) X(Storno) \
  X(OpenCheck) X(PercentsDiscount) X(PercentsCharge) X(SummDiscount) \
  X(SummCharge) X(ResetChargeDiscount) X(SubResult) X(CloseCheck) \
  X(Delivery) X(Payment) X(StornoPayment) X(CancelCheck) \
  X(CashIncome) X(CashOutcome) X(OpenSession) X(PrintString) \
  X(PrintHeader) X(PrintFooter) X(PrintField) X(AddField) \
  X(Report) X(ResetSummary) X(GetRange) X(Fiscalization) \
  X(SetSerialNumber) X(InputRoute) X(TestDevice) \
  X(GetLastSummary) X(GetRegister) X(GetUnitVersion) X(EKLZActivate) \
  X(EKLZCloseArchive) X(EKLZGetStatus) X(OpenDrawer) X(AdvancedOpenDrawer) \
  X(FullCut) X(PartialCut) X(LockKeyboard) X(UnlockKeyboard)
// clang-format on

std::span<const TOverride> TInternalOrnik_2_x::Overrides() noexcept {
  using C = TInternalOrnik_2_x;
  // Built on the first call and kept for the life of the program, so the returned span stays
  // valid. The lists above expand into rows by name: X(Storno) becomes a row for TSlot::Storno and
  // &C::Storno, so a name added there needs both a slot and a member function. The states in
  // braces tie the sequences together, as with SetRecord, listed for ssIdle and ssAdding, while
  // EndAdd is listed for ssAdding alone.
  static const TOverride rows[] = {
  // Receipts, reports and service operations.
#define QUILLON_ORNIK2_IDLE_ROW(Name) OverrideOperation<TSlot::Name, &C::Name>({ssIdle}),
      QUILLON_ORNIK2_IDLE_OPERATIONS(QUILLON_ORNIK2_IDLE_ROW)
#undef QUILLON_ORNIK2_IDLE_ROW
          OverrideOperation<TSlot::SetDate, &C::SetDate>({ssIdle, NoIdentify}),
      OverrideOperation<TSlot::SetTime, &C::SetTime>({ssIdle, NoIdentify}),
      OverrideOperation<TSlot::GetSumm, &C::GetSumm>({}),
      OverrideOperation<TSlot::Beep, &C::Beep>({}),
      OverrideOperation<TSlot::Sound, &C::Sound>({}),
      // Keeps the caller's point through the identification.
      OverrideOperationUnchecked<TSlot::SetPointPosition, &C::SetPointPosition>(),
      OverrideOperationUnchecked<TSlot::GetStatus, &C::GetStatus>(),
      OverrideOperation<TSlot::GetCurrentMode, &C::GetCurrentMode>({ssIdle}),
      // Checks its properties before the sequence state, so that nothing is
      // sent for a value that cannot go out.
      OverrideOperationUnchecked<TSlot::SetMode, &C::SetMode>(),
      OverrideOperation<TSlot::ResetMode, &C::ResetMode>({ssIdle}),
      OverrideOperation<TSlot::GetSupportedMode, &C::GetSupportedMode>({}),
      OverrideOperation<TSlot::GetDeviceMetrics, &C::GetDeviceMetrics>({}),
      OverrideOperationUnchecked<TSlot::ClearOutput, &C::ClearOutput>(),
      OverrideOperation<TSlot::GetValue, &C::GetValue>({ssIdle}),
      OverrideOperation<TSlot::SetValue, &C::SetValue>({ssIdle}),
      OverrideOperation<TSlot::GetCaption, &C::GetCaption>({ssIdle}),
      OverrideOperation<TSlot::SetCaption, &C::SetCaption>({ssIdle}),
      OverrideOperation<TSlot::GetSettings, &C::GetSettings>({ssIdle}),
      OverrideOperation<TSlot::SetSettings, &C::SetSettings>({ssIdle}),
      OverrideOperation<TSlot::GetPassword, &C::GetPassword>({ssIdle}),
      OverrideOperation<TSlot::SetPassword, &C::SetPassword>({ssIdle}),
      OverrideOperation<TSlot::InitSettings, &C::InitSettings>({ssIdle, NoIdentify}),
      OverrideOperation<TSlot::ResetSettings, &C::ResetSettings>({ssIdle, NoIdentify}),
      OverrideSetter<TSlot::Set_SerialNumber, &C::Set_SerialNumber>(),
#define QUILLON_ORNIK2_SETTER_ROW(Name, Check) OverrideSetterCheck<TSlot::Set_##Name>(Check),
      QUILLON_ORNIK2_SETTER_CHECKS(QUILLON_ORNIK2_SETTER_ROW)
#undef QUILLON_ORNIK2_SETTER_ROW
      // Table records, the customer display and graphics.
      OverrideOperation<TSlot::BeginAdd, &C::BeginAdd>({ssIdle}),
      OverrideOperation<TSlot::SetRecord, &C::SetRecord>({ssIdle, ssAdding}),
      OverrideOperation<TSlot::EndAdd, &C::EndAdd>({ssAdding}),
      OverrideOperation<TSlot::BeginReport, &C::BeginReport>({ssIdle}),
      OverrideOperation<TSlot::GetRecord, &C::GetRecord>({ssIdle, ssReporting}),
      OverrideOperation<TSlot::EndReport, &C::EndReport>({ssReporting}),
      OverrideOperation<TSlot::DisplayDraw, &C::DisplayDraw>({ssIdle}),
      OverrideOperation<TSlot::DisplayWrite, &C::DisplayWrite>({ssIdle}),
      OverrideOperation<TSlot::AdvancedDisplayWrite, &C::AdvancedDisplayWrite>({ssIdle}),
      OverrideOperation<TSlot::PrintBarcode, &C::PrintBarcode>({ssIdle}),
      OverrideOperation<TSlot::PrintBitMap, &C::PrintBitMap>({ssIdle}),
      OverrideOperation<TSlot::PrintBitMapFromFile, &C::PrintBitMapFromFile>({ssIdle}),
      OverrideOperation<TSlot::AddPictureFromFile, &C::AddPictureFromFile>({ssIdle}),
      OverrideOperation<TSlot::PrintPicture, &C::PrintPicture>({ssIdle}),
      OverrideOperation<TSlot::GetStatusPictureArray, &C::GetStatusPictureArray>({ssIdle}),
      OverrideOperation<TSlot::GetStatusPicture, &C::GetStatusPicture>({ssIdle}),
      OverrideOperation<TSlot::ClearPictureArray, &C::ClearPictureArray>({ssIdle}),
      OverrideOperation<TSlot::DeleteLastPicture, &C::DeleteLastPicture>({ssIdle}),
      OverrideOperation<TSlot::DemoPrint, &C::DemoPrint>({ssIdle}),
  };
  return rows;
}

// Overrides is static because it is called here for the base constructor, before this object's own
// members exist.
TInternalOrnik_2_x::TInternalOrnik_2_x(TProperty& properties, TLocalServer* link)
    : TInternal(properties, Overrides(), link) {}

TInternalOrnik_2_x::~TInternalOrnik_2_x() = default;

// ---- Secrets of the exchange log ------------------------------------------------------------

std::vector<TTechSecretRange> TInternalOrnik_2_x::CommandSecrets(ConstField command,
                                                                 bool prefixed) {
  // Offsets count from the start of the payload as sent. With prefix 00 30 and the command 56 04
  // 00 00 00 30, `at` is 2 and the result is {0,2} for the access password and {4,4} for the mode
  // password; the code and the mode number stay readable in the log.
  std::vector<TTechSecretRange> secrets;
  const std::size_t at = prefixed ? kPrefixLength : 0;
  // The length is clipped so that the range does not run past a payload shorter than the prefix.
  if (prefixed) secrets.push_back(Range(0, std::min(kPrefixLength, command.size())));
  // Without a command byte there is no code to inspect, and reading command[at] would run past the
  // end.
  if (command.size() <= at) return secrets;
  const std::uint8_t code = command[at];
  if (code == kCmdEnterMode && command.size() > at + 2)
    secrets.push_back(Range(at + 2, command.size() - (at + 2)));
  // The address takes five bytes, so the value starts at at + 5. The extra size test avoids an
  // empty range when no value follows.
  if (code == kCmdWriteField && AddressesSecret(command, at) && command.size() > at + 5)
    secrets.push_back(Range(at + 5, command.size() - (at + 5)));
  // Fiscalisation: machine number (5 bytes), INN (6), then the password.
  if (code == kCmdFiscalization && command.size() > at + 12)
    secrets.push_back(Range(at + 12, command.size() - (at + 12)));
  return secrets;
}

std::vector<TTechSecretRange> TInternalOrnik_2_x::AnswerSecrets(ConstField command, bool prefixed) {
  // The prefix only shifts the address inside the command. The answer has no prefix, so its secret
  // starts at offset 2 in both cases.
  std::vector<TTechSecretRange> secrets;
  const std::size_t at = prefixed ? kPrefixLength : 0;
  // 0x55, the error byte, then the field.
  if (command.size() > at && command[at] == kCmdReadField && AddressesSecret(command, at))
    secrets.push_back(Range(2, kTechBufferSize - 2));
  return secrets;
}

// ---- Exchange -------------------------------------------------------------------------------

void TInternalOrnik_2_x::Exchange(std::int32_t length, bool waitResponse,
                                  std::int32_t intProtocol) {
  // A negative length becomes 0 before the conversion, which would otherwise turn it into a huge
  // unsigned size.
  const auto n = static_cast<std::size_t>(std::max<std::int32_t>(length, 0));
  std::span<std::uint8_t> payload;
  if (UseAccessPassword) {
    // The password is obtained before the payload is built. As packed BCD, 30 goes out as 00 30 in
    // front of the command.
    const std::int32_t password = CheckedAccessPassword();
    payload = SendWithPrefix(kPrefixLength, n);
    IntToBcd(password, payload.first(kPrefixLength));
  } else {
    payload = SendWithPrefix(0, n);
  }
  // Both secret lists are computed from the finished payload, so their offsets already include the
  // prefix. They must be passed in with the exchange because the answer does not exist yet.
  ServerExchange(payload, waitResponse, intProtocol, CommandSecrets(payload, UseAccessPassword),
                 AnswerSecrets(payload, UseAccessPassword));

  // Answers without the 0x55 mark have no error byte at this position, and very short ones have
  // none at all; they pass unchecked, and their layout is left to the calling operation.
  if (ReplyLength < 2 || ReplyBuffer[0] != kAnswerMark) return;
  // SendBuffer holds the command without the prefix, so the code is at index 0 whether or not a
  // password was sent. An empty command gives 0, which matches none of the exceptions below.
  const std::uint8_t code = n > 0 ? SendBuffer[0] : 0;
  // Usually the error byte, but the next three tests pick out commands that carry data here. They
  // must come before the error mapping, or that data would be thrown as a device error.
  const std::uint8_t second = ReplyBuffer[1];
  // For example, 55 24 00 means mode 4 in sub-mode 2, not error 0x24. A low nibble of 8 or more
  // falls through and is treated as an error.
  if (code == kCmdMode && (second & 0x0F) <= 7) return;  // the mode answer
  // A two-byte answer has no room for a sum, so its second byte is still read as an error.
  if (code == kCmdGetSumm && ReplyLength > 2) return;    // the sum follows 0x55 at once
  if (Model == 13 && code == kCmdModel13Query && second <= 100) return;
  // The exception object is built first because it does the translation from device byte to driver
  // code; it is thrown only if that code is not kResultOk.
  EErrorHard error(OrnikDeviceErrorMap(), second);
  if (error.Code() != kResultOk) throw error;
}

void TInternalOrnik_2_x::LongExchange(std::int32_t length, std::int32_t answerTimeout) {
  // Only the ENQ time-out is changed, and Send runs inside the body so that the new value applies
  // to this exchange alone.
  UnderOwnTimeouts([&](IKvPortConnect& port) {
    port.SetPCENQTimeout(answerTimeout);
    Send(length);
  });
}

// ---- Identification and status --------------------------------------------------------------

void TInternalOrnik_2_x::Identify() {
  // Fills the members that decoding relies on: Model selects the serial number format and
  // PointPosition scales sums. The base identification runs last, when these are already set.
  SendBuffer[0] = kCmdStatus;
  Send(1);
  const ConstField s = ReplyField(0, kStatusLength);
  Model = s[14];
  PointPosition = s[28];
  // The two version bytes are characters, so '2' and '4' give "2.4".
  ROMVersion = AnsiString{static_cast<char>(s[15]), '.', static_cast<char>(s[16])};
  LinkPortCode = s[29];
  TInternal::Identify();
}

void TInternalOrnik_2_x::GetStatus() {
  // Sends the status query and leaves its answer in the reply buffer, which is read again below
  // instead of asking twice. It also refreshes Model and PointPosition, so the serial number and
  // the sum are decoded with the values of this same answer.
  Identify();
  const ConstField s = ReplyField(0, kStatusLength);
  TProperty& p = Properties;
  const DateValue date = BcdYmdToDate(s.subspan(3, 3));
  const TimeValue time = BcdToTime(s.subspan(6, 3));
  const AnsiString serial = SerialNumberText(s.subspan(10, 4));
  const std::int64_t checkNumber = BcdToInt(s.subspan(18, 2));
  const std::int64_t session = BcdToInt(s.subspan(20, 2));
  // Five BCD bytes are ten digits. With PointPosition 2, 00 00 01 23 45 becomes 123.45.
  const double summ = BcdToFloat(s.subspan(23, 5), PointPosition);
  const auto operatorNumber = BcdToInt(s.subspan(1, 1));
  const auto logicalNumber = BcdToInt(s.subspan(2, 1));

  // Everything is decoded: the bag changes only now.
  p.Operator = static_cast<std::int32_t>(operatorNumber);
  p.LogicalNumber = static_cast<std::int32_t>(logicalNumber);
  p.Day = date.Day;
  p.Month = date.Month;
  p.Year = date.Year;
  p.Hour = time.Hour;
  p.Minute = time.Minute;
  p.Second = time.Second;
  const std::uint8_t flags = s[9];
  // WordBool uses -1 for true. With flags 0x0B, bits 0, 1 and 3 are set: Fiscal and SessionOpened
  // become true, DrawerOpened false, and CheckPaperPresent -1.
  const auto word = [&](int bit) { return static_cast<WordBool>((flags >> bit) & 1 ? -1 : 0); };
  p.Fiscal = (flags & 0x01) != 0;
  p.SessionOpened = (flags & 0x02) != 0;
  p.DrawerOpened = (flags & 0x04) != 0;
  p.CheckPaperPresent = word(3);
  p.ControlPaperPresent = word(4);
  p.CoverOpened = word(5);
  p.SerialNumber = serial;
  p.Mode = s[17] & 0x0F;
  p.AdvancedMode = s[17] >> 4;
  // Modes 1 to 5 in sub-mode 1 are still waiting for their password: 0x15 gives Mode 5,
  // AdvancedMode 1 and false here, while 0x05 gives true. Mode and AdvancedMode must be stored
  // before this line.
  p.PasswordEntered = !(p.Mode >= 1 && p.Mode <= 5 && p.AdvancedMode == 1);
  p.CheckNumber = static_cast<std::int32_t>(checkNumber);
  p.Session = static_cast<std::int32_t>(session);
  p.CheckState = s[22];
  p.Summ = summ;
  p.SlotNumber = s[29];
  p.ECRError = 0;
}

AnsiString TInternalOrnik_2_x::SerialNumberText(ConstField bytes) const {
  const bool sevenDigits = Model == 14 || Model == 15 || Model == 17;
  // A first byte of 0xFF is not BCD and marks a number that is not set. The question marks match
  // the model's normal length, and Set_SerialNumber accepts the same form.
  if (bytes[0] == 0xFF) return AnsiString(sevenDigits ? 7 : 8, '?');
  // Four bytes give eight digits and the seven-digit models drop the first: 01 23 45 67 is
  // "01234567", or "1234567" on model 14.
  return BcdToDigitText(bytes).substr(sevenDigits ? 1 : 0);
}

// ---- Modes ----------------------------------------------------------------------------------

ConstField TInternalOrnik_2_x::QueryMode() {
  SendBuffer[0] = kCmdMode;
  Send(1);
  // Byte 0 is the mark, byte 1 the mode with the sub-mode in its high nibble, byte 2 the printer
  // flags. Callers should take what they need before the next exchange replaces the answer.
  return ReplyField(0, kModeAnswerLength);
}

void TInternalOrnik_2_x::GetCurrentMode() {
  const ConstField m = QueryMode();
  // A mode byte of 0x24 is stored as Mode 4 and AdvancedMode 2.
  Properties.Mode = m[1] & 0x0F;
  Properties.AdvancedMode = m[1] >> 4;
  Properties.OutOfPaper = (m[2] & 0x01) != 0;
  Properties.PrinterConnectionFailed = (m[2] & 0x02) != 0;
  Properties.PrinterMechanismError = (m[2] & 0x04) != 0;
}

void TInternalOrnik_2_x::SetMode() {
  const std::int32_t mode = Properties.Mode;
  if (mode < 0 || mode > 6) throw EErrorDrv(kResultInvalidValue, kParamMode);
  const AnsiString& password = Properties.Password;
  // Mode 0 is entered without a password, so the text is checked only for the other modes. Eight
  // digits is what four BCD bytes can hold.
  if (mode != 0) CheckValue(DigitText(2 * kModePasswordBytes, kParamPassword), password);
  CheckSequence({ssIdle});

  const std::uint8_t current = QueryMode()[1];
  // The sub-mode is ignored here: for mode 4, both 0x04 and 0x24 count as already entered and
  // nothing is sent. The password wait is excluded because its low nibble looks like mode 5.
  if ((current & 0x0F) == mode && current != kModePasswordWait) return;
  // A register in another mode has to leave it first. One already waiting for a password gets the
  // enter command directly.
  if (current != kModePasswordWait) {
    SendBuffer[0] = kCmdLeaveMode;
    Send(1);
  }
  if (mode == 0) return;
  SendBuffer[0] = kCmdEnterMode;
  SendBuffer[1] = static_cast<std::uint8_t>(mode);
  // The payload is the code, the mode number and four password bytes, six in all. The password is
  // converted only now because QueryMode and the leave command use SendBuffer too.
  DecimalTextToBcd(password, SendBuffer.subspan(2, kModePasswordBytes));
  Send(2 + static_cast<std::int32_t>(kModePasswordBytes));
}

void TInternalOrnik_2_x::ResetMode() {
  SendBuffer[0] = kCmdLeaveMode;
  Send(1);
}

void TInternalOrnik_2_x::GetSupportedMode() {
  SendBuffer[0] = kCmdDeviceType;
  Send(1);
  const ConstField r = ReplyField(0, kDeviceTypeMaskEnd);
  // The high byte comes first: bytes 01 04 make the mask 0x0104.
  const std::uint32_t mask = static_cast<std::uint32_t>(r[4]) << 8 | r[5];
  // One shared bit is enough. With the mask 0x0104, UMode 0x0004 passes and 0x0002 throws; UMode 0
  // has no bit to share and throws on every register.
  if ((mask & (static_cast<std::uint32_t>(Properties.UMode) & 0xFFFF)) == 0)
    throw EErrorDrv(kResultModeNotSupported);
}

void TInternalOrnik_2_x::GetDeviceMetrics() {
  SendBuffer[0] = kCmdDeviceType;
  Send(1);
  // The whole answer is passed on at its actual length, whereas GetSupportedMode needs just the
  // first six bytes.
  StoreOrnikDeviceMetrics(ReplyField(0, static_cast<std::size_t>(ReplyLength)), Properties);
}

// As an example, with waitSet {0x23} and expectSet {0x02}, the answers 0x23, 0x23, 0x02 end the
// wait normally, while 0x23, 0x00 ends it with kResultReportInterrupted. The first poll comes
// before any test, so a register that is already done returns after one query.
void TInternalOrnik_2_x::WaitForMode(const TModeSet& waitSet, const TModeSet& expectSet) {
  UnderOwnTimeouts([&](IKvPortConnect& port) {
    port.SetPCACKTimeout(kOrnikWaitAckTimeout);
    // The steady clock keeps the limit correct when the system time is changed during a long
    // report.
    const auto deadline = std::chrono::steady_clock::now() + WaitForModeLimit;
    std::uint8_t mode = 0;
    for (;;) {
      const ConstField m = QueryMode();
      // Kept before the host's messages are served: nothing they do may
      // change the answer this poll decides on.
      mode = m[1];
      const std::uint8_t flags = m[2];
      // In other sub-modes the flags are not looked at and polling goes on. If several are set the
      // first test wins, so 0x05 is reported as missing paper.
      if ((mode >> 4) == 0) {
        if (flags & 0x01) throw EErrorDrv(kResultOutOfPaper);
        if (flags & 0x02) throw EErrorDrv(kResultNoPrinterLink);
        if (flags & 0x04) throw EErrorDrv(kResultPrinterMechanism);
      }
      fiscal::CurrentUiServices().ProcessMessages();
      // Tested before the deadline, so a register that finishes on the last poll still counts as
      // finished.
      if (!waitSet.test(mode)) break;
      if (std::chrono::steady_clock::now() >= deadline) throw EErrorDrv(kResultReportInterrupted);
    }
    // An empty expectSet switches this check off.
    if (expectSet.any() && !expectSet.test(mode)) throw EErrorDrv(kResultReportInterrupted);
  });
}

// ---- Sequences ------------------------------------------------------------------------------

void TInternalOrnik_2_x::ClearOutput() {
  // Closes whichever sequence is open without sending anything to the register. The list and the
  // state change together because a list may exist only inside a sequence.
  DataList.reset();
  SequenceState = ssIdle;
}

void TInternalOrnik_2_x::Set_SerialNumber(const AnsiString& value) {
  const bool digits =
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  const bool unset = std::all_of(value.begin(), value.end(), [](char c) { return c == '?'; });
  if (value.size() > kSerialNumberMax || !(digits || unset))
    throw EErrorDrv(kResultInvalidValue, kParamSerialNumber);
  Properties.SerialNumber = value;
}

}  // namespace quillon
