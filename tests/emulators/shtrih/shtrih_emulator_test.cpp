// The register model fed directly: exact bytes of whole exchanges and of
// each scripted fault, the frame helpers, and the time-out inside a frame.

#include "emulators/shtrih/shtrih_emulator.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/emulators/shtrih/scenarios.h"

namespace shtrih_emu {
namespace {

using test::Hex;
using test::ShowHex;

TEST(ShtrihFrameTest, CheckIsXorOfLengthAndData) {
  EXPECT_EQ(ShowHex(FrameOf(Hex("11 1E 00 00 00"))), "02 05 11 1E 00 00 00 0A");
  EXPECT_EQ(ShowHex(FrameOf(Bytes{})), "02 00 00");
  // The length byte is FF, and an odd number of ones XORs to 01, so the check is FF^01 = FE. The
  // three bytes added to the data are STX, length and check. One data byte more could not be
  // written in the single length byte.
  const Bytes longest(kMaxData, 0x01);  // 255 ones XOR FF
  const Bytes frame = FrameOf(longest);
  ASSERT_EQ(frame.size(), kMaxData + 3);
  EXPECT_EQ(frame[1], 0xFF);
  EXPECT_EQ(frame.back(), 0xFE);
  EXPECT_THROW(FrameOf(Bytes(kMaxData + 1, 0)), std::invalid_argument);
}

class ShtrihScenarioTest : public ::testing::TestWithParam<test::Scenario> {};

TEST_P(ShtrihScenarioTest, ExactBytes) {
  const test::Scenario& s = GetParam();
  ShtrihEmulator emu(test::StandardTable());
  // Scenarios without a fault pass a default Fault, which must change nothing.
  emu.ScriptFault(s.fault);
  Bytes all;
  for (std::size_t i = 0; i < s.steps.size(); ++i) {
    const Bytes host = Hex(s.steps[i].host);
    all.insert(all.end(), host.begin(), host.end());
    emu.Feed(host);
    EXPECT_EQ(ShowHex(emu.TakeOutput()), ShowHex(Hex(s.steps[i].reply))) << "step " << i;
  }
  EXPECT_EQ(emu.Received(), all);
  std::vector<std::string> commands;
  for (const auto& c : emu.Commands()) commands.push_back(ShowHex(c));
  std::vector<std::string> expected;
  // The table writes commands without blanks, so they go through Hex and back to get the spacing
  // of ShowHex: 111E000000 becomes 11 1E 00 00 00.
  for (const auto& c : s.commands) expected.push_back(ShowHex(Hex(c)));
  EXPECT_EQ(commands, expected);
  // A scenario has to end with its answer acknowledged or with none given, or this fails.
  EXPECT_FALSE(emu.HeldAnswer().has_value());
}

// The model must not depend on how the bytes are cut up. Output is gathered over the whole step,
// since only the sum of the replies is fixed.
TEST_P(ShtrihScenarioTest, SameBytesFedOneAtATime) {
  const test::Scenario& s = GetParam();
  ShtrihEmulator emu(test::StandardTable());
  emu.ScriptFault(s.fault);
  for (const auto& step : s.steps) {
    Bytes out;
    for (std::uint8_t b : Hex(step.host)) {
      emu.Feed({b});
      const Bytes got = emu.TakeOutput();
      out.insert(out.end(), got.begin(), got.end());
    }
    EXPECT_EQ(ShowHex(out), ShowHex(Hex(step.reply)));
  }
}

INSTANTIATE_TEST_SUITE_P(ShtrihExchanges, ShtrihScenarioTest,
                         ::testing::ValuesIn(test::Scenarios()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ShtrihEmulatorTest, RecordsFramesAndRepliesToAnswers) {
  ShtrihEmulator emu(test::StandardTable());
  emu.ScriptFault(Fault::WithheldAcks(1));
  emu.Feed(Hex("02 05 11 1E 00 00 00 0B"));  // wrong check
  emu.Feed(Hex(test::kCommand11));           // withheld
  emu.Feed(Hex(test::kCommand11));           // taken
  // The 15 refuses the answer without bringing it back; the 05 fetches it again and the 06 takes
  // it.
  emu.Feed(Hex("15 05 06"));
  const Bytes data = Hex("11 1E 00 00 00");
  // The third frame counts as a repeat although the second got no ACK, because the second had
  // arrived with a good check. The first had not, so the second is no repeat.
  EXPECT_EQ(emu.Frames(), (std::vector<ReceivedFrame>{
                              {data, false, false}, {data, true, false}, {data, true, true}}));
  // NAK to the answer, then ACK to the answer sent again after the ENQ.
  EXPECT_EQ(ShowHex(emu.AnswerReplies()), "15 06");
  // The 05 in the three frames is their length byte and is not counted as an ENQ.
  EXPECT_EQ(emu.EnqsReceived(), 1u);
}

TEST(ShtrihEmulatorTest, HostSilentInsideFrameDropsIt) {
  ShtrihEmulator emu(test::StandardTable(), LineTimings{.byteWait = milliseconds(50)});
  EXPECT_FALSE(emu.NextDeadline().has_value());
  emu.Feed(Hex("02 05 11"));
  EXPECT_EQ(emu.NextDeadline(), milliseconds(50));
  emu.Elapse(milliseconds(49));
  emu.Feed(Hex("1E"));  // still inside: the wait starts again
  // By now 98 ms have passed since the frame began, but only 49 since its last byte, so it is
  // still open. The next millisecond reaches the limit of 50 and drops it.
  emu.Elapse(milliseconds(49));
  EXPECT_EQ(emu.CutFrames(), 0u);
  emu.Elapse(milliseconds(1));
  EXPECT_EQ(emu.CutFrames(), 1u);
  EXPECT_FALSE(emu.NextDeadline().has_value());
  // Back to waiting: ENQ is a session request again, not a data byte.
  emu.Feed(Hex("05"));
  EXPECT_EQ(ShowHex(emu.TakeOutput()), "15");
  emu.Feed(Hex(test::kCommand11));
  EXPECT_EQ(ShowHex(emu.TakeOutput()), test::Cat("06", test::kAnswer11));
  // The cut frame leaves no record here; it shows in CutFrames() alone.
  EXPECT_TRUE(emu.Frames().size() == 1 && emu.Frames()[0].checkOk);
}

TEST(ShtrihEmulatorTest, DefaultAnswerAndEmptyCommand) {
  AnswerTable table;
  table.defaultAnswer = Hex("00 37");
  ShtrihEmulator emu(table);
  emu.Feed(Hex("02 00 00"));  // no data bytes at all
  EXPECT_EQ(ShowHex(emu.TakeOutput()), "06 02 02 00 37 35");
  // A frame of length 0 is still a command: it is listed as one empty entry and gets the default
  // answer.
  EXPECT_EQ(emu.Commands(), std::vector<Bytes>{Bytes{}});
}

TEST(ShtrihEmulatorTest, LongestCommandTaken) {
  ShtrihEmulator emu;
  emu.SetDefaultAnswer(Bytes(kMaxData, 0xAA));
  Bytes frame = FrameOf(Bytes(kMaxData, 0x55));
  emu.Feed(frame);
  const Bytes out = emu.TakeOutput();
  // One ACK, then the answer's frame of 255 data bytes and three more: 259 in all.
  ASSERT_EQ(out.size(), 1 + kMaxData + 3);
  EXPECT_EQ(out[0], kAck);
  EXPECT_EQ(Bytes(out.begin() + 1, out.end()), FrameOf(Bytes(kMaxData, 0xAA)));
  EXPECT_EQ(emu.Commands().at(0), Bytes(kMaxData, 0x55));
}

TEST(ShtrihEmulatorTest, AnswersThatDoNotFitAreRefused) {
  const Bytes tooLong(kMaxData + 1, 0);
  AnswerTable table;
  table.answers[Hex("11")] = tooLong;
  // The braces matter: with round brackets the line would declare a new emulator called table,
  // built without any answers, and nothing would be thrown.
  EXPECT_THROW(ShtrihEmulator{table}, std::invalid_argument);
  ShtrihEmulator emu;
  EXPECT_THROW(emu.SetAnswer(Hex("11"), tooLong), std::invalid_argument);
  EXPECT_THROW(emu.SetDefaultAnswer(tooLong), std::invalid_argument);
  // An answer of 256 bytes is refused when it is set or scripted, before any command could ask for
  // it.
  EXPECT_THROW(emu.ScriptFault(Fault::HeldAnswer(tooLong)), std::invalid_argument);
}

TEST(ShtrihEmulatorTest, FaultCountsAddUp) {
  ShtrihEmulator emu;
  emu.ScriptFault(Fault::Silence(1));
  emu.ScriptFault(Fault::Silence(1));
  emu.ScriptFault(Fault::EnqGarbage(Hex("AA BB")));
  // The two silences add up and swallow the first two ENQs, the third gets the garbage once, and
  // the fourth gets the normal 15.
  emu.Feed(Hex("05 05 05 05"));
  EXPECT_EQ(ShowHex(emu.TakeOutput()), "AA BB 15");
}

}  // namespace
}  // namespace shtrih_emu
