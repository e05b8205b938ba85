#pragma once
// The register's side of the Shtrih line: bytes from the host and the passing
// of time go in, the register's bytes come out. One exchange:
//
//   host      ENQ       frame       ACK
//   register      NAK         ACK frame
//
// Frame, both directions: STX, length (number of data bytes, 0..255), the
// data bytes, check = XOR of the length byte and every data byte. The data
// 11 1E 00 00 00 goes out as 02 05 11 1E 00 00 00 0A.
//
// The register answers ENQ with NAK when it is ready for a command, and with
// ACK followed by the answer frame again while it still holds an answer the
// host has not acknowledged (a NAK from the host, or no reply at all, leaves
// the answer held). A frame with a wrong check is answered with NAK and not
// carried out.
//
// The payloads behind the frames come from a register model when one is set
// (SetModel), else from a table (command data to answer data). Everything received is kept
// for tests, and faults can be scripted.
//
// Time is the model's own: Elapse() moves it on, NextDeadline() says when it
// next has something to do. Not thread-safe; ShtrihServer guards it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "emulators/common/bytes_less.h"

namespace shtrih_emu {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEnq = 0x05;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;

// The length byte limits a frame to this many data bytes.
inline constexpr std::size_t kMaxData = 255;

// XOR of the length byte and the data bytes (data.size() <= kMaxData).
std::uint8_t CheckOf(std::span<const std::uint8_t> data);
// The whole frame for the data; throws std::invalid_argument when the data
// do not fit the length byte.
Bytes FrameOf(std::span<const std::uint8_t> data);

// Command data to answer data. A command without an entry gets
// defaultAnswer; when that is unset too, the register acknowledges the
// command and never answers it. Answers longer than kMaxData are refused
// (std::invalid_argument) when the table is handed to the emulator.
struct AnswerTable {
  std::map<Bytes, Bytes, fiscal_emu::BytesLess> answers;
  std::optional<Bytes> defaultAnswer;

  std::optional<Bytes> Find(const Bytes& command) const;
};

// The register's own limits.
struct LineTimings {
  // Between two bytes of the host's frame; when it passes, the part received
  // is dropped and the register waits for ENQ or STX again.
  milliseconds byteWait{100};
};

// Faults for what comes. Every count is used up one event at a time, so the
// fields combine; ScriptFault adds the counts to those still left (a new
// enqGarbage or heldAnswer takes the place of the old).
struct Fault {
  // ENQs: the next silentEnqs get no reply at all; the ones after them, up
  // to garbageEnqs, are answered with enqGarbage in place of NAK or ACK.
  int silentEnqs = 0;
  int garbageEnqs = 0;
  Bytes enqGarbage{0x33};

  // Good command frames: the next withheldAcks are neither acknowledged nor
  // carried out (the host has to send them again).
  int withheldAcks = 0;
  // Commands carried out: the next silentAnswers are acknowledged but their
  // answer frame is not sent; the answer is held for the host's next ENQ.
  int silentAnswers = 0;
  // The next zeroLengthAnswers commands are answered with no data bytes,
  // whatever the table says.
  int zeroLengthAnswers = 0;

  // Answer frames: the next badChecks sent carry a wrong check byte.
  int badChecks = 0;

  // The register holds this answer from before, not yet collected: the next
  // ENQ gets ACK and this answer.
  std::optional<Bytes> heldAnswer;

  static Fault Silence(int enqs = 1'000'000);
  static Fault EnqGarbage(Bytes bytes, int enqs = 1);
  static Fault WithheldAcks(int frames = 1);
  static Fault SilentAnswer(int commands = 1);
  static Fault ZeroLengthAnswer(int commands = 1);
  static Fault BadChecks(int frames = 1);
  static Fault HeldAnswer(Bytes answer);
};

// One complete frame the host sent.
struct ReceivedFrame {
  Bytes data;
  bool checkOk = false;
  bool acknowledged = false;  // answered with ACK (and carried out)
  bool operator==(const ReceivedFrame&) const = default;
};

class ShtrihEmulator {
 public:
  explicit ShtrihEmulator(AnswerTable table = {}, LineTimings timings = {});

  // Bytes from the host, arriving now.
  void Feed(std::span<const std::uint8_t> bytes);
  void Feed(std::initializer_list<std::uint8_t> bytes) {
    Feed(std::span(bytes.begin(), bytes.size()));
  }
  // Lets time pass.
  void Elapse(milliseconds d);
  // Time until the model next acts on its own; unset when it only waits for
  // the host.
  std::optional<milliseconds> NextDeadline() const;

  // The register's bytes since the last call.
  Bytes TakeOutput();
  bool HasOutput() const noexcept { return !output_.empty(); }

  // Both throw std::invalid_argument for an answer longer than kMaxData.
  void SetAnswer(const Bytes& command, Bytes answer);
  void SetDefaultAnswer(std::optional<Bytes> answer);
  const AnswerTable& Table() const noexcept { return table_; }

  // The answer to each command carried out (none: acknowledged, never
  // answered); takes the table's place. Answers longer than kMaxData are
  // cut to it.
  using Model = std::function<std::optional<Bytes>(const Bytes& command)>;
  void SetModel(Model model) { model_ = std::move(model); }

  void ScriptFault(const Fault& fault);
  // What is left of the scripted faults.
  const Fault& PendingFaults() const noexcept { return faults_; }

  // The answer held for the host, if any.
  const std::optional<Bytes>& HeldAnswer() const noexcept { return held_; }

  // What was received: every byte; every complete frame; the commands
  // carried out, in order; the host's reply to each answer frame sent (the
  // first byte after it: ACK, NAK, ENQ or whatever came); frames dropped
  // half-way because the host fell silent.
  const Bytes& Received() const noexcept { return received_; }
  const std::vector<ReceivedFrame>& Frames() const noexcept { return frames_; }
  const std::vector<Bytes>& Commands() const noexcept { return commands_; }
  const Bytes& AnswerReplies() const noexcept { return answerReplies_; }
  std::size_t EnqsReceived() const noexcept { return enqs_; }
  std::size_t CutFrames() const noexcept { return cutFrames_; }

 private:
  enum class State {
    kIdle,    // waiting for ENQ or STX
    kLength,  // STX received, waiting for the length byte
    kData,    // inside the data bytes and the check byte
  };

  void FeedByte(std::uint8_t b);
  void IdleByte(std::uint8_t b);
  void FrameDone();
  void Enq();
  void SendAnswer();
  void Send(std::uint8_t b) { output_.push_back(b); }
  void Send(const Bytes& bytes) { output_.insert(output_.end(), bytes.begin(), bytes.end()); }

  AnswerTable table_;
  Model model_;
  LineTimings timings_;
  Fault faults_;

  State state_ = State::kIdle;
  milliseconds now_{0};
  std::optional<milliseconds> deadline_;  // of a frame under way
  std::size_t length_ = 0;
  Bytes frame_;  // data bytes of the frame under way (then the check byte)

  std::optional<Bytes> held_;
  bool awaitingReply_ = false;  // an answer frame went out, its reply not yet in

  Bytes received_;
  std::vector<ReceivedFrame> frames_;
  std::vector<Bytes> commands_;
  Bytes answerReplies_;
  std::size_t enqs_ = 0;
  std::size_t cutFrames_ = 0;
  Bytes output_;
};

}  // namespace shtrih_emu
