/*
 * Translates text to and from the register's character codes with one byte table per direction. A
 * stop-set character is itself still translated, then switches translation off, so everything
 * after it passes as raw bytes.
 */
#include "driver/protocols/device_text.h"

namespace quillon {

int EncodeDeviceText(std::string_view text, Field destination, int padLength,
                     const TCharSet& stopSet) {
  const std::size_t pad = padLength > 0 ? static_cast<std::size_t>(padLength) : 0;
  const std::size_t total = pad > 0 ? pad : text.size();
  // Text too long is refused, never cut: with padLength 5, three characters gain two spaces and
  // six raise the error.
  if ((pad > 0 && text.size() > pad) || total > destination.size())
    throw EErrorDrv(kResultInvalidValue);
  bool translate = true;
  std::size_t at = 0;
  for (char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    destination[at++] = translate ? EncodeDeviceTextTable[byte] : byte;
    if (InCharSet(stopSet, ch)) translate = false;
  }
  while (at < total) destination[at++] = 0x20;
  return static_cast<int>(total);
}

void DecodeDeviceText(AnsiString& text, ConstField source, int length, const TCharSet& stopSet) {
  const std::size_t count = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (count > source.size()) throw EErrorDrv(kResultBadDeviceData);
  text.assign(count, '\0');
  bool translate = true;
  for (std::size_t i = 0; i < count; ++i) {
    const char ch = static_cast<char>(translate ? DecodeDeviceTextTable[source[i]] : source[i]);
    text[i] = ch;
    // Tests the decoded character, as encoding tests the one before translation.
    if (InCharSet(stopSet, ch)) translate = false;
  }
}

}  // namespace quillon
