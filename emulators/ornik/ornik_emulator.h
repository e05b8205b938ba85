#pragma once
// The register's side of the ORNIK line (1.x and 2.x registers share it):
// bytes from the host and the passing of time go in, the register's bytes
// come out. One exchange, host first:
//
//   host ENQ        register ACK
//   host frame      register ACK (NAK for a bad check: the host sends again)
//   host EOT        register ENQ
//   host ACK        register frame
//   host ACK        register EOT (NAK instead: the register sends again)
//
// The answer half runs only when the command has an answer. The payloads
// behind the frames come from a table (command payload to answer payload)
// or from a register model behind it (Ornik2Register). Everything received is kept for
// tests, and faults can be scripted per exchange.
//
// Time is the model's own: Elapse() moves it on, NextDeadline() says when it
// next has something to do. Not thread-safe; OrnikServer guards it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "emulators/common/bytes_less.h"
#include "emulators/ornik/ornik_frame.h"

namespace ornik_emu {

using std::chrono::milliseconds;

// The register's own time-outs and limits.
struct LineTimings {
  milliseconds stxWait{2000};       // after the ACK to the host's ENQ, for its STX
  milliseconds byteWait{200};       // between two bytes of the host's frame
  milliseconds eotWait{1000};       // after the ACK to the host's frame, for its EOT
  milliseconds enqAckWait{500};     // after the register's ENQ, for the host's ACK
  milliseconds frameAckWait{1000};  // after the answer frame, for ACK or NAK
  int enqSends = 10;                // the register's ENQ is sent at most this often
  int answerSends = 20;             // the answer frame is sent at most this often
  std::size_t maxCommand = 512;     // longer command payloads are dropped
};

// Command payload to answer payload. A command without an entry goes to the
// handler (a register model) when there is one, else gets defaultAnswer;
// unset there (or an entry holding nullopt) means the command has no answer
// and the exchange ends with the host's EOT. The handler sees each command
// once, also when the host sends it again after a lost ACK.
struct AnswerTable {
  using Handler = std::function<std::optional<Bytes>(const Bytes& command)>;
  std::map<Bytes, std::optional<Bytes>, fiscal_emu::BytesLess> answers;
  std::optional<Bytes> defaultAnswer;
  Handler handler;

  std::optional<Bytes> Find(const Bytes& command) const;
};

// Everything a faulty register can do to one exchange; the fields combine.
// The default is a correct exchange.
struct Fault {
  // Command half, in this order: the first silentEnqs ENQs of the host go
  // unanswered, the next naks are answered with NAK (busy), the next
  // collisions with ENQ (the register wants the line itself); then ACK.
  int silentEnqs = 0;
  int naks = 0;
  int collisions = 0;
  // The ACK to the host's frame is lost: the register takes the command but
  // the host never sees the ACK.
  bool lostAck = false;

  // Answer half.
  bool silentAnswer = false;      // the register never starts its answer
  int overLong = 0;               // the first sends of the answer frame carry
  std::size_t overLongSize = 61;  // this many payload bytes (blanks added)
  int badChecks = 0;              // the next sends carry a wrong check byte
  int repeats = 0;                // the answer frame is sent again after the host's ACK
  Bytes garbage;                  // sent after the host's last ACK in place of EOT

  // After the exchange, once idleDelay has passed: bytes nobody asked for
  // (they go out even when the host has begun the next exchange).
  Bytes idleBytes;
  milliseconds idleDelay{300};

  static Fault Silence(int enqs = 1'000'000);
  static Fault SilentAnswer();
  static Fault Naks(int count);
  static Fault Collisions(int count);
  static Fault LostAck();
  static Fault BadChecks(int count);
  static Fault RepeatedAnswer(int count = 1);
  static Fault GarbageAfterAck(Bytes bytes);
  static Fault OverLong(int count = 1, std::size_t size = 61);
  static Fault IdleBytes(Bytes bytes, milliseconds delay = milliseconds{300});
};

// One frame the host sent, as it was taken apart.
struct ReceivedFrame {
  Bytes payload;  // without the stuffing
  bool checkOk = false;
  bool repeated = false;  // the same command again after the register's ACK
  bool operator==(const ReceivedFrame&) const = default;
};

class OrnikEmulator {
 public:
  explicit OrnikEmulator(AnswerTable table = {}, LineTimings timings = {});

