// The exchange thread's request protocol, port handling and exchange log,
// run on a real thread against a fake port and a fake port table.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "driver/common/tech_thread_ornik.h"
#include "driver/common/tech_thread_shtrih.h"
#include "driver/common/tech_thread_velmora.h"
#include "platform/serial/fake_serial_port.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/driver/common/tech_thread_link.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using test::SharedPort;

using Bytes = std::vector<std::uint8_t>;
constexpr char STX = 0x02, EOT = 0x04, ENQ = 0x05, ACK = 0x06;

// The thread owns its port; this one forwards to a fake the test keeps.
class FakeIpcPorts final : public IIpcPorts {
 public:
  // Each call is noted before it may throw, so Calls also shows refused ones. The tests compare
  // the exact text: port 1 with an empty owner gives "register 1 " with a trailing space.
  void RegisterPort(int n, const AnsiString& owner) override {
    std::lock_guard g(mu_);
    calls_.push_back("register " + std::to_string(n) + " " + owner);
    if (failRegister_) throw EIpcPorts(u"register failed");
  }
  void UnregisterPort(int n) override {
    std::lock_guard g(mu_);
    calls_.push_back("unregister " + std::to_string(n));
    if (failUnregister_) throw EIpcPorts(u"unregister failed");
  }
  void CheckPortFree(int n) override {
    std::lock_guard g(mu_);
    calls_.push_back("check " + std::to_string(n));
    if (busy_) throw EIpcPorts(u"Порт занят текущей программой");
  }
  void Clear() {
    std::lock_guard g(mu_);
    calls_.clear();
  }
  std::vector<std::string> Calls() {
    std::lock_guard g(mu_);
    return calls_;
  }
  bool busy_ = false, failRegister_ = false, failUnregister_ = false;

 private:
  std::mutex mu_;
  std::vector<std::string> calls_;
};

// A register on the fake port: answers the handshake at once and, when asked
// to, sends `answer` after the command.
struct ScriptedRegister {
  std::string answerFrame;  // empty: no answer
  // Tells the two ACKs of an answer apart: false until the answer frame has gone out, then true.
  bool sentAnswer = false;
  // The responder keeps a pointer to this register, so the register must outlive the port's last
  // write. TechThreadTest attaches the same register to a new port at each open; sentAnswer
  // carries over and is reset by the next EOT that has an answer to bring.
  void Attach(fiscal::FakeSerialPort& port) {
    port.SetResponder([this](fiscal::FakeSerialPort& p, const std::string& chunk) {
      // Relies on the thread writing each control byte and each frame as one chunk. A frame is
      // known by its leading STX alone; its content and check are not looked at.
      if (chunk == std::string(1, ENQ) || (!chunk.empty() && chunk[0] == STX)) {
        p.PushInput(std::string(1, ACK));
      } else if (chunk == std::string(1, EOT) && !answerFrame.empty()) {
        // EOT ends the command. With an answer to give, the register asks for the line itself with
        // ENQ; without one it stays quiet.
        sentAnswer = false;
        p.PushInput(std::string(1, ENQ));
      } else if (chunk == std::string(1, ACK)) {
        // The first ACK answers that ENQ and brings the frame; the second answers the frame and
        // brings the closing EOT.
        p.PushInput(sentAnswer ? std::string(1, EOT) : answerFrame);
        sentAnswer = true;
      }
    });
  }
};

