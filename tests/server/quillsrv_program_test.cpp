// quillsrv, the program, end to end: clients reach the ORNIK register
// emulator's port through it, the port comes free when a client vanishes,
// TCP admits only clients with a trusted certificate, and the switches
// register, unregister and end the program as they say.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <memory>

#include "driver/common/driver_errors.h"
#include "driver/common/ipc_ports.h"
#include "driver/remote/quillsrv_link.h"
#include "emulators/ornik/ornik_server.h"
#include "platform/registry/registry.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/server/quillsrv_process.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using fiscal::test::ScopedEnv;
using fiscal::test::TempDir;
using ornik_emu::Bytes;
using quillsrv_test::QuillsrvProcess;
using quillsrv_test::WaitUntil;

// The tests run the quillsrv program as a child process and drive it from this process through
// client objects made by ConnectQuillsrv. The base fixture gives each test its own folder,
// registry, state folder and IPC prefix, and the child takes over the environment as it stands
// when it is started, so settings have to be in place before that. The exchange fixture adds an
// emulated register on a pty, reached as COM 23, so a command goes from the client object through
// the server to the emulator and its answer comes back the same way. The start helpers wait for
// the server's socket file before a test connects.
constexpr int kCom = 23;
using quillsrv_test::kAnswer;
using quillsrv_test::kCommand;

// Each byte becomes three characters, two digits and a space, so with the closing zero a part
// fills its four chars exactly. The bytes 05 1F give "05 1F " with the space at the end, which
// does no harm as both sides of a comparison are built here.
std::string Hex(const Bytes& b) {
  std::string s;
  char part[4];
  for (const auto c : b) {
    std::snprintf(part, sizeof part, "%02X ", c);
    s += part;
  }
  return s;
}

// Ping and call limits keep their defaults here; a test that needs others changes them in the
// returned endpoint before it connects.
TQuillsrvEndpoint UnixEndpoint(const std::string& path) {
  TQuillsrvEndpoint e;
  e.Kind = TQuillsrvEndpoint::TKind::Unix;
  e.SocketPath = path;
  return e;
}

// Protocol 1 at index 18 on COM kCom, then the port opened.
void OpenPort(IKvExecutive& object) {
  // The cast to a reference throws std::bad_cast when the object lacks the port interface, so a
  // wrong object ends the test here.
  auto& port = dynamic_cast<IKvPortConnect&>(object);
  port.SetPCProtocol(kKvProtocolOrnik2);
  port.SetPCBaudRate(18);
  port.SetPCCommNumber(kCom);
  // Connecting comes last because it opens the port with the settings made above. Nothing is
  // returned: callers read the outcome from IKvError or PCConnected.
  port.SetPCConnected(true);
}

// Common ground of the program's tests. The IPC prefix is set in SetUp, before a test body can
// start a server, and the IPC files are removed again in TearDown.
class QuillsrvProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ipc_test::UseOwnIpcPrefix(); }
  void TearDown() override { ipc_test::RemoveOwnIpcFiles(); }

  std::string SocketPath() const { return (dir_.Path() / "quillsrv.sock").string(); }

  // The program serving on SocketPath(), once its socket is there.
  std::unique_ptr<QuillsrvProcess> StartServer(std::vector<std::string> args,
                                               quillsrv_test::QuillsrvSpawnOptions options = {}) {
    // With a socket handed over, the path is not put on the command line. It still serves below as
    // the file to wait for.
    if (options.ListenFd < 0) {
      args.push_back("--socket");
      args.push_back(SocketPath());
    }
    return StartServerOn(SocketPath(), args, options);
  }
  // The program started with `args` alone, once `socket` is there.
  std::unique_ptr<QuillsrvProcess> StartServerOn(const std::string& socket,
                                                 const std::vector<std::string>& args,
                                                 quillsrv_test::QuillsrvSpawnOptions options = {}) {
    auto p = std::make_unique<QuillsrvProcess>(args, dir_.Path(), options);
    // The wait also ends when the program dies, so a failed start is reported at once with its
    // stderr instead of using up the time limit.
    const bool up = WaitUntil([&] { return std::filesystem::exists(socket) || !p->Running(); });
    // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    // Tests that cannot go on without the server assert Running() themselves.
    EXPECT_TRUE(up && p->Running()) << p->Stderr();
    return p;
  }

  // Declared before the two environment settings because their initialisers use its path; being
  // destroyed in reverse order, the settings are undone before the folder goes.
  TempDir dir_{"quillsrv"};
  ScopedEnv registry_{"FISCAL_REGISTRY_DIR", (dir_.Path() / "registry").string()};
  ScopedEnv state_{"XDG_STATE_HOME", (dir_.Path() / "state").string()};
};

