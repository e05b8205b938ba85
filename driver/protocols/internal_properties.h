/*
 * Keeps one macro list of device properties and expands it into a compile-time table that can be
 * searched by name. The list hands the five columns of each row to whatever macro is passed as X,
 * so another expansion can produce declarations from the same rows in the same order. Here the row
 * macro turns the name into text and pastes the type, target and put words onto prefixes, while
 * the check is copied as an expression. A row's position is also what FindDeviceProperty returns,
 * so the list order doubles as the index shared by lookup and table.
 */
#pragma once
// The device properties of the automation interface as the driver object
// TInternal offers them, declared once in getter order. Every row gives
// TInternal a getter Get_<Name>; a NonVirtual row also a checked setter
// Set_<Name> (its own, outside the slot table); a Virtual row is set through
// the slot Set_<Name> of internal_slots.h, whose check is the base setter's;
// a ReadOnly row is written only by the protocol classes.
//
// Rows: X(Name, Type, Target, Put, Check). Types as in internal_slots.h, and
// WordBool: a 16-bit Boolean stored as it is (the three status flags). Bool
// properties are stored as a byte 0/1 and read as -1/0. Targets: Bag (the
// property bag field of the same name), Field (the driver object's field of
// the same name), Module (the driver module's version "a.b.c.d", not stored).

#include <optional>
#include <string_view>

#include "driver/protocols/internal_slots.h"

