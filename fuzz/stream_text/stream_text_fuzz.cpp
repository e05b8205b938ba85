// Stream texts on arbitrary input: the first byte picks the format (0..7, 7 is
// invalid) and the maximum length; the rest is the text. A parse either aborts
// or gives bytes whose text form parses back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "driver/common/data_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  if (size == 0) return 0;
  const int format = data[0] & 7;
  const int maxLength = (data[0] >> 3) & 31;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::uint8_t> buffer(size + 32, 0xEE);
  int n = 0;
  try {
    n = StreamTextToBytes(text, format, buffer, maxLength);
  } catch (const EAbort&) {
    return 0;
  } catch (const EDataCodecError&) {
    return 0;
  }
  for (std::size_t i = static_cast<std::size_t>(n); i < buffer.size(); ++i)
    if (buffer[i] != 0xEE) std::abort();  // wrote beyond what it reported
  const ConstField bytes(buffer.data(), static_cast<std::size_t>(n));
  const AnsiString again = BytesToStreamText(bytes, format);
  std::vector<std::uint8_t> back(bytes.size() + 1);
  if (StreamTextToBytes(again, format, back, 0) != n) std::abort();
  for (int i = 0; i < n; ++i)
    if (back[i] != bytes[i]) std::abort();
  return 0;
}
