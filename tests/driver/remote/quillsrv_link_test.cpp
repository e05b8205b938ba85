// The equipment server and its client over the Unix socket: an ORNIK register
// emulator on a pseudo-terminal behind the server's objects, the server on a
// thread of the test, the proxies in the test.

#include "driver/remote/quillsrv_link.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "driver/common/driver_errors.h"
#include "driver/common/ipc_ports.h"
#include "driver/common/qel_utils.h"
#include "driver/remote/local_server.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/support/quillsrv_test_util.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using ornik_emu::Bytes;

using quillsrv_test::IsCause;
using quillsrv_test::kAnswer;
using quillsrv_test::kCommand;
using quillsrv_test::LinkErrorCode;
using quillsrv_test::LinkErrorText;
using quillsrv_test::WaitUntil;
// Runs the server and its clients against each other end to end. The fixture starts an emulator
// and a TQuillsrvServer on a second thread, and tests reach it through ConnectQuillsrv on a socket
// in a temporary folder. A call goes from the proxy through the socket to the client's own server
// object, and from there to the port. Device and port failures come back as codes read through
// IKvError, while a lost or refused link is thrown. Releases and disconnects reach the server
// later than the call that causes them, so tests poll ObjectCount instead of reading it once.
constexpr const char16_t* kBusyPrefix = u"Порт занят приложением: (";

class QuillsrvUnixTest : public ::testing::Test {
 protected:
  // An arbitrary port number: SetUp maps it to the emulator through the environment, so no real
  // serial port is involved.
  static constexpr int kCom = 23;

  void SetUp() override {
    ipc_test::UseOwnIpcPrefix();
    emulator_.Start();
    // The emulator has to be started first, because its slave path is read here. FISCAL_COM23 then
    // leads port 23 to the pseudo-terminal.
    comEnv_ = std::make_unique<fiscal::test::ScopedEnv>("FISCAL_COM" + std::to_string(kCom),
                                                        emulator_.SlavePath());
    // The "run" folder is only named here. The server creates it, which is what lets the first
    // test check the mode it gets.
    socketPath_ = (dir_.Path() / "run" / "quillsrv.sock").string();
    StartServer(false);
  }
  void TearDown() override {
    StopServer();
    emulator_.Stop();
    ipc_test::RemoveOwnIpcFiles();
  }

  // Starts a server on socketPath_ and returns once it listens, so a Connect right after it finds
  // the socket. `adjust` runs last and can override every default set here. An earlier server must
  // have been stopped: assigning to a std::thread that is still joinable ends the process.
  void StartServer(bool exitWhenIdle, TCustomTechThread::Options thread = {},
                   const std::function<void(TQuillsrvServerConfig&)>& adjust = {}) {
    TQuillsrvServerConfig config;
    config.ObjectOptions.Thread = std::move(thread);
    config.SocketPath = socketPath_;
    config.ExitWhenIdle = exitWhenIdle;
    config.ObjectOptions.LogFileName = (dir_.Path() / "log.txt").string();
    if (adjust) adjust(config);
    server_ = std::make_unique<TQuillsrvServer>(std::move(config));
    // Cleared before the thread exists; clearing it afterwards could wipe out the true set by a
    // Run that ended at once.
    runEnded_ = false;
    runThread_ = std::thread([this] {
      server_->Run();
      runEnded_ = true;
    });
    server_->WaitListening();
  }
  // May be called repeatedly: without a server it does nothing, so tests stop the server
  // themselves and TearDown still calls it. The join comes before the reset because the thread is
  // inside server_->Run() until then.
  void StopServer() {
    if (!server_) return;
    server_->Stop();
    if (runThread_.joinable()) runThread_.join();
    server_.reset();
  }

