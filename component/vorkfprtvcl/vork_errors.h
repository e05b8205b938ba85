#pragma once
// The exceptions of the register component. Code tells the kind of failure
// (fixed per class), CodeEx the case: the register's error code, the argument,
// the reply defect or the document property.
//
// A class with a detail builds its message as title + detail. Detail texts
// begin with ":" CR LF (see below); a detail handed in without that separator
// gets it, and an empty or missing detail leaves the title alone. Messages are
// built when the exception is created.

#include <optional>
#include <span>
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

class EVorkRequestAborted : public EVorkConnection {
 public:
  EVorkRequestAborted();
};
class EVorkConnOpened : public EVorkConnection {
 public:
  EVorkConnOpened();
};
class EVorkConnClosed : public EVorkConnection {
 public:
  EVorkConnClosed();
};
class EVorkNoResponse : public EVorkConnection {
 public:
  EVorkNoResponse();
};
class EVorkUnknownDevice : public EVorkConnection {
 public:
  EVorkUnknownDevice();
};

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

class EVorkDocOverflow : public EVorkDocError {
 public:
  EVorkDocOverflow();
};
class EVorkNoDocument : public EVorkDocError {
 public:
  EVorkNoDocument();
};
class EVorkDocOpened : public EVorkDocError {
 public:
  EVorkDocOpened();
};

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

class EVorkOperationCancelled : public EVorkError {
 public:
  EVorkOperationCancelled();
};

// The register's error codes (the CodeEx of EVorkEcrError) the component
// acts on; their texts are rows of the register's error table.
namespace ecr {
// The operation was interrupted: the document or report may have been
// printed all the same.
inline constexpr int kInterrupted = 10;
}  // namespace ecr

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

// Document property codes, written as two decimal digits in each property
// record; they are the CodeEx of EVorkDuplication and EVorkNoProperty.
enum TVorkPropCode : int {
  mpcSerialNumber = 0,
  mpcHeaderLine1 = 1,
  mpcHeaderLine2 = 2,
  mpcHeaderLine3 = 3,
  mpcHeaderLine4 = 4,
  mpcDateTime = 5,
  mpcOperInfo = 6,
  mpcDocNumber = 7,
  mpcReceiptNumber = 8,
  mpcAccount = 9,
  mpcTaxPayerNumber = 10,
  mpcItem = 11,
  mpcTotal = 12,
  mpcPay = 13,
  mpcChange = 14,
  mpcTaxSum0 = 15,  // tax sums of tax groups 0..4
  mpcTaxSum1 = 16,
  mpcTaxSum2 = 17,
  mpcTaxSum3 = 18,
  mpcTaxSum4 = 19,
  mpcFiscalSign = 20,
  mpcDocAdjustment = 21,
  mpcEKLZData = 22,
  mpcGraphicHeader = 23,
  mpcRegNumber = 24,
  mpcBarcode = 98,
  mpcCustom = 99,
};

// Message texts. Titles are the messages of the classes without detail.
// Every detail text (the named details below, InvalidArgText, BadResponseText
// and PropertyText) begins with ":" CR LF, so that title + detail reads as the
// title, a colon, a line break and the detail. EcrErrorText is the bare text:
// EVorkEcrError puts the separator in itself.
namespace title {
inline constexpr std::u16string_view kRequestAborted = u"Выполнение запроса было прервано";
inline constexpr std::u16string_view kConnOpened = u"Соединение с ККМ не закрыто";
inline constexpr std::u16string_view kConnClosed = u"Соединение с ККМ не открыто";
inline constexpr std::u16string_view kNoResponse = u"ККМ не отвечает";
inline constexpr std::u16string_view kUnknownDevice = u"ККМ не опознана";
inline constexpr std::u16string_view kOperationCancelled = u"Операция была отменена";
inline constexpr std::u16string_view kNoConversion = u"Невозможно произвести перекодировку строки";
inline constexpr std::u16string_view kUnsupported = u"Операция не поддерживается используемой ККМ";
inline constexpr std::u16string_view kDocOverflow =
    u"Слишком большое число позиций чека или реквизитов документа";
inline constexpr std::u16string_view kNoDocument = u"Нет открытого фискального документа";
inline constexpr std::u16string_view kDocOpened = u"Фискальный документ уже открыт";
inline constexpr std::u16string_view kForbidden =
    u"Операция не допустима в контексте открытого типа документа, вида финансовой операции или "
    u"типа оплаты";
inline constexpr std::u16string_view kForbiddenVersion =
    u"Операция не поддерживается используемой ККМ в контексте открытого типа документа, вида "
    u"финансовой операции или типа оплаты";
inline constexpr std::u16string_view kDuplication =
    u"Дублирование реквизита в открытом документе не допустимо";
inline constexpr std::u16string_view kNoProperty = u"В документе отсутствует обязательный реквизит";
inline constexpr std::u16string_view kInvalidArg = u"Неверное значение аргумента";
inline constexpr std::u16string_view kBadResponse = u"Неверный ответ ККМ";
inline constexpr std::u16string_view kEcrError = u"Ошибка ККМ";
}  // namespace title

