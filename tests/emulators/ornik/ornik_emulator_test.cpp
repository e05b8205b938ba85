// The register model on its own, with its clock moved by hand.

#include "emulators/ornik/ornik_emulator.h"

#include <gtest/gtest.h>

#include "tests/emulators/ornik/scenarios.h"

namespace ornik_emu {
namespace {

using test::Scenario;

// In the payload a 10 goes before every 10 and 03, so a bare 03 can only be the end of the frame.
// The check is the XOR of everything after the STX, stuffing and closing 03 included. For 41 42
// that is 41^42^03 = 00, so a zero check byte has to be accepted too.
TEST(OrnikFrameTest, FramesAreStuffedAndChecked) {
  struct Case {
    Bytes payload;
    Bytes frame;
  };
  const Case cases[] = {
      {{}, {0x02, 0x03, 0x03}},
      {{0x01, 0x03}, {0x02, 0x01, 0x10, 0x03, 0x03, 0x11}},
      {{0x10}, {0x02, 0x10, 0x10, 0x03, 0x03}},
      {{0x41, 0x42}, {0x02, 0x41, 0x42, 0x03, 0x00}},
      // STX and the other control bytes are not stuffed.
      {{0x02, 0x05, 0x15}, {0x02, 0x02, 0x05, 0x15, 0x03, 0x11}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameOf(c.payload), c.frame);
    FrameReceiver rx(100);
    rx.Start();
    FrameReceiver::Result last = FrameReceiver::Result::kMore;
    // Start() stands for the STX, so feeding begins with the byte after it. Only the result of the
    // last byte, the check, is kept.
    for (std::size_t i = 1; i < c.frame.size(); ++i) last = rx.Feed(c.frame[i]);
    EXPECT_EQ(last, FrameReceiver::Result::kComplete);
    EXPECT_TRUE(rx.CheckOk());
    EXPECT_EQ(rx.Payload(), c.payload);
  }
}

class OrnikScenarioTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(OrnikScenarioTest, RegisterAnswersStepByStep) {
  const Scenario& s = GetParam();
  OrnikEmulator emu(test::TestTable(), test::TestTimings());
  for (const auto& f : s.faults) emu.ScriptFault(f);
  Bytes sent;
  for (std::size_t i = 0; i < s.steps.size(); ++i) {
    const auto& step = s.steps[i];
    emu.Feed(step.send);
    sent.insert(sent.end(), step.send.begin(), step.send.end());
    // Just short of the time-out nothing has happened yet.
    if (step.wait.count() > 0) {
      // The wait is split at its last millisecond, so that an answer coming too early fails as
      // well as one coming too late: with a wait of 300 the output must be empty at 299 and
      // complete at 300. A step with a wait therefore cannot also expect an immediate reply to its
      // own bytes.
      emu.Elapse(step.wait - milliseconds{1});
      EXPECT_EQ(emu.TakeOutput(), Bytes{}) << "step " << i;
      emu.Elapse(milliseconds{1});
    }
    EXPECT_EQ(emu.TakeOutput(), step.expect) << "step " << i;
  }
  EXPECT_EQ(emu.Received(), sent);
  EXPECT_EQ(emu.Commands(), s.commands);
  EXPECT_EQ(emu.ExchangesEnded(), s.exchanges);
  EXPECT_TRUE(emu.Idle());
  EXPECT_EQ(emu.PendingFaults(), 0u);
  // Nothing more comes on its own.
  emu.Elapse(milliseconds{60000});
  EXPECT_EQ(emu.TakeOutput(), Bytes{});
}

INSTANTIATE_TEST_SUITE_P(Exchanges, OrnikScenarioTest, ::testing::ValuesIn(test::Scenarios()),
                         [](const auto& p) { return p.param.name; });

TEST(OrnikEmulatorTest, RecordsEveryFrameWithItsCheckAndRepeats) {
  OrnikEmulator emu(test::TestTable(), test::TestTimings());
  emu.ScriptFault(Fault::LostAck());
  emu.Feed(test::kEnqB);
  emu.Feed(test::kCommandFrameBadCheck);
  emu.Feed(test::kCommandFrame);
  emu.Feed(test::kCommandFrame);
  // The flags are the result of the check and whether the frame repeats one already taken. The
  // refused frame does not count as a first copy, so only the last one is a repeat, and the
  // command is still carried out once.
  const std::vector<ReceivedFrame> expected{
      {test::kCommand, false, false}, {test::kCommand, true, false}, {test::kCommand, true, true}};
  EXPECT_EQ(emu.Frames(), expected);
  EXPECT_EQ(emu.Commands(), std::vector<Bytes>{test::kCommand});
  // NAK for the bad frame, nothing for the lost ACK, ENQ after the repeat.
  EXPECT_EQ(emu.TakeOutput(), (Bytes{0x06, 0x15, 0x05}));
}

TEST(OrnikEmulatorTest, OverLongCommandIsDroppedUnanswered) {
  LineTimings t = test::TestTimings();
  // Five data bytes then meet a limit of four. The one byte of output is the ACK to the ENQ: the
  // long frame gets no NAK and is not recorded.
  t.maxCommand = 4;
  OrnikEmulator emu(test::TestTable(), t);
  emu.Feed({0x05, 0x02, 0x31, 0x32, 0x33, 0x34, 0x35, 0x03, 0x31});
  EXPECT_EQ(emu.TakeOutput(), test::kAckB);
  EXPECT_TRUE(emu.Frames().empty());
  // The register waits for the frame again and takes a good one.
  emu.Feed(test::kCommandFrame);
  EXPECT_EQ(emu.TakeOutput(), test::kAckB);
  EXPECT_EQ(emu.Commands(), std::vector<Bytes>{test::kCommand});
}

// Command 09 has no entry in TestTable(), which is when the default applies.
TEST(OrnikEmulatorTest, UnknownCommandGetsTheDefaultAnswer) {
  AnswerTable table = test::TestTable();
  table.defaultAnswer = Bytes{0x00};
  OrnikEmulator emu(table, test::TestTimings());
  emu.Feed({0x05, 0x02, 0x09, 0x03, 0x0A, 0x04});
  emu.Feed(test::kAckB);
  // ACK, ACK, ENQ, then the answer 00: 02 00 03 03.
  EXPECT_EQ(emu.TakeOutput(), (Bytes{0x06, 0x06, 0x05, 0x02, 0x00, 0x03, 0x03}));
}

// The deadline is the time still left, not a point on the clock: 3000 ms after the ENQ, 2000 ms
// once 1000 have passed, and none while the register is idle.
TEST(OrnikEmulatorTest, DeadlinesAreReported) {
  OrnikEmulator emu(test::TestTable(), test::TestTimings());
  EXPECT_EQ(emu.NextDeadline(), std::nullopt);
  emu.Feed(test::kEnqB);
  EXPECT_EQ(emu.NextDeadline(), test::TestTimings().stxWait);
  emu.Elapse(milliseconds{1000});
  EXPECT_EQ(emu.NextDeadline(), test::TestTimings().stxWait - milliseconds{1000});
}

}  // namespace
}  // namespace ornik_emu
