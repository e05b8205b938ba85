#pragma once
// The equipment server program as the tests run it: a child process with the
// test's environment, its output in files of the test's folder.

#include <fcntl.h>
#include <signal.h>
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

extern char** environ;

#include "tests/support/quillsrv_test_util.h"

namespace quillsrv_test {

struct QuillsrvSpawnOptions {
  // A listening socket to hand over as the service manager does (fd 3,
  // LISTEN_PID, LISTEN_FDS=1); -1: none.
  int ListenFd = -1;
};

class QuillsrvProcess {
 public:
  using Options = QuillsrvSpawnOptions;

  // Starts the program with `args`; its stdout and stderr go to files in
  // `folder`.
  QuillsrvProcess(const std::vector<std::string>& args, const std::filesystem::path& folder,
                  Options options = {})
      : out_(folder / ("quillsrv." + std::to_string(++Counter()) + ".out")),
        err_(out_.string() + ".err") {
    std::vector<std::string> argStore{QUILLSRV_PATH};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      if (options.ListenFd >= 0 &&
          (entry.starts_with("LISTEN_PID=") || entry.starts_with("LISTEN_FDS=")))
        continue;
      envStore.push_back(entry);
    }
    // The child writes its own pid into this slot (digits only, no malloc).
    char pidSlot[32] = "LISTEN_PID=";
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    std::string fds = "LISTEN_FDS=1";
    if (options.ListenFd >= 0) {
      envp.push_back(pidSlot);
      envp.push_back(fds.data());
    }
    envp.push_back(nullptr);

    const int outFd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here on.
      ::dup2(outFd, 1);
      ::dup2(errFd, 2);
      if (options.ListenFd >= 0) {
        if (options.ListenFd != 3) {
          ::dup2(options.ListenFd, 3);
        } else {
          ::fcntl(3, F_SETFD, 0);
        }
        char digits[16];
        int n = 0;
        for (pid_t p = ::getpid(); p > 0; p /= 10) digits[n++] = static_cast<char>('0' + p % 10);
        char* at = pidSlot + 11;
        while (n > 0) *at++ = digits[--n];
        *at = 0;
      }
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
  }
  ~QuillsrvProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  QuillsrvProcess(const QuillsrvProcess&) = delete;
  QuillsrvProcess& operator=(const QuillsrvProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const { ::kill(pid_, signal); }

  // Still running (and not yet reaped).
  bool Running() {
    Poll();
    return !status_;
  }
  // The exit code once the program has ended by itself (-1 when killed by a
  // signal); nothing when it is still running after `limit`.
  std::optional<int> WaitExit(std::chrono::seconds limit = std::chrono::seconds(30)) {
    WaitUntil([this] { return !Running(); }, limit);
    if (!status_) return std::nullopt;
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }

  std::string Stdout() const { return ReadAll(out_); }
  std::string Stderr() const { return ReadAll(err_); }

 private:
  static int& Counter() {
    static int counter = 0;
    return counter;
  }
  static std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Poll() {
    if (status_ || pid_ <= 0) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  }

  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace quillsrv_test