  // The server again, its ports reading only once the gate it gives is open
  // (and every port free).
  std::shared_ptr<quillsrv_test::TGate> RestartWithGatedPorts(
      const std::function<void(TQuillsrvServerConfig&)>& adjust = {}) {
    // Shared between the test and every port the server opens, so the gate outlives whichever of
    // them goes first.
    auto gate = std::make_shared<quillsrv_test::TGate>();
    StopServer();
    TCustomTechThread::Options thread;
    // The port number is ignored: whatever port a client opens, it gets a gated one and the
    // emulator is not used.
    thread.OpenPort = [gate](int) { return std::make_unique<quillsrv_test::TGatedPort>(gate); };
    thread.IpcPorts = std::make_shared<test::FreePorts>();
    StartServer(false, thread, adjust);
    return gate;
  }

  // Callers set only the timings they care about; the socket path is overwritten with the current
  // one, which a test may have changed.
  std::shared_ptr<IKvExecutive> Connect(TQuillsrvEndpoint endpoint = {}) {
    endpoint.SocketPath = socketPath_;
    return ConnectQuillsrv(endpoint);
  }

  // Protocol 0, 115200 baud, the emulator's port, opened.
  static void OpenPort(IKvPortConnect& pc) {
    pc.SetPCProtocol(kKvProtocolOrnik1);
    pc.SetPCBaudRate(18);
    pc.SetPCCommNumber(kCom);
    // Connecting comes last, since it uses the settings above. A failure, such as a busy port, is
    // not thrown but left in ERResult, so callers check that themselves.
    pc.SetPCConnected(true);
  }

  // The machine name the server is expected to give a client on the Unix socket, where both ends
  // are on this computer.
  static WideString Host() { return fiscal::AnsiToWide(GetComputerNameStr()); }

  // Declared first and so destroyed last: the socket and the log file lie inside this folder.
  fiscal::test::TempDir dir_{"quillsrv"};
  ornik_emu::OrnikServer emulator_;
  std::unique_ptr<fiscal::test::ScopedEnv> comEnv_;
  std::string socketPath_;
  std::unique_ptr<TQuillsrvServer> server_;
  std::thread runThread_;
  // Atomic because the server thread sets it while the test polls it.
  std::atomic<bool> runEnded_{false};
};

