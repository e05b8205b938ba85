// The Vorkel exchange thread end to end against the Vorkel register emulator
// on a pseudo-terminal: commands, busy ACKs, printer errors and text streams.

#include <gtest/gtest.h>

#include "driver/common/tech_thread_velmora.h"
#include "emulators/vorkel/vorkel_server.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using vorkel_emu::Fault;
using vorkel_emu::FaultPoint;

// The length is passed explicitly because the zero byte belongs to the command. Built from the
// literal alone, the string would stop at five characters.
const std::string kCommandE("E5829\0", 6);
const std::string kCommand6("65829\0", 6);

// Runs commands and text streams through the exchange thread. Run loads a command and waits for
// its end; the tests then read the answer from thread_ and what the register saw from server_.
class TechVelmoraEmuTest : public ::testing::Test {
 protected:
  static constexpr int kCom = 23;

  void SetUp() override {
    ipc_test::UseOwnIpcPrefix();
    server_.Start();
    env_ = std::make_unique<fiscal::test::ScopedEnv>("FISCAL_COM" + std::to_string(kCom),
                                                     server_.SlavePath());
    thread_ = TCustomTechThread::Create<TTechThreadVelmora>(fiscal::CurrentThreadId(), nullptr);
    // Creation reports WM_TECH_DONE once; left in the queue, it would be taken as the reply to the
    // open request below.
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(30), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
    thread_->PortNumber = kCom;
    thread_->BaudIndex = 18;
    Request(fiscal::WM_TECH_OPENPORT);
    ASSERT_EQ(thread_->ResultCode, 0);
  }
  void TearDown() override {
    if (thread_) Request(fiscal::WM_TECH_CLOSEPORT);
    thread_.reset();
    server_.Stop();
    ipc_test::RemoveOwnIpcFiles();
  }
  void Request(std::uint32_t msg) {
    ASSERT_TRUE(fiscal::PostThreadMessage(thread_->ThreadId(), msg, fiscal::CurrentThreadId()));
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(60), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
  }
  // In these tests kind 0 sends a command, kind 2 a piece of text with no answer to wait for, and
  // kind 1 the closing piece, after which the answer is read. CommandLength is set each time, so
  // leftovers of a longer command do not count.
  void Run(std::int32_t kind, const std::string& command) {
    std::copy(command.begin(), command.end(), thread_->Command.begin());
    thread_->CommandLength = static_cast<std::int32_t>(command.size());
    thread_->IntProtocol = kind;
    Request(fiscal::WM_TECH_EXCHANGE);
  }
  std::string Header() const {
    // Takes 15 bytes whatever AnswerLength says, so it has a meaning only after an exchange that
    // returned an answer.
    return std::string(thread_->Answer.begin(), thread_->Answer.begin() + 15);
  }
  // Characters 7 to 10 of the header: "0000" when all went well, "000A" after the printer error
  // scripted below.
  std::string ErrorField() const { return Header().substr(7, 4); }

  vorkel_emu::VorkelServer server_;
  std::unique_ptr<fiscal::test::ScopedEnv> env_;
  std::unique_ptr<TTechThreadVelmora> thread_;
};

TEST_F(TechVelmoraEmuTest, CommandAndAnswer) {
  Run(0, kCommandE);
  ASSERT_EQ(thread_->ResultCode, 0);
  // Makes sure that a full header has arrived before its fields are looked at.
  ASSERT_GE(thread_->AnswerLength, 15);
  EXPECT_EQ(thread_->Answer[0], 'E');
  EXPECT_EQ(ErrorField(), "0000");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].checkOk);
  EXPECT_EQ(requests[0].letter, 'E');
}

TEST_F(TechVelmoraEmuTest, BusyAcksThenAnswer) {
  // Five ACKs come ahead of the answer; none of them may be taken for the answer or end the wait.
  server_.ScriptFault(Fault::Acks(5));
  Run(0, kCommandE);
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(ErrorField(), "0000");
}

