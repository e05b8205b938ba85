#pragma once
// Names, temp folders and forked peer processes for the shared-memory tests.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace ipc_test {

// Every test gets its own object names.
inline void UseOwnIpcPrefix() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string prefix =
      fmt::format("t{}_{}_{}_", ::getpid(), info->test_suite_name(), info->name());
  ::setenv("FISCAL_IPC_PREFIX", prefix.c_str(), 1);
}

// Removes the lock files left under this test's names (the lock files of
// named mutexes stay behind by design).
inline void RemoveOwnIpcFiles() {
  const char* prefix = std::getenv("FISCAL_IPC_PREFIX");
  if (prefix == nullptr || prefix[0] == 0) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(entry.path(), ec);
  }
}

// A forked peer that talks to the test by lines over two pipes.
class Peer {
 public:
  struct Channel {
    int in = -1, out = -1;
    void Send(const std::string& line) const {
      const std::string data = line + "\n";
      [[maybe_unused]] auto n = ::write(out, data.data(), data.size());
    }
    std::string Receive() const {
      std::string line;
      char c = 0;
      while (::read(in, &c, 1) == 1 && c != '\n') line += c;
      return line;
    }
  };

  explicit Peer(const std::function<void(const Channel&)>& body) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      const Channel channel{down[0], up[1]};
      int code = 0;
      try {
        body(channel);
      } catch (const std::exception& e) {
        channel.Send(std::string("exception: ") + e.what());
        code = 1;
      }
      ::_exit(code);
    }
    ::close(down[0]);
    ::close(up[1]);
    channel_ = {up[0], down[1]};
  }
  ~Peer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    ::close(channel_.in);
    ::close(channel_.out);
  }

  void Send(const std::string& line) const { channel_.Send(line); }
  std::string Receive() const { return channel_.Receive(); }
  void Kill() {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  Channel channel_;
};

}  // namespace ipc_test
