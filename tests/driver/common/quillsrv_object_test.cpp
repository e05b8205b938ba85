// The low-level server object on fake ports: every check and result code of
// its port, protocol and time-out members, its exchange, its log and its use
// by several client threads.

#include "driver/common/quillsrv_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "driver/common/ipc_ports.h"
#include "driver/common/tech_thread_ornik.h"
#include "platform/serial/fake_serial_port.h"
#include "platform/sysutils/exceptions.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/support/quillsrv_test_util.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fiscal::WideToUtf8;

// Texts of the object's log lines and of the port table, UTF-8.
const std::string kLogAckTimeout = WideToUtf8(u"Таймаут подтверждения = ");
// Each text is the fixed part of a log line. Tests append the value, so kLogEnqCount + "3" must
// equal a whole line once its time stamp is cut off.
const std::string kLogEnqCount = WideToUtf8(u"Количество попыток установить связь = ");
const std::string kLogEnqTimeout = WideToUtf8(u"Таймаут ответа = ");
const std::string kLogDefaults = WideToUtf8(u"Таймауты по умолчанию");
const std::string kLogCreatedRemote =
    WideToUtf8(u"Создание удаленного объекта нижнего уровня с ПК <");
const std::string kLogPort = WideToUtf8(u"Номер порта = ");
const std::string kLogBaud = WideToUtf8(u"Скорость обмена = ");
const std::string kLogConnected = WideToUtf8(u"Устройство включено = ");
const std::string kLogProtocol = WideToUtf8(u"Протокол = ");
const std::string kLogOldFreed = WideToUtf8(u"  Объект старого протокола разрушен");
const std::string kLogNewCreated = WideToUtf8(u"  Объект нового протокола создан");
const std::string kLogExchange = WideToUtf8(u"Запрос обмена");
const std::string kLogExchangeDone = WideToUtf8(u"Запрос обмена обработан");
const std::string kLogDestroying = WideToUtf8(u"Разрушение объекта нижнего уровня");
const std::string kLogCreatedLocal = WideToUtf8(u"Создание локального объекта нижнего уровня");
// The %s stays in the constant; the port table test replaces it with the owner's path to get the
// full description.
const std::string kBusyBy = WideToUtf8(u"Порт занят приложением: (%s)");
// The line that closes the log of an object that had a thread; an object without one ends without
// it.
const std::string kHashLine(64, '#');

// These are one-character strings, not chars, so they can be compared with a whole written chunk
// and joined into an expected byte sequence. STX is a char because it is compared with a chunk's
// first byte.
const std::string ENQ(1, '\x05'), ACK(1, '\x06'), EOT(1, '\x04');
constexpr char STX = 0x02;

