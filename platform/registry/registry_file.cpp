/*
 * Turns the text form of a hive into a map of keys and values, and back. Parse goes line by line:
 * a bracketed header picks the current key through ValidPath and Ensure, and a value line goes
 * through ReadQuoted and ParseData. Serialize writes the same syntax, with Escape as the
 * counterpart of ReadQuoted. Keys and values are indexed by their folded names with the original
 * spelling stored beside them, so lookups ignore case while the written text keeps it.
 */
#include "platform/registry/registry_file.h"

#include <cstdio>

namespace fiscal::registry_file {
namespace {

// Each mapping yields a character with as many UTF-8 bytes as before; Ensure relies on this when
// it cuts the path and the folded path at the same offsets. Example for the last range: 0x0401 +
// 0x50 = 0x0451.
char16_t FoldChar(char16_t c) noexcept {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
  if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);
  return c;
}

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Line breaks have to be escaped because Parse splits the text at '\n' before it looks at quotes.
std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reads a quoted, escaped text at `pos` (which is at the opening quote);
// advances past the closing quote. False when it is not sound.
bool ReadQuoted(std::string_view line, std::size_t& pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= line.size()) return false;
    switch (line[pos++]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return false;
    }
  }
  return false;
}

bool ParseData(std::string_view data, Value& value) {
  if (!data.empty() && data.front() == '"') {
    std::size_t pos = 0;
    if (!ReadQuoted(data, pos, value.text) || pos != data.size()) return false;
    value.type = RegDataType::rdString;
    return true;
  }
  if (data.starts_with("dword:")) {
    data.remove_prefix(6);
    // Eight hex digits fill 32 bits, so the shifts below cannot push a digit out. Fewer are
    // accepted: 1f gives 1, then 1 << 4 | 15 = 31.
    if (data.empty() || data.size() > 8) return false;
    std::uint32_t n = 0;
    for (char c : data) {
      int d = HexDigit(c);
      if (d < 0) return false;
      n = n << 4 | static_cast<std::uint32_t>(d);
    }
    value.type = RegDataType::rdInteger;
    value.number = n;
    return true;
  }
  if (data.starts_with("hex:")) {
    data.remove_prefix(4);
    value.bytes.clear();
    std::size_t pos = 0;
    while (pos < data.size()) {
      if (pos + 2 > data.size()) return false;
      int hi = HexDigit(data[pos]), lo = HexDigit(data[pos + 1]);
      if (hi < 0 || lo < 0) return false;
      value.bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
      pos += 2;
      // A comma needs another byte after it: "0a,ff" gives two bytes, "0a," is refused. Nothing at
      // all after the prefix is an empty value, which Serialize writes the same way.
      if (pos < data.size()) {
        if (data[pos] != ',' || pos + 1 == data.size()) return false;
        ++pos;
      }
    }
    value.type = RegDataType::rdBinary;
    return true;
  }
  return false;
}

}  // namespace

std::string Fold(std::string_view utf8) {
  // Plain ASCII, the common case, folds byte by byte.
  std::string out(utf8);
  bool ascii = true;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  if (ascii) return out;
  // Starts again from the input, since the loop may have folded part of out before it met a
  // non-ASCII byte.
  WideString w = Utf8ToWide(utf8);
  for (auto& c : w) c = FoldChar(c);
  return WideToUtf8(w);
}

bool ValidPath(std::string_view path) {
  if (path.empty()) return true;  // the root
  if (path.size() > kMaxPathLength) return false;
  std::size_t start = 0;
  while (true) {
    auto cut = path.find('\\', start);
    auto part =
        path.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    // An empty part comes from a leading, trailing or doubled backslash.
    if (part.empty()) return false;
    if (part.size() > kMaxKeyNameLength) return false;
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7F) return false;
    if (cut == std::string_view::npos) return true;
    start = cut + 1;
  }
}

