/*
 * Carries failures, values and parameters between the add-in host's COM conventions and C++ code,
 * and answers the host's request for property pages. Host parameters are first copied into an
 * array Variant by UnpackParams and then read one at a time through Param. Most functions here
 * report trouble by throwing. GetPages, which may not throw, turns its exceptions into result
 * codes through MapExceptionToHResult.
 */
#include "addin1c/zr_com_utils.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "platform/automation/type_info.h"

namespace fiscal::addin1c {

using namespace automation;

// The tests run from top to bottom and the first match wins, so an exception fitting two kinds
// gets the result of the earlier one. Null and unlisted kinds both give the caller's default.
HRESULT MapExceptionToHResult(const std::exception* e, HRESULT defaultResult) noexcept {
  if (!e) return defaultResult;
  if (const auto* ole = dynamic_cast<const EOleSysError*>(e)) return ole->ErrorCode();
  if (const auto* os = dynamic_cast<const EOSError*>(e))
    return HResultFromOSError(static_cast<std::uint32_t>(os->ErrorCode()));
  if (dynamic_cast<const std::bad_alloc*>(e)) return E_OUTOFMEMORY;
  if (const auto* v = dynamic_cast<const EVariantError*>(e)) return VariantErrorResult(v->Kind());
  return defaultResult;
}

void NormalizeAddInValue(Variant& value) {
  switch (value.Type()) {
    case VT_EMPTY:
    case VT_NULL:
      value.Clear();
      return;
    case VT_DISPATCH:
      return;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_ERROR: {
      // Widening to 64 bits first lets one range test serve signed and unsigned kinds: a VT_UI4 of
      // 3000000000 is seen as such and raises, instead of wrapping to a negative Int32.
      const std::int64_t v = value.RawInteger();
      if (v < std::numeric_limits<std::int32_t>::min() ||
          v > std::numeric_limits<std::int32_t>::max())
        throw ERangeError(u"Range check error");
      value = Variant::Int32(static_cast<std::int32_t>(v));
      return;
    }
    case VT_UI8:
      // Compared as unsigned, because a value of 2^63 or more read as signed would be negative and
      // pass a plain upper-bound test.
      if (static_cast<std::uint64_t>(value.RawInteger()) >
          static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw ERangeError(u"Range check error");
      value = Variant::Int32(static_cast<std::int32_t>(value.RawInteger()));
      return;
    case VT_BOOL:
      // True becomes -1, the COM form of VARIANT_TRUE, whatever nonzero value was stored.
      value = Variant::Int32(value.RawInteger() != 0 ? -1 : 0);
      return;
    case VT_R4:
    case VT_R8:
    case VT_CY:
      value = Variant::Double(value.AsDouble());
      return;
    case VT_DATE:
      return;
    case VT_BSTR:
    case VT_LPSTR:
    case VT_LPWSTR:
      value = Variant::String(value.AsString());
      return;
    default:
      throw EVariantError(VariantErrorKind::kBadVarType);
  }
}

Variant UnpackParams(SafeArray* const* params, int declaredCount) {
  const SafeArray* host = params ? *params : nullptr;
  if (host && host->Dims() >= 1 && host->UBound(0) >= host->LBound(0)) {
    // Computed in 64 bits so that extreme bounds cannot overflow. Bounds 1..3 give 3 - 1 + 1 = 3,
    // which must equal declaredCount.
    const std::int64_t count = static_cast<std::int64_t>(host->UBound(0)) - host->LBound(0) + 1;
    if (count != declaredCount) throw EOleSysError(DISP_E_BADPARAMCOUNT);
    SafeArray copy({{host->LBound(0), host->Count(0)}});
    // Only the first index moves. For an array of more dimensions the others stay at 0, so one
    // element is taken per position of the first dimension.
    std::vector<std::int32_t> indices(host->Dims(), 0);
    for (std::int32_t i = host->LBound(0); i <= host->UBound(0); ++i) {
      indices[0] = i;
      copy.PutAt(i, host->Get(indices));
    }
    return Variant::Array(std::move(copy));
  }
  // Reached for a null or empty host array, which is acceptable only when no parameters were
  // declared. Param raises kBadIndex on the empty Variant returned here.
  if (declaredCount > 0) throw EOleSysError(DISP_E_BADPARAMCOUNT);
  return Variant();
}

const Variant& Param(const Variant& params, int k) {
  if (!params.IsArray()) throw EVariantError(VariantErrorKind::kBadIndex);
  return params.RawArray()->GetAt(k);
}

void FreePages(CAUUID& pages) noexcept {
  std::free(pages.elements);
  pages.elements = nullptr;
  pages.count = 0;
}

HRESULT TZrPropertyPages::GetPages(CAUUID* pages) noexcept {
  if (!pages) return E_POINTER;
  pages->count = 0;
  pages->elements = nullptr;
  try {
    if (!enumPages_) return S_OK;
    std::uint32_t counter = 0;
    // The callback runs twice: once to count, so the buffer can be allocated in one piece, and
    // once to fill it.
    enumPages_([&](const GUID&) { ++counter; });
    // At least one element is requested because malloc(0) may return null, which would be taken
    // for lack of memory. The buffer must come from malloc, since FreePages releases it with free.
    auto* buffer =
        static_cast<GUID*>(std::malloc(std::max<std::size_t>(counter, 1) * sizeof(GUID)));
    if (!buffer) return E_OUTOFMEMORY;
    const std::uint32_t capacity = counter;
    counter = 0;
    try {
      enumPages_([&](const GUID& page) {
        // The second run may name more pages than the first. Extra ones are dropped to stay inside
        // the buffer, and with fewer, counter reports just those written.
        if (counter < capacity) buffer[counter++] = page;
      });
    } catch (...) {
      std::free(buffer);
      throw;
    }
    pages->count = counter;
    pages->elements = buffer;
    return S_OK;
  } catch (const std::exception& e) {
    return MapExceptionToHResult(&e, E_UNEXPECTED);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace fiscal::addin1c
