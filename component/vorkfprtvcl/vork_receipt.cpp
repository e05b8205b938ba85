// The standard receipt: held in the component until it is closed, then sent
// to the register as one 'K' frame. Also the operation code, price block and
// payment field that the composed documents share.

#include <algorithm>
#include <cstring>

#include "component/vorkfprtvcl/vorkel_fprt.h"

namespace vorkfprt {

namespace {

using fiscal::Currency;
// A 128-bit intermediate for line totals (quantity x price).
__extension__ using Int128 = __int128;

// Links an operation type to the character sent for it. Allowed points to a bool member of
// TVorkGenerationRow and is read through the current generation's row, so a new restricted
// operation needs a row here and a flag there.
struct OperCode {
  TVorkOperType Oper;
  char Code;
  bool TVorkGenerationRow::*Allowed;  // the generations that have it; nullptr: all
};
constexpr OperCode kOperCodes[] = {
    {motSale, '0', nullptr},
    {motRefund, '1', nullptr},
    {motRefundCashless, 'C', &TVorkGenerationRow::RefundCashless},
    {motVoid, 'A', &TVorkGenerationRow::Void},
    {motCashIn, '2', nullptr},
    {motCashOut, '3', nullptr},
    {motBuying, 'D', &TVorkGenerationRow::Buying},
    {motBuyingRefund, 'E', &TVorkGenerationRow::Buying},
    {motBuyingVoid, 'F', &TVorkGenerationRow::BuyingVoid},
};

// Offsets of the price block in its two layouts.
struct PriceLayout {
  // Offsets count from the start of the price block, not of the item record. Unit is -1 where the
  // layout has no unit field, so it must not be used unless the V03 layout is chosen.
  int Department, Code, CodeDigits, Adjustment, Quantity, Amount, Unit;
  int MaxAdjustment;  // hundredths of a percent
  // Places the tax index in the flag word: index 3 gives 0x0003 with shift 0 and 0x0300 with shift
  // 8. The largest index, 4, needs three bits, so neither layout touches the 0x40 and 0x80 flags.
  int TaxShift;
};
// The fields adjoin without gaps: the department takes bytes 0 to 2, the code 3 to 7, the
// adjustment 8 to 13, the quantity 14 to 25 and the amount 26 to 37. Widening one means moving all
// that follow.
constexpr PriceLayout kPriceLayout = {.Department = 0,
                                      .Code = 3,
                                      .CodeDigits = 4,
                                      .Adjustment = 8,
                                      .Quantity = 14,
                                      .Amount = 26,
                                      .Unit = -1,
                                      .MaxAdjustment = 9999,
                                      .TaxShift = 0};
// Two more code digits move the later fields by two bytes, and the unit name follows the amount at
// 40 to 45.
constexpr PriceLayout kPriceLayoutV03 = {.Department = 0,
                                         .Code = 3,
                                         .CodeDigits = 6,
                                         .Adjustment = 10,
                                         .Quantity = 16,
                                         .Amount = 28,
                                         .Unit = 40,
                                         .MaxAdjustment = 10000,
                                         .TaxShift = 8};
constexpr int kAdjustmentSize = 6;
constexpr int kQuantitySize = 12;
constexpr int kAmountSize = 12;
constexpr int kUnitSize = 6;
constexpr int kDepartmentDigits = 2;

constexpr std::uint16_t kFlagTare = 0x40;
constexpr std::uint16_t kFlagNegative = 0x80;
constexpr int kMaxTaxIndex = 4;
constexpr int kMaxQuantityDigits = 3;

// Receipt header offsets.
constexpr int kHdrOperCode = 0;
// The gaps between header fields hold their 0x00 separators. Bytes 1, 4 and 8 are not written by
// any field and rely on OpenReceipt clearing the header.
constexpr int kHdrOperInfo = 2;
constexpr int kHdrCopies = 5;
constexpr int kHdrPayKind = 7;
constexpr int kHdrPayInfo = 9;
constexpr int kHdrAccount = 30;
constexpr int kAccountSize = 41;
constexpr int kHdrItemCount = 71;
constexpr int kItemCountDigits = 3;
// Item record offsets.
constexpr int kItemName = 0;
constexpr int kItemNameSize = 41;
// Two hexadecimal characters at 41 and 42; byte 43 stays 0x00 from the cleared record.
constexpr int kItemFlags = 41;
constexpr int kItemPrice = 44;

constexpr int kMaxCopies = 9;
// Multiplying by 64 moves the operator format into bits 6 and 7 of a byte, so only values 0 to 3
// fit.
constexpr int kOperInfoUnit = 64;

// Power of ten, small exponents only.
std::int64_t Pow10(int n) {
  // An exponent of zero or less gives 1. The uses here go up to 6 for code digits and 3 for
  // quantity digits.
  std::int64_t v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

bool IsCashInOut(TVorkOperType t) { return t == motCashIn || t == motCashOut; }

bool SumInRange(Currency v) { return v.Raw() >= 0 && v <= TVorkelFPrt::kMaxSum; }

// A money field: written into a scratch buffer first, so that a value that
// does not fit is an argument error and not an overrun.
int WriteSum(Currency v, std::span<std::uint8_t> dest, int argCode) {
  std::uint8_t scratch[32] = {};
  const int n = TVorkCodecs::EncodeSum(v, scratch);
  // One byte more than the text is needed for its 0x00, so a 12-byte amount field holds at most 11
  // characters.
  if (n + 1 > static_cast<int>(dest.size())) throw EVorkInvalidArg(argCode);
  std::memcpy(dest.data(), scratch, static_cast<std::size_t>(n + 1));
  // The count includes the 0x00, which lets FillPayInfo use it as the offset of the next sum.
  return n + 1;
}

}  // namespace

// ---- Shared routines -------------------------------------------------------

std::uint8_t TVorkelFPrt::ConvertOperType(TVorkOperType operType) const {
  const TVorkOperType type = ReducedOperType(operType);
  for (const auto& row : kOperCodes) {
    if (row.Oper != type) continue;
    // An operation that exists but is missing in this generation gets its own error, distinct from
    // the one for a type not in the table at all.
    if (row.Allowed && !(Gen().*row.Allowed)) throw EVorkInvalidArg(arg::kOperTypeUnsupported);
    return static_cast<std::uint8_t>(row.Code);
  }
  throw EVorkInvalidArg(arg::kOperType);
}

// Fills the price block for the current operation and returns the flag word, which the caller must
// store in its own record. Cash in and cash out fill the amount alone, and forms leave out code,
// adjustment and quantity; skipped fields stay 0x00.
std::uint16_t TVorkelFPrt::FillPriceData(TVorkItemType itemType, Currency amount, bool tare,
                                         int department, int code, int adjPercent, int quantity,
                                         int quantityDigits, int taxIndex,
                                         const WideString& unitName,
                                         std::span<std::uint8_t> data) const {
  const bool v03 = Gen().V03;
  const PriceLayout& lay = v03 ? kPriceLayoutV03 : kPriceLayout;
  const int size = v03 ? kPriceDataV03Size : kPriceDataSize;
  if (static_cast<int>(data.size()) < size) throw std::length_error("price block too small");
  // Built aside: a failure leaves the caller's block untouched.
  std::uint8_t block[kPriceDataV03Size] = {};
  const std::span<std::uint8_t> buf(block, static_cast<std::size_t>(size));
  const TVorkOperType oper = CurrentOper();
  const bool cashInOut = IsCashInOut(oper);

  std::uint16_t flags = 0;
  // Where this condition fails, the tax index is ignored without a range check, and the unit name
  // is not written either.
  if (!cashInOut && Gen().LineTaxIndex) {
    if (taxIndex < 0 || taxIndex > kMaxTaxIndex) throw EVorkInvalidArg(arg::kTaxIndex);
    flags = static_cast<std::uint16_t>(taxIndex << lay.TaxShift);
    if (v03)
      EncodeString(unitName, FieldAt(buf, lay.Unit, kUnitSize), kUnitSize, codingType_, false);
  }

  // These two item types take a zero or negative amount and send its size with the sign in a flag:
  // -5.00 becomes 5.00 with 0x80 set. For other item types a negative amount fails the range check
  // below.
  if ((itemType == mitAmountAdj || itemType == mitVoidAmountAdj) && amount.Raw() <= 0) {
    // Checked before the sign changes, so that no value can overflow.
    if (amount < -kMaxSum) throw EVorkInvalidArg(arg::kItemSum);
    amount = -amount;
    flags |= kFlagNegative;
  }
  if (!SumInRange(amount)) throw EVorkInvalidArg(arg::kItemSum);
  WriteSum(amount, FieldAt(buf, lay.Amount, kAmountSize), arg::kItemSum);

  if (!cashInOut) {
    if (tare) flags |= kFlagTare;

    // The department is always range-checked; only a form on a register
    // without the protected journal may leave it 0.
    if (department < 0 || department > 99 || (department == 0 && eklzSupported_))
      throw EVorkInvalidArg(arg::kDepartNum);
    EncodeNumber(department, -kDepartmentDigits, false,
                 FieldAt(buf, lay.Department, kDepartmentDigits + 1));

    if (DocStatus() != mdsForm) {
      // The limit follows the layout: codes up to 9999 with four digits, up to 999999 with six.
      if (code < 0 || code >= Pow10(lay.CodeDigits)) throw EVorkInvalidArg(arg::kItemCode);
      EncodeNumber(code, -lay.CodeDigits, false, FieldAt(buf, lay.Code, lay.CodeDigits + 1));

      // Widened before the sign is changed, because negating the lowest int would overflow.
      const std::int64_t adj = adjPercent < 0 ? -static_cast<std::int64_t>(adjPercent) : adjPercent;
      if (adj > lay.MaxAdjustment) throw EVorkInvalidArg(arg::kAdjustment);
      if (adj != 0) {
        // "100.00" and its 0x00 would run into the quantity field: a whole
        // percentage is written without its zero fraction.
        const bool fits = adj < 10000;
        EncodeNumber(adj, 2, fits, FieldAt(buf, lay.Adjustment, kAdjustmentSize));
        // The field holds the size only, so a discount of 12.50 percent, given as -1250, is told
        // from a surcharge by this flag alone.
        if (adjPercent < 0) flags |= kFlagNegative;
      }

      // A negative quantity means none was given: its field stays empty and the total is not
      // checked.
      if (quantity >= 0) {
        if (quantityDigits < 0 || quantityDigits > kMaxQuantityDigits)
          throw EVorkInvalidArg(arg::kQuantityPrecision);
        // quantity / 10^digits * amount <= max, exactly and without overflow.
        const Int128 total = static_cast<Int128>(quantity) * amount.Raw();
        const Int128 limit = static_cast<Int128>(kMaxSum.Raw()) * Pow10(quantityDigits);
        if (total > limit) throw EVorkInvalidArg(arg::kItemSumTooLarge);
        EncodeNumber(quantity, quantityDigits, true, FieldAt(buf, lay.Quantity, kQuantitySize));
      }
    }
  }
  std::memcpy(data.data(), block, static_cast<std::size_t>(size));
  return flags;
}

// Builds the payment field and returns the payment type as a digit character. Credit and card put
// the text into the field, cash puts one sum and the combined types put two; cash in and cash out
// accept only cash and leave the field zeroed.
char TVorkelFPrt::FillPayInfo(TVorkPayType payType, Currency sum, Currency sum2,
                              const WideString& payText, std::span<std::uint8_t> dest) const {
  std::uint8_t scratch[64] = {};
  if (dest.size() > sizeof scratch) throw std::length_error("payment field too large");
  const std::span<std::uint8_t> buf(scratch, dest.size());
  const TVorkOperType oper = CurrentOper();
  const int destSize = static_cast<int>(dest.size());

  if (IsCashInOut(oper)) {
    if (payType != mptCash) throw EVorkInvalidArg(arg::kPayTypeForbidden);
  } else if (payType == mptCredit || payType == mptCard) {
    // Plain credit or card is open to every generation for a sale, and needs CombinedPayments for
    // the other operations.
    if (oper != motSale && !Gen().CombinedPayments) throw EVorkInvalidArg(arg::kPayTypeForbidden);
    EncodeString(payText, buf, destSize, codingType_, false);
  } else {
    if (!SumInRange(sum)) throw EVorkInvalidArg(arg::kPaySum);
    const int first = WriteSum(sum, buf, arg::kPaySum);
    if (payType != mptCash) {
      if (payType != mptCashCredit && payType != mptCashCard) throw EVorkInvalidArg(arg::kPayType);
      if (!Gen().CombinedPayments) throw EVorkInvalidArg(arg::kPayTypeUnsupported);
      if (oper != motSale) throw EVorkInvalidArg(arg::kPayTypeForbidden);
      // The first sum is already known to lie in 0 to kMaxSum, so this subtraction cannot go
      // negative, and it keeps the two sums together within the maximum.
      if (sum2.Raw() < 0 || sum2 > kMaxSum - sum) throw EVorkInvalidArg(arg::kPaySum);
      // The second sum starts right after the first one's 0x00: a first sum of five characters
      // puts it at offset 6.
      WriteSum(sum2, buf.subspan(static_cast<std::size_t>(first)), arg::kPaySum);
    }
  }
  std::memcpy(dest.data(), scratch, dest.size());
  return static_cast<char>('0' + static_cast<int>(payType));
}

int TVorkelFPrt::ReceiptItemLimit() const noexcept {
  // Both limits must hold: the generation's line count and the component's own kMaxReceiptItems.
  return std::min(Gen().ReceiptItems, kMaxReceiptItems);
}

void TVorkelFPrt::ResetReceipt() noexcept {
  // The stored header and item bytes are left as they are. With the count at 0 they are no longer
  // used, and the next OpenReceipt clears the header.
  receiptOpen_ = false;
  receiptOper_ = motUnknown;
  receiptItemCount_ = 0;
}

void TVorkelFPrt::DropCachedReceipt() {
  ResetReceipt();
  // Forgets the cached document operation as well, which ResetReceipt alone leaves in place.
  cachedDocOper_ = motUnknown;
}

// ---- The receipt -----------------------------------------------------------

void TVorkelFPrt::OpenReceipt(TVorkOperType operType) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (DocStatus() != mdsClosed) throw EVorkDocOpened();
    if (Gen().V03) throw EVorkUnsupported(unsupported::kStandardReceipt);
    // Converted before any member changes, so a refused operation type leaves the component
    // without a half-opened receipt.
    const std::uint8_t opCode = ConvertOperType(operType);
    std::memset(receiptHeader_, 0, sizeof receiptHeader_);
    receiptHeader_[kHdrOperCode] = opCode;
    receiptOpen_ = true;
    receiptOper_ = ReducedOperType(operType);
    receiptItemCount_ = 0;
    DoStatusUpdate();
  });
}

