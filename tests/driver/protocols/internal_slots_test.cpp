// The slot table of the driver object against the interface as documented:
// every slot in order with its kind, value type, base behaviour and the
// classes that override it; the base setters' checks and stores; the base
// operations; the dispatcher with a protocol class's override table.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "driver/protocols/internal.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/test_protocol.h"

namespace quillon {
namespace {

// The documented rows, in slot order: setters (name, value, base behaviour,
// overridden by), operations (name, overridden by), hooks (name, arguments,
// base behaviour, overridden by).
constexpr const char* kDocumentedSlots = R"doc(
| `TInternal.Set_Price` | double | stores | - |
| `TInternal.Set_Quantity` | double | stores | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.Set_Summ` | double | stores | - |
| `TInternal.Set_Barcode` | string | stores | Shtrih |
| `TInternal.Set_Caption` | string | stores | - |
| `TInternal.Set_CaptionPurpose` | int32 | stores | 1.x |
| `TInternal.Set_CheckNumber` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_Department` | int32 | stores | 1.x, 2.x, Shtrih |
| `TInternal.Set_WorkShop` | int32 | accepts 0..99, else -6 with parameter code -81 | - |
| `TInternal.Set_DrawerOffTimeout` | int32 | stores | 2.x, Vorkel |
| `TInternal.Set_DrawerOnQuantity` | int32 | stores | 2.x, Vorkel |
| `TInternal.Set_DrawerOnTimeout` | int32 | stores | 2.x, Vorkel |
| `TInternal.Set_EndSession` | int32 | stores | 1.x, Shtrih |
| `TInternal.Set_Factor` | int32 | stores | - |
| `TInternal.Set_Field` | int32 | accepts 1..255, else -6 with parameter code -44 | - |
| `TInternal.Set_FieldType` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_FirstRecord` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_FirstZone` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_LastRecord` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_LastZone` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_LineNumber` | int32 | accepts 1..2, else -6 with parameter code -66 | - |
| `TInternal.Set_MachineNumber` | string | stores | 2.x, Vorkel |
| `TInternal.Set_Name` | string | stores | - |
| `TInternal.Set_OrderCode` | string | stores | 2.x |
| `TInternal.Set_OrderNumber` | int32 | stores | 2.x |
| `TInternal.Set_OutboundStream` | string | stores | - |
| `TInternal.Set_Password` | string | stores | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.Set_PLUNumber` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_PointPosition` | int32 | stores into the driver object's own `PointPosition` field (not the bag), no check | 2.x, Shtrih |
| `TInternal.Set_PrintPurpose` | int32 | stores | 2.x, Shtrih |
| `TInternal.Set_RecordType` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_ReportType` | int32 | stores | 1.x, 2.x, Shtrih |
| `TInternal.Set_RouteCode` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_RouteNumber` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_RateType` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_Row` | int32 | accepts 1..65535, else -6 with parameter code -43 | - |
| `TInternal.Set_SerialNumber` | string | stores | 2.x, Shtrih |
| `TInternal.Set_Session` | int32 | stores | 1.x, Shtrih |
| `TInternal.Set_Table` | int32 | accepts 1..255, else -6 with parameter code -42 | - |
| `TInternal.Set_Tax` | int32 | stores | 1.x, 2.x |
| `TInternal.Set_TestMode` | Boolean | stores | - |
| `TInternal.Set_Timeout` | int32 | stores | 2.x, Shtrih |
| `TInternal.Set_TypeClose` | int32 | stores | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.Set_UMode` | int32 | stores | 2.x |
| `TInternal.Set_Value` | double | stores | - |
| `TInternal.Set_ValuePurpose` | int32 | stores | 1.x |
| `TInternal.Set_RegisterNumber` | int32 | stores | 2.x |
| `TInternal.Set_RecBrightness` | int32 | stores | 2.x |
| `TInternal.Set_RecFont` | int32 | stores | 2.x |
| `TInternal.Set_RecFontHeight` | int32 | stores | 2.x |
| `TInternal.Set_RecLineSpacing` | int32 | stores | 2.x, Vorkel |
| `TInternal.Set_JrnBrightness` | int32 | stores | 2.x |
| `TInternal.Set_JrnFont` | int32 | stores | 2.x |
| `TInternal.Set_JrnFontHeight` | int32 | stores | 2.x |
| `TInternal.Set_JrnLineSpacing` | int32 | stores | 2.x |
| `TInternal.Set_SlipLineSpacing` | int32 | stores | Vorkel |
| `TInternal.Set_Height` | int32 | stores | 2.x |
| `TInternal.Set_CheckType` | int32 | stores | 2.x |
| `TInternal.Set_Count` | int32 | stores | 2.x |
| `TInternal.Set_Duration` | int32 | stores | 2.x |
| `TInternal.Set_Frequency` | int32 | stores | 2.x |
| `TInternal.Set_LeftMargin` | int32 | stores | 2.x |
| `TInternal.Set_PictureNumber` | int32 | stores | 2.x |
| `TInternal.Set_FileName` | string | stores | - |
| `TInternal.Set_UnitType` | int32 | stores | 2.x |
| `TInternal.Set_ACKTimeout` | int32 | stores | - |
| `TInternal.Set_ENQTimeout` | int32 | stores | - |
| `TInternal.Set_StreamFormat` | int32 | accepts 0..6, else -6 with parameter code -95 | - |
| `TInternal.Set_BarcodeType` | int32 | accepts 0..3, else -6 with parameter code -96 | - |
| `TInternal.AdvancedDisplayWrite` | 2.x |
| `TInternal.AdvancedOpenDrawer` | 2.x, Vorkel |
| `TInternal.Annulate` | 1.x, 2.x, Vorkel |
| `TInternal.Beep` | 1.x, 2.x, Shtrih |
| `TInternal.BeginAdd` | 1.x, 2.x |
| `TInternal.BeginReport` | 1.x, 2.x |
| `TInternal.CancelCheck` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.CashIncome` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.CashOutcome` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.ClearOutput` | 1.x, 2.x, Vorkel |
| `TInternal.CloseCheck` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.Delivery` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.DisplayDraw` | 1.x, 2.x |
| `TInternal.DisplayWrite` | 1.x, 2.x |
| `TInternal.EndAdd` | 1.x, 2.x |
| `TInternal.EndReport` | 1.x, 2.x |
| `TInternal.Fiscalization` | 2.x, Vorkel, Shtrih |
| `TInternal.FullCut` | 2.x, Vorkel, Shtrih |
| `TInternal.GetCaption` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.GetCurrentMode` | 2.x, Vorkel, Shtrih |
| `TInternal.GetDeviceMetrics` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.GetLastError` | 1.x |
| `TInternal.GetLastSummary` | 2.x, Shtrih |
| `TInternal.GetPassword` | 2.x |
| `TInternal.GetRange` | 2.x, Shtrih |
| `TInternal.GetRecord` | 1.x, 2.x |
| `TInternal.GetSettings` | 1.x, 2.x, Shtrih |
| `TInternal.GetStatus` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.GetSumm` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.GetSupportedMode` | 2.x |
| `TInternal.GetValue` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.InitSettings` | 2.x, Shtrih |
| `TInternal.InputRoute` | 2.x |
| `TInternal.LockKeyboard` | 1.x, 2.x |
| `TInternal.OpenDrawer` | 2.x, Vorkel, Shtrih |
| `TInternal.PartialCut` | 2.x, Vorkel, Shtrih |
| `TInternal.PercentsCharge` | 1.x, 2.x, Vorkel |
| `TInternal.PercentsDiscount` | 1.x, 2.x, Vorkel |
| `TInternal.PrinterWrite` | - |
| `TInternal.PrintFooter` | 2.x, Vorkel, Shtrih |
| `TInternal.PrintHeader` | 1.x, 2.x, Shtrih |
| `TInternal.PrintString` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.Registration` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.Report` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.ResetChargeDiscount` | 2.x, Vorkel |
| `TInternal.ResetMode` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.ResetSettings` | 2.x, Shtrih |
| `TInternal.ResetSummary` | 2.x, Shtrih |
| `TInternal.Return` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.SetCaption` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.SetDate` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.SetMode` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.SetPassword` | 2.x, Vorkel |
| `TInternal.SetPointPosition` | 2.x, Shtrih |
| `TInternal.SetRecord` | 1.x, 2.x |
| `TInternal.SetSerialNumber` | 2.x, Shtrih |
| `TInternal.SetSettings` | 1.x, 2.x, Shtrih |
| `TInternal.SetTime` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.SetValue` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.Storno` | 1.x, 2.x, Vorkel, Shtrih |
| `TInternal.SubResult` | 1.x, 2.x |
| `TInternal.SummCharge` | 2.x, Vorkel |
| `TInternal.SummDiscount` | 2.x, Vorkel |
| `TInternal.TestDevice` | 2.x, Shtrih |
| `TInternal.UnlockKeyboard` | 1.x, 2.x |
| `TInternal.PrintBarcode` | 2.x, Shtrih |
| `TInternal.PrintBitMap` | 2.x |
| `TInternal.Sound` | 2.x |
| `TInternal.PrintField` | 2.x, Vorkel |
| `TInternal.OpenCheck` | 2.x, Vorkel, Shtrih |
| `TInternal.OpenSession` | 2.x, Vorkel |
| `TInternal.Payment` | 2.x, Shtrih |
| `TInternal.StornoPayment` | 2.x, Shtrih |
| `TInternal.ClearPictureArray` | 2.x |
| `TInternal.PrintPicture` | 2.x |
| `TInternal.GetStatusPictureArray` | 2.x |
| `TInternal.AddPictureFromFile` | 2.x |
| `TInternal.PrintBitMapFromFile` | 2.x |
| `TInternal.GetRegister` | 2.x |
| `TInternal.GetUnitVersion` | 2.x, Shtrih |
| `TInternal.GetStatusPicture` | 2.x |
| `TInternal.DeleteLastPicture` | 2.x |
| `TInternal.DemoPrint` | 2.x |
| `TInternal.AddField` | 2.x, Vorkel |
| `TInternal.EKLZCloseArchive` | 2.x |
| `TInternal.EKLZActivate` | 2.x |
| `TInternal.EKLZGetStatus` | 2.x |
| `TInternal.BeginDocument` | Vorkel |
| `TInternal.EndDocument` | Vorkel |
| `TInternal.Identify` | none | looks up the model metrics (below) | 1.x, 2.x, Vorkel, Shtrih (each asks the register for its model, version and point position, stores them, then calls the base) |
| `TInternal.CheckSequence` | a set over the `TSequenceState` values plus the flag `NoIdentify` (value 6), one byte | checks the sequence state and identifies when due (below) | - |
| `TInternal.Exchange` | the length to send (int32), wait for an answer (Boolean), `IntProtocol` (int32) | abstract | 1.x, 2.x, Vorkel, Shtrih |
)doc";

// One row of the documented table. The name has lost its backquotes and class prefix. An operation
// has one cell, a setter or a hook three, and the overriding classes are in the last one.
// Set_Price, for example, has the cells double, stores and a dash.
struct DocumentedSlot {
  std::string name;
  std::vector<std::string> cells;  // after the name
};

// Keeps the slots in table order, which the first test relies on because it pairs them with kSlots
// by index. TableRows drops lines that are not framed by bars, so the blank first line of the raw
// string makes no row.
std::vector<DocumentedSlot> DocumentedSlots() {
  std::vector<DocumentedSlot> out;
  for (const auto& cells : test::TableRows(kDocumentedSlots)) {
    const std::string prefix = "`TInternal.";
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function has
    // one to return.
    EXPECT_EQ(cells[0].rfind(prefix, 0), 0u) << cells[0];
    out.push_back({cells[0].substr(prefix.size(), cells[0].size() - prefix.size() - 1),
                   std::vector<std::string>(cells.begin() + 1, cells.end())});
  }
  return out;
}

// "1.x, 2.x, Vorkel, Shtrih (each asks ...)" -> the class bits; "-" -> none.
TClassSet ClassesOf(const std::string& text) {
  const std::map<std::string, TClassSet> names = {
      {"1.x", kClass1x}, {"2.x", kClass2x}, {"Vorkel", kClassVorkel}, {"Shtrih", kClassShtrih}};
  TClassSet set = kNoClass;
  // The remark in brackets is cut off first, because its own commas would otherwise be split into
  // class names. Without a bracket find gives npos and the whole text stays.
  std::istringstream in(text.substr(0, text.find(" (")));
  std::string name;
  while (std::getline(in, name, ',')) {
    name.erase(0, name.find_first_not_of(' '));
    if (name == "-") continue;
    // An unknown name is reported here with its text; the lookup on the next line then throws
    // out_of_range and ends the test, so a misspelt class cannot pass as no class.
    EXPECT_TRUE(names.count(name)) << name;
    set = static_cast<TClassSet>(set | names.at(name));
  }
  return set;
}

// Holds the slot table of the code against the documentation row by row. A row's place in the text
// is also its slot number, so a slot inserted or moved in only one of the two puts the rows after
// it out of step as well.
TEST(InternalSlotsTest, TheSlotsAreTheDocumentedOnesInTheirOrder) {
  const auto documented = DocumentedSlots();
  ASSERT_EQ(documented.size(), kSlotCount);
  const std::map<std::string, TValueType> types = {{"double", TValueType::vtDouble},
                                                   {"int32", TValueType::vtInt},
                                                   {"string", TValueType::vtString},
                                                   {"Boolean", TValueType::vtBool}};
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    const DocumentedSlot& d = documented[i];
    const TSlotInfo& s = kSlots[i];
    SCOPED_TRACE(d.name);
    EXPECT_EQ(s.Name, d.name);
    ASSERT_FALSE(d.cells.empty());
    EXPECT_EQ(s.OverriddenBy, ClassesOf(d.cells.back()));
    // The prefix is tested before the number of cells because hooks have three cells as well.
    if (d.name.rfind("Set_", 0) == 0) {
      ASSERT_EQ(d.cells.size(), 3u);
      EXPECT_EQ(s.Kind, TSlotKind::skSetter);
      EXPECT_EQ(s.Type, types.at(d.cells[0]));
      // sscanf returns how many numbers it filled in, so 3 means that both bounds and the code
      // were read. The text of Set_WorkShop yields 0, 99 and -81, and the slot must then carry
      // IntRange(0, 99, -81). The -6 is matched as plain text only; what a refusal really raises
      // is tested with the range setters further down.
      int low = 0, high = 0, code = 0;
      if (d.cells[1] == "stores") {
        EXPECT_EQ(s.Target, TValueTarget::tgBag);
        EXPECT_EQ(s.Check, kNoCheck);
      } else if (std::sscanf(d.cells[1].c_str(), "accepts %d..%d, else -6 with parameter code %d",
                             &low, &high, &code) == 3) {
        EXPECT_EQ(s.Target, TValueTarget::tgBag);
        EXPECT_EQ(s.Check, IntRange(low, high, code));
      } else {
        // What is left is the row of Set_PointPosition, whose value goes to the object's own field
        // and not to the bag.
        EXPECT_EQ(d.cells[1].rfind("stores into the driver object's own", 0), 0u);
        EXPECT_EQ(s.Target, TValueTarget::tgField);
        EXPECT_EQ(s.Check, kNoCheck);
      }
    } else if (d.cells.size() == 1) {
      EXPECT_EQ(s.Kind, TSlotKind::skOperation);
    } else {
      // Identify, CheckSequence and Exchange end here: no Set_ prefix and more than one cell.
      EXPECT_EQ(s.Kind, TSlotKind::skHook);
    }
    // The lookup by name must lead back to the same index, as the tests below use it to get from a
    // name to a slot.
    EXPECT_EQ(FindSlot(d.name), static_cast<TSlot>(i));
  }
}

