#pragma once
// The ORNIK line: STX/DLE/ETX frames with an XOR check byte and the ENQ/ACK
// handshake in both directions.
//
// TOrnikLink is the whole line protocol as a pure state machine: the thread
// feeds it the bytes as they arrive and one Tick() per 20 ms while an exchange
// is running, and it sends through its IOrnikLinkOutput. Nothing in it reads a
// clock, so tests drive it with counted ticks.
//
// TTechThreadOrnik is the exchange thread that runs the machine on a port.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/common/tech_thread.h"

namespace quillon {

// Control bytes of the line.
inline constexpr std::uint8_t kOrnikSTX = 0x02;
inline constexpr std::uint8_t kOrnikETX = 0x03;
inline constexpr std::uint8_t kOrnikEOT = 0x04;
inline constexpr std::uint8_t kOrnikENQ = 0x05;
inline constexpr std::uint8_t kOrnikACK = 0x06;
inline constexpr std::uint8_t kOrnikDLE = 0x10;
inline constexpr std::uint8_t kOrnikNAK = 0x15;

// A framed command: STX, stuffed payload, ETX, check byte.
inline constexpr std::size_t kOrnikFrameMax = 300;
// Payload bytes an answer frame may carry; one more makes it a damaged frame.
inline constexpr int kOrnikAnswerMax = 60;
// Milliseconds per tick.
inline constexpr int kOrnikTickMs = 20;

// The counters' limits and the silent ticks of each wait, declared once.
struct TOrnikLimits {
  int FrameTicks = 25;     // frame sent, awaiting ACK
  int FrameTries = 10;     // sends of the host's frame
  int EnqCollisions = 30;  // ENQ answered by ENQ
  int EnqCollisionSleepMs = 100;
  int NakTries = 50;  // ENQ answered by NAK (busy)
  int NakSleepMs = 300;
  int EnqStrayBytes = 100;  // other bytes while awaiting ACK to ENQ
  int AwaitEnqStrayBytes = 100;
  int AwaitStxTicks = 100;  // ACK sent to the register's ENQ, awaiting STX
  int AwaitStxStrayBytes = 100;
  int AwaitStxEnqRepeats = 2;  // the register's ENQ repeated before we answer again
  int AnswerTicks = 25;        // silence inside an answer frame
  int AnswerRepeats = 10;      // repeated or damaged answer frames
  int AwaitEotTicks = 25;      // answer acknowledged, awaiting EOT
  int GarbageQuietTicks = 10;  // silence that ends a burst of stray bytes
  int GarbageBytes = 100;      // stray bytes after the answer was acknowledged
  int QuietTicks = 100;        // silence after stray bytes that counts as done
};
inline constexpr TOrnikLimits kOrnikLimits{};

// Link states; the numbers are the ones the log and the tests speak of.
enum class TOrnikLinkState : std::uint8_t {
  olsIdle = 0,
  olsEnqSent = 1,        // ENQ sent, awaiting ACK
  olsFrameSent = 2,      // frame sent, awaiting ACK
  olsAnswerFailed = 3,   // final
  olsCommandFailed = 4,  // final; also bytes that arrived while idle
  olsAwaitEnq = 5,       // command done, awaiting the register's ENQ
  olsAwaitStx = 6,       // ACK sent to the register's ENQ, awaiting STX
  olsReceiving = 7,      // answer data
  olsAwaitCheck = 8,     // ETX received
  olsAwaitEot = 9,       // answer acknowledged
  olsDone = 10,          // final
  olsGarbage = 11,       // unexpected bytes after the answer was acknowledged
  olsQuiet = 12,         // quiet after unexpected bytes
};

class IOrnikLinkOutput {
 public:
  virtual ~IOrnikLinkOutput() = default;
  virtual void Send(std::span<const std::uint8_t> bytes) = 0;
  // Blocks the line for a while (the register is busy or wants the line).
  virtual void Sleep(int ms) = 0;
};

// Frames a payload into `frame`; returns the frame's length, or 0 when the
// frame would not fit into kOrnikFrameMax bytes (nothing is then written).
std::size_t BuildOrnikFrame(std::span<const std::uint8_t> payload,
                            std::array<std::uint8_t, kOrnikFrameMax>& frame);

class TOrnikLink {
 public:
  explicit TOrnikLink(IOrnikLinkOutput& output) : out_(output) {}

