/*
 * Stands in for a serial port in memory: writes are recorded, reads are served from a queue, and
 * failures, short writes and holds can be set up beforehand. Write hands the accepted bytes to a
 * responder, which can queue an answer with PushInput for a later Read. One mutex guards the
 * shared state, but the responder and the read hook run outside it so that they can call back into
 * the port.
 */
#include "platform/serial/fake_serial_port.h"

#include <algorithm>
#include <cstring>

#include "platform/sysutils/exceptions.h"

namespace fiscal {

// The caller must hold mu_. A failure fires once: the code is copied and the entry erased before
// the throw, so the next call of that operation goes through.
void FakeSerialPort::CheckFailure(Op op) {
  auto it = failures_.find(op);
  if (it == failures_.end()) return;
  const int err = it->second;
  failures_.erase(it);
  throw EOSError(err);
}

void FakeSerialPort::SetSettings(const CommSettings& settings) {
  std::lock_guard g(mu_);
  // Checked before anything is stored, so a failing call changes neither the settings nor the
  // count.
  CheckFailure(Op::SetSettings);
  settings_ = settings;
  ++setSettingsCount_;
}

CommSettings FakeSerialPort::GetSettings() const {
  std::lock_guard g(mu_);
  return settings_;
}

void FakeSerialPort::SetTimeouts(const CommTimeouts& timeouts) {
  std::lock_guard g(mu_);
  CheckFailure(Op::SetTimeouts);
  timeouts_ = timeouts;
  timeoutCalls_.push_back(timeouts);
}

CommTimeouts FakeSerialPort::GetTimeouts() const {
  std::lock_guard g(mu_);
  return timeouts_;
}

std::size_t FakeSerialPort::Write(const void* data, std::size_t count) {
  std::string chunk;
  Responder responder;
  {
    std::lock_guard g(mu_);
    CheckFailure(Op::Write);
    if (interrupted_ || count == 0) return 0;
    std::size_t n = count;
    if (xoffHold_) n = 0;
    // Each entry caps one write. With stalls 3 and 0, three writes of 8 bytes return 3, 0 and 8. A
    // write under the XOFF hold uses up an entry too.
    if (!stalls_.empty()) {
      n = std::min(n, stalls_.front());
      stalls_.pop_front();
    }
    if (n == 0) return 0;
    chunk.assign(static_cast<const char*>(data), n);
    // Only the accepted part is recorded, and a write that accepts nothing leaves no record.
    writes_.push_back(chunk);
    responder = responder_;
  }
  if (responder) responder(*this, chunk);
  return chunk.size();
}

std::size_t FakeSerialPort::Read(void* data, std::size_t count) {
  std::function<void()> hook;
  {
    std::lock_guard g(mu_);
    hook = readHook_;
  }
  // Runs before the queue is examined, so input pushed by the hook can be returned by this same
  // call.
  if (hook) hook();
  std::lock_guard g(mu_);
  CheckFailure(Op::Read);
  // Queued input is kept during an interrupt and can be read after ClearInterrupt.
  if (interrupted_) return 0;
  // There is no waiting: an empty queue gives 0 at once, whatever the timeouts are.
  const std::size_t n = std::min(count, input_.size());
  std::copy_n(input_.begin(), n, static_cast<char*>(data));
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

void FakeSerialPort::Purge() {
  std::lock_guard g(mu_);
  CheckFailure(Op::Purge);
  input_.clear();
  // Purge also lifts the XOFF hold; PurgeInput leaves it in place.
  xoffHold_ = false;
  ++purgeCount_;
}

void FakeSerialPort::PurgeInput() {
  std::lock_guard g(mu_);
  CheckFailure(Op::PurgeInput);
  input_.clear();
  ++inputPurgeCount_;
}

void FakeSerialPort::Flush() {
  std::lock_guard g(mu_);
  CheckFailure(Op::Flush);
  ++flushCount_;
}

CommStatus FakeSerialPort::Status() {
  std::lock_guard g(mu_);
  CheckFailure(Op::Status);
  return CommStatus{xoffHold_, input_.size(), 0};
}

void FakeSerialPort::Interrupt() {
  std::lock_guard g(mu_);
  // Stays set until ClearInterrupt; meanwhile Read and Write return 0.
  interrupted_ = true;
}

void FakeSerialPort::ClearInterrupt() {
  std::lock_guard g(mu_);
  interrupted_ = false;
}

void FakeSerialPort::PushInput(std::string_view bytes) {
  std::lock_guard g(mu_);
  input_.insert(input_.end(), bytes.begin(), bytes.end());
}

std::size_t FakeSerialPort::PendingInput() const {
  std::lock_guard g(mu_);
  return input_.size();
}

void FakeSerialPort::SetResponder(Responder responder) {
  std::lock_guard g(mu_);
  responder_ = std::move(responder);
}

void FakeSerialPort::SetReadHook(std::function<void()> hook) {
  std::lock_guard g(mu_);
  readHook_ = std::move(hook);
}

void FakeSerialPort::StallNextWrites(std::vector<std::size_t> accepted) {
  std::lock_guard g(mu_);
  // Replaces any entries left over from an earlier call.
  stalls_.assign(accepted.begin(), accepted.end());
}

void FakeSerialPort::SetXoffHold(bool held) {
  std::lock_guard g(mu_);
  xoffHold_ = held;
}

void FakeSerialPort::FailNext(Op op, int errorCode) {
  std::lock_guard g(mu_);
  // One pending failure per operation: a second call before it fires replaces the code.
  failures_[op] = errorCode;
}

std::vector<std::string> FakeSerialPort::Writes() const {
  std::lock_guard g(mu_);
  return writes_;
}

std::string FakeSerialPort::Written() const {
  std::lock_guard g(mu_);
  std::string all;
  // Chunk borders are lost here: "ab" and "c" give "abc". Writes keeps them apart.
  for (const auto& w : writes_) all += w;
  return all;
}

void FakeSerialPort::ClearWrites() {
  std::lock_guard g(mu_);
  writes_.clear();
}

std::vector<CommTimeouts> FakeSerialPort::TimeoutCalls() const {
  std::lock_guard g(mu_);
  return timeoutCalls_;
}

int FakeSerialPort::SetSettingsCount() const {
  std::lock_guard g(mu_);
  return setSettingsCount_;
}

int FakeSerialPort::PurgeCount() const {
  std::lock_guard g(mu_);
  return purgeCount_;
}

int FakeSerialPort::InputPurgeCount() const {
  std::lock_guard g(mu_);
  return inputPurgeCount_;
}

int FakeSerialPort::FlushCount() const {
  std::lock_guard g(mu_);
  return flushCount_;
}

bool FakeSerialPort::Interrupted() const {
  std::lock_guard g(mu_);
  return interrupted_;
}

}  // namespace fiscal
