#pragma once
// Result codes of the Quillon driver and the exceptions that carry them.
//
// Every failure inside the driver travels as an EErrorDrv with a result code,
// a parameter-error code and an extra text; at the boundary of each automation
// member ErrorFromException turns it back into ResultCode, ResultDescription,
// BadParam and BadParamDescription. Success is reported the same way (code 0).
//
// Code spaces: driver codes (0, -1..-17, -199), device codes (-3800..-3933,
// reached from a register's error byte through its protocol's device error
// map) and parameter-error codes (0, -1..-100: which property was invalid).

#include <cstdint>
#include <exception>
#include <span>

#include "platform/sysutils/exceptions.h"
#include "platform/text/text.h"

namespace quillon {

using fiscal::AnsiString;
using fiscal::WideString;

// Driver result codes, each with its name and its text, in one list: the
// constants below and the text table (DriverCodeTable) are made from it. The
// text of -14 is empty: the port table's message stands in its place.
// clang-format off
#define QUILLON_RESULT_CODES(X)                                                       \
  X(kResultOk, 0, u"Ошибок нет")                                                      \
  X(kResultNoLink, -1, u"Нет связи")                                                  \
  X(kResultPortUnavailable, -3, u"Порт недоступен")                                   \
  X(kResultUserAbort, -5, u"Работа драйвера прервана пользователем")                  \
  X(kResultInvalidValue, -6, u"Недопустимое значение")                                \
  X(kResultCannotAddDevice, -7, u"Невозможно добавить устройство")                    \
  X(kResultCannotDeleteDevice, -8, u"Невозможно удалить устройство")                  \
  X(kResultDeviceNotFound, -9, u"Логическое устройство не найдено")                   \
  X(kResultWrongSequence, -10, u"Неверная последовательность команд")                 \
  X(kResultDeviceNotEnabled, -11, u"Устройство не включено")                          \
  X(kResultUnsupported, -12, u"Не поддерживается в данной версии оборудования")       \
  X(kResultModulesNotLoaded, -13, u"Драйвер не смог загрузить необходимые модули")    \
  X(kResultPortBusy, -14, u"")                                                        \
  X(kResultBadDeviceData, -15, u"Некорректные данные от устройства")                  \
  X(kResultUnsupportedInMode, -16, u"Не поддерживается в данном режиме устройства")   \
  X(kResultNoMoreReportItems, -17, u"Нет больше элементов отчёта")                    \
  X(kResultUnknown, -199, u"Неизвестная ошибка")
// clang-format on

#define QUILLON_CODE_CONSTANT(Name, Code, Text) inline constexpr std::int32_t Name = Code;
QUILLON_RESULT_CODES(QUILLON_CODE_CONSTANT)
#undef QUILLON_CODE_CONSTANT

// One row of a code table.
struct CodeText {
  std::int32_t Code;
  const char16_t* Text;
};

// One row of a parameter-error table: the property whose value was invalid.
// Parameter codes (BadParam), each with its constant and the property it
// names, in one list: the constants below and ParamCodeTable are made from it.
// -18 (Price*Quantity) has a text of its own and no property.
// clang-format off
#define QUILLON_PARAM_CODES(X) \
  X(kParamValue, -1, "Value")                                \
  X(kParamValuePurpose, -2, "ValuePurpose")                  \
  X(kParamCaption, -3, "Caption")                            \
  X(kParamMode, -4, "Mode")                                  \
  X(kParamPrice, -5, "Price")                                \
  X(kParamName, -6, "Name")                                  \
  X(kParamQuantity, -7, "Quantity")                          \
  X(kParamDepartment, -8, "Department")                      \
  X(kParamSumm, -9, "Summ")                                  \
  X(kParamTypeClose, -10, "TypeClose")                       \
  X(kParamPercents, -11, "Percents")                         \
  X(kParamSecond, -12, "Second")                             \
  X(kParamMinute, -13, "Minute")                             \
  X(kParamHour, -14, "Hour")                                 \
  X(kParamDay, -15, "Day")                                   \
  X(kParamMonth, -16, "Month")                               \
  X(kParamYear, -17, "Year")                                 \
  X(kParamPassword, -19, "Password")                         \
  X(kParamReportType, -20, "ReportType")                     \
  X(kParamCaptionPurpose, -21, "CaptionPurpose")             \
  X(kParamPLUNumber, -22, "PLUNumber")                       \
  X(kParamBaudRate, -23, "BaudRate")                         \
  X(kParamPortNumber, -24, "PortNumber")                     \
  X(kParamCurrentDeviceName, -25, "CurrentDeviceName")       \
  X(kParamEndDay, -26, "EndDay")                             \
  X(kParamEndMonth, -27, "EndMonth")                         \
  X(kParamEndYear, -28, "EndYear")                           \
  X(kParamINN, -29, "INN")                                   \
  X(kParamSession, -30, "Session")                           \
  X(kParamEndSession, -31, "EndSession")                     \
  X(kParamSerialNumber, -32, "SerialNumber")                 \
  X(kParamMachineNumber, -33, "MachineNumber")               \
  X(kParamDestination, -34, "Destination")                   \
  X(kParamTimeout, -36, "Timeout")                           \
  X(kParamCurrentDeviceIndex, -37, "CurrentDeviceIndex")     \
  X(kParamCurrentDeviceNumber, -38, "CurrentDeviceNumber")   \
  X(kParamUMode, -39, "UMode")                               \
  X(kParamTax, -40, "Tax")                                   \
  X(kParamBarCode, -41, "BarCode")                           \
  X(kParamTable, -42, "Table")                               \
  X(kParamRow, -43, "Row")                                   \
  X(kParamField, -44, "Field")                               \
  X(kParamFieldType, -45, "FieldType")                       \
  X(kParamPointPosition, -46, "PointPosition")               \
  X(kParamFactor, -47, "Factor")                             \
  X(kParamOrderNumber, -48, "OrderNumber")                   \
  X(kParamRecordType, -49, "RecordType")                     \
  X(kParamOrderCode, -50, "OrderCode")                       \
  X(kParamCheckNumber, -51, "CheckNumber")                   \
  X(kParamRouteCode, -52, "RouteCode")                       \
  X(kParamRateType, -53, "RateType")                         \
  X(kParamFirstZone, -54, "FirstZone")                       \
  X(kParamLastZone, -55, "LastZone")                         \
  X(kParamFirstRecord, -56, "FirstRecord")                   \
  X(kParamLastRecord, -57, "LastRecord")                     \
  X(kParamRouteNumber, -58, "RouteNumber")                   \
  X(kParamTestMode, -59, "TestMode")                         \
  X(kParamAccessPassword, -60, "AccessPassword")             \
  X(kParamOutboundStream, -61, "OutboundStream")             \
  X(kParamDrawerOnTimeout, -62, "DrawerOnTimeout")           \
  X(kParamDrawerOffTimeout, -63, "DrawerOffTimeout")         \
  X(kParamDrawerOnQuantity, -64, "DrawerOnQuantity")         \
  X(kParamPrintPurpose, -65, "PrintPurpose")                 \
  X(kParamLineNumber, -66, "LineNumber")                     \
  X(kParamProtocol, -67, "Protocol")                         \
  X(kParamTax1, -68, "Tax1")                                 \
  X(kParamTax2, -69, "Tax2")                                 \
  X(kParamTax3, -70, "Tax3")                                 \
  X(kParamTax4, -71, "Tax4")                                 \
  X(kParamFrequency, -72, "Frequency")                       \
  X(kParamDuration, -73, "Duration")                         \
  X(kParamCount, -74, "Count")                               \
  X(kParamRecFont, -75, "RecFont")                           \
  X(kParamRecBrightness, -76, "RecBrightness")               \
  X(kParamRecFontHeight, -77, "RecFontHeight")               \
  X(kParamHeight, -78, "Height")                             \
  X(kParamRecLineSpacing, -79, "RecLineSpacing")             \
  X(kParamCheckType, -80, "CheckType")                       \
  X(kParamWorkShop, -81, "WorkShop")                         \
  X(kParamPictureNumber, -82, "PictureNumber")               \
  X(kParamLeftMargin, -83, "LeftMargin")                     \
  X(kParamJrnBrightness, -86, "JrnBrightness")               \
  X(kParamJrnFont, -88, "JrnFont")                           \
  X(kParamJrnFontHeight, -89, "JrnFontHeight")               \
  X(kParamJrnLineSpacing, -90, "JrnLineSpacing")             \
  X(kParamWidth, -92, "Width")                               \
  X(kParamRegisterNumber, -93, "RegisterNumber")             \
  X(kParamUnitType, -94, "UnitType")                         \
  X(kParamStreamFormat, -95, "StreamFormat")                 \
  X(kParamBarcodeType, -96, "BarcodeType")                   \
  X(kParamEKLZKPKNumber, -97, "EKLZKPKNumber")               \
  X(kParamSlipLineSpacing, -98, "SlipLineSpacing")           \
  X(kParamAlignment, -99, "Alignment")                       \
  X(kParamScale, -100, "Scale")
// clang-format on

#define QUILLON_PARAM_CONSTANT(Name, Code, Property) inline constexpr std::int32_t Name = Code;
QUILLON_PARAM_CODES(QUILLON_PARAM_CONSTANT)
#undef QUILLON_PARAM_CONSTANT
inline constexpr std::int32_t kParamPriceQuantity = -18;

// Register result codes the protocol classes raise by name. Each one has its
// row, and so its text, in the device text table (DeviceCodeTable); the
// driver error tests hold the two together.
// clang-format off
#define QUILLON_DEVICE_CODES(X)                  \
  X(kResultCheckClosed, -3801)                   \
  X(kResultCheckOpen, -3802)                     \
  X(kResultOutOfPaper, -3807)                    \
  X(kResultPasswordEntry, -3808)                 \
  X(kResultSumBelowAmount, -3810)                \
  X(kResultBadAdjustment, -3813)                 \
  X(kResultTotalOverflow, -3819)                 \
  X(kResultNotInReturn, -3821)                   \
  X(kResultAnnulAndReturn, -3824)                \
  X(kResultStornoTooLarge, -3832)                \
  X(kResultPaidTooLittle, -3835)                 \
  X(kResultNoChangeHere, -3836)                  \
  X(kResultModeNotSupported, -3860)              \
  X(kResultTotalNotRead, -3861)                  \
  X(kResultNoAdjustmentBase, -3863)              \
  X(kResultNotInAnnulment, -3864)                \
  X(kResultNotInSale, -3865)                     \
  X(kResultBadRecordRange, -3869)                \
  X(kResultNothingToCancel, -3871)               \
  X(kResultNoPrinterLink, -3873)                 \
  X(kResultReportInterrupted, -3883)             \
  X(kResultBadPictureNumber, -3898)              \
  X(kResultBadPictureFile, -3899)                \
  X(kResultPrinterMechanism, -3909)              \
  X(kResultBufferOverflow, -3930)                \
  X(kResultPictureTooLarge, -3931)
// clang-format on

#define QUILLON_DEVICE_CONSTANT(Name, Code) inline constexpr std::int32_t Name = Code;
QUILLON_DEVICE_CODES(QUILLON_DEVICE_CONSTANT)
#undef QUILLON_DEVICE_CONSTANT

struct ParamCodeName {
  std::int32_t Code;
  const char* Property;
};

// The constant tables, searched from the first row.
std::span<const CodeText> DriverCodeTable() noexcept;
std::span<const CodeText> DeviceCodeTable() noexcept;
// Rows -1..-100 except -18; the text of each is "Ошибка в " + Property.
// Codes 0 and -18 have texts of their own (see ParamCodeText).
std::span<const ParamCodeName> ParamCodeTable() noexcept;

// Table texts (code page 1251); false when the table has no row for the code.
bool ResultCodeText(std::int32_t code, AnsiString& text);
bool ParamCodeText(std::int32_t paramCode, AnsiString& text);

// A driver failure (or success, with code 0). The message is Text.
class EErrorDrv : public fiscal::Exception {
 public:
  EErrorDrv(std::int32_t code, std::int32_t paramCode = 0, AnsiString text = AnsiString());

