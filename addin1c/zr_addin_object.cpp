/*
 * Serves the host's calls to an add-in object: a member number picks an entry from one of two
 * tables, and its registered handler runs inside a guard that turns exceptions into results.
 * Numbers are positions in these tables, so the order in which a descendant registers members
 * fixes them. Init collects the host's interfaces, which the profile, window and error log helpers
 * depend on until Done lets them go. Handlers and helpers report trouble by throwing; the guard
 * passes it to SafeCallException, which decides what is logged and returned.
 */
#include "addin1c/zr_addin_object.h"

namespace fiscal::addin1c {

using namespace automation;

namespace {

// Unknown names and bad numbers end a member with S_FALSE through the
// failure path, which passes results that are not failures unchanged.
[[noreturn]] void RaiseFalse() { throw EOleSysError(u"", S_FALSE); }

// A null name is looked up as an empty one. The upper-casing matches that of the keys stored by
// TZrAddInItem, which Matches compares exactly.
AnsiString HostName(const char16_t* name) { return UpperAnsi(WideToAnsi(name ? name : u"")); }

// Alias 0 selects the English name; any other value, negative ones included, selects the Russian
// one.
std::u16string AliasName(const TZrAddInItem& item, std::int32_t alias) {
  return AnsiToWide(alias == 0 ? item.EnglishName() : item.RussianName());
}

}  // namespace

TZrAddInItem::TZrAddInItem(const AnsiString& names) {
  // For "A,B,C" the comma is at 1, giving "A" and "B,C". Without a comma the position is npos,
  // which as a length makes substr take the whole text.
  const auto comma = names.find(',');
  englishName_ = names.substr(0, comma);
  russianName_ = comma == AnsiString::npos ? names : names.substr(comma + 1);
  englishUpper_ = UpperAnsi(englishName_);
  russianUpper_ = UpperAnsi(russianName_);
}

TZrAddInObject::~TZrAddInObject() = default;

// Clearing the tables makes a repeated call start afresh instead of doubling the members. It also
// discards anything registered before the base is called.
void TZrAddInObject::Initialize() {
  ErrLogging = true;
  props_.clear();
  methods_.clear();
}

void TZrAddInObject::AddProperty(const AnsiString& names, TZrPropGetter getter,
                                 TZrPropSetter setter) {
  props_.push_back(std::make_unique<TZrAddInProperty>(names, std::move(getter), std::move(setter)));
}

void TZrAddInObject::AddProc(const AnsiString& names, int paramCount, TZrProcHandler handler) {
  methods_.push_back(
      std::make_unique<TZrAddInMethod>(names, paramCount, std::move(handler), nullptr));
}

// The handler must not be empty: HasRetVal tells a function from a procedure by whether this slot
// is filled.
void TZrAddInObject::AddFunc(const AnsiString& names, int paramCount, TZrFuncHandler handler) {
  methods_.push_back(
      std::make_unique<TZrAddInMethod>(names, paramCount, nullptr, std::move(handler)));
}

AnsiString TZrAddInObject::GetExtensionName() {
  return factory_ ? factory_->ClassName() : AnsiString();
}

int TZrAddInObject::GetErrorCode(const std::exception*) { return 1006; }

AnsiString TZrAddInObject::GetErrorText(const std::exception* e) {
  if (!e) return "Unknown error.";
  // Exception carries its own wide message, so it is tried first; the text of any other exception
  // is read as UTF-8.
  if (const auto* own = dynamic_cast<const Exception*>(e)) return WideToAnsi(own->Message());
  return WideToAnsi(Utf8ToWide(e->what()));
}

// Keeps exceptions from crossing the COM boundary, where the noexcept members would otherwise end
// the process. A body that returns normally gives S_OK, so every other result has to be thrown.
template <class F>
HRESULT TZrAddInObject::Guarded(F&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (const std::exception& e) {
    return SafeCallException(&e);
  } catch (...) {
    return SafeCallException(nullptr);
  }
}

HRESULT TZrAddInObject::SafeCallException(const std::exception* e) noexcept {
  const HRESULT result = MapExceptionToHResult(e, E_UNEXPECTED);
  // S_FALSE counts as success, so an unknown name or a bad number returns here and never fills the
  // error log.
  if (Succeeded(result)) return result;
  if (errorLog_ && ErrLogging) {
    // Writing to the log can itself throw, for instance when the host rejects the entry. The
    // exception is dropped because this function is noexcept and the first failure still has to be
    // returned.
    try {
      AddError(GetErrorText(e), GetErrorCode(e));
    } catch (...) {
    }
  }
  // The specific code is not passed on: a null pointer raised as E_POINTER inside a guarded member
  // reaches the host as E_FAIL.
  return E_FAIL;
}

void TZrAddInObject::ReleaseHost() noexcept {
  errorLog_.Reset();
  asyncEvent_.Reset();
  profile_.Reset();
  statusLine_.Reset();
  windows_.Reset();
}

HRESULT TZrAddInObject::Init(IDispatch* connection) noexcept {
  return Guarded([&] {
    ReleaseHost();
    try {
      if (!connection) throw EOleSysError(E_POINTER);
      // All five interfaces are required; a host lacking one fails Init. DoInit comes last so that
      // a descendant can already use them.
      OleCheck(connection->QueryInterface(onec::IErrorLog::kIID, errorLog_.PutVoid()));
      OleCheck(connection->QueryInterface(onec::IAsyncEvent::kIID, asyncEvent_.PutVoid()));
      OleCheck(connection->QueryInterface(onec::IPropertyProfile::kIID, profile_.PutVoid()));
      OleCheck(connection->QueryInterface(onec::IStatusLine::kIID, statusLine_.PutVoid()));
      OleCheck(connection->QueryInterface(onec::IExtWndsSupport::kIID, windows_.PutVoid()));
      DoInit();
    } catch (...) {
      // Leaves no half-connected object behind. The error log is released too, before the guard
      // sees the exception, so a failed Init is returned but not logged.
      ReleaseHost();
      throw;
    }
  });
}

HRESULT TZrAddInObject::Done() noexcept {
  return Guarded([&] {
    // Runs while the host interfaces are still held, so a descendant can save profile values here.
    DoDone();
    ReleaseHost();
  });
}

HRESULT TZrAddInObject::GetInfo(SafeArray** info) noexcept {
  return Guarded([&] {
    SafeArray* array = info ? *info : nullptr;
    // A missing or empty array is accepted and left alone, with S_OK as the result.
    if (array && array->Dims() >= 1 && array->Count(0) > 0) {
      std::vector<std::int32_t> indices(array->Dims(), 0);
      // The version goes into the first element, counted from the array's own lower bound: a
      // one-dimensional array starting at 1 is written at index 1, not 0.
      indices[0] = array->LBound(0);
      array->Put(indices, Variant::Int32(onec::kComponentVersion));
    }
  });
}

TZrAddInProperty& TZrAddInObject::PropertyAt(std::int32_t number) const {
  // With three properties, 0 to 2 are valid, while -1 and 3 end in S_FALSE.
  if (number < 0 || static_cast<std::size_t>(number) >= props_.size()) RaiseFalse();
  return *props_[static_cast<std::size_t>(number)];
}

TZrAddInMethod& TZrAddInObject::MethodAt(std::int32_t number) const {
  if (number < 0 || static_cast<std::size_t>(number) >= methods_.size()) RaiseFalse();
  return *methods_[static_cast<std::size_t>(number)];
}

HRESULT TZrAddInObject::RegisterExtensionAs(std::u16string* name) noexcept {
  return Guarded([&] {
    if (!name) throw EOleSysError(E_POINTER);
    name->clear();
    *name = AnsiToWide(GetExtensionName());
  });
}

HRESULT TZrAddInObject::GetNProps(std::int32_t* count) noexcept {
  // Checked without the guard, so here a null pointer gives E_POINTER itself and no log entry.
  if (!count) return E_POINTER;
  *count = static_cast<std::int32_t>(props_.size());
  return S_OK;
}

HRESULT TZrAddInObject::GetNMethods(std::int32_t* count) noexcept {
  if (!count) return E_POINTER;
  *count = static_cast<std::int32_t>(methods_.size());
  return S_OK;
}

namespace {
template <class List>
void FindIn(const List& list, const char16_t* name, std::int32_t* number) {
  if (!number) throw EOleSysError(E_POINTER);
  const AnsiString key = HostName(name);
  // The first match wins: of two members sharing a name, the later one can be reached only by
  // number. When nothing matches, the caller's number is left unchanged.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i]->Matches(key)) {
      *number = static_cast<std::int32_t>(i);
      return;
    }
  }
  RaiseFalse();
}
}  // namespace

