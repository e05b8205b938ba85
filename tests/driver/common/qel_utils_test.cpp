// Money rounding, range checks, versions, the module folder and the message
// box of the driver's helpers.
#include "driver/common/qel_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "driver/common/qel_names.h"
#include "platform/ui/ui_services.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

TEST(RoundToStep, Cases) {
  struct Case {
    double value, step;
    int mode;
    double expected;
  };
  // clang-format off
  const Case cases[] = {
      {2.3445, 0.01, 0, 2.35},   // a fraction of 0.45 already rounds up
      {2.3440, 0.01, 0, 2.34},
      {2.3444, 0.01, 0, 2.34},   // 0.44 stays below the threshold
      {2.341, 0.01, 1, 2.35},    // mode 1 always away from zero
      {2.349, 0.01, 2, 2.34},    // other modes cut
      {-2.3445, 0.01, 0, -2.35},
      {-2.341, 0.01, 1, -2.35},
      {-2.349, 0.01, 2, -2.34},
      {2.3399995, 0.01, 1, 2.34},  // within 1e-6 of a multiple: that multiple
      {-2.3399995, 0.01, 1, -2.34},
      {5.0, 0.5, 1, 5.0},
      {7.3, 0.5, 0, 7.5},        // 14.6 steps: fraction 0.6
      {7.2, 0.5, 0, 7.0},        // 14.4 steps: fraction 0.4
      {0.0, 0.01, 1, 0.0},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_NEAR(RoundToStep(c.value, c.step, static_cast<std::uint8_t>(c.mode)), c.expected, 1e-9)
        << c.value << " step " << c.step << " mode " << c.mode;
}

TEST(RoundToStep, AStepThatCannotDivideGivesTheValueBack) {
  EXPECT_EQ(RoundToStep(2.345, 0.0, 0), 2.345);
  EXPECT_EQ(RoundToStep(2.345, -0.01, 1), 2.345);
}

TEST(CheckFloatValue, Cases) {
  struct Case {
    double value, minimum, maximum;
    int decimals;
    bool expected;
  };
  // clang-format off
  const Case cases[] = {
      {12.34, 0, 100, 2, true},
      {12.345, 0, 100, 2, false},
      {100.0009, 0, 100, 0, true},   // inside the tolerance on both tests
      {-0.0009, 0, 10, 0, true},
      {100.001, 0, 100, 3, false},   // above the maximum by more than the tolerance
      {-0.001, 0, 10, 3, false},
      {0.5, 0, 10, 0, false},
      {-1.5, -10, 10, 0, false},
      {-1.9995, -10, 10, 3, false},  // -1999.5 thousandths
      {-1.9999999, -10, 10, 2, true},
      {0.1 + 0.2, 0, 1, 1, true},    // binary noise is not a fraction
      {1.0, 0, 2, 400, false},      // no finite scaled value
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(CheckFloatValue(c.value, c.minimum, c.maximum, c.decimals), c.expected)
        << c.value << " [" << c.minimum << ", " << c.maximum << "] " << c.decimals;
  }
  EXPECT_FALSE(CheckFloatValue(9.9999, 0, 10, 3));
  EXPECT_TRUE(CheckFloatValue(9.9999, 0, 10, 4));
}

TEST(BoolsToMask, ElementIIsBitI) {
  EXPECT_EQ(BoolsToMask({}), 0);
  EXPECT_EQ(BoolsToMask({true}), 1);
  EXPECT_EQ(BoolsToMask({false, true, false, true}), 0b1010);
  std::vector<bool> all(40, true);
  EXPECT_EQ(BoolsToMask(all), -1);
}

TEST(Versions, SelfAndFileVersionAreTheBuildVersion) {
  AnsiString text = "unchanged";
  ASSERT_TRUE(GetSelfVersion(text));
  EXPECT_EQ(text, FISCAL_VERSION_TEXT);
  // This program links the helpers, so its file carries the stamp.
  EXPECT_EQ(GetFileVersionText("/proc/self/exe"), FISCAL_VERSION_TEXT);
}

TEST(Versions, AFileWithoutAVersionIsASilentAbort) {
  fiscal::test::TempDir dir("qel_version");
  const std::string file = (dir.Path() / "plain.bin").string();
  // The stamps are built at run time so that this program does not carry them.
  const auto stamp = [](const char* version) {
    std::string s = std::string("#FiscalFileVersion: ") + version + " $";
    s[0] = '$';
    return s;
  };
  {
    std::ofstream out(file, std::ios::binary);
    out << stamp("1.2.3") << stamp("x.1.2.3") << stamp("1.2.3.99999") << stamp("1.2.3.4.5");
  }
  EXPECT_THROW(GetFileVersionText(file), EAbort);
  EXPECT_THROW(GetFileVersionText((dir.Path() / "missing.bin").string()), EAbort);
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(65536 - 10, 'x') << stamp("5.0.12.345");  // across a block border
  }
  EXPECT_EQ(GetFileVersionText(file), "5.0.12.345");
}

