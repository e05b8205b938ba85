/*
 * Expands three row lists into the enumeration TSlot and the constexpr table kSlots. Both expand
 * setters, then operations, then hooks, so a TSlot value is also the index of its row, and
 * SlotInfo and FindSlot depend on that. A row carries its protocol classes as a bit set and, for a
 * setter, the value type, the storage place and a TValueCheck built by one of the small factory
 * functions. The one-byte sets of sequence states are defined here too, for the override tables of
 * the protocol classes. Everything is a constant or a constexpr function, so nothing here changes
 * at run time, and the counts are checked while compiling.
 */
#pragma once
// The virtual operations of the per-device driver object TInternal, declared
// once, in the order of their slots: 69 property setters, 89 operations and
// the three protocol hooks. Each row names the protocol classes that override
// the slot; a protocol class declares its overrides as a table of TOverride
// rows (internal.h), and TInternal's one dispatcher runs them.
//
// Setter rows: X(Name, Type, Target, Check, OverriddenBy). The base setter
// Set_<Name> checks the value (kNoCheck: none) and stores it into the property
// bag field <Name> (Target Bag) or into the driver object's own field (Target
// Field). Types: Double, Int, String (8-bit text), Bool (a 16-bit Boolean at
// the interface, a byte 0/1 in the bag).
//
// Operation rows: X(Name, OverriddenBy). The base operation raises -12 (not
// supported) with parameter code 0.
//
// Hook rows: X(Name, OverriddenBy). Identify and Exchange are C++ virtual
// members of TInternal; CheckSequence is the same for every class.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace quillon {

// ---- Sequence states --------------------------------------------------------

// The multi-call sequence a driver object is in.
enum TSequenceState : std::uint8_t {
  // The values double as bit numbers in TSequenceSet, so a state must stay below 8. NoIdentify
  // already takes 6, which leaves 7 as the last free number before the set needs a wider type.
  ssIdle = 0,
  ssAdding = 1,      // BeginAdd .. EndAdd (ORNIK classes)
  ssReporting = 2,   // BeginReport .. EndReport (ORNIK classes)
  ssDocument = 3,    // BeginDocument .. EndDocument (Vorkel)
  ssPrintField = 4,  // AddField .. PrintField (Vorkel)
  ssPayment = 5,     // first Payment or StornoPayment .. end of receipt (Shtrih)
};

// The extra member of an allowed set: the operation never identifies the
// register first.
inline constexpr std::uint8_t NoIdentify = 6;

// A set over the TSequenceState values and NoIdentify, one byte: bit n holds
// value n.
class TSequenceSet {
 public:
  // A default-made set has no bits and equals the one built from an empty list. That differs from
  // a set holding ssIdle, whose value 0 occupies bit 0.
  constexpr TSequenceSet() = default;
  // Takes plain bytes so that states and NoIdentify can be mixed in one list: {ssIdle, NoIdentify}
  // sets bits 0 and 6 and gives 0x41. Repeating a member changes nothing.
  constexpr TSequenceSet(std::initializer_list<std::uint8_t> members) {
    // The OR is computed as int, hence the cast back to one byte.
    for (std::uint8_t m : members) bits_ = static_cast<std::uint8_t>(bits_ | Bit(m));
  }
  // True for a set without members; {ssIdle} is not empty, since its byte is 1.
  constexpr bool Empty() const noexcept { return bits_ == 0; }
  // A member of 8 or more yields a zero mask and is therefore reported as absent.
  constexpr bool Has(std::uint8_t member) const noexcept { return (bits_ & Bit(member)) != 0; }
  constexpr std::uint8_t Bits() const noexcept { return bits_; }
  constexpr bool operator==(const TSequenceSet&) const = default;

 private:
  // Numbers from 8 up map to 0 instead of being shifted out of the byte, so the constructor
  // ignores them and Has answers false. For example, Bit(5) is 0x20 and Bit(8) is 0.
  static constexpr std::uint8_t Bit(std::uint8_t member) noexcept {
    return member < 8 ? static_cast<std::uint8_t>(1u << member) : 0;
  }
  std::uint8_t bits_ = 0;
};

