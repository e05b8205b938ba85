/*
 * Keeps one connection to a server object, local or remote, and hands out its interfaces. Connect
 * makes the object through one of two factories, queries the interfaces and introduces this driver
 * to it; a failure at any step drops everything again. The getters raise an error instead of
 * returning null. The functions at the end share one such connection among counted users under a
 * mutex.
 */
#include "driver/remote/local_server.h"

#include <mutex>

#include "driver/common/driver_errors.h"
#include "driver/common/qel_utils.h"
#include "driver/common/quillsrv_object.h"
#include "driver/remote/quillsrv_link.h"
#include "platform/ui/ui_services.h"

namespace quillon {

namespace {

constexpr std::size_t kApplicationNameMax = 255;

[[noreturn]] void RaiseNotLoaded() { throw EErrorDrv(kResultModulesNotLoaded, 0, AnsiString()); }

// The caller gets its own shared pointer, so an interface in use outlives a Release.
template <class I>
std::shared_ptr<I> Held(const std::shared_ptr<I>& p) {
  if (!p) RaiseNotLoaded();
  return p;
}

std::shared_ptr<IKvExecutive> MakeInProcess() { return TQuillsrv45::Create(); }

std::shared_ptr<IKvExecutive> MakeRemote(const AnsiString& machine) {
  return ConnectQuillsrv(ResolveQuillsrvMachine(machine));
}

}  // namespace

TLocalServer::TLocalServer() : TLocalServer(MakeInProcess, MakeRemote) {}

TLocalServer::TLocalServer(TLocalFactory local, TRemoteFactory remote)
    : local_(std::move(local)), remote_(std::move(remote)) {}

TLocalServer::~TLocalServer() { Release(); }

// MachineName_ is left alone: Connected() goes by Executive_, so a stale name can't make Connect
// return early.
void TLocalServer::Release() noexcept {
  Link_.reset();
  Error_.reset();
  LocalServerIntf_.reset();
  PortConnect_.reset();
  Executive_.reset();
}

bool TLocalServer::Connected() const { return Executive_ && !(Link_ && Link_->LinkLost()); }

void TLocalServer::Connect(const AnsiString& machineName) {
  // A lost link fails the first test, so the same name connects anew.
  if (Connected() && machineName == MachineName_) return;
  Release();
  try {
    Executive_ = machineName.empty() ? local_() : remote_(machineName);
    if (!Executive_) RaiseNotLoaded();
    // A missing link, error or port interface doesn't fail the connection here; the last two raise
    // only when their getter is called. A missing IKvLocalServer fails it at once, through
    // GetLocalServer() below.
    Link_ = QueryKv<IKvLink>(Executive_);
    Error_ = QueryKv<IKvError>(Executive_);
    PortConnect_ = QueryKv<IKvPortConnect>(Executive_);
    LocalServerIntf_ = QueryKv<IKvLocalServer>(Executive_);
    // The names make the owner text of the port that other programs see
    // while this driver holds it; the computer's name also starts the
    // server's log.
    GetLocalServer()->SetLSRemoteMachineName(fiscal::AnsiToWide(GetComputerNameStr()));
    GetLocalServer()->SetLSRemoteDriverName(u"Квиллон");
    SendApplicationName();
  } catch (const EErrorDrv& e) {
    // A half-made connection is no connection: the next Connect tries again.
    Release();
    // An error that already has this code passes unchanged, so its text isn't wrapped twice; any
    // other code is replaced and survives only as the message in brackets.
    if (e.Code() == kResultModulesNotLoaded) throw;
    throw EErrorDrv(kResultModulesNotLoaded, 0, " (" + MessageOf(e) + ")");
  } catch (const std::exception& e) {
    Release();
    throw EErrorDrv(kResultModulesNotLoaded, 0, " (" + MessageOf(e) + ")");
  } catch (...) {
    Release();
    RaiseNotLoaded();
  }
  // Reached only on success, since every handler above throws.
  MachineName_ = machineName;
}

std::shared_ptr<IKvExecutive> TLocalServer::GetExecutive() const { return Held(Executive_); }
std::shared_ptr<IKvPortConnect> TLocalServer::GetPortConnect() const { return Held(PortConnect_); }
std::shared_ptr<IKvLocalServer> TLocalServer::GetLocalServer() const {
  return Held(LocalServerIntf_);
}
std::shared_ptr<IKvError> TLocalServer::GetError() const { return Held(Error_); }

// Without a connection this raises the not-loaded error rather than passing as "no error".
void TLocalServer::CheckError() const {
  const auto error = GetError();
  const std::int32_t result = error->ERResult();
  if (result != 0) throw EErrorDrv(result, 0, fiscal::WideToAnsi(error->ERDescription()));
}

void TLocalServer::SetLogEnabled(bool value) { GetLocalServer()->SetLSLogEnabled(value); }

AnsiString TLocalServer::GetServerVersion() const {
  return fiscal::WideToAnsi(GetLocalServer()->LSVersion());
}

void TLocalServer::SendApplicationName() {
  WideString title = fiscal::CurrentUiServices().ApplicationTitle();
  if (title.size() > kApplicationNameMax) title.resize(kApplicationNameMax);
  if (title.empty()) title = u"Неизвестное приложение";
  GetLocalServer()->SetLSRemoteApplicationName(title);
}

namespace {
// Guards the pointer, the count and the factories, not calls made on the shared object itself.
std::mutex linkMutex;
std::unique_ptr<TLocalServer> link;
int linkUsers = 0;
TLocalServer::TLocalFactory linkLocal;
TLocalServer::TRemoteFactory linkRemote;
}  // namespace

TLocalServer& CreateLocalServer() {
  std::lock_guard lock(linkMutex);
  // The factories are read only here, so a link that already exists keeps those it was made with.
  // If just one is set, calling the other throws bad_function_call, which Connect reports as not
  // loaded.
  if (!link)
    link = linkLocal || linkRemote ? std::make_unique<TLocalServer>(linkLocal, linkRemote)
                                   : std::make_unique<TLocalServer>();
  // Counted after creation, so a constructor that throws leaves no phantom user.
  ++linkUsers;
  return *link;
}

void FreeLocalServer() noexcept {
  std::lock_guard lock(linkMutex);
  // With two users the first call goes from 2 to 1 and keeps the link, the second destroys it; a
  // surplus call at 0 does nothing.
  if (linkUsers > 0 && --linkUsers == 0) link.reset();
}

// The pointer isn't counted as a use, so it dangles once the last user calls FreeLocalServer.
TLocalServer* LocalServer() noexcept {
  std::lock_guard lock(linkMutex);
  return link.get();
}

void SetLocalServerFactories(TLocalServer::TLocalFactory local,
                             TLocalServer::TRemoteFactory remote) {
  std::lock_guard lock(linkMutex);
  linkLocal = std::move(local);
  linkRemote = std::move(remote);
}

}  // namespace quillon
