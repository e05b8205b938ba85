// INI text: what is read from a file as the profile functions read it, and
// what is written back.
#include "platform/ini/ini_file.h"

#include <gtest/gtest.h>

namespace fiscal::ini {
namespace {

TEST(IniDocument, ReadsSectionsKeysAndValuesAsTheProfileFunctionsDo) {
  const IniDocument doc = IniDocument::Parse(
      "\xEF\xBB\xBF; comment\r\n"
      "[MainWnd]\r\n"
      "  PosX = 10 \r\n"
      "posx=99\r\n"  // a repeated key: the first wins
      "Caption=\"  both blanks kept  \"\r\n"
      "Empty=\r\n"
      "\r\n"
      "[ Second ]\n"
      "A=1=2\r"
      "stray line\n"
      "B\n");
  ASSERT_EQ(doc.Sections().size(), 2u);
  EXPECT_EQ(doc.Sections()[0].name, "MainWnd");
  EXPECT_EQ(doc.Sections()[0].line, 2);
  EXPECT_EQ(doc.Get("mainwnd", "POSX"), std::optional<std::string>("10"));
  // The raw form keeps the blanks around the value, which Get removes.
  EXPECT_EQ(doc.GetRaw("MainWnd", "PosX"), std::optional<std::string>(" 10 "));
  EXPECT_EQ(doc.Get("MainWnd", "Caption"), std::optional<std::string>("  both blanks kept  "));
  EXPECT_EQ(doc.Get("MainWnd", "Empty"), std::optional<std::string>(""));
  EXPECT_EQ(doc.Get("MainWnd", "Missing"), std::nullopt);
  EXPECT_EQ(doc.Get("Nowhere", "PosX"), std::nullopt);
  // Only the first equals sign divides key from value. The blanks inside the section's brackets
  // are not part of its name.
  EXPECT_EQ(doc.Get("Second", "A"), std::optional<std::string>("1=2"));
  // Repeated keys are listed, although Get answers with the first one.
  EXPECT_EQ(doc.Keys("MainWnd"), (std::vector<std::string>{"PosX", "posx", "Caption", "Empty"}));
  EXPECT_EQ(doc.Sections()[1].entries[0].line, 9);
  EXPECT_EQ(doc.MalformedLines(), (std::vector<int>{10, 11}));
}

// An unclosed header opens no section, so it is reported like the entry above it. The last line
// counts even without a line end.
TEST(IniDocument, EntriesBeforeAnySectionAndUnclosedHeadersAreMalformed) {
  const IniDocument doc = IniDocument::Parse("a=1\n[Open\n[S]\nb=2");
  EXPECT_EQ(doc.MalformedLines(), (std::vector<int>{1, 2}));
  EXPECT_EQ(doc.Get("S", "b"), std::optional<std::string>("2"));
}

// Blanks outside the quotes go first, then one pair of quotes if both ends have one. A single
// quote character is not a pair and stays.
TEST(IniDocument, UnquoteDropsOnePairOnly) {
  struct Case {
    const char* raw;
    const char* value;
  };
  const Case cases[] = {{"\"\"", ""},           {"\"", "\""},         {"\"a\"b\"", "a\"b"},
                        {"\"\"x\"\"", "\"x\""}, {" \" a \" ", " a "}, {"a\"", "a\""}};
  for (const Case& c : cases) EXPECT_EQ(IniDocument::Unquote(c.raw), c.value) << c.raw;
}

TEST(IniDocument, SetReplacesOrAppendsAndSerializesInOrder) {
  IniDocument doc = IniDocument::Parse("[Values]\r\n1=0,5\r\n");
  // The section is found without regard to case and keeps its first spelling, Values, in the
  // output.
  doc.Set("values", "1", "1,5");
  doc.Set("Values", "2", "3");
  // A section that does not exist yet is added at the end.
  doc.Set("Pictures", "1", "");
  EXPECT_EQ(doc.Serialize(), "[Values]\r\n1=1,5\r\n2=3\r\n[Pictures]\r\n1=\r\n");
  EXPECT_EQ(doc.Serialize("\n"), "[Values]\n1=1,5\n2=3\n[Pictures]\n1=\n");
  doc.EraseSection("VALUES");
  EXPECT_EQ(doc.Serialize(), "[Pictures]\r\n1=\r\n");
  const IniDocument back = IniDocument::Parse(doc.Serialize());
  EXPECT_EQ(back.Keys("Pictures"), std::vector<std::string>{"1"});
}

TEST(IniDocument, NamesCompareAsciiLettersWithoutCaseOnly) {
  EXPECT_TRUE(IniDocument::SameName("MinPosX", "minposx"));
  // A name that is only the beginning of the other does not match.
  EXPECT_FALSE(IniDocument::SameName("MinPosX", "MinPos"));
  // Bytes above 127 (code page text) compare exactly.
  EXPECT_FALSE(IniDocument::SameName("\xC0", "\xE0"));
  EXPECT_TRUE(IniDocument::SameName("\xC0", "\xC0"));
}

}  // namespace
}  // namespace fiscal::ini
