// Receipts, printing, reports, the fiscal memory and the settings tables of
// TInternalShtrih.

#include <algorithm>
#include <cmath>

#include "driver/common/qel_str_utils.h"
#include "driver/common/qel_utils.h"
#include "driver/protocols/shtrih.h"

namespace quillon {
namespace {

// Builds the register commands for receipts, payments, tape lines, reports, fiscal memory and
// settings cells, and turns the replies into properties. An operation takes its input from the
// shared Properties, checks it, fills SendBuffer and calls Exchange; the reply must be read before
// the next Exchange. PaymentSums carries payments from one operation to the next until a closing
// or cancelling command clears it. Settings access has two steps: a purpose is mapped to a table,
// row and field, then the cell is read or written. A write first asks the register for the field
// size, which reuses SendBuffer, so the cell address goes in afterwards.
constexpr std::uint8_t kCmdSubtotal = 0x89;
constexpr std::uint8_t kCmdClose = 0x85;
constexpr std::uint8_t kCmdReadCell = 0x1F;
constexpr std::uint8_t kCmdWriteCell = 0x1E;
constexpr std::uint8_t kCmdFieldStructure = 0x2E;
// Poll intervals handed to WaitForPrinting: receipts are polled every 200 ms, the longer reports
// once a second.
constexpr std::int32_t kReceiptWaitMs = 200;
constexpr std::int32_t kReportWaitMs = 1000;
// Width of the text field in the item, closing and line commands; PutText cuts longer text to it.
constexpr std::size_t kTextField = 40;

// Sets of one driver mode each, for CheckDeviceMode: mode 1 gives bit value 2, mode 4 gives 16,
// mode 5 gives 32.
constexpr TShtrihModes kCashier = ShtrihMode(1);
constexpr TShtrihModes kProgramming = ShtrihMode(4);
constexpr TShtrihModes kFiscalMemory = ShtrihMode(5);

// Ties a ValuePurpose to its field number; table and row are the same for all of these, so they
// are not stored.
struct TValueCell {
  std::int32_t Purpose;
  std::uint8_t Field;
};
// Table 1, row 1.
// clang-format off
constexpr TValueCell kValueCells[] = {
    {0, 1},   {10, 5},  {45, 4},  {46, 7},  {47, 16}, {48, 6},
    {51, 8},  {54, 15}, {55, 2},  {80, 21}, {83, 3},
};
// clang-format on

struct TCaptionCells {
  // Both ends are inclusive, and the ranges must not overlap because the lookup returns the first
  // match.
  std::int32_t First, Last;
  std::uint8_t Table;
  // Purpose 6 with offset -5 is row 1 and purpose 35 is row 30; purpose 0 with offset 4 is row 4.
  std::int32_t RowOffset;  // row = purpose + RowOffset
  std::uint8_t Field;
  // True when the cell holds a little-endian number that Caption shows as decimal digits; false
  // for plain text.
  bool Number;
};
// clang-format off
constexpr TCaptionCells kCaptionCells[] = {
    {0, 2, 4, 4, 1, false},    {6, 35, 2, -5, 1, true},    {66, 68, 5, -64, 1, false},
    {69, 71, 4, -68, 1, false}, {89, 118, 2, -88, 2, false},
};
// clang-format on

constexpr std::int32_t kSpeedPurpose = 34;

// Writes four bytes: table, row (low byte first), field. Caption purpose 89 becomes 2, 1, 0, 2.
// With leaveRowOut only two bytes are written, so value purpose 10 becomes 1, 5.
void PutCell(std::span<std::uint8_t> at, std::uint8_t table, std::int32_t row, std::uint8_t field,
             bool leaveRowOut) {
  at[0] = table;
  if (leaveRowOut) {
    at[1] = field;
    return;
  }
  IntToBinLE(row, at.subspan(1, 2));
  at[3] = field;
}

// Returns null for a purpose outside the ranges. MapCaptionPurpose turns that into an error, so
// code that runs after it may use the result without a check.
const TCaptionCells* CaptionCells(std::int32_t purpose) {
  for (const TCaptionCells& c : kCaptionCells)
    if (c.First <= purpose && purpose <= c.Last) return &c;
  return nullptr;
}

// Empty text is not a number here, so an unset property is refused instead of being sent as zero.
bool IsDigits(const AnsiString& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal text as a number that fits `bytes` bytes; nothing otherwise.
std::optional<std::uint64_t> NumberFitting(const AnsiString& text, std::size_t bytes) {
  // Eight bytes is the limit of the 64-bit accumulator. A field of zero bytes can hold nothing.
  if (!IsDigits(text) || bytes == 0 || bytes > 8) return std::nullopt;
  // Eight bytes is a case of its own because shifting a 64-bit value by 64 is undefined.
  const std::uint64_t maximum = bytes == 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
  std::uint64_t v = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the accumulator cannot overflow. For one byte the maximum is
    // 255: at v = 25, digit 5 passes since 250 / 10 = 25, while digit 6 fails since 249 / 10 = 24.
    if (v > (maximum - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// Low byte first, zero-filled to the field's length: 300 in two bytes is 2C 01. Higher bytes that
// do not fit are dropped silently, so the range has to be checked before the call.
void PutLE(std::uint64_t value, std::span<std::uint8_t> field) {
  for (std::uint8_t& b : field) {
    b = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

std::uint64_t GetLE(ConstField field) {
  std::uint64_t v = 0;
  // Walks from the last byte down, since the highest byte comes last. An empty field gives 0;
  // beyond eight bytes the high part would be shifted out, so callers limit the length.
  for (std::size_t i = field.size(); i-- > 0;) v = (v << 8) | field[i];
  return v;
}

void PutText(const AnsiString& text, std::span<std::uint8_t> field) {
  // Zeroes the whole field first, so that a short text leaves no bytes of an earlier command
  // behind it.
  std::fill(field.begin(), field.end(), 0);
  std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

// The result is used as an index into the four payment sums, so this check also keeps that access
// in bounds.
std::int32_t CheckedTypeClose(std::int32_t typeClose) {
  if (typeClose < 0 || typeClose > 3) throw EErrorDrv(kResultInvalidValue, kParamTypeClose);
  return typeClose;
}

AnsiString TwoDigits(int v) {
  // Keeps the last two digits and pads on the left: 2024 gives "24" and 5 gives "05".
  AnsiString text = std::to_string(v % 100);
  PadLeftTo(text, '0', 2);
  return text;
}

}  // namespace

// ---- Cells -----------------------------------------------------------------------------

void TInternalShtrih::MapValuePurpose(std::int32_t purpose, std::span<std::uint8_t> destination,
                                      bool leaveRowOut) {
  for (const TValueCell& c : kValueCells)
    if (c.Purpose == purpose) return PutCell(destination, 1, 1, c.Field, leaveRowOut);
  throw EErrorDrv(kResultUnsupported, kParamValuePurpose);
}

void TInternalShtrih::MapCaptionPurpose(std::int32_t purpose, std::span<std::uint8_t> destination,
                                        bool leaveRowOut) {
  const TCaptionCells* c = CaptionCells(purpose);
  if (c == nullptr) throw EErrorDrv(kResultUnsupported, kParamCaptionPurpose);
  PutCell(destination, c->Table, purpose + c->RowOffset, c->Field, leaveRowOut);
}

std::size_t TInternalShtrih::FieldSize(std::uint8_t table, std::uint8_t field) {
  // This request overwrites SendBuffer[0..6]. A cell address or data placed there earlier is lost,
  // so callers fill them in after this call.
  PutCommand(kCmdFieldStructure, ModePasswordValue());
  SendBuffer[5] = table;
  SendBuffer[6] = field;
  Exchange(7, true, 0);
  RequireReply(44);
  // The size is the last of the 44 bytes required above. Zero is rejected, as no value could be
  // written to such a field.
  const std::size_t n = ReplyByte(43);
  if (n == 0) throw EErrorDrv(kResultBadDeviceData);
  return n;
}

// The caller puts the four-byte cell address in first; only bytes 0..4 are filled here. The
// password is a parameter because programming operations use the mode password and header or
// footer printing the access password.
void TInternalShtrih::ReadCell(std::uint32_t password) {
  SendBuffer[0] = kCmdReadCell;
  IntToBinLE(password, SendBuffer.subspan(1, 4));
  Exchange(9, true, 0);
  // Two leading bytes plus at least one of data. NumericReply and TextReply subtract 2 from the
  // length and rely on this minimum.
  RequireReply(3);
}

std::uint64_t TInternalShtrih::NumericReply() const {
  // Without the length check in ReadCell, a reply shorter than two bytes would wrap to a huge
  // unsigned size.
  const std::size_t n = static_cast<std::size_t>(ReplyLength) - 2;
  if (n > 8) throw EErrorDrv(kResultBadDeviceData);
  return GetLE(ReplyField(2, n));
}

AnsiString TInternalShtrih::TextReply() const {
  return BytesToText(ReplyField(2, static_cast<std::size_t>(ReplyLength) - 2));
}

void TInternalShtrih::WriteCell(std::size_t n) {
  SendBuffer[0] = kCmdWriteCell;
  // Touches only bytes 1..4, so the address and data already in the buffer survive.
  IntToBinLE(ModePasswordValue(), SendBuffer.subspan(1, 4));
  // Nine bytes precede the data: command, password and cell address. A two-byte value therefore
  // sends 11 bytes.
  Exchange(static_cast<std::int32_t>(n + 9), true, 0);
}

// ---- Items ----------------------------------------------------------------------------

void TInternalShtrih::CheckPriceAndName() const {
  // Called only for its exception; the amount it returns is not needed.
  ShtrihMoney(Properties.Price, PointPosition, kParamPrice);
  // A negative CharLineLength is raised to 0 first. Cast directly to an unsigned size it would
  // become huge and let any name through.
  if (Properties.Name.size() > static_cast<std::size_t>(std::max(CharLineLength, 0)))
    throw EErrorDrv(kResultInvalidValue, kParamName);
}

// Checks neither the mode, the price nor the name; ItemOperation does that before calling it.
void TInternalShtrih::SendItemOperation(std::uint8_t command) {
  const TProperty& p = Properties;
  // The bag is shared: another device's setters may have stored these.
  if (!CheckFloatValue(p.Quantity, 0, 9999999.999, 3))
    throw EErrorDrv(kResultInvalidValue, kParamQuantity);
  if (p.Department < 0 || p.Department > 16) throw EErrorDrv(kResultInvalidValue, kParamDepartment);
  PutCommand(command, ModePasswordValue());
  // Quantity goes out in thousandths and price in hundredths: 1.5 is sent as 1500 and a price of
  // 12.30 as 1230.
  FloatToBinLE(p.Quantity, 3, SendBuffer.subspan(5, 5));
  FloatToBinLE(p.Price, 2, SendBuffer.subspan(10, 5));
  SendBuffer[15] = static_cast<std::uint8_t>(p.Department);
  std::fill_n(SendBuffer.begin() + 16, 4, 0);
  // The name fills bytes 20..59, which completes the 60-byte command.
  PutText(p.Name, SendBuffer.subspan(20, kTextField));
  Exchange(60, true, 0);
}

void TInternalShtrih::ItemOperation(std::uint8_t command) {
  CheckDeviceMode(kCashier);
  CheckPriceAndName();
  SendItemOperation(command);
}

void TInternalShtrih::DoRegistration() { ItemOperation(0x80); }
void TInternalShtrih::DoReturn() { ItemOperation(0x82); }
void TInternalShtrih::DoStorno() { ItemOperation(0x84); }

// The mode and the receipt type are checked before the buffer is touched, so a refused call sends
// nothing.
void TInternalShtrih::DoOpenCheck() {
  CheckDeviceMode(kCashier);
  const std::int32_t type = Properties.CheckType;
  if (type < 1 || type > 3) throw EErrorDrv(kResultInvalidValue, kParamCheckType);
  PutCommand(0x8D, ModePasswordValue());
  SendBuffer[5] = type == 1 ? 0 : 2;
  Exchange(6, true, 0);
}

// ---- Cash and payments -------------------------------------------------------------------

void TInternalShtrih::CashOperation(std::uint8_t command) {
  CheckDeviceMode(kCashier);
  const std::int64_t summ = ShtrihMoney(Properties.Summ, PointPosition, kParamSumm);
  PutCommand(command, ModePasswordValue());
  PutLE(static_cast<std::uint64_t>(summ), SendBuffer.subspan(5, 5));
  Exchange(10, true, 0);
  // Returns only after printing has ended, so the next operation does not meet a busy register.
  WaitForPrinting(kReceiptWaitMs);
}

void TInternalShtrih::DoCashIncome() { CashOperation(0x50); }
void TInternalShtrih::DoCashOutcome() { CashOperation(0x51); }

std::int64_t TInternalShtrih::Subtotal() {
  // Eight bytes is the minimum because the sum occupies reply bytes 3..7.
  Simple(kCmdSubtotal, ModePasswordValue(), 8);
  return static_cast<std::int64_t>(GetLE(ReplyField(3, 5)));
}

// Registers a payment only in the driver: the sole exchange is the subtotal request. Amounts stay
// in whole kopecks until Remainder and Change are set, so adding them brings no rounding error.
void TInternalShtrih::AddPayment(int sign) {
  CheckDeviceMode(kCashier);
  const std::int64_t summ = ShtrihMoney(Properties.Summ, PointPosition, kParamSumm);
  const auto type = static_cast<std::size_t>(CheckedTypeClose(Properties.TypeClose));
  // A reversal may not exceed what was paid with the same type, which keeps each sum from going
  // below zero.
  if (sign < 0 && summ > PaymentSums[type]) throw EErrorDrv(-3900);
  // Asked before PaymentSums changes, so a failed request leaves the recorded payments as they
  // were.
  const std::int64_t subtotal = Subtotal();
  PaymentSums[type] += sign * summ;
  std::int64_t total = 0;
  for (std::int64_t s : PaymentSums) total += s;
  // At most one of the two is nonzero. With a subtotal of 10000 kopecks and payments of 6000 and
  // 5000, the total is 11000: Remainder is 0 and Change is 10.00.
  Properties.Remainder = total <= subtotal ? static_cast<double>(subtotal - total) / 100 : 0.0;
  Properties.Change = total > subtotal ? static_cast<double>(total - subtotal) / 100 : 0.0;
  SequenceState = ssPayment;
}

void TInternalShtrih::DoPayment() { AddPayment(+1); }
void TInternalShtrih::DoStornoPayment() { AddPayment(-1); }

// Runs once the register has accepted the closing or cancelling command; otherwise these payments
// would count towards the next receipt.
void TInternalShtrih::EndReceipt() {
  PaymentSums = {};
  SequenceState = ssIdle;
}

void TInternalShtrih::CloseWithSums(const std::array<std::int64_t, 4>& sums) {
  PutCommand(kCmdClose, ModePasswordValue());
  for (std::size_t i = 0; i < sums.size(); ++i)
    PutLE(static_cast<std::uint64_t>(sums[i]), SendBuffer.subspan(5 + 5 * i, 5));
  // Zeroes the remaining 46 bytes, two fields of 2 and 4 bytes and the text, so that 25 + 46 makes
  // the 71 bytes sent.
  std::fill_n(SendBuffer.begin() + 25, 2 + 4 + kTextField, 0);
  Exchange(71, true, 0);
  // Comes before the wait on purpose: the receipt is already closed, and a print timeout must not
  // leave its payments recorded.
  EndReceipt();
  WaitForPrinting(kReceiptWaitMs);
}

void TInternalShtrih::DoCloseCheck() {
  CheckDeviceMode(kCashier);
  const auto type = static_cast<std::size_t>(CheckedTypeClose(Properties.TypeClose));
  std::array<std::int64_t, 4> sums = PaymentSums;
  // With no payment recorded, the whole subtotal is taken as paid with TypeClose. Otherwise the
  // recorded sums go out and TypeClose is only checked.
  if (std::all_of(sums.begin(), sums.end(), [](std::int64_t s) { return s <= 0; })) {
    sums = {};
    sums[type] = Subtotal();
  }
  CloseWithSums(sums);
}

// Closes the receipt with one amount taken from Summ. It refuses with -3836 if payments were
// already recorded, since they would be left out of the closing command.
void TInternalShtrih::DoDelivery() {
  CheckDeviceMode(kCashier);
  if (std::any_of(PaymentSums.begin(), PaymentSums.end(), [](std::int64_t s) { return s > 0; }))
    throw EErrorDrv(-3836);
  const std::int64_t summ = ShtrihMoney(Properties.Summ, PointPosition, kParamSumm);
  const auto type = static_cast<std::size_t>(CheckedTypeClose(Properties.TypeClose));
  std::array<std::int64_t, 4> sums{};
  sums[type] = summ;
  CloseWithSums(sums);
}

void TInternalShtrih::DoCancelCheck() {
  CheckDeviceMode(kCashier);
  Simple(0x88, ModePasswordValue());
  // As with closing, the payments are dropped before the wait, so a print timeout cannot keep
  // them.
  EndReceipt();
  WaitForPrinting(kReceiptWaitMs);
}

// ---- Printing -----------------------------------------------------------------------------

void TInternalShtrih::PrintLine(const AnsiString& text, std::int32_t kind) {
  PutCommand(0x17, AccessPasswordValue());
  // Kind 1 sends 2, kind 2 sends 1 and any other kind sends 3, which has both bits set.
  SendBuffer[5] = kind == 1 ? 2 : kind == 2 ? 1 : 3;
  PutText(text, SendBuffer.subspan(6, kTextField));
  Exchange(46, true, 0);
}

void TInternalShtrih::DoPrintString() {
  const AnsiString caption = Properties.Caption;
  // Refuses a caption wider than the tape line instead of letting PrintLine cut it; a negative
  // width counts as 0.
  if (caption.size() > static_cast<std::size_t>(std::max(CharLineLength, 0)))
    throw EErrorDrv(kResultInvalidValue, kParamCaption);
  PrintLine(caption, 3);
}

void TInternalShtrih::DoPrintHeader() {
  const std::uint32_t password = AccessPasswordValue();
  // The address must be in place before ReadCell sends it. The text is returned as a string
  // because the next exchange replaces the reply.
  const auto readCaption = [&](std::int32_t purpose) {
    MapCaptionPurpose(purpose, SendBuffer.subspan(5, 4), false);
    ReadCell(password);
    return TextReply();
  };
  AnsiString extra[3], header[3];
  // All six texts and the flag are read before the first line is printed, so a failed read leaves
  // no partial header on the tape.
  for (int i = 0; i < 3; ++i) extra[i] = readCaption(69 + i);
  for (int i = 0; i < 3; ++i) header[i] = readCaption(i);
  MapValuePurpose(45, SendBuffer.subspan(5, 4), false);
  ReadCell(password);
  // Value purpose 45 decides whether the three extra lines are printed; any nonzero first byte
  // means yes.
  const bool printExtra = ReplyByte(2) != 0;
  if (printExtra)
    for (const AnsiString& line : extra) PrintLine(line, 3);
  PrintLine("", 3);
  PrintLine("", 3);
  for (const AnsiString& line : header) PrintLine(line, 3);
}

void TInternalShtrih::DoPrintFooter() {
  // Everything needed from the status is extracted at once, because reading the cashier name below
  // replaces the reply.
  QueryStatus(CurrentPassword());
  const std::int32_t cashier = ReplyByte(2);
  const AnsiString serial = ShtrihNumberText(ReplyField(32, 4), 8);
  const AnsiString inn = ShtrihNumberText(ReplyField(42, 6), 12);
  const DateValue date = BytesToDate(ReplyField(25, 3));
  const TimeValue time = BytesToTime(ReplyField(28, 3));

  // Caption purposes 89..118 are rows 1..30, so cashier 1 gives purpose 89 and row 1. Cashier 0
  // gives 88, which has no cell and raises the caption purpose error.
  MapCaptionPurpose(88 + cashier, SendBuffer.subspan(5, 4), false);
  ReadCell(AccessPasswordValue());
  AnsiString name = TextReply();
  // The date, time and spaces take 15 characters; with 21 for the name the line is 36 long, within
  // the 40-byte text field.
  PadLeftTo(name, ' ', 21);

  const AnsiString kkm = fiscal::WideToAnsi(u"ККМ ");
  const AnsiString innLabel = fiscal::WideToAnsi(u"ИНН ");
  PrintLine(JoinLeftRight(kkm + serial, innLabel + inn, ' ', CharLineLength), 3);
  PrintLine(TwoDigits(date.Day) + "." + TwoDigits(date.Month) + "." + TwoDigits(date.Year) + " " +
                TwoDigits(time.Hour) + ":" + TwoDigits(time.Minute) + " " + name,
            3);
  // The header of the next receipt follows the footer directly.
  DoPrintHeader();
}

void TInternalShtrih::DoPrintBarcode() {
  const AnsiString& barcode = Properties.Barcode;
  // BarcodeControlCode says whether the text includes the check digit. It must be present or
  // absent accordingly, but is never sent.
  const std::size_t expected = Properties.BarcodeControlCode ? 13 : 12;
  if (barcode.size() != expected || !IsDigits(barcode))
    throw EErrorDrv(kResultInvalidValue, kParamBarCode);
  PutCommand(0xC2, AccessPasswordValue());
  // Twelve digits fit in five bytes: the largest, 999999999999, is below 2^40 = 1099511627776.
  TextToBinLE(barcode.substr(0, 12), SendBuffer.subspan(5, 5));
  Exchange(10, true, 0);
}

// ---- Reports -----------------------------------------------------------------------------

void TInternalShtrih::DoReport() {
  const TProperty& p = Properties;
  const std::int32_t type = p.ReportType;
  if (type < 1 || type > 7) throw EErrorDrv(kResultInvalidValue, kParamReportType);
  // Indexed by report type, with entry 0 as a filler. Type 1 needs mode 3, types 2 and 7 mode 2,
  // and types 3 to 6 mode 5.
  static constexpr std::uint8_t kModes[] = {0, 3, 2, 5, 5, 5, 5, 2};
  CheckDeviceMode(ShtrihMode(kModes[type]));
  const std::uint32_t password = ModePasswordValue();
  switch (type) {
    case 1:
      Simple(0x41, password);
      break;
    case 2:
      Simple(0x40, password);
      break;
    case 7:
      Simple(0x42, password);
      break;
    case 3:
    case 5:
      PutCommand(0x66, password);
      // Types 3 and 5 share the date-range command and differ only in this byte; types 4 and 6 do
      // the same with the session range.
      SendBuffer[5] = type == 3 ? 0 : 1;
      DateToBytes(p.Day, p.Month, p.Year, SendBuffer.subspan(6, 3));
      DateToBytes(p.EndDay, p.EndMonth, p.EndYear, SendBuffer.subspan(9, 3));
      Exchange(12, true, 0);
      break;
    default:  // 4, 6
      // Each session number is sent in two bytes; a bad one is refused before the command is
      // built.
      if (p.Session < 0 || p.Session > 9999) throw EErrorDrv(kResultInvalidValue, kParamSession);
      if (p.EndSession < 0 || p.EndSession > 9999)
        throw EErrorDrv(kResultInvalidValue, kParamEndSession);
      PutCommand(0x67, password);
      SendBuffer[5] = type == 4 ? 0 : 1;
      IntToBinLE(p.Session, SendBuffer.subspan(6, 2));
      IntToBinLE(p.EndSession, SendBuffer.subspan(8, 2));
      Exchange(10, true, 0);
      break;
  }
  WaitForPrinting(kReportWaitMs);
}

void TInternalShtrih::DoResetSummary() {
  CheckDeviceMode(ShtrihMode(3));
  Simple(0x27, AccessPasswordValue());
}

// ---- Fiscal memory ---------------------------------------------------------------------

void TInternalShtrih::DoFiscalization() {
  CheckDeviceMode(kFiscalMemory);
  const TProperty& p = Properties;
  // The three numbers are parsed before the command is built, so a bad one sends nothing. The
  // limits come from the field sizes: a four-byte password can be at most 4294967295.
  const auto password = NumberFitting(p.Password, 4);
  if (!password) throw EErrorDrv(kResultInvalidValue, kParamPassword);
  const auto machine = NumberFitting(p.MachineNumber, 5);
  if (!machine) throw EErrorDrv(kResultInvalidValue, kParamMachineNumber);
  const auto inn = NumberFitting(p.INN, 6);
  if (!inn) throw EErrorDrv(kResultInvalidValue, kParamINN);
  PutCommand(0x65, ModePasswordValue());
  // This is the new password from Properties; the mode password that authorizes the command is
  // already in bytes 1..4.
  PutLE(*password, SendBuffer.subspan(5, 4));
  PutLE(*machine, SendBuffer.subspan(9, 5));
  PutLE(*inn, SendBuffer.subspan(14, 6));
  Exchange(20, true, 0);
}

void TInternalShtrih::DoSetSerialNumber() {
  CheckDeviceMode(kFiscalMemory);
  const auto serial = NumberFitting(Properties.SerialNumber, 4);
  // The length is checked besides the value: "0000000012" fits four bytes but has ten digits,
  // while ShtrihNumberText shows the serial number in eight.
  if (!serial || Properties.SerialNumber.size() > 8)
    throw EErrorDrv(kResultInvalidValue, kParamSerialNumber);
  PutCommand(0x60, ModePasswordValue());
  PutLE(*serial, SendBuffer.subspan(5, 4));
  Exchange(9, true, 0);
}

void TInternalShtrih::DoGetRange() {
  CheckDeviceMode(kFiscalMemory);
  // Twelve bytes cover two three-byte dates from byte 2 and two two-byte session numbers from byte
  // 8.
  Simple(0x64, ModePasswordValue(), 12);
  TProperty& p = Properties;
  const DateValue first = BytesToDate(ReplyField(2, 3));
  const DateValue last = BytesToDate(ReplyField(5, 3));
  p.Day = first.Day;
  p.Month = first.Month;
  p.Year = first.Year;
  p.EndDay = last.Day;
  p.EndMonth = last.Month;
  p.EndYear = last.Year;
  p.Session = static_cast<std::int32_t>(BinLEToInt(ReplyField(8, 2)));
  p.EndSession = static_cast<std::int32_t>(BinLEToInt(ReplyField(10, 2)));
}

void TInternalShtrih::DoGetSumm() {
  PutCommand(0x1A, AccessPasswordValue());
  SendBuffer[5] = 0xF1;
  Exchange(6, true, 0);
  RequireReply(9);
  // The six-byte amount starts at reply byte 3, hence the minimum of 9. It is in kopecks and is
  // divided by 100 for Summ.
  Properties.Summ = static_cast<double>(GetLE(ReplyField(3, 6))) / 100;
}

void TInternalShtrih::DoGetLastSummary() {
  std::uint64_t total = 0;
  // Adds four registers as integers and divides once at the end, so fractions are not rounded four
  // times. Summ keeps its old value if any of the requests fails.
  for (std::uint8_t reg : {0xC1, 0xC5, 0xC9, 0xCD}) {
    PutCommand(0x1A, AccessPasswordValue());
    SendBuffer[5] = reg;
    Exchange(6, true, 0);
    RequireReply(9);
    total += GetLE(ReplyField(3, 6));
  }
  Properties.Summ = static_cast<double>(total) / 100;
}

// ---- Values, captions and settings ---------------------------------------------------------

void TInternalShtrih::DoGetValue() {
  CheckDeviceMode(kProgramming);
  TProperty& p = Properties;
  const std::int32_t purpose = p.ValuePurpose;
  // The speed is no table cell and has its own command. The register counts from 0 and the
  // property from 2, so reply 3 gives 5.
  if (purpose == kSpeedPurpose) {
    PutCommand(0x15, ModePasswordValue());
    SendBuffer[5] = 0;
    Exchange(6, true, 0);
    p.Value = ReplyByte(2) + 2;
    return;
  }
  MapValuePurpose(purpose, SendBuffer.subspan(5, 4), false);
  ReadCell(ModePasswordValue());
  std::uint64_t v = NumericReply();
  // Two purposes number their values differently from the register. For 48 a stored 2 is reported
  // as 3; for 80 a stored 0 or 1 is reported as 1 or 2. DoSetValue maps them back.
  if (purpose == 48 && v == 2) v = 3;
  if (purpose == 80 && v <= 1) v += 1;
  p.Value = static_cast<double>(v);
}

void TInternalShtrih::DoSetValue() {
  CheckDeviceMode(kProgramming);
  const TProperty& p = Properties;
  const std::int32_t purpose = p.ValuePurpose;
  const double value = p.Value;
  // The bound is 2^64, and NaN and infinity are excluded, so the later cast to a 64-bit integer is
  // defined.
  const bool whole = std::isfinite(value) && value == std::floor(value) && value >= 0 &&
                     value < 18446744073709551616.0;
  if (purpose == kSpeedPurpose) {
    if (!whole || value < 2 || value > 257) throw EErrorDrv(kResultInvalidValue, kParamValue);
    PutCommand(0x14, ModePasswordValue());
    SendBuffer[5] = 0;
    // The reverse of DoGetValue: 2 is sent as 0 and 257 as 255, the full range of the byte.
    SendBuffer[6] = static_cast<std::uint8_t>(value - 2);
    SendBuffer[7] = 0x32;
    Exchange(8, true, 0);
    return;
  }
  // The address is kept in a local array because FieldSize overwrites SendBuffer; it is copied in
  // afterwards.
  std::array<std::uint8_t, 4> cell{};
  MapValuePurpose(purpose, cell, false);
  const std::size_t n = FieldSize(cell[0], cell[3]);
  if (!whole) throw EErrorDrv(kResultInvalidValue, kParamValue);
  auto v = static_cast<std::uint64_t>(value);
  if (purpose == 48 && v == 3) v = 2;
  if (purpose == 80 && (v == 1 || v == 2)) v -= 1;
  // Testing n < 8 first avoids an undefined shift by 64 bits. For a one-byte field 255 passes,
  // while 256 >> 8 is 1 and is refused.
  if (n > 8 || (n < 8 && v >> (8 * n) != 0)) throw EErrorDrv(kResultInvalidValue, kParamValue);
  std::copy(cell.begin(), cell.end(), SendBuffer.begin() + 5);
  PutLE(v, SendBuffer.subspan(9, n));
  WriteCell(n);
}

void TInternalShtrih::DoGetCaption() {
  CheckDeviceMode(kProgramming);
  TProperty& p = Properties;
  const std::int32_t purpose = p.CaptionPurpose;
  MapCaptionPurpose(purpose, SendBuffer.subspan(5, 4), false);
  ReadCell(ModePasswordValue());
  // The pointer cannot be null here: MapCaptionPurpose has already thrown for a purpose without a
  // cell.
  if (CaptionCells(purpose)->Number) {
    if (ReplyLength - 2 > 8) throw EErrorDrv(kResultBadDeviceData);
    p.Caption = BinLEToText(ReplyField(2, static_cast<std::size_t>(ReplyLength) - 2));
  } else {
    p.Caption = TextReply();
  }
}

void TInternalShtrih::DoSetCaption() {
  CheckDeviceMode(kProgramming);
  const TProperty& p = Properties;
  const std::int32_t purpose = p.CaptionPurpose;
  std::array<std::uint8_t, 4> cell{};
  MapCaptionPurpose(purpose, cell, false);
  const bool number = CaptionCells(purpose)->Number;
  // Caught before FieldSize, so text that is not a number costs no exchange. Whether the number
  // fits is known only once the size is.
  if (number && !IsDigits(p.Caption)) throw EErrorDrv(kResultInvalidValue, kParamCaption);
  const std::size_t n = FieldSize(cell[0], cell[3]);
  std::copy(cell.begin(), cell.end(), SendBuffer.begin() + 5);
  if (number) {
    const auto v = NumberFitting(p.Caption, n);
    if (!v) throw EErrorDrv(kResultInvalidValue, kParamCaption);
    PutLE(*v, SendBuffer.subspan(9, n));
  } else {
    // Refused here because PutText would cut the text silently.
    if (p.Caption.size() > n) throw EErrorDrv(kResultInvalidValue, kParamCaption);
    PutText(p.Caption, SendBuffer.subspan(9, n));
  }
  WriteCell(n);
}

void TInternalShtrih::DoGetSettings() {
  CheckDeviceMode(kProgramming);
  TProperty& p = Properties;
  PutCell(SendBuffer.subspan(5, 4), static_cast<std::uint8_t>(p.Table), p.Row,
          static_cast<std::uint8_t>(p.Field), false);
  ReadCell(ModePasswordValue());
  const ConstField data = ReplyField(2, static_cast<std::size_t>(ReplyLength) - 2);
  // FieldType chooses how the raw bytes become Caption: 0 as a decimal number, 1 as text, 2 as
  // stream text.
  switch (p.FieldType) {
    case 0:
      if (data.size() > 8) throw EErrorDrv(kResultBadDeviceData);
      p.Caption = BinLEToText(data);
      break;
    case 1:
      p.Caption = BytesToText(data);
      break;
    case 2:
      p.Caption = BytesToStreamText(data, 0);
      break;
    default:
      break;
  }
}

void TInternalShtrih::DoSetSettings() {
  CheckDeviceMode(kProgramming);
  const TProperty& p = Properties;
  if (p.FieldType < 0 || p.FieldType > 2) throw EErrorDrv(kResultInvalidValue, kParamFieldType);
  const auto table = static_cast<std::uint8_t>(p.Table);
  const auto field = static_cast<std::uint8_t>(p.Field);
  const std::size_t n = FieldSize(table, field);
  // Must follow FieldSize, whose request uses the same buffer bytes.
  PutCell(SendBuffer.subspan(5, 4), table, p.Row, field, false);
  // A view into SendBuffer, so filling it writes directly into the command that WriteCell sends.
  const auto data = SendBuffer.subspan(9, n);
  switch (p.FieldType) {
    case 0: {
      const auto v = NumberFitting(p.Caption, n);
      if (!v) throw EErrorDrv(kResultInvalidValue, kParamCaption);
      PutLE(*v, data);
      break;
    }
    case 1:
      if (p.Caption.size() > n) throw EErrorDrv(kResultInvalidValue, kParamCaption);
      PutText(p.Caption, data);
      break;
    default: {
      std::vector<std::uint8_t> bytes(n + 1);
      int count = 0;
      try {
        count = StreamTextToBytes(p.Caption, 0, bytes, 0);
      } catch (const fiscal::Exception&) {
        // A text that cannot be converted is reported as an invalid Caption, the same as one whose
        // bytes exceed the field.
        count = -1;
      }
      if (count < 0 || static_cast<std::size_t>(count) > n)
        throw EErrorDrv(kResultInvalidValue, kParamCaption);
      // Shorter data is padded with zeros, because WriteCell sends the full field size.
      std::fill(data.begin(), data.end(), 0);
      std::copy_n(bytes.begin(), count, data.begin());
      break;
    }
  }
  WriteCell(n);
}

}  // namespace quillon
