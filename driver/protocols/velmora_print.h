#pragma once
// Printer byte streams of the Vorkel class: TSlip collects a slip document
// (lines of up to 88 columns), TPrintField free printer text and single
// printed lines (40 columns). Both are a list of stream items (texts and the
// ESC format commands) that adds a format item only when a setting differs
// from the one last put into the stream, and refuses a text that would not
// fit the current printed line before anything is added (-3930).

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/common/data_codec.h"
#include "driver/common/tech_thread_velmora.h"

namespace quillon {

// One item of a printer stream.
class TPrintItem {
 public:
  virtual ~TPrintItem() = default;
  // Writes the item; returns its byte count (-3930 when it does not fit).
  virtual int Serialize(Field destination) const = 0;
};
using TSlipItem = TPrintItem;
using TPrintFieldItem = TPrintItem;

namespace print_item {
// The text through the text-to-device table, one byte a character.
class TString : public TPrintItem {
 public:
  explicit TString(AnsiString text) : Text(std::move(text)) {}
  int Serialize(Field destination) const override;
  AnsiString Text;
};
// The same, then CR LF.
class TStringLF final : public TString {
 public:
  using TString::TString;
  int Serialize(Field destination) const override;
};
// ESC 3 n.
class TSetLineSpacing final : public TPrintItem {
 public:
  explicit TSetLineSpacing(std::uint8_t spacing) : Spacing(spacing) {}
  int Serialize(Field destination) const override;
  std::uint8_t Spacing;
};
// ESC a n.
class TSetAlignment final : public TPrintItem {
 public:
  explicit TSetAlignment(std::uint8_t alignment) : Alignment(alignment) {}
  int Serialize(Field destination) const override;
  std::uint8_t Alignment;
};
// ESC ! mode: bit 0 always, bit 3 bold, 4 double height, 5 double width, 7 underline.
class TSetFontDblHeightDblWidthUnderline final : public TPrintItem {
 public:
  TSetFontDblHeightDblWidthUnderline(bool bold, bool dblHeight, bool dblWidth, bool underline)
      : Bold(bold), DblHeight(dblHeight), DblWidth(dblWidth), Underline(underline) {}
  int Serialize(Field destination) const override;
  std::uint8_t ModeByte() const noexcept;
  bool Bold, DblHeight, DblWidth, Underline;
};
}  // namespace print_item

// The format a text is printed with.
struct TPrintFormat {
  std::int32_t Alignment = 0;
  std::int32_t LineSpacing = 24;
  bool Bold = false;
  bool DblHeight = false;
  bool DblWidth = false;
  bool Underline = false;
};

class TPrintStream {
 public:
  explicit TPrintStream(std::int32_t lineLimit) : lineLimit_(lineLimit) { Clear(); }
  virtual ~TPrintStream() = default;

  void Clear();
  void Add(std::unique_ptr<TPrintItem> item) { items_.push_back(std::move(item)); }
  // Every item in order; the total length (-3930 when it does not fit).
  int Serialize(Field destination) const;
  std::int32_t LineWidth(const AnsiString& text, bool dblWidth) const;
  void SetFormat(const TPrintFormat& format);
  void AddString(const AnsiString& text, const TPrintFormat& format);
  void AddStringLF(const AnsiString& text, const TPrintFormat& format);
  bool Empty() const noexcept { return items_.empty(); }

  std::int32_t CurAlignment = -1;
  std::int32_t CurLineSpacing = -1;
  bool CurBold = false;
  bool CurDblWidth = false;
  bool CurDblHeight = false;
  bool CurUnderline = false;
  std::int32_t CurLineWidth = 0;

 private:
  // The width the text gives the line; -3930 past the limit.
  std::int32_t CheckedWidth(const AnsiString& text, bool dblWidth) const;

  std::int32_t lineLimit_;
  std::vector<std::unique_ptr<TPrintItem>> items_;
};

class TSlip final : public TPrintStream {
 public:
  static constexpr std::int32_t kLineLimit = 88;
  TSlip() : TPrintStream(kLineLimit) {}
  // Serialize, then Clear.
  int TakeStream(Field destination);
};

class TPrintField final : public TPrintStream {
 public:
  static constexpr std::int32_t kLineLimit = 40;
  TPrintField() : TPrintStream(kLineLimit) {}
  using TPrintStream::AddStringLF;
  // The line with its line end, then everything collected into `destination`
  // and the collector emptied; returns the length. A line too wide changes
  // nothing.
  int AddStringLF(const AnsiString& text, const TPrintFormat& format, Field destination);
};

}  // namespace quillon
