/*
 * Gives drivers COM-numbered serial ports on top of Linux terminal devices. A number resolves to a
 * device path through the environment, a port map file or a ttyS default; the device is then
 * opened non-blocking, locked and set to raw mode. Received bytes pass through Pump, which strips
 * XON/XOFF and fills a user-space buffer that Read drains, so a Write under flow control may
 * collect input for a later Read. Waits in Read and Write go through one ppoll on the device and
 * an eventfd, which lets Interrupt end them from another thread until ClearInterrupt is called.
 */
#include "platform/serial/serial_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "platform/serial/serial_port_termios2.h"
#include "platform/sysutils/exceptions.h"

// Declared at global scope because it must name the C library's own variable; inside the namespace
// it would be a different one.
extern char** environ;

namespace fiscal {
namespace {

using Clock = std::chrono::steady_clock;

// Line speeds the terminal interface names; anything else goes through termios2.
struct StandardSpeed {
  std::uint32_t baud;
  speed_t code;
};
// clang-format off
constexpr StandardSpeed kStandardSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600},
};
// clang-format on

std::optional<speed_t> StandardSpeedCode(std::uint32_t baud) {
  // A rate outside the table, such as 250000, yields nullopt, which sends ApplySettings to
  // SetArbitrarySpeed after the other line settings are in place.
  for (const auto& s : kStandardSpeeds)
    if (s.baud == baud) return s.code;
  return std::nullopt;
}

// Takes the code as an argument instead of reading errno, so callers can also raise codes no
// system call has set, such as EINVAL for bad settings or EBUSY for a taken lock.
[[noreturn]] void Fail(int err) { throw EOSError(err); }

// These two codes mean that the device does not support the request, not that it failed.
// SetModemLine ignores them and OutQueue turns them into nullopt, which keeps pseudo-terminals
// usable.
bool NoModemLines(int err) { return err == ENOTTY || err == EINVAL; }

// Strips blanks, tabs and line ends, so a map file with CRLF endings reads the same. For "  a b\r"
// first is 2 and last is 4, which gives the 3 characters "a b"; text of blanks alone gives an
// empty string.
std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// "COMn" (any case) -> n; 0 when the text is not a COM name.
int ParseComName(std::string_view s) {
  if (s.size() < 4) return 0;
  // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
  // be.
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != "COM"[i]) return 0;
  int n = 0;
  for (std::size_t i = 3; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    n = n * 10 + (s[i] - '0');
    // Checked after each digit, so n is at most 9999 before the next multiplication and cannot
    // overflow. "COM12" goes 1, then 12; "COM0" gives 0 and so counts as no COM name.
    if (n > 9999) return 0;
  }
  return n;
}

// A relative XDG_CONFIG_HOME is ignored in favour of HOME. With neither usable the result is
// empty, and ReadPortMap then returns an empty map.
std::string PortMapPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    base = std::string(home) + "/.config";
  }
  return base + "/fiscal-drivers/ports";
}

// The port map's entries in file order; the first line for a number wins.
std::map<int, std::string> ReadPortMap() {
  std::map<int, std::string> map;
  const std::string path = PortMapPath();
  if (path.empty()) return map;
  // A file that cannot be opened is not an error: getline fails at once and the map stays empty.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    // Splits at the first '=', so the path itself may contain one. "com3 = /dev/ttyUSB0" becomes 3
    // and "/dev/ttyUSB0", as both halves are trimmed.
    const auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    const int n = ParseComName(Trim(std::string_view(t).substr(0, eq)));
    std::string value = Trim(std::string_view(t).substr(eq + 1));
    if (n > 0 && !value.empty()) map.emplace(n, std::move(value));
  }
  return map;
}

// Environment variables that name a port's device: the prefix, then the COM
// name ("FISCAL_COM3=/dev/ttyUSB0").
constexpr std::string_view kPortEnvPrefix = "FISCAL_";

// Unset and empty variables give the same empty string, and ResolveComPath then goes on to the
// port map.
std::string EnvPath(int comNumber) {
  const std::string name = std::string(kPortEnvPrefix) + "COM" + std::to_string(comNumber);
  const char* v = std::getenv(name.c_str());
  return v != nullptr ? std::string(v) : std::string();
}

