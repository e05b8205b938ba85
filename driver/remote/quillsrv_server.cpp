// The equipment server: listens on its Unix socket (and on TCP with TLS when
// configured) and gives every connection a new server object.
//
// Threads. Run's thread only accepts: it polls the listening sockets and hands
// each accepted socket to a thread of its own. The connection's thread runs
// its own kj event loop: the TLS handshake (TCP), the connection's server
// object, which it makes, calls directly for every RPC call (one after the
// other, as they arrive) and frees when the connection ends or the server
// stops. A long exchange blocks only its own connection's thread, so it never
// holds up the other clients.

#include <arpa/inet.h>
#include <capnp/rpc-twoparty.h>
#include <fcntl.h>
#include <kj/async-io.h>
#include <kj/compat/tls.h>
#include <kj/io.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "driver/common/qel_utils.h"
#include "driver/remote/quillsrv.capnp.h"
#include "driver/remote/quillsrv_link.h"
#include "driver/remote/quillsrv_support.h"
#include "platform/sysutils/exceptions.h"

namespace quillon {
namespace {

[[noreturn]] void Fail(const std::string& reason) {
  throw fiscal::Exception(fiscal::Utf8ToWide("quillsrv: " + reason));
}

[[noreturn]] void FailErrno(const std::string& what) {
  const int error = errno;
  throw fiscal::Exception(fiscal::Utf8ToWide("quillsrv: " + what + ": ") +
                          fiscal::SysErrorMessage(error));
}

// ---------------------------------------------------------------------------
// The capability of one server object.

kj::StringPtr AsKj(const std::string& s) { return kj::StringPtr(s.c_str(), s.size()); }
WideString FromKj(capnp::Text::Reader text) {
  return fiscal::Utf8ToWide(std::string_view(text.cStr(), text.size()));
}

template <class Results>
void SetValue(Results results, const WideString& value) {
  const std::string utf8 = fiscal::WideToUtf8(value);
  results.setValue(AsKj(utf8));
}
template <class Results, class T>
requires std::is_arithmetic_v<T>
void SetValue(Results results, T value) { results.setValue(value); }

// When a connection last had a call, on its own thread.
struct TActivity {
  std::chrono::steady_clock::time_point Last = std::chrono::steady_clock::now();
  void Stamp() { Last = std::chrono::steady_clock::now(); }
};

// Ends (with a failure) when the connection has had no call for `limit`. A
// call runs on the connection's thread, so this cannot look while one is
// under way, and the call stamps its end before it can look again.
kj::Promise<void> WatchIdle(kj::Timer& timer, std::shared_ptr<TActivity> activity,
                            std::chrono::milliseconds limit) {
  const auto step = std::max(limit / 4, std::chrono::milliseconds(1));
  return timer.afterDelay(step.count() * kj::MILLISECONDS)
      .then([&timer, activity = kj::mv(activity), limit]() mutable -> kj::Promise<void> {
        if (std::chrono::steady_clock::now() - activity->Last >= limit) {
          return KJ_EXCEPTION(FAILED, "the client stopped answering; its object is freed");
        }
        return WatchIdle(timer, kj::mv(activity), limit);
      });
}

// kj and capnp bases have no virtual destructors: their objects are freed
// through kj::Own, which knows the real type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TQuillsrvCapability final : public rpc::Quillsrv::Server {
 public:
  // `object` is null when it could not be made: then every call fails.
  // `activity` is stamped at the start and the end of every call.
  TQuillsrvCapability(std::shared_ptr<TQuillsrv45> object, WideString transportName,
                      std::shared_ptr<TActivity> activity)
      : object_(std::move(object)),
        transportName_(std::move(transportName)),
        activity_(std::move(activity)) {}

