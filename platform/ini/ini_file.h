#pragma once
// INI text of our own, bytes in and bytes out: the caller converts between the
// file's code page and its own text. Reading follows the system's profile
// functions: names match without case, the first entry of a key wins, blanks
// around a value and one pair of enclosing double quotes are dropped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal::ini {

class IniDocument {
 public:
  struct Entry {
    std::string key;
    std::string value;  // raw, everything after the first '='
    int line = 0;       // 1-based; 0 for an entry set in memory
  };
  struct Section {
    std::string name;
    int line = 0;
    std::vector<Entry> entries;
  };

  // Drops one leading UTF-8 byte-order mark. Lines end in LF, CR LF or CR.
  // "[name]" opens a section (blanks around the name trimmed); "key=value"
  // adds an entry (blanks around the key trimmed); blank lines and lines
  // starting with ';' are skipped; anything else, and entries before the first
  // section, are listed in MalformedLines().
  static IniDocument Parse(std::string_view bytes);

  const std::vector<Section>& Sections() const { return sections_; }
  // The first section of that name, or null.
  const Section* FindSection(std::string_view name) const;
  // The section's keys in file order (repeated keys repeated); empty when absent.
  std::vector<std::string> Keys(std::string_view section) const;

  // The first entry of the key, trimmed and unquoted; nothing when the
  // section or the key is absent.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  std::optional<std::string> GetRaw(std::string_view section, std::string_view key) const;

  // Replaces the first entry of the key, or appends it (and the section).
  void Set(std::string_view section, std::string_view key, std::string_view value);
  void EraseSection(std::string_view section);

  const std::vector<int>& MalformedLines() const { return malformed_; }

  // "[name]" and "key=value" lines, each ended by `lineEnd`, sections in order.
  std::string Serialize(std::string_view lineEnd = "\r\n") const;

  // A value as the profile functions read it: blanks trimmed, one pair of
  // enclosing double quotes removed.
  static std::string Unquote(std::string_view raw);
  // Case-blind comparison of ASCII letters; other bytes compare exactly.
  static bool SameName(std::string_view a, std::string_view b);

 private:
  Section* FindMutable(std::string_view name);
  const Entry* FindEntry(std::string_view section, std::string_view key) const;

  std::vector<Section> sections_;
  std::vector<int> malformed_;
};

}  // namespace fiscal::ini
