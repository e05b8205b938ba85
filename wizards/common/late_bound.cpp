/*
 * Turns a member name into a call on a dispatch object. Reading, writing and calling differ in
 * flags and arguments alone; the shared Invoke checks the variant, looks up the id, makes the call
 * and turns failures into exceptions.
 */
#include "wizards/common/late_bound.h"

#include "platform/automation/hresult.h"

namespace quillon::wizards {
namespace {

using namespace fiscal::automation;

Variant Invoke(const Variant& object, std::u16string_view name, std::uint16_t flags, Variant* args,
               std::uint32_t argCount) {
  IDispatch* dispatch = object.Type() == VT_DISPATCH ? object.RawDispatch() : nullptr;
  if (dispatch == nullptr) throw EVariantError(VariantErrorKind::kBadVarType);
  // A view need not end in a zero, which the lookup by pointer requires.
  const fiscal::WideString zeroEnded(name);
  DISPID id = DISPID_UNKNOWN;
  OleCheck(dispatch->GetIDsOfNames(zeroEnded.c_str(), &id));
  Variant result;
  ExcepInfo info;
  const HRESULT hr = dispatch->Invoke(id, flags, args, argCount, &result, &info);
  // Tested before OleCheck, which would lose the object's own text.
  if (hr == DISP_E_EXCEPTION)
    throw EOleException(info.description, Failed(info.scode) ? info.scode : hr, info.source);
  OleCheck(hr);
  return result;
}

}  // namespace

Variant LateGet(const Variant& object, std::u16string_view name) {
  return Invoke(object, name, DISPATCH_PROPERTYGET, nullptr, 0);
}

void LatePut(const Variant& object, std::u16string_view name, Variant value) {
  Invoke(object, name, DISPATCH_PROPERTYPUT, &value, 1);
}

Variant LateCall(const Variant& object, std::u16string_view name) {
  return Invoke(object, name, DISPATCH_METHOD, nullptr, 0);
}

}  // namespace quillon::wizards