TEST_F(QuillsrvUnixTest, SocketAndItsFolderAreTheUsersOnly) {
  struct stat st {};
  ASSERT_EQ(::stat(socketPath_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The mask drops the file type bits, leaving only the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir_.Path() / "run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(QuillsrvUnixTest, AllFourInterfacesWorkThroughTheProxy) {
  auto executive = Connect();
  auto local = QueryKv<IKvLocalServer>(executive);
  auto pc = QueryKv<IKvPortConnect>(executive);
  auto error = QueryKv<IKvError>(executive);
  ASSERT_TRUE(local && pc && error);
  // Four interfaces were queried, yet there is one object: they are all views of the same
  // connection.
  EXPECT_EQ(server_->ObjectCount(), 1);

  EXPECT_EQ(local->LSVersion(), fiscal::AsciiToWide(FISCAL_VERSION_TEXT));
  // Before the client names itself the transport's name stands for it.
  EXPECT_EQ(local->LSRemoteMachineName(), Host());
  // Line breaks are removed from names and other characters stay: "Касса\r\n 1" loses CR and LF
  // but keeps its space and becomes "Касса 1".
  local->SetLSRemoteApplicationName(u"Касса\r\n 1");
  local->SetLSRemoteDriverName(u"Quillon\n");
  EXPECT_EQ(local->LSRemoteApplicationName(), u"Касса 1");
  EXPECT_EQ(local->LSRemoteDriverName(), u"Quillon");
  local->SetLSLogEnabled(true);
  EXPECT_TRUE(local->LSLogEnabled());

  OpenPort(*pc);
  EXPECT_EQ(error->ERResult(), 0);
  EXPECT_TRUE(pc->PCConnected());
  EXPECT_EQ(pc->PCProtocol(), kKvProtocolOrnik1);
  EXPECT_EQ(pc->PCBaudRate(), 18);
  EXPECT_EQ(pc->PCCommNumber(), kCom);
  // With port 23 open, the new number is turned down with -6 and no description, and the getter
  // still gives 23.
  pc->SetPCCommNumber(33);
  EXPECT_EQ(error->ERResult(), -6);
  EXPECT_EQ(error->ERDescription(), u"");
  EXPECT_EQ(pc->PCCommNumber(), kCom);

  // All three values are moved off their defaults first, so that the return to 500, 10 and 10000
  // shows PCSetDefault at work.
  pc->SetPCACKTimeout(700);
  pc->SetPCENQCount(3);
  pc->SetPCENQTimeout(4000);
  EXPECT_EQ(pc->PCACKTimeout(), 700);
  EXPECT_EQ(pc->PCENQCount(), 3);
  EXPECT_EQ(pc->PCENQTimeout(), 4000);
  pc->PCSetDefault();
  EXPECT_EQ(pc->PCACKTimeout(), 500);
  EXPECT_EQ(pc->PCENQCount(), 10);
  EXPECT_EQ(pc->PCENQTimeout(), 10000);

  emulator_.SetAnswer(kCommand, kAnswer);
  // Starts with a byte that must be gone afterwards: SERun replaces the contents and does not
  // append.
  std::vector<std::uint8_t> answer{0xFF};
  // Each range is a start index and a length. {3, 2} hides bytes 3 and 4 of the command, giving
  // "00 00 10 ** **" in the log; {0, 1} and {4, 1} hide the first and fifth bytes of the answer.
  const TTechSecretRange commandSecrets[] = {{3, 2}};
  const TTechSecretRange answerSecrets[] = {{0, 1}, {4, 1}};
  executive->SERun(kCommand, answer, true, 0, commandSecrets, answerSecrets);
  EXPECT_EQ(error->ERResult(), 0);
  EXPECT_EQ(answer, kAnswer);
  ASSERT_EQ(emulator_.Commands().size(), 1u);
  // The device received the real bytes: the secret ranges change the log and not the exchange.
  EXPECT_EQ(emulator_.Commands().front(), kCommand);
  // Both lists of secret bytes reached the exchange log.
  local->SetLSLogEnabled(false);
  const auto texts = test::QelLogTexts((dir_.Path() / "log.txt").string());
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "    00 00 10 ** ** "), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "    ** 03 10 41 ** 43 "), 1);
}

TEST_F(QuillsrvUnixTest, MachineNameKeepsTheTransportName) {
  auto local = QueryKv<IKvLocalServer>(Connect());
  struct Case {
    WideString given;
    WideString stored;
  };
  const WideString host = Host();
  WideString upper = host;
  // Upper-cases ASCII letters only, by subtracting 32: 'a' (97) becomes 'A' (65). A host name
  // without lower-case letters makes this case the same as the first one.
  for (auto& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  // A client can add to the transport's name but not replace it. An empty name, or the same name
  // in another case, adds nothing; a different one is put in brackets after the host, once its
  // line breaks are removed.
  const Case cases[] = {
      {host, host},
      {upper, host},
      {u"", host},
      {u"till-7", host + u" (till-7)"},
      {u"ti\r\nll", host + u" (till)"},
  };
  for (const auto& c : cases) {
    local->SetLSRemoteMachineName(c.given);
    EXPECT_EQ(local->LSRemoteMachineName(), c.stored) << fiscal::WideToUtf8(c.given);
  }
}

TEST_F(QuillsrvUnixTest, ReleasedProxyFreesItsObjectAndPort) {
  {
    // The block holds the only lasting reference to the proxy; the interfaces queried below are
    // temporaries that end with their statements. Leaving the block therefore releases the object
    // on the server.
    auto executive = Connect();
    OpenPort(*QueryKv<IKvPortConnect>(executive));
    ASSERT_EQ(QueryKv<IKvError>(executive)->ERResult(), 0);
    EXPECT_THROW(GetIpcPorts()->CheckPortFree(kCom), EIpcPorts);
  }
  // The release travels to the server and is handled on its thread, so the count drops a little
  // later than the block ends.
  ASSERT_TRUE(WaitUntil([&] { return server_->ObjectCount() == 0; }));
  EXPECT_NO_THROW(GetIpcPorts()->CheckPortFree(kCom));
  // And another client may have it.
  auto next = Connect();
  OpenPort(*QueryKv<IKvPortConnect>(next));
  EXPECT_EQ(QueryKv<IKvError>(next)->ERResult(), 0);
}

TEST_F(QuillsrvUnixTest, TwoClientsGetTwoObjectsAndThePortTableNamesTheFirst) {
  auto first = Connect();
  auto second = Connect();
  EXPECT_EQ(server_->ObjectCount(), 2);
  auto local = QueryKv<IKvLocalServer>(first);
  local->SetLSRemoteMachineName(u"till-7");
  local->SetLSRemoteApplicationName(u"Касса");
  local->SetLSRemoteDriverName(u"Quillon");
  OpenPort(*QueryKv<IKvPortConnect>(first));
  ASSERT_EQ(QueryKv<IKvError>(first)->ERResult(), 0);

  // The same port number from a second object. The port table already has it for the first client,
  // so this open fails with -14.
  OpenPort(*QueryKv<IKvPortConnect>(second));
  auto error = QueryKv<IKvError>(second);
  EXPECT_EQ(error->ERResult(), -14);
  // The description names the holder as \\host (given name)\application\driver. The prefix ends
  // with the opening bracket and the last literal supplies the closing one.
  EXPECT_EQ(error->ERDescription(),
            WideString(kBusyPrefix) + u"\\\\" + Host() + u" (till-7)\\Касса\\Quillon)");
  EXPECT_FALSE(QueryKv<IKvPortConnect>(second)->PCConnected());
}

TEST_F(QuillsrvUnixTest, CallsAfterTheServerStoppedRaiseLinkError) {
  auto executive = Connect();
  auto pc = QueryKv<IKvPortConnect>(executive);
  OpenPort(*pc);
  StopServer();
  // Stopping freed the object: the port is free again.
  EXPECT_NO_THROW(GetIpcPorts()->CheckPortFree(kCom));
  EXPECT_EQ(LinkErrorCode([&] { pc->PCCommNumber(); }), -13);
  // Not empty beforehand, so the check below shows that a call which throws still clears the
  // answer and leaves no old bytes to be taken for a reply.
  std::vector<std::uint8_t> answer{1};
  EXPECT_EQ(LinkErrorCode([&] { executive->SERun(kCommand, answer, true, 0, {}, {}); }), -13);
  EXPECT_TRUE(answer.empty());
  // What became of the link is said.
  const std::string text = LinkErrorText([&] { pc->PCCommNumber(); });
  EXPECT_TRUE(IsCause(text)) << text;
  EXPECT_TRUE(QueryKv<IKvLink>(executive)->LinkLost());
}

TEST_F(QuillsrvUnixTest, TheServerLinkConnectsAgainAfterTheServerRestarted) {
  TQuillsrvEndpoint endpoint;
  endpoint.SocketPath = socketPath_;
  // The first callback would supply a local object and gives null here. The second ignores the
  // machine name and always connects to the test's socket, so "kassa" is just a label. It captures
  // `endpoint` by reference, which must therefore outlive the link.
  TLocalServer link([] { return std::shared_ptr<IKvExecutive>(); },
                    [&](const AnsiString&) { return ConnectQuillsrv(endpoint); });
  link.Connect("kassa");
  ASSERT_TRUE(link.Connected());
  EXPECT_EQ(server_->ObjectCount(), 1);

  StopServer();
  // No call is made in between: the link notices by itself that the server has gone.
  EXPECT_TRUE(WaitUntil([&] { return !link.Connected(); }));
  EXPECT_EQ(LinkErrorCode([&] { link.GetServerVersion(); }), -13);

  // The new server listens on the same path, so the unchanged endpoint leads to it.
  StartServer(false);
  link.Connect("kassa");
  EXPECT_TRUE(link.Connected());
  EXPECT_EQ(link.GetServerVersion(), FISCAL_VERSION_TEXT);
  // The restarted server has a new object that knows nothing of the old one. The test sets no
  // names, so finding the driver name there shows that Connect sends it on every connection.
  EXPECT_EQ(fiscal::WideToAnsi(link.GetLocalServer()->LSRemoteDriverName()),
            fiscal::WideToAnsi(u"Квиллон"));
}

TEST_F(QuillsrvUnixTest, ALongExchangeHoldsUpOnlyItsOwnClient) {
  auto gate = RestartWithGatedPorts();

  auto slow = Connect();
  auto fast = Connect();
  OpenPort(*QueryKv<IKvPortConnect>(slow));
  ASSERT_EQ(QueryKv<IKvError>(slow)->ERResult(), 0);
  QueryKv<IKvPortConnect>(slow)->SetPCENQCount(1);

  // slowDone is read while the thread runs and so is atomic. slowResult is a plain integer because
  // it is read only after the join.
  std::atomic<bool> slowDone{false};
  std::int32_t slowResult = 0;
  std::thread exchange([&] {
    std::vector<std::uint8_t> answer;
    slow->SERun(kCommand, answer, true, 0, {}, {});
    slowResult = QueryKv<IKvError>(slow)->ERResult();
    slowDone = true;
  });
  // Waits until the exchange is really held inside the port's read. Without this the calls below
  // might run before it began and prove nothing.
  ASSERT_TRUE(gate->WaitReading());
  // While that exchange waits, the other client is served and a third connects.
  EXPECT_EQ(QueryKv<IKvLocalServer>(fast)->LSVersion(), fiscal::AsciiToWide(FISCAL_VERSION_TEXT));
  EXPECT_EQ(QueryKv<IKvLocalServer>(Connect())->LSRemoteMachineName(), Host());
  // Still false after the other calls have returned, so they were answered during the exchange and
  // not after it.
  EXPECT_FALSE(slowDone);
  // Opened before the join, which would otherwise wait for an exchange that is still held.
  gate->Open();
  exchange.join();
  EXPECT_EQ(slowResult, -1);
}

TEST_F(QuillsrvUnixTest, AnExchangeThatHangsOnTheServerIsMinusOneWellBeforeTheCallsDeadline) {
  auto gate = RestartWithGatedPorts([](TQuillsrvServerConfig& config) {
    // The server's margin of 200 ms is smaller than the client's 300 ms, so the object's limit
    // runs out before the call's deadline. The other way round, the client could give up first and
    // lose the link instead of receiving -1.
    config.ObjectOptions.RequestMargin = std::chrono::milliseconds(200);
  });
  TQuillsrvEndpoint endpoint;
  endpoint.CallMargin = std::chrono::milliseconds(300);
  auto executive = Connect(endpoint);
  auto pc = QueryKv<IKvPortConnect>(executive);
  OpenPort(*pc);
  // Short timeouts and a single attempt keep the time allowed for the exchange small, and with it
  // the test.
  pc->SetPCACKTimeout(20);
  pc->SetPCENQCount(1);
  pc->SetPCENQTimeout(50);
  ASSERT_EQ(QueryKv<IKvError>(executive)->ERResult(), 0);

  // The object gives up on its thread first and says so; the link stays.
  std::vector<std::uint8_t> answer{1};
  executive->SERun(kCommand, answer, true, 0, {}, {});
  EXPECT_EQ(QueryKv<IKvError>(executive)->ERResult(), -1);
  EXPECT_TRUE(answer.empty());
  EXPECT_FALSE(QueryKv<IKvLink>(executive)->LinkLost());
  EXPECT_EQ(pc->PCCommNumber(), kCom);
  // Lets the held read finish before TearDown stops the server.
  gate->Open();
}

TEST_F(QuillsrvUnixTest, AClientThatVanishesWithoutClosingIsDroppedAndItsPortFreed) {
  StopServer();
  constexpr auto kIdle = std::chrono::milliseconds(500);
  StartServer(false, {}, [&](TQuillsrvServerConfig& config) { config.IdleLimit = kIdle; });
  // The client in a process of its own, pinging while it runs.
  ipc_test::Peer client([&](const ipc_test::Peer::Channel& channel) {
    TQuillsrvEndpoint endpoint;
    // Ten pings fit into one idle limit of 500 ms, so a few late ones do not get a live client
    // dropped.
    endpoint.PingInterval = std::chrono::milliseconds(50);
    auto object = Connect(endpoint);
    OpenPort(*QueryKv<IKvPortConnect>(object));
    // One message carries the process id and the result of opening the port, as in "4711 0"; the
    // test splits it at the space.
    channel.Send(std::to_string(::getpid()) + " " +
                 std::to_string(QueryKv<IKvError>(object)->ERResult()));
    // Blocking here keeps `object` in scope. Returning would release it and close the connection
    // in the orderly way this test must avoid.
    channel.Receive();  // until stopped and killed
  });
  const std::string hello = client.Receive();
  const auto space = hello.find(' ');
  ASSERT_NE(space, std::string::npos) << hello;
  ASSERT_EQ(hello.substr(space + 1), "0");
  const pid_t pid = std::stoi(hello.substr(0, space));

  // Alive, it keeps its object well past the idle limit.
  std::this_thread::sleep_for(kIdle * 3);
  EXPECT_EQ(server_->ObjectCount(), 1);
  EXPECT_THROW(GetIpcPorts()->CheckPortFree(kCom), EIpcPorts);

  // Stopped, it says nothing more and closes nothing: the server lets it go.
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  // SIGSTOP freezes the pinging too, but the kernel keeps the socket open, so the server sees no
  // end of file. Silence beyond the idle limit is its only sign.
  EXPECT_TRUE(WaitUntil([&] { return server_->ObjectCount() == 0; }, std::chrono::seconds(10)));
  EXPECT_NO_THROW(GetIpcPorts()->CheckPortFree(kCom));
}

// A listening Unix socket at `path`, as a service manager would hand over.
int ListeningSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed above, so the copied path stays terminated as long as it is shorter
  // than sun_path.
  path.copy(address.sun_path, path.size());
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0) {
    ADD_FAILURE() << "cannot listen on " << path;
  }
  // The caller owns the descriptor and closes it. After a failure it is returned all the same,
  // possibly as -1, with the test already marked as failed.
  return fd;
}

