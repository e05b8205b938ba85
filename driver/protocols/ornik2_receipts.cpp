// The receipt operations of the ORNIK 2.x register: sale, return,
// annulment and storno lines, discounts and charges, payments and the close,
// cash in and out, free text lines and print fields, opening receipts and
// shifts. None changes the register's mode.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "driver/common/qel_utils.h"
#include "driver/protocols/device_text.h"
#include "driver/protocols/ornik2.h"

namespace quillon {
namespace {

// clang-format off
// Commands of the receipts (the first payload byte after the password).
constexpr std::uint8_t kCmdRegistration   = 0x52;
constexpr std::uint8_t kCmdAnnulate       = 0x41;
constexpr std::uint8_t kCmdReturn         = 0x57;
constexpr std::uint8_t kCmdStorno         = 0x4E;
constexpr std::uint8_t kCmdOpenCheck      = 0x92;
constexpr std::uint8_t kCmdPrintLine      = 0x4C;
constexpr std::uint8_t kCmdAdjustment     = 0x43;
constexpr std::uint8_t kCmdResetAdjust    = 0x78;
constexpr std::uint8_t kCmdSubResult      = 0x53;
constexpr std::uint8_t kCmdClose          = 0x4A;
constexpr std::uint8_t kCmdPayment        = 0x99;
constexpr std::uint8_t kCmdStornoPayment  = 0x9B;
constexpr std::uint8_t kCmdCancelCheck    = 0x59;
constexpr std::uint8_t kCmdCashIncome     = 0x49;
constexpr std::uint8_t kCmdCashOutcome    = 0x4F;
constexpr std::uint8_t kCmdOpenSession    = 0x9A;
constexpr std::uint8_t kCmdPrintHeader    = 0x6C;
constexpr std::uint8_t kCmdPrintFooter    = 0x73;
constexpr std::uint8_t kCmdPrintField     = 0x87;
// clang-format on

constexpr std::size_t kMoneyBytes = 5;
// Five BCD bytes hold ten digits; three decimals leave seven before the point.
constexpr std::size_t kQuantityBytes = 5;
constexpr int kQuantityDecimals = 3;
// Three BCD bytes hold six digits, two of them after the point.
constexpr std::size_t kPercentsBytes = 3;
constexpr int kPercentsDecimals = 2;
constexpr double kMoneyDigitsMax = 9999999999.0;  // 10 BCD digits

// Receipt types of 0x92.
constexpr std::uint8_t kReceiptSale = 1;
constexpr std::uint8_t kReceiptReturn = 2;
constexpr std::uint8_t kReceiptAnnulment = 3;

// The print field of AddField.
constexpr std::uint8_t kAddFieldPurpose = 3;

}  // namespace

// What distinguishes the four kinds of sale line.
enum class TInternalOrnik_2_x::TSaleKind : std::uint8_t { kSale, kAnnulment, kReturn, kStorno };

namespace {

// SaleLine runs all four kinds of line through one path, and these fields are the only differences
// between them.
struct TSaleRow {
  std::uint8_t Command;
  bool Department;       // the department byte follows the quantity
  std::uint8_t Receipt;  // the receipt 0x92 opens on models 14 and 15; 0: none
  bool CheckSummFlag;    // bit 1: EnableCheckSumm is off
};

// clang-format off
constexpr TSaleRow kSaleRows[] = {
    {kCmdRegistration, true,  kReceiptSale,      false},
    {kCmdAnnulate,     false, kReceiptAnnulment, true},
    {kCmdReturn,       false, kReceiptReturn,    true},
    {kCmdStorno,       true,  0,                 false},
};
// clang-format on

}  // namespace

// ---- Checks ---------------------------------------------------------------------------------

double TInternalOrnik_2_x::MoneyLimit() const {
  // The point takes its digits out of the same ten: PointPosition 2 gives 99999999.99, and 0 gives
  // 9999999999.
  return kMoneyDigitsMax / std::pow(10.0, PointPosition);
}

void TInternalOrnik_2_x::CheckMoney(double value, std::int32_t paramCode) const {
  // Keeps amounts within what the BCD field of kMoneyBytes can carry; methods here call it before
  // they convert a caller's amount.
  if (!CheckFloatValue(value, 0, MoneyLimit(), PointPosition))
    throw EErrorDrv(kResultInvalidValue, paramCode);
}

void TInternalOrnik_2_x::CheckPriceAndName() const {
  CheckMoney(Properties.Price, kParamPrice);
  if (Properties.Name.size() > static_cast<std::size_t>(CharLineLength))
    throw EErrorDrv(kResultInvalidValue, kParamName);
}

// Checks a value by the rule of the property's setter, so a command refuses what the setter would.
// The rule is looked up by name: first an override with a real check, then the setter's common
// check, and the device property table when there is no such setter.
void TInternalOrnik_2_x::CheckBag(std::string_view property, const TValue& value) const {
  AnsiString setter = "Set_";
  setter += property;
  if (const auto slot = FindSlot(setter)) {
    // The first matching row decides. A row of kind ckNone is passed over, so the common check
    // still applies.
    for (const TOverride& row : Overrides())
      if (row.Slot == *slot && row.Check.Kind != TCheckKind::ckNone) {
        CheckValue(row.Check, value);
        return;
      }
    CheckValue(SlotInfo(*slot).Check, value);
    return;
  }
  const auto row = FindDeviceProperty(property);
  // An unknown name is a mistake in the calling code, not a bad value from the user, hence a
  // different exception type.
  if (!row) throw std::logic_error("no property " + AnsiString(property));
  CheckValue(kDeviceProperties[*row].Check, value);
}

void TInternalOrnik_2_x::CheckCaption() const {
  if (Properties.Caption.size() > static_cast<std::size_t>(CharLineLength))
    throw EErrorDrv(kResultInvalidValue, kParamCaption);
}

// The value of the test byte: with 1 the register only says whether it would accept the command.
std::uint8_t TInternalOrnik_2_x::TestFlag() const { return Properties.TestMode ? 1 : 0; }

// ---- Lines ----------------------------------------------------------------------------------

void TInternalOrnik_2_x::PrintLine(const AnsiString& text) {
  SendBuffer[0] = kCmdPrintLine;
  // The text is encoded straight into the buffer behind the command byte. Its length is not
  // checked here; callers have held it to CharLineLength.
  const int n = EncodeDeviceText(text, SendBuffer.subspan(1), 0, {});
  Send(1 + n);
}

void TInternalOrnik_2_x::SaleLine(TSaleKind kind) {
  // The kind is the index, so the rows of kSaleRows must stay in the order of TSaleKind: kStorno
  // is 3 and takes the fourth row.
  const TSaleRow& row = kSaleRows[static_cast<std::size_t>(kind)];
  const TProperty& p = Properties;
  // All checks come before the first Send, so a bad value leaves nothing on the receipt.
  CheckPriceAndName();
  CheckBag("Quantity", p.Quantity);
  if (row.Department) CheckBag("Department", p.Department);

  // The command as it goes out, but for its flags byte.
  std::uint8_t data[1 + kMoneyBytes + kQuantityBytes + 1] = {};
  // Byte 0 is left for the flags, which differ between the trial and the real command.
  FloatToBcd(p.Price, PointPosition, Field(data + 1, kMoneyBytes));
  FloatToBcd(p.Quantity, kQuantityDecimals, Field(data + 1 + kMoneyBytes, kQuantityBytes));
  // 11 bytes without the department and 12 with it; the command byte comes on top.
  std::size_t length = 1 + kMoneyBytes + kQuantityBytes;
  if (row.Department) {
    IntToBcd(p.Department, Field(data + length, 1));
    ++length;
  }
  // Bit 1 is separate from the test bit, so a trial return with the check off carries flags 1 | 2
  // = 3.
  const std::uint8_t checkSumm = row.CheckSummFlag && !p.EnableCheckSumm ? 2 : 0;
  // Refills SendBuffer on each call, because opening the receipt and printing the name both
  // overwrite it between the trial and the real line.
  const auto send = [&](std::uint8_t flags) {
    SendBuffer[0] = row.Command;
    data[0] = static_cast<std::uint8_t>(flags | checkSumm);
    std::copy(data, data + length, SendBuffer.begin() + 1);
    Send(static_cast<std::int32_t>(1 + length));
  };

  // In test mode the name must not reach the paper, and without a name there is nothing to
  // protect, so both cases go straight to the single send at the end.
  const bool printName = !p.Name.empty() && !p.TestMode;
  const AnsiString name = p.Name;
  if (printName) {
    // The register is asked first whether it takes the line, so that a
    // refused line leaves no name on the receipt.
    send(1);
    // On these models the receipt is opened before the name is printed. A storno has receipt type
    // 0 and skips this.
    if (row.Receipt != 0 && (Model == 14 || Model == 15)) {
      SendBuffer[0] = kCmdOpenCheck;
      // Zero is the test byte, so the receipt is really opened.
      SendBuffer[1] = 0;
      SendBuffer[2] = row.Receipt;
      try {
        Send(3);
      } catch (const EErrorDrv& e) {
        // An open receipt is the normal case from the second line on, so that answer is accepted
        // and any other error ends the sale.
        if (e.Code() != kResultCheckOpen) throw;
      }
    }
    PrintLine(name);
  }
  // With a name the order is trial, opening where needed, name, real line. Otherwise this is the
  // only command, and it is a trial when TestMode is on.
  send(TestFlag());
}

void TInternalOrnik_2_x::Registration() { SaleLine(TSaleKind::kSale); }
void TInternalOrnik_2_x::Annulate() { SaleLine(TSaleKind::kAnnulment); }
void TInternalOrnik_2_x::Return() { SaleLine(TSaleKind::kReturn); }
void TInternalOrnik_2_x::Storno() { SaleLine(TSaleKind::kStorno); }

void TInternalOrnik_2_x::OpenCheck() {
  CheckBag("CheckType", Properties.CheckType);
  SendBuffer[0] = kCmdOpenCheck;
  SendBuffer[1] = TestFlag();
  SendBuffer[2] = static_cast<std::uint8_t>(Properties.CheckType);
  Send(3);
}

// ---- Discounts and charges ------------------------------------------------------------------

void TInternalOrnik_2_x::Adjustment(bool percents, bool charge) {
  const TProperty& p = Properties;
  // Only the value that will be sent is checked: a bad Summ does not stop a percent discount, nor
  // bad Percents an amount.
  CheckBag("Destination", p.Destination);
  if (percents)
    CheckBag("Percents", p.Percents);
  else
    CheckMoney(p.Summ, kParamSumm);
  SendBuffer[0] = kCmdAdjustment;
  SendBuffer[1] = TestFlag();
  SendBuffer[2] = static_cast<std::uint8_t>(p.Destination);
  // Two independent choices: a percent discount sends 0, 0 and an amount charge 1, 1.
  SendBuffer[3] = percents ? 0 : 1;
  SendBuffer[4] = charge ? 1 : 0;
  // The value field differs in width, so the command is 8 bytes long with percents and 10 with an
  // amount.
  if (percents) {
    FloatToBcd(p.Percents, kPercentsDecimals, SendBuffer.subspan(5, kPercentsBytes));
    Send(5 + kPercentsBytes);
  } else {
    FloatToBcd(p.Summ, PointPosition, SendBuffer.subspan(5, kMoneyBytes));
    Send(5 + kMoneyBytes);
  }
}

void TInternalOrnik_2_x::PercentsDiscount() { Adjustment(true, false); }
void TInternalOrnik_2_x::PercentsCharge() { Adjustment(true, true); }
void TInternalOrnik_2_x::SummDiscount() { Adjustment(false, false); }
void TInternalOrnik_2_x::SummCharge() { Adjustment(false, true); }

// ---- Commands of one byte -------------------------------------------------------------------

void TInternalOrnik_2_x::ResetChargeDiscount() { CommandWithByte(kCmdResetAdjust, -1); }
void TInternalOrnik_2_x::SubResult() { CommandWithByte(kCmdSubResult, -1); }
void TInternalOrnik_2_x::CancelCheck() { CommandWithByte(kCmdCancelCheck, -1); }
void TInternalOrnik_2_x::PrintHeader() { CommandWithByte(kCmdPrintHeader, -1); }
void TInternalOrnik_2_x::PrintFooter() { CommandWithByte(kCmdPrintFooter, -1); }

void TInternalOrnik_2_x::CommandWithByte(std::uint8_t command, std::int32_t byte) {
  SendBuffer[0] = command;
  // A negative value means the command has no argument; 0 is a real argument and is sent.
  if (byte < 0) return Send(1);
  SendBuffer[1] = static_cast<std::uint8_t>(byte);
  Send(2);
}

// ---- Payments -------------------------------------------------------------------------------

void TInternalOrnik_2_x::PaymentCommand(std::uint8_t command, bool withSumm) {
  const TProperty& p = Properties;
  CheckBag("TypeClose", p.TypeClose);
  // Summ is left unchecked when it is not used, so a stale value cannot block a plain close.
  if (withSumm) CheckMoney(p.Summ, kParamSumm);
  SendBuffer[0] = command;
  SendBuffer[1] = TestFlag();
  // Payment types start at 0 in Properties and at 1 in the command.
  SendBuffer[2] = static_cast<std::uint8_t>(p.TypeClose + 1);
  // The amount field is always present; without a sum it carries zero.
  FloatToBcd(withSumm ? p.Summ : 0.0, PointPosition, SendBuffer.subspan(3, kMoneyBytes));
  constexpr auto length = static_cast<std::int32_t>(3 + kMoneyBytes);
  // The close prints the receipt's end: a long command, with no amounts to
  // read back.
  if (command == kCmdClose) return LongExchange(length);
  Send(length);
  // The two amounts follow each other in the reply: the remainder in bytes 2 to 6, the change in
  // bytes 7 to 11.
  const double remainder = BcdToFloat(ReplyField(2, kMoneyBytes), PointPosition);
  const double change = BcdToFloat(ReplyField(2 + kMoneyBytes, kMoneyBytes), PointPosition);
  // Stored only after both amounts are decoded, so a failure while reading leaves the old pair
  // together.
  Properties.Remainder = remainder;
  Properties.Change = change;
}

// CloseCheck and Delivery send the same command and differ only in the amount: zero here, Summ
// there. Neither updates Remainder or Change.
void TInternalOrnik_2_x::CloseCheck() { PaymentCommand(kCmdClose, false); }
void TInternalOrnik_2_x::Delivery() { PaymentCommand(kCmdClose, true); }
void TInternalOrnik_2_x::Payment() { PaymentCommand(kCmdPayment, true); }
void TInternalOrnik_2_x::StornoPayment() { PaymentCommand(kCmdStornoPayment, true); }

// Cash in and cash out share one layout of 7 bytes: command, test byte and five bytes of amount.
void TInternalOrnik_2_x::CashCommand(std::uint8_t command) {
  CheckMoney(Properties.Summ, kParamSumm);
  SendBuffer[0] = command;
  SendBuffer[1] = TestFlag();
  FloatToBcd(Properties.Summ, PointPosition, SendBuffer.subspan(2, kMoneyBytes));
  Send(static_cast<std::int32_t>(2 + kMoneyBytes));
}

void TInternalOrnik_2_x::CashIncome() { CashCommand(kCmdCashIncome); }
void TInternalOrnik_2_x::CashOutcome() { CashCommand(kCmdCashOutcome); }

// ---- Texts ----------------------------------------------------------------------------------

void TInternalOrnik_2_x::OpenSession() {
  CheckCaption();
  SendBuffer[0] = kCmdOpenSession;
  SendBuffer[1] = TestFlag();
  // The text starts behind the command and test bytes, which the length below adds back.
  const int n = EncodeDeviceText(Properties.Caption, SendBuffer.subspan(2), 0, {});
  Send(2 + n);
}

void TInternalOrnik_2_x::PrintString() {
  // PrintLine does not limit the text, so this check has to come first.
  CheckCaption();
  PrintLine(Properties.Caption);
}

// Both field operations build the same command. AddField takes a fixed purpose and zero font bytes
// and ignores PrintPurpose and the font properties; PrintField checks and sends them.
void TInternalOrnik_2_x::FieldCommand(bool addField) {
  const TProperty& p = Properties;
  CheckCaption();
  std::uint8_t purpose = kAddFieldPurpose;
  std::uint8_t fonts[4] = {};
  if (!addField) {
    CheckBag("PrintPurpose", p.PrintPurpose);
    // clang-format off
    const struct { const char* jrnName; std::int32_t jrn; const char* recName; std::int32_t rec; }
        // The names are lookup keys for CheckBag, so a misspelled one throws logic_error. The row
        // order fixes which font byte each pair fills.
        pairs[] = {
            {"JrnFont",        p.JrnFont,        "RecFont",        p.RecFont},
            {"JrnFontHeight",  p.JrnFontHeight,  "RecFontHeight",  p.RecFontHeight},
            {"JrnLineSpacing", p.JrnLineSpacing, "RecLineSpacing", p.RecLineSpacing},
            {"JrnBrightness",  p.JrnBrightness,  "RecBrightness",  p.RecBrightness},
        };
    // clang-format on
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
      CheckBag(pairs[i].jrnName, pairs[i].jrn);
      CheckBag(pairs[i].recName, pairs[i].rec);
      // The Jrn value takes the high four bits and the Rec value the low four: 2 and 3 give 35, or
      // 0x23. This works only while both stay within 0 to 15.
      fonts[i] = static_cast<std::uint8_t>(pairs[i].jrn * 16 + pairs[i].rec);
    }
    purpose = static_cast<std::uint8_t>(p.PrintPurpose);
  }
  // The properties are integers and any nonzero one counts as set. The order in the list decides
  // the bit each gets, so it must not be changed.
  const auto attributes = static_cast<std::uint8_t>(
      BoolsToMask({p.FontBold != 0, p.FontItalic != 0, p.FontUnderline != 0, p.FontNegative != 0,
                   p.FontDblHeight != 0}));
  // A fixed head of 12 bytes; byte 7 tells the two operations apart, 0 for AddField and 1 for
  // PrintField.
  const std::uint8_t head[] = {kCmdPrintField,
                               TestFlag(),
                               purpose,
                               fonts[0],
                               fonts[1],
                               fonts[2],
                               fonts[3],
                               static_cast<std::uint8_t>(addField ? 0 : 1),
                               1,
                               attributes,
                               0,
                               0};
  std::copy(std::begin(head), std::end(head), SendBuffer.begin());
  // The text offset and the length sent both come from the size of the head, so they follow if it
  // grows.
  const int n = EncodeDeviceText(p.Caption, SendBuffer.subspan(std::size(head)), 0, {});
  Send(static_cast<std::int32_t>(std::size(head)) + n);
}

void TInternalOrnik_2_x::PrintField() { FieldCommand(false); }
void TInternalOrnik_2_x::AddField() { FieldCommand(true); }

}  // namespace quillon
