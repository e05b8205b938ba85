// The answer-field decoders on arbitrary bytes: BCD, digit, binary and date
// fields either decode or raise the driver's own exceptions, and a BCD field
// that decodes packs back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver/common/data_codec.h"

namespace {

// Each decoder gets its own Try, so a refusal by one does not skip the next. Other exceptions pass
// through and end the run, as does any exception from the calls made outside Try.
template <typename F>
void Try(F f) {
  try {
    f();
  } catch (const quillon::EErrorDrv&) {
  } catch (const quillon::EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  const ConstField field(data, size);
  // Gives 0..4 from the first byte, which is also part of the field; empty input has no such byte
  // and uses 0.
  const int decimals = size ? data[0] % 5 : 0;
  Try([&] {
    const std::int64_t v = BcdToInt(field);
    // Reached only if the field decoded. The buffer has the input's length, so leading zero digits
    // are compared as well.
    std::vector<std::uint8_t> back(size);
    IntToBcd(v, back);
    for (std::size_t i = 0; i < size; ++i)
      if (back[i] != data[i]) std::abort();
  });
  Try([&] { (void)BcdToFloat(field, decimals); });
  Try([&] { (void)SignedBcdToFloat(field, decimals); });
  Try([&] { (void)BcdToNumberText(field); });
  Try([&] { (void)BcdToDigitText(field); });
  Try([&] { (void)BcdToCurrency(field, decimals); });
  Try([&] { (void)BinLEToCurrency(field, decimals); });
  Try([&] { (void)DigitsToInt(field); });
  Try([&] { (void)HexDigitsToInt(field); });
  Try([&] { (void)DigitsToFloat(field); });
  Try([&] { (void)BinLEToFloat(field, decimals); });
  (void)BinLEToText(field);
  (void)DeviceToText(field);
  // The integer decoder is only tried on fields of one to four bytes.
  if (size >= 1 && size <= 4) Try([&] { (void)BinLEToInt(field); });
  // The size checks here and below keep each cut inside the input.
  if (size >= 8) {
    Try([&] { (void)Digits8ToDate(field.subspan(0, 8)); });
    (void)Digits4ToTime(field.subspan(0, 4));
  }
  if (size >= 3) {
    const auto three = field.subspan(0, 3);
    Try([&] { (void)BcdToDate(three); });
    Try([&] { (void)BcdYmdToDate(three); });
    Try([&] { (void)BcdToDateText(three); });
    (void)BcdToTime(three);
    (void)BytesToTime(three);
    (void)BytesToDate(three);
    (void)BcdToHourMin(field.subspan(0, 2));
    (void)BcdMinHourToTime(field.subspan(0, 2));
  }
  return 0;
}