// BuildOrnikFrame fills a buffer of the largest frame size and returns the length used. Just those
// n bytes are copied, so the unused zeros behind them never reach a comparison.
std::string FrameOf(const Bytes& payload) {
  std::array<std::uint8_t, kOrnikFrameMax> f{};
  const std::size_t n = BuildOrnikFrame(payload, f);
  return std::string(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
}

// The answer the fake register gives to a command: 0x00, then the command.
Bytes EchoOf(const Bytes& command) {
  // The result is one byte longer than the command: {0x41} gives {0x00, 0x41}, and an empty
  // command gives {0x00}. Offsets into an answer are therefore one higher than in its command.
  Bytes a = command;
  a.insert(a.begin(), 0x00);
  return a;
}

// An ORNIK register on a fake port: acknowledges the handshake and the frame
// and answers with EchoOf(payload). Commands must hold no byte the frame
// stuffs (0x02, 0x03, 0x10).
void AttachEchoRegister(fiscal::FakeSerialPort& port) {
  // The responder outlives this function and may be copied, so its state sits behind shared
  // pointers. The answer is built when the frame arrives but sent two steps later; the flag tells
  // the two ACKs of an exchange apart.
  auto answer = std::make_shared<std::string>();
  auto sent = std::make_shared<bool>(false);
  // One exchange runs: ENQ gets ACK, the frame gets ACK, EOT gets ENQ, the first ACK gets the
  // answer frame and the second ACK gets EOT. A chunk that fits none of these gets no reply.
  port.SetResponder([answer, sent](fiscal::FakeSerialPort& p, const std::string& chunk) {
    // Needed before chunk[0] is read further down.
    if (chunk.empty()) return;
    if (chunk == ENQ) {
      p.PushInput(ACK);
    } else if (chunk[0] == STX) {
      // Drops the STX in front and the two bytes that follow the payload. A frame for {0x41} has 4
      // bytes, so substr(1, 1) gives the command back; an empty command's frame has 3, giving
      // substr(1, 0). The frame must arrive as one chunk for this to work.
      const std::string payload = chunk.substr(1, chunk.size() - 3);
      *answer = FrameOf(EchoOf(Bytes(payload.begin(), payload.end())));
      p.PushInput(ACK);
    } else if (chunk == EOT) {
      *sent = false;
      // The register now asks to send. The flag is cleared here so that the next ACK fetches the
      // new answer, which lets the same port serve one exchange after another.
      p.PushInput(ENQ);
    } else if (chunk == ACK) {
      // The first ACK accepts the register's ENQ and fetches the answer; the second confirms the
      // answer and ends the exchange with EOT.
      p.PushInput(*sent ? EOT : *answer);
      *sent = true;
    }
  });
}

// Time stands still, so log stamps do not depend on when or how fast a test runs. In a TDateTime
// the fraction .5 is noon.
class FakeClock final : public IQelLogClock {
 public:
  fiscal::TDateTime Now() override { return 37685.5; }
  std::uint32_t TickCount() override { return 1000; }
};

// Holds one object and records the ports its exchange thread opens. Tests act through the object's
// members, then compare the result code, a Snapshot, the list of openings and the log lines. Many
// tests replace obj_ with an object built from changed options.
class QuillsrvObjectTest : public ::testing::Test {
 protected:
  // One port opened by an exchange thread.
  struct Opened {
    int number;
    // A second owner of the fake, so a test can still read its writes and settings after the
    // object has closed the port.
    std::shared_ptr<fiscal::FakeSerialPort> port;
  };

  // Options for one object: its own log file, the fixed clock, the given port table and an
  // OpenPort that yields echo registers. By default the table is FreePorts; tests about busy or
  // released ports pass their own.
  TQuillsrv45::Options MakeOptions(
      std::shared_ptr<IIpcPorts> ipc = std::make_shared<test::FreePorts>()) {
    TQuillsrv45::Options o;
    // The counter gives each object its own log: the one made in SetUp writes log0.txt, the next
    // one log1.txt.
    o.LogFileName = (dir_.Path() / ("log" + std::to_string(logCount_++) + ".txt")).string();
    o.LogClock = clock_;
    o.Thread.IpcPorts = std::move(ipc);
    // Runs on an exchange thread and uses this fixture through the captured pointer, so the
    // fixture's members must outlive calls to it.
    o.Thread.OpenPort = [this](int n) -> std::unique_ptr<fiscal::ISerialPort> {
      auto port = std::make_shared<fiscal::FakeSerialPort>();
      AttachEchoRegister(*port);
      // opened_ is filled on an exchange thread and read by the test thread, hence the lock here
      // and in the two readers below.
      std::lock_guard g(mu_);
      opened_.push_back({n, port});
      return std::make_unique<test::SharedPort>(port);
    };
    return o;
  }

  void SetUp() override {
    auto o = MakeOptions();
    // Kept before the options are moved away. It stays the log of this first object; the log of an
    // object made later is read by passing its name to LogTexts.
    logFile_ = o.LogFileName;
    obj_ = TQuillsrv45::Create(std::move(o));
  }

  // Protocol 1, COM3 at index 7, connected.
  void Connect() {
    // The protocol must come first: it creates the thread, and without one the other puts end with
    // -11. Port and speed follow while the port is closed, so COM3 is opened once and no reopening
    // shows in OpenedNumbers or the log.
    obj_->SetPCProtocol(1);
    obj_->SetPCBaudRate(7);
    obj_->SetPCCommNumber(3);
    obj_->SetPCConnected(true);
    // The connect put sets the result itself, so this check speaks for the connection and not for
    // the three puts before it. PCConnected then confirms that the port is really open.
    ASSERT_EQ(obj_->ERResult(), 0);
    ASSERT_TRUE(obj_->PCConnected());
  }

  // Copies the numbers out under the lock, in order of opening. A port opened again appears again,
  // so {3, 5, 5} means three openings.
  std::vector<int> OpenedNumbers() {
    std::lock_guard g(mu_);
    std::vector<int> out;
    for (const auto& o : opened_) out.push_back(o.number);
    return out;
  }
  // Returns null if nothing has been opened yet; callers use it after a successful connection.
  // After a reopening it is the new fake, with an empty record of writes.
  std::shared_ptr<fiscal::FakeSerialPort> LastPort() {
    std::lock_guard g(mu_);
    return opened_.empty() ? nullptr : opened_.back().port;
  }

  // The texts of the log's lines (after date, time and milliseconds).
  static std::vector<std::string> LogTexts(const std::string& file) {
    return test::QelLogTexts(file);
  }
  std::vector<std::string> LogTexts() const { return LogTexts(logFile_); }

  std::string Description() { return WideToUtf8(obj_->ERDescription()); }

  // Everything a client can read about the port settings.
  struct State {
    // Tests fill this by position, and five of the seven fields after and around the flag share
    // one integer type, so a changed order would compile and compare the wrong members.
    std::int32_t port, baud;
    bool connected;
    std::int32_t protocol, ack, enqCount, enqTimeout;
    bool operator==(const State&) const = default;
    // GoogleTest finds this by argument lookup and prints readable settings when a comparison
    // fails, instead of raw bytes.
    friend void PrintTo(const State& s, std::ostream* os) {
      *os << "port " << s.port << " baud " << s.baud << " connected " << s.connected << " protocol "
          << s.protocol << " timeouts " << s.ack << "/" << s.enqCount << "/" << s.enqTimeout;
    }
  };
  // Reads the members one by one, so it is a consistent picture only while no other thread is
  // changing the settings. The order must match the fields of State.
  State Snapshot() {
    return {obj_->PCCommNumber(), obj_->PCBaudRate(), obj_->PCConnected(), obj_->PCProtocol(),
            obj_->PCACKTimeout(), obj_->PCENQCount(), obj_->PCENQTimeout()};
  }

  // Declared first and so destroyed last: the directory has to exist until the object has written
  // its closing log lines.
  fiscal::test::TempDir dir_{"quillsrv"};
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  int logCount_ = 0;
  std::string logFile_;
  std::mutex mu_;
  std::vector<Opened> opened_;
  // Declared last in this class and so destroyed first, while the mutex, the list and the
  // directory that its thread and log use still exist.
  std::shared_ptr<TQuillsrv45> obj_;
};

// --- members and their checks ---

TEST_F(QuillsrvObjectTest, InterfacesAreOneObject) {
  // Starts from one interface and asks for others. The casts in the comparisons matter, because
  // each base of the object can sit at its own address.
  std::shared_ptr<IKvError> err = obj_;
  EXPECT_EQ(QueryKv<IKvExecutive>(err).get(), static_cast<IKvExecutive*>(obj_.get()));
  EXPECT_EQ(QueryKv<IKvLocalServer>(err).get(), static_cast<IKvLocalServer*>(obj_.get()));
  EXPECT_EQ(QueryKv<IKvPortConnect>(QueryKv<IKvLocalServer>(err)).get(),
            static_cast<IKvPortConnect*>(obj_.get()));
}

TEST_F(QuillsrvObjectTest, NamesAreKeptAsEightBitText) {
  obj_->SetLSRemoteMachineName(u"ПК-1");
  // The names are stored in code page 1251, so a round trip keeps Cyrillic letters, while U+4E00
  // comes back as a question mark.
  obj_->SetLSRemoteApplicationName(u"Касса\u4E00");  // no such letter in code page 1251
  obj_->SetLSRemoteDriverName(u"Driver");
  EXPECT_EQ(obj_->LSRemoteMachineName(), u"ПК-1");
  EXPECT_EQ(obj_->LSRemoteApplicationName(), u"Касса?");
  EXPECT_EQ(obj_->LSRemoteDriverName(), u"Driver");
  EXPECT_EQ(obj_->LSVersion(), u"");
}

TEST_F(QuillsrvObjectTest, BeforeTheFirstProtocolNothingHappensAndPutsAreMinusEleven) {
  obj_->SetLSLogEnabled(true);
  // Port 1 and speed index 5 are the starting values. Protocol reads 0 although no thread exists
  // yet; as 0 is also a valid protocol, this reading alone does not tell whether one was chosen.
  const State initial{1, 5, false, 0, 0, 0, 0};
  EXPECT_EQ(Snapshot(), initial);
  EXPECT_EQ(obj_->ERResult(), 0);
  EXPECT_EQ(Description(), "");

  const std::pair<const char*, std::function<void(TQuillsrv45&)>> puts[] = {
      {"port", [](TQuillsrv45& o) { o.SetPCCommNumber(4); }},
      {"baud", [](TQuillsrv45& o) { o.SetPCBaudRate(18); }},
      {"connect", [](TQuillsrv45& o) { o.SetPCConnected(true); }},
      {"disconnect", [](TQuillsrv45& o) { o.SetPCConnected(false); }},
      {"defaults", [](TQuillsrv45& o) { o.PCSetDefault(); }},
      {"ack", [](TQuillsrv45& o) { o.SetPCACKTimeout(5); }},
      {"enq count", [](TQuillsrv45& o) { o.SetPCENQCount(5); }},
      {"enq timeout", [](TQuillsrv45& o) { o.SetPCENQTimeout(5); }},
      {"exchange",
       [](TQuillsrv45& o) {
         // Starts filled, so that an empty answer afterwards proves that SERun cleared it even
         // though nothing was exchanged.
         Bytes answer{1, 2, 3};
         o.SERun(Bytes{0x41}, answer, true, 0, {}, {});
         EXPECT_TRUE(answer.empty());
       }},
  };
  for (const auto& [name, put] : puts) {
    SCOPED_TRACE(name);
    // Port 0 gives -6 even without a thread, so the range check comes before the check for a
    // thread. Without this step a leftover -11 could pass for the result of the put under test.
    obj_->SetPCCommNumber(0);  // a different result before each put
    ASSERT_EQ(obj_->ERResult(), -6);
    put(*obj_);
    EXPECT_EQ(obj_->ERResult(), -11);
    EXPECT_EQ(Description(), "");
    EXPECT_EQ(Snapshot(), initial);
  }
  EXPECT_TRUE(OpenedNumbers().empty());
  EXPECT_EQ(LogTexts(), std::vector<std::string>{kLogCreatedLocal});
}

TEST_F(QuillsrvObjectTest, InvalidValuesAreMinusSixAndChangeNothing) {
  Connect();
  // Protocol 1 starts with 500, so 300 would expose a refused put that fell back to the defaults.
  obj_->SetPCACKTimeout(300);
  obj_->SetLSLogEnabled(true);
  const State before = Snapshot();
  const std::size_t opens = OpenedNumbers().size();
  // Values sit just outside the accepted ones where possible: protocols 0 to 3 work, so -1 and 4
  // are tried. Speed 261 is 0x105; cut to a byte it would be the valid index 5, so the check must
  // see the full number.
  const std::pair<const char*, std::function<void(TQuillsrv45&)>> cases[] = {
      {"port 0", [](TQuillsrv45& o) { o.SetPCCommNumber(0); }},
      {"port 33", [](TQuillsrv45& o) { o.SetPCCommNumber(33); }},
      {"port -1", [](TQuillsrv45& o) { o.SetPCCommNumber(-1); }},
      {"baud 6 (7200, not offered)", [](TQuillsrv45& o) { o.SetPCBaudRate(6); }},
      {"baud 19", [](TQuillsrv45& o) { o.SetPCBaudRate(19); }},
      {"baud -1", [](TQuillsrv45& o) { o.SetPCBaudRate(-1); }},
      {"baud 261 (5 in the low byte)", [](TQuillsrv45& o) { o.SetPCBaudRate(261); }},
      {"protocol -1", [](TQuillsrv45& o) { o.SetPCProtocol(-1); }},
      {"protocol 4", [](TQuillsrv45& o) { o.SetPCProtocol(4); }},
      {"ack -1", [](TQuillsrv45& o) { o.SetPCACKTimeout(-1); }},
      {"enq count -1", [](TQuillsrv45& o) { o.SetPCENQCount(-1); }},
      {"enq timeout min", [](TQuillsrv45& o) { o.SetPCENQTimeout(INT32_MIN); }},
  };
  for (const auto& [name, put] : cases) {
    SCOPED_TRACE(name);
    // COM3 is already the current port, so this put gives 0 without reopening it. The -6 after the
    // case can then come from that case alone.
    obj_->SetPCCommNumber(3);  // result 0 before each case
    ASSERT_EQ(obj_->ERResult(), 0);
    put(*obj_);
    EXPECT_EQ(obj_->ERResult(), -6);
    EXPECT_EQ(Description(), "");
    EXPECT_EQ(Snapshot(), before);
  }
  // Refused values must neither reopen the port nor leave a log line. The log was switched on
  // after Connect, so it should hold nothing but its creation line.
  EXPECT_EQ(OpenedNumbers().size(), opens);
  EXPECT_EQ(LogTexts(), std::vector<std::string>{kLogCreatedLocal});
}

TEST_F(QuillsrvObjectTest, PutsOfTheCurrentValueAreZeroWithoutReconnection) {
  Connect();
  obj_->SetLSLogEnabled(true);
  const std::pair<const char*, std::function<void(TQuillsrv45&)>> cases[] = {
      {"port", [](TQuillsrv45& o) { o.SetPCCommNumber(3); }},
      {"baud", [](TQuillsrv45& o) { o.SetPCBaudRate(7); }},
      {"connected", [](TQuillsrv45& o) { o.SetPCConnected(true); }},
      {"protocol", [](TQuillsrv45& o) { o.SetPCProtocol(1); }},
  };
  for (const auto& [name, put] : cases) {
    SCOPED_TRACE(name);
    // Leaves -6 behind, so the 0 below must have been set by the put of the current value.
    obj_->SetPCCommNumber(0);
    put(*obj_);
    EXPECT_EQ(obj_->ERResult(), 0);
    EXPECT_TRUE(obj_->PCConnected());
  }
  // The one opening is the one made by Connect; a reconnection would add a second 3.
  EXPECT_EQ(OpenedNumbers(), std::vector<int>{3});
  EXPECT_EQ(LogTexts(), std::vector<std::string>{kLogCreatedLocal});
}

TEST_F(QuillsrvObjectTest, PortAndSpeedChangesWhileConnectedCloseAndReopen) {
  Connect();
  EXPECT_EQ(LastPort()->GetSettings().BaudRate, 9600u);
  obj_->SetLSLogEnabled(true);

  // The log shows the order inside the object: the new number first, then Connected 0 and
  // Connected 1 as the old port closes and the new one opens.
  obj_->SetPCCommNumber(5);
  EXPECT_EQ(obj_->ERResult(), 0);
  EXPECT_TRUE(obj_->PCConnected());
  EXPECT_EQ(obj_->PCCommNumber(), 5);
  EXPECT_EQ(OpenedNumbers(), (std::vector<int>{3, 5}));

  obj_->SetPCBaudRate(18);
  EXPECT_EQ(obj_->ERResult(), 0);
  EXPECT_TRUE(obj_->PCConnected());
  EXPECT_EQ(obj_->PCBaudRate(), 18);
  // A speed change reopens the same port, which is why 5 appears twice. The new fake's settings
  // show index 18 arriving as 115200.
  EXPECT_EQ(OpenedNumbers(), (std::vector<int>{3, 5, 5}));
  EXPECT_EQ(LastPort()->GetSettings().BaudRate, 115200u);

  // Closed: the new values are kept, nothing is opened.
  obj_->SetPCConnected(false);
  // With the port closed, these puts just store their values; the next connection uses them,
  // opening COM9 at index 3, which is 1200.
  obj_->SetPCCommNumber(9);
  obj_->SetPCBaudRate(3);
  EXPECT_EQ(obj_->ERResult(), 0);
  EXPECT_FALSE(obj_->PCConnected());
  EXPECT_EQ(OpenedNumbers().size(), 3u);
  obj_->SetPCConnected(true);
  EXPECT_EQ(OpenedNumbers().back(), 9);
  EXPECT_EQ(LastPort()->GetSettings().BaudRate, 1200u);

  // clang-format off
  const std::vector<std::string> expected = {
      kLogCreatedLocal, kLogPort + "5",  kLogConnected + "0", kLogConnected + "1",
      kLogBaud + "18",  kLogConnected + "0", kLogConnected + "1", kLogConnected + "0",
      kLogPort + "9",   kLogBaud + "3",  kLogConnected + "1"};
  // clang-format on
  EXPECT_EQ(LogTexts(), expected);
}

TEST_F(QuillsrvObjectTest, ProtocolSwitchKeepsPortSpeedAndStateAndRestoresDefaultTimeouts) {
  obj_->SetLSLogEnabled(true);
  obj_->SetPCProtocol(1);
  obj_->SetPCBaudRate(18);
  obj_->SetPCCommNumber(4);
  obj_->SetPCConnected(true);
  // Protocols 0 and 1 share the defaults 500, 10 and 10000. Without these three odd values the
  // switch to protocol 0 could not show that time-outs are reset and not carried over.
  obj_->SetPCACKTimeout(77);
  obj_->SetPCENQCount(3);
  obj_->SetPCENQTimeout(99);
  EXPECT_EQ(obj_->ERResult(), 0);

  // With an open port the switch logs the protocol, closes the port, frees the old thread, creates
  // the new one, then hands over speed and port before connecting again. Hence the second opening
  // of COM4.
  obj_->SetPCProtocol(0);
  EXPECT_EQ(obj_->ERResult(), 0);
  EXPECT_EQ(Snapshot(), (State{4, 18, true, 0, 500, 10, 10000}));
  EXPECT_EQ(OpenedNumbers(), (std::vector<int>{4, 4}));
  EXPECT_EQ(LastPort()->GetSettings().BaudRate, 115200u);

  // A closed port stays closed on the new thread.
  obj_->SetPCConnected(false);
  // The same handover without a connection: speed 18 and port 4 reach the new thread, the
  // time-outs become those of protocol 3, and the count of openings stays at 2.
  obj_->SetPCProtocol(3);
  EXPECT_EQ(Snapshot(), (State{4, 18, false, 3, 100, 10, 2000}));
  EXPECT_EQ(OpenedNumbers().size(), 2u);

  // clang-format off
  const std::vector<std::string> expected = {
      kLogCreatedLocal,   kLogProtocol + "1", kLogNewCreated,     kLogBaud + "18",
      kLogPort + "4",     kLogConnected + "1", kLogAckTimeout + "77", kLogEnqCount + "3",
      kLogEnqTimeout + "99", kLogProtocol + "0", kLogConnected + "0", kLogOldFreed,
      kLogNewCreated,     kLogBaud + "18",    kLogPort + "4",     kLogConnected + "1",
      kLogConnected + "0", kLogProtocol + "3", kLogOldFreed,      kLogNewCreated,
      kLogBaud + "18",    kLogPort + "4"};
  // clang-format on
  EXPECT_EQ(LogTexts(), expected);
}

TEST_F(QuillsrvObjectTest, ProtocolSwitchEndsWithZeroWhenThePortCannotBeReopened) {
  // Another program takes COM3 while the thread is being replaced: the switch
  // itself succeeds, the port stays closed.
  struct BusyAfterFirst final : IIpcPorts {
    int checks = 0;
    void RegisterPort(int, const AnsiString&) override {}
    void UnregisterPort(int) override {}
    void CheckPortFree(int) override {
      // The first check, made by Connect, passes since 1 > 1 is false. The second, made while the
      // protocol is switched, throws, and so does each later one.
      if (++checks > 1) throw EIpcPorts(u"busy");
    }
  };
  obj_ = TQuillsrv45::Create(MakeOptions(std::make_shared<BusyAfterFirst>()));
  Connect();
  // Reopening COM3 on the new thread is the second check and fails. The switch still ends with 0,
  // so a caller has to read PCConnected to learn that the port is closed.
  obj_->SetPCProtocol(2);
  EXPECT_EQ(obj_->ERResult(), 0);
  EXPECT_EQ(Description(), "");
  EXPECT_FALSE(obj_->PCConnected());
  EXPECT_EQ(obj_->PCCommNumber(), 3);
  // The same failure on an explicit connect is reported: -14, with the table's exception text as
  // the description.
  obj_->SetPCConnected(true);
  EXPECT_EQ(obj_->ERResult(), -14);
  EXPECT_EQ(Description(), "busy");
}

TEST_F(QuillsrvObjectTest, SetDefaultLoadsTheProtocolsTimeouts) {
  struct Case {
    std::int32_t protocol, ack, enqCount, enqTimeout;
  };
  // Columns are protocol, confirmation time-out, number of attempts and answer time-out. Protocol
  // 2 has zeros for the first two.
  const Case cases[] = {
      {0, 500, 10, 10000}, {1, 500, 10, 10000}, {2, 0, 0, 8000}, {3, 100, 10, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    obj_->SetPCProtocol(c.protocol);
    // The values 1, 2 and 3 match no default and differ from each other, so both a missing reset
    // and swapped members would show. The port is never opened here: time-outs need a thread but
    // no connection.
    obj_->SetPCACKTimeout(1);
    obj_->SetPCENQCount(2);
    obj_->SetPCENQTimeout(3);
    EXPECT_EQ(obj_->PCACKTimeout(), 1);
    EXPECT_EQ(obj_->PCENQCount(), 2);
    EXPECT_EQ(obj_->PCENQTimeout(), 3);
    obj_->PCSetDefault();
    EXPECT_EQ(obj_->PCACKTimeout(), c.ack);
    EXPECT_EQ(obj_->PCENQCount(), c.enqCount);
    EXPECT_EQ(obj_->PCENQTimeout(), c.enqTimeout);
  }
}

TEST_F(QuillsrvObjectTest, ValidTimeoutPutsAndSetDefaultLeaveTheResultAlone) {
  obj_->SetPCProtocol(1);
  obj_->SetPCConnected(false);
  // Port 40 is out of range and leaves -6 as a marker. The valid time-out puts below must not
  // overwrite it, so a 0 from ERResult cannot be taken as proof that such a put worked.
  obj_->SetPCCommNumber(40);
  ASSERT_EQ(obj_->ERResult(), -6);
  // Zero is the lowest accepted value; -1 is refused with -6.
  obj_->SetPCACKTimeout(0);
  obj_->SetPCENQCount(0);
  obj_->SetPCENQTimeout(0);
  obj_->PCSetDefault();
  EXPECT_EQ(obj_->ERResult(), -6);
}

TEST_F(QuillsrvObjectTest, ConnectFailureIsMinusThreeAndTheStateStaysClosed) {
  // The lambda is called on the spot, so the options can be changed before they are passed on as a
  // temporary.
  obj_ = TQuillsrv45::Create([&] {
    auto o = MakeOptions();
    o.Thread.OpenPort = [](int) -> std::unique_ptr<fiscal::ISerialPort> {
      // A system error on opening gives -3 with an empty description, unlike a port the table
      // reports as busy, which gives -14 and a text.
      throw fiscal::EOSError(ENOENT);
    };
    return o;
  }());
  obj_->SetPCProtocol(0);
  obj_->SetPCConnected(true);
  EXPECT_EQ(obj_->ERResult(), -3);
  EXPECT_EQ(Description(), "");
  EXPECT_FALSE(obj_->PCConnected());
}

// --- exchanges ---

TEST_F(QuillsrvObjectTest, ExchangeSendsTheBytesAndGivesTheAnswer) {
  Connect();
  // Includes 0x00 and 0xFF to show that the command is handled as raw bytes, not as text ending at
  // a zero. None of the bytes is one the frame would stuff.
  const Bytes command{0x00, 0x41, 0xFF, 0x20};
  Bytes answer{9, 9};
  obj_->SERun(command, answer, true, 0, {}, {});
  ASSERT_EQ(obj_->ERResult(), 0);
  EXPECT_EQ(answer, EchoOf(command));
  // The driver's side of the exchange: ENQ opens it, the frame and EOT send the command, and the
  // two ACKs accept the register's ENQ and its answer.
  EXPECT_EQ(LastPort()->Written(), ENQ + FrameOf(command) + EOT + ACK + ACK);

  // Empty command: an empty frame goes out.
  LastPort()->ClearWrites();
  // The answer still holds the previous five bytes, so getting exactly {0x00} also shows that old
  // content is replaced.
  obj_->SERun({}, answer, true, 0, {}, {});
  ASSERT_EQ(obj_->ERResult(), 0);
  EXPECT_EQ(answer, Bytes{0x00});
  EXPECT_EQ(LastPort()->Written(), ENQ + FrameOf({}) + EOT + ACK + ACK);
}

TEST_F(QuillsrvObjectTest, ExchangeWhileClosedIsMinusElevenWithAnEmptyAnswer) {
  Connect();
  Bytes answer;
  obj_->SERun(Bytes{0x41}, answer, true, 0, {}, {});
  ASSERT_EQ(answer.size(), 2u);  // the thread's buffer now holds an answer
  obj_->SetPCConnected(false);
  // Counted after closing, so that a single byte written by the refused exchange would change the
  // number. The fake is still readable because the fixture shares it.
  const std::size_t writes = LastPort()->Writes().size();
  obj_->SERun(Bytes{0x41}, answer, true, 0, {}, {});
  EXPECT_EQ(obj_->ERResult(), -11);
  EXPECT_EQ(Description(), "");
  EXPECT_TRUE(answer.empty());
  EXPECT_EQ(LastPort()->Writes().size(), writes);
}

TEST_F(QuillsrvObjectTest, FailedExchangeGivesTheThreadsCodeAndAnEmptyAnswer) {
  Connect();
  LastPort()->SetResponder(nullptr);  // the register falls silent
  // One attempt with a time-out of 20 keeps the test short; protocol 1 would otherwise make 10
  // attempts at 500 before giving up.
  obj_->SetPCENQCount(1);
  obj_->SetPCACKTimeout(20);
  Bytes answer{1};
  obj_->SERun(Bytes{0x41}, answer, true, 0, {}, {});
  EXPECT_EQ(obj_->ERResult(), -1);
  EXPECT_TRUE(answer.empty());
}

TEST_F(QuillsrvObjectTest, CommandLongerThanTheBufferIsRefusedUnsent) {
  Connect();
  obj_->SetLSLogEnabled(true);
  Bytes answer{1};
  // One byte over the buffer size. The length is refused before the thread is involved: no write,
  // no log line for a request, and the caller's answer is emptied.
  obj_->SERun(Bytes(kTechBufferSize + 1, 0x41), answer, true, 0, {}, {});
  EXPECT_EQ(obj_->ERResult(), -6);
  EXPECT_TRUE(answer.empty());
  EXPECT_EQ(LastPort()->Written(), "");
  EXPECT_EQ(LogTexts(), std::vector<std::string>{kLogCreatedLocal});
  // The object is still usable.
  obj_->SERun(Bytes{0x41}, answer, true, 0, {}, {});
  EXPECT_EQ(obj_->ERResult(), 0);
  EXPECT_EQ(answer, EchoOf({0x41}));
}

TEST_F(QuillsrvObjectTest, ClientThreadsExchangeOneAfterTheOther) {
  Connect();
  constexpr int kRounds = 40;
  auto client = [this](std::uint8_t tag, int& good) {
    for (int i = 0; i < kRounds; ++i) {
      // The tag marks the client and the middle byte the round, running from 0x40 to 0x67. An
      // answer meant for the other client or another round thus fails the comparison, and no byte
      // needs stuffing.
      const Bytes command{tag, static_cast<std::uint8_t>(0x40 + i), tag};
      Bytes answer;
      obj_->SERun(command, answer, true, 0, {}, {});
      if (answer == EchoOf(command)) ++good;
    }
  };
  // Each counter is written by one thread and read after the join, so plain integers are enough.
  int goodA = 0, goodB = 0;
  std::thread a(client, std::uint8_t{0xA1}, std::ref(goodA));
  std::thread b(client, std::uint8_t{0xB2}, std::ref(goodB));
  a.join();
  b.join();
  EXPECT_EQ(goodA, kRounds);
  EXPECT_EQ(goodB, kRounds);
}

// Two clients that ask at the same moment: each exchange runs whole before
// the next begins, and each client gets the answer to its own command.
TEST_F(QuillsrvObjectTest, TwoClientsAskingAtOnceAreServedOneExchangeAtATime) {
  obj_->SetLSLogEnabled(true);
  Connect();
  constexpr int kRounds = 20;
  struct Shared {
    std::latch start{2};
    std::atomic<int> good[2] = {0, 0};
  };
  // The clients hold the counters, the latch and the object by shared pointer. If the time limit
  // passes while they still run, they refer to nothing on this test's stack.
  auto shared = std::make_shared<Shared>();
  auto client = [obj = obj_, shared](int who) {
    // The latch counts two arrivals, so neither client begins its first exchange before the other
    // is ready.
    shared->start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      const Bytes command{static_cast<std::uint8_t>(0xA0 + who),
                          static_cast<std::uint8_t>(0x40 + i)};
      Bytes answer;
      obj->SERun(command, answer, true, 0, {}, {});
      if (answer == EchoOf(command)) ++shared->good[who];
    }
  };
  ASSERT_TRUE(quillsrv_test::FinishesWithin(std::chrono::seconds(30), [client] {
    std::thread a(client, 0);
    std::thread b(client, 1);
    a.join();
    b.join();
  }));
  EXPECT_EQ(shared->good[0].load(), kRounds);
  EXPECT_EQ(shared->good[1].load(), kRounds);
  // Every request's lines together: the request, the exchange's six lines, its end.
  const auto texts = LogTexts();
  // Skips the lines about creating the object and connecting, whose number does not matter here.
  const auto first = std::find(texts.begin(), texts.end(), kLogExchange);
  // 2 clients with 20 rounds and 8 lines each make 320 lines. This must stop the test on failure,
  // because the loop below indexes that far without further checks.
  ASSERT_GE(texts.end() - first, 8 * 2 * kRounds);
  for (int r = 0; r < 2 * kRounds; ++r) {
    // Request r starts 8 * r lines after the first. Places 2 to 5 hold the command and answer
    // lines; if two requests mixed, a heading would leave its fixed place.
    const auto group = first + 8 * r;
    EXPECT_EQ(group[0], kLogExchange) << r;
    EXPECT_EQ(group[1], WideToUtf8(u"Начало обмена")) << r;
    EXPECT_EQ(group[6], WideToUtf8(u"Окончание обмена")) << r;
    EXPECT_EQ(group[7], kLogExchangeDone) << r;
  }
}

// --- log ---

TEST_F(QuillsrvObjectTest, LogOfASessionWithThePasswordMaskedInCommandAndAnswer) {
  obj_->SetLSLogEnabled(true);
  EXPECT_TRUE(obj_->LSLogEnabled());
  Connect();
  // The answer echoes the password one byte later.
  const TTechSecretRange commandSecret{0, 2};
  const TTechSecretRange answerSecret{1, 2};
  Bytes answer;
  // The secrets are given as offset and length. {0, 2} hides 12 34 in the command; the answer is
  // 00 12 34 52 41, so {1, 2} hides the same bytes there.
  obj_->SERun(Bytes{0x12, 0x34, 0x52, 0x41}, answer, true, 0, {&commandSecret, 1},
              {&answerSecret, 1});
  ASSERT_EQ(obj_->ERResult(), 0);
  // Destroying the object writes the closing lines: the port closes, the thread is freed and the
  // row of hashes ends the log. The file must be read after this.
  obj_.reset();
  // clang-format off
  const std::vector<std::string> expected = {
      kLogCreatedLocal,
      kLogProtocol + "1",
      kLogNewCreated,
      kLogBaud + "7",
      kLogPort + "3",
      kLogConnected + "1",
      kLogExchange,
      WideToUtf8(u"Начало обмена"),
      WideToUtf8(u"  Посылка команды"),
      "    ** ** 52 41 ",
      WideToUtf8(u"  Прием данных ответа"),
      "    00 ** ** 52 41 ",
      WideToUtf8(u"Окончание обмена"),
      kLogExchangeDone,
      kLogConnected + "0",
      kLogDestroying,
      kLogOldFreed,
      kHashLine};
  // clang-format on
  EXPECT_EQ(LogTexts(), expected);
}

TEST_F(QuillsrvObjectTest, SecretsHoldForOneExchangeOnly) {
  obj_->SetLSLogEnabled(true);
  Connect();
  const TTechSecretRange secret{0, 1};
  Bytes answer;
  // Offset 0, length 1 hides the whole command but just the leading 0x00 of the answer, giving "**
  // " and "** 41 ".
  obj_->SERun(Bytes{0x41}, answer, true, 0, {&secret, 1}, {&secret, 1});
  obj_->SERun(Bytes{0x41}, answer, true, 0, {}, {});
  const auto texts = LogTexts();
  // Two equal exchanges, one masked and one not, so each of the four forms must appear exactly
  // once. A mask kept from the first exchange would give 2 here and 0 for the open forms.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "    ** "), 1) << "command";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "    ** 41 "), 1) << "answer";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "    41 "), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "    00 41 "), 1);
}

TEST_F(QuillsrvObjectTest, RemoteObjectNamesTheClientAndGivesItsVersion) {
  auto o = MakeOptions();
  o.Remote = true;
  o.Version = u"4.5.0.12";
  // Copied now, because the options are moved into the object on the next line.
  const std::string file = o.LogFileName;
  obj_ = TQuillsrv45::Create(std::move(o));
  EXPECT_EQ(obj_->LSVersion(), u"4.5.0.12");
  // Set before the log is switched on, since the creation line contains the name.
  obj_->SetLSRemoteMachineName(u"KASSA-2");
  obj_->SetLSLogEnabled(false);  // succeeds, writes nothing
  obj_->SetLSLogEnabled(true);
  // Switching on a log that is already on writes the creation line again, which is why two equal
  // lines are expected.
  obj_->SetLSLogEnabled(true);
  obj_.reset();
  EXPECT_EQ(LogTexts(file), std::vector<std::string>(2, kLogCreatedRemote + "KASSA-2>"));
}

TEST_F(QuillsrvObjectTest, LogThatCannotBeOpenedIsIgnored) {
  auto o = MakeOptions();
  { std::ofstream(dir_.Path() / "file"); }
  // The path treats a regular file as a directory, so opening the log fails whatever rights the
  // user has.
  o.LogFileName = (dir_.Path() / "file" / "log.txt").string();
  obj_ = TQuillsrv45::Create(std::move(o));
  EXPECT_NO_THROW(obj_->SetLSLogEnabled(true));
  // The failure is not thrown, but it can be seen here: the log stays off. Connect then shows that
  // the object works without one.
  EXPECT_FALSE(obj_->LSLogEnabled());
  Connect();
}

TEST_F(QuillsrvObjectTest, DestroyingWithoutAThreadWritesNothing) {
  obj_->SetLSLogEnabled(true);
  obj_.reset();
  // The closing lines and the row of hashes belong to an object that has a thread; no protocol was
  // set here.
  EXPECT_EQ(LogTexts(), std::vector<std::string>{kLogCreatedLocal});
}

// --- a thread that cannot be made ---

TEST_F(QuillsrvObjectTest, AFirstProtocolWhoseThreadCannotBeMadeIsReportedAndTriedAgain) {
  bool fail = true;
  auto o = MakeOptions();
  // Stands in for the normal maker, fails on demand and otherwise passes its arguments on to it,
  // so the retry runs on a real thread.
  o.MakeThread = [&fail](std::int32_t protocol, fiscal::ThreadId caller, TQelLog* log,
                         const TCustomTechThread::Options& options) {
    if (fail) throw std::runtime_error("no port table");
    return TQuillsrv45::MakeProtocolThread(protocol, caller, log, options);
  };
  obj_ = TQuillsrv45::Create(std::move(o));
  obj_->SetPCProtocol(1);
  EXPECT_EQ(obj_->ERResult(), -3);
  // The exception's text is added in brackets after a space, with nothing before it.
  EXPECT_EQ(Description(), " (no port table)");
  EXPECT_EQ(obj_->PCProtocol(), 0);
  // Still -11: the failed attempt left no thread behind.
  obj_->SetPCConnected(true);
  EXPECT_EQ(obj_->ERResult(), -11);

  fail = false;
  // Connect sets protocol 1 again. The failed attempt must not have recorded it as current, or
  // this put would count as unchanged and no thread would be made.
  Connect();
  EXPECT_EQ(obj_->PCProtocol(), 1);
}

TEST_F(QuillsrvObjectTest, AProtocolSwitchWhoseThreadCannotBeMadeChangesNothing) {
  int made = 0;
  auto o = MakeOptions();
  o.MakeThread = [&made](std::int32_t protocol, fiscal::ThreadId caller, TQelLog* log,
                         const TCustomTechThread::Options& options) {
    // The first call, from Connect, succeeds and the second one throws. The text of a system_error
    // differs between platforms, so the test checks just the brackets around it.
    if (++made > 1) throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
    return TQuillsrv45::MakeProtocolThread(protocol, caller, log, options);
  };
  obj_ = TQuillsrv45::Create(std::move(o));
  Connect();
  obj_->SetPCACKTimeout(77);
  const State before = Snapshot();
  obj_->SetLSLogEnabled(true);

  // The new thread has to be made before the old one is given up; otherwise this failure would
  // leave the object without a thread and its port closed.
  obj_->SetPCProtocol(3);
  EXPECT_EQ(obj_->ERResult(), -3);
  EXPECT_NE(Description().find(" ("), std::string::npos) << Description();
  EXPECT_EQ(Description().back(), ')');
  EXPECT_EQ(Snapshot(), before);
  // The old thread still serves its open port.
  EXPECT_EQ(OpenedNumbers(), std::vector<int>{3});
  Bytes answer;
  obj_->SERun(Bytes{0x41}, answer, true, 0, {}, {});
  EXPECT_EQ(obj_->ERResult(), 0);
  EXPECT_EQ(answer, EchoOf({0x41}));
  const auto texts = LogTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), kLogOldFreed), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), kLogNewCreated), 0);
}

