// The Shtrih exchange thread end to end against the Shtrih line emulator on a
// pseudo-terminal: one exchange per line fault the emulator can script.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>

#include "driver/common/tech_thread_shtrih.h"
#include "emulators/shtrih/shtrih_server.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using shtrih_emu::Bytes;
using shtrih_emu::Fault;

const Bytes kCommand{0x11, 0x1E, 0x00, 0x00, 0x00};
const Bytes kAnswer{0x11, 0x00, 0x1E, 0x42};
// Starts with 0x10 where the command and its proper answer start with 0x11, so the test can tell a
// held frame from the wanted one.
const Bytes kOldAnswer{0x10, 0x00};

struct EmuCase {
  const char* name;
  Fault fault;
  std::int32_t result;
  // Rows that expect -1 leave this empty and it is not compared. For ZeroLength an empty answer is
  // the real expectation, since its result is 0.
  Bytes answer;  // when the result is 0
};

void PrintTo(const EmuCase& c, std::ostream* os) { *os << c.name; }

// Drives the exchange thread by messages, one request and one WM_TECH_DONE at a time, and keeps a
// log of the thread's work in a temporary directory that is shown when a test fails.
class TechShtrihEmuTest : public ::testing::TestWithParam<EmuCase> {
 protected:
  static constexpr int kCom = 22;

  void SetUp() override {
    ipc_test::UseOwnIpcPrefix();
    // Set here for all tests of the fixture, so a test scripts just its fault.
    server_.SetAnswer(kCommand, kAnswer);
    server_.Start();
    env_ = std::make_unique<fiscal::test::ScopedEnv>("FISCAL_COM" + std::to_string(kCom),
                                                     server_.SlavePath());
    log_ = std::make_unique<TQelLog>((dir_.Path() / "log.txt").string());
    log_->SetEnabled(true);
    thread_ = TCustomTechThread::Create<TTechThreadShtrih>(fiscal::CurrentThreadId(), log_.get());
    // Takes the WM_TECH_DONE that follows creation, so that the first Request waits for its own
    // reply.
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(30), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
    thread_->PortNumber = kCom;
    thread_->BaudIndex = 18;
    Request(fiscal::WM_TECH_OPENPORT);
    ASSERT_EQ(thread_->ResultCode, 0);
    std::copy(kCommand.begin(), kCommand.end(), thread_->Command.begin());
    thread_->CommandLength = static_cast<std::int32_t>(kCommand.size());
  }
  void TearDown() override {
    // The log is copied out before the port is closed and before the temporary directory goes away
    // with the fixture.
    if (HasFailure() && log_) {
      std::ifstream in(log_->FileName(), std::ios::binary);
      std::cerr << in.rdbuf();
    }
    if (thread_) Request(fiscal::WM_TECH_CLOSEPORT);
    thread_.reset();
    server_.Stop();
    ipc_test::RemoveOwnIpcFiles();
  }
  // Blocks until the thread reports WM_TECH_DONE, after which its result fields may be read from
  // the test's thread.
  void Request(std::uint32_t msg) {
    ASSERT_TRUE(fiscal::PostThreadMessage(thread_->ThreadId(), msg, fiscal::CurrentThreadId()));
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(60), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
  }
  Bytes AnswerBytes() const {
    return Bytes(thread_->Answer.begin(), thread_->Answer.begin() + thread_->AnswerLength);
  }

  fiscal::test::TempDir dir_{"techshtrihemu"};
  // Declared before thread_, which holds a raw pointer to it. Members are destroyed in reverse
  // order, so the log outlives the thread.
  std::unique_ptr<TQelLog> log_;
  shtrih_emu::ShtrihServer server_;
  std::unique_ptr<fiscal::test::ScopedEnv> env_;
  std::unique_ptr<TTechThreadShtrih> thread_;
};

TEST_P(TechShtrihEmuTest, ExchangeUnderFault) {
  const EmuCase& c = GetParam();
  server_.ScriptFault(c.fault);
  Request(fiscal::WM_TECH_EXCHANGE);
  ASSERT_EQ(thread_->ResultCode, c.result);
  if (c.result == 0) {
    EXPECT_EQ(AnswerBytes(), c.answer);
    // Exactly one command may be recorded, however many tries the line needed. In the SilentAnswer
    // row this means the answer is recovered without the register recording the command twice.
    const auto commands = server_.Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands.front(), kCommand);
  }
  // The line is in step again: a clean exchange follows.
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, 0);
  // Compared with kAnswer and not with c.answer, because the fault is over: after ZeroLength the
  // second exchange brings the full four bytes.
  EXPECT_EQ(AnswerBytes(), kAnswer);
}

