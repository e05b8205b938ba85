/*
 * Carries one command to the register and its answer back with ENQ, ACK and NAK handshakes and
 * checked, DLE-stuffed frames. TOrnikLink is a state machine that knows neither port nor clock:
 * Start sends the first ENQ, Tick counts passing time, Receive takes incoming bytes, and replies
 * go out through out_. TTechThreadOrnik drives it from RunExchange, where RunLink alternates timed
 * reads with ticks until the link has finished. The link has to be back in olsIdle before the next
 * exchange, which LineReady checks and link_.Reset() restores.
 */
#include "driver/common/tech_thread_ornik.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "driver/common/driver_errors.h"
#include "driver/common/qel_str_utils.h"

namespace quillon {

using S = TOrnikLinkState;

// The first pass sizes the frame, so one that does not fit gives 0 with nothing written; even an
// empty payload gives 3. The check covers everything after STX, stuffing and closing ETX included.
// Payload ETX 41h becomes STX DLE ETX 41h ETX check, 6 bytes, with check = DLE ^ ETX ^ 41h ^ ETX =
// DLE ^ 41h.
std::size_t BuildOrnikFrame(std::span<const std::uint8_t> payload,
                            std::array<std::uint8_t, kOrnikFrameMax>& frame) {
  std::size_t need = payload.size() + 3;
  for (std::uint8_t b : payload)
    if (b == kOrnikDLE || b == kOrnikETX) ++need;
  if (need > frame.size()) return 0;
  std::size_t n = 0;
  frame[n++] = kOrnikSTX;
  std::uint8_t check = 0;
  auto put = [&](std::uint8_t b) {
    frame[n++] = b;
    check ^= b;
  };
  for (std::uint8_t b : payload) {
    if (b == kOrnikDLE || b == kOrnikETX) put(kOrnikDLE);
    put(b);
  }
  put(kOrnikETX);
  frame[n++] = check;
  return n;
}

// The frame is copied because retries send it again. Time-outs are rounded down to whole ticks.
// tries_ starts at 1 since the ENQ sent here is the first try.
void TOrnikLink::Start(std::span<const std::uint8_t> frame, bool waitResponse, int ackTimeoutMs,
                       int enqTimeoutMs, int enqCount) {
  frameLength_ = std::min(frame.size(), frame_.size());
  std::copy_n(frame.begin(), frameLength_, frame_.begin());
  waitResponse_ = waitResponse;
  ackTicks_ = ackTimeoutMs / kOrnikTickMs;
  enqTicks_ = enqTimeoutMs / kOrnikTickMs;
  enqCount_ = enqCount;
  enqRepeats_ = 0;
  garbageCount_ = 0;
  answerIndex_ = 0;
  dlePending_ = false;
  check_ = 0;
  tries_ = 1;
  repeats_ = 1;
  state_ = S::olsEnqSent;
  ticks_ = 0;
  SendByte(kOrnikENQ);
}

void TOrnikLink::AnswerRepeat() {
  if (++repeats_ > kOrnikLimits.AnswerRepeats) {
    SetState(S::olsAnswerFailed);
  } else {
    tries_ = 1;
    SetState(S::olsAwaitStx);
  }
}

void TOrnikLink::StartAnswerFrame() {
  answerIndex_ = 0;
  dlePending_ = false;
  check_ = 0;
  SetState(S::olsReceiving);
}

// Has to be called once per kOrnikTickMs. ReceiveByte zeroes ticks_, so a limit measures the
// silence since the last byte or resend, not the whole time spent in a state.
void TOrnikLink::Tick() {
  ++ticks_;
  const TOrnikLimits& L = kOrnikLimits;
  switch (state_) {
    case S::olsEnqSent:
      if (ticks_ >= ackTicks_) {
        if (++tries_ > enqCount_) {
          SendByte(kOrnikEOT);
          SetState(S::olsCommandFailed);
        } else {
          SendByte(kOrnikENQ);
          ticks_ = 0;
        }
      }
      break;
    case S::olsFrameSent:
      if (ticks_ >= L.FrameTicks) {
        if (++tries_ > L.FrameTries) {
          SendByte(kOrnikEOT);
          SetState(S::olsCommandFailed);
        } else {
          SendFrame();
          ticks_ = 0;
        }
      }
      break;
    case S::olsAwaitEnq:
      if (ticks_ >= enqTicks_) SetState(S::olsAnswerFailed);
      break;
    case S::olsAwaitStx:
      if (ticks_ >= L.AwaitStxTicks) SetState(S::olsAnswerFailed);
      break;
    case S::olsReceiving:
    case S::olsAwaitCheck:
      if (ticks_ >= L.AnswerTicks) {
        ticks_ = 0;
        AnswerRepeat();
      }
      break;
    case S::olsAwaitEot:
      // Silence is a good end here: the answer has already passed its check and been acknowledged.
      if (ticks_ >= L.AwaitEotTicks) SetState(S::olsDone);
      break;
    case S::olsGarbage:
      if (ticks_ >= L.GarbageQuietTicks) {
        ticks_ = 0;
        SetState(S::olsQuiet);
      }
      break;
    case S::olsQuiet:
      if (ticks_ >= L.QuietTicks) SetState(S::olsDone);
      break;
    case S::olsIdle:
    case S::olsAnswerFailed:
    case S::olsCommandFailed:
    case S::olsDone:
      break;
  }
}

// A byte in olsIdle answers nothing that was asked, so the link leaves olsIdle and LineReady can
// see it. Bytes left over after a final state are ignored by ReceiveByte.
void TOrnikLink::Receive(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (state_ == S::olsIdle) {
    SetState(S::olsCommandFailed);
    return;
  }
  for (std::uint8_t b : bytes) ReceiveByte(b);
}

void TOrnikLink::ReceiveByte(std::uint8_t b) {
  const TOrnikLimits& L = kOrnikLimits;
  ticks_ = 0;
  switch (state_) {
    // Collisions and stray bytes share repeats_ and give the ENQ a new set of tries; NAKs share
    // tries_ with the silent time-outs.
    case S::olsEnqSent:
      if (b == kOrnikACK) {
        tries_ = 1;
        SendFrame();
        SetState(S::olsFrameSent);
      } else if (b == kOrnikENQ) {  // the register wants the line too
        out_.Sleep(L.EnqCollisionSleepMs);
        if (++repeats_ > L.EnqCollisions) {
          SendByte(kOrnikEOT);
          SetState(S::olsCommandFailed);
        } else {
          tries_ = 1;
          SendByte(kOrnikENQ);
        }
      } else if (b == kOrnikNAK) {  // busy
        out_.Sleep(L.NakSleepMs);
        if (++tries_ > L.NakTries) {
          SendByte(kOrnikEOT);
          SetState(S::olsCommandFailed);
        } else {
          SendByte(kOrnikENQ);
        }
      } else {
        if (++repeats_ > L.EnqStrayBytes) {
          SendByte(kOrnikEOT);
          SetState(S::olsCommandFailed);
        } else {
          tries_ = 1;
          SendByte(kOrnikENQ);
        }
      }
      break;

    // An ENQ counts as a lost ACK only when the frame has been sent more than once; after the
    // first sending it is a wrong reply like any other, and the frame goes again.
    case S::olsFrameSent:
      if (b == kOrnikACK) {
        SendByte(kOrnikEOT);
        tries_ = 1;
        answerIndex_ = 0;
        SetState(waitResponse_ ? S::olsAwaitEnq : S::olsDone);
      } else if (b == kOrnikENQ && tries_ > 1) {  // our frame arrived, its ACK was lost
        repeats_ = 0;
        tries_ = 1;
        SendByte(kOrnikACK);
        SetState(S::olsAwaitStx);
      } else if (++tries_ > L.FrameTries) {
        SendByte(kOrnikEOT);
        SetState(S::olsCommandFailed);
      } else {
        SendFrame();
      }
      break;

    case S::olsAwaitEnq:
      if (b == kOrnikENQ) {
        repeats_ = 0;
        tries_ = 1;
        enqRepeats_ = 0;
        SendByte(kOrnikACK);
        SetState(S::olsAwaitStx);
      } else if (++tries_ > L.AwaitEnqStrayBytes) {
        SetState(S::olsAnswerFailed);
      }
      break;

    case S::olsAwaitStx:
      if (b == kOrnikSTX) {
        StartAnswerFrame();
      } else if (b == kOrnikENQ) {
        if (++enqRepeats_ > L.AwaitStxEnqRepeats) {
          if (++repeats_ > L.AnswerRepeats) {
            SetState(S::olsAnswerFailed);
          } else {
            tries_ = 1;
            enqRepeats_ = 0;
            SendByte(kOrnikACK);
          }
        } else if (++tries_ > L.AwaitStxStrayBytes) {
          SetState(S::olsAnswerFailed);
        }
      } else if (++tries_ > L.AwaitStxStrayBytes) {
        SetState(S::olsAnswerFailed);
      }
      break;

    case S::olsReceiving:
      // Comes before decoding, so that DLE and the closing ETX enter the check as they do in
      // BuildOrnikFrame. A byte after DLE is stored as it stands, so a stuffed ETX does not end
      // the answer.
      check_ ^= b;
      if (dlePending_) {
        Store(b);
        dlePending_ = false;
      } else if (b == kOrnikDLE) {
        dlePending_ = true;
      } else if (b == kOrnikETX) {
        SetState(S::olsAwaitCheck);
      } else {
        Store(b);
      }
      if (answerIndex_ > kOrnikAnswerMax) AnswerRepeat();
      break;

    case S::olsAwaitCheck:
      if (b == check_) {
        SendByte(kOrnikACK);
        SetState(S::olsAwaitEot);
      } else {
        SendByte(kOrnikNAK);
        AnswerRepeat();
      }
      break;

    case S::olsAwaitEot:
      if (b == kOrnikEOT) {
        SetState(S::olsDone);
      } else if (b == kOrnikSTX) {  // the register repeats its answer
        if (++repeats_ > L.AnswerRepeats)
          SetState(S::olsAnswerFailed);
        else
          StartAnswerFrame();
      } else {
        garbageCount_ = 0;
        SetState(S::olsGarbage);
      }
      break;

    case S::olsGarbage:
      if (++garbageCount_ == L.GarbageBytes) AnswerRepeat();
      break;

    case S::olsQuiet:
      if (b == kOrnikSTX) {
        if (++repeats_ > L.AnswerRepeats)
          SetState(S::olsAnswerFailed);
        else
          StartAnswerFrame();
      } else {
        AnswerRepeat();
      }
      break;

    case S::olsIdle:
    case S::olsAnswerFailed:
    case S::olsCommandFailed:
    case S::olsDone:
      break;
  }
}

// ---------------------------------------------------------------------------
// The thread

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSendWaitMs = 1500;  // bound of one write
constexpr std::size_t kReadChunk = 16384;    // bytes taken per read

}  // namespace

