// Whatever the register says, the Shtrih exchange thread must end the
// exchange (0 or a failure) within its bounded tries, never read or store
// past its buffers and never hand on more than a frame can carry. The
// requests run on this thread (no thread of the object's own), against a
// fake port.
//
// Input: the register's replies (see fuzz/scripted_port.h).

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "driver/common/driver_errors.h"
#include "driver/common/tech_thread_shtrih.h"
#include "fuzz/scripted_port.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto thread = TCustomTechThread::CreateUnstarted<TTechThreadShtrih>(
      nullptr, fuzz::ScriptedPortOptions(data, size));
  if (!thread->ServeOnCaller(fiscal::WM_TECH_OPENPORT) || thread->ResultCode != kResultOk)
    std::abort();

  const std::uint8_t command[] = {0x11, 0x1E, 0x00, 0x00, 0x00};
  std::copy(std::begin(command), std::end(command), thread->Command.begin());
  thread->CommandLength = static_cast<std::int32_t>(sizeof command);
  thread->ServeOnCaller(fiscal::WM_TECH_EXCHANGE);  // a hang is libFuzzer's time-out
  if (thread->ResultCode != kResultOk && thread->ResultCode != kResultNoLink) std::abort();
  if (thread->AnswerLength < 0 || static_cast<std::size_t>(thread->AnswerLength) > kShtrihMaxData)
    std::abort();
  thread->ServeOnCaller(fiscal::WM_TECH_CLOSEPORT);
  return 0;
}
