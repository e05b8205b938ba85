// The property methods of the custom and composed documents: each checks the
// document state and its own rules, builds the property's data and flags and
// appends one record. Nothing is sent here.

#include <cstdlib>
#include <cstring>

#include "component/vorkfprtvcl/vorkel_fprt.h"

namespace vorkfprt {

namespace {

using fiscal::Currency;

// Builds the property records of the open document. Each Add method runs its body through
// RunCommand, calls CheckDocPropertyState first, applies its own rules and hands one record of
// code, flags, optional data and position to AddDocProperty. A refused argument or state throws
// before that call, so the check adds nothing to the document. HasDocProperty links the calls: it
// keeps single-use properties single and lets earlier records rule out later ones. Payments also
// leave their type in docPayKind_, which decides whether change may follow, so the order of calls
// matters.
bool IsCashInOut(TVorkOperType t) { return t == motCashIn || t == motCashOut; }
bool IsSaleOrBuying(TVorkOperType t) { return t == motSale || t == motBuying; }

// Caller's flag that marks a line as void. AddItem turns it into the void kind of the line, and
// the document adjustments turn it into record bit 0x08.
constexpr int kVoidLine = 0x800;
constexpr int kTextSize = 41;  // 40 bytes and a 0x00; the record keeps 40
constexpr int kDataSize = 40;
constexpr int kMaxTaxIndex = 4;
constexpr int kMaxAdjPercent = 10000;  // 100.00 %
// Fixed flags of the change record on generations without V03. The value equals what kCustomFlags
// yields for caller flags of 0: 0x10 | 0x20.
constexpr int kChangeFlags = 0x30;

// AddCustom's print flags on the generations without the V03 conversion.
struct FlagMap {
  int From;
  std::uint8_t To;
  // AddCustom compares the caller's bit with this value and sets To when they differ, so one test
  // serves both the direct and the inverted rows.
  bool WhenClear = false;  // the record's flag is set when the caller's is clear
};
// Example: flags 0x44 give 0x01 from the 0x04 row and nothing from the 0x40 row, as that bit is
// set. The 0x80 row adds 0x20 because its bit is clear, so the map contributes 0x21. The last
// row's 0xC0 includes the 0x40 of the row before it, so 0x100 and 0x200 together give the same as
// 0x200 alone.
constexpr FlagMap kCustomFlags[] = {
    {.From = 0x04, .To = 0x01},
    {.From = 0x08, .To = 0x02},
    {.From = 0x10, .To = 0x04},
    {.From = 0x20, .To = 0x08},
    {.From = 0x40, .To = 0x10, .WhenClear = true},
    {.From = 0x80, .To = 0x20, .WhenClear = true},
    {.From = 0x100, .To = 0x40},
    {.From = 0x200, .To = 0xC0},
};

// Line kind bits of an item line and whether the adjustment is passed on.
struct ItemKind {
  TVorkItemType Type;
  // Bits applies when the caller's void flag is clear, VoidBits when it is set.
  std::uint16_t Bits, VoidBits;
  // False makes AddItem replace the caller's percentage with 0. True makes a percentage of 0 an
  // error.
  bool KeepsAdjustment;
};
// Bit 0x01 tells an amount adjustment from a percentage one, and 0x08 marks the void form. Types
// that are void by themselves carry the same value in both columns, so the caller's void flag
// cannot turn them back. Plain mitItem has no row because AddItem handles it separately.
constexpr ItemKind kItemKinds[] = {
    {.Type = mitPercentAdj, .Bits = 0x00, .VoidBits = 0x08, .KeepsAdjustment = true},
    {.Type = mitAmountAdj, .Bits = 0x01, .VoidBits = 0x09, .KeepsAdjustment = false},
    {.Type = mitVoidItem, .Bits = 0x0A, .VoidBits = 0x0A, .KeepsAdjustment = false},
    {.Type = mitVoidPercentAdj, .Bits = 0x08, .VoidBits = 0x08, .KeepsAdjustment = true},
    {.Type = mitVoidAmountAdj, .Bits = 0x09, .VoidBits = 0x09, .KeepsAdjustment = false},
};

// Operations not listed here, cash in and cash out among them, refuse adjustment lines; a new
// operation type is refused until it is added.
bool AdjustmentAllowed(TVorkOperType t) {
  switch (t) {
    case motSale:
    case motRefund:
    case motRefundCashless:
    case motVoid:
    case motBuying:
    case motBuyingRefund:
    case motBuyingVoid:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Common precondition of the Add methods. The connection is tested before the document status, so
// a closed connection is reported as such whatever the status. An open receipt is refused too:
// properties belong to the other open document kinds.
void TVorkelFPrt::CheckDocPropertyState() const {
  if (!Connected()) throw EVorkConnClosed();
  const TVorkDocStatus status = DocStatus();
  if (status == mdsClosed) throw EVorkNoDocument();
  if (status == mdsReceipt) throw EVorkForbidden(forbidden::kDocProperty);
}

void TVorkelFPrt::AddSerialNumber(int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (HasDocProperty(mpcSerialNumber)) throw EVorkDuplication(mpcSerialNumber);
    // Properties without a value column pass 0 and false as the last two arguments; those that
    // take a valueX pass it with true.
    AddDocProperty(mpcSerialNumber, ConvertFlagsV03(flags), x, y, 0, false);
  });
}

void TVorkelFPrt::AddHeaderLine(int line, int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    // The line number itself serves as the property code, so this check must come before the
    // lookup and the narrowing cast. It keeps the code within 1..4, and each of the four lines can
    // be added once.
    if (line < 1 || line > 4) throw EVorkInvalidArg(arg::kHeaderLineNum);
    if (HasDocProperty(line)) throw EVorkDuplication(line);
    AddDocProperty(static_cast<std::uint8_t>(line), ConvertFlagsV03(flags), x, y, 0, false);
  });
}

