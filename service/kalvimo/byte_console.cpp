/*
 * Shows a byte stream as hexadecimal dump lines in a text widget, gathering changes and writing
 * them in batches. Dump cuts a chunk into lines and hands them to ReplaceLastLine or AddLine,
 * which queue them and start a one-shot timer; Flush then applies the queue. line_ and offset_
 * carry an unfinished line from one chunk to the next.
 */
#include "service/kalvimo/byte_console.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "platform/text/text.h"

namespace kalvimo {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// The OEM box-drawing vertical line between the two columns.
constexpr char kOemVerticalLine = static_cast<char>(0xB3);
// Columns of a line: 0-7 the offset, 8 the colon, 11-58 the bytes, 61 the vertical line, 63-78 the
// characters, 79 in all. FormatHexDumpLine writes 8 and 61 directly, so a change here has to match
// there.
constexpr int kHexColumn = 11;
constexpr int kTextColumn = 63;

}  // namespace

std::string FormatHexDumpLine(const std::uint8_t* bytes, int offset, int count) {
  std::string line(kHexDumpLineLength, ' ');
  // Unsigned, so that the shifts below pick plain four-bit groups, the highest first: 26 gives
  // "0000001A".
  const auto value = static_cast<std::uint32_t>(offset);
  for (int i = 0; i < 8; ++i)
    line[static_cast<std::size_t>(i)] = kHexDigits[(value >> (28 - 4 * i)) & 0xF];
  line[8] = ':';
  line[61] = kOemVerticalLine;
  const int n = std::clamp(count, 0, kHexDumpLineBytes);
  for (int i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    // Three columns per byte, and i / 8 adds the extra blank: byte 7 starts at 32, byte 8 at 36.
    const auto at = static_cast<std::size_t>(kHexColumn + 3 * i + i / 8);
    line[at] = kHexDigits[b >> 4];
    line[at + 1] = kHexDigits[b & 0xF];
    line[static_cast<std::size_t>(kTextColumn + i)] = b >= 0x20 ? static_cast<char>(b) : '.';
  }
  return line;
}

QString OemToQString(std::string_view oem) {
  QString text;
  text.reserve(static_cast<qsizetype>(oem.size()));
  for (char c : oem) {
    const auto b = static_cast<std::uint8_t>(c);
    // The console font draws 0x7F as a house.
    text.append(QChar(b == 0x7F ? char16_t{0x2302} : fiscal::Cp866ToWide(b)));
  }
  return text;
}

TByteConsole::TByteConsole(QPlainTextEdit& memo) : memo_(memo), timer_(new QTimer(&memo)) {
  timer_->setSingleShot(true);
  timer_->setInterval(kFlushDelayMs);
  QObject::connect(timer_, &QTimer::timeout, &memo, [this] { Flush(); });
}

// The timer belongs to the memo, which may outlive the console.
TByteConsole::~TByteConsole() { delete timer_; }

void TByteConsole::ScheduleFlush() {
  // A running timer is not restarted; otherwise steady traffic could put the update off again and
  // again.
  if (!timer_->isActive()) timer_->start();
}

void TByteConsole::AddLine(QString line) {
  added_.append(std::move(line));
  ScheduleFlush();
}

void TByteConsole::ReplaceLastLine(QString line) {
  // If lines are still queued, the newest of them is the last line and is changed in the queue.
  // Otherwise the last line is already in the memo, and the new text waits for Flush.
  if (!added_.isEmpty())
    added_.back() = std::move(line);
  else
    lastLine_ = std::move(line);
  ScheduleFlush();
}

void TByteConsole::Clear() {
  // The queue is dropped too, or the next Flush would bring old lines back. line_ stays, so a dump
  // resuming in mid-line can show that line whole again.
  lastLine_.reset();
  added_.clear();
  timer_->stop();
  memo_.clear();
}

void TByteConsole::Flush() {
  timer_->stop();
  if (!lastLine_ && added_.isEmpty()) return;
  QTextDocument* document = memo_.document();
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  // Tracks whether the next line is the memo's first, which needs no new block before it.
  bool empty = document->isEmpty();
  if (lastLine_) {
    // The last line is selected and replaced (the memo emptied meanwhile
    // gets it as its first line).
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(*lastLine_);
    empty = false;
  }
  for (const QString& line : added_) {
    if (!empty) cursor.insertBlock();
    cursor.insertText(line);
    empty = false;
  }
  cursor.endEditBlock();
  lastLine_.reset();
  added_.clear();
}

void TByteConsole::Dump(std::span<const std::uint8_t> data, TMaskedRange masked) {
  if (!catch_) return;
  const int size = static_cast<int>(data.size());
  // The mask counts from the start of this chunk and is cut to its size: offset 2 and count 4 in a
  // chunk of 5 hide bytes 2, 3 and 4.
  const int maskFrom = std::clamp(masked.Offset, 0, size);
  const int maskTo = std::clamp(masked.Offset + masked.Count, maskFrom, size);
  const auto byteAt = [&](int i) {
    return i >= maskFrom && i < maskTo ? static_cast<std::uint8_t>('*')
                                       : data[static_cast<std::size_t>(i)];
  };
  int next = 0;
  int offset = offset_;
  // Completes the line the previous chunk left open. At offset 20 with 15 bytes, base is 16, 12
  // bytes fill the line up to 32, and the other 3 start a new line below.
  if (offset % kHexDumpLineBytes != 0 && next < size) {
    const int base = offset - offset % kHexDumpLineBytes;
    while (next < size && offset % kHexDumpLineBytes != 0)
      line_[offset++ % kHexDumpLineBytes] = byteAt(next++);
    ReplaceLastLine(OemToQString(FormatHexDumpLine(line_, base, offset - base)));
  }
  while (next < size) {
    const int n = std::min(kHexDumpLineBytes, size - next);
    for (int i = 0; i < n; ++i) line_[i] = byteAt(next + i);
    AddLine(OemToQString(FormatHexDumpLine(line_, offset, n)));
    next += n;
    offset += n;
  }
  offset_ = offset;
}

void TByteConsole::AddTextLine(std::string_view oem) {
  if (catch_) AddLine(OemToQString(oem));
}

}  // namespace kalvimo
