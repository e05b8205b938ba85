#pragma once
// A driver dispatch object for the wizards' tests: it answers by name (any
// case) the members the wizards call, keeps values and captions by purpose,
// gives a result code per purpose, can fail chosen calls and logs them all.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/automation/dispatch_table.h"
#include "platform/automation/unknown.h"

namespace quillon::wizards::test {

using namespace fiscal::automation;

class TFakeWizardDriver final : public ComObject<IDispatch> {
 public:
  // A new object with one reference, held by the variant.
  static Variant Create(TFakeWizardDriver** object);

  // What the settings hold.
  std::map<int, double> values;
  std::map<int, fiscal::WideString> captions;
  // Result of GetValue/SetValue (and the caption pair) for a purpose; 0 when
  // not listed.
  std::map<int, int> valueCodes;
  std::map<int, int> captionCodes;
  // Result of putting the purpose itself; 0 when not listed.
  std::map<int, int> valuePurposeCodes;
  std::map<int, int> captionPurposeCodes;
  // The driver's texts by result code; others read "Error <code>".
  std::map<int, fiscal::WideString> descriptions;
  // Members whose invoke fails with DISP_E_EXCEPTION and this text.
  std::map<std::u16string, fiscal::WideString> faults;
  // "put ValuePurpose 5", "GetValue", "get Value", ... in call order; the
  // result properties are not logged.
  std::vector<std::string> log;

  int resultCode = 0;
  // The register's model (Model); the mode the last SetMode set from Mode
  // (-1: none yet).
  int model = 0;
  int mode = -1;
  // Called after each logged call has been answered, with its log line.
  std::function<void(const std::string&)> onCall;

  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override;
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void**) noexcept override;
  HRESULT GetIDsOfNames(const char16_t* name, DISPID* id) noexcept override;
  HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::uint32_t argCount,
                 Variant* result, ExcepInfo* excepInfo) noexcept override;

 private:
  void SetResult(int code) { resultCode = code; }
  int Code(const std::map<int, int>& codes, int purpose) const;
  // Puts a purpose (when `arg` is given); the purpose held.
  int PutPurpose(const std::map<int, int>& codes, const Variant* arg, int& purpose);
  // GetValue/SetValue and the caption pair: the store to the current value
  // or back; the result code.
  template <class T>
  int Transfer(const std::map<int, int>& codes, int purpose, std::map<int, T>& store, T& current,
               bool write) {
    SetResult(Code(codes, purpose));
    if (resultCode == 0) {
      if (write)
        store[purpose] = current;
      else
        current = store[purpose];
    }
    return resultCode;
  }

  int valuePurpose_ = 0;
  int captionPurpose_ = 0;
  int mode_ = 0;
  double value_ = 0;
  fiscal::WideString caption_;
};

}  // namespace quillon::wizards::test
