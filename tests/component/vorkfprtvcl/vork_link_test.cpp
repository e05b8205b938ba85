// The Vorkel frames against a fake port: exact request bytes, reply checks in
// their order, the busy and error dialogues, time-outs and masking of passwords.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/serial/fake_serial_port.h"
#include "tests/component/vorkfprtvcl/vork_test_util.h"

namespace vorkfprt {
namespace {

using fiscal::FakeSerialPort;
using namespace std::chrono_literals;
using namespace std::string_literals;
using test::Hex2;
using test::Reply;
using test::TestFPrt;

class LinkTest : public ::testing::Test {
 protected:
  // The port is opened here, unlike in the identification tests, and nothing is sent by opening
  // it.
  void SetUp() override {
    fprt.SetPortFactory([this](int) {
      auto p = std::make_unique<FakeSerialPort>();
      // Borrowed from the component, which owns the port. The pointer is good until the component
      // closes it.
      port = p.get();
      return p;
    });
    fprt.OpenPort();
    // Answer every complete request (its ETX chunk) with the queued replies.
    port->SetResponder([this](FakeSerialPort& p, const std::string& chunk) {
      // The end byte is written on its own, so it marks a complete request.
      if (chunk == "\x03" && !replies.empty()) {
        p.PushInput(replies.front());
        replies.erase(replies.begin());
      }
    });
  }

  // Runs one transfer of `cmd` as a command and returns the defect: "" for
  // success, else "Code/CodeEx".
  std::string Run(char cmd, int replyCount, std::string* data = nullptr) {
    // A negative count stands for a reply of unknown length and gets an empty buffer.
    std::string buf(replyCount > 0 ? replyCount : 0, '\0');
    try {
      // RunCommand is the bracket that sets the error state and clears it after a success, so the
      // tests can read ErrCode afterwards.
      fprt.RunCommand([&] { fprt.TransferIn(cmd, mctInternal, buf.data(), replyCount); });
    } catch (const EVorkError& e) {
      // Only the component's own errors become text. A system error of the port leaves this
      // function as an exception.
      return std::to_string(e.Code()) + "/" + std::to_string(e.CodeEx());
    }
    // Set on success alone, so after a failure the caller's string is unchanged.
    if (data) *data = buf;
    return "";
  }

