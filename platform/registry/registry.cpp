#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/registry/registry_file.h"

namespace fiscal {
namespace {

using registry_file::Hive;
using registry_file::Key;
using registry_file::Value;

constexpr char kClassesPrefix[] = "Software\\Classes";

std::string Utf8(const AnsiString& ansi) { return WideToUtf8(AnsiToWide(ansi)); }
AnsiString Ansi(std::string_view utf8) { return WideToAnsi(Utf8ToWide(utf8)); }

[[noreturn]] void Fail(const char* format, const AnsiString& name) {
  WideString text = AsciiToWide(format);
  auto at = text.find(u"%s");
  if (at != WideString::npos) text.replace(at, 2, AnsiToWide(name));
  throw ERegistryException(std::move(text));
}

std::string DirOf(const std::string& file) {
  auto cut = file.rfind('/');
  return cut == std::string::npos ? std::string(".") : file.substr(0, cut);
}

bool MakeDirs(const std::string& dir, mode_t mode) {
  if (dir.empty()) return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto cut = dir.rfind('/');
  if (cut != std::string::npos && cut > 0 && !MakeDirs(dir.substr(0, cut), mode)) return false;
  return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

class Fd {
 public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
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

// One hive file and its lock.
class HiveStore {
 public:
  explicit HiveStore(RootKey root)
      : file_(Registry::HiveFile(root)),
        lock_(file_ + ".lock"),
        user_(root == RootKey::HKEY_CURRENT_USER || std::getenv("FISCAL_REGISTRY_DIR")) {}

  Hive Load() const {
    int fd = ::open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, user_ ? 0600 : 0644);
    if (fd < 0) fd = ::open(lock_.c_str(), O_RDONLY | O_CLOEXEC);
    Fd lock(fd);
    if (lock.get() >= 0) LockFd(lock.get(), LOCK_SH);
    return ReadHive();
  }

  // Runs `change` on the current store under the exclusive lock and saves
  // the result when it reports a change. Throws when the store cannot be saved.
  template <typename F>
  void Modify(const AnsiString& what, F&& change) {
    if (!MakeDirs(DirOf(file_), user_ ? 0700 : 0755)) Fail("Failed to set data for '%s'", what);
    Fd lock(::open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, user_ ? 0600 : 0644));
    if (lock.get() < 0) Fail("Failed to set data for '%s'", what);
    LockFd(lock.get(), LOCK_EX);
    Hive hive = ReadHive();
    if (!change(hive)) return;
    if (!Save(registry_file::Serialize(hive))) Fail("Failed to set data for '%s'", what);
  }

 private:
  static void LockFd(int fd, int op) {
    while (::flock(fd, op) != 0 && errno == EINTR) {
    }
  }

  Hive ReadHive() const {
    std::string text;
    Fd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) ReadAll(fd.get(), text);
    return registry_file::Parse(text);
  }

  bool Save(const std::string& text) const {
    std::string dir = DirOf(file_);
    std::string name = file_.substr(dir.size() + 1);
    std::string temp = dir + "/." + name + ".XXXXXX";
    Fd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) return false;
    bool ok = ::fchmod(fd.get(), user_ ? 0600 : 0644) == 0 && WriteAll(fd.get(), text) &&
              ::fsync(fd.get()) == 0;
    ok = ::close(fd.release()) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), file_.c_str()) != 0) {
      ::unlink(temp.c_str());
      return false;
    }
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
    return true;
  }

  std::string file_;
  std::string lock_;
  bool user_;
};

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  out += '\\';
  out += b;
  return out;
}

std::string Prefix(RootKey root) {
  return root == RootKey::HKEY_CLASSES_ROOT ? std::string(kClassesPrefix) : std::string();
}

// The key's path below the root key, in its stored spelling.
std::string Relative(RootKey root, const std::string& stored) {
  std::size_t n = Prefix(root).size();
  if (n == 0) return stored;
  return stored.size() > n ? stored.substr(n + 1) : std::string();
}

