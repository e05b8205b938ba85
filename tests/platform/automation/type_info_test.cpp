/*
 * Checks two things a scripted call relies on: turning an argument into a member's type, and
 * describing the members as type information. The coercion test walks one table of inputs, target
 * types and results. The type information test builds an interface from a member table, reads back
 * its functions and help texts, then feeds the same table to the name lookup.
 */
#include "platform/automation/type_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fiscal::automation {
namespace {

TEST(CoerceArgumentTest, OneTableToTheFourMemberTypes) {
  struct Case {
    Variant in;
    VarType type;
    HRESULT hr;
    Variant out;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Doubles are rounded before the range check: 2147483647.4 becomes 2147483647 and fits, while
  // 2147483648.0 is one too many. NaN counts as overflow, but text that is no number is a type
  // mismatch. True becomes -1 as an integer, and an empty variant becomes 0.
  const Case cases[] = {
      {Variant::Double(2.5), VT_I4, S_OK, Variant::Int32(2)},  // half to even
      {Variant::Double(3.5), VT_I4, S_OK, Variant::Int32(4)},
      {Variant::Double(-2.5), VT_I4, S_OK, Variant::Int32(-2)},
      {Variant::Double(2147483647.4), VT_I4, S_OK, Variant::Int32(2147483647)},
      {Variant::Double(2147483648.0), VT_I4, DISP_E_OVERFLOW, {}},
      {Variant::Double(nan), VT_I4, DISP_E_OVERFLOW, {}},
      {Variant::Integer(VT_I8, 1LL << 40), VT_I4, DISP_E_OVERFLOW, {}},
      {Variant::String(u" 17 "), VT_I4, S_OK, Variant::Int32(17)},
      {Variant::String(u"пять"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant::Bool(true), VT_I4, S_OK, Variant::Int32(-1)},
      {Variant(), VT_I4, S_OK, Variant::Int32(0)},
      {Variant::Int32(5), VT_R8, S_OK, Variant::Double(5)},
      {Variant::String(u"1.25"), VT_R8, S_OK, Variant::Double(1.25)},
      {Variant::Money(*Currency::FromDouble(1.5)), VT_R8, S_OK, Variant::Double(1.5)},
      {Variant::Int32(42), VT_BSTR, S_OK, Variant::String(u"42")},
      {Variant::Double(0.5), VT_BSTR, S_OK, Variant::String(u"0.5")},
      {Variant::Bool(false), VT_BSTR, S_OK, Variant::String(u"False")},
      {Variant::Int32(2), VT_BOOL, S_OK, Variant::Bool(true)},
      {Variant::Int32(0), VT_BOOL, S_OK, Variant::Bool(false)},
      {Variant::String(u"True"), VT_BOOL, S_OK, Variant::Bool(true)},
      {Variant::String(u"да"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
      {Variant::Array(SafeArray::Vector({Variant::Int32(1)})), VT_I4, DISP_E_TYPEMISMATCH, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DescribeVariant(c.in) + " to " + std::to_string(c.type));
    // A marker value, to show that a failed coercion leaves the output as it was.
    Variant out = Variant::String(u"untouched");
    EXPECT_EQ(CoerceArgument(c.in, c.type, out), c.hr);
    EXPECT_EQ(out, c.hr == S_OK ? c.out : Variant::String(u"untouched"));
  }
}

TEST(MemberTypeInfoTest, FunctionsInVtableOrderAndDocumentationById) {
  // The ids are out of order on purpose: functions must follow the rows, not the ids.
  static constexpr TypeMember kMembers[] = {
      {7, u"Count", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, VT_I4, u"Счётчик: Счетчик"},
      {3, u"Reset", DISPATCH_METHOD, VT_I4, u"Сброс: Сбросить"},
      {9, u"Name", DISPATCH_PROPERTYGET, VT_BSTR, u"no alias"},
  };
  const ComPtr<ITypeInfo> info(
      new MemberTypeInfo({IID_IDispatch, u"ICounter", u"Counter", 2, 1}, kMembers));
  TypeAttr attr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  // Seven inherited functions, 3 of IUnknown and 4 of IDispatch, then four of its own: Count gives
  // two, a get and a put, and Reset and Name one each.
  EXPECT_EQ(attr.funcCount, 7u + 4u);
  EXPECT_EQ(attr.majorVersion, 2);
  struct Expected {
    DISPID id;
    InvokeKind kind;
    std::int32_t params;
  };
  // The one parameter of the put is the new value.
  const Expected expected[] = {{7, INVOKE_PROPERTYGET, 0},
                               {7, INVOKE_PROPERTYPUT, 1},
                               {3, INVOKE_FUNC, 0},
                               {9, INVOKE_PROPERTYGET, 0}};
  for (std::uint32_t i = 0; i < 4; ++i) {
    FuncDesc d;
    // Index 7 is the first function after the inherited ones.
    ASSERT_EQ(info->GetFuncDesc(7 + i, &d), S_OK);
    EXPECT_EQ(d.memid, expected[i].id);
    EXPECT_EQ(d.invkind, expected[i].kind);
    EXPECT_EQ(d.paramCount, expected[i].params);
  }
  WideString name, help;
  ASSERT_EQ(info->GetDocumentation(3, &name, &help), S_OK);
  EXPECT_EQ(name, u"Reset");
  EXPECT_EQ(help, u"Сброс: Сбросить");
  // Inherited functions can be looked up by id too, and the help text may be left out by passing
  // null.
  ASSERT_EQ(info->GetDocumentation(0x60010003, &name, nullptr), S_OK);
  EXPECT_EQ(name, u"Invoke");
  // No row has id 4.
  EXPECT_EQ(info->GetDocumentation(4, &name, &help), DISP_E_MEMBERNOTFOUND);

  const auto rows = DispatchMembersOf(kMembers);
  const DispatchNames names(rows);
  EXPECT_EQ(names.Find(u"COUNT"), std::optional<DISPID>(7));
  // Name has a get only, so a put is refused even with the right argument count.
  EXPECT_EQ(names.CheckInvoke(9, DISPATCH_PROPERTYPUT, 1), DISP_E_MEMBERNOTFOUND);
}

}  // namespace
}  // namespace fiscal::automation
