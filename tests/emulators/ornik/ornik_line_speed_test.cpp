// The register served on a pseudo-terminal with a line speed of its own.

#include <gtest/gtest.h>
#include <termios.h>

#include "emulators/ornik/ornik_server.h"
#include "tests/emulators/ornik/scenarios.h"
#include "tests/support/raw_port.h"

namespace ornik_emu {
namespace {

using Port = fiscal::test::RawPort;

// With a line speed the register hears only a port set to it; bytes at
// another speed are lost and get no answer.
TEST(OrnikServerTest, ALineSpeedHearsOnlyAPortSetToIt) {
  OrnikServer server(test::TestTable(), test::TestTimings());
  server.SetLineSpeed(115200);
  server.Start();
  Port port(server.SlavePath());
  ASSERT_TRUE(port.Ok());
  ASSERT_TRUE(port.SetSpeed(B9600));
  ASSERT_TRUE(port.Write(test::kEnqB));
  EXPECT_EQ(port.Read(1, 300), Bytes{}) << "nothing within the bound";
  EXPECT_TRUE(server.Received().empty());
  ASSERT_TRUE(port.SetSpeed(B115200));
  ASSERT_TRUE(port.Write(test::kEnqB));
  EXPECT_EQ(port.Read(1), test::kAckB);
  EXPECT_EQ(server.Received(), test::kEnqB);
}

// A speed set while a command is answered counts from the next exchange on:
// the answer's half is still heard at the old speed.
TEST(OrnikServerTest, ASpeedSetDuringAnExchangeCountsFromTheNextOne) {
  OrnikServer* self = nullptr;
  AnswerTable table;
  table.handler = [&self](const Bytes&) -> std::optional<Bytes> {
    self->SetLineSpeedAfterExchange(115200);
    return test::kAnswer;
  };
  OrnikServer server(std::move(table), test::TestTimings());
  self = &server;
  server.Start();
  Port port(server.SlavePath());
  ASSERT_TRUE(port.Ok());
  ASSERT_TRUE(port.SetSpeed(B9600));
  for (const test::Step& step : test::Concat({test::kCommandHalf, test::kAnswerHalf})) {
    ASSERT_TRUE(port.Write(step.send));
    EXPECT_EQ(port.Read(step.expect.size()), step.expect);
  }
  ASSERT_TRUE(port.Write(test::kEnqB));
  EXPECT_EQ(port.Read(1, 300), Bytes{}) << "nothing within the bound";
  ASSERT_TRUE(port.SetSpeed(B115200));
  ASSERT_TRUE(port.Write(test::kEnqB));
  EXPECT_EQ(port.Read(1), test::kAckB);
}

}  // namespace
}  // namespace ornik_emu
