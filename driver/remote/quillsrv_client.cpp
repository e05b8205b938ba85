// The client side of the equipment server's link: one process-wide thread
// runs the kj event loop of every connection; the proxies' members hand their
// call to it and wait for the answer.
//
// The outcome of the last operation (ERResult, ERDescription) comes back with
// every member that can change it, and the proxy answers both from there
// without a round trip: the server object belongs to this connection and only
// this proxy calls it, so nothing else changes that outcome. A driver's
// exchange (SERun, then ERResult) is one round trip.

#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>
#include <kj/compat/tls.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "driver/common/driver_errors.h"
#include "driver/remote/quillsrv.capnp.h"
#include "driver/remote/quillsrv_link.h"
#include "driver/remote/quillsrv_support.h"

namespace quillon {
namespace {

kj::StringPtr AsKj(const std::string& s) { return kj::StringPtr(s.c_str(), s.size()); }

// The link's failure, with what kj said of it.
[[noreturn]] void RaiseLinkFailure(const kj::Exception& e) {
  const kj::StringPtr text = e.getDescription();
  const WideString cause = fiscal::Utf8ToWide(std::string_view(text.cStr(), text.size()));
  throw EErrorDrv(kResultModulesNotLoaded, 0, " (" + fiscal::WideToAnsi(cause) + ")");
}
[[noreturn]] void RaiseLinkFailure(const std::exception& e) {
  throw EErrorDrv(kResultModulesNotLoaded, 0, " (" + MessageOf(e) + ")");
}
WideString FromKj(capnp::Text::Reader text) {
  return fiscal::Utf8ToWide(std::string_view(text.cStr(), text.size()));
}

// The link thread: started on first use, it serves until the process ends.
class TLinkThread {
 public:
  static TLinkThread& Get() {
    // Never freed: proxies may be released by static destructors of other
    // modules, after any destructor of ours would have run. A forked child
    // has none of its parent's threads: it starts a link thread of its own.
    static std::mutex mutex;
    static TLinkThread* link = nullptr;
    static pid_t owner = 0;
    std::lock_guard lock(mutex);
    if (link == nullptr || owner != ::getpid()) {
      link = new TLinkThread;
      owner = ::getpid();
    }
    return *link;
  }

  const kj::Executor& Executor() const { return *executor_; }
  // On the link thread only.
  kj::AsyncIoContext& Io() const { return *io_; }

 private:
  TLinkThread() {
    std::promise<void> ready;
    auto started = ready.get_future();
    std::thread([this, &ready] {
      auto io = kj::setupAsyncIo();
      io_ = &io;
      executor_ = kj::getCurrentThreadExecutor().addRef();
      ready.set_value();
      kj::NEVER_DONE.wait(io.waitScope);
    }).detach();
    started.wait();
  }

  kj::AsyncIoContext* io_ = nullptr;
  kj::Own<const kj::Executor> executor_;
};

// One connection, owned and used on the link thread only.
class TClientConnection {
 public:
  TClientConnection(kj::Timer& timer, const TQuillsrvEndpoint& endpoint)
      : timer_(timer),
        pingInterval_(endpoint.PingInterval),
        pingDeadline_(endpoint.PingDeadline),
        callMargin_(endpoint.CallMargin) {}
  ~TClientConnection() { Drop(); }
  TClientConnection(const TClientConnection&) = delete;
  TClientConnection& operator=(const TClientConnection&) = delete;

  // Takes the connected stream and asks the server object its limit: the
  // object is there.
  kj::Promise<void> Start(kj::Own<kj::AsyncIoStream> connected) {
    stream = kj::mv(connected);
    client_ = kj::heap<capnp::TwoPartyClient>(*stream);
    server_ = client_->bootstrap().castAs<rpc::Quillsrv>();
    lostWatch_ =
        client_->onDisconnect()
            .then([this] { lost->store(true); }, [this](kj::Exception&&) { lost->store(true); })
            .eagerlyEvaluate(nullptr);
    return server_->pingRequest().send().then([this](auto answer) {
      limitMs_ = answer.getLimitMs();
      pinger_ = Ping().eagerlyEvaluate(nullptr);
    });
  }

  // The server object; raises when the link is lost.
  rpc::Quillsrv::Client& Server() {
    if (lost->load() || !server_) {
      kj::throwFatalException(KJ_EXCEPTION(DISCONNECTED, "the link is lost"));
    }
    return *server_;
  }

