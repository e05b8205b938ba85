/*
 * Keeps a table of running clients and their applications in shared memory and attaches the
 * current process to it. TIpcClientList works on the raw bytes of the block and takes no lock
 * itself; TIpcClients wraps it with the named mutex, and GetIpcClients hands out one such object
 * per process. Attaching first purges clients whose owner is gone, then registers the process; the
 * last reference going away removes its records again. Owner records sit in slots chosen by client
 * id, while client and application records are kept contiguous and move when an earlier one is
 * erased.
 */
#include "driver/common/ipc_clients.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "driver/common/ipc_block.h"
#include "platform/ipc/named_mutex.h"
#include "platform/ipc/shared_memory.h"

namespace quillon {

using namespace ipc_block;

namespace {

constexpr char kClientsMemoryName[] = "B_IPC_CLIENTS_MEMORY";
constexpr char kClientsMutexName[] = "B_IPC_CLIENTS_MUTEX";

// One byte more than the longest text, for the NUL.
constexpr std::size_t kNameField = kIpcNameMax + 1;
constexpr std::size_t kTitleField = kIpcTitleMax + 1;
// Offsets inside the records.
constexpr std::size_t kAppNameAt = 4;
// Each offset is the previous one plus its field: 4 + 31 = 35 for the title, 35 + 201 = 236 for
// the client number, and 236 + 4 gives the record size of 240.
constexpr std::size_t kAppTitleAt = 35;
constexpr std::size_t kAppClientsAt = 236;
constexpr std::size_t kClientAppAt = 4;
constexpr std::size_t kClientNameAt = 8;

// The client number of an application record, within what can be.
std::int32_t ReadClientNumber(const std::byte* record) {
  // A stored -5 reads as 0 and 500 as 104, so callers can add or subtract 1 without overflow.
  return std::clamp(ReadI32(record + kAppClientsAt), 0, kIpcMaxClients);
}

// Code page 1251 letter to upper case (Latin, Cyrillic а..я, ё).
char UpperCp1251(char c) {
  const auto b = static_cast<unsigned char>(c);
  // 0xE0..0xFF lie exactly 0x20 above their capitals, as a..z do: 0xE0 becomes 0xC0. ё lies
  // outside that run and needs its own case below; other bytes stay as they are.
  if ((b >= 'a' && b <= 'z') || b >= 0xE0) return static_cast<char>(b - 0x20);
  if (b == 0xB8) return static_cast<char>(0xA8);
  return c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCp1251(a[i]) != UpperCp1251(b[i])) return false;
  }
  return true;
}

}  // namespace

// Both placeholders simply take the next value, already turned into text. Once the values run out,
// further placeholders are copied literally, as is a '%' at the very end; inserted values are not
// scanned for placeholders.
WideString FillIpcText(std::u16string_view pattern, std::initializer_list<WideString> values) {
  WideString out;
  auto next = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == u's' || pattern[i + 1] == u'd') && next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

namespace {
WideString Number(long long value) { return fiscal::AsciiToWide(std::to_string(value)); }
}  // namespace

// ---- process identity ----------------------------------------------------

namespace {

// What /proc/<pid>/stat says of a process: its state letter (field 3) and
// its start time (field 22, clock ticks since boot); state 0 when unreadable.
struct TProcessStat {
  char state = 0;
  std::uint64_t startTime = 0;
};

TProcessStat ReadProcessStat(std::int32_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[1024];
  // One byte is held back for the NUL that the string searches below rely on.
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return {};
  buffer[got] = 0;
  // The command name in field 2 may hold blanks and ')': fields after the
  // last ')' are plain, one blank apart.
  const char* at = std::strrchr(buffer, ')');
  if (at == nullptr || at[1] != ' ') return {};
  TProcessStat stat;
  stat.state = at[2];
  at += 2;
  // `at` stands on field 3, so 19 steps past a blank lead to field 22. If the line ends sooner,
  // the start time stays 0, meaning unknown, while the state is still returned.
  for (int number = 3; number < 22 && at != nullptr; ++number) {
    at = std::strchr(at, ' ');
    if (at != nullptr) ++at;
  }
  if (at != nullptr) stat.startTime = std::strtoull(at, nullptr, 10);
  return stat;
}

}  // namespace