// Cuts the array to the n bytes BuildOrnikFrame used. Expected bytes thus come from the shared
// builder, so comparisons with them check the order of the dialogue rather than the frame's
// layout.
std::string FrameOf(const Bytes& payload) {
  std::array<std::uint8_t, kOrnikFrameMax> f{};
  const std::size_t n = BuildOrnikFrame(payload, f);
  return std::string(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
}

// Members are public because the lambdas of OpenFailures reach them through a TechThreadTest&. A
// TEST_F body belongs to a derived class, which may not use protected members through a reference
// to its base.
class TechThreadTest : public ::testing::Test {
 public:
  void SetUp() override {
    log_ = std::make_unique<TQelLog>((dir_.Path() / "log.txt").string());
    log_->SetEnabled(true);
    TCustomTechThread::Options o;
    o.IpcPorts = ipc_;
    // Called at each open that gets as far as the device. The number is noted before the failure,
    // so opened_ counts attempts; each success makes a fresh fake with the same script_ attached.
    o.OpenPort = [this](int n) -> std::unique_ptr<fiscal::ISerialPort> {
      opened_.push_back(n);
      if (openFails_) throw fiscal::EOSError(ENOENT);
      port_ = std::make_shared<fiscal::FakeSerialPort>();
      script_.Attach(*port_);
      // The test and the SharedPort each hold a reference, so a use_count of 1 later shows that
      // the thread has let go of its port.
      return std::make_unique<SharedPort>(port_);
    };
    thread_ = TCustomTechThread::Create<TTechThreadOrnik>(fiscal::CurrentThreadId(), log_.get(),
                                                          std::move(o));
    fiscal::ThreadMessage m;
    // The ready report is taken off the queue here; Request insists on exactly one WM_TECH_DONE
    // and would otherwise find this one.
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(30), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
  }

  // Posts a request and waits for its one completion.
  void Request(std::uint32_t msg) {
    ASSERT_TRUE(fiscal::PostThreadMessage(thread_->ThreadId(), msg, fiscal::CurrentThreadId()));
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(60), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
    EXPECT_EQ(m.WParam, 0u);
    EXPECT_FALSE(fiscal::PeekMessage(m, fiscal::WM_TECH_DONE, fiscal::WM_TECH_DONE));
  }

  void SetCommand(const Bytes& cmd) {
    std::copy(cmd.begin(), cmd.end(), thread_->Command.begin());
    thread_->CommandLength = static_cast<std::int32_t>(cmd.size());
  }

  // The texts of the log's lines (after date, time and milliseconds), UTF-8.
  std::vector<std::string> LogTexts() { return test::QelLogTexts(log_->FileName()); }

  fiscal::test::TempDir dir_{"techthread"};
  std::unique_ptr<TQelLog> log_;
  std::shared_ptr<FakeIpcPorts> ipc_ = std::make_shared<FakeIpcPorts>();
  std::shared_ptr<fiscal::FakeSerialPort> port_;
  ScriptedRegister script_;
  std::vector<int> opened_;
  bool openFails_ = false;
  // Declared last, so it is destroyed first: the thread still uses log_, ipc_ and script_ while it
  // closes a port left open.
  std::unique_ptr<TTechThreadOrnik> thread_;
};

TEST_F(TechThreadTest, DefaultsAfterConstruction) {
  EXPECT_EQ(thread_->PortNumber, 1);
  EXPECT_EQ(thread_->BaudIndex, 5);
  EXPECT_EQ(thread_->ACKTimeout, 500);
  EXPECT_EQ(thread_->ENQCount, 10);
  EXPECT_EQ(thread_->ENQTimeout, 10000);
  EXPECT_FALSE(thread_->IsPortOpen());
  thread_->ACKTimeout = 1;
  thread_->ENQCount = 2;
  thread_->ENQTimeout = 3;
  thread_->SetDefaultTimeouts();
  EXPECT_EQ(thread_->ACKTimeout, 500);
  EXPECT_EQ(thread_->ENQCount, 10);
  EXPECT_EQ(thread_->ENQTimeout, 10000);
}

TEST_F(TechThreadTest, OpenClaimsSetsUpAndKeepsAnOpenPort) {
  thread_->PortNumber = 7;
  thread_->OwnerText = "owner";
  Request(fiscal::WM_TECH_OPENPORT);
  EXPECT_EQ(thread_->ResultCode, 0);
  EXPECT_TRUE(thread_->IsPortOpen());
  // The order matters: the table is asked before the device is opened, and the port is registered
  // afterwards. OpenFailures shows the open in between.
  EXPECT_EQ(ipc_->Calls(), (std::vector<std::string>{"check 7", "register 7 owner"}));
  const auto s = port_->GetSettings();
  EXPECT_EQ(s.BaudRate, 4800u);
  EXPECT_EQ(s.ByteSize, 8);
  EXPECT_EQ(s.StopBits, 1);
  EXPECT_EQ(s.Parity, fiscal::Parity::None);
  EXPECT_FALSE(s.OutX);
  EXPECT_FALSE(s.Dtr);
  EXPECT_FALSE(s.Rts);

  Request(fiscal::WM_TECH_OPENPORT);  // again: nothing happens
  EXPECT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_EQ(ipc_->Calls().size(), 2u);
}

TEST_F(TechThreadTest, BaudIndexChoosesTheLineSpeed) {
  const std::pair<int, std::uint32_t> cases[] = {{3, 1200}, {9, 14400}, {18, 115200}, {23, 921600}};
  for (auto [index, baud] : cases) {
    thread_->BaudIndex = static_cast<std::uint8_t>(index);
    Request(fiscal::WM_TECH_OPENPORT);
    ASSERT_EQ(thread_->ResultCode, 0);
    EXPECT_EQ(port_->GetSettings().BaudRate, baud);
    // Without closing, the next WM_TECH_OPENPORT would keep the open port at its old speed.
    Request(fiscal::WM_TECH_CLOSEPORT);
  }
}

TEST_F(TechThreadTest, OpenFailures) {
  struct Case {
    const char* name;
    std::function<void(TechThreadTest&)> arrange;
    std::int32_t code;
    std::string text;  // UTF-8
    bool opened;       // the device was opened (and must be closed again)
  };
  // clang-format off
  const Case cases[] = {
      {"busy", [](TechThreadTest& t) { t.ipc_->busy_ = true; }, -14,
       "Порт занят текущей программой", false},
      {"no device", [](TechThreadTest& t) { t.openFails_ = true; }, -3, "", false},
      {"baud index outside the table",
       [](TechThreadTest& t) { t.thread_->BaudIndex = 24; }, -6, "", false},
      {"parity the line cannot do",
       [](TechThreadTest& t) { t.thread_->ParityIndex = 3; }, -6, "", false},
      {"register refused", [](TechThreadTest& t) { t.ipc_->failRegister_ = true; }, -14,
       "register failed", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One fixture serves all cases: the faults and records are reset before each round, then
    // arrange adds a single fault. A failed open leaves the port closed, so the next round starts
    // afresh.
    ipc_->busy_ = ipc_->failRegister_ = openFails_ = false;
    thread_->BaudIndex = 5;
    thread_->ParityIndex = 0;
    opened_.clear();
    ipc_->Clear();
    c.arrange(*this);
    Request(fiscal::WM_TECH_OPENPORT);
    EXPECT_EQ(thread_->ResultCode, c.code);
    EXPECT_EQ(fiscal::WideToUtf8(fiscal::AnsiToWide(thread_->ResultText)), c.text);
    EXPECT_FALSE(thread_->IsPortOpen());
    if (c.opened) {
      // The device was opened before the table refused, so the handle has to be given back: only
      // the test's own reference may remain.
      EXPECT_EQ(port_.use_count(), 1) << "the handle was not closed";
    } else {
      const auto calls = ipc_->Calls();
      // Port 1 with an empty OwnerText. When opening fails before the registration, no claim may
      // reach the table.
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "register 1 "), 0);
      // Of these cases only the missing device gets as far as the open call; a busy port or bad
      // settings are refused before it.
      EXPECT_TRUE(opened_.empty() || c.code == -3);
    }
  }
}