  kj::Promise<void> ping(PingContext context) override {
    activity_->Stamp();
    context.getResults().setLimitMs(LimitMs());
    return kj::READY_NOW;
  }

// Every member of quillsrv_members.h but SERun, from its row.
#define QUILLSRV_SERVE(Intf, Name, Kind, Type) QUILLSRV_SERVE_##Kind(Intf, Name, Type)
#define QUILLSRV_SERVE_ReadOnly(Intf, Name, Type)                                               \
  kj::Promise<void> get##Name(Get##Name##Context context) override {                            \
    return Invoke(                                                                              \
        [&](TQuillsrv45& o) { SetValue(context.getResults(), static_cast<Intf&>(o).Name()); }); \
  }
#define QUILLSRV_SERVE_Outcome QUILLSRV_SERVE_ReadOnly
#define QUILLSRV_SERVE_Property(Intf, Name, Type)                                            \
  QUILLSRV_SERVE_ReadOnly(Intf, Name, Type) kj::Promise<void> set##Name(                     \
      Set##Name##Context context) override {                                                 \
    const Type value =                                                                       \
        Incoming<TQuillsrvMember::Name>(FromWire<Type>(context.getParams().getValue()));     \
    return Mutate(context, [&](TQuillsrv45& o) { static_cast<Intf&>(o).Set##Name(value); }); \
  }
#define QUILLSRV_SERVE_Action(Intf, Name, Type)                                   \
  kj::Promise<void> call##Name(Call##Name##Context context) override {            \
    return Mutate(context, [](TQuillsrv45& o) { static_cast<Intf&>(o).Name(); }); \
  }
#define QUILLSRV_SERVE_Custom(Intf, Name, Type)
  QUILLSRV_MEMBERS(QUILLSRV_SERVE)
#undef QUILLSRV_SERVE_Custom
#undef QUILLSRV_SERVE_Action
#undef QUILLSRV_SERVE_Property
#undef QUILLSRV_SERVE_Outcome
#undef QUILLSRV_SERVE_ReadOnly
#undef QUILLSRV_SERVE

  kj::Promise<void> callSERun(CallSERunContext context) override {
    const auto params = context.getParams();
    const auto commandBytes = params.getCommand();
    const std::vector<TTechSecretRange> commandSecrets = SecretsOf(params.getCommandSecrets());
    const std::vector<TTechSecretRange> answerSecrets = SecretsOf(params.getAnswerSecrets());
    return Mutate(context, [&](TQuillsrv45& o) {
      std::vector<std::uint8_t> answer;
      static_cast<IKvExecutive&>(o).SERun(
          std::span<const std::uint8_t>(commandBytes.begin(), commandBytes.size()), answer,
          params.getWaitResponse(), params.getIntProtocol(), commandSecrets, answerSecrets);
      context.getResults().setAnswer(kj::arrayPtr(answer.data(), answer.size()));
    });
  }

 private:
  static std::vector<TTechSecretRange> SecretsOf(capnp::List<rpc::SecretRange>::Reader ranges) {
    std::vector<TTechSecretRange> out;
    out.reserve(ranges.size());
    for (const auto range : ranges) out.push_back({range.getOffset(), range.getCount()});
    return out;
  }

  template <class T, class Wire>
  static T FromWire(Wire value) {
    if constexpr (std::is_same_v<T, WideString>) {
      return FromKj(value);
    } else {
      return value;
    }
  }

  // What the object is told of a value a client gives: no line breaks in a
  // text, and the client's own name for its computer beside the name its
  // transport gives.
  template <TQuillsrvMember Member, class T>
  T Incoming(T value) const {
    if constexpr (std::is_same_v<T, WideString>) {
      if constexpr (Member == TQuillsrvMember::LSRemoteMachineName) {
        return ComposeRemoteMachineName(transportName_, value);
      } else {
        return RemoveLineBreaks(std::move(value));
      }
    } else {
      return value;
    }
  }

  // Runs `call` on the object, here and now: this is the connection's own
  // thread, and its calls come one after the other.
  template <class F>
  kj::Promise<void> Invoke(F&& call) {
    if (!object_) return KJ_EXCEPTION(FAILED, "the server object could not be made");
    activity_->Stamp();
    KJ_DEFER(activity_->Stamp());
    try {
      call(*object_);
    } catch (const std::exception& e) {
      return KJ_EXCEPTION(FAILED, "server object member failed", e.what());
    } catch (...) {
      return KJ_EXCEPTION(FAILED, "server object member failed");
    }
    return kj::READY_NOW;
  }

  // Invoke for a member that may change the outcome: the reply also carries
  // ERResult and ERDescription as they are after it.
  template <class Context, class F>
  kj::Promise<void> Mutate(Context& context, F&& call) {
    return Invoke([&](TQuillsrv45& o) {
      call(o);
      auto results = context.getResults();
      results.setResult(static_cast<IKvError&>(o).ERResult());
      const std::string description = fiscal::WideToUtf8(static_cast<IKvError&>(o).ERDescription());
      results.setDescription(AsKj(description));
      results.setLimitMs(LimitMs());
    });
  }

