/*
 * Runs the register's half of the line as a state machine on its own clock. Host bytes go through
 * FeedByte, which branches on state_, and time goes through Elapse, which calls FireDeadline when
 * the current state's wait runs out; replies collect in output_ until TakeOutput. The first ENQ of
 * an exchange sets fault_ and EndExchange clears it, so the states after kIdle use it without a
 * check.
 */
#include "emulators/ornik/ornik_emulator.h"

#include <algorithm>
#include <utility>

namespace ornik_emu {

namespace {
// Fills an over-long answer.
constexpr std::uint8_t kFiller = 0x20;
}  // namespace

// A table entry wins even when it holds nullopt. With a handler set, defaultAnswer is not
// consulted, even if the handler returns nullopt.
std::optional<Bytes> AnswerTable::Find(const Bytes& command) const {
  auto it = answers.find(command);
  if (it != answers.end()) return it->second;
  return handler ? handler(command) : defaultAnswer;
}

Fault Fault::Silence(int enqs) {
  Fault f;
  f.silentEnqs = enqs;
  return f;
}

Fault Fault::SilentAnswer() {
  Fault f;
  f.silentAnswer = true;
  return f;
}

Fault Fault::Naks(int count) {
  Fault f;
  f.naks = count;
  return f;
}

Fault Fault::Collisions(int count) {
  Fault f;
  f.collisions = count;
  return f;
}

Fault Fault::LostAck() {
  Fault f;
  f.lostAck = true;
  return f;
}

Fault Fault::BadChecks(int count) {
  Fault f;
  f.badChecks = count;
  return f;
}

Fault Fault::RepeatedAnswer(int count) {
  Fault f;
  f.repeats = count;
  return f;
}

Fault Fault::GarbageAfterAck(Bytes bytes) {
  Fault f;
  f.garbage = std::move(bytes);
  return f;
}

Fault Fault::OverLong(int count, std::size_t size) {
  Fault f;
  f.overLong = count;
  f.overLongSize = size;
  return f;
}

Fault Fault::IdleBytes(Bytes bytes, milliseconds delay) {
  Fault f;
  f.idleBytes = std::move(bytes);
  f.idleDelay = delay;
  return f;
}

OrnikEmulator::OrnikEmulator(AnswerTable table, LineTimings timings)
    : table_(std::move(table)), timings_(timings), frame_(timings.maxCommand) {}

void OrnikEmulator::Feed(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    received_.push_back(b);
    FeedByte(b);
  }
}

// Steps from event to event, so a wait set by one time-out counts from the moment that fell due
// and can fire in the same call. With the default timings, Elapse(1200) right after the register's
// ENQ sends two more, at 500 and 1000.
void OrnikEmulator::Elapse(milliseconds d) {
  const milliseconds target = now_ + std::max(d, milliseconds{0});
  for (;;) {
    const bool stateDue = deadline_ && *deadline_ <= target;
    const bool idleDue = idleAt_ && *idleAt_ <= target;
    if (!stateDue && !idleDue) break;
    if (stateDue && (!idleDue || *deadline_ <= *idleAt_)) {
      now_ = *deadline_;
      // Cleared before the call, since FireDeadline may set the next wait.
      deadline_.reset();
      FireDeadline();
    } else {
      now_ = *idleAt_;
      idleAt_.reset();
      Send(idleBytes_);
      idleBytes_.clear();
    }
  }
  now_ = target;
}

std::optional<milliseconds> OrnikEmulator::NextDeadline() const {
  std::optional<milliseconds> next = deadline_;
  if (idleAt_ && (!next || *idleAt_ < *next)) next = idleAt_;
  if (!next) return std::nullopt;
  return std::max(*next - now_, milliseconds{0});
}

Bytes OrnikEmulator::TakeOutput() { return std::exchange(output_, {}); }