namespace {
// The state checks shared by the calls on an open receipt.
void CheckReceiptOpen(bool connected, TVorkDocStatus status) {
  // The order decides the error: no connection, then no document, then a document of another kind.
  if (!connected) throw EVorkConnClosed();
  if (status == mdsClosed) throw EVorkNoDocument();
  if (status != mdsReceipt) throw EVorkForbidden(forbidden::kStandardReceipt);
}
}  // namespace

void TVorkelFPrt::AddReceiptItem(const WideString& name, Currency price, bool tare, int department,
                                 int code, int adjPercent, int quantity, int quantityDigits,
                                 int taxIndex, const WideString& unitName, int /*reserved*/) {
  RunCommand([&] {
    CheckReceiptOpen(Connected(), DocStatus());
    if (receiptItemCount_ >= ReceiptItemLimit()) throw EVorkDocOverflow();
    // Built in a local record and copied into the receipt only after all checks, so a refused item
    // leaves the earlier lines and the count unchanged.
    std::uint8_t item[kReceiptItemSize] = {};
    const std::span<std::uint8_t> rec(item);
    if (!IsCashInOut(receiptOper_))
      EncodeString(name, FieldAt(rec, kItemName, kItemNameSize), kItemNameSize, codingType_, false);
    const std::uint16_t flags =
        FillPriceData(mitItem, price, tare, department, code, adjPercent, quantity, quantityDigits,
                      taxIndex, unitName, FieldAt(rec, kItemPrice, kPriceDataSize));
    // The low byte is enough because OpenReceipt refuses V03 generations, so the tax index is not
    // shifted. Tax index 2 with tare gives 0x42.
    ByteToHex(static_cast<std::uint8_t>(flags & 0xFF), FieldAt(rec, kItemFlags, 2));
    std::memcpy(receiptItems_[receiptItemCount_], item, sizeof item);
    ++receiptItemCount_;
  });
}

