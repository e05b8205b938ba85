// The register model fed with bytes: exact replies, faults and dialogues.

#include "emulators/vorkel/vorkel_emulator.h"

#include <gtest/gtest.h>

#include "tests/emulators/vorkel/wire.h"

namespace vorkel_emu {
namespace {

using std::chrono::milliseconds;
using test::Show;
using test::Wire;

// Requests with the password "5829"; check values summed by hand over the
// bytes between STX and the check value.
const Bytes kRequestE = Wire("<STX>E5829<0>1D<ETX>");  // 45+35+38+32+39 = 11D
// The frame has room for two check digits, so the sum 122 goes out as its low byte, 22.
const Bytes kRequestJ = Wire("<STX>J5829<0>22<ETX>");  // 4A+D8 = 122
const Bytes kRequest6 = Wire("<STX>65829<0>0E<ETX>");  // 36+D8 = 10E
// Replies with status 0000, printer 00 and no data: letter + 10 * '0'.
const Bytes kReplyE = Wire("<STX>E<0>0000<0>0000<0>00<0>25<ETX>");  // 45+1E0 = 225
const Bytes kReplyJ = Wire("<STX>J<0>0000<0>0000<0>00<0>2A<ETX>");  // 4A+1E0 = 22A
const Bytes kReply6 = Wire("<STX>6<0>0000<0>0000<0>00<0>16<ETX>");  // 36+1E0 = 216

// Feeds the bytes and then drains what the register has queued, so a later call does not see
// earlier output. An unfinished frame or an open text stream stays in the emulator between calls.
Bytes Answer(VorkelEmulator& emu, const Bytes& in) {
  emu.Feed(in);
  return emu.TakeBytes();
}

// The raw bytes are compared as well as the parsed fields, so a recorded request has to keep its
// STX, check digits and ETX.
TEST(VorkelEmulatorTest, AnswersIdentificationWithExactFrame) {
  VorkelEmulator emu;
  EXPECT_EQ(Show(Answer(emu, kRequestE)), Show(kReplyE));
  ASSERT_EQ(emu.Requests().size(), 1u);
  const Request& r = emu.Requests()[0];
  EXPECT_EQ(r.letter, 'E');
  EXPECT_EQ(r.password, (std::array<std::uint8_t, 4>{'5', '8', '2', '9'}));
  EXPECT_TRUE(r.data.empty());
  EXPECT_TRUE(r.checkOk);
  EXPECT_EQ(r.raw, kRequestE);
}

// The data follows the last 0x00 directly and has no terminator of its own: the tail 129A is data
// 12 and then check value 9A.
TEST(VorkelEmulatorTest, ConfiguredReplyCarriesStatusPrinterAndData) {
  VorkelEmulator emu;
  emu.SetReply('H', Reply{.status = 0x0111, .error = 0, .printer = 0x48, .data = {'1', '2'}});
  // 'H' + data "AB": 48+D8+41+42 = 1A3.
  const Bytes reply = Answer(emu, Wire("<STX>H5829<0>ABA3<ETX>"));
  // 48 + 30+31+31+31 + 30*4 + 34+38 + 31+32 = 39A
  EXPECT_EQ(Show(reply), Show(Wire("<STX>H<0>0111<0>0000<0>48<0>129A<ETX>")));
  // Data begins after the 0x00 that closes the password and ends before the check digits, so ABA3
  // yields AB.
  EXPECT_EQ(emu.Requests().at(0).data, Wire("AB"));
}

// What a handler returns is framed like a fixed reply. 'A' as the first data byte picks '2', so
// the frame equals that of the test above; another first byte would bring '9' and a different
// check value.
TEST(VorkelEmulatorTest, HandlerComputesReplyFromRequest) {
  VorkelEmulator emu;
  emu.SetHandler('H', [](const Request& r) {
    return Reply{.status = 0x0111,
                 .printer = 0x48,
                 .data = {'1', r.data.at(0) == 'A' ? std::uint8_t{'2'} : std::uint8_t{'9'}}};
  });
  EXPECT_EQ(Show(Answer(emu, Wire("<STX>H5829<0>ABA3<ETX>"))),
            Show(Wire("<STX>H<0>0111<0>0000<0>48<0>129A<ETX>")));
}

// A refusal still echoes the letter, even an unknown one. In the unknown-letter case the check
// value is right (71+D8 = 149), so the letter alone causes error 29; 0E is likewise right for the
// password "1111", which leaves the password as the cause.
TEST(VorkelEmulatorTest, RefusedRequestsGetErrorCodeAndNoData) {
  struct Case {
    const char* name;
    bool checkPassword;
    Bytes request;
    Bytes reply;
  };
  // clang-format off
  const Case cases[] = {
      // Check value 1E where 1D is right: error 30 = 001E. 45+1E0+1+15 = 23B.
      {"bad check value", false, Wire("<STX>E5829<0>1E<ETX>"),
       Wire("<STX>E<0>0000<0>001E<0>00<0>3B<ETX>")},
      {"check value not hex", false, Wire("<STX>E5829<0>1X<ETX>"),
       Wire("<STX>E<0>0000<0>001E<0>00<0>3B<ETX>")},
      // Too short to hold a password: 45+1E0+1+15 = 23B.
      {"frame too short", false, Wire("<STX>E12<ETX>"), Wire("<STX>E<0>0000<0>001E<0>00<0>3B<ETX>")},
      // 'q' is no command: error 29 = 001D. 71+1E0+1+14 = 266.
      {"unknown letter", false, Wire("<STX>q5829<0>49<ETX>"),
       Wire("<STX>q<0>0000<0>001D<0>00<0>66<ETX>")},
      // "1111": 4A+31*4 = 10E. Error 18 = 0012: 4A+1E0+1+2 = 22D.
      {"wrong password", true, Wire("<STX>J1111<0>0E<ETX>"),
       Wire("<STX>J<0>0000<0>0012<0>00<0>2D<ETX>")},
      {"right password", true, kRequestJ, kReplyJ},
      {"password not checked", false, Wire("<STX>J1111<0>0E<ETX>"), kReplyJ},
  };
  // clang-format on
  for (const auto& c : cases) {
    VorkelEmulator emu;
    // With data configured, a refusal that let it through would show: the wrong-password reply
    // must go from its last 0x00 straight to the check value 2D.
    emu.SetReply('J', Reply{.data = {'9', '9'}});
    // Accepted cases expect a reply without data. With 99 still configured theirs would add 39+39
    // to 22A and end in 999C.
    if (c.reply == kReplyJ) emu.SetReply('J', Reply{});
    emu.SetCheckPassword(c.checkPassword);
    EXPECT_EQ(Show(Answer(emu, c.request)), Show(c.reply)) << c.name;
  }
}

// The noise contains an ETX, which ends nothing outside a frame. Received keeps all 15 bytes, 5 of
// noise and 10 of the frame, while one request is counted.
TEST(VorkelEmulatorTest, BytesBeforeStxAreIgnoredButRecorded) {
  VorkelEmulator emu;
  Bytes in = Wire("<ACK>xyz<ETX>");
  in.insert(in.end(), kRequestE.begin(), kRequestE.end());
  EXPECT_EQ(Show(Answer(emu, in)), Show(kReplyE));
  EXPECT_EQ(emu.Received(), in);
  EXPECT_EQ(emu.Requests().size(), 1u);
}

// The split at 6 falls after the password and before its 0x00, so the half-read frame has to
// survive between two Feed calls.
TEST(VorkelEmulatorTest, RequestSplitAcrossFeedsIsAnsweredOnceComplete) {
  VorkelEmulator emu;
  emu.Feed(std::span(kRequestE).first(6));
  EXPECT_FALSE(emu.HasOutput());
  emu.Feed(std::span(kRequestE).subspan(6));
  EXPECT_EQ(Show(emu.TakeBytes()), Show(kReplyE));
}

// The setting covers the fields and the check value alike, and the sum is taken over the
// characters really sent: upper-case AB would give 41+42 and a total of 24D.
TEST(VorkelEmulatorTest, LowerCaseHexProfile) {
  VorkelEmulator emu;
  emu.SetLowerCaseHex(true);
  emu.SetReply('J', Reply{.status = 0x00AB});
  // 4A + 30+30+61+62 + 30*6 = 28D
  EXPECT_EQ(Show(Answer(emu, kRequestJ)), Show(Wire("<STX>J<0>00ab<0>0000<0>00<0>8d<ETX>")));
}

// Fault offsets count from STX at 0, which puts the letter at 1 and the 0x00 bytes at 2, 7, 12 and
// 15. Separator, echo, ETX and hex-digit faults come before the summing, so the check value fits
// the wrong bytes; BadCheck and LowerCaseCheck change the value itself. A cut after 10 bytes stops
// in the middle of the error field.
TEST(VorkelEmulatorTest, EachReplyFaultGivesExactBytes) {
  struct Case {
    const char* name;
    Fault fault;
    Bytes reply;
  };
  // clang-format off
  const Case cases[] = {
      {"three ACKs", Fault::Acks(3),
       Wire("<ACK><ACK><ACK><STX>J<0>0000<0>0000<0>00<0>2A<ETX>")},
      {"bad check value", Fault::BadCheck(1), Wire("<STX>J<0>0000<0>0000<0>00<0>2B<ETX>")},
      {"lower-case check", Fault::LowerCaseCheck(), Wire("<STX>J<0>0000<0>0000<0>00<0>2a<ETX>")},
      // 2A + 20
      {"separator at 7", Fault::WrongSeparator(7, 0x20), Wire("<STX>J<0>0000 0000<0>00<0>4A<ETX>")},
      {"separator at 15", Fault::WrongSeparator(15, 0x01), Wire("<STX>J<0>0000<0>0000<0>00<01>2B<ETX>")},
      // 4B + 1E0
      {"wrong echo", Fault::WrongEcho('K'), Wire("<STX>K<0>0000<0>0000<0>00<0>2B<ETX>")},
      {"bad end byte", Fault::BadEndByte(0x04), Wire("<STX>J<0>0000<0>0000<0>00<0>2A<04>")},
      // 2A + 03
      {"ETX in data", Fault::EtxInData(0), Wire("<STX>J<0>0000<0>0000<0>00<0><ETX>2D<ETX>")},
      // 2A - 30 + 47
      {"bad hex in error", Fault::BadHex(HexField::kError, 3, 'G'),
       Wire("<STX>J<0>0000<0>000G<0>00<0>41<ETX>")},
      {"bad hex in status", Fault::BadHex(HexField::kStatus, 0, 'x'),
       Wire("<STX>J<0>x000<0>0000<0>00<0>72<ETX>")},
      {"bad hex in printer", Fault::BadHex(HexField::kPrinter, 1, ':'),
       Wire("<STX>J<0>0000<0>0000<0>0:<0>34<ETX>")},
      // Error 20 = 0014: 2A + 1 + 4; the configured data is not sent.
      {"device error", Fault::DeviceError(20), Wire("<STX>J<0>0000<0>0014<0>00<0>2F<ETX>")},
      {"stray bytes", Fault::Stray(Wire("<55><AA>")),
       Wire("<55><AA><STX>J<0>0000<0>0000<0>00<0>2A<ETX>")},
      {"raw reply", Fault::Raw(Wire("<STX>J<ETX>")), Wire("<STX>J<ETX>")},
      {"silence", Fault::Silence(), {}},
      {"cut for good after 10", Fault::Cut(10, std::nullopt), Wire("<STX>J<0>0000<0>00")},
  };
  // clang-format on
  for (const auto& c : cases) {
    VorkelEmulator emu;
    // Gives the device error something to hold back; without configured data the case could not
    // show that none is sent.
    if (std::string_view(c.name) == "device error") emu.SetReply('J', Reply{.data = {'1', '2'}});
    emu.ScriptFault(c.fault);
    EXPECT_EQ(Show(Answer(emu, kRequestJ)), Show(c.reply)) << c.name;
    // The fault is spent: the next request gets the plain reply.
    EXPECT_EQ(emu.PendingFaults(), 0u) << c.name;
    // After the device error the register returns to its configured data 12, so its next reply is
    // not kReplyJ and the check does not apply.
    if (std::string_view(c.name) != "device error") {
      EXPECT_EQ(Show(Answer(emu, kRequestJ)), Show(kReplyJ)) << c.name;
    }
  }
}

// A fault that does not fit the letter is passed over and stays queued, so it does not block the
// ones behind it.
TEST(VorkelEmulatorTest, FaultWaitsForItsLetter) {
  VorkelEmulator emu;
  emu.ScriptFault(Fault::BadCheck(1), 'J');
  emu.ScriptFault(Fault::Acks(1));
  // 'E' skips the 'J' fault and takes the any-letter one.
  EXPECT_EQ(Show(Answer(emu, kRequestE)), Show(Wire("<ACK><STX>E<0>0000<0>0000<0>00<0>25<ETX>")));
  EXPECT_EQ(Show(Answer(emu, kRequestE)), Show(kReplyE));
  // The fault for 'J' has outlived two 'E' requests and now turns 2A into 2B.
  EXPECT_EQ(Show(Answer(emu, kRequestJ)), Show(Wire("<STX>J<0>0000<0>0000<0>00<0>2B<ETX>")));
}

// No real time passes here: delays are handed out as events between the sends. Comparing whole
// event lists fixes both the order and the grouping of the bytes.
TEST(VorkelEmulatorTest, DelaysComeOutAsPauseEvents) {
  using K = OutputEvent::Kind;
  VorkelEmulator emu;
  emu.ScriptFault(Fault::Acks(2, milliseconds(30)));
  emu.Feed(kRequestJ);
  // No pause stands between the last ACK and the reply, so the two leave in a single send event.
  Bytes ackAndReply{kAck};
  ackAndReply.insert(ackAndReply.end(), kReplyJ.begin(), kReplyJ.end());
  EXPECT_EQ(emu.TakeOutput(), (std::vector<OutputEvent>{{K::kPause, {}, milliseconds(30)},
                                                        {K::kSend, {kAck}, {}},
                                                        {K::kPause, {}, milliseconds(30)},
                                                        {K::kSend, ackAndReply, {}}}));

  // Given a pause, the cut reply is completed after it; with nullopt the rest is never sent.
  emu.ScriptFault(Fault::Cut(10, milliseconds(40)));
  emu.Feed(kRequestJ);
  EXPECT_EQ(emu.TakeOutput(),
            (std::vector<OutputEvent>{{K::kSend, Bytes(kReplyJ.begin(), kReplyJ.begin() + 10), {}},
                                      {K::kPause, {}, milliseconds(40)},
                                      {K::kSend, Bytes(kReplyJ.begin() + 10, kReplyJ.end()), {}}}));
}

TEST(VorkelEmulatorTest, XoffDuringRequest) {
  using K = OutputEvent::Kind;
  VorkelEmulator emu;
  // Three bytes are STX, 'J' and '5', so the XOFF falls while the password is still arriving.
  emu.ScriptXoff(XoffFault{.afterBytes = 3, .pause = milliseconds(100)});
  emu.Feed(std::span(kRequestJ).first(3));
  EXPECT_EQ(emu.TakeOutput(), (std::vector<OutputEvent>{{K::kSend, {kXoff}, {}},
                                                        {K::kPause, {}, milliseconds(100)},
                                                        {K::kSend, {kXon}, {}}}));
  // The three bytes taken before the XOFF still count: the other seven complete the frame.
  emu.Feed(std::span(kRequestJ).subspan(3));
  EXPECT_EQ(Show(emu.TakeBytes()), Show(kReplyJ));

  // Held for good: no XON, but a host that writes on still gets its reply.
  emu.ScriptXoff(XoffFault{.afterBytes = 2}, 'J');
  // 'E' does not set off the fault bound to 'J'. The letter is the second byte of a frame, so at
  // two bytes it has just become known.
  emu.Feed(kRequestE);
  EXPECT_EQ(Show(emu.TakeBytes()), Show(kReplyE));
  emu.Feed(kRequestJ);
  // XOFF comes first because it is sent at byte 2, while the reply has to wait for ETX.
  Bytes expected{kXoff};
  expected.insert(expected.end(), kReplyJ.begin(), kReplyJ.end());
  EXPECT_EQ(Show(emu.TakeBytes()), Show(expected));
}

// The extended status frame: '\', status, error 0, the ENQ's printer status
// 40, then "306", 0x00, ten '0', thirty '0', 0x00 (the default data).
// 5C + 1E0 - 30 + 34 + 33+30+36 + 40*30 = 659.
const Bytes kExtendedFrame =
    Wire("<STX>\\<0>0000<0>0000<0>40<0>306<0>0000000000000000000000000000000000000000<0>59<ETX>");

// One fault holds a list of dialogues, one for each printer status. A dialogue opens with ENQ and
// the status as two hex digits, and the reply to the request is held back until the host has
// answered the last one. Asking for the extended status is answered on the spot and leaves the
// dialogue open.
TEST(VorkelEmulatorTest, EnqDialogueWaitsForHostAndAnswersEachByte) {
  VorkelEmulator emu;
  emu.ScriptFault(Fault::Enq({0x40, 0x48}));
  EXPECT_EQ(Show(Answer(emu, kRequestJ)), Show(Wire("<ENQ>40")));
  EXPECT_TRUE(emu.WaitingForHost());
  // Bytes other than the three answers do not move the dialogue.
  EXPECT_EQ(Answer(emu, Wire("<STX>x")), Bytes{});
  EXPECT_EQ(Show(Answer(emu, {kHostExtendedStatus})), Show(kExtendedFrame));
  EXPECT_TRUE(emu.WaitingForHost());
  // Retry: the second dialogue.
  EXPECT_EQ(Show(Answer(emu, {kHostRetry})), Show(Wire("<ENQ>48")));
  // Retry after the last dialogue: the normal reply.
  EXPECT_EQ(Show(Answer(emu, {kHostRetry})), Show(kReplyJ));
  EXPECT_FALSE(emu.WaitingForHost());
  // STX and 'x' are missing from the record, which holds just the bytes that count as answers.
  EXPECT_EQ(emu.EnqAnswers(), (Bytes{kHostExtendedStatus, kHostRetry, kHostRetry}));
}

TEST(VorkelEmulatorTest, EnqCancelGivesErrorTenOrTheScriptedReply) {
  VorkelEmulator emu;
  // Configured data makes it visible that the reply to a cancel leaves it out.
  emu.SetReply('J', Reply{.data = {'1'}});
  emu.ScriptFault(Fault::Acks(1), 'x');  // not for 'J'
  Fault f = Fault::Enq({0x40});
  // The ACK goes out ahead of the ENQ and is not repeated before the reply that follows the
  // cancel.
  f.acks = 1;
  emu.ScriptFault(f);
  EXPECT_EQ(Show(Answer(emu, kRequestJ)), Show(Wire("<ACK><ENQ>40")));
  // Error 10 = 000A: 4A + 1E0 + 11 = 23B; no data.
  EXPECT_EQ(Show(Answer(emu, {kHostCancel})), Show(Wire("<STX>J<0>0000<0>000A<0>00<0>3B<ETX>")));
  EXPECT_FALSE(emu.WaitingForHost());

  Fault g = Fault::Enq({0x40});
  // A scripted cancel reply replaces error 10 and, unlike it, carries data.
  g.cancelReply = Reply{.data = {'7'}};
  emu.ScriptFault(g, 'J');
  // Drains the ENQ and its status, so that the next call returns the cancel reply alone.
  Answer(emu, kRequestJ);
  // 2A + 37
  EXPECT_EQ(Show(Answer(emu, {kHostCancel})), Show(Wire("<STX>J<0>0000<0>0000<0>00<0>761<ETX>")));
  // The record runs on across dialogues: one cancel from each.
  EXPECT_EQ(emu.EnqAnswers(), (Bytes{kHostCancel, kHostCancel}));
}

// The request gets its normal reply, which also opens the stream; what follows is text, not
// frames, until ESC ESC. That pair brings a second reply with the same letter.
TEST(VorkelEmulatorTest, TextStreamInBsModeAcksEachByte) {
  VorkelEmulator emu;  // BS by default
  EXPECT_EQ(Show(Answer(emu, kRequest6)), Show(kReply6));
  EXPECT_TRUE(emu.InTextStream());
  // Every byte but the one that completes ESC ESC is acknowledged; a lone
  // ESC is text.
  EXPECT_EQ(Answer(emu, Wire("A")), Bytes{kAck});
  // The register cannot yet tell whether this ESC is text or half of the closing pair, so it
  // acknowledges it; the next byte decides.
  EXPECT_EQ(Answer(emu, Wire("<ESC>")), Bytes{kAck});
  EXPECT_EQ(Answer(emu, Wire("B")), Bytes{kAck});
  EXPECT_EQ(Answer(emu, Wire("<ESC>")), Bytes{kAck});
  EXPECT_EQ(Show(Answer(emu, Wire("<ESC>"))), Show(kReply6));
  EXPECT_FALSE(emu.InTextStream());
  ASSERT_EQ(emu.Texts().size(), 1u);
  EXPECT_EQ(emu.Texts()[0].letter, '6');
  // The closing pair is kept out of the text, although its first ESC was acknowledged.
  EXPECT_EQ(emu.Texts()[0].text, Wire("A<ESC>B"));
  EXPECT_TRUE(emu.Texts()[0].ended);
  // Back to frames.
  EXPECT_EQ(Show(Answer(emu, kRequestE)), Show(kReplyE));
}

TEST(VorkelEmulatorTest, TextStreamInXonXoffModeIsOneBlock) {
  VorkelEmulator emu;
  emu.SetProtocol(LinkProtocol::kXonXoff);
  emu.SetReply('^', Reply{});
  // Drains the reply that opens the stream, which would otherwise turn up in the next comparison.
  Answer(emu, Wire("<STX>^5829<0>36<ETX>"));  // 5E+D8 = 136
  EXPECT_EQ(Answer(emu, Wire("Hello")), Bytes{});
  // 5E + 1E0 = 23E
  EXPECT_EQ(Show(Answer(emu, Wire("!<ESC><ESC>"))),
            Show(Wire("<STX>^<0>0000<0>0000<0>00<0>3E<ETX>")));
  // Text fed in two pieces is recorded as one, without the closing ESC ESC.
  EXPECT_EQ(emu.Texts().at(0).text, Wire("Hello!"));
}

TEST(VorkelEmulatorTest, StreamEndReplyComesFromHandlerAndFaults) {
  VorkelEmulator emu;
  // Without an ACK for each text byte, the output at the end of the stream is the reply alone.
  emu.SetProtocol(LinkProtocol::kXonXoff);
  Bytes seen;
  emu.SetHandler('6', [&](const Request& r) {
    if (r.kind == Request::Kind::kStreamEnd) seen = r.text;
    return Reply{};
  });
  Fault f = Fault::DeviceError(20);
  // Moved to the end of the stream, the fault lets the opening request pass. At its default point
  // it would refuse the command and no stream would open.
  f.point = FaultPoint::kStreamEnd;
  emu.ScriptFault(f, '6');
  EXPECT_EQ(Show(Answer(emu, kRequest6)), Show(kReply6));
  // 36 + 1E0 + 5 = 21B
  EXPECT_EQ(Show(Answer(emu, Wire("ab<ESC><ESC>"))),
            Show(Wire("<STX>6<0>0000<0>0014<0>00<0>1B<ETX>")));
  EXPECT_EQ(seen, Bytes{});  // the fault's reply replaced the handler's
}

TEST(VorkelEmulatorTest, EarlyReplyEndsBsStream) {
  VorkelEmulator emu;
  Fault f;
  f.point = FaultPoint::kTextByte;
  // Text bytes count from 1: 'A' is acknowledged as usual and 'B' sets off the fault.
  f.textByte = 2;
  f.earlyReply = true;
  emu.ScriptFault(f, '6');
  Answer(emu, kRequest6);
  EXPECT_EQ(Answer(emu, Wire("A")), Bytes{kAck});
  // The reply takes the place of the ACK for 'B', yet 'B' still belongs to the text.
  EXPECT_EQ(Show(Answer(emu, Wire("B"))), Show(kReply6));
  EXPECT_FALSE(emu.InTextStream());
  EXPECT_EQ(emu.Texts().at(0).text, Wire("AB"));
  // What the host still sends is line noise.
  EXPECT_EQ(Answer(emu, Wire("C<ESC><ESC>")), Bytes{});
}

TEST(VorkelEmulatorTest, EnqInsideBsStream) {
  VorkelEmulator emu;
  Fault retry = Fault::Enq({0x40});
  retry.point = FaultPoint::kTextByte;
  retry.textByte = 1;
  // The copy keeps the ENQ status and the text-byte point, so the two faults differ just in
  // position and both act within one stream.
  Fault cancel = retry;
  cancel.textByte = 3;
  emu.ScriptFault(retry, '6');
  emu.ScriptFault(cancel, '6');
  Answer(emu, kRequest6);
  EXPECT_EQ(Show(Answer(emu, Wire("A"))), Show(Wire("<ENQ>40")));
  EXPECT_EQ(Answer(emu, {kHostRetry}), Bytes{kAck});  // the byte is taken
  EXPECT_EQ(Answer(emu, Wire("B")), Bytes{kAck});
  EXPECT_EQ(Show(Answer(emu, Wire("C"))), Show(Wire("<ENQ>40")));
  // Cancel ends the stream with error 10: 36 + 1E0 + 11 = 227.
  EXPECT_EQ(Show(Answer(emu, {kHostCancel})), Show(Wire("<STX>6<0>0000<0>000A<0>00<0>27<ETX>")));
  EXPECT_FALSE(emu.InTextStream());
  // 'C' stays in the text although its dialogue ended in a cancel.
  EXPECT_EQ(emu.Texts().at(0).text, Wire("ABC"));
  // The ESC ESC the host sends after its cancel is line noise.
  EXPECT_EQ(Answer(emu, Wire("<ESC><ESC>")), Bytes{});
}

TEST(VorkelEmulatorTest, RefusedStreamCommandOpensNoStream) {
  VorkelEmulator emu;
  emu.ScriptFault(Fault::DeviceError(20), '6');
  Answer(emu, kRequest6);
  EXPECT_FALSE(emu.InTextStream());
  // Had a stream been opened, these bytes would be taken as text and acknowledged one by one.
  EXPECT_EQ(Show(Answer(emu, kRequestE)), Show(kReplyE));
}

TEST(VorkelEmulatorTest, XoffDuringTextBlock) {
  VorkelEmulator emu;
  emu.SetProtocol(LinkProtocol::kXonXoff);
  // With inText the count runs over text bytes, so the ten bytes of the request do not set it off.
  // No pause is given, so no XON follows.
  emu.ScriptXoff(XoffFault{.afterBytes = 4, .pause = std::nullopt, .inText = true});
  Answer(emu, kRequest6);
  EXPECT_EQ(Answer(emu, Wire("abc")), Bytes{});
  EXPECT_EQ(Answer(emu, Wire("d")), Bytes{kXoff});
}

}  // namespace
}  // namespace vorkel_emu