// The end of a total time-out of multiplier*count + constant ms from `from`;
// none when both are 0, or when the limit is too far away to matter (years).
std::optional<Clock::time_point> TotalDeadline(Clock::time_point from, std::uint32_t multiplier,
                                               std::uint32_t constant, std::size_t count) {
  if (multiplier == 0 && constant == 0) return std::nullopt;
  constexpr std::uint64_t kFar = 1ull << 40;  // ms, about 35 years
  // Divides rather than multiplies, so the test itself cannot overflow; past it the product is at
  // most kFar and fits the 64-bit sum below.
  if (multiplier != 0 && count > kFar / multiplier) return std::nullopt;
  // With multiplier 2, constant 100 and count 50 the limit is 2 * 50 + 100 = 200 ms after `from`.
  const std::uint64_t ms = static_cast<std::uint64_t>(multiplier) * count + constant;
  if (ms > kFar) return std::nullopt;
  return from + std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

}  // namespace

// The path is not checked for existence here, so a wrong entry shows up as an error from open.
// Numbers below 1 give an empty path, which Open reports as ENOENT.
std::string ResolveComPath(int comNumber) {
  if (comNumber < 1) return {};
  if (std::string env = EnvPath(comNumber); !env.empty()) return env;
  auto map = ReadPortMap();
  if (auto it = map.find(comNumber); it != map.end()) return it->second;
  return "/dev/ttyS" + std::to_string(comNumber - 1);
}

// Builds the list in two passes: configured ports first, which keep their numbers whether or not
// the device exists, then devices found in /dev that no configured entry names.
std::vector<SerialPortEntry> ListSerialPorts() {
  std::map<int, std::string> ports = ReadPortMap();
  // The environment overrides the map, as it does when a port is opened.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view kv(*e);
    if (!kv.starts_with(kPortEnvPrefix)) continue;
    kv.remove_prefix(kPortEnvPrefix.size());  // "COMn=PATH"
    if (!kv.starts_with("COM")) continue;     // upper case, as EnvPath asks for it
    const auto eq = kv.find('=');
    // An empty value is skipped, matching ResolveComPath, which treats it as unset.
    if (eq == std::string_view::npos || eq + 1 == kv.size()) continue;
    const int n = ParseComName(kv.substr(0, eq));
    // Assigns instead of using emplace, so the variable replaces a map file entry for the same
    // number.
    if (n > 0) ports[n] = std::string(kv.substr(eq + 1));
  }

  // Devices present, by family and number.
  struct Device {
    int family;  // 0 ttyS, 1 ttyUSB, 2 ttyACM
    int index;
    std::string path;
  };
  std::vector<Device> devices;
  static constexpr std::string_view kFamilies[] = {"ttyS", "ttyUSB", "ttyACM"};
  if (DIR* dir = ::opendir("/dev")) {
    while (dirent* d = ::readdir(dir)) {
      std::string_view name(d->d_name);
      for (int f = 0; f < 3; ++f) {
        const auto prefix = kFamilies[f];
        // Allows one to four characters after the prefix, so idx stays at or below 9999. Names
        // with other characters there fail the digit test below.
        if (!name.starts_with(prefix) || name.size() == prefix.size() ||
            name.size() > prefix.size() + 4)
          continue;
        int idx = 0;
        bool digits = true;
        for (char c : name.substr(prefix.size())) {
          if (c < '0' || c > '9') {
            digits = false;
            break;
          }
          idx = idx * 10 + (c - '0');
        }
        if (digits) devices.push_back({f, idx, "/dev/" + std::string(name)});
      }
    }
    ::closedir(dir);
  }
  // Puts ttyS devices first, since their numbers are fixed by index; the other families then fill
  // the gaps. The numeric index also sorts ttyUSB2 before ttyUSB10, and gives a stable result
  // whatever order readdir uses.
  std::sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
    return a.family != b.family ? a.family < b.family : a.index < b.index;
  });

  std::set<std::string> listed;
  for (const auto& [n, path] : ports) listed.insert(path);
  // `next` lives in the lambda and keeps its value between calls. The caller must insert the
  // number it gets, or the following call returns the same one.
  auto freeNumber = [&ports, next = 1]() mutable {
    while (ports.count(next) != 0) ++next;
    return next;
  };
  for (const auto& d : devices) {
    if (listed.count(d.path) != 0) continue;
    if (d.family == 0) {
      if (ports.count(d.index + 1) != 0) continue;  // the map gave the number elsewhere
      // Same rule as the default in ResolveComPath: ttyS0 is COM1. With ttyS0, ttyS1 and ttyUSB0
      // present and nothing configured, the USB device gets COM3.
      ports.emplace(d.index + 1, d.path);
    } else {
      ports.emplace(freeNumber(), d.path);
    }
    listed.insert(d.path);
  }
  std::vector<SerialPortEntry> out;
  out.reserve(ports.size());
  for (auto& [n, path] : ports) out.push_back({n, path});
  return out;
}

