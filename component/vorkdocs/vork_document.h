#pragma once
// The documents the service program builds in memory before printing them:
// receipts with their items, discounts and surcharges, and cash documents.
// Money is Currency (amount × 10 000), percentages are int32 hundredths of a
// percent, quantities int32 scaled by 10^QuantityDigits (-1: no quantity).
// Every amount is computed exactly and brought to whole kopecks with ties to
// even; a value that does not fit its type raises EVorkDocOverflow.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "component/vorkdocs/vork_register.h"
#include "platform/sysutils/exceptions.h"

namespace vorkdocs {

// A computation of the document model that has no defined result.
class EVorkDocumentError : public fiscal::Exception {
 protected:
  using fiscal::Exception::Exception;
};
// An amount or a percentage leaves the range of its type.
class EVorkDocOverflow : public EVorkDocumentError {
 public:
  EVorkDocOverflow();
};
// An amount adjustment cannot be expressed as a percentage of a zero sum.
class EVorkDocZeroBase : public EVorkDocumentError {
 public:
  EVorkDocZeroBase();
};
// A list position outside 0..Count-1.
class EVorkListIndexError : public fiscal::Exception {
 public:
  explicit EVorkListIndexError(int index);
};

using TVorkBarcode = std::array<std::int32_t, 5>;

class TVorkReceipt;
class TVorkReceiptItem;
class TVorkAdjustments;

// ---- Discounts and surcharges

class TVorkAdjustment {
 public:
  virtual ~TVorkAdjustment() = default;
  TVorkAdjustment(const TVorkAdjustment&) = delete;
  TVorkAdjustment& operator=(const TVorkAdjustment&) = delete;

  int Index = 0;
  WideString Name;
  int TaxIndex = 0;
  bool Void = false;
  TVorkAdjustments& Owner() const noexcept { return owner_; }

 protected:
  explicit TVorkAdjustment(TVorkAdjustments& owner) noexcept : owner_(owner) {}

 private:
  TVorkAdjustments& owner_;
};

class TVorkPercentageAdj final : public TVorkAdjustment {
 public:
  explicit TVorkPercentageAdj(TVorkAdjustments& owner) noexcept : TVorkAdjustment(owner) {}
  int Percent = 0;  // hundredths of a percent; negative: a discount
};

class TVorkAmountAdj final : public TVorkAdjustment {
 public:
  explicit TVorkAmountAdj(TVorkAdjustments& owner) noexcept : TVorkAdjustment(owner) {}
  Currency Amount;  // negative: a discount
};

class TVorkAdjustments {
 public:
  virtual ~TVorkAdjustments();
  TVorkAdjustments(const TVorkAdjustments&) = delete;
  TVorkAdjustments& operator=(const TVorkAdjustments&) = delete;

  // Every percentage applies to the starting sum (true) or to the running
  // sum after the adjustments before it (false).
  bool Independent = false;

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TVorkAdjustment& Items(int index) const;
  TVorkPercentageAdj& AddPercentage();
  TVorkAmountAdj& AddAmount();
  void Delete(int index);
  void Clear() noexcept { items_.clear(); }

  // The sum the adjustments apply to.
  virtual Currency GetBaseSum() const = 0;
  // The adjustments' amount (void ones left out), each percentage brought to
  // whole kopecks.
  Currency GetAmount() const;
  // The combined effect as one percentage in hundredths. EVorkDocZeroBase for
  // an amount adjustment on a zero sum.
  std::int32_t GetTotalPercent() const;

 protected:
  TVorkAdjustments() = default;

 private:
  template <class T>
  T& Append();
  std::vector<std::unique_ptr<TVorkAdjustment>> items_;
};

class TVorkItemAdjustments final : public TVorkAdjustments {
 public:
  // owner must not be null (a programming error otherwise).
  explicit TVorkItemAdjustments(TVorkReceiptItem* owner);
  Currency GetBaseSum() const override;

 private:
  TVorkReceiptItem& owner_;
};

class TVorkRecAdjustments final : public TVorkAdjustments {
 public:
  // owner must not be null (a programming error otherwise).
  explicit TVorkRecAdjustments(TVorkReceipt* owner);
  Currency GetBaseSum() const override;

 private:
  TVorkReceipt& owner_;
};

// ---- Receipt lines

class TVorkReceiptItem {
 public:
  TVorkReceiptItem();
  TVorkReceiptItem(const TVorkReceiptItem&) = delete;
  TVorkReceiptItem& operator=(const TVorkReceiptItem&) = delete;

