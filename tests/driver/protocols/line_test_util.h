#pragma once
// What the end-to-end tests of the driver objects share: a server link to a
// low-level server object of this process (its exchange log in a file of the
// test's own), no equipment server, and the ORNIK line opened on a COM port.

#include <memory>
#include <stdexcept>
#include <string>

#include "driver/common/quillsrv_object.h"
#include "driver/remote/local_server.h"
#include "tests/driver/common/tech_thread_fakes.h"

namespace quillon::test {

inline TLocalServer::TLocalFactory InProcessServer(std::string logFile) {
  return [logFile = std::move(logFile)] {
    TQuillsrv45::Options o;
    o.LogFileName = logFile;
    o.Thread.IpcPorts = std::make_shared<FreePorts>();
    return std::static_pointer_cast<IKvExecutive>(TQuillsrv45::Create(o));
  };
}

inline TLocalServer::TRemoteFactory NoEquipmentServer() {
  return [](const AnsiString&) -> std::shared_ptr<IKvExecutive> {
    throw std::runtime_error("this test has no equipment server");
  };
}

// Connects `link` with its log on and opens the ORNIK line (2.x unless
// `protocol` says 1.x) on COMn.
inline void OpenOrnikLine(TLocalServer& link, int com, std::int32_t protocol = kKvProtocolOrnik2) {
  link.Connect("");
  link.SetLogEnabled(true);
  const auto port = link.GetPortConnect();
  port->SetPCProtocol(protocol);
  port->SetPCBaudRate(18);
  port->SetPCCommNumber(com);
  port->SetPCConnected(true);
  link.CheckError();
}

// While it lives, the process-wide link that the first driver object makes
// goes to the in-process server object logging to `log` (no equipment
// server); set before that object, put back at the end.
struct ScopedServerObject {
  explicit ScopedServerObject(const std::string& log) {
    SetLocalServerFactories(InProcessServer(log), NoEquipmentServer());
  }
  ~ScopedServerObject() { SetLocalServerFactories({}, {}); }
  ScopedServerObject(const ScopedServerObject&) = delete;
  ScopedServerObject& operator=(const ScopedServerObject&) = delete;
};

}  // namespace quillon::test