TTechThreadOrnik::TTechThreadOrnik(fiscal::ThreadId callerThreadId, TQelLog* log, Options options)
    : TCustomTechThread(callerThreadId, log, std::move(options)), readBuffer_(kReadChunk) {
  SetDefaultTimeouts();
}

// The thread has to end before link_, the buffers and this class's overrides are gone; the base
// destructor would come too late.
TTechThreadOrnik::~TTechThreadOrnik() { StopThread(); }

// A silent register is given up after about 5 seconds, 10 ENQs with 500 ms each, while the start
// of its answer may take 10 seconds.
void TTechThreadOrnik::SetDefaultTimeouts() {
  ACKTimeout = 500;
  ENQCount = 10;
  ENQTimeout = 10000;
}

void TTechThreadOrnik::PortOutput::Send(std::span<const std::uint8_t> bytes) {
  // The count written is not checked: a byte lost on the way is a time-out
  // of the line protocol like any other.
  owner_.Port().Write(bytes.data(), bytes.size());
}

void TTechThreadOrnik::PortOutput::Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TTechThreadOrnik::SetWaitTimeouts(std::uint32_t readWaitMs) {
  fiscal::CommTimeouts t;
  t.ReadIntervalTimeout = fiscal::kMaxDword;
  if (readWaitMs > 0) {
    // Return with the first bytes to arrive, or after readWaitMs.
    t.ReadTotalTimeoutMultiplier = fiscal::kMaxDword;
    t.ReadTotalTimeoutConstant = readWaitMs;
  }
  t.WriteTotalTimeoutConstant = kSendWaitMs;
  Port().SetTimeouts(t);
}