// --- a thread that hangs ---

// A port table that counts the ports let go.
class CountingPorts final : public IIpcPorts {
 public:
  void RegisterPort(int, const AnsiString&) override {}
  void UnregisterPort(int) override { ++released; }
  void CheckPortFree(int) override {}
  // Raised on an exchange thread while the test polls it, hence atomic.
  std::atomic<int> released{0};
};

// The same object on ports whose reads wait for a gate, so an exchange hangs for as long as the
// test wants. Calls that could block run under a time limit.
class QuillsrvObjectHangTest : public QuillsrvObjectTest {
 protected:
  void SetUp() override {
    auto o = MakeOptions(ports_);
    // Kept small, like the time-outs below, so that a caller gives up on a hung exchange well
    // within kLimit.
    o.RequestMargin = std::chrono::milliseconds(200);
    // A copy taken before the member is replaced; the new function calls it to get the echo
    // register and does not end up calling itself.
    auto echo = o.Thread.OpenPort;
    o.Thread.OpenPort = [this, echo](int n) -> std::unique_ptr<fiscal::ISerialPort> {
      return std::make_unique<quillsrv_test::TGatedPort>(gate_, echo(n));
    };
    logFile_ = o.LogFileName;
    obj_ = TQuillsrv45::Create(std::move(o));
    Connect();
    // These puts need the thread that Connect creates, so they cannot come earlier. Connect itself
    // gets through while the gate is still closed.
    obj_->SetPCACKTimeout(20);
    obj_->SetPCENQCount(1);
    obj_->SetPCENQTimeout(50);
  }
  // Opens the gate even if an assertion ended the test early, so that a thread still held there
  // can finish before the fixture is destroyed.
  void TearDown() override { gate_->Open(); }

