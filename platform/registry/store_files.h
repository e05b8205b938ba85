#pragma once
// File plumbing of the settings store: descriptors that close themselves,
// whole reads and writes, folders and atomic replacement of a file. Shared by
// the registry hives and the key file beside them.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace fiscal::store_files {

class Fd {
 public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const noexcept { return fd_; }
  int release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The folder part of a path ("." when there is none).
std::string DirOf(const std::string& file);

// Creates the folder and its missing parents with `mode`; true when it is
// there as a folder. On failure errno tells why.
bool MakeDirs(const std::string& dir, mode_t mode);

// Reads to the end of the file; false (errno set) on a read error.
bool ReadAll(int fd, std::string& out);
bool WriteAll(int fd, std::string_view data);

// Writes `text` to a temporary file in the folder of `path` (mode `mode`),
// flushes it to disk and moves it into place: with `replace` over an existing
// file (rename), else only when `path` does not exist yet (link; errno EEXIST
// when it does). Readers see the old file or the whole new one, never a part.
// False on failure, with errno telling why; the temporary file is removed.
bool WriteFileAtomically(const std::string& path, std::string_view text, mode_t mode, bool replace);

}  // namespace fiscal::store_files
