/*
 * Builds display names for remote machines and prepares the file-system side of a socket server:
 * its private folder and its PEM text. Folder creation and folder checking are separate steps;
 * MakePrivateFolder runs both, so a folder that already existed is held to the same rules as a new
 * one. Failures surface as fiscal::Exception.
 */
#include "driver/remote/quillsrv_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sysutils/exceptions.h"

namespace quillon {
namespace {

char16_t FoldCase(char16_t c) noexcept {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // The lower-case block starts 32 further on: U+0410 becomes U+0430.
  if (c >= u'\u0410' && c <= u'\u042F') return static_cast<char16_t>(c + 32);  // А..Я
  // This block lies 80 below its lower case: U+0401 becomes U+0451.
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
  // With transport name "PC1", a given "pc1\r\n" yields just "PC1", while "Till" yields "PC1
  // (Till)".
  if (given.empty() || SameNameNoCase(given, transportName)) return transportName;
  return transportName + u" (" + given + u")";
}

namespace {

[[noreturn]] void FolderFails(const std::string& folder, const std::string& what) {
  throw fiscal::Exception(fiscal::Utf8ToWide("socket folder " + folder + ": " + what));
}

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

void MakeFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  struct stat st {};
  // Anything already there ends the recursion with its mode untouched, even a file or a link;
  // CheckPrivateFolder judges the last component afterwards.
  if (::lstat(folder.c_str(), &st) == 0) return;
  MakeFolders(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) != 0) {
    // Another process may create the folder between lstat and mkdir.
    if (errno == EEXIST) return;
    // Saved first, because building the message could overwrite errno.
    const int error = errno;
    throw fiscal::Exception(fiscal::Utf8ToWide("cannot create " + folder.string() + ": ") +
                            fiscal::SysErrorMessage(error));
  }
  // Whatever the umask left of it.
  ::chmod(folder.c_str(), 0700);
}

}  // namespace

void CheckPrivateFolder(const std::string& folder) {
  struct stat st {};
  // lstat does not follow a final link, so the S_ISLNK test below can see it.
  if (::lstat(folder.c_str(), &st) != 0) {
    const int error = errno;
    FolderFails(folder, fiscal::WideToUtf8(fiscal::SysErrorMessage(error)));
  }
  if (S_ISLNK(st.st_mode)) FolderFails(folder, "is a symbolic link");
  if (!S_ISDIR(st.st_mode)) FolderFails(folder, "is not a folder");
  if (st.st_uid != ::geteuid()) FolderFails(folder, "belongs to user " + std::to_string(st.st_uid));
  // The mask keeps the setuid, setgid and sticky bits, so 01700 is refused too.
  const unsigned mode = st.st_mode & 07777;
  if (mode != 0700) FolderFails(folder, "has mode " + Octal(mode) + ", not 0700");
}

void MakePrivateFolder(const std::string& folder) {
  MakeFolders(folder);
  CheckPrivateFolder(folder);
}

std::string SocketFolder(const std::string& socketPath) {
  const std::string folder = std::filesystem::path(socketPath).parent_path().string();
  // A bare "a.sock" has no parent path and means the current folder.
  return folder.empty() ? "." : folder;
}

std::string ReadPemFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    const int error = errno;
    throw fiscal::Exception(fiscal::Utf8ToWide("cannot read " + fileName + ": ") +
                            fiscal::SysErrorMessage(error));
  }
  std::ostringstream text;
  // The bytes are copied unparsed; an empty file gives an empty string.
  text << in.rdbuf();
  return std::move(text).str();
}

}  // namespace quillon
