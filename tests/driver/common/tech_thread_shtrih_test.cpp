// The Shtrih exchange thread on a fake port: every byte the thread writes,
// answered by a script of the register's replies, one per write.

#include "driver/common/tech_thread_shtrih.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <mutex>

#include "platform/serial/fake_serial_port.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using test::FreePorts;
using test::SharedPort;

using Bytes = std::vector<std::uint8_t>;
const std::string ENQ(1, '\x05'), ACK(1, '\x06'), NAK(1, '\x15');

// STX, a length byte, the data, then the check. The length is a single byte, so data of up to 255
// bytes can be framed; STX stays outside the check.
std::string Frame(const Bytes& data) {
  std::string f{'\x02', static_cast<char>(data.size())};
  f.append(data.begin(), data.end());
  f.push_back(static_cast<char>(ShtrihCheck(data)));
  return f;
}

const Bytes kCommand{0x11, 0x1E, 0x00, 0x00, 0x00};
const Bytes kAnswer{0x11, 0x00, 0x1E, 0x42};
const Bytes kOldAnswer{0x10, 0x00};

class TechShtrihTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_unique<TQelLog>((dir_.Path() / "log.txt").string());
    log_->SetEnabled(true);
    TCustomTechThread::Options o;
    o.IpcPorts = std::make_shared<FreePorts>();
    // port_ is made here, at open time, and shared with the thread's SharedPort, so Writes and
    // TimeoutCalls can still be read after the thread has closed its side.
    o.OpenPort = [this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      port_ = std::make_shared<fiscal::FakeSerialPort>();
      port_->SetResponder([this](fiscal::FakeSerialPort& p, const std::string&) {
        std::string reply;
        {
          std::lock_guard g(mu_);
          // Each write takes one entry. An empty entry uses up a write without answering it, and
          // an exhausted script leaves further writes unanswered.
          if (script_.empty()) return;
          reply = script_.front();
          script_.pop_front();
        }
        p.PushInput(reply);
      });
      return std::make_unique<SharedPort>(port_);
    };
    thread_ = TCustomTechThread::Create<TTechThreadShtrih>(fiscal::CurrentThreadId(), log_.get(),
                                                           std::move(o));
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(30), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
    Request(fiscal::WM_TECH_OPENPORT);
    ASSERT_EQ(thread_->ResultCode, 0);
    SetCommand(kCommand);
  }

  void Request(std::uint32_t msg) {
    ASSERT_TRUE(fiscal::PostThreadMessage(thread_->ThreadId(), msg, fiscal::CurrentThreadId()));
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(60), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
  }
  void SetCommand(const Bytes& cmd) {
    std::copy(cmd.begin(), cmd.end(), thread_->Command.begin());
    thread_->CommandLength = static_cast<std::int32_t>(cmd.size());
  }
  // The register's replies to the thread's next writes, one per write.
  void Script(std::vector<std::string> replies) {
    // Replaces whatever a previous exchange left unplayed.
    std::lock_guard g(mu_);
    script_.assign(replies.begin(), replies.end());
  }
  void Exchange() { Request(fiscal::WM_TECH_EXCHANGE); }
  std::vector<std::string> Writes() const { return port_->Writes(); }
  Bytes AnswerBytes() const {
    return Bytes(thread_->Answer.begin(), thread_->Answer.begin() + thread_->AnswerLength);
  }
  std::vector<std::string> LogTexts() { return test::QelLogTexts(log_->FileName()); }

  fiscal::test::TempDir dir_{"techshtrih"};
  std::unique_ptr<TQelLog> log_;
  std::shared_ptr<fiscal::FakeSerialPort> port_;
  std::mutex mu_;
  std::deque<std::string> script_;
  std::unique_ptr<TTechThreadShtrih> thread_;
};

TEST(TechShtrihFrame, CheckIsXorOfLengthAndData) {
  // Length 5 ^ 0x11 ^ 0x1E = 0x0A; the three zero bytes change nothing.
  EXPECT_EQ(ShtrihCheck(kCommand), 0x0A);
  EXPECT_EQ(ShtrihCheck({}), 0x00);
  EXPECT_EQ(Frame(kCommand), std::string("\x02\x05\x11\x1E\x00\x00\x00\x0A", 8));
}

TEST_F(TechShtrihTest, DefaultTimeouts) {
  thread_->ACKTimeout = 1;
  thread_->ENQCount = 2;
  thread_->ENQTimeout = 3;
  thread_->SetDefaultTimeouts();
  EXPECT_EQ(thread_->ACKTimeout, 100);
  EXPECT_EQ(thread_->ENQCount, 10);
  EXPECT_EQ(thread_->ENQTimeout, 2000);
}

