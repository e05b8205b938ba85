#pragma once
// A component on a fake port that answers each request frame with the next
// scripted reply, and the request frames it sent as (letter, data).

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/serial/fake_serial_port.h"
#include "tests/component/vorkfprtvcl/vork_test_util.h"

namespace vorkfprt::test {

class RecordsFPrt : public TestFPrt {
 public:
  using TVorkelFPrt::CountersValid;
  using TVorkelFPrt::InternalDocNumber;
  using TVorkelFPrt::MarkCountersStale;
  using TVorkelFPrt::SetClock;
  void Identify(TVorkEcrModel model, int generation, int version = 0x100, int subVersion = 0) {
    ecrModel_ = model;
    generation_ = generation;
    ecrVersion_ = version;
    ecrSubVersion_ = subVersion;
  }
  void SetCodingType(TVorkCodingType c) { codingType_ = c; }
};

struct SentFrame {
  char letter;
  std::string data;
  bool operator==(const SentFrame&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const SentFrame& f) {
  os << f.letter << " [";
  for (unsigned char c : f.data) {
    if (c >= 0x20 && c < 0x7F)
      os << c;
    else
      os << "\\x" << Hex2(c);
  }
  return os << "]";
}

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fprt.SetPortFactory([this](int) {
      auto p = std::make_unique<fiscal::FakeSerialPort>();
      port = p.get();
      return p;
    });
    fprt.OpenPort();
    port->SetResponder([this](fiscal::FakeSerialPort& p, const std::string& chunk) {
      if (chunk == "\x03" && !replies.empty()) {
        p.PushInput(replies.front());
        replies.pop_front();
      }
    });
  }

  // Queues the reply frame of `letter` with these data.
  void Answer(char letter, const std::string& data = "", const std::string& error = "0000") {
    replies.push_back(Reply(letter, "0000", error, "00", data));
  }

  // The request frames written so far.
  std::vector<SentFrame> Sent() const {
    std::vector<SentFrame> out;
    const std::string w = port->Written();
    std::size_t pos = 0;
    while ((pos = w.find('\x02', pos)) != std::string::npos) {
      const std::size_t end = w.find('\x03', pos);
      if (end == std::string::npos || end < pos + 9) break;
      // STX, letter, password (4), 0x00, data, check (2), ETX
      out.push_back({w[pos + 1], w.substr(pos + 7, end - pos - 9)});
      pos = end + 1;
    }
    return out;
  }

  RecordsFPrt fprt;
  fiscal::FakeSerialPort* port = nullptr;
  std::deque<std::string> replies;
};

// A parameter reply: the number zero-filled to three bytes, 0x00, the value
// zero-padded to 40, 0x00.
inline std::string ParamData(const std::string& number, const std::string& value) {
  std::string s = number;
  s.resize(3, '\0');
  s += '\0' + value;
  s.resize(44, '\0');
  s += '\0';
  return s;
}

}  // namespace vorkfprt::test