// The register on a pty, its slave path as COM kCom for the server.
class QuillsrvExchangeTest : public QuillsrvProgramTest {
 protected:
  void SetUp() override {
    QuillsrvProgramTest::SetUp();
    // The answer is set before the emulator starts, so there is no moment at which it runs without
    // knowing what to reply to kCommand.
    emulator_.SetAnswer(kCommand, kAnswer);
    emulator_.Start();
  }
  void TearDown() override {
    // The emulator stops before the base class removes the IPC files, the reverse of the order in
    // SetUp.
    emulator_.Stop();
    QuillsrvProgramTest::TearDown();
  }

  // One exchange through `object`; its answer bytes (empty on failure).
  static Bytes Exchange(IKvExecutive& object) {
    std::vector<std::uint8_t> answer;
    object.SERun(kCommand, answer, true, 0, {}, {});
    return answer;
  }

  // Has to stay above com_, whose initialiser asks it for the slave path. The path is thus needed
  // before SetUp calls Start().
  ornik_emu::OrnikServer emulator_;
  ScopedEnv com_{"FISCAL_COM" + std::to_string(kCom), emulator_.SlavePath()};
};

TEST_F(QuillsrvExchangeTest, ExchangeThenAVanishedClientLeavesThePortFree) {
  auto server = StartServer({});
  ASSERT_TRUE(server->Running());

  // The first client in a process of its own, killed without a word once it
  // has done its exchange and holds the port.
  ipc_test::Peer holder([&](const ipc_test::Peer::Channel& channel) {
    auto object = ConnectQuillsrv(UnixEndpoint(SocketPath()));
    // The name is given before the port is opened, since the refusal that the second client gets
    // further down must contain it.
    QueryKv<IKvLocalServer>(object)->SetLSRemoteApplicationName(u"Holder");
    OpenPort(*object);
    auto error = QueryKv<IKvError>(object);
    // The holder reports each step as a line of text, and the parent reads the lines in the same
    // order. A failed open therefore shows up as its error code, not as a wait for an answer.
    channel.Send("open " + std::to_string(error->ERResult()));
    const auto answer = Exchange(*object);
    channel.Send("answer " + std::to_string(error->ERResult()) + " " + Hex(answer));
    channel.Receive();  // until killed
  });
  ASSERT_EQ(holder.Receive(), "open 0");
  ASSERT_EQ(holder.Receive(), "answer 0 " + Hex(kAnswer));
  ASSERT_FALSE(emulator_.Commands().empty());
  EXPECT_EQ(emulator_.Commands().back(), kCommand);

  // A second client meanwhile is told who holds the port.
  auto second = ConnectQuillsrv(UnixEndpoint(SocketPath()));
  OpenPort(*second);
  auto error = QueryKv<IKvError>(second);
  auto port = QueryKv<IKvPortConnect>(second);
  // The busy port is reported through the object's error state, not by an exception: the result is
  // -14 and the port stays unconnected.
  EXPECT_EQ(error->ERResult(), -14);
  EXPECT_NE(fiscal::WideToUtf8(error->ERDescription()).find("Holder"), std::string::npos)
      << fiscal::WideToUtf8(error->ERDescription());
  EXPECT_FALSE(port->PCConnected());

  holder.Kill();
  // The server notices the dropped link on its own time; then the port is
  // free for the second client.
  EXPECT_TRUE(WaitUntil([&] {
    port->SetPCConnected(true);
    return port->PCConnected();
  }));
  EXPECT_EQ(error->ERResult(), 0);
  EXPECT_EQ(Exchange(*second), kAnswer);
  EXPECT_EQ(error->ERResult(), 0);

  // Released by the client: the server closes the port.
  second.reset();
  port.reset();
  error.reset();
  auto ports = GetIpcPorts();
  // CheckPortFree throws EIpcPorts while the port is taken. The server closes it in its own
  // process, some time after the release, hence the polling.
  EXPECT_TRUE(WaitUntil([&] {
    try {
      ports->CheckPortFree(kCom);
      return true;
    } catch (const EIpcPorts&) {
      return false;
    }
  }));
}