  // The longest a member of the object may now take, as the wire carries it.
  std::uint32_t LimitMs() const {
    const auto ms = object_ ? object_->CallLimit().count() : 0;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 0, UINT32_MAX));
  }

  const std::shared_ptr<TQuillsrv45> object_;
  const WideString transportName_;
  const std::shared_ptr<TActivity> activity_;
};
#pragma GCC diagnostic pop

// One connection's stream and RPC system, whose bootstrap is the
// connection's server object.
struct TServerConnection {
  TServerConnection(kj::Own<kj::AsyncIoStream> s, capnp::Capability::Client bootstrap)
      : stream(kj::mv(s)),
        network(*stream, capnp::rpc::twoparty::Side::SERVER),
        rpcSystem(capnp::makeRpcServer(network, kj::mv(bootstrap))) {}

  kj::Own<kj::AsyncIoStream> stream;
  capnp::TwoPartyVatNetwork network;
  capnp::RpcSystem<capnp::rpc::twoparty::VatId> rpcSystem;
};

// ---------------------------------------------------------------------------
// Listening sockets.

// True when a server answers on the socket file.
bool SocketAnswers(const sockaddr_un& address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answers;
}

struct TUnixListener {
  int Fd = -1;
  ino_t Inode = 0;
};

TUnixListener ListenUnix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) Fail("socket path too long: " + path);
  path.copy(address.sun_path, path.size());

  // Another user's folder (or a link to one) could hand the socket to him.
  try {
    MakePrivateFolder(SocketFolder(path));
  } catch (const fiscal::Exception& e) {
    Fail(fiscal::WideToUtf8(e.Message()));
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) Fail(path + " exists and is not a socket");
    if (SocketAnswers(address)) Fail("another server listens on " + path);
    ::unlink(path.c_str());  // left behind by a server that has ended
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) FailErrno("socket");
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    FailErrno("cannot bind " + path);
  }
  // Only this user may connect; nobody can before listen.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = error;
    FailErrno("cannot listen on " + path);
  }
  TUnixListener listener{fd, 0};
  if (::stat(path.c_str(), &st) == 0) listener.Inode = st.st_ino;
  return listener;
}

// Removes the socket file at Run's end unless another server has replaced it.
void RemoveOwnSocket(const std::string& path, ino_t inode) {
  struct stat st {};
  if (inode != 0 && ::lstat(path.c_str(), &st) == 0 && st.st_ino == inode) ::unlink(path.c_str());
}

struct TTcpListener {
  int Fd = -1;
  std::uint16_t Port = 0;
};

// Listens on "host:port", "[v6 address]:port", "host" or "[v6 address]" (the
// default port); the host "*" (or none) is every address of this computer.
TTcpListener ListenTcp(const std::string& text) {
  std::string host = text;
  std::string port = std::to_string(kQuillsrvDefaultPort);
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) Fail("bad listening address " + text);
    const std::string rest = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!rest.empty()) {
      if (rest.front() != ':') Fail("bad listening address " + text);
      port = rest.substr(1);
    }
  } else if (const auto colon = host.rfind(':');
             colon != std::string::npos && host.find(':') == colon) {
    port = host.substr(colon + 1);
    host.resize(colon);
  }
  const bool digits = !port.empty() && port.size() <= 5 &&
                      port.find_first_not_of("0123456789") == std::string::npos &&
                      std::stoul(port) <= 65535;
  if (!digits) Fail("bad port in listening address " + text);
  const bool wildcard = host.empty() || host == "*";

  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(wildcard ? nullptr : host.c_str(), port.c_str(), &hints, &found);
      rc != 0) {
    Fail("cannot resolve " + text + ": " + ::gai_strerror(rc));
  }
  std::vector<const addrinfo*> candidates;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) candidates.push_back(a);
  // Every address: the IPv6 one, which takes IPv4 clients too, first.
  if (wildcard) {
    std::stable_partition(candidates.begin(), candidates.end(),
                          [](const addrinfo* a) { return a->ai_family == AF_INET6; });
  }
  int error = EADDRNOTAVAIL;
  TTcpListener listener;
  for (const addrinfo* a : candidates) {
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    const int on = 1;
    const int off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (wildcard && a->ai_family == AF_INET6)
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      error = errno;
      ::close(fd);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    listener.Fd = fd;
    listener.Port =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                          : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    break;
  }
  ::freeaddrinfo(found);
  if (listener.Fd < 0) {
    errno = error;
    FailErrno("cannot listen on " + text);
  }
  return listener;
}

