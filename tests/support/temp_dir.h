/*
 * Ties two side effects outside the process's own objects to C++ scopes: the constructor makes the
 * change and the destructor takes it back, also when a test leaves early. Copying is deleted in
 * both classes, since a second owner would undo the same change twice.
 */
#pragma once
// Test fixtures' own places: a fresh temporary directory removed with its
// contents, and an environment variable set for the scope of a test.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace fiscal::test {

class TempDir {
 public:
  explicit TempDir(const std::string& tag = "fiscal") {
    std::string templ = (std::filesystem::temp_directory_path() / (tag + ".XXXXXX")).string();
    // mkdtemp writes the unique name over the X's in place, so path_ is taken from templ after the
    // call.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const noexcept { return path_; }
  std::string String() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    // Kept as a copy, because setenv may replace the storage; an unset variable stays nullopt,
    // distinct from an empty one.
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace fiscal::test
