// Whatever the register says, the Vorkel exchange thread must end the
// exchange (0 or a failure), never read or store past its buffers and never
// hand on more than its answer buffer holds. The requests run on this thread
// (no thread of the object's own), against a fake port.
//
// Input: byte 0 chooses the kind of exchange (bits 0-1: register command,
// text stream with answer, text stream, a kind that does not exist) and for
// a register command the letter (bit 2: the speed change 'C', else 'E').
// Then the register's replies (see fuzz/scripted_port.h).

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "driver/common/driver_errors.h"
#include "driver/common/tech_thread_velmora.h"
#include "fuzz/scripted_port.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto thread = TCustomTechThread::CreateUnstarted<TTechThreadVelmora>(
      nullptr, fuzz::ScriptedPortOptions(data + 1, size - 1));
  if (!thread->ServeOnCaller(fiscal::WM_TECH_OPENPORT) || thread->ResultCode != kResultOk)
    std::abort();

  constexpr std::int32_t kKinds[] = {kVelmoraCommand, kVelmoraStreamWithAnswer, kVelmoraStream, 3};
  const std::int32_t kind = kKinds[data[0] & 3];
  // clang-format off
  const std::string command = kind != kVelmoraCommand ? std::string("AB\r\n")
                              : (data[0] & 4) != 0    ? std::string("C5829\0" "3", 7)
                                                      : std::string("E5829\0", 6);
  // clang-format on
  std::copy(command.begin(), command.end(), thread->Command.begin());
  thread->CommandLength = static_cast<std::int32_t>(command.size());
  thread->IntProtocol = kind;
  thread->ServeOnCaller(fiscal::WM_TECH_EXCHANGE);  // a hang is libFuzzer's time-out
  if (thread->ResultCode != kResultOk && thread->ResultCode != kResultNoLink) std::abort();
  if (thread->AnswerLength < 0 || static_cast<std::size_t>(thread->AnswerLength) > kTechBufferSize)
    std::abort();
  thread->ServeOnCaller(fiscal::WM_TECH_CLOSEPORT);
  return 0;
}
