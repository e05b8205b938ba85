#pragma once
// Helpers the equipment server's link shares between its client and server
// sides: the names a client gives of itself and the PEM files of TLS.

#include <chrono>
#include <string>

#include "platform/text/text.h"

namespace quillon {

using fiscal::WideString;

// The longest a connect (name lookup, TCP, TLS handshake, first answer) may
// take before ConnectQuillsrv gives up.
inline constexpr std::chrono::seconds kQuillsrvConnectTimeout{5};
// The longest the server waits for a TLS handshake to finish.
inline constexpr std::chrono::seconds kQuillsrvHandshakeTimeout{5};
// TCP connections the server takes at once before their TLS handshake is
// done, in all and from one address; more are closed at once, so that
// strangers cannot tie up a thread each, nor keep out the clients that have
// certificates.
inline constexpr int kQuillsrvMaxHandshakes = 32;
inline constexpr int kQuillsrvMaxHandshakesPerAddress = 4;

// Keepalive: a client pings its server this often while it has no call under
// way, and counts the link lost when a ping is not answered within the ping
// deadline; the server ends a connection that has had no call (a ping
// included) for its idle limit.
inline constexpr std::chrono::milliseconds kQuillsrvPingInterval{5000};
inline constexpr std::chrono::milliseconds kQuillsrvPingDeadline{10000};
inline constexpr std::chrono::milliseconds kQuillsrvIdleLimit{30000};
// What a client's deadline for a call allows beyond the longest the server
// object may take over it (the limit every reply tells).
inline constexpr std::chrono::milliseconds kQuillsrvCallMargin{5000};

// `name` without its CR and LF characters.
WideString RemoveLineBreaks(WideString name);

// Equal names ignoring the case of Latin and Cyrillic letters.
bool SameNameNoCase(const WideString& a, const WideString& b);

// What the server object stores as the client's computer name: the transport
// name when the given name is empty or agrees with it (case-insensitive),
// else "transport (given)"; CR and LF are removed from the given name.
WideString ComposeRemoteMachineName(const WideString& transportName, const WideString& givenName);

// Checks that `folder` is this user's own private folder: a folder, not a
// symbolic link, owned by the effective user, mode 0700. Raises
// fiscal::Exception naming the folder and what is wrong with it.
void CheckPrivateFolder(const std::string& folder);
// Makes `folder` 0700 (and its missing parents) when it is missing, then
// checks it as CheckPrivateFolder does.
void MakePrivateFolder(const std::string& folder);
// The folder of a socket's path ("." for a bare name).
std::string SocketFolder(const std::string& socketPath);

// The whole content of a (PEM) file; raises fiscal::Exception naming the
// file and the reason when it cannot be read.
std::string ReadPemFile(const std::string& fileName);

}  // namespace quillon
