#include "platform/serial/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "platform/serial/serial_port_termios2.h"
#include "platform/sysutils/exceptions.h"

namespace fiscal {

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0) RaiseLastOSError();
  char name[128];
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    int err = errno;
    ::close(master_);
    throw EOSError(err);
  }
  slavePath_ = name;
  slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (slaveKeep_ < 0 || wake_ < 0) {
    int err = errno;
    if (slaveKeep_ >= 0) ::close(slaveKeep_);
    if (wake_ >= 0) ::close(wake_);
    ::close(master_);
    throw EOSError(err);
  }
  // No echo and no line discipline before a driver sets the line up itself.
  termios tio{};
  if (tcgetattr(slaveKeep_, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(slaveKeep_, TCSANOW, &tio);
  }
}

std::uint32_t PseudoTerminal::SlaveSpeed() const noexcept {
  return serial_detail::OutputSpeed(slaveKeep_);
}

PseudoTerminal::~PseudoTerminal() {
  ::close(wake_);
  ::close(slaveKeep_);
  ::close(master_);
}

std::size_t PseudoTerminal::Read(void* buf, std::size_t count, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + (timeout.count() < 0 ? Clock::duration::zero() : timeout);
  for (;;) {
    ssize_t n = ::read(master_, buf, count);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) return 0;
    int wait = -1;
    if (timeout.count() >= 0) {
      // Ceiling, so that a wait never ends before the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      wait = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
    }
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
    int r = ::poll(fds, 2, wait);
    if (r == 0) return 0;
    if (r < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (fds[1].revents & POLLIN) {
      std::uint64_t v;
      [[maybe_unused]] auto ignored = ::read(wake_, &v, sizeof v);
      return 0;
    }
    // POLLHUP without data: the slave is closed; our own slave fd keeps the
    // line alive, so this only happens transiently. Read again.
    if (!(fds[0].revents & POLLIN)) return 0;
  }
}

bool PseudoTerminal::Write(const void* data, std::size_t count) {
  auto p = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    ssize_t n = ::write(master_, p, count);
    if (n > 0) {
      p += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // Nobody reads the slave: wait for room, but let Wake end the wait (the
      // wake stays pending, so the owner's next Read sees it too).
      pollfd fds[2] = {{master_, POLLOUT, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if (fds[1].revents & POLLIN) return false;
      continue;
    }
    return false;
  }
  return true;
}

void PseudoTerminal::Wake() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto ignored = ::write(wake_, &one, sizeof one);
}

}  // namespace fiscal
