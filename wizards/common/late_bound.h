#pragma once
// Late-bound calls on an automation variant holding a dispatch object: the
// member is looked up by name for each call.

#include <string_view>

#include "platform/automation/variant.h"

namespace quillon::wizards {

using fiscal::automation::Variant;

// EVariantError (bad type) when `object` holds no dispatch object;
// EOleSysError for a member the object does not have or a call it refuses,
// EOleException with the object's text when the call raised one.
Variant LateGet(const Variant& object, std::u16string_view name);
void LatePut(const Variant& object, std::u16string_view name, Variant value);
Variant LateCall(const Variant& object, std::u16string_view name);

}  // namespace quillon::wizards
