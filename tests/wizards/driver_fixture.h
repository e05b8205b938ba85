#pragma once
// The wizards on the real driver object: AddIn.QlinM45 over the in-process
// server object and the ORNIK line to emulated registers.

#include <string>
#include <vector>

#include "emulators/ornik/ornik1_register.h"
#include "emulators/ornik/ornik2_register.h"
#include "emulators/ornik/ornik_server.h"
#include "platform/automation/variant.h"
#include "tests/support/temp_dir.h"
#include "wizards/common/late_bound.h"
#include "wizards/common/wizard_settings.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards::test {

inline constexpr std::int32_t kAccessPassword = 2706;

inline ornik_emu::Ornik2Profile Ornik2() {
  ornik_emu::Ornik2Profile p;
  p.model = 19;
  p.accessPassword = kAccessPassword;
  return p;
}

// A model 15 with ROM 2.3: the register the ROM 2.3 wizard's pages are for.
inline ornik_emu::Ornik2Profile Ornik2Rom23() {
  ornik_emu::Ornik2Profile p = Ornik2();
  p.model = 15;
  p.rom = {'2', '3'};
  return p;
}

// An emulated register behind its own line on port `com`; it listens at a
// new speed of its link port once that is written.
template <class Register>
class TEmulatedRegister {
 public:
  template <class Profile>
  TEmulatedRegister(int port, Profile profile) : com(port), register_(profile) {
    if constexpr (requires { register_.OnLineSpeed; }) {
      register_.OnLineSpeed = [this](std::uint32_t baud) {
        server_.SetLineSpeedAfterExchange(baud);
      };
    }
    server_.Start();
  }
  template <class F>
  decltype(auto) With(F&& f) {
    return server_.With([&](ornik_emu::OrnikEmulator&) { return f(register_); });
  }

  const int com;

 private:
  static ornik_emu::AnswerTable Answers(ornik_emu::Ornik2Register& r) {
    return ornik_emu::Ornik2Answers(r);
  }
  static ornik_emu::AnswerTable Answers(ornik_emu::Ornik1Register& r) {
    return ornik_emu::Ornik1Answers(r);
  }

  Register register_;
  ornik_emu::OrnikServer server_{Answers(register_)};
  fiscal::test::ScopedEnv comEnv_{"FISCAL_COM" + std::to_string(com), server_.SlavePath()};
};

// The driver object switched on for the register on `com`; the driver's
// result code.
inline int Connect(const Variant& driver, int protocol, int com) {
  LatePut(driver, u"DeviceEnabled", Variant::Bool(false));
  LatePut(driver, u"Protocol", Variant::Int32(protocol));
  LatePut(driver, u"PortNumber", Variant::Int32(com));
  LatePut(driver, u"AccessPassword", Variant::Int32(kAccessPassword));
  LatePut(driver, u"DeviceEnabled", Variant::Bool(true));
  return LateGet(driver, u"ResultCode").AsInteger();
}

// Every value and caption of the register as the wizards read them; an
// error reads as its text.
inline std::vector<std::string> AllSettings(const Variant& driver) {
  std::vector<std::string> settings;
  TWizardValues values(driver);
  for (int p = 0; p < TValuePurposeSet::kSize; ++p) {
    try {
      settings.push_back("value " + std::to_string(p) + " " + std::to_string(values.ReadValue(p)));
    } catch (const std::exception& e) {
      settings.push_back("value " + std::to_string(p) + " " + e.what());
    }
  }
  for (int p = 0; p < TCaptionPurposeSet::kSize; ++p) {
    try {
      settings.push_back("caption " + std::to_string(p) + " " +
                         fiscal::WideToUtf8(values.ReadCaption(p)));
    } catch (const std::exception& e) {
      settings.push_back("caption " + std::to_string(p) + " " + e.what());
    }
  }
  return settings;
}

}  // namespace quillon::wizards::test
