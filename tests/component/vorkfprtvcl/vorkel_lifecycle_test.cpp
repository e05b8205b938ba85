// Construction, version, the connection states without a register, the
// nested command bracket, the default password setting and the traffic log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "emulators/vorkel/vorkel_emulator.h"
#include "platform/registry/registry.h"
#include "platform/serial/fake_serial_port.h"
#include "tests/component/vorkfprtvcl/vork_test_util.h"
#include "tests/support/temp_dir.h"

namespace vorkfprt {
namespace {

using fiscal::FakeSerialPort;
using namespace std::string_literals;
namespace fs = std::filesystem;
using test::Fails;
using test::TestFPrt;

std::string Reply(char letter, const std::string& error = "0000") {
  return test::Reply(letter, "0000", error);
}

// Every test gets its own settings and state directories.
class LifecycleTest : public ::testing::Test {
 protected:
  void TearDown() override { TVorkelFPrt::SetTrafficLogMode(TVorkTrafficLogMode::Off); }

  // Attaches a fake port that answers each request with `reply(letter)`.
  void AttachFake(TestFPrt& f, std::function<std::string(char)> reply) {
    f.SetPortFactory([this, reply](int) {
      auto p = std::make_unique<FakeSerialPort>();
      port = p.get();
      p->SetResponder([reply](FakeSerialPort& fp, const std::string& chunk) {
        if (chunk != "\x03") return;
        const std::string w = fp.Written();
        fp.PushInput(reply(w[w.rfind('\x02') + 1]));
      });
      return p;
    });
  }

  // A generation 8 register that identifies itself and answers the other
  // letters with `reply`.
  void AttachIdentified(TestFPrt& f, std::function<std::string(char)> reply) {
    const vorkel_emu::Bytes id =
        vorkel_emu::IdentificationData(vorkel_emu::FindProfile("TaK")->identification);
    const std::string ident = test::Reply('E', "0000", "0000", "00", {id.begin(), id.end()});
    AttachFake(f, [ident, reply](char c) { return c == 'E' ? ident : reply(c); });
  }

  static std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fiscal::test::TempDir temp_{"vorkfprt"};
  fs::path dir_ = temp_.Path();
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", (dir_ / "registry").string()};
  fiscal::test::ScopedEnv state_{"XDG_STATE_HOME", (dir_ / "state").string()};
  FakeSerialPort* port = nullptr;
};

TEST_F(LifecycleTest, NewComponent) {
  TestFPrt f;
  EXPECT_FALSE(f.Active());
  EXPECT_EQ(f.Version(), "1.7 (101)");
  EXPECT_EQ(f.VersionNumber(), 0x107);
  EXPECT_EQ(f.BuildNumber(), 101);
  EXPECT_EQ(f.Password(), u"5829");
  EXPECT_EQ(f.DocStatus(), mdsUnknown);
  f.SetVersion("9.9 (1)");  // a streamed value changes nothing
  EXPECT_EQ(f.Version(), "1.7 (101)");
}

TEST_F(LifecycleTest, DefaultPasswordComesFromTheSettings) {
  {
    fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kVorkSettingsKey, true));
    reg.WriteString(kVorkDefaultPasswordValue, "1111");
  }
  EXPECT_EQ(TestFPrt().Password(), u"1111");
  {
    fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kVorkSettingsKey, false));
    reg.WriteString(kVorkDefaultPasswordValue, "123456");  // would be cut: not used
  }
  EXPECT_EQ(TestFPrt().Password(), u"5829");
}

TEST_F(LifecycleTest, PasswordThatWouldBeCutIsRefused) {
  TestFPrt f;
  AttachFake(f, [](char c) { return Reply(c); });
  f.OpenPort();
  EXPECT_EQ(Fails([&] { f.SetPassword(u"12345"); }), "14/0");
  EXPECT_EQ(f.Password(), u"5829");
  EXPECT_TRUE(port->Written().empty());
}

TEST_F(LifecycleTest, OwnerFreesTheComponent) {
  auto* owner = new fiscal::TComponent();
  auto* f = new TestFPrt(owner);
  EXPECT_EQ(f->Owner(), owner);
  EXPECT_EQ(owner->ComponentCount(), 1);
  delete owner;  // ASan reports a leak if the component is not freed
}

TEST_F(LifecycleTest, CloseRules) {
  TestFPrt f;
  int updates = 0;
  f.OnStatusUpdate = [&](TVorkelFPrt&) { ++updates; };
  EXPECT_EQ(Fails([&] { f.Close(false); }), "2/0");
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(Fails([&] { f.Close(true); }), "");
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(f.RewritesRemain(), -1);
  EXPECT_EQ(f.DaysRemain(), -1);
  EXPECT_EQ(f.ConnState(), mcsNone);
}

