#pragma once
// A named block of memory shared by the processes of the computer.
//
// shm_open + mmap under the name "/" + IpcObjectName(name). A new block is
// zero-filled. The block is removed when the last process that has it open
// closes it (a shared flock on a companion file counts the users), so a block
// always starts empty when its first user creates it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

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
  // smaller than `size` is extended (with zeros). Failure raises ESharedMem.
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
  std::string usersPath_;
  std::size_t size_ = 0;
  bool created_ = false;
  int fd_ = -1;
  int usersFd_ = -1;
  std::byte* buffer_ = nullptr;
};

}  // namespace fiscal
