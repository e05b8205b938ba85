/*
 * Reads the version data of the built add-in module and compares it with the expected numbers and
 * texts, then checks that bad requests raise and that a failed Load leaves the earlier data in
 * place. The module must be built first, since its path comes in through ADDIN_MODULE_PATH.
 */
#include "addin1c/zr_version_info.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace fiscal::addin1c {
namespace {

#include "addin1c/vorkel_fprt1c_texts.inc"

TEST(VersionInfoTest, TheAddInModuleCarriesItsVersionAndTexts) {
  const TZrVersionInfo info(ADDIN_MODULE_PATH);
  EXPECT_EQ(info.FileVersion(), 0x0001000700000065u);
  EXPECT_EQ(info.ProductVersion(), 0x0001000700000065u);
  EXPECT_EQ(info.FileType(), 2u);
  ASSERT_EQ(info.TranslationCount(), 1);
  const std::uint32_t russian = info.GetTranslation(0);
  // The high word is the language, 0419 for Russian, and the low word the code page, 04E3 hex or
  // 1251.
  EXPECT_EQ(russian, 0x041904E3u);
  EXPECT_EQ(info.GetStringValue(russian, "FileDescription"), kFileDescription);
  EXPECT_EQ(info.GetStringValue(russian, "ProductName"), kProductName);
  EXPECT_EQ(info.GetStringValue(russian, "FileVersion"), u"1.7.0.101");
  EXPECT_EQ(info.GetStringValue(russian, "OLESelfRegister"), u"") << "the module registers itself";
  EXPECT_FALSE(info.GetStringValue(russian, "LegalCopyright").empty());
}

TEST(VersionInfoTest, FailuresRaiseAndKeepWhatWasRead) {
  TZrVersionInfo info(ADDIN_MODULE_PATH);
  try {
    info.GetTranslation(1);
    ADD_FAILURE() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (1)");
  }
  EXPECT_THROW(info.GetTranslation(-1), EListError);
  EXPECT_THROW(info.GetStringValue(0x040904E4, "FileDescription"), EOSError);
  EXPECT_THROW(info.GetStringValue(0x041904E3, "NoSuchText"), EOSError);

  // The text file looks like version data but is no module, so it must fail like a program without
  // such data.
  test::TempDir dir{"version"};
  const std::string text = dir.String() + "/plain.txt";
  std::ofstream(text) << "FileVersion=9.9.9.9\n";
  struct Case {
    std::string file;
    int error;
  };
  // This test program holds no version data of its own.
  for (const Case& c : {Case{text, ENODATA}, Case{dir.String() + "/missing.so", ENOENT},
                        Case{"/proc/self/exe", ENODATA}, Case{"", ENODATA}}) {
    try {
      info.Load(c.file);
      ADD_FAILURE() << c.file << ": no error";
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), c.error) << c.file;
    }
  }
  // Four failed loads later, the numbers and texts still come from the module read at the start.
  EXPECT_EQ(info.ProductVersion(), 0x0001000700000065u) << "the data read before stays";
  EXPECT_EQ(info.GetStringValue(0x041904E3, "ProductName"), kProductName);
}

}  // namespace
}  // namespace fiscal::addin1c
