// Any code text with any symbology, check-digit flag, text flag and module
// width 1..8 through SetCode and Generate: the only failures are the four
// barcode errors, and a drawn code has the size its kind gives it.
//
// Input: byte 0 the symbology, byte 1 bit 0 CodeHasCheckDigit and bit 1
// ShowText, byte 2 the module width (mod 8, + 1), the rest the code text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/common/qel_generate_barcode.h"
#include "platform/sysutils/exceptions.h"

namespace {

bool IsBarcodeError(const fiscal::Exception& e) {
  const std::u16string& m = e.Message();
  return m == quillon::kBarcodeUnknownText || m == quillon::kBarcodeBadCrcText ||
         m == quillon::kBarcodeBadCodeText || m == quillon::kBarcodeBadScaleText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  quillon::TQelGenerateBarcode b;
  b.SetSymbology(data[0]);
  b.SetCodeHasCheckDigit((data[1] & 1) != 0);
  b.SetShowText((data[1] & 2) != 0);
  b.SetBarHeight(3);
  const int scale = data[2] % 8 + 1;
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  try {
    try {
      b.SetCode(text);
    } catch (const fiscal::Exception& e) {
      if (!IsBarcodeError(e)) std::abort();
    }
    b.SetScale(scale);
    b.Generate();
  } catch (const fiscal::Exception& e) {
    if (!IsBarcodeError(e)) std::abort();
    return 0;
  }
  const quillon::TBarcodeGeometry& g = quillon::BarcodeGeometry.at(b.BarcodeKind());
  const auto length = static_cast<long long>(b.FullCode().size());
  const long long modules =
      (length - g.UnencodedChars) * g.CharModules + g.EdgeModules + g.GapModules * (length + 1);
  if (b.BarsWidth() != modules * scale || b.GetWidth() < b.BarsWidth()) std::abort();
  if (b.GetHeight() < 3 || b.BarBitmap().Height() != b.GetHeight()) std::abort();
  return 0;
}
