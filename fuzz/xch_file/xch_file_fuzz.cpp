// The settings-file reader and its checks on arbitrary bytes: it never
// crashes and refuses only with its own error; what it accepts has whole
// pictures of decimal triplets, and what it accepts writes out to a file that
// reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wizards/common/wizard_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon::wizards;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TXchContents contents;
  try {
    contents = ReadXchFile(bytes);
  } catch (const EXchFileError&) {
    return 0;
  }
  bool open = false;
  for (const std::string& line : contents.pictureLines) {
    if (line.empty() ? !open : line.size() % 3 != 0) std::abort();
    open = !line.empty();
  }
  if (open) std::abort();
  const std::string once = WriteXchFile(contents);
  if (WriteXchFile(ReadXchFile(once)) != once) std::abort();
  return 0;
}
