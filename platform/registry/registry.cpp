#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/registry/registry_file.h"
#include "platform/registry/store_files.h"

namespace fiscal {
namespace {

using registry_file::Hive;
using registry_file::Key;
using registry_file::Value;
using store_files::Fd;

constexpr char kClassesPrefix[] = "Software\\Classes";
constexpr char kOverlayFileName[] = "machine-overlay.reg";

bool Ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string Utf8(const AnsiString& ansi) {
  return Ascii(ansi) ? ansi : WideToUtf8(AnsiToWide(ansi));
}
AnsiString Ansi(std::string_view utf8) {
  return Ascii(utf8) ? AnsiString(utf8) : WideToAnsi(Utf8ToWide(utf8));
}

[[noreturn]] void Fail(const char* format, const AnsiString& name) {
  WideString text = AsciiToWide(format);
  auto at = text.find(u"%s");
  if (at != WideString::npos) text.replace(at, 2, AnsiToWide(name));
  throw ERegistryException(std::move(text));
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  out += '\\';
  out += b;
  return out;
}

// Where a key lies below `base` (both folded, base "" for the whole hive):
// the rest of its stored path, or nothing when it lies elsewhere. Folding keeps
// the byte length, so the stored spelling can be cut at the folded base's length.
std::optional<std::string_view> Below(const std::string& folded, const Key& key,
                                      const std::string& base) {
  if (base.empty()) return std::string_view(key.path);
  if (folded == base) return std::string_view();
  if (folded.size() > base.size() && folded[base.size()] == '\\' &&
      folded.compare(0, base.size(), base) == 0 && key.path.size() == folded.size())
    return std::string_view(key.path).substr(base.size() + 1);
  return std::nullopt;
}

// Removes the key with folded path `target` and every key below it; false when
// there was none. The root itself is never removed.
bool EraseTree(Hive& hive, const std::string& target) {
  bool erased = false;
  for (auto it = hive.keys.begin(); it != hive.keys.end();) {
    if (!it->first.empty() && Below(it->first, it->second, target)) {
      it = hive.keys.erase(it);
      erased = true;
    } else {
      ++it;
    }
  }
  return erased;
}

// Copies every key of `from` at or below `base` into `into`, moved to `at`;
// keys and values `into` already has are kept.
void Merge(Hive& into, const Hive& from, std::string_view base, std::string_view at) {
  const std::string folded = registry_file::Fold(base);
  for (const auto& [path, key] : from.keys) {
    auto rest = Below(path, key, folded);
    if (!rest) continue;
    Key& target = into.Ensure(JoinPath(at, *rest));
    for (const auto& [name, value] : key.values) target.values.emplace(name, value);
  }
}

// ---- Hive files -------------------------------------------------------------

enum class HiveId { kUser, kOverlay, kMachine };

std::string HivePath(HiveId id) {
  switch (id) {
    case HiveId::kUser:
      return Registry::HiveFile(RootKey::HKEY_CURRENT_USER);
    case HiveId::kOverlay:
      return Registry::OverlayHiveFile();
    case HiveId::kMachine:
      break;
  }
  return Registry::HiveFile(RootKey::HKEY_LOCAL_MACHINE);
}

// How a change to one hive ended.
enum class Outcome { kSaved, kRefused, kFailed };

Outcome FailureOutcome() {
  return errno == EACCES || errno == EPERM || errno == EROFS ? Outcome::kRefused : Outcome::kFailed;
}

// One hive file and its lock.
class HiveStore {
 public:
  explicit HiveStore(HiveId id)
      : file_(HivePath(id)),
        lock_(file_ + ".lock"),
        private_(id != HiveId::kMachine || std::getenv("FISCAL_REGISTRY_DIR")) {}

  bool Exists() const { return ::access(file_.c_str(), F_OK) == 0; }

  Hive Load() const {
    std::string text;
    Fd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) store_files::ReadAll(fd.get(), text);
    return registry_file::Parse(text);
  }

  // Runs `change` on the current hive under the exclusive lock and saves the
  // result when it reports a change.
  template <typename F>
  Outcome Modify(F&& change) {
    if (!store_files::MakeDirs(store_files::DirOf(file_), private_ ? 0700 : 0755))
      return FailureOutcome();
    Fd lock(::open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, FileMode()));
    if (lock.get() < 0) return FailureOutcome();
    while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    Hive hive = Load();
    if (!change(hive)) return Outcome::kSaved;
    if (!store_files::WriteFileAtomically(file_, registry_file::Serialize(hive), FileMode(), true))
      return FailureOutcome();
    return Outcome::kSaved;
  }

