#include "platform/ipc/named_mutex.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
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

// One per name and process: every TMutex of that name shares it.
struct TMutex::State {
  std::string path;
  std::recursive_timed_mutex inProcess;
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
  if (timeoutMs == kIpcInfinite) {
    state_->inProcess.lock();
  } else if (!state_->inProcess.try_lock_until(deadline)) {
    return false;
  }
  if (state_->depth > 0) {
    ++state_->depth;
    return true;
  }
  try {
    if (!state_->file.Joined()) state_->Open();
  } catch (...) {
    state_->inProcess.unlock();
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
    state_->inProcess.unlock();
    if (error == EWOULDBLOCK) return false;
    throw EOSError(error);
  }
  state_->depth = 1;
  return true;
}

void TMutex::Release() {
  if (state_->depth <= 0) return;  // not held by this thread's Get
  if (--state_->depth == 0) state_->file.Unlock();
  state_->inProcess.unlock();
}

}  // namespace fiscal
