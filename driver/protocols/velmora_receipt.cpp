/*
 * Builds a receipt as a list of fixed-size fields, each with its own line and column, and writes
 * the list behind a document head. Open sets the type and adds the header; sales, stornos and
 * adjustments then add printed lines and move Total in step with them. Closing adds payment, total
 * and footer, serializes, and takes those fields off again, so the receipt stays open until it is
 * cleared. A cash document is built, written and cleared in one call. Money is in whole kopecks,
 * quantities in thousandths, percentages in hundredths of a percent.
 */
#include "driver/protocols/velmora_receipt.h"

#include <algorithm>
#include <array>

#include "driver/common/qel_str_utils.h"
#include "platform/sysutils/scope_guard.h"
#include "platform/types/currency.h"

namespace quillon {
namespace {

constexpr std::size_t kDataSize = 40;
constexpr int kTypeSumm = 11;
constexpr int kTypeText = 99;
constexpr int kFlagText = 16;

// The texts of the document, in code page 1251.
struct ReceiptTexts {
  // One byte a letter in this code page, so size() is also the number of printed columns, which
  // the padding sums rely on.
  const AnsiString Total{fiscal::WideToAnsi(u"ВСЕГО")};
  const AnsiString Storno{fiscal::WideToAnsi(u"Сторно")};
  const AnsiString DiscountCancelled{fiscal::WideToAnsi(u"Скидка отменена")};
  const AnsiString ChargeCancelled{fiscal::WideToAnsi(u"Надбавка отменена")};
  const AnsiString Received{fiscal::WideToAnsi(u"Получено:")};
  const AnsiString Change{fiscal::WideToAnsi(u"Сдача:")};
  // By payment kind 0, 1, 2.
  const AnsiString Pay[3] = {fiscal::WideToAnsi(u"НАЛИЧНЫМИ"), fiscal::WideToAnsi(u"КРЕДИТОМ"),
                             fiscal::WideToAnsi(u"ПЛ.КАРТОЙ")};
};

const ReceiptTexts& Texts() {
  // Built once, on first use, and shared by all receipts.
  static const ReceiptTexts texts;
  return texts;
}

// Non-negative value as `width` decimal digits, keeping the lowest ones.
void PutDigits(std::uint8_t* at, std::int64_t value, int width) {
  // A negative value is written as zeros. 123 in a width of 2 becomes "23", so callers have to
  // keep the value within the width.
  std::int64_t v = std::max<std::int64_t>(value, 0);
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<std::uint8_t>('0' + v % 10);
    v /= 10;
  }
}

AnsiString AmountLine(std::int64_t kopecks) {
  AnsiString line(1, '=');
  line += VelmoraFixedText(kopecks, 2);
  return line;
}

AnsiString Spaces(std::int64_t count) {
  // A text wider than its line gives a negative count; without the clamp the cast would turn it
  // into an enormous length.
  return AnsiString(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), ' ');
}

// Rounds num / den (den > 0) to a whole number: cut toward zero, then one
// away from zero when the fraction is above 0.444444.
std::int64_t RoundQuotient(fiscal::Int128 num, fiscal::Int128 den) {
  const bool negative = num < 0;
  const fiscal::Int128 a = negative ? -num : num;
  fiscal::Int128 q = a / den;
  const fiscal::Int128 rem = a % den;
  // The fraction is compared in whole numbers, without floating point. With den = 1000 a remainder
  // of 445 gives 445000000 > 444444000 and rounds up, while 444 does not.
  if (rem * 1000000 > den * 444444) ++q;
  return static_cast<std::int64_t>(negative ? -q : q);
}

}  // namespace

std::int64_t VelmoraLineAmount(std::int64_t quantity, std::int64_t price) {
  return RoundQuotient(static_cast<fiscal::Int128>(quantity) * price, 1000);
}