// ---- Base setters ----------------------------------------------------------------

class BaseSetterTest : public InternalTest {};

// A value of the slot's type that no default equals.
TValue DistinctValue(TValueType type) {
  switch (type) {
    case TValueType::vtDouble:
      return 12.25;
    case TValueType::vtInt:
      return std::int32_t{2};
    case TValueType::vtString:
      // A byte above the ASCII range shows that such text survives the store unchanged. The z also
      // ends the hex escape, as it is no hex digit.
      return AnsiString("\xC0z");
    default:
      // 5 and not 1, so that the test sees a non-zero value being brought to the one form that is
      // read back.
      return MakeValue<TValueType::vtBool>(5);
  }
}

// The value goes in through the dispatcher and comes back through the property table, so the
// setter's target and the property's source must be the same place.
TEST_F(BaseSetterTest, EveryUncheckedSetterStoresWhereItsPropertyIsRead) {
  TInternal base(bag_, &fake_.Link());
  for (const TSlotInfo& s : kSlots) {
    if (s.Kind != TSlotKind::skSetter || s.Check != kNoCheck) continue;
    SCOPED_TRACE(s.Name);
    // Dropping the four characters of Set_ leaves the property name, as Set_Price leads to Price.
    const auto row = FindDeviceProperty(s.Name.substr(4));
    ASSERT_TRUE(row);
    const TValue value = DistinctValue(s.Type);
    base.Put(*FindSlot(s.Name), value);
    // A Boolean reads back as -1, whatever non-zero value was put.
    const TValue expected =
        s.Type == TValueType::vtBool ? MakeValue<TValueType::vtBool>(-1) : value;
    EXPECT_EQ(base.GetProperty(*row), expected);
  }
  EXPECT_TRUE(bag_.TestMode);
  EXPECT_EQ(base.PointPosition, 2);  // stored in the driver object, not in the bag:
  base.Set_PointPosition(-7);        // and with no check
  EXPECT_EQ(base.PointPosition, -7);
}

TEST_F(BaseSetterTest, RangeSettersAcceptTheirBoundsAndRefuseBeyondThemKeepingTheValue) {
  TInternal base(bag_, &fake_.Link());
  // Counts the setters that passed the filter, since a loop that skipped everything would pass
  // too. The 7 expected at the end are the documented rows with an accepted range, so another
  // range setter needs that number raised.
  int ranged = 0;
  for (const TSlotInfo& s : kSlots) {
    if (s.Kind != TSlotKind::skSetter || s.Check.Kind != TCheckKind::ckIntRange) continue;
    SCOPED_TRACE(s.Name);
    ++ranged;
    const TSlot slot = *FindSlot(s.Name);
    const std::size_t row = *FindDeviceProperty(s.Name.substr(4));
    const auto low = static_cast<std::int32_t>(s.Check.Low);
    const auto high = static_cast<std::int32_t>(s.Check.High);
    // The order low, high matters: afterwards the property holds high, which the refusals below
    // must leave in place. For Set_LineNumber, 1 and 2 are stored, then 0 and 3 are refused and 2
    // stays.
    for (std::int32_t ok : {low, high}) {
      base.Put(slot, ok);
      EXPECT_EQ(base.GetProperty(row), TValue(ok));
    }
    for (std::int32_t bad : {low - 1, high + 1}) {
      EXPECT_EQ(DriverError([&] { base.Put(slot, bad); }),
                (Failure{kResultInvalidValue, s.Check.ParamCode}));
      EXPECT_EQ(base.GetProperty(row), TValue(high));
    }
  }
  EXPECT_EQ(ranged, 7);
}

// These raise invalid_argument and not EErrorDrv, so a wrong call of the dispatcher cannot be
// mistaken for a driver failure. An integer is not converted for a double slot, Put refuses an
// operation, and Run refuses a setter as well as a hook.
TEST_F(BaseSetterTest, AValueOfAnotherTypeIsAProgrammingError) {
  TInternal base(bag_, &fake_.Link());
  EXPECT_THROW(base.Put(TSlot::Set_Price, std::int32_t{1}), std::invalid_argument);
  EXPECT_THROW(base.Put(TSlot::Registration, 1.0), std::invalid_argument);
  EXPECT_THROW(base.Run(TSlot::Set_Price), std::invalid_argument);
  EXPECT_THROW(base.Run(TSlot::Identify), std::invalid_argument);
}

TEST_F(BaseSetterTest, EveryBaseOperationIsUnsupportedAndTouchesNothing) {
  TInternal base(bag_, &fake_.Link());
  int operations = 0;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (kSlots[i].Kind != TSlotKind::skOperation) continue;
    ++operations;
    SCOPED_TRACE(kSlots[i].Name);
    EXPECT_EQ(DriverError([&] { base.Run(static_cast<TSlot>(i)); }),
              (Failure{kResultUnsupported, 0, ""}));
  }
  // As with the range setters, the count keeps a filter that matches too little from passing.
  EXPECT_EQ(operations, 89);
  // No sequence check, so no identification either.
  EXPECT_TRUE(base.IdentifyAgain);
  // A link was passed in, so the empty call list shows that the base gave up before using it.
  EXPECT_TRUE(fake_.Object().Calls().empty());
}

// ---- The dispatcher --------------------------------------------------------------

class DispatchTest : public InternalTest {
 protected:
  // The bag and the link belong to the base fixture, so they are built before this member, which
  // is given both, and destroyed after it.
  test::TTestProtocol device_{bag_, &fake_.Link()};
  TInternal& internal_ = device_;  // the host's view: the class's handlers are its own
};

TEST_F(DispatchTest, ACheckedOperationRefusesAnotherStateBeforeItSendsAnything) {
  device_.SequenceState = ssDocument;
  EXPECT_EQ(DriverError([&] { internal_.GetStatus(); }), (Failure{kResultWrongSequence, 0, ""}));
  EXPECT_TRUE(fake_.Object().Calls().empty());
  // The fresh object is due for identification, yet none happens: the state is checked first and a
  // refusal ends the call.
  EXPECT_EQ(device_.Identifies, 0);
}

TEST_F(DispatchTest, AnUncheckedOperationRunsInAnyStateAndNeverIdentifies) {
  device_.SequenceState = ssPayment;
  // Identification is now due twice over, by ModelCheck and by the fresh object's IdentifyAgain,
  // and still does not happen. An unchecked operation skips CheckSequence altogether, which
  // differs from one with an empty set: that accepts any state but still identifies.
  bag_.ModelCheck = true;
  internal_.Beep();
  EXPECT_EQ(device_.Identifies, 0);
  ASSERT_EQ(fake_.Object().Exchanges().size(), 1u);
  EXPECT_FALSE(fake_.Object().Exchanges()[0].WaitResponse);
}

TEST_F(DispatchTest, ASetterOfTheClassReplacesTheBaseOne) {
  internal_.Set_Quantity(1.5);
  // The base would have stored 1.5; the 3.0 shows that the class's own handler ran in its place.
  // Set_Price, not replaced in this class, still gets the plain store of the base.
  EXPECT_EQ(bag_.Quantity, 3.0);
  internal_.Set_Price(1.5);
  EXPECT_EQ(bag_.Price, 1.5);
}

// A class that checks two setters its own way.
class TCheckingClass : public TInternal {
 public:
  // Defined only after kOverrides, because the array has no size inside the class and a span
  // cannot be made from it before its length is known.
  explicit TCheckingClass(TProperty& p);
  static const TOverride kOverrides[];
};
// These rows replace the check alone. Where the value goes stays with the slot, so Tax still lands
// in the bag and PointPosition in the object. The last number is the parameter code that a refusal
// reports.
constexpr TOverride TCheckingClass::kOverrides[] = {
    OverrideSetterCheck<TSlot::Set_Tax>(IntRange(0, 16, -40)),
    OverrideSetterCheck<TSlot::Set_PointPosition>(IntRange(0, 3, -46)),
};
TCheckingClass::TCheckingClass(TProperty& p) : TInternal(p, kOverrides, nullptr) {}

TEST_F(DispatchTest, ASetterCheckOfTheClassThenStoresAsTheBaseDoes) {
  TCheckingClass checking(bag_);
  TInternal& device = checking;
  device.Set_Tax(16);
  EXPECT_EQ(bag_.Tax, 16);
  EXPECT_EQ(DriverError([&] { device.Set_Tax(17); }), (Failure{kResultInvalidValue, -40}));
  EXPECT_EQ(bag_.Tax, 16);
  device.Set_PointPosition(3);
  EXPECT_EQ(device.PointPosition, 3);
  // The base takes any PointPosition, even -7, so this refusal can come only from the class's row.
  EXPECT_EQ(DriverError([&] { device.Set_PointPosition(4); }), (Failure{kResultInvalidValue, -46}));
  EXPECT_EQ(device.PointPosition, 3);
}

void Nothing(TInternal&) {}

// A class that hands the base any table it is given.
class TAnyTableClass : public TInternal {
 public:
  // The rows go unchanged to the TInternal constructor, which is where a malformed table throws,
  // so no object comes to exist.
  TAnyTableClass(TProperty& p, std::span<const TOverride> rows) : TInternal(p, rows, nullptr) {}
};

TEST_F(DispatchTest, MalformedTablesAreRefused) {
  const TOverride op{.Slot = TSlot::Beep, .Operation = Nothing};
  // One slot twice would leave it open which row counts.
  const TOverride twice[] = {op, op};
  // Hooks are not replaced through the table, even when the row gives a handler.
  const TOverride hook[] = {{.Slot = TSlot::Identify, .Operation = Nothing}};
  const TOverride noHandler[] = {{.Slot = TSlot::Beep}};
  const TOverride setterWithSet[] = {{.Slot = TSlot::Set_Tax, .Allowed = TSequenceSet{ssIdle}}};
  const TOverride good[] = {op, {.Slot = TSlot::Set_Tax, .Check = IntRange(0, 1, -40)}};
  for (std::span<const TOverride> bad :
       {std::span<const TOverride>(twice), std::span<const TOverride>(hook),
        std::span<const TOverride>(noHandler), std::span<const TOverride>(setterWithSet)}) {
    EXPECT_FALSE(OverridesWellFormed(bad));
    EXPECT_THROW(TAnyTableClass(bag_, bad), std::invalid_argument);
  }
  EXPECT_TRUE(OverridesWellFormed(good));
  EXPECT_NO_THROW(TAnyTableClass(bag_, good));
}

TEST(OverrideTableTest, DifferencesFromTheDeclaredOverridersAreNamed) {
  std::vector<TOverride> rows;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    const TSlotInfo& s = kSlots[i];
    // Hooks are left out because a table must not hold them, although Identify and Exchange carry
    // the Vorkel bit too.
    if (s.Kind == TSlotKind::skHook || !(s.OverriddenBy & kClassVorkel)) continue;
    if (s.Kind == TSlotKind::skOperation)
      rows.push_back({.Slot = static_cast<TSlot>(i), .Operation = Nothing});
    else
      rows.push_back({.Slot = static_cast<TSlot>(i)});
  }
  EXPECT_TRUE(OverridesNotAsDeclared(kClassVorkel, rows).empty());
  // The same rows differ from the other class in both directions: Shtrih declares Set_Barcode,
  // which they lack, and does not declare BeginDocument, which they have.
  EXPECT_FALSE(OverridesNotAsDeclared(kClassShtrih, rows).empty());

  // Together with the next line this makes one difference of each kind: a declared slot loses its
  // row, and Set_Price, which no class is declared to override, gains one.
  std::erase_if(rows, [](const TOverride& r) { return r.Slot == TSlot::BeginDocument; });
  rows.push_back({.Slot = TSlot::Set_Price});
  // Both kinds come in one list whose order counts, with Set_Price first although its row was
  // added last.
  EXPECT_EQ(OverridesNotAsDeclared(kClassVorkel, rows),
            (std::vector<std::string_view>{"Set_Price", "BeginDocument"}));
}

}  // namespace
}  // namespace quillon
