// onec_host runs its sample script on AddIn.QlinM45 against `regemu ornik2`,
// each a child process with a temporary registry folder; the output is
// compared line by line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

// Starts real programs and judges them by exit code, by the text they print and by the registry
// files they leave. Child launches a program with its output sent to a file; the tests poll or
// read that file and wait with a limit. In the first test the emulator's printed terminal path
// becomes the host's COM1, so the emulator has to be up before the host starts. Each test has its
// own temporary folder, declared first so that it outlives the children writing to it.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so a caller may ask before it exists.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A child program with the test's environment plus `extra`; its standard
// output and error go to one file. Killed when still running at the end.
class Child {
 public:
  // Argument and environment arrays are prepared before the fork, which leaves the child only a
  // few system calls to make before exec.
  Child(std::vector<std::string> args, const std::vector<std::string>& extra,
        std::filesystem::path out)
      : out_(std::move(out)) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // `extra` goes in front of the inherited variables, so a lookup from the front, such as
    // getenv's, finds the test's value when a name occurs twice.
    std::vector<std::string> env(extra);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    // Pointers are taken only once `env` is complete: growing the vector would move its strings
    // and leave them dangling.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The descriptor itself closes at exec; its duplicates 1 and 2 do not inherit that flag and
    // stay open.
    const int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    // A failed exec ends the child with 127 through _exit, so it neither returns into the test nor
    // runs the parent's exit handlers.
    if (pid_ == 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(fd);
  }
  // A child already reaped by Wait is left alone, since its process number may belong to another
  // program by then. Otherwise the waitpid after the kill avoids a zombie.
  ~Child() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code, or nothing when the program still runs after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // With WNOHANG waitpid returns 0 while the child runs, and the loop sleeps before asking
      // again.
      if (::waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = status;
      else
        std::this_thread::sleep_for(10ms);
    }
    if (!status_) return std::nullopt;
    // A child ended by a signal gives -1, which no real exit code can equal, as those are 0 to
    // 255.
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }
  std::string Output() const { return ReadAll(out_); }

 private:
  std::filesystem::path out_;
  pid_t pid_ = -1;
  // Set once, when the child has been reaped; a later Wait answers from it without another
  // waitpid.
  std::optional<int> status_;
};

TEST(OnecHostTest, SampleScriptOnAnOrnik2Register) {
  fiscal::test::TempDir dir{"onec_host"};
  const std::string registry = "FISCAL_REGISTRY_DIR=" + dir.String();
  Child emulator({REGEMU_PATH, "ornik2", "--access-password", "0"}, {}, dir.Path() / "regemu.out");
  // The emulator prints its pseudo-terminal first.
  std::string pts;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       pts.empty() && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(10ms)) {
    const std::string out = emulator.Output();
    // Waits for the newline, because the file may be read while the path is only partly written.
    if (out.find('\n') != std::string::npos) pts = out.substr(0, out.find('\n'));
  }
  ASSERT_TRUE(pts.starts_with("/dev/")) << emulator.Output();

  // Declared after the emulator and so destroyed first: the register stays up as long as the host
  // may use it.
  Child host({ONEC_HOST_PATH, "--register", QUILLON_PATH, "--progid", "AddIn.QlinM45", SAMPLE_PATH},
             {registry, "FISCAL_COM1=" + pts,
              // Its own names of the port registry: COM1 may be in use elsewhere.
              "FISCAL_IPC_PREFIX=onec_host_test_" + std::to_string(::getpid()) + "_"},
             dir.Path() / "onec_host.out");
  const auto code = host.Wait(60s);
  ASSERT_TRUE(code.has_value()) << "onec_host still runs:\n" << host.Output();
  EXPECT_EQ(*code, 0);
  // The whole output must match, including the registration line in front. The 156 properties are
  // one fewer than the 112 + 45 of the member table, where ApplicationHandle has no 1C name.
  const std::string expected = std::string("register ") + QUILLON_PATH + ": S_OK\n" +
                               R"(AddIn.QlinM45: extension QlinM45, 156 properties, 93 methods
Init: S_OK
> НомерПорта = 1
  S_OK
> УстройствоВключено = 1
  S_OK
> ПолучитьСостояние()
  S_OK = VT_I4 0
> ? Результат
  S_OK = VT_I4 0
> ? ОписаниеРезультата
  S_OK = VT_BSTR "Ошибок нет"
> ? СерийныйНомер
  S_OK = VT_BSTR "00315792"
> ? Модель
  S_OK = VT_I4 3
> ? ВерсияПЗУ
  S_OK = VT_BSTR "2.5"
> Режим = 9
  S_OK
> ? ОшибкаПараметра
  S_OK = VT_I4 -4
> УстройствоВключено = 0
  S_OK
Done: S_OK
)";
  EXPECT_EQ(host.Output(), expected);
  // The registration and, at the last release, the device list are in the
  // temporary store.
  const std::string hive = ReadAll(dir.Path() / "user.reg") + ReadAll(dir.Path() / "machine.reg");
  EXPECT_NE(hive.find("AddIn.QlinM45"), std::string::npos);
  EXPECT_NE(hive.find("{E4795281-3564-11D4-8E97-0080C87C930A}"), std::string::npos);
  EXPECT_NE(hive.find("Zelto\\Device1"), std::string::npos);
}

TEST(OnecHostTest, TheGuiHostOpensTheSettingsPageAndAHostWithoutQtIsRefused) {
  const struct {
    bool gui;
    const char* shown;  // the call's lines
  } cases[] = {
      {true, "  closed window \"Квиллон\"\n  S_OK = VT_I4 0\n"},
      {false, "  S_OK = VT_I4 -13\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gui ? "--gui" : "no Qt application");
    fiscal::test::TempDir dir{"onec_host_gui"};
    {
      // The inner block closes the stream, so the script is on disk before the host starts.
      std::ofstream script(dir.Path() / "script.txt");
      script << "ПоказатьСтраницуСвойств()\n";
    }
    std::vector<std::string> args{ONEC_HOST_PATH, "--register", QUILLON_PATH, "--progid",
                                  "AddIn.QlinM45"};
    // The host closes the modal window itself after the delay; otherwise it would wait for a user
    // until the limit below.
    if (c.gui) args.insert(args.end(), {"--gui", "--close-after", "200"});
    args.push_back((dir.Path() / "script.txt").string());
    Child host(args,
               {"FISCAL_REGISTRY_DIR=" + dir.String(), "QT_QPA_PLATFORM=offscreen",
                "FISCAL_IPC_PREFIX=onec_host_gui_test_" + std::to_string(::getpid()) + "_"},
               dir.Path() / "onec_host.out");
    const auto code = host.Wait(60s);
    ASSERT_TRUE(code.has_value()) << "onec_host still runs:\n" << host.Output();
    // A refused page is a result of the call, -13, not a script failure, so the host exits with 0
    // in both cases.
    EXPECT_EQ(*code, 0) << host.Output();
    // The echoed call, its lines and the closing line are searched as one piece, so any extra line
    // between them fails the test.
    const std::string call =
        std::string("> ПоказатьСтраницуСвойств()\n") + c.shown + "Done: S_OK\n";
    EXPECT_NE(host.Output().find(call), std::string::npos) << host.Output();
    // The settings page's class is registered with the driver.
    const std::string hive = ReadAll(dir.Path() / "user.reg") + ReadAll(dir.Path() / "machine.reg");
    EXPECT_NE(hive.find("{8DBBD8D1-7B5E-11D3-9BBE-0000E8DC5000}"), std::string::npos);
  }
}

}  // namespace
