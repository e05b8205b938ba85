#pragma once
// An emulated ORNIK 2.x register (access password 2706) on a pseudo-terminal
// behind a COM number of the caller's own, reached through the in-process
// server object and the ORNIK exchange thread by a protocol object. Shared by
// the tests and the benchmarks.

#include <cstdint>
#include <string>
#include <utility>

#include "driver/protocols/ornik2.h"
#include "driver/remote/local_server.h"
#include "emulators/ornik/ornik2_register.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/support/temp_dir.h"

namespace quillon::test {

class Ornik2Line {
 public:
  static constexpr std::int32_t kAccessPassword = 2706;

  Ornik2Line(int com, const std::string& name, int model)
      : com_(com), dir_(name), register_(ProfileOf(model)) {}

  // Serves the register and opens the line to it.
  void Start() {
    server_.Start();
    OpenOrnikLine(link_, com_);
    device_.AccessPassword = kAccessPassword;
  }

  // `f` on the register while the emulator holds it still.
  template <class F>
  decltype(auto) Register(F&& f) {
    return server_.With([&](ornik_emu::OrnikEmulator&) { return f(register_); });
  }

  static ornik_emu::Ornik2Profile ProfileOf(int model) {
    ornik_emu::Ornik2Profile p;
    p.model = static_cast<std::uint8_t>(model);
    p.accessPassword = kAccessPassword;
    return p;
  }

  int com_;
  fiscal::test::TempDir dir_;
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  ornik_emu::Ornik2Register register_;
  ornik_emu::OrnikServer server_{ornik_emu::Ornik2Answers(register_)};
  fiscal::test::ScopedEnv comEnv_{"FISCAL_COM" + std::to_string(com_), server_.SlavePath()};
  std::string logFile_ = (dir_.Path() / "log.txt").string();
  TLocalServer link_{InProcessServer(logFile_), NoEquipmentServer()};
  TProperty bag_;
  TInternalOrnik_2_x device_{bag_, &link_};
  TInternal& host_ = device_;
};

}  // namespace quillon::test
