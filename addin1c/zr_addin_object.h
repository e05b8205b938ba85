#pragma once
// Base of a 1C:Enterprise external component: two run-time member tables
// (properties with getter and setter, methods with a parameter count and a
// handler), each member found by its English or Russian name in any case,
// and every failure turned into a result and an entry of the host's error log.

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "addin1c/zr_com_utils.h"
#include "platform/automation/com_server.h"
#include "platform/onec/onec.h"

namespace fiscal::addin1c {

using automation::ComObjectFactory;
using automation::ComPtr;

// One member's names: "English,Russian" split at the first comma (further
// commas stay in the Russian name; without a comma both are the whole text).
// The upper-cased keys use the fixed code page 1251 map, never the locale.
class TZrAddInItem {
 public:
  explicit TZrAddInItem(const AnsiString& names);
  virtual ~TZrAddInItem() = default;

  const AnsiString& EnglishName() const noexcept { return englishName_; }
  const AnsiString& RussianName() const noexcept { return russianName_; }
  bool Matches(const AnsiString& upperName) const noexcept {
    return upperName == englishUpper_ || upperName == russianUpper_;
  }

 private:
  AnsiString englishName_;
  AnsiString russianName_;
  AnsiString englishUpper_;
  AnsiString russianUpper_;
};

using TZrPropGetter = std::function<void(Variant& value)>;
using TZrPropSetter = std::function<void(const Variant& value)>;
using TZrProcHandler = std::function<void(const Variant& params)>;
using TZrFuncHandler = std::function<void(const Variant& params, Variant& result)>;

class TZrAddInProperty : public TZrAddInItem {
 public:
  TZrAddInProperty(const AnsiString& names, TZrPropGetter getter, TZrPropSetter setter)
      : TZrAddInItem(names), getter_(std::move(getter)), setter_(std::move(setter)) {}
  virtual bool IsReadable() const { return static_cast<bool>(getter_); }
  virtual bool IsWritable() const { return static_cast<bool>(setter_); }
  const TZrPropGetter& Getter() const noexcept { return getter_; }
  const TZrPropSetter& Setter() const noexcept { return setter_; }

 private:
  TZrPropGetter getter_;
  TZrPropSetter setter_;
};

class TZrAddInMethod : public TZrAddInItem {
 public:
  TZrAddInMethod(const AnsiString& names, int paramCount, TZrProcHandler proc, TZrFuncHandler func)
      : TZrAddInItem(names),
        proc_(std::move(proc)),
        func_(std::move(func)),
        paramCount_(paramCount) {}
  virtual bool HasRetVal() const { return static_cast<bool>(func_); }
  int ParamCount() const noexcept { return paramCount_; }
  const TZrProcHandler& Proc() const noexcept { return proc_; }
  const TZrFuncHandler& Func() const noexcept { return func_; }

 private:
  TZrProcHandler proc_;
  TZrFuncHandler func_;
  int paramCount_;
};

class TZrAddInObject : public automation::ComObject<onec::IInitDone, onec::ILanguageExtender> {
 public:
  // Report failures to the host's error log (true after Initialize).
  bool ErrLogging = false;

  // Called by the factory once the object is constructed; descendants
  // register their members after calling the base.
  virtual void Initialize();

  // IInitDone.
  HRESULT Init(automation::IDispatch* connection) noexcept override;
  HRESULT Done() noexcept override;
  HRESULT GetInfo(SafeArray** info) noexcept override;

