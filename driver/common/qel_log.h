#pragma once
// The low-level server's exchange log: one line per event in log.txt, in
// $XDG_STATE_HOME/fiscal-drivers/ (default ~/.local/state/fiscal-drivers).
//
// Line: "dd.mm.yyyy hh:nn:ss", two blanks, the milliseconds since the previous
// line (or since switching on) as ten digits, two blanks, the text, CR LF.
// The file is UTF-8 (texts arrive in code page 1251) and the user's alone:
// its folders are created 0700, the file is made 0600 on opening and never
// opened through a symbolic link. It is kept from run to run and emptied
// only by a restart: when it has grown past MaxSize, or when the disk is
// full, it is deleted and begun again with the line "Log-файл переполнен".
// Only one TQelLog at a time, in any process, has the file open.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/text/text.h"
#include "platform/types/datetime.h"

namespace quillon {

using fiscal::AnsiString;

// Time sources of the log, replaceable in tests.
class IQelLogClock {
 public:
  virtual ~IQelLogClock() = default;
  virtual fiscal::TDateTime Now() = 0;    // local wall-clock time
  virtual std::uint32_t TickCount() = 0;  // milliseconds, wrapping
};

// $XDG_STATE_HOME/fiscal-drivers/log.txt (or ~/.local/state/...).
std::string DefaultQelLogFileName();

class TQelLog {
 public:
  static constexpr std::int64_t kDefaultMaxSize = 104857600;  // 100 MB

  // Logging is off. A null clock means the system clock.
  explicit TQelLog(std::string fileName = DefaultQelLogFileName(),
                   std::int64_t maxSize = kDefaultMaxSize,
                   std::shared_ptr<IQelLogClock> clock = nullptr);
  virtual ~TQelLog();
  TQelLog(const TQelLog&) = delete;
  TQelLog& operator=(const TQelLog&) = delete;

  const std::string& FileName() const noexcept { return fileName_; }
  std::int64_t MaxSize() const noexcept { return maxSize_; }

  // No change when already in the requested state. Switching on creates the
  // folder and the file when missing and appends; a failure (also: another
  // log has the file open) raises fiscal::EOSError and leaves logging off.
  void SetEnabled(bool on);
  bool GetEnabled() const noexcept { return fd_ >= 0; }

  // Writes one line when logging is on. Never raises: a full disk restarts
  // the file, any other failure switches logging off.
  void Add(const AnsiString& text) noexcept;

 protected:
  // One write(2); tests replace it to simulate a full disk.
  virtual long WriteBytes(int fd, const char* data, std::size_t size);

 private:
  void WriteLine(const AnsiString& text);  // raises fiscal::EOSError
  void Restart() noexcept;

  std::string fileName_;
  std::int64_t maxSize_;
  std::shared_ptr<IQelLogClock> clock_;
  int fd_ = -1;
  std::uint32_t lastTick_ = 0;
};

}  // namespace quillon
