#pragma once
// The equipment server's link: a TQuillsrv45 in another process (on this
// computer or another) reached over Cap'n Proto RPC.
//
// One connection carries one server object: the object is the connection's
// bootstrap capability, made by the server when the client connects and
// freed (port closed, exchange thread ended) when the connection ends, the
// client letting go or the link dropping.
//
// Transports:
//  - a Unix socket (default $XDG_RUNTIME_DIR/fiscal-drivers/quillsrv.sock, the
//    folder 0700 and the socket 0600: only the server's user reaches it);
//  - TCP, only when configured, and then always TLS with a client certificate
//    that the server checks against its configured authority; the client
//    checks the server's certificate against its own authority and the
//    machine name it connects to.
//
// The client's identity as the server sees it comes from the transport: the
// common name of its verified certificate (TLS) or this computer's name (Unix
// socket). The name the client gives of itself (SetLSRemoteMachineName) is
// kept beside it: "transport name" when both agree (case-insensitive), else
// "transport name (given name)". CR and LF are removed from every name a
// client gives.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "driver/common/quillsrv_intf.h"
#include "driver/common/quillsrv_object.h"
#include "driver/remote/quillsrv_support.h"
#include "platform/text/text.h"

namespace quillon {

using fiscal::AnsiString;

// Default TCP port of the equipment server.
inline constexpr std::uint16_t kQuillsrvDefaultPort = 7650;

// $XDG_RUNTIME_DIR/fiscal-drivers/quillsrv.sock (/tmp/fiscal-drivers-<uid>/...
// when XDG_RUNTIME_DIR is unset).
std::string DefaultQuillsrvSocketPath();

// Where and how a client reaches an equipment server.
struct TQuillsrvEndpoint {
  enum class TKind { Unix, Tls };
  TKind Kind = TKind::Unix;
  std::string SocketPath;  // Unix
  std::string Host;        // Tls: the server's name, also the name its
                           // certificate must carry (a DNS name: the TLS
                           // layer checks names, an address literal fails)
  std::uint16_t Port = kQuillsrvDefaultPort;
  // Tls: the client's certificate and key (PEM) and the authority that signs
  // the servers' certificates.
  std::string CertificateFile;
  std::string KeyFile;
  std::string AuthorityFile;
  // Keepalive and call deadlines (quillsrv_support.h).
  std::chrono::milliseconds PingInterval = kQuillsrvPingInterval;
  std::chrono::milliseconds PingDeadline = kQuillsrvPingDeadline;
  std::chrono::milliseconds CallMargin = kQuillsrvCallMargin;
};

// The endpoint for a logical device's machine name, from the client settings
// (HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE, key
// \Software\ORNIK\Drivers\5.0\Server: "Socket", "Port", "CertificateFile",
// "KeyFile", "AuthorityFile"). "localhost", "." and this computer's name
// (case-insensitive), without a port, are the local server on its Unix
// socket; any other name, or "name:port", is a server over TLS.
TQuillsrvEndpoint ResolveQuillsrvMachine(const AnsiString& machineName);

// Connects to the equipment server and returns its new server object, a proxy
// offering the four interfaces and IKvLink. Raises EErrorDrv(-13) when the
// server cannot be reached, refuses the connection or fails the TLS checks;
// the text is the cause, " (" + cause + ")". Once the link is lost every
// member of the proxy raises EErrorDrv(-13) the same way.
//
// The link is lost when the connection drops, when a call is not answered
// by its deadline (the limit the server last told for its object, times the
// calls under way, plus CallMargin) and when a ping is not answered by the
// ping deadline; the proxy then closes the connection, and the server frees
// the object when it sees it go. The proxy's
// ERResult and ERDescription answer from the reply of the last member that
// could change them (setters, PCSetDefault, SERun) without a call of their
// own; the server object belongs to this proxy alone.
std::shared_ptr<IKvExecutive> ConnectQuillsrv(const TQuillsrvEndpoint& endpoint);

// The server side.
struct TQuillsrvServerConfig {
  // Unix socket to listen on; empty: none (then ListenFd or Tcp is needed).
  std::string SocketPath;
  // An already listening socket handed over by the service manager; -1: none.
  int ListenFd = -1;
  // TCP listening address "host:port" ("*:7650", "127.0.0.1:0", ...); empty:
  // no TCP. Needs the three files below.
  std::string TcpAddress;
  std::string CertificateFile;      // the server's certificate (PEM)
  std::string KeyFile;              // its key (PEM)
  std::string ClientAuthorityFile;  // the authority of accepted clients (PEM)
  // End Run when the last object is released (a server started on demand).
  bool ExitWhenIdle = false;
  // A connection with no call for this long is ended (quillsrv_support.h).
  std::chrono::milliseconds IdleLimit = kQuillsrvIdleLimit;
  // Options of every server object (Remote is set by the server).
  TQuillsrv45::Options ObjectOptions;
};

class TQuillsrvServer {
 public:
  // Checks the configuration and reads the certificate files; raises
  // fiscal::Exception with the reason when it is unusable.
  explicit TQuillsrvServer(TQuillsrvServerConfig config);
  ~TQuillsrvServer();
  TQuillsrvServer(const TQuillsrvServer&) = delete;
  TQuillsrvServer& operator=(const TQuillsrvServer&) = delete;

  // Listens and serves on the calling thread until Stop, or, with
  // ExitWhenIdle, until the last object is gone. Frees every object before it
  // returns. Raises fiscal::Exception when it cannot listen.
  void Run();
  // From any thread (also from a signal-handling thread).
  void Stop();
  // The TCP port actually listened on (after Run has started listening; 0
  // before, or without TCP). Waits until Run has got that far.
  std::uint16_t WaitTcpPort();
  // Waits until Run listens.
  void WaitListening();
  // Live server objects.
  int ObjectCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillon
