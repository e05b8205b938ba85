// Forwards every question and operation to the register component.
#include "component/vorkdocs/vork_register.h"

#include "component/vorkfprtvcl/vorkel_fprt.h"

namespace vorkdocs {
// Calling into driver_ needs the complete component class, which the header only forward-declares,
// hence the include of vorkel_fprt.h here. No method in this file catches anything, so an
// exception from the component reaches the document code unchanged.
int TVorkelFPrtRegister::Generation() const { return driver_.Generation(); }
TVorkDocStatus TVorkelFPrtRegister::DocStatus() const { return driver_.DocStatus(); }
TVorkEcrModel TVorkelFPrtRegister::EcrModel() const { return driver_.EcrModel(); }
int TVorkelFPrtRegister::EcrVersion() const { return driver_.EcrVersion(); }
int TVorkelFPrtRegister::EcrSubVersion() const { return driver_.EcrSubVersion(); }
bool TVorkelFPrtRegister::CapHeaderPrePrinting() const { return driver_.CapHeaderPrePrinting(); }
// The int goes back as the component gave it. Narrowing it to bool here would turn both 1 and -1
// into true and lose the difference between set and clear.
int TVorkelFPrtRegister::CheckEcrStatus(int bit) const { return driver_.CheckEcrStatus(bit); }
int TVorkelFPrtRegister::CheckDevStatus(int bit) const { return driver_.CheckDevStatus(bit); }
// Not const, unlike the state getters above, because answering may take an exchange with the
// register. Nothing is cached here, so every call asks the component again.
bool TVorkelFPrtRegister::QueryParameterBool(int index) {
  return driver_.QueryParameterBool(index);
}
bool TVorkelFPrtRegister::QueryAutocut() { return driver_.QueryAutocut(); }
void TVorkelFPrtRegister::OpenReceipt(TVorkOperType operType) { driver_.OpenReceipt(operType); }
// From department to taxIndex six ints follow one another, and the compiler cannot notice two of
// them swapped. Keep the order the same in the interface, here and in the component's own method.
void TVorkelFPrtRegister::AddReceiptItem(const WideString& name, Currency price, bool packaging,
                                         int department, int code, int percent, int quantity,
                                         int quantityDigits, int taxIndex,
                                         const WideString& unitName, int reserved) {
  // quantity and quantityDigits travel as two separate numbers; no scaling or rounding happens on
  // this side.
  driver_.AddReceiptItem(name, price, packaging, department, code, percent, quantity,
                         quantityDigits, taxIndex, unitName, reserved);
}
// cashSum comes before cashlessSum, and both are Currency, so exchanging them would still compile.
// AddPay takes the same two in the same order.
void TVorkelFPrtRegister::CloseReceipt(const WideString& account, TVorkPayType payType,
                                       Currency cashSum, Currency cashlessSum,
                                       const WideString& payInfo, int copies,
                                       TVorkOperInfo operInfo) {
  driver_.CloseReceipt(account, payType, cashSum, cashlessSum, payInfo, copies, operInfo);
}
void TVorkelFPrtRegister::CancelReceipt() { driver_.CancelReceipt(); }
// Form and custom documents share this one entry; formDocument tells the component which of them
// to open.
void TVorkelFPrtRegister::OpenCustomDoc(bool formDocument, TVorkOperType operType) {
  driver_.OpenCustomDoc(formDocument, operType);
}
// Only payType has a type of its own here. The seven ints after it are told apart by position
// alone: flags, the two copy counts, the three offsets, then fiscalCopy.
void TVorkelFPrtRegister::CloseCustomDoc(TVorkPayType payType, int flags, int hCopies, int vCopies,
                                         int offset1, int offset2, int offset3, int fiscalCopy) {
  driver_.CloseCustomDoc(payType, flags, hCopies, vCopies, offset1, offset2, offset3, fiscalCopy);
}
void TVorkelFPrtRegister::CancelCustomDoc() { driver_.CancelCustomDoc(); }
void TVorkelFPrtRegister::OpenFiscalDoc(TVorkOperType operType) { driver_.OpenFiscalDoc(operType); }
void TVorkelFPrtRegister::CloseFiscalDoc() { driver_.CloseFiscalDoc(); }
// localOnly is handed on as it is; this class keeps no record of an open document that would need
// clearing as well.
void TVorkelFPrtRegister::CancelFiscalDoc(bool localOnly) { driver_.CancelFiscalDoc(localOnly); }
void TVorkelFPrtRegister::FeedAndCut(int lines, bool cut) { driver_.FeedAndCut(lines, cut); }
void TVorkelFPrtRegister::AddSerialNumber(int attributes, int column, int row) {
  driver_.AddSerialNumber(attributes, column, row);
}
void TVorkelFPrtRegister::AddHeaderLine(int line, int attributes, int column, int row) {
  driver_.AddHeaderLine(line, attributes, column, row);
}
void TVorkelFPrtRegister::AddDateTime(int attributes, int column, int row) {
  driver_.AddDateTime(attributes, column, row);
}
// mode has its own type, so leaving it out or moving it among the ints is a compile error rather
// than a misplaced field.
void TVorkelFPrtRegister::AddOperInfo(TVorkOperInfo mode, int attributes, int column, int row) {
  driver_.AddOperInfo(mode, attributes, column, row);
}
void TVorkelFPrtRegister::AddDocNumber(int attributes, int column, int row) {
  driver_.AddDocNumber(attributes, column, row);
}
void TVorkelFPrtRegister::AddReceiptNumber(int attributes, int column, int row) {
  driver_.AddReceiptNumber(attributes, column, row);
}
void TVorkelFPrtRegister::AddAccount(const WideString& account, int attributes, int column,
                                     int row) {
  driver_.AddAccount(account, attributes, column, row);
}
void TVorkelFPrtRegister::AddTaxPayerNumber(int attributes, int column, int row) {
  driver_.AddTaxPayerNumber(attributes, column, row);
}
// Much like AddReceiptItem, but an item type stands in place of the name, the sum is called amount
// rather than price, and the placement with a width replaces the reserved argument.
void TVorkelFPrtRegister::AddItem(TVorkItemType itemType, Currency amount, bool packaging,
                                  int department, int code, int percent, int quantity,
                                  int quantityDigits, int taxIndex, const WideString& unitName,
                                  int attributes, int column, int row, int width) {
  driver_.AddItem(itemType, amount, packaging, department, code, percent, quantity, quantityDigits,
                  taxIndex, unitName, attributes, column, row, width);
}
// percent and taxIndex are both ints and lead the list, followed by the placement. Six ints in a
// row leave the order entirely to the caller.
void TVorkelFPrtRegister::AddDocPercentAdj(int percent, int taxIndex, int attributes, int column,
                                           int row, int width) {
  driver_.AddDocPercentAdj(percent, taxIndex, attributes, column, row, width);
}
void TVorkelFPrtRegister::AddDocAmountAdj(Currency amount, int taxIndex, int attributes, int column,
                                          int row, int width) {
  driver_.AddDocAmountAdj(amount, taxIndex, attributes, column, row, width);
}
// A caller gives no sum for the total, only where and how it is to be printed. AddTotal(0, 5, 12,
// 20) asks for attributes 0, column 5, row 12 and width 20.
void TVorkelFPrtRegister::AddTotal(int attributes, int column, int row, int width) {
  driver_.AddTotal(attributes, column, row, width);
}
// Carries the payment arguments that CloseReceipt takes for a standard receipt, here followed by a
// place on the document.
void TVorkelFPrtRegister::AddPay(TVorkPayType payType, Currency cashSum, Currency cashlessSum,
                                 const WideString& payInfo, int attributes, int column, int row,
                                 int width) {
  driver_.AddPay(payType, cashSum, cashlessSum, payInfo, attributes, column, row, width);
}
void TVorkelFPrtRegister::AddChange(int attributes, int column, int row, int width) {
  driver_.AddChange(attributes, column, row, width);
}
void TVorkelFPrtRegister::AddTaxSum(int taxIndex, int attributes, int column, int row, int width) {
  driver_.AddTaxSum(taxIndex, attributes, column, row, width);
}
void TVorkelFPrtRegister::AddFiscalSign(int attributes, int column, int row) {
  driver_.AddFiscalSign(attributes, column, row);
}
void TVorkelFPrtRegister::AddEKLZData(int attributes, int column, int row) {
  driver_.AddEKLZData(attributes, column, row);
}
void TVorkelFPrtRegister::AddRegNumber(int attributes, int column, int row) {
  driver_.AddRegNumber(attributes, column, row);
}
void TVorkelFPrtRegister::AddGraphicHeader(int attributes, int column, int row) {
  driver_.AddGraphicHeader(attributes, column, row);
}
// flag sits between b5 and attributes. As an int converts silently to bool, an extra or missing
// number before it may shift the values without a type error at that position.
void TVorkelFPrtRegister::AddBarcode(int b1, int b2, int b3, int b4, int b5, bool flag,
                                     int attributes, int column, int row) {
  driver_.AddBarcode(b1, b2, b3, b4, b5, flag, attributes, column, row);
}
void TVorkelFPrtRegister::AddCustom(const WideString& text, int attributes, int column, int row) {
  driver_.AddCustom(text, attributes, column, row);
}

}  // namespace vorkdocs