  // Bytes from the host, arriving now.
  void Feed(std::span<const std::uint8_t> bytes);
  void Feed(std::initializer_list<std::uint8_t> bytes) {
    Feed(std::span(bytes.begin(), bytes.size()));
  }
  // Lets time pass; the time-outs due meanwhile fire in order.
  void Elapse(milliseconds d);
  // Time until the model next acts on its own; unset when it only waits for
  // the host.
  std::optional<milliseconds> NextDeadline() const;

  // The register's bytes since the last call.
  Bytes TakeOutput();
  bool HasOutput() const noexcept { return !output_.empty(); }

  void SetAnswer(const Bytes& command, std::optional<Bytes> answer) {
    table_.answers[command] = std::move(answer);
  }
  void SetDefaultAnswer(std::optional<Bytes> answer) { table_.defaultAnswer = std::move(answer); }
  const AnswerTable& Table() const noexcept { return table_; }

  // Faults for coming exchanges, one per exchange, in order.
  void ScriptFault(Fault fault) { faults_.push_back(std::move(fault)); }
  std::size_t PendingFaults() const noexcept { return faults_.size(); }

  // What was received: every byte; every complete frame; the commands taken
  // (good frames, repeats left out).
  const Bytes& Received() const noexcept { return received_; }
  const std::vector<ReceivedFrame>& Frames() const noexcept { return frames_; }
  const std::vector<Bytes>& Commands() const noexcept { return commands_; }
  // Exchanges ended (well or not), the register back to waiting for an ENQ.
  std::size_t ExchangesEnded() const noexcept { return exchangesEnded_; }
  bool Idle() const noexcept { return state_ == State::kIdle; }

 private:
  enum class State {
    kIdle,           // waiting for the host's ENQ
    kAwaitStx,       // ENQ acknowledged, waiting for the frame
    kFrame,          // inside the host's frame
    kAwaitEot,       // frame acknowledged, waiting for EOT
    kAwaitEnqAck,    // the register's ENQ sent
    kAwaitFrameAck,  // the answer frame sent
  };

  void FeedByte(std::uint8_t b);
  void IdleByte(std::uint8_t b);
  void BackToWaiting();
  void FrameDone();
  void EotReceived();
  void FireDeadline();
  void StartAnswer();
  void SendAnswerFrame();
  void RepeatAnswerFrame();
  void AnswerAcked();
  void EndExchange();
  void Send(std::uint8_t b) { output_.push_back(b); }
  void Send(const Bytes& bytes) { output_.insert(output_.end(), bytes.begin(), bytes.end()); }
  void Wait(milliseconds d) { deadline_ = now_ + d; }

  AnswerTable table_;
  LineTimings timings_;
  std::deque<Fault> faults_;

  State state_ = State::kIdle;
  milliseconds now_{0};
  std::optional<milliseconds> deadline_;  // of the current state
  std::optional<milliseconds> idleAt_;    // when idleBytes_ go out
  Bytes idleBytes_;

  // The exchange under way.
  std::optional<Fault> fault_;
  FrameReceiver frame_;
  std::optional<Bytes> command_;  // the command taken
  std::optional<Bytes> answer_;   // its answer
  int enqsSent_ = 0;
  int framesSent_ = 0;

  Bytes received_;
  std::vector<ReceivedFrame> frames_;
  std::vector<Bytes> commands_;
  std::size_t exchangesEnded_ = 0;
  Bytes output_;
};

}  // namespace ornik_emu
