/*
 * Builds the driver's exceptions: each constructor combines a fixed class code, a second code that
 * depends on the class, and a finished message. The message starts from a title and gains a
 * detail, either looked up from the second code or handed in by the thrower. The helpers at the
 * top assemble these texts, so the constructors hold no formatting of their own. Everything ends
 * in EVorkError, which keeps the two codes and passes the message to fiscal::Exception. Handlers
 * can therefore decide by type or code and never need to parse the text.
 */
#include "component/vorkfprtvcl/vork_errors.h"

#include <string>

namespace vorkfprt {
namespace {

constexpr std::u16string_view kDetailSeparator = u":\r\n";

// Title followed by a detail. The detail texts carry their own separator; one
// handed in without it gets it here, so that the message always reads title,
// colon, line break, detail. An empty detail leaves the title alone.
WideString WithDetail(std::u16string_view title, std::u16string_view detail) {
  WideString message(title);
  if (detail.empty()) return message;
  if (!detail.starts_with(kDetailSeparator)) message += kDetailSeparator;
  message += detail;
  return message;
}

// An absent detail counts as an empty one, so a code without a text still gives a usable message,
// the title alone.
WideString WithDetail(std::u16string_view title, std::optional<std::u16string_view> detail) {
  return WithDetail(title, detail.value_or(std::u16string_view{}));
}

WideString Number(int value) { return fiscal::AsciiToWide(std::to_string(value)); }

// A system error of 0 means there is none, and both its text and its number are left out. Error 5
// adds the separator, the system's text and " (5)". The extra text follows after a space in either
// case.
WideString NoConversionMessage(int systemError, const std::optional<WideString>& extra) {
  WideString message(title::kNoConversion);
  if (systemError != 0) {
    message += kDetailSeparator;
    message += fiscal::SysErrorMessage(systemError);
    message += u" (" + Number(systemError) + u")";
  }
  if (extra) message += u" " + *extra;
  return message;
}

// Unlike the system error above, the code is always shown, so one with no known text can still be
// identified: code 77 without a text reads as the title followed by " (77)".
WideString EcrErrorMessage(int ecrCode, const std::optional<WideString>& extra) {
  WideString message(title::kEcrError);
  if (const auto text = EcrErrorText(ecrCode)) {
    message += kDetailSeparator;
    message += *text;
  }
  message += u" (" + Number(ecrCode) + u")";
  if (extra) message += u" " + *extra;
  return message;
}

// Codes of the classes.
constexpr int kCodeRequestAborted = -1;
// Each class has its own value, shared by its constructors, and the numbering skips 16, 17 and 19.
// A new class needs a value not used here.
constexpr int kCodeConnOpened = 1;
constexpr int kCodeConnClosed = 2;
constexpr int kCodeNoResponse = 3;
constexpr int kCodeUnknownDevice = 4;
constexpr int kCodeNoConversion = 5;
constexpr int kCodeUnsupported = 6;
constexpr int kCodeDocOverflow = 7;
constexpr int kCodeNoDocument = 8;
constexpr int kCodeDocOpened = 9;
constexpr int kCodeForbidden = 10;
constexpr int kCodeForbiddenVersion = 11;
constexpr int kCodeDuplication = 12;
constexpr int kCodeNoProperty = 13;
constexpr int kCodeInvalidArg = 14;
constexpr int kCodeBadResponse = 15;
constexpr int kCodeEcrError = 18;
constexpr int kCodeOperationCancelled = 20;

}  // namespace

// The meaning of codeEx depends on the class: a system error, a property, argument or defect code,
// the device's error code, or 0 where there is nothing to add.
EVorkError::EVorkError(int code, int codeEx, WideString message)
    : fiscal::Exception(std::move(message)), code_(code), codeEx_(codeEx) {}

// This and the next four classes go through EVorkConnection, so one handler for that base catches
// them all.
EVorkRequestAborted::EVorkRequestAborted()
    : EVorkConnection(kCodeRequestAborted, 0, WideString(title::kRequestAborted)) {}

EVorkConnOpened::EVorkConnOpened()
    : EVorkConnection(kCodeConnOpened, 0, WideString(title::kConnOpened)) {}

EVorkConnClosed::EVorkConnClosed()
    : EVorkConnection(kCodeConnClosed, 0, WideString(title::kConnClosed)) {}

EVorkNoResponse::EVorkNoResponse()
    : EVorkConnection(kCodeNoResponse, 0, WideString(title::kNoResponse)) {}

EVorkUnknownDevice::EVorkUnknownDevice()
    : EVorkConnection(kCodeUnknownDevice, 0, WideString(title::kUnknownDevice)) {}

// Derives from EVorkError directly, so a handler for EVorkConnection does not catch it.
EVorkNoConversion::EVorkNoConversion(int systemError, std::optional<WideString> extra)
    : EVorkError(kCodeNoConversion, systemError, NoConversionMessage(systemError, extra)) {}

EVorkUnsupported::EVorkUnsupported(std::u16string_view detail)
    : EVorkError(kCodeUnsupported, 0, WithDetail(title::kUnsupported, detail)) {}

// The document errors from here to EVorkNoProperty share the base EVorkDocError.
EVorkDocOverflow::EVorkDocOverflow()
    : EVorkDocError(kCodeDocOverflow, 0, WideString(title::kDocOverflow)) {}

EVorkNoDocument::EVorkNoDocument()
    : EVorkDocError(kCodeNoDocument, 0, WideString(title::kNoDocument)) {}

EVorkDocOpened::EVorkDocOpened()
    : EVorkDocError(kCodeDocOpened, 0, WideString(title::kDocOpened)) {}

EVorkForbidden::EVorkForbidden(std::u16string_view detail)
    : EVorkDocError(kCodeForbidden, 0, WithDetail(title::kForbidden, detail)) {}

EVorkForbiddenVersion::EVorkForbiddenVersion(std::u16string_view detail)
    : EVorkDocError(kCodeForbiddenVersion, 0, WithDetail(title::kForbiddenVersion, detail)) {}

// The property code serves twice, as the second code and as the key to its text.
EVorkDuplication::EVorkDuplication(int propCode)
    : EVorkDocError(kCodeDuplication, propCode,
                    WithDetail(title::kDuplication, PropertyText(propCode))) {}

// The thrower's text replaces the one looked up, while the property code stays available to
// handlers.
EVorkDuplication::EVorkDuplication(int propCode, std::u16string_view detail)
    : EVorkDocError(kCodeDuplication, propCode, WithDetail(title::kDuplication, detail)) {}

// CloseCustomDoc throws this for the first missing property, so CodeEx() tells the caller which
// one to add.
EVorkNoProperty::EVorkNoProperty(int propCode)
    : EVorkDocError(kCodeNoProperty, propCode,
                    WithDetail(title::kNoProperty, PropertyText(propCode))) {}

EVorkNoProperty::EVorkNoProperty(int propCode, std::u16string_view detail)
    : EVorkDocError(kCodeNoProperty, propCode, WithDetail(title::kNoProperty, detail)) {}

// SendFiscalData catches this type when an operation has no code, so a rejected operation type has
// to keep raising it.
EVorkInvalidArg::EVorkInvalidArg(int argCode)
    : EVorkError(kCodeInvalidArg, argCode,
                 WithDetail(title::kInvalidArg, InvalidArgText(argCode))) {}

EVorkInvalidArg::EVorkInvalidArg(int argCode, std::u16string_view detail)
    : EVorkError(kCodeInvalidArg, argCode, WithDetail(title::kInvalidArg, detail)) {}

EVorkBadResponse::EVorkBadResponse(int defectCode)
    : EVorkError(kCodeBadResponse, defectCode,
                 WithDetail(title::kBadResponse, BadResponseText(defectCode))) {}

EVorkBadResponse::EVorkBadResponse(int defectCode, std::u16string_view detail)
    : EVorkError(kCodeBadResponse, defectCode, WithDetail(title::kBadResponse, detail)) {}

// The device's code must be kept unchanged as the second code: the document commands compare
// CodeEx() with ecr::kInterrupted to start their recovery.
EVorkEcrError::EVorkEcrError(int ecrCode, std::optional<WideString> extra)
    : EVorkError(kCodeEcrError, ecrCode, EcrErrorMessage(ecrCode, extra)) {}

EVorkOperationCancelled::EVorkOperationCancelled()
    : EVorkError(kCodeOperationCancelled, 0, WideString(title::kOperationCancelled)) {}

}  // namespace vorkfprt
