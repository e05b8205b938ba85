/*
 * Plays the register in memory so that parameter tasks can be tested on the exact calls they make.
 * The public fields hold its state and may be changed between calls. Queries go through Answer,
 * Int or Bool and setters through Set; both end in Call, which adds to one log in call order. The
 * plain getters from Generation to CapEKLSupporting read fields and leave no trace in the log. The
 * log and the set of written parameters only grow, so a test that wants a fresh record builds a
 * new object.
 */
#pragma once
// A register for the parameter tasks that records every call: the state the
// steps depend on is set directly, queries answer from two tables, and every
// write is kept as text ("SetParameterBool(30,1)") and as the parameter it
// writes.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/types/datetime.h"
#include "service/kalvimo/param_tasks.h"

namespace kalvimo::test {

class FakeParamRegister : public IParamRegister {
 public:
  // Copies the six values that the state carries. fiscalised, capDocInfoPreLoading and eklState
  // keep their defaults, so a test that needs others sets them after construction.
  explicit FakeParamRegister(const TParamState& s)
      : gen(s.Gen),
        model(s.Model),
        sub(s.Sub),
        shift(s.ShiftStatus),
        capHeaderPrePrinting(s.CapHeaderPrePrinting),
        capEKLSupporting(s.CapEKLSupporting) {}
  FakeParamRegister(int g, vorkfprt::TVorkEcrModel m, int s, int shiftStatus)
      : gen(g), model(m), sub(s), shift(shiftStatus) {}

  int gen;
  vorkfprt::TVorkEcrModel model;
  int sub;
  int shift;  // CheckEcrStatus (0)
  // Answers CheckEcrStatus(2). Bits other than 0 and 2 read as 0.
  int fiscalised = 1;
  bool capHeaderPrePrinting = false;
  bool capDocInfoPreLoading = false;
  bool capEKLSupporting = false;
  int eklState = 0;
  // Answers of QueryParameterInt / QueryParameterBool by index; the
  // dedicated queries answer from the same tables (printer timeout 1,
  // display timeout 2, contrast 3, leading 4, header alignment 5, autocut 6,
  // economic mode 7, paper journal 8, full journal 9).
  std::map<int, int> ints;
  // An index absent from its table answers 0 or false and is no error, so a test fills in only the
  // answers it cares about.
  std::map<int, bool> bools;
  // A call whose name is this throws std::runtime_error (after it is
  // recorded).
  std::string failOn;

  std::vector<std::string> calls;
  TParamControlSet WrittenControls() const { return written_; }

  int Generation() const override { return gen; }
  vorkfprt::TVorkEcrModel EcrModel() const override { return model; }
  int EcrSubVersion() const override { return sub; }
  int CheckEcrStatus(int bit) const override {
    return bit == 0 ? shift : bit == 2 ? fiscalised : 0;
  }
  bool CapHeaderPrePrinting() const override { return capHeaderPrePrinting; }
  bool CapDocInfoPreLoading() const override { return capDocInfoPreLoading; }
  bool CapEKLSupporting() const override { return capEKLSupporting; }

  // A fixed moment, so results do not depend on the clock of the machine that runs the tests.
  fiscal::TDateTime QueryEcrDateTime() override {
    Call("QueryEcrDateTime");
    return *fiscal::EncodeDate(2026, 3, 15) + *fiscal::EncodeTime(8, 30, 0, 0);
  }
  WideString QuerySerialNumber() override { return Answer("QuerySerialNumber", u"2700845"); }
  WideString QueryTaxPayerNumber() override { return Answer("QueryTaxPayerNumber", u"7701234567"); }
  WideString QueryRegNumber() override { return Answer("QueryRegNumber", u"12345"); }
  // The line number shows in the answer but not in the log, where each call reads just
  // "QueryHeaderLine".
  WideString QueryHeaderLine(int line) override {
    Call("QueryHeaderLine");
    return u"Строка " + fiscal::Utf8ToWide(std::to_string(line));
  }
  int QueryEKLState() override { return Answer("QueryEKLState", eklState); }
  int QueryPrinterTimeout() override { return Int("QueryPrinterTimeout", 1); }
  int QueryDisplayTimeout() override { return Int("QueryDisplayTimeout", 2); }
  int QueryPrinterContrast() override { return Int("QueryPrinterContrast", 3); }
  int QueryLeading() override { return Int("QueryLeading", 4); }
  int QueryOperNumber() override { return Answer("QueryOperNumber", 3); }
  bool QueryHeaderAlignment() override { return Bool("QueryHeaderAlignment", 5); }
  bool QueryAutocut() override { return Bool("QueryAutocut", 6); }
  bool QueryEconomicMode() override { return Bool("QueryEconomicMode", 7); }
  bool QueryPaperJournal() override { return Bool("QueryPaperJournal", 8); }
  bool QueryFullJournal() override { return Bool("QueryFullJournal", 9); }
  // The index picks the answer but is not logged: QueryParameterBool(30) leaves
  // "QueryParameterBool". Tests can check the order and count of such queries, not their indices.
  bool QueryParameterBool(int index) override { return Bool("QueryParameterBool", index); }
  int QueryParameterInt(int index) override { return Int("QueryParameterInt", index); }