 private:
  mode_t FileMode() const { return private_ ? 0600 : 0644; }

  std::string file_;
  std::string lock_;
  bool private_;
};

// The hives behind a root key. Paths inside them start with `prefix`; the
// prefix is the same in every hive of a root.
struct RootLayout {
  HiveId reads[3];  // first to last: the first hive holding a value wins
  int readCount;
  HiveId write;
  std::optional<HiveId> fallback;  // takes the writes `write` refuses
  const char* prefix;
};

const RootLayout& Layout(RootKey root) {
  static const RootLayout kUser{{HiveId::kUser}, 1, HiveId::kUser, std::nullopt, ""};
  static const RootLayout kMachine{
      {HiveId::kOverlay, HiveId::kMachine}, 2, HiveId::kMachine, HiveId::kOverlay, ""};
  static const RootLayout kClasses{{HiveId::kUser, HiveId::kOverlay, HiveId::kMachine},
                                   3,
                                   HiveId::kMachine,
                                   HiveId::kUser,
                                   kClassesPrefix};
  switch (root) {
    case RootKey::HKEY_CURRENT_USER:
      return kUser;
    case RootKey::HKEY_LOCAL_MACHINE:
      return kMachine;
    case RootKey::HKEY_CLASSES_ROOT:
      break;
  }
  return kClasses;
}

// Everything the root shows, with paths below the root.
Hive LoadView(RootKey root) {
  const RootLayout& layout = Layout(root);
  if (layout.readCount == 1 && !*layout.prefix) return HiveStore(layout.reads[0]).Load();
  Hive view;
  view.Ensure("");
  for (int i = 0; i < layout.readCount; ++i) {
    HiveStore store(layout.reads[i]);
    if (store.Exists()) Merge(view, store.Load(), layout.prefix, "");
  }
  return view;
}

// Applies a change to the hive that takes the root's writes. The change works
// on a hive whose paths below the root start with `base` ("" in memory, the
// root's prefix in the files) and returns whether it changed anything.
template <typename F>
void Write(Hive* memory, RootKey root, const AnsiString& what, F&& change) {
  if (memory) {
    change(*memory, std::string());
    return;
  }
  const RootLayout& layout = Layout(root);
  const std::string base = layout.prefix;
  auto apply = [&](Hive& hive) { return change(hive, base); };
  Outcome outcome = HiveStore(layout.write).Modify(apply);
  if (outcome == Outcome::kRefused && layout.fallback)
    outcome = HiveStore(*layout.fallback).Modify(apply);
  if (outcome != Outcome::kSaved) Fail("Failed to set data for '%s'", what);
}

// A removal: applied to every hive of the root that takes this user's writes
// and exists. A refusal of the machine hive is no failure (what it holds stays);
// any other failure is. Returns whether anything was removed.
template <typename F>
bool Remove(Hive* memory, RootKey root, const AnsiString& what, F&& change) {
  if (memory) return change(*memory, std::string());
  const RootLayout& layout = Layout(root);
  const std::string base = layout.prefix;
  bool removed = false;
  // The outcome of one hive; what it removed counts once it is saved.
  auto removeFrom = [&](HiveId id) {
    HiveStore store(id);
    if (!store.Exists()) return Outcome::kSaved;
    bool changed = false;
    const Outcome outcome = store.Modify([&](Hive& hive) { return changed = change(hive, base); });
    removed = removed || (changed && outcome == Outcome::kSaved);
    return outcome;
  };
  const Outcome outcome = removeFrom(layout.write);
  if (outcome == Outcome::kFailed || (outcome == Outcome::kRefused && !layout.fallback))
    Fail("Failed to delete '%s'", what);
  if (layout.fallback && removeFrom(*layout.fallback) != Outcome::kSaved)
    Fail("Failed to delete '%s'", what);
  return removed;
}

