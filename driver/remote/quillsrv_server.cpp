// The equipment server: listens on its Unix socket (and on TCP with TLS when
// configured) and gives every connection a new server object.
//
// Threads. Run's thread owns the kj event loop: it accepts, runs the TLS
// handshakes and the RPC of every connection. Each server object lives on a
// thread of its own (its apartment), which makes it, runs its calls one after
// the other in arrival order and frees it; a call's result comes back to the
// event loop through a cross-thread fulfiller, so a long exchange of one
// client never holds up the others.

#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>
#include <kj/compat/tls.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "driver/common/qel_utils.h"
#include "driver/remote/quillsrv.capnp.h"
#include "driver/remote/quillsrv_link.h"
#include "driver/remote/quillsrv_support.h"
#include "platform/messages/thread_messages.h"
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
// The apartment of one server object.

class TApartment {
 public:
  // One queued member call.
  class TTask {
   public:
    virtual ~TTask() noexcept(false) = default;
    // Somebody still waits for the result (the call was not abandoned).
    virtual bool Wanted() const = 0;
    // Runs the call on the object; null when the object could not be made.
    virtual void Run(TQuillsrv45* object) noexcept = 0;
  };

  // `freed` runs on the apartment's thread right after the object is gone;
  // `ended` is fulfilled last, when the thread is about to end.
  TApartment(TQuillsrv45::Options options, WideString transportName, std::function<void()> freed,
             kj::Own<kj::CrossThreadPromiseFulfiller<void>> ended)
      : options_(std::move(options)),
        transportName_(std::move(transportName)),
        freed_(std::move(freed)),
        ended_(kj::mv(ended)) {}
  ~TApartment() { Join(); }
  TApartment(const TApartment&) = delete;
  TApartment& operator=(const TApartment&) = delete;

  void Start() { thread_ = std::thread([this] { Main(); }); }

  // False (the task dropped, so its caller sees a failure) once closed.
  bool Post(std::unique_ptr<TTask> task) {
    {
      std::lock_guard lock(mutex_);
      if (closing_) return false;
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
  }

  // No more calls: the thread finishes the running one, drops the queued
  // ones, frees the object and ends.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_one();
  }

  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Main() {
    fiscal::EnsureThreadQueue();
    std::shared_ptr<TQuillsrv45> object;
    try {
      object = TQuillsrv45::Create(options_);
      // Until the client says who it is, the transport's name stands for it.
      static_cast<IKvLocalServer&>(*object).SetLSRemoteMachineName(transportName_);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quillsrv: cannot make the server object: %s\n", e.what());
      object.reset();
    }
    for (;;) {
      std::unique_ptr<TTask> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
        // Calls still queued at the close have nobody waiting for them (the
        // connection is gone or the server stops): they are dropped.
        if (closing_) break;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      if (task->Wanted()) task->Run(object.get());
    }
    // Freed here, on the thread that made it: the port is closed and the
    // exchange thread ended before anybody hears that the object is gone.
    try {
      object.reset();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quillsrv: freeing a server object failed: %s\n", e.what());
    }
    freed_();
    ended_->fulfill();
  }

  const TQuillsrv45::Options options_;
  const WideString transportName_;
  std::function<void()> freed_;
  kj::Own<kj::CrossThreadPromiseFulfiller<void>> ended_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<TTask>> tasks_;
  bool closing_ = false;
  std::thread thread_;
};

template <class T, class F>
class TCallTask final : public TApartment::TTask {
 public:
  TCallTask(kj::Own<kj::CrossThreadPromiseFulfiller<T>> fulfiller, F call)
      : fulfiller_(kj::mv(fulfiller)), call_(std::move(call)) {}

  bool Wanted() const override { return fulfiller_->isWaiting(); }

