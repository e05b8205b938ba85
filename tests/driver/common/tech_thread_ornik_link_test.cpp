// The ORNIK line state machine, driven by bytes and counted ticks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/common/tech_thread_ornik.h"

namespace quillon {
namespace {

using S = TOrnikLinkState;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, DLE = 0x10,
                       NAK = 0x15;

// Builds into a buffer of the largest size and cuts it to the returned length. A payload that does
// not fit gives length 0 and so an empty result.
Bytes Frame(const Bytes& payload) {
  std::array<std::uint8_t, kOrnikFrameMax> f{};
  const std::size_t n = BuildOrnikFrame(payload, f);
  return Bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
}

// Takes the place of the port and the clock: sleeps are noted, not slept, so long waits cost no
// time. Count compares whole sends, so a control byte inside a frame is not counted.
struct Recorder final : IOrnikLinkOutput {
  std::vector<Bytes> sent;
  std::vector<int> sleeps;
  void Send(std::span<const std::uint8_t> b) override { sent.emplace_back(b.begin(), b.end()); }
  void Sleep(int ms) override { sleeps.push_back(ms); }
  int Count(const Bytes& what) const {
    int n = 0;
    for (const auto& s : sent) n += s == what;
    return n;
  }
};

TEST(TechOrnikFrameTest, StuffingAndCheckByte) {
  struct Case {
    Bytes payload;
    Bytes frame;
  };
  // The check byte is the XOR of all bytes after STX up to and including ETX, stuffing included:
  // for 01 03 it is 01 ^ 10 ^ 03 ^ 03 = 11 hex. Only ETX and DLE get a DLE in front; STX, EOT and
  // ENQ go as they are.
  const Case cases[] = {
      {{0x01, 0x03}, {STX, 0x01, DLE, 0x03, ETX, 0x11}},
      {{}, {STX, ETX, 0x03}},
      {{0x10}, {STX, DLE, 0x10, ETX, 0x03}},
      {{0x41, 0x42}, {STX, 0x41, 0x42, ETX, 0x41 ^ 0x42 ^ ETX}},
      {{0x02, 0x04, 0x05}, {STX, 0x02, 0x04, 0x05, ETX, 0x02 ^ 0x04 ^ 0x05 ^ ETX}},
  };
  for (const auto& c : cases) EXPECT_EQ(Frame(c.payload), c.frame);
}

TEST(TechOrnikFrameTest, FrameLimitIsThreeHundredBytes) {
  std::array<std::uint8_t, kOrnikFrameMax> f{};
  // Each DLE takes two bytes, and STX, ETX and the check byte add three: 2 * 148 + 3 = 299 fits,
  // while 149 would need 301 and gives 0. Plain bytes reach the limit exactly with 297 + 3 = 300.
  EXPECT_EQ(BuildOrnikFrame(Bytes(148, DLE), f), 299u);
  EXPECT_EQ(BuildOrnikFrame(Bytes(149, DLE), f), 0u);
  EXPECT_EQ(BuildOrnikFrame(Bytes(297, 0x41), f), 300u);
  EXPECT_EQ(BuildOrnikFrame(Bytes(298, 0x41), f), 0u);
}

// A link with helpers that walk it to each state the way a register would.
class TechOrnikLinkTest : public ::testing::Test {
 protected:
  const Bytes payload_{0x30, 0x10, 0x31};
  Recorder out_;
  TOrnikLink link_{out_};

