/*
 * Drives a cash register over the 1.x protocol. An operation checks its values in the property
 * bag, puts a command into SendBuffer with the command code at byte 0, sends it through Exchange,
 * and decodes the answer back into the bag. The two buffers are shared by all operations, so an
 * answer has to be decoded before the next command goes out. Identify keeps the register's model,
 * mode, receipt state and receipt sum in Last... and Model fields, and the item, caption and
 * display operations decide by them. Overrides ties each method to its slot and to the sequence
 * states in which it may run.
 */
#include "driver/protocols/ornik1.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "driver/common/qel_str_utils.h"
#include "driver/common/qel_utils.h"
#include "driver/protocols/device_text.h"
#include "driver/protocols/ornik_cells.h"
#include "driver/protocols/ornik_errors.h"

namespace quillon {
namespace {

using namespace ornik1_commands;

// Identify reads up to index 29, the error byte, so it needs all 30 bytes of the status answer.
constexpr std::size_t kStatusLength = 30;
constexpr std::size_t kCellDataAt = 2;  // answer: 0x55, error byte, the cell
// Four BCD bytes hold eight digits, which is why SetMode accepts a password of at most 2 * 4
// characters.
constexpr std::size_t kModePasswordBytes = 4;
// Eight digits, two of them decimals, so 999999.99 is the largest sum that fits: 99 99 99 99.
constexpr std::size_t kSummBytes = 4;
constexpr double kSummMax = 99999.99;
constexpr double kDeliveryMax = 999999.99;
constexpr double kPriceMax = 999999.99;
constexpr double kPercentsMax = 99.99;
// Stricter than the setter, which lets a department up to 30 into the bag. Values from 17 to 30
// are therefore refused later, by ItemOperation.
constexpr std::int32_t kDepartmentMax = 16;
// Splits refusals in Report: types 3 to 11 get the unsupported error, and higher ones the invalid
// value error.
constexpr std::int32_t kReportTypeMax = 11;

TTechSecretRange Range(std::size_t offset, std::size_t count) {
  return {static_cast<std::int32_t>(offset), static_cast<std::int32_t>(count)};
}

// Compares against '0' and '9' directly, so letters, signs and spaces fail whatever the locale.
// Empty text passes; callers check the length themselves.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One byte takes two decimal digits: 45 becomes 0x45, not 0x2D.
std::uint8_t BcdByte(std::int64_t value) {
  std::uint8_t b = 0;
  IntToBcd(value, Field(&b, 1));
  return b;
}

// Reads digits, not binary: the bytes 0x01 0x25 give 125. The fields decoded here are one or two
// bytes long, so the narrowing to int32 loses nothing.
std::int32_t BcdValue(ConstField bytes) { return static_cast<std::int32_t>(BcdToInt(bytes)); }

// Setters: the value checks of the 1.x class (ReportType has its own).
// clang-format off
#define QUILLON_ORNIK1_SETTER_CHECKS(X)                      \
  X(Quantity,       (FloatRange(0, 99999.999, 3, -7)))       \
  X(CaptionPurpose, (IntRange(0, 118, -21)))                 \
  X(CheckNumber,    (IntRange(0, 9999, -51)))                \
  X(Department,     (IntRange(0, 30, -8)))                   \
  X(EndSession,     (IntRange(1, 2000, -31)))                \
  X(FieldType,      (IntRange(0, 2, -45)))                   \
  X(FirstRecord,    (IntRange(1, 1000, -56)))                \
  X(FirstZone,      (IntRange(0, 19, -54)))                  \
  X(LastRecord,     (IntRange(1, 1000, -57)))                \
  X(LastZone,       (IntRange(0, 19, -55)))                  \
  X(Password,       (DigitText(8, kParamPassword)))          \
  X(PLUNumber,      (IntRange(1, 1000, -22)))                \
  X(RecordType,     (IntRange(0, 3, -49)))                   \
  X(RouteCode,      (IntRange(1, 9999, -52)))                \
  X(RouteNumber,    (IntRange(1, 10, -58)))                  \
  X(RateType,       (IntRange(0, 1, -53)))                   \
  X(Session,        (IntRange(1, 2000, -30)))                \
  X(Tax,            (IntRange(0, 16, -40)))                  \
  X(TypeClose,      (IntRange(0, 2, -10)))                   \
  X(ValuePurpose,   (IntRange(0, 79, -2)))
// clang-format on

// ---- The item operations ------------------------------------------------------------------

// What one step of an item operation checks against the input and the
// register state of the last identification.
enum class TItemCheck : std::uint8_t {
  QuantityZero,
  DepartmentAbove16,
  PriceZero,
  PriceAboveMax,  // the price would not fit its four BCD bytes
  ModeNotSale,
  NoPassword,
  // CheckState0 to CheckState3 fail when the receipt state equals their number. A step thus names
  // a forbidden state, not a required one.
  CheckState0,
  CheckState1,
  CheckState2,
  CheckState3,
  CheckStateAbove1,
  TotalOutOfRange,     // price x quantity + receipt sum outside 0..99999.99
  StornoAboveReceipt,  // price x quantity outside 0..receipt sum
  AboveAccumulation,   // asks the accumulated sum (0x4D)
};

// A check paired with the error it raises, so that the same check can report differently in
// another operation. ParamCode is 0 where no single property is to blame.
struct TItemStep {
  TItemCheck Check;
  std::int32_t Code;
  std::int32_t ParamCode;
};

// Size of the longest step list. Registration has eight steps, and its unused ninth entry is
// zero-filled, which would read as QuantityZero with code 0; StepCount keeps the loop away from
// it.
constexpr std::size_t kItemSteps = 9;

struct TItemOperation {
  std::uint8_t Command;
  bool WithDepartment;
  // The order matters: the first failing step decides which error the caller sees.
  std::array<TItemStep, kItemSteps> Steps;
  std::size_t StepCount;
};

using enum TItemCheck;
constexpr std::int32_t kIv = kResultInvalidValue;
constexpr std::int32_t kUn = kResultUnsupported;

// clang-format off
constexpr TItemOperation kItemOperations[] = {
    {kCmdRegistration, true, {{
        {QuantityZero, kIv, kParamQuantity}, {DepartmentAbove16, kIv, kParamDepartment},
        {PriceZero, kUn, kParamPrice}, {PriceAboveMax, kIv, kParamPrice},
        {ModeNotSale, kResultUnsupportedInMode, 0}, {NoPassword, kResultPasswordEntry, 0},
        {CheckStateAbove1, kResultNotInReturn, 0}, {TotalOutOfRange, kResultTotalOverflow, 0}}}, 8},
    {kCmdStorno, true, {{
        {QuantityZero, kIv, kParamQuantity}, {DepartmentAbove16, kIv, kParamDepartment},
        {PriceZero, kUn, kParamPrice}, {PriceAboveMax, kIv, kParamPrice},
        {ModeNotSale, kResultUnsupportedInMode, 0}, {NoPassword, kResultPasswordEntry, 0},
        {CheckStateAbove1, kResultNotInReturn, 0}, {CheckState0, kResultCheckClosed, 0},
        {StornoAboveReceipt, kResultStornoTooLarge, 0}}}, 9},
    {kCmdAnnulate, false, {{
        {QuantityZero, kIv, kParamQuantity}, {PriceZero, kUn, kParamPrice},
        {PriceAboveMax, kIv, kParamPrice}, {ModeNotSale, kResultUnsupportedInMode, 0},
        {NoPassword, kResultPasswordEntry, 0}, {CheckState1, kResultCheckOpen, 0},
        {CheckState2, kResultAnnulAndReturn, 0}, {TotalOutOfRange, kResultTotalOverflow, 0},
        {AboveAccumulation, kResultSumBelowAmount, 0}}}, 9},
    {kCmdReturn, false, {{
        {QuantityZero, kIv, kParamQuantity}, {PriceZero, kUn, kParamPrice},
        {PriceAboveMax, kIv, kParamPrice}, {ModeNotSale, kResultUnsupportedInMode, 0},
        {NoPassword, kResultPasswordEntry, 0}, {CheckState1, kResultCheckOpen, 0},
        {CheckState3, kResultAnnulAndReturn, 0}, {TotalOutOfRange, kResultTotalOverflow, 0},
        {AboveAccumulation, kResultSumBelowAmount, 0}}}, 9},
};
// clang-format on

constexpr std::size_t kRegistration = 0, kStorno = 1, kAnnulate = 2, kReturn = 3;

// ---- Values and captions ----------------------------------------------------------------------

struct TCell {
  std::uint8_t Table;
  std::uint16_t Row;
  std::uint8_t Field;
  std::uint8_t Bytes;  // 1: a whole BCD byte; 2: two BCD bytes with 2 decimals
};

// The setter accepts purposes up to 79, but cells are known up to 30. From 31 on, ValueCell raises
// the unsupported error.
constexpr std::int32_t kValuePurposeMax = 30;
constexpr std::int32_t kExchangeSpeedPurpose = 7;

// Finds the register cell behind a value purpose. GetValue and SetValue both go through it, so
// reading and writing address the same place. It throws before anything has been sent.
TCell ValueCell(std::int32_t purpose) {
  // Purposes 0 to 6 are fields 1 to 7 of the single row; purpose 3, for example, is field 4.
  if (purpose >= 0 && purpose <= 6) return {2, 1, static_cast<std::uint8_t>(purpose + 1), 1};
  // Field 8 is skipped, so the offset grows to 2: purpose 7 is field 9 and purpose 10 is field 12.
  if (purpose >= 7 && purpose <= 10) return {2, 1, static_cast<std::uint8_t>(purpose + 2), 1};
  // Purposes 11 and 12 share rows 1 and 2 of table 4 with 13 and 14, which use field 2 and have
  // decimals.
  if (purpose == 11 || purpose == 12) return {4, static_cast<std::uint16_t>(purpose - 10), 1, 1};
  if (purpose == 13 || purpose == 14) return {4, static_cast<std::uint16_t>(purpose - 12), 2, 2};
  // One row per purpose: 15 is row 1 and 30 is row 16.
  if (purpose >= 15 && purpose <= kValuePurposeMax)
    return {8, static_cast<std::uint16_t>(purpose - 14), 1, 2};
  throw EErrorDrv(kResultUnsupported, kParamValuePurpose);
}

// IntProtocol of a write of the register's exchange speed code: the driver's
// index of that speed.
std::int32_t SpeedIndex(std::int64_t code) {
  // Codes without a case of their own, 0 and 3 among them, give index 5.
  switch (code) {
    case 1:
      return 3;
    case 2:
      return 4;
    case 4:
      return 7;
    default:
      return 5;
  }
}

// Captions 0 to 5 are text and 6 to 35 are numbers. The setter lets 36 to 118 through as well, and
// GetCaption and SetCaption refuse those.
constexpr std::int32_t kTextCaptionLast = 5;
constexpr std::int32_t kNumberCaptionFirst = 6;
constexpr std::int32_t kNumberCaptionLast = 35;
constexpr std::uint8_t kTextCaptionTable = 6;
constexpr std::uint8_t kNumberCaptionTable = 3;
constexpr std::size_t kNumberCaptionBytes = 4;

// The first row of table 6 that holds a text caption, and the highest text
// caption the model has (its table 6 holds the rows from there on).
struct TCaptionRows {
  std::int32_t Offset;
  std::int32_t LastPurpose;
};

// The row of a caption is its purpose plus Offset. On model 12, captions 0 to 5 lie in rows 4 to
// 9; on model 11, captions 0 and 1 lie in rows 5 and 6; other models without a case start at row
// 1.
TCaptionRows CaptionRowsOf(std::int32_t model) {
  switch (model) {
    case 9:
    case 13:
      return {3, 3};
    case 11:
      return {5, 1};
    case 12:
      return {4, kTextCaptionLast};
    default:
      return {1, kTextCaptionLast};
  }
}

// ---- The customer display -------------------------------------------------------------------

constexpr std::uint8_t kSegmentsOfDigit[10] = {0x5F, 0x06, 0x3B, 0x2F, 0x66,
                                               0x6D, 0x7D, 0x07, 0x7F, 0x6F};
// None of the digit patterns uses this bit, so adding it to a digit is the same as setting it and
// cannot carry.
constexpr std::uint8_t kPointSegment = 0x80;
// The display's line bit of each bit of a segment pattern, bit 0 first.
constexpr std::uint8_t kDisplayBits[8] = {0x02, 0x01, 0x20, 0x10, 0x08, 0x80, 0x04, 0x40};
// Ten digits and a point, the longest text the widest display in DisplayPositions can show.
constexpr std::size_t kDisplayTextMax = 11;

// Moves each set bit of the pattern to its place in the display byte. The eight targets are
// different bits, so no two segments collapse into one. Pattern 0x06 has bits 1 and 2, which
// become 0x01 and 0x20, so the result is 0x21.
std::uint8_t DisplayByte(std::uint32_t pattern) {
  std::uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit)
    if ((pattern >> bit) & 1) out = static_cast<std::uint8_t>(out | kDisplayBits[bit]);
  return out;
}

}  // namespace

