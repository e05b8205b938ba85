// Stored logical devices from any bytes: the input is decoded as a protected
// value and loaded as the user hive. Neither may crash, and a load gives a
// sound list or raises. The store is a folder of its own with a fixed key
// (the seeds' protected passwords are sealed with it) and a hive that cannot
// be saved, so a plain password's write-back fails at once and every input is
// read as it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "driver/protocols/quillon_logical_devices.h"
#include "platform/secrets/secrets.h"

namespace {

std::array<std::uint8_t, fiscal::secrets::kKeySize> FixedKey() {
  std::array<std::uint8_t, fiscal::secrets::kKeySize> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return key;
}

struct Store {
  std::filesystem::path dir;
  std::string hive;

  Store() {
    std::string templ = (std::filesystem::temp_directory_path() / "fuzzdev.XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    dir = templ;
    hive = (dir / "user.reg").string();
    const auto key = FixedKey();
    const std::string keyFile = (dir / "secrets.key").string();
    std::ofstream(keyFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(key.data()), static_cast<std::streamsize>(key.size()));
    ::chmod(keyFile.c_str(), 0600);
    std::filesystem::create_directory(dir / "user.reg.lock");
    ::setenv("FISCAL_REGISTRY_DIR", dir.c_str(), 1);
  }
  ~Store() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Store store;
  static const fiscal::secrets::SecretKey key(FixedKey());

  const auto plain = fiscal::secrets::Decrypt(key, {data, size}, quillon::kAccessPasswordPurpose);
  if (plain && plain->size() + fiscal::secrets::kOverhead != size) std::abort();

  std::ofstream(store.hive, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  quillon::TLogicalDevices list(nullptr);
  try {
    list.Load();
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
