/*
 * Stands in for a register in tests of the document code. Operations go through Call, which turns
 * the name and arguments into one line of text, stores it and then raises if the operation was
 * chosen to fail. Questions go through Ask into a separate list and are answered from the public
 * fields. Operations do not change those fields: OpenReceipt leaves docStatus as it is, so a test
 * that needs another state has to set it.
 */
#pragma once
// A register that records every call made on it as text, answers the
// questions from fields the test sets, and fails a chosen operation.

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "component/vorkdocs/vork_register.h"

namespace vorkdocs::testing {

// What a failing operation of the fake raises.
class ERecordedFailure : public std::runtime_error {
 public:
  // Carries the full recorded text, arguments included, so the message tells which of several
  // calls to the same operation failed.
  explicit ERecordedFailure(const std::string& call) : std::runtime_error("failed: " + call) {}
};

class RecordingRegister : public IVorkRegister {
 public:
  // State.
  int generation = 2;
  TVorkDocStatus docStatus = vorkfprt::mdsClosed;
  TVorkEcrModel ecrModel = vorkfprt::memTbF;
  int ecrVersion = 0x200;
  int ecrSubVersion = 0;
  bool capHeaderPrePrinting = false;
  std::map<int, int> ecrStatus;       // bit -> 1/-1 (0 when absent)
  std::map<int, int> devStatus;       // bit -> 1/-1 (0 when absent)
  std::map<int, bool> parameterBool;  // index -> value (false when absent)
  bool autocut = true;
  // Operations (with effect on the register) and questions, in order.
  std::vector<std::string> calls;
  // Mutable because several questions are const in the interface and still have to be recorded.
  mutable std::vector<std::string> queries;
  // Names of the operations that raise ERecordedFailure (after recording).
  std::vector<std::string> failing;
  // Operations counted; with keepCalls false they are only counted.
  int callCount = 0;
  // Switching this off also switches off failing for operations, because Call returns before it
  // looks there. It spares long runs the cost of building and storing the text.
  bool keepCalls = true;

  // These plain state getters are not recorded, so the code under test may read them as often as
  // it likes without changing queries.
  int Generation() const override { return generation; }
  TVorkDocStatus DocStatus() const override { return docStatus; }
  TVorkEcrModel EcrModel() const override { return ecrModel; }
  int EcrVersion() const override { return ecrVersion; }
  int EcrSubVersion() const override { return ecrSubVersion; }
  bool CapHeaderPrePrinting() const override {
    Ask("CapHeaderPrePrinting");
    return capHeaderPrePrinting;
  }
  // A bit the test has not set answers 0, which is neither of the two values 1 and -1 used for a
  // known state.
  int CheckEcrStatus(int bit) const override {
    Ask("CheckEcrStatus(" + std::to_string(bit) + ")");
    auto it = ecrStatus.find(bit);
    return it == ecrStatus.end() ? 0 : it->second;
  }
  int CheckDevStatus(int bit) const override {
    Ask("CheckDevStatus(" + std::to_string(bit) + ")");
    auto it = devStatus.find(bit);
    return it == devStatus.end() ? 0 : it->second;
  }
  bool QueryParameterBool(int index) override {
    Ask("QueryParameterBool(" + std::to_string(index) + ")");
    auto it = parameterBool.find(index);
    return it != parameterBool.end() && it->second;
  }
  // The one question that can be made to fail. It is recorded first, and as it has no arguments
  // its name serves as its text too.
  bool QueryAutocut() override {
    Ask("QueryAutocut");
    FailIfAsked("QueryAutocut", "QueryAutocut");
    return autocut;
  }

  // Enum values are cast to int here and below, so the recorded text shows their numbers.
  void OpenReceipt(TVorkOperType t) override { Call("OpenReceipt", int(t)); }
  void AddReceiptItem(const WideString& name, Currency price, bool packaging, int department,
                      int code, int percent, int quantity, int quantityDigits, int taxIndex,
                      const WideString& unitName, int reserved) override {
    Call("AddReceiptItem", name, price, packaging, department, code, percent, quantity,
         quantityDigits, taxIndex, unitName, reserved);
  }
  // A typical line reads CloseReceipt("acc",0,1000000,0,"",1,0), where the third value is a cash
  // sum of 100.00.
  void CloseReceipt(const WideString& account, TVorkPayType payType, Currency cashSum,
                    Currency cashlessSum, const WideString& payInfo, int copies,
                    TVorkOperInfo operInfo) override {
    Call("CloseReceipt", account, int(payType), cashSum, cashlessSum, payInfo, copies,
         int(operInfo));
  }
  void CancelReceipt() override { Call("CancelReceipt"); }
  void OpenCustomDoc(bool form, TVorkOperType t) override { Call("OpenCustomDoc", form, int(t)); }
  void CloseCustomDoc(TVorkPayType payType, int flags, int hCopies, int vCopies, int offset1,
                      int offset2, int offset3, int fiscalCopy) override {
    Call("CloseCustomDoc", int(payType), flags, hCopies, vCopies, offset1, offset2, offset3,
         fiscalCopy);
  }
  void CancelCustomDoc() override { Call("CancelCustomDoc"); }
  void OpenFiscalDoc(TVorkOperType t) override { Call("OpenFiscalDoc", int(t)); }
  void CloseFiscalDoc() override { Call("CloseFiscalDoc"); }
  void CancelFiscalDoc(bool localOnly) override { Call("CancelFiscalDoc", localOnly); }
  void FeedAndCut(int lines, bool cut) override { Call("FeedAndCut", lines, cut); }