// The set given with a row names the states in which the operation may run: EndAdd needs ssAdding,
// while GetRecord runs when idle or reporting. SetDate and SetTime add NoIdentify, so no
// identification precedes them.
std::span<const TOverride> TInternalOrnik_1_x::Overrides() noexcept {
  using C = TInternalOrnik_1_x;
  // Holds one member, bit 0. It is not the same as the empty set {} given for Beep or GetSumm.
  const TSequenceSet idle{ssIdle};
  // Static, because the function returns a view: the rows are built on the first call and outlive
  // every driver object that was given them.
  static const TOverride rows[] = {
#define QUILLON_ORNIK1_SETTER_ROW(Name, Check) OverrideSetterCheck<TSlot::Set_##Name>(Check),
      QUILLON_ORNIK1_SETTER_CHECKS(QUILLON_ORNIK1_SETTER_ROW)
#undef QUILLON_ORNIK1_SETTER_ROW
          OverrideSetter<TSlot::Set_ReportType, &C::Set_ReportType>(),
      OverrideOperation<TSlot::Annulate, &C::Annulate>(idle),
      OverrideOperation<TSlot::Beep, &C::Beep>({}),
      OverrideOperation<TSlot::BeginAdd, &C::BeginAdd>(idle),
      OverrideOperation<TSlot::BeginReport, &C::BeginReport>(idle),
      OverrideOperation<TSlot::CancelCheck, &C::CancelCheck>(idle),
      OverrideOperation<TSlot::CashIncome, &C::CashIncome>(idle),
      OverrideOperation<TSlot::CashOutcome, &C::CashOutcome>(idle),
      OverrideOperationUnchecked<TSlot::ClearOutput, &C::ClearOutput>(),
      OverrideOperation<TSlot::CloseCheck, &C::CloseCheck>(idle),
      OverrideOperation<TSlot::Delivery, &C::Delivery>(idle),
      OverrideOperation<TSlot::DisplayDraw, &C::DisplayDraw>(idle),
      OverrideOperation<TSlot::DisplayWrite, &C::DisplayWrite>(idle),
      OverrideOperation<TSlot::EndAdd, &C::EndAdd>({ssAdding}),
      OverrideOperation<TSlot::EndReport, &C::EndReport>({ssReporting}),
      OverrideOperation<TSlot::GetCaption, &C::GetCaption>(idle),
      OverrideOperation<TSlot::GetDeviceMetrics, &C::GetDeviceMetrics>({}),
      OverrideOperation<TSlot::GetLastError, &C::GetLastError>({}),
      OverrideOperation<TSlot::GetRecord, &C::GetRecord>({ssIdle, ssReporting}),
      OverrideOperation<TSlot::GetSettings, &C::GetSettings>(idle),
      OverrideOperationUnchecked<TSlot::GetStatus, &C::GetStatus>(),
      OverrideOperation<TSlot::GetSumm, &C::GetSumm>({}),
      OverrideOperation<TSlot::GetValue, &C::GetValue>(idle),
      OverrideOperation<TSlot::LockKeyboard, &C::LockKeyboard>(idle),
      OverrideOperation<TSlot::PercentsCharge, &C::PercentsCharge>(idle),
      OverrideOperation<TSlot::PercentsDiscount, &C::PercentsDiscount>(idle),
      OverrideOperation<TSlot::PrintHeader, &C::PrintHeader>(idle),
      OverrideOperation<TSlot::PrintString, &C::PrintString>(idle),
      OverrideOperation<TSlot::Registration, &C::Registration>(idle),
      OverrideOperation<TSlot::Report, &C::Report>(idle),
      OverrideOperation<TSlot::ResetMode, &C::ResetMode>(idle),
      OverrideOperation<TSlot::Return, &C::Return>(idle),
      OverrideOperation<TSlot::SetCaption, &C::SetCaption>(idle),
      OverrideOperation<TSlot::SetDate, &C::SetDate>({ssIdle, NoIdentify}),
      OverrideOperation<TSlot::SetMode, &C::SetMode>(idle),
      OverrideOperation<TSlot::SetRecord, &C::SetRecord>({ssIdle, ssAdding}),
      OverrideOperation<TSlot::SetSettings, &C::SetSettings>(idle),
      OverrideOperation<TSlot::SetTime, &C::SetTime>({ssIdle, NoIdentify}),
      OverrideOperation<TSlot::SetValue, &C::SetValue>(idle),
      OverrideOperation<TSlot::Storno, &C::Storno>(idle),
      OverrideOperation<TSlot::SubResult, &C::SubResult>(idle),
      OverrideOperation<TSlot::UnlockKeyboard, &C::UnlockKeyboard>(idle),
  };
  return rows;
}

