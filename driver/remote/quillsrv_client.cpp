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

#include <atomic>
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
  throw EErrorDrv(kResultModulesNotLoaded, 0,
                  " (" + fiscal::WideToAnsi(fiscal::Utf8ToWide(std::string_view(text.cStr(), text.size()))) +
                      ")");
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
    // modules, after any destructor of ours would have run.
    static TLinkThread* const link = new TLinkThread;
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
struct TClientConnection {
  // TLS material first: the context refers to it.
  std::unique_ptr<kj::TlsCertificate> authority;
  std::unique_ptr<kj::TlsKeypair> keypair;
  std::optional<kj::TlsContext> tls;
  kj::Own<kj::AsyncIoStream> stream;
  kj::Own<capnp::TwoPartyClient> client;
  std::optional<rpc::Quillsrv::Client> server;
  // Set when the link drops; read by the proxy on any thread.
  std::shared_ptr<std::atomic<bool>> lost = std::make_shared<std::atomic<bool>>(false);
  kj::Promise<void> lostWatch = nullptr;
};

kj::Promise<kj::Own<kj::AsyncIoStream>> OpenStream(kj::AsyncIoContext& io, TClientConnection& c,
                                                   const TQuillsrvEndpoint& endpoint) {
  auto& network = io.provider->getNetwork();
  if (endpoint.Kind == TQuillsrvEndpoint::TKind::Unix) {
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
  static void Store(Request& request, T value) {
    request.setValue(value);
  }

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
  template <class Response>
  static TOutcome OutcomeOf(const Response& response) {
    return TOutcome{response.getResult(), FromKj(response.getDescription())};
  }

  // Runs `call` on the link thread and waits for its result; a call that
  // cannot reach the server object is EErrorDrv(-13).
  template <class F>
  auto Call(F call) {
    try {
      return TLinkThread::Get().Executor().executeSync([&]() {
        if (!connection_ || !connection_->server) KJ_FAIL_REQUIRE("the link is lost");
        return call(*connection_->server);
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
#define QUILLSRV_PROXY_ReadOnly(Name, Type)                       \
  Type Name() override {                                         \
    return Call([](rpc::Quillsrv::Client& s) {                   \
      return s.get##Name##Request().send().then(                 \
          [](auto response) { return Value<Type>(response); });  \
    });                                                          \
  }
#define QUILLSRV_PROXY_Property(Name, Type)                       \
  QUILLSRV_PROXY_ReadOnly(Name, Type)                             \
  void Set##Name(TKvIn<Type> value) override {                    \
    Mutate([&value](rpc::Quillsrv::Client& s) {                  \
      auto request = s.set##Name##Request();                     \
      Store(request, value);                                     \
      return request.send().then(                                \
          [](auto response) { return OutcomeOf(response); });    \
    });                                                          \
  }
#define QUILLSRV_PROXY_Action(Name, Type)                         \
  void Name() override {                                         \
    Mutate([](rpc::Quillsrv::Client& s) {                        \
      return s.call##Name##Request().send().then(                \
          [](auto response) { return OutcomeOf(response); });    \
    });                                                          \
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

  // The outcome comes from the last reply that told it.
  bool LinkLost() override { return lost_->load(); }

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
      return request.send().then([](auto response) {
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
      auto c = kj::heap<TClientConnection>();
      auto& ref = *c;
      auto connected =
          OpenStream(io, ref, endpoint).then([&ref](kj::Own<kj::AsyncIoStream> stream) {
            ref.stream = kj::mv(stream);
            ref.client = kj::heap<capnp::TwoPartyClient>(*ref.stream);
            ref.server = ref.client->bootstrap().castAs<rpc::Quillsrv>();
            ref.lostWatch = ref.client->onDisconnect()
                                .then([lost = ref.lost] { lost->store(true); },
                                      [lost = ref.lost](kj::Exception&&) { lost->store(true); })
                                .eagerlyEvaluate(nullptr);
            // The server's answer to the bootstrap: the object is there.
            return ref.server->whenResolved();
          });
      auto timeout = io.provider->getTimer()
                         .afterDelay(kQuillsrvConnectTimeout.count() * kj::SECONDS)
                         .then([]() -> kj::Promise<void> {
                           return KJ_EXCEPTION(DISCONNECTED, "connect timed out");
                         });
      return connected.exclusiveJoin(kj::mv(timeout))
          .then([c = kj::mv(c)]() mutable { return kj::mv(c); });
    });
    return std::make_shared<TQuillsrvProxy>(kj::mv(connection));
  } catch (const kj::Exception& e) {
    RaiseLinkFailure(e);
  } catch (const std::exception& e) {
    RaiseLinkFailure(e);
  }
}

}  // namespace quillon
