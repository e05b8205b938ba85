/*
 * Turns the bytes of a request frame into a Request and the parts of a reply into the bytes to
 * send. Both directions use the same check value: the low byte of the sum from the letter up to
 * the check characters, sent as two hex digits. Parsing reports a bad frame through checkOk and
 * still returns the raw bytes, while building can spoil a frame on purpose. The functions keep no
 * state between calls.
 */
#include "emulators/vorkel/vorkel_frame.h"

#include <algorithm>

namespace vorkel_emu {

std::uint8_t CheckSum(std::span<const std::uint8_t> bytes) noexcept {
  unsigned sum = 0;
  for (auto b : bytes) sum += b;
  return static_cast<std::uint8_t>(sum & 0xFF);
}

// Writes the highest digit first, zero-padded; digits beyond the width are dropped, so 0x123 with
// two digits gives "23".
void AppendHex(Bytes& out, unsigned value, int digits, bool lowerCase) {
  static constexpr std::string_view kUpper = "0123456789ABCDEF";
  static constexpr std::string_view kLower = "0123456789abcdef";
  const std::string_view& table = lowerCase ? kLower : kUpper;
  for (int i = digits - 1; i >= 0; --i)
    out.push_back(static_cast<std::uint8_t>(table[(value >> (4 * i)) & 0xF]));
}

// Takes either letter case, so a lower-case check value in a request also matches.
std::optional<unsigned> HexDigit(std::uint8_t c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

Request ParseRequestFrame(std::span<const std::uint8_t> frame) {
  Request req;
  req.raw.assign(frame.begin(), frame.end());
  // STX, letter, 4 password bytes, 0x00, data, 2 check characters, ETX.
  constexpr std::size_t kMinFrame = 10;
  if (frame.size() >= 3) req.letter = static_cast<char>(frame[1]);
  // A malformed frame keeps whatever letter and password bytes its length allows, but its data
  // stays empty.
  if (frame.size() < kMinFrame || frame.front() != kStx || frame.back() != kEtx) {
    req.checkOk = false;
    if (frame.size() >= 6) std::copy(frame.begin() + 2, frame.begin() + 6, req.password.begin());
    return req;
  }
  std::copy(frame.begin() + 2, frame.begin() + 6, req.password.begin());
  const std::size_t checkAt = frame.size() - 3;
  req.data.assign(frame.begin() + 7, frame.begin() + static_cast<std::ptrdiff_t>(checkAt));
  auto hi = HexDigit(frame[checkAt]);
  auto lo = HexDigit(frame[checkAt + 1]);
  const std::uint8_t sum = CheckSum(frame.subspan(1, checkAt - 1));
  req.checkOk = hi && lo && ((*hi << 4) | *lo) == sum;
  return req;
}

// A zero right after the letter selects the short form, whose data starts at offset 3 instead of
// 7. For STX 'A' 0x00 '4' '1' ETX the data is empty and the sum is 0x41, which matches.
Request ParseRequestFrameEitherForm(std::span<const std::uint8_t> frame) {
  // STX, letter, 0x00, 2 check characters, ETX at the least.
  constexpr std::size_t kMinShortFrame = 6;
  if (frame.size() < kMinShortFrame || frame[2] != 0x00 || frame.front() != kStx ||
      frame.back() != kEtx)
    return ParseRequestFrame(frame);
  Request req;
  req.raw.assign(frame.begin(), frame.end());
  req.letter = static_cast<char>(frame[1]);
  req.shortForm = true;
  const std::size_t checkAt = frame.size() - 3;
  req.data.assign(frame.begin() + 3, frame.begin() + static_cast<std::ptrdiff_t>(checkAt));
  auto hi = HexDigit(frame[checkAt]);
  auto lo = HexDigit(frame[checkAt + 1]);
  const std::uint8_t sum = CheckSum(frame.subspan(1, checkAt - 1));
  req.checkOk = hi && lo && ((*hi << 4) | *lo) == sum;
  return req;
}

Bytes BuildReplyFrame(const ReplyFrameParts& parts) {
  const bool lower = parts.lowerCaseHex;
  Bytes out;
  out.reserve(kReplyHeaderEnd + parts.data.size() + 4);
  out.push_back(kStx);
  out.push_back(static_cast<std::uint8_t>(parts.letter));
  out.push_back(0x00);
  AppendHex(out, parts.status, 4, lower);
  out.push_back(0x00);
  AppendHex(out, parts.error, 4, lower);
  out.push_back(0x00);
  AppendHex(out, parts.printer, 2, lower);
  out.push_back(0x00);
  // A reply with a non-zero error carries no data, even when parts.data is filled.
  if (parts.error == 0) out.insert(out.end(), parts.data.begin(), parts.data.end());
  // Inserted before the patches, so patch offsets past this ETX count it too.
  if (parts.etxInData) {
    const std::size_t at = std::min(out.size(), kReplyHeaderEnd + *parts.etxInData);
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), kEtx);
  }
  // Offset 0 is skipped to keep the STX. The check characters and end byte are not in the buffer
  // yet, so no patch reaches them.
  for (const auto& p : parts.patches)
    if (p.offset > 0 && p.offset < out.size()) out[p.offset] = p.value;
  // Summed after the ETX and the patches so that a spoilt frame still has a matching check value
  // unless checkDelta shifts it. The result wraps: 0xFF with a delta of 1 is sent as "00".
  const auto sum = static_cast<std::uint8_t>(
      CheckSum(std::span<const std::uint8_t>(out).subspan(1)) + parts.checkDelta);
  AppendHex(out, sum, 2, lower || parts.lowerCaseCheck);
  out.push_back(parts.endByte.value_or(kEtx));
  return out;
}

}  // namespace vorkel_emu