  // Times are in milliseconds and a tick stands for 20 of them, so the default ack wait of 500 is
  // 25 ticks and the enq time-out of 10000 is 500.
  void Start(bool waitResponse = true, int ack = 500, int enqTimeout = 10000, int enqCount = 10) {
    const Bytes f = Frame(payload_);
    link_.Start(f, waitResponse, ack, enqTimeout, enqCount);
  }
  void Feed(const Bytes& b) { link_.Receive(b); }
  void Feed(std::uint8_t b) { link_.Receive(Bytes{b}); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) link_.Tick();
  }
  Bytes LastSent() const { return out_.sent.empty() ? Bytes{} : out_.sent.back(); }
  // The first ACK answers our ENQ and brings out the frame; the second answers the frame and
  // brings out the closing EOT.
  void ToAwaitEnq() {
    Start(true);
    Feed(ACK);
    Feed(ACK);
    ASSERT_EQ(link_.State(), S::olsAwaitEnq);
  }
  // The register now asks to send, and the link agrees with an ACK.
  void ToAwaitStx() {
    ToAwaitEnq();
    Feed(ENQ);
    ASSERT_EQ(link_.State(), S::olsAwaitStx);
  }
  void ToAwaitEot(const Bytes& answer = {0x55}) {
    ToAwaitStx();
    Feed(Frame(answer));
    ASSERT_EQ(link_.State(), S::olsAwaitEot);
  }
};

TEST_F(TechOrnikLinkTest, CommandWithAnswerExactBytes) {
  Start(true);
  Feed(ACK);
  Feed(ACK);
  Feed(ENQ);
  Feed(Frame({0x01, 0x03, 0x10, 0x7F}));
  Feed(EOT);
  // In order: our ENQ, the command frame, the EOT that ends it, the ACK to the register's ENQ and
  // the ACK to its answer. The register's final EOT gets no reply.
  const std::vector<Bytes> expected = {
      {ENQ},
      {STX, 0x30, DLE, 0x10, 0x31, ETX, 0x30 ^ DLE ^ 0x10 ^ 0x31 ^ ETX},
      {EOT},
      {ACK},
      {ACK}};
  EXPECT_EQ(out_.sent, expected);
  EXPECT_EQ(link_.State(), S::olsDone);
  EXPECT_EQ(Bytes(link_.Answer().begin(), link_.Answer().end()), (Bytes{0x01, 0x03, 0x10, 0x7F}));
}

TEST_F(TechOrnikLinkTest, StuffedEtxIsDataAndOnlyAPlainEtxEndsTheFrame) {
  ToAwaitStx();
  // The ETX after DLE is data, so the frame is still open. The DLE is dropped from the answer but
  // still counts in the check byte.
  Feed(Bytes{STX, 0x01, DLE, ETX, 0x02});
  EXPECT_EQ(link_.State(), S::olsReceiving);
  Feed(Bytes{ETX, 0x01 ^ DLE ^ ETX ^ 0x02 ^ ETX});
  EXPECT_EQ(link_.State(), S::olsAwaitEot);
  EXPECT_EQ(Bytes(link_.Answer().begin(), link_.Answer().end()), (Bytes{0x01, ETX, 0x02}));
}

TEST_F(TechOrnikLinkTest, WithoutWaitResponseEotEndsTheExchange) {
  Start(false);
  Feed(ACK);
  Feed(ACK);
  EXPECT_EQ(LastSent(), Bytes{EOT});
  EXPECT_EQ(link_.State(), S::olsDone);
  EXPECT_TRUE(link_.Answer().empty());
}

TEST_F(TechOrnikLinkTest, SilentRegisterGetsTenEnqThenEot) {
  Start();
  int ticks = 0;
  while (!link_.Finished() && ticks < 10000) {
    link_.Tick();
    ++ticks;
  }
  // Start sends the first ENQ, nine time-outs repeat it, and the tenth time-out sends EOT instead.
  EXPECT_EQ(ticks, 250);  // 10 waits of 25 ticks
  EXPECT_EQ(out_.Count({ENQ}), 10);
  EXPECT_EQ(LastSent(), Bytes{EOT});
  EXPECT_EQ(link_.State(), S::olsCommandFailed);
}

TEST_F(TechOrnikLinkTest, AckTimeoutBelowOneTickRepeatsEnqEveryTick) {
  // 19 ms is less than one tick, so each tick is already a time-out: one ENQ from Start, two
  // repeats, and the third tick gives up because the count is 3.
  Start(true, 19, 10000, 3);
  Ticks(1);
  EXPECT_EQ(out_.Count({ENQ}), 2);
  Ticks(1);
  EXPECT_EQ(out_.Count({ENQ}), 3);
  Ticks(1);
  EXPECT_EQ(LastSent(), Bytes{EOT});
}

TEST_F(TechOrnikLinkTest, EveryByteRestartsTheSilenceCount) {
  Start();
  Ticks(24);
  Feed(0x77);  // stray: ENQ again, counters restart
  EXPECT_EQ(link_.Ticks(), 0);
  // Counted from the stray byte: 24 ticks are still too few, and the next one makes 25 and brings
  // the third ENQ.
  Ticks(24);
  EXPECT_EQ(out_.Count({ENQ}), 2);
  Ticks(1);
  EXPECT_EQ(out_.Count({ENQ}), 3);
}

TEST_F(TechOrnikLinkTest, NakFromBusyRegisterSleepsAndGivesUpAtFifty) {
  Start();
  // Each NAK is followed by a 300 ms sleep and another ENQ, so 49 of them make 50 with the first.
  // These repeats do not use up the limit of 10 for silence. The fiftieth NAK still sleeps, then
  // ends with EOT.
  for (int i = 0; i < 49; ++i) Feed(NAK);
  EXPECT_EQ(link_.State(), S::olsEnqSent);
  EXPECT_EQ(out_.Count({ENQ}), 50);
  Feed(NAK);
  EXPECT_EQ(link_.State(), S::olsCommandFailed);
  EXPECT_EQ(LastSent(), Bytes{EOT});
  EXPECT_EQ(out_.sleeps, std::vector<int>(50, 300));
}

TEST_F(TechOrnikLinkTest, EnqCollisionSleepsAndGivesUpAtThirty) {
  Start();
  // An ENQ in reply to ours means both sides want to send. The link backs off for 100 ms each time
  // and has a limit of its own, 30.
  for (int i = 0; i < 29; ++i) Feed(ENQ);
  EXPECT_EQ(link_.State(), S::olsEnqSent);
  Feed(ENQ);
  EXPECT_EQ(link_.State(), S::olsCommandFailed);
  EXPECT_EQ(LastSent(), Bytes{EOT});
  EXPECT_EQ(out_.sleeps, std::vector<int>(30, 100));
}

TEST_F(TechOrnikLinkTest, StrayBytesBeforeAckGiveUpAtOneHundred) {
  Start();
  // Each stray byte brings one more ENQ, so 99 of them make 100 with the first; the next byte ends
  // the attempt.
  Feed(Bytes(99, 0x41));
  EXPECT_EQ(link_.State(), S::olsEnqSent);
  EXPECT_EQ(out_.Count({ENQ}), 100);
  Feed(0x41);
  EXPECT_EQ(link_.State(), S::olsCommandFailed);
  EXPECT_EQ(LastSent(), Bytes{EOT});
}

TEST_F(TechOrnikLinkTest, FrameIsSentAtMostTenTimes) {
  const Bytes frame = Frame(payload_);
  // NAKs and time-outs count alike.
  Start();
  Feed(ACK);
  // One send after the ACK, five after NAKs and four after time-outs make ten; the next time-out
  // finds the limit used up.
  for (int i = 0; i < 5; ++i) Feed(NAK);
  for (int i = 0; i < 4; ++i) Ticks(25);
  EXPECT_EQ(link_.State(), S::olsFrameSent);
  EXPECT_EQ(out_.Count(frame), 10);
  Ticks(25);
  EXPECT_EQ(link_.State(), S::olsCommandFailed);
  EXPECT_EQ(out_.Count(frame), 10);
  EXPECT_EQ(LastSent(), Bytes{EOT});
}

TEST_F(TechOrnikLinkTest, EnqAfterARepeatedFrameMeansItsAckWasLost) {
  Start();
  Feed(ACK);
  Feed(ENQ);  // first try: just send the frame again
  EXPECT_EQ(LastSent(), Frame(payload_));
  EXPECT_EQ(link_.State(), S::olsFrameSent);
  Feed(ENQ);  // now the register is answering
  EXPECT_EQ(LastSent(), Bytes{ACK});
  EXPECT_EQ(link_.State(), S::olsAwaitStx);
}

TEST_F(TechOrnikLinkTest, AnswerWaitsEnqTimeoutInTicks) {
  ToAwaitEnq();
  // Drops the exchange under way so that the next one starts with a shorter answer wait: 1000 ms
  // is 50 ticks.
  link_.Reset();
  out_.sent.clear();
  Start(true, 500, 1000, 10);
  Feed(ACK);
  Feed(ACK);
  Ticks(49);
  EXPECT_EQ(link_.State(), S::olsAwaitEnq);
  Ticks(1);
  EXPECT_EQ(link_.State(), S::olsAnswerFailed);
  EXPECT_EQ(LastSent(), Bytes{EOT});  // the EOT after the command; none at giving up
}

TEST_F(TechOrnikLinkTest, StrayBytesAwaitingTheRegistersEnq) {
  ToAwaitEnq();
  // Stray bytes are only counted here, with no reply, and the hundredth gives up. No tick passes,
  // so the time-out plays no part.
  Feed(Bytes(99, 0x41));
  EXPECT_EQ(link_.State(), S::olsAwaitEnq);
  Feed(0x41);
  EXPECT_EQ(link_.State(), S::olsAnswerFailed);
}

TEST_F(TechOrnikLinkTest, NoStxAfterOurAckFailsAfterHundredTicks) {
  ToAwaitStx();
  // The limit of 100 ticks is fixed; it follows neither the ack wait of 25 ticks nor the enq
  // time-out of 500 given to Start.
  Ticks(99);
  EXPECT_EQ(link_.State(), S::olsAwaitStx);
  Ticks(1);
  EXPECT_EQ(link_.State(), S::olsAnswerFailed);
}

TEST_F(TechOrnikLinkTest, RepeatedEnqIsAnsweredEveryThirdTime) {
  ToAwaitStx();
  const auto acks = out_.Count({ACK});
  // The register's first ENQ has been answered by the helper. Two more are let pass and the third
  // gets a new ACK, in case the earlier one was lost.
  Feed(ENQ);
  Feed(ENQ);
  EXPECT_EQ(out_.Count({ACK}), acks);
  Feed(ENQ);
  EXPECT_EQ(out_.Count({ACK}), acks + 1);
  EXPECT_EQ(link_.State(), S::olsAwaitStx);
}

TEST_F(TechOrnikLinkTest, EleventhDamagedFrameFails) {
  ToAwaitStx();
  Bytes bad = Frame({0x01, 0x02});
  // Spoils the check byte only, so the frame is complete and fails just on the comparison.
  bad.back() ^= 0xFF;
  for (int i = 0; i < 10; ++i) {
    Feed(bad);
    ASSERT_EQ(LastSent(), Bytes{NAK});
    ASSERT_EQ(link_.State(), S::olsAwaitStx) << i;
  }
  // The eleventh is still answered with NAK, but the link no longer waits for a repeat.
  Feed(bad);
  EXPECT_EQ(LastSent(), Bytes{NAK});
  EXPECT_EQ(link_.State(), S::olsAnswerFailed);
}

TEST_F(TechOrnikLinkTest, DamagedFrameThenGoodOneSucceeds) {
  ToAwaitStx();
  Bytes bad = Frame({0x01});
  bad.back() ^= 0x01;
  Feed(bad);
  Feed(Frame({0x09, 0x08}));
  Feed(EOT);
  EXPECT_EQ(link_.State(), S::olsDone);
  // Nothing of the damaged frame's data is left in the answer.
  EXPECT_EQ(Bytes(link_.Answer().begin(), link_.Answer().end()), (Bytes{0x09, 0x08}));
}

TEST_F(TechOrnikLinkTest, AnswerOfSixtyBytesFitsSixtyOneIsDamaged) {
  ToAwaitStx();
  Feed(Frame(Bytes(60, 0x41)));
  EXPECT_EQ(link_.State(), S::olsAwaitEot);
  EXPECT_EQ(link_.Answer().size(), 60u);

  // Starts a new exchange straight from olsAwaitEot, without Reset.
  ToAwaitStx();
  const auto sent = out_.sent.size();
  Feed(Bytes(1, STX));
  // The sixty-first byte ends the frame at once, without waiting for ETX or the check byte.
  Feed(Bytes(61, 0x41));
  EXPECT_EQ(link_.State(), S::olsAwaitStx);
  EXPECT_EQ(out_.sent.size(), sent);  // no NAK: the register repeats on its own
}

TEST_F(TechOrnikLinkTest, SilenceInsideTheAnswerFrame) {
  ToAwaitStx();
  Feed(Bytes{STX, 0x41});
  Ticks(24);
  EXPECT_EQ(link_.State(), S::olsReceiving);
  Ticks(1);
  EXPECT_EQ(link_.State(), S::olsAwaitStx);
  // The same 25-tick limit applies between ETX and the check byte: a frame without its check byte
  // is dropped as well.
  Feed(Bytes{STX, 0x41, ETX});
  Ticks(25);
  EXPECT_EQ(link_.State(), S::olsAwaitStx);
}

TEST_F(TechOrnikLinkTest, NoEotAfterTheAnswerStillSucceeds) {
  ToAwaitEot({0x42});
  Ticks(24);
  EXPECT_EQ(link_.State(), S::olsAwaitEot);
  // The answer has been checked and acknowledged by now, so a missing EOT costs only the wait of
  // 25 ticks.
  Ticks(1);
  EXPECT_EQ(link_.State(), S::olsDone);
  EXPECT_EQ(link_.Answer().size(), 1u);
}

TEST_F(TechOrnikLinkTest, RepeatedAnswerOverwritesTheFirst) {
  ToAwaitEot({0x42, 0x43, 0x44});
  // The repeat is shorter than the first answer, so any byte left over from the first would show.
  Feed(Frame({0x45}));
  Feed(EOT);
  EXPECT_EQ(link_.State(), S::olsDone);
  EXPECT_EQ(Bytes(link_.Answer().begin(), link_.Answer().end()), Bytes{0x45});
}

TEST_F(TechOrnikLinkTest, StrayBytesAfterTheAnswerThenQuietLineIsDone) {
  ToAwaitEot({0x42});
  Feed(0x99);
  EXPECT_EQ(link_.State(), S::olsGarbage);
  // With the one before, 51 stray bytes, below the limit of 100. Ten silent ticks then lead to
  // olsQuiet, and a hundred more to olsDone with the answer kept.
  Feed(Bytes(50, 0x99));
  Ticks(9);
  EXPECT_EQ(link_.State(), S::olsGarbage);
  Ticks(1);
  EXPECT_EQ(link_.State(), S::olsQuiet);
  Ticks(99);
  EXPECT_EQ(link_.State(), S::olsQuiet);
  Ticks(1);
  EXPECT_EQ(link_.State(), S::olsDone);
  EXPECT_EQ(Bytes(link_.Answer().begin(), link_.Answer().end()), Bytes{0x42});
}

TEST_F(TechOrnikLinkTest, HundredStrayBytesAfterTheAnswerAwaitARepeat) {
  ToAwaitEot({0x42});
  Feed(0x99);  // enters the stray-byte state, not counted
  Feed(Bytes(99, 0x99));
  EXPECT_EQ(link_.State(), S::olsGarbage);
  Feed(0x99);
  EXPECT_EQ(link_.State(), S::olsAwaitStx);
}

TEST_F(TechOrnikLinkTest, AfterTheQuietPauseStxRepeatsOtherBytesAwaitOne) {
  ToAwaitEot({0x42});
  Feed(0x99);
  Ticks(10);
  ASSERT_EQ(link_.State(), S::olsQuiet);
  Feed(Frame({0x43}));
  EXPECT_EQ(link_.State(), S::olsAwaitEot);
  EXPECT_EQ(Bytes(link_.Answer().begin(), link_.Answer().end()), Bytes{0x43});

  // The repeated frame has brought the link back to olsAwaitEot, so the same way leads to olsQuiet
  // again; this time the byte after the pause is not STX.
  Feed(0x99);
  Ticks(10);
  Feed(0x98);
  EXPECT_EQ(link_.State(), S::olsAwaitStx);
}

TEST_F(TechOrnikLinkTest, BytesWhileIdleMarkTheLine) {
  Feed(Bytes{0x41, 0x42});
  EXPECT_TRUE(out_.sent.empty());
  // Nothing is sent in reply, but the state shows that the line was not silent, and it stays so
  // until Reset.
  EXPECT_EQ(link_.State(), S::olsCommandFailed);
  link_.Reset();
  EXPECT_EQ(link_.State(), S::olsIdle);
}

TEST_F(TechOrnikLinkTest, FinalStatesIgnoreBytesAndTicks) {
  Start(false);
  Feed(ACK);
  Feed(ACK);
  const auto sent = out_.sent.size();
  // Bytes that would each bring a reply or a new state during an exchange; after olsDone they must
  // change nothing.
  Feed(Bytes{ENQ, STX, NAK});
  Ticks(1000);
  EXPECT_EQ(link_.State(), S::olsDone);
  EXPECT_EQ(out_.sent.size(), sent);
}

}  // namespace
}  // namespace quillon