TEST_F(TechThreadTest, CloseReleasesAndClosesAlsoWhenTheTableRefuses) {
  Request(fiscal::WM_TECH_CLOSEPORT);  // closed already
  EXPECT_EQ(thread_->ResultCode, 0);
  EXPECT_TRUE(ipc_->Calls().empty());

  thread_->PortNumber = 3;
  Request(fiscal::WM_TECH_OPENPORT);
  // The table's refusal is logged but does not count: the device is closed all the same and the
  // result stays 0.
  ipc_->failUnregister_ = true;
  Request(fiscal::WM_TECH_CLOSEPORT);
  EXPECT_EQ(thread_->ResultCode, 0);
  EXPECT_FALSE(thread_->IsPortOpen());
  EXPECT_EQ(port_.use_count(), 1);
  EXPECT_EQ(ipc_->Calls().back(), "unregister 3");
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"unregister failed"});
}

TEST_F(TechThreadTest, ExchangeOnAClosedPortIsMinusElevenAndSendsNothing) {
  SetCommand({0x01});
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, -11);
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(LogTexts().empty());
}

TEST_F(TechThreadTest, ExchangeWithAnswerAndItsLogWithThePasswordMasked) {
  Request(fiscal::WM_TECH_OPENPORT);
  script_.answerFrame = FrameOf({0x00, 0x10, 0x41});
  SetCommand({0x12, 0x34, 0x52, 0x03});
  // An offset and a length: bytes 0 and 1, 0x12 and 0x34, are shown as ** in the log, while the
  // line still carries them unchanged.
  thread_->CommandSecrets = {{0, 2}};
  thread_->WaitResponse = true;
  Request(fiscal::WM_TECH_EXCHANGE);
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(thread_->ResultText, "");
  ASSERT_EQ(thread_->AnswerLength, 3);
  EXPECT_EQ(Bytes(thread_->Answer.begin(), thread_->Answer.begin() + 3), (Bytes{0x00, 0x10, 0x41}));
  // ENQ, the command and EOT hand the line over; the two ACKs take the register's ENQ and its
  // answer.
  EXPECT_EQ(port_->Written(), std::string(1, ENQ) + FrameOf({0x12, 0x34, 0x52, 0x03}) +
                                  std::string(1, EOT) + std::string(1, ACK) + std::string(1, ACK));
  // DTR up, RTS down for the exchange.
  EXPECT_TRUE(port_->GetSettings().Dtr);
  EXPECT_FALSE(port_->GetSettings().Rts);
  // The ranges belong to one command; left in place they would mask bytes of the next.
  EXPECT_TRUE(thread_->CommandSecrets.empty());
  EXPECT_EQ(thread_->LinkState(), TOrnikLinkState::olsIdle);
  // clang-format off
  const std::vector<std::string> expected = {
      fiscal::WideToUtf8(u"Начало обмена"),  fiscal::WideToUtf8(u"  Посылка команды"),
      "    ** ** 52 03 ",                    fiscal::WideToUtf8(u"  Прием данных ответа"),
      "    00 10 41 ",                       fiscal::WideToUtf8(u"Окончание обмена")};
  // clang-format on
  EXPECT_EQ(LogTexts(), expected);
}

