/*
 * Builds the table of scripted exchanges, with the answers and time-outs they count on.
 * Scenarios() joins short lists of steps, pairs of host bytes and the exact reply, into named
 * cases that also carry the faults to script first and the commands and ended exchanges to find
 * afterwards. A runner sets up a register with TestTable() and TestTimings(), scripts the faults
 * and then plays the steps in order, because a reply depends on the state left by the steps before
 * it.
 */
#pragma once
// Whole exchanges as the host would run them against the register, step by
// step, shared by the model tests and the pseudo-terminal tests. All frames
// are written out by hand:
//   command 01 03: 02 01 10 03 03 11   (check 01^10^03^03 = 11)
//   answer  10 41: 02 10 10 41 03 42   (check 10^10^41^03 = 42)
//   command 07:    02 07 03 04         (no answer in the table)

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "emulators/ornik/ornik_emulator.h"

namespace ornik_emu::test {

using std::chrono::milliseconds;

inline const Bytes kEnqB{0x05}, kAckB{0x06}, kNakB{0x15}, kEotB{0x04}, kNone{};
inline const Bytes kCommand{0x01, 0x03};
inline const Bytes kCommandFrame{0x02, 0x01, 0x10, 0x03, 0x03, 0x11};
inline const Bytes kCommandFrameBadCheck{0x02, 0x01, 0x10, 0x03, 0x03, 0x12};
inline const Bytes kAnswer{0x10, 0x41};
inline const Bytes kAnswerFrame{0x02, 0x10, 0x10, 0x41, 0x03, 0x42};
// BD is the right check 42 with all its bits turned over, which is what Fault::BadChecks is
// expected to send.
inline const Bytes kAnswerFrameBadCheck{0x02, 0x10, 0x10, 0x41, 0x03, 0xBD};
inline const Bytes kSilentCommand{0x07};
inline const Bytes kSilentCommandFrame{0x02, 0x07, 0x03, 0x04};

// The answer 10 41 blown up to 61 payload bytes with 59 blanks; the check is
// 10^10^41^20^03 = 62 (59 blanks XOR to one).
inline Bytes OverLongAnswerFrame() {
  Bytes f{0x02, 0x10, 0x10, 0x41};
  // The number of blanks must stay odd for the check below to hold: with an even number they would
  // cancel out and the check would be 42.
  f.insert(f.end(), 59, 0x20);
  f.push_back(0x03);
  f.push_back(0x62);
  return f;
}

inline AnswerTable TestTable() {
  AnswerTable t;
  t.answers[kCommand] = kAnswer;
  // The entry is there but holds no answer: the register acknowledges the frame, then stays silent
  // after the host's EOT.
  t.answers[kSilentCommand] = std::nullopt;
  return t;
}

// Short enough for tests through a pseudo-terminal, long enough that the
// test's host is always faster than them.
inline LineTimings TestTimings() {
  LineTimings t;
  t.stxWait = milliseconds{3000};
  t.byteWait = milliseconds{400};
  t.eotWait = milliseconds{3000};
  t.enqAckWait = milliseconds{300};
  t.frameAckWait = milliseconds{300};
  // Both limits count the first sending. An unanswered ENQ goes out at once, at 300 and at 600 ms,
  // and at 900 ms the register gives up with EOT. An answer goes out four times, and the next NAK
  // brings the EOT.
  t.enqSends = 3;
  t.answerSends = 4;
  return t;
}

// The host sends `send`; after `wait` more the register has answered
// exactly `expect`.
struct Step {
  Bytes send;
  Bytes expect;
  milliseconds wait{0};
};

struct Scenario {
  // Becomes part of the test's name in the suites that use the table, so it must be unique and
  // made of letters, digits or underscores.
  std::string name;
  std::vector<Fault> faults;
  std::vector<Step> steps;
  std::vector<Bytes> commands;  // the commands the register took
  // Exchanges that come to nothing count too: an ENQ met with silence and closed by EOT is one,
  // and so is a frame that never came. An ENQ refused with NAK ends nothing, so NakRun stays at 1.
  std::size_t exchanges = 1;    // exchanges ended at the close