// An accepted connection's peer.
struct TPeer {
  bool Tls = false;
  sockaddr_storage Address{};
  socklen_t Length = 0;
};

// A connection after its handshake: the stream and the client's name as its
// transport gives it.
struct TAccepted {
  kj::Own<kj::AsyncIoStream> Stream;
  WideString TransportName;
};

// The peer's address without its port, the same for IPv4 and IPv4 mapped
// into IPv6.
std::string AddressOf(const TPeer& peer) {
  char text[INET6_ADDRSTRLEN] = "";
  if (peer.Address.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(peer.Address);
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  } else if (peer.Address.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(peer.Address);
    if (IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
      ::inet_ntop(AF_INET, &a.sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    }
  }
  return text;
}

// TLS handshakes under way, in all and by the peer's address.
class THandshakes {
 public:
  // False (and nothing counted) when there are too many already.
  bool Begin(const std::string& address) {
    std::lock_guard lock(mutex_);
    int& fromThere = byAddress_[address];
    if (total_ >= kQuillsrvMaxHandshakes || fromThere >= kQuillsrvMaxHandshakesPerAddress) {
      if (fromThere == 0) byAddress_.erase(address);
      return false;
    }
    ++total_;
    ++fromThere;
    return true;
  }
  void End(const std::string& address) {
    std::lock_guard lock(mutex_);
    --total_;
    if (--byAddress_[address] <= 0) byAddress_.erase(address);
  }

 private:
  std::mutex mutex_;
  int total_ = 0;
  std::map<std::string, int> byAddress_;
};

}  // namespace

// ---------------------------------------------------------------------------

