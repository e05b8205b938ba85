#pragma once
// Stand-ins the exchange-thread tests hand to a thread: a port that the test
// keeps a share of after the thread has taken "its" port, and a port table in
// which every port is free; and a reader of the exchange log.

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/common/ipc_ports.h"
#include "platform/serial/fake_serial_port.h"

namespace quillon::test {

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
  void PurgeInput() override { p_->PurgeInput(); }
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

// The texts of a log file's lines (after date, time and milliseconds), UTF-8.
inline std::vector<std::string> QelLogTexts(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line.size() > 33 ? line.substr(33) : std::string());
  }
  return out;
}

}  // namespace quillon::test