void TVorkelFPrt::AddDateTime(int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (HasDocProperty(mpcDateTime)) throw EVorkDuplication(mpcDateTime);
    AddDocProperty(mpcDateTime, ConvertFlagsV03(flags), x, y, 0, false);
  });
}

void TVorkelFPrt::AddOperInfo(TVorkOperInfo operInfo, int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (HasDocProperty(mpcOperInfo)) throw EVorkDuplication(mpcOperInfo);
    std::uint16_t f = ConvertFlagsV03(flags);
    // Without OperInfoFormat the operInfo argument is ignored, even when it is out of range. With
    // it, the value is checked first because it is merged straight into the flag bits.
    if (Gen().OperInfoFormat) {
      if (operInfo < moiNumber || operInfo > moiNumberName)
        throw EVorkInvalidArg(arg::kOperInfoFormat);
      f = static_cast<std::uint16_t>(f | operInfo);
    }
    AddDocProperty(mpcOperInfo, f, x, y, 0, false);
  });
}

void TVorkelFPrt::AddDocNumber(int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (HasDocProperty(mpcDocNumber)) throw EVorkDuplication(mpcDocNumber);
    AddDocProperty(mpcDocNumber, ConvertFlagsV03(flags), x, y, 0, false);
  });
}

void TVorkelFPrt::AddReceiptNumber(int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    // Only forms depend on the generation here; other documents that pass the state check may
    // carry the number regardless.
    if (DocStatus() == mdsForm && !Gen().PaymentOnForms)
      throw EVorkForbiddenVersion(forbidden_version::kReceiptNumber);
    if (HasDocProperty(mpcReceiptNumber)) throw EVorkDuplication(mpcReceiptNumber);
    AddDocProperty(mpcReceiptNumber, ConvertFlagsV03(flags), x, y, 0, false);
  });
}

void TVorkelFPrt::AddAccount(const WideString& account, int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (HasDocProperty(mpcAccount)) throw EVorkDuplication(mpcAccount);
    if (Gen().AccountNumber) {
      // Starting from "not empty" makes an empty account fail as well. Once one character is not a
      // digit the result stays false.
      bool digits = !account.empty();
      for (char16_t c : account) digits = digits && c >= u'0' && c <= u'9';
      if (!digits) throw EVorkInvalidArg(arg::kAccountNum);
    }
    std::uint8_t text[kTextSize] = {};
    // The extra byte of the buffer takes the 0x00, leaving room for 40 characters; longer text is
    // cut. The record is given kDataSize bytes, so that final 0x00 is not part of it.
    EncodeString(account, text, kTextSize, codingType_, false);
    AddDocProperty(mpcAccount, ConvertFlagsV03(flags), text, kDataSize, x, y, 0, false);
  });
}

void TVorkelFPrt::AddTaxPayerNumber(int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (HasDocProperty(mpcTaxPayerNumber)) throw EVorkDuplication(mpcTaxPayerNumber);
    AddDocProperty(mpcTaxPayerNumber, ConvertFlagsV03(flags), x, y, 0, false);
  });
}