  // `call` with its deadline: the limit the server told, for each call under
  // way, plus the margin. A call that misses it loses the link.
  template <class T>
  kj::Promise<T> Deadlined(kj::Promise<T> call) {
    ++inFlight_;
    const auto limit = std::chrono::milliseconds(limitMs_) * inFlight_ + callMargin_;
    return Bounded(kj::mv(call), limit).attach(kj::defer([this] { --inFlight_; }));
  }

  // What the last reply said of the object's limit.
  void Told(std::uint32_t limitMs) { limitMs_ = limitMs; }

  // Set when the link is lost; read by the proxy on any thread.
  const std::shared_ptr<std::atomic<bool>> lost = std::make_shared<std::atomic<bool>>(false);

  // TLS material first: the context refers to it.
  std::unique_ptr<kj::TlsCertificate> authority;
  std::unique_ptr<kj::TlsKeypair> keypair;
  std::optional<kj::TlsContext> tls;
  kj::Own<kj::AsyncIoStream> stream;

 private:
  template <class T>
  kj::Promise<T> Bounded(kj::Promise<T> promise, std::chrono::milliseconds limit) {
    auto expired =
        timer_.afterDelay(limit.count() * kj::MILLISECONDS).then([this, limit]() -> kj::Promise<T> {
          Lose();
          return kj::Exception(kj::Exception::Type::DISCONNECTED, __FILE__, __LINE__,
                               kj::str("no answer within ", limit.count(), " ms"));
        });
    return promise.exclusiveJoin(kj::mv(expired));
  }

  // While no call is under way (a call has its own deadline), a ping now
  // and then.
  kj::Promise<void> Ping() {
    return timer_.afterDelay(pingInterval_.count() * kj::MILLISECONDS)
        .then([this]() -> kj::Promise<void> {
          if (lost->load()) return kj::READY_NOW;
          if (inFlight_ > 0) return Ping();
          auto answer = server_->pingRequest().send().then(
              [this](auto reply) { limitMs_ = reply.getLimitMs(); });
          return Bounded(kj::mv(answer), pingDeadline_)
              .then([this] { return Ping(); }, [this](kj::Exception&&) { Lose(); });
        });
  }

  // Counts the link lost and closes the connection in a turn of its own (not
  // under the call that found it lost); the server sees it go and frees the
  // object.
  void Lose() {
    if (lost->exchange(true)) return;
    dropping_ = kj::evalLater([this] { Drop(); }).eagerlyEvaluate(nullptr);
  }
  void Drop() {
    pinger_ = nullptr;
    lostWatch_ = nullptr;
    server_ = std::nullopt;
    client_ = nullptr;
    stream = nullptr;
  }