// Why a server with `config` does not listen; "listened" when it does (it
// is then stopped at once).
std::string RefusalOf(TQuillsrvServerConfig config) {
  // Run throws on its own thread, so the message is caught there and read only after the join.
  // This relies on WaitListening returning also when Run has failed; otherwise the helper would
  // hang.
  TQuillsrvServer server(std::move(config));
  std::string refusal = "listened";
  std::thread run([&] {
    try {
      server.Run();
    } catch (const fiscal::Exception& e) {
      refusal = fiscal::WideToUtf8(e.Message());
    }
  });
  server.WaitListening();
  server.Stop();
  run.join();
  return refusal;
}

// Folders another user could have made first, or made into a trap.
struct TPremadeFolder {
  const char* name;
  // Called with a path that does not exist yet; it creates whatever the case puts there.
  std::function<void(const std::filesystem::path&)> make;
  const char* reason;  // part of the refusal
};

// clang-format off
const TPremadeFolder kPremadeFolders[] = {
    {"open to everybody", [](const auto& f) { std::filesystem::create_directory(f); ::chmod(f.c_str(), 0755); },
     "mode 0755"},
    {"open to the group", [](const auto& f) { std::filesystem::create_directory(f); ::chmod(f.c_str(), 0770); },
     "mode 0770"},
    {"a symbolic link to a private folder",
     [](const auto& f) {
       // The target has mode 0700 and would pass by itself, so the refusal can only come from the
       // link.
       const auto target = f.parent_path() / (f.filename().string() + ".target");
       std::filesystem::create_directory(target);
       ::chmod(target.c_str(), 0700);
       std::filesystem::create_directory_symlink(target, f);
     },
     "symbolic link"},
    {"a file", [](const auto& f) { std::ofstream(f) << "x"; }, "not a folder"},
};
// clang-format on

