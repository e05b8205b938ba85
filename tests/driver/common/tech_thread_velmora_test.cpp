// The Vorkel exchange thread on a fake port: every write of the thread is
// answered by the next entry of a script of the register's replies.

#include "driver/common/tech_thread_velmora.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <fstream>
#include <mutex>

#include "platform/serial/fake_serial_port.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/driver/common/tech_thread_link.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using test::FreePorts;
using test::SharedPort;

using Bytes = std::vector<std::uint8_t>;
const std::string ENQ(1, '\x05'), ACK(1, '\x06'), CAN(1, '\x01'), ESC2("\x1B\x1B");

std::string Hex2(unsigned v, bool lower) {
  const char* d = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  return {d[(v >> 4) & 15], d[v & 15]};
}

// A reply frame: header for `letter` with status and error, then data.
std::string Header(char letter, const std::string& status, const std::string& error,
                   const std::string& printer = "00") {
  return std::string(1, letter) + '\0' + status + '\0' + error + '\0' + printer + '\0';
}
std::string Reply(const std::string& body, bool lower = false) {
  unsigned sum = 0;
  for (unsigned char c : body) sum += c;
  return "\x02" + body + Hex2(sum & 0xFF, lower) + "\x03";
}

// 'E', password "5829", 00h: the check value is 1Dh.
const std::string kCommandE("E5829\0", 6);
// clang-format off
const std::string kRequestE("\x02" "E5829\0" "1D\x03", 10);
// clang-format on

class TechVelmoraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_unique<TQelLog>((dir_.Path() / "log.txt").string());
    log_->SetEnabled(true);
    TCustomTechThread::Options o;
    o.IpcPorts = std::make_shared<FreePorts>();
    o.OpenPort = [this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      port_ = std::make_shared<fiscal::FakeSerialPort>();
      port_->SetResponder([this](fiscal::FakeSerialPort& p, const std::string&) {
        std::string reply;
        {
          std::lock_guard g(mu_);
          if (script_.empty()) return;
          reply = script_.front();
          script_.pop_front();
        }
        p.PushInput(reply);
      });
      return std::make_unique<SharedPort>(port_);
    };
    thread_ = TCustomTechThread::Create<TTechThreadVelmora>(fiscal::CurrentThreadId(), log_.get(),
                                                            std::move(o));
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(30), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
    Request(fiscal::WM_TECH_OPENPORT);
    ASSERT_EQ(thread_->ResultCode, 0);
  }

  void Request(std::uint32_t msg) {
    ASSERT_TRUE(fiscal::PostThreadMessage(thread_->ThreadId(), msg, fiscal::CurrentThreadId()));
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(60), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
  }
  // Sets up one exchange: its kind, its command and the register's replies.
  void Load(std::int32_t kind, const std::string& command, std::vector<std::string> replies) {
    std::copy(command.begin(), command.end(), thread_->Command.begin());
    thread_->CommandLength = static_cast<std::int32_t>(command.size());
    thread_->IntProtocol = kind;
    {
      std::lock_guard g(mu_);
      script_.assign(replies.begin(), replies.end());
    }
    port_->ClearWrites();
  }
  void Run(std::int32_t kind, const std::string& command, std::vector<std::string> replies) {
    Load(kind, command, std::move(replies));
    Request(fiscal::WM_TECH_EXCHANGE);
  }
  std::vector<std::string> Writes() const { return port_->Writes(); }
  std::string AnswerText() const {
    return std::string(thread_->Answer.begin(), thread_->Answer.begin() + thread_->AnswerLength);
  }

  fiscal::test::TempDir dir_{"techvelmora"};
  std::unique_ptr<TQelLog> log_;
  std::shared_ptr<fiscal::FakeSerialPort> port_;
  std::mutex mu_;
  std::deque<std::string> script_;
  std::unique_ptr<TTechThreadVelmora> thread_;
};

TEST_F(TechVelmoraTest, DefaultTimeouts) {
  thread_->ACKTimeout = 1;
  thread_->ENQCount = 2;
  thread_->ENQTimeout = 3;
  thread_->SetDefaultTimeouts();
  EXPECT_EQ(thread_->ACKTimeout, 0);
  EXPECT_EQ(thread_->ENQCount, 0);
  EXPECT_EQ(thread_->ENQTimeout, 8000);
}

TEST_F(TechVelmoraTest, CommandExactBytesAndAnswer) {
  const std::string answer = Header('E', "0102", "0000") + "DATA";
  Run(0, kCommandE, {Reply(answer)});
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(Writes(), std::vector<std::string>{kRequestE});
  EXPECT_EQ(AnswerText(), answer);
  const auto t = port_->TimeoutCalls().back();
  EXPECT_EQ(t.ReadIntervalTimeout, 200u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 8000u);
}

