/*
 * Maps a named POSIX shared memory object into the process and unlinks it when its last user
 * leaves. The constructor joins the users file before it opens the block and stays joined until
 * Close, so a departing user cannot remove the block between this object's open and its mapping. A
 * constructor step that fails goes through Fail, which undoes the finished steps and throws.
 */
#include "platform/ipc/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ipc/named_mutex.h"

namespace fiscal {

namespace {

WideString ReplaceFirst(WideString text, std::u16string_view marker, std::u16string_view value) {
  const auto at = text.find(marker);
  if (at != WideString::npos) text.replace(at, marker.size(), value);
  return text;
}

}  // namespace

TSharedMem::TSharedMem(std::string_view name, std::size_t size, int accessMode)
    : name_(name), size_(size) {
  const std::string base = IpcObjectName(name);
  shmName_ = "/" + base;
  if (size_ == 0) Fail(EINVAL);
  if (const int error = users_.Join(IpcLockDirectory() + "/" + base + ".users"); error != 0)
    Fail(error);

  int openFlags = O_RDWR;
  int protection = PROT_READ | PROT_WRITE;
  if (accessMode == 0) {
    openFlags = O_RDONLY;
    protection = PROT_READ;
  }
  const bool create = accessMode < 0 || accessMode > 2;
  if (create) {
    // O_EXCL makes exactly one of several racing creators succeed, which is what Created()
    // reports; the others get EEXIST and open the block.
    fd_ = ::shm_open(shmName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      created_ = true;
    } else if (errno == EEXIST) {
      fd_ = ::shm_open(shmName_.c_str(), O_RDWR | O_CLOEXEC, 0);
    }
  } else {
    fd_ = ::shm_open(shmName_.c_str(), openFlags | O_CLOEXEC, 0);
  }
  if (fd_ < 0) Fail(errno);
  if (const int error = ipc_detail::CheckOwnObject(fd_); error != 0) Fail(error);
  // Set only after the ownership check, so a failure before this point makes Close leave the name
  // alone.
  own_ = true;

  struct stat info {};
  if (::fstat(fd_, &info) != 0) Fail(errno);
  if (static_cast<std::size_t>(info.st_size) < size_) {
    // Growing is harmless when two creators race: both extend with zeros.
    if (!create || ::ftruncate(fd_, static_cast<off_t>(size_)) != 0) Fail(create ? errno : EINVAL);
  }
  void* view = ::mmap(nullptr, size_, protection, MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) Fail(errno);
  buffer_ = static_cast<std::byte*>(view);
}

TSharedMem::~TSharedMem() { Close(); }

void TSharedMem::Close() noexcept {
  if (buffer_ != nullptr) ::munmap(buffer_, size_);
  buffer_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // The last user removes the block (when it is this user's own) and the
  // users file.
  if (own_) {
    users_.Leave([this] { ::shm_unlink(shmName_.c_str()); });
  } else {
    users_.Leave();
  }
  own_ = false;
}

// A throwing constructor gets no destructor call, so Close has to run here. The caller's errno
// arrives by value, before Close can overwrite it.
void TSharedMem::Fail(int error) {
  Close();
  WideString text = u"Ошибка создания разделяемой памяти %s: %s";
  text = ReplaceFirst(std::move(text), u"%s", Utf8ToWide(name_));
  text = ReplaceFirst(std::move(text), u"%s", SysErrorMessage(error));
  throw ESharedMem(std::move(text));
}

}  // namespace fiscal
