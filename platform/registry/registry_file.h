#pragma once
// The registry store's file format: parsing and writing one hive. Used by
// Registry; separate so that the parser can be exercised on its own.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace fiscal::registry_file {

struct Value {
  std::string name;  // UTF-8, as created; "" is the default value
  RegDataType type = RegDataType::rdString;
  std::string text;                 // rdString, UTF-8
  std::uint32_t number = 0;         // rdInteger
  std::vector<std::uint8_t> bytes;  // rdBinary
};

struct Key {
  std::string path;                     // UTF-8, as created, no leading '\'
  std::map<std::string, Value> values;  // by folded name
};

// Every key by its folded path; a key's parents are always present too, and
// a key's path is as long as its folded path (valid UTF-8). The root has the
// path "".
struct Hive {
  std::map<std::string, Key> keys;

  Key* Find(std::string_view path);
  const Key* Find(std::string_view path) const;
  // Finds or creates the key and its parents.
  Key& Ensure(std::string_view path);
};

// Case folding of keys and names: Latin and Cyrillic letters to lower case.
std::string Fold(std::string_view utf8);

// Limits as on Windows: a key name of at most 255 bytes, a path of at most
// 32767 bytes.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxPathLength = 32767;

// True when the path is within the limits and every component of the path is non-empty and free of
// control characters.
bool ValidPath(std::string_view path);

// Reads as much of `text` as is sound; lines that do not parse are skipped.
Hive Parse(std::string_view text);
std::string Serialize(const Hive& hive);

}  // namespace fiscal::registry_file
