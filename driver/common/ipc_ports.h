#pragma once
// Port ownership table shared by every process of the computer.
//
// An exchange thread claims its COM port here before it opens it and releases
// it when it closes it; a second program that tries the same port gets a
// readable EIpcPorts naming the owner. The table lives in the shared block
// "IPC_PORT_LIST_MEMORY" guarded by the named mutex "IPC_PORT_LIST_MUTEX"
// (both prefixed by FISCAL_IPC_PREFIX). A port whose owning process no longer
// runs counts as free.
//
// Lock order: port mutex, then client mutex.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "driver/common/ipc_clients.h"
#include "platform/sysutils/exceptions.h"
#include "platform/text/text.h"

namespace quillon {

using fiscal::AnsiString;
using fiscal::WideString;

// Raised by the port operations; the message is the text shown to the user
// (the exchange thread reports it with result -14).
class EIpcPorts : public fiscal::Exception {
 public:
  using fiscal::Exception::Exception;
};

inline constexpr int kIpcPortCount = 32;             // COM1..COM32
inline constexpr std::size_t kIpcPortTextMax = 200;  // owner text, characters

class IIpcPorts {
 public:
  virtual ~IIpcPorts() = default;
  // Claims COMn for this process with `ownerText` (code page 1251, cut to
  // 200 characters). Raises EIpcPorts when n is not 1..32 or the port is
  // owned, also when this process owns it already.
  virtual void RegisterPort(int portNumber, const AnsiString& ownerText) = 0;
  // Releases COMn. Raises EIpcPorts when it is free or another client owns it.
  virtual void UnregisterPort(int portNumber) = 0;
  // Raises EIpcPorts when n is not 1..32 or COMn is owned.
  virtual void CheckPortFree(int portNumber) = 0;
};

// The process's port table, created on the first call and freed with the
// last reference (which releases every port this process still holds).
// Also attaches the process as a client (see ipc_clients.h). Raises
// ESharedMem or fiscal::EOSError when the shared objects cannot be made.
std::shared_ptr<IIpcPorts> GetIpcPorts();

// A view of the port block: 32 records of 205 bytes, the record of COMn at
// (n - 1) x 205: owner client id (0 = free), owner text[201]; then 32 x 12
// bytes: the owning process (pid, start time). The caller holds the port
// mutex and passes a valid port number (1..32).
class TIpcPortList {
 public:
  static constexpr std::size_t kRecordSize = 205;
  static constexpr std::size_t kOwnersOffset = kIpcPortCount * kRecordSize;  // 6560
  static constexpr std::size_t kOwnerRecordSize = kIpcOwnerRecordSize;
  static constexpr std::size_t kSize = kOwnersOffset + kIpcPortCount * kOwnerRecordSize;

  // `block` must hold at least kSize bytes.
  explicit TIpcPortList(std::span<std::byte> block, TIpcAliveCheck alive = IpcOwnerAlive)
      : block_(block), alive_(alive) {}

  std::int32_t OwnerId(int portNumber) const;
  AnsiString OwnerText(int portNumber) const;
  TIpcOwner OwnerProcess(int portNumber) const;
  // An owner id is set and the owning process still runs.
  bool Owned(int portNumber) const;
  void SetOwner(int portNumber, std::int32_t clientId, const AnsiString& text,
                const TIpcOwner& owner);
  void Free(int portNumber);

 private:
  std::span<std::byte> block_;
  TIpcAliveCheck alive_;
};

}  // namespace quillon
