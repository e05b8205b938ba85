// Pictures in the register: the graphic header, the eight picture slots and
// printing a picture at once, all with command '3'.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "component/vorkfprtvcl/vorkel_fprt.h"

namespace vorkfprt {

namespace {

constexpr int kMaxWidth = 70;    // bytes per row
constexpr int kMaxHeight = 120;  // rows
constexpr int kSlots = 8;

// The graphic head: Width at 0 and Height at 5 (decimal, at most four digits
// and a 0x00), the sub-command at 10 as two hex digits, 0x00 at 12.
constexpr int kHeadSize = 13;
constexpr int kHeightOffset = 5;
constexpr int kSubCommandOffset = 10;

// Sub-commands; a slot number is its own sub-command.
constexpr std::uint8_t kSubEnableHeader = 0x01;
constexpr std::uint8_t kSubDisableHeader = 0x81;
constexpr std::uint8_t kSubPrint = 0x40;

// DisableGraphicHeader sends the head of a 1 x 1 picture and three 0x00.
constexpr int kDisableRequestSize = 16;

// The build of memTaFMD that stores and prints pictures.
constexpr int kGraphicsBuild = 0x400;

void BuildHead(int width, int height, std::uint8_t subCommand, std::span<std::uint8_t> head) {
  std::fill(head.begin(), head.end(), std::uint8_t{0});
  TVorkCodecs::EncodeNumber(width, -4, false, head.first(kHeightOffset));
  TVorkCodecs::EncodeNumber(height, -4, false,
                            head.subspan(kHeightOffset, kSubCommandOffset - kHeightOffset));
  TVorkCodecs::ByteToHex(subCommand, head.subspan(kSubCommandOffset, 2));
}

void CheckSize(int width, int height) {
  if (width < 1 || width > kMaxWidth) throw EVorkInvalidArg(arg::kGraphicWidth);
  if (height < 1 || height > kMaxHeight) throw EVorkInvalidArg(arg::kGraphicHeight);
}

// Width x Height within the limits; never overflows.
std::size_t PictureSize(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The picture text of raw bytes: two hex digits per byte, then 0x00. The data
// must be exactly the picture, so nothing outside the caller's bytes is read.
std::vector<std::uint8_t> PictureText(int width, int height, std::span<const std::uint8_t> data) {
  const std::size_t n = PictureSize(width, height);
  if (data.size() != n) throw EVorkInvalidArg(arg::kGraphicData);
  std::vector<std::uint8_t> text(2 * n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) TVorkCodecs::ByteToHex(data[i], std::span(&text[2 * i], 2));
  return text;
}

// The picture text of hexadecimal digits: exactly two per byte; lower-case
// letters are sent in upper case.
std::vector<std::uint8_t> PictureText(int width, int height, const WideString& data) {
  const std::size_t n = 2 * PictureSize(width, height);
  if (data.size() != n) throw EVorkInvalidArg(arg::kGraphicData);
  std::vector<std::uint8_t> text(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = data[i];
    if (c >= u'0' && c <= u'9')
      text[i] = static_cast<std::uint8_t>(c);
    else if (c >= u'A' && c <= u'F')
      text[i] = static_cast<std::uint8_t>(c);
    else if (c >= u'a' && c <= u'f')
      text[i] = static_cast<std::uint8_t>(c - u'a' + u'A');
    else
      throw EVorkInvalidArg(arg::kGraphicData);
  }
  return text;
}

}  // namespace

void TVorkelFPrt::SendGraphic(std::span<const std::uint8_t, 13> head,
                              std::span<const std::uint8_t> text) {
  const std::span<const std::uint8_t> parts[] = {head, text};
  TransferParts('3', parts);
}

namespace {

// A checked picture request: the head and the picture text.
struct GraphicRequest {
  std::uint8_t Head[kHeadSize];
  std::vector<std::uint8_t> Text;
};

template <class Data>
GraphicRequest BuildRequest(int width, int height, std::uint8_t subCommand, const Data& data) {
  CheckSize(width, height);
  GraphicRequest r;
  BuildHead(width, height, subCommand, r.Head);
  r.Text = PictureText(width, height, data);
  return r;
}

}  // namespace

// ---- Graphic header ----------------------------------------------------------

void TVorkelFPrt::EnableGraphicHeader(int width, int height, std::span<const std::uint8_t> data) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().GraphicHeader) throw EVorkUnsupported(unsupported::kGraphicHeader);
    const GraphicRequest r = BuildRequest(width, height, kSubEnableHeader, data);
    SendGraphic(r.Head, r.Text);
  });
}

void TVorkelFPrt::EnableGraphicHeader(int width, int height, const WideString& data) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().GraphicHeader) throw EVorkUnsupported(unsupported::kGraphicHeader);
    const GraphicRequest r = BuildRequest(width, height, kSubEnableHeader, data);
    SendGraphic(r.Head, r.Text);
  });
}

void TVorkelFPrt::DisableGraphicHeader() {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().GraphicHeader) throw EVorkUnsupported(unsupported::kGraphicHeader);
    std::uint8_t request[kDisableRequestSize] = {};
    BuildHead(1, 1, kSubDisableHeader, std::span(request, kHeadSize));
    TransferOut('3', request, kDisableRequestSize);
  });
}

// ---- Picture slots and printing -----------------------------------------------

namespace {
bool HasGraphics(const TVorkelFPrt& f) noexcept {
  return f.Generation() == 3 && f.EcrModel() == memTaFMD && f.EcrSubVersion() >= kGraphicsBuild;
}
void CheckSlot(int number) {
  if (number < 0 || number >= kSlots) throw EVorkInvalidArg(arg::kGraphicNum);
}
}  // namespace

void TVorkelFPrt::WriteGraphic(int number, int width, int height,
                               std::span<const std::uint8_t> data) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!HasGraphics(*this)) throw EVorkUnsupported(unsupported::kGraphics);
    CheckSlot(number);
    const GraphicRequest r = BuildRequest(width, height, static_cast<std::uint8_t>(number), data);
    SendGraphic(r.Head, r.Text);
  });
}

void TVorkelFPrt::WriteGraphic(int number, int width, int height, const WideString& data) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!HasGraphics(*this)) throw EVorkUnsupported(unsupported::kGraphics);
    CheckSlot(number);
    const GraphicRequest r = BuildRequest(width, height, static_cast<std::uint8_t>(number), data);
    SendGraphic(r.Head, r.Text);
  });
}

void TVorkelFPrt::PrintGraphic(int width, int height, std::span<const std::uint8_t> data) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!HasGraphics(*this)) throw EVorkUnsupported(unsupported::kGraphics);
    const GraphicRequest r = BuildRequest(width, height, kSubPrint, data);
    SendGraphic(r.Head, r.Text);
  });
}

void TVorkelFPrt::PrintGraphic(int width, int height, const WideString& data) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!HasGraphics(*this)) throw EVorkUnsupported(unsupported::kGraphics);
    const GraphicRequest r = BuildRequest(width, height, kSubPrint, data);
    SendGraphic(r.Head, r.Text);
  });
}

}  // namespace vorkfprt