// ---- Protocol classes ---------------------------------------------------------

// One bit per protocol class, bit n for the class of protocol number n.
using TClassSet = std::uint8_t;
// The empty set. ANDed with a row's OverriddenBy it gives 0, so an unknown protocol number matches
// no row.
inline constexpr TClassSet kNoClass = 0;
inline constexpr TClassSet kClass1x = 1 << 0;      // TInternalOrnik_1_x, protocol 0
inline constexpr TClassSet kClass2x = 1 << 1;      // TInternalOrnik_2_x, protocol 1
inline constexpr TClassSet kClassVorkel = 1 << 2;  // TInternalVelmora, protocol 2
inline constexpr TClassSet kClassShtrih = 1 << 3;  // TInternalShtrih, protocol 3

// Turns a protocol number into its one-bit set: 2 gives 1 << 2 = 4, which is kClassVorkel. Numbers
// outside 0..3 give kNoClass; the range test comes before the shift because a negative shift count
// is undefined. A fifth protocol class needs a new constant and a higher limit here.
constexpr TClassSet ClassOfProtocol(std::int32_t protocol) noexcept {
  return protocol >= 0 && protocol < 4 ? static_cast<TClassSet>(1u << protocol) : kNoClass;
}

// ---- Value checks ---------------------------------------------------------------

// What a setter checks before it stores. A failed check raises -6 with
// ParamCode; nothing is stored then.
enum class TCheckKind : std::uint8_t {
  // Zero-valued and the default of TValueCheck::Kind, so a check nobody filled in means that no
  // check is made.
  ckNone,
  ckIntRange,    // Low <= value <= High (int32, inclusive)
  ckFloatRange,  // CheckFloatValue(value, Low, High, Decimals)
  ckDigits,      // at most MaxLength characters, each '0'..'9'; empty passes
  ckPositive,    // value > 0.0
};

// One check as plain data, so that it can stand in a constexpr table. Kind decides which of the
// other members count; the factories below set just those and leave the rest at zero.
struct TValueCheck {
  TCheckKind Kind = TCheckKind::ckNone;
  // Low and High serve integer and floating ranges alike. A double holds each int32 value exactly,
  // so an integer bound loses nothing by being stored here.
  double Low = 0;
  double High = 0;
  std::int32_t Decimals = 0;   // ckFloatRange
  std::int32_t MaxLength = 0;  // ckDigits
  // Tells the caller which property was refused, for example -81 in the WorkShop row.
  std::int32_t ParamCode = 0;
  constexpr bool operator==(const TValueCheck&) const = default;
};

// The same value as a default-made TValueCheck, with Kind ckNone. Setter rows use it when the base
// setter stores whatever it gets.
inline constexpr TValueCheck kNoCheck{};
// Both bounds belong to the range: IntRange(1, 2, -66) accepts 1 and 2 and refuses 0 and 3 with
// parameter code -66.
constexpr TValueCheck IntRange(std::int32_t low, std::int32_t high, std::int32_t paramCode) {
  // Designated initialisers must follow the order in which TValueCheck declares its members, so
  // moving a member there breaks these functions. Decimals and MaxLength are left out and stay 0.
  return {.Kind = TCheckKind::ckIntRange,
          .Low = double(low),
          .High = double(high),
          .ParamCode = paramCode};
}
// Carries the number of decimals beside the bounds, because the check is made by CheckFloatValue
// with all three. The quantity check in ornik1.cpp, FloatRange(0, 99999.999, 3, -7), is an
// example.
constexpr TValueCheck FloatRange(double low, double high, std::int32_t decimals,
                                 std::int32_t paramCode) {
  return {.Kind = TCheckKind::ckFloatRange,
          .Low = low,
          .High = high,
          .Decimals = decimals,
          .ParamCode = paramCode};
}
// Bounds the number of characters, not the numeric value: with maxLength 8, "00000001" fits while
// a ninth digit does not, even a leading zero.
constexpr TValueCheck DigitText(std::int32_t maxLength, std::int32_t paramCode) {
  return {.Kind = TCheckKind::ckDigits, .MaxLength = maxLength, .ParamCode = paramCode};
}
// Needs no bounds, since the limit of zero lies in the kind itself. Zero is refused, unlike with a
// range that starts at 0.
constexpr TValueCheck Positive(std::int32_t paramCode) {
  return {.Kind = TCheckKind::ckPositive, .ParamCode = paramCode};
}

