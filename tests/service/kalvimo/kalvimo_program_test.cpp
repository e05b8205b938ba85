// The program kalvimo itself: its version data, and a script run against
// the emulated register (offscreen) that prints the consoles, saves a
// picture and writes the settings file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "addin1c/zr_version_info.h"
#include "emulators/vorkel/vorkel_server.h"
#include "tests/support/temp_dir.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so a caller that must tell missing from
// empty has to check for existence itself.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program with the test's environment and `extra`, its output in
// `out`; the exit code, or nothing (the program killed) past `limit`.
std::optional<int> RunProgram(std::vector<std::string> args, std::vector<std::string> env,
                              const std::filesystem::path& out, std::chrono::seconds limit) {
  // The inherited variables go behind the caller's, so a lookup that takes the first match finds
  // the caller's value when a name occurs twice.
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  // These arrays point into the strings of args and env, so neither vector may change from here
  // until the program is started.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  // Both arrays must end with a null pointer, which is how posix_spawn finds their end.
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Truncates the file, so a second run does not show the output of the first. The actions run in
  // order: the file becomes standard output, then standard error is made a copy of it, and both
  // share one write position.
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  // posix_spawn returns an error number directly. A program that could not be started gives
  // nothing, like one that was stopped.
  if (spawned != 0) return std::nullopt;
  int status = 0;
  // Polls every 10 ms without blocking, as waitpid returns 0 while the child still runs. The
  // steady clock keeps the deadline independent of changes to the system time.
  for (const auto deadline = std::chrono::steady_clock::now() + limit;
       ::waitpid(pid, &status, WNOHANG) != pid; std::this_thread::sleep_for(10ms)) {
    // After the kill, the second, blocking waitpid collects the child so that no zombie remains.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return std::nullopt;
    }
  }
  // Exit codes lie between 0 and 255, so -1 clearly marks an end by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KalvimoProgramTest, VersionData) {
  fiscal::addin1c::TZrVersionInfo info(KALVIMO_PATH);
  EXPECT_EQ(info.FileVersion(), (std::uint64_t{3} << 48) | (std::uint64_t{3} << 32) | 3);
  EXPECT_EQ(info.ProductVersion(), (std::uint64_t{3} << 48) | (std::uint64_t{3} << 32));
  EXPECT_EQ(info.GetStringValue(0x041904E3, "FileVersion"), u"3.3.0.3");
}

class KalvimoScriptTest : public ::testing::Test {
 protected:
  // The server must run before the program starts, because the path of its terminal goes into the
  // program's environment.
  void SetUp() override { server.Start(); }
  void TearDown() override { server.Stop(); }

  std::optional<int> Kalvimo(std::vector<std::string> args) {
    // The path goes in front as argv[0], which RunProgram also uses as the file to start.
    args.insert(args.begin(), KALVIMO_PATH);
    // Settings, state and registry all point into the temporary folder, so the run neither reads
    // nor changes the user's own files.
    return RunProgram(
        std::move(args),
        {"QT_QPA_PLATFORM=offscreen", "FISCAL_COM1=" + server.SlavePath(),
         "XDG_CONFIG_HOME=" + dir.String() + "/config", "XDG_STATE_HOME=" + dir.String() + "/state",
         "FISCAL_REGISTRY_DIR=" + dir.String() + "/registry"},
        dir.Path() / "out.txt", 60s);
  }
  std::string Output() const { return Slurp(dir.Path() / "out.txt"); }

  fiscal::test::TempDir dir{"kalvimo_program"};
  vorkel_emu::VorkelServer server{*vorkel_emu::FindProfile("TaF-6.0")};
};

TEST_F(KalvimoScriptTest, RunsTheStepsPrintsTheConsolesAndSavesAPicture) {
  const std::string picture = dir.String() + "/window.png";
  const auto code = Kalvimo({"--script", "open,firmware,xreport", "--picture", picture});
  // An empty result must stop the test here, since the code is dereferenced next.
  ASSERT_TRUE(code.has_value()) << "still running:\n" << Output();
  EXPECT_EQ(*code, 0) << Output();
  const std::string out = Output();
  for (const char* text :
       {"== TermInfoList ==\nОткрытие соединения...\nВыполнение команды завершено успешно.\n"
        "Информация о версии ПО...\n",
        "Печать X-отчета...\n", "Номер отчета:", "== StatusList ==\nСтатус ККМ:\n",
        "== StatusBar ==\nЗапросов: 0 | COM1 | 9600 б/с |",
        "== TermSend ==\nОткрытие соединения...\n"
        "00000000:  02 45 2A 2A 2A 2A 00",
        "== TermReceive ==\nОткрытие соединения...\n00000000:  02 45 00"})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n---\n" << out;
  EXPECT_EQ(out.find("35 38 32 39"), std::string::npos) << out;
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);
  EXPECT_TRUE(Slurp(dir.Path() / "config/fiscal-drivers/kalvimo.ini").starts_with("[MainWnd]\n"));
  // The traffic log keeps only failed exchanges: there were none.
  const auto log = dir.Path() / "state/fiscal-drivers/VorkelFPrtW.log";
  // Asserted first because file_size throws when the file is missing.
  ASSERT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
}

TEST_F(KalvimoScriptTest, AnUnknownStepIsAnError) {
  const auto code = Kalvimo({"--script", "open,bogus"});
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 2);
  EXPECT_NE(Output().find("kalvimo: unknown step \"bogus\""), std::string::npos) << Output();
  // The valid "open" comes before the unknown step, yet the register received nothing: the whole
  // script is checked before its first step runs.
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
