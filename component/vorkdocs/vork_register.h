/*
 * Separates document code from the register component by an abstract interface and one adapter
 * that implements it. Documents call IVorkRegister; TVorkelFPrtRegister hands each call to the
 * component it refers to, with the arguments in the same order, and returns the answer as it came.
 * The adapter holds nothing but that reference, so the state of an open document lives behind it.
 * A new operation needs a pure virtual here, an override in the adapter and its forwarding body.
 */
#pragma once
// IVorkRegister: what the documents, layouts and templates of the service
// program ask of the connected register. The register component answers it
// through TVorkelFPrtRegister; tests answer it with a recording fake.

#include "component/vorkfprtvcl/vork_types.h"
#include "platform/text/text.h"
#include "platform/types/currency.h"

namespace vorkfprt {
// A forward declaration is enough for the reference the adapter keeps, and it spares the users of
// this interface the component's own header.
class TVorkelFPrt;
}

namespace vorkdocs {

using fiscal::Currency;
using fiscal::WideString;
using vorkfprt::TVorkDocStatus;
using vorkfprt::TVorkEcrModel;
using vorkfprt::TVorkItemType;
using vorkfprt::TVorkOperInfo;
using vorkfprt::TVorkOperType;
using vorkfprt::TVorkPayType;

// None of the methods has a default argument, so callers spell out every value and a fake receives
// exactly what the component would.
class IVorkRegister {
 public:
  // Virtual, so that an implementation can be destroyed through a pointer to the interface.
  virtual ~IVorkRegister() = default;

  // ---- State kept by the component since its last command (no exchange)
  virtual int Generation() const = 0;
  // As the value dates from the component's last command, a change on the device since then does
  // not show here until another command has run.
  virtual TVorkDocStatus DocStatus() const = 0;
  virtual TVorkEcrModel EcrModel() const = 0;
  virtual int EcrVersion() const = 0;
  virtual int EcrSubVersion() const = 0;
  virtual bool CapHeaderPrePrinting() const = 0;
  // 1 set, -1 clear, 0 not reported.
  virtual int CheckEcrStatus(int bit) const = 0;
  // An int like CheckEcrStatus, so compare the result with a value: as a bare condition, -1 would
  // count as true.
  virtual int CheckDevStatus(int bit) const = 0;

  // ---- Questions to the register
  virtual bool QueryParameterBool(int index) = 0;
  // Grouped with the questions, so it may cost an exchange with the register, unlike the getters
  // above. It is non-const for the same reason.
  virtual bool QueryAutocut() = 0;

  // ---- The standard receipt
  virtual void OpenReceipt(TVorkOperType operType) = 0;
  // The item has no attributes, column or row, unlike those of AddItem: in a standard receipt the
  // caller does not place the lines.
  virtual void AddReceiptItem(const WideString& name, Currency price, bool packaging,
                              int department, int code, int percent, int quantity,
                              int quantityDigits, int taxIndex, const WideString& unitName,
                              int reserved) = 0;
  // Account, payment and operator information are given only here, at the end; OpenReceipt takes
  // just the operation type.
  virtual void CloseReceipt(const WideString& account, TVorkPayType payType, Currency cashSum,
                            Currency cashlessSum, const WideString& payInfo, int copies,
                            TVorkOperInfo operInfo) = 0;
  // Each of the three kinds of document has its own open, close and cancel. An open must be
  // matched by the close or cancel of its own kind, since the interface offers no common one.
  virtual void CancelReceipt() = 0;

  // ---- Custom, form and composed fiscal documents
  virtual void OpenCustomDoc(bool formDocument, TVorkOperType operType) = 0;
  // Takes the payment type and the copy layout at closing, whereas CloseFiscalDoc takes nothing.
  virtual void CloseCustomDoc(TVorkPayType payType, int flags, int hCopies, int vCopies,
                              int offset1, int offset2, int offset3, int fiscalCopy) = 0;
  virtual void CancelCustomDoc() = 0;
  virtual void OpenFiscalDoc(TVorkOperType operType) = 0;
  virtual void CloseFiscalDoc() = 0;
  // The only cancel with a choice; the other two take no arguments.
  virtual void CancelFiscalDoc(bool localOnly) = 0;
  virtual void FeedAndCut(int lines, bool cut) = 0;