struct TQuillsrvServer::Impl {
  explicit Impl(TQuillsrvServerConfig c) : config(std::move(c)) {
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) FailErrno("eventfd");
  }
  ~Impl() { ::close(wakeFd); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // One connection's thread. `stop` and `ended` are guarded by `mutex`; the
  // list itself is changed by Run's thread only.
  struct TConnection {
    std::thread thread;
    kj::Own<kj::CrossThreadPromiseFulfiller<void>> stop;  // while it serves
    bool ended = false;
  };

  TQuillsrvServerConfig config;
  // TLS material, read once; every connection's TLS context refers to it.
  std::unique_ptr<kj::TlsKeypair> keypair;
  std::unique_ptr<kj::TlsCertificate> clientAuthority;

  std::atomic<int> objectCount{0};
  // TCP connections whose TLS handshake is not done yet.
  THandshakes handshakes;
  std::atomic<int> objectsMade{0};
  // Wakes Run's poll: Stop, and a connection that has ended.
  int wakeFd = -1;

  mutable std::mutex mutex;
  std::condition_variable stateChanged;
  bool listening = false;
  bool runEnded = false;
  bool stopRequested = false;
  bool closing = false;  // Run is ending: no connection starts to serve
  std::uint16_t tcpPort = 0;
  std::list<TConnection> connections;

  void Run();
  void SetEnded() {
    std::lock_guard lock(mutex);
    runEnded = true;
    stateChanged.notify_all();
  }
  void Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
  }

  static void Report(const char* what, const char* reason) {
    std::fprintf(stderr, "quillsrv: %s: %s\n", what, reason);
  }

  // Accepts what waits on `listenFd`; false when out of descriptors or
  // memory (Run then pauses accepting a little).
  bool AcceptAll(int listenFd, bool withTls) {
    for (;;) {
      TPeer peer;
      peer.Tls = withTls;
      peer.Length = sizeof peer.Address;
      const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer.Address), &peer.Length,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
        Report("cannot accept a connection", std::strerror(errno));
        return false;
      }
      if (!withTls && !SameUser(fd)) {
        ::close(fd);
        continue;
      }
      if (withTls) {
        if (!handshakes.Begin(AddressOf(peer))) {
          ::close(fd);
          continue;
        }
        // Calls are small and each waits for its answer.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      }
      StartConnection(fd, peer);
    }
  }

  // A local peer of this server's own user; the socket's mode should keep
  // out every other, and this holds when it does not (a socket handed over,
  // a mode changed).
  static bool SameUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
      Report("refused a local connection", "its user cannot be told");
      return false;
    }
    if (peer.uid == ::geteuid()) return true;
    Report("refused a local connection",
           ("it comes from user " + std::to_string(peer.uid)).c_str());
    return false;
  }

  void StartConnection(int fd, const TPeer& peer) {
    std::lock_guard lock(mutex);
    auto& connection = connections.emplace_back();
    try {
      connection.thread =
          std::thread([this, &connection, fd, peer] { ServeConnection(connection, fd, peer); });
    } catch (const std::exception& e) {
      Report("cannot start a connection's thread", e.what());
      connections.pop_back();
      if (peer.Tls) handshakes.End(AddressOf(peer));
      ::close(fd);
    }
  }

  // Joins the threads of connections that have ended (Run's thread).
  void JoinEnded() {
    std::list<TConnection> ended;
    {
      std::lock_guard lock(mutex);
      for (auto it = connections.begin(); it != connections.end();) {
        const auto next = std::next(it);
        if (it->ended) ended.splice(ended.end(), connections, it);
        it = next;
      }
    }
    for (auto& c : ended) c.thread.join();
  }

  // Ends every connection and joins its thread (Run's thread, at its end).
  // A connection in a call finishes it first.
  void EndConnections() {
    {
      std::lock_guard lock(mutex);
      closing = true;
      for (auto& c : connections) {
        if (c.stop) c.stop->fulfill();
        c.stop = nullptr;
      }
    }
    for (auto& c : connections) c.thread.join();
    connections.clear();
  }

  std::shared_ptr<TQuillsrv45> MakeObject(const WideString& transportName) const {
    TQuillsrv45::Options options = config.ObjectOptions;
    options.Remote = true;
    options.Version = fiscal::AsciiToWide(FISCAL_VERSION_TEXT);
    try {
      auto object = TQuillsrv45::Create(std::move(options));
      // Until the client says who it is, the transport's name stands for it.
      static_cast<IKvLocalServer&>(*object).SetLSRemoteMachineName(transportName);
      return object;
    } catch (const std::exception& e) {
      Report("cannot make the server object", e.what());
      return nullptr;
    }
  }

  kj::TlsContext::Options TlsOptions(kj::AsyncIoContext& io) const {
    kj::TlsContext::Options options;
    options.useSystemTrustStore = false;
    options.verifyClients = true;
    options.trustedCertificates = kj::arrayPtr(clientAuthority.get(), 1);
    options.defaultKeypair = *keypair;
    options.timer = io.provider->getTimer();
    options.acceptTimeout = kQuillsrvHandshakeTimeout.count() * kj::SECONDS;
    return options;
  }

  // The connection's stream after its handshake, named by its transport.
  kj::Promise<TAccepted> Accept(kj::AsyncIoContext& io, std::optional<kj::TlsContext>& tls,
                                kj::Own<kj::AsyncIoStream> stream, const TPeer& peer) const {
    if (!peer.Tls) return TAccepted{kj::mv(stream), fiscal::AnsiToWide(GetComputerNameStr())};
    tls.emplace(TlsOptions(io));
    auto address = io.provider->getNetwork().getSockaddr(&peer.Address, peer.Length);
    return tls
        ->wrapServer(kj::AuthenticatedStream{kj::mv(stream),
                                             kj::NetworkPeerIdentity::newInstance(kj::mv(address))})
        .then([](kj::AuthenticatedStream secured) {
          auto* identity = dynamic_cast<kj::TlsPeerIdentity*>(secured.peerIdentity.get());
          // The handshake refuses clients without a trusted certificate; this
          // is only the second look.
          if (identity == nullptr || !identity->hasCertificate()) {
            kj::throwFatalException(KJ_EXCEPTION(DISCONNECTED, "client without a certificate"));
          }
          const kj::String commonName = identity->getCommonName();
          return TAccepted{kj::mv(secured.stream),
                           RemoveLineBreaks(fiscal::Utf8ToWide(
                               std::string_view(commonName.cStr(), commonName.size())))};
        });
  }

  // Counts the handshake of `peer` as done (once).
  void EndHandshake(const TPeer& peer, bool& handshaking) {
    if (handshaking) handshakes.End(AddressOf(peer));
    handshaking = false;
  }

  // Serves one connection on its own event loop until it ends, falls silent
  // or the server stops; `object` and `counted` tell what it made.
  void Session(TConnection& self, kj::AutoCloseFd fd, const TPeer& peer,
               std::shared_ptr<TQuillsrv45>& object, bool& counted, bool& handshaking) {
    kj::AsyncIoContext io = kj::setupAsyncIo();
    auto stop = kj::newPromiseAndCrossThreadFulfiller<void>();
    {
      std::lock_guard lock(mutex);
      if (closing) return;
      self.stop = kj::mv(stop.fulfiller);
    }
    KJ_DEFER({
      std::lock_guard lock(mutex);
      self.stop = nullptr;
    });
    auto stream = io.lowLevelProvider->wrapSocketFd(
        fd.release(), kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP |
                          kj::LowLevelAsyncIoProvider::ALREADY_CLOEXEC |
                          kj::LowLevelAsyncIoProvider::ALREADY_NONBLOCK);
    std::optional<kj::TlsContext> tls;
    kj::Own<TServerConnection> connection;  // goes before the TLS context
    auto session = Accept(io, tls, kj::mv(stream), peer).then([&](TAccepted accepted) {
      EndHandshake(peer, handshaking);
      objectCount.fetch_add(1);
      objectsMade.fetch_add(1);
      counted = true;
      object = MakeObject(accepted.TransportName);
      auto activity = std::make_shared<TActivity>();
      rpc::Quillsrv::Client bootstrap =
          kj::heap<TQuillsrvCapability>(object, kj::mv(accepted.TransportName), activity);
      connection = kj::heap<TServerConnection>(kj::mv(accepted.Stream), kj::mv(bootstrap));
      return connection->network.onDisconnect().exclusiveJoin(
          WatchIdle(io.provider->getTimer(), kj::mv(activity), config.IdleLimit));
    });
    session.exclusiveJoin(kj::mv(stop.promise)).wait(io.waitScope);
  }

  void ServeConnection(TConnection& self, int fd, const TPeer& peer) noexcept {
    std::shared_ptr<TQuillsrv45> object;
    bool counted = false;
    bool handshaking = peer.Tls;
    kj::AutoCloseFd owned(fd);
    try {
      Session(self, kj::mv(owned), peer, object, counted, handshaking);
    } catch (const kj::Exception& e) {
      // A client that goes away is no failure.
      if (e.getType() != kj::Exception::Type::DISCONNECTED) {
        Report("connection failed", e.getDescription().cStr());
      }
    } catch (const std::exception& e) {
      Report("connection failed", e.what());
    } catch (...) {
      Report("connection failed", "unknown exception");
    }
    // The event loop and everything of the connection are gone: the object
    // goes last, here on the thread that made it, so its port is closed and
    // its exchange thread ended before anybody hears that it is gone.
    try {
      object.reset();
    } catch (const std::exception& e) {
      Report("freeing a server object failed", e.what());
    }
    EndHandshake(peer, handshaking);
    if (counted) objectCount.fetch_sub(1);
    {
      std::lock_guard lock(mutex);
      self.ended = true;
    }
    Wake();
  }
};