void TTechThreadOrnik::PortOpened() {
  // Reads never block: an exchange waits for bytes with its own deadline.
  SetWaitTimeouts(0);
}

// RunLink leaves a waiting read time-out behind, so that is set back first. The bytes go to the
// idle link, which records them by leaving olsIdle.
bool TTechThreadOrnik::DrainInput() {
  SetWaitTimeouts(0);
  bool any = false;
  for (;;) {
    const std::size_t n = Port().Read(readBuffer_.data(), readBuffer_.size());
    if (n == 0) break;
    any = true;
    link_.Receive({readBuffer_.data(), n});
  }
  return any;
}

void TTechThreadOrnik::RunLink() {
  constexpr auto kTick = std::chrono::milliseconds(kOrnikTickMs);
  auto nextTick = Clock::now() + kTick;
  while (!link_.Finished()) {
    auto now = Clock::now();
    // Several ticks may be due, for example after a Sleep within Receive; making them up counts
    // such pauses toward the limits. nextTick moves by whole ticks, so late wake-ups do not add
    // up.
    while (now >= nextTick && !link_.Finished()) {
      link_.Tick();
      nextTick += kTick;
    }
    if (link_.Finished()) break;
    // Rounded up, 3.2 ms left gives a wait of 4; a wait of 0 would make the reads return at once
    // and the loop spin.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTick - now).count();
    SetWaitTimeouts(static_cast<std::uint32_t>(std::max<std::int64_t>(left, 1)));
    const std::size_t n = Port().Read(readBuffer_.data(), readBuffer_.size());
    if (n > 0) link_.Receive({readBuffer_.data(), n});
  }
}

