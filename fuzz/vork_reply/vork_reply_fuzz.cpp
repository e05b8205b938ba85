// Whatever the register sends in reply to a request: the receiver, and the
// operations that decode the reply's data, must end in a result or an
// EVorkError, never crash, hang, overflow or read out of bounds.
//
// Input: byte 0 chooses what runs, the rest is the line's answer to every
// request. Below 0x40, bits 0-2 choose the command letter and bits 3-5 the
// expected reply length of one raw transfer. From 0x40 on, the low bits choose
// an operation on a register of a given generation (see kOperations), which
// decodes the reply's fields: last-document records, counters, report
// replies, fiscal memory reports and parameter values. A printer error
// dialogue is answered by retrying once, then cancelling.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/serial/fake_serial_port.h"

namespace {

using vorkfprt::TVorkelFPrt;

class FuzzFPrt : public TVorkelFPrt {
 public:
  using TVorkelFPrt::RunCommand;
  void Identify(vorkfprt::TVorkEcrModel model, int generation, int subVersion) {
    ecrModel_ = model;
    generation_ = generation;
    ecrVersion_ = 0x100;
    ecrSubVersion_ = subVersion;
  }
};

constexpr char kLetters[] = {'E', 'C', 'O', '6', '^', 'J', '\\', 'K'};
constexpr int kCounts[] = {0, 1, 2, 8, 45, 101, -1, 16};

struct Operation {
  vorkfprt::TVorkEcrModel Model;
  int Generation;
  int SubVersion;
  void (*Run)(TVorkelFPrt&);
};

using namespace vorkfprt;
constexpr Operation kOperations[] = {
    {memTaK, 8, 0, [](TVorkelFPrt& f) { f.QueryLastDocInfo(); }},
    {memTaF, 2, 0, [](TVorkelFPrt& f) { f.QueryLastDocInfo(); }},
    {memTaFMD, 3, 0x300, [](TVorkelFPrt& f) { f.QueryLastDocInfo(); }},
    {memTaF, 2, 0, [](TVorkelFPrt& f) { f.QueryCounter(0, false); }},
    {memTbF, 6, 0, [](TVorkelFPrt& f) { f.QueryCounter(0, false); }},
    {memTcK, 7, 0, [](TVorkelFPrt& f) { f.QueryCounter(0, false); }},
    {memTaF, 6, 0, [](TVorkelFPrt& f) { f.ZReport(0); }},
    {memTaF, 3, 0, [](TVorkelFPrt& f) { f.XReport(0); }},
    {memTcK, 7, 0x300, [](TVorkelFPrt& f) { f.ZReport(0); }},
    {memTaF, 3, 0, [](TVorkelFPrt& f) { f.FiscalReportAll(u"1"); }},
    {memTaK, 8, 0, [](TVorkelFPrt& f) { f.FiscalReportAll(u"1"); }},
    {memTaF, 3, 0, [](TVorkelFPrt& f) { f.QueryPrinterTimeout(); }},
    {memTaF, 3, 0, [](TVorkelFPrt& f) { f.QueryAutocut(); }},
    {memTaF, 3, 0, [](TVorkelFPrt& f) { f.QueryOperNumber(); }},
    {memTaF, 3, 0, [](TVorkelFPrt& f) { f.QueryResourceInfo(false); }},
    {memTaF, 3, 0, [](TVorkelFPrt& f) { f.QueryTax(0); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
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
  fprt.OnPrinterError = [&](TVorkelFPrt& f) {
    if (++dialogues == 1) f.SetRetryOperation(true);
  };
  fprt.OnDisplayError = fprt.OnPrinterError;

  try {
    if (data[0] < 0x40) {
      const char letter = kLetters[data[0] & 7];
      const int count = kCounts[(data[0] >> 3) & 7];
      std::vector<std::uint8_t> reply(count > 0 ? count : 0);
      fprt.RunCommand([&] { fprt.TransferIn(letter, mctInternal, reply.data(), count); });
    } else {
      const Operation& op = kOperations[data[0] % std::size(kOperations)];
      fprt.Identify(op.Model, op.Generation, op.SubVersion);
      op.Run(fprt);
    }
  } catch (const EVorkError&) {
  }
  return 0;
}