TEST_F(TechVelmoraTest, LogMasksThePasswordOfARegisterCommandUndeclared) {
  // A register command carries its password in the four bytes after the
  // letter; a text stream carries none.
  struct LogCase {
    std::int32_t kind;
    std::string command;
    std::vector<std::string> replies;
    std::vector<TTechSecretRange> declared;
    std::string dump;
  };
  // clang-format off
  const LogCase cases[] = {
      {0, kCommandE, {Reply(Header('E', "0000", "0000"))}, {}, "    45 ** ** ** ** 00 "},
      {0, "E58", {Reply(Header('E', "0000", "0000"))}, {}, "    45 ** ** "},
      {0, kCommandE + "77", {Reply(Header('E', "0000", "0000"))}, {{6, 1}},
       "    45 ** ** ** ** 00 ** 37 "},
      {1, "5829", {ACK, ACK, ACK, ACK, Reply(Header('6', "0000", "0000"))}, {}, "    35 38 32 39 "},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dump);
    thread_->CommandSecrets = c.declared;
    Run(c.kind, c.command, c.replies);
    ASSERT_EQ(thread_->ResultCode, 0);
    // The line after the one that names the command, in this exchange's lines.
    const auto lines = test::QelLogTexts(log_->FileName());
    const auto begin = std::find(lines.rbegin(), lines.rend(), "Начало обмена");
    ASSERT_GE(begin - lines.rbegin(), 2);
    EXPECT_EQ(*(begin - 2), c.dump);
  }
}

TEST_F(TechVelmoraTest, BusyAcksWithoutEndFailAfterTheAnswerTimeOut) {
  // A register that says it is busy before every read, for ever.
  std::atomic<bool> busy{true};
  port_->SetReadHook([this, &busy] {
    if (busy) port_->PushInput(ACK);
  });
  thread_->ENQTimeout = 300;
  Load(0, kCommandE, {});
  ASSERT_TRUE(fiscal::PostThreadMessage(thread_->ThreadId(), fiscal::WM_TECH_EXCHANGE,
                                        fiscal::CurrentThreadId()));
  const bool ended = test::WaitTechDone(std::chrono::seconds(10));
  busy = false;  // a thread still caught in the busy bytes can end now
  if (!ended) test::WaitTechDone();
  port_->SetReadHook(nullptr);
  ASSERT_TRUE(ended) << "the busy register held the exchange";
  EXPECT_EQ(thread_->ResultCode, -1);
}

TEST_F(TechVelmoraTest, BusyAcksAreSkipped) {
  const std::string answer = Header('E', "0000", "0000");
  Run(0, kCommandE, {ACK + ACK + ACK + Reply(answer)});
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(AnswerText(), answer);
}

struct CheckCase {
  const char* name;
  std::string check;  // in place of the right one; empty: the right one
  bool lower;
  std::int32_t result;
};

TEST_F(TechVelmoraTest, AnswerCheck) {
  const std::string body = Header('E', "0000", "0000");
  unsigned sum = 0;
  for (unsigned char c : body) sum += c;
  const CheckCase cases[] = {
      {"upper", "", false, 0},
      {"lower", "", true, 0},
      {"mixed", std::string(1, Hex2(sum & 0xFF, false)[0]) + Hex2(sum & 0xFF, true)[1], false, 0},
      {"wrong", Hex2((sum + 1) & 0xFF, false), false, -1},
      {"not hex", "G0", false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string frame = Reply(body, c.lower);
    if (!c.check.empty()) frame.replace(frame.size() - 3, 2, c.check);
    Run(0, kCommandE, {frame});
    EXPECT_EQ(thread_->ResultCode, c.result);
  }
}

TEST_F(TechVelmoraTest, MalformedAnswersFail) {
  // clang-format off
  const std::string cases[] = {
      std::string("\x02\x03"),                          // shorter than the check and ETX
      std::string("\x15"),                              // neither ACK, STX nor ENQ
      Reply(Header('E', "0000", "0000")).substr(0, 12),  // cut: the register fell silent
      std::string(1, '\x05') + "4Z",                    // printer status not hex
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size());
    Run(0, kCommandE, {c});
    EXPECT_EQ(thread_->ResultCode, -1);
  }
}

TEST_F(TechVelmoraTest, SpeedChangeAnswerTakesAnyEndByte) {
  // clang-format off
  const std::string commandC("C5829\0" "1", 7);
  // clang-format on
  std::string frame = Reply(Header('C', "0000", "0000"));
  frame.back() = '\x7F';  // garbled at the new speed
  Run(0, commandC, {frame});
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(thread_->AnswerLength, 15);
  EXPECT_EQ(AnswerText(), Header('C', "0000", "0000"));
  // Any other letter needs its end byte.
  frame[1] = 'E';
  Run(0, kCommandE, {frame});
  EXPECT_EQ(thread_->ResultCode, -1);
}