TInternalOrnik_1_x::TInternalOrnik_1_x(TProperty& properties, TLocalServer* link)
    : TInternal(properties, Overrides(), link) {}

TInternalOrnik_1_x::~TInternalOrnik_1_x() { ClearCaches(); }

// The accepted values 0, 1, 2 and 16 have a gap that a single IntRange cannot express, so this
// setter is written out instead of standing in the check list.
void TInternalOrnik_1_x::Set_ReportType(std::int32_t value) {
  if (!((value >= 0 && value <= 2) || value == 16))
    throw EErrorDrv(kResultInvalidValue, kParamReportType);
  Properties.ReportType = value;
}

// ---- Exchange -------------------------------------------------------------------------------

std::vector<TTechSecretRange> TInternalOrnik_1_x::CommandSecrets(ConstField command) {
  std::vector<TTechSecretRange> secrets;
  // What follows the command code and the mode byte is the password, and its place is reported to
  // ServerExchange. SetMode's six-byte command gives offset 2 and count 4. The size test also
  // keeps the unsigned subtraction from wrapping.
  if (command.size() > 2 && command[0] == kCmdEnterMode)
    secrets.push_back(Range(2, command.size() - 2));
  return secrets;
}

// Sends the first length bytes of SendBuffer and turns an error byte in the answer into
// EErrorHard. Callers that return normally can go straight to decoding the answer.
void TInternalOrnik_1_x::Exchange(std::int32_t length, bool waitResponse,
                                  std::int32_t intProtocol) {
  // A negative length counts as 0, since the conversion to an unsigned size would otherwise give a
  // huge number.
  const auto n = static_cast<std::size_t>(std::max<std::int32_t>(length, 0));
  const std::span<std::uint8_t> payload = SendWithPrefix(0, n);
  ServerExchange(payload, waitResponse, intProtocol, CommandSecrets(payload));
  const std::uint8_t code = n > 0 ? SendBuffer[0] : 0;
  // Byte 1 of these answers is not an error code. GetLastError and QueryMode read it as the result
  // of kCmdMode, and testing it here would make an exception of that data. Beep does not wait for
  // an answer at all.
  if (code == kCmdMode || code == kCmdBeep || code == kCmdDeviceType) return;
  // Without the mark in front, or with fewer than two bytes, there is no error byte to look at.
  if (ReplyLength < 2 || ReplyBuffer[0] != kAnswerMark) return;
  // The exception object is built first because it translates the register's byte into a driver
  // code; it is thrown only if that code is not kResultOk.
  EErrorHard error(OrnikDeviceErrorMap(), ReplyBuffer[1]);
  if (error.Code() != kResultOk) throw error;
}