TQuillsrvServer::TQuillsrvServer(TQuillsrvServerConfig config)
    : impl_(std::make_unique<Impl>(std::move(config))) {
  const auto& c = impl_->config;
  if (c.SocketPath.empty() && c.ListenFd < 0 && c.TcpAddress.empty()) {
    Fail("nothing to listen on (no socket path, listening descriptor or TCP address)");
  }
  if (!c.TcpAddress.empty()) {
    if (c.CertificateFile.empty() || c.KeyFile.empty() || c.ClientAuthorityFile.empty()) {
      Fail("TCP needs the server's certificate, its key and the clients' authority");
    }
    const std::string certificate = ReadPemFile(c.CertificateFile);
    const std::string key = ReadPemFile(c.KeyFile);
    const std::string authority = ReadPemFile(c.ClientAuthorityFile);
    KJ_IF_MAYBE (e, kj::runCatchingExceptions([&] {
                   impl_->keypair.reset(new kj::TlsKeypair{kj::TlsPrivateKey(AsKj(key)),
                                                           kj::TlsCertificate(AsKj(certificate))});
                   impl_->clientAuthority = std::make_unique<kj::TlsCertificate>(AsKj(authority));
                 })) {
      Fail("unusable TLS files: " + std::string(e->getDescription().cStr()));
    }
  }
}

