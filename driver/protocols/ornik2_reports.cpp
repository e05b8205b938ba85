// The ORNIK 2.x register outside the receipt: the reports chosen by
// ReportType, the general reset, the clock, fiscalisation and the EKLZ
// journal, register and counter queries, and the small device commands.

#include <array>

#include "driver/protocols/ornik2.h"

namespace quillon {
namespace {

// clang-format off
constexpr std::uint8_t kCmdResetSummary    = 0x77;
constexpr std::uint8_t kCmdSetDate         = 0x64;
constexpr std::uint8_t kCmdSetTime         = 0x4B;
constexpr std::uint8_t kCmdGetRange        = 0x63;
constexpr std::uint8_t kCmdPointPosition   = 0x69;
constexpr std::uint8_t kCmdSerialNumber    = 0x61;
constexpr std::uint8_t kCmdInputRoute      = 0x81;
constexpr std::uint8_t kCmdTestDevice      = 0x6E;
constexpr std::uint8_t kCmdLastSummary     = 0x58;
constexpr std::uint8_t kCmdGetRegister     = 0x91;
constexpr std::uint8_t kCmdUnitVersion     = 0x9D;
constexpr std::uint8_t kCmdEKLZActivate    = 0xA6;
constexpr std::uint8_t kCmdEKLZClose       = 0xA7;
constexpr std::uint8_t kCmdEKLZStatus      = 0xAE;
constexpr std::uint8_t kCmdSound           = 0x88;
constexpr std::uint8_t kCmdOpenDrawer      = 0x80;
constexpr std::uint8_t kCmdAdvancedDrawer  = 0x85;
constexpr std::uint8_t kCmdCut             = 0x75;
constexpr std::uint8_t kCmdKeyboard        = 0x42;
// ShiftClosingReport sends this constant and waits on kShiftEndMode and kShiftReportMode instead
// of reading row 1 of kReportRows, so a change to that row has to be repeated in these constants.
constexpr std::uint8_t kCmdShiftReport     = 0x5A;
// clang-format on

constexpr std::uint8_t kNoByte = 0xFF;

// What follows the command (and its byte) of a report.
enum class TReportData : std::uint8_t {
  kNone,
  kDates,     // Day/Month/Year, EndDay/EndMonth/EndYear
  kSessions,  // Session, EndSession
  kSession,   // Session
  kKPK,       // EKLZKPKNumber
  kRefused,   // no report of this class: -6/-20
  kShift,     // the shift-closing report, waited for its own way
};

// Type 26, for example, gives the command 0xAC, the byte 0 and two dates of three BCD bytes, eight
// bytes in all; the driver then waits while the mode is 0x26 and expects 0x06.
struct TReportRow {
  std::uint8_t Command;
  std::uint8_t Byte;  // kNoByte: none
  TReportData Data;
  std::uint8_t Wait;    // the mode byte while the report prints
  // Outside row 1, the Expect of an accepted row is its Wait with the high four bits cleared, such
  // as 0x25 and 0x05. Row 1 goes from 0x23 to 0x17 instead, one reason it has its own method.
  std::uint8_t Expect;  // the mode byte after it
};

using D = TReportData;
// One row per ReportType.
// clang-format off
constexpr TReportRow kReportRows[] = {
    /*  0 */ {0x54, kNoByte, D::kNone,     0x23, 0x03},
    /*  1 */ {0x5A, kNoByte, D::kShift,    0x23, 0x17},
    /*  2 */ {0x67, 1,       D::kNone,     0x22, 0x02},
    /*  3 */ {0x65, 0,       D::kDates,    0x25, 0x05},
    /*  4 */ {0x66, 0,       D::kSessions, 0x25, 0x05},
    /*  5 */ {0x65, 1,       D::kDates,    0x25, 0x05},
    /*  6 */ {0x66, 1,       D::kSessions, 0x25, 0x05},
    /*  7 */ {0x67, 2,       D::kNone,     0x22, 0x02},
    /*  8 */ {0x67, 3,       D::kNone,     0x22, 0x02},
    /*  9 */ {0x67, 4,       D::kNone,     0x22, 0x02},
    /* 10 */ {0x67, 5,       D::kNone,     0x22, 0x02},
    /* 11 */ {0x67, 7,       D::kNone,     0x22, 0x02},
    /* 12 */ {0, kNoByte, D::kRefused, 0, 0},
    /* 13 */ {0, kNoByte, D::kRefused, 0, 0},
    /* 14 */ {0, kNoByte, D::kRefused, 0, 0},
    /* 15 */ {0, kNoByte, D::kRefused, 0, 0},
    /* 16 */ {0, kNoByte, D::kRefused, 0, 0},
    /* 17 */ {0, kNoByte, D::kRefused, 0, 0},
    /* 18 */ {0, kNoByte, D::kRefused, 0, 0},
    /* 19 */ {0, kNoByte, D::kRefused, 0, 0},
    /* 20 */ {0, kNoByte, D::kRefused, 0, 0},
    /* 21 */ {0, kNoByte, D::kRefused, 0, 0},
    /* 22 */ {0xA8, kNoByte, D::kNone,     0x26, 0x06},
    /* 23 */ {0xA9, kNoByte, D::kSession,  0x26, 0x06},
    /* 24 */ {0xAA, kNoByte, D::kSession,  0x26, 0x06},
    /* 25 */ {0xAB, kNoByte, D::kKPK,      0x26, 0x06},
    /* 26 */ {0xAC, 0,       D::kDates,    0x26, 0x06},
    /* 27 */ {0xAC, 1,       D::kDates,    0x26, 0x06},
    /* 28 */ {0xAC, 2,       D::kDates,    0x26, 0x06},
    /* 29 */ {0xAC, 3,       D::kDates,    0x26, 0x06},
    /* 30 */ {0xAD, 0,       D::kSessions, 0x26, 0x06},
    /* 31 */ {0xAD, 1,       D::kSessions, 0x26, 0x06},
    /* 32 */ {0xAD, 2,       D::kSessions, 0x26, 0x06},
    /* 33 */ {0xAD, 3,       D::kSessions, 0x26, 0x06},
};
// clang-format on
static_assert(std::size(kReportRows) == 34);

// After the shift-closing report's end mode the register may still show
// it or the report mode for a while.
constexpr std::uint8_t kShiftEndMode = 0x17;
constexpr std::uint8_t kShiftReportMode = 0x23;
// A mask for bit 1 of the status answer's byte kStatusFlagsByte, which is counted from 0 at the
// start of the answer.
constexpr std::uint8_t kShiftOpenFlag = 0x02;  // status byte 9
constexpr std::size_t kStatusFlagsByte = 9;

// A mode byte, not a command: it equals kCmdGetRange by value alone, and neither may be replaced
// by the other.
constexpr std::uint8_t kResetWait = 0x63;
constexpr std::uint8_t kResetExpect = 0x03;

// Tied to kRegisterRows by the static_assert below it: a new register needs both a higher maximum
// and a row in the right place, since the row is found by number alone.
constexpr std::int32_t kRegisterNumberMax = 24;

// How the answer of 0x91 reads, by register number.
enum class TRegisterReply : std::uint8_t {
  // The digit in these names is the length of the value in BCD bytes, so kSumm6 is a sum of twelve
  // digits and kCount2 a count of up to 9999.
  kSumm6,
  kCount2,
  kSumm7,
  kSignedSumm6,
  kCount1,
  kDateTime,
  kShiftState,
  kModes,
  kPaymentSums,
  kSession,
  kSerialNumber,
  kModelVersion,
};

// Register 3 uses both parameters: with CheckType 1 and TypeClose 0 the command is 0x91, 3, 1, 1.
// Register 10 uses neither and is sent as 0x91, 10, 0, 0.
struct TRegisterRow {
  TRegisterReply Reply;
  bool CheckTypeParam;  // parameter 1 is CheckType (else 0)
  bool TypeCloseParam;  // parameter 2 is TypeClose + 1 (else 0)
};

using R = TRegisterReply;
// Register n is row n - 1.
// clang-format off
constexpr TRegisterRow kRegisterRows[] = {
    /*  1 */ {R::kSumm6,        true,  false},
    /*  2 */ {R::kSumm6,        true,  false},
    /*  3 */ {R::kSumm6,        true,  true},
    /*  4 */ {R::kSumm6,        false, false},
    /*  5 */ {R::kSumm6,        false, false},
    /*  6 */ {R::kCount2,       true,  false},
    /*  7 */ {R::kCount2,       true,  false},
    /*  8 */ {R::kCount2,       false, false},
    /*  9 */ {R::kCount2,       false, false},
    /* 10 */ {R::kSumm7,        false, false},
    /* 11 */ {R::kSignedSumm6,  false, false},
    /* 12 */ {R::kSumm7,        false, false},
    /* 13 */ {R::kSumm7,        false, false},
    /* 14 */ {R::kSumm7,        false, false},
    /* 15 */ {R::kCount1,       false, false},
    /* 16 */ {R::kCount2,       false, false},
    /* 17 */ {R::kDateTime,     false, false},
    /* 18 */ {R::kShiftState,   false, false},
    /* 19 */ {R::kModes,        false, false},
    /* 20 */ {R::kPaymentSums,  false, false},
    /* 21 */ {R::kSession,      false, false},
    /* 22 */ {R::kSerialNumber, false, false},
    /* 23 */ {R::kModelVersion, false, false},
    /* 24 */ {R::kCount1,       false, false},
};
// clang-format on
static_assert(std::size(kRegisterRows) == kRegisterNumberMax);

// The last summary has a fixed scale of two decimals, while GetSumm and GetRegister scale their
// sums by PointPosition.
constexpr int kLastSummaryDecimals = 2;
constexpr int kEKLZDecimals = 2;
constexpr std::int32_t kToneClock = 921600;
constexpr std::int32_t kToneReload = 65536;

}  // namespace

// ---- Reports --------------------------------------------------------------------------------

void TInternalOrnik_2_x::Report() {
  // Report works from the table: the row gives the command, an optional byte, which properties
  // follow as BCD, and the modes to wait through. A new report with known parameter shapes needs a
  // row and no code.
  const TProperty& p = Properties;
  const std::int32_t type = p.ReportType;
  // The bounds are tested before the row is read, because the type is used directly as the index.
  // Negative types, 34 and up, and the refused types 12 to 21 all end in the same error with
  // nothing sent.
  if (type < 0 || type >= static_cast<std::int32_t>(std::size(kReportRows)) ||
      kReportRows[type].Data == TReportData::kRefused)
    throw EErrorDrv(kResultInvalidValue, kParamReportType);
  const TReportRow& row = kReportRows[type];
  // This leaves before SendBuffer is touched; ShiftClosingReport fills the buffer itself and also
  // reads the shift total.
  if (row.Data == TReportData::kShift) return ShiftClosingReport();

  // n is both the next free offset and, at the end, the length to send. Type 4 ends at 6: command,
  // byte 0 and two sessions of two bytes.
  std::size_t n = 0;
  SendBuffer[n++] = row.Command;
  if (row.Byte != kNoByte) SendBuffer[n++] = row.Byte;
  // All three parts are checked under their property names before the conversion, and n moves on
  // by what DateToBcd returns, so a second call appends its date right after the first.
  const auto date = [&](const char* day, std::int32_t d, const char* month, std::int32_t m,
                        const char* year, std::int32_t y) {
    CheckBag(day, d);
    CheckBag(month, m);
    CheckBag(year, y);
    n += static_cast<std::size_t>(DateToBcd(d, m, y, SendBuffer.subspan(n, 3)));
  };
  // Two BCD bytes hold four digits, so 9999 is the largest session number that fits.
  const auto session = [&](std::int32_t s) {
    n += static_cast<std::size_t>(IntToBcd(s, SendBuffer.subspan(n, 2)));
  };
  switch (row.Data) {
    case TReportData::kDates:
      date("Day", p.Day, "Month", p.Month, "Year", p.Year);
      date("EndDay", p.EndDay, "EndMonth", p.EndMonth, "EndYear", p.EndYear);
      break;
    case TReportData::kSessions:
      session(p.Session);
      session(p.EndSession);
      break;
    case TReportData::kSession:
      session(p.Session);
      break;
    case TReportData::kKPK:
      CheckBag("EKLZKPKNumber", p.EKLZKPKNumber);
      // Four BCD bytes hold eight digits; report type 25 is therefore five bytes long with its
      // command.
      n += static_cast<std::size_t>(IntToBcd(p.EKLZKPKNumber, SendBuffer.subspan(n, 4)));
      break;
    // In practice this is kNone, which adds nothing: kRefused and kShift have already left the
    // method above.
    default:
      break;
  }
  // An exception from the checks or conversions above leaves before this point, so a bad parameter
  // starts no report.
  Send(static_cast<std::int32_t>(n));
  WaitForMode(ModeSet({row.Wait}), ModeSet({row.Expect}));
}

void TInternalOrnik_2_x::ShiftClosingReport() {
  SendBuffer[0] = kCmdShiftReport;
  Send(1);
  // Both modes count as still busy here, and the empty second set passed to WaitForMode names no
  // particular mode to arrive at.
  const TModeSet lingering = ModeSet({kShiftEndMode, kShiftReportMode});
  const auto waitOut = [&] {
    try {
      WaitForMode(lingering, {});
    } catch (const EErrorDrv&) {
      // The report is over; the register only takes its time to show it.
    }
  };
  // waitOut swallows its own EErrorDrv, so the handler below deals with failures of the first wait
  // alone.
  try {
    WaitForMode(ModeSet({kShiftReportMode}), ModeSet({kShiftEndMode}));
    waitOut();
  } catch (const EErrorDrv& e) {
    // Any code but kResultReportInterrupted goes to the caller unchanged; only an interrupted wait
    // is worth checking against the shift flag.
    if (e.Code() != kResultReportInterrupted) throw;
    // Left for another mode: done if the shift is closed all the same.
    waitOut();
    SendBuffer[0] = ornik2_commands::kCmdStatus;
    Send(1);
    // If the flag still shows an open shift, the interruption is rethrown as it came: the catch
    // inside waitOut has finished, so the current exception is again e. If the flag is clear,
    // control goes on to read the total as after a normal end.
    if (ReplyByte(kStatusFlagsByte) & kShiftOpenFlag) throw;
  }
  // The report counts as done by now, so a failed query gets a code of its own, which lets the
  // caller tell a missing total from a report that did not finish.
  try {
    GetLastSummary();
  } catch (const EErrorDrv&) {
    throw EErrorDrv(kResultTotalNotRead);
  }
}

void TInternalOrnik_2_x::GetLastSummary() {
  SendBuffer[0] = kCmdLastSummary;
  Send(1);
  // Seven BCD bytes are fourteen digits with two decimals, so digits ending in 123456 after zeros
  // give 1234.56. The result lands in Summ, which therefore also changes after a shift-closing
  // report.
  Properties.Summ = BcdToFloat(ReplyField(2, 7), kLastSummaryDecimals);
}

void TInternalOrnik_2_x::ResetSummary() {
  SendBuffer[0] = kCmdResetSummary;
  // If this throws, IdentifyAgain keeps its value; once it returns, the flag is set even if the
  // wait below fails.
  Send(1);
  // The register has forgotten its state once it took the command,
  // whatever the wait shows.
  IdentifyAgain = true;
  WaitForMode(ModeSet({kResetWait}), ModeSet({kResetExpect}));
}

// ---- Clock, range, fiscal memory ------------------------------------------------------------

void TInternalOrnik_2_x::SetDate() {
  const TProperty& p = Properties;
  CheckBag("Day", p.Day);
  CheckBag("Month", p.Month);
  CheckBag("Year", p.Year);
  SendBuffer[0] = kCmdSetDate;
  DateToBcd(p.Day, p.Month, p.Year, SendBuffer.subspan(1, 3));
  // The length is fixed at the command plus three BCD bytes, so the count that Report takes from
  // DateToBcd is not needed here.
  Send(4);
}

void TInternalOrnik_2_x::SetTime() {
  const TProperty& p = Properties;
  CheckBag("Hour", p.Hour);
  CheckBag("Minute", p.Minute);
  CheckBag("Second", p.Second);
  SendBuffer[0] = kCmdSetTime;
  TimeToBcd(p.Hour, p.Minute, p.Second, SendBuffer.subspan(1, 3));
  Send(4);
}

void TInternalOrnik_2_x::GetRange() {
  SendBuffer[0] = kCmdGetRange;
  Send(1);
  // The answer is decoded into locals first: two dates at offsets 2 and 5, two sessions at 8 and
  // 10. A field that fails to convert thus leaves the old range in Properties whole.
  const DateValue first = BcdToDate(ReplyField(2, 3));
  const DateValue last = BcdToDate(ReplyField(5, 3));
  const auto session = static_cast<std::int32_t>(BcdToInt(ReplyField(8, 2)));
  const auto endSession = static_cast<std::int32_t>(BcdToInt(ReplyField(10, 2)));
  TProperty& p = Properties;
  p.Day = first.Day;
  p.Month = first.Month;
  p.Year = first.Year;
  p.EndDay = last.Day;
  p.EndMonth = last.Month;
  p.EndYear = last.Year;
  p.Session = session;
  p.EndSession = endSession;
}

void TInternalOrnik_2_x::Fiscalization() {
  const TProperty& p = Properties;
  // Fiscal memory takes each number once: every one must fit its field.
  CheckValue(DigitText(10, kParamMachineNumber), p.MachineNumber);
  // The digit counts are twice the byte counts of the BCD fields filled below: 10 digits for 5
  // bytes, 12 for 6 and 8 for 4. Change a limit and its field together.
  CheckValue(DigitText(12, kParamINN), p.INN);
  CheckValue(DigitText(8, kParamPassword), p.Password);
  SendBuffer[0] = ornik2_commands::kCmdFiscalization;
  DecimalTextToBcd(p.MachineNumber, SendBuffer.subspan(1, 5));
  DecimalTextToBcd(p.INN, SendBuffer.subspan(6, 6));
  DecimalTextToBcd(p.Password, SendBuffer.subspan(12, 4));
  // 16 is the command plus 5, 6 and 4 bytes; the offsets 1, 6 and 12 above leave no gap between
  // the fields.
  LongExchange(16);
}

void TInternalOrnik_2_x::SetPointPosition() {
  // The point to set is the caller's: an identification due now reads the
  // register's present one into the same field.
  const std::int32_t point = PointPosition;
  CheckSequence({ssIdle});
  CommandWithByte(kCmdPointPosition, point);
  // Stored after the command has gone through, which also undoes what an identification may have
  // written there. GetSumm and most sums of GetRegister are scaled by this field, so it has to
  // match the register.
  PointPosition = point;
}

void TInternalOrnik_2_x::SetSerialNumber() {
  CheckValue(DigitText(8, kParamSerialNumber), Properties.SerialNumber);
  SendBuffer[0] = kCmdSerialNumber;
  // Eight digits fill four bytes, the same width in which register 22 returns the serial number.
  DecimalTextToBcd(Properties.SerialNumber, SendBuffer.subspan(1, 4));
  Send(5);
}

void TInternalOrnik_2_x::InputRoute() {
  CheckBag("RouteCode", Properties.RouteCode);
  SendBuffer[0] = kCmdInputRoute;
  IntToBcd(Properties.RouteCode, SendBuffer.subspan(1, 2));
  Send(3);
}

void TInternalOrnik_2_x::TestDevice() {
  CheckBag("Timeout", Properties.Timeout);
  SendBuffer[0] = kCmdTestDevice;
  // One BCD byte, so 99 is the largest timeout that fits.
  IntToBcd(Properties.Timeout, SendBuffer.subspan(1, 1));
  Send(2);
}

// ---- Sums and registers ---------------------------------------------------------------------

void TInternalOrnik_2_x::GetSumm() {
  SendBuffer[0] = ornik2_commands::kCmdGetSumm;
  Send(1);
  // The sum follows the answer mark at once.
  Properties.Summ = BcdToFloat(ReplyField(1, 7), PointPosition);
}

void TInternalOrnik_2_x::GetRegister() {
  const TProperty& p = Properties;
  const std::int32_t number = p.RegisterNumber;
  // Checked first because the number less one indexes kRegisterRows; register 1 is row 0 and
  // register 24 is row 23.
  if (number < 1 || number > kRegisterNumberMax)
    throw EErrorDrv(kResultInvalidValue, kParamRegisterNumber);
  const TRegisterRow& row = kRegisterRows[number - 1];
  if (row.CheckTypeParam) CheckBag("CheckType", p.CheckType);
  if (row.TypeCloseParam) CheckBag("TypeClose", p.TypeClose);
  SendBuffer[0] = kCmdGetRegister;
  // The number and both parameters travel as plain binary, not BCD: register 24 is sent as 0x18.
  SendBuffer[1] = static_cast<std::uint8_t>(number);
  SendBuffer[2] = row.CheckTypeParam ? static_cast<std::uint8_t>(p.CheckType) : 0;
  // The shift by one keeps TypeClose 0, sent as 1, distinct from the 0 that stands for no
  // parameter.
  SendBuffer[3] = row.TypeCloseParam ? static_cast<std::uint8_t>(p.TypeClose + 1) : 0;
  LongExchange(4, kOrnikRegisterAnswerTimeout);

  // The same object as p, here for writing; reading p after a store below would already see the
  // new value.
  TProperty& out = Properties;
  const auto money = [&](std::size_t at, std::size_t count) {
    return BcdToFloat(ReplyField(at, count), PointPosition);
  };
  const auto count = [&](std::size_t at, std::size_t bytes) {
    return static_cast<std::int32_t>(BcdToInt(ReplyField(at, bytes)));
  };
  // Each case decodes everything before it stores anything.
  switch (row.Reply) {
    case R::kSumm6:
      out.Summ = money(2, 6);
      break;
    case R::kSumm7:
      out.Summ = money(2, 7);
      break;
    case R::kSignedSumm6:
      out.Summ = SignedBcdToFloat(ReplyField(2, 6), PointPosition);
      break;
    case R::kCount2:
      out.Count = count(2, 2);
      break;
    case R::kCount1:
      out.Count = count(2, 1);
      break;
    case R::kDateTime:
    case R::kShiftState: {
      // The shift state puts its open flag at offset 2, which moves the date to 3 and the time to
      // 6. The plain clock answer has them at 2 and 5.
      const std::size_t at = row.Reply == R::kShiftState ? 3 : 2;
      const bool opened = ReplyByte(2) != 0;
      const DateValue d = BcdToDate(ReplyField(at, 3));
      const TimeValue t = BcdToTime(ReplyField(at + 3, 3));
      // For register 17 the byte read into opened is the first byte of the date, so it must not
      // reach SessionOpened.
      if (row.Reply == R::kShiftState) out.SessionOpened = opened;
      out.Day = d.Day;
      out.Month = d.Month;
      out.Year = d.Year;
      out.Hour = t.Hour;
      out.Minute = t.Minute;
      out.Second = t.Second;
      break;
    }
    case R::kModes: {
      // r starts at offset 2, while count takes offsets from the start of the answer: the check
      // number at 4 is r[2] and r[3].
      const ConstField r = ReplyField(2, 8);
      const std::int32_t checkNumber = count(4, 2);
      const std::int32_t docNumber = count(6, 4);
      // The byte carries two values: 0x25 gives Mode 5 and AdvancedMode 2.
      out.Mode = r[0] & 0x0F;
      out.AdvancedMode = r[0] >> 4;
      out.CheckState = r[1];
      out.CheckNumber = checkNumber;
      out.DocNumber = docNumber;
      break;
    }
    case R::kPaymentSums: {
      const double summ = money(2, 5), remainder = money(7, 5), change = money(12, 5);
      out.Summ = summ;
      out.Remainder = remainder;
      out.Change = change;
      break;
    }
    case R::kSession:
      out.Session = count(2, 2);
      break;
    case R::kSerialNumber:
      out.SerialNumber = SerialNumberText(ReplyField(2, 4));
      break;
    case R::kModelVersion: {
      const ConstField r = ReplyField(2, 3);
      Model = r[0];
      // The version bytes are characters, so '2' and '1' become "2.1", the form MapValuePurpose
      // compares with. Model picks the table addresses of settings, so this query affects more
      // than Properties.
      ROMVersion = AnsiString{static_cast<char>(r[1]), '.', static_cast<char>(r[2])};
      break;
    }
  }
}

void TInternalOrnik_2_x::GetUnitVersion() {
  CheckBag("UnitType", Properties.UnitType);
  SendBuffer[0] = kCmdUnitVersion;
  IntToBcd(Properties.UnitType, SendBuffer.subspan(1, 1));
  Send(2);
  const ConstField r = ReplyField(2, 5);
  // The build is the one BCD part of this answer; the three bytes before it are stored as they
  // are.
  const auto build = static_cast<std::int32_t>(BcdToInt(r.subspan(3, 2)));
  TProperty& p = Properties;
  p.UMajorVersion = r[0];
  p.UMinorVersion = r[1];
  p.UCodePage = r[2];
  p.UBuild = build;
}

// ---- EKLZ -----------------------------------------------------------------------------------

void TInternalOrnik_2_x::EKLZActivate() {
  SendBuffer[0] = kCmdEKLZActivate;
  LongExchange(1);
}

void TInternalOrnik_2_x::EKLZCloseArchive() {
  SendBuffer[0] = kCmdEKLZClose;
  LongExchange(1);
}

void TInternalOrnik_2_x::EKLZGetStatus() {
  SendBuffer[0] = kCmdEKLZStatus;
  Send(1);
  // This field starts at offset 0, so indexes into r are offsets in the whole answer, the first
  // two bytes included. The parts run on without gaps up to the session at 23.
  const ConstField r = ReplyField(0, 25);
  const double summ = BcdToFloat(r.subspan(2, 5), kEKLZDecimals);
  // The date goes through BcdYmdToDate here, not through the BcdToDate of GetRange and
  // GetRegister; the two are not interchangeable.
  const DateValue d = BcdYmdToDate(r.subspan(7, 3));
  const TimeValue t = BcdToTime(r.subspan(10, 3));
  const auto kpk = static_cast<std::int32_t>(BcdToInt(r.subspan(13, 4)));
  const AnsiString serial = BcdToDigitText(r.subspan(17, 5));
  const auto session = static_cast<std::int32_t>(BcdToInt(r.subspan(23, 2)));
  TProperty& p = Properties;
  // These properties are shared with other queries: this call replaces a sum, date, serial number
  // or session left by GetRegister.
  p.Summ = summ;
  p.Day = d.Day;
  p.Month = d.Month;
  p.Year = d.Year;
  p.Hour = t.Hour;
  p.Minute = t.Minute;
  p.Second = t.Second;
  p.EKLZKPKNumber = kpk;
  p.SerialNumber = serial;
  p.EKLZFlags = r[22];
  p.Session = session;
}

// ---- Sound, drawer, cutter, keyboard --------------------------------------------------------

void TInternalOrnik_2_x::Beep() {
  SendBuffer[0] = ornik2_commands::kCmdBeep;
  Exchange(1, false, 0);
}

void TInternalOrnik_2_x::Sound() {
  const TProperty& p = Properties;
  CheckBag("Frequency", p.Frequency);
  CheckBag("Duration", p.Duration);
  // Frequency 1000 gives 921600 / 1000 = 921 in whole numbers and a reload of 64615, sent as 0xFC
  // and 0x67. The formula needs a Frequency of at least 15; below that the quotient exceeds 65536.
  const std::int32_t reload = kToneReload - kToneClock / p.Frequency;
  SendBuffer[0] = kCmdSound;
  SendBuffer[1] = static_cast<std::uint8_t>(reload >> 8);
  SendBuffer[2] = static_cast<std::uint8_t>(reload);
  // The duration is sent in tens with the remainder dropped: 255 goes out as 25, and anything
  // under 10 as 0.
  SendBuffer[3] = static_cast<std::uint8_t>(p.Duration / 10);
  Send(4);
}

void TInternalOrnik_2_x::OpenDrawer() { CommandWithByte(kCmdOpenDrawer, -1); }

void TInternalOrnik_2_x::AdvancedOpenDrawer() {
  const TProperty& p = Properties;
  CheckBag("DrawerOnTimeout", p.DrawerOnTimeout);
  CheckBag("DrawerOffTimeout", p.DrawerOffTimeout);
  CheckBag("DrawerOnQuantity", p.DrawerOnQuantity);
  SendBuffer[0] = kCmdAdvancedDrawer;
  // Both timeouts get two BCD bytes, up to 9999, and the quantity one byte, up to 99.
  IntToBcd(p.DrawerOnTimeout, SendBuffer.subspan(1, 2));
  IntToBcd(p.DrawerOffTimeout, SendBuffer.subspan(3, 2));
  IntToBcd(p.DrawerOnQuantity, SendBuffer.subspan(5, 1));
  Send(6);
}

void TInternalOrnik_2_x::FullCut() { CommandWithByte(kCmdCut, 0); }
void TInternalOrnik_2_x::PartialCut() { CommandWithByte(kCmdCut, 1); }
void TInternalOrnik_2_x::LockKeyboard() { CommandWithByte(kCmdKeyboard, 1); }
void TInternalOrnik_2_x::UnlockKeyboard() { CommandWithByte(kCmdKeyboard, 0); }

}  // namespace quillon