void TInternalOrnik_1_x::SendCode(std::uint8_t code) {
  SendBuffer[0] = code;
  Send(1);
}

// Leaves the cell's content in the answer from byte kCellDataAt on, for CellBytes or ReplyField to
// pick up.
void TInternalOrnik_1_x::ReadCell(std::int32_t table, std::int32_t row, std::int32_t field) {
  PutOrnikCellAddress(SendBuffer, kCmdReadField, table, row, field);
  Send(static_cast<std::int32_t>(kOrnikCellHeader));
}

// Sends the cell address followed by the data. SetValue is the one caller here that passes an
// intProtocol, for the exchange speed cell.
void TInternalOrnik_1_x::WriteCell(std::int32_t table, std::int32_t row, std::int32_t field,
                                   ConstField data, std::int32_t intProtocol) {
  // Checked before the copy, as the data has to fit into SendBuffer behind the address.
  if (data.size() > SendBuffer.size() - kOrnikCellHeader) throw EErrorDrv(kResultBadDeviceData);
  // The data may live in ReplyBuffer: copy first.
  std::copy(data.begin(), data.end(), SendBuffer.begin() + kOrnikCellHeader);
  PutOrnikCellAddress(SendBuffer, kCmdWriteField, table, row, field);
  Exchange(static_cast<std::int32_t>(kOrnikCellHeader + data.size()), true, intProtocol);
}

// The cell's content without the mark and the error byte. Its size is the cell's width, which
// SetSettings relies on. An answer of exactly two bytes gives an empty result, and a shorter one
// raises the bad data error.
ConstField TInternalOrnik_1_x::CellBytes() const {
  const auto length = static_cast<std::size_t>(std::max<std::int32_t>(ReplyLength, 0));
  if (length < kCellDataAt) throw EErrorDrv(kResultBadDeviceData);
  return ReplyField(kCellDataAt, length - kCellDataAt);
}

// ---- Identification and status --------------------------------------------------------------

void TInternalOrnik_1_x::Identify() {
  SendCode(kCmdStatus);
  const ConstField s = ReplyField(0, kStatusLength);
  // The model is two BCD digits, so a byte 0x13 means model 13, the number the model switches
  // compare with.
  const std::int32_t model = BcdValue(s.subspan(14, 1));
  const std::int32_t session = BcdValue(s.subspan(21, 2));
  // The sense is inverted: zero in this byte means that the password has been entered.
  const bool passwordEntered = BcdValue(s.subspan(18, 1)) == 0;
  // Four BCD bytes with two decimals: 00 01 23 45 is 123.45.
  const double receiptSum = BcdToFloat(s.subspan(24, 4), 2);
  // Everything is decoded: the state changes only now.
  Model = model;
  // The two bytes are characters already and are put around a point: '2' and '4' give "2.4".
  ROMVersion = AnsiString{static_cast<char>(s[15]), '.', static_cast<char>(s[16])};
  PointPosition = s[28];
  // The mode is in the low four bits; a byte 0x21 is mode 1.
  LastMode = s[17] & 0x0F;
  LastSession = session;
  LastCheckState = s[23];
  LastPasswordEntered = passwordEntered;
  LastErrorByte = s[29];
  LastReceiptSum = receiptSum;
  LastSlot = 1;
  TInternal::Identify();
}

// Runs Identify itself and then decodes further fields from the same answer. Nothing may be sent
// between the two, or ReplyField would no longer hold the status.
void TInternalOrnik_1_x::GetStatus() {
  Identify();
  const ConstField s = ReplyField(0, kStatusLength);
  const std::int32_t operatorNumber = BcdValue(s.subspan(1, 1));
  const std::int32_t logicalNumber = BcdValue(s.subspan(2, 1));
  const std::int32_t year = TwoDigitsToYear(BcdValue(s.subspan(3, 1)));
  const std::int32_t month = BcdValue(s.subspan(4, 1));
  const std::int32_t day = BcdValue(s.subspan(5, 1));
  const std::int32_t hour = BcdValue(s.subspan(6, 1));
  const std::int32_t minute = BcdValue(s.subspan(7, 1));
  std::int32_t second = BcdValue(s.subspan(8, 1));
  // Just the seconds are corrected; hour and minute go to the bag as decoded.
  if (second > 59) second = 0;
  // A high half-byte of 0xF is not a decimal digit and stands for a number that is not available,
  // shown as eight question marks. Otherwise four BCD bytes give eight digits, leading zeros
  // included.
  const AnsiString serial =
      (s[10] >> 4) == 0x0F ? AnsiString(8, '?') : BcdToDigitText(s.subspan(10, 4));
  const std::int32_t checkNumber = BcdValue(s.subspan(19, 2));

  // The bag is written after all decoding is done, so an exception above leaves the earlier values
  // complete.
  TProperty& p = Properties;
  p.Operator = operatorNumber;
  p.LogicalNumber = logicalNumber;
  p.Year = year;
  p.Month = month;
  p.Day = day;
  p.Hour = hour;
  p.Minute = minute;
  p.Second = second;
  p.Fiscal = (s[9] & 0x01) != 0;
  p.SerialNumber = serial;
  p.Mode = LastMode;
  p.PasswordEntered = LastPasswordEntered;
  p.Session = LastSession;
  p.CheckState = LastCheckState;
  p.Summ = LastReceiptSum;
  p.SlotNumber = LastSlot;
  p.ECRError = LastErrorByte;
  p.CheckNumber = checkNumber;
  // From here on the values are not taken from the answer. The fixed ones replace whatever an
  // earlier reading left in the bag.
  p.AdvancedMode = 0;
  p.SessionOpened = false;
  p.DrawerOpened = false;
  p.CheckPaperPresent = 0;
  p.ControlPaperPresent = 0;
  p.CoverOpened = 0;
}