TEST_F(QuillsrvUnixTest, APremadeSocketFolderThatIsNotTheUsersOwnIsRefusedByBothEnds) {
  int n = 0;
  for (const auto& c : kPremadeFolders) {
    SCOPED_TRACE(c.name);
    // A new name for each case, premade1, premade2 and so on, so no case meets what an earlier one
    // left.
    const auto folder = dir_.Path() / ("premade" + std::to_string(++n));
    c.make(folder);
    const std::string socket = (folder / "quillsrv.sock").string();

    // The server does not listen there.
    TQuillsrvServerConfig config;
    config.SocketPath = socket;
    const std::string refusal = RefusalOf(config);
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    // Nothing can be bound beneath a plain file, so the client's half does not apply to this case.
    if (std::string(c.reason) == "not a folder") continue;
    struct stat st {};
    // The refused server left no socket file behind, which also leaves the path free for the bind
    // below.
    EXPECT_NE(::lstat(socket.c_str(), &st), 0);

    // A client does not talk to whoever listens there.
    const int fd = ListeningSocket(socket);
    // Given a descriptor that already listens, this server runs in a folder where a server opening
    // the path itself is refused. The client must find the folder's fault on its own.
    TQuillsrvServer planted(TQuillsrvServerConfig{.ListenFd = fd});
    std::thread run([&] { planted.Run(); });
    planted.WaitListening();
    TQuillsrvEndpoint endpoint;
    endpoint.SocketPath = socket;
    const std::string text = LinkErrorText([&] { ConnectQuillsrv(endpoint); });
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // The client turned away before an object was made for it.
    EXPECT_EQ(planted.ObjectCount(), 0);
    planted.Stop();
    run.join();
    ::close(fd);
  }
}

