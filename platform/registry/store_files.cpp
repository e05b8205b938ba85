/*
 * Wraps POSIX file calls so that interrupted or partial transfers are carried on and failures come
 * back as false with errno set. WriteFileAtomically ties the helpers together: it finds the folder
 * with DirOf, fills a temporary file there through WriteAll and then gives it the final name.
 */
#include "platform/registry/store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace fiscal::store_files {

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string DirOf(const std::string& file) {
  auto cut = file.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? std::string("/") : file.substr(0, cut);
}

bool MakeDirs(const std::string& dir, mode_t mode) {
  if (dir.empty()) return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  auto cut = dir.rfind('/');
  if (cut != std::string::npos && cut > 0 && !MakeDirs(dir.substr(0, cut), mode)) return false;
  // EEXIST counts as success because another process may make the folder between the stat and this
  // call.
  return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

bool ReadAll(int fd, std::string& out) {
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view text, mode_t mode,
                         bool replace) {
  const std::string dir = DirOf(path);
  const std::string name = path.substr(path.rfind('/') + 1);
  // The temporary file sits in the target's folder because rename and link work only within one
  // file system.
  std::string temp = dir + "/." + name + ".XXXXXX";
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) return false;
  // The data is flushed before the file gets its final name, so a crash does not leave that name
  // on a half-written file.
  bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0;
  int error = ok ? 0 : errno;
  // Released first, so that the destructor does not close the descriptor a second time.
  if (::close(fd.release()) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok &&
      (replace ? ::rename(temp.c_str(), path.c_str()) : ::link(temp.c_str(), path.c_str())) != 0) {
    ok = false;
    error = errno;
  }
  // After link the file has two names and the temporary one must go; after a successful rename it
  // is already gone.
  if (!ok || !replace) ::unlink(temp.c_str());
  if (!ok) {
    errno = error;
    return false;
  }
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  return true;
}

}  // namespace fiscal::store_files