void TInternalOrnik_1_x::GetDeviceMetrics() {
  SendCode(kCmdDeviceType);
  StoreOrnikDeviceMetrics(ReplyField(0, static_cast<std::size_t>(ReplyLength)), Properties);
}

// Uses the mode command, whose byte 1 is the error number here. It lands in the bag and raises no
// exception, because Exchange leaves this command's answer alone.
void TInternalOrnik_1_x::GetLastError() {
  SendCode(kCmdMode);
  Properties.ECRError = ReplyByte(1);
}

// The same request as GetLastError, but the byte is returned and the bag stays as it was.
std::uint32_t TInternalOrnik_1_x::QueryMode() {
  SendCode(kCmdMode);
  return ReplyByte(1);
}

// Seven BCD bytes, fourteen digits with two decimals. ItemOperation also calls this through its
// slot and then compares with the Summ stored here.
void TInternalOrnik_1_x::GetSumm() {
  SendCode(kCmdSumm);
  Properties.Summ = BcdToFloat(ReplyField(1, 7), 2);
}

// ---- Simple commands ------------------------------------------------------------------------

void TInternalOrnik_1_x::Beep() {
  // Depends on the model from the last identification; nothing is sent for these four.
  if (Model == 2 || Model == 3 || Model == 12 || Model == 13) throw EErrorDrv(kResultUnsupported);
  SendBuffer[0] = kCmdBeep;
  // Goes to Exchange directly to pass false for waitResponse.
  Exchange(1, false, 0);
}

void TInternalOrnik_1_x::LockKeyboard() {
  // Locking and unlocking share one command; the second byte is 1 to lock and 0 to unlock.
  SendBuffer[0] = kCmdKeyboard;
  SendBuffer[1] = 1;
  Send(2);
}

void TInternalOrnik_1_x::UnlockKeyboard() {
  SendBuffer[0] = kCmdKeyboard;
  SendBuffer[1] = 0;
  Send(2);
}

void TInternalOrnik_1_x::CancelCheck() { SendCode(kCmdCancelCheck); }
void TInternalOrnik_1_x::PrintHeader() { SendCode(kCmdPrintHeader); }
void TInternalOrnik_1_x::ResetMode() { SendCode(kCmdLeaveMode); }
void TInternalOrnik_1_x::SubResult() { SendCode(kCmdSubResult); }

// EncodeDeviceText returns how many bytes it wrote behind the command code, so the command is no
// longer than the text requires.
void TInternalOrnik_1_x::PrintLine(const AnsiString& text) {
  SendBuffer[0] = kCmdPrintLine;
  const int n = EncodeDeviceText(text, SendBuffer.subspan(1), CharLineLength, TCharSet());
  Send(1 + n);
}

void TInternalOrnik_1_x::PrintString() {
  const AnsiString& caption = Properties.Caption;
  // Text too long for the line is refused, not cut. The comparison is made in 64 bits because
  // CharLineLength is signed and size() is not.
  if (static_cast<std::int64_t>(caption.size()) > CharLineLength)
    throw EErrorDrv(kResultInvalidValue, kParamCaption);
  PrintLine(caption);
}

// ---- Receipts -------------------------------------------------------------------------------

namespace {
// Percents as two BCD bytes with 2 decimals; above 99.99 they would go out
// as 0 %.
void PutPercents(double percents, Field field) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(percents >= 0 && percents <= kPercentsMax))
    throw EErrorDrv(kResultInvalidValue, kParamPercents);
  FloatToBcd(percents, 2, field);
}

// The lower limit is the caller's choice: cash operations accept 0, while Delivery starts at 0.01.
void PutSumm(double summ, double low, double high, Field field) {
  if (!CheckFloatValue(summ, low, high, 2)) throw EErrorDrv(kResultInvalidValue, kParamSumm);
  FloatToBcd(summ, 2, field);
}
}  // namespace

void TInternalOrnik_1_x::PercentsDiscount() {
  // The value is checked before anything is sent. 12.5 % goes out as the bytes 12 50.
  PutPercents(Properties.Percents, SendBuffer.subspan(1, 2));
  SendBuffer[0] = kCmdDiscount;
  Send(3);
}

void TInternalOrnik_1_x::PercentsCharge() {
  PutPercents(Properties.Percents, SendBuffer.subspan(1, 2));
  SendBuffer[0] = kCmdCharge;
  Send(3);
}

void TInternalOrnik_1_x::CashIncome() {
  // The sum lies behind the command code in bytes 1 to 4; 150.00 becomes 00 01 50 00.
  PutSumm(Properties.Summ, 0, kSummMax, SendBuffer.subspan(1, kSummBytes));
  SendBuffer[0] = kCmdCashIncome;
  Send(1 + static_cast<std::int32_t>(kSummBytes));
}

void TInternalOrnik_1_x::CashOutcome() {
  PutSumm(Properties.Summ, 0, kSummMax, SendBuffer.subspan(1, kSummBytes));
  SendBuffer[0] = kCmdCashOutcome;
  Send(1 + static_cast<std::int32_t>(kSummBytes));
}

void TInternalOrnik_1_x::CloseCheck() {
  // Maps TypeClose 0, 1 and 2 to the register's 1, 2 and 6. The test of the range must come first,
  // since the value is used as an index.
  static constexpr std::uint8_t kCloseTypes[] = {1, 2, 6};
  const std::int32_t type = Properties.TypeClose;
  if (type < 0 || type > 2) throw EErrorDrv(kResultInvalidValue, kParamTypeClose);
  SendBuffer[0] = kCmdCloseCheck;
  SendBuffer[1] = kCloseTypes[type];
  // These bytes are the sum field that Delivery fills. They have to be cleared, because SendBuffer
  // still holds the previous command.
  std::fill_n(SendBuffer.begin() + 2, 4, 0);
  Send(6);
}