TEST_F(TechThreadTest, ExchangeWithoutAnswer) {
  Request(fiscal::WM_TECH_OPENPORT);
  SetCommand({0x41});
  thread_->WaitResponse = false;
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(thread_->AnswerLength, 0);
  EXPECT_EQ(port_->Written(), std::string(1, ENQ) + FrameOf({0x41}) + std::string(1, EOT));
}

TEST_F(TechThreadTest, BytesBetweenExchangesFailTheNextOneOnly) {
  Request(fiscal::WM_TECH_OPENPORT);
  SetCommand({0x41});
  // Two stray bytes that no request called for. They fail the exchange before anything is sent or
  // logged, and are used up doing so: the repeat with the same command succeeds.
  port_->PushInput("\x06\x06");
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, -1);
  EXPECT_EQ(port_->Written(), "");
  EXPECT_TRUE(LogTexts().empty());
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, 0);
}

TEST_F(TechThreadTest, CommandWhoseFrameWouldNotFitIsRefusedUnsent) {
  Request(fiscal::WM_TECH_OPENPORT);
  // Each 0x10 is doubled on the line, and STX, ETX and the check add 3: 149 bytes make a frame of
  // 301, 148 one of 299. The limit lies between them.
  SetCommand(Bytes(149, 0x10));
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, -1);
  EXPECT_EQ(port_->Written(), "");
  const auto log = LogTexts();
  ASSERT_EQ(log.size(), 5u);
  // Fourth of five lines: start, heading, command dump, failure, end. No cause stands in brackets
  // here, unlike after a port error.
  EXPECT_EQ(log[3], fiscal::WideToUtf8(u"    Неудача!!!"));
  SetCommand(Bytes(148, 0x10));
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, 0);
}