// Ports of the table that are free (the table of the server's processes).
bool PortFree(int number) {
  // The exception is the answer for a taken port. Other exception types are not caught and fail
  // the test.
  try {
    GetIpcPorts()->CheckPortFree(number);
    return true;
  } catch (const EIpcPorts&) {
    return false;
  }
}

TEST_F(QuillsrvExchangeTest, AStoppedServerIsFoundOutByThePingsOfAnIdleLink) {
  auto server = StartServer({});
  ASSERT_TRUE(server->Running());
  TQuillsrvEndpoint endpoint = UnixEndpoint(SocketPath());
  // Short limits let the loss show within a fraction of a second: a ping goes out after 100 ms and
  // is given up after 500 ms, well inside the 10 s wait below.
  endpoint.PingInterval = std::chrono::milliseconds(100);
  endpoint.PingDeadline = std::chrono::milliseconds(500);
  auto object = ConnectQuillsrv(endpoint);
  OpenPort(*object);
  ASSERT_EQ(QueryKv<IKvError>(object)->ERResult(), 0);
  auto link = QueryKv<IKvLink>(object);

  // A stopped process keeps its sockets open, so the client sees no end of the connection. Only
  // the missing replies to its pings can tell it that the server is stuck.
  server->Signal(SIGSTOP);
  EXPECT_TRUE(WaitUntil([&] { return link->LinkLost(); }, std::chrono::seconds(10)));
  // Every call fails at once from now on.
  EXPECT_TRUE(quillsrv_test::FinishesWithin(std::chrono::seconds(2), [object] {
    EXPECT_EQ(quillsrv_test::LinkErrorCode([&] { Exchange(*object); }), -13);
  }));
  // The client closed its end: once the server runs again it frees the
  // object and its port.
  EXPECT_FALSE(PortFree(kCom));
  server->Signal(SIGCONT);
  EXPECT_TRUE(WaitUntil([&] { return PortFree(kCom); }));
}

TEST_F(QuillsrvExchangeTest, ACallToAStoppedServerEndsAtItsDeadline) {
  auto server = StartServer({});
  ASSERT_TRUE(server->Running());
  TQuillsrvEndpoint endpoint = UnixEndpoint(SocketPath());
  // With an hour between pings, the idle check of the previous test cannot be what ends this call.
  endpoint.PingInterval = std::chrono::hours(1);  // only the call's own deadline
  endpoint.CallMargin = std::chrono::milliseconds(500);
  auto object = ConnectQuillsrv(endpoint);
  OpenPort(*object);
  auto& port = dynamic_cast<IKvPortConnect&>(*object);
  // The port's time-outs are made short while the server still answers; after SIGSTOP no setting
  // could reach it.
  port.SetPCACKTimeout(100);
  port.SetPCENQCount(1);
  port.SetPCENQTimeout(200);
  ASSERT_EQ(QueryKv<IKvError>(object)->ERResult(), 0);

  server->Signal(SIGSTOP);
  // The text is shared with the lambda rather than captured by reference, so it stays valid even
  // if the call outlasts the limit and this function has returned.
  auto text = std::make_shared<std::string>();
  EXPECT_TRUE(quillsrv_test::FinishesWithin(std::chrono::seconds(60), [object, text] {
    *text = quillsrv_test::LinkErrorText([&] { Exchange(*object); });
  }));
  EXPECT_TRUE(text->starts_with(" (no answer within ")) << *text;
  // A call that ran into its deadline gives up the whole link, not just that call. That closing is
  // also what lets the resumed server free the port below.
  EXPECT_TRUE(QueryKv<IKvLink>(object)->LinkLost());
  server->Signal(SIGCONT);
  EXPECT_TRUE(WaitUntil([&] { return PortFree(kCom); }));
}