  std::int32_t Code() const noexcept { return code_; }
  std::int32_t ParamCode() const noexcept { return paramCode_; }
  const AnsiString& Text() const noexcept { return text_; }

 private:
  std::int32_t code_;
  std::int32_t paramCode_;
  AnsiString text_;
};

// One row of a protocol's device error map: the register's error byte and the
// driver result code it stands for.
struct DeviceErrorRow {
  std::uint8_t DeviceError;
  std::int32_t ResultCode;
};

// A register's own error, translated through its protocol's map. The first
// row whose byte equals deviceCode gives the code; with no such row (also for
// a code outside 0..255 or an empty map) the code is -199 and the text names
// the device code.
class EErrorHard : public EErrorDrv {
 public:
  EErrorHard(std::span<const DeviceErrorRow> map, std::int32_t deviceCode);
};

// A silent abort: the operation was abandoned and the caller reports it.
class EAbort : public fiscal::Exception {
 public:
  EAbort();
};
[[noreturn]] void Abort();

// A late-bound automation call that could not reach its object or member
// (reported as -13).
class EOleError : public fiscal::Exception {
 public:
  using fiscal::Exception::Exception;
};

// The four result values of an automation member.
struct ErrorResult {
  std::int32_t ResultCode = 0;
  std::int32_t BadParam = 0;
  AnsiString ResultDescription;
  AnsiString BadParamDescription;
};

// Fills `result` from a result code, a parameter-error code and an extra text
// appended to the description. Never fails: an unknown result code, and an
// unknown parameter-error code even with a known result code, give -199 with
// the code quoted.
void DescribeError(std::int32_t code, std::int32_t paramCode, const AnsiString& extra,
                   ErrorResult& result);

// The message of an exception in the driver's code page: the text of a
// fiscal::Exception, else what() read as UTF-8. A failure that changes form
// keeps it as " (" + MessageOf(e) + ")" after its own text.
AnsiString MessageOf(const std::exception& e);

// Fills `result` from a caught exception: EErrorDrv (and EErrorHard) with its
// own codes and text, EOleError as -13 and anything else as -199, both with the
// exception's message in brackets.
void ErrorFromException(const std::exception& e, ErrorResult& result);
// The same for a catch (...) handler; an exception of no known class is -199.
void ErrorFromException(std::exception_ptr e, ErrorResult& result);

}  // namespace quillon