TIpcOwner CurrentIpcOwner() {
  const auto pid = static_cast<std::int32_t>(::getpid());
  return {pid, ReadProcessStat(pid).startTime};
}

bool IpcOwnerAlive(const TIpcOwner& owner) {
  // Must come before kill, where a pid of 0 or less would address process groups instead of one
  // process.
  if (owner.pid <= 0) return false;
  // Signal 0 only tests for existence. Only ESRCH proves the process gone; EPERM, for instance,
  // means it runs under another user.
  if (::kill(owner.pid, 0) != 0 && errno == ESRCH) return false;
  const TProcessStat now = ReadProcessStat(owner.pid);
  // A process that has ended but is not reaped yet holds nothing any more.
  if (now.state == 'Z' || now.state == 'X') return false;
  // Start times count only when both are known. With /proc unreadable, an existing pid is
  // therefore taken as alive rather than losing its records.
  if (owner.startTime != 0 && now.startTime != 0 && now.startTime != owner.startTime) return false;
  return true;
}

// ---- block view ----------------------------------------------------------

namespace {

// Removes record `index` of a table of `count` records, moving the later ones
// down so that the records in use stay contiguous.
void EraseRecord(std::byte* table, int index, int count, std::size_t recordSize) {
  // Needs 0 <= index < count, or the length below wraps around. Erasing index 1 of 4 client
  // records moves 2 * 39 = 78 bytes down and clears the fourth record.
  std::byte* at = table + static_cast<std::size_t>(index) * recordSize;
  std::byte* end = table + static_cast<std::size_t>(count) * recordSize;
  std::memmove(at, at + recordSize, static_cast<std::size_t>(end - at) - recordSize);
  std::memset(end - recordSize, 0, recordSize);
}

}  // namespace

TIpcClientList::TIpcClientList(std::span<std::byte> block, TIpcAliveCheck alive)
    : block_(block), alive_(alive) {}

// The record helpers do no range check: an index must come from below the clamped count, or be the
// first free slot when appending.
std::byte* TIpcClientList::ClientRecord(int index) const {
  return block_.data() + kClientsOffset + static_cast<std::size_t>(index) * kClientRecordSize;
}
std::byte* TIpcClientList::ApplicationRecord(int index) const {
  return block_.data() + kApplicationsOffset +
         static_cast<std::size_t>(index) * kApplicationRecordSize;
}
std::byte* TIpcClientList::OwnerRecord(std::int32_t clientId) const {
  // Ids start at 1, slots at 0. Being found by id, an owner record stays put when client records
  // shift.
  return block_.data() + kOwnersOffset + static_cast<std::size_t>(clientId - 1) * kOwnerRecordSize;
}

int TIpcClientList::ClientIndex(std::int32_t id) const {
  for (int i = 0, n = ClientCount(); i < n; ++i) {
    if (ReadI32(ClientRecord(i)) == id) return i;
  }
  return -1;
}
int TIpcClientList::ApplicationIndex(std::int32_t id) const {
  for (int i = 0, n = ApplicationCount(); i < n; ++i) {
    if (ReadI32(ApplicationRecord(i)) == id) return i;
  }
  return -1;
}

std::uint64_t TIpcClientList::CreationStamp() const { return ReadU64(block_.data()); }
void TIpcClientList::SetCreationStamp(std::uint64_t stamp) { WriteU64(block_.data(), stamp); }

int TIpcClientList::ClientCount() const {
  return std::clamp(ReadI32(block_.data() + kClientCountOffset), 0, kIpcMaxClients);
}
int TIpcClientList::ApplicationCount() const {
  return std::clamp(ReadI32(block_.data() + kApplicationCountOffset), 0,
                    static_cast<int>(kApplicationSlots));
}

