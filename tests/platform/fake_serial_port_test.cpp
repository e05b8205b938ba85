/*
 * Checks the in-memory port that other tests can put in place of a real one. Writes are recorded
 * and may trigger a responder, which queues input for later reads. Stalls, an XOFF hold, one-time
 * failures and interrupts are set up beforehand and change what the next calls do. Settings and
 * timeouts are kept for inspection.
 */
#include "platform/serial/fake_serial_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/sysutils/exceptions.h"

namespace fiscal {
namespace {

TEST(FakeSerialPortTest, RecordsEachWriteAndAnswersThroughTheResponder) {
  FakeSerialPort port;
  // Runs on each write but answers only the \x03 chunk, which is why no input is pending after the
  // first two writes.
  port.SetResponder([](FakeSerialPort& p, const std::string& chunk) {
    if (chunk == "\x03") p.PushInput("\x02reply");
  });
  EXPECT_EQ(port.Write("\x02", 1), 1u);
  EXPECT_EQ(port.Write("E1234", 5), 5u);
  EXPECT_EQ(port.PendingInput(), 0u);
  EXPECT_EQ(port.Write("\x03", 1), 1u);
  // Writes keeps the borders between chunks and Written joins them. The literal below is split so
  // that the E is not read as part of the hex escape.
  EXPECT_EQ(port.Writes(), (std::vector<std::string>{"\x02", "E1234", "\x03"}));
  // clang-format off
  EXPECT_EQ(port.Written(), "\x02" "E1234\x03");
  // clang-format on

  char buf[4];
  EXPECT_EQ(port.Read(buf, sizeof buf), 4u);
  EXPECT_EQ(std::string(buf, 4), "\x02rep");
  EXPECT_EQ(port.Read(buf, sizeof buf), 2u);  // what is left, at once
  EXPECT_EQ(port.Read(buf, sizeof buf), 0u);  // a time-out costs nothing
}

TEST(FakeSerialPortTest, StallsAndXoffHoldShortenWrites) {
  FakeSerialPort port;
  // Each number limits one write: the first takes 2 bytes, the second none, and the third is free
  // again.
  port.StallNextWrites({2, 0});
  EXPECT_EQ(port.Write("abcd", 4), 2u);
  EXPECT_EQ(port.Write("cd", 2), 0u);
  EXPECT_EQ(port.Write("cd", 2), 2u);
  // The write that took nothing leaves no entry.
  EXPECT_EQ(port.Writes(), (std::vector<std::string>{"ab", "cd"}));

  port.SetXoffHold(true);
  EXPECT_TRUE(port.Status().XoffHold);
  EXPECT_EQ(port.Write("x", 1), 0u);
  port.PushInput("zz");
  port.Purge();  // drops input and the hold, like the real port
  EXPECT_FALSE(port.Status().XoffHold);
  EXPECT_EQ(port.Status().InQueue, 0u);
  EXPECT_EQ(port.PurgeCount(), 1);
}

TEST(FakeSerialPortTest, InjectedFailureHitsOnlyTheNextCallOfThatOperation) {
  FakeSerialPort port;
  port.FailNext(FakeSerialPort::Op::Flush, EIO);
  // The failure waits for a Flush, so a Write in between succeeds.
  EXPECT_EQ(port.Write("a", 1), 1u);
  try {
    port.Flush();
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), EIO);
  }
  EXPECT_NO_THROW(port.Flush());
  // Two flushes were called, but the one that failed is not counted.
  EXPECT_EQ(port.FlushCount(), 1);

  port.FailNext(FakeSerialPort::Op::Write, 1);
  EXPECT_THROW(port.Write("b", 1), EOSError);
  EXPECT_EQ(port.Written(), "a");
}

TEST(FakeSerialPortTest, RecordsSettingsAndEveryTimeoutCall) {
  FakeSerialPort port;
  CommSettings s;
  s.BaudRate = 115200;
  s.OutX = true;
  port.SetSettings(s);
  port.SetTimeouts({0, 50, 0, 50, 0});
  port.SetTimeouts({1000, 50, 1000, 50, 1000});
  EXPECT_EQ(port.GetSettings(), s);
  EXPECT_EQ(port.SetSettingsCount(), 1);
  EXPECT_EQ(port.TimeoutCalls(),
            (std::vector<CommTimeouts>{{0, 50, 0, 50, 0}, {1000, 50, 1000, 50, 1000}}));
  EXPECT_EQ(port.GetTimeouts(), (CommTimeouts{1000, 50, 1000, 50, 1000}));
}

TEST(FakeSerialPortTest, InterruptDuringReadReturnsNothingUntilCleared) {
  FakeSerialPort port;
  port.PushInput("data");
  port.SetReadHook([&port] {
    // The join makes sure the interrupt is set before the hook returns to the read.
    std::thread([&port] { port.Interrupt(); }).join();  // as from another thread
  });
  char buf[4];
  // Nothing is returned though four bytes are waiting, and the write below is stopped by the same
  // interrupt, which lasts until it is cleared.
  EXPECT_EQ(port.Read(buf, sizeof buf), 0u);
  EXPECT_EQ(port.Write("x", 1), 0u);
  // The hook has to go first, or the next read would interrupt itself again.
  port.SetReadHook(nullptr);
  port.ClearInterrupt();
  // The interrupted read did not consume the input.
  EXPECT_EQ(port.Read(buf, sizeof buf), 4u);
}

}  // namespace
}  // namespace fiscal
