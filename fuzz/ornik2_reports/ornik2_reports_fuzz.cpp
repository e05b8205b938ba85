// Any answers of the register to the ORNIK 2.x driver object's receipt,
// report and service queries: payments (remainder and change), the range,
// the sums, the registers 0..25, unit versions, the EKLZ status, and the
// mode polls of the reports and the general reset. The object may only
// succeed or fail with a result code, and never reads past an answer.
//
// Input: operation byte, parameter byte (register number, report type),
// then answers, each a length byte and that many bytes.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "driver/common/driver_errors.h"
#include "driver/protocols/ornik2.h"
#include "fuzz/fake_answers.h"

namespace {

using quillon::TSlot;

constexpr TSlot kOperations[] = {
    TSlot::Payment,     TSlot::StornoPayment,  TSlot::GetRange,      TSlot::GetSumm,
    TSlot::GetRegister, TSlot::GetUnitVersion, TSlot::EKLZGetStatus, TSlot::GetLastSummary,
    TSlot::Report,      TSlot::ResetSummary,   TSlot::Registration,  TSlot::CloseCheck,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static quillon::TProperty bag;
  quillon::test::TFakeServerLink fake;
  quillon::fuzz::ScriptAnswers(fake, data, size, 2);
  quillon::TInternalOrnik_2_x device(bag, &fake.Link());
  device.UseAccessPassword = false;
  device.IdentifyAgain = false;
  device.Model = (data[1] & 0x80) ? 14 : 3;
  device.PointPosition = data[1] & 0x03;
  device.WaitForModeLimit = std::chrono::milliseconds(100);
  bag.RegisterNumber = data[1] % 26;
  bag.ReportType = data[1] % 34;
  bag.CheckType = 1;
  bag.TypeClose = 0;
  bag.Summ = 1;
  bag.Price = 1;
  bag.Quantity = 1;
  bag.Department = 1;
  bag.Name.assign((data[1] & 0x40) != 0 ? 1 : 0, 'A');
  bag.Day = bag.EndDay = 1;
  bag.Month = bag.EndMonth = 1;
  bag.Year = bag.EndYear = 2024;
  bag.Session = bag.EndSession = 1;
  bag.UnitType = 1;
  quillon::TInternal& host = device;
  quillon::fuzz::OnlyResultCodes(device,
                                 [&] { host.Run(kOperations[data[0] % std::size(kOperations)]); });
  return 0;
}