TIpcClientEntry TIpcClientList::Client(int index) const {
  const std::byte* at = ClientRecord(index);
  return {ReadI32(at), ReadI32(at + kClientAppAt),
          AnsiString(ReadText(at + kClientNameAt, kNameField))};
}

TIpcApplicationEntry TIpcClientList::Application(int index) const {
  const std::byte* at = ApplicationRecord(index);
  return {ReadI32(at), AnsiString(ReadText(at + kAppNameAt, kNameField)),
          AnsiString(ReadText(at + kAppTitleAt, kTitleField)), ReadClientNumber(at)};
}

std::optional<TIpcClientEntry> TIpcClientList::FindClient(std::int32_t id) const {
  const int index = ClientIndex(id);
  if (index < 0) return std::nullopt;
  return Client(index);
}

std::optional<TIpcApplicationEntry> TIpcClientList::FindApplication(std::int32_t id) const {
  const int index = ApplicationIndex(id);
  if (index < 0) return std::nullopt;
  return Application(index);
}

TIpcOwner TIpcClientList::OwnerOf(std::int32_t clientId) const {
  // An id from the block may be anything, so it is checked before it becomes an offset. The empty
  // owner returned has pid 0, which IpcOwnerAlive reports as gone.
  if (clientId < 1 || clientId > kIpcMaxClients) return {};
  return ReadOwner(OwnerRecord(clientId));
}

AnsiString TIpcClientList::ApplicationTitleOf(std::int32_t clientId) const {
  // Goes from client record to application id to application record; a break at either step gives
  // an empty title.
  const int client = ClientIndex(clientId);
  if (client < 0) return {};
  const int application = ApplicationIndex(ReadI32(ClientRecord(client) + kClientAppAt));
  if (application < 0) return {};
  return AnsiString(ReadText(ApplicationRecord(application) + kAppTitleAt, kTitleField));
}

