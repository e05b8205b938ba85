// A protocol class end to end: its payloads go through the server link, the
// low-level server object of this process and the ORNIK exchange thread to
// an emulated register on a pseudo-terminal, and the exchange log shows the
// password bytes masked.

#include <gtest/gtest.h>

#include <algorithm>

#include "driver/remote/local_server.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/driver/protocols/test_protocol.h"

namespace quillon {
namespace {

using test::Bytes;

// Takes a protocol object through the real server link and exchange thread to an emulated
// register, and checks three ends: the bag, the commands the register saw and the log file. SetUp
// scripts the register, starts it and opens the line before a test makes a host call. The members
// are built top down, so the environment variables and the emulator's terminal path exist before
// the link, and the device goes away before the link it points to.
class InternalLineTest : public ::testing::Test {
 protected:
  static constexpr int kCom = 21;

  void SetUp() override {
    // The emulator matches whole payloads, so the keys include the password bytes 27 06 that the
    // device adds.
    emulator_.SetAnswer({0x27, 0x06, 0x3F}, Bytes{0x55, 0x00, 0x07, 0x03});
    emulator_.SetAnswer({0x27, 0x06, 0x45}, Bytes{0x55, 0x00});
    emulator_.Start();
    test::OpenOrnikLine(link_, kCom);
    device_.AccessPassword = 2706;
  }

  fiscal::test::TempDir dir_{"internal_line"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  ornik_emu::OrnikServer emulator_;
  fiscal::test::ScopedEnv com_{"FISCAL_COM" + std::to_string(kCom), emulator_.SlavePath()};
  std::string logFile_ = (dir_.Path() / "log.txt").string();
  TLocalServer link_{test::InProcessServer(logFile_), test::NoEquipmentServer()};
  TProperty bag_;
  test::TTestProtocol device_{bag_, &link_};
  TInternal& host_ = device_;
};

TEST_F(InternalLineTest, AnOperationExchangesItsPayloadWithTheRegisterAndTheLogMasksThePassword) {
  host_.GetStatus();
  EXPECT_EQ(bag_.Operator, 7);
  EXPECT_EQ(bag_.LogicalNumber, 3);
  EXPECT_EQ(emulator_.Commands(), (std::vector<Bytes>{{0x27, 0x06, 0x3F}}));

  const auto lines = test::QelLogTexts(logFile_);
  const auto has = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  // The two password bytes appear as ** while the command byte 3F stays readable.
  EXPECT_TRUE(has("    ** ** 3F ")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has("    55 00 07 03 "));
  // The search covers every line, so the password must not show up in some other entry either.
  for (const std::string& line : lines) EXPECT_EQ(line.find("27 06"), std::string::npos) << line;
}

TEST_F(InternalLineTest, TheRawCommandRunsWithTheHostsTimeoutsWhichGoBackAfterwards) {
  // The defaults are read from the port before the command, since the command sets 3000 and 400
  // for its own exchange.
  const auto port = link_.GetPortConnect();
  const std::int32_t defaultEnq = port->PCENQTimeout();
  const std::int32_t defaultAck = port->PCACKTimeout();
  bag_.OutboundStream = "069";
  bag_.ENQTimeout = 3000;
  bag_.ACKTimeout = 400;
  host_.RunCommand();
  EXPECT_EQ(bag_.InboundStream, "085000");
  EXPECT_EQ(port->PCENQTimeout(), defaultEnq);
  EXPECT_EQ(port->PCACKTimeout(), defaultAck);
  EXPECT_EQ(emulator_.Commands(), (std::vector<Bytes>{{0x27, 0x06, 0x45}}));
}

TEST_F(InternalLineTest, AClosedPortIsReportedByTheServerObjectsResult) {
  // SetUp opened the port; closing it here leaves the link in place but makes the server object
  // refuse the exchange.
  link_.GetPortConnect()->SetPCConnected(false);
  EXPECT_EQ(DriverError([&] { host_.GetStatus(); }).Code, kResultDeviceNotEnabled);
  EXPECT_EQ(device_.ReplyLength, 0);
  EXPECT_TRUE(emulator_.Commands().empty());
}

}  // namespace
}  // namespace quillon