// Argument codes of EVorkInvalidArg. kNone has no detail text: its message is
// the title alone (a value whose digits do not fit its field). Codes 7, 25 and
// 47 are not used.
namespace arg {
inline constexpr int kNone = 0;
inline constexpr int kPortNum = 1;
inline constexpr int kBaudRate = 2;
inline constexpr int kBaudRateUnsupported = 3;
inline constexpr int kTimeout = 4;
inline constexpr int kProtocol = 5;
inline constexpr int kOperNum = 6;
inline constexpr int kOperType = 8;
inline constexpr int kOperTypeUnsupported = 9;
inline constexpr int kCopyCount = 10;
inline constexpr int kImprintOffset = 11;
inline constexpr int kPropertyOffset = 12;
inline constexpr int kCopyOverlapsFiscalSign = 13;
inline constexpr int kFiscalSignNotLowest = 14;
inline constexpr int kImprintIndex = 15;
inline constexpr int kOperInfoFormat = 16;
inline constexpr int kPayType = 17;
inline constexpr int kPayTypeUnsupported = 18;
inline constexpr int kPayTypeForbidden = 19;
inline constexpr int kPaySum = 20;
inline constexpr int kItemSum = 21;
inline constexpr int kDepartNum = 22;
inline constexpr int kItemCode = 23;
inline constexpr int kAdjustment = 24;
inline constexpr int kQuantityPrecision = 26;
inline constexpr int kTaxIndex = 27;
inline constexpr int kItemSumTooLarge = 28;
inline constexpr int kHeaderLineNum = 29;
inline constexpr int kItemType = 30;
inline constexpr int kItemTypeUnsupported = 31;
inline constexpr int kItemTypeForbidden = 32;
inline constexpr int kDate = 33;
inline constexpr int kPulseChannel = 34;
inline constexpr int kPulseInterval = 35;
inline constexpr int kPulseCount = 36;
inline constexpr int kFeedLines = 37;
inline constexpr int kFeedDirectionUnsupported = 38;
inline constexpr int kTitleNum = 39;
inline constexpr int kSerialNumber = 40;
inline constexpr int kTaxRate = 41;
inline constexpr int kCounterNum = 42;
inline constexpr int kCounterUnsupported = 43;
inline constexpr int kFiscalRecordNum = 44;
inline constexpr int kPrinterContrast = 45;
inline constexpr int kLeading = 46;
inline constexpr int kGraphicWidth = 48;
inline constexpr int kGraphicHeight = 49;
inline constexpr int kGraphicData = 50;
inline constexpr int kAccountNum = 51;
inline constexpr int kEKLZDataNotLowest = 52;
inline constexpr int kGraphicNum = 53;
inline constexpr int kParameterCode = 54;
inline constexpr int kRoundingRule = 55;
inline constexpr int kRoundingMode = 56;
inline constexpr int kClockDriftPeriod = 57;
inline constexpr int kI2CFrequency = 58;
inline constexpr int kGrandTotalPrintMode = 59;
inline constexpr int kTechFeedCuts = 60;
}  // namespace arg

