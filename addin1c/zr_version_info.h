#pragma once
// Version data of a module and its reader.
//
// A module carries its version data as text in the section
// ".fiscal_version" (FISCAL_MODULE_VERSION_DATA, placed once per module), one
// "Name=Value" line each:
//   FileVersion, ProductVersion        a.b.c.d
//   FileFlagsMask, FileFlags, FileOS,  8 hexadecimal digits
//   FileType, FileSubtype
//   FileDate                           16 hexadecimal digits: 100 ns units
//                                      since 1 January 1601
//   Translation                        8 hexadecimal digits per translation
//                                      (language, code page), comma-separated
//   \StringFileInfo\LLLLCCCC\Name      a text of translation LLLLCCCC (UTF-8)

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysutils/exceptions.h"
#include "platform/types/datetime.h"

#define FISCAL_MODULE_VERSION_DATA(text) \
  [[gnu::used, gnu::section(".fiscal_version")]] static const char kFiscalModuleVersionData[] = text

namespace fiscal::addin1c {

// An index outside a list.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

class TZrVersionInfo {
 public:
  // Loads the version data of `fileName`, or of the module holding this code
  // when it is empty.
  explicit TZrVersionInfo(const std::string& fileName = {});

  // Reads the version data again; on failure (EOSError: no such file, no
  // version data in it) the data read before stays.
  void Load(const std::string& fileName);

  std::uint64_t FileVersion() const noexcept { return fileVersion_; }
  std::uint64_t ProductVersion() const noexcept { return productVersion_; }
  std::uint32_t FileFlagsMask() const noexcept { return fileFlagsMask_; }
  std::uint32_t FileFlags() const noexcept { return fileFlags_; }
  std::uint32_t FileOS() const noexcept { return fileOS_; }
  std::uint32_t FileType() const noexcept { return fileType_; }
  std::uint32_t FileSubtype() const noexcept { return fileSubtype_; }
  TDateTime FileDate() const noexcept { return fileDate_; }
  int TranslationCount() const noexcept { return static_cast<int>(translations_.size()); }

  // (language << 16) | code page of translation n; EListError outside 0..count-1.
  std::uint32_t GetTranslation(int n) const;
  // The text `name` of a translation; EOSError when it is missing.
  WideString GetStringValue(std::uint32_t languageCodePage, const std::string& name) const;

  // The version data of a module file (the section's text); EOSError when
  // the file cannot be read or has none.
  static std::string ReadVersionData(const std::string& fileName);

 private:
  std::string data_;
  std::uint64_t fileVersion_ = 0;
  std::uint64_t productVersion_ = 0;
  std::uint32_t fileFlagsMask_ = 0;
  std::uint32_t fileFlags_ = 0;
  std::uint32_t fileOS_ = 0;
  std::uint32_t fileType_ = 0;
  std::uint32_t fileSubtype_ = 0;
  TDateTime fileDate_ = 0;
  std::vector<std::uint32_t> translations_;
};

}  // namespace fiscal::addin1c
