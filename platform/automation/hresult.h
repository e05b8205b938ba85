/*
 * Defines result codes as signed 32-bit values whose sign tells failure from success, and the
 * exceptions that carry such codes or a Variant failure kind. Code that must not throw returns the
 * codes; elsewhere OleCheck turns a failing code into an exception, and ErrorCode gives the code
 * back to a handler.
 */
#pragma once
// Result codes of the automation layer and the exceptions that carry them.

#include <cstdint>

#include "platform/sysutils/exceptions.h"

namespace fiscal::automation {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;

// Keeps the bits unchanged, so a constant with the top bit set becomes negative: 0x80004005 turns
// into -2147467259.
constexpr HRESULT MakeResult(std::uint32_t bits) noexcept { return static_cast<HRESULT>(bits); }

constexpr HRESULT S_OK = 0;
// Counts as success, so code that needs to tell it from S_OK must compare the value itself.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeResult(0x80004003u);
constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeResult(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = MakeResult(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeResult(0x8004F018u);
constexpr HRESULT SELFREG_E_CLASS = MakeResult(0x80040201u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeResult(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeResult(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeResult(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeResult(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeResult(0x80020006u);
constexpr HRESULT DISP_E_BADVARTYPE = MakeResult(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = MakeResult(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = MakeResult(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = MakeResult(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeResult(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeResult(0x8002000Eu);
constexpr HRESULT E_INVALIDOPERATION = MakeResult(0x800710DDu);

// Tests the sign only, which is the top bit of the code.
constexpr bool Succeeded(HRESULT hr) noexcept { return hr >= 0; }
constexpr bool Failed(HRESULT hr) noexcept { return hr < 0; }

// An operating-system error code in the Win32 facility.
constexpr HRESULT HResultFromOSError(std::uint32_t code) noexcept {
  // Only the low 16 bits of the code survive. Code 14 gives 0x8007000E, the same value as
  // E_OUTOFMEMORY; code 0 gives 0x80070000, which still counts as a failure.
  return MakeResult((code & 0xFFFFu) | 0x80070000u);
}

// A failure that carries its result code (EOleSysError of the class library).
class EOleSysError : public Exception {
 public:
  // Takes the code as given, without testing that it is a failure.
  EOleSysError(WideString message, HRESULT errorCode)
      : Exception(std::move(message)), errorCode_(errorCode) {}
  // Makes the message from the code itself, in hexadecimal.
  explicit EOleSysError(HRESULT errorCode);
  HRESULT ErrorCode() const noexcept { return errorCode_; }

 private:
  HRESULT errorCode_;
};

// A failure with text reported by an automation server (EOleException).
class EOleException : public EOleSysError {
 public:
  // Being an EOleSysError, it is also caught by handlers of that type, so a handler that wants
  // Source must come before them.
  EOleException(WideString message, HRESULT errorCode, WideString source)
      : EOleSysError(std::move(message), errorCode), source_(std::move(source)) {}
  const WideString& Source() const noexcept { return source_; }

 private:
  WideString source_;
};

// Raises EOleSysError when hr is a failure.
void OleCheck(HRESULT hr);

// Failures of Variant handling, one kind per cause.
enum class VariantErrorKind {
  // Each kind has a message in VariantErrorText and a result code in VariantErrorResult; a new
  // kind needs a case in both, or it gets their fallback.
  kArrayLocked,
  kBadIndex,
  kBadVarType,
  kInvalidArg,
  kInvalidOp,
  kNotImplemented,
  kOutOfMemory,
  kOverflow,
  kTypeCast,
};

// Not an EOleSysError: a handler for that type misses it, and it holds a kind in place of a result
// code. VariantErrorResult translates the kind where a code is needed.
class EVariantError : public Exception {
 public:
  explicit EVariantError(VariantErrorKind kind);
  // Replaces the standard text while the kind still tells handlers the cause.
  EVariantError(VariantErrorKind kind, WideString message)
      : Exception(std::move(message)), kind_(kind) {}
  VariantErrorKind Kind() const noexcept { return kind_; }

 private:
  VariantErrorKind kind_;
};

}  // namespace fiscal::automation