TEST_F(TechThreadTest, ModemLinesAPortLacksAreNotAFailure) {
  Request(fiscal::WM_TECH_OPENPORT);
  SetCommand({0x41});
  // Armed after the open, so the failure hits the setting of DTR and RTS in the exchange and not
  // the line settings.
  port_->FailNext(fiscal::FakeSerialPort::Op::SetSettings, ENOTTY);
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, 0);
}

TEST_F(TechThreadTest, PortFailureInsideAnExchangeIsNoLink) {
  Request(fiscal::WM_TECH_OPENPORT);
  SetCommand({0x41});
  port_->FailNext(fiscal::FakeSerialPort::Op::Write, EIO);
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, -1);
  // The link is back at idle, and the next exchange on the same port succeeds, since FailNext
  // spoils a single call.
  EXPECT_EQ(thread_->LinkState(), TOrnikLinkState::olsIdle);
  EXPECT_EQ(LogTexts().back(), fiscal::WideToUtf8(u"Окончание обмена"));
  Request(fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, 0);
}

TEST_F(TechThreadTest, EndingTheThreadReleasesAPortLeftOpen) {
  thread_->PortNumber = 4;
  Request(fiscal::WM_TECH_OPENPORT);
  thread_.reset();
  EXPECT_EQ(ipc_->Calls().back(), "unregister 4");
  EXPECT_EQ(port_.use_count(), 1);
}

TEST_F(TechThreadTest, OtherMessagesAreNotAnswered) {
  ASSERT_TRUE(fiscal::PostThreadMessage(thread_->ThreadId(), fiscal::WM_USER + 57,
                                        fiscal::CurrentThreadId()));
  Request(fiscal::WM_TECH_CLOSEPORT);  // exactly one WM_TECH_DONE, for this one
}

TEST_F(TechThreadTest, TerminateAndQuitEndTheLoop) {
  thread_->Terminate();
  ASSERT_TRUE(fiscal::PostThreadMessage(thread_->ThreadId(), fiscal::WM_TECH_QUIT,
                                        fiscal::CurrentThreadId()));
  thread_->WaitFor();
  EXPECT_FALSE(fiscal::PostThreadMessage(thread_->ThreadId(), fiscal::WM_TECH_QUIT));
}