// Picks a free name and id, then joins or creates the application, then appends the client. Every
// EIpcClients is thrown before the first write, so a refused registration leaves the block
// unchanged.
std::int32_t TIpcClientList::Register(const AnsiString& name, const AnsiString& title,
                                      const TIpcOwner& owner, AnsiString& uniqueName) {
  const int clients = ClientCount();
  if (clients >= kIpcMaxClients) {
    throw EIpcClients(FillIpcText(u"Разрешено максимум %d клиентов", {Number(kIpcMaxClients)}));
  }
  auto nameTaken = [&](std::string_view candidate) {
    for (int i = 0; i < clients; ++i) {
      // Compares exact bytes, unlike the application search below: "Abc" and "abc" may both be
      // client names, yet they share one application.
      if (ReadText(ClientRecord(i) + kClientNameAt, kNameField) == candidate) return true;
    }
    return false;
  };
  // Names are compared as the block stores them (30 characters), and a
  // numbered name keeps its number within those 30.
  const AnsiString baseName = name.substr(0, kIpcNameMax);
  AnsiString unique = baseName;
  if (nameTaken(unique)) {
    bool found = false;
    for (int k = 1; k <= kIpcMaxClients && !found; ++k) {
      const std::string suffix = std::to_string(k);
      // The base is shortened to make room: a 30-character name keeps 29 characters before "1" and
      // 28 before "10".
      unique = baseName.substr(0, kIpcNameMax - suffix.size()) + suffix;
      found = !nameTaken(unique);
    }
    if (!found) {
      throw EIpcClients(FillIpcText(u"Нет мест для клиента: %s", {fiscal::AnsiToWide(baseName)}));
    }
  }

  // The smallest of 1..104 that no record of the table uses; 0 when none.
  auto smallestFreeId = [](int count, auto idAt) {
    std::bitset<kIpcMaxClients + 1> used;
    for (int i = 0; i < count; ++i) {
      const std::int32_t id = idAt(i);
      // Ids outside the range are ignored, since they cannot collide with one handed out here.
      // With 1, 2 and 4 in use the result is 3.
      if (id >= 1 && id <= kIpcMaxClients) used.set(static_cast<std::size_t>(id));
    }
    for (std::int32_t id = 1; id <= kIpcMaxClients; ++id) {
      if (!used.test(static_cast<std::size_t>(id))) return id;
    }
    return 0;
  };
  auto noUniqueId = [] { return EIpcClients(u"Не найден уникальный идентификатор"); };
  const std::int32_t clientId =
      smallestFreeId(clients, [&](int i) { return ReadI32(ClientRecord(i)); });
  if (clientId == 0) throw noUniqueId();

  // The application: the record of the same name ignoring case, else a new one.
  const int applications = ApplicationCount();
  int applicationIndex = -1;
  for (int i = 0; i < applications && applicationIndex < 0; ++i) {
    // Matches the requested name, not the numbered one, so a second "drv", stored as client
    // "drv1", still joins application "drv".
    if (SameIgnoringCase(ReadText(ApplicationRecord(i) + kAppNameAt, kNameField), baseName))
      applicationIndex = i;
  }
  std::int32_t applicationId = 0;
  if (applicationIndex >= 0) {
    std::byte* at = ApplicationRecord(applicationIndex);
    applicationId = ReadI32(at);
    // Joining changes only the number: the title of whoever created the record stays, and the new
    // `title` is not stored.
    WriteI32(at + kAppClientsAt, std::min(ReadClientNumber(at) + 1, kIpcMaxClients));
  } else {
    applicationId =
        smallestFreeId(applications, [&](int i) { return ReadI32(ApplicationRecord(i)); });
    // Application ids also stop at 104 although there are 256 slots. The slot test is still
    // needed, as repeated or out-of-range ids could fill the table while an id is free, and the
    // append would then run past it.
    if (applicationId == 0 || applications >= static_cast<int>(kApplicationSlots))
      throw noUniqueId();
    std::byte* at = ApplicationRecord(applications);
    WriteI32(at, applicationId);
    WriteText(at + kAppNameAt, kNameField, baseName);
    WriteText(at + kAppTitleAt, kTitleField, title);
    WriteI32(at + kAppClientsAt, 1);
    WriteI32(block_.data() + kApplicationCountOffset, applications + 1);
  }

  std::byte* at = ClientRecord(clients);
  WriteI32(at, clientId);
  WriteI32(at + kClientAppAt, applicationId);
  WriteText(at + kClientNameAt, kNameField, unique);
  WriteOwner(OwnerRecord(clientId), owner);
  // Raised last, because scans stop at the count and so do not reach the new record until it is
  // complete.
  WriteI32(block_.data() + kClientCountOffset, clients + 1);
  uniqueName = unique;
  return clientId;
}

// Settles the application first, while the client record still tells which one it is, then erases
// the client and finally its owner. An unknown id throws before anything is changed.
void TIpcClientList::Remove(std::int32_t id) {
  const int clients = ClientCount();
  const int index = ClientIndex(id);
  if (index < 0) throw EIpcClients(FillIpcText(u"Неверный индекс клиента: %d", {Number(-1)}));

  const std::int32_t applicationId = ReadI32(ClientRecord(index) + kClientAppAt);
  // A client number the block got wrong does not keep an application without
  // clients, nor end one that still has some.
  bool othersOfTheApplication = false;
  for (int i = 0; i < clients && !othersOfTheApplication; ++i) {
    othersOfTheApplication = i != index && ReadI32(ClientRecord(i) + kClientAppAt) == applicationId;
  }
  if (const int application = ApplicationIndex(applicationId); application >= 0) {
    std::byte* at = ApplicationRecord(application);
    // The stored number is corrected by what the table shows: 3 becomes 2 when others remain, a
    // wrong 1 stays 1, and with no others the result is 0 whatever was stored.
    const std::int32_t left = othersOfTheApplication ? std::max(ReadClientNumber(at) - 1, 1) : 0;
    WriteI32(at + kAppClientsAt, left);
    if (left == 0) {
      const int applications = ApplicationCount();
      EraseRecord(ApplicationRecord(0), application, applications, kApplicationRecordSize);
      WriteI32(block_.data() + kApplicationCountOffset, applications - 1);
    }
  }

  EraseRecord(ClientRecord(0), index, clients, kClientRecordSize);
  WriteI32(block_.data() + kClientCountOffset, clients - 1);
  // If a damaged block holds the same id twice, the owner slot still belongs to the remaining
  // record and is kept.
  if (id >= 1 && id <= kIpcMaxClients && ClientIndex(id) < 0) {
    std::memset(OwnerRecord(id), 0, kOwnerRecordSize);
  }
}