// Works in three steps: check the type against the generation and operation, choose the kind bits
// and the percentage, then let FillPriceData build the block and its own flags. The three flag
// sources are merged into one word.
void TVorkelFPrt::AddItem(TVorkItemType itemType, Currency amount, bool tare, int department,
                          int code, int adjPercent, int quantity, int quantityDigits, int taxIndex,
                          const WideString& unitName, int flags, int x, int y, int valueX) {
  RunCommand([&] {
    CheckDocPropertyState();
    // A form takes a single item record; other documents may repeat the call.
    if (DocStatus() == mdsForm && HasDocProperty(mpcItem)) throw EVorkDuplication(mpcItem);
    const bool v03 = Gen().V03;
    if (itemType == mitVoidItem && !v03) throw EVorkInvalidArg(arg::kItemTypeUnsupported);
    const bool adjustment = itemType == mitPercentAdj || itemType == mitAmountAdj ||
                            itemType == mitVoidPercentAdj || itemType == mitVoidAmountAdj;
    if (adjustment) {
      if (!v03) throw EVorkInvalidArg(arg::kItemTypeUnsupported);
      if (!AdjustmentAllowed(CurrentOper())) throw EVorkInvalidArg(arg::kItemTypeForbidden);
    }

    const bool voidLine = (flags & kVoidLine) != 0;
    // Stays 0 for a plain item on generations without V03, where adjPercent is also passed on
    // unchanged.
    std::uint16_t kind = 0;
    int adj = adjPercent;
    if (itemType == mitItem) {
      if (v03) {
        kind = voidLine ? 0x0A : 0x02;
        adj = 0;
      }
    } else {
      const ItemKind* k = nullptr;
      for (const auto& row : kItemKinds)
        if (row.Type == itemType) k = &row;
      // Catches a type that is neither mitItem nor in the table, before k is used.
      if (k == nullptr) throw EVorkInvalidArg(arg::kItemType);
      // Example: mitPercentAdj gives 0x00, or 0x08 with the void flag, while mitVoidPercentAdj
      // gives 0x08 either way.
      kind = voidLine ? k->VoidBits : k->Bits;
      if (!k->KeepsAdjustment)
        adj = 0;
      else if (adjPercent == 0)
        throw EVorkInvalidArg(arg::kAdjustment);
    }

    std::uint8_t block[kPriceDataV03Size] = {};
    const std::uint16_t lineFlags =
        FillPriceData(itemType, amount, tare, department, code, adj, quantity, quantityDigits,
                      taxIndex, unitName, block);
    const std::uint16_t f = static_cast<std::uint16_t>(kind | lineFlags | ConvertFlagsV03(flags));
    AddDocProperty(mpcItem, f, block, kPriceDataV03Size, x, y, valueX, true);
  });
}

void TVorkelFPrt::AddDocPercentAdj(int adjPercent, int taxIndex, int flags, int x, int y,
                                   int valueX) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (!Gen().V03) throw EVorkUnsupported(unsupported::kDocAdjustment);
    if (IsCashInOut(CurrentOper())) throw EVorkForbidden(forbidden::kDocAdjustment);
    // Widened before taking the absolute value, so the smallest int does not overflow and is
    // turned down by the range check.
    const std::int64_t abs = std::llabs(static_cast<long long>(adjPercent));
    if (adjPercent == 0 || abs > kMaxAdjPercent) throw EVorkInvalidArg(arg::kAdjustment);
    if (taxIndex < 0 || taxIndex > kMaxTaxIndex) throw EVorkInvalidArg(arg::kTaxIndex);
    std::uint8_t data[kDataSize] = {};
    // EncodeNumber refuses negative values, so only the magnitude is written and the sign travels
    // as flag 0x80. For -1250 the data are "12.50" and the flag is set.
    EncodeNumber(abs, 2, true, data);
    // The tax index sits from bit 8 up: index 3 gives 0x300. The limit of 4 keeps it at 0x400 or
    // below.
    std::uint16_t f = static_cast<std::uint16_t>(ConvertFlagsV03(flags) | (taxIndex << 8));
    if (adjPercent < 0) f |= 0x80;
    if (flags & kVoidLine) f |= 0x08;
    AddDocProperty(mpcDocAdjustment, f, data, kDataSize, x, y, valueX, true);
  });
}

