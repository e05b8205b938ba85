#pragma once
// What the equipment server program is asked to do: its command line, and the
// settings of the registry store for whatever the command line leaves open.

#include <string>
#include <vector>

#include "platform/sysutils/exceptions.h"

namespace quillsrv {

// A command line the program cannot act on; the message says why.
class EBadCommandLine : public fiscal::Exception {
 public:
  using fiscal::Exception::Exception;
};

enum class TStartMode {
  Serve,        // no switch: refresh the registration, serve until told to end
  RegServer,    // write the registration and end
  UnregServer,  // remove the registration and end
  Automation,   // started on demand: serve, end when the last object is gone
  Version,      // print the program's name and version and end
};

struct TQuillsrvSettings {
  TStartMode Mode = TStartMode::Serve;
  std::string SocketPath;
  std::string Listen;  // "host:port"; empty: no TCP
  std::string CertificateFile;
  std::string KeyFile;
  std::string ClientAuthorityFile;
};

// Reads the arguments after the program name. The switches REGSERVER,
// UNREGSERVER, AUTOMATION and EMBEDDING are recognised in any case, bare or
// after '/', '-' or "--"; two different ones are an error. The options
// --socket, --listen, --cert, --key and --client-ca each take the next
// argument. Raises EBadCommandLine.
TQuillsrvSettings ParseCommandLine(const std::vector<std::string>& args);

// Fills what the command line left empty from the registry store (the current
// user's hive first, then the machine's; key \Software\ORNIK\Quillsrv), the
// socket finally from DefaultQuillsrvSocketPath(). Then checks the result:
// TCP needs the certificate, the key and the clients' authority
// (EBadCommandLine otherwise).
void CompleteSettings(TQuillsrvSettings& settings);

// The usage text printed after a bad command line.
const char* UsageText();

}  // namespace quillsrv
