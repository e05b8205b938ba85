#pragma once
// Device tasks as the service program runs them: an emulated register on a
// pseudo-terminal, the component connected to it, the background worker with
// the window's task handlers over a console that records what it is told.
// The thread that creates a session is its main thread; RunWithDeadline
// gives each test body such a thread and a deadline.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"
#include "service/kalvimo/kalvimo_task_handlers.h"
#include "service/kalvimo/vorkel_task.h"
#include "tests/service/kalvimo/console_line_print.h"
#include "tests/support/run_with_deadline.h"

namespace kalvimo::test {

using namespace std::chrono_literals;

constexpr auto kQueueDeadline = 10s;  // one queue of tasks
constexpr auto kTestDeadline = 60s;   // a whole test body

inline void RunWithDeadline(const std::function<void()>& body) {
  fiscal::test::RunWithDeadline(body, kTestDeadline);
}

// Records every call; fails the test when a call comes on another thread.
class RecordingConsole : public IKalvimoConsole {
 public:
  RecordingConsole() : main_(std::this_thread::get_id()) {}

  void AddInfoLine(const WideString& text, int icon) override {
    OnMain();
    lines.push_back({text, icon});
  }
  void AddByteConsoleCaption(std::string_view oemCaption) override {
    OnMain();
    byteCaptions.emplace_back(oemCaption);
  }
  void ResetByteCounts() override {
    OnMain();
    ++byteCountResets;
  }
  void ScrollConsolesToEnd() override {
    OnMain();
    ++scrolls;
  }
  bool TakeStatusChanged() override {
    OnMain();
    return statusChanged.exchange(false);
  }
  void UpdateStatusList() override {
    OnMain();
    ++statusListUpdates;
  }
  void UpdateRequestCount(int queued) override {
    OnMain();
    requestCounts.push_back(queued);
  }

  // The lines without icon, as text.
  std::vector<WideString> PlainLines() const {
    std::vector<WideString> out;
    for (const auto& l : lines)
      if (l.Icon == kIconNone) out.push_back(l.Text);
    return out;
  }

  std::vector<TConsoleLine> lines;
  std::vector<std::string> byteCaptions;
  int byteCountResets = 0, scrolls = 0, statusListUpdates = 0;
  std::vector<int> requestCounts;
  std::atomic<bool> statusChanged{false};

 private:
  void OnMain() const { EXPECT_EQ(std::this_thread::get_id(), main_) << "console call off main"; }
  std::thread::id main_;
};

// One request frame as the register received it: letter and data.
struct Sent {
  char letter;
  std::string data;
  bool operator==(const Sent&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
  os << s.letter << " [";
  for (unsigned char c : s.data) {
    if (c >= 0x20 && c < 0x7F)
      os << c;
    else
      os << "\\x" << std::hex << static_cast<int>(c) << std::dec;
  }
  return os << "]";
}

class KalvimoSession {
 public:
  explicit KalvimoSession(const vorkel_emu::Profile& profile, bool open = true)
      : server(profile), handlers(console, worker, fprt) {
    server.Start();
    fprt.SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server.SlavePath());
    });
    fprt.OnStatusUpdate = [this](vorkfprt::TVorkelFPrt&) { console.statusChanged = true; };
    handlers.Attach();
    TVorkelTask::SetPause([this](std::chrono::milliseconds ms) {
      std::lock_guard g(mutex_);
      pauses_.push_back({ms, server.Requests().size()});
    });
    if (open) fprt.Open();
    identification_ = server.Requests().size();
    console.statusChanged = false;
  }
  explicit KalvimoSession(const char* model, bool open = true)
      : KalvimoSession(*vorkel_emu::FindProfile(model), open) {}

  ~KalvimoSession() {
    worker.SetActive(false);
    TVorkelTask::SetPause({});
    fprt.Close(true);
    server.Stop();
  }

  // Queues the tasks and runs the worker until its queue is empty.
  void Run(std::vector<TVorkelTask*> tasks) {
    for (TVorkelTask* t : tasks) {
      if (t->Caption().empty()) t->SetCaption(u"Команда");
      worker.AddTask(t);
    }
    worker.SetActive(true);
    ASSERT_TRUE(worker.WaitQueueEmpty(kQueueDeadline)) << "the queue did not run empty";
  }
  void Run(TVorkelTask* task) { Run(std::vector<TVorkelTask*>{task}); }

  // The request frames since the session opened.
  std::vector<Sent> Requests() const {
    std::vector<Sent> out;
    const auto all = server.Requests();
    for (std::size_t i = identification_; i < all.size(); ++i) {
      EXPECT_TRUE(all[i].checkOk);
      if (all[i].kind == vorkel_emu::Request::Kind::kFrame)
        out.push_back({all[i].letter, std::string(all[i].data.begin(), all[i].data.end())});
    }
    return out;
  }
  std::vector<char> Letters() const {
    std::vector<char> out;
    for (const auto& r : Requests()) out.push_back(r.letter);
    return out;
  }

  struct Pause {
    std::chrono::milliseconds length;
    std::size_t requestsBefore;  // request frames the register had received
  };
  std::vector<Pause> Pauses() {
    std::lock_guard g(mutex_);
    return pauses_;
  }

  template <class F>
  decltype(auto) With(F&& f) {
    return server.With(std::forward<F>(f));
  }

  vorkel_emu::VorkelServer server;
  vorkfprt::TVorkelFPrt fprt;
  RecordingConsole console;
  fiscal::TPOSBgWorker worker;
  TKalvimoTaskHandlers handlers;

 private:
  std::size_t identification_ = 0;
  std::mutex mutex_;
  std::vector<Pause> pauses_;
};

// The parameter query of `number` as the register receives it.
inline Sent ParameterQuery(int number) {
  return {'\\', std::to_string(number) + std::string(1, '\0')};
}
inline const Sent kExStatusQuery = ParameterQuery(306);

}  // namespace kalvimo::test
