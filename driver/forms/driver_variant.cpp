/*
 * Turns member names into late-bound automation calls, looking each name up afresh before invoking
 * it. Failures travel two ways: a call that cannot be made raises through OleCheck, while a
 * refusal by the driver comes back as a number from Put or Call.
 */
#include "driver/forms/driver_variant.h"

namespace quillon {

TDriverVariant::TDriverVariant(Variant driver) : driver_(std::move(driver)) {
  // Checked once here, so the other methods use the object pointer without testing it.
  if (driver_.Type() != automation::VT_DISPATCH || driver_.RawDispatch() == nullptr)
    throw automation::EOleSysError(u"Объект драйвера не задан", automation::E_NOINTERFACE);
}

Variant TDriverVariant::Invoke(const char16_t* name, std::uint16_t flags, Variant* args,
                               std::uint32_t count) const {
  automation::IDispatch* object = driver_.RawDispatch();
  automation::DISPID id = automation::DISPID_UNKNOWN;
  automation::OleCheck(object->GetIDsOfNames(name, &id));
  Variant result;
  automation::OleCheck(object->Invoke(id, flags, args, count, &result, nullptr));
  return result;
}

Variant TDriverVariant::Get(const char16_t* name) const {
  return Invoke(name, automation::DISPATCH_PROPERTYGET, nullptr, 0);
}

std::int32_t TDriverVariant::Put(const char16_t* name, Variant value) const {
  // A put yields no result of its own, so a second call fetches the code; one Put is two driver
  // calls.
  Invoke(name, automation::DISPATCH_PROPERTYPUT, &value, 1);
  return ResultCode();
}

std::int32_t TDriverVariant::Call(const char16_t* name) const {
  return Invoke(name, automation::DISPATCH_METHOD, nullptr, 0).AsInteger();
}

IKvInternal* TDriverVariant::Internal() const noexcept {
  void* internal = nullptr;
  if (driver_.RawDispatch()->QueryInterface(IID_IKvInternal, &internal) != automation::S_OK)
    return nullptr;
  // The variant keeps the object alive; the reference taken here is given back.
  auto* result = static_cast<IKvInternal*>(internal);
  // The caller gets a borrowed pointer, to be used only while this object lives and not released.
  result->Release();
  return result;
}

}  // namespace quillon