// 10000 stands for 100%. 5% of 123.45 is 12345 * 500 / 10000 = 617, with a remainder of 2500 that
// is dropped. A negative percentage gives a negative amount, which Adjust treats as a charge.
std::int64_t VelmoraPercentAmount(std::int64_t base, std::int64_t percent) {
  return RoundQuotient(static_cast<fiscal::Int128>(base) * percent, 10000);
}

AnsiString VelmoraFixedText(std::int64_t value, int decimals) {
  const bool negative = value < 0;
  // Negated as unsigned, because the lowest 64-bit value has no positive counterpart.
  std::uint64_t v =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  AnsiString out = negative ? "-" : "";
  out += std::to_string(v / scale);
  if (decimals > 0) {
    AnsiString fraction = std::to_string(v % scale);
    out.push_back('.');
    // Puts back the zeros that to_string leaves out: -5 with two decimals has the fraction "5" and
    // becomes "-0.05".
    out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    out += fraction;
  }
  return out;
}

// Shortest form of an amount: 1250 gives "12.5" and 1200 gives "12". The loop stops at the point
// at the latest, so the zeros of whole roubles stay, as in "10" for 1000.
AnsiString VelmoraAmountText(std::int64_t kopecks) {
  AnsiString text = VelmoraFixedText(kopecks, 2);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// ---- Fields --------------------------------------------------------------------

int TReceiptItem::SerializeField(Field destination, int type, int flag, ConstField data) const {
  if (destination.size() < kVelmoraFieldSize) throw EErrorDrv(kResultBufferOverflow);
  std::uint8_t* p = destination.data();
  // Layout: type in bytes 0-1, flag as two hex digits in 3-4, column in 6-7, line in 9-10, data
  // from 12. The bytes between stay zero from this fill. Column and line have two digits each, so
  // a value of 100 or more would lose its front digit.
  std::fill_n(p, kVelmoraFieldSize, 0);
  PutDigits(p, type, 2);
  constexpr char kHex[] = "0123456789ABCDEF";
  p[3] = static_cast<std::uint8_t>(kHex[(flag >> 4) & 0xF]);
  p[4] = static_cast<std::uint8_t>(kHex[flag & 0xF]);
  PutDigits(p + 6, Column, 2);
  PutDigits(p + 9, Line, 2);
  std::copy_n(data.begin(), std::min(data.size(), kDataSize), p + 12);
  return static_cast<int>(kVelmoraFieldSize);
}

template <int Type>
int TRegisterField<Type>::Serialize(Field destination) const {
  return SerializeField(destination, Type, 0, {});
}
// The template body is visible only in this source file, so each type number used elsewhere needs
// its instantiation here, or the program does not link.
template class TRegisterField<0>;
template class TRegisterField<1>;
template class TRegisterField<2>;
template class TRegisterField<3>;
template class TRegisterField<4>;
template class TRegisterField<5>;
template class TRegisterField<6>;
template class TRegisterField<7>;
template class TRegisterField<10>;
template class TRegisterField<20>;

int receipt_item::TString::Serialize(Field destination) const {
  std::array<std::uint8_t, kDataSize> data{};
  // Text past 40 characters is cut off here; callers that need the whole text check its length
  // first.
  TextToDevice(Text.substr(0, kDataSize), static_cast<int>(kDataSize), 0, data);
  return SerializeField(destination, kTypeText, kFlagText, data);
}

int TBilNumber::Serialize(Field destination) const {
  std::array<std::uint8_t, kDataSize> data{};
  TextToDevice("1", static_cast<int>(kDataSize), 0, data);
  return SerializeField(destination, 9, 0, data);
}

int TSumm::Serialize(Field destination) const {
  std::array<std::uint8_t, kDataSize> data{};
  const AnsiString text = VelmoraAmountText(Amount);
  // The amount sits at offset 26 of the data and has at most 14 characters, which ends exactly at
  // byte 40.
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 14), data.begin() + 26);
  return SerializeField(destination, kTypeSumm, 0, data);
}

// ---- The composer ----------------------------------------------------------------

