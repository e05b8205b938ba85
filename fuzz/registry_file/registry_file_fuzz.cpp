// The registry store's file parser on arbitrary bytes: it never crashes, every
// key's path is as long as its folded path (the store cuts paths by it), and
// what it reads writes out to a text that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry/registry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fiscal::registry_file;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Hive hive = Parse(text);
  for (const auto& [folded, key] : hive.keys)
    if (folded.size() != key.path.size() || Fold(key.path) != folded) std::abort();
  const std::string once = Serialize(hive);
  if (Serialize(Parse(once)) != once) std::abort();
  return 0;
}
