#pragma once
// The files behind the named objects of one user (inside platform/ipc).
//
// Each named mutex and each shared block has a file in the lock folder that
// counts its users: every process that uses the object holds a shared lock
// on the file's first byte (an open-file-description lock, dropped by the
// kernel when the process dies). The last user to leave removes the object
// and the file, so nothing is left behind and a new first user starts clean.
// The named mutex itself is an exclusive lock on the file's second byte.
//
// These files and the shared blocks are the user's own: created 0600, and an
// existing one is used only when it is a regular file of the effective user
// that nobody else may open, never through a symbolic link.

#include <functional>
#include <string>

namespace fiscal::ipc_detail {

// 0 when `fd` is a regular file of the effective user with no access for
// group or others; EACCES when it is not, or fstat's error.
int CheckOwnObject(int fd);

class TIpcUsers {
 public:
  TIpcUsers() = default;
  ~TIpcUsers() { Close(); }
  TIpcUsers(const TIpcUsers&) = delete;
  TIpcUsers& operator=(const TIpcUsers&) = delete;

  // Opens (creating it when missing) the file at `path` and joins its users.
  // Returns 0 or an errno value (EACCES for a file that is not this user's,
  // ELOOP for a symbolic link).
  int Join(const std::string& path);
  // Leaves the users. When none is left, `removeObject` runs (while no one
  // can join) and the file is removed.
  void Leave(const std::function<void()>& removeObject = {}) noexcept;
  // Closes the file without removing anything.
  void Close() noexcept;

  // Joined by this process. A forked child has joined nothing: the files
  // its parent had joined are closed in the child as it starts.
  bool Joined() const noexcept { return fd_ >= 0; }

  // The exclusive lock on the second byte: 0 when taken, EWOULDBLOCK when
  // another holds it (only without `wait`), else an errno value (EINTR
  // included: the caller retries).
  int Lock(bool wait) noexcept;
  void Unlock() noexcept;

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace fiscal::ipc_detail