  // One exchange of {0x41} on a thread of the test's, bounded; its result.
  std::int32_t Exchange(Bytes& answer) {
    // 1 is none of the object's result codes and {9} is not empty, so untouched values would show.
    // Both are shared with the client thread, which may still be running if the limit passes.
    auto result = std::make_shared<std::int32_t>(1);
    auto out = std::make_shared<Bytes>(Bytes{9});
    EXPECT_TRUE(quillsrv_test::FinishesWithin(kLimit, [obj = obj_, result, out] {
      obj->SERun(Bytes{0x41}, *out, true, 0, {}, {});
      *result = obj->ERResult();
    }));
    answer = *out;
    return *result;
  }

  static constexpr std::chrono::seconds kLimit{10};
  std::shared_ptr<CountingPorts> ports_ = std::make_shared<CountingPorts>();
  std::shared_ptr<quillsrv_test::TGate> gate_ = std::make_shared<quillsrv_test::TGate>();
};

TEST_F(QuillsrvObjectHangTest, AnExchangeThatHangsIsMinusOneAndTheObjectWaitsForItsThread) {
  Bytes answer;
  EXPECT_EQ(Exchange(answer), -1);
  EXPECT_TRUE(answer.empty());
  // Makes sure the thread is really held in a read; without this the steps below might meet one
  // that is already idle.
  ASSERT_TRUE(gate_->WaitReading());

  // While the thread is still in that exchange, members that need it give -1
  // and change nothing.
  EXPECT_EQ(Exchange(answer), -1);
  ASSERT_TRUE(quillsrv_test::FinishesWithin(kLimit, [obj = obj_] {
    obj->SetPCConnected(false);
    EXPECT_EQ(obj->ERResult(), -1);
    // Unlike a valid put on a responsive thread, this one does set the result. The 20 read back
    // below shows that 30 was not taken over.
    obj->SetPCACKTimeout(30);
    EXPECT_EQ(obj->ERResult(), -1);
  }));
  EXPECT_TRUE(obj_->PCConnected());
  EXPECT_EQ(obj_->PCACKTimeout(), 20);

  // Once the thread has ended that exchange the object is itself again.
  gate_->Open();
  // After the gate opens the thread still needs a moment to end the old exchange, and requests
  // until then may give -1. So the exchange is repeated until it succeeds.
  EXPECT_TRUE(quillsrv_test::WaitUntil([&] { return Exchange(answer) == 0; }));
  EXPECT_EQ(answer, EchoOf({0x41}));
}