void TInternalOrnik_1_x::Delivery() {
  // Closes the receipt with type 1, as CloseCheck does for TypeClose 0, but with a sum that is not
  // zero.
  PutSumm(Properties.Summ, 0.01, kDeliveryMax, SendBuffer.subspan(2, kSummBytes));
  SendBuffer[0] = kCmdCloseCheck;
  SendBuffer[1] = 1;
  Send(2 + static_cast<std::int32_t>(kSummBytes));
}

// Shared by Registration, Storno, Annulate and Return, which differ only in their table row. All
// checks, including the name's length, come before the first printed line, so a refused item
// leaves nothing on the receipt. The mode and receipt checks use the state from the last
// identification.
void TInternalOrnik_1_x::ItemOperation(std::size_t operation) {
  const TItemOperation& op = kItemOperations[operation];
  const TProperty& p = Properties;
  const double amount = p.Price * p.Quantity;
  for (const TItemStep& step : std::span(op.Steps).first(op.StepCount)) {
    bool fails = false;
    switch (step.Check) {
      case QuantityZero:
        fails = p.Quantity == 0;
        break;
      case DepartmentAbove16:
        // Catches negative departments too, although the step is named after the upper limit.
        fails = p.Department > kDepartmentMax || p.Department < 0;
        break;
      case PriceZero:
        fails = p.Price == 0;
        break;
      case PriceAboveMax:
        fails = !(p.Price >= 0 && p.Price <= kPriceMax);
        break;
      case ModeNotSale:
        // Items are accepted in mode 1 only; SetMode and Identify keep LastMode up to date.
        fails = LastMode != 1;
        break;
      case NoPassword:
        fails = !LastPasswordEntered;
        break;
      case CheckState0:
        fails = LastCheckState == 0;
        break;
      case CheckState1:
        fails = LastCheckState == 1;
        break;
      case CheckState2:
        fails = LastCheckState == 2;
        break;
      case CheckState3:
        fails = LastCheckState == 3;
        break;
      case CheckStateAbove1:
        fails = LastCheckState > 1;
        break;
      case TotalOutOfRange:
        // With 50000.00 already on the receipt, an item of 60000.00 makes 110000.00 and is
        // refused.
        fails = !CheckFloatValue(amount + LastReceiptSum, 0, kSummMax, 2);
        break;
      case StornoAboveReceipt:
        // A correction may take away at most what the receipt holds: with a sum of 100.00, an
        // amount of 120.00 fails.
        fails = !CheckFloatValue(amount, 0, LastReceiptSum, 2);
        break;
      case AboveAccumulation:
        // This exchange replaces Summ in the bag, and p refers to that bag, so the next line sees
        // the new sum. It is the last step in both lists that contain it, so earlier failures
        // spare the request. The request is made even with EnableCheckSumm off; then just the
        // comparison is ignored.
        Call(TSlot::GetSumm);
        fails = !CheckFloatValue(amount + LastReceiptSum, 0, p.Summ, 2) && p.EnableCheckSumm;
        break;
    }
    if (fails) throw EErrorDrv(step.Code, step.ParamCode);
  }
  // The quantity (setter: at most 3 decimals) and the price fit their
  // fields now; the name line must fit the print line.
  std::array<std::uint8_t, 9> item{};
  // Built outside SendBuffer, because PrintLine below writes its own command there. A price of
  // 12.50 and a quantity of 1.5 become 00 00 12 50 and 00 00 15 00.
  item[0] = op.Command;
  FloatToBcd(p.Price, 2, Field(item).subspan(1, 4));
  FloatToBcd(p.Quantity, 3, Field(item).subspan(5, 4));
  const AnsiString name = p.Name;
  if (static_cast<std::int64_t>(name.size()) > CharLineLength)
    throw EErrorDrv(kResultInvalidValue, kParamName);
  std::uint8_t department = 0;
  // Department 0 goes out as 1.
  if (op.WithDepartment) department = BcdByte(std::max<std::int32_t>(p.Department, 1));

  if (!name.empty()) PrintLine(name);
  std::copy(item.begin(), item.end(), SendBuffer.begin());
  std::int32_t length = static_cast<std::int32_t>(item.size());
  // Ten bytes with a department, nine without; Annulate and Return use the short form.
  if (op.WithDepartment) SendBuffer[length++] = department;
  Send(length);
}

void TInternalOrnik_1_x::Registration() { ItemOperation(kRegistration); }
void TInternalOrnik_1_x::Storno() { ItemOperation(kStorno); }
void TInternalOrnik_1_x::Annulate() { ItemOperation(kAnnulate); }
void TInternalOrnik_1_x::Return() { ItemOperation(kReturn); }

void TInternalOrnik_1_x::Report() {
  const std::int32_t type = Properties.ReportType;
  if (type < 0 || type > kReportTypeMax) throw EErrorDrv(kResultInvalidValue, kParamReportType);
  if (type > 2) throw EErrorDrv(kResultUnsupported);
  // Types 1 and 2 both send the Z report command.
  SendCode(type == 0 ? kCmdXReport : kCmdZReport);
  // The register's state after the report; nothing follows from it.
  QueryMode();
}

void TInternalOrnik_1_x::SetMode() {
  const std::int32_t mode = Properties.Mode;
  if (mode != 0 && mode != 1 && mode != 3 && mode != 4)
    throw EErrorDrv(kResultInvalidValue, kParamMode);
  const AnsiString password = Properties.Password;
  // Checked before the current mode is left, so a malformed password does not cost the register
  // its mode. Mode 0 needs no password.
  if (mode != 0) CheckValue(DigitText(2 * kModePasswordBytes, kParamPassword), password);
  // The register always leaves its mode first, even if the same one is asked for again. For mode 0
  // that is the whole job.
  SendCode(kCmdLeaveMode);
  if (mode != 0) {
    SendBuffer[0] = kCmdEnterMode;
    SendBuffer[1] = static_cast<std::uint8_t>(mode);
    DecimalTextToBcd(password, SendBuffer.subspan(2, kModePasswordBytes));
    Send(2 + static_cast<std::int32_t>(kModePasswordBytes));
  }
  // Set only once the commands have gone through; an exception on the way keeps the old value.
  LastMode = mode;
}

