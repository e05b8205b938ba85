#pragma once
// Type information of a dual interface, derived from its member table: the
// function descriptions in vtable order (the three IUnknown and four IDispatch
// functions first, then per member its getter and setter, or its method),
// each member's name and help string, and the interface's own name and help
// string. The same rows give the dispatch names (DispatchMembersOf).
//
// Also the one conversion of an argument to a member's declared type.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/automation/dispatch_table.h"

namespace fiscal::automation {

inline constexpr GUID IID_ITypeInfo = Guid("{00020401-0000-0000-C000-000000000046}");

// Invocation kinds of a function description.
enum InvokeKind : std::uint16_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

// The interface itself in GetDocumentation.
constexpr DISPID MEMBERID_NIL = -1;

struct FuncDesc {
  DISPID memid = 0;
  InvokeKind invkind = INVOKE_FUNC;
  // Arguments a caller passes (a return value is not one of them).
  std::int32_t paramCount = 0;
  // The value's type: a getter's result, a setter's argument, a method's result.
  VarType valueType = VT_EMPTY;
};

struct TypeAttr {
  GUID guid;
  std::uint32_t funcCount = 0;
  std::uint16_t majorVersion = 0;
  std::uint16_t minorVersion = 0;
};

struct ITypeInfo : IUnknown {
  static constexpr GUID kIID = IID_ITypeInfo;
  virtual HRESULT GetTypeAttr(TypeAttr* attr) noexcept = 0;
  // DISP_E_BADINDEX for an index past the last function.
  virtual HRESULT GetFuncDesc(std::uint32_t index, FuncDesc* desc) noexcept = 0;
  // The member's name and help string (MEMBERID_NIL: the interface's);
  // DISP_E_MEMBERNOTFOUND for an unknown id. Either out pointer may be null.
  virtual HRESULT GetDocumentation(DISPID memid, WideString* name,
                                   WideString* helpString) noexcept = 0;

 protected:
  ~ITypeInfo() = default;
};

// One member of an interface. Access: DISPATCH_PROPERTYGET and/or
// DISPATCH_PROPERTYPUT for a property, DISPATCH_METHOD for a method taking no
// arguments; Type is the property's value type or the method's result type.
struct TypeMember {
  DISPID id;
  std::u16string_view name;
  std::uint16_t access;
  VarType type;
  std::u16string_view helpString;
};

struct InterfaceInfo {
  GUID iid;
  std::u16string_view name;
  std::u16string_view helpString;
  std::uint16_t majorVersion = 1;
  std::uint16_t minorVersion = 0;
};

// The rows for DispatchNames (the span must outlive them).
std::vector<DispatchMember> DispatchMembersOf(std::span<const TypeMember> members);

// ITypeInfo over a member table; the table must outlive the object.
class MemberTypeInfo final : public ComObject<ITypeInfo> {
 public:
  MemberTypeInfo(InterfaceInfo info, std::span<const TypeMember> members);

  HRESULT GetTypeAttr(TypeAttr* attr) noexcept override;
  HRESULT GetFuncDesc(std::uint32_t index, FuncDesc* desc) noexcept override;
  HRESULT GetDocumentation(DISPID memid, WideString* name,
                           WideString* helpString) noexcept override;

  // IUnknown's and IDispatch's functions that come first.
  static constexpr std::uint32_t kBaseFunctionCount = 7;

 private:
  struct Function {
    FuncDesc desc;
    std::size_t member;  // index into members_, or npos for a base function
  };
  InterfaceInfo info_;
  std::span<const TypeMember> members_;
  std::vector<Function> functions_;
};

// The result code of a failed conversion.
HRESULT VariantErrorResult(VariantErrorKind kind) noexcept;

// `value` as the member type `type` (VT_I4, VT_R8, VT_BSTR or VT_BOOL) by the
// conversion rules of Variant (a double rounds to an integer half to even).
// S_OK with `out` set, or DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW and `out`
// untouched.
HRESULT CoerceArgument(const Variant& value, VarType type, Variant& out) noexcept;

}  // namespace fiscal::automation