  // ILanguageExtender.
  HRESULT RegisterExtensionAs(std::u16string* name) noexcept override;
  HRESULT GetNProps(std::int32_t* count) noexcept override;
  HRESULT FindProp(const char16_t* name, std::int32_t* number) noexcept override;
  HRESULT GetPropName(std::int32_t number, std::int32_t alias,
                      std::u16string* name) noexcept override;
  HRESULT GetPropVal(std::int32_t number, Variant* value) noexcept override;
  HRESULT SetPropVal(std::int32_t number, Variant* value) noexcept override;
  HRESULT IsPropReadable(std::int32_t number, std::int32_t* flag) noexcept override;
  HRESULT IsPropWritable(std::int32_t number, std::int32_t* flag) noexcept override;
  HRESULT GetNMethods(std::int32_t* count) noexcept override;
  HRESULT FindMethod(const char16_t* name, std::int32_t* number) noexcept override;
  HRESULT GetMethodName(std::int32_t number, std::int32_t alias,
                        std::u16string* name) noexcept override;
  HRESULT GetNParams(std::int32_t number, std::int32_t* count) noexcept override;
  HRESULT GetParamDefValue(std::int32_t number, std::int32_t paramNumber,
                           Variant* value) noexcept override;
  HRESULT HasRetVal(std::int32_t number, std::int32_t* flag) noexcept override;
  HRESULT CallAsProc(std::int32_t number, SafeArray** params) noexcept override;
  HRESULT CallAsFunc(std::int32_t number, Variant* result, SafeArray** params) noexcept override;

  const std::vector<std::unique_ptr<TZrAddInProperty>>& Properties() const noexcept {
    return props_;
  }
  const std::vector<std::unique_ptr<TZrAddInMethod>>& Methods() const noexcept { return methods_; }

  // Makes an object of class T (a descendant), runs Initialize, and hands
  // it out with one reference; for a factory's creator.
  template <class T>
  static ComPtr<automation::IUnknown> Create(const ComObjectFactory* factory) {
    ComPtr<T> object(new T(factory));
    object->Initialize();
    return ComPtr<automation::IUnknown>(object->Identity());
  }

 protected:
  explicit TZrAddInObject(const ComObjectFactory* factory) noexcept : factory_(factory) {}
  ~TZrAddInObject() override;

  void AddProperty(const AnsiString& names, TZrPropGetter getter, TZrPropSetter setter);
  void AddProc(const AnsiString& names, int paramCount, TZrProcHandler handler);
  void AddFunc(const AnsiString& names, int paramCount, TZrFuncHandler handler);

  // For descendants; `e` is null when the failure is not an exception object.
  virtual AnsiString GetExtensionName();
  virtual int GetErrorCode(const std::exception* e);
  virtual AnsiString GetErrorText(const std::exception* e);
  virtual void DoInit() {}
  virtual void DoDone() {}

  // Host services.
  onec::WindowHandle GetAppMainFrame();
  void RegisterProfileAs(const AnsiString& name);
  void ReadProfileValue(const AnsiString& name, const Variant& defaultValue, Variant& value);
  void WriteProfileValue(const AnsiString& name, const Variant& value);
  void AddError(const AnsiString& text, int code);

  // The result of a failure: mapped, logged when it is one and logging is on.
  virtual HRESULT SafeCallException(const std::exception* e) noexcept;

  const ComObjectFactory* Factory() const noexcept { return factory_; }
  bool HoldsErrorLog() const noexcept { return static_cast<bool>(errorLog_); }

 private:
  template <class F>
  HRESULT Guarded(F&& body) noexcept;
  void ReleaseHost() noexcept;
  TZrAddInProperty& PropertyAt(std::int32_t number) const;
  TZrAddInMethod& MethodAt(std::int32_t number) const;

  const ComObjectFactory* factory_;
  std::vector<std::unique_ptr<TZrAddInProperty>> props_;
  std::vector<std::unique_ptr<TZrAddInMethod>> methods_;
  ComPtr<onec::IErrorLog> errorLog_;
  ComPtr<onec::IAsyncEvent> asyncEvent_;
  ComPtr<onec::IPropertyProfile> profile_;
  ComPtr<onec::IStatusLine> statusLine_;
  ComPtr<onec::IExtWndsSupport> windows_;
};

}  // namespace fiscal::addin1c
