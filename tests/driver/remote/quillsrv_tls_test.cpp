// The equipment server over TCP: TLS both ways, the client named by its
// certificate. The test makes its own authorities and certificates with the
// openssl command line.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "driver/common/driver_errors.h"
#include "driver/remote/quillsrv_link.h"
#include "driver/remote/quillsrv_support.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/support/quillsrv_certificates.h"
#include "tests/support/quillsrv_test_util.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using quillsrv_test::LinkErrorCode;

class QuillsrvTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ipc_test::UseOwnIpcPrefix();
    ASSERT_NO_THROW(quillsrv_test::MakeCertificates(dir_.Path()));

    TQuillsrvServerConfig config;
    config.TcpAddress = "127.0.0.1:0";
    config.CertificateFile = File("server.pem");
    config.KeyFile = File("server.key");
    config.ClientAuthorityFile = File("ca.pem");
    config.ObjectOptions.LogFileName = File("log.txt");
    config.ObjectOptions.Thread.IpcPorts = std::make_shared<test::FreePorts>();
    server_ = std::make_unique<TQuillsrvServer>(std::move(config));
    runThread_ = std::thread([this] { server_->Run(); });
    port_ = server_->WaitTcpPort();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    server_->Stop();
    runThread_.join();
    ipc_test::RemoveOwnIpcFiles();
  }

  std::string File(const std::string& name) const { return (dir_.Path() / name).string(); }

  TQuillsrvEndpoint Endpoint(const std::string& client, const std::string& authority) const {
    TQuillsrvEndpoint endpoint;
    endpoint.Kind = TQuillsrvEndpoint::TKind::Tls;
    endpoint.Host = "localhost";
    endpoint.Port = port_;
    if (!client.empty()) {
      endpoint.CertificateFile = File(client + ".pem");
      endpoint.KeyFile = File(client + ".key");
    }
    endpoint.AuthorityFile = File(authority + ".pem");
    return endpoint;
  }

  fiscal::test::TempDir dir_{"quillsrv-tls"};
  std::unique_ptr<TQuillsrvServer> server_;
  std::thread runThread_;
  std::uint16_t port_ = 0;
};

TEST_F(QuillsrvTlsTest, ClientIsNamedByItsCertificate) {
  auto executive = ConnectQuillsrv(Endpoint("client", "ca"));
  auto local = QueryKv<IKvLocalServer>(executive);
  EXPECT_EQ(server_->ObjectCount(), 1);
  EXPECT_EQ(local->LSRemoteMachineName(), u"client-one");
  local->SetLSRemoteMachineName(u"CLIENT-ONE");
  EXPECT_EQ(local->LSRemoteMachineName(), u"client-one");
  local->SetLSRemoteMachineName(u"front\r\n");
  EXPECT_EQ(local->LSRemoteMachineName(), u"client-one (front)");
  EXPECT_EQ(local->LSVersion(), fiscal::AsciiToWide(FISCAL_VERSION_TEXT));
}

// A TCP connection to the server from loopback address 127.0.0.`from` that
// never starts its handshake.
int SilentConnection(std::uint16_t port, int from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  source.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + static_cast<std::uint32_t>(from));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "cannot connect";
  }
  return fd;
}

// How many of `fds` the server closes at once: they read the end of the
// stream within a second, long before the handshake limit would end them.
int ClosedAtOnce(const std::vector<int>& fds) {
  std::vector<pollfd> polled;
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});
  int closed = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < end) {
    if (::poll(polled.data(), polled.size(), 50) <= 0) continue;
    for (auto& p : polled) {
      char byte = 0;
      if (p.revents == 0 || p.fd < 0) continue;
      if (::read(p.fd, &byte, 1) == 0) ++closed;
      p.fd = -1;  // no longer polled
    }
  }
  return closed;
}

