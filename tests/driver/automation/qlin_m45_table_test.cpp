// The member table against its source and what is derived from it: the type
// information, the dispatch names and the 1C name tables.
#include "driver/automation/qlin_m45_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "driver/automation/quillon_object.h"
#include "platform/text/text.h"

namespace quillon {
namespace {

using automation::DISPATCH_PROPERTYGET;
using automation::DISPATCH_PROPERTYPUT;

// Checks the driver's member table against a tab-separated fixture, then checks what is built from
// the table. Fixture() turns the file into rows of cells, and the first test compares them with
// the table by position, so the order of rows counts as well as their content. The other tests
// look at the uniqueness of identifiers and names, the generated type information and the lookup
// of names. The totals of 112, 45 and 93 members appear both in the row test and in the function
// count of the type information.
std::vector<std::vector<std::string>> Fixture() {
  std::ifstream in(MEMBER_FIXTURE);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Skipping empty lines also guarantees that back() below has a character to look at.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, '\t')) cells.push_back(cell);
    // getline yields no cell after a final tab: "a\tb\t" would give two cells, and this adds the
    // empty third, so a row keeps its full width.
    if (line.back() == '\t') cells.emplace_back();
    rows.push_back(cells);
  }
  return rows;
}

std::string Utf8(std::u16string_view s) { return fiscal::WideToUtf8(WideString(s)); }

// Gives the words used in the fixture's second column.
const char* AccessText(TMemberAccess a) {
  switch (a) {
    case TMemberAccess::Get:
      return "get";
    case TMemberAccess::GetPut:
      return "get, put";
    case TMemberAccess::Method:
      return "method";
  }
  return "";
}

const char* TypeText(VarType t) {
  switch (t) {
    case automation::VT_I4:
      return "I4";
    case automation::VT_R8:
      return "R8";
    case automation::VT_BSTR:
      return "BSTR";
    case automation::VT_BOOL:
      return "BOOL";
    default:
      return "?";
  }
}

TEST(QlinM45TableTest, RowsAreTheInterfaceTableInVtableOrder) {
  const auto fixture = Fixture();
  // Must stop the test on a mismatch, because the loop indexes the fixture by the table's count.
  ASSERT_EQ(fixture.size(), kQlinM45MemberCount);
  int readWrite = 0, readOnly = 0, methods = 0;
  for (std::size_t i = 0; i < kQlinM45MemberCount; ++i) {
    const TQlinMember& m = kQlinM45Members[i];
    const auto& row = fixture[i];
    SCOPED_TRACE(row[0]);
    // Stops before the higher cells are read from a row that is too short.
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(Utf8(m.Name), row[0]);
    EXPECT_STREQ(AccessText(m.Access), row[1].c_str());
    EXPECT_STREQ(TypeText(m.Type), row[2].c_str());
    EXPECT_EQ(m.DispID, std::stoi(row[3]));
    // The help string is the description, a colon, a blank and the 1C name.
    EXPECT_EQ(Utf8(m.HelpString), row[5].empty() ? row[4] : row[4] + ": " + row[5]);
    // Each comparison adds 0 or 1, so every row raises one of the three counters at most.
    readWrite += m.Access == TMemberAccess::GetPut;
    readOnly += m.Access == TMemberAccess::Get;
    methods += m.Access == TMemberAccess::Method;
    if (m.Access == TMemberAccess::Method) {
      // A method's type is that of its return value, a 32-bit integer for all of them.
      EXPECT_EQ(m.Type, automation::VT_I4);
    }
  }
  // Together 112 + 45 + 93 = 250 members, the same number as the identifiers 1 to 253 without
  // three gaps.
  EXPECT_EQ(readWrite, 112);
  EXPECT_EQ(readOnly, 45);
  EXPECT_EQ(methods, 93);
  EXPECT_TRUE(QlinM45HandlersComplete());
}

TEST(QlinM45TableTest, DispIdsAndNamesAreUniqueAndOnlyApplicationHandleLacksA1CName) {
  std::set<DISPID> ids;
  std::set<WideString> names;
  std::vector<std::string> without1C;
  for (const TQlinMember& m : kQlinM45Members) {
    EXPECT_TRUE(ids.insert(m.DispID).second) << m.DispID;
    // English and 1C names share one set in upper case, so an alias may not repeat any name
    // either, even in different case.
    EXPECT_TRUE(names.insert(automation::UpperWide(m.Name)).second) << Utf8(m.Name);
    const WideString alias = ExtractAlias1C(m.HelpString);
    if (alias.empty())
      without1C.push_back(Utf8(m.Name));
    else
      EXPECT_TRUE(names.insert(automation::UpperWide(alias)).second) << Utf8(alias);
  }
  EXPECT_EQ(without1C, std::vector<std::string>{"ApplicationHandle"});
  // 1..253 without 28, 29 and 108.
  std::set<DISPID> expected;
  for (DISPID id = 1; id <= 253; ++id)
    if (id != 28 && id != 29 && id != 108) expected.insert(id);
  EXPECT_EQ(ids, expected);
}