// Each protocol thread on a fake port whose calls a test makes fail.
template <class T>
class TechThreadFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_unique<TQelLog>((dir_.Path() / "log.txt").string());
    log_->SetEnabled(true);
    TCustomTechThread::Options o;
    o.IpcPorts = std::make_shared<test::FreePorts>();
    o.OpenPort = [this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      // The port exists before the open, so a test can arm failures on it; it has no responder, so
      // no write is answered.
      return std::make_unique<SharedPort>(port_);
    };
    link_ = std::make_unique<test::TechLink<T>>(std::move(o), std::chrono::seconds(60), log_.get());
    ASSERT_TRUE(link_->Request(fiscal::WM_TECH_OPENPORT));
    ASSERT_EQ((*link_)->ResultCode, 0);
    const Bytes command{'E', '1', '2', '3', '4', 0x00};
    std::copy(command.begin(), command.end(), (*link_)->Command.begin());
    (*link_)->CommandLength = static_cast<std::int32_t>(command.size());
  }
  void TearDown() override {
    if (link_) link_->Request(fiscal::WM_TECH_CLOSEPORT);
  }

  // One exchange that fails with EIO: -1, no text, the cause in the log.
  void ExpectFailureLogged() {
    ASSERT_TRUE(link_->Request(fiscal::WM_TECH_EXCHANGE));
    EXPECT_EQ((*link_)->ResultCode, -1);
    EXPECT_EQ((*link_)->ResultText, "");
    const auto lines = test::QelLogTexts(log_->FileName());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Начало обмена");
    // The closing line is written even after a failure, so the cause stands on the line before the
    // last.
    EXPECT_EQ(lines[lines.size() - 2],
              "    Неудача (" + fiscal::WideToUtf8(fiscal::SysErrorMessage(EIO)) + ")!!!");
    EXPECT_EQ(lines.back(), "Окончание обмена");
  }

  fiscal::test::TempDir dir_{"techfailure"};
  std::unique_ptr<TQelLog> log_;
  std::shared_ptr<fiscal::FakeSerialPort> port_ = std::make_shared<fiscal::FakeSerialPort>();
  // Declared after log_, which the thread uses until it ends, so that the link is destroyed first.
  std::unique_ptr<test::TechLink<T>> link_;
};

using ProtocolThreads = ::testing::Types<TTechThreadOrnik, TTechThreadShtrih, TTechThreadVelmora>;
TYPED_TEST_SUITE(TechThreadFailureTest, ProtocolThreads);

TYPED_TEST(TechThreadFailureTest, AFailingPortCallIsLoggedWithItsCause) {
  // this-> is needed because the base class depends on the type parameter; the plain names would
  // not be found.
  this->port_->FailNext(fiscal::FakeSerialPort::Op::Write, EIO);
  this->ExpectFailureLogged();
}

// ORNIK reads before the exchange is logged, for bytes that came while the
// line was idle: a failure there is logged the same way.
using TechOrnikFailureTest = TechThreadFailureTest<TTechThreadOrnik>;
TEST_F(TechOrnikFailureTest, AFailingFirstReadIsLoggedWithItsCause) {
  port_->FailNext(fiscal::FakeSerialPort::Op::Read, EIO);
  ExpectFailureLogged();
}

TEST(TechThreadUnstartedTest, RequestsRunOnTheCallerAndPostNothing) {
  auto port = std::make_shared<fiscal::FakeSerialPort>();
  ScriptedRegister reg;
  reg.Attach(*port);
  TCustomTechThread::Options o;
  o.IpcPorts = std::make_shared<test::FreePorts>();
  o.OpenPort = [port](int) { return std::make_unique<SharedPort>(port); };
  // No thread is started, so ServeOnCaller does the work before it returns and the results can be
  // read at once, without waiting for a message.
  auto thread = TCustomTechThread::CreateUnstarted<TTechThreadOrnik>(nullptr, std::move(o));
  ASSERT_TRUE(thread->ServeOnCaller(fiscal::WM_TECH_OPENPORT));
  EXPECT_EQ(thread->ResultCode, 0);
  EXPECT_TRUE(thread->IsPortOpen());
  thread->Command[0] = 0x41;
  thread->CommandLength = 1;
  ASSERT_TRUE(thread->ServeOnCaller(fiscal::WM_TECH_EXCHANGE));
  EXPECT_EQ(thread->ResultCode, 0);
  EXPECT_EQ(port->Written(), std::string(1, ENQ) + FrameOf({0x41}) + std::string(1, EOT));
  EXPECT_FALSE(thread->ServeOnCaller(fiscal::WM_TECH_QUIT));
  fiscal::ThreadMessage m;
  EXPECT_FALSE(fiscal::PeekMessage(m, fiscal::WM_TECH_DONE, fiscal::WM_TECH_DONE));
  // An object with a running thread takes requests only through its queue.
  TCustomTechThread::Options free;
  free.IpcPorts = std::make_shared<test::FreePorts>();
  test::TechLink<TTechThreadOrnik> started(std::move(free));
  EXPECT_FALSE(started->ServeOnCaller(fiscal::WM_TECH_CLOSEPORT));
}

