#pragma once
// A named block of memory shared by the processes of the computer.
//
// shm_open + mmap under the name "/" + IpcObjectName(name), so a block is
// one user's own. A new block is zero-filled and created 0600; an existing
// one is used only when it is this user's and nobody else may open it. The
// block is removed when the last process that has it open closes it (a
// companion file counts the users, see ipc_files.h), so a block always
// starts empty when its first user creates it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/ipc/ipc_files.h"
#include "platform/sysutils/exceptions.h"

namespace fiscal {

class ESharedMem : public Exception {
 public:
  using Exception::Exception;
};

class TSharedMem {
 public:
  // Modes 0, 1 and 2 open an existing block for read, write or all access;
  // any other value (kCreateOrOpen) creates the block with `size` bytes or
  // opens it when another process created it first. An existing block
  // smaller than `size` is extended (with zeros). Failure raises ESharedMem
  // (also, with EACCES, for a block or users file that is not this user's).
  static constexpr int kCreateOrOpen = 0xFFFF;
  TSharedMem(std::string_view name, std::size_t size, int accessMode = kCreateOrOpen);
  ~TSharedMem();
  TSharedMem(const TSharedMem&) = delete;
  TSharedMem& operator=(const TSharedMem&) = delete;

  const std::string& Name() const noexcept { return name_; }
  std::size_t Size() const noexcept { return size_; }
  // The block did not exist before this object made it.
  bool Created() const noexcept { return created_; }
  std::byte* Buffer() const noexcept { return buffer_; }
  std::span<std::byte> Bytes() const noexcept { return {buffer_, size_}; }

 private:
  [[noreturn]] void Fail(int error);
  void Close() noexcept;

  std::string name_;
  std::string shmName_;
  std::size_t size_ = 0;
  bool created_ = false;
  int fd_ = -1;
  bool own_ = false;  // the block at the name is this user's (checked)
  ipc_detail::TIpcUsers users_;
  std::byte* buffer_ = nullptr;
};

}  // namespace fiscal
