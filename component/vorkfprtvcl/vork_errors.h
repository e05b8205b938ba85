#pragma once
// The exceptions of the register component. Code tells the kind of failure
// (fixed per class), CodeEx the case: the register's error code, the argument,
// the reply defect or the document property.

#include <optional>
#include <string_view>

#include "platform/sysutils/exceptions.h"
#include "platform/text/text.h"

namespace vorkfprt {

using fiscal::WideString;

class EVorkError : public fiscal::Exception {
 public:
  int Code() const noexcept { return code_; }
  int CodeEx() const noexcept { return codeEx_; }

 protected:
  EVorkError(int code, int codeEx, WideString message);

 private:
  int code_;
  int codeEx_;
};

class EVorkConnection : public EVorkError {
 protected:
  using EVorkError::EVorkError;
};

class EVorkRequestAborted : public EVorkConnection { public: EVorkRequestAborted(); };
class EVorkConnOpened : public EVorkConnection { public: EVorkConnOpened(); };
class EVorkConnClosed : public EVorkConnection { public: EVorkConnClosed(); };
class EVorkNoResponse : public EVorkConnection { public: EVorkNoResponse(); };
class EVorkUnknownDevice : public EVorkConnection { public: EVorkUnknownDevice(); };

// Text recoding failed; N is a system error number (0: none).
class EVorkNoConversion : public EVorkError {
 public:
  explicit EVorkNoConversion(int systemError, std::optional<WideString> extra = std::nullopt);
};

class EVorkUnsupported : public EVorkError {
 public:
  explicit EVorkUnsupported(std::u16string_view detail);
};

class EVorkDocError : public EVorkError {
 protected:
  using EVorkError::EVorkError;
};

class EVorkDocOverflow : public EVorkDocError { public: EVorkDocOverflow(); };
class EVorkNoDocument : public EVorkDocError { public: EVorkNoDocument(); };
class EVorkDocOpened : public EVorkDocError { public: EVorkDocOpened(); };

class EVorkForbidden : public EVorkDocError {
 public:
  explicit EVorkForbidden(std::u16string_view detail);
};

class EVorkForbiddenVersion : public EVorkDocError {
 public:
  explicit EVorkForbiddenVersion(std::u16string_view detail);
};

// Property code P (see TVorkPropCode); the detail defaults to the property's text.
class EVorkDuplication : public EVorkDocError {
 public:
  explicit EVorkDuplication(int propCode);
  EVorkDuplication(int propCode, std::u16string_view detail);
};

class EVorkNoProperty : public EVorkDocError {
 public:
  explicit EVorkNoProperty(int propCode);
  EVorkNoProperty(int propCode, std::u16string_view detail);
};

// Argument code A; the detail defaults to the argument table's text for A.
class EVorkInvalidArg : public EVorkError {
 public:
  explicit EVorkInvalidArg(int argCode);
  EVorkInvalidArg(int argCode, std::u16string_view detail);
};

// Reply defect code D; the detail defaults to the defect table's text for D.
class EVorkBadResponse : public EVorkError {
 public:
  explicit EVorkBadResponse(int defectCode);
  EVorkBadResponse(int defectCode, std::u16string_view detail);
};

// The register answered with error code E.
class EVorkEcrError : public EVorkError {
 public:
  explicit EVorkEcrError(int ecrCode, std::optional<WideString> extra = std::nullopt);
};

class EVorkOperationCancelled : public EVorkError { public: EVorkOperationCancelled(); };

// Reply defect codes of EVorkBadResponse.
namespace defect {
inline constexpr int kBadNumber = 1;
inline constexpr int kBadHex = 2;
inline constexpr int kBadDate = 3;
inline constexpr int kBadTime = 4;
inline constexpr int kBadFormat = 5;
inline constexpr int kUnexpectedData = 6;
inline constexpr int kBadChecksum = 7;
inline constexpr int kBadDocType = 8;
inline constexpr int kBadSize = 9;
}  // namespace defect

// Texts of the tables, or nullopt when a code has none.
std::optional<std::u16string_view> EcrErrorText(int ecrCode) noexcept;
std::optional<std::u16string_view> InvalidArgText(int argCode) noexcept;
std::optional<std::u16string_view> BadResponseText(int defectCode) noexcept;
std::optional<std::u16string_view> PropertyText(int propCode) noexcept;

}  // namespace vorkfprt
