// The .slp layout file: exact bytes, round trips, and refusal of broken or
// hostile files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "component/vorkdocs/vork_layout.h"

namespace vorkdocs {
namespace {

using Bytes = std::string;

// Write and Read are the two halves of the round trips below: one returns the whole stream as a
// byte string, the other feeds such a string back. Slp builds files by hand, so the reader can
// also be given bytes that the writer would not produce.
Bytes Write(const TVorkLayout& layout) {
  std::ostringstream out;
  layout.WriteToStream(out);
  return out.str();
}

// The layout is passed in rather than returned, so a test can read into one that already holds
// items, or look at what a failed read left behind. A version of 0 goes with any valid file in
// these tests; a nonzero one has to equal the file's own.
void Read(TVorkLayout& layout, const Bytes& bytes, int version = 0) {
  std::istringstream in(bytes);
  layout.ReadFromStream(in, version);
}

// Little-endian bytes of a file under construction.
class Slp {
 public:
  // Takes 64 bits so that both unsigned constants such as the magic and negative values pass
  // without a narrowing error. The cast wraps modulo 2^32, so -1 becomes FF FF FF FF.
  Slp& I32(std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    // The shift binds tighter than the mask. Byte i is bits 8i to 8i+7, lowest first, so 41 gives
    // 29 00 00 00.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(u >> (8 * i) & 0xFF));
    return *this;
  }
  Slp& U8(int v) {
    bytes_.push_back(static_cast<char>(v));
    return *this;
  }
  // One length byte counting UTF-16 units, not bytes, then each unit with its low byte first:
  // u"Чек" gives 03 27 04 35 04 3A 04. The length is cut to one byte, so a text passed here must
  // stay within 255 units.
  Slp& Text(std::u16string_view text) {
    U8(static_cast<int>(text.size()));
    for (char16_t c : text) U8(c & 0xFF).U8(c >> 8);
    return *this;
  }
  // Magic, version, offsets.
  Slp& Head(int o1 = 0, int o2 = 41, int o3 = 1, std::uint32_t version = 0x00030000) {
    // 0x50494C53 comes out as the bytes 53 4C 49 50, "SLIP". The five numbers make a header of 20
    // bytes.
    return I32(0x50494C53).I32(version).I32(o1).I32(o2).I32(o3);
  }
  // Column, row, fixed row, width, height, child count.
  Slp& Group(int count, int width = 40, int height = 1) {
    // These 21 bytes carry no type code: the root has none, and a nested group needs an I32 code
    // written before this call. The count is only declared here; the caller appends that many
    // children and then the group's HideEmpty byte, which comes last.
    return I32(0).I32(0).U8(0).I32(width).I32(height).I32(count);
  }
  Slp& Property(int code, int attributes = 0) {
    // Type code, column, row, fixed row and attributes, 17 bytes in all. What follows depends on
    // the type: code 5 needs a Text, code 28 an I32 width, code 24 a mode byte, and code 23
    // nothing.
    return I32(code).I32(0).I32(0).U8(0).I32(attributes);
  }
  const Bytes& Done() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The bytes are spelled out instead of produced by Slp or a round trip, because a mistake made
// alike in writing and reading would survive a round trip. The sizes add up to 20 for the header,
// 21 for the root, 24 for the text, 21 for the total and 1 for HideEmpty, 87 bytes.
TEST(VorkSlpTest, GoldenBytesOfASmallLayout) {
  TVorkLayout layout;
  layout.Offset1 = 1;
  layout.Offset2 = 41;
  layout.Offset3 = 2;
  layout.SetHeight(3);
  auto& text = layout.Add<TVorkPropFixedText>(2, 0);
  text.Text = u"Чек";
  text.Attributes = 0x10;
  auto& total = layout.Add<TVorkPropTotal>(0, 1);
  total.FixedRow = true;
  total.SetWidth(20);
  // clang-format off
  const unsigned char golden[] = {
      0x53, 0x4C, 0x49, 0x50,  0x00, 0x00, 0x03, 0x00,     // "SLIP", version 3.0
      0x01, 0x00, 0x00, 0x00,  0x29, 0x00, 0x00, 0x00,  0x02, 0x00, 0x00, 0x00,  // offsets
      0x00, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00,  // root: column, row, fixed
      0x28, 0x00, 0x00, 0x00,  0x03, 0x00, 0x00, 0x00,  0x02, 0x00, 0x00, 0x00,  // 40, 3, 2
      0x05, 0x00, 0x00, 0x00,                              // fixed text
      0x02, 0x00, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  0x00,  0x10, 0x00, 0x00, 0x00,
      0x03,  0x27, 0x04,  0x35, 0x04,  0x3A, 0x04,        // "Чек" in UTF-16
      0x1C, 0x00, 0x00, 0x00,                              // total
      0x00, 0x00, 0x00, 0x00,  0x01, 0x00, 0x00, 0x00,  0xFF,  0x00, 0x00, 0x00, 0x00,
      0x14, 0x00, 0x00, 0x00,                              // width 20
      0xFF,                                                // HideEmpty
  };
  // clang-format on
  const Bytes expected(reinterpret_cast<const char*>(golden), sizeof golden);
  // The expected string was built with an explicit length because the data is full of zero bytes,
  // at which a plain C string would end.
  EXPECT_EQ(Write(layout), expected);

  TVorkLayout back;
  Read(back, expected);
  EXPECT_EQ(back.Offset3, 2);
  ASSERT_EQ(back.Count(), 2);
  // A dynamic_cast to a reference throws on the wrong class, so these casts also check that the
  // type code created the right item.
  const auto& readText = dynamic_cast<const TVorkPropFixedText&>(back.Items(0));
  EXPECT_EQ(readText.Text, u"Чек");
  EXPECT_EQ(readText.Attributes, 0x10);
  EXPECT_EQ(readText.Column, 2);
  const auto& readTotal = dynamic_cast<const TVorkPropTotal&>(back.Items(1));
  EXPECT_TRUE(readTotal.FixedRow);
  EXPECT_EQ(readTotal.Width(), 20);
  // Writing the layout again covers the fields that are not compared one by one above.
  EXPECT_EQ(Write(back), expected);
}

TEST(VorkSlpTest, DefaultLayoutRoundTripsToTheSameBytes) {
  TVorkLayout layout;
  layout.SetDefaultLayout();
  const Bytes once = Write(layout);
  TVorkLayout back;
  Read(back, once);
  EXPECT_EQ(Write(back), once);
  EXPECT_EQ(back.Height(), 33);
  EXPECT_EQ(back.Offset2, 41);
  // The registration number (type 35) is in its group at row 30.
  const auto& group = dynamic_cast<const TVorkPropertyGroup&>(back.Items(back.Count() - 3));
  // The group is found by counting from the end, so adding items after it in the default layout
  // shifts this index.
  EXPECT_EQ(group.Row, 30);
  EXPECT_EQ(group.Items(0).ItemType(), 35);
}

TEST(VorkSlpTest, NestedLayoutsAndOtherRecordsRoundTrip) {
  TVorkLayout layout;
  auto& nested = layout.Add<TVorkLayout>(3, 4);
  nested.Offset1 = 7;
  nested.HideEmpty = false;
  // Add returns a reference to the new child, which lets a field be set or a grandchild be added
  // in the same expression.
  nested.Add<TVorkPropOperInfo>(1, 1).OperInfoMode = vorkfprt::moiNumberName;
  auto& barcode = layout.Add<TVorkPropBarcode>(0, 6);
  barcode.BarcodeFlag = true;
  auto& items = layout.Add<TVorkRecItemGroup>(0, 7);
  items.SetWidth(30);
  items.Add<TVorkItemAdjGroup>(0, 1).Add<TVorkPropItemAdjData>().SetWidth(12);
  // 255 units is the longest text the single length byte can announce.
  layout.Add<TVorkPropFixedText>().Text = std::u16string(255, u'\x263A');  // beyond 1251
  const Bytes once = Write(layout);
  // The 29 bytes are the header (20) plus the root's column, row and fixed flag (9), and the 12
  // are its width, height and count. The first child's type code therefore starts at byte 41.
  EXPECT_EQ(once.substr(29 + 12, 4), Bytes("\0\0\0\0", 4));  // the nested layout's type code 0
  TVorkLayout back;
  Read(back, once);
  ASSERT_EQ(back.Count(), 4);
  const auto& readNested = dynamic_cast<const TVorkLayout&>(back.Items(0));
  EXPECT_EQ(readNested.Offset1, 7);
  EXPECT_FALSE(readNested.HideEmpty);
  EXPECT_EQ(dynamic_cast<const TVorkPropOperInfo&>(readNested.Items(0)).OperInfoMode,
            vorkfprt::moiNumberName);
  EXPECT_TRUE(dynamic_cast<const TVorkPropBarcode&>(back.Items(1)).BarcodeFlag);
  EXPECT_EQ(dynamic_cast<const TVorkPropFixedText&>(back.Items(3)).Text,
            std::u16string(255, u'\x263A'));
  EXPECT_EQ(Write(back), once);
}

TEST(VorkSlpTest, TextsTheFileCannotHoldAreRefusedWhenWritten) {
  // 256 units overflow the length byte, and a zero unit would make the reader cut the text short.
  // The explicit length of 3 is needed because the constructor would otherwise stop at the zero
  // itself.
  for (const std::u16string& text : {std::u16string(256, u'a'), std::u16string(u"a\0b", 3)}) {
    TVorkLayout layout;
    layout.Add<TVorkPropFixedText>().Text = text;
    EXPECT_THROW(Write(layout), EVorkTmplInvalidFormat);
  }
}

TEST(VorkSlpTest, ReadingReplacesWhatTheLayoutHeld) {
  TVorkLayout layout;
  layout.SetDefaultLayout();
  // The default layout set above must vanish entirely: one total of width 39 is all that remains.
  Read(layout, Slp().Head().Group(1).Property(28).I32(39).U8(1).Done());
  ASSERT_EQ(layout.Count(), 1);
  EXPECT_EQ(layout.Items(0).ItemType(), 28);
  // A text read ends at its first zero code unit; a negative count reads no
  // children.
  Read(layout, Slp().Head().Group(1).Property(5).Text(std::u16string(u"ab\0cd", 5)).U8(0).Done());
  EXPECT_EQ(dynamic_cast<const TVorkPropFixedText&>(layout.Items(0)).Text, u"ab");
  // This also shows that all five units were consumed. A reader stopping at the zero unit would
  // take the low byte of 'c', which is not zero, for HideEmpty.
  EXPECT_FALSE(layout.HideEmpty);
  Read(layout, Slp().Head().Group(-5).U8(1).Done());
  EXPECT_EQ(layout.Count(), 0);
}

TEST(VorkSlpTest, BrokenFilesAreRefused) {
  // A valid file whose only variable is the width of one total, which the table moves across the
  // limits.
  const auto sum = [](int width) {
    return Slp().Head().Group(1).Property(28).I32(width).U8(1).Done();
  };
  // Nested property groups, depth levels in all.
  const auto deep = [](int depth) {
    Slp slp;
    // The root counts as the first level, so the loop adds depth - 1 groups, each holding the next
    // and the last one empty. The HideEmpty bytes come after all of them, one per level, because
    // each group closes only after its children. The builder needs a depth of at least 2, since
    // the root always declares a child.
    slp.Head().Group(1);
    for (int i = 1; i < depth; ++i) slp.I32(1).Group(i + 1 < depth ? 1 : 0);
    for (int i = 0; i < depth; ++i) slp.U8(1);
    return slp.Done();
  };
  const auto many = [](int count) {
    Slp slp;
    slp.Head().Group(count);
    // An empty text still costs its length byte, so each item takes 18 bytes.
    for (int i = 0; i < count; ++i) slp.Property(5).Text(u"");
    return slp.U8(1).Done();
  };
  struct Case {
    const char* name;
    Bytes file;
    int version;
    const char* error;  // null: accepted
  };
  const char* kFormat = "format";
  const char* kRead = "read";
  // Limits are tested from both sides where possible: 32 and 33 levels, 10000 and 10001 items,
  // widths 39 and 40. The huge count ends in a read error and not a format error, so the item
  // limit is not applied to the declared count up front. Some refused files stop right after the
  // offending record, as the error comes before the missing bytes matter.
  const Case cases[] = {
      {"accepted", sum(39), 0, nullptr},
      {"version argument equal to the file's", sum(39), 0x00030000, nullptr},
      {"offsets of 99", Slp().Head(99, 99, 99).Group(0).U8(1).Done(), 0, nullptr},
      {"32 levels", deep(32), 0, nullptr},
      {"10000 items", many(10000), 0, nullptr},
      {"magic", Bytes("SLIQ") + sum(39).substr(4), 0, kFormat},
      {"file version 2", Slp().Head(0, 41, 1, 0x00020000).Group(0).U8(1).Done(), 0, kFormat},
      {"version argument", sum(39), 0x00020000, kFormat},
      {"Offset2 of 100", Slp().Head(0, 100, 1).Group(0).U8(1).Done(), 0, kFormat},
      {"negative Offset1", Slp().Head(-1, 0, 1).Group(0).U8(1).Done(), 0, kFormat},
      {"negative width", Slp().Head().Group(0, -1).U8(1).Done(), 0, kFormat},
      {"negative height", Slp().Head().Group(0, 40, -1).U8(1).Done(), 0, kFormat},
      {"sum width 40", sum(40), 0, kFormat},
      {"negative sum width", sum(-1), 0, kFormat},
      {"oper info mode 3", Slp().Head().Group(1).Property(24).U8(3).U8(1).Done(), 0, kFormat},
      {"33 levels", deep(33), 0, kFormat},
      {"10001 items", many(10001), 0, kFormat},
      {"unknown type code", Slp().Head().Group(1).Property(36).Done(), 0, "unknown"},
      {"negative type code", Slp().Head().Group(1).Property(-1).Done(), 0, "unknown"},
      {"item name in the root", Slp().Head().Group(1).Property(6).U8(1).Done(), 0, "invalid"},
      {"two totals", Slp().Head().Group(2).Property(28).I32(39).Property(28).I32(39).U8(1).Done(),
       0, "duplication"},
      {"a count no file holds", Slp().Head().Group(std::numeric_limits<std::int32_t>::max()).Done(),
       0, kRead},
      {"a text longer than the file", Slp().Head().Group(1).Property(5).U8(200).Done(), 0, kRead},
      {"empty", Bytes(), 0, kRead},
  };
  for (const auto& c : cases) {
    TVorkLayout layout;
    // Stays as it is when nothing is thrown, which is what a null error in the table stands for.
    // An exception of a class not caught below fails the whole test.
    std::string got = "accepted";
    try {
      Read(layout, c.file, c.version);
    } catch (const EVorkTmplInvalidFormat& e) {
      got = kFormat;
      EXPECT_EQ(e.Message(), u"Неверный формат данных") << c.name;
    } catch (const EVorkStreamReadError&) {
      got = kRead;
    } catch (const EVorkTmplUnknownItem&) {
      got = "unknown";
    } catch (const EVorkTmplInvalidItem&) {
      got = "invalid";
    } catch (const EVorkTmplItemDuplication&) {
      got = "duplication";
    }
    EXPECT_EQ(got, c.error ? c.error : "accepted") << c.name;
  }
  // The offending value is set to 0.
  TVorkLayout layout;
  // Offset1 was read before the failure and keeps its 5, while the refused 100 does not stay in
  // Offset2.
  EXPECT_THROW(Read(layout, Slp().Head(5, 100, 1).Group(0).U8(1).Done()), EVorkTmplInvalidFormat);
  EXPECT_EQ(layout.Offset1, 5);
  EXPECT_EQ(layout.Offset2, 0);
}

TEST(VorkSlpTest, EveryProperPrefixOfAValidFileIsRefused) {
  TVorkLayout layout;
  layout.SetDefaultLayout();
  // The nested layout and its text make the cuts fall inside nested records and UTF-16 data too.
  layout.Add<TVorkLayout>(0, 40).Add<TVorkPropFixedText>().Text = u"Спасибо";
  const Bytes file = Write(layout);
  // Sizes run from 0 to one byte short of the file, so even losing only the final HideEmpty byte
  // must be an error.
  for (std::size_t size = 0; size < file.size(); ++size) {
    TVorkLayout back;
    EXPECT_THROW(Read(back, file.substr(0, size)), EVorkTmplError) << size;
  }
}

class VorkSlpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "slpXXXXXX";
    // mkdtemp needs the six trailing X's and replaces them in the string itself, so the name is
    // copied to dir_ only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary, destroyed at the end of this statement. The file is therefore
    // flushed and closed before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string dir_;
};

TEST_F(VorkSlpFileTest, LoadFromFilePrefixesEveryFailureAndKeepsItsClass) {
  TVorkLayout source;
  source.SetDefaultLayout();
  const Bytes file = Write(source);
  TVorkLayout layout;
  layout.LoadFromFile(Put("default.slp", file));
  EXPECT_EQ(Write(layout), file);

  const std::u16string prefix = u"Ошибка загрузки разметки документа:\r\n";
  try {
    // The version error raised deep in the stream reader must arrive as the same class, with only
    // its message extended. FAIL catches the case where nothing is thrown.
    layout.LoadFromFile(Put("v2.slp", Slp().Head(0, 41, 1, 0x00020000).Group(0).U8(1).Done()));
    FAIL();
  } catch (const EVorkTmplInvalidFormat& e) {
    EXPECT_EQ(e.Message(), prefix + u"Неверный формат данных");
  }
  try {
    layout.LoadFromFile(
        Put("dup.slp", Slp().Head().Group(2).Property(23).Property(23).U8(1).Done()));
    FAIL();
  } catch (const EVorkTmplItemDuplication& e) {
    EXPECT_EQ(e.Message(), prefix + u"Недопустимое дублирование реквизитов: Дата и время");
  }
  EXPECT_THROW(layout.LoadFromFile(Put("short.slp", file.substr(0, 100))), EVorkStreamReadError);
  try {
    layout.LoadFromFile(dir_ + "/missing.slp");
    FAIL();
  } catch (const fiscal::EOSError& e) {
    // rfind from position 0 tests whether the message starts with the prefix. The rest is the
    // system's own text, so it only has to be non-empty.
    EXPECT_EQ(e.Message().rfind(prefix, 0), 0u);
    EXPECT_GT(e.Message().size(), prefix.size());
  }
}

}  // namespace
}  // namespace vorkdocs
