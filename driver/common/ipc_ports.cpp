/*
 * Keeps a record for each COM port in a shared memory block, naming the client that holds it, plus
 * a parallel record naming the owning process. The public operations check the port number, take
 * the named mutex, and then read or change the block through the view class. A claim counts only
 * while its process runs, so an operation that meets a stale record wipes it. Where a message
 * needs program titles, the client list is locked inside the port mutex. Each process shares one
 * table object, found through a weak pointer and rebuilt after a fork.
 */
#include "driver/common/ipc_ports.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "driver/common/ipc_block.h"
#include "driver/common/ipc_clients.h"
#include "platform/ipc/named_mutex.h"
#include "platform/ipc/shared_memory.h"

namespace quillon {

using namespace ipc_block;

namespace {

constexpr char kPortsMemoryName[] = "IPC_PORT_LIST_MEMORY";
constexpr char kPortsMutexName[] = "IPC_PORT_LIST_MUTEX";
// One byte more than the longest text; with the four bytes of the client id before it this fills
// the 205-byte record.
constexpr std::size_t kTextField = kIpcPortTextMax + 1;

WideString Number(long long value) { return fiscal::AsciiToWide(std::to_string(value)); }

}  // namespace

// ---- block view ----------------------------------------------------------

std::int32_t TIpcPortList::OwnerId(int portNumber) const {
  // Port numbers start at 1 and records at 0, so COM3 begins at 2 x 205 = 410.
  return ReadI32(block_.data() + static_cast<std::size_t>(portNumber - 1) * kRecordSize);
}

AnsiString TIpcPortList::OwnerText(int portNumber) const {
  return AnsiString(ReadText(
      block_.data() + static_cast<std::size_t>(portNumber - 1) * kRecordSize + 4, kTextField));
}

TIpcOwner TIpcPortList::OwnerProcess(int portNumber) const {
  // The process records follow all the port records: COM3's starts at 6560 + 2 x 12 = 6584.
  return ReadOwner(block_.data() + kOwnersOffset +
                   static_cast<std::size_t>(portNumber - 1) * kOwnerRecordSize);
}

bool TIpcPortList::Owned(int portNumber) const {
  // The id is tested first, so the liveness check is skipped for a port without an owner.
  return OwnerId(portNumber) != 0 && alive_(OwnerProcess(portNumber));
}

void TIpcPortList::SetOwner(int portNumber, std::int32_t clientId, const AnsiString& text,
                            const TIpcOwner& owner) {
  std::byte* at = block_.data() + static_cast<std::size_t>(portNumber - 1) * kRecordSize;
  WriteI32(at, clientId);
  WriteText(at + 4, kTextField, text);
  WriteOwner(
      block_.data() + kOwnersOffset + static_cast<std::size_t>(portNumber - 1) * kOwnerRecordSize,
      owner);
}

void TIpcPortList::Free(int portNumber) {
  std::memset(block_.data() + static_cast<std::size_t>(portNumber - 1) * kRecordSize, 0,
              kRecordSize);
  std::memset(
      block_.data() + kOwnersOffset + static_cast<std::size_t>(portNumber - 1) * kOwnerRecordSize,
      0, kOwnerRecordSize);
}

// ---- the process's port table ----------------------------------------------

namespace {

class TIpcPorts final : public IIpcPorts {
 public:
  TIpcPorts()
      : clients_(GetIpcClients()),
        mutex_(kPortsMutexName),
        memory_(kPortsMemoryName, TIpcPortList::kSize),
        list_(memory_.Bytes()),
        owner_(CurrentIpcOwner()) {}

  ~TIpcPorts() override {
    // The copy still carries the parent's pid and start time, so the loop below could take the
    // parent's ports for its own.
    if (::getpid() != owner_.pid) return;  // a forked child's copy releases nothing
    try {
      // Nothing may escape a destructor. If the lock cannot be taken the records stay, and they
      // stop counting once this process has ended.
      fiscal::TMutexLock lock(mutex_);
      for (int n = 1; n <= kIpcPortCount; ++n) {
        if (Mine(n)) list_.Free(n);
      }
    } catch (...) {
    }
  }

  void RegisterPort(int portNumber, const AnsiString& ownerText) override {
    CheckNumber(portNumber);
    // The check and the claim share one lock, so two processes cannot both find the port free and
    // take it.
    fiscal::TMutexLock lock(mutex_);
    CheckFreeLocked(portNumber);
    list_.SetOwner(portNumber, clients_->GetClientId(), ownerText, owner_);
  }

