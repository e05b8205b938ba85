// The .slp layout reader on arbitrary bytes: it reads a layout or raises one
// of the layout errors, never crashes or allocates from a count it read; a
// layout it reads writes out to bytes that read back and write out the same,
// and it measures and prints a small receipt on two kinds of register.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "component/vorkdocs/vork_layout.h"
#include "tests/component/vorkdocs/recording_register.h"

namespace {

using namespace vorkdocs;

std::string Write(const TVorkLayout& layout) {
  std::ostringstream out;
  layout.WriteToStream(out);
  return out.str();
}

void PrintOn(TVorkLayout& layout, int generation) {
  TVorkSaleReceipt receipt;
  for (int i = 0; i < 2; ++i) {
    TVorkReceiptItem& item = receipt.Items().Add();
    item.Name = fiscal::WideString(1, u'x');  // (g++ 12 warns wrongly on = u"x")
    item.Price = fiscal::Currency::FromRaw(10000);
    item.Quantity = -1;
    item.Void = i == 1;
    item.Adjustments().AddPercentage().Percent = -100;
  }
  receipt.Adjustments().AddAmount().Amount = fiscal::Currency::FromRaw(-100);
  testing::RecordingRegister reg;
  reg.generation = generation;
  reg.capHeaderPrePrinting = true;
  try {
    layout.Print(reg, receipt, layout.Column, layout.Row);
  } catch (const EVorkTmplInvalidDocument&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TVorkLayout layout;
  try {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    layout.ReadFromStream(in, 0);
  } catch (const EVorkTmplError&) {
    return 0;
  }
  const std::string once = Write(layout);
  TVorkLayout back;
  std::istringstream again(once);
  back.ReadFromStream(again, 0);  // raises (and so fails) if the writer broke the format
  if (Write(back) != once) std::abort();
  PrintOn(layout, 7);
  PrintOn(layout, 2);
  return 0;
}