TEST_F(QuillsrvObjectHangTest, AnObjectWhoseThreadHangsIsDestroyedInTime) {
  Bytes answer;
  ASSERT_EQ(Exchange(answer), -1);
  EXPECT_TRUE(
      quillsrv_test::FinishesWithin(kLimit, [obj = std::move(obj_)]() mutable { obj.reset(); }));
  // The thread is left to end its exchange; then it lets its port go.
  EXPECT_EQ(ports_->released, 0);
  // The object is already gone, so the thread must end its exchange and release its port without
  // it. The release comes some time after the gate opens, which is why it is polled.
  gate_->Open();
  EXPECT_TRUE(quillsrv_test::WaitUntil([&] { return ports_->released == 1; }));
}

TEST_F(QuillsrvObjectHangTest, AProtocolSwitchLeavesAHungThreadBehind) {
  Bytes answer;
  ASSERT_EQ(Exchange(answer), -1);
  // The switch must not wait for the hung thread to end, or it would run into the limit, as the
  // gate is still closed.
  ASSERT_TRUE(quillsrv_test::FinishesWithin(kLimit, [obj = obj_] { obj->SetPCProtocol(0); }));
  EXPECT_EQ(obj_->ERResult(), 0);
  EXPECT_EQ(obj_->PCProtocol(), 0);
  EXPECT_EQ(obj_->PCCommNumber(), 3);
  // The new thread's port was opened through the same gate, so its reads would be held too until
  // this call.
  gate_->Open();
  // The new thread has a port of its own and serves at once.
  EXPECT_TRUE(obj_->PCConnected());
  EXPECT_TRUE(quillsrv_test::WaitUntil([&] { return Exchange(answer) == 0; }));
  EXPECT_EQ(answer, EchoOf({0x41}));
}

