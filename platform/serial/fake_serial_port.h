#pragma once
// A serial port for unit tests of drivers: nothing waits. A read returns what
// the test queued (a time-out costs no time), every write is recorded as its
// own chunk, and a responder can answer each chunk like a tiny register.
// All members are safe to call from another thread (push input, interrupt).

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/serial_port.h"

namespace fiscal {

class FakeSerialPort final : public ISerialPort {
 public:
  enum class Op { SetSettings, SetTimeouts, Write, Read, Purge, PurgeInput, Flush, Status };
  // Called after each accepted Write with the bytes accepted, without the lock held.
  using Responder = std::function<void(FakeSerialPort& port, const std::string& chunk)>;

  FakeSerialPort() = default;

  void SetSettings(const CommSettings& settings) override;
  CommSettings GetSettings() const override;
  void SetTimeouts(const CommTimeouts& timeouts) override;
  CommTimeouts GetTimeouts() const override;
  std::size_t Write(const void* data, std::size_t count) override;
  std::size_t Read(void* data, std::size_t count) override;
  void Purge() override;       // drops queued input and the XOFF hold
  void PurgeInput() override;  // drops queued input
  void Flush() override;
  CommStatus Status() override;
  void Interrupt() override;
  void ClearInterrupt() override;

  // Input the next reads return.
  void PushInput(std::string_view bytes);
  std::size_t PendingInput() const;

  void SetResponder(Responder responder);
  // Runs at the start of every Read, without the lock held (e.g. to interrupt).
  void SetReadHook(std::function<void()> hook);

  // The next writes accept at most these counts, one per call (0: nothing goes).
  void StallNextWrites(std::vector<std::size_t> accepted);
  void SetXoffHold(bool held);

  // The next call of `op` throws EOSError(errorCode) and does nothing else.
  void FailNext(Op op, int errorCode);

  std::vector<std::string> Writes() const;  // one entry per Write call that sent bytes
  std::string Written() const;              // all of them in order
  void ClearWrites();
  std::vector<CommTimeouts> TimeoutCalls() const;
  int SetSettingsCount() const;
  int PurgeCount() const;
  int InputPurgeCount() const;
  int FlushCount() const;
  bool Interrupted() const;

 private:
  void CheckFailure(Op op);  // lock held

  mutable std::mutex mu_;
  CommSettings settings_;
  CommTimeouts timeouts_;
  std::vector<CommTimeouts> timeoutCalls_;
  int setSettingsCount_ = 0;
  std::deque<char> input_;
  std::vector<std::string> writes_;
  std::deque<std::size_t> stalls_;
  std::map<Op, int> failures_;
  Responder responder_;
  std::function<void()> readHook_;
  bool xoffHold_ = false;
  bool interrupted_ = false;
  int purgeCount_ = 0;
  int inputPurgeCount_ = 0;
  int flushCount_ = 0;
};

}  // namespace fiscal