// The view a read works on: the in-memory store, or the files read now.
class View {
 public:
  View(const Hive* memory, RootKey root) : hive_(memory) {
    if (!hive_) {
      loaded_ = LoadView(root);
      hive_ = &loaded_;
    }
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  const Hive& operator*() const noexcept { return *hive_; }
  const Hive* operator->() const noexcept { return hive_; }

 private:
  const Hive* hive_;
  Hive loaded_;
};

const Value* FindValue(const Hive& hive, const std::string& keyPath, const AnsiString& name) {
  const Key* key = hive.Find(keyPath);
  if (key == nullptr) return nullptr;
  auto it = key->values.find(registry_file::Fold(Utf8(name)));
  return it == key->values.end() ? nullptr : &it->second;
}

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

std::string Registry::HiveFile(RootKey root) {
  const char* file = root == RootKey::HKEY_CURRENT_USER ? "user.reg" : "machine.reg";
  if (const char* dir = std::getenv("FISCAL_REGISTRY_DIR"); dir && *dir)
    return std::string(dir) + "/" + file;
  if (root != RootKey::HKEY_CURRENT_USER)
    return std::string("/etc/fiscal-drivers/registry/") + file;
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

std::string Registry::OverlayHiveFile() {
  return store_files::DirOf(HiveFile(RootKey::HKEY_CURRENT_USER)) + "/" + kOverlayFileName;
}

Registry::Registry(RootKey root) : root_(root) {}

Registry::Registry(RootKey root, InMemoryTag) : root_(root), memory_(std::make_unique<Hive>()) {
  memory_->Ensure("");
}

Registry::Registry(RootKey root, InMemoryTag, Hive&& contents)
    : root_(root), memory_(std::make_unique<Hive>(std::move(contents))) {
  memory_->Ensure("");
}

Registry::~Registry() = default;
Registry::Registry(Registry&&) noexcept = default;
Registry& Registry::operator=(Registry&&) noexcept = default;

void Registry::SetRootKey(RootKey root) {
  CloseKey();
  root_ = root;
}

void Registry::CloseKey() noexcept {
  keyOpen_ = false;
  currentPath_.clear();
}

AnsiString Registry::CurrentPath() const { return Ansi(currentPath_); }

bool Registry::OpenKey(const AnsiString& key, bool canCreate) {
  std::string rel;
  if (!Resolve(currentPath_, key, rel)) return false;
  {
    View view(memory_.get(), root_);
    if (const Key* found = view->Find(rel)) {
      currentPath_ = found->path;
      keyOpen_ = true;
      return true;
    }
  }
  if (!canCreate) return false;
  std::string stored;
  try {
    Write(memory_.get(), root_, key, [&](Hive& hive, const std::string& base) {
      const std::string full = JoinPath(base, rel);
      const bool existed = hive.Find(full) != nullptr;
      stored = hive.Ensure(full).path;
      if (!base.empty()) stored.erase(0, base.size() + 1);
      return !existed;
    });
  } catch (const ERegistryException&) {
    return false;
  }
  currentPath_ = stored;
  keyOpen_ = true;
  return true;
}

bool Registry::KeyExists(const AnsiString& key) const {
  std::string rel;
  if (!Resolve(currentPath_, key, rel)) return false;
  return View(memory_.get(), root_)->Find(rel) != nullptr;
}

bool Registry::ValueExists(const AnsiString& name) const {
  return GetDataType(name) != RegDataType::rdUnknown;
}

RegDataType Registry::GetDataType(const AnsiString& name) const {
  View view(memory_.get(), root_);
  const Value* v = FindValue(*view, currentPath_, name);
  return v ? v->type : RegDataType::rdUnknown;
}

AnsiString Registry::ReadString(const AnsiString& name) const {
  View view(memory_.get(), root_);
  const Value* v = FindValue(*view, currentPath_, name);
  if (v == nullptr) return AnsiString();
  if (v->type != RegDataType::rdString) Fail("Invalid data type for '%s'", name);
  return Ansi(v->text);
}

std::int32_t Registry::ReadInteger(const AnsiString& name) const {
  View view(memory_.get(), root_);
  const Value* v = FindValue(*view, currentPath_, name);
  if (v == nullptr) Fail("Failed to get data for '%s'", name);
  if (v->type != RegDataType::rdInteger) Fail("Invalid data type for '%s'", name);
  return static_cast<std::int32_t>(v->number);
}

bool Registry::ReadBool(const AnsiString& name) const { return ReadInteger(name) != 0; }

std::vector<std::uint8_t> Registry::ReadBinaryData(const AnsiString& name) const {
  View view(memory_.get(), root_);
  const Value* v = FindValue(*view, currentPath_, name);
  if (v == nullptr) Fail("Failed to get data for '%s'", name);
  if (v->type != RegDataType::rdBinary) Fail("Invalid data type for '%s'", name);
  return v->bytes;
}

namespace {

void Put(Hive* memory, RootKey root, const std::string& current, const AnsiString& name,
         Value value) {
  value.name = Utf8(name);
  const std::string folded = registry_file::Fold(value.name);
  Write(memory, root, name, [&](Hive& hive, const std::string& base) {
    hive.Ensure(JoinPath(base, current)).values[folded] = value;
    return true;
  });
}

}  // namespace

void Registry::WriteString(const AnsiString& name, const AnsiString& value) {
  Value v;
  v.type = RegDataType::rdString;
  v.text = Utf8(value);
  Put(memory_.get(), root_, currentPath_, name, std::move(v));
}

void Registry::WriteInteger(const AnsiString& name, std::int32_t value) {
  Value v;
  v.type = RegDataType::rdInteger;
  v.number = static_cast<std::uint32_t>(value);
  Put(memory_.get(), root_, currentPath_, name, std::move(v));
}

void Registry::WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void Registry::WriteBinaryData(const AnsiString& name, const std::vector<std::uint8_t>& data) {
  Value v;
  v.type = RegDataType::rdBinary;
  v.bytes = data;
  Put(memory_.get(), root_, currentPath_, name, std::move(v));
}

std::vector<AnsiString> Registry::GetKeyNames() const {
  View view(memory_.get(), root_);
  std::string prefix = registry_file::Fold(currentPath_);
  if (!prefix.empty()) prefix += '\\';
  std::vector<AnsiString> names;
  for (const auto& [folded, key] : view->keys) {
    if (folded.size() <= prefix.size() || folded.compare(0, prefix.size(), prefix) != 0) continue;
    if (folded.find('\\', prefix.size()) != std::string::npos) continue;
    auto cut = key.path.rfind('\\');
    names.push_back(Ansi(cut == std::string::npos ? key.path : key.path.substr(cut + 1)));
  }
  return names;
}

std::vector<AnsiString> Registry::GetValueNames() const {
  View view(memory_.get(), root_);
  std::vector<AnsiString> names;
  if (const Key* key = view->Find(currentPath_))
    for (const auto& [folded, value] : key->values) names.push_back(Ansi(value.name));
  return names;
}

bool Registry::DeleteKey(const AnsiString& key) {
  std::string rel;
  if (!Resolve(currentPath_, key, rel) || rel.empty()) return false;
  const bool deleted = Remove(memory_.get(), root_, key, [&](Hive& hive, const std::string& base) {
    return EraseTree(hive, registry_file::Fold(JoinPath(base, rel)));
  });
  if (deleted) {
    const std::string target = registry_file::Fold(rel);
    const std::string current = registry_file::Fold(currentPath_);
    if (current == target || current.compare(0, target.size() + 1, target + '\\') == 0) CloseKey();
  }
  return deleted;
}

bool Registry::DeleteValue(const AnsiString& name) {
  const std::string folded = registry_file::Fold(Utf8(name));
  return Remove(memory_.get(), root_, name, [&](Hive& hive, const std::string& base) {
    Key* key = hive.Find(JoinPath(base, currentPath_));
    return key != nullptr && key->values.erase(folded) > 0;
  });
}

void Registry::ReplaceTree(const AnsiString& key, const Registry& source) {
  std::string rel;
  if (!Resolve(currentPath_, key, rel) || rel.empty()) Fail("Failed to set data for '%s'", key);
  // Taken out of the source first: the source may be this registry.
  Hive tree;
  Merge(tree, *View(source.memory_.get(), source.root_), rel, rel);
  Write(memory_.get(), root_, key, [&](Hive& hive, const std::string& base) {
    const std::string target = JoinPath(base, rel);
    EraseTree(hive, registry_file::Fold(target));
    Merge(hive, tree, rel, target);
    return true;
  });
}

}  // namespace fiscal