TEST_F(TechVelmoraEmuTest, LowerCaseCheckIsAccepted) {
  server_.ScriptFault(Fault::LowerCaseCheck());
  Run(0, kCommandE);
  EXPECT_EQ(thread_->ResultCode, 0);
}

TEST_F(TechVelmoraEmuTest, BadCheckFailsAndTheNextCommandWorks) {
  server_.ScriptFault(Fault::BadCheck());
  Run(0, kCommandE);
  // One bad check is enough to fail the exchange, and the failure must leave nothing behind that
  // upsets the next command.
  EXPECT_EQ(thread_->ResultCode, -1);
  Run(0, kCommandE);
  EXPECT_EQ(thread_->ResultCode, 0);
}

TEST_F(TechVelmoraEmuTest, PrinterErrorWhileWaitingIsCancelled) {
  server_.ScriptFault(Fault::Enq({0x40}));
  Run(0, kCommandE);
  // A printer error is not a line failure: the exchange returns 0 and the error is found in the
  // answer's header.
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(ErrorField(), "000A");
  ASSERT_TRUE(server_.WaitForEnqAnswers(1, std::chrono::seconds(30)));
  // Exactly one reply is expected to the ENQ, and it is the cancel byte.
  EXPECT_EQ(server_.EnqAnswers(), vorkel_emu::Bytes{kVelmoraCancel});
}

TEST_F(TechVelmoraEmuTest, StreamWithAnswer) {
  // A text stream takes two steps: this command opens it, and the text follows in a separate
  // exchange.
  Run(0, kCommand6);
  ASSERT_EQ(thread_->ResultCode, 0);
  Run(1, "HELLO");
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(thread_->Answer[0], '6');
  EXPECT_EQ(ErrorField(), "0000");
  const auto texts = server_.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(std::string(texts[0].text.begin(), texts[0].text.end()), "HELLO");
  // The register also has to see the end of the stream, which matching text alone would not show.
  EXPECT_TRUE(texts[0].ended);
}

TEST_F(TechVelmoraEmuTest, StreamInPartsWithPrinterErrorInTheMiddle) {
  Run(0, kCommand6);
  ASSERT_EQ(thread_->ResultCode, 0);
  Run(2, "AB");
  ASSERT_EQ(thread_->ResultCode, 0);
  Fault f = Fault::Enq({0x40});
  f.point = FaultPoint::kTextByte;
  // Counted over the whole stream and not over one piece: "AB" makes two bytes, "CD" brings it to
  // four, so the error strikes inside the second piece and "EF" is lost.
  f.textByte = 4;
  server_.ScriptFault(f);
  Run(1, "CDEF");
  // The closing piece has an answer to carry the error, so the result is 0 and the error field
  // tells of it.
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(ErrorField(), "000A");
  const auto texts = server_.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(std::string(texts[0].text.begin(), texts[0].text.end()), "ABCD");  // the rest dropped
  // The line is in step again.
  Run(0, kCommandE);
  EXPECT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(ErrorField(), "0000");
}

TEST_F(TechVelmoraEmuTest, StreamWithoutAnswerCutByPrinterErrorFails) {
  Run(0, kCommand6);
  ASSERT_EQ(thread_->ResultCode, 0);
  Fault f = Fault::Enq({0x40});
  f.point = FaultPoint::kTextByte;
  f.textByte = 2;
  server_.ScriptFault(f);
  Run(2, "ABC");
  // Kind 2 reads no answer that could carry the error, so the cut stream shows as -1.
  EXPECT_EQ(thread_->ResultCode, -1);
  Run(0, kCommandE);
  EXPECT_EQ(thread_->ResultCode, 0);
  // The letter proves that this is the new command's answer and not a late one to the stream
  // opened with '6'.
  EXPECT_EQ(thread_->Answer[0], 'E');
}

}  // namespace
}  // namespace quillon
