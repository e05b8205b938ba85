// Stored logical devices from any bytes: the input is decoded as a protected
// value, and parsed as the text of the user hive from which the devices are
// loaded. Neither may crash, and a load gives a sound list or raises. The
// user's key is a fixed one in a folder of the target's own (the seeds'
// protected passwords are sealed with it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/protocols/quillon_logical_devices.h"
#include "platform/registry/registry_file.h"
#include "platform/secrets/secrets.h"

namespace {

std::array<std::uint8_t, fiscal::secrets::kKeySize> FixedKey() {
  std::array<std::uint8_t, fiscal::secrets::kKeySize> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return key;
}

struct KeyFolder {
  std::filesystem::path dir;

  KeyFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "fuzzdev.XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    dir = templ;
    const auto key = FixedKey();
    const std::string keyFile = (dir / "secrets.key").string();
    std::ofstream(keyFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(key.data()), static_cast<std::streamsize>(key.size()));
    ::chmod(keyFile.c_str(), 0600);
    ::setenv("FISCAL_REGISTRY_DIR", dir.c_str(), 1);
  }
  ~KeyFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static KeyFolder folder;
  static const fiscal::secrets::SecretKey key(FixedKey());

  const auto plain = fiscal::secrets::Decrypt(key, {data, size}, quillon::kAccessPasswordPurpose);
  if (plain && plain->size() + fiscal::secrets::kOverhead != size) std::abort();

  quillon::TQelRegistry store(
      fiscal::RootKey::HKEY_CURRENT_USER, fiscal::Registry::kInMemory,
      fiscal::registry_file::Parse({reinterpret_cast<const char*>(data), size}));
  quillon::TLogicalDevices list(nullptr);
  try {
    list.LoadFromStore(store, quillon::kDevicesKey);
  } catch (const std::exception&) {
    if (list.GetCount() != 0 || list.CurrentIndex() != -1) std::abort();
    return 0;
  }
  // Loaded: 1..99 devices in increasing number order, one of them current.
  if (list.GetCount() < 1 || list.GetCount() > quillon::kMaxDeviceNumber) std::abort();
  if (list.CurrentIndex() < 0 || list.CurrentIndex() >= list.GetCount()) std::abort();
  std::int32_t last = 0;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) {
    const quillon::TLogicalDevice& d = *list.GetItem(i);
    if (d.Number() <= last || d.Number() > quillon::kMaxDeviceNumber) std::abort();
    if (d.Protocol() >= quillon::kProtocolCount) std::abort();
    last = d.Number();
  }
  return 0;
}
