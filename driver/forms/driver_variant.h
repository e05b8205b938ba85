#pragma once
// The driver object as the driver's forms see it: late-bound calls by
// English member name on the automation variant that holds it, and the
// process's shared objects through IKvInternal.

#include <cstdint>

#include "driver/automation/quillon_object.h"
#include "platform/automation/variant.h"

namespace quillon {

class TDriverVariant {
 public:
  // EOleSysError (E_NOINTERFACE) when `driver` holds no automation object.
  explicit TDriverVariant(Variant driver);

  const Variant& Value() const noexcept { return driver_; }

  // A property read; EOleSysError when the call itself fails.
  Variant Get(const char16_t* name) const;
  std::int32_t GetInt(const char16_t* name) const { return Get(name).AsInteger(); }
  WideString GetText(const char16_t* name) const { return Get(name).AsString(); }
  // A property put; returns the driver's ResultCode after it.
  std::int32_t Put(const char16_t* name, Variant value) const;
  // A method without arguments; returns its result.
  std::int32_t Call(const char16_t* name) const;

  std::int32_t ResultCode() const { return GetInt(u"ResultCode"); }
  WideString ResultDescription() const { return GetText(u"ResultDescription"); }

  // The shared objects; nullptr when the object is not this driver's.
  IKvInternal* Internal() const noexcept;

 private:
  Variant Invoke(const char16_t* name, std::uint16_t flags, Variant* args,
                 std::uint32_t count) const;
  Variant driver_;
};

}  // namespace quillon
