// The Shtrih driver object's reply readers on any bytes: byte 0 picks an
// operation, byte 1 the driver mode, byte 2 whether the answers echo the
// command byte; every exchange is answered with the rest. An operation may
// only end with a result code: no read past the reply, no other exception,
// no endless wait (the pauses run on a clock of the target's own and the
// paper prompt is always closed).
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "driver/protocols/shtrih.h"
#include "platform/ui/ui_services.h"
#include "tests/support/fake_server_object.h"

namespace {

using quillon::TSlot;

struct Clock final : quillon::TShtrihClock {
  std::int64_t now = 0;
  std::int64_t NowMs() override { return now; }
  void Sleep(std::int32_t ms) override { now += ms; }
};

class ClosingUi : public fiscal::ScriptedUiServices {
 public:
  bool ShowWaitModal(const fiscal::WaitOptions&) override { return false; }
  int MessageBox(const fiscal::WideString&, const fiscal::WideString&, std::uint32_t) override {
    return fiscal::mb::IDOK;
  }
};

// clang-format off
constexpr TSlot kOperations[] = {
    TSlot::GetStatus,     TSlot::GetDeviceMetrics, TSlot::GetUnitVersion, TSlot::GetCurrentMode,
    TSlot::SetMode,       TSlot::ResetMode,        TSlot::SetDate,        TSlot::Registration,
    TSlot::Payment,       TSlot::CloseCheck,       TSlot::CashIncome,     TSlot::PrintHeader,
    TSlot::PrintFooter,   TSlot::Report,           TSlot::GetRange,       TSlot::GetSumm,
    TSlot::GetLastSummary, TSlot::GetValue,        TSlot::SetValue,       TSlot::GetCaption,
    TSlot::SetCaption,    TSlot::GetSettings,      TSlot::SetSettings,    TSlot::Beep,
};
// clang-format on

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static ClosingUi ui;
  static fiscal::ScopedUiServices scope(ui);
  quillon::test::TFakeServerLink fake;
  quillon::TProperty bag;
  bag.Mode = data[1] % 6;
  bag.ValuePurpose = data[1] % 2 == 0 ? 34 : 10;
  bag.CaptionPurpose = data[1] % 3 == 0 ? 6 : 89;
  bag.FieldType = data[1] % 3;
  bag.Summ = 1;
  bag.ReportType = 1 + data[1] % 7;
  quillon::TInternalShtrih device(bag, &fake.Link());
  Clock clock;
  device.SetClock(&clock);
  device.AccessPassword = 30;
  device.DriverMode = static_cast<std::uint8_t>(data[1] % 6);
  device.ModePassword = "30";
  device.PrintWaitLimitMs = 2000;
  const bool echo = (data[2] & 1) != 0;
  const quillon::test::Bytes reply(data + 3, data + size);
  fake.Object().SetModel([&](const quillon::test::TFakeCall& call) {
    quillon::test::Bytes r = reply;
    if (echo && !r.empty() && !call.Payload.empty()) r[0] = call.Payload[0];
    return quillon::test::TFakeAnswer::Of(r);
  });
  try {
    device.Run(kOperations[data[0] % std::size(kOperations)]);
  } catch (const quillon::EErrorDrv&) {
  } catch (...) {
    std::abort();
  }
  return 0;
}