TEST(QlinM45TableTest, TypeInformationWalksGettersSettersAndMethodsAfterTheSevenBaseFunctions) {
  const auto info = MakeQlinM45TypeInfo();
  automation::TypeAttr attr;
  ASSERT_EQ(info->GetTypeAttr(&attr), automation::S_OK);
  EXPECT_EQ(attr.guid, IID_IQlinM45);
  EXPECT_EQ(attr.majorVersion, 5);
  // A property with a setter takes two functions, so the count is 7 + 224 + 45 + 93 = 369.
  EXPECT_EQ(attr.funcCount, 7u + 2 * 112 + 45 + 93);
  automation::FuncDesc d;
  // PortNumber's getter comes right before its setter, with one DISPID.
  bool seen = false;
  // Starts behind the base functions, and the bound keeps i + 1 a valid index for the setter.
  for (std::uint32_t i = 7; i + 1 < attr.funcCount; ++i) {
    ASSERT_EQ(info->GetFuncDesc(i, &d), automation::S_OK);
    if (d.memid != 32) continue;
    EXPECT_EQ(d.invkind, automation::INVOKE_PROPERTYGET);
    ASSERT_EQ(info->GetFuncDesc(i + 1, &d), automation::S_OK);
    EXPECT_EQ(d.invkind, automation::INVOKE_PROPERTYPUT);
    EXPECT_EQ(d.memid, 32);
    seen = true;
    break;
  }
  EXPECT_TRUE(seen);
  // Indexes start at 0, so the count itself is the first one out of range.
  EXPECT_EQ(info->GetFuncDesc(attr.funcCount, &d), automation::DISP_E_BADINDEX);
  WideString name, help;
  // MEMBERID_NIL asks for the name and help of the interface itself, not of a member.
  ASSERT_EQ(info->GetDocumentation(automation::MEMBERID_NIL, &name, &help), automation::S_OK);
  EXPECT_EQ(name, u"IQlinM45");
  EXPECT_EQ(help, u"ORNIK: Kvillon");
  ASSERT_EQ(info->GetDocumentation(32, &name, &help), automation::S_OK);
  EXPECT_EQ(name, u"PortNumber");
  EXPECT_EQ(ExtractAlias1C(help), u"НомерПорта");
}

TEST(QlinM45TableTest, LateBoundNamesFoldLatinAndCyrillicCase) {
  const auto& names = QlinM45DispatchNames();
  struct Case {
    const char16_t* name;
    DISPID id;
  };
  // Two identifiers are markers: -1 expects an unknown name, and -2 a member checked by its table
  // spelling, "UnlockKeyboard", instead of its number.
  for (const Case& c :
       {Case{u"UnLockKeyboard", -2}, Case{u"portnumber", 32}, Case{u"BARCODE", 12},
        Case{u"LockDevices", 13}, Case{u"UMajorVersion", 104}, Case{u"NoSuchMember", -1}}) {
    DISPID id = 0;
    const auto hr = names.GetIDsOfNames(c.name, &id);
    if (c.id == -1) {
      EXPECT_EQ(hr, automation::DISP_E_UNKNOWNNAME);
    } else if (c.id == -2) {
      ASSERT_EQ(hr, automation::S_OK);
      EXPECT_EQ(Utf8(FindQlinM45Member(id)->Name), "UnlockKeyboard");
    } else {
      EXPECT_EQ(hr, automation::S_OK) << Utf8(c.name);
      EXPECT_EQ(id, c.id) << Utf8(c.name);
    }
  }
  // The alias is what follows the colon, without the blanks, tabs and line end around it.
  EXPECT_EQ(ExtractAlias1C(u"Описание:  \t ИмяЁ \r\n"), u"ИмяЁ");
  // Ё lies outside the contiguous Cyrillic range А to Я in Unicode, so a plain range shift would
  // miss it.
  EXPECT_EQ(automation::UpperWide(u"ёжик"), u"ЁЖИК");
  // Without a colon there is no alias, and the result is empty.
  EXPECT_EQ(ExtractAlias1C(u"Handle главного окна приложения"), u"");
}

}  // namespace
}  // namespace quillon