// Owns both descriptors, so a throw halfway through OpenPath still closes whatever was opened;
// closing the device also releases its flock.
struct SerialPort::Impl {
  int fd = -1;
  int wake = -1;  // eventfd: readable while interrupted
  std::string path;

  mutable std::mutex lock;  // settings and time-outs
  CommSettings settings;
  CommTimeouts timeouts;

  std::mutex interruptLock;  // keeps the flag and the eventfd in step
  // Atomic so that Read, Write and Wait can test it without taking interruptLock.
  std::atomic<bool> interrupted{false};

  // Input taken from the device and not yet read (XON/XOFF removed).
  std::vector<std::uint8_t> input;
  // Index of the first unread byte in `input`. Like the buffer and xoffHold it is not protected by
  // `lock` in Pump or Read, so those calls must not overlap on one port.
  std::size_t inputPos = 0;
  bool xoffHold = false;

  ~Impl() {
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
  }

  std::size_t Buffered() const { return input.size() - inputPos; }

  // Advances inputPos instead of erasing from the front, which would move the remaining bytes on
  // each small read. The vector is reset once all of it has been consumed.
  std::size_t TakeBuffered(std::uint8_t* out, std::size_t count) {
    const std::size_t n = std::min(count, Buffered());
    if (n == 0) return 0;
    std::memcpy(out, input.data() + inputPos, n);
    inputPos += n;
    if (inputPos == input.size()) {
      input.clear();
      inputPos = 0;
    }
    return n;
  }