TEST_F(TechShtrihTest, ReadyRegisterOneExchangeExactBytes) {
  // NAK to the ENQ means the register is ready with no answer pending. The command's ACK comes in
  // one piece with the answer, and the thread's closing ACK finds the script empty.
  Script({NAK, ACK + Frame(kAnswer)});
  Exchange();
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(AnswerBytes(), kAnswer);
  EXPECT_EQ(Writes(), (std::vector<std::string>{
                          ENQ, std::string("\x02\x05\x11\x1E\x00\x00\x00\x0A", 8), ACK}));
  // Session requests and sends read with the ACK time-out, the answer with ENQTimeout.
  const auto t = port_->TimeoutCalls();
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[t.size() - 3].ReadTotalTimeoutConstant, 100u);
  EXPECT_EQ(t.back().ReadIntervalTimeout, 100u);
  EXPECT_EQ(t.back().ReadTotalTimeoutConstant, 2000u);
  const auto lines = LogTexts();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Начало обмена");
  EXPECT_EQ(lines.back(), "Окончание обмена");
}

TEST_F(TechShtrihTest, PendingAnswerIsCollectedAndDroppedFirst) {
  // ACK to the ENQ announces an answer still pending. The old frame is read and acknowledged, the
  // empty entry stands for the silence after that ACK, and the second ENQ gets the NAK that lets
  // the command go out. Without the empty entry the ACK would use up that NAK.
  Script({ACK + Frame(kOldAnswer), "", NAK, ACK + Frame(kAnswer)});
  Exchange();
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(AnswerBytes(), kAnswer);
  EXPECT_EQ(Writes(), (std::vector<std::string>{ENQ, ACK, ENQ, Frame(kCommand), ACK}));
}

TEST_F(TechShtrihTest, PendingAnswerThatStaysPendingFails) {
  // The second ENQ again finds an answer pending; the thread gives up there and the command is
  // never sent.
  Script({ACK + Frame(kOldAnswer), "", ACK + Frame(kOldAnswer)});
  Exchange();
  EXPECT_EQ(thread_->ResultCode, -1);
  EXPECT_EQ(Writes(), (std::vector<std::string>{ENQ, ACK, ENQ}));
}

struct SilentCase {
  std::int32_t enqCount;
  std::string reply;  // to every ENQ; empty: none
  std::size_t enqs;
};

TEST_F(TechShtrihTest, SessionAttemptsAreBounded) {
  // Silence and stray replies both use up attempts; fewer than one still makes one.
  const SilentCase cases[] = {{10, "", 10}, {3, "", 3},     {0, "", 1},
                              {-4, "", 1},  {4, "\x33", 4}, {0, "\x33", 1}};
  // enqs is enqCount, but at least 1. The 20 scripted replies outnumber the largest count, 10, so
  // it is the thread and not the script that ends the attempts.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enqCount << " reply " << c.reply.size());
    port_->ClearWrites();
    thread_->ENQCount = c.enqCount;
    Script(std::vector<std::string>(20, c.reply));
    Exchange();
    EXPECT_EQ(thread_->ResultCode, -1);
    EXPECT_EQ(Writes(), std::vector<std::string>(c.enqs, ENQ));
  }
}

TEST_F(TechShtrihTest, UnacknowledgedCommandIsSentTenTimes) {
  std::vector<std::string> s{NAK};
  // The first NAK answers the ENQ and these nine answer sends 1 to 9; send 10 finds the script
  // empty, so a wrong byte and silence are both covered.
  s.insert(s.end(), 9, NAK);  // a wrong byte in place of ACK fails a try as silence does
  Script(s);
  Exchange();
  EXPECT_EQ(thread_->ResultCode, -1);
  std::vector<std::string> want{ENQ};
  want.insert(want.end(), 10, Frame(kCommand));
  EXPECT_EQ(Writes(), want);
}

TEST_F(TechShtrihTest, CommandAckedOnThirdTry) {
  // Two empty entries leave sends 1 and 2 unanswered; the whole frame is repeated each time, with
  // no new ENQ between.
  Script({NAK, "", "", ACK + Frame(kAnswer)});
  Exchange();
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(AnswerBytes(), kAnswer);
  EXPECT_EQ(Writes(), (std::vector<std::string>{ENQ, Frame(kCommand), Frame(kCommand),
                                                Frame(kCommand), ACK}));
}