int TIpcClientList::RemoveDeadClients() {
  int removed = 0;
  // Runs backwards because Remove shifts later records down. This also copes with repeated ids:
  // Remove takes the first holder, and the record at i slides to i - 1, which is visited next.
  for (int i = ClientCount() - 1; i >= 0; --i) {
    const std::int32_t id = ReadI32(ClientRecord(i));
    if (!alive_(OwnerOf(id))) {
      Remove(id);
      ++removed;
    }
  }
  return removed;
}

// ---- the process's registry ----------------------------------------------

namespace {

AnsiString ToAnsi(const std::string& utf8) { return fiscal::WideToAnsi(fiscal::Utf8ToWide(utf8)); }

AnsiString ModuleBaseName() {
  Dl_info info{};
  std::string path;
  // The address of a function in this code leads to the file it was loaded from, which may be a
  // shared library rather than the program; the program name is the fallback.
  if (::dladdr(reinterpret_cast<void*>(&GetIpcClients), &info) != 0 && info.dli_fname != nullptr) {
    path = info.dli_fname;
  }
  if (path.empty()) path = program_invocation_short_name;
  // The directory goes first so that a dot in it cannot cut the name. "/opt/lib/libdrv.so.1" gives
  // "libdrv", while a name starting with its only dot stays whole.
  if (const auto slash = path.rfind('/'); slash != std::string::npos) path.erase(0, slash + 1);
  if (const auto dot = path.find('.'); dot != std::string::npos && dot > 0) path.erase(dot);
  return ToAnsi(path);
}

std::uint64_t PerformanceCounter() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds: 2 s and 5 ns give 2000000005.
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

// This process's attachment. Its methods take the named mutex around table access, except
// GetCreationStamp; between Lock and Unlock the caller holds it instead.
class TIpcClients final : public IIpcClients {
 public:
  TIpcClients(const AnsiString& name, const AnsiString& title)
      : mutex_(kClientsMutexName),
        memory_(kClientsMemoryName, TIpcClientList::kSize),
        list_(memory_.Bytes()),
        owner_(CurrentIpcOwner()) {
    const std::uint64_t stamp = PerformanceCounter();
    fiscal::TMutexLock lock(mutex_);
    list_.RemoveDeadClients();
    // Purging comes first, so records left by ended processes do not keep an old stamp. A new
    // stamp marks the moment the table passes from empty to used.
    if (list_.ClientCount() == 0) list_.SetCreationStamp(stamp);
    title_ = title.substr(0, kIpcTitleMax);
    clientId_ = list_.Register(name, title_, owner_, clientName_);
  }

  ~TIpcClients() override {
    if (::getpid() != owner_.pid) return;  // a forked child's copy detaches nothing
    // An exception leaving a destructor would terminate the program. A record left behind here is
    // purged by another process once this one has ended.
    try {
      fiscal::TMutexLock lock(mutex_);
      RemoveIfMine(clientId_);
      for (std::int32_t id : further_) RemoveIfMine(id);
    } catch (...) {
    }
  }