  // Takes what the device has into the input buffer without waiting; returns
  // the number of data bytes added. Throws when the device has gone.
  std::size_t Pump() {
    // Copies the flow control settings once, so the lock is not held during the read loop.
    bool outX;
    char xon, xoff;
    {
      std::lock_guard g(lock);
      outX = settings.OutX;
      xon = settings.XonChar;
      xoff = settings.XoffChar;
    }
    std::size_t added = 0;
    std::uint8_t buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        Fail(errno);
      }
      if (n == 0) break;  // VMIN=0: nothing there
      if (inputPos > 0 && inputPos == input.size()) {
        input.clear();
        inputPos = 0;
      }
      for (ssize_t i = 0; i < n; ++i) {
        const auto c = static_cast<char>(buf[i]);
        // With OutX on, both characters are consumed and not counted, so a read of just an XOFF
        // returns 0 although the device had input. With OutX off they are ordinary data.
        if (outX && c == xoff) {
          xoffHold = true;
        } else if (outX && c == xon) {
          xoffHold = false;
        } else {
          input.push_back(buf[i]);
          ++added;
        }
      }
      // A short read means the device is drained for now, which saves one more system call.
      if (static_cast<std::size_t>(n) < sizeof buf) break;
    }
    return added;
  }

  // Waits for the device (events) or the interrupt until the deadline (none:
  // without limit). Returns the device's revents, or -1 when interrupted, or
  // 0 when the time ran out.
  int Wait(short events, std::optional<Clock::time_point> deadline) {
    for (;;) {
      // Tested on each pass, so an interrupt set before the call returns without polling. One that
      // arrives later leaves the eventfd readable, so ppoll cannot miss it.
      if (interrupted.load(std::memory_order_acquire)) return -1;
      timespec ts{};
      timespec* tsp = nullptr;
      if (deadline) {
        // Recomputed on each pass, so a signal that restarts the loop does not extend the total
        // wait.
        const auto left = *deadline - Clock::now();
        if (left <= Clock::duration::zero()) return 0;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        ts.tv_sec = static_cast<time_t>(ns / 1000000000);
        ts.tv_nsec = static_cast<long>(ns % 1000000000);
        tsp = &ts;
      }
      pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
      const int r = ::ppoll(fds, 2, tsp, nullptr);
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      if (r == 0) return 0;
      // Looked at before the device, so an interrupt wins even when data is ready too.
      if (fds[1].revents & POLLIN) return -1;
      if (fds[0].revents & POLLNVAL) Fail(EBADF);
      if (fds[0].revents != 0) return fds[0].revents;
    }
  }

  CommTimeouts Timeouts() const {
    std::lock_guard g(lock);
    return timeouts;
  }

  bool OutX() const {
    std::lock_guard g(lock);
    return settings.OutX;
  }

  // Bits on the wire per byte, for wire-time estimates.
  unsigned BitsPerByte() const {
    std::lock_guard g(lock);
    // One start bit, the data bits, an optional parity bit and the stop bits: 8 data bits, no
    // parity and 1 stop bit make 10.
    return 1u + settings.ByteSize + (settings.Parity == Parity::None ? 0u : 1u) + settings.StopBits;
  }

  std::uint32_t Baud() const {
    std::lock_guard g(lock);
    return settings.BaudRate;
  }

  // Bytes written and not yet sent; nullopt when the device cannot tell.
  std::optional<std::size_t> OutQueue() const {
    int q = 0;
    if (::ioctl(fd, TIOCOUTQ, &q) != 0) {
      if (NoModemLines(errno)) return std::nullopt;
      Fail(errno);
    }
    return static_cast<std::size_t>(q < 0 ? 0 : q);
  }

  void ApplySettings(const CommSettings& s) {
    // Must come before kSizes is indexed below, as ByteSize - 5 has to fall in 0 to 3.
    if (s.ByteSize < 5 || s.ByteSize > 8 || (s.StopBits != 1 && s.StopBits != 2) || s.BaudRate == 0)
      Fail(EINVAL);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) Fail(errno);
    ::cfmakeraw(&tio);
    // Kernel flow control stays off, because the kernel would otherwise swallow XON/XOFF and Pump
    // could not track the hold.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= kSizes[s.ByteSize - 5];
    if (s.Parity != Parity::None) tio.c_cflag |= PARENB;
    if (s.Parity == Parity::Odd) tio.c_cflag |= PARODD;
    if (s.StopBits == 2) tio.c_cflag |= CSTOPB;
    // Together with O_NONBLOCK this makes read return at once; all waiting is left to Wait, which
    // knows the deadlines and the interrupt.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const auto code = StandardSpeedCode(s.BaudRate);
    if (code && ::cfsetspeed(&tio, *code) != 0) Fail(errno);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) Fail(errno);
    // Comes after tcsetattr, since tio still carries the speed read earlier and would put it back
    // over a special one.
    if (!code) {
      if (int err = serial_detail::SetArbitrarySpeed(fd, s.BaudRate); err != 0) Fail(err);
    }
    SetModemLine(TIOCM_DTR, s.Dtr);
    SetModemLine(TIOCM_RTS, s.Rts);
  }

  void SetModemLine(int line, bool on) {
    if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) != 0 && !NoModemLines(errno)) Fail(errno);
  }
};

SerialPort::SerialPort(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SerialPort::~SerialPort() = default;

std::unique_ptr<SerialPort> SerialPort::Open(int comNumber) {
  const std::string path = ResolveComPath(comNumber);
  if (path.empty()) Fail(ENOENT);
  return OpenPath(path);
}

std::unique_ptr<SerialPort> SerialPort::OpenPath(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (impl->fd < 0) Fail(errno);
  if (!::isatty(impl->fd)) Fail(ENOTTY);
  // Taken before ApplySettings, so a port that another program has locked is refused without its
  // line settings being touched.
  if (::flock(impl->fd, LOCK_EX | LOCK_NB) != 0) Fail(errno == EWOULDBLOCK ? EBUSY : errno);
  impl->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake < 0) Fail(errno);
  impl->ApplySettings(impl->settings);
  return std::unique_ptr<SerialPort>(new SerialPort(std::move(impl)));
}

const std::string& SerialPort::Path() const noexcept { return impl_->path; }

