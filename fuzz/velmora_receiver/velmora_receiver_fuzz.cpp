// Whatever the register says, the Vorkel exchange thread must end the
// exchange (0 or a failure), never read or store past its buffers and never
// hand on more than its answer buffer holds.
//
// Input: byte 0 chooses the kind of exchange (bits 0-1: register command,
// text stream with answer, text stream, a kind that does not exist) and for
// a register command the letter (bit 2: the speed change 'C', else 'E').
// Then the register's replies (see fuzz/scripted_port.h).

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "driver/common/driver_errors.h"
#include "driver/common/tech_thread_velmora.h"
#include "fuzz/scripted_port.h"
#include "tests/driver/common/tech_thread_link.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  constexpr std::chrono::seconds kLimit{20};
  test::TechLink<TTechThreadVelmora> thread(
      fuzz::ScriptedPortOptions(std::make_shared<fuzz::ReplyScript>(data + 1, size - 1)), kLimit);
  if (!thread.Request(fiscal::WM_TECH_OPENPORT, kLimit) || thread->ResultCode != kResultOk)
    std::abort();

  constexpr std::int32_t kKinds[] = {kVelmoraCommand, kVelmoraStreamWithAnswer, kVelmoraStream, 3};
  const std::int32_t kind = kKinds[data[0] & 3];
  const std::string command = kind != kVelmoraCommand ? std::string("AB\r\n")
                              : (data[0] & 4) != 0    ? std::string("C5829\0" "3", 7)
                                                      : std::string("E5829\0", 6);
  std::copy(command.begin(), command.end(), thread->Command.begin());
  thread->CommandLength = static_cast<std::int32_t>(command.size());
  thread->IntProtocol = kind;
  // A hang shows as the missing end of the request.
  if (!thread.Request(fiscal::WM_TECH_EXCHANGE, kLimit)) std::abort();
  if (thread->ResultCode != kResultOk && thread->ResultCode != kResultNoLink) std::abort();
  if (thread->AnswerLength < 0 || static_cast<std::size_t>(thread->AnswerLength) > kTechBufferSize)
    std::abort();
  if (!thread.Request(fiscal::WM_TECH_CLOSEPORT, kLimit)) std::abort();
  return 0;
}
