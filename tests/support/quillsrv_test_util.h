#pragma once
// Small helpers of the equipment server's tests: one ORNIK command with its
// answer, a bounded wait for a condition, and the code of a link failure.

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "driver/common/driver_errors.h"

namespace quillsrv_test {

using Bytes = std::vector<std::uint8_t>;

// A command the ORNIK emulator is told to answer with kAnswer.
inline const Bytes kCommand{0x00, 0x00, 0x10, 0x03, 0x45};
inline const Bytes kAnswer{0x00, 0x03, 0x10, 0x41, 0x42, 0x43};

// Waits for `done` to hold, checking every few milliseconds; false when it
// still does not after `limit` (a safety net against a hanging test, not a
// measure of speed).
template <class F>
bool WaitUntil(F done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The code of the EErrorDrv that `call` raises; 0 when it raises none.
inline std::int32_t LinkErrorCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const quillon::EErrorDrv& e) {
    return e.Code();
  }
  return 0;
}

}  // namespace quillsrv_test