TEST_F(QuillsrvUnixTest, AFolderOfAnotherUserIsRefused) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  const auto folder = dir_.Path() / "theirs";
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  // With mode 0700 the folder is in order except for its owner, so the refusal can only be about
  // that.
  ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  TQuillsrvServerConfig config;
  config.SocketPath = (folder / "quillsrv.sock").string();
  const std::string refusal = RefusalOf(config);
  EXPECT_NE(refusal.find("belongs to user " + std::to_string(nobody->pw_uid)), std::string::npos)
      << refusal;
}

TEST_F(QuillsrvUnixTest, AConnectionOfAnotherUserIsRefused) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  // Copied out because getpwnam returns static storage that a later lookup may overwrite.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  // A socket the other user can reach: only the peer check stands between.
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  const auto folder = dir_.Path() / "shared";
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  const std::string socket = (folder / "quillsrv.sock").string();
  const int fd = ListeningSocket(socket);
  // Connecting to a Unix socket needs write permission on its file, which 0666 gives to everybody.
  ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
  StopServer();
  TQuillsrvServer server(TQuillsrvServerConfig{.ListenFd = fd});
  std::thread run([&] { server.Run(); });
  server.WaitListening();

  // The other user's connection is closed before anything is made for it.
  ipc_test::Peer other([&](const ipc_test::Peer::Channel& channel) {
    // The group is changed first: once setuid has given up root, setgid would no longer be
    // permitted.
    if (::setgid(gid) != 0 || ::setuid(uid) != 0) {
      channel.Send("cannot switch user");
      return;
    }
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket.copy(address.sun_path, socket.size());
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      channel.Send("cannot connect");
      return;
    }
    pollfd p{s, POLLIN, 0};
    char byte = 0;
    // Connecting may succeed from the listen backlog alone, so the refusal shows up afterwards:
    // the socket becomes readable and the read gives end of file or an error. Five seconds of
    // silence count as "open".
    const bool closed = ::poll(&p, 1, 5000) == 1 && ::read(s, &byte, 1) <= 0;
    channel.Send(closed ? "closed" : "open");
  });
  EXPECT_EQ(other.Receive(), "closed");
  EXPECT_EQ(server.ObjectCount(), 0);
  // This user's own connection through the same socket is served.
  TQuillsrvEndpoint endpoint;
  endpoint.SocketPath = socket;
  ::chmod(folder.c_str(), 0700);
  // The folder is back at 0700 by now, because the client checks it as well and would refuse 0755.
  EXPECT_EQ(QueryKv<IKvLocalServer>(ConnectQuillsrv(endpoint))->LSVersion(),
            fiscal::AsciiToWide(FISCAL_VERSION_TEXT));
  server.Stop();
  run.join();
  ::close(fd);
}