TEST_F(LifecycleTest, OpenWithoutARegisterKeepsTheFailure) {
  TestFPrt f;
  AttachFake(f, [](char) { return ""s; });  // nobody answers
  EXPECT_EQ(Fails([&] { f.Open(); }), "3/0");
  EXPECT_FALSE(f.Active());
  EXPECT_FALSE(f.Connected());
  EXPECT_EQ(f.ErrCode(), 3);
  EXPECT_EQ(f.ErrMessage(), u"ККМ не отвечает");
  EXPECT_EQ(f.ConnState(), mcsNone);
}

TEST_F(LifecycleTest, OpenWhenThePortCannotBeOpened) {
  TestFPrt f;
  f.SetPortFactory(
      [](int) -> std::unique_ptr<fiscal::ISerialPort> { throw fiscal::EOSError(EBUSY); });
  EXPECT_THROW(f.Open(), fiscal::EOSError);
  EXPECT_EQ(f.ErrCode(), 17);
  EXPECT_EQ(f.ErrCodeEx(), EBUSY);
  EXPECT_FALSE(f.Active());
}

TEST_F(LifecycleTest, DesigningOnlyMarksTheComponentActive) {
  TestFPrt f;
  f.SetDesigning(true);
  bool opened = false;
  f.SetPortFactory([&](int) -> std::unique_ptr<fiscal::ISerialPort> {
    opened = true;
    return std::make_unique<FakeSerialPort>();
  });
  f.SetActive(true);
  EXPECT_TRUE(f.Active());
  EXPECT_FALSE(f.Connected());
  f.SetActive(true);  // already active: only the error state is cleared
  EXPECT_EQ(f.ErrMessage(), u"Нет ошибки");
  EXPECT_FALSE(opened);
  f.SetActive(false);
  EXPECT_FALSE(f.Active());
}

TEST_F(LifecycleTest, LoadedConnectsWhatWasStreamedActive) {
  TestFPrt f;
  int opens = 0;
  f.SetPortFactory([&](int) -> std::unique_ptr<fiscal::ISerialPort> {
    ++opens;
    throw fiscal::EOSError(ENOENT);
  });
  f.BeginLoading();
  f.SetActive(true);
  EXPECT_EQ(opens, 0);
  EXPECT_TRUE(f.Active());
  EXPECT_THROW(f.EndLoading(), fiscal::EOSError);  // Loaded opens for real
  EXPECT_EQ(opens, 1);
  EXPECT_FALSE(f.Active());
}

TEST_F(LifecycleTest, CancellationInsideANestedCommandIsNotLost) {
  TestFPrt f;
  // clang-format off
  AttachFake(f, [](char c) { return c == '6' ? "\x05" "40"s + Reply('6') : Reply(c); });
  // clang-format on
  f.OpenPort();
  f.SetCancelException(true);
  // The printer error is answered with cancel; a nested command follows.
  EXPECT_EQ(Fails([&] {
              f.RunCommand([&] {
                f.TransferSimple('6', mctInternal);
                f.SetRetryOperation(false);
              });
            }),
            "20/0");
}

