#pragma once
// The master side of a new pseudo-terminal. Register emulators serve on it;
// drivers open its slave path as their serial port.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fiscal {

class PseudoTerminal {
 public:
  // Opens a master in raw mode; throws EOSError.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& SlavePath() const noexcept { return slavePath_; }
  int MasterFd() const noexcept { return master_; }
  // The line speed the slave side is set to (by the driver that opened it),
  // in baud; 0 when it cannot be read.
  std::uint32_t SlaveSpeed() const noexcept;

  // Waits up to `timeout` for input (or until Wake) and reads what is there;
  // returns 0 on time-out or wake. A negative timeout waits without limit.
  std::size_t Read(void* buf, std::size_t count, std::chrono::milliseconds timeout);
  // Writes all bytes (waiting for room as needed); returns false once the slave
  // side has gone for good, or when Wake ends the wait for room.
  bool Write(const void* data, std::size_t count);
  // Ends a Read (or a Write waiting for room) that is waiting, from any thread.
  void Wake();

 private:
  int master_ = -1;
  int slaveKeep_ = -1;  // keeps the line up while no driver has the slave open
  int wake_ = -1;
  std::string slavePath_;
};

}  // namespace fiscal