TEST_F(QuillsrvExchangeTest, StartedOnDemandEndsWhenItsOnlyClientHasGone) {
  auto server = StartServer({"AUTOMATION"});
  ASSERT_TRUE(server->Running());
  {
    // The only client lives in this inner block. Its release at the closing brace is what makes
    // the server end, so WaitExit has to come after the block.
    auto object = ConnectQuillsrv(UnixEndpoint(SocketPath()));
    OpenPort(*object);
    EXPECT_EQ(Exchange(*object), kAnswer);
    EXPECT_TRUE(server->Running());
  }
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
  // A program that ends by itself takes its socket file with it.
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
  // Started on demand, it leaves the registration alone.
  fiscal::Registry classes(fiscal::RootKey::HKEY_CLASSES_ROOT);
  EXPECT_FALSE(classes.KeyExists("\\CLSID\\{84C5AD5A-3564-11D4-8E97-0080C87C930A}"));
}

TEST_F(QuillsrvProgramTest, ServesOnTheSocketTheServiceManagerHandsOver) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = SocketPath();
  // Strictly less, so that at least one of the zeros from the initialiser stays behind the path as
  // its end. With the 108 bytes Linux has here, a path of 107 fits and one of 108 is refused.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening starts before the server does. The socket file exists since bind, so StartServer's
  // wait proves little here, but a client that connects early is queued until the server accepts.
  ASSERT_EQ(::listen(fd, 8), 0);
  QuillsrvProcess::Options options;
  options.ListenFd = fd;
  auto server = StartServer({"AUTOMATION"}, options);
  ::close(fd);
  {
    auto object = ConnectQuillsrv(UnixEndpoint(path));
    EXPECT_EQ(fiscal::WideToUtf8(QueryKv<IKvLocalServer>(object)->LSVersion()),
              FISCAL_VERSION_TEXT);
  }
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
}

TEST_F(QuillsrvProgramTest, WithoutSettingsServesOnTheUsersPrivateSocket) {
  // Set before the start, because the child gets a copy of the environment. No socket is named on
  // the command line, so the program has to derive the path from this folder.
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.String());
  const auto folder = dir_.Path() / "fiscal-drivers";
  const auto socket = folder / "quillsrv.sock";
  auto server = StartServerOn(socket.string(), {"AUTOMATION"});
  ASSERT_TRUE(server->Running());
  namespace fs = std::filesystem;
  // The mask keeps the nine permission bits and drops set-id and sticky bits. The folder must be
  // 0700 and the socket 0600.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(socket).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  auto object = ConnectQuillsrv(UnixEndpoint(socket.string()));
  EXPECT_EQ(fiscal::WideToUtf8(QueryKv<IKvLocalServer>(object)->LSVersion()), FISCAL_VERSION_TEXT);
}

// Where the settings name the socket: the command line, else the user's
// settings, else the machine's.
TEST_F(QuillsrvProgramTest, SocketComesFromTheCommandLineThenTheUserThenTheMachine) {
  const std::string user = (dir_.Path() / "user.sock").string();
  const std::string machine = (dir_.Path() / "machine.sock").string();
  const std::string given = (dir_.Path() / "given.sock").string();
  // Each case expects a different path. The server of a finished case is killed and may leave its
  // socket file behind, and that file must not satisfy the wait of the next case.
  const struct {
    const char* name;
    bool inUser, inMachine, onCommandLine;
    std::string expected;
  } cases[] = {
      {"machine only", false, true, false, machine},
      {"user over machine", true, true, false, user},
      {"command line over both", true, true, true, given},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto root :
         {fiscal::RootKey::HKEY_CURRENT_USER, fiscal::RootKey::HKEY_LOCAL_MACHINE}) {
      fiscal::Registry registry(root);
      // The cases share one registry, so the values of the previous case are removed first, also
      // under a root that this case leaves unset.
      registry.DeleteKey("\\Software\\ORNIK\\Quillsrv");
      const bool set = root == fiscal::RootKey::HKEY_CURRENT_USER ? c.inUser : c.inMachine;
      if (!set) continue;
      ASSERT_TRUE(registry.OpenKey("\\Software\\ORNIK\\Quillsrv", true));
      registry.WriteString("Socket", root == fiscal::RootKey::HKEY_CURRENT_USER ? user : machine);
    }
    std::vector<std::string> args{"AUTOMATION"};
    if (c.onCommandLine) args.insert(args.end(), {"--socket", given});
    // Waiting for the expected path is the actual check: a server that chose another socket would
    // let the wait run out and fail there.
    auto server = StartServerOn(c.expected, args);
    EXPECT_TRUE(server->Running());
  }
}

