#pragma once
// The register side of the exchange-thread fuzz targets: a fake port that
// answers every write of the thread with the next reply of a script cut
// from the fuzzer's input, and a port table in which every port is free.
//
// Script: one reply per write, each as a length byte n and then n bytes
// (n = FF: all the rest of the input; a short last reply takes what is left).
// The fake port answers at once and its time-outs cost nothing.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "driver/common/tech_thread.h"
#include "platform/serial/fake_serial_port.h"
#include "tests/driver/common/tech_thread_fakes.h"

namespace quillon::fuzz {

class ReplyScript {
 public:
  ReplyScript(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size;) {
      const std::size_t rest = size - i - 1;
      const std::size_t n = data[i] == 0xFF ? rest : std::min<std::size_t>(data[i], rest);
      replies_.emplace_back(reinterpret_cast<const char*>(data + i + 1), n);
      i += 1 + n;
    }
  }
  std::string Next() {
    std::lock_guard g(mu_);
    if (replies_.empty()) return {};
    std::string r = std::move(replies_.front());
    replies_.pop_front();
    return r;
  }

 private:
  std::mutex mu_;
  std::deque<std::string> replies_;
};

// Options of a thread whose every port plays `script`.
inline TCustomTechThread::Options ScriptedPortOptions(std::shared_ptr<ReplyScript> script) {
  TCustomTechThread::Options o;
  o.IpcPorts = std::make_shared<test::FreePorts>();
  o.OpenPort = [script](int) -> std::unique_ptr<fiscal::ISerialPort> {
    auto port = std::make_shared<fiscal::FakeSerialPort>();
    port->SetResponder([script](fiscal::FakeSerialPort& p, const std::string&) {
      const std::string reply = script->Next();
      if (!reply.empty()) p.PushInput(reply);
    });
    return std::make_unique<test::SharedPort>(port);
  };
  return o;
}

}  // namespace quillon::fuzz