  TestFPrt fprt;
  FakeSerialPort* port = nullptr;
  std::vector<std::string> replies;
};

TEST_F(LinkTest, RequestFrameIsWrittenInFiveChunksWithItsCheckValue) {
  replies = {Reply('C')};
  // A zero byte inside the data is sent like any other and adds nothing to the sum.
  const std::uint8_t data[2] = {'1', 0x00};
  fprt.RunCommand([&] { fprt.TransferOut('C', mctInternal, data, 2); });
  // The check value is the low byte of the sum from the letter to the last data byte: 0x43 for C,
  // 0xD8 for "5829" and 0x31 for "1" make 0x14C, sent as "4C".
  EXPECT_THAT(port->Writes(), ::testing::ElementsAre("\x02"s, "C5829\0"s, "1\0"s, "4C"s, "\x03"s));
}

TEST_F(LinkTest, RequestWithoutDataAndReplyGoldenBytes) {
  port->SetResponder([](FakeSerialPort& p, const std::string& chunk) {
    // clang-format off
    if (chunk == "\x03") p.PushInput("\x02" "E\0" "0000\0" "0000\0" "00\0" "25\x03"s);
    // clang-format on
  });
  // The request sums to 0x45 + 0xD8 = 0x11D, hence "1D". The reply has ten '0' characters: 0x45 +
  // 0x1E0 = 0x225, hence "25".
  fprt.RunCommand([&] { fprt.TransferSimple('E', mctInternal); });
  // clang-format off
  EXPECT_EQ(port->Written(), "\x02" "E5829\0" "1D\x03"s);
  // clang-format on
  EXPECT_EQ(port->PurgeCount(), 1);  // the port is cleared before every request
}

TEST_F(LinkTest, ReplyDataAndStatusAreTaken) {
  // clang-format off
  replies = {"\x02" "E\0" "1234\0" "0000\0" "40\0" "AB" "B6\x03"s};
  // clang-format on
  std::string data;
  EXPECT_EQ(Run('E', 2, &data), "");
  EXPECT_EQ(data, "AB");
  // The status is sent as hex text: "1234" is 0x1234. The check value of this reply comes from a
  // sum of 0x2B6.
  EXPECT_EQ(fprt.RawEcrStatus(), 0x1234);
  EXPECT_EQ(fprt.RawDevStatus(), 0x40);
}

struct ReplyCase {
  const char* name;
  char command;
  std::string reply;
  // The number of data bytes asked for, or -1 when the length is unknown.
  int count;
  std::string result;  // "" or "Code/CodeEx"
};

// Leaves the check value as it was. To reach a check that comes after it, the result must go
// through Resummed.
std::string WithByte(std::string s, std::size_t at, char c) {
  s[at] = c;
  return s;
}

// The frame with its check value computed again (after a change to its body).
std::string Resummed(std::string s) {
  unsigned sum = 0;
  // Skips the start byte and stops before the last three bytes, which are the check value and the
  // end byte.
  for (std::size_t i = 1; i + 3 < s.size(); ++i) sum += static_cast<unsigned char>(s[i]);
  s.replace(s.size() - 3, 2, Hex2(sum));
  return s;
}

std::string LowerCheck(std::string s) {
  // Touches the two digits of the check value and nothing else.
  for (std::size_t i = s.size() - 3; i < s.size() - 1; ++i)
    s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
  return s;
}

class ReplyCases : public LinkTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyCases, Result) {
  // One reply for one request. The case says what was asked for, which may differ from what the
  // reply holds.
  replies = {GetParam().reply};
  EXPECT_EQ(Run(GetParam().command, GetParam().count), GetParam().result) << GetParam().name;
}

// The status is at 3..6, the error code at 8..11 and the printer status at 13..14. The separators
// are at 2, 7, 12 and 15, the data at 16..17 and the end byte at 20. The sum is 0x2A8, so the
// check value "A8" has a letter for LowerCheck to change.
const std::string kGood = Reply('E', "0000", "0000", "00", "AB");  // check value at 18..19

// Read together, the combined cases fix the order: end byte, check value, separators, hex digits,
// the register's error, the echoed letter. An echo check placed earlier would hide the register's
// own error.
INSTANTIATE_TEST_SUITE_P(
    Vorkel, ReplyCases,
    ::testing::Values(
        ReplyCase{"lower-case hex in the header", 'E', Reply('E', "00a0", "0000", "0f"), 0, ""},
        ReplyCase{"lower-case check value", 'E', LowerCheck(kGood), 2, ""},
        ReplyCase{"separator not zero", 'E', Resummed(WithByte(kGood, 7, ' ')), 2, "15/5"},
        ReplyCase{"last separator not zero", 'E', Resummed(WithByte(kGood, 15, '0')), 2, "15/5"},
        ReplyCase{"end byte not ETX", 'E', WithByte(kGood, 20, 'x'), 2, "15/6"},
        ReplyCase{"end byte not ETX accepted for C", 'C',
                  WithByte(Reply('C', "0000", "0000", "00", "AB"), 20, 'x'), 2, ""},
        ReplyCase{"wrong echo", 'E', Reply('F', "0000", "0000", "00", "AB"), 2, "15/6"},
        ReplyCase{"any echo for O", 'O', Reply('F'), 0, ""},
        ReplyCase{"any echo for I", 'I', Reply('x'), 0, ""},
        ReplyCase{"ETX inside data", 'E', Reply('E', "0000", "0000", "00", "A\x03"), 2, "15/9"},
        ReplyCase{"ETX inside header", 'E', WithByte(kGood, 4, '\x03'), 2, "15/9"},
        ReplyCase{"check value wrong", 'E', WithByte(kGood, 19, 'F'), 2, "15/7"},
        ReplyCase{"bad hex in status", 'E', Reply('E', "00G0"), 0, "15/2"},
        ReplyCase{"bad hex in printer status", 'E', Reply('E', "0000", "0000", "0z"), 0, "15/2"},
        ReplyCase{"bad hex in error code", 'E', Reply('E', "0000", "00x0"), 0, "15/2"},
        ReplyCase{"bad hex in check value", 'E', WithByte(kGood, 18, 'q'), 2, "15/2"},
        ReplyCase{"device error carries no data", 'E', Reply('E', "0000", "0014"), 8, "18/20"},
        // Where several defects meet, the first in the order of the checks wins.
        // clang-format off
        ReplyCase{"end byte before check value", 'E', WithByte(WithByte(kGood, 19, 'F'), 20, 'x'),
                  2, "15/6"},
        ReplyCase{"check value before separators", 'E',
                  WithByte(WithByte(kGood, 19, 'F'), 7, ' '), 2, "15/7"},
        ReplyCase{"separators before hex", 'E', Resummed(WithByte(Reply('E', "00G0"), 12, 'x')),
                  0, "15/5"},
        ReplyCase{"hex before device error", 'E', Reply('E', "00G0", "0002"), 0, "15/2"},
        ReplyCase{"device error before echo", 'E', Reply('F', "0000", "000A"), 0, "18/10"},
        ReplyCase{"unknown length reply", 'E', Reply('E', "0000", "0000", "00", "XY"), -1, ""},
        ReplyCase{"unknown length too short", 'E', "\x02" "E\0" "0000\0" "0000\0" "00\0" "\x03"s,
                  -1, "15/5"}),
    [](const ::testing::TestParamInfo<ReplyCase>& p) {
      // clang-format on
      std::string n = p.param.name;
      // Names of parameterized tests may hold letters, digits and underscores, so the blanks and
      // hyphens of the descriptions are replaced.
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST_F(LinkTest, DeviceErrorUpdatesStatusFirst) {
  replies = {Reply('E', "8001", "0014", "21")};
  // Ten bytes are asked for and none come. The error must be recognized without waiting for them.
  EXPECT_EQ(Run('E', 10), "18/20");
  // The status words are current even when the command throws, so a handler of the error may read
  // them.
  EXPECT_EQ(fprt.RawEcrStatus(), 0x8001);
  EXPECT_EQ(fprt.RawDevStatus(), 0x21);
  EXPECT_EQ(fprt.ErrCode(), 18);
  EXPECT_EQ(fprt.ErrCodeEx(), 20);
}

TEST_F(LinkTest, UnknownLengthSumsOnlyTheDataBytes) {
  // Two data bytes: the window of three holds the check value and ETX.
  replies = {Reply('E', "0000", "0000", "00", "\x01\x02")};
  // The end of the data is found by its position before the end byte. If the check digits were
  // added to the sum as well, this reply would fail.
  EXPECT_EQ(Run('E', -1), "");
}

TEST_F(LinkTest, BusyAcksBeforeTheReply) {
  // 0x06 means "busy, still working". Any number of them may come before the start byte.
  replies = {"\x06\x06\x06"s + Reply('E')};
  EXPECT_EQ(Run('E', 0), "");
}

TEST_F(LinkTest, FirstAckSwitchesOldGenerationsToTheExternalTimeout) {
  fprt.SetGeneration(1);
  replies = {"\x06\x06\x06"s + Reply('E')};
  EXPECT_EQ(Run('E', 0), "");
  const auto calls = port->TimeoutCalls();
  // Guards the index size() - 2 below.
  ASSERT_GE(calls.size(), 3u);  // open, the command, the switch
  // The entry before the last is the command's own time-out, so three busy bytes caused a single
  // switch.
  EXPECT_EQ(calls[calls.size() - 2].ReadTotalTimeoutConstant, 1000u);
  EXPECT_EQ(calls.back().ReadTotalTimeoutConstant, 30000u);
  EXPECT_EQ(calls.back().ReadIntervalTimeout, 30000u);
}

TEST_F(LinkTest, NewerGenerationsKeepTheirTimeoutWhileBusy) {
  fprt.SetGeneration(3);
  replies = {"\x06"s + Reply('E')};
  EXPECT_EQ(Run('E', 0), "");
  // No switch to 30000 here. The generation decides it, not the busy byte.
  EXPECT_EQ(port->TimeoutCalls().back().ReadTotalTimeoutConstant, 1000u);
}

TEST_F(LinkTest, EndlessAcksEndInNoResponse) {
  fprt.SetInternalTimeout(20);
  fprt.SetExternalTimeout(60);
  // Supplies a new busy byte whenever the input runs dry, so no single read ever times out. The
  // limit must therefore cover the whole wait. The size check holds it back until the request is
  // under way.
  port->SetReadHook([this] {
    if (port->PendingInput() == 0 && port->Written().size() > 5) port->PushInput("\x06");
  });
  int noResponse = 0;
  fprt.OnNoResponse = [&](TVorkelFPrt&) { ++noResponse; };
  EXPECT_EQ(Run('E', 0), "3/0");
  // The handler did not ask for a retry, so the event is raised once.
  EXPECT_EQ(noResponse, 1);
}

TEST_F(LinkTest, EndlessLineNoiseEndsInNoResponse) {
  fprt.SetInternalTimeout(20);
  port->SetReadHook([this] {
    // The same idea with a byte that has no meaning: skipped bytes must use up the time-out as
    // well.
    if (port->PendingInput() == 0 && port->Written().size() > 5) port->PushInput("x");
  });
  EXPECT_EQ(Run('E', 0), "3/0");
}

TEST_F(LinkTest, StrayBytesBeforeTheReplyAreSkipped) {
  // None of these letters is a control byte of the protocol, so they are skipped up to the start
  // byte.
  replies = {"garbage"s + Reply('E')};
  EXPECT_EQ(Run('E', 0), "");
}

TEST_F(LinkTest, SilentRegisterFiresNoResponseOnceWithoutRetry) {
  int noResponse = 0;
  fprt.OnNoResponse = [&](TVorkelFPrt&) { ++noResponse; };
  EXPECT_EQ(Run('E', 0), "3/0");
  // SetRetryOperation was not called, and not calling it means giving up.
  EXPECT_EQ(noResponse, 1);
  EXPECT_EQ(fprt.ErrCode(), 3);
}

TEST_F(LinkTest, PartialHeaderContinuesAfterARetry) {
  const std::string r = Reply('E');
  // The frame breaks off inside its header, so the first read has part of what it asked for.
  replies = {r.substr(0, 11)};  // STX and 10 header bytes
  int noResponse = 0;
  fprt.OnNoResponse = [&](TVorkelFPrt& f) {
    ++noResponse;
    EXPECT_EQ(f.ConnState(), mcsNoResponse);
    // Delivers just the rest. The bytes read before the time-out must be kept, as the frame is not
    // sent again.
    port->PushInput(r.substr(11));
    f.SetRetryOperation(true);
  };
  EXPECT_EQ(Run('E', 0), "");
  EXPECT_EQ(noResponse, 1);
}

// ---- Printer and display error dialogues

class DialogueTest : public LinkTest {
 protected:
  // Host bytes written after the request (the answers to ENQ).
  std::string Answers() const {
    // Depends on the end byte being a chunk of its own.
    auto w = port->Writes();
    std::string out;
    bool afterRequest = false;
    for (const auto& c : w) {
      // Appends before it looks for the end byte, so the end byte itself is left out.
      if (afterRequest) out += c;
      if (c == "\x03") afterRequest = true;
    }
    return out;
  }
};

TEST_F(DialogueTest, RetryAnswerGoesOnWaiting) {
  // clang-format off
  replies = {"\x05" "40"s};
  // clang-format on
  int calls = 0;
  fprt.OnPrinterError = [&](TVorkelFPrt& f) {
    ++calls;
    EXPECT_EQ(f.ConnState(), mcsPrinterError);
    EXPECT_EQ(f.RawDevStatus(), 0x40);
    // The reply is queued before the handler returns, ready for the wait that follows the retry
    // answer.
    port->PushInput(Reply('6'));
    f.SetRetryOperation(true);
  };
  EXPECT_EQ(Run('6', 0), "");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Answers(), "\x04");
  // A retry does not mark the command as cancelled.
  EXPECT_FALSE(fprt.Cancelled());
}

TEST_F(DialogueTest, NoRetryCancelsAndSwitchesToTheExternalTimeout) {
  // clang-format off
  replies = {"\x05" "40"s};
  // clang-format on
  fprt.OnPrinterError = [&](TVorkelFPrt&) { port->PushInput(Reply('6')); };
  // Cancelling alone is no failure: the register's final reply decides, and it reports success
  // here.
  EXPECT_EQ(Run('6', 0), "");
  EXPECT_EQ(Answers(), "\x01");
  // The register may need time to finish after a cancel, and the longer time-out applies from then
  // on.
  EXPECT_EQ(port->TimeoutCalls().back().ReadTotalTimeoutConstant, 30000u);
}

TEST_F(DialogueTest, CancelWithCancelExceptionFailsTheCommand) {
  fprt.SetCancelException(true);
  // clang-format off
  replies = {"\x05" "40"s};
  // clang-format on
  fprt.OnPrinterError = [&](TVorkelFPrt&) { port->PushInput(Reply('6')); };
  // The reply is the same as in the test before. The setting alone turns it into code 20.
  EXPECT_EQ(Run('6', 0), "20/0");
  EXPECT_EQ(fprt.ErrCode(), 20);
}

TEST_F(DialogueTest, DisplayCommandRaisesTheDisplayEvent) {
  // clang-format off
  replies = {"\x05" "00"s};
  // clang-format on
  int printer = 0, display = 0;
  fprt.OnPrinterError = [&](TVorkelFPrt&) { ++printer; };
  fprt.OnDisplayError = [&](TVorkelFPrt& f) {
    ++display;
    EXPECT_EQ(f.ConnState(), mcsDisplayError);
    port->PushInput(Reply('^'));
  };
  // The command letter selects the event, not the status byte, which comes with both kinds of
  // dialogue.
  EXPECT_EQ(Run('^', 0), "");
  EXPECT_EQ(printer, 0);
  EXPECT_EQ(display, 1);
}

TEST_F(DialogueTest, FailingHandlerCancelsDrainsAndReraises) {
  // clang-format off
  replies = {"\x05" "40"s};
  // clang-format on
  fprt.OnPrinterError = [&](TVorkelFPrt&) {
    // The register answers the cancel with "interrupted by the user".
    port->PushInput("x"s + Reply('6', "0000", "000A"));
    // Thrown in the middle of a dialogue, while the register still waits for an answer.
    throw EVorkInvalidArg(4);
  };
  // Error 10 is the expected answer to the cancel, so the handler's exception is the one reported.
  EXPECT_EQ(Run('6', 0), "14/4");
  EXPECT_EQ(Answers(), "\x01");
  // The stray byte and the reply were both read away, so the next command starts on an empty line.
  EXPECT_EQ(port->PendingInput(), 0u);
  EXPECT_EQ(fprt.ConnState(), mcsIdle);
}

TEST_F(DialogueTest, FailingHandlerAndAnotherReplyFailureReportsTheLatter) {
  // clang-format off
  replies = {"\x05" "40"s};
  // clang-format on
  fprt.OnPrinterError = [&](TVorkelFPrt&) {
    port->PushInput(Reply('6', "0000", "0002"));
    throw EVorkInvalidArg(4);
  };
  // Error 2 does not follow from the cancel. It replaces the handler's exception, which is then
  // not reported.
  EXPECT_EQ(Run('6', 0), "18/2");
}

TEST_F(DialogueTest, MalformedEnqStatusIsCancelledBeforeItFails) {
  // clang-format off
  replies = {"\x05" "4x"s};
  // clang-format on
  int calls = 0;
  fprt.OnPrinterError = [&](TVorkelFPrt&) { ++calls; };
  EXPECT_EQ(Run('6', 0), "15/2");
  // The register waits for an answer although its status could not be read, so the cancel goes out
  // before the exception does.
  EXPECT_EQ(Answers(), "\x01");
  // Without a valid status there is nothing to show the operator, and the handler is not called.
  EXPECT_EQ(calls, 0);
}

TEST_F(DialogueTest, HandlerThatClosesThePortEndsTheCommand) {
  // clang-format off
  replies = {"\x05" "40"s};
  // clang-format on
  fprt.OnPrinterError = [&](TVorkelFPrt& f) { f.ClosePort(true); };
  // The port is gone when the handler returns, so no answer can be sent and the command ends with
  // "connection closed".
  EXPECT_EQ(Run('6', 0), "2/0");
}

// A register that never ends its error dialogue: whatever the host answers,
// the next control byte is another ENQ (or an ACK and then one). The wait is
// charged to the command's time-out and ends in "no response".
struct EndlessDialogueCase {
  const char* name;
  std::string afterAnswer;  // what the register sends after each 0x01 or 0x04
  bool retry;               // the handler asks for a retry every time
};

class EndlessDialogue : public DialogueTest,
                        public ::testing::WithParamInterface<EndlessDialogueCase> {};

TEST_P(EndlessDialogue, EndsInNoResponse) {
  // Small values, so that the limit is reached quickly whichever of the two applies.
  fprt.SetInternalTimeout(20);
  fprt.SetExternalTimeout(60);
  port->SetResponder([](FakeSerialPort& p, const std::string& chunk) {
    // clang-format off
    if (chunk == "\x03") p.PushInput("\x05" "40");
    // clang-format on
  });
  const std::string again = GetParam().afterAnswer;
  port->SetReadHook([this, again] {
    const std::string w = port->Written();
    // Reacts once per answer: the last byte written must be a cancel or a retry, and the dialogue
    // before it must have been read completely.
    if (port->PendingInput() == 0 && !w.empty() && (w.back() == '\x01' || w.back() == '\x04'))
      port->PushInput(again);
  });
  int dialogues = 0, noResponse = 0;
  fprt.OnPrinterError = [&](TVorkelFPrt& f) {
    ++dialogues;
    if (GetParam().retry) f.SetRetryOperation(true);
  };
  fprt.OnNoResponse = [&](TVorkelFPrt&) { ++noResponse; };
  // The deadline guards against a hang. Without a limit over all dialogues this would run forever,
  // as each single read succeeds.
  EXPECT_EQ(test::WithinDeadline(10s, [&] { return Run('6', 0); }), "3/0");
  EXPECT_EQ(noResponse, 1);
  // Shows that the command really went through repeated dialogues and did not give up at the
  // first.
  EXPECT_GT(dialogues, 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Vorkel, EndlessDialogue,
    ::testing::Values(EndlessDialogueCase{"cancelled", "\x05" "40", false},
                      EndlessDialogueCase{"retried", "\x05" "40", true},
                      EndlessDialogueCase{"cancelled_then_busy", "\x06\x05" "40", false},
                      EndlessDialogueCase{"retried_then_busy", "\x06\x05" "40", true}),
    [](const ::testing::TestParamInfo<EndlessDialogueCase>& p) { return p.param.name; });
// clang-format on

TEST_F(DialogueTest, EndlessDialogueInATextStreamEndsInNoResponse) {
  fprt.SetProtocolField(mprBS);
  fprt.SetExternalTimeout(60);
  // Every byte and every cancel is answered with a new ENQ.
  // clang-format off
  port->SetResponder([](FakeSerialPort& p, const std::string&) { p.PushInput("\x05" "40"); });
  // clang-format on
  EXPECT_EQ(test::WithinDeadline(10s,
                                 [&] {
                                   // The stream is run without a request before it, so the
                                   // dialogue starts at the first text byte.
                                   return test::Fails([&] {
                                     fprt.RunCommand([&] { fprt.SendTextStream('6', "ab", 2); });
                                   });
                                 }),
            "3/0");
}

TEST_F(DialogueTest, TimeInTheHandlerIsNotChargedToTheRegister) {
  fprt.SetInternalTimeout(20);
  fprt.SetExternalTimeout(60);
  // clang-format off
  replies = {"\x05" "40"s};
  // clang-format on
  fprt.OnPrinterError = [&](TVorkelFPrt&) {
    // Longer than both time-outs together, 20 and 60 ms. If this time counted, the reply would
    // come too late.
    std::this_thread::sleep_for(150ms);  // the operator reads the message
    port->PushInput(Reply('6'));
  };
  EXPECT_EQ(Run('6', 0), "");
}

// ---- Writes

TEST_F(LinkTest, StalledWriteWithoutHoldIsNoResponse) {
  // The first write accepts no byte at all.
  port->StallNextWrites({0});
  EXPECT_EQ(Run('E', 0), "3/0");
}

TEST_F(LinkTest, AnyShortWriteIsAStall) {
  // 6 of the 6 header bytes is fine; 4 of them is a stall even though more
  // than the 2 left were written.
  replies = {Reply('E')};
  // The start byte goes out whole, then the header stops after 4 of its 6 bytes.
  port->StallNextWrites({1, 4});
  int noResponse = 0;
  fprt.OnNoResponse = [&](TVorkelFPrt& f) {
    ++noResponse;
    // The retry sends the 2 missing bytes. The complete request below, without a repeated byte,
    // shows that the write goes on where it stopped.
    f.SetRetryOperation(true);
  };
  EXPECT_EQ(Run('E', 0), "");
  EXPECT_EQ(noResponse, 1);
  // clang-format off
  EXPECT_EQ(port->Written(), "\x02" "E5829\0" "1D\x03"s);
  // clang-format on
}

TEST_F(LinkTest, XoffHoldIsReportedOnceAndXonBeforeTheNextChunk) {
  // The hold begins once the request has started (a purge would end it) and
  // ends once the component has seen it.
  port->SetResponder([](FakeSerialPort& p, const std::string& chunk) {
    // Set as soon as the start byte is out, so the hold meets the header.
    if (chunk == "\x02") p.SetXoffHold(true);
    if (chunk == "\x03") p.PushInput(Reply('E'));
  });
  std::string received;
  fprt.OnDataReceive = [&](TVorkelFPrt&, const void* d, int n) {
    received.append(static_cast<const char*>(d), n);
    // The hold ends when the component has reported it, which keeps the test free of timing.
    if (received == "\x13") port->SetXoffHold(false);
  };
  EXPECT_EQ(Run('E', 0), "");
  // The XOFF once, the XON before the rest of the header, then the reply.
  EXPECT_EQ(received.substr(0, 2), "\x13\x11");
  EXPECT_EQ(received.substr(2), Reply('E'));
}

TEST_F(LinkTest, PasswordBytesOfTheHeaderAreMarked) {
  replies = {Reply('7')};
  std::vector<std::pair<std::string, TVorkelFPrt::SecretRange>> sent;
  fprt.OnDataSend = [&](TVorkelFPrt& f, const void* d, int n) {
    sent.emplace_back(std::string(static_cast<const char*>(d), n), f.DataSendSecret());
  };
  const std::uint8_t newPassword[5] = {'1', '2', '3', '4', 0};
  fprt.RunCommand([&] {
    // Marks 4 of the 5 data bytes. The closing zero of the password stays visible.
    fprt.MarkRequestDataSecret(4);
    fprt.TransferOut('7', mctInternal, newPassword, 5);
  });
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].second.Count, 0);
  // The first byte of the header is the command letter, then come four password digits. The zero
  // behind them is not marked.
  EXPECT_EQ(sent[1].second.Offset, 1);
  EXPECT_EQ(sent[1].second.Count, 4);
  EXPECT_EQ(sent[2].first, "1234"s + '\0');
  EXPECT_EQ(sent[2].second.Offset, 0);
  EXPECT_EQ(sent[2].second.Count, 4);
  EXPECT_EQ(sent[3].second.Count, 0);
  // The mark is used once.
  sent.clear();
  replies = {Reply('E')};
  fprt.RunCommand([&] { fprt.TransferOut('E', mctInternal, newPassword, 5); });
  // The same data is sent again without a mark, so nothing may remain from the command before.
  EXPECT_EQ(sent[2].second.Count, 0);
}

TEST_F(LinkTest, PasswordMarkFollowsASplitHeaderWrite) {
  replies = {Reply('E')};
  // The start byte, then 3 of the 6 header bytes, which cuts the password in half.
  port->StallNextWrites({1, 3});
  fprt.OnNoResponse = [](TVorkelFPrt& f) { f.SetRetryOperation(true); };
  std::vector<TVorkelFPrt::SecretRange> ranges;
  fprt.OnDataSend = [&](TVorkelFPrt& f, const void*, int) { ranges.push_back(f.DataSendSecret()); };
  EXPECT_EQ(Run('E', 0), "");
  // "E58" then "29\0": password bytes 0..1 of the first part after the letter.
  ASSERT_GE(ranges.size(), 3u);
  EXPECT_EQ(ranges[1].Offset, 1);
  EXPECT_EQ(ranges[1].Count, 2);
  // The range is relative to the bytes of this event, not to the header: the second part starts
  // with a password digit.
  EXPECT_EQ(ranges[2].Offset, 0);
  EXPECT_EQ(ranges[2].Count, 2);
}

// ---- Time-outs

struct TimeoutCase {
  char command;
  TVorkCmdType type;
  TVorkProtocol protocol;
  std::uint32_t expected;
};

class TimeoutCases : public LinkTest, public ::testing::WithParamInterface<TimeoutCase> {};

// Checks the complete record that reaches the port, since the read and write limits are set
// together.
TEST_P(TimeoutCases, RecordPerCommand) {
  fprt.SetProtocolField(GetParam().protocol);
  fprt.RunCommand([&] { fprt.CorrectTimeouts(GetParam().command, GetParam().type); });
  const auto t = port->TimeoutCalls().back();
  const std::uint32_t e = GetParam().expected;
  EXPECT_EQ(t, (fiscal::CommTimeouts{e, 50, e, 50, e}));
}

// The command type alone does not decide. A protocol command gets the short time with mprBS and
// the long one otherwise, and 'C' gets 500 ms on top of the internal 1000.
INSTANTIATE_TEST_SUITE_P(Vorkel, TimeoutCases,
                         ::testing::Values(TimeoutCase{'E', mctInternal, mprXOnXoff, 1000},
                                           TimeoutCase{'K', mctProtocol, mprBS, 1000},
                                           TimeoutCase{'K', mctProtocol, mprXOnXoff, 30000},
                                           TimeoutCase{'K', mctProtocol, mprUnknown, 30000},
                                           TimeoutCase{'6', mctExternal, mprBS, 30000},
                                           TimeoutCase{'C', mctInternal, mprBS, 1500}));

TEST_F(LinkTest, TimeoutsNearTheLargestIntegerSaturate) {
  // The 500 ms added for 'C' make exactly INT_MAX in the first case and one more than that in the
  // second, where a plain int addition would overflow.
  for (int t : {INT_MAX - 500, INT_MAX - 499, INT_MAX}) {
    SCOPED_TRACE(t);
    fprt.SetInternalTimeout(t);
    fprt.RunCommand([&] { fprt.CorrectTimeouts('C', mctInternal); });
    const auto timeouts = port->TimeoutCalls().back();
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, static_cast<std::uint32_t>(INT_MAX));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, static_cast<std::uint32_t>(INT_MAX));
  }
  // A whole transfer, busy register included, with the largest values.
  fprt.SetExternalTimeout(INT_MAX);
  replies = {"\x06\x06"s + Reply('C')};
  // Also covers the deadlines computed during a transfer, which must cope with these values too.
  EXPECT_EQ(Run('C', 0), "");
}

