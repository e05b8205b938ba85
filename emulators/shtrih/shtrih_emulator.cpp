/*
 * Turns the host's bytes into acknowledgements and answers with a three-state byte machine: idle,
 * length, then data with the check byte. A good frame goes to the model or the table, and its
 * answer stays in held_ until an ACK arrives, so an ENQ can have it sent again. Replies gather in
 * output_ until TakeOutput collects them. The clock moves only through Elapse, so callers pass
 * time on before feeding the bytes that arrive after it.
 */
#include "emulators/shtrih/shtrih_emulator.h"

#include <stdexcept>
#include <utility>

namespace shtrih_emu {

namespace {

void CheckFits(const Bytes& answer) {
  if (answer.size() > kMaxData) throw std::invalid_argument("Shtrih answer longer than 255 bytes");
}

}  // namespace

// The size is cast to one byte to seed the XOR, so the length must already fit, which FrameOf
// checks first. For 11 1E 00 00 00 the value runs 05, 14, 0A, and the zeros leave it there.
std::uint8_t CheckOf(std::span<const std::uint8_t> data) {
  auto check = static_cast<std::uint8_t>(data.size());
  for (std::uint8_t b : data) check ^= b;
  return check;
}

Bytes FrameOf(std::span<const std::uint8_t> data) {
  if (data.size() > kMaxData) throw std::invalid_argument("Shtrih frame longer than 255 bytes");
  Bytes out;
  out.reserve(data.size() + 3);
  out.push_back(kStx);
  out.push_back(static_cast<std::uint8_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(CheckOf(data));
  return out;
}

std::optional<Bytes> AnswerTable::Find(const Bytes& command) const {
  if (auto it = answers.find(command); it != answers.end()) return it->second;
  return defaultAnswer;
}

Fault Fault::Silence(int enqs) { return Fault{.silentEnqs = enqs}; }
Fault Fault::EnqGarbage(Bytes bytes, int enqs) {
  return Fault{.garbageEnqs = enqs, .enqGarbage = std::move(bytes)};
}
Fault Fault::WithheldAcks(int frames) { return Fault{.withheldAcks = frames}; }
Fault Fault::SilentAnswer(int commands) { return Fault{.silentAnswers = commands}; }
Fault Fault::ZeroLengthAnswer(int commands) { return Fault{.zeroLengthAnswers = commands}; }
Fault Fault::BadChecks(int frames) { return Fault{.badChecks = frames}; }
Fault Fault::HeldAnswer(Bytes answer) { return Fault{.heldAnswer = std::move(answer)}; }

ShtrihEmulator::ShtrihEmulator(AnswerTable table, LineTimings timings)
    : table_(std::move(table)), timings_(timings) {
  for (const auto& [command, answer] : table_.answers) CheckFits(answer);
  if (table_.defaultAnswer) CheckFits(*table_.defaultAnswer);
}

void ShtrihEmulator::SetAnswer(const Bytes& command, Bytes answer) {
  CheckFits(answer);
  table_.answers[command] = std::move(answer);
}

void ShtrihEmulator::SetDefaultAnswer(std::optional<Bytes> answer) {
  if (answer) CheckFits(*answer);
  table_.defaultAnswer = std::move(answer);
}

void ShtrihEmulator::ScriptFault(const Fault& fault) {
  // Checked before any count changes, so an exception leaves the pending faults as they were.
  if (fault.heldAnswer) CheckFits(*fault.heldAnswer);
  faults_.silentEnqs += fault.silentEnqs;
  if (fault.garbageEnqs > 0) {
    faults_.garbageEnqs += fault.garbageEnqs;
    faults_.enqGarbage = fault.enqGarbage;
  }
  faults_.withheldAcks += fault.withheldAcks;
  faults_.silentAnswers += fault.silentAnswers;
  faults_.zeroLengthAnswers += fault.zeroLengthAnswers;
  faults_.badChecks += fault.badChecks;
  // A held answer goes straight into held_, not into faults_, and the next byte is no longer taken
  // as the reply to an earlier frame.
  if (fault.heldAnswer) {
    held_ = fault.heldAnswer;
    awaitingReply_ = false;
  }
}

void ShtrihEmulator::Feed(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) FeedByte(b);
}

void ShtrihEmulator::Elapse(milliseconds d) {
  now_ += d;
  if (deadline_ && now_ >= *deadline_) {
    // The host fell silent inside its frame.
    deadline_.reset();
    state_ = State::kIdle;
    frame_.clear();
    ++cutFrames_;
  }
}

std::optional<milliseconds> ShtrihEmulator::NextDeadline() const {
  if (!deadline_) return std::nullopt;
  return *deadline_ > now_ ? *deadline_ - now_ : milliseconds{0};
}

Bytes ShtrihEmulator::TakeOutput() { return std::exchange(output_, {}); }

void ShtrihEmulator::FeedByte(std::uint8_t b) {
  received_.push_back(b);
  switch (state_) {
    case State::kIdle:
      IdleByte(b);
      return;
    case State::kLength:
      length_ = b;
      frame_.clear();
      state_ = State::kData;
      deadline_ = now_ + timings_.byteWait;
      return;
    case State::kData:
      frame_.push_back(b);
      // The check byte is counted too: length 5 completes on the sixth byte, length 0 on the
      // first.
      if (frame_.size() == length_ + 1) {
        FrameDone();
      } else {
        deadline_ = now_ + timings_.byteWait;
      }
      return;
  }
}

void ShtrihEmulator::IdleByte(std::uint8_t b) {
  // The first idle byte after an answer frame is recorded as its reply. An ENQ or STX there counts
  // twice, as the reply and as a new request.
  if (awaitingReply_) {
    awaitingReply_ = false;
    answerReplies_.push_back(b);
    if (b == kAck) {
      held_.reset();
      return;
    }
    // NAK or anything else: the answer stays held. ENQ and STX go on below.
  }
  if (b == kEnq) {
    Enq();
  } else if (b == kStx) {
    state_ = State::kLength;
    deadline_ = now_ + timings_.byteWait;
  }
  // Other bytes between frames are ignored.
}

void ShtrihEmulator::Enq() {
  ++enqs_;
  // The ENQ is already counted when a fault swallows it, and silence is used up before garbage.
  if (faults_.silentEnqs > 0) {
    --faults_.silentEnqs;
    return;
  }
  if (faults_.garbageEnqs > 0) {
    --faults_.garbageEnqs;
    Send(faults_.enqGarbage);
    return;
  }
  if (!held_) {
    Send(kNak);
    return;
  }
  Send(kAck);
  SendAnswer();
}

void ShtrihEmulator::FrameDone() {
  state_ = State::kIdle;
  deadline_.reset();
  const std::uint8_t check = frame_.back();
  frame_.pop_back();
  const bool checkOk = check == CheckOf(frame_);
  ReceivedFrame got{.data = std::exchange(frame_, {}), .checkOk = checkOk};
  if (!got.checkOk) {
    Send(kNak);
    frames_.push_back(std::move(got));
    return;
  }
  if (faults_.withheldAcks > 0) {
    --faults_.withheldAcks;
    frames_.push_back(std::move(got));
    return;
  }
  got.acknowledged = true;
  Send(kAck);
  commands_.push_back(got.data);
  // A new command: an answer the host never collected is given up.
  std::optional<Bytes> answer = model_ ? model_(got.data) : table_.Find(got.data);
  // Model answers have not been through CheckFits, and FrameOf would throw on a longer one.
  if (answer && answer->size() > kMaxData) answer->resize(kMaxData);
  frames_.push_back(std::move(got));
  // The model has already run, so its state changes stand. This also turns a missing answer into
  // an empty one that is sent.
  if (faults_.zeroLengthAnswers > 0) {
    --faults_.zeroLengthAnswers;
    answer = Bytes{};
  }
  // An unset answer also clears the old one, so the next ENQ gets NAK.
  held_ = std::move(answer);
  awaitingReply_ = false;
  if (!held_) return;
  if (faults_.silentAnswers > 0) {
    --faults_.silentAnswers;
    return;
  }
  SendAnswer();
}

void ShtrihEmulator::SendAnswer() {
  Bytes frame = FrameOf(*held_);
  if (faults_.badChecks > 0) {
    --faults_.badChecks;
    // Flipping every bit cannot give the right check: 0A becomes F5. Only this copy is damaged;
    // held_ stays intact for a resend.
    frame.back() ^= 0xFF;
  }
  Send(frame);
  awaitingReply_ = true;
}

}  // namespace shtrih_emu