  std::int32_t GetClientId() override { return clientId_; }
  // The title this process passed in, cut to 200 characters; the shared application record may
  // hold a different one from an earlier client.
  AnsiString GetApplicationTitle() override { return title_; }
  AnsiString GetClientName() override { return clientName_; }
  std::uint64_t GetCreationStamp() override { return list_.CreationStamp(); }

  std::int32_t GetApplicationClientCount() override {
    fiscal::TMutexLock lock(mutex_);
    const auto client = list_.FindClient(clientId_);
    // 0 when this process's record, or its application, is no longer in the block.
    if (!client) return 0;
    const auto application = list_.FindApplication(client->applicationId);
    return application ? application->clientCount : 0;
  }

  std::int32_t RegisterClient(const AnsiString& name, const AnsiString& title) override {
    fiscal::TMutexLock lock(mutex_);
    list_.RemoveDeadClients();
    AnsiString unique;
    const std::int32_t id = list_.Register(name, title, owner_, unique);
    further_.push_back(id);
    return id;
  }

  void UnregisterClient(std::int32_t id) override {
    fiscal::TMutexLock lock(mutex_);
    // Only ids from RegisterClient are accepted; the process's main client id is refused and
    // leaves only with the destructor.
    const auto it = std::find(further_.begin(), further_.end(), id);
    if (it == further_.end()) {
      throw EIpcClients(FillIpcText(u"Неверный индекс клиента: %d", {Number(-1)}));
    }
    further_.erase(it);
    RemoveIfMine(id);
  }

  TIpcClientList& Lock() override {
    mutex_.Get(fiscal::kIpcInfinite);
    try {
      // When purging throws, the caller never gets the view and would not call Unlock, so the
      // mutex is released here.
      list_.RemoveDeadClients();
    } catch (...) {
      mutex_.Release();
      throw;
    }
    return list_;
  }
  void Unlock() override { mutex_.Release(); }

 private:
  // Only a record still owned by this process: another may hold the id now.
  void RemoveIfMine(std::int32_t id) {
    const TIpcOwner owner = list_.OwnerOf(id);
    // Pid and start time must both match, so a later process with a reused pid is not mistaken for
    // this one. The FindClient test keeps Remove from throwing when the record is already gone.
    if (owner.pid == owner_.pid && owner.startTime == owner_.startTime && list_.FindClient(id)) {
      list_.Remove(id);
    }
  }

  // Declaration order matters: list_ is a view into memory_, so memory_ must be built before it
  // and destroyed after it.
  fiscal::TMutex mutex_;
  fiscal::TSharedMem memory_;
  TIpcClientList list_;
  TIpcOwner owner_;
  AnsiString title_;
  AnsiString clientName_;
  std::int32_t clientId_ = 0;
  // Ids of the additional clients from RegisterClient, kept so that the destructor can remove
  // them; clientId_ is not among them.
  std::vector<std::int32_t> further_;
};

// Guards the two variables below between threads of this process; the named mutex guards the block
// between processes.
std::mutex singletonLock;
// Weak, so that this variable does not itself keep the process attached after the last user lets
// go.
std::weak_ptr<IIpcClients> singleton;
pid_t singletonPid = 0;

}  // namespace

std::shared_ptr<IIpcClients> GetIpcClients() {
  std::lock_guard guard(singletonLock);
  if (singletonPid != ::getpid()) {
    // A forked child attaches as a client of its own.
    singleton.reset();
    singletonPid = ::getpid();
  }
  // Empty on the first call, after a fork, or once all references are gone; the process then
  // attaches anew. Creating it under the guard keeps two threads from attaching twice, and if it
  // throws, `singleton` stays empty and the next call tries again.
  auto clients = singleton.lock();
  if (clients == nullptr) {
    clients =
        std::make_shared<TIpcClients>(ModuleBaseName(), ToAnsi(program_invocation_short_name));
    singleton = clients;
  }
  return clients;
}

}  // namespace quillon
