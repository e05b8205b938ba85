// The register served on a pseudo-terminal, driven through the slave side as
// a driver drives its serial port, with the wall clock running its time-outs.

#include "emulators/ornik/ornik_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/emulators/ornik/scenarios.h"

namespace ornik_emu {
namespace {

using test::Scenario;

// Only a bound against a hang, never a timing assertion.
constexpr int kGiveUpMs = 10000;

class Port {
 public:
  explicit Port(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd_, TCSANOW, &tio);
  }
  ~Port() {
    if (fd_ >= 0) ::close(fd_);
  }
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  bool Ok() const { return fd_ >= 0; }

  bool Write(const Bytes& bytes) {
    return bytes.empty() || ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Reads exactly n bytes, or what came before the give-up bound.
  Bytes Read(std::size_t n, int giveUpMs = kGiveUpMs) {
    Bytes out;
    while (out.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, giveUpMs) <= 0) break;
      std::uint8_t buf[256];
      const ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }

 private:
  int fd_;
};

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
