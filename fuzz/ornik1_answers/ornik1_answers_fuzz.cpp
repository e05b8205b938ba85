// Any answers of the register to the ORNIK 1.x driver object's readers: the
// status (0x3F), the sum (0x4D), the state (0x45), the device type (0xA5)
// and the table cells (0x46) of values, captions, raw cells and PLU records.
// The object may only succeed or fail with a result code, and it reads no
// byte past the answer: the same answers over a reply buffer filled with
// other bytes beforehand give the same outcome.
//
// Input: operation byte, model byte, purpose byte, then answers, each a
// length byte and that many bytes (the first answers the identification).
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "driver/common/driver_errors.h"
#include "driver/protocols/ornik1.h"
#include "fuzz/fake_answers.h"

namespace {

using quillon::TSlot;

constexpr TSlot kOperations[] = {
    TSlot::GetStatus, TSlot::GetSumm,     TSlot::GetLastError, TSlot::GetDeviceMetrics,
    TSlot::GetValue,  TSlot::GetCaption,  TSlot::GetSettings,  TSlot::SetSettings,
    TSlot::GetRecord, TSlot::BeginReport, TSlot::SetValue,     TSlot::Annulate,
};

// Everything the readers put in the bag and the object, as one text.
std::string Outcome(const quillon::TInternalOrnik_1_x& d, const quillon::TProperty& p,
                    std::int32_t code) {
  std::string s = std::to_string(code) + "|" + std::to_string(d.Model) + d.ROMVersion + "|" +
                  std::to_string(d.LastMode) + std::to_string(d.LastCheckState) +
                  std::to_string(d.LastReceiptSum) + std::to_string(d.LastSession) + "|" +
                  p.SerialNumber + "|" + std::to_string(p.Summ) + std::to_string(p.ECRError) + "|" +
                  p.UDescription + std::to_string(p.UBuild) + "|" + std::to_string(p.Value) + "|" +
                  p.Caption + "|" + std::to_string(p.Price) + std::to_string(p.Department);
  for (std::size_t i = 0; i < d.PLUCache->Count(); ++i) s += "+";
  return s;
}

std::string RunOnce(const std::uint8_t* data, std::size_t size, std::uint8_t fill,
                    quillon::TProperty& bag) {
  quillon::test::TFakeServerLink fake;
  quillon::fuzz::ScriptAnswers(fake, data, size, 3);
  quillon::TInternalOrnik_1_x device(bag, &fake.Link());
  device.ReplyBuffer.fill(fill);
  device.Model = data[1] % 14;
  device.LastMode = 1;
  device.LastPasswordEntered = true;
  bag.ValuePurpose = data[2] % 31;
  bag.CaptionPurpose = data[2] % 36;
  bag.Value = data[2] & 1;
  bag.Caption = "12";
  bag.Table = 1 + data[2] % 8;
  bag.FieldType = data[2] % 3;
  bag.ReportType = 16;
  bag.FirstRecord = 1;
  bag.LastRecord = 2 + data[2] % 3;
  bag.CacheReport = true;
  bag.Price = 1;
  bag.Quantity = 1;
  bag.Name.clear();
  quillon::TInternal& host = device;
  const std::int32_t code = quillon::fuzz::OnlyResultCodes(
      device, [&] { host.Run(kOperations[data[0] % std::size(kOperations)]); });
  return Outcome(device, bag, code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static quillon::TProperty zeros, ones;
  if (RunOnce(data, size, 0x00, zeros) != RunOnce(data, size, 0x99, ones)) std::abort();
  return 0;
}