TEST_F(LinkTest, TimeoutChangedDuringATransferReachesThePort) {
  replies = {};
  fprt.OnNoResponse = [&](TVorkelFPrt& f) {
    f.SetInternalTimeout(1234);
    // The new value reaches the open port at once, not with the next command.
    EXPECT_EQ(port->GetTimeouts().ReadTotalTimeoutConstant, 1234u);
  };
  EXPECT_EQ(Run('E', 0), "3/0");
  EXPECT_EQ(fprt.InternalTimeout(), 1234);
}

// ---- Text streams

TEST_F(LinkTest, ByteProtocolStreamAwaitsAnAckPerByte) {
  fprt.SetProtocolField(mprBS);
  port->SetResponder([](FakeSerialPort& p, const std::string&) { p.PushInput("\x06"); });
  const char text[] = "ab\x1b\x1b";
  // Starts as true, so the false below must come from the call.
  bool replied = true;
  fprt.RunCommand([&] { replied = fprt.SendTextStream('6', text, 4); });
  // Each byte was acknowledged and no reply began, so the caller still has to wait for one.
  EXPECT_FALSE(replied);
  EXPECT_THAT(port->Writes(), ::testing::ElementsAre("a", "b", "\x1b", "\x1b"));
}

TEST_F(LinkTest, ByteProtocolStreamEndsWhenTheReplyBegins) {
  fprt.SetProtocolField(mprBS);
  port->SetResponder([](FakeSerialPort& p, const std::string& chunk) {
    // The first byte is acknowledged and the second is answered with the start of the reply.
    p.PushInput(chunk == "a" ? "\x06"s : Reply('6'));
  });
  bool replied = false;
  fprt.RunCommand([&] { replied = fprt.SendTextStream('6', "abc", 3); });
  EXPECT_TRUE(replied);
  // The register ended the text early. "c" is not sent, as it would run into the reply.
  EXPECT_THAT(port->Writes(), ::testing::ElementsAre("a", "b"));
}

