#include "driver/common/ipc_clients.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ipc/named_mutex.h"
#include "platform/ipc/shared_memory.h"

namespace quillon {

namespace {

constexpr char kClientsMemoryName[] = "B_IPC_CLIENTS_MEMORY";
constexpr char kClientsMutexName[] = "B_IPC_CLIENTS_MUTEX";

constexpr std::size_t kNameField = kIpcNameMax + 1;
constexpr std::size_t kTitleField = kIpcTitleMax + 1;
// Offsets inside the records.
constexpr std::size_t kAppNameAt = 4;
constexpr std::size_t kAppTitleAt = 35;
constexpr std::size_t kAppClientsAt = 236;
constexpr std::size_t kClientAppAt = 4;
constexpr std::size_t kClientNameAt = 8;

std::int32_t ReadI32(const std::byte* at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint32_t>(at[i]);
  return static_cast<std::int32_t>(v);
}
void WriteI32(std::byte* at, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}
std::uint64_t ReadU64(const std::byte* at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint64_t>(at[i]);
  return v;
}
void WriteU64(std::byte* at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}
// A text field of `field` bytes: up to its NUL, at most field - 1 characters.
AnsiString ReadText(const std::byte* at, std::size_t field) {
  const char* text = reinterpret_cast<const char*>(at);
  return AnsiString(text, ::strnlen(text, field - 1));
}
void WriteText(std::byte* at, std::size_t field, const AnsiString& text) {
  std::memset(at, 0, field);
  std::memcpy(at, text.data(), std::min(text.size(), field - 1));
}

// The client number of an application record, within what can be.
std::int32_t ReadClientNumber(const std::byte* record) {
  return std::clamp(ReadI32(record + kAppClientsAt), 0, kIpcMaxClients);
}

// Code page 1251 letters to upper case (Latin, Cyrillic А..я, Ё).
AnsiString UpperCp1251(AnsiString text) {
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || b >= 0xE0) {
      c = static_cast<char>(b - 0x20);
    } else if (b == 0xB8) {
      c = static_cast<char>(0xA8);
    }
  }
  return text;
}

}  // namespace

WideString FillIpcText(std::u16string_view pattern, std::initializer_list<WideString> values) {
  WideString out;
  auto next = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'%' && i + 1 < pattern.size() && (pattern[i + 1] == u's' || pattern[i + 1] == u'd') &&
        next != values.end()) {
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
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return {};
  buffer[got] = 0;
  // The command name in field 2 may hold blanks and ')': fields after the
  // last ')' are plain.
  const char* close = std::strrchr(buffer, ')');
  if (close == nullptr) return {};
  std::istringstream rest(close + 1);
  TProcessStat stat;
  std::string field;
  for (int number = 3; rest >> field && number <= 22; ++number) {
    if (number == 3) {
      stat.state = field[0];
    } else if (number == 22) {
      stat.startTime = std::strtoull(field.c_str(), nullptr, 10);
    }
  }
  return stat;
}

}  // namespace

TIpcOwner CurrentIpcOwner() {
  const auto pid = static_cast<std::int32_t>(::getpid());
  return {pid, ReadProcessStat(pid).startTime};
}

bool IpcOwnerAlive(const TIpcOwner& owner) {
  if (owner.pid <= 0) return false;
  if (::kill(owner.pid, 0) != 0 && errno == ESRCH) return false;
  const TProcessStat now = ReadProcessStat(owner.pid);
  // A process that has ended but is not reaped yet holds nothing any more.
  if (now.state == 'Z' || now.state == 'X') return false;
  if (owner.startTime != 0 && now.startTime != 0 && now.startTime != owner.startTime) return false;
  return true;
}

// ---- block view ----------------------------------------------------------

TIpcClientList::TIpcClientList(std::span<std::byte> block) : block_(block) {}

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
  const std::byte* at = block_.data() + kClientsOffset + static_cast<std::size_t>(index) * kClientRecordSize;
  return {ReadI32(at), ReadI32(at + kClientAppAt), ReadText(at + kClientNameAt, kNameField)};
}

TIpcApplicationEntry TIpcClientList::Application(int index) const {
  const std::byte* at =
      block_.data() + kApplicationsOffset + static_cast<std::size_t>(index) * kApplicationRecordSize;
  return {ReadI32(at), ReadText(at + kAppNameAt, kNameField), ReadText(at + kAppTitleAt, kTitleField),
          ReadClientNumber(at)};
}

std::optional<TIpcClientEntry> TIpcClientList::FindClient(std::int32_t id) const {
  for (int i = 0, n = ClientCount(); i < n; ++i) {
    auto entry = Client(i);
    if (entry.id == id) return entry;
  }
  return std::nullopt;
}