  // Through a pseudo-terminal only what the register says can be waited
  // for: a step that waits for a time-out without output needs the model.
  bool NeedsModelClock() const {
    // CutFrameIsDroppedAndTheNextTaken gives true, because nothing on the line shows when its 400
    // ms are over. EnqUnansweredIsRepeatedThenGivenUp gives false although it waits, since each of
    // its time-outs produces a byte to read.
    for (const auto& s : steps)
      if (s.wait.count() > 0 && s.expect.empty()) return true;
    return false;
  }
};

// GoogleTest finds this through the namespace of Scenario, so it has to stay in the same one.
// Without it a failure would print the raw bytes of the object.
inline void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

inline std::vector<Step> Concat(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// These lists copy the constants above when they are initialised, so they must stay below them.
inline const std::vector<Step> kCommandHalf{{kEnqB, kAckB}, {kCommandFrame, kAckB}};
// The roles are now turned round: after the host's EOT the register asks with ENQ, sends its frame
// once the host agrees, and closes with its own EOT.
inline const std::vector<Step> kAnswerHalf{{kEotB, kEnqB}, {kAckB, kAnswerFrame}, {kAckB, kEotB}};

inline std::vector<Scenario> Scenarios() {
  // Waits for the register's time-outs are taken from here, so a changed time-out moves the steps
  // with it. Only the idle bytes bring a delay of their own, 200 ms.
  const LineTimings t = TestTimings();
  // A scripted fault is used up by one exchange, and the next fault waits for the next exchange:
  // in FaultsTakenOnePerExchange the NAK falls on the first, the collision on the second, and the
  // third runs undisturbed. Where the host has to send a command again in a new exchange, as after
  // SilentAnswer, the command is listed twice. A frame repeated within one exchange, as after
  // LostAck, is listed once.
  return {
      {"WholeExchange", {}, Concat({kCommandHalf, kAnswerHalf}), {kCommand}},
      {"CommandWithoutAnswer",
       {},
       {{kEnqB, kAckB}, {kSilentCommandFrame, kAckB}, {kEotB, kNone}},
       {kSilentCommand}},
      {"BadCheckFromHostIsRefused",
       {},
       Concat(
           {{{kEnqB, kAckB}, {kCommandFrameBadCheck, kNakB}, {kCommandFrame, kAckB}}, kAnswerHalf}),
       {kCommand}},
      {"Silence",
       {Fault::Silence()},
       Concat({{{kEnqB, kNone}, {kEnqB, kNone}, {kEotB, kNone}}, kCommandHalf, kAnswerHalf}),
       {kCommand},
       2},
      {"NakRun",
       {Fault::Naks(2)},
       Concat({{{kEnqB, kNakB}, {kEnqB, kNakB}}, kCommandHalf, kAnswerHalf}),
       {kCommand}},
      {"EnqCollisions",
       {Fault::Collisions(2)},
       Concat({{{kEnqB, kEnqB}, {kEnqB, kEnqB}}, kCommandHalf, kAnswerHalf}),
       {kCommand}},
      {"LostAckThenRepeatedFrame",
       {Fault::LostAck()},
       {{kEnqB, kAckB},
        {kCommandFrame, kNone},
        {kCommandFrame, kEnqB},
        {kAckB, kAnswerFrame},
        {kAckB, kEotB}},
       {kCommand}},
      {"LostAckWithoutAnswer",
       {Fault::LostAck()},
       {{kEnqB, kAckB}, {kSilentCommandFrame, kNone}, {kSilentCommandFrame, kAckB}, {kEotB, kNone}},
       {kSilentCommand}},
      {"BadChecks",
       {Fault::BadChecks(2)},
       Concat({kCommandHalf,
               {{kEotB, kEnqB},
                {kAckB, kAnswerFrameBadCheck},
                {kNakB, kAnswerFrameBadCheck},
                {kNakB, kAnswerFrame},
                {kAckB, kEotB}}}),
       {kCommand}},
      {"RepeatedAnswer",
       {Fault::RepeatedAnswer()},
       Concat({kCommandHalf,
               {{kEotB, kEnqB}, {kAckB, kAnswerFrame}, {kAckB, kAnswerFrame}, {kAckB, kEotB}}}),
       {kCommand}},
      {"GarbageAfterAck",
       {Fault::GarbageAfterAck({0x55, 0xAA, 0x04})},
       Concat({kCommandHalf, {{kEotB, kEnqB}, {kAckB, kAnswerFrame}, {kAckB, {0x55, 0xAA, 0x04}}}}),
       {kCommand}},
      {"OverLongAnswerSentAgainAfterSilence",
       {Fault::OverLong()},
       Concat({kCommandHalf,
               {{kEotB, kEnqB},
                {kAckB, OverLongAnswerFrame()},
                {kNone, kAnswerFrame, t.frameAckWait},
                {kAckB, kEotB}}}),
       {kCommand}},
      {"IdleBytesAfterTheExchange",
       {Fault::IdleBytes({0x06, 0x30}, milliseconds{200})},
       Concat({kCommandHalf, kAnswerHalf, {{kNone, {0x06, 0x30}, milliseconds{200}}}}),
       {kCommand}},
      {"SilentAnswer",
       {Fault::SilentAnswer()},
       Concat({kCommandHalf, {{kEotB, kNone}}, kCommandHalf, kAnswerHalf}),
       {kCommand, kCommand},
       2},
      {"FaultsTakenOnePerExchange",
       {Fault::Naks(1), Fault::Collisions(1)},
       Concat({{{kEnqB, kNakB}},
               kCommandHalf,
               kAnswerHalf,
               {{kEnqB, kEnqB}},
               kCommandHalf,
               kAnswerHalf,
               kCommandHalf,
               kAnswerHalf}),
       {kCommand, kCommand, kCommand},
       3},
      // The register's own time-outs.
      {"EnqUnansweredIsRepeatedThenGivenUp",
       {},
       Concat({kCommandHalf,
               {{kEotB, kEnqB},
                {kNone, kEnqB, t.enqAckWait},
                {kNone, kEnqB, t.enqAckWait},
                {kNone, kEotB, t.enqAckWait}},
               kCommandHalf,
               kAnswerHalf}),
       {kCommand, kCommand},
       2},
      {"AnswerRefusedUntilTheLimit",
       {},
       Concat({kCommandHalf,
               {{kEotB, kEnqB},
                {kAckB, kAnswerFrame},
                {kNakB, kAnswerFrame},
                {kNone, kAnswerFrame, t.frameAckWait},
                {kNakB, kAnswerFrame},
                {kNakB, kEotB}}}),
       {kCommand}},
      {"MissingEotStartsTheAnswer",
       {},
       {{kEnqB, kAckB},
        {kCommandFrame, kAckB},
        {kNone, kEnqB, t.eotWait},
        {kAckB, kAnswerFrame},
        {kAckB, kEotB}},
       {kCommand}},
      {"MissingFrameEndsTheExchange",
       {},
       Concat({{{kEnqB, kAckB}, {kNone, kNone, t.stxWait}}, kCommandHalf, kAnswerHalf}),
       {kCommand},
       2},
      {"CutFrameIsDroppedAndTheNextTaken",
       {},
       Concat({{{kEnqB, kAckB}, {{0x02, 0x01, 0x10}, kNone, t.byteWait}, {kCommandFrame, kAckB}},
               kAnswerHalf}),
       {kCommand}},
  };
}

}  // namespace ornik_emu::test
