/*
 * Supplies the default message texts of the automation exceptions, the text form of identifiers
 * and the shared counter of live objects. The one-argument exception constructors build their text
 * here and then delegate to the constructors that take a message.
 */
#include "platform/automation/hresult.h"

#include <cstdio>

#include "platform/automation/guid.h"
#include "platform/automation/unknown.h"

namespace fiscal::automation {

namespace {

// The cast to unsigned prints the bit pattern, not a negative number: E_FAIL becomes "OLE error
// 80004005".
WideString ResultText(HRESULT hr) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "OLE error %08X", static_cast<unsigned>(hr));
  return AsciiToWide(buf);
}

WideString VariantErrorText(VariantErrorKind kind) {
  switch (kind) {
    case VariantErrorKind::kArrayLocked:
      return u"Variant or safe array is locked";
    case VariantErrorKind::kBadIndex:
      return u"Variant or safe array index out of bounds";
    case VariantErrorKind::kBadVarType:
      return u"Invalid variant type";
    case VariantErrorKind::kInvalidArg:
      return u"Invalid argument";
    case VariantErrorKind::kInvalidOp:
      return u"Invalid variant operation";
    case VariantErrorKind::kNotImplemented:
      return u"Operation not supported";
    case VariantErrorKind::kOutOfMemory:
      return u"Out of memory";
    case VariantErrorKind::kOverflow:
      return u"Arithmetic overflow";
    case VariantErrorKind::kTypeCast:
      return u"Invalid variant type conversion";
  }
  // Reached only by a value outside the enumerators.
  return u"Variant error";
}

}  // namespace

EOleSysError::EOleSysError(HRESULT errorCode) : EOleSysError(ResultText(errorCode), errorCode) {}

// Success codes other than S_OK, such as S_FALSE, pass without an exception.
void OleCheck(HRESULT hr) {
  if (Failed(hr)) throw EOleSysError(hr);
}

EVariantError::EVariantError(VariantErrorKind kind) : EVariantError(kind, VariantErrorText(kind)) {}

// Zero padding fixes the length at 38 characters plus the terminator, which fits the buffer, and
// ParseGuid reads the result back to the same value.
std::string GuidToString(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

// A local static is ready on first use, even when the caller runs during static initialisation of
// another source file.
std::atomic<int>& LiveObjectCount() noexcept {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace fiscal::automation
