#pragma once
// Failure-to-result mapping, value normalisation and parameter unpacking of
// the add-in framework, and the property-page list of add-in objects.

#include <exception>
#include <functional>
#include <vector>

#include "platform/automation/variant.h"

namespace fiscal::addin1c {

using automation::GUID;
using automation::HRESULT;
using automation::SafeArray;
using automation::Variant;

// A value outside the range of the type it must become.
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// The result for a failure, first matching kind: a result the failure carries,
// an operating-system error in the Win32 facility, out of memory, the Variant
// failures; else `defaultResult`. `e` may be null (not an exception object).
HRESULT MapExceptionToHResult(const std::exception* e, HRESULT defaultResult) noexcept;

// Converts a value in place to what the host takes: empty, I4, R8, DATE, BSTR
// or a dispatch reference. Integers outside the signed 32-bit range raise
// ERangeError; kinds without a host form raise EVariantError (bad type).
void NormalizeAddInValue(Variant& value);

// The host's parameter array as an array of Variants with the host's bounds;
// DISP_E_BADPARAMCOUNT (EOleSysError) when the element count is not
// `declaredCount`. Empty when there are no elements and none are declared.
Variant UnpackParams(SafeArray* const* params, int declaredCount);

// Parameter k of unpacked parameters (indexed as the host's array).
const Variant& Param(const Variant& params, int k);

// ISpecifyPropertyPages: GetPages' answer, a counted array of class ids.
struct CAUUID {
  std::uint32_t count = 0;
  GUID* elements = nullptr;  // owned by the receiver; free with FreePages
};
void FreePages(CAUUID& pages) noexcept;

struct ISpecifyPropertyPages : automation::IUnknown {
  static constexpr GUID kIID = automation::IID_ISpecifyPropertyPages;
  virtual HRESULT GetPages(CAUUID* pages) noexcept = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};

class TZrPropertyPages {
 public:
  using TDefinePage = std::function<void(const GUID& page)>;
  using TEnumPages = std::function<void(const TDefinePage& definePage)>;

  explicit TZrPropertyPages(TEnumPages enumPages) : enumPages_(std::move(enumPages)) {}
  HRESULT GetPages(CAUUID* pages) noexcept;

 private:
  TEnumPages enumPages_;
};

}  // namespace fiscal::addin1c
