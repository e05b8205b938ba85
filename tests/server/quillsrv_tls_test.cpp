// quillsrv over TCP: TLS both ways. Only a client whose certificate the
// configured authority signed gets a server object, named after its
// certificate; a client that cannot show one, or trusts another authority
// than the one of the server's certificate, gets -13.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "driver/common/driver_errors.h"
#include "driver/remote/quillsrv_link.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/server/quillsrv_process.h"
#include "tests/support/quillsrv_certificates.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using fiscal::test::ScopedEnv;
using fiscal::test::TempDir;
using ornik_emu::Bytes;
using quillsrv_test::QuillsrvProcess;
using quillsrv_test::WaitUntil;

constexpr int kCom = 24;
using quillsrv_test::kAnswer;
using quillsrv_test::kCommand;

// Somebody accepts connections on 127.0.0.1:port.
bool Listened(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A TCP port nobody listens on right now.
std::uint16_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    std::abort();
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

class QuillsrvTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ipc_test::UseOwnIpcPrefix();
    ASSERT_NO_THROW(quillsrv_test::MakeCertificates(dir_.Path()));
    emulator_.SetAnswer(kCommand, kAnswer);
    emulator_.Start();
    port_ = FreeLoopbackPort();
    const std::string d = dir_.String();
    const std::string socket = d + "/quillsrv.sock";
    server_ = std::make_unique<QuillsrvProcess>(
        std::vector<std::string>{"--socket", socket, "--listen",
                                 "127.0.0.1:" + std::to_string(port_), "--cert", d + "/server.pem",
                                 "--key", d + "/server.key", "--client-ca", d + "/ca.pem"},
        dir_.Path());
    ASSERT_TRUE(WaitUntil([&] {
      return (std::filesystem::exists(socket) && Listened(port_)) || !server_->Running();
    }));
    ASSERT_TRUE(server_->Running()) << server_->Stderr();
  }
  void TearDown() override {
    if (HasFailure() && server_)
      std::fprintf(stderr, "quillsrv said: %s\n", server_->Stderr().c_str());
    server_.reset();
    emulator_.Stop();
    ipc_test::RemoveOwnIpcFiles();
  }

  TQuillsrvEndpoint Endpoint(const std::string& client, const std::string& authority) const {
    TQuillsrvEndpoint e;
    e.Kind = TQuillsrvEndpoint::TKind::Tls;
    e.Host = "localhost";  // the name the server's certificate must carry
    e.Port = port_;
    if (!client.empty()) {
      e.CertificateFile = (dir_.Path() / (client + ".pem")).string();
      e.KeyFile = (dir_.Path() / (client + ".key")).string();
    }
    e.AuthorityFile = (dir_.Path() / (authority + ".pem")).string();
    return e;
  }

  // Connects and makes one call: the code of the EErrorDrv raised on the way,
  // 0 when none was.
  static std::int32_t ConnectAndCall(const TQuillsrvEndpoint& endpoint) {
    try {
      auto object = ConnectQuillsrv(endpoint);
      QueryKv<IKvLocalServer>(object)->LSVersion();
      return 0;
    } catch (const EErrorDrv& e) {
      return e.Code();
    }
  }

  TempDir dir_{"quillsrv-tls"};
  ScopedEnv registry_{"FISCAL_REGISTRY_DIR", (dir_.Path() / "registry").string()};
  ScopedEnv state_{"XDG_STATE_HOME", (dir_.Path() / "state").string()};
  ornik_emu::OrnikServer emulator_;
  ScopedEnv com_{"FISCAL_COM" + std::to_string(kCom), emulator_.SlavePath()};
  std::uint16_t port_ = 0;
  std::unique_ptr<QuillsrvProcess> server_;
};

TEST_F(QuillsrvTlsTest, TrustedClientExchangesUnderItsCertificateName) {
  auto object = ConnectQuillsrv(Endpoint("client", "ca"));
  auto local = QueryKv<IKvLocalServer>(object);
  EXPECT_EQ(fiscal::WideToUtf8(local->LSVersion()), FISCAL_VERSION_TEXT);
  // The name the client gives is kept beside the one its certificate proves.
  local->SetLSRemoteMachineName(u"KASSA-1");
  EXPECT_EQ(local->LSRemoteMachineName(), u"client-one (KASSA-1)");

  auto port = QueryKv<IKvPortConnect>(object);
  port->SetPCProtocol(kKvProtocolOrnik2);
  port->SetPCBaudRate(18);
  port->SetPCCommNumber(kCom);
  port->SetPCConnected(true);
  ASSERT_EQ(QueryKv<IKvError>(object)->ERResult(), 0);
  std::vector<std::uint8_t> answer;
  object->SERun(kCommand, answer, true, 0, {}, {});
  EXPECT_EQ(QueryKv<IKvError>(object)->ERResult(), 0);
  EXPECT_EQ(answer, kAnswer);
  ASSERT_FALSE(emulator_.Commands().empty());
  EXPECT_EQ(emulator_.Commands().back(), kCommand);
}

struct Refusal {
  const char* name;
  const char* client;     // certificate and key; "" for none
  const char* authority;  // what the client trusts
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class QuillsrvTlsRefusalTest : public QuillsrvTlsTest,
                               public ::testing::WithParamInterface<Refusal> {};

TEST_P(QuillsrvTlsRefusalTest, IsMinusThirteenAndTheServerServesOn) {
  const Refusal& r = GetParam();
  EXPECT_EQ(ConnectAndCall(Endpoint(r.client, r.authority)), -13);
  EXPECT_EQ(ConnectAndCall(Endpoint("client", "ca")), 0);
  EXPECT_TRUE(server_->Running());
}

const Refusal kRefusals[] = {
    {"NoCertificate", "", "ca"},
    {"UntrustedCertificate", "rogue", "ca"},
    // The client itself refuses a server its authority did not sign.
    {"ServerNotTrustedByClient", "client", "rogue-ca"},
};

INSTANTIATE_TEST_SUITE_P(Clients, QuillsrvTlsRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quillon
