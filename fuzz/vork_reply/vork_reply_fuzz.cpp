// Whatever the register sends in reply to a request: the receiver must end in
// a reply or an EVorkError, never crash, hang or read out of bounds.
//
// Input: byte 0 chooses the command letter and the expected reply length, the
// rest is the line's answer. A printer error dialogue is answered by retrying
// once, then cancelling.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/serial/fake_serial_port.h"

namespace {

class FuzzFPrt : public vorkfprt::TVorkelFPrt {
 public:
  using TVorkelFPrt::RunCommand;
};

constexpr char kLetters[] = {'E', 'C', 'O', '6', '^', 'J', '\\', 'K'};
constexpr int kCounts[] = {0, 1, 2, 8, 45, 101, -1, 16};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const char letter = kLetters[data[0] & 7];
  const int count = kCounts[(data[0] >> 3) & 7];
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

  FuzzFPrt fprt;
  fiscal::FakeSerialPort* port = nullptr;
  fprt.SetPortFactory([&](int) {
    auto p = std::make_unique<fiscal::FakeSerialPort>();
    port = p.get();
    return p;
  });
  fprt.OpenPort();
  port->SetResponder([line](fiscal::FakeSerialPort& p, const std::string& chunk) {
    if (chunk == "\x03") p.PushInput(line);
  });
  int dialogues = 0;
  fprt.OnPrinterError = [&](vorkfprt::TVorkelFPrt& f) {
    if (++dialogues == 1) f.SetRetryOperation(true);
  };
  fprt.OnDisplayError = fprt.OnPrinterError;
  std::vector<std::uint8_t> reply(count > 0 ? count : 0);
  try {
    fprt.RunCommand(
        [&] { fprt.TransferIn(letter, vorkfprt::mctInternal, reply.data(), count); });
  } catch (const vorkfprt::EVorkError&) {
  }
  return 0;
}
