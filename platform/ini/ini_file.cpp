/*
 * Parses INI text into an ordered list of sections with their entries, looks values up, edits them
 * and writes the list back as text. Values are stored exactly as they stand after the '=', and
 * quotes and outer blanks go only when Get reads them. Comments, blank lines and malformed lines
 * are not stored as entries, so Serialize does not write them. Names match without regard to ASCII
 * case, and look-ups take the first match.
 */
#include "platform/ini/ini_file.h"

#include <algorithm>

namespace fiscal::ini {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Maps ASCII letters only, whatever the locale; other bytes must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IniDocument::SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Removes one pair of quotes after trimming, so blanks inside the quotes survive. A lone quote is
// too short to be a pair and stays.
std::string IniDocument::Unquote(std::string_view raw) {
  std::string_view v = Trim(raw);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  // Left in place, the UTF-8 byte order mark would hide the '[' of a header on the first line.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  int lineNo = 0;
  while (!bytes.empty()) {
    std::size_t end = bytes.find_first_of("\r\n");
    std::string_view line = bytes.substr(0, end);
    if (end == std::string_view::npos) {
      bytes = {};
    } else {
      std::size_t next = end + 1;
      // CR LF counts as one line end, which keeps lineNo right; a lone CR or LF ends a line too.
      if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
      bytes.remove_prefix(next);
    }
    ++lineNo;
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';') continue;
    if (text.front() == '[') {
      // A lone "[" fails here too, so the text below has at least two characters and size() - 2
      // cannot wrap.
      if (text.back() != ']') {
        doc.malformed_.push_back(lineNo);
        continue;
      }
      doc.sections_.push_back({std::string(Trim(text.substr(1, text.size() - 2))), lineNo, {}});
      continue;
    }
    // Searched in the untrimmed line so that the raw value keeps its blanks. The first '=' splits:
    // "a=b=c" has key "a" and value "b=c".
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || doc.sections_.empty()) {
      doc.malformed_.push_back(lineNo);
      continue;
    }
    doc.sections_.back().entries.push_back(
        {std::string(Trim(line.substr(0, eq))), std::string(line.substr(eq + 1)), lineNo});
  }
  return doc;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  for (const Section& s : sections_) {
    if (SameName(s.name, name)) return &s;
  }
  return nullptr;
}

IniDocument::Section* IniDocument::FindMutable(std::string_view name) {
  return const_cast<Section*>(FindSection(name));
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section)) {
    for (const Entry& e : s->entries) keys.push_back(e.key);
  }
  return keys;
}

const IniDocument::Entry* IniDocument::FindEntry(std::string_view section,
                                                 std::string_view key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return nullptr;
  for (const Entry& e : s->entries) {
    if (SameName(e.key, key)) return &e;
  }
  return nullptr;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  const Entry* e = FindEntry(section, key);
  if (e == nullptr) return std::nullopt;
  return Unquote(e->value);
}

std::optional<std::string> IniDocument::GetRaw(std::string_view section,
                                               std::string_view key) const {
  const Entry* e = FindEntry(section, key);
  if (e == nullptr) return std::nullopt;
  return e->value;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindMutable(section);
  if (s == nullptr) {
    sections_.push_back({std::string(section), 0, {}});
    // Taken after push_back, which may move the sections and invalidate earlier pointers.
    s = &sections_.back();
  }
  for (Entry& e : s->entries) {
    if (SameName(e.key, key)) {
      // Stored without quoting, so a caller who needs outer blanks back from Get must add quotes.
      // The key keeps its old spelling.
      e.value = std::string(value);
      return;
    }
  }
  s->entries.push_back({std::string(key), std::string(value), 0});
}

void IniDocument::EraseSection(std::string_view section) {
  // Removes every section of that name; erasing just the first would bring a later duplicate into
  // view.
  std::erase_if(sections_, [&](const Section& s) { return SameName(s.name, section); });
}

std::string IniDocument::Serialize(std::string_view lineEnd) const {
  std::string out;
  for (const Section& s : sections_) {
    out.append("[").append(s.name).append("]").append(lineEnd);
    for (const Entry& e : s.entries) out.append(e.key).append("=").append(e.value).append(lineEnd);
  }
  return out;
}

}  // namespace fiscal::ini