  // Starts an exchange of a frame built by BuildOrnikFrame: sends ENQ.
  // ackTimeoutMs and enqTimeoutMs are counted in whole ticks (integer division).
  void Start(std::span<const std::uint8_t> frame, bool waitResponse, int ackTimeoutMs,
             int enqTimeoutMs, int enqCount);
  void Tick();
  // Bytes in the order they arrived. While idle they only mark the line as
  // disturbed (olsCommandFailed) and are dropped.
  void Receive(std::span<const std::uint8_t> bytes);
  // Back to idle (the end of every request).
  void Reset() { state_ = TOrnikLinkState::olsIdle; }

  TOrnikLinkState State() const noexcept { return state_; }
  bool Finished() const noexcept {
    return state_ == TOrnikLinkState::olsAnswerFailed ||
           state_ == TOrnikLinkState::olsCommandFailed || state_ == TOrnikLinkState::olsDone;
  }
  bool Succeeded() const noexcept { return state_ == TOrnikLinkState::olsDone; }
  // The last answer frame received, without its stuffing.
  std::span<const std::uint8_t> Answer() const noexcept {
    return {answer_.data(), static_cast<std::size_t>(answerIndex_)};
  }

  int Tries() const noexcept { return tries_; }
  int Repeats() const noexcept { return repeats_; }
  int Ticks() const noexcept { return ticks_; }

 private:
  void ReceiveByte(std::uint8_t b);
  void SendByte(std::uint8_t b) { out_.Send({&b, 1}); }
  void SendFrame() { out_.Send({frame_.data(), frameLength_}); }
  void SetState(TOrnikLinkState s) { state_ = s; }
  // An answer frame to be repeated: one more repeat, or the end of the answer phase.
  void AnswerRepeat();
  void StartAnswerFrame();
  void Store(std::uint8_t b) {
    if (answerIndex_ < static_cast<int>(answer_.size())) answer_[answerIndex_] = b;
    ++answerIndex_;
  }

  IOrnikLinkOutput& out_;
  TOrnikLinkState state_ = TOrnikLinkState::olsIdle;
  std::array<std::uint8_t, kOrnikFrameMax> frame_{};
  std::size_t frameLength_ = 0;
  bool waitResponse_ = false;
  int ackTicks_ = 0;
  int enqTicks_ = 0;
  int enqCount_ = 0;
  int enqRepeats_ = 0;
  int garbageCount_ = 0;
  int tries_ = 0;
  int repeats_ = 0;
  int answerIndex_ = 0;
  bool dlePending_ = false;
  int ticks_ = 0;
  std::uint8_t check_ = 0;
  std::array<std::uint8_t, kOrnikAnswerMax + 1> answer_{};
};

// The exchange thread of ORNIK registers (both protocol generations). The bytes
// are read the moment they arrive; while an exchange runs the thread counts the
// 20 ms ticks from the clock, and while nothing is in progress it sleeps in its
// message queue and uses no CPU. Bytes that arrived between two exchanges make
// the next exchange fail at once with -1 without sending anything.
class TTechThreadOrnik final : public TCustomTechThread {
 public:
  ~TTechThreadOrnik() override;

  void SetDefaultTimeouts() override;  // 500 ms, 10 tries, 10000 ms

  // Raise DTR and lower RTS before each exchange.
  bool LineControl = true;

  // The state of the line after the last request (olsIdle outside an exchange).
  TOrnikLinkState LinkState() const noexcept { return link_.State(); }

 private:
  friend class TCustomTechThread;
  TTechThreadOrnik(fiscal::ThreadId callerThreadId, TQelLog* log, Options options);

  class PortOutput final : public IOrnikLinkOutput {
   public:
    explicit PortOutput(TTechThreadOrnik& owner) : owner_(owner) {}
    void Send(std::span<const std::uint8_t> bytes) override;
    void Sleep(int ms) override;

   private:
    TTechThreadOrnik& owner_;
  };

  void PortOpened() override;
  void RequestEnded() override { link_.Reset(); }
  bool LineReady() override;
  void RunExchange() override;
  // Takes what has arrived without waiting; true when anything came.
  bool DrainInput();
  void RunLink();
  void SetWaitTimeouts(std::uint32_t readWaitMs);

  PortOutput output_{*this};
  TOrnikLink link_{output_};
  std::array<std::uint8_t, kOrnikFrameMax> frame_{};
  std::vector<std::uint8_t> readBuffer_;
};

}  // namespace quillon