void TInternalOrnik_1_x::SetDate() {
  const TProperty& p = Properties;
  const std::int32_t year = p.Year >= 2000 && p.Year <= 2097 ? p.Year - 2000 : p.Year % 100;
  // The order on the wire is day, month, year: day 5, month 3, year 2024 goes out as 0x05 0x03
  // 0x24.
  const std::array<std::uint8_t, 4> command = {kCmdSetDate, BcdByte(p.Day), BcdByte(p.Month),
                                               BcdByte(year)};
  std::copy(command.begin(), command.end(), SendBuffer.begin());
  Send(4);
}

void TInternalOrnik_1_x::SetTime() {
  const TProperty& p = Properties;
  const std::array<std::uint8_t, 4> command = {kCmdSetTime, BcdByte(p.Hour), BcdByte(p.Minute),
                                               BcdByte(p.Second)};
  std::copy(command.begin(), command.end(), SendBuffer.begin());
  Send(4);
}

// ---- Values, captions, settings -------------------------------------------------------------

void TInternalOrnik_1_x::GetValue() {
  const TCell cell = ValueCell(Properties.ValuePurpose);
  ReadCell(cell.Table, cell.Row, cell.Field);
  const ConstField f = ReplyField(kCellDataAt, cell.Bytes);
  double value = static_cast<double>(BcdToInt(f.first(1)));
  if (cell.Bytes == 2) {
    // The second byte is split by hand, so its two digits are tested by hand.
    if ((f[1] >> 4) > 9 || (f[1] & 0x0F) > 9) throw EErrorDrv(kResultBadDeviceData);
    // The first byte is the whole part and the second the decimals: 0x12 0x34 reads as 12.34.
    value += (f[1] >> 4) * 0.1 + (f[1] & 0x0F) * 0.01;
  }
  Properties.Value = value;
}

void TInternalOrnik_1_x::SetValue() {
  const std::int32_t purpose = Properties.ValuePurpose;
  const TCell cell = ValueCell(purpose);
  const double value = Properties.Value;
  // The largest values that two or four decimal digits can hold.
  const double high = cell.Bytes == 1 ? 99 : 99.99;
  if (!(value >= 0 && value <= high)) throw EErrorDrv(kResultInvalidValue, kParamValue);
  std::array<std::uint8_t, 2> data{};
  std::int64_t v = 0;
  if (cell.Bytes == 1) {
    // A cell without decimals gets the nearest whole number: 17.6 is written as 0x18.
    v = std::llround(value);
    data[0] = BcdByte(v);
  } else {
    // Scaled and rounded before it is split, so 12.34 gives exactly 1234 even if the product is
    // slightly off, and the bytes are 0x12 and 0x34.
    v = std::llround(value * 100);
    data[0] = BcdByte(v / 100);
    data[1] = BcdByte(v % 100);
  }
  // A new speed code also changes how the driver must talk to the register, so its index goes
  // along with this write: code 2 gives 4. Other cells pass 0.
  const std::int32_t intProtocol = purpose == kExchangeSpeedPurpose ? SpeedIndex(v) : 0;
  WriteCell(cell.Table, cell.Row, cell.Field, ConstField(data).first(cell.Bytes), intProtocol);
}

std::int32_t TInternalOrnik_1_x::CaptionRow(std::int32_t purpose) const {
  return purpose + CaptionRowsOf(Model).Offset;
}

void TInternalOrnik_1_x::GetCaption() {
  const std::int32_t purpose = Properties.CaptionPurpose;
  AnsiString text;
  if (purpose >= 0 && purpose <= kTextCaptionLast) {
    ReadCell(kTextCaptionTable, CaptionRow(purpose), 1);
    const ConstField f = CellBytes();
    DecodeDeviceText(text, f, static_cast<int>(f.size()), TCharSet());
  } else if (purpose >= kNumberCaptionFirst && purpose <= kNumberCaptionLast) {
    // Number captions start at row 1: purpose 6 is row 1 and purpose 35 is row 30.
    ReadCell(kNumberCaptionTable, purpose - kTextCaptionLast, 1);
    text = BcdToDigitText(ReplyField(kCellDataAt, kNumberCaptionBytes));
  } else {
    throw EErrorDrv(kResultInvalidValue, kParamCaptionPurpose);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  Properties.Caption = text;
}

void TInternalOrnik_1_x::SetCaption() {
  const std::int32_t purpose = Properties.CaptionPurpose;
  const AnsiString& caption = Properties.Caption;
  if (purpose >= 0 && purpose <= kTextCaptionLast) {
    if (purpose > CaptionRowsOf(Model).LastPurpose)
      throw EErrorDrv(kResultUnsupported, kParamCaptionPurpose);
    if (static_cast<std::int64_t>(caption.size()) > CharLineLength)
      throw EErrorDrv(kResultInvalidValue, kParamCaption);
    // Sized to the full print line, so a short caption still writes the whole width of the cell.
    // The max guards against a negative line length.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max(CharLineLength, 0)));
    EncodeDeviceText(caption, data, CharLineLength, TCharSet());
    WriteCell(kTextCaptionTable, CaptionRow(purpose), 1, data);
  } else if (purpose >= kNumberCaptionFirst && purpose <= kNumberCaptionLast) {
    // At most eight digits, the capacity of four BCD bytes. An empty caption passes both tests.
    if (caption.size() > 2 * kNumberCaptionBytes || !AllDigits(caption))
      throw EErrorDrv(kResultInvalidValue, kParamCaption);
    std::array<std::uint8_t, kNumberCaptionBytes> data{};
    DecimalTextToBcd(caption, data);
    WriteCell(kNumberCaptionTable, purpose - kTextCaptionLast, 1, data);
  } else {
    throw EErrorDrv(kResultInvalidValue, kParamCaptionPurpose);
  }
}

void TInternalOrnik_1_x::GetSettings() {
  const std::int32_t type = Properties.FieldType;
  if (type < 0 || type > 2) throw EErrorDrv(kResultInvalidValue, kParamFieldType);
  ReadCell(Properties.Table, Properties.Row, Properties.Field);
  const ConstField f = CellBytes();
  AnsiString text;
  switch (type) {
    case 0:
      text = BcdToDigitText(f);
      break;
    case 1:
      DecodeDeviceText(text, f, static_cast<int>(f.size()), TCharSet());
      break;
    default:
      // Three decimal digits per byte, so a byte 7 becomes "007". The fixed width lets SetSettings
      // cut the text into bytes again.
      for (std::uint8_t b : f) {
        text += static_cast<char>('0' + b / 100);
        text += static_cast<char>('0' + b / 10 % 10);
        text += static_cast<char>('0' + b % 10);
      }
      break;
  }
  Properties.Caption = text;
}

void TInternalOrnik_1_x::SetSettings() {
  const std::int32_t type = Properties.FieldType;
  if (type < 0 || type > 2) throw EErrorDrv(kResultInvalidValue, kParamFieldType);
  // Reads the cell before writing, to learn its width from the length of the answer; its old
  // content is not used.
  ReadCell(Properties.Table, Properties.Row, Properties.Field);
  const std::size_t n = CellBytes().size();
  if (n == 0) throw EErrorDrv(kResultBadDeviceData);
  const AnsiString& caption = Properties.Caption;
  std::vector<std::uint8_t> data(n);
  // Characters per byte by field type: two BCD digits, one text character, or three decimal
  // digits.
  const std::size_t digitsPerByte = type == 0 ? 2 : type == 1 ? 1 : 3;
  if (caption.size() > digitsPerByte * n) throw EErrorDrv(kResultUnsupported, kParamCaption);
  if (type == 1) {
    EncodeDeviceText(caption, data, static_cast<int>(n), TCharSet());
  } else {
    // Numbers are filled up with zeros on the left. For a two-byte cell of type 0, "123" becomes
    // "0123" and is written as 0x01 0x23.
    const AnsiString digits = AnsiString(digitsPerByte * n - caption.size(), '0') + caption;
    if (!AllDigits(digits)) throw EErrorDrv(kResultInvalidValue, kParamCaption);
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view group =
          std::string_view(digits).substr(i * digitsPerByte, digitsPerByte);
      int v = 0;
      for (char c : group) v = v * 10 + (c - '0');
      if (type == 0) v = (group[0] - '0') << 4 | (group[1] - '0');
      // Three digits can reach 999, but a byte ends at 255. Type 0 stays below that, at 0x99 or
      // less.
      if (v > 255) throw EErrorDrv(kResultInvalidValue, kParamCaption);
      data[i] = static_cast<std::uint8_t>(v);
    }
  }
  WriteCell(Properties.Table, Properties.Row, Properties.Field, data);
}

