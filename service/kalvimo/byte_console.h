#pragma once
// The byte consoles of the main window: every byte written to and read from
// the register as hexadecimal dump lines of 16 bytes. Only the last,
// incomplete line is ever rewritten, so a chunk costs the same however long
// the console has grown.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class QPlainTextEdit;
class QTimer;

namespace kalvimo {

// Bytes per dump line.
inline constexpr int kHexDumpLineBytes = 16;
// Characters of a dump line.
inline constexpr int kHexDumpLineLength = 79;

// One console line in code page 866: the offset as eight hexadecimal digits,
// ": ", Count (at most 16) bytes in hexadecimal with an extra blank after the
// eighth, the OEM vertical line and the bytes as characters ("." below 0x20).
// A Count of 0 or less gives the line without bytes.
std::string FormatHexDumpLine(const std::uint8_t* bytes, int offset, int count);

// Code page 866 text with the glyphs of the OEM console font.
QString OemToQString(std::string_view oem);

// Bytes of a chunk that must not be shown (a password): replaced by '*'.
struct TMaskedRange {
  int Offset = 0;
  int Count = 0;
};

// A byte console over its memo. The memo is brought up to date in one edit
// (one layout pass) a short while after the first change, or by Flush, so a
// chunk costs only its formatting.
class TByteConsole {
 public:
  explicit TByteConsole(QPlainTextEdit& memo);
  ~TByteConsole();
  TByteConsole(const TByteConsole&) = delete;
  TByteConsole& operator=(const TByteConsole&) = delete;

  // How long changes wait before they reach the memo.
  static constexpr int kFlushDelayMs = 30;

  bool Catch() const noexcept { return catch_; }
  void SetCatch(bool value) noexcept { catch_ = value; }
  // Bytes dumped since the current task started.
  int Offset() const noexcept { return offset_; }
  void ResetOffset() noexcept { offset_ = 0; }

  // Dumps a chunk (nothing while catching is off): first completes the last
  // line, then adds a line per 16 bytes.
  void Dump(std::span<const std::uint8_t> data, TMaskedRange masked = {});
  // Adds a line of text (code page 866) while catching is on.
  void AddTextLine(std::string_view oem);
  // Empties the memo (the offset stays).
  void Clear();
  // Writes the changes waiting into the memo now.
  void Flush();

 private:
  void AddLine(QString line);
  void ReplaceLastLine(QString line);
  void ScheduleFlush();

  QPlainTextEdit& memo_;
  QTimer* timer_;
  bool catch_ = true;
  int offset_ = 0;
  std::uint8_t line_[kHexDumpLineBytes] = {};
  // Waiting: a new text for the memo's last line, then lines to add.
  std::optional<QString> lastLine_;
  QStringList added_;
};

}  // namespace kalvimo
