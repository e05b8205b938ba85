/*
 * Works out the money and percentage side of documents held in memory, and owns the lists of lines
 * and adjustments. A line's sum is price by quantity, its total adds the line's adjustments, and
 * the receipt total adds up the lines that are not void; that total is in turn the base of the
 * receipt's own adjustments. Intermediate values are held in Int128 and narrowed through range
 * checks that throw. Line and adjustment objects live on the heap and carry an Index that must
 * match their place in the list.
 */
#include "component/vorkdocs/vork_document.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace vorkdocs {

using fiscal::DivRoundHalfEven;
using fiscal::Int128;

EVorkDocOverflow::EVorkDocOverflow()
    : EVorkDocumentError(u"Сумма или процент документа вне допустимого диапазона") {}
EVorkDocZeroBase::EVorkDocZeroBase()
    : EVorkDocumentError(u"Скидка суммой не может быть выражена в процентах от нулевой суммы") {}
EVorkListIndexError::EVorkListIndexError(int index)
    : fiscal::Exception(
          fiscal::AsciiToWide("List index out of bounds (" + std::to_string(index) + ")")) {}

namespace {

constexpr Int128 kKopeck = 100;  // Currency units in one kopeck

// The check happens in the wide type, before the cast, so a value past 64 bits throws instead of
// wrapping.
Currency ToCurrency(Int128 value) {
  if (value > std::numeric_limits<std::int64_t>::max() ||
      value < std::numeric_limits<std::int64_t>::min())
    throw EVorkDocOverflow();
  return Currency::FromRaw(static_cast<std::int64_t>(value));
}

std::int32_t ToPercent(Int128 value) {
  if (value > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int32_t>::min())
    throw EVorkDocOverflow();
  return static_cast<std::int32_t>(value);
}

// Moves a negative divisor's sign to the dividend; the quotient stays the same and the rounding
// helper receives a positive divisor. Callers must rule out zero.
Int128 DivRound(Int128 value, Int128 divisor) {
  if (divisor < 0) {
    value = -value;
    divisor = -divisor;
  }
  return DivRoundHalfEven(value, divisor);
}

// percent (hundredths) of base, in whole kopecks.
Int128 PercentOf(std::int32_t percent, Currency base) {
  // For example, 10% (1000) of 1.25 (12500 raw) is 12500000 / 1000000 = 12.5 kopecks; the tie goes
  // to even, so 12 kopecks, or 1200 raw.
  return DivRound(static_cast<Int128>(percent) * base.Raw(), 100 * 10000) * kKopeck;
}

template <class List>
void CheckIndex(const List& list, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) throw EVorkListIndexError(index);
}

// Entries after the erased one move down by one, so their Index is rewritten to match the new
// position.
template <class List>
void EraseAndRenumber(List& list, int index) {
  CheckIndex(list, index);
  list.erase(list.begin() + index);
  for (std::size_t i = static_cast<std::size_t>(index); i < list.size(); ++i)
    list[i]->Index = static_cast<int>(i);
}

}  // namespace

// ---- TVorkAdjustments

TVorkAdjustments::~TVorkAdjustments() = default;

TVorkAdjustment& TVorkAdjustments::Items(int index) const {
  CheckIndex(items_, index);
  return *items_[static_cast<std::size_t>(index)];
}

// The returned reference points into the heap object, not the vector, so it survives later
// additions but not deletion of the entry.
template <class T>
T& TVorkAdjustments::Append() {
  auto adj = std::make_unique<T>(*this);
  T& result = *adj;
  result.Index = Count();
  items_.push_back(std::move(adj));
  return result;
}

TVorkPercentageAdj& TVorkAdjustments::AddPercentage() { return Append<TVorkPercentageAdj>(); }
TVorkAmountAdj& TVorkAdjustments::AddAmount() { return Append<TVorkAmountAdj>(); }
void TVorkAdjustments::Delete(int index) { EraseAndRenumber(items_, index); }

// Two discounts of 10% on 100.00 give -20.00 when Independent, and otherwise -10.00 and then
// -9.00, so -19.00.
Currency TVorkAdjustments::GetAmount() const {
  Int128 base = GetBaseSum().Raw();
  Int128 total = 0;
  for (const auto& adj : items_) {
    if (adj->Void) continue;
    Int128 contribution;
    if (const auto* amount = dynamic_cast<const TVorkAmountAdj*>(adj.get()))
      contribution = amount->Amount.Raw();
    else
      contribution =
          PercentOf(static_cast<const TVorkPercentageAdj&>(*adj).Percent, ToCurrency(base));
    total = ToCurrency(total + contribution).Raw();
    if (!Independent) base = ToCurrency(base + contribution).Raw();
  }
  return ToCurrency(total);
}