void TVorkelFPrt::AddDocAmountAdj(Currency amount, int taxIndex, int flags, int x, int y,
                                  int valueX) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (!Gen().V03) throw EVorkUnsupported(unsupported::kDocAdjustment);
    if (IsCashInOut(CurrentOper())) throw EVorkForbidden(forbidden::kDocAdjustment);
    // Bounding the amount first also keeps the negation below within range. Unlike a percentage,
    // an amount of 0 is accepted.
    if (amount < -kMaxSum || amount > kMaxSum) throw EVorkInvalidArg(arg::kAdjustment);
    if (taxIndex < 0 || taxIndex > kMaxTaxIndex) throw EVorkInvalidArg(arg::kTaxIndex);
    std::uint8_t data[kDataSize] = {};
    EncodeSum(amount.Raw() < 0 ? -amount : amount, data);
    // Bit 0x01 tells this record from a percentage adjustment, which has the same property code.
    std::uint16_t f = static_cast<std::uint16_t>(ConvertFlagsV03(flags) | (taxIndex << 8) | 0x01);
    // An amount of -5.00 is stored as "5.00" with 0x80 set; a zero amount gets the bit too.
    if (amount.Raw() <= 0) f |= 0x80;
    if (flags & kVoidLine) f |= 0x08;
    AddDocProperty(mpcDocAdjustment, f, data, kDataSize, x, y, valueX, true);
  });
}

void TVorkelFPrt::AddTotal(int flags, int x, int y, int valueX) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (DocStatus() == mdsForm) throw EVorkForbidden(forbidden::kTotal);
    if (HasDocProperty(mpcTotal)) throw EVorkDuplication(mpcTotal);
    AddDocProperty(mpcTotal, ConvertFlagsV03(flags), x, y, valueX, true);
  });
}

// There is no duplicate check, so a document can hold several payments.
void TVorkelFPrt::AddPay(TVorkPayType payType, Currency sum, Currency sum2,
                         const WideString& payText, int flags, int x, int y, int valueX) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (DocStatus() == mdsForm && !Gen().PaymentOnForms)
      throw EVorkForbiddenVersion(forbidden_version::kPay);
    if (!IsSaleOrBuying(CurrentOper())) throw EVorkForbidden(forbidden::kPay);
    // Keeps credit and card payments from following a change record; AddChange enforces the
    // opposite order through docPayKind_.
    if ((payType == mptCredit || payType == mptCard) && HasDocProperty(mpcChange))
      throw EVorkForbidden(forbidden::kChange);
    std::uint8_t field[kTextSize] = {};
    FillPayInfo(payType, sum, sum2, payText, field);
    std::uint16_t f = ConvertFlagsV03(flags);
    if (Gen().V03) f = static_cast<std::uint16_t>(f | payType);
    AddDocProperty(mpcPay, f, field, kDataSize, x, y, valueX, true);
    // Set only after the record is accepted, so a refused payment leaves the earlier type in
    // place. It holds the type of the latest payment.
    docPayKind_ = payType;
  });
}

void TVorkelFPrt::AddChange(int flags, int x, int y, int valueX) {
  RunCommand([&] {
    CheckDocPropertyState();
    // Narrower than AddPay, which also accepts buying: change exists for sales alone.
    if ((DocStatus() == mdsForm && !Gen().PaymentOnForms) || docPayKind_ == mptCredit ||
        docPayKind_ == mptCard || CurrentOper() != motSale)
      throw EVorkForbidden(forbidden::kChange);
    // Without V03 the caller's flags are ignored, but the position and valueX still apply.
    const std::uint16_t f = Gen().V03 ? ConvertFlagsV03(flags) : kChangeFlags;
    AddDocProperty(mpcChange, f, x, y, valueX, true);
  });
}

void TVorkelFPrt::AddTaxSum(int taxIndex, int flags, int x, int y, int valueX) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (!Gen().Taxes) throw EVorkUnsupported(unsupported::kTaxSum);
    if (!IsSaleOrBuying(CurrentOper())) throw EVorkForbidden(forbidden::kTaxSum);
    if (taxIndex < 0 || taxIndex > kMaxTaxIndex) throw EVorkInvalidArg(arg::kTaxIndex);
    // Each tax index has its own code, counted from mpcTaxSum0, so the codes must stay
    // consecutive. The range check above limits them to five, and each may be used once.
    const int code = mpcTaxSum0 + taxIndex;
    if (HasDocProperty(code)) throw EVorkDuplication(code);
    AddDocProperty(static_cast<std::uint8_t>(code), ConvertFlagsV03(flags), x, y, valueX, true);
  });
}