const Value* FindValue(const Hive& hive, const std::string& keyPath, const AnsiString& name) {
  const Key* key = hive.Find(keyPath);
  if (key == nullptr) return nullptr;
  auto it = key->values.find(registry_file::Fold(Utf8(name)));
  return it == key->values.end() ? nullptr : &it->second;
}

}  // namespace

std::string Registry::HiveFile(RootKey root) {
  const char* file = root == RootKey::HKEY_CURRENT_USER ? "user.reg" : "machine.reg";
  if (const char* dir = std::getenv("FISCAL_REGISTRY_DIR"); dir && *dir)
    return std::string(dir) + "/" + file;
  if (root != RootKey::HKEY_CURRENT_USER) return std::string("/etc/fiscal-drivers/registry/") + file;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    base = ".config";
  }
  return base + "/fiscal-drivers/registry/" + file;
}

Registry::Registry(RootKey root) : root_(root) {}
Registry::~Registry() = default;

void Registry::SetRootKey(RootKey root) {
  CloseKey();
  root_ = root;
}

void Registry::CloseKey() noexcept {
  keyOpen_ = false;
  currentPath_.clear();
}

AnsiString Registry::CurrentPath() const { return Ansi(currentPath_); }

namespace {

// Resolves a key argument to a path below the root key (UTF-8), or false when
// the path is invalid.
bool Resolve(const std::string& current, const AnsiString& key, std::string& out) {
  std::string path = Utf8(key);
  std::string base = current;
  if (!path.empty() && path.front() == '\\') {
    path.erase(0, 1);
    base.clear();
  }
  if (!path.empty() && path.back() == '\\') path.pop_back();
  out = JoinPath(base, path);
  return registry_file::ValidPath(out);
}

}  // namespace

bool Registry::OpenKey(const AnsiString& key, bool canCreate) {
  std::string rel;
  if (!Resolve(currentPath_, key, rel)) return false;
  std::string full = JoinPath(Prefix(root_), rel);
  HiveStore store(root_);
  {
    Hive hive = store.Load();
    if (const Key* found = hive.Find(full)) {
      currentPath_ = Relative(root_, found->path);
      keyOpen_ = true;
      return true;
    }
  }
  if (!canCreate) return false;
  std::string stored;
  try {
    store.Modify(key, [&](Hive& hive) {
      bool existed = hive.Find(full) != nullptr;
      stored = hive.Ensure(full).path;
      return !existed;
    });
  } catch (const ERegistryException&) {
    return false;
  }
  currentPath_ = Relative(root_, stored);
  keyOpen_ = true;
  return true;
}

bool Registry::KeyExists(const AnsiString& key) const {
  std::string rel;
  if (!Resolve(currentPath_, key, rel)) return false;
  return HiveStore(root_).Load().Find(JoinPath(Prefix(root_), rel)) != nullptr;
}

bool Registry::ValueExists(const AnsiString& name) const {
  return GetDataType(name) != RegDataType::rdUnknown;
}

RegDataType Registry::GetDataType(const AnsiString& name) const {
  Hive hive = HiveStore(root_).Load();
  const Value* v = FindValue(hive, JoinPath(Prefix(root_), currentPath_), name);
  return v ? v->type : RegDataType::rdUnknown;
}

AnsiString Registry::ReadString(const AnsiString& name) const {
  Hive hive = HiveStore(root_).Load();
  const Value* v = FindValue(hive, JoinPath(Prefix(root_), currentPath_), name);
  if (v == nullptr) return AnsiString();
  if (v->type != RegDataType::rdString) Fail("Invalid data type for '%s'", name);
  return Ansi(v->text);
}

std::int32_t Registry::ReadInteger(const AnsiString& name) const {
  Hive hive = HiveStore(root_).Load();
  const Value* v = FindValue(hive, JoinPath(Prefix(root_), currentPath_), name);
  if (v == nullptr) Fail("Failed to get data for '%s'", name);
  if (v->type != RegDataType::rdInteger) Fail("Invalid data type for '%s'", name);
  return static_cast<std::int32_t>(v->number);
}