// A caller that waits on the thread's RequestDone instead of its queue: one
// report when the thread is ready and one per request, whatever its outcome,
// each after the request's results are in place, and no message at all.
TEST(TechThreadRequestDoneTest, EachRequestIsReportedOnceAndNothingIsPosted) {
  auto port = std::make_shared<fiscal::FakeSerialPort>();
  ScriptedRegister reg;
  reg.Attach(*port);
  // Declared before the thread, so they outlive it: RequestDone uses all three for as long as the
  // thread may report.
  std::mutex mu;
  std::condition_variable cv;
  int reports = 0;
  TCustomTechThread::Options o;
  o.IpcPorts = std::make_shared<test::FreePorts>();
  o.OpenPort = [port](int) { return std::make_unique<SharedPort>(port); };
  o.RequestDone = [&] {
    std::lock_guard g(mu);
    ++reports;
    cv.notify_all();
  };
  auto thread = TCustomTechThread::Create<TTechThreadOrnik>(0, nullptr, std::move(o));
  auto reported = [&](int n) {
    std::unique_lock g(mu);
    // Waits for the nth report, then demands that there are no more than n. A surplus report that
    // arrives later is caught by the next call.
    return cv.wait_for(g, std::chrono::seconds(30), [&] { return reports >= n; }) && reports == n;
  };
  ASSERT_TRUE(reported(1));
  struct Step {
    std::uint32_t msg;
    std::int32_t result;
  };
  // The first step fails on purpose: an exchange on a closed port gives -11 and must be reported
  // like the others.
  const Step steps[] = {{fiscal::WM_TECH_EXCHANGE, -11},
                        {fiscal::WM_TECH_OPENPORT, 0},
                        {fiscal::WM_TECH_EXCHANGE, 0},
                        {fiscal::WM_TECH_CLOSEPORT, 0}};
  thread->Command[0] = 0x41;
  thread->CommandLength = 1;
  // The ready report was number 1, so the four requests are numbers 2 to 5.
  int n = 1;
  for (const Step& step : steps) {
    ASSERT_TRUE(fiscal::PostThreadMessage(thread->ThreadId(), step.msg, 0));
    ASSERT_TRUE(reported(++n)) << step.msg;
    EXPECT_EQ(thread->ResultCode, step.result) << step.msg;
  }
  EXPECT_FALSE(thread->IsPortOpen());
  EXPECT_EQ(fiscal::QueuedMessageCount(), 0u);
}

TEST(MaskedHexDumpTest, MasksOnlyTheSecretBytesInsideTheBuffer) {
  const Bytes b{0x01, 0xA0, 0x10, 0xFF};
  const TTechSecretRange none[] = {{0, 0}};
  // Runs past the end: from offset 2 only bytes 2 and 3 exist, and both are masked.
  const TTechSecretRange tail[] = {{2, 10}};
  const TTechSecretRange two[] = {{0, 1}, {3, 1}};
  EXPECT_EQ(MaskedHexDump(b, none), "01 A0 10 FF ");
  EXPECT_EQ(MaskedHexDump(b, tail), "01 A0 ** ** ");
  EXPECT_EQ(MaskedHexDump(b, two), "** A0 10 ** ");
}

}  // namespace
}  // namespace quillon