// Flips the lowest bit of the check and leaves length and data right: for kAnswer 0x49 becomes
// 0x48.
std::string Spoilt(const Bytes& data) {
  std::string f = Frame(data);
  f.back() = static_cast<char>(f.back() ^ 0x01);
  return f;
}

TEST_F(TechShtrihTest, BadCheckIsNakedAndTheAnswerAskedAgain) {
  // The spoilt answer is met with NAK, which the script leaves unanswered, and the following ENQ
  // makes the register send the answer again. The command itself goes out once.
  Script({NAK, ACK + Spoilt(kAnswer), "", ACK + Frame(kAnswer)});
  Exchange();
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(AnswerBytes(), kAnswer);
  EXPECT_EQ(Writes(), (std::vector<std::string>{ENQ, Frame(kCommand), NAK, ENQ, ACK}));
  // Further tries read with the session's time-outs.
  EXPECT_EQ(port_->TimeoutCalls().back().ReadTotalTimeoutConstant, 100u);
}

TEST_F(TechShtrihTest, TenBadChecksFail) {
  // 21 replies for 21 writes: ENQ, command, NAK, then nine rounds of ENQ and NAK. After the tenth
  // NAK no further ENQ may follow, hence 10 of each.
  std::vector<std::string> s{NAK, ACK + Spoilt(kAnswer), ""};
  for (int i = 0; i < 9; ++i) {
    s.push_back(ACK + Spoilt(kAnswer));  // ENQ: still pending, sent again
    s.push_back("");                     // to the NAK
  }
  Script(s);
  Exchange();
  EXPECT_EQ(thread_->ResultCode, -1);
  const auto w = Writes();
  EXPECT_EQ(std::count(w.begin(), w.end(), NAK), 10);
  EXPECT_EQ(std::count(w.begin(), w.end(), ENQ), 10);  // the first and one per repeat
}

TEST_F(TechShtrihTest, BadCheckAndRegisterReadyFails) {
  // NAK to the repeated ENQ says that no answer is pending any more. The exchange fails then
  // instead of sending the command again.
  Script({NAK, ACK + Spoilt(kAnswer), "", NAK});
  Exchange();
  EXPECT_EQ(thread_->ResultCode, -1);
  EXPECT_EQ(Writes(), (std::vector<std::string>{ENQ, Frame(kCommand), NAK, ENQ}));
}

TEST_F(TechShtrihTest, ZeroLengthAnswerIsAccepted) {
  // The explicit length 3 keeps the zero bytes, at which a plain C string would end. Length 0 has
  // check 0, so this is a valid frame, and AnswerLength 0 counts as success.
  Script({NAK, ACK + std::string("\x02\x00\x00", 3)});
  Exchange();
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(thread_->AnswerLength, 0);
  EXPECT_EQ(Writes().back(), ACK);
}

TEST_F(TechShtrihTest, AnswerWithoutStxIsRetriedThroughASessionRequest) {
  // No empty entry here, unlike after a bad check: the write right after the stray byte already
  // gets the whole answer.
  Script({NAK, ACK + "\x33", ACK + Frame(kAnswer)});
  Exchange();
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(AnswerBytes(), kAnswer);
}

TEST_F(TechShtrihTest, OverlongCommandNeverReachesTheLine) {
  // 256 does not fit the length byte and would wrap to 0, so the command is refused before even
  // the ENQ is sent.
  SetCommand(Bytes(256, 0x11));
  Script({NAK});
  Exchange();
  EXPECT_EQ(thread_->ResultCode, -1);
  EXPECT_TRUE(Writes().empty());
  // 255 bytes still fit the length byte.
  SetCommand(Bytes(255, 0x11));
  Script({NAK, ACK + Frame(kAnswer)});
  Exchange();
  EXPECT_EQ(thread_->ResultCode, 0);
  ASSERT_EQ(Writes().size(), 3u);
  EXPECT_EQ(Writes()[1], Frame(Bytes(255, 0x11)));
}

TEST_F(TechShtrihTest, FailureIsLoggedWithItsCause) {
  thread_->ENQCount = 1;
  Script({"\x33"});
  Exchange();
  EXPECT_EQ(thread_->ResultCode, -1);
  const auto lines = LogTexts();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "    Неудача (Operation aborted)!!!");
}

TEST_F(TechShtrihTest, ClosedPortGivesMinus11AndSendsNothing) {
  Request(fiscal::WM_TECH_CLOSEPORT);
  // port_ still refers to the closed fake, whose record must stay empty.
  Exchange();
  EXPECT_EQ(thread_->ResultCode, -11);
  EXPECT_TRUE(Writes().empty());
}

}  // namespace
}  // namespace quillon