namespace vorkel_emu {
namespace {

// STX, letter, 0x00, data, check value, ETX: a frame without the password field.
Bytes ShortFrame(char letter, const Bytes& data) {
  // The body is built without STX because the check value covers the letter up to the last data
  // byte. The caller's data brings its own 0x00 terminators.
  Bytes body{static_cast<std::uint8_t>(letter), 0x00};
  body.insert(body.end(), data.begin(), data.end());
  Bytes frame{kStx};
  frame.insert(frame.end(), body.begin(), body.end());
  AppendHex(frame, CheckSum(body), 2);
  frame.push_back(kEtx);
  return frame;
}

TEST(VorkelShortFrames, ARegisterThatTakesThemReadsTheDataAfterTheLetter) {
  struct Case {
    const char* name;
    bool shortFrames, checkPassword;
    bool shortForm;
    std::uint16_t error;
  };
  const Case cases[] = {
      {"taken", true, false, true, 0},
      {"refused by a password-checking register", true, true, true, kErrorBadPassword},
      // Elsewhere the date is taken for password and separator: the rest is no clock.
      {"read as a frame with a password elsewhere", false, false, false, kErrorFieldFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags are changed in a copy, which leaves the profile that FindProfile gives as it was.
    Profile p = *FindProfile("TaF-2.0");
    p.shortFrames = c.shortFrames;
    p.checkPassword = c.checkPassword;
    VorkelEmulator emu(p);
    // Read by the layout with a password, 0x00 and "050" fill the password's place and '6' the
    // separator's. That leaves "2027", 0x00, "1530", 0x00 as data, with no eight-digit date in it.
    emu.Feed(
        ShortFrame('G', Bytes{'0', '5', '0', '6', '2', '0', '2', '7', 0, '1', '5', '3', '0', 0}));
    ASSERT_EQ(emu.Requests().size(), 1u);
    EXPECT_EQ(emu.Requests()[0].shortForm, c.shortForm);
    const Bytes reply = emu.TakeBytes();
    // The error digits lie at offsets 8 to 11, so the loop below needs at least 12 bytes.
    ASSERT_GE(reply.size(), 12u);
    unsigned error = 0;
    for (std::size_t i = kReplyErrorOffset; i < kReplyErrorOffset + 4; ++i)
      error = error * 16 + *HexDigit(reply[i]);
    EXPECT_EQ(error, c.error);
    // Refused requests are checked too: after an error the clock must not hold the date that was
    // sent.
    EXPECT_EQ(emu.Records().clockDate == "05062027", c.error == 0);
  }
}

}  // namespace
}  // namespace vorkel_emu
