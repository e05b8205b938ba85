#pragma once
// An ORNIK 1.x register behind the line emulator: it takes command payloads
// (no access-password prefix) and gives answer payloads. What it knows:
//
//   0x3F  status: 30 bytes, the command echoed first, the model as BCD
//   0x45  state: 55, the error byte of the last command, the mode
//   0x47  beep: no answer
//   0x48  leave the mode (to mode 0); 0x56 mode, 8 BCD password digits:
//         enter mode 1, 3 or 4 from mode 0, 0x8C for a wrong password
//   0x42  keyboard lock (1) or unlock (0)
//   0x52 / 0x4E / 0x41 / 0x57  sale, storno, annulment, return: price (4
//         BCD bytes, 2 decimals), quantity (4 BCD bytes, 3 decimals), and
//         for sale and storno a BCD department byte; mode 1 only
//   0x4C  a print line; 0x6C the header; 0x53 the subtotal
//   0x43 / 0x44  discount and charge in per cent (2 BCD bytes, 2 decimals)
//   0x4A  close: type, 4 BCD bytes of payment (0: paid exactly)
//   0x59  cancel the receipt
//   0x49 / 0x4F  cash in and out (4 BCD bytes)
//   0x4D  the accumulated sum: 55 and 7 BCD bytes
//   0x54 / 0x5A  X and Z report (Z: the accumulation back to 0, next session)
//   0x64 / 0x4B  date (d, m, yy) and time (h, m, s), BCD
//   0x46 / 0x50  read and write a table cell (tables 1, 2, 3, 4, 6 and 8,
//         each cell with its size); 0x91 / 0x92 / 0x93 for a bad table, row,
//         field or length
//   0x2E  the customer display (models 0, 1, 4, 5, 6 and 9)
//   0xA5  device type
//
// Any other command gets 55 01. An error can be injected for coming
// commands: their answer is 55 and the injected byte, nothing done. Every
// line the register prints goes to OnPrint.
//
// Not thread-safe: reach it through OrnikServer::With while the server runs.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "emulators/ornik/ornik_emulator.h"

namespace ornik_emu {

struct Ornik1Profile {
  std::uint8_t model = 1;  // 0..13
  std::array<char, 2> rom = {'1', '5'};
  std::uint8_t pointPosition = 2;
  std::optional<std::uint32_t> serial = 123456;  // none: "not set" (0xF...)
  // The password of mode n (1, 3, 4) is passwords[n].
  std::array<std::uint32_t, 5> passwords = {0, 1, 0, 3, 4};
  // Status date and time, BCD: year, month, day, hour, minute, second.
  std::array<std::uint8_t, 6> clock = {0x25, 0x06, 0x30, 0x12, 0x34, 0x56};
};

// The model codes regemu accepts.
inline constexpr int kOrnik1ModelMax = 13;

class Ornik1Register {
 public:
  explicit Ornik1Register(Ornik1Profile profile = {});

  // The answer to one command payload; none: the command has no answer.
  std::optional<Bytes> Handle(const Bytes& payload);

  std::function<void(const std::string& line)> OnPrint;

  // The register's own state, for tests.
  std::uint8_t Mode() const noexcept { return mode_; }
  std::uint8_t CheckState() const noexcept { return checkState_; }
  std::int64_t ReceiptCents() const noexcept { return receiptCents_; }
  std::int64_t AccumulatedCents() const noexcept { return accumulatedCents_; }
  bool KeyboardLocked() const noexcept { return keyboardLocked_; }
  int Beeps() const noexcept { return beeps_; }
  const Bytes& Display() const noexcept { return display_; }
  const std::vector<std::string>& Printed() const noexcept { return printed_; }
  // The next commands (one per byte) are answered 55 and the byte.
  void InjectError(std::uint8_t error) { injected_.push_back(error); }
  // A cell's bytes; empty when the register has no such cell.
  Bytes Field(int table, int row, int field) const;
  const Ornik1Profile& Profile() const noexcept { return profile_; }
  // Characters of a print line (the text captions of table 6).
  int LineLength() const noexcept;

 private:
  using Address = std::tuple<int, int, int>;
  Bytes Status() const;
  Bytes Answer(const Bytes& command);
  Bytes EnterMode(const Bytes& command);
  Bytes Item(const Bytes& command);
  Bytes Close(const Bytes& command);
  Bytes ReadField(const Bytes& command) const;
  Bytes WriteField(const Bytes& command);
  void Print(const std::string& line);
  bool HasDisplay() const noexcept;

  Ornik1Profile profile_;
  std::map<Address, Bytes> fields_;
  std::uint8_t mode_ = 0;
  std::uint8_t lastError_ = 0;
  std::uint8_t checkState_ = 0;  // 0 closed, 1 sale, 2 annulment, 3 return
  std::int64_t receiptCents_ = 0;
  std::int64_t accumulatedCents_ = 0;
  std::int64_t cashCents_ = 0;
  int receiptNumber_ = 1;
  int session_ = 1;
  bool keyboardLocked_ = false;
  int beeps_ = 0;
  Bytes display_;
  std::vector<std::string> printed_;
  std::deque<std::uint8_t> injected_;
};

// An answer table whose commands all go to `reg` (which must outlive it).
AnswerTable Ornik1Answers(Ornik1Register& reg);

}  // namespace ornik_emu
