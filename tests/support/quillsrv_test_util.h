#pragma once
// Small helpers of the equipment server's tests: one ORNIK command with its
// answer, bounded waits for a condition and for a call, the code of a link
// failure, and a port whose reads wait until the test lets them go on.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/common/driver_errors.h"
#include "platform/serial/serial_port.h"

namespace quillsrv_test {

using Bytes = std::vector<std::uint8_t>;

// A command the ORNIK emulator is told to answer with kAnswer.
inline const Bytes kCommand{0x00, 0x00, 0x10, 0x03, 0x45};
inline const Bytes kAnswer{0x00, 0x03, 0x10, 0x41, 0x42, 0x43};

// Waits for `done` to hold, checking every few milliseconds; false when it
// still does not after `limit` (a safety net against a hanging test, not a
// measure of speed).
template <class F>
bool WaitUntil(F done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs `call` on a thread of its own and waits for it at most `limit`; false
// when it has not finished by then (the thread is left to itself: the test
// has failed and its process ends soon). `call` owns what it uses: capture
// shared pointers by value.
template <class F>
bool FinishesWithin(std::chrono::milliseconds limit, F call) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([call = std::move(call), done]() mutable {
    call();
    done->set_value();
  }).detach();
  return finished.wait_for(limit) == std::future_status::ready;
}

// The text of the EErrorDrv that `call` raises ("none" when it raises none).
inline std::string LinkErrorText(const std::function<void()>& call) {
  try {
    call();
  } catch (const quillon::EErrorDrv& e) {
    return e.Text();
  }
  return "none";
}

// The code of the EErrorDrv that `call` raises; 0 when it raises none.
inline std::int32_t LinkErrorCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const quillon::EErrorDrv& e) {
    return e.Code();
  }
  return 0;
}

// True for a text of the form " (cause)" with a cause in it.
inline bool IsCause(const std::string& text) {
  return text.size() > 3 && text.starts_with(" (") && text.ends_with(")");
}

// Holds the reads of a TGatedPort until it is opened.
class TGate {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void WaitOpen() {
    std::unique_lock lock(mutex_);
    reading_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Waits until a read waits at the gate; false when none does within 30 s.
  bool WaitReading() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return reading_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool reading_ = false;
};

// A port whose reads wait at the gate, then go to `inner` (or time out when
// there is none): an exchange that lasts exactly as long as the test wants.
// Everything else goes to `inner` at once.
class TGatedPort final : public fiscal::ISerialPort {
 public:
  explicit TGatedPort(std::shared_ptr<TGate> gate,
                      std::unique_ptr<fiscal::ISerialPort> inner = nullptr)
      : gate_(std::move(gate)), inner_(std::move(inner)) {}
  void SetSettings(const fiscal::CommSettings& s) override {
    settings_ = s;
    if (inner_) inner_->SetSettings(s);
  }
  fiscal::CommSettings GetSettings() const override { return settings_; }
  void SetTimeouts(const fiscal::CommTimeouts& t) override {
    timeouts_ = t;
    if (inner_) inner_->SetTimeouts(t);
  }
  fiscal::CommTimeouts GetTimeouts() const override { return timeouts_; }
  std::size_t Write(const void* data, std::size_t n) override {
    return inner_ ? inner_->Write(data, n) : n;
  }
  std::size_t Read(void* data, std::size_t n) override {
    gate_->WaitOpen();
    return inner_ ? inner_->Read(data, n) : 0;
  }
  void Purge() override {
    if (inner_) inner_->Purge();
  }
  void PurgeInput() override {
    if (inner_) inner_->PurgeInput();
  }
  void Flush() override {
    if (inner_) inner_->Flush();
  }
  fiscal::CommStatus Status() override { return inner_ ? inner_->Status() : fiscal::CommStatus{}; }
  void Interrupt() override {
    if (inner_) inner_->Interrupt();
  }
  void ClearInterrupt() override {
    if (inner_) inner_->ClearInterrupt();
  }

 private:
  std::shared_ptr<TGate> gate_;
  std::unique_ptr<fiscal::ISerialPort> inner_;
  fiscal::CommSettings settings_;
  fiscal::CommTimeouts timeouts_;
};

}  // namespace quillsrv_test
