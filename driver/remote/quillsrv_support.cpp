#include "driver/remote/quillsrv_support.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/sysutils/exceptions.h"

namespace quillon {
namespace {

char16_t FoldCase(char16_t c) noexcept {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= u'\u0410' && c <= u'\u042F') return static_cast<char16_t>(c + 32);  // А..Я
  if (c >= u'\u0400' && c <= u'\u040F') return static_cast<char16_t>(c + 80);  // Ѐ..Џ (Ё)
  return c;
}

}  // namespace

WideString RemoveLineBreaks(WideString name) {
  std::erase_if(name, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  return name;
}

bool SameNameNoCase(const WideString& a, const WideString& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

WideString ComposeRemoteMachineName(const WideString& transportName, const WideString& givenName) {
  const WideString given = RemoveLineBreaks(givenName);
  if (given.empty() || SameNameNoCase(given, transportName)) return transportName;
  return transportName + u" (" + given + u")";
}

std::string ReadPemFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    const int error = errno;
    throw fiscal::Exception(fiscal::Utf8ToWide("cannot read " + fileName + ": ") +
                            fiscal::SysErrorMessage(error));
  }
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

}  // namespace quillon
