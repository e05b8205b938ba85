#pragma once
// One exchange thread driven by the calling thread, as the server object
// drives it: made and waited for until ready, then requests posted with the
// caller's id and their end awaited. For tests, fuzz targets and benchmarks.

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "driver/common/tech_thread.h"
#include "platform/messages/thread_messages.h"

namespace quillon::test {

// Waits for the calling thread's next WM_TECH_DONE; false after `limit`.
inline bool WaitTechDone(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  fiscal::ThreadMessage m;
  return fiscal::GetMessageFor(m, limit, fiscal::WM_TECH_DONE, fiscal::WM_TECH_DONE);
}

template <class T>
class TechLink {
 public:
  // Throws std::runtime_error when the thread does not report ready in time.
  explicit TechLink(TCustomTechThread::Options options = {},
                    std::chrono::milliseconds limit = std::chrono::seconds(60),
                    TQelLog* log = nullptr)
      : thread_(TCustomTechThread::Create<T>(fiscal::CurrentThreadId(), log, std::move(options))) {
    if (!WaitTechDone(limit)) throw std::runtime_error("the exchange thread did not start");
  }

  T& operator*() const noexcept { return *thread_; }
  T* operator->() const noexcept { return thread_.get(); }

  // Posts `msg` and waits for its end; false when it could not be posted or
  // did not end within `limit` (a hang).
  bool Request(std::uint32_t msg, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return fiscal::PostThreadMessage(thread_->ThreadId(), msg, fiscal::CurrentThreadId()) &&
           WaitTechDone(limit);
  }

 private:
  std::unique_ptr<T> thread_;
};

}  // namespace quillon::test