  int Index = 0;
  WideString Name;
  Currency Price;
  bool Packaging = false;  // returnable packaging rather than goods or a service
  int Department = 0;
  int Code = 0;
  int Quantity = 0;  // × 10^QuantityDigits; -1: the line has no quantity
  int QuantityDigits = 0;
  int TaxIndex = 0;
  WideString UnitName;
  bool Void = false;
  TVorkBarcode Barcode{};

  TVorkItemAdjustments& Adjustments() noexcept { return adjustments_; }
  const TVorkItemAdjustments& Adjustments() const noexcept { return adjustments_; }

  // Price by quantity in whole kopecks; the price itself without a quantity.
  Currency GetSum() const;
  // GetSum with the line's adjustments.
  Currency GetTotal() const;

 private:
  TVorkItemAdjustments adjustments_;
};

class TVorkReceiptItems {
 public:
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TVorkReceiptItem& Items(int index) const;
  TVorkReceiptItem& Add();
  void Delete(int index);

 private:
  std::vector<std::unique_ptr<TVorkReceiptItem>> items_;
};

// ---- Documents

class TVorkDocument {
 public:
  virtual ~TVorkDocument() = default;
  TVorkDocument(const TVorkDocument&) = delete;
  TVorkDocument& operator=(const TVorkDocument&) = delete;

  WideString Account;
  TVorkBarcode Barcode{};

  // The document's operation type on this register.
  virtual TVorkOperType GetDocType(const IVorkRegister& component) const = 0;

 protected:
  TVorkDocument() = default;
};

class TVorkReceipt : public TVorkDocument {
 public:
  TVorkReceiptItems& Items() noexcept { return items_; }
  const TVorkReceiptItems& Items() const noexcept { return items_; }
  TVorkRecAdjustments& Adjustments() noexcept { return adjustments_; }
  const TVorkRecAdjustments& Adjustments() const noexcept { return adjustments_; }
  TVorkPayType PayType = vorkfprt::mptCash;

  // The sum of the lines that are not void, with their own adjustments; the
  // receipt adjustments apply to it.
  Currency GetTotal() const;

 protected:
  TVorkReceipt();

 private:
  TVorkReceiptItems items_;
  TVorkRecAdjustments adjustments_;
};

class TVorkPaidReceipt : public TVorkReceipt {
 public:
  Currency CashSum;      // cash handed over (pay types 0, 3, 4)
  Currency CashlessSum;  // cashless part of a mixed payment (3, 4)
  WideString PayInfo;    // text of a credit or card payment (1, 2)
};

class TVorkSaleReceipt final : public TVorkPaidReceipt {
 public:
  TVorkOperType GetDocType(const IVorkRegister&) const override { return vorkfprt::motSale; }
};
class TVorkBuyingReceipt final : public TVorkPaidReceipt {
 public:
  TVorkOperType GetDocType(const IVorkRegister&) const override { return vorkfprt::motBuying; }
};
// motRefundCashless for a credit or card refund on generations 3, 7, 9.
class TVorkSaleRefundReceipt final : public TVorkReceipt {
 public:
  TVorkOperType GetDocType(const IVorkRegister& component) const override;
};
class TVorkSaleVoidReceipt final : public TVorkReceipt {
 public:
  TVorkOperType GetDocType(const IVorkRegister&) const override { return vorkfprt::motVoid; }
};
class TVorkBuyingRefundReceipt final : public TVorkReceipt {
 public:
  TVorkOperType GetDocType(const IVorkRegister&) const override {
    return vorkfprt::motBuyingRefund;
  }
};
class TVorkBuyingVoidReceipt final : public TVorkReceipt {
 public:
  TVorkOperType GetDocType(const IVorkRegister&) const override { return vorkfprt::motBuyingVoid; }
};

class TVorkCashDocument : public TVorkDocument {
 public:
  Currency Sum;
};
class TVorkCashInDocument final : public TVorkCashDocument {
 public:
  TVorkOperType GetDocType(const IVorkRegister&) const override { return vorkfprt::motCashIn; }
};
class TVorkCashOutDocument final : public TVorkCashDocument {
 public:
  TVorkOperType GetDocType(const IVorkRegister&) const override { return vorkfprt::motCashOut; }
};

// Generations with composed fiscal documents, separate adjustment lines and
// void lines.
constexpr bool IsComposingGeneration(int generation) noexcept {
  return generation == 3 || generation == 7 || generation == 9;
}

}  // namespace vorkdocs