  void SetPrinterTimeout(int v) override { Set("SetPrinterTimeout", v, C::kPrinterTimeout); }
  void SetDisplayTimeout(int v) override { Set("SetDisplayTimeout", v, C::kDisplayTimeout); }
  void SetPrinterContrast(int v) override { Set("SetPrinterContrast", v, C::kPrinterContrast); }
  void SetLeading(int v) override { Set("SetLeading", v, C::kLeading); }
  void SetCutterDisabled(bool f) override { Set("SetCutterDisabled", f, C::kCutterDisabled); }
  void SetNarrowPaper(bool f) override { Set("SetNarrowPaper", f, C::kNarrowPaper); }
  void SetHeaderAlignment(bool f) override { Set("SetHeaderAlignment", f, C::kHeaderAlignment); }
  void SetAutocut(bool f) override { Set("SetAutocut", f, C::kAutocut); }
  void SetEconomicMode(bool f) override { Set("SetEconomicMode", f, C::kEconomicMode); }
  void SetPaperJournal(bool f) override { Set("SetPaperJournal", f, C::kPaperJournal); }
  void SetFullJournal(bool f) override { Set("SetFullJournal", f, C::kEconomicMode); }
  // Numbered is evaluated before Set runs, so an index it does not know throws std::logic_error
  // with nothing logged or marked. The flag is written as 1 or 0.
  void SetParameterBool(int index, bool f) override {
    Set("SetParameterBool", std::to_string(index) + "," + std::to_string(f), Numbered(index));
  }
  void SetParameterInt(int index, int v) override {
    Set("SetParameterInt", std::to_string(index) + "," + std::to_string(v), Numbered(index));
  }
  void SetProtocol(vorkfprt::TVorkProtocol p) override {
    Set("SetProtocol", static_cast<int>(p), C::kProtocol);
  }
  // One call writes two parameters. Set marks the protocol, and the timeout is marked only after
  // it returns, so when failOn names this call the timeout stays unmarked.
  void SetParameters(vorkfprt::TVorkProtocol p, int timeout) override {
    Set("SetParameters", std::to_string(static_cast<int>(p)) + "," + std::to_string(timeout),
        C::kProtocol);
    written_.set(static_cast<std::size_t>(C::kPrinterTimeout));
  }

 private:
  using C = TParamControl;

  // Maps an index to the control that edits it. Indices 15 to 19 share one control, so writing one
  // or all of them marks the same bit. Gaps such as 14 or 29 throw, which makes a write to an
  // unexpected index fail the test.
  static C Numbered(int index) {
    switch (index) {
      case 10:
        return C::kAutoCashOut;
      case 11:
        return C::kDecimalPoint;
      case 12:
        return C::kRoundupMode;
      case 13:
        return C::kRoundupUnit;
      case 15:
      case 16:
      case 17:
      case 18:
      case 19:
        return C::kHeaderPrePrint;
      case 26:
        return C::kPaperAutoload;
      case 27:
        return C::kFiscalInterval;
      case 28:
        return C::kNonFiscalHeader;
      case 30:
        return C::kEKLEnabled;
      case 31:
        return C::kI2CFrequency;
      case 32:
        return C::kEKLZAutotesting;
      case 33:
        return C::kReportTotalMode;
      case 35:
        return C::kCutterCount;
      default:
        throw std::logic_error("no editable parameter " + std::to_string(index));
    }
  }
  template <class T>
  T Answer(const char* name, T value) {
    Call(name);
    return value;
  }
  // failOn is compared with the bare name, without arguments: "SetParameterBool" fails that call
  // for whatever index. The entry is added first, so a failed call is the last one in the log.
  void Call(const std::string& name, const std::string& args = {}) {
    calls.push_back(args.empty() ? name : name + "(" + args + ")");
    if (name == failOn) throw std::runtime_error(name + " failed");
  }
  int Int(const char* name, int index) {
    Call(name);
    const auto it = ints.find(index);
    return it != ints.end() ? it->second : 0;
  }
  bool Bool(const char* name, int index) {
    Call(name);
    const auto it = bools.find(index);
    return it != bools.end() && it->second;
  }
  // The bit is set before Call can throw, so a write that fails still counts as written.
  void Set(const char* name, const std::string& args, C control) {
    written_.set(static_cast<std::size_t>(control));
    Call(name, args);
  }
  // Flags come here too, since bool promotes to int: SetAutocut(true) is logged as
  // "SetAutocut(1)".
  void Set(const char* name, int value, C control) { Set(name, std::to_string(value), control); }

  TParamControlSet written_;
};

}  // namespace kalvimo::test