  void Run(TQuillsrv45* object) noexcept override {
    try {
      if (object == nullptr) {
        fulfiller_->reject(KJ_EXCEPTION(FAILED, "the server object could not be made"));
      } else if constexpr (std::is_void_v<T>) {
        call_(*object);
        fulfiller_->fulfill();
      } else {
        fulfiller_->fulfill(call_(*object));
      }
    } catch (const std::exception& e) {
      fulfiller_->reject(KJ_EXCEPTION(FAILED, "server object member failed", e.what()));
    } catch (...) {
      fulfiller_->reject(KJ_EXCEPTION(FAILED, "server object member failed"));
    }
  }

 private:
  kj::Own<kj::CrossThreadPromiseFulfiller<T>> fulfiller_;
  F call_;
};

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
void SetValue(Results results, T value) {
  results.setValue(value);
}

// kj and capnp bases have no virtual destructors: their objects are freed
// through kj::Own, which knows the real type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TQuillsrvCapability final : public rpc::Quillsrv::Server {
 public:
  TQuillsrvCapability(std::shared_ptr<TApartment> apartment, WideString transportName)
      : apartment_(std::move(apartment)), transportName_(std::move(transportName)) {}
  ~TQuillsrvCapability() { apartment_->Close(); }

// The members that read or store one value, as a table: name, interface,
// value type.
#define QUILLSRV_PROPERTY(Name, Intf, Type, FromWire)                                    \
  kj::Promise<void> get##Name(Get##Name##Context context) override {                    \
    return Get<Type>(context, [](TQuillsrv45& o) { return static_cast<Intf&>(o).Name(); }); \
  }                                                                                      \
  kj::Promise<void> set##Name(Set##Name##Context context) override {                    \
    Type value = FromWire(context.getParams().getValue());                               \
    return Put(context, [value](TQuillsrv45& o) { static_cast<Intf&>(o).Set##Name(value); }); \
  }
#define QUILLSRV_GETTER(Name, Intf, Type)                                                \
  kj::Promise<void> get##Name(Get##Name##Context context) override {                    \
    return Get<Type>(context, [](TQuillsrv45& o) { return static_cast<Intf&>(o).Name(); }); \
  }

  QUILLSRV_GETTER(LSRemoteMachineName, IKvLocalServer, WideString)
  QUILLSRV_PROPERTY(LSRemoteApplicationName, IKvLocalServer, WideString, ClientText)
  QUILLSRV_PROPERTY(LSRemoteDriverName, IKvLocalServer, WideString, ClientText)
  QUILLSRV_GETTER(LSVersion, IKvLocalServer, WideString)
  QUILLSRV_PROPERTY(LSLogEnabled, IKvLocalServer, bool, Same)
  QUILLSRV_PROPERTY(PCCommNumber, IKvPortConnect, std::int32_t, Same)
  QUILLSRV_PROPERTY(PCBaudRate, IKvPortConnect, std::int32_t, Same)
  QUILLSRV_PROPERTY(PCConnected, IKvPortConnect, bool, Same)
  QUILLSRV_PROPERTY(PCProtocol, IKvPortConnect, std::int32_t, Same)
  QUILLSRV_PROPERTY(PCACKTimeout, IKvPortConnect, std::int32_t, Same)
  QUILLSRV_PROPERTY(PCENQCount, IKvPortConnect, std::int32_t, Same)
  QUILLSRV_PROPERTY(PCENQTimeout, IKvPortConnect, std::int32_t, Same)
  QUILLSRV_GETTER(ERResult, IKvError, std::int32_t)
  QUILLSRV_GETTER(ERDescription, IKvError, WideString)
