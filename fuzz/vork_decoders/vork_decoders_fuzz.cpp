// Reply data as the register sends it, fed to every field decoder: each must
// return a value or raise EVorkBadResponse, never crash or read past the view.
//
// Input: byte 0 chooses the fraction digits of the number decoders, the rest
// is the field (exactly sized, so that a read past it is caught).

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "component/vorkfprtvcl/vork_codecs.h"
#include "component/vorkfprtvcl/vork_errors.h"

namespace {

using vorkfprt::EVorkBadResponse;
using vorkfprt::TVorkCodecs;

template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const EVorkBadResponse&) {
  }
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // -8..7 fraction digits.
  const int digits = static_cast<int>(data[0] & 0x0F) - 8;
  const std::vector<std::uint8_t> bytes(data + 1, data + size);
  const std::span<const std::uint8_t> field(bytes);

  for (int d : {digits, 2, 0, -3}) {
    Guarded([&] {
      int frac = -1;
      const std::int64_t v = TVorkCodecs::DecodeNumber(field, d, frac);
      Check(v >= 0 && frac >= 0 && frac <= (d > 0 ? d : 0));
    });
    Guarded([&] { Check(TVorkCodecs::DecodeFixedNumber(field, d) >= 0); });
  }
  Guarded([&] { TVorkCodecs::HexToHalfByte(field); });
  Guarded([&] { TVorkCodecs::HexToByte(field); });
  Guarded([&] { TVorkCodecs::HexToWord(field); });
  Guarded([&] { TVorkCodecs::DecodeDate(field); });
  Guarded([&] { TVorkCodecs::DecodeTime(field); });
  Guarded([&] { TVorkCodecs::CheckSeparators(field); });
  TVorkCodecs::CountBCC(field);

  std::size_t fieldLength = 0;
  while (fieldLength < bytes.size() && bytes[fieldLength] != 0) ++fieldLength;
  for (auto coding : {vorkfprt::mctGeneral, vorkfprt::mctMoldavian, vorkfprt::mctAzerbaijani,
                      vorkfprt::mctBelarussian}) {
    for (bool special : {false, true}) {
      const auto text = TVorkCodecs::DecodeString(field, coding, special);
      Check(text.size() == fieldLength);
      // A decoded text fits a field of its length plus the terminator.
      std::vector<std::uint8_t> out(text.size() + 1, 0xAA);
      Check(TVorkCodecs::EncodeString(text, out, static_cast<int>(out.size()), coding, false) ==
            static_cast<int>(text.size()));
    }
  }
  return 0;
}
