#pragma once
// The register side of the exchange-thread fuzz targets: a port that answers
// every write of the thread with the next reply of a script cut from the
// fuzzer's input, and a port table in which every port is free.
//
// Script: one reply per write, each as a length byte n and then n bytes
// (n = FF: all the rest of the input; a short last reply takes what is left).
// The port answers at once, its time-outs cost nothing, and it is made for
// speed: one thread, no lock, no record of what was written.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "driver/common/tech_thread.h"
#include "platform/serial/serial_port.h"
#include "tests/driver/common/tech_thread_fakes.h"

namespace quillon::fuzz {

class ScriptedPort final : public fiscal::ISerialPort {
 public:
  // The input must outlive the port.
  ScriptedPort(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size;) {
      const std::size_t rest = size - i - 1;
      const std::size_t n = data[i] == 0xFF ? rest : std::min<std::size_t>(data[i], rest);
      replies_.emplace_back(reinterpret_cast<const char*>(data + i + 1), n);
      i += 1 + n;
    }
  }

  void SetSettings(const fiscal::CommSettings& s) override { settings_ = s; }
  fiscal::CommSettings GetSettings() const override { return settings_; }
  void SetTimeouts(const fiscal::CommTimeouts& t) override { timeouts_ = t; }
  fiscal::CommTimeouts GetTimeouts() const override { return timeouts_; }
  std::size_t Write(const void*, std::size_t count) override {
    if (next_ < replies_.size()) {
      const std::string_view reply = replies_[next_++];
      input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(at_));
      at_ = 0;
      input_.insert(input_.end(), reply.begin(), reply.end());
    }
    return count;
  }
  std::size_t Read(void* data, std::size_t count) override {
    const std::size_t n = std::min(count, input_.size() - at_);
    if (n > 0) std::memcpy(data, input_.data() + at_, n);
    at_ += n;
    return n;
  }
  void Purge() override { PurgeInput(); }
  void PurgeInput() override {
    input_.clear();
    at_ = 0;
  }
  void Flush() override {}
  fiscal::CommStatus Status() override { return {false, input_.size() - at_, 0}; }
  void Interrupt() override {}
  void ClearInterrupt() override {}

 private:
  std::vector<std::string_view> replies_;
  std::size_t next_ = 0;
  std::vector<char> input_;  // from at_ on: not yet read
  std::size_t at_ = 0;
  fiscal::CommSettings settings_;
  fiscal::CommTimeouts timeouts_;
};

// Options of a thread whose port plays the script in data[0, size).
inline TCustomTechThread::Options ScriptedPortOptions(const std::uint8_t* data, std::size_t size) {
  TCustomTechThread::Options o;
  o.IpcPorts = std::make_shared<test::FreePorts>();
  o.OpenPort = [data, size](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return std::make_unique<ScriptedPort>(data, size);
  };
  return o;
}

}  // namespace quillon::fuzz