void TVorkelFPrt::AddFiscalSign(int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (HasDocProperty(mpcFiscalSign)) throw EVorkDuplication(mpcFiscalSign);
    if (Gen().V03) throw EVorkUnsupported(unsupported::kFiscalSign);
    AddDocProperty(mpcFiscalSign, ConvertFlagsV03(flags), x, y, 0, false);
    // The position is remembered only once the record has been added.
    fiscalSignX_ = x;
    fiscalSignY_ = y;
  });
}

void TVorkelFPrt::AddEKLZData(int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (HasDocProperty(mpcEKLZData)) throw EVorkDuplication(mpcEKLZData);
    if (!eklzSupported_) throw EVorkUnsupported(unsupported::kEKLZ);
    const TVorkOperType oper = CurrentOper();
    if (oper != motSale && oper != motRefund && oper != motBuying && oper != motBuyingRefund)
      throw EVorkForbidden(forbidden::kEKLZData);
    AddDocProperty(mpcEKLZData, ConvertFlagsV03(flags), x, y, 0, false);
    // Only the vertical position is kept, again after the record has been added.
    eklzDataY_ = y;
  });
}

void TVorkelFPrt::AddRegNumber(int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (HasDocProperty(mpcRegNumber)) throw EVorkDuplication(mpcRegNumber);
    // The version must match exactly, while the subversion only has a lower bound.
    if (!(ecrModel_ == memTaFMD && ecrVersion_ == 0x100 && ecrSubVersion_ >= 0x300))
      throw EVorkUnsupported(unsupported::kRegNumber);
    AddDocProperty(mpcRegNumber, ConvertFlagsV03(flags), x, y, 0, false);
  });
}

void TVorkelFPrt::AddGraphicHeader(int flags, int /*x*/, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (!Gen().GraphicHeader) throw EVorkUnsupported(unsupported::kGraphicHeader);
    if (HasDocProperty(mpcGraphicHeader)) throw EVorkDuplication(mpcGraphicHeader);
    // The caller's x is ignored and 0 is recorded.
    AddDocProperty(mpcGraphicHeader, ConvertFlagsV03(flags), 0, y, 0, false);
  });
}

void TVorkelFPrt::AddBarcode(int value1, int value2, int value3, int value4, int value5,
                             bool option, int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    if (!Gen().Barcode) throw EVorkUnsupported(unsupported::kBarcode);
    std::uint8_t data[kDataSize] = {};
    const int values[] = {value1, value2, value3, value4, value5};
    // Each value becomes eight hexadecimal digits, high word first: 305419896 (0x12345678) gives
    // "1234" then "5678". Five values fill the 40 bytes exactly, which works because WordToHex
    // writes no 0x00.
    for (int i = 0; i < 5; ++i) {
      const int v = values[i];
      WordToHex(static_cast<std::uint16_t>(v / 65536), std::span(data + i * 8, 4));
      WordToHex(static_cast<std::uint16_t>(v % 65536), std::span(data + i * 8 + 4, 4));
    }
    std::uint16_t f = ConvertFlagsV03(flags);
    // These two bits are inverted, set when the caller's flag is clear. Here that holds on every
    // generation that prints barcodes, whereas AddCustom does it only without V03.
    if ((flags & 0x40) == 0) f |= 0x10;
    if ((flags & 0x80) == 0) f |= 0x20;
    if (option) f |= 0x01;
    AddDocProperty(mpcBarcode, f, data, kDataSize, x, y, 0, false);
  });
}

void TVorkelFPrt::AddCustom(const WideString& text, int flags, int x, int y) {
  RunCommand([&] {
    CheckDocPropertyState();
    std::uint8_t data[kTextSize] = {};
    // Escapes are off, so a backslash is ordinary text and control characters become '?'. Text
    // beyond 40 characters is cut.
    EncodeString(text, data, kTextSize, codingType_, false);
    std::uint16_t f = ConvertFlagsV03(flags);
    // With V03 the converted flags are used alone; otherwise the map adds its bits to them.
    if (!Gen().V03) {
      for (const auto& m : kCustomFlags)
        if (((flags & m.From) != 0) != m.WhenClear) f |= m.To;
    }
    AddDocProperty(mpcCustom, f, data, kDataSize, x, y, 0, false);
  });
}

}  // namespace vorkfprt
