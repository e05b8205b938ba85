// The control's pictures: built-in JPEG data decoded with libjpeg, and the
// geometry of the picture and of the connection light.

#include <QColor>
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "component/vorkfprtctrl/vork_picture_data.h"
#include "component/vorkfprtctrl/vorkel_fprt_ctrl.h"

namespace vorkfprt {

namespace {

// clang-format off
constexpr const char* kPictureNames[kVorkPictureCount] = {
    "VORK_NONE", "VORK_UNKNOWN", "VORK_TAF", "VORK_TAF03", "VORK_TB_F", "VORK_TDK", "VORK_TEK",
    "VORK_TG"};
// clang-format on

struct JpegError {
  // Must stay the first member: JpegErrorExit gets a pointer to this manager and casts it back to
  // the whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, and its default handler ends the process. This
// one saves the message while the decoder still exists, then jumps back into Decode.
void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Replaces the default handler, which prints warnings to stderr. A warning does not stop the
// decoding.
void JpegQuiet(j_common_ptr, int) {}

// Decodes into `image` (allocated here once the size is known); no C++
// object with a destructor lives across the jump. Returns false with the
// library's message in error->message.
bool Decode(const std::uint8_t* data, unsigned long size, QImage* image, JpegError* error) {
  // Zeroed so that the destroy call after a jump finds no memory manager if jpeg_create_decompress
  // itself fails.
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&error->mgr);
  error->mgr.error_exit = JpegErrorExit;
  error->mgr.emit_message = JpegQuiet;
  error->message[0] = 0;
  // Set before the first library call that can fail. It returns 0 when set and 1 when
  // JpegErrorExit jumps here.
  if (setjmp(error->jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  // Must stand between reading the header, which sets the defaults, and starting the decoder.
  // Three components then match the three bytes per pixel of Format_RGB888.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != 3 || info.output_width == 0 || info.output_height == 0) {
    std::snprintf(error->message, sizeof error->message, "unexpected picture format");
    jpeg_destroy_decompress(&info);
    return false;
  }
  *image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                  QImage::Format_RGB888);
  while (info.output_scanline < info.output_height) {
    // Each row address comes from the image because QImage pads its lines to 4 bytes: a width of
    // 150 takes 450 bytes but a stride of 452. Reading a row advances output_scanline, which ends
    // the loop.
    JSAMPROW row = image->scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

const char* VorkPictureName(TVorkPicture picture) noexcept {
  // The name table is indexed by the enum value, so both must keep the same order.
  return kPictureNames[static_cast<std::size_t>(picture)];
}

TVorkPicture VorkPictureFor(bool active, TVorkEcrModel model, int ecrVersion) noexcept {
  if (!active) return TVorkPicture::None;
  switch (model) {
    case memTaF:
      // The version matters for this model only; the others have one fixed picture each.
      return ecrVersion == 0x300 ? TVorkPicture::TaF03 : TVorkPicture::TaF;
    case memTbF:
    case memTbK:
      return TVorkPicture::TbF;
    case memTaK:
      return TVorkPicture::TaF;
    case memTcK:
    case memTaFMD:
    case memTfSF:
    case memTcFAZ:
      return TVorkPicture::TaF03;
    case memTdK:
    case memTdFAZ:
      return TVorkPicture::TdK;
    case memTeK:
    case memTeFAZ:
      return TVorkPicture::TeK;
    case memTgFKZ:
      return TVorkPicture::Tg;
    default:
      return TVorkPicture::Unknown;
  }
}

QRect VorkPictureRect(QSize picture, QSize client) noexcept {
  int w = picture.width(), h = picture.height();
  const int cw = client.width(), ch = client.height();
  if (w > cw || h > ch) {
    // Shrinks along the side with the larger excess and never enlarges. A 300x150 picture in a
    // 155x155 client exceeds by 145 and -5, so the width becomes 155 and the height 150 * 155 /
    // 300 = 77, placed at (0, 39).
    if (w - cw >= h - ch) {
      h = h * cw / w;
      w = cw;
    } else {
      w = w * ch / h;
      h = ch;
    }
  }
  return {(cw - w) / 2, (ch - h) / 2, w, h};
}

QRect VorkLightRect(QSize client, int borderSize) noexcept {
  const int w = client.width(), h = client.height(), b = borderSize;
  // The size is 4/30 of the smallest of the three lengths, multiplied first to keep precision. A
  // 155x155 client without a border gives 151 * 4 / 30 = 20 and a light at (133, 133). A client
  // too small gives an empty rectangle.
  const int size = std::max(0, std::min({155, w - 2 * b - 4, h - 2 * b - 4}) * 4 / 30);
  const int right = w - b - 2, bottom = h - b - 2;
  return {right - size, bottom - size, size, size};
}

QColor VorkLightColor(TVorkConnState state) noexcept {
  switch (state) {
    case mcsWriting:
      return {0x00, 0x80, 0x00};
    case mcsReading:
      return {0xFF, 0xFF, 0x00};
    case mcsNoResponse:
    case mcsPrinterError:
    case mcsDisplayError:
      return {0xFF, 0x00, 0x00};
    default:
      return {0xFF, 0xFF, 0xFF};
  }
}

QImage DecodeVorkJpeg(std::span<const std::uint8_t> data) {
  QImage image;
  JpegError error{};
  // Empty data is refused before libjpeg is called, and the exception then carries no library
  // text.
  if (data.empty() || !Decode(data.data(), data.size(), &image, &error)) {
    throw EVorkPictureError(u"JPEG: " + fiscal::Utf8ToWide(error.message));
  }
  return image;
}

QImage LoadVorkPicture(std::string_view name) {
  // Searches by exact name and decodes anew on each call, so callers that paint often should keep
  // the image.
  for (const VorkPictureData& entry : kVorkPictureData) {
    if (entry.name == name) return DecodeVorkJpeg(entry.data);
  }
  throw EVorkPictureError(u"no picture " + fiscal::Utf8ToWide(std::string(name)));
}

}  // namespace vorkfprt
