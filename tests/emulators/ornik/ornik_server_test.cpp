// The register served on a pseudo-terminal, driven through the slave side as
// a driver drives its serial port, with the wall clock running its time-outs.

#include "emulators/ornik/ornik_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/emulators/ornik/scenarios.h"
#include "tests/support/raw_port.h"

namespace ornik_emu {
namespace {

using test::Scenario;

// Only a bound against a hang, never a timing assertion.
constexpr int kGiveUpMs = fiscal::test::RawPort::kGiveUpMs;

using Port = fiscal::test::RawPort;

class OrnikServerScenarioTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(OrnikServerScenarioTest, RegisterAnswersOnTheLine) {
  const Scenario& s = GetParam();
  OrnikServer server(test::TestTable(), test::TestTimings());
  for (const auto& f : s.faults) server.ScriptFault(f);
  server.Start();
  Port port(server.SlavePath());
  ASSERT_TRUE(port.Ok());
  Bytes sent;
  for (std::size_t i = 0; i < s.steps.size(); ++i) {
    const auto& step = s.steps[i];
    ASSERT_TRUE(port.Write(step.send));
    sent.insert(sent.end(), step.send.begin(), step.send.end());
    if (step.expect.empty()) {
      // Nothing to read: let the register take the bytes before the next.
      ASSERT_TRUE(server.WaitForReceived(sent.size(), milliseconds{kGiveUpMs})) << "step " << i;
    } else {
      ASSERT_EQ(port.Read(step.expect.size()), step.expect) << "step " << i;
    }
  }
  ASSERT_TRUE(server.WaitForExchanges(s.exchanges, milliseconds{kGiveUpMs}));
  ASSERT_TRUE(server.WaitForReceived(sent.size(), milliseconds{kGiveUpMs}));
  EXPECT_EQ(server.Received(), sent);
  EXPECT_EQ(server.Commands(), s.commands);
}

// Steps that wait for a time-out without output can only be timed by the
// model's clock; those run in the model tests alone.
std::vector<Scenario> LineScenarios() {
  std::vector<Scenario> out = test::Scenarios();
  std::erase_if(out, [](const Scenario& s) { return s.NeedsModelClock(); });
  return out;
}

INSTANTIATE_TEST_SUITE_P(Line, OrnikServerScenarioTest, ::testing::ValuesIn(LineScenarios()),
                         [](const auto& p) { return p.param.name; });

// Bytes written in one go are taken apart the same way; after the exchange
// only the scripted idle bytes come, then nothing.
TEST(OrnikServerTest, NothingButScriptedBytesBetweenExchanges) {
  OrnikServer server(test::TestTable(), test::TestTimings());
  server.ScriptFault(Fault::IdleBytes({0x31}, milliseconds{50}));
  server.Start();
  Port port(server.SlavePath());
  ASSERT_TRUE(port.Ok());
  Bytes all = test::kEnqB;
  all.insert(all.end(), test::kCommandFrame.begin(), test::kCommandFrame.end());
  all.push_back(0x04);
  ASSERT_TRUE(port.Write(all));
  EXPECT_EQ(port.Read(3), (Bytes{0x06, 0x06, 0x05}));
  ASSERT_TRUE(port.Write(test::kAckB));
  EXPECT_EQ(port.Read(test::kAnswerFrame.size()), test::kAnswerFrame);
  ASSERT_TRUE(port.Write(test::kAckB));
  EXPECT_EQ(port.Read(2), (Bytes{0x04, 0x31}));
  EXPECT_EQ(port.Read(1, 200), Bytes{});
}

TEST(OrnikServerTest, StopsWhileWaitingAndRestarts) {
  OrnikServer server(test::TestTable(), test::TestTimings());
  server.Start();
  {
    Port port(server.SlavePath());
    ASSERT_TRUE(port.Ok());
    ASSERT_TRUE(port.Write(test::kEnqB));
    EXPECT_EQ(port.Read(1), test::kAckB);
  }
  server.Stop();
  EXPECT_FALSE(server.Running());
  server.Start();
  Port port(server.SlavePath());
  ASSERT_TRUE(port.Ok());
  // The register still waits for the frame of the exchange it acknowledged.
  ASSERT_TRUE(port.Write(test::kCommandFrame));
  EXPECT_EQ(port.Read(1), test::kAckB);
}

}  // namespace
}  // namespace ornik_emu
