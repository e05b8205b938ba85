// The emulator served on a pseudo-terminal, driven through the slave side as
// a driver would drive its serial port.

#include "emulators/shtrih/shtrih_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "tests/emulators/shtrih/scenarios.h"
#include "tests/support/raw_port.h"

namespace shtrih_emu {
namespace {

using test::Hex;
using test::ShowHex;

// Only a bound against a hang, never a timing assertion.
constexpr int kGiveUpMs = fiscal::test::RawPort::kGiveUpMs;

using Port = fiscal::test::RawPort;

class ShtrihLineTest : public ::testing::TestWithParam<test::Scenario> {
 protected:
  void SetUp() override {
    server_.Start();
    port_ = std::make_unique<Port>(server_.SlavePath());
    ASSERT_TRUE(port_->Ok());
  }
  ShtrihServer server_{test::StandardTable()};
  std::unique_ptr<Port> port_;
};

TEST_P(ShtrihLineTest, ExactBytesThroughThePty) {
  const test::Scenario& s = GetParam();
  server_.ScriptFault(s.fault);
  Bytes all;
  for (std::size_t i = 0; i < s.steps.size(); ++i) {
    const Bytes host = Hex(s.steps[i].host);
    const Bytes expected = Hex(s.steps[i].reply);
    all.insert(all.end(), host.begin(), host.end());
    port_->Write(host);
    EXPECT_EQ(ShowHex(port_->Read(expected.size())), ShowHex(expected)) << "step " << i;
  }
  // A last command: a byte the register sent too many shows up here, ahead
  // of the ACK and the answer.
  const Bytes last = Hex(test::kCommand10);
  port_->Write(last);
  all.insert(all.end(), last.begin(), last.end());
  EXPECT_EQ(ShowHex(port_->Read(6)), test::Cat("06", test::kAnswer10));
  ASSERT_TRUE(server_.WaitForReceived(all.size(), std::chrono::milliseconds(kGiveUpMs)));
  EXPECT_EQ(server_.Received(), all);
  std::vector<Bytes> expected;
  for (const auto& c : s.commands) expected.push_back(Hex(c));
  expected.push_back(Hex("10 1E 00 00 00"));
  EXPECT_EQ(server_.Commands(), expected);
}

INSTANTIATE_TEST_SUITE_P(ShtrihExchanges, ShtrihLineTest, ::testing::ValuesIn(test::Scenarios()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ShtrihServerTest, CommandInPiecesAndRepliesRecorded) {
  ShtrihServer server(test::StandardTable());
  server.Start();
  Port port(server.SlavePath());
  ASSERT_TRUE(port.Ok());
  // As a driver may write it: STX, the length byte, the data, the check.
  const Bytes frame = Hex(test::kCommand11);
  port.Write(Bytes(frame.begin(), frame.begin() + 1));
  port.Write(Bytes(frame.begin() + 1, frame.begin() + 2));
  port.Write(Bytes(frame.begin() + 2, frame.end() - 1));
  port.Write(Bytes(frame.end() - 1, frame.end()));
  EXPECT_EQ(ShowHex(port.Read(7)), test::Cat("06", test::kAnswer11));
  port.Write({kAck});
  ASSERT_TRUE(server.WaitForAnswerReplies(1, std::chrono::milliseconds(kGiveUpMs)));
  EXPECT_EQ(server.AnswerReplies(), Bytes{kAck});
  ASSERT_TRUE(server.WaitForCommands(1, std::chrono::milliseconds(kGiveUpMs)));
  EXPECT_EQ(server.Frames().at(0), (ReceivedFrame{Hex("11 1E 00 00 00"), true, true}));
}

// With a line speed the register hears only a port set to it; bytes at
// another speed are lost and get no answer.
TEST(ShtrihServerTest, ALineSpeedHearsOnlyAPortSetToIt) {
  ShtrihServer server(test::StandardTable());
  server.SetLineSpeed(4800);
  server.Start();
  Port port(server.SlavePath());
  ASSERT_TRUE(port.Ok());
  ASSERT_TRUE(port.SetSpeed(B115200));
  ASSERT_TRUE(port.Write({kEnq}));
  EXPECT_EQ(port.Read(1, 300), Bytes{}) << "nothing within the bound";
  EXPECT_TRUE(server.Received().empty());
  ASSERT_TRUE(port.SetSpeed(B4800));
  ASSERT_TRUE(port.Write({kEnq}));
  EXPECT_EQ(port.Read(1), Bytes{kNak});
  EXPECT_EQ(server.Received(), Bytes{kEnq});
}

TEST(ShtrihServerTest, FrameCutOffByHostSilenceIsDropped) {
  ShtrihServer server(test::StandardTable(),
                      LineTimings{.byteWait = std::chrono::milliseconds(20)});
  server.Start();
  Port port(server.SlavePath());
  ASSERT_TRUE(port.Ok());
  port.Write(Hex("02 05 11"));
  ASSERT_TRUE(server.WaitForReceived(3, std::chrono::milliseconds(kGiveUpMs)));
  // Well past the register's wait between bytes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  port.Write({kEnq});
  EXPECT_EQ(ShowHex(port.Read(1)), "15");
  EXPECT_EQ(server.With([](ShtrihEmulator& emu) { return emu.CutFrames(); }), 1u);
}

TEST(ShtrihServerTest, StopsWhileIdleAndWithoutStart) {
  ShtrihServer idle;
  idle.Start();
  EXPECT_TRUE(idle.Running());
  idle.Stop();
  EXPECT_FALSE(idle.Running());
  ShtrihServer neverStarted;
  EXPECT_FALSE(neverStarted.SlavePath().empty());
}

}  // namespace
}  // namespace shtrih_emu
