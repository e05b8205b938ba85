/*
 * Expands a member table into a flat list of function descriptions and answers type queries from
 * that list and the table. The constructor does all the expansion, so later queries only read, and
 * the position of a function in the list is the index callers pass to GetFuncDesc. The conversion
 * of arguments to a declared type also lives here, with the mapping of Variant failures to result
 * codes.
 */
#include "platform/automation/type_info.h"

#include <limits>

namespace fiscal::automation {

namespace {

// Marks a function that comes from no table row; no real index can reach this value.
constexpr std::size_t kNoMember = std::numeric_limits<std::size_t>::max();

struct BaseFunction {
  DISPID id;
  std::u16string_view name;
};

// clang-format off
constexpr BaseFunction kBaseFunctions[MemberTypeInfo::kBaseFunctionCount] = {
    {0x60000000, u"QueryInterface"},   {0x60000001, u"AddRef"},
    {0x60000002, u"Release"},          {0x60010000, u"GetTypeInfoCount"},
    {0x60010001, u"GetTypeInfo"},      {0x60010002, u"GetIDsOfNames"},
    {0x60010003, u"Invoke"},
};
// clang-format on

}  // namespace

// The parameter count is 0 in each row, since methods here take no arguments and a getter needs
// none. DispatchNames::CheckInvoke adds the setter's value itself. The names still point at the
// text the table refers to.
std::vector<DispatchMember> DispatchMembersOf(std::span<const TypeMember> members) {
  std::vector<DispatchMember> rows;
  rows.reserve(members.size());
  for (const TypeMember& m : members) rows.push_back({m.id, m.name, m.access, 0});
  return rows;
}

MemberTypeInfo::MemberTypeInfo(InterfaceInfo info, std::span<const TypeMember> members)
    : info_(info), members_(members) {
  // These take indexes 0 to 6, so the first member function is at index 7.
  for (const BaseFunction& f : kBaseFunctions)
    functions_.push_back({{f.id, INVOKE_FUNC, 0, VT_EMPTY}, kNoMember});
  // One row can give several functions with the same id. A read-write property followed by a
  // method yields the getter at 7, the setter at 8 and the method at 9, for a total of 10.
  // Reordering rows shifts these indexes.
  for (std::size_t i = 0; i < members.size(); ++i) {
    const TypeMember& m = members[i];
    if (m.access & DISPATCH_METHOD) functions_.push_back({{m.id, INVOKE_FUNC, 0, m.type}, i});
    if (m.access & DISPATCH_PROPERTYGET)
      functions_.push_back({{m.id, INVOKE_PROPERTYGET, 0, m.type}, i});
    // The new value is an argument the caller passes, hence the count of 1.
    if (m.access & DISPATCH_PROPERTYPUT)
      functions_.push_back({{m.id, INVOKE_PROPERTYPUT, 1, m.type}, i});
  }
}

HRESULT MemberTypeInfo::GetTypeAttr(TypeAttr* attr) noexcept {
  if (!attr) return E_POINTER;
  attr->guid = info_.iid;
  // Includes the seven base functions, so valid indexes run from 0 to this count less one.
  attr->funcCount = static_cast<std::uint32_t>(functions_.size());
  attr->majorVersion = info_.majorVersion;
  attr->minorVersion = info_.minorVersion;
  return S_OK;
}

HRESULT MemberTypeInfo::GetFuncDesc(std::uint32_t index, FuncDesc* desc) noexcept {
  if (!desc) return E_POINTER;
  if (index >= functions_.size()) return DISP_E_BADINDEX;
  *desc = functions_[index].desc;
  return S_OK;
}

// Searches the interface's own id, then the base functions, then the table; the first match wins.
// Nothing is written to the outputs unless a match is found.
HRESULT MemberTypeInfo::GetDocumentation(DISPID memid, WideString* name,
                                         WideString* helpString) noexcept {
  try {
    std::u16string_view foundName, foundHelp;
    bool found = false;
    if (memid == MEMBERID_NIL) {
      foundName = info_.name;
      foundHelp = info_.helpString;
      found = true;
    }
    for (const BaseFunction& f : kBaseFunctions)
      if (!found && f.id == memid) {
        // The help text stays empty for a base function.
        foundName = f.name;
        found = true;
      }
    for (const TypeMember& m : members_)
      if (!found && m.id == memid) {
        foundName = m.name;
        foundHelp = m.helpString;
        found = true;
      }
    if (!found) return DISP_E_MEMBERNOTFOUND;
    // Copying the text can allocate, which is why the body sits in a try block.
    if (name) *name = WideString(foundName);
    if (helpString) *helpString = WideString(foundHelp);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT VariantErrorResult(VariantErrorKind kind) noexcept {
  switch (kind) {
    case VariantErrorKind::kArrayLocked:
      return DISP_E_ARRAYISLOCKED;
    case VariantErrorKind::kBadIndex:
      return DISP_E_BADINDEX;
    case VariantErrorKind::kBadVarType:
      return DISP_E_BADVARTYPE;
    case VariantErrorKind::kInvalidArg:
      return E_INVALIDARG;
    case VariantErrorKind::kInvalidOp:
      return E_INVALIDOPERATION;
    case VariantErrorKind::kNotImplemented:
      return E_NOTIMPL;
    case VariantErrorKind::kOutOfMemory:
      return E_OUTOFMEMORY;
    case VariantErrorKind::kOverflow:
      return DISP_E_OVERFLOW;
    case VariantErrorKind::kTypeCast:
      return DISP_E_TYPEMISMATCH;
  }
  // Covers a value outside the enumerators.
  return DISP_E_TYPEMISMATCH;
}

HRESULT CoerceArgument(const Variant& value, VarType type, Variant& out) noexcept {
  try {
    // Arrays and object references are refused before any conversion is tried.
    if (value.IsArray() || value.Type() == VT_DISPATCH || value.Type() == VT_UNKNOWN)
      return DISP_E_TYPEMISMATCH;
    // Converts into a local first, so an exception leaves the caller's value as it was.
    Variant converted = value.ChangeType(type);
    out = std::move(converted);
    return S_OK;
  } catch (const EVariantError& e) {
    const HRESULT hr = VariantErrorResult(e.Kind());
    // Callers see just two failures: overflow keeps its own code, and other kinds merge into a
    // mismatch. For example, kBadVarType maps to DISP_E_BADVARTYPE and is then returned as
    // DISP_E_TYPEMISMATCH.
    return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
  } catch (...) {
    return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace fiscal::automation
