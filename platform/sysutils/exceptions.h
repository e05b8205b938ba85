#pragma once
// The class library's exception base and its operating-system error, as the
// drivers' error handling distinguishes them.

#include <exception>
#include <string>

#include "platform/text/text.h"

namespace fiscal {

class Exception : public std::exception {
 public:
  explicit Exception(WideString message, int helpContext = 0)
      : message_(std::move(message)), utf8_(WideToUtf8(message_)), helpContext_(helpContext) {}

  const WideString& Message() const noexcept { return message_; }
  int HelpContext() const noexcept { return helpContext_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 protected:
  void SetMessage(WideString message) {
    message_ = std::move(message);
    utf8_ = WideToUtf8(message_);
  }

 private:
  WideString message_;
  std::string utf8_;
  int helpContext_;
};

// A failed system call; ErrorCode is the errno value.
class EOSError : public Exception {
 public:
  explicit EOSError(int errorCode);
  EOSError(int errorCode, WideString message)
      : Exception(std::move(message)), errorCode_(errorCode) {}
  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

// The system's message text for an errno value.
WideString SysErrorMessage(int errorCode);

// Raises EOSError for the current errno.
[[noreturn]] void RaiseLastOSError();

}  // namespace fiscal