// ---- The slots ---------------------------------------------------------------------

#define QUILLON_ALL_CLASSES (kClass1x | kClass2x | kClassVorkel | kClassShtrih)

// clang-format off
#define QUILLON_INTERNAL_SETTERS(X)                                                                \
  X(Price,            Double, Bag,   kNoCheck,                 kNoClass)                           \
  X(Quantity,         Double, Bag,   kNoCheck,                 QUILLON_ALL_CLASSES)                \
  X(Summ,             Double, Bag,   kNoCheck,                 kNoClass)                           \
  X(Barcode,          String, Bag,   kNoCheck,                 kClassShtrih)                       \
  X(Caption,          String, Bag,   kNoCheck,                 kNoClass)                           \
  X(CaptionPurpose,   Int,    Bag,   kNoCheck,                 kClass1x)                           \
  X(CheckNumber,      Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(Department,       Int,    Bag,   kNoCheck,                 kClass1x | kClass2x | kClassShtrih) \
  X(WorkShop,         Int,    Bag,   (IntRange(0, 99, -81)),   kNoClass)                           \
  X(DrawerOffTimeout, Int,    Bag,   kNoCheck,                 kClass2x | kClassVorkel)            \
  X(DrawerOnQuantity, Int,    Bag,   kNoCheck,                 kClass2x | kClassVorkel)            \
  X(DrawerOnTimeout,  Int,    Bag,   kNoCheck,                 kClass2x | kClassVorkel)            \
  X(EndSession,       Int,    Bag,   kNoCheck,                 kClass1x | kClassShtrih)            \
  X(Factor,           Int,    Bag,   kNoCheck,                 kNoClass)                           \
  X(Field,            Int,    Bag,   (IntRange(1, 255, -44)),  kNoClass)                           \
  X(FieldType,        Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(FirstRecord,      Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(FirstZone,        Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(LastRecord,       Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(LastZone,         Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(LineNumber,       Int,    Bag,   (IntRange(1, 2, -66)),    kNoClass)                           \
  X(MachineNumber,    String, Bag,   kNoCheck,                 kClass2x | kClassVorkel)            \
  X(Name,             String, Bag,   kNoCheck,                 kNoClass)                           \
  X(OrderCode,        String, Bag,   kNoCheck,                 kClass2x)                           \
  X(OrderNumber,      Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(OutboundStream,   String, Bag,   kNoCheck,                 kNoClass)                           \
  X(Password,         String, Bag,   kNoCheck,                 QUILLON_ALL_CLASSES)                \
  X(PLUNumber,        Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(PointPosition,    Int,    Field, kNoCheck,                 kClass2x | kClassShtrih)            \
  X(PrintPurpose,     Int,    Bag,   kNoCheck,                 kClass2x | kClassShtrih)            \
  X(RecordType,       Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(ReportType,       Int,    Bag,   kNoCheck,                 kClass1x | kClass2x | kClassShtrih) \
  X(RouteCode,        Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(RouteNumber,      Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(RateType,         Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(Row,              Int,    Bag,   (IntRange(1, 65535, -43)),kNoClass)                           \
  X(SerialNumber,     String, Bag,   kNoCheck,                 kClass2x | kClassShtrih)            \
  X(Session,          Int,    Bag,   kNoCheck,                 kClass1x | kClassShtrih)            \
  X(Table,            Int,    Bag,   (IntRange(1, 255, -42)),  kNoClass)                           \
  X(Tax,              Int,    Bag,   kNoCheck,                 kClass1x | kClass2x)                \
  X(TestMode,         Bool,   Bag,   kNoCheck,                 kNoClass)                           \
  X(Timeout,          Int,    Bag,   kNoCheck,                 kClass2x | kClassShtrih)            \
  X(TypeClose,        Int,    Bag,   kNoCheck,                 QUILLON_ALL_CLASSES)                \
  X(UMode,            Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(Value,            Double, Bag,   kNoCheck,                 kNoClass)                           \
  X(ValuePurpose,     Int,    Bag,   kNoCheck,                 kClass1x)                           \
  X(RegisterNumber,   Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(RecBrightness,    Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(RecFont,          Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(RecFontHeight,    Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(RecLineSpacing,   Int,    Bag,   kNoCheck,                 kClass2x | kClassVorkel)            \
  X(JrnBrightness,    Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(JrnFont,          Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(JrnFontHeight,    Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(JrnLineSpacing,   Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(SlipLineSpacing,  Int,    Bag,   kNoCheck,                 kClassVorkel)                       \
  X(Height,           Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(CheckType,        Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(Count,            Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(Duration,         Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(Frequency,        Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(LeftMargin,       Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(PictureNumber,    Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(FileName,         String, Bag,   kNoCheck,                 kNoClass)                           \
  X(UnitType,         Int,    Bag,   kNoCheck,                 kClass2x)                           \
  X(ACKTimeout,       Int,    Bag,   kNoCheck,                 kNoClass)                           \
  X(ENQTimeout,       Int,    Bag,   kNoCheck,                 kNoClass)                           \
  X(StreamFormat,     Int,    Bag,   (IntRange(0, 6, -95)),    kNoClass)                           \
  X(BarcodeType,      Int,    Bag,   (IntRange(0, 3, -96)),    kNoClass)

// The position of a row fixes its slot number, so inserting one in the middle shifts each later
// operation and the hooks. A // comment cannot stand inside the list: the backslash joins the
// lines first, and the comment would swallow the rest. PrinterWrite is the one operation with
// kNoClass, so each class is left with the base operation there.
#define QUILLON_INTERNAL_OPERATIONS(X)                             \
  X(AdvancedDisplayWrite,  kClass2x)                               \
  X(AdvancedOpenDrawer,    kClass2x | kClassVorkel)                \
  X(Annulate,              kClass1x | kClass2x | kClassVorkel)     \
  X(Beep,                  kClass1x | kClass2x | kClassShtrih)     \
  X(BeginAdd,              kClass1x | kClass2x)                    \
  X(BeginReport,           kClass1x | kClass2x)                    \
  X(CancelCheck,           QUILLON_ALL_CLASSES)                    \
  X(CashIncome,            QUILLON_ALL_CLASSES)                    \
  X(CashOutcome,           QUILLON_ALL_CLASSES)                    \
  X(ClearOutput,           kClass1x | kClass2x | kClassVorkel)     \
  X(CloseCheck,            QUILLON_ALL_CLASSES)                    \
  X(Delivery,              QUILLON_ALL_CLASSES)                    \
  X(DisplayDraw,           kClass1x | kClass2x)                    \
  X(DisplayWrite,          kClass1x | kClass2x)                    \
  X(EndAdd,                kClass1x | kClass2x)                    \
  X(EndReport,             kClass1x | kClass2x)                    \
  X(Fiscalization,         kClass2x | kClassVorkel | kClassShtrih) \
  X(FullCut,               kClass2x | kClassVorkel | kClassShtrih) \
  X(GetCaption,            QUILLON_ALL_CLASSES)                    \
  X(GetCurrentMode,        kClass2x | kClassVorkel | kClassShtrih) \
  X(GetDeviceMetrics,      QUILLON_ALL_CLASSES)                    \
  X(GetLastError,          kClass1x)                               \
  X(GetLastSummary,        kClass2x | kClassShtrih)                \
  X(GetPassword,           kClass2x)                               \
  X(GetRange,              kClass2x | kClassShtrih)                \
  X(GetRecord,             kClass1x | kClass2x)                    \
  X(GetSettings,           kClass1x | kClass2x | kClassShtrih)     \
  X(GetStatus,             QUILLON_ALL_CLASSES)                    \
  X(GetSumm,               QUILLON_ALL_CLASSES)                    \
  X(GetSupportedMode,      kClass2x)                               \
  X(GetValue,              QUILLON_ALL_CLASSES)                    \
  X(InitSettings,          kClass2x | kClassShtrih)                \
  X(InputRoute,            kClass2x)                               \
  X(LockKeyboard,          kClass1x | kClass2x)                    \
  X(OpenDrawer,            kClass2x | kClassVorkel | kClassShtrih) \
  X(PartialCut,            kClass2x | kClassVorkel | kClassShtrih) \
  X(PercentsCharge,        kClass1x | kClass2x | kClassVorkel)     \
  X(PercentsDiscount,      kClass1x | kClass2x | kClassVorkel)     \
  X(PrinterWrite,          kNoClass)                               \
  X(PrintFooter,           kClass2x | kClassVorkel | kClassShtrih) \
  X(PrintHeader,           kClass1x | kClass2x | kClassShtrih)     \
  X(PrintString,           QUILLON_ALL_CLASSES)                    \
  X(Registration,          QUILLON_ALL_CLASSES)                    \
  X(Report,                QUILLON_ALL_CLASSES)                    \
  X(ResetChargeDiscount,   kClass2x | kClassVorkel)                \
  X(ResetMode,             QUILLON_ALL_CLASSES)                    \
  X(ResetSettings,         kClass2x | kClassShtrih)                \
  X(ResetSummary,          kClass2x | kClassShtrih)                \
  X(Return,                QUILLON_ALL_CLASSES)                    \
  X(SetCaption,            QUILLON_ALL_CLASSES)                    \
  X(SetDate,               QUILLON_ALL_CLASSES)                    \
  X(SetMode,               QUILLON_ALL_CLASSES)                    \
  X(SetPassword,           kClass2x | kClassVorkel)                \
  X(SetPointPosition,      kClass2x | kClassShtrih)                \
  X(SetRecord,             kClass1x | kClass2x)                    \
  X(SetSerialNumber,       kClass2x | kClassShtrih)                \
  X(SetSettings,           kClass1x | kClass2x | kClassShtrih)     \
  X(SetTime,               QUILLON_ALL_CLASSES)                    \
  X(SetValue,              QUILLON_ALL_CLASSES)                    \
  X(Storno,                QUILLON_ALL_CLASSES)                    \
  X(SubResult,             kClass1x | kClass2x)                    \
  X(SummCharge,            kClass2x | kClassVorkel)                \
  X(SummDiscount,          kClass2x | kClassVorkel)                \
  X(TestDevice,            kClass2x | kClassShtrih)                \
  X(UnlockKeyboard,        kClass1x | kClass2x)                    \
  X(PrintBarcode,          kClass2x | kClassShtrih)                \
  X(PrintBitMap,           kClass2x)                               \
  X(Sound,                 kClass2x)                               \
  X(PrintField,            kClass2x | kClassVorkel)                \
  X(OpenCheck,             kClass2x | kClassVorkel | kClassShtrih) \
  X(OpenSession,           kClass2x | kClassVorkel)                \
  X(Payment,               kClass2x | kClassShtrih)                \
  X(StornoPayment,         kClass2x | kClassShtrih)                \
  X(ClearPictureArray,     kClass2x)                               \
  X(PrintPicture,          kClass2x)                               \
  X(GetStatusPictureArray, kClass2x)                               \
  X(AddPictureFromFile,    kClass2x)                               \
  X(PrintBitMapFromFile,   kClass2x)                               \
  X(GetRegister,           kClass2x)                               \
  X(GetUnitVersion,        kClass2x | kClassShtrih)                \
  X(GetStatusPicture,      kClass2x)                               \
  X(DeleteLastPicture,     kClass2x)                               \
  X(DemoPrint,             kClass2x)                               \
  X(AddField,              kClass2x | kClassVorkel)                \
  X(EKLZCloseArchive,      kClass2x)                               \
  X(EKLZActivate,          kClass2x)                               \
  X(EKLZGetStatus,         kClass2x)                               \
  X(BeginDocument,         kClassVorkel)                           \
  X(EndDocument,           kClassVorkel)

// The hooks come last, after 69 setters and 89 operations, so Identify, CheckSequence and Exchange
// get the slot numbers 158, 159 and 160.
#define QUILLON_INTERNAL_HOOKS(X)       \
  X(Identify,      QUILLON_ALL_CLASSES) \
  X(CheckSequence, kNoClass)            \
  X(Exchange,      QUILLON_ALL_CLASSES)
// clang-format on

// One enumerator per slot, in slot order: TSlot::Set_Price .. TSlot::Exchange.
// clang-format off
enum class TSlot : std::uint8_t {
// Has to accept the five arguments of a setter row, though only the name is used. The Set_ prefix
// keeps a setter apart from an operation of a similar name, such as Set_Password and SetPassword.
#define QUILLON_SETTER_SLOT(Name, Type, Target, Check, Classes) Set_##Name,
// Operation and hook rows have the same two arguments, so one macro serves both lists.
#define QUILLON_OTHER_SLOT(Name, Classes) Name,
  // Must name the lists in the same order as kSlots below. Set_Price becomes 0 and
  // AdvancedDisplayWrite 69. If the order differed, each lookup by slot would still compile but
  // return another slot's row.
  QUILLON_INTERNAL_SETTERS(QUILLON_SETTER_SLOT)
  QUILLON_INTERNAL_OPERATIONS(QUILLON_OTHER_SLOT)
  QUILLON_INTERNAL_HOOKS(QUILLON_OTHER_SLOT)
#undef QUILLON_SETTER_SLOT
#undef QUILLON_OTHER_SLOT
};
// clang-format on

enum class TSlotKind : std::uint8_t { skSetter, skOperation, skHook };

// Value types at the interface of the setters and getters.
enum class TValueType : std::uint8_t {
  vtDouble,
  vtInt,
  vtString,
  vtBool,      // 16-bit Boolean at the interface, a byte 0/1 where stored
  vtWordBool,  // 16-bit Boolean, stored as it is
};

// Where a setter stores (and a getter reads) its value.
enum class TValueTarget : std::uint8_t {
  tgBag,     // the property bag field of the same name
  tgField,   // the driver object's own field of the same name
  tgModule,  // nothing stored: the driver module's version
};

// One row of kSlots. It does not store its slot number, because its position in the table is that
// number. Name views a string literal, which lives as long as the program.
struct TSlotInfo {
  std::string_view Name;  // "Set_Price", "Registration", "Identify"
  TSlotKind Kind;
  // Operations and hooks keep the defaults vtInt and tgBag and an empty check, so look at Kind
  // before reading any of these three.
  TValueType Type = TValueType::vtInt;        // setters
  TValueTarget Target = TValueTarget::tgBag;  // setters
  TValueCheck Check;                          // setters: the base setter's check
  // Tested with an AND against ClassOfProtocol. Beep, for example, holds 1 | 2 | 8 = 11; protocol
  // 2 has bit 4, and 11 & 4 is 0, so that class does not override it.
  TClassSet OverriddenBy = kNoClass;
};

// The setter rows write a bare word such as Double, and QUILLON_SETTER_INFO pastes it onto this
// prefix to reach the enumerator. A misspelt type gives an undeclared name and stops the build.
// These macros are not undefined after the table, so files that include this header see them as
// well.
#define QUILLON_VALUE_TYPE_Double TValueType::vtDouble
#define QUILLON_VALUE_TYPE_Int TValueType::vtInt
#define QUILLON_VALUE_TYPE_String TValueType::vtString
#define QUILLON_VALUE_TYPE_Bool TValueType::vtBool
#define QUILLON_VALUE_TYPE_WordBool TValueType::vtWordBool
// The same pasting for the Target column: Bag leads to tgBag, and Field, used by the PointPosition
// row, leads to tgField.
#define QUILLON_VALUE_TARGET_Bag TValueTarget::tgBag
#define QUILLON_VALUE_TARGET_Field TValueTarget::tgField
#define QUILLON_VALUE_TARGET_Module TValueTarget::tgModule

// clang-format off
inline constexpr TSlotInfo kSlots[] = {
#define QUILLON_SETTER_INFO(Name, Type, Target, Check, Classes)                                \
  {"Set_" #Name, TSlotKind::skSetter, QUILLON_VALUE_TYPE_##Type, QUILLON_VALUE_TARGET_##Target, \
   Check, static_cast<TClassSet>(Classes)},
#define QUILLON_OPERATION_INFO(Slot, Classes) \
  {.Name = #Slot, .Kind = TSlotKind::skOperation, .OverriddenBy = static_cast<TClassSet>(Classes)},
#define QUILLON_HOOK_INFO(Slot, Classes) \
  {.Name = #Slot, .Kind = TSlotKind::skHook, .OverriddenBy = static_cast<TClassSet>(Classes)},
    QUILLON_INTERNAL_SETTERS(QUILLON_SETTER_INFO)
    QUILLON_INTERNAL_OPERATIONS(QUILLON_OPERATION_INFO)
    QUILLON_INTERNAL_HOOKS(QUILLON_HOOK_INFO)
#undef QUILLON_SETTER_INFO
#undef QUILLON_OPERATION_INFO
#undef QUILLON_HOOK_INFO
};
// clang-format on

inline constexpr std::size_t kSlotCount = std::size(kSlots);

// Walks the whole table and adds one for each row of the given kind. Being constexpr, it can feed
// the assertions below at no cost at run time.
constexpr std::size_t CountSlots(TSlotKind kind) {
  std::size_t n = 0;
  for (const TSlotInfo& s : kSlots) n += s.Kind == kind ? 1 : 0;
  return n;
}
// Adding or dropping a row stops the build here until the number is changed on purpose. The three
// counts make 161 slots, which fits the one-byte TSlot with its 256 values.
static_assert(CountSlots(TSlotKind::skSetter) == 69);
static_assert(CountSlots(TSlotKind::skOperation) == 89);
static_assert(CountSlots(TSlotKind::skHook) == 3);

// The numbers start at 0 without gaps, so the result is a valid index for each slot named in
// TSlot.
constexpr std::size_t SlotIndex(TSlot slot) noexcept { return static_cast<std::size_t>(slot); }
// Does not test the index: the argument must be a named slot, not a number of kSlotCount or more
// cast to TSlot. The reference points into the constant table and stays valid for the whole run.
constexpr const TSlotInfo& SlotInfo(TSlot slot) noexcept { return kSlots[SlotIndex(slot)]; }

// The slot of that name ("Set_Price", "Registration"), exact spelling.
constexpr std::optional<TSlot> FindSlot(std::string_view name) noexcept {
  // A plain scan from the first row, comparing case as well. "Set_Price" is found at 0, while
  // "Price" is not found, because setter names carry their prefix. The cast from index to slot
  // holds since table and enumeration share one order. A name cannot occur twice, as the
  // enumeration would then not compile, so the first hit is the only one.
  for (std::size_t i = 0; i < kSlotCount; ++i)
    if (kSlots[i].Name == name) return static_cast<TSlot>(i);
  // An unknown or empty name ends here; the caller has to test the result before using it.
  return std::nullopt;
}

}  // namespace quillon
