#include "platform/serial/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace fiscal {
namespace {

using namespace std::chrono_literals;

// An emulator answering a driver that stopped reading must still be stoppable.
TEST(PseudoTerminalTest, WakeEndsAWriteThatWaitsForRoom) {
  PseudoTerminal pty;
  const std::string flood(4 << 20, 'x');  // far more than the line buffers hold
  auto fut = std::async(std::launch::async, [&] { return pty.Write(flood.data(), flood.size()); });
  EXPECT_EQ(fut.wait_for(100ms), std::future_status::timeout);
  pty.Wake();
  if (fut.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "write did not end";
    std::abort();
  }
  EXPECT_FALSE(fut.get());
  // The wake is still there for the owner's loop.
  char c;
  EXPECT_EQ(pty.Read(&c, 1, -1ms), 0u);
}

TEST(PseudoTerminalTest, ReadTimesOutWithNothing) {
  PseudoTerminal pty;
  char c;
  EXPECT_EQ(pty.Read(&c, 1, 20ms), 0u);
}

}  // namespace
}  // namespace fiscal