TEST_F(QuillsrvProgramTest, StartedByHandRefreshesTheRegistrationAndEndsOnSigterm) {
  auto server = StartServer({});
  ASSERT_TRUE(server->Running());
  fiscal::Registry classes(fiscal::RootKey::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(
      classes.OpenKey("\\CLSID\\{84C5AD5A-3564-11D4-8E97-0080C87C930A}\\LocalServer32", false));
  // Compared with the canonical path, because QUILLSRV_PATH may contain links or relative parts.
  EXPECT_EQ(classes.ReadString(""), std::filesystem::canonical(QUILLSRV_PATH).string());
  // This client stays connected during the signal, so the exit code 0 also shows that SIGTERM does
  // not wait for clients to leave.
  auto object = ConnectQuillsrv(UnixEndpoint(SocketPath()));
  server->Signal(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0) << server->Stderr();
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
  // The object went with the server: a call is not reported as done.
  EXPECT_THROW(
      object->SERun(kCommand, *std::make_unique<std::vector<std::uint8_t>>(), true, 0, {}, {}),
      EErrorDrv);
}

TEST_F(QuillsrvProgramTest, ServesEvenWhenTheRegistrationCannotBeWritten) {
  // A folder that cannot be made: a file stands where it would go.
  const auto blocker = dir_.Path() / "blocker";
  // The temporary stream is closed at the end of this statement, so the file is there before the
  // server starts.
  std::ofstream(blocker) << "x";
  // Replaces the fixture's registry folder until the end of this test and must come before
  // StartServer, as the child copies the environment when it starts.
  ScopedEnv unwritable("FISCAL_REGISTRY_DIR", (blocker / "registry").string());
  auto server = StartServer({});
  ASSERT_TRUE(server->Running());
  // Read once without waiting, so the program has to write this message before its socket appears.
  EXPECT_NE(server->Stderr().find("the registration was not refreshed"), std::string::npos)
      << server->Stderr();
  auto object = ConnectQuillsrv(UnixEndpoint(SocketPath()));
  EXPECT_EQ(fiscal::WideToUtf8(QueryKv<IKvLocalServer>(object)->LSVersion()), FISCAL_VERSION_TEXT);
}

TEST_F(QuillsrvProgramTest, RegserverWritesTheRegistrationAndUnregserverRemovesIt) {
  // The three runs of this test spell their switch differently, with a slash, bare and with two
  // dashes, and in mixed, lower and upper case. All of them have to be understood.
  QuillsrvProcess reg({"/RegServer"}, dir_.Path());
  ASSERT_EQ(reg.WaitExit(), 0) << reg.Stderr();

  const std::string clsid = "\\CLSID\\{84C5AD5A-3564-11D4-8E97-0080C87C930A}";
  const std::string typeLib = "\\TypeLib\\{84C5AD5B-3564-11D4-8E97-0080C87C930A}";
  const struct {
    std::string key, value;
  } expected[] = {
      {clsid, "Quillsrv45"},
      {clsid + "\\LocalServer32", std::filesystem::canonical(QUILLSRV_PATH).string()},
      {clsid + "\\ProgID", "Quillsrv.Quillsrv45"},
      {clsid + "\\TypeLib", "{84C5AD5B-3564-11D4-8E97-0080C87C930A}"},
      {"\\Quillsrv.Quillsrv45", "Quillsrv45"},
      {"\\Quillsrv.Quillsrv45\\CLSID", "{84C5AD5A-3564-11D4-8E97-0080C87C930A}"},
      {typeLib + "\\1.0", "Quillsrv"},
  };
  // The same object is used before and after the unregserver run, so it has to see changes made by
  // another process.
  fiscal::Registry classes(fiscal::RootKey::HKEY_CLASSES_ROOT);
  for (const auto& e : expected) {
    ASSERT_TRUE(classes.OpenKey(e.key, false)) << e.key;
    EXPECT_EQ(classes.ReadString(""), e.value) << e.key;
  }
  // The classes root is the machine hive's Software\Classes.
  fiscal::Registry machine(fiscal::RootKey::HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(machine.KeyExists("\\Software\\Classes\\Quillsrv.Quillsrv45\\CLSID"));

  QuillsrvProcess unreg({"unregserver"}, dir_.Path());
  ASSERT_EQ(unreg.WaitExit(), 0) << unreg.Stderr();
  // Only the top keys are asked for, as keys below them cannot exist without them. The third name
  // is spelled out as std::string because all elements of the list must have one type.
  for (const std::string& key : {clsid, typeLib, std::string("\\Quillsrv.Quillsrv45")}) {
    EXPECT_FALSE(classes.KeyExists(key)) << key;
  }
  // Removing what is not there is no failure.
  QuillsrvProcess again({"--UNREGSERVER"}, dir_.Path());
  EXPECT_EQ(again.WaitExit(), 0) << again.Stderr();
}

TEST_F(QuillsrvProgramTest, VersionNamesTheProgramAndItsVersion) {
  QuillsrvProcess p({"--version"}, dir_.Path());
  ASSERT_EQ(p.WaitExit(), 0);
  // The whole output is compared, line end included, so the program may print nothing else to
  // stdout.
  EXPECT_EQ(p.Stdout(), std::string("Сервер оборудования Квиллона ") + FISCAL_VERSION_TEXT + "\n");
}

// One start that must fail. An argument beginning with "DIR/" stands for a path in the test's
// folder, which is not known yet when the table is built.
struct BadStart {
  const char* name;
  std::vector<std::string> args;
  const char* message;  // part of what stderr says
};

// Found by gtest through the argument's namespace; a failing case is then shown by its name
// instead of a dump of its bytes.
void PrintTo(const BadStart& c, std::ostream* os) { *os << c.name; }

class QuillsrvBadStartTest : public QuillsrvProgramTest,
                             public ::testing::WithParamInterface<BadStart> {};

TEST_P(QuillsrvBadStartTest, EndsWithOneAndSaysWhy) {
  const BadStart& c = GetParam();
  std::vector<std::string> args = c.args;
  for (auto& a : args) {
    // Only the three letters are cut and the slash stays: "DIR/file/s.sock" becomes the folder's
    // path followed by "/file/s.sock".
    if (a.starts_with("DIR/")) a = dir_.String() + a.substr(3);
  }
  // A plain file, so that a socket path leading through it needs a folder where none can be.
  std::ofstream(dir_.Path() / "file") << "x";
  // A socket folder made first, open to everybody.
  std::filesystem::create_directory(dir_.Path() / "open");
  // Set explicitly, since the mode that create_directory gives depends on the umask, and the
  // expected message names 0755.
  std::filesystem::permissions(dir_.Path() / "open", std::filesystem::perms(0755));
  QuillsrvProcess p(args, dir_.Path());
  ASSERT_EQ(p.WaitExit(), 1) << p.Stderr();
  EXPECT_NE(p.Stderr().find(c.message), std::string::npos) << p.Stderr();
  // The program's name may stand before the message once, not twice, as would happen if two layers
  // each added it.
  EXPECT_EQ(p.Stderr().find("quillsrv: quillsrv:"), std::string::npos) << p.Stderr();
  // A refused start must not have written the registration on its way to the error.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "registry" / "machine.reg"));
}

// clang-format off
const BadStart kBadStarts[] = {
    {"UnknownOption", {"--bogus"}, "unknown argument: --bogus"},
    {"UnknownWord", {"serve"}, "unknown argument: serve"},
    {"OptionWithoutValue", {"--socket"}, "--socket needs a value"},
    {"TwoSwitches", {"REGSERVER", "-UnRegServer"}, "conflicting switch: -UnRegServer"},
    {"TcpWithoutFiles", {"--listen", "127.0.0.1:0"}, "needs the server's certificate"},
    {"TcpWithMissingFiles",
     {"AUTOMATION", "--socket", "DIR/s.sock", "--listen", "127.0.0.1:0", "--cert", "DIR/no.pem",
      "--key", "DIR/no.key", "--client-ca", "DIR/no-ca.pem"},
     "no.pem"},
    {"SocketCannotBeMade", {"AUTOMATION", "--socket", "DIR/file/s.sock"}, "file: is not a folder"},
    {"SocketFolderNotPrivate", {"AUTOMATION", "--socket", "DIR/open/s.sock"},
     "open: has mode 0755, not 0700"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Starts, QuillsrvBadStartTest, ::testing::ValuesIn(kBadStarts),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillon
