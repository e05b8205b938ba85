// The device properties of the driver object against the documented table:
// getter order, types, defaults, how each is put and what it checks; the
// checks' edge cases; Booleans; the module version.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "driver/common/qel_utils.h"
#include "driver/protocols/internal.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/test_protocol.h"

namespace quillon {
namespace {

// Property, type, default, put, check on put (parameter code), in getter order.
constexpr const char* kDocumentedProperties = R"doc(
| `ECRError` | int32 | 0 | - | |
| `ECRErrorDescription` | string | empty | - | |
| `Percents` | double | 1.0 | non-virtual | 0..100 with at most 2 decimal places (-11) |
| `Price` | double | 1.0 | virtual | |
| `Quantity` | double | 1.0 | virtual | |
| `Summ` | double | 0 | virtual | |
| `AdvancedMode` | int32 | 0 | - | |
| `Barcode` | string | empty | virtual | |
| `CacheReport` | Boolean | False | non-virtual | |
| `Caption` | string | empty | virtual | |
| `CaptionPurpose` | int32 | 0 | virtual | |
| `CheckNumber` | int32 | 0 | virtual | |
| `CheckState` | int32 | 0 | - | |
| `Day` | int32 | 1 | non-virtual | 1..31 (-15) |
| `Department` | int32 | 1 | virtual | |
| `WorkShop` | int32 | 0 | virtual | 0..99 (-81) |
| `Destination` | int32 | 0 | non-virtual | 0..1 (-34) |
| `DisableParamWindow` | Boolean | False | non-virtual | |
| `DisablePasswordSettings` | Boolean | False | non-virtual | |
| `DrawerOpened` | Boolean | False | - | |
| `EnableCheckSumm` | Boolean | True | non-virtual | |
| `EndDay` | int32 | 1 | non-virtual | 1..31 (-26) |
| `EndMonth` | int32 | 1 | non-virtual | 1..12 (-27) |
| `EndSession` | int32 | 1 | virtual | |
| `EndYear` | int32 | 1998 | non-virtual | 1998..2089 (-28) |
| `Factor` | int32 | 2 | virtual | |
| `Field` | int32 | 1 | virtual | 1..255 (-44) |
| `FieldType` | int32 | 0 | virtual | |
| `FirstRecord` | int32 | 1 | virtual | |
| `FirstZone` | int32 | 0 | virtual | |
| `Fiscal` | Boolean | False | - | |
| `Hour` | int32 | 0 | non-virtual | 0..23 (-14) |
| `InboundStream` | string | empty | - | |
| `INN` | string | empty | non-virtual | at most 12 characters, every one a decimal digit; the empty text passes (-29) |
| `LastRecord` | int32 | 1000 | virtual | |
| `LastZone` | int32 | 19 | virtual | |
| `LogicalNumber` | int32 | 1 | - | |
| `MachineNumber` | string | empty | virtual | |
| `Minute` | int32 | 0 | non-virtual | 0..59 (-13) |
| `Mode` | int32 | 0 | non-virtual | 0..6 (-4) |
| `ModelCheck` | Boolean | False | non-virtual | |
| `Model` | int32, driver field | 255 | - | |
| `Month` | int32 | 1 | non-virtual | 1..12 (-16) |
| `Name` | string | empty | virtual | |
| `Operator` | int32 | 1 | - | |
| `OrderCode` | string | empty | virtual | |
| `OrderNumber` | int32 | 1 | virtual | |
| `OutboundStream` | string | empty | virtual | |
| `OutOfPaper` | Boolean | False | - | |
| `PrinterMechanismError` | Boolean | False | - | |
| `Password` | string | the configured default administrator password of two decimal digits | virtual | |
| `PasswordEntered` | Boolean | False | - | |
| `PLUNumber` | int32 | 1 | virtual | |
| `PointPosition` | int32, driver field | 2 | virtual | |
| `PrinterConnectionFailed` | Boolean | False | - | |
| `RateType` | int32 | 0 | virtual | |
| `RecordType` | int32 | 0 | virtual | |
| `ReportType` | int32 | 1 | virtual | |
| `ROMVersion` | string, driver field | "1.0" | - | |
| `RouteCode` | int32 | 1 | virtual | |
| `RouteNumber` | int32 | 1 | virtual | |
| `Row` | int32 | 1 | virtual | 1..65535 (-43) |
| `Second` | int32 | 0 | non-virtual | 0..59 (-12) |
| `SerialNumber` | string | empty | virtual | |
| `Session` | int32 | 1 | virtual | |
| `SessionOpened` | Boolean | False | - | |
| `ShowProgress` | Boolean | False | non-virtual | |
| `SlotNumber` | int32 | 1 | - | |
| `Table` | int32 | 1 | virtual | 1..255 (-42) |
| `Tax` | int32 | 1 | virtual | |
| `TestMode` | Boolean | False | virtual | |
| `Timeout` | int32 | 1 | virtual | |
| `TransactionType` | int32 | 0 | - | |
| `TypeClose` | int32 | 0 | virtual | |
| `UBuild` | int32 | 0 | - | |
| `UCodePage` | int32 | 0 | - | |
| `UDescription` | string | empty | - | |
| `UMajorVersion` | int32 | 0 | - | |
| `UMinorVersion` | int32 | 0 | - | |
| `UMode` | int32 | 0 | virtual | |
| `UModel` | int32 | 1 | - | |
| `UProtocolVersion` | int32 | 0 | - | |
| `UType` | int32 | 1 | - | |
| `Value` | double | 0 | virtual | |
| `ValuePurpose` | int32 | 0 | virtual | |
| `Version` | string, the driver module's version | see below | - | |
| `Year` | int32 | 1998 | non-virtual | 1998..2089 (-17) |
| `CheckPaperPresent` | 16-bit Boolean | False | - | |
| `ControlPaperPresent` | 16-bit Boolean | False | - | |
| `CoverOpened` | 16-bit Boolean | False | - | |
| `DrawerOffTimeout` | int32 | 100 | virtual | |
| `DrawerOnQuantity` | int32 | 10 | virtual | |
| `DrawerOnTimeout` | int32 | 100 | virtual | |
| `PrintPurpose` | int32 | 3 | virtual | |
| `LineNumber` | int32 | 1 | virtual | 1..2 (-66) |
| `RecBrightness` | int32 | 0 | virtual | |
| `RecFont` | int32 | 0 | virtual | |
| `RecFontHeight` | int32 | 0 | virtual | |
| `Height` | int32 | 50 | virtual | |
| `RecLineSpacing` | int32 | 0 | virtual | |
| `SlipLineSpacing` | int32 | 0 | virtual | |
| `CheckType` | int32 | 1 | virtual | |
| `Count` | int32 | 0 | virtual | |
| `Duration` | int32 | 100 | virtual | |
| `Frequency` | int32 | 1000 | virtual | |
| `Change` | double | 0 | - | |
| `Remainder` | double | 0 | - | |
| `CharLineLength` | int32, driver field | 20 | - | |
| `PixelLineLength` | int32, driver field | 0 | - | |
| `LeftMargin` | int32 | 0 | virtual | |
| `PictureNumber` | int32 | 1 | virtual | |
| `JrnBrightness` | int32 | 0 | virtual | |
| `JrnFont` | int32 | 0 | virtual | |
| `JrnFontHeight` | int32 | 0 | virtual | |
| `JrnLineSpacing` | int32 | 0 | virtual | |
| `Width` | int32 | 0 | - | |
| `FileName` | string | empty | virtual | |
| `RegisterNumber` | int32 | 1 | virtual | |
| `UnitType` | int32 | 1 | virtual | |
| `DocNumber` | int32 | 0 | - | |
| `PictureState` | int32 | 0 | - | |
| `PrintBarcodeText` | Boolean | True | non-virtual | |
| `ACKTimeout` | int32 (ms) | 500 | virtual | |
| `ENQTimeout` | int32 (ms) | 5000 | virtual | |
| `StreamFormat` | int32 | 0 | virtual | 0..6 (-95) |
| `BarcodeType` | int32 | 0 | virtual | 0..3 (-96) |
| `BarcodeControlCode` | Boolean | True | non-virtual | |
| `EKLZKPKNumber` | int32 | 0 | non-virtual | 0..99999999 (-97) |
| `EKLZFlags` | int32 | 0 | - | |
| `FontBold` | Boolean | False | non-virtual | |
| `FontDblHeight` | Boolean | False | non-virtual | |
| `FontDblWidth` | Boolean | False | non-virtual | |
| `FontNegative` | Boolean | False | non-virtual | |
| `FontItalic` | Boolean | False | non-virtual | |
| `FontUnderline` | Boolean | False | non-virtual | |
| `Alignment` | int32 | 0 | non-virtual | 0..2 (-99) |
| `AutoSize` | Boolean | False | non-virtual | |
| `Scale` | double (percent) | 100.0 | non-virtual | strictly above 0 (-100) |
)doc";

// The check a documented "check on put" cell describes.
TValueCheck CheckOf(const std::string& text) {
  // Each sscanf result counts the conversions made before the first mismatch. Because the
  // parameter code comes last in each pattern, the full count also proves that the words in
  // between matched.
  int low = 0, high = 0, code = 0, length = 0;
  if (text.empty()) return kNoCheck;
  // Matches "0..100 with at most 2 decimal places (-11)". A plain "0..23 (-14)" stops at the word
  // "with" after two conversions and falls through to the last pattern.
  if (std::sscanf(text.c_str(), "%d..%d with at most 2 decimal places (%d)", &low, &high, &code) ==
          3 &&
      text.find("decimal places") != std::string::npos)
    return FloatRange(low, high, 2, code);
  // Yields DigitText(12, -29) for the INN row.
  if (std::sscanf(text.c_str(),
                  "at most %d characters, every one a decimal digit; the empty text "
                  "passes (%d)",
                  &length, &code) == 2)
    return DigitText(length, code);
  if (std::sscanf(text.c_str(), "strictly above 0 (%d)", &code) == 1) return Positive(code);
  // The plain range, such as "1..31 (-15)", which becomes IntRange(1, 31, -15).
  if (std::sscanf(text.c_str(), "%d..%d (%d)", &low, &high, &code) == 3)
    return IntRange(low, high, code);
  // A cell in an unknown wording fails the test instead of quietly counting as a property without
  // a check.
  ADD_FAILURE() << "unread check: " << text;
  return kNoCheck;
}

// The value a documented default cell gives a property of that type.
TValue DefaultOf(const std::string& text, TValueType type, const AnsiString& name) {
  // The cells of Password and Version hold prose rather than a value, so these two are settled by
  // name before the type is looked at.
  if (name == "Password") return DefaultPassword();
  if (name == "Version") {
    AnsiString version;
    EXPECT_TRUE(GetSelfVersion(version));
    return version;
  }
  switch (type) {
    case TValueType::vtDouble:
      return std::stod(text);
    case TValueType::vtInt:
      return std::int32_t{std::stoi(text)};
    case TValueType::vtString:
      if (text == "empty") return AnsiString();
      // Drops the quotes: the five characters "1.0" with its quotes become the text 1.0.
      return text.substr(1, text.size() - 2);  // "1.0"
    case TValueType::vtBool:
    case TValueType::vtWordBool:
      // Without this, a misspelt cell would pass as False.
      EXPECT_TRUE(text == "True" || text == "False") << text;
      // True reads as -1. The 16-bit flags share this branch, so their defaults are compared as
      // vtBool values as well.
      return MakeValue<TValueType::vtBool>(text == "True" ? -1 : 0);
  }
  return {};
}

// The tests share a fresh device on a fake server object; only the last one exchanges anything,
// the others work on the property table and the bag.
class PropertyTest : public InternalTest {
 protected:
  test::TTestProtocol device_{bag_, &fake_.Link()};
  TInternal& internal_ = device_;
};

TEST_F(PropertyTest, TheTableIsTheDocumentedOneAndAFreshObjectReadsTheDefaults) {
  const auto rows = test::TableRows(kDocumentedProperties);
  // The loop uses one index for the documented rows and for kDeviceProperties, so a differing
  // count must stop the test here.
  ASSERT_EQ(rows.size(), kDevicePropertyCount);
  // Looked up with at(), which throws on any other wording and so fails the test.
  const std::map<std::string, TPropertyPut> puts = {{"-", TPropertyPut::ppReadOnly},
                                                    {"virtual", TPropertyPut::ppVirtual},
                                                    {"non-virtual", TPropertyPut::ppNonVirtual}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& cells = rows[i];
    ASSERT_EQ(cells.size(), 5u);
    // Cuts the backquotes around the name, so `Day` becomes Day.
    const std::string name = cells[0].substr(1, cells[0].size() - 2);
    const std::string& type = cells[1];
    const TPropertyInfo& p = kDeviceProperties[i];
    SCOPED_TRACE(name);
    EXPECT_EQ(p.Name, name);

    // Starts from int32 and is overridden below. Double and string are matched as prefixes because
    // their cells may go on, as in "double (percent)"; the two Boolean kinds must match the whole
    // cell.
    TValueType expectedType = TValueType::vtInt;
    if (type.rfind("double", 0) == 0) expectedType = TValueType::vtDouble;
    if (type.rfind("string", 0) == 0) expectedType = TValueType::vtString;
    if (type == "Boolean") expectedType = TValueType::vtBool;
    if (type == "16-bit Boolean") expectedType = TValueType::vtWordBool;
    EXPECT_EQ(p.Type, expectedType);
    // "driver field" in the type cell marks a value held by the object itself; Version comes from
    // the module, and the rest lives in the bag.
    const TValueTarget target = type.find("driver field") != std::string::npos
                                    ? TValueTarget::tgField
                                : name == "Version" ? TValueTarget::tgModule
                                                    : TValueTarget::tgBag;
    EXPECT_EQ(p.Target, target);
    EXPECT_EQ(p.Put, puts.at(cells[3]));

    // A virtual put checks in its slot, a non-virtual one in its own setter.
    const TValueCheck check = CheckOf(cells[4]);
    // WorkShop, for example, is checked in the slot Set_WorkShop with 0..99. An empty cell is
    // compared too, so a check that is not documented fails as well.
    if (p.Put == TPropertyPut::ppVirtual)
      EXPECT_EQ(SlotInfo(*FindSlot("Set_" + name)).Check, check);
    else
      EXPECT_EQ(p.Check, check);

    // Nothing has been put yet, so this reads the defaults; a put earlier in this test would spoil
    // the rows after it.
    EXPECT_EQ(internal_.GetProperty(i), DefaultOf(cells[2], p.Type, name));
    // The lookup by name has to return the same row, which also rules out two rows with one name.
    EXPECT_EQ(FindDeviceProperty(name), i);
  }
}

TEST_F(PropertyTest, NamesAreFoundInAnyLetterCase) {
  EXPECT_EQ(FindDeviceProperty("eklzkpknumber"), FindDeviceProperty("EKLZKPKNumber"));
  EXPECT_TRUE(FindDeviceProperty("PRICE"));
  // The whole name has to match; a prefix is not enough.
  EXPECT_FALSE(FindDeviceProperty("Pric"));
}

TEST_F(PropertyTest, ChecksPassTheirBoundsAndRefuseBeyondThemKeepingTheOldValue) {
  struct Case {
    const char* property;
    TValue value;
    std::int32_t paramCode;  // 0: accepted
  };
  // Values sit on a bound or just past it. 12.345 lies inside 0..100, so only the limit of two
  // decimal places can refuse it. "12345678901A" has an allowed length of 12, so only its letter
  // is at fault. NaN compares false with everything, so a check that merely refused values at or
  // below 0 would let it through.
  const Case cases[] = {
      {"Year", 1998, 0},
      {"Year", 2089, 0},
      {"Year", 1997, -17},
      {"Year", 2090, -17},
      {"EndYear", 1998, 0},
      {"EndYear", 2089, 0},
      {"EndYear", 1997, -28},
      {"EndYear", 2090, -28},
      {"Mode", 6, 0},
      {"Mode", 7, -4},
      {"Mode", -1, -4},
      {"Day", 31, 0},
      {"Day", 0, -15},
      {"Second", 59, 0},
      {"Second", 60, -12},
      {"Alignment", 2, 0},
      {"Alignment", 3, -99},
      {"Destination", 2, -34},
      {"Percents", 12.34, 0},
      {"Percents", 0.0, 0},
      {"Percents", 100.0, 0},
      {"Percents", 12.345, -11},
      {"Percents", 100.01, -11},
      {"Percents", -0.01, -11},
      {"INN", AnsiString("123456789012"), 0},
      {"INN", AnsiString(""), 0},
      {"INN", AnsiString("1234567890123"), -29},
      {"INN", AnsiString("12345678901A"), -29},
      {"INN", AnsiString("12 4"), -29},
      {"Scale", 0.5, 0},
      {"Scale", 0.0, -100},
      {"Scale", -1.0, -100},
      {"Scale", std::nan(""), -100},
      {"EKLZKPKNumber", 99999999, 0},
      {"EKLZKPKNumber", 100000000, -97},
      {"EKLZKPKNumber", -1, -97},
  };
  for (const Case& c : cases) {
    const std::size_t row = *FindDeviceProperty(c.property);
    SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.paramCode));
    // Read anew for each case, because accepted values stay in place: Year 1997 is tried while
    // 2089 is stored, and 2089 must survive.
    const TValue before = internal_.GetProperty(row);
    const Failure failure = DriverError([&] { internal_.PutProperty(row, c.value); });
    if (c.paramCode == 0) {
      // An empty Failure stands for a call that reported no error.
      EXPECT_EQ(failure, Failure{});
      EXPECT_EQ(internal_.GetProperty(row), c.value);
    } else {
      EXPECT_EQ(failure, (Failure{kResultInvalidValue, c.paramCode}));
      EXPECT_EQ(internal_.GetProperty(row), before);
    }
  }
}

TEST_F(PropertyTest, BooleansAreStoredAsOneAndReadAsMinusOne) {
  int booleans = 0;
  for (std::size_t i = 0; i < kDevicePropertyCount; ++i) {
    const TPropertyInfo& p = kDeviceProperties[i];
    // Read-only flags such as Fiscal cannot be put, and the 16-bit flags have a type of their own,
    // so both are passed over.
    if (p.Type != TValueType::vtBool || p.Put == TPropertyPut::ppReadOnly) continue;
    ++booleans;
    SCOPED_TRACE(p.Name);
    // Any nonzero value means True. 256 has a low byte of zero and would turn into False if it
    // were cut to eight bits; -32768 has only its top bit set.
    for (WordBool on : {WordBool{1}, WordBool{-1}, WordBool{256}, WordBool{-32768}}) {
      internal_.PutProperty(i, MakeValue<TValueType::vtBool>(on));
      EXPECT_EQ(internal_.GetProperty(i), MakeValue<TValueType::vtBool>(-1));
      // Going back to False makes the next value prove itself instead of finding True already
      // there.
      internal_.PutProperty(i, MakeValue<TValueType::vtBool>(0));
      EXPECT_EQ(internal_.GetProperty(i), MakeValue<TValueType::vtBool>(0));
    }
  }
  // Guards against a filter that skips too much: with no match the loop would pass without testing
  // anything.
  EXPECT_EQ(booleans, 16);
  // The direct setter must accept 256 as True just as the put through the table does.
  internal_.Set_FontBold(256);
  EXPECT_TRUE(bag_.FontBold);
  // The three status flags keep the 16-bit value the protocol class stored.
  bag_.CoverOpened = 1;
  EXPECT_EQ(internal_.Get_CoverOpened(), 1);
}

TEST_F(PropertyTest, ReadOnlyPropertiesCannotBePut) {
  // Misuse of the table raises std::invalid_argument, not a driver error with a result code and
  // parameter code.
  EXPECT_THROW(internal_.PutProperty(*FindDeviceProperty("Version"), AnsiString("9")),
               std::invalid_argument);
  // Day can be put and 1.0 would lie within 1..31, but the value is a double where the row holds
  // an int32, and it is not converted.
  EXPECT_THROW(internal_.PutProperty(*FindDeviceProperty("Day"), 1.0), std::invalid_argument);
}

TEST_F(PropertyTest, OutputsStayForEveryDeviceOfTheProcess) {
  fake_.Object().Script(test::TFakeAnswer::Of({0x55, 0x00, 0x07, 0x03}));
  internal_.GetStatus();
  // A second object on the same bag; it has made no exchange of its own, so what it reads was left
  // there by device_.
  TInternal other(bag_, &fake_.Link());
  EXPECT_EQ(other.Get_Operator(), 7);
  EXPECT_EQ(other.Get_LogicalNumber(), 3);
  // The driver fields are the object's own.
  EXPECT_EQ(device_.Get_CharLineLength(), 44);
  EXPECT_EQ(other.Get_CharLineLength(), 20);
}

}  // namespace
}  // namespace quillon