TEST_F(QuillsrvUnixTest, ServesAListeningSocketHandedOverAndRefusesTcpThere) {
  StopServer();
  const std::string path = (dir_.Path() / "activated.sock").string();
  const int unixFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(unixFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(unixFd, 4), 0);
  {
    // The inner block ends the server before its descriptor is closed; the test, not the server,
    // closes it.
    TQuillsrvServer server(TQuillsrvServerConfig{.ListenFd = unixFd});
    std::thread run([&] { server.Run(); });
    server.WaitListening();
    TQuillsrvEndpoint endpoint;
    endpoint.SocketPath = path;
    EXPECT_EQ(QueryKv<IKvLocalServer>(ConnectQuillsrv(endpoint))->LSRemoteMachineName(), Host());
    server.Stop();
    run.join();
  }
  ::close(unixFd);

  // TCP is always TLS: a plain TCP socket handed over is refused.
  const int tcpFd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Listening without a bind makes the system choose a free port, which is enough here as nobody
  // connects.
  ASSERT_EQ(::listen(tcpFd, 4), 0);
  TQuillsrvServer server(TQuillsrvServerConfig{.ListenFd = tcpFd});
  // Run is called on the test's own thread: the refusal comes before any serving, so it throws
  // instead of blocking.
  EXPECT_THROW(server.Run(), fiscal::Exception);
  ::close(tcpFd);
}

TEST_F(QuillsrvUnixTest, ConnectToAMissingSocketRaisesLinkError) {
  TQuillsrvEndpoint endpoint;
  endpoint.SocketPath = (dir_.Path() / "none.sock").string();
  EXPECT_EQ(LinkErrorCode([&] { ConnectQuillsrv(endpoint); }), -13);
  const std::string text = LinkErrorText([&] { ConnectQuillsrv(endpoint); });
  EXPECT_TRUE(IsCause(text)) << text;
}

TEST_F(QuillsrvUnixTest, ExitWhenIdleEndsRunWithTheLastObject) {
  StopServer();
  StartServer(true);
  // Both clients connect before either leaves. With one alone, its release would already bring the
  // count to zero and end Run.
  auto first = Connect();
  auto second = Connect();
  first.reset();
  ASSERT_TRUE(WaitUntil([&] { return server_->ObjectCount() == 1; }));
  // One object is left, so the server must still be running.
  EXPECT_FALSE(runEnded_);
  second.reset();
  ASSERT_TRUE(WaitUntil([&] { return runEnded_.load(); }));
  EXPECT_EQ(server_->ObjectCount(), 0);
  // Run removed its socket.
  struct stat st {};
  EXPECT_NE(::lstat(socketPath_.c_str(), &st), 0);
}

TEST_F(QuillsrvUnixTest, ASecondServerOnALiveSocketIsRefusedAndAStaleOneReplaced) {
  TQuillsrvServerConfig config;
  config.SocketPath = socketPath_;
  TQuillsrvServer other(config);
  // The path has a live listener, so the second server gives up instead of taking the socket over.
  EXPECT_THROW(other.Run(), fiscal::Exception);
  // The first still serves.
  EXPECT_NO_THROW(Connect());

  // A socket file nobody listens on is left over from an ended server.
  StopServer();
  const std::string stale = (dir_.Path() / "stale.sock").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  stale.copy(address.sun_path, stale.size());
  // Bind creates the file and closing the descriptor does not remove it, which leaves a socket
  // without a listener, as after a crash.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  // StartServer and Connect both read socketPath_, so from here the fixture uses the stale path.
  socketPath_ = stale;
  StartServer(false);
  EXPECT_NO_THROW(Connect());
}

}  // namespace
}  // namespace quillon