  void UnregisterPort(int portNumber) override {
    CheckNumber(portNumber);
    fiscal::TMutexLock lock(mutex_);
    if (!list_.Owned(portNumber)) {
      // Reached for an empty record and for one whose owner has died; the stale record is wiped
      // even though the call then fails.
      list_.Free(portNumber);
      throw EIpcPorts(FillIpcText(u"COM%d не занят ни одной программой", {Number(portNumber)}));
    }
    if (!Mine(portNumber)) {
      const std::int32_t ownerId = list_.OwnerId(portNumber);
      TIpcClientList& clients = clients_->Lock();
      // Both titles are copied while the client list is locked, so the message can be built after
      // it is unlocked.
      const AnsiString ownTitle = clients.ApplicationTitleOf(clients_->GetClientId());
      const AnsiString ownerTitle = clients.ApplicationTitleOf(ownerId);
      clients_->Unlock();
      throw EIpcPorts(FillIpcText(
          u"Программа [%s] пытается разрегистрировать [COM%d] связанный с программой [%s]",
          {fiscal::AnsiToWide(ownTitle), Number(portNumber), fiscal::AnsiToWide(ownerTitle)}));
    }
    list_.Free(portNumber);
  }

  void CheckPortFree(int portNumber) override {
    CheckNumber(portNumber);
    fiscal::TMutexLock lock(mutex_);
    CheckFreeLocked(portNumber);
  }

 private:
  static void CheckNumber(int portNumber) {
    if (portNumber < 1 || portNumber > kIpcPortCount) {
      throw EIpcPorts(FillIpcText(u"Неверный номер порта [COM%d]", {Number(portNumber)}));
    }
  }

  // The port is held by this process's own client.
  bool Mine(int portNumber) const {
    // A pid can be reused after a process ends, so the start time must match as well.
    const TIpcOwner owner = list_.OwnerProcess(portNumber);
    return list_.OwnerId(portNumber) == clients_->GetClientId() && owner.pid == owner_.pid &&
           owner.startTime == owner_.startTime;
  }

  void CheckFreeLocked(int portNumber) {
    // The caller holds mutex_; without it the record could change between the test and the wipe.
    if (!list_.Owned(portNumber)) {
      list_.Free(portNumber);  // an owner that no longer runs leaves it free
      return;
    }
    static constexpr char16_t kBusyBy[] = u"Порт занят приложением: (%s)";
    const AnsiString text = list_.OwnerText(portNumber);
    // The owner's text takes precedence: the messages below, including the one for this process's
    // own claim, appear only when the text is empty.
    if (!text.empty()) throw EIpcPorts(FillIpcText(kBusyBy, {fiscal::AnsiToWide(text)}));
    if (Mine(portNumber)) throw EIpcPorts(u"Порт занят текущей программой");
    const std::int32_t ownerId = list_.OwnerId(portNumber);
    TIpcClientList& clients = clients_->Lock();
    const AnsiString title = clients.ApplicationTitleOf(ownerId);
    clients_->Unlock();
    throw EIpcPorts(FillIpcText(kBusyBy, {fiscal::AnsiToWide(title)}));
  }

  // Declaration order matters: list_ views the bytes of memory_, so memory_ must be built before
  // it and destroyed after it.
  std::shared_ptr<IIpcClients> clients_;
  fiscal::TMutex mutex_;
  fiscal::TSharedMem memory_;
  TIpcPortList list_;
  TIpcOwner owner_;
};

std::mutex singletonLock;
// Weak, so that this variable does not keep the table alive and its ports are released with the
// last user.
std::weak_ptr<IIpcPorts> singleton;
pid_t singletonPid = 0;

}  // namespace

std::shared_ptr<IIpcPorts> GetIpcPorts() {
  std::lock_guard guard(singletonLock);
  if (singletonPid != ::getpid()) {
    singleton.reset();  // a forked child gets a table of its own
    singletonPid = ::getpid();
  }
  auto ports = singleton.lock();
  if (ports == nullptr) {
    // If construction throws, the weak pointer stays empty and the next call tries again.
    ports = std::make_shared<TIpcPorts>();
    singleton = ports;
  }
  return ports;
}

}  // namespace quillon
