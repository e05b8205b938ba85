#pragma once
// Serial ports with the behaviour the drivers were written against: ports are
// named by COM number, time-outs follow the interval/total rules of the
// original platform, and XON/XOFF output flow control is done here, in user
// space, so that callers can see when the far end holds their output.
//
// Only Interrupt() and ClearInterrupt() may be called from another thread
// while a Read or Write is running; time-outs may be changed from any thread
// and take effect with the next call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fiscal {

inline constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

// Milliseconds. Read: a read of n bytes ends after Multiplier*n + Constant
// (both 0: no total limit), or when more than Interval passes between two bytes
// once the first has arrived (0: not used). Interval kMaxDword with both totals
// 0 returns at once with what is there. Write: Multiplier*n + Constant, both 0
// meaning no limit.
struct CommTimeouts {
  std::uint32_t ReadIntervalTimeout = 0;
  std::uint32_t ReadTotalTimeoutMultiplier = 0;
  std::uint32_t ReadTotalTimeoutConstant = 0;
  std::uint32_t WriteTotalTimeoutMultiplier = 0;
  std::uint32_t WriteTotalTimeoutConstant = 0;
  bool operator==(const CommTimeouts&) const = default;
};

enum class Parity : std::uint8_t { None, Odd, Even };

// The line settings the drivers set.
struct CommSettings {
  std::uint32_t BaudRate = 9600;
  std::uint8_t ByteSize = 8;
  fiscal::Parity Parity = fiscal::Parity::None;
  std::uint8_t StopBits = 1;  // 1 or 2
  // Output flow control: an XOFF received holds our output until XON. The two
  // characters are then taken out of the input and never reach Read.
  bool OutX = false;
  char XonChar = 0x11;
  char XoffChar = 0x13;
  // Modem lines raised while the port is open. A line the device cannot drive
  // (a pseudo-terminal has none) is silently left alone.
  bool Dtr = false;
  bool Rts = false;
  bool operator==(const CommSettings&) const = default;
};

struct CommStatus {
  bool XoffHold = false;     // output held by a received XOFF
  std::size_t InQueue = 0;   // bytes received and not yet read
  std::size_t OutQueue = 0;  // bytes written and not yet sent
};

// What a driver needs of an open port. Every failing call throws EOSError.
class ISerialPort {
 public:
  virtual ~ISerialPort() = default;

  virtual void SetSettings(const CommSettings& settings) = 0;
  virtual CommSettings GetSettings() const = 0;
  virtual void SetTimeouts(const CommTimeouts& timeouts) = 0;
  virtual CommTimeouts GetTimeouts() const = 0;

  // Writes up to count bytes within the write time-out; returns how many went.
  virtual std::size_t Write(const void* data, std::size_t count) = 0;
  // Reads up to count bytes within the read time-outs; returns how many came.
  virtual std::size_t Read(void* data, std::size_t count) = 0;
  // Discards both buffers (pending input and unsent output) and any XOFF hold.
  virtual void Purge() = 0;
  // Discards pending input only: bytes written still go out.
  virtual void PurgeInput() = 0;
  // Waits until written bytes have left (bounded by the write time-out).
  virtual void Flush() = 0;
  virtual CommStatus Status() = 0;

  // Makes a running Read or Write (and every later one) return at once with
  // what it has, until ClearInterrupt. Safe from any thread.
  virtual void Interrupt() = 0;
  virtual void ClearInterrupt() = 0;
};

// The device path of COMn: environment FISCAL_COMn, then the line "COMn=PATH"
// of $XDG_CONFIG_HOME/fiscal-drivers/ports, else /dev/ttyS(n-1).
std::string ResolveComPath(int comNumber);

// COM numbers and paths that can be offered to a user: the port map's entries
// and the serial devices present.
struct SerialPortEntry {
  int ComNumber = 0;
  std::string Path;
};
std::vector<SerialPortEntry> ListSerialPorts();

// A real terminal device: raw mode, exclusive (flock) while open.
class SerialPort final : public ISerialPort {
 public:
  // Opens the device of COMn; throws EOSError (EBUSY when another program has it).
  static std::unique_ptr<SerialPort> Open(int comNumber);
  static std::unique_ptr<SerialPort> OpenPath(const std::string& path);
  ~SerialPort() override;

  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  void SetSettings(const CommSettings& settings) override;
  CommSettings GetSettings() const override;
  void SetTimeouts(const CommTimeouts& timeouts) override;
  CommTimeouts GetTimeouts() const override;
  std::size_t Write(const void* data, std::size_t count) override;
  std::size_t Read(void* data, std::size_t count) override;
  void Purge() override;
  void PurgeInput() override;
  void Flush() override;
  CommStatus Status() override;
  void Interrupt() override;
  void ClearInterrupt() override;

  const std::string& Path() const noexcept;

 private:
  struct Impl;
  explicit SerialPort(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace fiscal