TEST_F(LinkTest, XonXoffStreamIsOneBlock) {
  fprt.SetProtocolField(mprXOnXoff);
  fprt.RunCommand([&] { fprt.SendTextStream('6', "abc\x1b\x1b", 5); });
  // No acknowledgement is awaited here, so the text needs no splitting. The port's flow control
  // holds it back when needed.
  EXPECT_THAT(port->Writes(), ::testing::ElementsAre("abc\x1b\x1b"));
}

// ---- Bracket and abort

TEST_F(LinkTest, AbortWithoutARunningCommandReturnsAtOnce) {
  fprt.AbortRequest();
  // Code 3 and not -1: an abort is not stored for a later command.
  EXPECT_EQ(Run('E', 0), "3/0");  // the next command is not aborted
}

TEST_F(LinkTest, AbortFromAHandlerEndsTheCommandAtItsNextPortCall) {
  fprt.OnNoResponse = [](TVorkelFPrt& f) {
    f.AbortRequest();
    // With the retry the command would go on, so its end can come from the abort alone.
    f.SetRetryOperation(true);
  };
  EXPECT_EQ(Run('E', 0), "-1/0");
  replies = {Reply('E')};
  // The abort is used up by the command it ended.
  EXPECT_EQ(Run('E', 0), "");
}

