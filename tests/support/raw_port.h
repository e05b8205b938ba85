#pragma once
// The slave side of an emulator's pseudo-terminal, opened raw as a driver
// opens its serial port, with plain reads and writes for exact bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fiscal::test {

class RawPort {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Only a bound against a hang, never a timing assertion.
  static constexpr int kGiveUpMs = 10000;

  explicit RawPort(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd_, TCSANOW, &tio);
  }
  ~RawPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawPort(const RawPort&) = delete;
  RawPort& operator=(const RawPort&) = delete;
  bool Ok() const { return fd_ >= 0; }
  // Sets the line speed as a driver does (B-constant, e.g. B9600).
  bool SetSpeed(speed_t speed) {
    termios tio{};
    return tcgetattr(fd_, &tio) == 0 && cfsetspeed(&tio, speed) == 0 &&
           tcsetattr(fd_, TCSANOW, &tio) == 0;
  }

  // All of `bytes`; a short write is a test failure (and false).
  bool Write(const Bytes& bytes) {
    const bool ok = bytes.empty() ||
                    ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (!ok) ADD_FAILURE() << "short write to the emulator's line";
    return ok;
  }
  // Reads exactly n bytes, or what came before the give-up bound.
  Bytes Read(std::size_t n, int giveUpMs = kGiveUpMs) {
    Bytes out;
    while (out.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, giveUpMs) <= 0) break;
      std::uint8_t buf[256];
      const ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }

 private:
  int fd_;
};

}  // namespace fiscal::test