void TReceipt::Clear() {
  items_.clear();
  DocType = kNone;
  Total = 0;
  LastAmount = 0;
}

void TReceipt::AddField(std::unique_ptr<TReceiptItem> item) {
  AddFieldSameLine(std::move(item));
  ++LineCounter;
}

void TReceipt::AddFieldSameLine(std::unique_ptr<TReceiptItem> item) {
  // The field takes the current line number. AddField then moves to the next line, so a printed
  // line of several fields is built with AddFieldSameLine for all but the last one.
  item->Line = LineCounter;
  items_.push_back(std::move(item));
}

void TReceipt::CheckSpace(std::size_t fields, std::int32_t lines) const {
  // The new lines run from LineCounter to LineCounter + lines - 1. Callers ask for all they are
  // about to add before adding the first field, so a refusal leaves no half-printed item.
  if (LineCounter + lines - 1 > kVelmoraLastLine || items_.size() + fields > kVelmoraMaxFields)
    throw EErrorDrv(kResultBufferOverflow);
}

void TReceipt::AddHeaderFields() {
  AddField(std::make_unique<THeader1>(0, 0));
  AddField(std::make_unique<THeader2>(0, 0));
  AddField(std::make_unique<THeader3>(0, 0));
  AddField(std::make_unique<THeader4>(0, 0));
}

// Seven fields on three lines. At a width of 40 the columns are 0, 14 and 32 on the first two
// lines, and 9 for the single field on the last.
void TReceipt::AddFooterFields() {
  AddFieldSameLine(std::make_unique<TOperNumber>(0, 0));
  AddFieldSameLine(std::make_unique<receipt_item::TDateTime>(Width - 26, 0));
  AddField(std::make_unique<TDocNumber>(Width - 8, 0));
  AddFieldSameLine(std::make_unique<TECRNumber>(0, 0));
  AddFieldSameLine(std::make_unique<TINN>(Width - 26, 0));
  AddField(std::make_unique<TBilNumber>(Width - 8, 0));
  AddField(std::make_unique<TFP>((Width - 21) / 2, 0));
}

int TReceipt::Serialize(std::int32_t payKind, Field destination) const {
  // The whole length is checked before the first byte is written, so a short buffer is left
  // untouched.
  const std::size_t length = kVelmoraDocHeadSize + items_.size() * kVelmoraFieldSize;
  if (destination.size() < length) throw EErrorDrv(kResultBufferOverflow);
  // clang-format off
  static constexpr std::uint8_t kHead[kVelmoraDocHeadSize] = {
      'P', 0, '0', 0, '0', '1', 0, '0', 0, '0', 0, '0', '0',
      0,   '0', '0', 0, '0', '0', 0, '0', 0, '0', '0', '0', 0};
  // clang-format on
  std::uint8_t* p = destination.data();
  std::copy(std::begin(kHead), std::end(kHead), p);
  static constexpr char kTypeChars[] = {'0', '0', '1', 'A', '2', '3'};
  // The head is a template with three places filled in: the document type at 2, the payment kind
  // at 20 and the field count as three digits at 22. A type or payment kind out of range is sent
  // as '0'.
  p[2] = static_cast<std::uint8_t>(DocType < std::size(kTypeChars) ? kTypeChars[DocType] : '0');
  p[20] = static_cast<std::uint8_t>(payKind >= 0 && payKind <= 2 ? '0' + payKind : '0');
  PutDigits(p + 22, static_cast<std::int64_t>(items_.size()), 3);
  std::size_t at = kVelmoraDocHeadSize;
  for (const auto& item : items_)
    at += static_cast<std::size_t>(item->Serialize(destination.subspan(at)));
  return static_cast<int>(at);
}

void TReceipt::Open(std::uint8_t type, std::int32_t width) {
  if (DocType != kNone) throw EErrorDrv(kResultCheckOpen);
  DocType = type;
  Width = width;
  LineCounter = 0;
  Total = 0;
  LastAmount = 0;
  AdjValue = 0;
  AdjAmount = 0;
  AdjTarget = 0;
  AddHeaderFields();
}