// The same faults appear below and at the limit of tries: silence or withheld ACKs three times
// still end in 0, ten times in -1; likewise two bad checks against ten.
const EmuCase kCases[] = {
    {"Clean", Fault{}, 0, kAnswer},
    {"SilentEnqs", Fault::Silence(3), 0, kAnswer},
    {"GarbageToEnq", Fault::EnqGarbage({0x33}, 2), 0, kAnswer},
    {"WithheldAcks", Fault::WithheldAcks(3), 0, kAnswer},
    {"BadChecks", Fault::BadChecks(2), 0, kAnswer},
    {"HeldAnswer", Fault::HeldAnswer(kOldAnswer), 0, kAnswer},
    {"ZeroLength", Fault::ZeroLengthAnswer(), 0, Bytes{}},
    {"SilentAnswer", Fault::SilentAnswer(), 0, kAnswer},
    {"SilentRegister", Fault::Silence(10), -1, {}},
    {"AllAcksWithheld", Fault::WithheldAcks(10), -1, {}},
    {"TenBadChecks", Fault::BadChecks(10), -1, {}},
};

INSTANTIATE_TEST_SUITE_P(Faults, TechShtrihEmuTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(TechShtrihEmuTest, HeldAnswerIsAcknowledgedAndDropped) {
  server_.ScriptFault(Fault::HeldAnswer(kOldAnswer));
  Request(fiscal::WM_TECH_EXCHANGE);
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(AnswerBytes(), kAnswer);
  // Both answer frames were acknowledged.
  ASSERT_TRUE(server_.WaitForAnswerReplies(2, std::chrono::seconds(30)));
  // The first ACK is for the held frame, the second for the real answer. Without the first reply
  // the register would go on holding the old frame's place in this list.
  EXPECT_EQ(server_.AnswerReplies(), (Bytes{kShtrihACK, kShtrihACK}));
}

TEST_F(TechShtrihEmuTest, BadCheckIsAnsweredWithNak) {
  server_.ScriptFault(Fault::BadChecks(1));
  Request(fiscal::WM_TECH_EXCHANGE);
  ASSERT_EQ(thread_->ResultCode, 0);
  // The emulator reads replies on its own side of the line, so the exchange may be finished before
  // the last one is recorded; hence the wait before comparing.
  ASSERT_TRUE(server_.WaitForAnswerReplies(2, std::chrono::seconds(30)));
  // One bad frame gives two replies: NAK asks for the frame again, ACK accepts the repeat.
  EXPECT_EQ(server_.AnswerReplies(), (Bytes{kShtrihNAK, kShtrihACK}));
}

TEST_F(TechShtrihEmuTest, NakToTheLastBadAnswerReachesTheRegister) {
  // The failure after the tenth bad answer must not throw away the NAK just
  // written to it. Several rounds, since the loss depends on timing.
  constexpr int kRounds = 50;
  for (int round = 1; round <= kRounds; ++round) {
    // The fault is scripted afresh for each round, with just as many bad answers as the driver has
    // tries, so each round ends in -1 right after its last NAK.
    server_.ScriptFault(Fault::BadChecks(kShtrihTries));
    Request(fiscal::WM_TECH_EXCHANGE);
    ASSERT_EQ(thread_->ResultCode, -1);
  }
  // The replies add up over the rounds: with ten tries, 50 rounds must leave 500. One lost NAK
  // makes this wait run out.
  ASSERT_TRUE(server_.WaitForAnswerReplies(kRounds * kShtrihTries, std::chrono::seconds(10)));
  const Bytes replies = server_.AnswerReplies();
  EXPECT_EQ(replies.size(), std::size_t{kRounds * kShtrihTries});
  // Together with the size check this shows that all replies are NAKs and no ACK slipped in.
  EXPECT_EQ(std::count(replies.begin(), replies.end(), kShtrihNAK), kRounds * kShtrihTries);
}

}  // namespace
}  // namespace quillon