void OrnikEmulator::FeedByte(std::uint8_t b) {
  switch (state_) {
    case State::kIdle:
      IdleByte(b);
      break;
    case State::kAwaitStx:
      if (b == kStx) {
        frame_.Start();
        state_ = State::kFrame;
        Wait(timings_.byteWait);
      } else if (b == kEnq) {
        // The host did not see our ACK in time and asks again.
        Send(kAck);
        Wait(timings_.stxWait);
      } else if (b == kEot) {
        EndExchange();
      }
      break;
    case State::kFrame:
      switch (frame_.Feed(b)) {
        case FrameReceiver::Result::kMore:
          // Restarted per byte: byteWait limits the gap between bytes, not the length of the whole
          // frame.
          Wait(timings_.byteWait);
          break;
        case FrameReceiver::Result::kTooLong:
          BackToWaiting();
          break;
        case FrameReceiver::Result::kComplete:
          FrameDone();
          break;
      }
      break;
    case State::kAwaitEot:
      if (b == kEot) {
        EotReceived();
      } else if (b == kStx) {
        // The host sends its frame again: our ACK did not reach it.
        frame_.Start();
        state_ = State::kFrame;
        Wait(timings_.byteWait);
      }
      break;
    case State::kAwaitEnqAck:
      // Other bytes are ignored and leave the wait running, so enqAckWait still counts from the
      // last ENQ.
      if (b == kAck) {
        framesSent_ = 0;
        SendAnswerFrame();
      }
      break;
    case State::kAwaitFrameAck:
      if (b == kAck) {
        AnswerAcked();
      } else if (b == kNak) {
        RepeatAnswerFrame();
      }
      break;
  }
}

// The state stays kIdle until the ACK, so a fault's counts run down over the host's retries: with
// silentEnqs 1 and naks 2, the first ENQ gets nothing, the next two a NAK, the fourth the ACK.
void OrnikEmulator::IdleByte(std::uint8_t b) {
  if (b == kEot) {
    // The host gave up on an exchange the register would not take.
    if (fault_) EndExchange();
    return;
  }
  if (b != kEnq) return;
  if (!fault_) {
    if (faults_.empty()) {
      fault_.emplace();
    } else {
      fault_ = std::move(faults_.front());
      faults_.pop_front();
    }
  }
  if (fault_->silentEnqs > 0) {
    --fault_->silentEnqs;
  } else if (fault_->naks > 0) {
    --fault_->naks;
    Send(kNak);
  } else if (fault_->collisions > 0) {
    --fault_->collisions;
    Send(kEnq);
  } else {
    Send(kAck);
    state_ = State::kAwaitStx;
    Wait(timings_.stxWait);
  }
}

// A set command_ means the broken-off frame was a resend, so the exchange can still go on to its
// answer; otherwise the first good frame is still to come.
void OrnikEmulator::BackToWaiting() {
  if (command_) {
    state_ = State::kAwaitEot;
    Wait(timings_.eotWait);
  } else {
    state_ = State::kAwaitStx;
    Wait(timings_.stxWait);
  }
}

void OrnikEmulator::FrameDone() {
  ReceivedFrame rec{frame_.Payload(), frame_.CheckOk(), false};
  if (!rec.checkOk) {
    frames_.push_back(std::move(rec));
    Send(kNak);
    BackToWaiting();
    return;
  }
  if (command_ && rec.payload == *command_) {
    // The command again: the host missed our ACK. With an answer to give,
    // the register goes on to it; the host takes the ENQ as the sign that
    // its frame arrived.
    rec.repeated = true;
    frames_.push_back(std::move(rec));
    if (answer_ && !fault_->silentAnswer) {
      StartAnswer();
    } else {
      Send(kAck);
      state_ = State::kAwaitEot;
      Wait(timings_.eotWait);
    }
    return;
  }
  // Also reached when a second frame in the same exchange has another payload: it replaces the
  // command and the table is asked again.
  command_ = rec.payload;
  answer_ = table_.Find(rec.payload);
  commands_.push_back(rec.payload);
  frames_.push_back(std::move(rec));
  // The command counts as taken although no ACK goes out, so the host's resend is handled as a
  // repeat above.
  if (fault_->lostAck) {
    fault_->lostAck = false;
  } else {
    Send(kAck);
  }
  state_ = State::kAwaitEot;
  Wait(timings_.eotWait);
}