void TReceipt::AddLine(const AnsiString& text) {
  AddField(std::make_unique<receipt_item::TString>(0, 0, text));
}

void TReceipt::AddText(const AnsiString& text) {
  // Refused rather than cut: the serializer would drop the end of a long text without an error.
  if (static_cast<std::int64_t>(text.size()) > Width)
    throw EErrorDrv(kResultInvalidValue, kParamCaption);
  CheckSpace(1, 1);
  AddLine(text);
}

void TReceipt::AddItemLine(const AnsiString& name, std::int64_t quantity, std::int64_t price) {
  if (name.empty())
    CheckSpace(1, 1);
  else
    CheckSpace(2, 2);
  if (!name.empty()) AddLine(name);
  // A quantity of exactly one unit prints only the amount. 1500 at 299 prints "1.500 * 2.99" on
  // the left and "=4.49" on the right, with spaces filling the width.
  const AnsiString left = quantity == 1000
                              ? AnsiString()
                              : VelmoraFixedText(quantity, 3) + " * " + VelmoraFixedText(price, 2);
  const AnsiString right = AmountLine(VelmoraLineAmount(quantity, price));
  AddLine(left + Spaces(Width - static_cast<std::int64_t>(left.size() + right.size())) + right);
}

void TReceipt::AddSale(const AnsiString& name, std::int64_t price, std::int64_t quantity) {
  const std::int64_t amount = VelmoraLineAmount(quantity, price);
  // Both this check and the space check in AddItemLine come before Total changes, so a refused
  // sale leaves the sums and the lines in agreement.
  if (Total + amount > kVelmoraMaxTotal) throw EErrorDrv(kResultTotalOverflow);
  AddItemLine(name, quantity, price);
  Total += amount;
  // A new item ends the chance to cancel the previous adjustment and becomes the base for the next
  // adjustment of target 1.
  AdjValue = 0;
  AdjAmount = 0;
  AdjTarget = 0;
  LastAmount = amount;
}

// Registration, Return and Annulate differ only in the document type they accept. Each refuses the
// other two with the code that names the type now open, and leaves the line itself to AddSale.
void TReceipt::Registration(const AnsiString& name, std::int64_t price, std::int64_t quantity) {
  if (DocType == kNone) throw EErrorDrv(kResultCheckClosed);
  if (DocType == kReturn) throw EErrorDrv(kResultNotInReturn);
  if (DocType == kAnnulment) throw EErrorDrv(kResultNotInAnnulment);
  AddSale(name, price, quantity);
}

void TReceipt::Return(const AnsiString& name, std::int64_t price, std::int64_t quantity) {
  if (DocType == kNone) throw EErrorDrv(kResultCheckClosed);
  if (DocType == kSale) throw EErrorDrv(kResultNotInSale);
  if (DocType == kAnnulment) throw EErrorDrv(kResultNotInAnnulment);
  AddSale(name, price, quantity);
}

void TReceipt::Annulate(const AnsiString& name, std::int64_t price, std::int64_t quantity) {
  if (DocType == kNone) throw EErrorDrv(kResultCheckClosed);
  if (DocType == kSale) throw EErrorDrv(kResultNotInSale);
  if (DocType == kReturn) throw EErrorDrv(kResultNotInReturn);
  AddSale(name, price, quantity);
}

void TReceipt::Storno(const AnsiString& name, std::int64_t price, std::int64_t quantity) {
  if (DocType == kNone) throw EErrorDrv(kResultCheckClosed);
  const std::int64_t amount = VelmoraLineAmount(quantity, price);
  // Keeps Total from going below zero.
  if (amount > Total) throw EErrorDrv(kResultStornoTooLarge);
  // Counts the heading as well as the item lines. AddItemLine checks again, but by then the
  // heading is already in the list.
  if (name.empty())
    CheckSpace(2, 2);
  else
    CheckSpace(3, 3);
  AddField(std::make_unique<receipt_item::TString>((Width - 6) / 2, 0, Texts().Storno));
  AddItemLine(name, quantity, price);
  Total -= amount;
  AdjValue = 0;
  AdjAmount = 0;
  AdjTarget = 0;
  // With no last amount, an adjustment of target 1 is refused until the next sale.
  LastAmount = 0;
}

