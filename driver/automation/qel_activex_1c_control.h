#pragma once
// TQelActiveX1CControl turns an automation object with type information into
// a 1C:Enterprise external component: on Initialize it walks its own type
// information from function 7 on (after IUnknown's and IDispatch's) and builds
// a table of properties and one of methods, each with the member's name and
// the 1C name taken from the member's help string; 1C then reaches every
// member through the object's own Invoke. A member without a 1C name is not in
// the tables.
//
// The rendering of the control into a metafile (IDataObject) has no
// counterpart on this platform and is left out.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/type_info.h"
#include "platform/onec/onec.h"

namespace quillon {

using fiscal::WideString;
namespace automation = fiscal::automation;
namespace onec = fiscal::onec;

struct RProperty1C {
  WideString Name;
  WideString Name1C;
  automation::DISPID DispID = 0;
  bool Readable = false;
  bool Writable = false;
};

struct RMethod1C {
  WideString Name;
  WideString Name1C;
  automation::DISPID DispID = 0;
  std::int32_t ParamCount = 0;
};

// The text after the first ':' of a help string without leading and trailing
// blanks and control characters; empty when there is no ':'.
WideString ExtractAlias1C(std::u16string_view helpString);

class TQelActiveX1CControl
    : public automation::ComObject<automation::IDispatch, onec::ILanguageExtender,
                                   onec::IInitDone> {
 public:
  // Builds the two tables from the object's own type information.
  virtual void Initialize();

  // IInitDone.
  automation::HRESULT Init(automation::IDispatch* connection) noexcept override;
  automation::HRESULT Done() noexcept override;
  automation::HRESULT GetInfo(automation::SafeArray** info) noexcept override;

  // ILanguageExtender.
  automation::HRESULT RegisterExtensionAs(std::u16string* name) noexcept override;
  automation::HRESULT GetNProps(std::int32_t* count) noexcept override;
  automation::HRESULT FindProp(const char16_t* name, std::int32_t* number) noexcept override;
  automation::HRESULT GetPropName(std::int32_t number, std::int32_t alias,
                                  std::u16string* name) noexcept override;
  automation::HRESULT GetPropVal(std::int32_t number, automation::Variant* value) noexcept override;
  automation::HRESULT SetPropVal(std::int32_t number, automation::Variant* value) noexcept override;
  automation::HRESULT IsPropReadable(std::int32_t number, std::int32_t* flag) noexcept override;
  automation::HRESULT IsPropWritable(std::int32_t number, std::int32_t* flag) noexcept override;
  automation::HRESULT GetNMethods(std::int32_t* count) noexcept override;
  automation::HRESULT FindMethod(const char16_t* name, std::int32_t* number) noexcept override;
  automation::HRESULT GetMethodName(std::int32_t number, std::int32_t alias,
                                    std::u16string* name) noexcept override;
  automation::HRESULT GetNParams(std::int32_t number, std::int32_t* count) noexcept override;
  automation::HRESULT GetParamDefValue(std::int32_t number, std::int32_t paramNumber,
                                       automation::Variant* value) noexcept override;
  automation::HRESULT HasRetVal(std::int32_t number, std::int32_t* flag) noexcept override;
  automation::HRESULT CallAsProc(std::int32_t number,
                                 automation::SafeArray** params) noexcept override;
  automation::HRESULT CallAsFunc(std::int32_t number, automation::Variant* result,
                                 automation::SafeArray** params) noexcept override;

  const std::vector<RProperty1C>& PropertyTable() const noexcept { return propertyTable_; }
  const std::vector<RMethod1C>& MethodTable() const noexcept { return methodTable_; }

  // The host interfaces held from Init to Done (null when not offered).
  onec::IErrorLog* ErrorLog() const noexcept { return errorLog_.Get(); }
  onec::IAsyncEvent* AsyncEvent() const noexcept { return asyncEvent_.Get(); }
  onec::IStatusLine* StatusLine() const noexcept { return statusLine_.Get(); }
  onec::IPropertyProfile* PropertyProfile() const noexcept { return propertyProfile_.Get(); }

 protected:
  TQelActiveX1CControl() = default;
  ~TQelActiveX1CControl() override;

  // Init's last step: the window that owns the object's forms from now on
  // (the host's main frame; null when the host does not say).
  virtual void SetOwnerWindow(onec::WindowHandle window) noexcept { (void)window; }

 private:
  automation::ComPtr<automation::ITypeInfo> OwnTypeInfo();
  void ReleaseHost() noexcept;

  std::vector<RProperty1C> propertyTable_;
  std::vector<RMethod1C> methodTable_;
  automation::ComPtr<onec::IErrorLog> errorLog_;
  automation::ComPtr<onec::IAsyncEvent> asyncEvent_;
  automation::ComPtr<onec::IStatusLine> statusLine_;
  automation::ComPtr<onec::IPropertyProfile> propertyProfile_;
};

}  // namespace quillon
