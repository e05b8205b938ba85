/*
 * Runs an OrnikEmulator on a pseudo-terminal from a thread of its own. Run hands RunClockedLine a
 * Line, the adaptor that passes host bytes and time to the emulator and collects its output. The
 * scripting and query methods take mutex_, and the Wait methods sleep on changed_ until their
 * count is reached or time runs out.
 */
#include "emulators/ornik/ornik_server.h"

#include "emulators/common/clocked_line.h"

namespace ornik_emu {

OrnikServer::OrnikServer(AnswerTable table, LineTimings timings)
    : emulator_(std::move(table), timings) {}

// Destroying a std::thread that is still joinable would terminate the program.
OrnikServer::~OrnikServer() { Stop(); }

void OrnikServer::SetLineSpeed(std::uint32_t baud) noexcept { lineSpeed_ = baud; }

// Takes no lock, as the calling handler runs with mutex_ held. The exchange under way is not
// counted yet: with 4 ended, the speed waits for 5.
void OrnikServer::SetLineSpeedAfterExchange(std::uint32_t baud) {
  pendingSpeed_ = PendingSpeed{emulator_.ExchangesEnded() + 1, baud};
}

class OrnikServer::Line {
 public:
  explicit Line(OrnikServer& server) : server_(server) {}
  std::optional<milliseconds> NextDeadline() const { return server_.emulator_.NextDeadline(); }
  void Elapse(milliseconds d) { server_.emulator_.Elapse(d); }
  void Feed(std::span<const std::uint8_t> bytes) { server_.emulator_.Feed(bytes); }
  Bytes TakeOutput() {
    Bytes out = server_.emulator_.TakeOutput();
    const std::optional<PendingSpeed>& pending = server_.pendingSpeed_;
    if (pending && server_.emulator_.ExchangesEnded() >= pending->exchanges) {
      server_.lineSpeed_ = pending->baud;
      // Dropped once applied, so that it does not override a later SetLineSpeed.
      server_.pendingSpeed_.reset();
    }
    return out;
  }

 private:
  OrnikServer& server_;
};

void OrnikServer::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void OrnikServer::Stop() {
  if (!thread_.joinable()) return;
  // Set before the wake, so that the woken thread can see it.
  stop_ = true;
  pty_.Wake();
  thread_.join();
}

void OrnikServer::ScriptFault(Fault fault) {
  std::lock_guard lock(mutex_);
  emulator_.ScriptFault(std::move(fault));
}

void OrnikServer::SetAnswer(const Bytes& command, std::optional<Bytes> answer) {
  std::lock_guard lock(mutex_);
  emulator_.SetAnswer(command, std::move(answer));
}

Bytes OrnikServer::Received() const {
  std::lock_guard lock(mutex_);
  return emulator_.Received();
}

std::vector<ReceivedFrame> OrnikServer::Frames() const {
  std::lock_guard lock(mutex_);
  return emulator_.Frames();
}

std::vector<Bytes> OrnikServer::Commands() const {
  std::lock_guard lock(mutex_);
  return emulator_.Commands();
}

bool OrnikServer::WaitForReceived(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return emulator_.Received().size() >= n; });
}

// n is a total since construction: after 3 exchanges, waiting for one more takes n = 4.
bool OrnikServer::WaitForExchanges(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return emulator_.ExchangesEnded() >= n; });
}

void OrnikServer::Run() {
  Line line(*this);
  fiscal_emu::RunClockedLine(pty_, mutex_, changed_, line, stop_, lineSpeed_);
}

}  // namespace ornik_emu
