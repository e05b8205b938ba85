#include "platform/sysutils/exceptions.h"

#include <cerrno>
#include <cstring>

namespace fiscal {

WideString SysErrorMessage(int errorCode) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = strerror_r(errorCode, buf, sizeof buf);
  return Utf8ToWide(text ? text : "");
}

EOSError::EOSError(int errorCode) : Exception(SysErrorMessage(errorCode)), errorCode_(errorCode) {}

void RaiseLastOSError() { throw EOSError(errno); }

}  // namespace fiscal
