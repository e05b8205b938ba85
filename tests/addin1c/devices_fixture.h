#pragma once
// A temporary registry store for the tests of the logical devices: devices
// written as the page writes them, the hive files' text, and hives that
// refuse every save.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "addin1c/vorkel_devices.h"
#include "tests/support/temp_dir.h"

namespace fiscal::addin1c::test {

class DevicesStore {
 public:
  void WriteDevice(const std::string& name, const char16_t* caption, int port,
                   bool withLogging = true) {
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\" + GetDevicesKeyPath() + "\\" + name, true));
    reg.WriteString("", WideToAnsi(caption));
    reg.WriteInteger("PortNum", port);
    reg.WriteInteger("BaudRate", 19200);
    reg.WriteInteger("InternalTimeout", 500);
    reg.WriteInteger("ExternalTimeout", 20000);
    if (withLogging) reg.WriteInteger("ErrLogging", 0);
  }
  void WriteDefault(int number) {
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\" + GetDevicesKeyPath(), true));
    reg.WriteInteger("DefaultDevNumber", number);
  }
  // Every hive file with its text.
  std::string Hives() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.Path())) {
      if (entry.path().extension() != ".reg") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      all += entry.path().filename().string() + "\n" + text.str();
    }
    return all;
  }
  // Neither the machine hive nor the overlay can take its lock: a directory
  // stands where each lock file goes. Unlock puts things right again.
  void LockHives() {
    for (const std::string& hive : LockFiles()) {
      std::filesystem::remove(hive);
      std::filesystem::create_directory(hive);
    }
  }
  void UnlockHives() {
    for (const std::string& hive : LockFiles()) std::filesystem::remove(hive);
  }

 private:
  static std::vector<std::string> LockFiles() {
    return {Registry::HiveFile(RootKey::HKEY_LOCAL_MACHINE) + ".lock",
            Registry::OverlayHiveFile() + ".lock"};
  }

  fiscal::test::TempDir temp_{"devices"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", temp_.String()};
};

}  // namespace fiscal::addin1c::test
