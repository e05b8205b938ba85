#pragma once
// The Vorkel receipt composer: a fiscal document is a list of positioned
// fields (header lines, text lines, amounts, date, numbers, fiscal sign) that
// the register lays out and fills, sent as one command when the document is
// closed. TReceipt composes it on the PC, keeps the running total and checks
// the receipt rules a register would check.
//
// Money is exact: amounts in kopecks, quantities in thousandths, percentages
// in hundredths of a per cent, all int64; products are taken in 128 bits and
// rounded to the kopeck as the driver's money rounding does (a fraction above
// 0.444444 goes away from zero).
//
// A refused call leaves the receipt as it was. Closing builds the command
// from the receipt without changing it: the caller clears the receipt once
// the register has accepted the document, so a failed send can be retried.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "driver/common/data_codec.h"

namespace quillon {

// Size of one serialized field and of the command's head.
inline constexpr std::size_t kVelmoraFieldSize = 53;
inline constexpr std::size_t kVelmoraDocHeadSize = 26;
// The largest receipt total, in kopecks.
inline constexpr std::int64_t kVelmoraMaxTotal = 9999999999;
// Fields a receipt may hold before the seven footer fields, and its last line.
inline constexpr std::size_t kVelmoraMaxFields = 219;
inline constexpr std::int32_t kVelmoraLastLine = 92;

// Amount of quantity (thousandths) x price (kopecks), in kopecks.
std::int64_t VelmoraLineAmount(std::int64_t quantity, std::int64_t price);
// base (kopecks) x percent (hundredths of a per cent) / 100, in kopecks.
std::int64_t VelmoraPercentAmount(std::int64_t base, std::int64_t percent);
// value / 10^decimals with exactly `decimals` places ("%.2f" of kopecks).
AnsiString VelmoraFixedText(std::int64_t value, int decimals);
// The shortest decimal text of an amount in kopecks: "10", "7.5", "0.01".
AnsiString VelmoraAmountText(std::int64_t kopecks);

// ---- Fields ----------------------------------------------------------------

class TReceiptItem {
 public:
  TReceiptItem(std::int32_t column, std::int32_t line) : Column(column), Line(line) {}
  virtual ~TReceiptItem() = default;
  // Writes the kVelmoraFieldSize bytes of the field; returns their count.
  virtual int Serialize(Field destination) const = 0;

  std::int32_t Column;
  std::int32_t Line;

 protected:
  // Type, flag, column, line and the 40 data bytes as the wire has them.
  int SerializeField(Field destination, int type, int flag, ConstField data) const;
};

// A field the register fills itself: 40 zero data bytes.
template <int Type>
class TRegisterField final : public TReceiptItem {
 public:
  using TReceiptItem::TReceiptItem;
  int Serialize(Field destination) const override;
};

using TECRNumber = TRegisterField<0>;
using THeader1 = TRegisterField<1>;
using THeader2 = TRegisterField<2>;
using THeader3 = TRegisterField<3>;
using THeader4 = TRegisterField<4>;
using TOperNumber = TRegisterField<6>;
using TDocNumber = TRegisterField<7>;
using TINN = TRegisterField<10>;
using TFP = TRegisterField<20>;

namespace receipt_item {
using TDateTime = TRegisterField<5>;

// A line of text (type 99, flag 16).
class TString final : public TReceiptItem {
 public:
  TString(std::int32_t column, std::int32_t line, AnsiString text)
      : TReceiptItem(column, line), Text(std::move(text)) {}
  int Serialize(Field destination) const override;
  AnsiString Text;
};
}  // namespace receipt_item

// The bill number: the text "1".
class TBilNumber final : public TReceiptItem {
 public:
  using TReceiptItem::TReceiptItem;
  int Serialize(Field destination) const override;
};

// An amount (type 11): 26 zero bytes, then its text in 14 bytes.
class TSumm final : public TReceiptItem {
 public:
  TSumm(std::int32_t column, std::int32_t line, std::int64_t amount)
      : TReceiptItem(column, line), Amount(amount) {}
  int Serialize(Field destination) const override;
  std::int64_t Amount;  // kopecks
};

// ---- The composer ---------------------------------------------------------------

class TReceipt {
 public:
  // Document types.
  static constexpr std::uint8_t kNone = 0, kSale = 1, kReturn = 2, kAnnulment = 3, kCashIn = 4,
                                kCashOut = 5;

  TReceipt() { Clear(); }

  void Clear();
  void AddField(std::unique_ptr<TReceiptItem> item);
  void AddFieldSameLine(std::unique_ptr<TReceiptItem> item);
  // -3930 when `lines` more lines pass line 92 or `fields` more fields pass 219.
  void CheckSpace(std::size_t fields, std::int32_t lines) const;
  void AddHeaderFields();
  void AddFooterFields();
  // The document command for the payment kind; -3930 when it does not fit.
  int Serialize(std::int32_t payKind, Field destination) const;

  void Open(std::uint8_t type, std::int32_t width);
  void AddText(const AnsiString& text);
  void AddItemLine(const AnsiString& name, std::int64_t quantity, std::int64_t price);
  void Registration(const AnsiString& name, std::int64_t price, std::int64_t quantity);
  void Return(const AnsiString& name, std::int64_t price, std::int64_t quantity);
  void Annulate(const AnsiString& name, std::int64_t price, std::int64_t quantity);
  void Storno(const AnsiString& name, std::int64_t price, std::int64_t quantity);
  // Target 0 the receipt, 1 the last line; positive a discount, negative a charge.
  void SummChargeDiscount(std::int32_t target, std::int64_t amount);
  void PercentsChargeDiscount(std::int32_t target, std::int64_t percent);
  void ResetChargeDiscount();
  // The closing command of the open receipt, the receipt left unchanged.
  int Close(std::int32_t payKind, Field destination);
  int CloseWithChange(std::int32_t payKind, Field destination, std::int64_t paid);
  void Cancel();
  // A cash-in or cash-out document, composed and serialized at once; no
  // receipt may be open.
  int CashIncome(std::int32_t width, Field destination, std::int64_t amount);
  int CashOutcome(std::int32_t width, Field destination, std::int64_t amount);

  const std::vector<std::unique_ptr<TReceiptItem>>& Items() const noexcept { return items_; }

  std::uint8_t DocType = kNone;
  std::int32_t Width = 0;
  std::int32_t LineCounter = 0;
  std::int64_t Total = 0;      // kopecks
  std::int64_t AdjValue = 0;   // the last discount or charge as given (kopecks or hundredths of %)
  std::int64_t AdjAmount = 0;  // its money amount, kopecks
  std::int32_t AdjTarget = 0;
  std::int64_t LastAmount = 0;  // what a line discount may still take, kopecks

 private:
  void AddLine(const AnsiString& text);
  void AddSale(const AnsiString& name, std::int64_t price, std::int64_t quantity);
  void Adjust(std::int32_t target, std::int64_t value, std::int64_t amount, bool percent);
  int CloseCopy(std::int32_t payKind, Field destination);
  int CashDocument(std::uint8_t type, std::int32_t width, Field destination, std::int64_t amount);

  std::vector<std::unique_ptr<TReceiptItem>> items_;
};

}  // namespace quillon