std::optional<TIpcApplicationEntry> TIpcClientList::FindApplication(std::int32_t id) const {
  for (int i = 0, n = ApplicationCount(); i < n; ++i) {
    auto entry = Application(i);
    if (entry.id == id) return entry;
  }
  return std::nullopt;
}

TIpcOwner TIpcClientList::OwnerOf(std::int32_t clientId) const {
  if (clientId < 1 || clientId > kIpcMaxClients) return {};
  const std::byte* at = block_.data() + kOwnersOffset + static_cast<std::size_t>(clientId - 1) * kOwnerRecordSize;
  return {ReadI32(at), ReadU64(at + 4)};
}

AnsiString TIpcClientList::ApplicationTitleOf(std::int32_t clientId) const {
  const auto client = FindClient(clientId);
  if (!client) return {};
  const auto application = FindApplication(client->applicationId);
  return application ? application->title : AnsiString();
}

std::int32_t TIpcClientList::Register(const AnsiString& name, const AnsiString& title,
                                      const TIpcOwner& owner, AnsiString& uniqueName) {
  const int clients = ClientCount();
  if (clients >= kIpcMaxClients) {
    throw EIpcClients(FillIpcText(u"Разрешено максимум %d клиентов", {Number(kIpcMaxClients)}));
  }
  auto nameTaken = [&](const AnsiString& candidate) {
    for (int i = 0; i < clients; ++i) {
      if (Client(i).name == candidate) return true;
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
      unique = baseName.substr(0, kIpcNameMax - suffix.size()) + suffix;
      found = !nameTaken(unique);
    }
    if (!found) {
      throw EIpcClients(FillIpcText(u"Нет мест для клиента: %s", {fiscal::AnsiToWide(baseName)}));
    }
  }

  auto noUniqueId = [] { return EIpcClients(u"Не найден уникальный идентификатор"); };
  auto smallestFreeId = [](auto used) {
    for (std::int32_t id = 1; id <= kIpcMaxClients; ++id) {
      if (!used(id)) return id;
    }
    return 0;
  };
  const std::int32_t clientId = smallestFreeId([&](std::int32_t id) { return FindClient(id).has_value(); });
  if (clientId == 0) throw noUniqueId();

  // The application: the record of the same name ignoring case, else a new one.
  const AnsiString upperName = UpperCp1251(baseName);
  const int applications = ApplicationCount();
  int applicationIndex = -1;
  for (int i = 0; i < applications && applicationIndex < 0; ++i) {
    if (UpperCp1251(Application(i).name) == upperName) applicationIndex = i;
  }
  std::int32_t applicationId = 0;
  if (applicationIndex >= 0) {
    std::byte* at = block_.data() + kApplicationsOffset +
                    static_cast<std::size_t>(applicationIndex) * kApplicationRecordSize;
    applicationId = ReadI32(at);
    WriteI32(at + kAppClientsAt, std::min(ReadClientNumber(at) + 1, kIpcMaxClients));
  } else {
    applicationId = smallestFreeId([&](std::int32_t id) { return FindApplication(id).has_value(); });
    if (applicationId == 0 || applications >= static_cast<int>(kApplicationSlots)) throw noUniqueId();
    std::byte* at =
        block_.data() + kApplicationsOffset + static_cast<std::size_t>(applications) * kApplicationRecordSize;
    WriteI32(at, applicationId);
    WriteText(at + kAppNameAt, kNameField, baseName);
    WriteText(at + kAppTitleAt, kTitleField, title);
    WriteI32(at + kAppClientsAt, 1);
    WriteI32(block_.data() + kApplicationCountOffset, applications + 1);
  }

  std::byte* at = block_.data() + kClientsOffset + static_cast<std::size_t>(clients) * kClientRecordSize;
  WriteI32(at, clientId);
  WriteI32(at + kClientAppAt, applicationId);
  WriteText(at + kClientNameAt, kNameField, unique);
  std::byte* ownerAt = block_.data() + kOwnersOffset + static_cast<std::size_t>(clientId - 1) * kOwnerRecordSize;
  WriteI32(ownerAt, owner.pid);
  WriteU64(ownerAt + 4, owner.startTime);
  WriteI32(block_.data() + kClientCountOffset, clients + 1);
  uniqueName = unique;
  return clientId;
}

