#pragma once
// The register side of the protocol-class fuzz targets: answers cut from the
// fuzzer's input for a fake server link, and the one rule every target
// checks, that an operation only succeeds or fails with a result code.

#include <cstdint>
#include <cstdlib>

#include "driver/common/driver_errors.h"
#include "driver/protocols/internal.h"
#include "tests/support/fake_server_object.h"

namespace quillon::fuzz {

// The input from `at` on as the link's answers, in order: each a length byte
// and that many bytes (a short last answer takes what is left).
inline void ScriptAnswers(test::TFakeServerLink& fake, const std::uint8_t* data, std::size_t size,
                          std::size_t at) {
  while (at < size) {
    const std::size_t n = data[at++];
    const std::size_t take = n < size - at ? n : size - at;
    fake.Object().Script(test::TFakeAnswer::Of({data + at, data + at + take}));
    at += take;
  }
}

// Runs `operation` on `device`; gives the result code it failed with (0 when
// it succeeded). Any other exception, or a reply length outside the reply
// buffer afterwards, aborts.
template <class Operation>
std::int32_t OnlyResultCodes(const TInternal& device, Operation&& operation) {
  std::int32_t code = 0;
  try {
    operation();
  } catch (const EErrorDrv& e) {
    code = e.Code();
  } catch (...) {
    std::abort();
  }
  if (device.ReplyLength < 0 ||
      static_cast<std::size_t>(device.ReplyLength) > device.ReplyBuffer.size())
    std::abort();
  return code;
}

}  // namespace quillon::fuzz
