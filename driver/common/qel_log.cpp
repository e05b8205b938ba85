/*
 * Appends timestamped lines to a private file; the descriptor fd_ is both the open file and the
 * on/off state. Add checks the file's size, restarts it when it is too big, and passes the text to
 * WriteLine, whose failures come back to Add as exceptions. Restart closes, deletes and reopens
 * through SetEnabled, so the lock is taken again and the tick base starts afresh. No mutex is
 * used, so users must serialise calls on one object.
 */
#include "driver/common/qel_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/sysutils/exceptions.h"
#include "platform/sysutils/private_files.h"

namespace quillon {

namespace {

class TSystemClock final : public IQelLogClock {
 public:
  fiscal::TDateTime Now() override { return fiscal::Now(); }
  std::uint32_t TickCount() override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The cut to 32 bits wraps after about 49.7 days, which WriteLine's subtraction allows for.
    return static_cast<std::uint32_t>(ms.count());
  }
};

}  // namespace

std::string DefaultQelLogFileName() {
  std::string base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.local/state";
  }
  return base + "/fiscal-drivers/log.txt";
}

TQelLog::TQelLog(std::string fileName, std::int64_t maxSize, std::shared_ptr<IQelLogClock> clock)
    : fileName_(std::move(fileName)),
      maxSize_(maxSize),
      clock_(clock != nullptr ? std::move(clock) : std::make_shared<TSystemClock>()) {}

TQelLog::~TQelLog() { SetEnabled(false); }

void TQelLog::SetEnabled(bool on) {
  if (on == GetEnabled()) return;
  if (!on) {
    ::close(fd_);
    // Closing the descriptor also gives up the flock, and -1 is what GetEnabled reads as off.
    fd_ = -1;
    return;
  }
  const std::filesystem::path folder = std::filesystem::path(fileName_).parent_path();
  if (!folder.empty()) fiscal::CreatePrivateFolders(folder.string());
  const int fd = fiscal::OpenPrivateFile(fileName_, O_RDWR | O_CREAT | O_APPEND);
  if (fd < 0) fiscal::RaiseLastOSError();
  // One writer at a time for the file, across processes.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    throw fiscal::EOSError(error);
  }
  // Stored once the file is both open and locked, so a throw above leaves logging off.
  fd_ = fd;
  lastTick_ = clock_->TickCount();
}

long TQelLog::WriteBytes(int fd, const char* data, std::size_t size) {
  return static_cast<long>(::write(fd, data, size));
}

void TQelLog::WriteLine(const AnsiString& text) {
  const std::uint32_t tick = clock_->TickCount();
  // Unsigned arithmetic survives a wrap: tick 5 after 4294967290 gives 11.
  const std::uint32_t elapsed = tick - lastTick_;
  lastTick_ = tick;
  const fiscal::DateParts t = fiscal::DecodeDateTime(clock_->Now());
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%02d.%02d.%04d %02d:%02d:%02d  %010u  ", t.day, t.month,
                t.year, t.hour, t.minute, t.second, static_cast<unsigned>(elapsed));
  const std::string line = prefix + fiscal::WideToUtf8(fiscal::AnsiToWide(text)) + "\r\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const long written = WriteBytes(fd_, line.data() + done, line.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      fiscal::RaiseLastOSError();
    }
    // No progress would mean looping forever, so it is reported as a full disk, which makes Add
    // restart the file.
    if (written == 0) throw fiscal::EOSError(ENOSPC);
    done += static_cast<std::size_t>(written);
  }
}

void TQelLog::Add(const AnsiString& text) noexcept {
  if (!GetEnabled()) return;
  try {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) fiscal::RaiseLastOSError();
    if (info.st_size > maxSize_) Restart();
    // Restart leaves logging off when deleting or reopening fails, so the state is tested again.
    if (GetEnabled()) WriteLine(text);
  } catch (const fiscal::EOSError& e) {
    if (e.ErrorCode() == ENOSPC || e.ErrorCode() == EDQUOT) {
      // The text that met the full disk is not written again; the new file begins with the
      // overflow line.
      Restart();
    } else {
      SetEnabled(false);
    }
  } catch (...) {
    SetEnabled(false);
  }
}

void TQelLog::Restart() noexcept {
  SetEnabled(false);
  if (::unlink(fileName_.c_str()) != 0) return;
  try {
    SetEnabled(true);
    // Called directly rather than through Add, so a failure here switches logging off instead of
    // causing another restart.
    WriteLine(fiscal::WideToAnsi(u"Log-файл переполнен"));
  } catch (...) {
    SetEnabled(false);
  }
}

}  // namespace quillon