// Details of EVorkUnsupported: what the connected register lacks.
namespace unsupported {
inline constexpr std::u16string_view kStandardReceipt = u":\r\nпроведение стандартного чека";
inline constexpr std::u16string_view kCustomDoc =
    u":\r\nпроведение произвольного фискального документа";
inline constexpr std::u16string_view kFiscalDoc =
    u":\r\nпроведение фискального документа (составного чека)";
inline constexpr std::u16string_view kCopyFiscalDoc =
    u":\r\nпечать копии ранее проведенного документа";
inline constexpr std::u16string_view kDocAdjustment = u":\r\nначисление скидок / надбавок на чек";
inline constexpr std::u16string_view kTaxSum = u":\r\nвычисление налогов";
inline constexpr std::u16string_view kFiscalSign = u":\r\nуказание фискального признака";
inline constexpr std::u16string_view kBarcode = u":\r\nдобавление штрих-кода";
inline constexpr std::u16string_view kRegNumber = u":\r\nпечать регистрационного номера ККМ";
inline constexpr std::u16string_view kGraphicHeader = u":\r\nиспользование графического клише";
inline constexpr std::u16string_view kGraphics =
    u":\r\nпрограммирование / печать графических изображений";
inline constexpr std::u16string_view kEKLZ = u":\r\nработа с ЭКЛЗ";
inline constexpr std::u16string_view kEKL = u":\r\nработа с ЭКЛ";
inline constexpr std::u16string_view kOpenDay =
    u":\r\nрегистрация кассиров и явное открытие кассовой смены";
inline constexpr std::u16string_view kXReportByDep = u":\r\nпечать X-отчета по отделам";
inline constexpr std::u16string_view kXReportByOper = u":\r\nпечать X-отчета по кассирам";
inline constexpr std::u16string_view kReprintDocument = u":\r\nповторная печать документа";
inline constexpr std::u16string_view kFiscalReportAll =
    u":\r\nфискальный отчет по всему содержимому фискальной памяти";
inline constexpr std::u16string_view kFeedAndCut = u":\r\nпрогон / отрез чековой ленты";
inline constexpr std::u16string_view kDisplay = u":\r\nвывод на дисплей покупателя";
inline constexpr std::u16string_view kDevExStatus = u":\r\nзапрос расширенного статуса устройства";
inline constexpr std::u16string_view kPrintHeader = u":\r\nупреждающая печать заголовка чека";
inline constexpr std::u16string_view kResourceInfo =
    u":\r\nраспечатка информации о свободных ресурсах";
inline constexpr std::u16string_view kQuerySerialNumber = u":\r\nчтение серийного номера ККМ";
inline constexpr std::u16string_view kQueryTaxPayerNumber = u":\r\nчтение ИНН владельца ККМ";
inline constexpr std::u16string_view kQueryRegNumber = u":\r\nчтение регистрационного номера ККМ";
inline constexpr std::u16string_view kQueryHeaderLine = u":\r\nчтение строк клише";
inline constexpr std::u16string_view kDepartName = u":\r\nчтение / изменение наименований отделов";
inline constexpr std::u16string_view kQueryTitle = u":\r\nчтение программируемых заголовков";
inline constexpr std::u16string_view kSetTitle = u":\r\nизменение программируемых заголовков";
inline constexpr std::u16string_view kSetSerialNumber = u":\r\nизменение серийного номера ККМ";
inline constexpr std::u16string_view kTax =
    u":\r\nчтение / изменение программируемых налоговых ставок";
inline constexpr std::u16string_view kQueryParameters = u":\r\nзапрос параметров ККМ";
inline constexpr std::u16string_view kSetParameters = u":\r\nустановка параметров ККМ";
inline constexpr std::u16string_view kOperPassword =
    u":\r\nиспользование различных паролей операторов";
}  // namespace unsupported

// Details of EVorkForbidden: what does not fit the open document, operation
// type or payment type.
namespace forbidden {
inline constexpr std::u16string_view kStandardReceipt = u":\r\nпроведение стандартного чека";
inline constexpr std::u16string_view kCustomDoc =
    u":\r\nпроведение произвольного фискального документа";
inline constexpr std::u16string_view kFiscalDoc =
    u":\r\nпроведение фискального документа (составного чека)";
inline constexpr std::u16string_view kDocProperty =
    u":\r\nдобавление реквизитов фискального документа";
inline constexpr std::u16string_view kDocAdjustment = u":\r\nначисление скидок / надбавок на чек";
inline constexpr std::u16string_view kTotal = u":\r\nпечать итога документа";
inline constexpr std::u16string_view kPay = u":\r\nоплата чека";
inline constexpr std::u16string_view kChange = u":\r\nпечать суммы сдачи";
inline constexpr std::u16string_view kTaxSum = u":\r\nвычисление налогов";
inline constexpr std::u16string_view kEKLZData = u":\r\nдобавление данных ЭКЛЗ";
}  // namespace forbidden

// Details of EVorkForbiddenVersion.
namespace forbidden_version {
inline constexpr std::u16string_view kReceiptNumber = u":\r\nуказание номера чека";
inline constexpr std::u16string_view kPay = u":\r\nоплата чека";
}  // namespace forbidden_version

struct CodeText {
  int code;
  std::u16string_view text;
};

// Texts of the tables, or nullopt when a code has none.
std::optional<std::u16string_view> EcrErrorText(int ecrCode) noexcept;
std::optional<std::u16string_view> InvalidArgText(int argCode) noexcept;
std::optional<std::u16string_view> BadResponseText(int defectCode) noexcept;
std::optional<std::u16string_view> PropertyText(int propCode) noexcept;

// The whole tables, in ascending code order.
std::span<const CodeText> EcrErrorTexts() noexcept;
std::span<const CodeText> InvalidArgTexts() noexcept;
std::span<const CodeText> BadResponseTexts() noexcept;

}  // namespace vorkfprt
