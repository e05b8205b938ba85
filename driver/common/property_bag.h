#pragma once
// The driver's property bag: the current value of every automation property
// the protocol classes read or write. One bag per process, shared by every
// logical device and every automation object: CreateProperty and FreeProperty
// are called by the first and the last user; Property() is the bag meanwhile.
// Read and written only on the automation thread; no locking of the fields.
//
// The default of Password is a setting: the string value "DefaultPassword" of
// the key "\Software\ORNIK\Drivers\5.0\Settings", from HKEY_CURRENT_USER,
// else HKEY_LOCAL_MACHINE, else the factory administrator password "30". A
// value that is not 1..8 decimal digits is ignored. It is read when the bag is
// created.

#include <cstdint>

#include "platform/text/text.h"

namespace quillon {

using fiscal::AnsiString;

// An automation boolean: 0 or -1.
using WordBool = std::int16_t;

inline constexpr char kSettingsKey[] = "\\Software\\ORNIK\\Drivers\\5.0\\Settings";
inline constexpr char kDefaultPasswordValue[] = "DefaultPassword";
inline constexpr char kFactoryPassword[] = "30";

// The configured default of Password (see above).
AnsiString DefaultPassword();

class TProperty {
 public:
  WordBool CheckPaperPresent = 0;
  WordBool ControlPaperPresent = 0;
  WordBool CoverOpened = 0;
  bool ModelCheck = false;
  std::int32_t AdvancedMode = 0;
  AnsiString Barcode;
  bool CacheReport = false;
  AnsiString Caption;
  std::int32_t CaptionPurpose = 0;
  std::int32_t CheckNumber = 0;
  std::int32_t DocNumber = 0;
  std::int32_t CheckState = 0;
  std::int32_t Day = 1;
  std::int32_t Department = 1;
  std::int32_t Destination = 0;
  bool DisableParamWindow = false;
  bool DisablePasswordSettings = false;
  std::int32_t DrawerOffTimeout = 100;
  std::int32_t DrawerOnQuantity = 10;
  std::int32_t DrawerOnTimeout = 100;
  bool DrawerOpened = false;
  std::int32_t ECRError = 0;
  AnsiString ECRErrorDescription;
  bool EnableCheckSumm = true;
  std::int32_t EndDay = 1;
  std::int32_t EndMonth = 1;
  std::int32_t EndSession = 1;
  std::int32_t EndYear = 1998;
  std::int32_t Factor = 2;
  std::int32_t Field = 1;
  std::int32_t FieldType = 0;
  std::int32_t FirstRecord = 1;
  std::int32_t FirstZone = 0;
  bool Fiscal = false;
  std::int32_t Hour = 0;
  AnsiString InboundStream;
  AnsiString INN;
  std::int32_t LastRecord = 1000;
  std::int32_t LastZone = 19;
  std::int32_t LineNumber = 1;
  std::int32_t LogicalNumber = 1;
  AnsiString MachineNumber;
  std::int32_t Minute = 0;
  std::int32_t Mode = 0;
  std::int32_t Month = 1;
  AnsiString Name;
  std::int32_t Operator = 1;
  AnsiString OrderCode;
  std::int32_t OrderNumber = 1;
  AnsiString OutboundStream;
  bool OutOfPaper = false;
  AnsiString Password = DefaultPassword();
  bool PasswordEntered = false;
  std::int32_t PLUNumber = 1;
  bool PrinterConnectionFailed = false;
  std::int32_t PrintPurpose = 3;
  std::int32_t RateType = 0;
  std::int32_t RecordType = 0;
  std::int32_t ReportType = 1;
  std::int32_t RouteCode = 1;
  std::int32_t RouteNumber = 1;
  std::int32_t Row = 1;
  std::int32_t Second = 0;
  AnsiString SerialNumber;
  std::int32_t Session = 1;
  bool SessionOpened = false;
  bool ShowProgress = false;
  std::int32_t SlotNumber = 1;
  std::int32_t Table = 1;
  std::int32_t Tax = 1;
  bool TestMode = false;
  std::int32_t Timeout = 1;
  std::int32_t TransactionType = 0;
  std::int32_t TypeClose = 0;
  std::int32_t UCodePage = 0;
  AnsiString UDescription;
  std::int32_t UMajorVersion = 0;
  std::int32_t UMinorVersion = 0;
  std::int32_t UMode = 0;
  std::int32_t UModel = 1;
  std::int32_t UProtocolVersion = 0;
  std::int32_t UBuild = 0;
  std::int32_t UType = 1;
  double Value = 0.0;
  std::int32_t ValuePurpose = 0;
  std::int32_t Year = 1998;
  double Percents = 1.0;
  double Price = 1.0;
  double Quantity = 1.0;
  double Summ = 0.0;
  std::int32_t Frequency = 1000;
  std::int32_t Duration = 100;
  std::int32_t Count = 0;
  std::int32_t RegisterNumber = 1;
  std::int32_t UnitType = 1;
  std::int32_t RecFont = 0;
  std::int32_t RecBrightness = 0;
  std::int32_t RecFontHeight = 0;
  std::int32_t RecLineSpacing = 0;
  std::int32_t JrnFont = 0;
  std::int32_t JrnBrightness = 0;
  std::int32_t JrnFontHeight = 0;
  std::int32_t JrnLineSpacing = 0;
  std::int32_t SlipLineSpacing = 0;
  std::int32_t PictureNumber = 1;
  std::int32_t LeftMargin = 0;
  std::int32_t CheckType = 1;
  double Remainder = 0.0;
  double Change = 0.0;
  std::int32_t Height = 50;
  std::int32_t Width = 0;
  AnsiString FileName;
  std::int32_t PictureState = 0;
  bool PrinterMechanismError = false;
  bool PrintBarcodeText = true;
  bool BarcodeControlCode = true;
  std::int32_t BarcodeType = 0;
  std::int32_t ACKTimeout = 500;
  std::int32_t ENQTimeout = 5000;
  std::int32_t StreamFormat = 0;
  std::int32_t EKLZKPKNumber = 0;
  std::int32_t EKLZFlags = 0;
  bool FontBold = false;
  bool FontItalic = false;
  bool FontUnderline = false;
  bool FontNegative = false;
  bool FontDblHeight = false;
  bool FontDblWidth = false;
  std::int32_t Alignment = 0;
  bool AutoSize = false;
  double Scale = 100.0;
  std::int32_t WorkShop = 0;
};

// The process-wide bag: CreateProperty creates it on the first call and counts
// users; FreeProperty frees it when the last user is gone. Property() is null
// while no user holds it.
TProperty& CreateProperty();
void FreeProperty() noexcept;
TProperty* Property() noexcept;

}  // namespace quillon