void SerialPort::SetSettings(const CommSettings& settings) {
  // Applied before being stored: if it throws, GetSettings keeps reporting the previous settings.
  impl_->ApplySettings(settings);
  std::lock_guard g(impl_->lock);
  // Without OutX, Pump no longer recognises XON, so a hold left in place would block Write with
  // nothing to lift it.
  if (!settings.OutX) impl_->xoffHold = false;
  impl_->settings = settings;
}

CommSettings SerialPort::GetSettings() const {
  std::lock_guard g(impl_->lock);
  return impl_->settings;
}

void SerialPort::SetTimeouts(const CommTimeouts& timeouts) {
  std::lock_guard g(impl_->lock);
  impl_->timeouts = timeouts;
}

CommTimeouts SerialPort::GetTimeouts() const { return impl_->Timeouts(); }

std::size_t SerialPort::Read(void* data, std::size_t count) {
  Impl& p = *impl_;
  if (count == 0 || p.interrupted.load(std::memory_order_acquire)) return 0;
  auto* out = static_cast<std::uint8_t*>(data);
  const CommTimeouts t = p.Timeouts();
  const auto start = Clock::now();

  std::size_t got = p.TakeBuffered(out, count);
  // Buffered bytes go out first to keep arrival order; Pump then adds what the kernel holds, so
  // even an immediate read returns everything already received.
  if (got < count) {
    p.Pump();
    got += p.TakeBuffered(out + got, count - got);
  }
  if (got == count) return got;

  const bool immediate = t.ReadIntervalTimeout == kMaxDword && t.ReadTotalTimeoutMultiplier == 0 &&
                         t.ReadTotalTimeoutConstant == 0;
  if (immediate) return got;
  // "Any byte or Constant": return with the first bytes to arrive.
  const bool anyByte = t.ReadIntervalTimeout == kMaxDword &&
                       t.ReadTotalTimeoutMultiplier == kMaxDword &&
                       t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < kMaxDword;
  if (anyByte && got > 0) return got;

  // The limit uses the full requested count and runs from the start of the call: 5 bytes with
  // multiplier 10 and constant 50 get 100 ms, however many were buffered.
  const std::optional<Clock::time_point> total =
      anyByte
          ? TotalDeadline(start, 0, t.ReadTotalTimeoutConstant, 0)
          : TotalDeadline(start, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, count);
  const bool useInterval = !anyByte && t.ReadIntervalTimeout != 0;
  const auto interval = std::chrono::milliseconds(t.ReadIntervalTimeout);
  auto lastByte = start;

  while (got < count) {
    std::optional<Clock::time_point> deadline = total;
    if (useInterval && got > 0) {
      const auto gapEnd = lastByte + interval;
      // The earlier limit wins. The gap applies only once a byte is in hand, so waiting for the
      // first byte is bounded by the total limit alone.
      if (!deadline || gapEnd < *deadline) deadline = gapEnd;
    }
    const int ev = p.Wait(POLLIN, deadline);
    // Time-out and interrupt both end the read normally; the caller sees a short count, possibly
    // 0.
    if (ev <= 0) break;
    const std::size_t added = p.Pump();
    if (added == 0) {
      if (ev & (POLLHUP | POLLERR)) Fail(EIO);  // the far end of the line has gone
      continue;                                 // only XON/XOFF came
    }
    lastByte = Clock::now();
    got += p.TakeBuffered(out + got, count - got);
    if (anyByte) break;
  }
  return got;
}

// Returns a short count on time-out or interrupt, so callers must compare it with `count`. Bytes
// already accepted by the kernel are included.
std::size_t SerialPort::Write(const void* data, std::size_t count) {
  Impl& p = *impl_;
  if (count == 0 || p.interrupted.load(std::memory_order_acquire)) return 0;
  const auto* in = static_cast<const std::uint8_t*>(data);
  const CommTimeouts t = p.Timeouts();
  const auto deadline = TotalDeadline(Clock::now(), t.WriteTotalTimeoutMultiplier,
                                      t.WriteTotalTimeoutConstant, count);
  const bool outX = p.OutX();

  std::size_t written = 0;
  for (;;) {
    // An XOFF that came in before this chunk holds it back.
    if (outX) p.Pump();
    if (!p.xoffHold) {
      const ssize_t n = ::write(p.fd, in + written, count - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        if (written == count) return written;
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) Fail(errno);
    }
    short events = 0;
    if (!p.xoffHold) events |= POLLOUT;
    // While held, only input is polled: the arriving XON wakes the wait and the Pump at the top of
    // the loop lifts the hold. Polling for output as well would return at once and spin.
    if (outX) events |= POLLIN;
    const int ev = p.Wait(events, deadline);
    if (ev <= 0) return written;
    if ((ev & (POLLHUP | POLLERR)) && !(ev & (POLLIN | POLLOUT))) Fail(EIO);
  }
}

