/*
 * Keeps the server's class entries under HKEY_CLASSES_ROOT. Registering builds a flat table of
 * keys and default values around one program path and writes it entry by entry, so a failure part
 * way leaves the earlier entries in place. Removing works on the three top keys alone, named by
 * the same helpers, so both directions agree on the paths.
 */
#include "server/quillsrv_registration.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/registry/registry.h"
#include "platform/sysutils/exceptions.h"
#include "platform/text/text.h"

namespace quillsrv {
namespace {

using fiscal::AnsiString;

// Puts one backslash before each part: "TypeLib" and "X" give "\TypeLib\X". Callers append deeper
// levels themselves.
std::string Join(std::initializer_list<std::string> parts) {
  std::string path;
  for (const std::string& part : parts) {
    if (!path.empty()) path += '\\';
    path += part;
  }
  return "\\" + path;
}

// One key of the registration and its default value.
struct TRegEntry {
  std::string Key;
  AnsiString Default;
};

std::string ClassKey() { return Join({"CLSID", kQuillsrvClassId}); }
std::string ProgIdKey() { return Join({kQuillsrvProgId}); }
std::string TypeLibKey() { return Join({"TypeLib", kQuillsrvTypeLibId}); }

void WriteDefault(const TRegEntry& entry) {
  fiscal::Registry registry(fiscal::RootKey::HKEY_CLASSES_ROOT);
  if (!registry.OpenKey(entry.Key, true)) {
    throw fiscal::ERegistryException(
        fiscal::Utf8ToWide("cannot create the key HKEY_CLASSES_ROOT" + entry.Key));
  }
  registry.WriteString("", entry.Default);
}

}  // namespace

std::string ProgramPath() {
  char buffer[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  // readlink writes no terminating zero, so the string below takes its length from n.
  if (n < 0) fiscal::RaiseLastOSError();
  return std::string(buffer, static_cast<std::size_t>(n));
}

void RegisterQuillsrv(const std::string& programPath) {
  // The path arrives as UTF-8, while the entries hold ANSI text.
  const AnsiString path = fiscal::WideToAnsi(fiscal::Utf8ToWide(programPath));
  const TRegEntry entries[] = {
      {ClassKey(), kQuillsrvClassName},
      {ClassKey() + "\\LocalServer32", path},
      {ClassKey() + "\\ProgID", kQuillsrvProgId},
      {ClassKey() + "\\TypeLib", kQuillsrvTypeLibId},
      {ProgIdKey(), kQuillsrvClassName},
      {ProgIdKey() + "\\CLSID", kQuillsrvClassId},
      {TypeLibKey() + "\\" + kQuillsrvTypeLibVersion, kQuillsrvTypeLibName},
  };
  for (const TRegEntry& entry : entries) WriteDefault(entry);
}

void UnregisterQuillsrv() {
  fiscal::Registry registry(fiscal::RootKey::HKEY_CLASSES_ROOT);
  for (const std::string& key : {ClassKey(), ProgIdKey(), TypeLibKey()}) {
    // The test lets a second removal, or one after a partial registration, pass without an error.
    if (registry.KeyExists(key)) registry.DeleteKey(key);
  }
}

}  // namespace quillsrv
