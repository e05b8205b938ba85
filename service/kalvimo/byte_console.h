#pragma once
// The byte consoles of the main window: every byte written to and read from
// the register as hexadecimal dump lines of 16 bytes. Only the last,
// incomplete line is ever rewritten, so a chunk costs the same however long
// the console has grown.

#include <QString>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class QPlainTextEdit;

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

// Code page 866 text as the console font of the original shows it.
QString OemToQString(std::string_view oem);

// Bytes of a chunk that must not be shown (a password): replaced by '*'.
struct TMaskedRange {
  int Offset = 0;
  int Count = 0;
};

class TByteConsole {
 public:
  explicit TByteConsole(QPlainTextEdit& memo) : memo_(memo) {}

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

  // The memo's line operations.
  static void AddLine(QPlainTextEdit& memo, const QString& line);
  static void ReplaceLastLine(QPlainTextEdit& memo, const QString& line);

 private:
  QPlainTextEdit& memo_;
  bool catch_ = true;
  int offset_ = 0;
  std::uint8_t line_[kHexDumpLineBytes] = {};
};

}  // namespace kalvimo