bool Registry::ReadBool(const AnsiString& name) const { return ReadInteger(name) != 0; }

std::vector<std::uint8_t> Registry::ReadBinaryData(const AnsiString& name) const {
  Hive hive = HiveStore(root_).Load();
  const Value* v = FindValue(hive, JoinPath(Prefix(root_), currentPath_), name);
  if (v == nullptr) Fail("Failed to get data for '%s'", name);
  if (v->type != RegDataType::rdBinary) Fail("Invalid data type for '%s'", name);
  return v->bytes;
}

namespace {

void Put(RootKey root, const std::string& current, const AnsiString& name, Value value) {
  value.name = Utf8(name);
  std::string full = JoinPath(Prefix(root), current);
  HiveStore(root).Modify(name, [&](Hive& hive) {
    hive.Ensure(full).values[registry_file::Fold(value.name)] = value;
    return true;
  });
}

}  // namespace

void Registry::WriteString(const AnsiString& name, const AnsiString& value) {
  Value v;
  v.type = RegDataType::rdString;
  v.text = Utf8(value);
  Put(root_, currentPath_, name, std::move(v));
}

void Registry::WriteInteger(const AnsiString& name, std::int32_t value) {
  Value v;
  v.type = RegDataType::rdInteger;
  v.number = static_cast<std::uint32_t>(value);
  Put(root_, currentPath_, name, std::move(v));
}

void Registry::WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void Registry::WriteBinaryData(const AnsiString& name, const std::vector<std::uint8_t>& data) {
  Value v;
  v.type = RegDataType::rdBinary;
  v.bytes = data;
  Put(root_, currentPath_, name, std::move(v));
}

std::vector<AnsiString> Registry::GetKeyNames() const {
  Hive hive = HiveStore(root_).Load();
  std::string full = JoinPath(Prefix(root_), currentPath_);
  std::string prefix = registry_file::Fold(full);
  if (!prefix.empty()) prefix += '\\';
  std::vector<AnsiString> names;
  for (const auto& [folded, key] : hive.keys) {
    if (folded.size() <= prefix.size() || folded.compare(0, prefix.size(), prefix) != 0) continue;
    if (folded.find('\\', prefix.size()) != std::string::npos) continue;
    auto cut = key.path.rfind('\\');
    names.push_back(Ansi(cut == std::string::npos ? key.path : key.path.substr(cut + 1)));
  }
  return names;
}

std::vector<AnsiString> Registry::GetValueNames() const {
  Hive hive = HiveStore(root_).Load();
  std::vector<AnsiString> names;
  if (const Key* key = hive.Find(JoinPath(Prefix(root_), currentPath_)))
    for (const auto& [folded, value] : key->values) names.push_back(Ansi(value.name));
  return names;
}

bool Registry::DeleteKey(const AnsiString& key) {
  std::string rel;
  if (!Resolve(currentPath_, key, rel) || rel.empty()) return false;
  std::string target = registry_file::Fold(JoinPath(Prefix(root_), rel));
  bool deleted = false;
  HiveStore(root_).Modify(key, [&](Hive& hive) {
    std::string below = target + '\\';
    for (auto it = hive.keys.begin(); it != hive.keys.end();) {
      if (it->first == target || it->first.compare(0, below.size(), below) == 0) {
        it = hive.keys.erase(it);
        deleted = true;
      } else {
        ++it;
      }
    }
    return deleted;
  });
  if (deleted) {
    std::string current = registry_file::Fold(JoinPath(Prefix(root_), currentPath_));
    if (current == target || current.compare(0, target.size() + 1, target + '\\') == 0)
      CloseKey();
  }
  return deleted;
}

bool Registry::DeleteValue(const AnsiString& name) {
  std::string full = JoinPath(Prefix(root_), currentPath_);
  std::string folded = registry_file::Fold(Utf8(name));
  bool deleted = false;
  HiveStore(root_).Modify(name, [&](Hive& hive) {
    if (Key* key = hive.Find(full)) deleted = key->values.erase(folded) > 0;
    return deleted;
  });
  return deleted;
}

}  // namespace fiscal