TEST_F(QuillsrvTlsTest, StrangersFromOneAddressTakeOnlyTheirShareOfHandshakes) {
  std::vector<int> silent;
  for (int i = 0; i < kQuillsrvMaxHandshakes; ++i) silent.push_back(SilentConnection(port_, 2));
  EXPECT_EQ(ClosedAtOnce(silent), kQuillsrvMaxHandshakes - kQuillsrvMaxHandshakesPerAddress);
  // Meanwhile a client with a certificate, from another address, is served.
  auto good = ConnectQuillsrv(Endpoint("client", "ca"));
  EXPECT_EQ(QueryKv<IKvLocalServer>(good)->LSRemoteMachineName(), u"client-one");
  for (int fd : silent) ::close(fd);
}

TEST_F(QuillsrvTlsTest, StrangersThatNeverShakeHandsCannotTieUpTheServer) {
  // From many addresses, each within its share, they fill the total.
  std::vector<int> silent;
  for (int i = 0; i < kQuillsrvMaxHandshakes; ++i) {
    silent.push_back(SilentConnection(port_, 2 + i / kQuillsrvMaxHandshakesPerAddress));
  }
  // One more is closed at once.
  const int extra = SilentConnection(port_, 200);
  EXPECT_EQ(ClosedAtOnce({extra}), 1);
  ::close(extra);
  // Once they go, clients with a certificate are served again.
  for (int fd : silent) ::close(fd);
  std::shared_ptr<IKvExecutive> good;
  ASSERT_TRUE(quillsrv_test::WaitUntil([&] {
    try {
      good = ConnectQuillsrv(Endpoint("client", "ca"));
      return true;
    } catch (const EErrorDrv&) {
      return false;
    }
  }));
  EXPECT_EQ(QueryKv<IKvLocalServer>(good)->LSRemoteMachineName(), u"client-one");
}

struct RefusedCase {
  const char* name;
  const char* client;     // certificate and key; "" none
  const char* authority;  // what the client trusts
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class QuillsrvTlsRefusedTest : public QuillsrvTlsTest,
                               public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(QuillsrvTlsRefusedTest, NoObjectForAClientThatFailsTheChecks) {
  const RefusedCase& c = GetParam();
  const std::int32_t code = LinkErrorCode([&] {
    auto executive = ConnectQuillsrv(Endpoint(c.client, c.authority));
    QueryKv<IKvLocalServer>(executive)->LSVersion();
  });
  EXPECT_EQ(code, -13);
  // A client that refuses the server may do so after the server has taken
  // the connection: its object goes with the connection.
  EXPECT_TRUE(quillsrv_test::WaitUntil([&] { return server_->ObjectCount() == 0; },
                                       std::chrono::seconds(10)))
      << server_->ObjectCount();
  // The server goes on serving good clients.
  auto good = ConnectQuillsrv(Endpoint("client", "ca"));
  EXPECT_EQ(QueryKv<IKvLocalServer>(good)->LSRemoteMachineName(), u"client-one");
}

const RefusedCase kRefused[] = {
    {"NoCertificate", "", "ca"},
    {"CertificateOfAnotherAuthority", "rogue", "ca"},
    {"ServerNotTrusted", "client", "rogue-ca"},
};
INSTANTIATE_TEST_SUITE_P(Clients, QuillsrvTlsRefusedTest, ::testing::ValuesIn(kRefused),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(QuillsrvServerConfigTest, UnusableConfigurationsAreRefusedAtOnce) {
  fiscal::test::TempDir dir("quillsrv-config");
  const std::string garbage = (dir.Path() / "garbage.pem").string();
  std::ofstream(garbage) << "not a certificate\n";
  const std::string missing = (dir.Path() / "missing.pem").string();
  struct Case {
    const char* name;
    TQuillsrvServerConfig config;
  };
  // clang-format off
  const Case cases[] = {
      {"nothing to listen on", {}},
      {"tcp without files", {.TcpAddress = "127.0.0.1:0"}},
      {"missing file",
       {.TcpAddress = "127.0.0.1:0", .CertificateFile = missing, .KeyFile = missing,
        .ClientAuthorityFile = missing}},
      {"not pem",
       {.TcpAddress = "127.0.0.1:0", .CertificateFile = garbage, .KeyFile = garbage,
        .ClientAuthorityFile = garbage}},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_THROW(TQuillsrvServer{c.config}, fiscal::Exception) << c.name;
  }
}

}  // namespace
}  // namespace quillon