// A positive value is a discount and a negative one a charge, and amount has the same sign. Target
// 0 works on the whole receipt, target 1 on the last item. With Total 10000, 10% gives an amount
// of 1000 and a new Total of 9000; -10% gives -1000 and 11000.
void TReceipt::Adjust(std::int32_t target, std::int64_t value, std::int64_t amount, bool percent) {
  AnsiString valueText(value > 0 ? "   -" : "   +");
  valueText += VelmoraFixedText(value > 0 ? value : -value, 2);
  if (percent) valueText.push_back('%');
  const AnsiString amountText = AmountLine(amount < 0 ? -amount : amount);
  if (target == 0) {
    if (Total <= 0) throw EErrorDrv(kResultNoAdjustmentBase);
    // For a percentage the value itself is tested, so one that rounds to nothing still passes: 1%
    // of 40 kopecks is 0.
    if ((percent ? value == 0 : amount == 0) || amount > Total)
      throw EErrorDrv(kResultBadAdjustment);
    // A charge raises the total, which has the same limit as the lines.
    if (Total - amount > kVelmoraMaxTotal) throw EErrorDrv(kResultTotalOverflow);
    CheckSpace(2, 2);
    AddLine(JoinLeftRight(Texts().Total, AmountLine(Total), ' ', Width));
    AddLine(JoinLeftRight(valueText, amountText, ' ', Width));
    // The subtotal is now printed, so the item before it can no longer be adjusted on its own.
    LastAmount = 0;
  } else {
    if (LastAmount <= 0) throw EErrorDrv(kResultNoAdjustmentBase);
    if (amount > LastAmount) throw EErrorDrv(kResultBadAdjustment);
    if (Total - amount > kVelmoraMaxTotal) throw EErrorDrv(kResultTotalOverflow);
    CheckSpace(1, 1);
    AddLine(JoinLeftRight(valueText, amountText, ' ', Width));
    // A second adjustment of the same item starts from what the first one left.
    LastAmount -= amount;
  }
  AdjValue = value;
  AdjAmount = amount;
  AdjTarget = target;
  Total -= amount;
}

void TReceipt::SummChargeDiscount(std::int32_t target, std::int64_t amount) {
  if (DocType == kNone) throw EErrorDrv(kResultCheckClosed);
  if (target != 0 && target != 1) return;
  Adjust(target, amount, amount, false);
}

void TReceipt::PercentsChargeDiscount(std::int32_t target, std::int64_t percent) {
  if (DocType == kNone) throw EErrorDrv(kResultCheckClosed);
  if (target != 0 && target != 1) return;
  // The base is the sum as it stands now, earlier adjustments included.
  Adjust(target, percent, VelmoraPercentAmount(target == 0 ? Total : LastAmount, percent), true);
}

void TReceipt::ResetChargeDiscount() {
  if (DocType == kNone) throw EErrorDrv(kResultCheckClosed);
  // AdjValue marks a pending adjustment, not AdjAmount, so a percentage that rounded to zero can
  // be cancelled too. Only the latest adjustment is remembered.
  if (AdjValue == 0) throw EErrorDrv(kResultNothingToCancel);
  AddLine(CenterText(AdjValue > 0 ? Texts().DiscountCancelled : Texts().ChargeCancelled, Width));
  if (AdjTarget == 0)
    LastAmount = 0;
  else
    LastAmount += AdjAmount;
  // AdjAmount carries its sign, so one addition undoes either kind: 9000 + 1000 after a discount,
  // 11000 - 1000 after a charge.
  Total += AdjAmount;
  AdjValue = 0;
  AdjAmount = 0;
  AdjTarget = 0;
}