TQuillsrvServer::~TQuillsrvServer() = default;

void TQuillsrvServer::Run() {
  try {
    impl_->Run();
  } catch (...) {
    impl_->SetEnded();
    throw;
  }
  impl_->SetEnded();
}

void TQuillsrvServer::Impl::Run() {
  {
    std::lock_guard lock(mutex);
    if (stopRequested) return;
    closing = false;
  }
  struct TListener {
    int Fd;
    bool Tls;
    bool Owned;
  };
  std::vector<TListener> listeners;
  std::string ownSocket;
  ino_t ownSocketInode = 0;

  // Everything Run made goes before it returns, the objects first.
  KJ_DEFER({
    for (const auto& l : listeners) {
      if (l.Owned) ::close(l.Fd);
    }
    EndConnections();
    {
      std::lock_guard lock(mutex);
      listening = false;
    }
    if (!ownSocket.empty()) RemoveOwnSocket(ownSocket, ownSocketInode);
  });

  if (!config.SocketPath.empty()) {
    const TUnixListener listener = ListenUnix(config.SocketPath);
    ownSocket = config.SocketPath;
    ownSocketInode = listener.Inode;
    listeners.push_back({listener.Fd, false, true});
  }
  if (config.ListenFd >= 0) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(config.ListenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      FailErrno("the listening descriptor");
    }
    // Plain connections only on this computer: TCP is always TLS.
    if (address.ss_family != AF_UNIX) Fail("the listening descriptor is not a Unix socket");
    const int flags = ::fcntl(config.ListenFd, F_GETFL);
    if (flags < 0 || ::fcntl(config.ListenFd, F_SETFL, flags | O_NONBLOCK) != 0) {
      FailErrno("the listening descriptor");
    }
    listeners.push_back({config.ListenFd, false, false});
  }
  if (!config.TcpAddress.empty()) {
    const TTcpListener listener = ListenTcp(config.TcpAddress);
    listeners.push_back({listener.Fd, true, true});
    std::lock_guard lock(mutex);
    tcpPort = listener.Port;
  }

  {
    std::lock_guard lock(mutex);
    listening = true;
    stateChanged.notify_all();
  }

  std::vector<pollfd> polled;
  bool pause = false;
  for (;;) {
    JoinEnded();
    {
      std::lock_guard lock(mutex);
      if (stopRequested) break;
    }
    if (config.ExitWhenIdle && objectsMade.load() > 0 && objectCount.load() == 0) break;

    // Out of descriptors and the like: only the wake-up for a little while.
    polled.clear();
    if (!pause) {
      for (const auto& l : listeners) polled.push_back({l.Fd, POLLIN, 0});
    }
    polled.push_back({wakeFd, POLLIN, 0});
    const int ready = ::poll(polled.data(), polled.size(), pause ? 100 : -1);
    pause = false;
    if (ready < 0) {
      if (errno == EINTR) continue;
      FailErrno("poll");
    }
    if (polled.back().revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto got = ::read(wakeFd, &count, sizeof count);
    }
    for (std::size_t i = 0; i + 1 < polled.size(); ++i) {
      if (polled[i].revents != 0 && !AcceptAll(listeners[i].Fd, listeners[i].Tls)) pause = true;
    }
  }
}

void TQuillsrvServer::Stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopRequested = true;
  }
  impl_->Wake();
}

void TQuillsrvServer::WaitListening() {
  std::unique_lock lock(impl_->mutex);
  impl_->stateChanged.wait(lock, [this] { return impl_->listening || impl_->runEnded; });
}

std::uint16_t TQuillsrvServer::WaitTcpPort() {
  WaitListening();
  std::lock_guard lock(impl_->mutex);
  return impl_->tcpPort;
}

int TQuillsrvServer::ObjectCount() const { return impl_->objectCount.load(); }

}  // namespace quillon
