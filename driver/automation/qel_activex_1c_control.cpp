/*
 * Presents an automation object to a 1C host as two numbered tables, one of properties and one of
 * methods. Initialize fills them from the object's own type information; the host then finds a row
 * by name and passes its number back, and property access and method calls go through Invoke with
 * the dispatch id in that row. A row number is an index into its table, so it holds only until
 * Initialize runs again. Separately, Init collects the interfaces the host offers, and ReleaseHost
 * drops them on Done, on a new Init and on destruction.
 */
#include "driver/automation/qel_activex_1c_control.h"

namespace quillon {

using automation::ComPtr;
using automation::DISPID;
using automation::HRESULT;
using automation::S_FALSE;
using automation::S_OK;
using automation::Variant;

namespace {

// Control characters count as blank along with the space, in both the low range and 0x7F to 0x9F;
// the no-break space 0xA0 does not.
bool IsBlank(char16_t c) { return c <= u' ' || (c >= 0x7F && c <= 0x9F); }

// Compares without regard to case and accepts either of a row's two names, so one search serves
// both languages. The first match wins. A name that is not found gives S_FALSE and -1, not an
// error code.
template <class Row>
HRESULT FindRow(const std::vector<Row>& rows, const char16_t* name, std::int32_t* number) noexcept {
  if (!number) return automation::E_POINTER;
  *number = -1;
  if (!name) return S_FALSE;
  try {
    const WideString wanted = automation::UpperWide(name);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (automation::UpperWide(rows[i].Name) == wanted ||
          automation::UpperWide(rows[i].Name1C) == wanted) {
        *number = static_cast<std::int32_t>(i);
        return S_OK;
      }
  } catch (...) {
    // Upper-casing builds new strings and may throw, which must not leave a noexcept function.
    return automation::E_OUTOFMEMORY;
  }
  return S_FALSE;
}

// Null for a number outside the table. The pointer leads into the vector, so it is good only while
// the table is unchanged.
template <class Row>
const Row* RowAt(const std::vector<Row>& rows, std::int32_t number) noexcept {
  if (number < 0 || static_cast<std::size_t>(number) >= rows.size()) return nullptr;
  return &rows[static_cast<std::size_t>(number)];
}

template <class Row>
HRESULT RowName(const std::vector<Row>& rows, std::int32_t number, std::int32_t alias,
                std::u16string* name) noexcept {
  if (!name) return automation::E_POINTER;
  // The output is cleared first, so a bad number or alias returns S_FALSE with an empty name and
  // no leftover text.
  name->clear();
  const Row* row = RowAt(rows, number);
  if (!row || (alias != 0 && alias != 1)) return S_FALSE;
  try {
    *name = alias == 0 ? row->Name : row->Name1C;
  } catch (...) {
    return automation::E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT PutFlag(bool value, std::int32_t* flag) {
  if (!flag) return automation::E_POINTER;
  *flag = value ? 1 : 0;
  return S_OK;
}

}  // namespace

// The alias is what follows the first colon, with blanks trimmed at both ends: "Open: Открыть "
// gives "Открыть", and "A: B: C" gives "B: C". Without a colon the result is empty, which keeps
// the member out of the tables.
WideString ExtractAlias1C(std::u16string_view helpString) {
  const std::size_t colon = helpString.find(u':');
  if (colon == std::u16string_view::npos) return {};
  std::u16string_view rest = helpString.substr(colon + 1);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
  return WideString(rest);
}

TQelActiveX1CControl::~TQelActiveX1CControl() { ReleaseHost(); }

ComPtr<automation::ITypeInfo> TQelActiveX1CControl::OwnTypeInfo() {
  ComPtr<automation::ITypeInfo> info;
  automation::OleCheck(GetTypeInfo(0, 0, info.PutVoid()));
  // A call that succeeds but hands back no type information is made a failure here, so callers may
  // use the result without a check.
  if (!info) automation::OleCheck(automation::E_UNEXPECTED);
  return info;
}

void TQelActiveX1CControl::Initialize() {
  // Clearing first lets a repeated call rebuild the tables instead of adding every member twice.
  propertyTable_.clear();
  methodTable_.clear();
  const ComPtr<automation::ITypeInfo> info = OwnTypeInfo();
  automation::TypeAttr attr;
  automation::OleCheck(info->GetTypeAttr(&attr));
  // The scan begins after the functions of the base interface, which the host is not meant to see
  // as members.
  for (std::uint32_t i = automation::MemberTypeInfo::kBaseFunctionCount; i < attr.funcCount; ++i) {
    automation::FuncDesc desc;
    automation::OleCheck(info->GetFuncDesc(i, &desc));
    // Reads both names and tells whether the member can be listed. A member without an alias in
    // its help string is left out.
    const auto named = [&](WideString& name, WideString& name1C) {
      WideString help;
      automation::OleCheck(info->GetDocumentation(desc.memid, &name, &help));
      name1C = ExtractAlias1C(help);
      return !name.empty() && !name1C.empty();
    };
    WideString name, name1C;
    switch (desc.invkind) {
      case automation::INVOKE_FUNC:
        if (named(name, name1C))
          methodTable_.push_back({name, name1C, desc.memid, desc.paramCount});
        break;
      case automation::INVOKE_PROPERTYGET:
      case automation::INVOKE_PROPERTYPUT: {
        const bool get = desc.invkind == automation::INVOKE_PROPERTYGET;
        RProperty1C* found = nullptr;
        // Reading and writing a property are two separate functions with the same id, so the
        // second one has to find the row made by the first.
        for (RProperty1C& p : propertyTable_)
          if (p.DispID == desc.memid) found = &p;
        // A getter and a setter for one id end as a single row with both flags set; a lone getter
        // leaves Writable false.
        if (found) {
          (get ? found->Readable : found->Writable) = true;
        } else if (named(name, name1C)) {
          propertyTable_.push_back({name, name1C, desc.memid, get, !get});
        }
        break;
      }
      // Other kinds of member, such as a put by reference, do not enter the tables.
      default:
        break;
    }
  }
}

void TQelActiveX1CControl::ReleaseHost() noexcept {
  errorLog_.Reset();
  asyncEvent_.Reset();
  statusLine_.Reset();
  propertyProfile_.Reset();
}

HRESULT TQelActiveX1CControl::Init(automation::IDispatch* connection) noexcept {
  try {
    // Keeps the connection alive through ReleaseHost: if the same host connects again, the
    // pointers dropped there might be the last ones holding it.
    const ComPtr<automation::IDispatch> hold(connection);
    // Runs before the null check, so Init with a null connection also ends the former one.
    ReleaseHost();
    if (!connection) return automation::E_POINTER;
    // Each interface is optional. One that the host does not offer stays null, and Init goes on.
    errorLog_ = automation::QueryAs<onec::IErrorLog>(connection);
    asyncEvent_ = automation::QueryAs<onec::IAsyncEvent>(connection);
    statusLine_ = automation::QueryAs<onec::IStatusLine>(connection);
    propertyProfile_ = automation::QueryAs<onec::IPropertyProfile>(connection);
    if (propertyProfile_) {
      // A host that refuses the profile still has the component: Init succeeds.
      WideString help;
      if (automation::Succeeded(
              OwnTypeInfo()->GetDocumentation(automation::MEMBERID_NIL, nullptr, &help)))
        propertyProfile_->RegisterProfileAs(help.c_str());
    }
    onec::WindowHandle window = nullptr;
    if (const auto windows = automation::QueryAs<onec::IExtWndsSupport>(connection)) {
      // A failed call might have written to the variable, so it is set back to null.
      if (automation::Failed(windows->GetAppMainFrame(&window))) window = nullptr;
    }
    // Called even with null, so a window from an earlier host does not stay on as owner.
    SetOwnerWindow(window);
    return S_OK;
  } catch (const automation::EOleSysError& e) {
    return e.ErrorCode();
  } catch (...) {
    return automation::E_UNEXPECTED;
  }
}

HRESULT TQelActiveX1CControl::Done() noexcept {
  ReleaseHost();
  return S_OK;
}

// Writes to the first element, whatever the array's bounds: with one dimension that starts at 1,
// the text goes to index 1. A missing, dimensionless or empty array is refused.
HRESULT TQelActiveX1CControl::GetInfo(automation::SafeArray** info) noexcept {
  try {
    automation::SafeArray* array = info ? *info : nullptr;
    if (!array || array->Dims() < 1 || array->Count(0) == 0) return automation::E_INVALIDARG;
    std::vector<std::int32_t> indices(array->Dims(), 0);
    for (std::size_t d = 0; d < array->Dims(); ++d) indices[d] = array->LBound(d);
    array->Put(indices, Variant::String(u"1000"));
    return S_OK;
  } catch (...) {
    return automation::E_UNEXPECTED;
  }
}

// The extension name is the interface name without its first character, so IExample becomes
// Example. The empty name is handled apart because substr(1) throws on it.
HRESULT TQelActiveX1CControl::RegisterExtensionAs(std::u16string* name) noexcept {
  if (!name) return automation::E_POINTER;
  try {
    WideString interfaceName;
    const HRESULT hr =
        OwnTypeInfo()->GetDocumentation(automation::MEMBERID_NIL, &interfaceName, nullptr);
    if (automation::Failed(hr)) return hr;
    *name = interfaceName.empty() ? interfaceName : interfaceName.substr(1);
    return S_OK;
  } catch (const automation::EOleSysError& e) {
    return e.ErrorCode();
  } catch (...) {
    return automation::E_UNEXPECTED;
  }
}

HRESULT TQelActiveX1CControl::GetNProps(std::int32_t* count) noexcept {
  if (!count) return automation::E_POINTER;
  *count = static_cast<std::int32_t>(propertyTable_.size());
  return S_OK;
}

HRESULT TQelActiveX1CControl::FindProp(const char16_t* name, std::int32_t* number) noexcept {
  return FindRow(propertyTable_, name, number);
}

HRESULT TQelActiveX1CControl::GetPropName(std::int32_t number, std::int32_t alias,
                                          std::u16string* name) noexcept {
  return RowName(propertyTable_, number, alias, name);
}

HRESULT TQelActiveX1CControl::GetPropVal(std::int32_t number, Variant* value) noexcept {
  if (!value) return automation::E_POINTER;
  // Cleared before the lookup, so after S_FALSE the host holds an empty value and not an old one.
  value->Clear();
  const RProperty1C* row = RowAt(propertyTable_, number);
  if (!row) return S_FALSE;
  Variant result;
  if (automation::Failed(
          Invoke(row->DispID, automation::DISPATCH_PROPERTYGET, nullptr, 0, &result, nullptr)))
    return S_FALSE;
  // A Boolean reaches the host as the integer 1 or 0; other types pass unchanged.
  if (result.Type() == automation::VT_BOOL) result = Variant::Int32(result.AsBoolean() ? 1 : 0);
  *value = std::move(result);
  return S_OK;
}

HRESULT TQelActiveX1CControl::SetPropVal(std::int32_t number, Variant* value) noexcept {
  // The Writable flag is not consulted: Invoke decides, and its refusal becomes S_FALSE.
  const RProperty1C* row = RowAt(propertyTable_, number);
  if (!row || !value) return S_FALSE;
  // The value goes as it came; Invoke converts it to the member's declared
  // type, and a value that does not convert is refused there, storing nothing.
  Variant argument = *value;
  return automation::Failed(
             Invoke(row->DispID, automation::DISPATCH_PROPERTYPUT, &argument, 1, nullptr, nullptr))
             ? S_FALSE
             : S_OK;
}

// A bad number is answered with S_FALSE before the flag pointer is looked at; a null pointer with
// a good number gives E_POINTER.
HRESULT TQelActiveX1CControl::IsPropReadable(std::int32_t number, std::int32_t* flag) noexcept {
  const RProperty1C* row = RowAt(propertyTable_, number);
  return row ? PutFlag(row->Readable, flag) : S_FALSE;
}

HRESULT TQelActiveX1CControl::IsPropWritable(std::int32_t number, std::int32_t* flag) noexcept {
  const RProperty1C* row = RowAt(propertyTable_, number);
  return row ? PutFlag(row->Writable, flag) : S_FALSE;
}

HRESULT TQelActiveX1CControl::GetNMethods(std::int32_t* count) noexcept {
  if (!count) return automation::E_POINTER;
  *count = static_cast<std::int32_t>(methodTable_.size());
  return S_OK;
}

HRESULT TQelActiveX1CControl::FindMethod(const char16_t* name, std::int32_t* number) noexcept {
  return FindRow(methodTable_, name, number);
}

HRESULT TQelActiveX1CControl::GetMethodName(std::int32_t number, std::int32_t alias,
                                            std::u16string* name) noexcept {
  return RowName(methodTable_, number, alias, name);
}

HRESULT TQelActiveX1CControl::GetNParams(std::int32_t number, std::int32_t* count) noexcept {
  const RMethod1C* row = RowAt(methodTable_, number);
  if (!row) return S_FALSE;
  if (!count) return automation::E_POINTER;
  *count = row->ParamCount;
  return S_OK;
}

HRESULT TQelActiveX1CControl::GetParamDefValue(std::int32_t, std::int32_t,
                                               Variant* value) noexcept {
  // No parameter has a default: the value comes back empty for any pair of numbers, and that
  // counts as success.
  if (value) value->Clear();
  return S_OK;
}

// The answer is yes without a look at the number, in keeping with CallAsProc, which refuses every
// call, and CallAsFunc, which does the work.
HRESULT TQelActiveX1CControl::HasRetVal(std::int32_t, std::int32_t* flag) noexcept {
  return PutFlag(true, flag);
}

HRESULT TQelActiveX1CControl::CallAsProc(std::int32_t, automation::SafeArray**) noexcept {
  return S_FALSE;
}

HRESULT TQelActiveX1CControl::CallAsFunc(std::int32_t number, Variant* result,
                                         automation::SafeArray**) noexcept {
  const RMethod1C* row = RowAt(methodTable_, number);
  if (!row) return S_FALSE;
  // The answer is collected in a local variable, so a failed call leaves the host's result
  // untouched. A host that passes no result pointer still gets the call made.
  Variant answer;
  if (automation::Failed(
          Invoke(row->DispID, automation::DISPATCH_METHOD, nullptr, 0, &answer, nullptr)))
    return S_FALSE;
  if (result) *result = std::move(answer);
  return S_OK;
}

}  // namespace quillon
