#pragma once
// Client registry shared by every process of the computer.
//
// Each program that drives registers attaches as a client with a unique
// client name and its application title; clients of the same application
// (same name, ignoring case) share one application record. The registry is
// the shared block "B_IPC_CLIENTS_MEMORY" guarded by the named mutex
// "B_IPC_CLIENTS_MUTEX" (prefixed by FISCAL_IPC_PREFIX).
//
// Block layout (packed, little-endian, texts 8-bit and NUL-terminated):
//   0      8          creation stamp
//   8      4          application count
//   12     256 x 240  application records: id, name[31], title[201], clients
//   61452  4          client count
//   61456  104 x 39   client records: id, application id, name[31]
//   65512  104 x 12   owning process of client id 1..104: pid, start time
// The block comes from other processes: every count, id and text read from it
// is checked, and a client whose process no longer runs counts as gone.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

#include "platform/sysutils/exceptions.h"
#include "platform/text/text.h"

namespace quillon {

using fiscal::AnsiString;
using fiscal::WideString;

class EIpcClients : public fiscal::Exception {
 public:
  using fiscal::Exception::Exception;
};

inline constexpr std::int32_t kIpcMaxClients = 104;
inline constexpr std::size_t kIpcNameMax = 30;    // characters of a name
inline constexpr std::size_t kIpcTitleMax = 200;  // characters of a title or owner text

// The process behind a record: its pid and its start time (clock ticks since
// boot, from /proc/<pid>/stat; 0 when unknown), so a reused pid is told apart.
struct TIpcOwner {
  std::int32_t pid = 0;
  std::uint64_t startTime = 0;
};
// Its record in a block: int32 pid, uint64 start time.
inline constexpr std::size_t kIpcOwnerRecordSize = 12;
TIpcOwner CurrentIpcOwner();
// False for a pid of 0 or less, a process that no longer runs, or a pid now
// used by a process that started at another time.
bool IpcOwnerAlive(const TIpcOwner& owner);
// How a block view tells a running owner from a gone one: IpcOwnerAlive, or a
// stand-in where the processes are made up (fuzzing).
using TIpcAliveCheck = bool (*)(const TIpcOwner& owner);

struct TIpcClientEntry {
  std::int32_t id = 0;
  std::int32_t applicationId = 0;
  AnsiString name;
};

struct TIpcApplicationEntry {
  std::int32_t id = 0;
  AnsiString name;
  AnsiString title;
  std::int32_t clientCount = 0;
};

// A view of the client block. The caller holds the client mutex.
class TIpcClientList {
 public:
  static constexpr std::size_t kApplicationSlots = 256;
  static constexpr std::size_t kApplicationRecordSize = 240;
  static constexpr std::size_t kClientRecordSize = 39;
  static constexpr std::size_t kOwnerRecordSize = kIpcOwnerRecordSize;
  static constexpr std::size_t kApplicationCountOffset = 8;
  static constexpr std::size_t kApplicationsOffset = 12;
  static constexpr std::size_t kClientCountOffset = 61452;
  static constexpr std::size_t kClientsOffset = 61456;
  static constexpr std::size_t kOwnersOffset = 65512;
  static constexpr std::size_t kSize = kOwnersOffset + kIpcMaxClients * kOwnerRecordSize;

  // `block` must hold at least kSize bytes.
  explicit TIpcClientList(std::span<std::byte> block, TIpcAliveCheck alive = IpcOwnerAlive);

  std::uint64_t CreationStamp() const;
  void SetCreationStamp(std::uint64_t stamp);

  // Counts as stored, limited to what the tables can hold.
  int ClientCount() const;
  int ApplicationCount() const;
  TIpcClientEntry Client(int index) const;
  TIpcApplicationEntry Application(int index) const;
  std::optional<TIpcClientEntry> FindClient(std::int32_t id) const;
  std::optional<TIpcApplicationEntry> FindApplication(std::int32_t id) const;
  TIpcOwner OwnerOf(std::int32_t clientId) const;
  // The title of the client's application; empty when unknown.
  AnsiString ApplicationTitleOf(std::int32_t clientId) const;

  // Registers a client owned by `owner`; returns its id and puts the unique
  // name the block holds for it into `uniqueName`. Raises EIpcClients.
  std::int32_t Register(const AnsiString& name, const AnsiString& title, const TIpcOwner& owner,
                        AnsiString& uniqueName);
  // Removes client `id` (and its application when that has no clients left).
  // Raises EIpcClients for an unknown id.
  void Remove(std::int32_t id);
  // Removes every client whose owning process no longer runs; returns how many.
  int RemoveDeadClients();

 private:
  std::byte* ClientRecord(int index) const;
  std::byte* ApplicationRecord(int index) const;
  std::byte* OwnerRecord(std::int32_t clientId) const;  // clientId 1..104
  // The first record holding `id`; -1 when none.
  int ClientIndex(std::int32_t id) const;
  int ApplicationIndex(std::int32_t id) const;

  std::span<std::byte> block_;
  TIpcAliveCheck alive_;
};

class IIpcClients {
 public:
  virtual ~IIpcClients() = default;
  virtual std::int32_t GetClientId() = 0;
  virtual AnsiString GetApplicationTitle() = 0;
  virtual AnsiString GetClientName() = 0;
  virtual std::uint64_t GetCreationStamp() = 0;
  // Under the client mutex: the client number of this process's application.
  virtual std::int32_t GetApplicationClientCount() = 0;
  // Under the client mutex: registers one more client of this process and
  // returns its id (removed again when the process detaches).
  virtual std::int32_t RegisterClient(const AnsiString& name, const AnsiString& title) = 0;
  // Under the client mutex: removes a client this process registered.
  virtual void UnregisterClient(std::int32_t id) = 0;
  // Waits without limit for the client mutex and returns the block view; the
  // caller must call Unlock.
  virtual TIpcClientList& Lock() = 0;
  virtual void Unlock() = 0;
};

// The process's client registry, created on the first call (attaching the
// process under its module's file name and its program's name as title) and
// detached with the last reference. Raises ESharedMem, EIpcClients or
// fiscal::EOSError when attaching fails.
std::shared_ptr<IIpcClients> GetIpcClients();

// `pattern` with each "%s" or "%d" replaced by the next of `values`.
WideString FillIpcText(std::u16string_view pattern, std::initializer_list<WideString> values);

}  // namespace quillon
