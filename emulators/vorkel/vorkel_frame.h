#pragma once
// Frames of the Vorkel serial link as the register sees them: the request
// frames it receives and the reply frames it sends.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vorkel_emu {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kEnq = 0x05;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;
inline constexpr std::uint8_t kEsc = 0x1B;
// The host's answers inside an ENQ dialogue.
inline constexpr std::uint8_t kHostCancel = 0x01;
inline constexpr std::uint8_t kHostRetry = 0x04;
inline constexpr std::uint8_t kHostExtendedStatus = 0x07;

// Register error codes the emulator produces itself.
inline constexpr std::uint16_t kErrorFieldFormat = 5;   // a command field is malformed
inline constexpr std::uint16_t kErrorInterrupted = 10;  // operation interrupted by the user
inline constexpr std::uint16_t kErrorBadPassword = 18;
inline constexpr std::uint16_t kErrorOutOfRange = 21;  // a command field is out of range
inline constexpr std::uint16_t kErrorEmptyField = 24;  // a required command field is empty
inline constexpr std::uint16_t kErrorNoSuchCommand = 29;
inline constexpr std::uint16_t kErrorBadCheckSum = 30;

// Letter of the parameter query, also the letter of the extended status frame.
inline constexpr char kExtendedStatusLetter = '\\';
inline constexpr std::size_t kExtendedStatusSize = 45;
using ExtendedStatus = std::array<std::uint8_t, kExtendedStatusSize>;
// The parameter number of the extended status; every parameter reply has the
// extended status's size: number, 0x00, 40 value bytes, 0x00.
inline constexpr unsigned kExtendedStatusParameter = 306;
inline constexpr std::size_t kParameterReplySize = kExtendedStatusSize;

// Data of the identification reply: serial number (7), 0x00, model name
// (30), 0x00, manufacturer (30), 0x00, firmware version (30), 0x00.
inline constexpr std::size_t kIdentificationSize = 101;
inline constexpr std::size_t kSerialNumberSize = 7;
inline constexpr std::size_t kIdentificationTextSize = 30;

// Status word bit that tells the host the register uses XON/XOFF.
inline constexpr std::uint16_t kStatusXonXoff = 0x0080;

// Offsets inside a reply frame (STX at 0).
inline constexpr std::size_t kReplyHeaderEnd = 16;  // first data byte
inline constexpr std::array<std::size_t, 4> kReplySeparatorOffsets = {2, 7, 12, 15};
inline constexpr std::size_t kReplyStatusOffset = 3;    // 4 hex characters
inline constexpr std::size_t kReplyErrorOffset = 8;     // 4 hex characters
inline constexpr std::size_t kReplyPrinterOffset = 13;  // 2 hex characters

// The 8-bit sum used as the check value of both frame kinds.
std::uint8_t CheckSum(std::span<const std::uint8_t> bytes) noexcept;
// Appends `value` as `digits` hexadecimal characters.
void AppendHex(Bytes& out, unsigned value, int digits, bool lowerCase = false);
// Value of one hexadecimal character in either case, or nullopt.
std::optional<unsigned> HexDigit(std::uint8_t c) noexcept;

// What the register answers to one command.
struct Reply {
  std::optional<std::uint16_t> status;  // unset: the register's status word
  std::uint16_t error = 0;              // 0: success
  std::optional<std::uint8_t> printer;  // unset: the register's printer status
  Bytes data;                           // not sent when error is not 0
};

// One request frame as received.
struct Request {
  enum class Kind { kFrame, kStreamEnd };
  Kind kind = Kind::kFrame;
  char letter = 0;
  std::array<std::uint8_t, 4> password{};
  Bytes data;
  Bytes text;              // kStreamEnd: the text of the stream
  bool checkOk = true;     // check value present, hexadecimal and matching
  bool shortForm = false;  // no password field: 0x00 right after the letter
  Bytes raw;               // the frame from STX to ETX
};

// Decodes a frame from STX to ETX inclusive. A frame too short to hold the
// letter, password, separator and check value, or with a wrong check value,
// comes back with checkOk false (the letter is kept when there is one).
Request ParseRequestFrame(std::span<const std::uint8_t> frame);
// The same for a register that also takes frames without the password field:
// a frame whose letter is followed by 0x00 is read as STX, letter, 0x00, data,
// check value, ETX (shortForm set, the password all zero).
Request ParseRequestFrameEitherForm(std::span<const std::uint8_t> frame);

// One byte of a frame replaced (offset from STX).
struct BytePatch {
  std::size_t offset = 0;
  std::uint8_t value = 0;
};

// The parts of a reply frame after its values are resolved, with the ways a
// faulty register can spoil it.
struct ReplyFrameParts {
  char letter = 0;
  std::uint16_t status = 0;
  std::uint16_t error = 0;
  std::uint8_t printer = 0;
  Bytes data;
  bool lowerCaseHex = false;    // every hexadecimal character in lower case
  bool lowerCaseCheck = false;  // only the check characters in lower case
  int checkDelta = 0;           // added to the correct check value
  // Header or data bytes replaced before the check value is computed, so the
  // check value stays right and only the patched byte is wrong.
  std::vector<BytePatch> patches;
  std::optional<std::size_t> etxInData;  // ETX inserted before this data byte
  std::optional<std::uint8_t> endByte;   // in place of ETX
};

// STX, letter, 0, status, 0, error, 0, printer, 0, data (none when error is
// not 0), check value, ETX.
Bytes BuildReplyFrame(const ReplyFrameParts& parts);

}  // namespace vorkel_emu