  kj::Timer& timer_;
  const std::chrono::milliseconds pingInterval_;
  const std::chrono::milliseconds pingDeadline_;
  const std::chrono::milliseconds callMargin_;
  std::uint32_t limitMs_ = 0;
  int inFlight_ = 0;
  kj::Own<capnp::TwoPartyClient> client_;
  std::optional<rpc::Quillsrv::Client> server_;
  kj::Promise<void> lostWatch_ = nullptr;
  kj::Promise<void> pinger_ = nullptr;
  kj::Promise<void> dropping_ = nullptr;
};

kj::Promise<kj::Own<kj::AsyncIoStream>> OpenStream(kj::AsyncIoContext& io, TClientConnection& c,
                                                   const TQuillsrvEndpoint& endpoint) {
  auto& network = io.provider->getNetwork();
  if (endpoint.Kind == TQuillsrvEndpoint::TKind::Unix) {
    // Whoever could put a socket there could take our commands and passwords.
    CheckPrivateFolder(SocketFolder(endpoint.SocketPath));
    return network.parseAddress(kj::str("unix:", AsKj(endpoint.SocketPath)))
        .then([](kj::Own<kj::NetworkAddress> address) {
          auto connected = address->connect();
          return connected.attach(kj::mv(address));
        });
  }
  kj::TlsContext::Options options;
  options.useSystemTrustStore = false;
  // Without an authority nothing is trusted and the handshake fails.
  if (!endpoint.AuthorityFile.empty()) {
    c.authority = std::make_unique<kj::TlsCertificate>(AsKj(ReadPemFile(endpoint.AuthorityFile)));
    options.trustedCertificates = kj::arrayPtr(c.authority.get(), 1);
  }
  if (!endpoint.CertificateFile.empty()) {
    const std::string key = ReadPemFile(endpoint.KeyFile);
    const std::string certificate = ReadPemFile(endpoint.CertificateFile);
    c.keypair.reset(
        new kj::TlsKeypair{kj::TlsPrivateKey(AsKj(key)), kj::TlsCertificate(AsKj(certificate))});
    options.defaultKeypair = *c.keypair;
  }
  c.tls.emplace(kj::mv(options));
  if (endpoint.Port == 0) KJ_FAIL_REQUIRE("no port to connect to");
  const std::string host = endpoint.Host;
  return network.parseAddress(AsKj(host), endpoint.Port)
      .then([](kj::Own<kj::NetworkAddress> address) {
        auto connected = address->connect();
        return connected.attach(kj::mv(address));
      })
      .then([&c, host](kj::Own<kj::AsyncIoStream> plain) {
        return c.tls->wrapClient(kj::mv(plain), AsKj(host));
      });
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TQuillsrvProxy final : public IKvLocalServer,
                             public IKvPortConnect,
                             public IKvError,
                             public IKvExecutive,
                             public IKvLink {
 public:
  explicit TQuillsrvProxy(kj::Own<TClientConnection> connection)
      : lost_(connection->lost), connection_(kj::mv(connection)) {}

  ~TQuillsrvProxy() noexcept override {
    // Closing the connection on its own thread frees the server object.
    try {
      TLinkThread::Get().Executor().executeSync([this] { connection_ = nullptr; });
    } catch (...) {
    }
  }
  TQuillsrvProxy(const TQuillsrvProxy&) = delete;
  TQuillsrvProxy& operator=(const TQuillsrvProxy&) = delete;

 private:
  template <class T, class Response>
  static T Value(const Response& response) {
    if constexpr (std::is_same_v<T, WideString>) {
      return FromKj(response.getValue());
    } else {
      return response.getValue();
    }
  }
  template <class Request>
  static void Store(Request& request, const WideString& value) {
    const std::string utf8 = fiscal::WideToUtf8(value);
    request.setValue(AsKj(utf8));
  }
  template <class Request, class T>
  requires std::is_arithmetic_v<T>
  static void Store(Request& request, T value) { request.setValue(value); }

  static void StoreSecrets(capnp::List<rpc::SecretRange>::Builder list,
                           std::span<const TTechSecretRange> ranges) {
    for (unsigned i = 0; i < list.size(); ++i) {
      list[i].setOffset(ranges[i].Offset);
      list[i].setCount(ranges[i].Count);
    }
  }

  // The object's outcome as the last reply told it.
  struct TOutcome {
    std::int32_t Result = 0;
    WideString Description;
  };
  // On the link thread: the reply also tells the object's limit.
  template <class Response>
  TOutcome OutcomeOf(const Response& response) {
    connection_->Told(response.getLimitMs());
    return TOutcome{response.getResult(), FromKj(response.getDescription())};
  }

  // Runs `call` on the link thread and waits for its result, at most until
  // its deadline; a call that cannot reach the server object is
  // EErrorDrv(-13).
  template <class F>
  auto Call(F call) {
    try {
      return TLinkThread::Get().Executor().executeSync([&]() {
        if (!connection_) kj::throwFatalException(KJ_EXCEPTION(DISCONNECTED, "no connection"));
        return connection_->Deadlined(call(connection_->Server()));
      });
    } catch (const kj::Exception& e) {
      RaiseLinkFailure(e);
    } catch (const std::exception& e) {
      RaiseLinkFailure(e);
    }
  }

 public:
// Every member of quillsrv_members.h but SERun, ERResult and ERDescription,
// from its row.
#define QUILLSRV_PROXY(Intf, Name, Kind, Type) QUILLSRV_PROXY_##Kind(Name, Type)
#define QUILLSRV_PROXY_ReadOnly(Name, Type)                     \
  Type Name() override {                                        \
    return Call([](rpc::Quillsrv::Client& s) {                  \
      return s.get##Name##Request().send().then(                \
          [](auto response) { return Value<Type>(response); }); \
    });                                                         \
  }
#define QUILLSRV_PROXY_Property(Name, Type)                                              \
  QUILLSRV_PROXY_ReadOnly(Name, Type) void Set##Name(TKvIn<Type> value) override {       \
    Mutate([this, &value](rpc::Quillsrv::Client& s) {                                    \
      auto request = s.set##Name##Request();                                             \
      Store(request, value);                                                             \
      return request.send().then([this](auto response) { return OutcomeOf(response); }); \
    });                                                                                  \
  }
#define QUILLSRV_PROXY_Action(Name, Type)                         \
  void Name() override {                                          \
    Mutate([this](rpc::Quillsrv::Client& s) {                     \
      return s.call##Name##Request().send().then(                 \
          [this](auto response) { return OutcomeOf(response); }); \
    });                                                           \
  }
#define QUILLSRV_PROXY_Outcome(Name, Type)
#define QUILLSRV_PROXY_Custom(Name, Type)
  QUILLSRV_MEMBERS(QUILLSRV_PROXY)
#undef QUILLSRV_PROXY_Custom
#undef QUILLSRV_PROXY_Outcome
#undef QUILLSRV_PROXY_Action
#undef QUILLSRV_PROXY_Property
#undef QUILLSRV_PROXY_ReadOnly
#undef QUILLSRV_PROXY