// An exception inside RunExchange skips its final Reset, so the link can be found outside olsIdle
// even when no byte was waiting.
bool TTechThreadOrnik::LineReady() {
  // Bytes that came while the line was idle: the register is out of step;
  // this exchange fails and the next one starts clean.
  if (DrainInput() || link_.State() != TOrnikLinkState::olsIdle) {
    link_.Reset();
    return false;
  }
  return true;
}

void TTechThreadOrnik::RunExchange() {
  const TSharedLogTexts& T = SharedLogTexts();
  AddLog(T.Command);
  AddLog("    " + CommandDump());

  std::size_t frameLength = 0;
  if (CommandLength >= 0 && static_cast<std::size_t>(CommandLength) <= kTechBufferSize)
    frameLength =
        BuildOrnikFrame({Command.data(), static_cast<std::size_t>(CommandLength)}, frame_);
  bool ok = false;
  if (frameLength > 0) {  // a command whose frame would not fit is never sent
    if (LineControl) {
      EscapeFunction(TEscapeCode::ecSetDtr);
      EscapeFunction(TEscapeCode::ecClrRts);
    }
    link_.Start({frame_.data(), frameLength}, WaitResponse, ACKTimeout, ENQTimeout, ENQCount);
    RunLink();
    ok = link_.Succeeded();
    const auto answer = link_.Answer();
    const std::size_t n = std::min(answer.size(), Answer.size());
    std::copy_n(answer.begin(), n, Answer.begin());
    AnswerLength = static_cast<std::int32_t>(n);
  }

  if (ok) {
    ResultCode = kResultOk;
    AddLog(T.AnswerData);
    AddLog("    " + AnswerDump(static_cast<std::size_t>(AnswerLength)));
  } else {
    // The line protocol gave up: no cause beyond that.
    ResultCode = kResultNoLink;
    AddLog(FailureLine(AnsiString()));
  }
  // Comes after the answer has been copied out and lets the next LineReady find the link idle.
  // Giving up returns normally, so the input is not purged; late bytes are met by that LineReady.
  link_.Reset();
}

}  // namespace quillon
