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

}  // namespace
}  // namespace ornik_emu