TEST_F(LinkTest, SuccessfulCommandClearsTheErrorState) {
  EXPECT_EQ(Run('E', 0), "3/0");
  EXPECT_EQ(fprt.ErrCode(), 3);
  replies = {Reply('E')};
  EXPECT_EQ(Run('E', 0), "");
  // The state describes the latest command. Callers must read it before they run another one.
  EXPECT_EQ(fprt.ErrCode(), 0);
  EXPECT_EQ(fprt.ErrMessage(), u"Нет ошибки");
}

TEST_F(LinkTest, SystemErrorOfThePortIsCode17) {
  port->FailNext(FakeSerialPort::Op::Write, EIO);
  // Passes through Run, which catches the component's own errors alone.
  EXPECT_THROW(Run('E', 0), fiscal::EOSError);
  EXPECT_EQ(fprt.ErrCode(), 17);
  // The detail code is the errno of the failed call, here EIO.
  EXPECT_EQ(fprt.ErrCodeEx(), EIO);
  // Searching backwards from position 0 can match at the start alone, so this tests for a prefix.
  // The system's text behind it may vary.
  EXPECT_EQ(fprt.ErrMessage().rfind(u"Ошибка операционной системы:\r\n", 0), 0u);
}

}  // namespace
}  // namespace vorkfprt