namespace quillon {

// clang-format off
#define QUILLON_DEVICE_PROPERTIES(X)                                                     \
  X(ECRError,                Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(ECRErrorDescription,     String,   Bag,    ReadOnly,   kNoCheck)                     \
  X(Percents,                Double,   Bag,    NonVirtual, (FloatRange(0, 100, 2, -11))) \
  X(Price,                   Double,   Bag,    Virtual,    kNoCheck)                     \
  X(Quantity,                Double,   Bag,    Virtual,    kNoCheck)                     \
  X(Summ,                    Double,   Bag,    Virtual,    kNoCheck)                     \
  X(AdvancedMode,            Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(Barcode,                 String,   Bag,    Virtual,    kNoCheck)                     \
  X(CacheReport,             Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(Caption,                 String,   Bag,    Virtual,    kNoCheck)                     \
  X(CaptionPurpose,          Int,      Bag,    Virtual,    kNoCheck)                     \
  X(CheckNumber,             Int,      Bag,    Virtual,    kNoCheck)                     \
  X(CheckState,              Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(Day,                     Int,      Bag,    NonVirtual, (IntRange(1, 31, -15)))       \
  X(Department,              Int,      Bag,    Virtual,    kNoCheck)                     \
  X(WorkShop,                Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Destination,             Int,      Bag,    NonVirtual, (IntRange(0, 1, -34)))        \
  X(DisableParamWindow,      Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(DisablePasswordSettings, Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(DrawerOpened,            Bool,     Bag,    ReadOnly,   kNoCheck)                     \
  X(EnableCheckSumm,         Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(EndDay,                  Int,      Bag,    NonVirtual, (IntRange(1, 31, -26)))       \
  X(EndMonth,                Int,      Bag,    NonVirtual, (IntRange(1, 12, -27)))       \
  X(EndSession,              Int,      Bag,    Virtual,    kNoCheck)                     \
  X(EndYear,                 Int,      Bag,    NonVirtual, (IntRange(1998, 2089, -28)))  \
  X(Factor,                  Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Field,                   Int,      Bag,    Virtual,    kNoCheck)                     \
  X(FieldType,               Int,      Bag,    Virtual,    kNoCheck)                     \
  X(FirstRecord,             Int,      Bag,    Virtual,    kNoCheck)                     \
  X(FirstZone,               Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Fiscal,                  Bool,     Bag,    ReadOnly,   kNoCheck)                     \
  X(Hour,                    Int,      Bag,    NonVirtual, (IntRange(0, 23, -14)))       \
  X(InboundStream,           String,   Bag,    ReadOnly,   kNoCheck)                     \
  X(INN,                     String,   Bag,    NonVirtual, (DigitText(12, -29)))         \
  X(LastRecord,              Int,      Bag,    Virtual,    kNoCheck)                     \
  X(LastZone,                Int,      Bag,    Virtual,    kNoCheck)                     \
  X(LogicalNumber,           Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(MachineNumber,           String,   Bag,    Virtual,    kNoCheck)                     \
  X(Minute,                  Int,      Bag,    NonVirtual, (IntRange(0, 59, -13)))       \
  X(Mode,                    Int,      Bag,    NonVirtual, (IntRange(0, 6, -4)))         \
  X(ModelCheck,              Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(Model,                   Int,      Field,  ReadOnly,   kNoCheck)                     \
  X(Month,                   Int,      Bag,    NonVirtual, (IntRange(1, 12, -16)))       \
  X(Name,                    String,   Bag,    Virtual,    kNoCheck)                     \
  X(Operator,                Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(OrderCode,               String,   Bag,    Virtual,    kNoCheck)                     \
  X(OrderNumber,             Int,      Bag,    Virtual,    kNoCheck)                     \
  X(OutboundStream,          String,   Bag,    Virtual,    kNoCheck)                     \
  X(OutOfPaper,              Bool,     Bag,    ReadOnly,   kNoCheck)                     \
  X(PrinterMechanismError,   Bool,     Bag,    ReadOnly,   kNoCheck)                     \
  X(Password,                String,   Bag,    Virtual,    kNoCheck)                     \
  X(PasswordEntered,         Bool,     Bag,    ReadOnly,   kNoCheck)                     \
  X(PLUNumber,               Int,      Bag,    Virtual,    kNoCheck)                     \
  X(PointPosition,           Int,      Field,  Virtual,    kNoCheck)                     \
  X(PrinterConnectionFailed, Bool,     Bag,    ReadOnly,   kNoCheck)                     \
  X(RateType,                Int,      Bag,    Virtual,    kNoCheck)                     \
  X(RecordType,              Int,      Bag,    Virtual,    kNoCheck)                     \
  X(ReportType,              Int,      Bag,    Virtual,    kNoCheck)                     \
  X(ROMVersion,              String,   Field,  ReadOnly,   kNoCheck)                     \
  X(RouteCode,               Int,      Bag,    Virtual,    kNoCheck)                     \
  X(RouteNumber,             Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Row,                     Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Second,                  Int,      Bag,    NonVirtual, (IntRange(0, 59, -12)))       \
  X(SerialNumber,            String,   Bag,    Virtual,    kNoCheck)                     \
  X(Session,                 Int,      Bag,    Virtual,    kNoCheck)                     \
  X(SessionOpened,           Bool,     Bag,    ReadOnly,   kNoCheck)                     \
  X(ShowProgress,            Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(SlotNumber,              Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(Table,                   Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Tax,                     Int,      Bag,    Virtual,    kNoCheck)                     \
  X(TestMode,                Bool,     Bag,    Virtual,    kNoCheck)                     \
  X(Timeout,                 Int,      Bag,    Virtual,    kNoCheck)                     \
  X(TransactionType,         Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(TypeClose,               Int,      Bag,    Virtual,    kNoCheck)                     \
  X(UBuild,                  Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(UCodePage,               Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(UDescription,            String,   Bag,    ReadOnly,   kNoCheck)                     \
  X(UMajorVersion,           Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(UMinorVersion,           Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(UMode,                   Int,      Bag,    Virtual,    kNoCheck)                     \
  X(UModel,                  Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(UProtocolVersion,        Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(UType,                   Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(Value,                   Double,   Bag,    Virtual,    kNoCheck)                     \
  X(ValuePurpose,            Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Version,                 String,   Module, ReadOnly,   kNoCheck)                     \
  X(Year,                    Int,      Bag,    NonVirtual, (IntRange(1998, 2089, -17)))  \
  X(CheckPaperPresent,       WordBool, Bag,    ReadOnly,   kNoCheck)                     \
  X(ControlPaperPresent,     WordBool, Bag,    ReadOnly,   kNoCheck)                     \
  X(CoverOpened,             WordBool, Bag,    ReadOnly,   kNoCheck)                     \
  X(DrawerOffTimeout,        Int,      Bag,    Virtual,    kNoCheck)                     \
  X(DrawerOnQuantity,        Int,      Bag,    Virtual,    kNoCheck)                     \
  X(DrawerOnTimeout,         Int,      Bag,    Virtual,    kNoCheck)                     \
  X(PrintPurpose,            Int,      Bag,    Virtual,    kNoCheck)                     \
  X(LineNumber,              Int,      Bag,    Virtual,    kNoCheck)                     \
  X(RecBrightness,           Int,      Bag,    Virtual,    kNoCheck)                     \
  X(RecFont,                 Int,      Bag,    Virtual,    kNoCheck)                     \
  X(RecFontHeight,           Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Height,                  Int,      Bag,    Virtual,    kNoCheck)                     \
  X(RecLineSpacing,          Int,      Bag,    Virtual,    kNoCheck)                     \
  X(SlipLineSpacing,         Int,      Bag,    Virtual,    kNoCheck)                     \
  X(CheckType,               Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Count,                   Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Duration,                Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Frequency,               Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Change,                  Double,   Bag,    ReadOnly,   kNoCheck)                     \
  X(Remainder,               Double,   Bag,    ReadOnly,   kNoCheck)                     \
  X(CharLineLength,          Int,      Field,  ReadOnly,   kNoCheck)                     \
  X(PixelLineLength,         Int,      Field,  ReadOnly,   kNoCheck)                     \
  X(LeftMargin,              Int,      Bag,    Virtual,    kNoCheck)                     \
  X(PictureNumber,           Int,      Bag,    Virtual,    kNoCheck)                     \
  X(JrnBrightness,           Int,      Bag,    Virtual,    kNoCheck)                     \
  X(JrnFont,                 Int,      Bag,    Virtual,    kNoCheck)                     \
  X(JrnFontHeight,           Int,      Bag,    Virtual,    kNoCheck)                     \
  X(JrnLineSpacing,          Int,      Bag,    Virtual,    kNoCheck)                     \
  X(Width,                   Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(FileName,                String,   Bag,    Virtual,    kNoCheck)                     \
  X(RegisterNumber,          Int,      Bag,    Virtual,    kNoCheck)                     \
  X(UnitType,                Int,      Bag,    Virtual,    kNoCheck)                     \
  X(DocNumber,               Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(PictureState,            Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(PrintBarcodeText,        Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(ACKTimeout,              Int,      Bag,    Virtual,    kNoCheck)                     \
  X(ENQTimeout,              Int,      Bag,    Virtual,    kNoCheck)                     \
  X(StreamFormat,            Int,      Bag,    Virtual,    kNoCheck)                     \
  X(BarcodeType,             Int,      Bag,    Virtual,    kNoCheck)                     \
  X(BarcodeControlCode,      Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(EKLZKPKNumber,           Int,      Bag,    NonVirtual, (IntRange(0, 99999999, -97))) \
  X(EKLZFlags,               Int,      Bag,    ReadOnly,   kNoCheck)                     \
  X(FontBold,                Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(FontDblHeight,           Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(FontDblWidth,            Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(FontNegative,            Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(FontItalic,              Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(FontUnderline,           Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(Alignment,               Int,      Bag,    NonVirtual, (IntRange(0, 2, -99)))        \
  X(AutoSize,                Bool,     Bag,    NonVirtual, kNoCheck)                     \
  X(Scale,                   Double,   Bag,    NonVirtual, (Positive(-100)))
// clang-format on

enum class TPropertyPut : std::uint8_t {
  // This is value 0, so a value-initialised TPropertyPut stands for a property without a setter.
  // Rows of this kind carry kNoCheck because there is no setter in which a check could run:
  // ECRError and CheckState, for example, offer a getter alone.
  ppReadOnly,    // the protocol classes write it
  // The kNoCheck in such a row does not mean that every value is accepted. Price is listed with
  // kNoCheck, yet whatever limits it has belong to the base setter behind its slot. Code that
  // judges a value from this table alone must therefore look at Put before it relies on Check.
  ppVirtual,     // through the slot Set_<Name>
  // For these rows the table holds the check itself. The number and text rows carry a real one,
  // such as Hour with 0 to 23, while the Bool rows have kNoCheck, as a Boolean that is stored as 0
  // or 1 has no range to test.
  ppNonVirtual,  // through TInternal's own checked setter
};

// One expanded row, kept as plain constant data so that generic code can decide how to read or
// write a property without a branch for each name. The table fills it by position, so the member
// order must match the order of the braces in QUILLON_PROPERTY_INFO. A new member has to be added
// to that macro in the same place, or the later values would land in the wrong members or fail to
// compile.
struct TPropertyInfo {
  // Views the string literal that #Name produces, so it owns nothing and stays valid for the whole
  // run. It keeps the spelling of the list, as in "ECRError". Ignoring letter case is the work of
  // the lookup: a plain == on this view still tells "ecrerror" and "ECRError" apart.
  std::string_view Name;
  // Decides the width in storage and the conversion on reading. A set Fiscal is a Bool, so it is
  // the byte 1 in storage and reads as -1, while CoverOpened is a WordBool whose 16 bits pass
  // through unchanged. Handling the two alike would use the wrong width or skip the conversion.
  TValueType Type;
  // Type alone cannot tell where a value lives: Model and LogicalNumber are both Int, but the
  // first is a field of the driver object and the second sits in the property bag. Version is the
  // one Module row, and as nothing is stored behind it, it has to stay ReadOnly.
  TValueTarget Target;
  // Independent of Target, so neither can be derived from the other. PointPosition is a Field row
  // that is set through its slot, while Model, ROMVersion, CharLineLength and PixelLineLength are
  // Field rows that are ReadOnly.
  TPropertyPut Put;
  // Built from constants, so it cannot weigh one property against another: Day is held to 1 to 31
  // whatever Month contains. The last argument differs in every checked row, which keeps equal
  // limits distinguishable. Day and EndDay both use 1 to 31, but the first carries -15 and the
  // second -26. A copied row therefore needs its own number as well as its own name.
  TValueCheck Check;  // ppNonVirtual: the setter's check (ppVirtual: see the slot)
};

// Translates the put column into an enumerator, together with the next two macros. For Price, ##
// joins the prefix and the bare word Virtual into QUILLON_PROPERTY_PUT_Virtual, which the
// preprocessor then replaces with TPropertyPut::ppVirtual when it rescans the line. A misspelt
// word in the column leaves an undeclared identifier, so the mistake stops the build instead of
// producing a wrong row.
#define QUILLON_PROPERTY_PUT_ReadOnly TPropertyPut::ppReadOnly
#define QUILLON_PROPERTY_PUT_Virtual TPropertyPut::ppVirtual
// Unlike the row macro, these three stay defined after the table, so a further expansion of the
// list can use them too. Another kind of put needs both an enumerator and a macro whose suffix is
// the exact word written in the list.
#define QUILLON_PROPERTY_PUT_NonVirtual TPropertyPut::ppNonVirtual

// Rows land in list order: ECRError is 0, ECRErrorDescription 1, and Percents 2 with Double, Bag,
// ppNonVirtual and its FloatRange check. Inserting a row shifts each index after it, so an index
// should not be kept where it could outlive a change of the list. Each list row but the last ends
// in a backslash; appending after Scale means adding one to Scale's row, or the new row falls
// outside the macro. Being inline, the array is one object shared by all translation units that
// include it.
inline constexpr TPropertyInfo kDeviceProperties[] = {
#define QUILLON_PROPERTY_INFO(Name, Type, Target, Put, Check)                                   \
  {#Name, QUILLON_VALUE_TYPE_##Type, QUILLON_VALUE_TARGET_##Target, QUILLON_PROPERTY_PUT_##Put, \
   Check},
    QUILLON_DEVICE_PROPERTIES(QUILLON_PROPERTY_INFO)
#undef QUILLON_PROPERTY_INFO
};

// Taken from the array, so it follows the list without a number kept by hand. Valid row indices
// run from 0 to kDevicePropertyCount - 1. An unknown name is reported by FindDeviceProperty as an
// empty optional, not as this count, so the optional has to be tested before its value is used as
// an index. As a constant expression it can also size an array that runs parallel to the table.
inline constexpr std::size_t kDevicePropertyCount = std::size(kDeviceProperties);

// The row of that property name, in any letter case (automation names are).
std::optional<std::size_t> FindDeviceProperty(std::string_view name) noexcept;

}  // namespace quillon
