// Whatever the register says, the Shtrih exchange thread must end the
// exchange (0 or a failure) within its bounded tries, never read or store
// past its buffers and never hand on more than a frame can carry.
//
// Input: the register's replies (see fuzz/scripted_port.h).

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "driver/common/driver_errors.h"
#include "driver/common/tech_thread_shtrih.h"
#include "fuzz/scripted_port.h"
#include "tests/driver/common/tech_thread_link.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::chrono::seconds kLimit{20};
  test::TechLink<TTechThreadShtrih> thread(
      fuzz::ScriptedPortOptions(std::make_shared<fuzz::ReplyScript>(data, size)), kLimit);
  if (!thread.Request(fiscal::WM_TECH_OPENPORT, kLimit) || thread->ResultCode != kResultOk)
    std::abort();

  const std::uint8_t command[] = {0x11, 0x1E, 0x00, 0x00, 0x00};
  std::copy(std::begin(command), std::end(command), thread->Command.begin());
  thread->CommandLength = static_cast<std::int32_t>(sizeof command);
  // A hang shows as the missing end of the request.
  if (!thread.Request(fiscal::WM_TECH_EXCHANGE, kLimit)) std::abort();
  if (thread->ResultCode != kResultOk && thread->ResultCode != kResultNoLink) std::abort();
  if (thread->AnswerLength < 0 || static_cast<std::size_t>(thread->AnswerLength) > kShtrihMaxData)
    std::abort();
  if (!thread.Request(fiscal::WM_TECH_CLOSEPORT, kLimit)) std::abort();
  return 0;
}
