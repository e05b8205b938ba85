// Any answers of the register to the ORNIK 2.x driver object's record and
// picture reading: the control tape (0x44, 0x6A, 0x68, whole and raw), PLU
// items and orders (0x46), route tariffs (0x7A), program memory (0x83,
// 0x9C, 0x84), pictures (0x9F, 0x86, 0x8C, 0x90) and the close of a picture
// load (0x9E) after a failed line. The object may only succeed or fail with
// a result code, and every record it hands out must come from the reply.
//
// Input: operation byte, model byte, parameter byte, then answers, each a
// length byte and that many bytes.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "driver/common/driver_errors.h"
#include "driver/protocols/ornik2.h"
#include "fuzz/fake_answers.h"

namespace {

using quillon::TSlot;

void Run(quillon::TInternal& host, quillon::TProperty& bag, std::uint8_t op, std::uint8_t param) {
  switch (op % 8) {
    case 0:
    case 1: {  // a report of any kind, read to its end
      bag.ReportType = 12 + param % 10;
      host.BeginReport();
      for (int i = 0; i < 2000; ++i) {
        try {
          host.GetRecord();
        } catch (const quillon::EErrorDrv&) {
          break;
        }
      }
      host.EndReport();
      break;
    }
    case 2:  // one record directly
      bag.ReportType = 16 + param % 3;
      host.GetRecord();
      break;
    case 3:
      host.GetStatusPictureArray();
      break;
    case 4:
      host.GetStatusPicture();
      break;
    case 5:
      host.DeleteLastPicture();
      break;
    case 6:
      bag.Alignment = param % 3;
      host.PrintPicture();
      break;
    default: {  // a picture load whose lines may fail
      bag.RecordType = 3;
      host.BeginAdd();
      bag.StreamFormat = 0;
      bag.OutboundStream = "255000";
      for (int i = 0; i < 1 + param % 4; ++i) host.SetRecord();
      host.EndAdd();
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static quillon::TProperty bag;
  quillon::test::TFakeServerLink fake;
  quillon::fuzz::ScriptAnswers(fake, data, size, 3);
  quillon::TInternalOrnik_2_x device(bag, &fake.Link());
  device.UseAccessPassword = false;
  device.IdentifyAgain = false;
  device.Model = data[1] & 0x1F;
  device.PointPosition = data[1] >> 6;
  device.PixelLineLength = 400;
  bag = quillon::TProperty();
  bag.CheckNumber = data[2];
  bag.FirstRecord = 1;
  bag.LastRecord = 2 + data[2] % 5;
  bag.UnitType = data[2] % 100;
  bag.PictureNumber = 1 + data[2];
  bag.StreamFormat = data[2] % 7;
  quillon::TInternal& host = device;
  quillon::fuzz::OnlyResultCodes(device, [&] { Run(host, bag, data[0], data[2]); });
  try {
    host.ClearOutput();
  } catch (...) {
    std::abort();
  }
  return 0;
}