Key* Hive::Find(std::string_view path) {
  auto it = keys.find(Fold(path));
  return it == keys.end() ? nullptr : &it->second;
}

const Key* Hive::Find(std::string_view path) const {
  auto it = keys.find(Fold(path));
  return it == keys.end() ? nullptr : &it->second;
}

Key& Hive::Ensure(std::string_view path) {
  const std::string folded = Fold(path);
  // An existing key keeps the spelling it was created with, even when this path differs in case.
  if (auto found = keys.find(folded); found != keys.end()) return found->second;
  // Malformed UTF-8 folds to another length: keep the spelling it reads as,
  // so that every key's path and folded path have the same length.
  if (folded.size() != path.size()) return Ensure(WideToUtf8(Utf8ToWide(path)));
  // Walk up to the nearest existing ancestor, then create downwards. Folding
  // keeps every '\\' in its place: a parent's folded path is a prefix.
  std::vector<std::size_t> ends{folded.size()};
  // For "A\B\C" with only the root present, ends becomes 5, 3, 1 and the walk stops at offset 0.
  // Searching from end - 1 steps past the separator found in the round before.
  for (std::size_t end = folded.size(); end > 0;) {
    const auto cut = folded.rfind('\\', end - 1);
    end = cut == std::string::npos ? 0 : cut;
    if (keys.count(folded.substr(0, end))) break;
    ends.push_back(end);
  }
  Key* key = nullptr;
  // Shortest prefix first, so a parent is created before its child. The full path comes last and
  // is always in ends, so key ends up pointing at the requested key and is not null.
  for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
    key = &keys[folded.substr(0, *it)];
    key->path = std::string(path.substr(0, *it));
  }
  return *key;
}

Hive Parse(std::string_view text) {
  Hive hive;
  hive.Ensure("");
  Key* current = nullptr;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      auto close = line.rfind(']');
      // Clearing the current key first means that values under a bad header are skipped instead of
      // landing in the key before it.
      current = nullptr;
      if (close == std::string_view::npos || close + 1 != line.size()) continue;
      std::string_view path = line.substr(1, close - 1);
      if (!ValidPath(path)) continue;
      // The pointer stays valid while later headers add keys, because std::map does not move its
      // elements.
      current = &hive.Ensure(path);
      continue;
    }
    if (current == nullptr) continue;

    Value value;
    std::size_t pos = 0;
    if (line.front() == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, value.name)) {
      continue;
    }
    if (pos >= line.size() || line[pos] != '=') continue;
    if (!ParseData(line.substr(pos + 1), value)) continue;
    // A later line whose name folds the same replaces the earlier value. std::move is only a cast
    // here, so Fold reads the name before the assignment moves it away.
    current->values[Fold(value.name)] = std::move(value);
  }
  return hive;
}

std::string Serialize(const Hive& hive) {
  std::string out = "; fiscal-drivers registry store, UTF-8\n";
  for (const auto& [folded, key] : hive.keys) {
    out += '\n';
    out += '[';
    out += key.path;
    out += "]\n";
    for (const auto& [vfolded, value] : key.values) {
      if (value.name.empty()) {
        out += '@';
      } else {
        out += '"';
        out += Escape(value.name);
        out += '"';
      }
      out += '=';
      switch (value.type) {
        case RegDataType::rdInteger: {
          char buf[16];
          std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(value.number));
          out += buf;
          break;
        }
        case RegDataType::rdBinary: {
          out += "hex:";
          static constexpr char kHex[] = "0123456789abcdef";
          for (std::size_t i = 0; i < value.bytes.size(); ++i) {
            // Writing the comma before each byte but the first leaves none at the end, where
            // ParseData would refuse it.
            if (i) out += ',';
            out += kHex[value.bytes[i] >> 4];
            out += kHex[value.bytes[i] & 15];
          }
          break;
        }
        default:
          out += '"';
          out += Escape(value.text);
          out += '"';
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace fiscal::registry_file
