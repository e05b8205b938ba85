// Any answers of the register to the ORNIK 2.x driver object's queries: the
// status (0x3F), the mode (0x45), the device type (0xA5) and the table fields
// (0x46), as they come in identification, status, modes, values, captions,
// raw fields and the access-password field. The object may only succeed or
// fail with a result code.
//
// Input: operation byte, model byte, purpose byte, then answers, each a
// length byte and that many bytes (the first answers the identification).
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "driver/common/driver_errors.h"
#include "driver/protocols/ornik2.h"
#include "fuzz/fake_answers.h"

namespace {

using quillon::TSlot;

constexpr TSlot kOperations[] = {
    TSlot::GetStatus,        TSlot::GetCurrentMode, TSlot::SetMode,     TSlot::GetSupportedMode,
    TSlot::GetDeviceMetrics, TSlot::GetValue,       TSlot::SetValue,    TSlot::GetCaption,
    TSlot::SetCaption,       TSlot::GetSettings,    TSlot::SetSettings, TSlot::GetPassword,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static quillon::TProperty bag;
  quillon::test::TFakeServerLink fake;
  quillon::fuzz::ScriptAnswers(fake, data, size, 3);
  quillon::TInternalOrnik_2_x device(bag, &fake.Link());
  device.UseAccessPassword = (data[1] & 0x80) != 0;
  device.Model = data[1] & 0x1F;
  bag.Mode = data[2] % 7;
  bag.Password = "12";
  bag.ValuePurpose = data[2] % 196;
  bag.CaptionPurpose = data[2] % 201;
  bag.Value = data[2] & 1;
  bag.Caption = "12";
  bag.Table = 1 + data[2] % 13;
  bag.FieldType = data[2] % 3;
  bag.UMode = 0xFFFF;
  quillon::TInternal& host = device;
  quillon::fuzz::OnlyResultCodes(device,
                                 [&] { host.Run(kOperations[data[0] % std::size(kOperations)]); });
  return 0;
}