void OrnikEmulator::EotReceived() {
  if (answer_ && !fault_->silentAnswer) {
    StartAnswer();
  } else {
    EndExchange();
  }
}

// Elapse has already cleared deadline_, so each case outside kIdle must start a new wait or end
// the exchange; otherwise the state would hang until the host sends something.
void OrnikEmulator::FireDeadline() {
  switch (state_) {
    case State::kIdle:
      break;
    case State::kAwaitStx:
      EndExchange();
      break;
    case State::kFrame:
      BackToWaiting();
      break;
    case State::kAwaitEot:
      // No EOT: the register goes on as if it had come.
      EotReceived();
      break;
    case State::kAwaitEnqAck:
      // With the defaults and a silent host, ten ENQs go out 500 ms apart, and EOT follows 5000 ms
      // after the first.
      if (enqsSent_ >= timings_.enqSends) {
        Send(kEot);
        EndExchange();
      } else {
        Send(kEnq);
        ++enqsSent_;
        Wait(timings_.enqAckWait);
      }
      break;
    case State::kAwaitFrameAck:
      RepeatAnswerFrame();
      break;
  }
}

void OrnikEmulator::StartAnswer() {
  Send(kEnq);
  enqsSent_ = 1;
  state_ = State::kAwaitEnqAck;
  Wait(timings_.enqAckWait);
}

void OrnikEmulator::SendAnswerFrame() {
  Bytes payload = *answer_;
  bool spoilt = false;
  // Long frames keep a correct check and leave badChecks for later sends: with one of each, the
  // first send is long, the second has the normal length and a wrong check.
  if (fault_->overLong > 0) {
    --fault_->overLong;
    if (payload.size() < fault_->overLongSize) payload.resize(fault_->overLongSize, kFiller);
    spoilt = true;
  }
  Bytes frame = FrameOf(payload);
  if (!spoilt && fault_->badChecks > 0) {
    --fault_->badChecks;
    // Flipping all bits makes sure the check differs.
    frame.back() ^= 0xFF;
  }
  Send(frame);
  ++framesSent_;
  state_ = State::kAwaitFrameAck;
  Wait(timings_.frameAckWait);
}

void OrnikEmulator::RepeatAnswerFrame() {
  if (framesSent_ >= timings_.answerSends) {
    Send(kEot);
    EndExchange();
  } else {
    SendAnswerFrame();
  }
}

void OrnikEmulator::AnswerAcked() {
  // framesSent_ counts these repeats together with resends after NAK or time-out, so answerSends
  // limits them all.
  if (fault_->repeats > 0 && framesSent_ < timings_.answerSends) {
    --fault_->repeats;
    SendAnswerFrame();
    return;
  }
  if (!fault_->garbage.empty()) {
    Send(fault_->garbage);
  } else {
    Send(kEot);
  }
  EndExchange();
}

void OrnikEmulator::EndExchange() {
  // Must come before fault_ is reset. Idle bytes still waiting from an earlier exchange are kept
  // and go out with the new ones, at the new time.
  if (fault_ && !fault_->idleBytes.empty()) {
    idleBytes_.insert(idleBytes_.end(), fault_->idleBytes.begin(), fault_->idleBytes.end());
    idleAt_ = now_ + fault_->idleDelay;
  }
  fault_.reset();
  command_.reset();
  answer_.reset();
  enqsSent_ = 0;
  framesSent_ = 0;
  state_ = State::kIdle;
  deadline_.reset();
  ++exchangesEnded_;
}

}  // namespace ornik_emu
