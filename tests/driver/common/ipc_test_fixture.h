#pragma once
// Names, temp folders and forked peer processes for the shared-memory tests.

#include <fmt/format.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ipc_test {

// Every test gets its own object names (plain characters only, so that the
// files carry the prefix as it is).
inline void UseOwnIpcPrefix() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string prefix = fmt::format("t{}_{}_{}_", ::getpid(), info->test_suite_name(), info->name());
  for (char& c : prefix) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  ::setenv("FISCAL_IPC_PREFIX", prefix.c_str(), 1);
}

// The files in /dev/shm under this test's names: shared blocks, their users
// files and the lock files of named mutexes.
inline std::vector<std::string> OwnIpcFiles() {
  std::vector<std::string> files;
  const char* prefix = std::getenv("FISCAL_IPC_PREFIX");
  if (prefix == nullptr || prefix[0] == 0) return files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0)
      files.push_back(entry.path().string());
  }
  return files;
}

// Removes what a test left under its names: the last user of an object
// removes it, but a last user that was killed cannot.
inline void RemoveOwnIpcFiles() {
  std::error_code ec;
  for (const auto& file : OwnIpcFiles()) std::filesystem::remove(file, ec);
}

// Root can run a peer as another user; the tests of two users skip otherwise.
inline bool CanSwitchToNobody() { return ::geteuid() == 0 && ::getpwnam("nobody") != nullptr; }

// In a forked peer: becomes the user nobody; false when that fails.
inline bool BecomeNobody() {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return false;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) return false;
  ::prctl(PR_SET_DUMPABLE, 1);  // keep /proc/self readable as before
  return ::geteuid() == uid;
}

// Field `number` (3 or later, 1-based) of /proc/<pid>/stat; empty when
// unreadable.
inline std::string ProcStatField(pid_t pid, int number) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  for (int n = 3; rest >> field; ++n) {
    if (n == number) return field;
  }
  return {};
}

inline std::uint64_t ProcessStartTime(pid_t pid) {
  const std::string field = ProcStatField(pid, 22);
  return field.empty() ? 0 : std::stoull(field);
}

// Waits until `pid` has ended and is left unreaped; false after `limit`.
// The main thread turns zombie before the process's other threads are gone
// (and with them its open files), so this also waits for those.
inline bool WaitForZombie(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto threads = [pid] {
    std::error_code ec;
    const std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
    return ec ? 0 : std::distance(tasks, std::filesystem::directory_iterator());
  };
  while (ProcStatField(pid, 3) != "Z" || threads() > 1) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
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
  // Kills the peer and leaves it unreaped (a zombie until Wait); false when
  // it did not become one within `limit`.
  bool KillAndLeaveUnreaped(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    ::kill(pid_, SIGKILL);
    return WaitForZombie(pid_, limit);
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
