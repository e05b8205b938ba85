#pragma once
// Runs a test body on a thread of its own and ends the program when it has
// not finished in time, so that a hang fails at once instead of stalling the
// run. What the body throws is thrown again here.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace fiscal::test {

inline void RunWithDeadline(const std::function<void()>& body, std::chrono::seconds deadline) {
  std::packaged_task<void()> job(body);
  auto done = job.get_future();
  std::thread t(std::move(job));
  if (done.wait_for(deadline) != std::future_status::ready) {
    std::fprintf(stderr, "test did not finish in time\n");
    std::_Exit(3);
  }
  t.join();
  done.get();
}

}  // namespace fiscal::test
