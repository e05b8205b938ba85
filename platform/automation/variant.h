#pragma once
// Variant, safe arrays and the late-bound dispatch interface.
//
// Conversions follow the automation rules the system relies on, without the
// process locale: numbers as text use '.', flags as text are "True"/"False",
// a conversion that loses the value fails with EVariantError (overflow or type
// cast), rounding to an integer or to four decimals is half to even.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/automation/unknown.h"
#include "platform/text/text.h"
#include "platform/types/currency.h"
#include "platform/types/datetime.h"

namespace fiscal::automation {

enum VarType : std::uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_LPSTR = 30,  // 8-bit string (code page 1251)
  VT_LPWSTR = 31,
  VT_ARRAY = 0x2000,
};

class Variant;
class SafeArray;

// Error information an automation server fills (EXCEPINFO).
struct ExcepInfo {
  std::uint16_t code = 0;
  WideString source;
  WideString description;
  WideString helpFile;
  std::uint32_t helpContext = 0;
  HRESULT scode = S_OK;
};

// Invoke kinds; a property read may also be called as a method.
enum DispatchFlags : std::uint16_t {
  DISPATCH_METHOD = 1,
  DISPATCH_PROPERTYGET = 2,
  DISPATCH_PROPERTYPUT = 4,
};

constexpr DISPID DISPID_UNKNOWN = -1;

// Late-bound calls: ids of names (case-insensitive), then Invoke by id with
// the arguments in their natural order (first argument first).
struct IDispatch : IUnknown {
  static constexpr GUID kIID = IID_IDispatch;
  virtual HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept = 0;
  virtual HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t locale, void** info) noexcept = 0;
  virtual HRESULT GetIDsOfNames(const char16_t* name, DISPID* id) noexcept = 0;
  virtual HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::uint32_t argCount,
                         Variant* result, ExcepInfo* excepInfo) noexcept = 0;

 protected:
  ~IDispatch() = default;
};

class Variant {
 public:
  Variant() noexcept = default;
  Variant(const Variant& o);
  Variant(Variant&& o) noexcept;
  Variant& operator=(const Variant& o);
  Variant& operator=(Variant&& o) noexcept;
  ~Variant();

  static Variant Null();
  static Variant Int32(std::int32_t v) { return Integer(VT_I4, v); }
  // Any of the integer kinds (I1..UI8, ERROR); the value is stored as given.
  static Variant Integer(VarType type, std::int64_t v);
  static Variant UInt64(std::uint64_t v);
  static Variant Bool(bool v);
  static Variant Double(double v);
  static Variant Single(float v);
  static Variant Money(Currency v);
  static Variant Date(TDateTime v);
  static Variant String(WideString v);
  static Variant AnsiText(AnsiString v);  // VT_LPSTR
  static Variant Dispatch(IDispatch* v);
  static Variant Unknown(IUnknown* v);
  static Variant Array(SafeArray array);

  VarType Type() const noexcept { return type_; }
  bool IsEmpty() const noexcept { return type_ == VT_EMPTY; }
  bool IsArray() const noexcept { return (type_ & VT_ARRAY) != 0; }
  void Clear() noexcept;

  // Raw access for the kind held (no conversion).
  std::int64_t RawInteger() const noexcept { return int_; }
  double RawDouble() const noexcept { return real_; }
  const WideString& RawString() const noexcept { return text_; }
  const AnsiString& RawAnsi() const noexcept { return ansi_; }
  IDispatch* RawDispatch() const noexcept;
  IUnknown* RawUnknown() const noexcept { return unknown_.Get(); }
  SafeArray* RawArray() const noexcept { return array_.get(); }

  // Conversions; EVariantError when the value does not convert.
  std::int32_t AsInteger() const;
  bool AsBoolean() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDate() const;
  WideString AsString() const;
  // The value as another kind (VariantChangeType).
  Variant ChangeType(VarType type) const;

  friend bool operator==(const Variant& a, const Variant& b);

 private:
  static Variant Scalar(VarType type, std::int64_t integer, double real);
  VarType type_ = VT_EMPTY;
  std::int64_t int_ = 0;
  double real_ = 0;
  WideString text_;
  AnsiString ansi_;
  ComPtr<IUnknown> unknown_;
  std::unique_ptr<SafeArray> array_;
};

// Readable form for test messages: "VT_I4 5", "VT_BSTR \"x\"".
std::string DescribeVariant(const Variant& v);
// For test frameworks' messages.
void PrintTo(const Variant& v, std::ostream* os);

struct SafeArrayBound {
  std::int32_t lower = 0;
  std::uint32_t count = 0;
};

// An array of Variants with one or more dimensions, each with its own lower
// bound. Elements are addressed by one index per dimension.
class SafeArray {
 public:
  explicit SafeArray(std::vector<SafeArrayBound> bounds);
  // One dimension holding `values`, indexed from `lower`.
  static SafeArray Vector(std::vector<Variant> values, std::int32_t lower = 0);

  std::size_t Dims() const noexcept { return bounds_.size(); }
  // dim counts from 0; EVariantError (bad index) for a missing dimension.
  std::int32_t LBound(std::size_t dim) const;
  std::int32_t UBound(std::size_t dim) const;
  std::uint32_t Count(std::size_t dim) const;
  std::size_t ElementCount() const noexcept { return elements_.size(); }

  // EVariantError (bad index) when an index is out of its bounds or the
  // number of indices is not the number of dimensions.
  const Variant& Get(std::span<const std::int32_t> indices) const;
  void Put(std::span<const std::int32_t> indices, Variant value);
  // Element of a one-dimensional view: further indices are their lower bounds.
  const Variant& GetAt(std::int32_t firstIndex) const;
  void PutAt(std::int32_t firstIndex, Variant value);

 private:
  std::size_t Offset(std::span<const std::int32_t> indices) const;
  std::vector<SafeArrayBound> bounds_;
  std::vector<Variant> elements_;
};

// Wide upper case with a fixed map (Latin, Cyrillic of code page 1251).
char16_t UpperWideChar(char16_t c) noexcept;
WideString UpperWide(std::u16string_view text);
// 8-bit upper case in code page 1251 with the same fixed map.
AnsiString UpperAnsi(std::string_view cp1251);

}  // namespace fiscal::automation
