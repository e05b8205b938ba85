/*
 * Checks how a port name yields its COM number and which ports the serial port list takes in. The
 * fixture builds a small device tree in a temporary folder and maps COM numbers to paths through
 * FISCAL_COM variables; GetSerialPortList gets that tree as its root and appends to the caller's
 * vector. The list test looks for given names and compares sizes between two calls, so it does not
 * depend on how many entries one call adds.
 */
#include "service/zr_serial_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace fiscal::service {
namespace {

// The prefix matches in either case. The last row ends in a non-ASCII digit, which a Unicode digit
// test would wrongly accept.
TEST(ComNumberTest, OnlyComFollowedByADecimalNumber) {
  // clang-format off
  const std::pair<const char16_t*, std::optional<int>> cases[] = {
      {u"COM3", 3}, {u"COM10", 10}, {u"com7", 7}, {u"CoM12", 12}, {u"COMX", std::nullopt},
      {u"COM", std::nullopt}, {u"COM1a", std::nullopt}, {u"LPT1", std::nullopt}, {u"COM٣", std::nullopt}};
  // clang-format on
  for (const auto& [name, number] : cases) EXPECT_EQ(ComNumberOf(name), number) << WideToUtf8(name);
}

class PortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two ttyS devices: one with a UART (type 4), one without (type 0).
    for (const auto& [name, type] : {std::pair{"ttyS6", "0"}, std::pair{"ttyS7", "4"}}) {
      std::filesystem::create_directories(sys_.Path() / name);
      // The temporary stream closes at the end of the statement, so the file is complete before a
      // test reads it.
      std::ofstream(sys_.Path() / name / "type") << type << "\n";
    }
  }
  std::vector<std::u16string> Texts(const std::vector<TPortItem>& items) const {
    std::vector<std::u16string> out;
    for (const auto& i : items) out.push_back(i.Text);
    return out;
  }

  test::TempDir sys_{"tty"};
  test::TempDir config_{"cfg"};
  // Has to follow config_, whose path it takes.
  test::ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.String()};
  test::ScopedEnv mapped_{"FISCAL_COM41", "/tmp/fiscal-port-41"};
  test::ScopedEnv noUart_{"FISCAL_COM42", "/dev/ttyS6"};
  test::ScopedEnv uart_{"FISCAL_COM43", "/dev/ttyS7"};
};

TEST_F(PortListTest, MappedPortsAreListedWithTheirNumbersAndEachCallAppends) {
  std::vector<TPortItem> items{{u"keep", std::nullopt}};
  GetSerialPortList(items, sys_.String());
  const auto texts = Texts(items);
  EXPECT_EQ(texts.front(), u"keep");
  auto find = [&](const char16_t* t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  EXPECT_TRUE(find(u"COM41"));
  EXPECT_TRUE(find(u"COM43"));
  EXPECT_FALSE(find(u"COM42"));
  for (const auto& i : items) {
    if (i.Text == u"COM41") {
      EXPECT_EQ(i.Number, 41);
    }
  }

  // Leaves out "keep". If the first call adds 2 entries, the size goes from 3 to 1 + 2 * 2 = 5, so
  // duplicates are kept.
  const std::size_t once = items.size() - 1;
  GetSerialPortList(items, sys_.String());
  EXPECT_EQ(items.size(), 1 + 2 * once);
  const auto twice = Texts(items);
  EXPECT_EQ(std::count(twice.begin(), twice.end(), u"COM41"), 2);
}

}  // namespace
}  // namespace fiscal::service
