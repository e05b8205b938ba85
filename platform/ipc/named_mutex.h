#pragma once
// Named mutexes and the naming of inter-process objects.
//
// A named mutex is a lock file (an exclusive lock on one byte across
// processes, see ipc_files.h) plus a recursive mutex inside the process, so a
// thread may take it again while it holds it and every object of the process
// with the same name shares one lock. A wait that ends because the previous
// owner died counts as acquired (the kernel drops the dead process's lock).
// The lock file is removed by the last process that uses it.
//
// Every name carries the user's id, so the objects of two users never meet
// and none can lock another out. FISCAL_IPC_PREFIX, when set, prefixes every
// name (tests use it to keep their objects apart).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace fiscal {

// `name` with FISCAL_IPC_PREFIX in front and "-u" and the effective user's id
// behind; characters other than letters, digits, '_', '-' and '.' become '_'
// so the result is a plain file name.
std::string IpcObjectName(std::string_view name);

// The folder of lock files: /dev/shm when present, else the temp folder.
std::string IpcLockDirectory();

inline constexpr std::uint32_t kIpcInfinite = 0xFFFFFFFFu;

class TMutex {
 public:
  // Creates the mutex or opens it when it exists; not owned. Raises EOSError
  // when the lock file cannot be made, or (EACCES) when the file there is not
  // this user's own (see ipc_files.h).
  explicit TMutex(std::string_view name);
  ~TMutex();
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  // True when the wait ends with the mutex acquired; kIpcInfinite waits
  // without limit.
  bool Get(std::uint32_t timeoutMs);
  // Releases one Get of the calling thread.
  void Release();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Holds a TMutex, waiting without limit, for one scope.
class TMutexLock {
 public:
  explicit TMutexLock(TMutex& mutex) : mutex_(mutex) { mutex_.Get(kIpcInfinite); }
  ~TMutexLock() { mutex_.Release(); }
  TMutexLock(const TMutexLock&) = delete;
  TMutexLock& operator=(const TMutexLock&) = delete;

 private:
  TMutex& mutex_;
};

}  // namespace fiscal