  void AddSerialNumber(int a, int c, int r) override { Call("AddSerialNumber", a, c, r); }
  void AddHeaderLine(int line, int a, int c, int r) override {
    Call("AddHeaderLine", line, a, c, r);
  }
  void AddDateTime(int a, int c, int r) override { Call("AddDateTime", a, c, r); }
  void AddOperInfo(TVorkOperInfo mode, int a, int c, int r) override {
    Call("AddOperInfo", int(mode), a, c, r);
  }
  void AddDocNumber(int a, int c, int r) override { Call("AddDocNumber", a, c, r); }
  void AddReceiptNumber(int a, int c, int r) override { Call("AddReceiptNumber", a, c, r); }
  void AddAccount(const WideString& account, int a, int c, int r) override {
    Call("AddAccount", account, a, c, r);
  }
  void AddTaxPayerNumber(int a, int c, int r) override { Call("AddTaxPayerNumber", a, c, r); }
  void AddItem(TVorkItemType itemType, Currency amount, bool packaging, int department, int code,
               int percent, int quantity, int quantityDigits, int taxIndex,
               const WideString& unitName, int a, int c, int r, int w) override {
    Call("AddItem", int(itemType), amount, packaging, department, code, percent, quantity,
         quantityDigits, taxIndex, unitName, a, c, r, w);
  }
  void AddDocPercentAdj(int percent, int taxIndex, int a, int c, int r, int w) override {
    Call("AddDocPercentAdj", percent, taxIndex, a, c, r, w);
  }
  void AddDocAmountAdj(Currency amount, int taxIndex, int a, int c, int r, int w) override {
    Call("AddDocAmountAdj", amount, taxIndex, a, c, r, w);
  }
  void AddTotal(int a, int c, int r, int w) override { Call("AddTotal", a, c, r, w); }
  void AddPay(TVorkPayType payType, Currency cashSum, Currency cashlessSum,
              const WideString& payInfo, int a, int c, int r, int w) override {
    Call("AddPay", int(payType), cashSum, cashlessSum, payInfo, a, c, r, w);
  }
  void AddChange(int a, int c, int r, int w) override { Call("AddChange", a, c, r, w); }
  void AddTaxSum(int taxIndex, int a, int c, int r, int w) override {
    Call("AddTaxSum", taxIndex, a, c, r, w);
  }
  void AddFiscalSign(int a, int c, int r) override { Call("AddFiscalSign", a, c, r); }
  void AddEKLZData(int a, int c, int r) override { Call("AddEKLZData", a, c, r); }
  void AddRegNumber(int a, int c, int r) override { Call("AddRegNumber", a, c, r); }
  void AddGraphicHeader(int a, int c, int r) override { Call("AddGraphicHeader", a, c, r); }
  void AddBarcode(int b1, int b2, int b3, int b4, int b5, bool flag, int a, int c, int r) override {
    Call("AddBarcode", b1, b2, b3, b4, b5, flag, a, c, r);
  }
  void AddCustom(const WideString& text, int a, int c, int r) override {
    Call("AddCustom", text, a, c, r);
  }

 private:
  // The quotes keep an empty text visible as "" and a text with digits apart from a number. Quotes
  // inside the text are not escaped.
  static void Put(std::ostringstream& out, const WideString& v) {
    out << '"' << fiscal::WideToUtf8(v) << '"';
  }
  // Written as the raw count of ten-thousandths, so 1.50 appears as 15000 and no rounding can hide
  // a difference.
  static void Put(std::ostringstream& out, Currency v) { out << v.Raw(); }
  // A separate overload, so that a flag shows as true or false and cannot be mistaken for a 0 or 1
  // in a neighbouring int.
  static void Put(std::ostringstream& out, bool v) { out << (v ? "true" : "false"); }
  static void Put(std::ostringstream& out, int v) { out << v; }

  // The order matters: the count goes up first, then the text is stored, and the failure comes
  // last. A failing operation therefore appears both in callCount and as the last entry of calls.
  template <class... Args>
  void Call(const char* name, const Args&... args) {
    ++callCount;
    if (!keepCalls) return;
    std::ostringstream out;
    out << name;
    // Without arguments the parentheses are left out, so the line is CancelReceipt and not
    // CancelReceipt().
    if constexpr (sizeof...(args) > 0) {
      out << '(';
      // The fold below runs from left to right and puts a comma before each argument but the
      // first: FeedAndCut with 3 and true gives FeedAndCut(3,true).
      bool first = true;
      ((out << (first ? "" : ","), Put(out, args), first = false), ...);
      out << ')';
    }
    calls.push_back(out.str());
    FailIfAsked(name, calls.back());
  }
  void Ask(const std::string& what) const { queries.push_back(what); }
  // Compares the bare name, not the text with arguments, so an entry AddItem fails every recorded
  // AddItem call. The text is used for the message.
  void FailIfAsked(const std::string& name, const std::string& call) const {
    for (const auto& f : failing)
      if (f == name) throw ERecordedFailure(call);
  }
};

}  // namespace vorkdocs::testing