void TIpcClientList::Remove(std::int32_t id) {
  const int clients = ClientCount();
  int index = -1;
  for (int i = 0; i < clients && index < 0; ++i) {
    if (Client(i).id == id) index = i;
  }
  if (index < 0) throw EIpcClients(FillIpcText(u"Неверный индекс клиента: %d", {Number(-1)}));

  const std::int32_t applicationId = Client(index).applicationId;
  // A client number the block got wrong does not keep an application without
  // clients, nor end one that still has some.
  bool othersOfTheApplication = false;
  for (int i = 0; i < clients && !othersOfTheApplication; ++i) {
    othersOfTheApplication = i != index && Client(i).applicationId == applicationId;
  }
  const int applications = ApplicationCount();
  for (int i = 0; i < applications; ++i) {
    std::byte* at = block_.data() + kApplicationsOffset + static_cast<std::size_t>(i) * kApplicationRecordSize;
    if (ReadI32(at) != applicationId) continue;
    const std::int32_t left = othersOfTheApplication ? std::max(ReadClientNumber(at) - 1, 1) : 0;
    WriteI32(at + kAppClientsAt, left);
    if (left <= 0) {
      std::byte* end = block_.data() + kApplicationsOffset + static_cast<std::size_t>(applications) * kApplicationRecordSize;
      std::memmove(at, at + kApplicationRecordSize, static_cast<std::size_t>(end - at) - kApplicationRecordSize);
      std::memset(end - kApplicationRecordSize, 0, kApplicationRecordSize);
      WriteI32(block_.data() + kApplicationCountOffset, applications - 1);
    }
    break;
  }

  std::byte* at = block_.data() + kClientsOffset + static_cast<std::size_t>(index) * kClientRecordSize;
  std::byte* end = block_.data() + kClientsOffset + static_cast<std::size_t>(clients) * kClientRecordSize;
  std::memmove(at, at + kClientRecordSize, static_cast<std::size_t>(end - at) - kClientRecordSize);
  std::memset(end - kClientRecordSize, 0, kClientRecordSize);
  WriteI32(block_.data() + kClientCountOffset, clients - 1);
  if (id >= 1 && id <= kIpcMaxClients && !FindClient(id)) {
    std::memset(block_.data() + kOwnersOffset + static_cast<std::size_t>(id - 1) * kOwnerRecordSize, 0,
                kOwnerRecordSize);
  }
}

int TIpcClientList::RemoveDeadClients() {
  int removed = 0;
  for (int i = ClientCount() - 1; i >= 0; --i) {
    const std::int32_t id = Client(i).id;
    if (!IpcOwnerAlive(OwnerOf(id))) {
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
  if (::dladdr(reinterpret_cast<void*>(&GetIpcClients), &info) != 0 && info.dli_fname != nullptr) {
    path = info.dli_fname;
  }
  if (path.empty()) path = program_invocation_short_name;
  if (const auto slash = path.rfind('/'); slash != std::string::npos) path.erase(0, slash + 1);
  if (const auto dot = path.find('.'); dot != std::string::npos && dot > 0) path.erase(dot);
  return ToAnsi(path);
}

std::uint64_t PerformanceCounter() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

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
    if (list_.ClientCount() == 0) list_.SetCreationStamp(stamp);
    title_ = title.substr(0, kIpcTitleMax);
    clientId_ = list_.Register(name, title_, owner_, clientName_);
  }

  ~TIpcClients() override {
    if (::getpid() != owner_.pid) return;  // a forked child's copy detaches nothing
    try {
      fiscal::TMutexLock lock(mutex_);
      RemoveIfMine(clientId_);
      for (std::int32_t id : further_) RemoveIfMine(id);
    } catch (...) {
    }
  }

  std::int32_t GetClientId() override { return clientId_; }
  AnsiString GetApplicationTitle() override { return title_; }
  AnsiString GetClientName() override { return clientName_; }
  std::uint64_t GetCreationStamp() override { return list_.CreationStamp(); }

  std::int32_t GetApplicationClientCount() override {
    fiscal::TMutexLock lock(mutex_);
    const auto client = list_.FindClient(clientId_);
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
    if (owner.pid == owner_.pid && owner.startTime == owner_.startTime && list_.FindClient(id)) {
      list_.Remove(id);
    }
  }

  fiscal::TMutex mutex_;
  fiscal::TSharedMem memory_;
  TIpcClientList list_;
  TIpcOwner owner_;
  AnsiString title_;
  AnsiString clientName_;
  std::int32_t clientId_ = 0;
  std::vector<std::int32_t> further_;
};

std::mutex singletonLock;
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
  auto clients = singleton.lock();
  if (clients == nullptr) {
    clients = std::make_shared<TIpcClients>(ModuleBaseName(), ToAnsi(program_invocation_short_name));
    singleton = clients;
  }
  return clients;
}

}  // namespace quillon