TEST(ModulePath, TheFolderOfThisModule) {
  char exe[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  const std::string expected = std::filesystem::path(exe).parent_path().string() + "/";
  EXPECT_EQ(GetModulePath(), expected);
}

TEST(ComputerName, TheHostNameCutTo15) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  std::string expected(host);
  expected = expected.substr(0, expected.find('.')).substr(0, 15);
  EXPECT_EQ(GetComputerNameStr(), expected);
}

TEST(AppMessageBox, GoesThroughTheUiServicesWithTheTitle) {
  fiscal::ScriptedUiServices ui(u"Quillon");
  fiscal::ScopedUiServices scope(ui);
  ui.QueueButton(fiscal::mb::IDNO);
  const AnsiString text = fiscal::WideToAnsi(u"\u0422\u0435\u043A\u0441\u0442?");
  EXPECT_EQ(AppMessageBox(text, fiscal::mb::MB_YESNO | fiscal::mb::MB_ICONQUESTION),
            fiscal::mb::IDNO);
  EXPECT_EQ(AppMessageBox("second", fiscal::mb::MB_OKCANCEL | fiscal::mb::MB_DEFBUTTON2),
            fiscal::mb::IDCANCEL);  // queue empty: the default button
  const auto requests = ui.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].caption, u"Quillon");
  EXPECT_EQ(requests[0].text, u"\u0422\u0435\u043A\u0441\u0442?");
  EXPECT_EQ(requests[0].flags, fiscal::mb::MB_YESNO | fiscal::mb::MB_ICONQUESTION);
}

TEST(DisplayNames, PortsBaudRatesProtocols) {
  const char* baud[] = {"110",    "300",    "600",    "1200",   "2400",   "4800",
                        "7200",   "9600",   "12800",  "14400",  "19200",  "28800",
                        "38400",  "56000",  "57600",  "62500",  "76800",  "92160",
                        "115200", "128000", "230400", "256000", "460800", "921600"};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(BaudRateToStr(i), baud[i]) << i;
  EXPECT_EQ(BaudRateToStr(24), "");
  EXPECT_EQ(BaudRateToStr(-1), "");
  EXPECT_EQ(PortToStr(12), "COM 12");
  EXPECT_EQ(PortToStr(1), "COM 1");
  EXPECT_EQ(ProtocolToStr(4), "");
  EXPECT_EQ(ProtocolToStr(-1), "");
  EXPECT_EQ(fiscal::AnsiToWide(ProtocolToStr(0)), u"ОРНИК 1.X");
  EXPECT_EQ(fiscal::AnsiToWide(ProtocolToStr(1)), u"ОРНИК 2.X");
  EXPECT_EQ(fiscal::AnsiToWide(ProtocolToStr(2)), u"Велмора");
  EXPECT_EQ(fiscal::AnsiToWide(ProtocolToStr(3)), u"Штрих-М");
}

}  // namespace
}  // namespace quillon