  bool LinkLost() override { return lost_->load(); }

  // The outcome comes from the last reply that told it.
  std::int32_t ERResult() override { return Outcome().Result; }
  WideString ERDescription() override { return Outcome().Description; }

  void SERun(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& answer,
             bool waitResponse, std::int32_t intProtocol,
             std::span<const TTechSecretRange> commandSecrets,
             std::span<const TTechSecretRange> answerSecrets) override {
    answer.clear();
    std::lock_guard lock(outcomeMutex_);
    outcome_.reset();
    auto [bytes, outcome] = Call([&](rpc::Quillsrv::Client& s) {
      auto request = s.callSERunRequest();
      request.setCommand(kj::arrayPtr(command.data(), command.size()));
      request.setWaitResponse(waitResponse);
      request.setIntProtocol(intProtocol);
      StoreSecrets(request.initCommandSecrets(static_cast<unsigned>(commandSecrets.size())),
                   commandSecrets);
      StoreSecrets(request.initAnswerSecrets(static_cast<unsigned>(answerSecrets.size())),
                   answerSecrets);
      return request.send().then([this](auto response) {
        const auto reply = response.getAnswer();
        return std::make_pair(std::vector<std::uint8_t>(reply.begin(), reply.end()),
                              OutcomeOf(response));
      });
    });
    outcome_ = std::move(outcome);
    answer = std::move(bytes);
  }

 private:
  // A member that may change the outcome: `call` gives the outcome its reply
  // carries. The call and the update are one step for the proxy's threads.
  template <class F>
  void Mutate(F call) {
    std::lock_guard lock(outcomeMutex_);
    // Unknown while the call is under way, and after it when it failed.
    outcome_.reset();
    outcome_ = Call(std::move(call));
  }

  // The outcome of the last member; asked of the server only when no reply
  // has told it yet (or the last call failed). A lost link raises -13 as
  // every other member does.
  TOutcome Outcome() {
    std::lock_guard lock(outcomeMutex_);
    if (lost_->load()) outcome_.reset();
    if (!outcome_) {
      outcome_ = Call([](rpc::Quillsrv::Client& s) {
        auto description = s.getERDescriptionRequest().send();
        return s.getERResultRequest().send().then(
            [description = kj::mv(description)](auto result) mutable {
              return description.then([code = result.getValue()](auto text) {
                return TOutcome{code, FromKj(text.getValue())};
              });
            });
      });
    }
    return *outcome_;
  }

  const std::shared_ptr<std::atomic<bool>> lost_;
  std::mutex outcomeMutex_;
  std::optional<TOutcome> outcome_;        // guarded by outcomeMutex_
  kj::Own<TClientConnection> connection_;  // link thread only
};
#pragma GCC diagnostic pop

}  // namespace

std::shared_ptr<IKvExecutive> ConnectQuillsrv(const TQuillsrvEndpoint& endpoint) {
  TLinkThread& link = TLinkThread::Get();
  try {
    auto connection = link.Executor().executeSync([&]() -> kj::Promise<kj::Own<TClientConnection>> {
      auto& io = link.Io();
      auto c = kj::heap<TClientConnection>(io.provider->getTimer(), endpoint);
      auto& ref = *c;
      auto connected =
          OpenStream(io, ref, endpoint).then([&ref](kj::Own<kj::AsyncIoStream> stream) {
            return ref.Start(kj::mv(stream));
          });
      auto timeout = io.provider->getTimer()
                         .afterDelay(kQuillsrvConnectTimeout.count() * kj::SECONDS)
                         .then([]() -> kj::Promise<void> {
                           return KJ_EXCEPTION(DISCONNECTED, "connect timed out");
                         });
      return connected.exclusiveJoin(kj::mv(timeout)).then([c = kj::mv(c)]() mutable {
        return kj::mv(c);
      });
    });
    return std::make_shared<TQuillsrvProxy>(kj::mv(connection));
  } catch (const kj::Exception& e) {
    RaiseLinkFailure(e);
  } catch (const std::exception& e) {
    RaiseLinkFailure(e);
  }
}

}  // namespace quillon
