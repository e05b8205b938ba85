// Where a logical device's machine name leads: the local server's socket or a
// server over TLS, with the client settings of the registry store.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>

#include "driver/common/qel_utils.h"
#include "driver/remote/quillsrv_link.h"
#include "driver/remote/quillsrv_support.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using TKind = TQuillsrvEndpoint::TKind;
// Checks how a machine name and the stored settings together become an endpoint, without
// connecting anywhere. The fixture redirects the registry store and the runtime folder, so results
// depend only on what each test writes. ResolveQuillsrvMachine first settles whether the name
// means this computer, then fills in the socket path or the host, port and certificate files. The
// last test needs no settings and checks only how a client's given name is combined with the
// transport's.
constexpr const char* kKey = "\\Software\\ORNIK\\Drivers\\5.0\\Server";

class QuillsrvResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registryEnv_ = std::make_unique<fiscal::test::ScopedEnv>("FISCAL_REGISTRY_DIR", dir_.String());
    // The folder need not exist, since the path is only put together and not opened.
    runtimeEnv_ = std::make_unique<fiscal::test::ScopedEnv>("XDG_RUNTIME_DIR", "/run/user/4242");
  }

  fiscal::test::TempDir dir_{"quillsrv-resolve"};
  std::unique_ptr<fiscal::test::ScopedEnv> registryEnv_;
  std::unique_ptr<fiscal::test::ScopedEnv> runtimeEnv_;
};

TEST_F(QuillsrvResolveTest, DefaultSocketFollowsTheRuntimeFolder) {
  EXPECT_EQ(DefaultQuillsrvSocketPath(), "/run/user/4242/fiscal-drivers/quillsrv.sock");
  // An empty variable counts as unset, and the path falls back to a folder in /tmp that carries
  // the user id.
  fiscal::test::ScopedEnv empty("XDG_RUNTIME_DIR", "");
  EXPECT_EQ(DefaultQuillsrvSocketPath(),
            "/tmp/fiscal-drivers-" + std::to_string(::getuid()) + "/quillsrv.sock");
}

TEST_F(QuillsrvResolveTest, MachineNamesWithoutSettings) {
  AnsiString self = GetComputerNameStr();
  // The cast to unsigned char is required: toupper is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  for (auto& c : self) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    AnsiString machine;
    TKind kind;
    std::string host;
    std::uint16_t port;
  };
  // This computer's names lead to the socket in any letter case, but a port makes even localhost a
  // TLS address. A missing port gives the default, while 0, 65536 and "x" give port 0 and keep the
  // host. Brackets separate an IPv6 address from its port; "fe80::1" without them is all host.
  const Case cases[] = {
      {"", TKind::Unix, "", 0},
      {".", TKind::Unix, "", 0},
      {"localhost", TKind::Unix, "", 0},
      {"LocalHost", TKind::Unix, "", 0},
      {self, TKind::Unix, "", 0},
      {"localhost:7651", TKind::Tls, "localhost", 7651},
      {"kassa-srv", TKind::Tls, "kassa-srv", kQuillsrvDefaultPort},
      {"kassa-srv:8000", TKind::Tls, "kassa-srv", 8000},
      {"10.0.0.5:65535", TKind::Tls, "10.0.0.5", 65535},
      {"kassa-srv:0", TKind::Tls, "kassa-srv", 0},
      {"kassa-srv:65536", TKind::Tls, "kassa-srv", 0},
      {"kassa-srv:x", TKind::Tls, "kassa-srv", 0},
      {"[::1]:9000", TKind::Tls, "::1", 9000},
      {"fe80::1", TKind::Tls, "fe80::1", kQuillsrvDefaultPort},
  };
  for (const auto& c : cases) {
    const TQuillsrvEndpoint e = ResolveQuillsrvMachine(c.machine);
    EXPECT_EQ(e.Kind, c.kind) << c.machine;
    if (c.kind == TKind::Unix) {
      EXPECT_EQ(e.SocketPath, DefaultQuillsrvSocketPath()) << c.machine;
    } else {
      EXPECT_EQ(e.Host, c.host) << c.machine;
      EXPECT_EQ(e.Port, c.port) << c.machine;
      EXPECT_EQ(e.CertificateFile, "") << c.machine;
    }
  }
}

TEST_F(QuillsrvResolveTest, UserSettingsComeBeforeTheComputers) {
  {
    // The block closes both registry objects before anything is resolved.
    fiscal::Registry machine(fiscal::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(kKey, true));
    machine.WriteString("Socket", "/srv/quillsrv.sock");
    machine.WriteInteger("Port", 7000);
    machine.WriteString("CertificateFile", "/etc/machine.pem");
    machine.WriteString("KeyFile", "/etc/machine.key");
    machine.WriteString("AuthorityFile", "/etc/ca.pem");
    fiscal::Registry user(fiscal::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKey(kKey, true));
    // The port is text here and an integer in the computer's settings; the checks below show that
    // both forms are read.
    user.WriteString("Port", "7100");
    user.WriteString("CertificateFile", "/home/u/till.pem");
    user.WriteString("KeyFile", "/home/u/till.key");
  }
  const TQuillsrvEndpoint local = ResolveQuillsrvMachine(".");
  EXPECT_EQ(local.Kind, TKind::Unix);
  EXPECT_EQ(local.SocketPath, "/srv/quillsrv.sock");

  const TQuillsrvEndpoint remote = ResolveQuillsrvMachine("kassa-srv");
  EXPECT_EQ(remote.Kind, TKind::Tls);
  EXPECT_EQ(remote.Port, 7100);
  EXPECT_EQ(remote.CertificateFile, "/home/u/till.pem");
  EXPECT_EQ(remote.KeyFile, "/home/u/till.key");
  // The fallback works value by value: the user's settings have no AuthorityFile, so the
  // computer's is used beside the user's own certificate and key.
  EXPECT_EQ(remote.AuthorityFile, "/etc/ca.pem");
  // A port in the name wins over the settings.
  EXPECT_EQ(ResolveQuillsrvMachine("kassa-srv:7200").Port, 7200);

  // A port value that is no port falls back to the computer's.
  {
    fiscal::Registry user(fiscal::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKey(kKey, false));
    // 70000 is above 65535. It is passed over and not cut to 16 bits, which would give 4464, so
    // the computer's 7000 applies.
    user.WriteInteger("Port", 70000);
  }
  EXPECT_EQ(ResolveQuillsrvMachine("kassa-srv").Port, 7000);
}

TEST(QuillsrvNamesTest, GivenNameBesideTheTransportName) {
  struct Case {
    WideString transport, given, stored;
  };
  // The comparison ignores case for Cyrillic too. Line breaks are removed before it, so "\r\n"
  // counts as empty and "fr\r\nont" as "front".
  const Case cases[] = {
      {u"till-7", u"till-7", u"till-7"},
      {u"till-7", u"TILL-7", u"till-7"},
      {u"касса", u"КАССА", u"касса"},
      {u"till-7", u"", u"till-7"},
      {u"till-7", u"\r\n", u"till-7"},
      {u"till-7", u"front", u"till-7 (front)"},
      {u"till-7", u"fr\r\nont", u"till-7 (front)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeRemoteMachineName(c.transport, c.given), c.stored)
        << fiscal::WideToUtf8(c.given);
  }
}

}  // namespace
}  // namespace quillon