// --- port ownership across objects (the real port table) ---

class QuillsrvObjectPortTableTest : public QuillsrvObjectTest {
 protected:
  void SetUp() override {
    // Comes before the base class creates an object, so that the real port table is used under
    // this test's own names from the start.
    ipc_test::UseOwnIpcPrefix();
    QuillsrvObjectTest::SetUp();
  }
  void TearDown() override { ipc_test::RemoveOwnIpcFiles(); }
};

TEST_F(QuillsrvObjectPortTableTest, BusyPortNamesTheOwnerAndIsFreeAfterItsObjectIsGone) {
  auto first = TQuillsrv45::Create(MakeOptions(GetIpcPorts()));
  // The three names must be set before connecting, because they identify this object as the port's
  // owner to others.
  first->SetLSRemoteMachineName(u"PC1");
  first->SetLSRemoteApplicationName(u"Shop");
  first->SetLSRemoteDriverName(u"Drv");
  first->SetPCProtocol(0);
  first->SetPCCommNumber(6);
  first->SetPCConnected(true);
  ASSERT_EQ(first->ERResult(), 0);

  auto second = TQuillsrv45::Create(MakeOptions(GetIpcPorts()));
  second->SetPCProtocol(1);
  second->SetPCCommNumber(6);
  second->SetPCConnected(true);
  EXPECT_EQ(second->ERResult(), -14);
  std::string busy = kBusyBy;
  // The 2 is the length of "%s". Without the C++ escapes the inserted owner reads \\PC1\Shop\Drv:
  // machine, application, driver.
  busy.replace(busy.find("%s"), 2, "\\\\PC1\\Shop\\Drv");
  EXPECT_EQ(WideToUtf8(second->ERDescription()), busy);
  EXPECT_FALSE(second->PCConnected());

  // The last reference goes on another thread: the port is released there.
  std::thread([f = std::move(first)]() mutable { f.reset(); }).join();
  // A repeated connect is enough. The refused attempt left thread and port number 6 in place, and
  // the port is free now that its owner is gone.
  second->SetPCConnected(true);
  EXPECT_EQ(second->ERResult(), 0);
  EXPECT_TRUE(second->PCConnected());
}

}  // namespace
}  // namespace quillon