void SerialPort::Purge() {
  Impl& p = *impl_;
  if (::tcflush(p.fd, TCIOFLUSH) != 0) Fail(errno);
  p.input.clear();
  p.inputPos = 0;
  // Cleared along with the buffers, so the next Write starts unheld until another XOFF arrives.
  p.xoffHold = false;
}

// Leaves xoffHold alone: output stays held until an XON arrives.
void SerialPort::PurgeInput() {
  Impl& p = *impl_;
  if (::tcflush(p.fd, TCIFLUSH) != 0) Fail(errno);
  p.input.clear();
  p.inputPos = 0;
}

void SerialPort::Flush() {
  Impl& p = *impl_;
  auto queued = p.OutQueue();
  // A device that cannot report its queue is treated as having nothing to wait for.
  if (!queued || *queued == 0) return;
  const CommTimeouts t = p.Timeouts();
  const auto deadline = TotalDeadline(Clock::now(), t.WriteTotalTimeoutMultiplier,
                                      t.WriteTotalTimeoutConstant, *queued);
  // At 9600 baud and 10 bits per byte, 96 queued bytes give a first sleep of 96 * 10 * 1000000 /
  // 9600 = 100000 microseconds. The queue is then read again, and the 100 microsecond minimum
  // keeps the loop from spinning near the end.
  const unsigned bits = p.BitsPerByte();
  const std::uint32_t baud = p.Baud();
  while (queued && *queued > 0) {
    // Sleep about as long as the queued bytes need on the wire, waking for an interrupt.
    auto wire = std::chrono::microseconds(static_cast<std::int64_t>(*queued) * bits * 1000000 /
                                          std::max<std::uint32_t>(baud, 1));
    auto until = Clock::now() + std::max(wire, std::chrono::microseconds(100));
    if (deadline && until > *deadline) until = *deadline;
    if (deadline && Clock::now() >= *deadline) return;
    if (p.interrupted.load(std::memory_order_acquire)) return;
    timespec ts{};
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
    if (ns > 0) {
      ts.tv_sec = static_cast<time_t>(ns / 1000000000);
      ts.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    pollfd fd{p.wake, POLLIN, 0};
    if (::ppoll(&fd, 1, &ts, nullptr) < 0 && errno != EINTR) Fail(errno);
    if (fd.revents & POLLIN) return;
    queued = p.OutQueue();
  }
}

CommStatus SerialPort::Status() {
  Impl& p = *impl_;
  CommStatus s;
  // Brings in a pending XON or XOFF so that XoffHold is current. The data bytes move to the
  // user-space buffer, which is why InQueue adds both places.
  if (p.OutX()) p.Pump();
  int inKernel = 0;
  if (::ioctl(p.fd, FIONREAD, &inKernel) != 0) Fail(errno);
  s.XoffHold = p.xoffHold;
  s.InQueue = p.Buffered() + static_cast<std::size_t>(std::max(inKernel, 0));
  s.OutQueue = p.OutQueue().value_or(0);
  return s;
}

void SerialPort::Interrupt() {
  Impl& p = *impl_;
  std::lock_guard g(p.interruptLock);
  // Only the first call writes, so repeated interrupts leave the eventfd count at 1 and one
  // ClearInterrupt undoes them all.
  if (p.interrupted.exchange(true, std::memory_order_acq_rel)) return;
  const std::uint64_t one = 1;
  while (::write(p.wake, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void SerialPort::ClearInterrupt() {
  Impl& p = *impl_;
  std::lock_guard g(p.interruptLock);
  std::uint64_t v = 0;
  // Reading resets the eventfd count to 0. If no interrupt is pending the non-blocking read fails
  // with EAGAIN, which ends the loop and is harmless.
  while (::read(p.wake, &v, sizeof v) < 0 && errno == EINTR) {
  }
  p.interrupted.store(false, std::memory_order_release);
}

}  // namespace fiscal