HRESULT TZrAddInObject::FindProp(const char16_t* name, std::int32_t* number) noexcept {
  return Guarded([&] { FindIn(props_, name, number); });
}

HRESULT TZrAddInObject::FindMethod(const char16_t* name, std::int32_t* number) noexcept {
  return Guarded([&] { FindIn(methods_, name, number); });
}

HRESULT TZrAddInObject::GetPropName(std::int32_t number, std::int32_t alias,
                                    std::u16string* name) noexcept {
  return Guarded([&] {
    if (!name) throw EOleSysError(E_POINTER);
    // Cleared before the lookup, so a bad number leaves an empty name rather than the caller's old
    // text.
    name->clear();
    *name = AliasName(PropertyAt(number), alias);
  });
}

HRESULT TZrAddInObject::GetMethodName(std::int32_t number, std::int32_t alias,
                                      std::u16string* name) noexcept {
  return Guarded([&] {
    if (!name) throw EOleSysError(E_POINTER);
    name->clear();
    *name = AliasName(MethodAt(number), alias);
  });
}

HRESULT TZrAddInObject::GetPropVal(std::int32_t number, Variant* value) noexcept {
  return Guarded([&] {
    if (!value) throw EOleSysError(E_POINTER);
    value->Clear();
    const TZrAddInProperty& prop = PropertyAt(number);
    // A property registered without a getter is write-only; reading it ends in S_FALSE with the
    // value already cleared.
    if (!prop.IsReadable()) RaiseFalse();
    prop.Getter()(*value);
    NormalizeAddInValue(*value);
  });
}

