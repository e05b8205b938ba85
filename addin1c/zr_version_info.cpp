/*
 * Reads a module's version text straight from its ELF file and serves the parsed values.
 * ReadVersionData walks the section headers to the version section and returns its text; Load
 * splits that into name and value pairs, checks the required fields and only then replaces the
 * members. Malformed or absent data ends in an EOSError with ENODATA. Translated texts are not
 * checked by Load but looked up in the kept text when GetStringValue asks for them.
 */
#include "addin1c/zr_version_info.h"

#include <elf.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/automation/com_server.h"

namespace fiscal::addin1c {

namespace {

constexpr char kSectionName[] = ".fiscal_version";

[[noreturn]] void NoVersionData() { throw EOSError(ENODATA); }

// Copies raw file bytes into T, so T must be a plain structure such as the ELF headers, in the
// machine's byte order. A bad offset or a short read leaves the stream failed and raises ENODATA.
template <class T>
T ReadAt(std::ifstream& in, std::uint64_t offset) {
  T value{};
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(&value), sizeof value);
  if (!in) NoVersionData();
  return value;
}

std::string ReadBytes(std::ifstream& in, std::uint64_t offset, std::uint64_t size) {
  // The whole size is allocated before anything is read, so callers limit sizes taken from the
  // file to 1 MiB first.
  std::string bytes(size, '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in) NoVersionData();
  return bytes;
}

bool ParseHex(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The entire text must be digits: "0x10" stops at the x and is refused, as is a number too large
  // for 64 bits.
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// "a.b.c.d" as four 16-bit parts, the first one most significant.
bool ParseVersion(std::string_view text, std::uint64_t& value) {
  value = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    unsigned n = 0;
    const auto r = std::from_chars(text.data(), text.data() + dot, n);
    if (r.ec != std::errc() || r.ptr != text.data() + dot || n > 0xFFFF) return false;
    value = (value << 16) | n;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return true;
}

std::map<std::string, std::string, std::less<>> Lines(const std::string& data) {
  std::map<std::string, std::string, std::less<>> lines;
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t end = data.find('\n', at);
    if (end == std::string::npos) end = data.size();
    const std::string line = data.substr(at, end - at);
    const std::size_t eq = line.find('=');
    // Split at the first '=', so a value may contain more of them. For a repeated name emplace
    // keeps the first line, and lines without '=' are ignored.
    if (eq != std::string::npos) lines.emplace(line.substr(0, eq), line.substr(eq + 1));
    at = end + 1;
  }
  return lines;
}

// Days between 1 January 1601 and 30 December 1899.
constexpr double kFileTimeEpochDays = 109205.0;
// 86400 seconds a day times 10,000,000 units of 100 ns.
constexpr double kFileTimeUnitsPerDay = 864000000000.0;

}  // namespace

std::string TZrVersionInfo::ReadVersionData(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EOSError(errno != 0 ? errno : ENOENT);
  const auto header = ReadAt<Elf64_Ehdr>(in, 0);
  // The entry size must match because headers are read as Elf64_Shdr at fixed steps. The index
  // test also refuses a file without sections, as no index is below 0.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
    NoVersionData();
  const auto sectionAt = [&](unsigned i) {
    return ReadAt<Elf64_Shdr>(in, header.e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr));
  };
  const Elf64_Shdr names = sectionAt(header.e_shstrndx);
  if (names.sh_size > (1u << 20)) NoVersionData();
  const std::string nameTable = ReadBytes(in, names.sh_offset, names.sh_size);
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr section = sectionAt(i);
    // The offset is tested before it is used as a pointer. strcmp cannot run past the table, since
    // std::string adds a terminating zero even if the file's table lacks one.
    if (section.sh_name >= nameTable.size() ||
        std::strcmp(nameTable.c_str() + section.sh_name, kSectionName) != 0)
      continue;
    // A SHT_NOBITS section occupies no bytes in the file, so there is nothing to read at its
    // offset.
    if (section.sh_type == SHT_NOBITS || section.sh_size > (1u << 20)) NoVersionData();
    // The text is then cut at its first zero byte: "A=1", zero, "B=2" yields just "A=1". A section
    // that begins with a zero counts as having no data.
    std::string data = ReadBytes(in, section.sh_offset, section.sh_size);
    // The first block of the section.
    data.resize(std::strlen(data.c_str()));
    if (data.empty()) NoVersionData();
    return data;
  }
  NoVersionData();
}

