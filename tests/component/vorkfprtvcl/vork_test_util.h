#pragma once
// Helpers shared by the component's tests: reply frames as a register sends
// them, and the outcome of a call as "Code/CodeEx".

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/serial/fake_serial_port.h"

namespace vorkfprt::test {

inline std::string Hex2(unsigned v) {
  char b[3];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// A reply frame with its check value computed over header and data.
inline std::string Reply(char letter, const std::string& status = "0000",
                         const std::string& error = "0000", const std::string& printer = "00",
                         const std::string& data = "") {
  std::string body =
      std::string(1, letter) + '\0' + status + '\0' + error + '\0' + printer + '\0' + data;
  unsigned sum = 0;
  for (unsigned char c : body) sum += c;
  return "\x02" + body + Hex2(sum) + "\x03";
}

// "" when f succeeds, else "Code/CodeEx" of the EVorkError it raised.
template <class F>
std::string Fails(F&& f) {
  try {
    f();
  } catch (const EVorkError& e) {
    return std::to_string(e.Code()) + "/" + std::to_string(e.CodeEx());
  }
  return "";
}

// Runs f on a thread of its own and waits at most `limit` for it. A call that
// does not come back is a hang: the test program stops at once (a component
// stuck on another thread cannot be taken apart safely), so that a regression
// fails the run instead of stalling it.
template <class F>
auto WithinDeadline(std::chrono::seconds limit, F&& f) {
  std::packaged_task<decltype(f())()> task(std::forward<F>(f));
  auto result = task.get_future();
  std::thread runner(std::move(task));
  if (result.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "hang: the call did not return within %lld s\n",
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  runner.join();
  return result.get();
}

// Opens the component's port on a new fake port and returns it (owned by
// the component).
inline fiscal::FakeSerialPort* OpenFakePort(TVorkelFPrt& f) {
  fiscal::FakeSerialPort* port = nullptr;
  f.SetPortFactory([&port](int) {
    auto p = std::make_unique<fiscal::FakeSerialPort>();
    port = p.get();
    return p;
  });
  f.OpenPort();
  f.SetPortFactory({});
  return port;
}

// The component with its command bracket and identification fields open to tests.
class TestFPrt : public TVorkelFPrt {
 public:
  using TVorkelFPrt::RunCommand;
  using TVorkelFPrt::TVorkelFPrt;
  void SetGeneration(int g) { generation_ = g; }
  void SetProtocolField(TVorkProtocol p) { protocol_ = p; }
  void SetMultiPassword(bool m) { multiPassword_ = m; }
  bool Cancelled() const { return cancelled_; }
};

}  // namespace vorkfprt::test
