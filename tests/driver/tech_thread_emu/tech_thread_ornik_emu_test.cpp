// The ORNIK exchange thread end to end against the register emulator on a
// pseudo-terminal: one exchange per line fault the emulator can script.

#include <gtest/gtest.h>

#include <thread>

#include "driver/common/tech_thread_ornik.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using ornik_emu::Bytes;
using ornik_emu::Fault;

const Bytes kCommand{0x00, 0x00, 0x10, 0x03, 0x45};
const Bytes kAnswer{0x00, 0x03, 0x10, 0x41, 0x42, 0x43};

struct EmuCase {
  const char* name;
  Fault fault;
  // When false, the register is given no answer and WaitResponse is off, so success means a zero
  // result with an empty Answer.
  bool answered;        // the command has an answer
  std::int32_t result;  // of the exchange
  // The register goes on sending after the host gave up: those bytes arrive
  // between exchanges and fail the next one, as they must.
  bool strayAfter = false;
};

void PrintTo(const EmuCase& c, std::ostream* os) { *os << c.name; }

// Runs the real exchange thread against the emulator. The two test sides share the public fields
// of thread_ without a lock: a test fills them, posts a message through Request, and reads
// ResultCode and Answer after WM_TECH_DONE has come back.
class TechOrnikEmuTest : public ::testing::TestWithParam<EmuCase> {
 protected:
  // The number picks the environment variable, here FISCAL_COM21, that carries the
  // pseudo-terminal's path to the port code.
  static constexpr int kCom = 21;

  void SetUp() override {
    ipc_test::UseOwnIpcPrefix();
    server_.Start();
    env_ = std::make_unique<fiscal::test::ScopedEnv>("FISCAL_COM" + std::to_string(kCom),
                                                     server_.SlavePath());
    thread_ = TCustomTechThread::Create<TTechThreadOrnik>(fiscal::CurrentThreadId(), nullptr);
    // Creation itself ends with a WM_TECH_DONE. It has to be taken from the queue here, or the
    // first Request would mistake it for its own reply and return before the work is done.
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(30), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
    thread_->PortNumber = kCom;
    thread_->BaudIndex = 18;
    thread_->ENQTimeout = 3000;
    Request(fiscal::WM_TECH_OPENPORT);
    ASSERT_EQ(thread_->ResultCode, 0);
    // The command stays in the buffer for the whole test, so each WM_TECH_EXCHANGE sends these
    // same five bytes again.
    std::copy(kCommand.begin(), kCommand.end(), thread_->Command.begin());
    thread_->CommandLength = static_cast<std::int32_t>(kCommand.size());
  }
  void TearDown() override {
    if (thread_) Request(fiscal::WM_TECH_CLOSEPORT);
    // The thread goes first, while the emulator still holds the other end of the line.
    thread_.reset();
    server_.Stop();
    ipc_test::RemoveOwnIpcFiles();
  }

  // Turns the asynchronous thread into a blocking call: it posts one message and waits up to 60
  // seconds for the matching WM_TECH_DONE. One request at a time keeps replies and requests
  // paired.
  void Request(std::uint32_t msg) {
    ASSERT_TRUE(fiscal::PostThreadMessage(thread_->ThreadId(), msg, fiscal::CurrentThreadId()));
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(60), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
  }

  Bytes AnswerBytes() const {
    // The bytes beyond AnswerLength are not part of the answer; a length of 0 gives an empty
    // result.
    return Bytes(thread_->Answer.begin(), thread_->Answer.begin() + thread_->AnswerLength);
  }

  ornik_emu::OrnikServer server_;
  std::unique_ptr<fiscal::test::ScopedEnv> env_;
  std::unique_ptr<TTechThreadOrnik> thread_;
};

TEST_P(TechOrnikEmuTest, ExchangeUnderFault) {
  const EmuCase& c = GetParam();
  server_.SetAnswer(kCommand, c.answered ? std::optional<Bytes>(kAnswer) : std::nullopt);
  server_.ScriptFault(c.fault);
  thread_->WaitResponse = c.answered;
  Request(fiscal::WM_TECH_EXCHANGE);
  ASSERT_EQ(thread_->ResultCode, c.result);
  if (c.result == 0) {
    EXPECT_EQ(AnswerBytes(), c.answered ? kAnswer : Bytes{});
    // The first command is compared and the number of commands is left open.
    ASSERT_FALSE(server_.Commands().empty());
    EXPECT_EQ(server_.Commands().front(), kCommand);
  }
  // The line is in step again: a clean exchange follows.
  ASSERT_TRUE(server_.WaitForExchanges(1, std::chrono::seconds(30)));
  // Here the failing exchange costs two results: TooManyBadChecks gives -1, then -1 again for the
  // late bytes, and 0 on the third exchange.
  if (c.strayAfter) {
    Request(fiscal::WM_TECH_EXCHANGE);
    EXPECT_EQ(thread_->ResultCode, -1);
  }
  // No fault is scripted anew, so this exchange has to succeed even after a row that expects -1.
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(AnswerBytes(), c.answered ? kAnswer : Bytes{});
}

// Rows come in pairs around the retry limit: two bad checks are recovered from, eleven are not. A
// row that leaves out strayAfter gets false from the member's initializer.
const EmuCase kCases[] = {
    {"Clean", Fault{}, true, 0},
    {"NoAnswer", Fault{}, false, 0},
    {"SilentEnqs", Fault::Silence(3), true, 0},
    {"BusyNaks", Fault::Naks(3), true, 0},
    {"Collisions", Fault::Collisions(2), true, 0},
    {"LostAck", Fault::LostAck(), true, 0},
    {"BadChecks", Fault::BadChecks(2), true, 0},
    {"RepeatedAnswer", Fault::RepeatedAnswer(1), true, 0},
    {"GarbageAfterAck", Fault::GarbageAfterAck({0x55, 0x56, 0x57}), true, 0},
    {"OverLongAnswer", Fault::OverLong(1), true, 0},
    {"SilentAnswer", Fault::SilentAnswer(), true, -1},
    {"TooManyBadChecks", Fault::BadChecks(11), true, -1, true},
};

// The row name becomes the end of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, TechOrnikEmuTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A plain TEST_F on a parameterized fixture is allowed as long as nothing in it calls GetParam.
TEST_F(TechOrnikEmuTest, BytesNobodyAskedForFailOnlyTheNextExchange) {
  server_.SetAnswer(kCommand, kAnswer);
  Fault f = Fault::IdleBytes({0x41, 0x42}, std::chrono::milliseconds(50));
  server_.ScriptFault(f);
  thread_->WaitResponse = true;
  Request(fiscal::WM_TECH_EXCHANGE);
  ASSERT_EQ(thread_->ResultCode, 0);
  // Taken before the pause, so that an unchanged size afterwards shows the second exchange failed
  // without the register receiving a byte.
  const std::size_t received = server_.Received().size();
  // The stray bytes are scripted 50 ms after the exchange; 500 ms leaves a wide margin for a slow
  // machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the stray bytes come
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, -1);
  EXPECT_EQ(server_.Received().size(), received);  // nothing was sent
  // The failed exchange has used up the stray bytes, so the third one works normally.
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(AnswerBytes(), kAnswer);
}

}  // namespace
}  // namespace quillon