TEST_F(LifecycleTest, TrafficLogImmediateModeMasksThePassword) {
  TVorkelFPrt::SetTrafficLogMode(TVorkTrafficLogMode::Immediate);
  TestFPrt f;
  AttachFake(f, [](char c) { return Reply(c); });
  f.SetDesigning(false);
  // Open fails (no identification in this reply), but the log was opened first.
  Fails([&] { f.Open(); });
  const fs::path w = dir_ / "state/fiscal-drivers/VorkelFPrtW.log";
  const fs::path r = dir_ / "state/fiscal-drivers/VorkelFPrtR.log";
  ASSERT_TRUE(fs::exists(w));
  EXPECT_EQ(fs::status(w).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The check value is the password's byte sum plus the rest: masked too.
  // clang-format off
  EXPECT_EQ(ReadFile(w), "\x02" "E****\0" "**\x03"s);
  // clang-format on
  EXPECT_EQ(ReadFile(r), Reply('E'));
}

TEST_F(LifecycleTest, TrafficLogOnFailureWritesTheFailedExchange) {
  TVorkelFPrt::SetTrafficLogMode(TVorkTrafficLogMode::OnFailure);
  TestFPrt f;
  AttachFake(f, [](char c) { return Reply(c, "0002"); });
  EXPECT_EQ(Fails([&] { f.Open(); }), "18/2");
  const fs::path dir = dir_ / "state/fiscal-drivers";
  // clang-format off
  EXPECT_EQ(ReadFile(dir / "VorkelFPrtW.log"), "\x02" "E****\0" "**\x03"s);
  // clang-format on
  EXPECT_EQ(ReadFile(dir / "VorkelFPrtR.log"), Reply('E', "0002"));
}

TEST_F(LifecycleTest, TrafficLogOnFailureKeepsTheExchangeARecoveryFailedFor) {
  TVorkelFPrt::SetTrafficLogMode(TVorkTrafficLogMode::OnFailure);
  TestFPrt f;
  // The last document of a generation 8 register, the same before and after.
  std::string lastDoc(70, '\0');
  // clang-format off
  lastDoc.replace(0, 25, "01\0" "00041\0" "21122026\0" "1405\0" "00"s);
  // clang-format on
  lastDoc.replace(26, 4, "1.00");
  const std::string interrupted = test::Reply('K', "0000", "000A");
  AttachIdentified(f, [&](char c) {
    return c == 'J' ? test::Reply('J', "0000", "0000", "00", lastDoc) : interrupted;
  });
  f.Open();
  ASSERT_EQ(f.Generation(), 8);
  f.OpenReceipt(motSale);
  f.AddReceiptItem(u"A", fiscal::Currency::FromUnits(1), false, 1, 0, 0, -1, 0, 0, u"", 0);
  // 'K' is interrupted, the 'J' that follows shows nothing printed.
  EXPECT_EQ(Fails([&] {
              f.CloseReceipt(u"", mptCash, fiscal::Currency::FromUnits(1), {}, u"", 0, moiNumber);
            }),
            "18/10");
  const fs::path dir = dir_ / "state/fiscal-drivers";
  const std::string sent = ReadFile(dir / "VorkelFPrtW.log");
  const std::string received = ReadFile(dir / "VorkelFPrtR.log");
  // clang-format off
  EXPECT_NE(sent.find("\x02" "K****\0"s), std::string::npos);
  // clang-format on
  EXPECT_NE(received.find(interrupted), std::string::npos);

  // Interrupted after printing: the command succeeds and logs nothing.
  lastDoc.replace(3, 5, "00042");
  f.OnDataSend = [&](TVorkelFPrt&, const void* d, int n) {
    if (n > 0 && *static_cast<const char*>(d) == 'K') lastDoc.replace(3, 5, "00043");
  };
  f.CloseReceipt(u"", mptCash, fiscal::Currency::FromUnits(1), {}, u"", 0, moiNumber);
  EXPECT_EQ(f.DocStatus(), mdsClosed);
  EXPECT_EQ(ReadFile(dir / "VorkelFPrtW.log"), sent);
  EXPECT_EQ(ReadFile(dir / "VorkelFPrtR.log"), received);
}

TEST_F(LifecycleTest, TrafficLogMasksTheCheckValueOfEveryFrame) {
  TVorkelFPrt::SetTrafficLogMode(TVorkTrafficLogMode::Immediate);
  TestFPrt f;
  AttachIdentified(f, [](char c) { return Reply(c); });
  f.Open();
  const fs::path w = dir_ / "state/fiscal-drivers/VorkelFPrtW.log";
  const std::size_t before = ReadFile(w).size();
  // The new password in the data, and a check value written in two parts.
  port->StallNextWrites({1, 6, 5, 1});
  f.OnNoResponse = [](TVorkelFPrt& g) { g.SetRetryOperation(true); };
  f.SetPassword(u"1234");
  // clang-format off
  EXPECT_EQ(ReadFile(w).substr(before), "\x02" "7****\0" "****\0" "**\x03"s);
  // clang-format on
  EXPECT_EQ(port->Written().substr(port->Written().size() - 3, 2), "D9");  // on the line as it is
}

TEST_F(LifecycleTest, TrafficLogOnFailureSkipsSilentRegisters) {
  TVorkelFPrt::SetTrafficLogMode(TVorkTrafficLogMode::OnFailure);
  TestFPrt f;
  AttachFake(f, [](char) { return ""s; });
  EXPECT_EQ(Fails([&] { f.Open(); }), "3/0");
  EXPECT_EQ(ReadFile(dir_ / "state/fiscal-drivers/VorkelFPrtW.log"), "");
}

}  // namespace
}  // namespace vorkfprt