int TReceipt::CloseCopy(std::int32_t payKind, Field destination) {
  // The payment name shares its line with the total; an unknown payment kind leaves the name out.
  if (payKind >= 0 && payKind <= 2)
    AddFieldSameLine(std::make_unique<receipt_item::TString>(0, 0, Texts().Pay[payKind]));
  const std::int32_t offset = DocType == kSale        ? 7
                              : DocType == kReturn    ? 8
                              : DocType == kAnnulment ? 13
                                                      : 0;
  // The column is counted back from the right edge by the length of the "=" text. For a sale of
  // 449 at a width of 40 it is 40 - 7 - 5 = 28.
  AddField(std::make_unique<TSumm>(
      Width - offset - static_cast<std::int32_t>(AmountLine(Total).size()), 0, Total));
  AddFooterFields();
  return Serialize(payKind, destination);
}

int TReceipt::Close(std::int32_t payKind, Field destination) {
  if (DocType == kNone) throw EErrorDrv(kResultCheckClosed);
  const std::size_t count = items_.size();
  const std::int32_t line = LineCounter;
  // Runs on return and on a throw alike. Closing only appends fields and leaves Total and DocType
  // alone, so cutting the list back restores the open receipt, and a repeated Close does not add
  // the footer twice.
  const fiscal::ScopeGuard restore([&]() noexcept {
    items_.resize(count);
    LineCounter = line;
  });
  return CloseCopy(payKind, destination);
}

int TReceipt::CloseWithChange(std::int32_t payKind, Field destination, std::int64_t paid) {
  if (DocType == kNone) throw EErrorDrv(kResultCheckClosed);
  if (payKind != 0 || DocType != kSale) throw EErrorDrv(kResultNoChangeHere);
  if (Total > paid) throw EErrorDrv(kResultPaidTooLittle);
  const std::size_t count = items_.size();
  const std::int32_t line = LineCounter;
  // Set up before the two lines below, so that they are removed again as well. With Total 449 and
  // 1000 paid they end in "=10.00" and "=5.51".
  const fiscal::ScopeGuard restore([&]() noexcept {
    items_.resize(count);
    LineCounter = line;
  });
  const AnsiString& received = Texts().Received;
  const AnsiString& change = Texts().Change;
  const AnsiString paidText = AmountLine(paid);
  const AnsiString changeText = AmountLine(paid - Total);
  AddLine(received + Spaces(Width - static_cast<std::int64_t>(received.size() + paidText.size())) +
          paidText);
  AddLine(change + Spaces(Width - static_cast<std::int64_t>(change.size() + changeText.size())) +
          changeText);
  return CloseCopy(payKind, destination);
}

void TReceipt::Cancel() {
  if (DocType == kNone) throw EErrorDrv(kResultCheckClosed);
  Clear();
}

int TReceipt::CashDocument(std::uint8_t type, std::int32_t width, Field destination,
                           std::int64_t amount) {
  if (DocType != kNone) throw EErrorDrv(kResultCheckOpen);
  // Comes after the check above, so a refused call does not wipe the open receipt. From here on
  // the document is cleared on success and on failure, since its bytes are already in the caller's
  // buffer by then.
  const fiscal::ScopeGuard clear([&]() noexcept { Clear(); });
  DocType = type;
  Width = width;
  LineCounter = 0;
  AddHeaderFields();
  AddField(std::make_unique<TSumm>(0, 0, amount));
  AddFooterFields();
  return Serialize(0, destination);
}

int TReceipt::CashIncome(std::int32_t width, Field destination, std::int64_t amount) {
  return CashDocument(kCashIn, width, destination, amount);
}

int TReceipt::CashOutcome(std::int32_t width, Field destination, std::int64_t amount) {
  return CashDocument(kCashOut, width, destination, amount);
}

}  // namespace quillon
