#include "platform/ipc/named_mutex.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ipc/ipc_files.h"
#include "platform/sysutils/exceptions.h"

namespace fiscal {

std::string IpcObjectName(std::string_view name) {
  const char* prefix = std::getenv("FISCAL_IPC_PREFIX");
  std::string full = prefix != nullptr ? prefix : "";
  full.append(name);
  for (char& c : full) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) c = '_';
  }
  if (!full.empty() && full.front() == '.') full.front() = '_';
  return full + "-u" + std::to_string(::geteuid());
}

std::string IpcLockDirectory() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path(ec).string();
}

namespace {

// The in-process half of a named mutex: recursive, with an optional deadline.
// Built on a plain mutex and condition variable rather than a timed mutex,
// whose timed lock the thread sanitizer of this tool chain does not see.
class RecursiveDeadlineLock {
 public:
  using Clock = std::chrono::steady_clock;

  // Waits without a limit when `deadline` is empty; false when it passes.
  bool Lock(std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    const auto me = std::this_thread::get_id();
    if (count_ > 0 && owner_ == me) {
      ++count_;
      return true;
    }
    const auto free = [this] { return count_ == 0; };
    if (!deadline) {
      released_.wait(lock, free);
    } else if (!released_.wait_until(lock, *deadline, free)) {
      return false;
    }
    owner_ = me;
    count_ = 1;
    return true;
  }

  void Unlock() {
    std::lock_guard lock(mutex_);
    if (count_ > 0 && --count_ == 0) {
      owner_ = {};
      released_.notify_one();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  int count_ = 0;
};

}  // namespace

// One per name and process: every TMutex of that name shares it.
struct TMutex::State {
  std::string path;
  RecursiveDeadlineLock inProcess;
  ipc_detail::TIpcUsers file;  // the lock file
  int depth = 0;               // Get calls of the holding thread; guarded by inProcess

  // Joins the lock file; also again in a forked child, which starts with
  // none (see ipc_files.h).
  void Open() {
    if (const int error = file.Join(path); error != 0) throw EOSError(error);
  }
  ~State() { file.Leave(); }
};

namespace {

std::mutex registryLock;
std::map<std::string, std::weak_ptr<TMutex::State>>& Registry() {
  static auto* registry = new std::map<std::string, std::weak_ptr<TMutex::State>>;
  return *registry;
}

}  // namespace

TMutex::TMutex(std::string_view name) {
  const std::string path = IpcLockDirectory() + "/" + IpcObjectName(name) + ".mutex";
  std::lock_guard guard(registryLock);
  auto& slot = Registry()[path];
  state_ = slot.lock();
  if (state_ == nullptr || !state_->file.Joined()) {
    auto state = std::make_shared<State>();
    state->path = path;
    state->Open();
    state_ = state;
    slot = state_;
  }
}

TMutex::~TMutex() {
  std::lock_guard guard(registryLock);
  const std::string path = state_->path;
  state_.reset();
  auto it = Registry().find(path);
  if (it != Registry().end() && it->second.expired()) Registry().erase(it);
}

bool TMutex::Get(std::uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!state_->inProcess.Lock(
          timeoutMs == kIpcInfinite ? std::nullopt : std::optional<Clock::time_point>(deadline))) {
    return false;
  }
  if (state_->depth > 0) {
    ++state_->depth;
    return true;
  }
  try {
    if (!state_->file.Joined()) state_->Open();
  } catch (...) {
    state_->inProcess.Unlock();
    throw;
  }
  for (;;) {
    const int error = state_->file.Lock(timeoutMs == kIpcInfinite);
    if (error == 0) break;
    if (error == EINTR) continue;
    if (error == EWOULDBLOCK && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    state_->inProcess.Unlock();
    if (error == EWOULDBLOCK) return false;
    throw EOSError(error);
  }
  state_->depth = 1;
  return true;
}

void TMutex::Release() {
  if (state_->depth <= 0) return;  // not held by this thread's Get
  if (--state_->depth == 0) state_->file.Unlock();
  state_->inProcess.Unlock();
}

}  // namespace fiscal