void TVorkelFPrt::CancelReceipt() {
  RunCommand([&] {
    CheckReceiptOpen(Connected(), DocStatus());
    // The items exist only in memory until CloseReceipt, so dropping them is enough and no
    // cancelling frame is sent.
    ResetReceipt();
    DoStatusUpdate();
  });
}

void TVorkelFPrt::CloseReceipt(const WideString& account, TVorkPayType payType, Currency sum,
                               Currency sum2, const WideString& payText, int copies,
                               TVorkOperInfo operInfo) {
  RunCommand([&] {
    CheckReceiptOpen(Connected(), DocStatus());
    // An open receipt without items raises the same error as no receipt, and it stays open.
    if (receiptItemCount_ == 0) throw EVorkNoDocument();

    // The header is completed in a copy: a failed close keeps the receipt
    // exactly as it was, ready for another CloseReceipt or CancelReceipt.
    std::uint8_t header[kReceiptHeaderSize];
    std::memcpy(header, receiptHeader_, sizeof header);
    const std::span<std::uint8_t> hdr(header);

    if (Gen().AccountNumber) {
      const bool digits =
          !account.empty() && std::all_of(account.begin(), account.end(),
                                          [](char16_t c) { return c >= u'0' && c <= u'9'; });
      if (!digits) throw EVorkInvalidArg(arg::kAccountNum);
    }
    EncodeString(account, FieldAt(hdr, kHdrAccount, kAccountSize), kAccountSize, codingType_,
                 false);
    header[kHdrPayKind] = static_cast<std::uint8_t>(
        FillPayInfo(payType, sum, sum2, payText, FieldAt(hdr, kHdrPayInfo, kReceiptPayInfoSize)));
    // The upper limit of 9 keeps the count within the field's single digit.
    if (copies < 0 || copies > kMaxCopies) throw EVorkInvalidArg(arg::kCopyCount);
    EncodeNumber(copies, -1, true, FieldAt(hdr, kHdrCopies, 2));
    if (Gen().OperInfoInReceipt) {
      if (operInfo < moiNumber || operInfo > moiNumberName)
        throw EVorkInvalidArg(arg::kOperInfoFormat);
      ByteToHex(static_cast<std::uint8_t>(operInfo * kOperInfoUnit), FieldAt(hdr, kHdrOperInfo, 2));
    }
    EncodeNumber(receiptItemCount_, -kItemCountDigits, false,
                 FieldAt(hdr, kHdrItemCount, kItemCountDigits + 1));

    // Marked before the transfer, so the counters also count as stale when the transfer fails with
    // its outcome unknown.
    MarkCountersStale();
    const TVorkOperType oper = receiptOper_;
    // Must be read before the 'K' frame goes out: PrintedAfterInterruption compares against it to
    // tell a new document from the previous one.
    const int lastNumber = InternalDocNumber();

    try {
      // The completed header and the used item records, taken in one run from receiptItems_[0], go
      // out as two parts of the same frame. The records must therefore stay contiguous and
      // kReceiptItemSize bytes each.
      const std::span<const std::uint8_t> parts[] = {
          {header, kReceiptHeaderSize},
          {receiptItems_[0], static_cast<std::size_t>(receiptItemCount_ * kReceiptItemSize)}};
      TransferParts('K', parts);
    } catch (const EVorkEcrError& e) {
      if (e.CodeEx() != ecr::kInterrupted) throw;
      // Interrupted: printed when a new document of this type is the last one.
      TVorkDocInfo info;
      // If the document cannot be confirmed, the interruption error goes on to the caller and the
      // receipt stays open for another attempt.
      if (!PrintedAfterInterruption(lastNumber, oper, info)) throw;
    }

    // Reached after a normal transfer or a confirmed print, so the receipt is discarded only once
    // it is known to be registered.
    ResetReceipt();
    DoStatusUpdate();
  });
}

}  // namespace vorkfprt
