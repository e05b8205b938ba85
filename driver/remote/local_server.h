#pragma once
// TLocalServer, the driver's one connection to a low-level server object: the
// object in this process when the current logical device names no machine,
// else a new object of the equipment server on the named machine. The
// protocol classes run their exchanges and set their time-outs through the
// interfaces it hands out; the automation object connects it whenever it
// applies a device's settings.
//
// Used on the automation object's thread only. Every failure to reach the
// server object, and every interface it does not offer, is EErrorDrv(-13);
// the object's own results reach the caller through CheckError.

#include <functional>
#include <memory>

#include "driver/common/quillsrv_intf.h"
#include "platform/text/text.h"

namespace quillon {

using fiscal::AnsiString;

class TLocalServer {
 public:
  // Makers of the server object: in this process, and on a named machine.
  // Either may raise anything; Connect turns it into EErrorDrv(-13).
  using TLocalFactory = std::function<std::shared_ptr<IKvExecutive>()>;
  using TRemoteFactory = std::function<std::shared_ptr<IKvExecutive>(const AnsiString& machine)>;

  // TQuillsrv45 here, the equipment server (ResolveQuillsrvMachine,
  // ConnectQuillsrv) there.
  TLocalServer();
  TLocalServer(TLocalFactory local, TRemoteFactory remote);
  ~TLocalServer();
  TLocalServer(const TLocalServer&) = delete;
  TLocalServer& operator=(const TLocalServer&) = delete;

  // Connects to the server object of `machineName` ("" = this process). No
  // change when connected to the same name already (exact comparison) and
  // that link is not lost. On failure the link is left without a connection
  // and keeps its old name; the EErrorDrv(-13) keeps the cause in its text
  // (" (" + cause + ")").
  void Connect(const AnsiString& machineName);

  // The interfaces of the connection; EErrorDrv(-13) when not held.
  std::shared_ptr<IKvExecutive> GetExecutive() const;
  std::shared_ptr<IKvPortConnect> GetPortConnect() const;
  std::shared_ptr<IKvLocalServer> GetLocalServer() const;
  std::shared_ptr<IKvError> GetError() const;

  // Raises EErrorDrv(ERResult, 0, ERDescription) when ERResult is not 0.
  void CheckError() const;
  void SetLogEnabled(bool value);
  // The equipment server's version ("" for the object in this process).
  AnsiString GetServerVersion() const;
  // Tells the server object this application's title (at most 255
  // characters), or "Неизвестное приложение" when it has none.
  void SendApplicationName();

  const AnsiString& MachineName() const noexcept { return MachineName_; }
  // Holds a server object whose link is not lost (an object in this process
  // has none to lose).
  bool Connected() const;

 private:
  void Release() noexcept;

  TLocalFactory local_;
  TRemoteFactory remote_;
  AnsiString MachineName_;
  std::shared_ptr<IKvLink> Link_;  // null for the object in this process
  std::shared_ptr<IKvError> Error_;
  std::shared_ptr<IKvLocalServer> LocalServerIntf_;
  std::shared_ptr<IKvPortConnect> PortConnect_;
  std::shared_ptr<IKvExecutive> Executive_;
};

// The process-wide link: CreateLocalServer makes it on the first call and
// counts users, FreeLocalServer frees it when the last user is gone;
// LocalServer() is null while nobody holds it.
TLocalServer& CreateLocalServer();
void FreeLocalServer() noexcept;
TLocalServer* LocalServer() noexcept;
// The makers of the server object that the process-wide link is created with
// from now on (tests); both empty: TQuillsrv45 here and the equipment server
// there.
void SetLocalServerFactories(TLocalServer::TLocalFactory local,
                             TLocalServer::TRemoteFactory remote);

}  // namespace quillon