// ---- The customer display -------------------------------------------------------------------

std::int32_t TInternalOrnik_1_x::DisplayPositions() const {
  // The number of digit positions by model. DisplayDraw's ten-byte array depends on 10 being the
  // largest result.
  switch (Model) {
    case 0:
    case 4:
      return 8;
    case 1:
    case 5:
    case 6:
    case 9:
      return 10;
    default:
      throw EErrorDrv(kResultUnsupported);
  }
}

void TInternalOrnik_1_x::DisplayDraw() {
  const auto d = static_cast<std::size_t>(DisplayPositions());
  const AnsiString& caption = Properties.Caption;
  if (caption.size() > 3 * d) throw EErrorDrv(kResultInvalidValue, kParamCaption);
  // The caption holds three decimal digits per position. Short input is filled with zeros on the
  // left, so it lands at the right end: "6" on eight positions sets just the last one.
  const AnsiString digits = AnsiString(3 * d - caption.size(), '0') + caption;
  if (!AllDigits(digits)) throw EErrorDrv(kResultInvalidValue, kParamCaption);
  std::array<std::uint8_t, 10> bytes{};
  for (std::size_t i = 0; i < d; ++i) {
    const int v =
        (digits[3 * i] - '0') * 100 + (digits[3 * i + 1] - '0') * 10 + (digits[3 * i + 2] - '0');
    if (v > 255) throw EErrorDrv(kResultInvalidValue, kParamCaption);
    bytes[i] = DisplayByte(static_cast<std::uint32_t>(v));
  }
  SendBuffer[0] = kCmdDisplay;
  std::copy_n(bytes.begin(), d, SendBuffer.begin() + 1);
  Send(static_cast<std::int32_t>(d + 1));
}

void TInternalOrnik_1_x::DisplayWrite() {
  // A copy, not a reference, as the caption in the bag is overwritten further down and restored
  // from here.
  const AnsiString text = Properties.Caption;
  const auto points = static_cast<std::size_t>(std::count(text.begin(), text.end(), '.'));
  const bool valid = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == ' ' || c == '.';
  });
  const bool startsWithPoint = !text.empty() && text.front() == '.';
  // Eleven characters are possible only if one of them is a point that does not lead the text.
  // This general test raises the invalid value error before the model is looked at.
  if (text.size() > kDisplayTextMax || !valid || points > 1 ||
      (text.size() == kDisplayTextMax && (startsWithPoint || points == 0)))
    throw EErrorDrv(kResultInvalidValue, kParamCaption);
  const auto d = static_cast<std::size_t>(DisplayPositions());
  // The same rule for the actual display: with eight positions, "1234567.8" fits, since the point
  // takes no position of its own.
  if (text.size() > d + 1 || (text.size() == d + 1 && (points == 0 || startsWithPoint)))
    throw EErrorDrv(kResultUnsupported, kParamCaption);

  // Aligns to the right. "12.5" on eight positions gets 8 + 1 - 4 = 5 spaces, which leaves nine
  // characters for eight positions. The tests above keep the subtraction from going below zero.
  const AnsiString padded = AnsiString(d + points - text.size(), ' ') + text;
  std::vector<std::uint32_t> patterns;
  for (char c : padded) {
    if (c == '.') {
      // The point joins the digit before it: '5' is 0x6D, and with the point 0xED. The padding
      // guarantees that a position comes before a leading point.
      if (!patterns.empty()) patterns.back() += kPointSegment;
      continue;
    }
    patterns.push_back(c == ' ' ? 0 : kSegmentsOfDigit[c - '0']);
  }
  AnsiString groups;
  // Writes each pattern as three decimal digits, the form DisplayDraw reads; 0xED becomes "237".
  // The largest, 0x7F + 0x80 = 255, still passes its limit.
  for (std::uint32_t v : patterns) {
    groups += static_cast<char>('0' + v / 100);
    groups += static_cast<char>('0' + v / 10 % 10);
    groups += static_cast<char>('0' + v % 10);
  }
  // DisplayDraw takes its input from the bag, so the caption is replaced for the length of that
  // call. Both ways out, the normal one and the exception, put the caller's text back.
  Properties.Caption = groups;
  try {
    DisplayDraw();
  } catch (...) {
    Properties.Caption = text;
    throw;
  }
  Properties.Caption = text;
}

}  // namespace quillon