#undef QUILLSRV_PROPERTY
#undef QUILLSRV_GETTER

  // The client's own name for its computer is kept beside the name its
  // transport gives.
  kj::Promise<void> setLSRemoteMachineName(SetLSRemoteMachineNameContext context) override {
    const WideString value =
        ComposeRemoteMachineName(transportName_, FromKj(context.getParams().getValue()));
    return Put(context, [value](TQuillsrv45& o) {
      static_cast<IKvLocalServer&>(o).SetLSRemoteMachineName(value);
    });
  }

  kj::Promise<void> pcSetDefault(PcSetDefaultContext context) override {
    return Put(context, [](TQuillsrv45& o) { static_cast<IKvPortConnect&>(o).PCSetDefault(); });
  }

  kj::Promise<void> seRun(SeRunContext context) override {
    const auto params = context.getParams();
    const auto commandBytes = params.getCommand();
    std::vector<std::uint8_t> command(commandBytes.begin(), commandBytes.end());
    std::vector<TTechSecretRange> secrets;
    for (const auto range : params.getSecrets()) {
      secrets.push_back(TTechSecretRange{range.getOffset(), range.getCount()});
    }
    const bool waitResponse = params.getWaitResponse();
    const std::int32_t intProtocol = params.getIntProtocol();
    return Call<std::vector<std::uint8_t>>(
               [command = std::move(command), secrets = std::move(secrets), waitResponse,
                intProtocol](TQuillsrv45& o) {
                 std::vector<std::uint8_t> answer;
                 static_cast<IKvExecutive&>(o).SERun(command, answer, waitResponse, intProtocol,
                                                     secrets);
                 return answer;
               })
        .then([context](std::vector<std::uint8_t> answer) mutable {
          context.getResults().setAnswer(kj::arrayPtr(answer.data(), answer.size()));
        });
  }

 private:
  static WideString ClientText(capnp::Text::Reader text) { return RemoveLineBreaks(FromKj(text)); }
  template <class T>
  static T Same(T value) {
    return value;
  }

  // Queues `call` on the apartment; the promise gives its result.
  template <class T, class F>
  kj::Promise<T> Call(F call) {
    auto paf = kj::newPromiseAndCrossThreadFulfiller<T>();
    // A refused task takes its fulfiller along, which breaks the promise.
    apartment_->Post(std::make_unique<TCallTask<T, F>>(kj::mv(paf.fulfiller), std::move(call)));
    return kj::mv(paf.promise);
  }

  template <class T, class Context, class F>
  kj::Promise<void> Get(Context context, F call) {
    return Call<T>(std::move(call)).then([context](T value) mutable {
      SetValue(context.getResults(), value);
    });
  }

  template <class Context, class F>
  kj::Promise<void> Put(Context, F call) {
    return Call<void>(std::move(call));
  }

  std::shared_ptr<TApartment> apartment_;
  const WideString transportName_;
};
#pragma GCC diagnostic pop

// One accepted connection: its stream and its RPC system, whose bootstrap is
// the connection's server object.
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

void MakeFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  struct stat st{};
  if (::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) Fail(folder.string() + " is not a folder");
    return;
  }
  MakeFolders(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) FailErrno("cannot create " + folder.string());
}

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

  MakeFolders(std::filesystem::path(path).parent_path());
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) Fail(path + " exists and is not a socket");
    if (SocketAnswers(address)) Fail("another server listens on " + path);
    ::unlink(path.c_str());  // left behind by a server that has ended
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
  struct stat st{};
  if (inode != 0 && ::lstat(path.c_str(), &st) == 0 && st.st_ino == inode) ::unlink(path.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct TQuillsrvServer::Impl : private kj::TaskSet::ErrorHandler {
  explicit Impl(TQuillsrvServerConfig c) : config(std::move(c)) {}

  TQuillsrvServerConfig config;
  // TLS material, read once.
  std::unique_ptr<kj::TlsKeypair> keypair;
  std::unique_ptr<kj::TlsCertificate> clientAuthority;

  std::atomic<int> objectCount{0};
  int objectsMade = 0;  // Run's thread

  mutable std::mutex mutex;
  std::condition_variable stateChanged;
  bool listening = false;
  bool runEnded = false;
  bool stopRequested = false;
  std::uint16_t tcpPort = 0;
  kj::Own<kj::CrossThreadPromiseFulfiller<void>> stopFulfiller;

  // Run's state, valid while it runs (Run's thread only).
  kj::AsyncIoContext* io = nullptr;
  kj::TaskSet* tasks = nullptr;
  kj::TlsContext* tls = nullptr;
  kj::Own<kj::PromiseFulfiller<void>> idleFulfiller;
  std::uint64_t nextApartment = 0;
  std::map<std::uint64_t, std::shared_ptr<TApartment>> apartments;

  void taskFailed(kj::Exception&& exception) override {
    // A client that goes away is no failure.
    if (exception.getType() == kj::Exception::Type::DISCONNECTED) return;
    std::fprintf(stderr, "quillsrv: connection failed: %s\n", exception.getDescription().cStr());
  }

  void Run();
  void SetEnded() {
    std::lock_guard lock(mutex);
    runEnded = true;
    stateChanged.notify_all();
  }

  kj::Promise<void> AcceptLoop(kj::ConnectionReceiver& receiver, bool withTls) {
    return receiver.acceptAuthenticated().then(
        [this, &receiver, withTls](kj::AuthenticatedStream accepted) {
          if (withTls) {
            tasks->add(AcceptTls(kj::mv(accepted)));
          } else {
            Serve(kj::mv(accepted.stream), fiscal::AnsiToWide(GetComputerNameStr()));
          }
          return AcceptLoop(receiver, withTls);
        },
        [this, &receiver, withTls](kj::Exception&& e) {
          // Out of descriptors and the like: try again a little later.
          taskFailed(kj::mv(e));
          return io->provider->getTimer().afterDelay(100 * kj::MILLISECONDS).then(
              [this, &receiver, withTls] { return AcceptLoop(receiver, withTls); });
        });
  }

  kj::Promise<void> AcceptTls(kj::AuthenticatedStream accepted) {
    return tls->wrapServer(kj::mv(accepted)).then([this](kj::AuthenticatedStream secured) {
      auto* peer = dynamic_cast<kj::TlsPeerIdentity*>(secured.peerIdentity.get());
      // The handshake refuses clients without a trusted certificate; this is
      // only the second look.
      if (peer == nullptr || !peer->hasCertificate()) return;
      const kj::String commonName = peer->getCommonName();
      Serve(kj::mv(secured.stream),
            RemoveLineBreaks(fiscal::Utf8ToWide(std::string_view(commonName.cStr(), commonName.size()))));
    });
  }

  void Serve(kj::Own<kj::AsyncIoStream> stream, WideString transportName) {
    auto ended = kj::newPromiseAndCrossThreadFulfiller<void>();
    TQuillsrv45::Options options = config.ObjectOptions;
    options.Remote = true;
    options.Version = fiscal::AsciiToWide(FISCAL_VERSION_TEXT);
    auto apartment = std::make_shared<TApartment>(
        std::move(options), transportName, [this] { objectCount.fetch_sub(1); },
        kj::mv(ended.fulfiller));
    const std::uint64_t id = nextApartment++;
    apartments.emplace(id, apartment);
    objectCount.fetch_add(1);
    ++objectsMade;
    apartment->Start();
    tasks->add(ended.promise.then([this, id] { ApartmentEnded(id); }));

    rpc::Quillsrv::Client bootstrap = kj::heap<TQuillsrvCapability>(apartment, std::move(transportName));
    auto connection = kj::heap<TServerConnection>(kj::mv(stream), kj::mv(bootstrap));
    auto disconnected = connection->network.onDisconnect();
    tasks->add(disconnected.attach(kj::mv(connection)));
  }

  void ApartmentEnded(std::uint64_t id) {
    if (auto it = apartments.find(id); it != apartments.end()) {
      it->second->Join();
      apartments.erase(it);
    }
    if (config.ExitWhenIdle && objectsMade > 0 && objectCount.load() == 0 && idleFulfiller) {
      idleFulfiller->fulfill();
      idleFulfiller = nullptr;
    }
  }
};

#pragma GCC diagnostic pop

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
    KJ_IF_MAYBE(e, kj::runCatchingExceptions([&] {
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
  auto ioContext = kj::setupAsyncIo();
  io = &ioContext;
  auto& waitScope = ioContext.waitScope;

  auto stop = kj::newPromiseAndCrossThreadFulfiller<void>();
  {
    std::lock_guard lock(mutex);
    if (stopRequested) return;
    stopFulfiller = kj::mv(stop.fulfiller);
  }
  auto idle = kj::newPromiseAndFulfiller<void>();
  idleFulfiller = kj::mv(idle.fulfiller);

  kj::TaskSet taskSet(*this);
  tasks = &taskSet;
  std::optional<kj::TlsContext> tlsContext;
  kj::Vector<kj::Own<kj::ConnectionReceiver>> receivers;
  kj::Vector<kj::Promise<void>> acceptLoops;
  std::string ownSocket;
  ino_t ownSocketInode = 0;

  // Everything Run made goes before it returns, the objects first.
  KJ_DEFER({
    acceptLoops.clear();
    receivers.clear();
    for (auto& [id, apartment] : apartments) apartment->Close();
    // Cancels the handshakes and ends every connection's RPC system.
    tasks = nullptr;
    idleFulfiller = nullptr;
    {
      std::lock_guard lock(mutex);
      stopFulfiller = nullptr;
      listening = false;
    }
    // Objects still in a call finish it, then free themselves.
    for (auto& [id, apartment] : apartments) apartment->Join();
    apartments.clear();
    if (!ownSocket.empty()) RemoveOwnSocket(ownSocket, ownSocketInode);
    io = nullptr;
    tls = nullptr;
  });

  try {
    if (!config.SocketPath.empty()) {
      const TUnixListener listener = ListenUnix(config.SocketPath);
      ownSocket = config.SocketPath;
      ownSocketInode = listener.Inode;
      receivers.add(ioContext.lowLevelProvider->wrapListenSocketFd(
          listener.Fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP |
                           kj::LowLevelAsyncIoProvider::ALREADY_CLOEXEC));
      acceptLoops.add(AcceptLoop(*receivers.back(), false));
    }
    if (config.ListenFd >= 0) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      if (::getsockname(config.ListenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        FailErrno("the listening descriptor");
      }
      // Plain connections only on this computer: TCP is always TLS.
      if (address.ss_family != AF_UNIX) Fail("the listening descriptor is not a Unix socket");
      receivers.add(ioContext.lowLevelProvider->wrapListenSocketFd(config.ListenFd));
      acceptLoops.add(AcceptLoop(*receivers.back(), false));
    }
    if (!config.TcpAddress.empty()) {
      kj::TlsContext::Options options;
      options.useSystemTrustStore = false;
      options.verifyClients = true;
      options.trustedCertificates = kj::arrayPtr(clientAuthority.get(), 1);
      options.defaultKeypair = *keypair;
      options.timer = ioContext.provider->getTimer();
      options.acceptTimeout = kQuillsrvHandshakeTimeout.count() * kj::SECONDS;
      tlsContext.emplace(kj::mv(options));
      tls = &*tlsContext;
      auto address = ioContext.provider->getNetwork()
                         .parseAddress(AsKj(config.TcpAddress), kQuillsrvDefaultPort)
                         .wait(waitScope);
      receivers.add(address->listen());
      {
        std::lock_guard lock(mutex);
        tcpPort = static_cast<std::uint16_t>(receivers.back()->getPort());
      }
      acceptLoops.add(AcceptLoop(*receivers.back(), true));
    }
  } catch (const kj::Exception& e) {
    Fail(e.getDescription().cStr());
  }

  {
    std::lock_guard lock(mutex);
    listening = true;
    stateChanged.notify_all();
  }
  stop.promise.exclusiveJoin(kj::mv(idle.promise)).wait(waitScope);
}

void TQuillsrvServer::Stop() {
  std::lock_guard lock(impl_->mutex);
  impl_->stopRequested = true;
  if (impl_->stopFulfiller) {
    impl_->stopFulfiller->fulfill();
    impl_->stopFulfiller = nullptr;
  }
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
