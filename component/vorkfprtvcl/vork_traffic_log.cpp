/*
 * Records the two directions of register traffic in separate files, either at once or from memory
 * after a failure. Sent and Received feed the current buffers, HoldExchange moves these to the
 * held ones, and ExchangeFailed writes out both. Close discards whatever is still buffered, so a
 * failure has to be reported before it.
 */
#include "component/vorkfprtvcl/vork_traffic_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vorkfprt {

namespace {

int CreateLogFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The mode given to open applies only when the file is created.
  if (fd >= 0) ::fchmod(fd, 0600);  // an older file may have been made with wider rights
  return fd;
}

// For "/a/b" this makes "/a", then "/a/b"; starting at 1 skips the empty prefix before the leading
// slash. Results are ignored because existing directories fail too.
void MakeDirs(const std::string& path) {
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') ::mkdir(path.substr(0, pos).c_str(), 0700);
  }
}

}  // namespace

TVorkTrafficLog::~TVorkTrafficLog() { Close(); }

std::string TVorkTrafficLog::Directory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state && *state) {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/state";
  }
  return base + "/fiscal-drivers";
}

void TVorkTrafficLog::Open(TVorkTrafficLogMode mode) {
  Close();
  mode_ = mode;
  if (mode == TVorkTrafficLogMode::Off) return;
  const std::string dir = Directory();
  MakeDirs(dir);
  sent_ = CreateLogFile(dir + "/VorkelFPrtW.log");
  received_ = CreateLogFile(dir + "/VorkelFPrtR.log");
}

void TVorkTrafficLog::Close() {
  if (sent_ >= 0) ::close(sent_);
  if (received_ >= 0) ::close(received_);
  // With -1 a repeated Close, such as the destructor's, cannot close a descriptor number since
  // reused elsewhere.
  sent_ = received_ = -1;
  sentBuffer_.clear();
  receivedBuffer_.clear();
  DropHeld();
}

void TVorkTrafficLog::Append(int fd, const std::uint8_t* data, std::size_t size) {
  while (fd >= 0 && size > 0) {
    // A write may take only part of the data, so the loop goes on from the first unwritten byte.
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses log lines, never the command
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void TVorkTrafficLog::Sent(const void* data, int size, int secretOffset, int secretCount) {
  if (!IsOpen() || size <= 0) return;
  auto p = static_cast<const std::uint8_t*>(data);
  std::vector<std::uint8_t> masked(p, p + size);
  // The range is cut to the chunk: size 10, offset 8 and count 4 mask bytes 8 and 9.
  const int from = std::clamp(secretOffset, 0, size);
  const int to = std::clamp(secretOffset + secretCount, from, size);
  std::fill(masked.begin() + from, masked.begin() + to, static_cast<std::uint8_t>('*'));
  if (mode_ == TVorkTrafficLogMode::Immediate)
    Append(sent_, masked.data(), masked.size());
  else
    sentBuffer_.insert(sentBuffer_.end(), masked.begin(), masked.end());
}

void TVorkTrafficLog::Received(const void* data, int size) {
  if (!IsOpen() || size <= 0) return;
  auto p = static_cast<const std::uint8_t*>(data);
  if (mode_ == TVorkTrafficLogMode::Immediate)
    Append(received_, p, static_cast<std::size_t>(size));
  else
    receivedBuffer_.insert(receivedBuffer_.end(), p, p + size);
}

void TVorkTrafficLog::RequestStarted() {
  sentBuffer_.clear();
  receivedBuffer_.clear();
}

void TVorkTrafficLog::HoldExchange() {
  // Appending keeps several held exchanges in order.
  heldSent_.insert(heldSent_.end(), sentBuffer_.begin(), sentBuffer_.end());
  heldReceived_.insert(heldReceived_.end(), receivedBuffer_.begin(), receivedBuffer_.end());
  RequestStarted();
}

void TVorkTrafficLog::ExchangeFailed() {
  if (mode_ == TVorkTrafficLogMode::OnFailure) {
    // Held bytes are older, so they go first.
    Append(sent_, heldSent_.data(), heldSent_.size());
    Append(received_, heldReceived_.data(), heldReceived_.size());
    Append(sent_, sentBuffer_.data(), sentBuffer_.size());
    Append(received_, receivedBuffer_.data(), receivedBuffer_.size());
  }
  // Emptying the buffers keeps a second report of the same failure from writing them again.
  RequestStarted();
  DropHeld();
}

void TVorkTrafficLog::DropHeld() {
  heldSent_.clear();
  heldReceived_.clear();
}

}  // namespace vorkfprt