HRESULT TZrAddInObject::SetPropVal(std::int32_t number, Variant* value) noexcept {
  return Guarded([&] {
    if (!value) throw EOleSysError(E_POINTER);
    const TZrAddInProperty& prop = PropertyAt(number);
    if (!prop.IsWritable()) RaiseFalse();
    prop.Setter()(*value);
  });
}

// True is reported as -1, the COM convention for a boolean, not as 1.
HRESULT TZrAddInObject::IsPropReadable(std::int32_t number, std::int32_t* flag) noexcept {
  return Guarded([&] {
    if (!flag) throw EOleSysError(E_POINTER);
    *flag = PropertyAt(number).IsReadable() ? -1 : 0;
  });
}

HRESULT TZrAddInObject::IsPropWritable(std::int32_t number, std::int32_t* flag) noexcept {
  return Guarded([&] {
    if (!flag) throw EOleSysError(E_POINTER);
    *flag = PropertyAt(number).IsWritable() ? -1 : 0;
  });
}

HRESULT TZrAddInObject::GetNParams(std::int32_t number, std::int32_t* count) noexcept {
  return Guarded([&] {
    if (!count) throw EOleSysError(E_POINTER);
    *count = MethodAt(number).ParamCount();
  });
}

HRESULT TZrAddInObject::GetParamDefValue(std::int32_t number, std::int32_t,
                                         Variant* value) noexcept {
  return Guarded([&] {
    if (!value) throw EOleSysError(E_POINTER);
    value->Clear();
    // Called only for its range check. No defaults are kept, so an existing method reports an
    // empty value whatever the parameter number.
    MethodAt(number);
  });
}