TEST_F(TechVelmoraTest, PrinterErrorWhileWaitingIsCancelledAndReportedAsError10) {
  Run(0, kCommandE, {ENQ + "40", Reply(Header('E', "0000", "0000", "40"))});
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(Writes(), (std::vector<std::string>{kRequestE, CAN}));
  EXPECT_EQ(AnswerText(), Header('E', "0000", "000A", "40"));
}

struct BadStatusCase {
  const char* name;
  std::int32_t kind;
  std::string command;
  std::vector<std::string> replies;
  std::vector<std::string> writes;
};

TEST_F(TechVelmoraTest, PrinterErrorWithStatusThatIsNotHexIsStillCancelled) {
  // The register waits in its error dialogue until the host answers: the
  // cancel goes out before the exchange fails.
  const BadStatusCase cases[] = {
      {"awaiting the answer", 0, kCommandE, {ENQ + "4Z"}, {kRequestE, CAN}},
      {"stream with answer", 1, "AB", {ENQ + "Z0", ""}, {"A", CAN, ESC2}},
      {"stream", 2, "AB", {ENQ + "\x03\x03"}, {"A", CAN}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.kind, c.command, c.replies);
    EXPECT_EQ(thread_->ResultCode, -1);
    EXPECT_EQ(Writes(), c.writes);
  }
}

TEST_F(TechVelmoraTest, SecondPrinterErrorGivesAHeaderOfThisCommand) {
  // An earlier exchange of another command left its status and header behind.
  Run(0, std::string("H5829\0", 6), {Reply(Header('H', "0102", "0000") + "123456")});
  ASSERT_EQ(thread_->ResultCode, 0);
  Run(0, kCommandE, {ENQ + "40", ENQ + "41"});
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(Writes(), (std::vector<std::string>{kRequestE, CAN, CAN}));
  EXPECT_EQ(AnswerText(), Header('E', "0102", "000A", "41"));
}

TEST_F(TechVelmoraTest, StreamWithAnswer) {
  const std::string answer = Header('6', "0000", "0000");
  Run(1, "AB", {ACK, ACK, Reply(answer)});
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"A", "B", ESC2}));
  EXPECT_EQ(AnswerText(), answer);
  const auto t = port_->TimeoutCalls().back();
  EXPECT_EQ(t.ReadIntervalTimeout, 5000u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 8000u);
}

TEST_F(TechVelmoraTest, PrinterErrorInStreamDropsTheRestAndReportsError10) {
  Run(0, std::string("65829\0", 6), {Reply(Header('6', "0000", "0000"))});
  ASSERT_EQ(thread_->ResultCode, 0);
  // Even a register that answers the cancel with error 0 does not make it a success.
  Run(1, "ABC", {ACK, ENQ + "40", Reply(Header('6', "0000", "0000", "40")), ""});
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"A", "B", CAN, ESC2}));
  EXPECT_EQ(AnswerText(), Header('6', "0000", "000A", "40"));
}

TEST_F(TechVelmoraTest, StreamWithoutAnswer) {
  Run(2, "AB", {ACK, ACK});
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(port_->PendingInput(), 0u);
}

TEST_F(TechVelmoraTest, StreamWithoutAnswerCutByPrinterErrorFails) {
  Run(2, "ABC", {ACK, ENQ + "40", Reply(Header('6', "0000", "000A", "40"))});
  EXPECT_EQ(thread_->ResultCode, -1);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"A", "B", CAN}));
  EXPECT_EQ(port_->PendingInput(), 0u);  // the answer to the cancel was taken off the line
}

TEST_F(TechVelmoraTest, StreamByteAnsweredWronglyFailsButStillEndsTheStream) {
  Run(1, "AB", {"\x15", ""});
  EXPECT_EQ(thread_->ResultCode, -1);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"A", ESC2}));
}

TEST_F(TechVelmoraTest, UnknownKindFailsWithoutTouchingTheLine) {
  for (std::int32_t kind : {3, 5, -1}) {
    Run(kind, kCommandE, {Reply(Header('E', "0000", "0000"))});
    EXPECT_EQ(thread_->ResultCode, -1);
    EXPECT_TRUE(Writes().empty());
  }
}

TEST_F(TechVelmoraTest, EmptyCommandFailsWithoutTouchingTheLine) {
  Run(0, "", {});
  EXPECT_EQ(thread_->ResultCode, -1);
  EXPECT_TRUE(Writes().empty());
}

}  // namespace
}  // namespace quillon
