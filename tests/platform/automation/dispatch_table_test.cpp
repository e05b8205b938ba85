/*
 * Checks name lookup and call checking over one small member table. A name is turned into an id
 * first, then the id, call flags and argument count go to the check. A second test builds tables
 * with clashing rows and expects the constructor to throw.
 */
#include "platform/automation/dispatch_table.h"

#include <gtest/gtest.h>

namespace fiscal::automation {
namespace {

// The last number counts a method's arguments. PortNum has 0 there, yet a put must bring one
// argument, the new value.
constexpr DispatchMember kMembers[] = {
    {0x65, u"PortNum", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, 0},
    {0x66, u"Открыть", DISPATCH_METHOD, 2},
    {0x67, u"Status", DISPATCH_PROPERTYGET, 0},
};

TEST(DispatchNamesTest, FindsNamesInAnyCaseAndChecksInvokes) {
  const DispatchNames names(kMembers);
  EXPECT_EQ(names.Find(u"portnum"), 0x65);
  EXPECT_EQ(names.Find(u"оТКРЫТЬ"), 0x66);
  // Blanks are not trimmed, so a leading one makes the name unknown.
  EXPECT_EQ(names.Find(u" PortNum"), std::nullopt);
  DISPID id = 0;
  EXPECT_EQ(names.GetIDsOfNames(u"nothing", &id), DISP_E_UNKNOWNNAME);
  // A failed lookup overwrites the 0 set above.
  EXPECT_EQ(id, DISPID_UNKNOWN);

  struct Case {
    DISPID id;
    std::uint16_t flags;
    std::uint32_t args;
    HRESULT expected;
  };
  const Case cases[] = {
      {0x65, DISPATCH_PROPERTYGET, 0, S_OK},
      {0x65, DISPATCH_PROPERTYPUT, 1, S_OK},
      {0x65, DISPATCH_PROPERTYPUT, 0, DISP_E_BADPARAMCOUNT},
      {0x66, DISPATCH_METHOD, 2, S_OK},
      {0x66, DISPATCH_METHOD, 1, DISP_E_BADPARAMCOUNT},
      {0x66, DISPATCH_PROPERTYGET, 0, DISP_E_MEMBERNOTFOUND},
      {0x67, DISPATCH_PROPERTYPUT, 1, DISP_E_MEMBERNOTFOUND},
      {0x99, DISPATCH_METHOD, 0, DISP_E_MEMBERNOTFOUND},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names.CheckInvoke(c.id, c.flags, c.args), c.expected) << c.id << " " << c.flags;
}

TEST(DispatchNamesTest, RefusesATableWithTwoRowsOfOneNameOrId) {
  // Lookup ignores case, so Beep and BEEP would be one name for two ids.
  constexpr DispatchMember sameName[] = {{1, u"Beep", DISPATCH_METHOD, 0},
                                         {2, u"BEEP", DISPATCH_METHOD, 0}};
  constexpr DispatchMember sameId[] = {{1, u"Beep", DISPATCH_METHOD, 0},
                                       {1, u"Cut", DISPATCH_METHOD, 0}};
  EXPECT_THROW(DispatchNames{sameName}, EOleSysError);
  EXPECT_THROW(DispatchNames{sameId}, EOleSysError);
}

}  // namespace
}  // namespace fiscal::automation
