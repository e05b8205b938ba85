// Whatever the register says, the Shtrih exchange thread must end the
// exchange (0 or a failure) within its bounded tries, never read or store
// past its buffers and never hand on more than a frame can carry.
//
// Input: the register's replies, one per write of the thread, each as a
// length byte n and then n bytes (n = FF: all the rest of the input; a short
// last reply takes what is left).
// The fake port answers at once and its time-outs cost nothing.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "driver/common/driver_errors.h"
#include "driver/common/tech_thread_shtrih.h"
#include "platform/serial/fake_serial_port.h"

namespace {

using namespace quillon;

class SharedPort final : public fiscal::ISerialPort {
 public:
  explicit SharedPort(std::shared_ptr<fiscal::FakeSerialPort> p) : p_(std::move(p)) {}
  void SetSettings(const fiscal::CommSettings& s) override { p_->SetSettings(s); }
  fiscal::CommSettings GetSettings() const override { return p_->GetSettings(); }
  void SetTimeouts(const fiscal::CommTimeouts& t) override { p_->SetTimeouts(t); }
  fiscal::CommTimeouts GetTimeouts() const override { return p_->GetTimeouts(); }
  std::size_t Write(const void* d, std::size_t n) override { return p_->Write(d, n); }
  std::size_t Read(void* d, std::size_t n) override { return p_->Read(d, n); }
  void Purge() override { p_->Purge(); }
  void Flush() override { p_->Flush(); }
  fiscal::CommStatus Status() override { return p_->Status(); }
  void Interrupt() override { p_->Interrupt(); }
  void ClearInterrupt() override { p_->ClearInterrupt(); }

 private:
  std::shared_ptr<fiscal::FakeSerialPort> p_;
};

class FreePorts final : public IIpcPorts {
 public:
  void RegisterPort(int, const AnsiString&) override {}
  void UnregisterPort(int) override {}
  void CheckPortFree(int) override {}
};

// The replies, handed out one per write.
struct Script {
  std::mutex mu;
  std::deque<std::string> replies;

  Script(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size;) {
      const std::size_t rest = size - i - 1;
      const std::size_t n = data[i] == 0xFF ? rest : std::min<std::size_t>(data[i], rest);
      replies.emplace_back(reinterpret_cast<const char*>(data + i + 1), n);
      i += 1 + n;
    }
  }
  std::string Next() {
    std::lock_guard g(mu);
    if (replies.empty()) return {};
    std::string r = std::move(replies.front());
    replies.pop_front();
    return r;
  }
};

bool Request(TTechThreadShtrih& t, std::uint32_t msg) {
  if (!fiscal::PostThreadMessage(t.ThreadId(), msg, fiscal::CurrentThreadId())) return false;
  fiscal::ThreadMessage m;
  return fiscal::GetMessageFor(m, std::chrono::seconds(20), fiscal::WM_TECH_DONE,
                               fiscal::WM_TECH_DONE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto script = std::make_shared<Script>(data, size);
  TCustomTechThread::Options o;
  o.IpcPorts = std::make_shared<FreePorts>();
  o.OpenPort = [script](int) -> std::unique_ptr<fiscal::ISerialPort> {
    auto port = std::make_shared<fiscal::FakeSerialPort>();
    port->SetResponder([script](fiscal::FakeSerialPort& p, const std::string&) {
      const std::string reply = script->Next();
      if (!reply.empty()) p.PushInput(reply);
    });
    return std::make_unique<SharedPort>(port);
  };
  auto thread =
      TCustomTechThread::Create<TTechThreadShtrih>(fiscal::CurrentThreadId(), nullptr, std::move(o));
  fiscal::ThreadMessage m;
  if (!fiscal::GetMessageFor(m, std::chrono::seconds(20), fiscal::WM_TECH_DONE,
                             fiscal::WM_TECH_DONE))
    std::abort();
  if (!Request(*thread, fiscal::WM_TECH_OPENPORT) || thread->ResultCode != kResultOk) std::abort();

  const std::uint8_t command[] = {0x11, 0x1E, 0x00, 0x00, 0x00};
  std::copy(std::begin(command), std::end(command), thread->Command.begin());
  thread->CommandLength = static_cast<std::int32_t>(sizeof command);
  // A hang shows as the missing end of the request.
  if (!Request(*thread, fiscal::WM_TECH_EXCHANGE)) std::abort();
  if (thread->ResultCode != kResultOk && thread->ResultCode != kResultNoLink) std::abort();
  if (thread->AnswerLength < 0 || static_cast<std::size_t>(thread->AnswerLength) > kShtrihMaxData)
    std::abort();
  if (!Request(*thread, fiscal::WM_TECH_CLOSEPORT)) std::abort();
  return 0;
}
