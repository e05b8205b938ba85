/*
 * Collects printer output as a list of items and writes it out as one run of bytes. A new text is
 * first measured against the line limit, then SetFormat queues the ESC commands for the settings
 * that changed, and the text item follows them, so a text that is too wide leaves the stream as it
 * was. The Cur fields mirror what the queued items have set so far and must change together with
 * the list. The list is emptied only after it was serialized, so a buffer that is too small loses
 * nothing.
 */
#include "driver/protocols/velmora_print.h"

#include <algorithm>

namespace quillon {
namespace {

int Put(Field destination, std::initializer_list<std::uint8_t> bytes) {
  if (destination.size() < bytes.size()) throw EErrorDrv(kResultBufferOverflow);
  std::copy(bytes.begin(), bytes.end(), destination.begin());
  return static_cast<int>(bytes.size());
}

}  // namespace

namespace print_item {

int TString::Serialize(Field destination) const {
  if (destination.size() < Text.size()) throw EErrorDrv(kResultBufferOverflow);
  std::transform(Text.begin(), Text.end(), destination.begin(),
                 [](char c) { return WindowsToDeviceChar(static_cast<std::uint8_t>(c)); });
  return static_cast<int>(Text.size());
}

int TStringLF::Serialize(Field destination) const {
  const int n = TString::Serialize(destination);
  return n + Put(destination.subspan(static_cast<std::size_t>(n)), {0x0D, 0x0A});
}

int TSetLineSpacing::Serialize(Field destination) const {
  return Put(destination, {kVelmoraESC, 0x33, Spacing});
}

int TSetAlignment::Serialize(Field destination) const {
  return Put(destination, {kVelmoraESC, 0x61, Alignment});
}

std::uint8_t TSetFontDblHeightDblWidthUnderline::ModeByte() const noexcept {
  // Bold with underline gives 0x01 | 0x08 | 0x80 = 0x89.
  return static_cast<std::uint8_t>(0x01 | (Bold ? 0x08 : 0) | (DblHeight ? 0x10 : 0) |
                                   (DblWidth ? 0x20 : 0) | (Underline ? 0x80 : 0));
}

int TSetFontDblHeightDblWidthUnderline::Serialize(Field destination) const {
  return Put(destination, {kVelmoraESC, 0x21, ModeByte()});
}

}  // namespace print_item

void TPrintStream::Clear() {
  items_.clear();
  // With -1 here the first text after a Clear queues both commands, even for alignment 0. The font
  // flags start at the plain style, so plain text queues no ESC ! command.
  CurAlignment = -1;
  CurLineSpacing = -1;
  CurBold = false;
  CurDblWidth = false;
  CurDblHeight = false;
  CurUnderline = false;
  CurLineWidth = 0;
}

int TPrintStream::Serialize(Field destination) const {
  // Each item gets only the rest of the buffer and throws before overrunning it, so the offset
  // stays within the buffer and subspan stays valid.
  std::size_t at = 0;
  for (const auto& item : items_)
    at += static_cast<std::size_t>(item->Serialize(destination.subspan(at)));
  return static_cast<int>(at);
}

std::int32_t TPrintStream::LineWidth(const AnsiString& text, bool dblWidth) const {
  // Counted in 64 bits and capped, so a huge text gives INT32_MAX, which is past the limit,
  // instead of wrapping to a small width.
  const auto length = static_cast<std::int64_t>(text.size()) * (dblWidth ? 2 : 1);
  return static_cast<std::int32_t>(std::min<std::int64_t>(CurLineWidth + length, INT32_MAX));
}

std::int32_t TPrintStream::CheckedWidth(const AnsiString& text, bool dblWidth) const {
  const std::int32_t width = LineWidth(text, dblWidth);
  // With a limit of 40, 15 double-width characters take 30 columns and leave room for 10 plain
  // ones; an eleventh is refused.
  if (width > lineLimit_) throw EErrorDrv(kResultBufferOverflow);
  return width;
}

void TPrintStream::SetFormat(const TPrintFormat& f) {
  if (f.Alignment != CurAlignment) {
    CurAlignment = f.Alignment;
    Add(std::make_unique<print_item::TSetAlignment>(static_cast<std::uint8_t>(f.Alignment)));
  }
  if (f.LineSpacing != CurLineSpacing) {
    CurLineSpacing = f.LineSpacing;
    Add(std::make_unique<print_item::TSetLineSpacing>(static_cast<std::uint8_t>(f.LineSpacing)));
  }
  if (f.Bold != CurBold || f.DblHeight != CurDblHeight || f.DblWidth != CurDblWidth ||
      f.Underline != CurUnderline) {
    CurBold = f.Bold;
    CurDblHeight = f.DblHeight;
    CurDblWidth = f.DblWidth;
    CurUnderline = f.Underline;
    // One mode byte holds all four flags, so a change of one sends them all again.
    Add(std::make_unique<print_item::TSetFontDblHeightDblWidthUnderline>(f.Bold, f.DblHeight,
                                                                         f.DblWidth, f.Underline));
  }
}

void TPrintStream::AddString(const AnsiString& text, const TPrintFormat& format) {
  const std::int32_t width = CheckedWidth(text, format.DblWidth);
  SetFormat(format);
  Add(std::make_unique<print_item::TString>(text));
  CurLineWidth = width;
}

void TPrintStream::AddStringLF(const AnsiString& text, const TPrintFormat& format) {
  CheckedWidth(text, format.DblWidth);
  SetFormat(format);
  Add(std::make_unique<print_item::TStringLF>(text));
  CurLineWidth = 0;
}

int TSlip::TakeStream(Field destination) {
  const int length = Serialize(destination);
  Clear();
  return length;
}

int TPrintField::AddStringLF(const AnsiString& text, const TPrintFormat& format,
                             Field destination) {
  AddStringLF(text, format);
  const int length = Serialize(destination);
  Clear();
  return length;
}

}  // namespace quillon