  // ---- Document properties at a column and row
  virtual void AddSerialNumber(int attributes, int column, int row) = 0;
  // From here on the methods share one ending: attributes, column, row, and a width last where the
  // method takes one. Anything specific to the property comes before that, so a new method should
  // follow the same order.
  virtual void AddHeaderLine(int line, int attributes, int column, int row) = 0;
  virtual void AddDateTime(int attributes, int column, int row) = 0;
  virtual void AddOperInfo(TVorkOperInfo mode, int attributes, int column, int row) = 0;
  virtual void AddDocNumber(int attributes, int column, int row) = 0;
  virtual void AddReceiptNumber(int attributes, int column, int row) = 0;
  virtual void AddAccount(const WideString& account, int attributes, int column, int row) = 0;
  virtual void AddTaxPayerNumber(int attributes, int column, int row) = 0;
  // width closes the list, after row. The methods that print a sum take it, while plain properties
  // such as the date or the document number do not.
  virtual void AddItem(TVorkItemType itemType, Currency amount, bool packaging, int department,
                       int code, int percent, int quantity, int quantityDigits, int taxIndex,
                       const WideString& unitName, int attributes, int column, int row,
                       int width) = 0;
  virtual void AddDocPercentAdj(int percent, int taxIndex, int attributes, int column, int row,
                                int width) = 0;
  // The counterpart of AddDocPercentAdj for a fixed sum: the first argument is Currency instead of
  // an int percent, and the rest is the same.
  virtual void AddDocAmountAdj(Currency amount, int taxIndex, int attributes, int column, int row,
                               int width) = 0;
  virtual void AddTotal(int attributes, int column, int row, int width) = 0;
  virtual void AddPay(TVorkPayType payType, Currency cashSum, Currency cashlessSum,
                      const WideString& payInfo, int attributes, int column, int row,
                      int width) = 0;
  virtual void AddChange(int attributes, int column, int row, int width) = 0;
  // One call covers one tax, chosen by taxIndex, so a document showing several taxes needs a call
  // for each.
  virtual void AddTaxSum(int taxIndex, int attributes, int column, int row, int width) = 0;
  virtual void AddFiscalSign(int attributes, int column, int row) = 0;
  virtual void AddEKLZData(int attributes, int column, int row) = 0;
  virtual void AddRegNumber(int attributes, int column, int row) = 0;
  virtual void AddGraphicHeader(int attributes, int column, int row) = 0;
  virtual void AddBarcode(int b1, int b2, int b3, int b4, int b5, bool flag, int attributes,
                          int column, int row) = 0;
  // Free text with a place but no width, so the caller cannot state a limit for it here.
  virtual void AddCustom(const WideString& text, int attributes, int column, int row) = 0;
};

// The register component behind the interface.
class TVorkelFPrtRegister final : public IVorkRegister {
 public:
  // Only binds the reference, with no call to the component, which is why it can be noexcept. The
  // adapter does not own the driver, so the driver must outlive it.
  explicit TVorkelFPrtRegister(vorkfprt::TVorkelFPrt& driver) noexcept : driver_(driver) {}

  // With override, a changed type or number of parameters in the interface fails to compile here.
  // Two ints exchanged in only one of the declarations would still pass, so change the order in
  // both and in the forwarding body.
  int Generation() const override;
  TVorkDocStatus DocStatus() const override;
  TVorkEcrModel EcrModel() const override;
  int EcrVersion() const override;
  int EcrSubVersion() const override;
  bool CapHeaderPrePrinting() const override;
  int CheckEcrStatus(int bit) const override;
  int CheckDevStatus(int bit) const override;
  bool QueryParameterBool(int index) override;
  bool QueryAutocut() override;
  void OpenReceipt(TVorkOperType operType) override;
  void AddReceiptItem(const WideString& name, Currency price, bool packaging, int department,
                      int code, int percent, int quantity, int quantityDigits, int taxIndex,
                      const WideString& unitName, int reserved) override;
  void CloseReceipt(const WideString& account, TVorkPayType payType, Currency cashSum,
                    Currency cashlessSum, const WideString& payInfo, int copies,
                    TVorkOperInfo operInfo) override;
  void CancelReceipt() override;
  void OpenCustomDoc(bool formDocument, TVorkOperType operType) override;
  void CloseCustomDoc(TVorkPayType payType, int flags, int hCopies, int vCopies, int offset1,
                      int offset2, int offset3, int fiscalCopy) override;
  void CancelCustomDoc() override;
  void OpenFiscalDoc(TVorkOperType operType) override;
  void CloseFiscalDoc() override;
  void CancelFiscalDoc(bool localOnly) override;
  void FeedAndCut(int lines, bool cut) override;
  void AddSerialNumber(int attributes, int column, int row) override;
  void AddHeaderLine(int line, int attributes, int column, int row) override;
  void AddDateTime(int attributes, int column, int row) override;
  void AddOperInfo(TVorkOperInfo mode, int attributes, int column, int row) override;
  void AddDocNumber(int attributes, int column, int row) override;
  void AddReceiptNumber(int attributes, int column, int row) override;
  void AddAccount(const WideString& account, int attributes, int column, int row) override;
  void AddTaxPayerNumber(int attributes, int column, int row) override;
  void AddItem(TVorkItemType itemType, Currency amount, bool packaging, int department, int code,
               int percent, int quantity, int quantityDigits, int taxIndex,
               const WideString& unitName, int attributes, int column, int row, int width) override;
  void AddDocPercentAdj(int percent, int taxIndex, int attributes, int column, int row,
                        int width) override;
  void AddDocAmountAdj(Currency amount, int taxIndex, int attributes, int column, int row,
                       int width) override;
  void AddTotal(int attributes, int column, int row, int width) override;
  void AddPay(TVorkPayType payType, Currency cashSum, Currency cashlessSum,
              const WideString& payInfo, int attributes, int column, int row, int width) override;
  void AddChange(int attributes, int column, int row, int width) override;
  void AddTaxSum(int taxIndex, int attributes, int column, int row, int width) override;
  void AddFiscalSign(int attributes, int column, int row) override;
  void AddEKLZData(int attributes, int column, int row) override;
  void AddRegNumber(int attributes, int column, int row) override;
  void AddGraphicHeader(int attributes, int column, int row) override;
  void AddBarcode(int b1, int b2, int b3, int b4, int b5, bool flag, int attributes, int column,
                  int row) override;
  void AddCustom(const WideString& text, int attributes, int column, int row) override;

 private:
  // A reference cannot be rebound, so one adapter serves one component for its whole life and
  // cannot be assigned to. Constness does not pass through it either: a const method here could
  // still call a non-const one of the driver.
  vorkfprt::TVorkelFPrt& driver_;
};

}  // namespace vorkdocs