TZrVersionInfo::TZrVersionInfo(const std::string& fileName) { Load(fileName); }

void TZrVersionInfo::Load(const std::string& fileName) {
  // The address of a function compiled into this module identifies the module's own file when no
  // name is given.
  const std::string file =
      fileName.empty() ? automation::ModuleFileOf(reinterpret_cast<const void*>(&ReadVersionData))
                       : fileName;
  std::string data = ReadVersionData(file);
  const auto lines = Lines(data);
  // The returned reference points into `lines`, which stays unchanged until Load ends; the view
  // `list` below relies on that too.
  const auto field = [&](const char* name) -> const std::string& {
    const auto it = lines.find(name);
    if (it == lines.end()) NoVersionData();
    return it->second;
  };
  const auto hex = [&](const char* name) {
    std::uint64_t v = 0;
    if (!ParseHex(field(name), v)) NoVersionData();
    return v;
  };
  std::uint64_t fileVersion = 0, productVersion = 0;
  if (!ParseVersion(field("FileVersion"), fileVersion) ||
      !ParseVersion(field("ProductVersion"), productVersion))
    NoVersionData();
  std::vector<std::uint32_t> translations;
  // "040904B0,041904E3" gives 0x040904B0 and 0x041904E3. Empty text gives no translations and a
  // trailing comma is accepted, but an empty entry between two commas fails.
  std::string_view list = field("Translation");
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::uint64_t t = 0;
    if (!ParseHex(list.substr(0, comma), t) || t > 0xFFFFFFFFu) NoVersionData();
    translations.push_back(static_cast<std::uint32_t>(t));
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
  }
  const std::uint32_t flagsMask = static_cast<std::uint32_t>(hex("FileFlagsMask"));
  const std::uint32_t flags = static_cast<std::uint32_t>(hex("FileFlags"));
  const std::uint32_t os = static_cast<std::uint32_t>(hex("FileOS"));
  const std::uint32_t type = static_cast<std::uint32_t>(hex("FileType"));
  const std::uint32_t subtype = static_cast<std::uint32_t>(hex("FileSubtype"));
  const std::uint64_t date = hex("FileDate");

  // Everything that can fail is done above, working on locals, so an exception leaves the earlier
  // data whole. Moving `data` does not disturb `lines`, which holds copies.
  data_ = std::move(data);
  fileVersion_ = fileVersion;
  productVersion_ = productVersion;
  fileFlagsMask_ = flagsMask;
  fileFlags_ = flags;
  fileOS_ = os;
  fileType_ = type;
  fileSubtype_ = subtype;
  // Turns 100 ns units into days and shifts them to the TDateTime origin: 94353984000000000 units
  // are 109206 days, giving 1.0, which is 31 December 1899.
  fileDate_ = static_cast<double>(date) / kFileTimeUnitsPerDay - kFileTimeEpochDays;
  translations_ = std::move(translations);
}

std::uint32_t TZrVersionInfo::GetTranslation(int n) const {
  // Negative values are refused before the cast to size_t, which would turn them into huge
  // indexes.
  if (n < 0 || n >= TranslationCount())
    throw EListError(u"List index out of bounds (" + AsciiToWide(std::to_string(n)) + u")");
  // Stored as language then code page, as the table holds them.
  return translations_[static_cast<std::size_t>(n)];
}

WideString TZrVersionInfo::GetStringValue(std::uint32_t languageCodePage,
                                          const std::string& name) const {
  char key[32];
  // Eight upper-case digits with leading zeros, so 0x040904B0 becomes "040904B0". The lookup is
  // case-sensitive, so the module's text must spell its keys the same way.
  std::snprintf(key, sizeof key, "%08X", languageCodePage);
  const auto lines = Lines(data_);
  const auto it = lines.find("\\StringFileInfo\\" + std::string(key) + "\\" + name);
  if (it == lines.end()) throw EOSError(ENODATA);
  return Utf8ToWide(it->second);
}

}  // namespace fiscal::addin1c