std::int32_t TVorkAdjustments::GetTotalPercent() const {
  Int128 base = GetBaseSum().Raw();
  Int128 result = 0;
  for (const auto& adj : items_) {
    if (adj->Void) continue;
    Int128 p;
    Int128 contribution;
    if (const auto* amount = dynamic_cast<const TVorkAmountAdj*>(adj.get())) {
      if (base == 0) throw EVorkDocZeroBase();
      // An amount of 10.00 on a base of 400.00 is 100000 * 10000 / 4000000 = 250, that is 2.50%.
      // The base may have gone negative through earlier discounts, which DivRound handles.
      p = ToPercent(DivRound(static_cast<Int128>(amount->Amount.Raw()) * 10000, base));
      contribution = amount->Amount.Raw();
    } else {
      p = static_cast<const TVorkPercentageAdj&>(*adj).Percent;
      contribution = PercentOf(static_cast<std::int32_t>(p), ToCurrency(base));
    }
    if (Independent) {
      result = ToPercent(result + p);
    } else {
      // Compounds two percentages as factors: -1000 and -1000 give (9000 * 9000 - 100000000) /
      // 10000 = -1900, that is -19%.
      result = ToPercent(DivRound((result + 10000) * (p + 10000) - 100000000, 10000));
      base = ToCurrency(base + contribution).Raw();
    }
  }
  return static_cast<std::int32_t>(result);
}

TVorkItemAdjustments::TVorkItemAdjustments(TVorkReceiptItem* owner)
    : owner_(owner ? *owner : throw std::logic_error("TVorkItemAdjustments.Create(nil) called!")) {
  Independent = true;
}
Currency TVorkItemAdjustments::GetBaseSum() const { return owner_.GetSum(); }

TVorkRecAdjustments::TVorkRecAdjustments(TVorkReceipt* owner)
    : owner_(owner ? *owner : throw std::logic_error("TVorkRecAdjustments.Create(nil) called!")) {}
// GetTotal leaves the receipt's own adjustments out, so asking for the base does not recurse.
Currency TVorkRecAdjustments::GetBaseSum() const { return owner_.GetTotal(); }

// ---- Receipt lines

TVorkReceiptItem::TVorkReceiptItem() : adjustments_(this) {}

Currency TVorkReceiptItem::GetSum() const {
  if (Quantity < 0) return Price;
  // The limit also bounds the loop below, so scale is at most 10^9.
  if (QuantityDigits < 0 || QuantityDigits > 9) throw EVorkDocOverflow();
  Int128 scale = 1;
  for (int i = 0; i < QuantityDigits; ++i) scale *= 10;
  const Int128 exact = static_cast<Int128>(Price.Raw()) * Quantity;
  // Price 10.05 (100500 raw) by 1.500 (1500, three digits) is 150750000 / 100000 = 1507.5 kopecks,
  // rounded to the even 1508, or 15.08.
  return ToCurrency(DivRound(exact, scale * kKopeck) * kKopeck);
}

Currency TVorkReceiptItem::GetTotal() const {
  return ToCurrency(static_cast<Int128>(GetSum().Raw()) + adjustments_.GetAmount().Raw());
}

TVorkReceiptItem& TVorkReceiptItems::Items(int index) const {
  CheckIndex(items_, index);
  return *items_[static_cast<std::size_t>(index)];
}

TVorkReceiptItem& TVorkReceiptItems::Add() {
  auto item = std::make_unique<TVorkReceiptItem>();
  TVorkReceiptItem& result = *item;
  result.Index = Count();
  items_.push_back(std::move(item));
  return result;
}

void TVorkReceiptItems::Delete(int index) { EraseAndRenumber(items_, index); }

// ---- Documents

TVorkReceipt::TVorkReceipt() : adjustments_(this) {}

Currency TVorkReceipt::GetTotal() const {
  Int128 total = 0;
  for (int i = 0; i < items_.Count(); ++i) {
    const TVorkReceiptItem& item = items_.Items(i);
    // Each partial sum is range-checked, so an overflow halfway throws even if later negative
    // lines would bring the total back.
    if (!item.Void) total = ToCurrency(total + item.GetTotal().Raw()).Raw();
  }
  return ToCurrency(total);
}

TVorkOperType TVorkSaleRefundReceipt::GetDocType(const IVorkRegister& component) const {
  if (IsComposingGeneration(component.Generation()) &&
      (PayType == vorkfprt::mptCredit || PayType == vorkfprt::mptCard))
    return vorkfprt::motRefundCashless;
  return vorkfprt::motRefund;
}

}  // namespace vorkdocs
