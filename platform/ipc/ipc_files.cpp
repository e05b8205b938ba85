#include "platform/ipc/ipc_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace fiscal::ipc_detail {

namespace {

constexpr off_t kUsersByte = 0;
constexpr off_t kLockByte = 1;

// One byte of `fd` locked (F_RDLCK, F_WRLCK) or unlocked (F_UNLCK) for the
// open file description; 0 or an errno value (EWOULDBLOCK when taken).
int LockByte(int fd, short type, off_t at, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return 0;
  return errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : errno;
}

// Every joined users file of the process. A forked child closes its copies
// at once: an inherited copy is the parent's open file description, whose
// shared lock would count the parent as a user for as long as the child runs
// and so keep the last user from removing the files.
std::mutex& JoinedLock() {
  static auto* lock = new std::mutex;  // outlives the objects of static storage
  return *lock;
}
std::set<int*>& JoinedFiles() {
  static auto* files = new std::set<int*>;
  return *files;
}
void CloseInheritedFiles() {
  for (int* fd : JoinedFiles()) {
    ::close(*fd);
    *fd = -1;
  }
  JoinedFiles().clear();
  JoinedLock().unlock();
}
void WatchForks() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::pthread_atfork([] { JoinedLock().lock(); }, [] { JoinedLock().unlock(); },
                     CloseInheritedFiles);
  });
}

}  // namespace

int CheckOwnObject(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    return EACCES;
  return 0;
}

int TIpcUsers::Join(const std::string& path) {
  Close();
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = CheckOwnObject(fd);
    while (error == 0 && (error = LockByte(fd, F_RDLCK, kUsersByte, true)) == EINTR) {
    }
    if (error != 0) {
      ::close(fd);
      return error;
    }
    // The last user may have removed the file while we waited: join only
    // the file that is at the path now.
    struct stat byFd {};
    struct stat byPath {};
    if (::fstat(fd, &byFd) == 0 && ::lstat(path.c_str(), &byPath) == 0 &&
        byFd.st_ino == byPath.st_ino && byFd.st_dev == byPath.st_dev) {
      WatchForks();
      std::lock_guard guard(JoinedLock());
      path_ = path;
      fd_ = fd;
      JoinedFiles().insert(&fd_);
      return 0;
    }
    ::close(fd);
  }
}

void TIpcUsers::Leave(const std::function<void()>& removeObject) noexcept {
  if (fd_ >= 0 && LockByte(fd_, F_WRLCK, kUsersByte, false) == 0) {
    try {
      if (removeObject) removeObject();
    } catch (...) {
    }
    ::unlink(path_.c_str());
  }
  Close();
}

void TIpcUsers::Close() noexcept {
  if (fd_ < 0) return;
  std::lock_guard guard(JoinedLock());
  JoinedFiles().erase(&fd_);
  ::close(fd_);
  fd_ = -1;
}

int TIpcUsers::Lock(bool wait) noexcept {
  return fd_ < 0 ? EBADF : LockByte(fd_, F_WRLCK, kLockByte, wait);
}

void TIpcUsers::Unlock() noexcept {
  if (fd_ >= 0) LockByte(fd_, F_UNLCK, kLockByte, false);
}

}  // namespace fiscal::ipc_detail