HRESULT TZrAddInObject::HasRetVal(std::int32_t number, std::int32_t* flag) noexcept {
  return Guarded([&] {
    if (!flag) throw EOleSysError(E_POINTER);
    *flag = MethodAt(number).HasRetVal() ? -1 : 0;
  });
}

HRESULT TZrAddInObject::CallAsProc(std::int32_t number, SafeArray** params) noexcept {
  return Guarded([&] {
    const TZrAddInMethod& method = MethodAt(number);
    const Variant unpacked = UnpackParams(params, method.ParamCount());
    // A function may be called as a procedure; its handler still needs somewhere to put the
    // result, which is then dropped.
    if (method.HasRetVal()) {
      Variant discarded;
      method.Func()(unpacked, discarded);
    } else {
      method.Proc()(unpacked);
    }
  });
}

HRESULT TZrAddInObject::CallAsFunc(std::int32_t number, Variant* result,
                                   SafeArray** params) noexcept {
  return Guarded([&] {
    if (!result) throw EOleSysError(E_POINTER);
    result->Clear();
    const TZrAddInMethod& method = MethodAt(number);
    const Variant unpacked = UnpackParams(params, method.ParamCount());
    if (method.HasRetVal()) {
      // The handler fills a local value, so if it or the normalizing throws, the caller's result
      // stays empty as cleared above.
      Variant value;
      method.Func()(unpacked, value);
      NormalizeAddInValue(value);
      *result = std::move(value);
    } else {
      // A procedure called as a function still runs, and the result stays empty.
      method.Proc()(unpacked);
    }
  });
}

onec::WindowHandle TZrAddInObject::GetAppMainFrame() {
  // Stays null when no host is connected or the host supplies no window, so callers must accept
  // null.
  onec::WindowHandle window = nullptr;
  if (windows_) windows_->GetAppMainFrame(&window);
  return window;
}

void TZrAddInObject::RegisterProfileAs(const AnsiString& name) {
  if (!profile_) throw EOleSysError(E_UNEXPECTED);
  const std::u16string wide = AnsiToWide(name);
  profile_->RegisterProfileAs(wide.c_str());
}

void TZrAddInObject::ReadProfileValue(const AnsiString& name, const Variant& defaultValue,
                                      Variant& value) {
  // Set before anything can throw, so the caller holds the default even when no profile is
  // connected.
  value = defaultValue;
  if (!profile_) throw EOleSysError(E_UNEXPECTED);
  // The default travels inside the key after a colon: name "Port" with default 1 is read as
  // "Port:1". Writing uses the bare name.
  const std::u16string key = AnsiToWide(name) + u":" + defaultValue.AsString();
  OleCheck(profile_->Read(key.c_str(), &value, nullptr));
}

void TZrAddInObject::WriteProfileValue(const AnsiString& name, const Variant& value) {
  if (!profile_) throw EOleSysError(E_UNEXPECTED);
  const std::u16string key = AnsiToWide(name);
  // Write takes a pointer to a modifiable value, so it gets a copy and the caller's constant stays
  // untouched.
  Variant copy = value;
  OleCheck(profile_->Write(key.c_str(), &copy));
}

void TZrAddInObject::AddError(const AnsiString& text, int code) {
  if (!errorLog_) throw EOleSysError(E_UNEXPECTED);
  ExcepInfo info;
  // Only 16 bits are kept, so a GetErrorCode override should stay within 0 to 65535; 70000 would
  // arrive as 4464.
  info.code = static_cast<std::uint16_t>(code);
  info.source = AnsiToWide(GetExtensionName());
  info.description = AnsiToWide(text);
  info.scode = E_FAIL;
  OleCheck(errorLog_->AddError(u"", &info));
}

}  // namespace fiscal::addin1c
