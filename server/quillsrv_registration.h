#pragma once
// The class registration of the equipment server in the registry store
// (HKEY_CLASSES_ROOT: the machine hive, or HKEY_CURRENT_USER\Software\Classes
// for a user who may not write it).

#include <string>

namespace quillsrv {

inline constexpr const char* kQuillsrvClassId = "{84C5AD5A-3564-11D4-8E97-0080C87C930A}";
inline constexpr const char* kQuillsrvTypeLibId = "{84C5AD5B-3564-11D4-8E97-0080C87C930A}";
inline constexpr const char* kQuillsrvClassName = "Quillsrv45";
inline constexpr const char* kQuillsrvProgId = "Quillsrv.Quillsrv45";
inline constexpr const char* kQuillsrvTypeLibName = "Quillsrv";
inline constexpr const char* kQuillsrvTypeLibVersion = "1.0";
// The program's file description (UTF-8).
inline constexpr const char* kQuillsrvFileDescription = "Сервер оборудования Квиллона";

// The absolute path of the running program (/proc/self/exe); raises
// fiscal::EOSError when it cannot be read.
std::string ProgramPath();

// Writes (or rewrites) the class, its ProgID and the type library with
// `programPath` as the local server. Raises fiscal::Exception (the registry
// store's error) when a key cannot be made or written.
void RegisterQuillsrv(const std::string& programPath);

// Removes those keys with all their subkeys; keys already missing are no error.
// Raises fiscal::Exception when the store cannot be saved.
void UnregisterQuillsrv();

}  // namespace quillsrv
