// Any answers of a Vorkel register to the status, metrics, sum, report and
// clock commands: the protocol class ends each operation with a result code
// (an EErrorDrv), never with another failure.
//
// Input: one byte choosing the operation (and the report type), then the
// answers, separated by 0xFF bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver/protocols/velmora.h"
#include "tests/support/fake_server_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  if (size == 0) return 0;
  std::vector<std::vector<std::uint8_t>> answers(1);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF)
      answers.emplace_back();
    else
      answers.back().push_back(data[i]);
  }
  test::TFakeServerLink fake;
  std::size_t next = 0;
  fake.Object().SetModel([&](const test::TFakeCall&) {
    return test::TFakeAnswer::Of(next < answers.size() ? answers[next++]
                                                       : std::vector<std::uint8_t>{});
  });
  TProperty bag;
  bag.Password = AnsiString(1, '1');
  TInternalVelmora driver(bag, &fake.Link());
  driver.UseAccessPassword = (data[0] & 0x80) != 0;
  TInternal& host = driver;
  try {
    switch (data[0] & 0x0F) {
      case 0:
        host.GetStatus();
        break;
      case 1:
        host.GetDeviceMetrics();
        break;
      case 2:
        host.GetSumm();
        break;
      case 3:
        host.SetDate();
        break;
      case 4:
        host.SetTime();
        break;
      default:
        bag.ReportType = (data[0] & 0x0F) - 4;  // 1..11, some of them not reports
        bag.Mode = 5;
        host.SetMode();
        host.Report();
        break;
    }
  } catch (const EErrorDrv&) {
  }
  return 0;
}
