// Settings read and written through a fake driver object.
#include "wizards/common/wizard_values.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "platform/automation/hresult.h"
#include "tests/wizards/support/fake_wizard_driver.h"
#include "wizards/common/late_bound.h"

namespace quillon::wizards {
namespace {

using fiscal::AsciiToWide;
using fiscal::Utf8ToWide;
using fiscal::WideString;
using test::TFakeWizardDriver;

const WideString kShiftOpen = Utf8ToWide("Смена открыта - операция невозможна");

class Values : public ::testing::Test {
 protected:
  Values() : driverVariant(TFakeWizardDriver::Create(&fake)), values(driverVariant) {
    // Codes with no entry here are expected to give a made-up text instead, such as "Error -1".
    fake->descriptions[-3837] = kShiftOpen;
    fake->descriptions[-3838] = AsciiToWide("no such record");
  }
  // Members are initialised in the order they are declared, so this pointer has to stand before
  // driverVariant: Create fills it in while the variant is being built, and a later null
  // initialiser would wipe it out. The variant in turn has to precede values, which is constructed
  // from it.
  TFakeWizardDriver* fake = nullptr;
  Variant driverVariant;
  TWizardValues values;
  QComboBox combo;
  QLabel label;
};

// Reading purpose 3 first makes the driver's current purpose 3, so a
// refused put of 7 must not fall back to reading 3.
void ReadPurpose3First(TWizardValues& v) { EXPECT_EQ(v.ReadValue(3), 1); }

// Three outcomes are told apart. Code 0 gives the value, the unavailable codes give 0 and disable
// the controls, and -3838 and -1 raise. The same split applies when putting the purpose fails, but
// the read then ends at once, so the log has no GetValue.
TEST_F(Values, ReadOutcomeByResultCode) {
  struct Case {
    int purposeCode;  // of putting the purpose
    int code;         // of GetValue
    bool available;
    bool raises;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> full = {"put ValuePurpose 7", "GetValue", "get Value"};
  const std::vector<std::string> noValue = {"put ValuePurpose 7", "GetValue"};
  const std::vector<std::string> putOnly = {"put ValuePurpose 7"};
  const Case cases[] = {
      {0, 0, true, false, full},         {0, -3838, false, true, noValue},
      {0, -3841, false, false, noValue}, {0, -3840, false, false, noValue},
      {0, -3839, false, false, noValue}, {0, -3837, false, false, noValue},
      {0, -12, false, false, noValue},   {0, -6, false, false, noValue},
      {0, -1, false, true, noValue},     {-3841, 0, false, false, putOnly},
      {-3838, 0, false, true, putOnly},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // A new object for each case, because unavailable settings are remembered and a mark from one
    // row would change the next.
    TWizardValues fresh(driverVariant);
    fake->log.clear();
    fake->values = {{7, 12.5}, {3, 1}};
    fake->valuePurposeCodes = {{7, c.purposeCode}};
    fake->valueCodes = {{7, c.code}};
    ReadPurpose3First(fresh);
    // An earlier case may have disabled both controls, so they are enabled again before the read.
    combo.setEnabled(true);
    label.setEnabled(true);
    // Cleared a second time to drop the calls made for purpose 3, leaving those for purpose 7 to
    // compare.
    fake->log.clear();
    if (c.raises) {
      // The purpose is put first, so when it fails its code is the one reported.
      const int expected = c.purposeCode != 0 ? c.purposeCode : c.code;
      try {
        fresh.ReadValue(7, {&combo, &label});
        ADD_FAILURE() << "case " << i << ": no error";
      } catch (const EWizardDriverError& e) {
        EXPECT_EQ(e.Code(), expected) << "case " << i;
        // The count is asked first because indexing the map would add an empty text for the
        // missing code.
        EXPECT_EQ(e.Message(), fake->descriptions.count(expected)
                                   ? fake->descriptions[expected]
                                   : AsciiToWide("Error " + std::to_string(expected)));
      }
    } else {
      EXPECT_EQ(fresh.ReadValue(7, {&combo, &label}), c.available ? 12.5 : 0) << "case " << i;
      EXPECT_EQ(fresh.ValueUnavailable(7), !c.available) << "case " << i;
    }
    // Controls are disabled only when the setting is unavailable.
    const bool disabled = !c.available && !c.raises;
    EXPECT_EQ(combo.isEnabled(), !disabled) << "case " << i;
    EXPECT_EQ(label.isEnabled(), !disabled) << "case " << i;
    EXPECT_EQ(fake->log, c.calls) << "case " << i;
  }
}

TEST_F(Values, ShiftOpenTextIsTheDriversAndTheSettingUnavailable) {
  // Unlike -3838 below, this code has a text but means unavailable, so the text is not raised and
  // the caption is empty.
  fake->captionCodes[12] = -3837;
  EXPECT_EQ(values.ReadCaption(12, {&combo}), WideString());
  EXPECT_FALSE(combo.isEnabled());
  fake->captionCodes[12] = -3838;
  fake->captions[12] = AsciiToWide("kept");
  try {
    values.ReadCaption(12);
    ADD_FAILURE() << "no error";
  } catch (const EWizardDriverError& e) {
    EXPECT_EQ(e.Message(), AsciiToWide("no such record"));  // no code number added
  }
}

TEST_F(Values, GridGrowsUntilTheFirstUnavailableRow) {
  // Three readable rows and none at all are the two ways a grid can end up, enabled with rows or
  // disabled without.
  for (const int available : {3, 0}) {
    TWizardStringGrid grid;
    grid.SetFixedRows(1);
    grid.setRowCount(5);  // as the page designed it
    fake->captionCodes.clear();
    for (int p = 0; p < 6; ++p) {
      fake->captions[p] = AsciiToWide("name " + std::to_string(p));
      // All purposes from the first missing one on are refused, so the reads after it also check
      // that further refusals change nothing.
      if (p >= available) fake->captionCodes[p] = -3841;
    }
    for (int p = 0; p < 6; ++p) {
      const WideString text = values.ReadCaption(p, {&grid});
      EXPECT_EQ(text, p < available ? fake->captions[p] : WideString()) << p;
    }
    EXPECT_EQ(grid.RowsRead(), available);
    // With three rows the count is 1 fixed + 3 read = 4, less than the designed 5, so the spare
    // row is removed. With none read the design is left as it was.
    EXPECT_EQ(grid.rowCount(), available == 0 ? 5 : 1 + available);
    EXPECT_EQ(grid.isEnabled(), available != 0);
  }
}

// Without controls the outcome is still remembered per purpose, which is how the two queries below
// can differ.
TEST_F(Values, EmptyControlListDisablesNothing) {
  fake->captionCodes[4] = -12;
  fake->captions[5] = AsciiToWide("Shop");
  EXPECT_EQ(values.ReadCaption(4), WideString());
  EXPECT_EQ(values.ReadCaption(5), AsciiToWide("Shop"));
  EXPECT_TRUE(values.CaptionUnavailable(4));
  EXPECT_FALSE(values.CaptionUnavailable(5));
}

// A write is forgiven when two things hold: the setting was unavailable when read, and the write's
// code is one of the unavailable codes. The two codes may differ, as -6 and -3841 do in the second
// row.
TEST_F(Values, WritesPassSilentlyOnlyForSettingsReadUnavailable) {
  struct Case {
    bool readFirst;
    int readCode;
    int writeCode;
    bool raises;
  };
  const Case cases[] = {
      {true, -12, -12, false},                          // unavailable when read: skipped
      {true, -6, -3841, false},                         // any unavailable code then
      {true, 0, -6, true},                              // read fine: a refused value is an error
      {true, 0, -12, true},     {false, 0, -12, true},  // never read: nothing says it is missing
      {true, -12, -3838, true},                         // not an unavailable code
      {true, 0, 0, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TWizardValues fresh(driverVariant);
    fake->captionCodes = {{9, c.readCode}};
    fake->valueCodes = {{9, c.readCode}};
    if (c.readFirst) {
      // None of the read codes in the table raises, so these reads need no try block.
      fresh.ReadCaption(9);
      fresh.ReadValue(9);
    }
    // The codes are changed between reading and writing, so the object has to rely on what it
    // remembered from the read.
    fake->captionCodes = {{9, c.writeCode}};
    fake->valueCodes = {{9, c.writeCode}};
    fake->log.clear();
    bool captionRaised = false;
    bool valueRaised = false;
    // The two writes have separate try blocks, since a caption that raises would otherwise keep
    // the value from being written.
    try {
      fresh.WriteCaption(9, AsciiToWide("A long name"));
    } catch (const EWizardDriverError& e) {
      captionRaised = true;
      EXPECT_EQ(e.Code(), c.writeCode);
    }
    try {
      fresh.WriteValue(9, 2.5);
    } catch (const EWizardDriverError& e) {
      valueRaised = true;
      EXPECT_EQ(e.Code(), c.writeCode);
    }
    EXPECT_EQ(captionRaised, c.raises) << "case " << i;
    EXPECT_EQ(valueRaised, c.raises) << "case " << i;
    const std::vector<std::string> calls = {"put CaptionPurpose 9", "put Caption A long name",
                                            "SetCaption",           "put ValuePurpose 9",
                                            "put Value 2.5",        "SetValue"};
    // The calls are the same for all rows: a skipped setting is still sent to the driver, and just
    // its refusal is ignored.
    EXPECT_EQ(fake->log, calls) << "case " << i;
  }
  // The last row is the one written with code 0, so its value is what the fake holds at the end.
  EXPECT_EQ(fake->values[9], 2.5);
}

TEST_F(Values, RefusedPurposeIsTheWritesResult) {
  fake->valuePurposeCodes[84] = -3838;
  fake->values[16] = 1;
  // Makes 16 the driver's current purpose. If the refused put of 84 were ignored, SetValue would
  // then store 5 under 16.
  values.ReadValue(16);
  fake->log.clear();
  EXPECT_THROW(values.WriteValue(84, 5), EWizardDriverError);
  // The write stops at the refused purpose; neither the value nor SetValue may follow.
  EXPECT_EQ(fake->log, std::vector<std::string>{"put ValuePurpose 84"});
  EXPECT_EQ(fake->values[16], 1);  // the previous purpose is left alone
}

TEST_F(Values, TableFieldsReadByTypeAndUnavailableOnesDisableEvenAGridWithRows) {
  struct Case {
    int code;  // of GetSettings
    int type;
    const char* text;  // what the read gives, starting from "before"
    bool raises;
  };
  // An unavailable field gives a text that depends on its type: "0" for type 0, an empty one for
  // type 1 and "000" for type 2. When the read raises, the caller's text is untouched.
  const Case cases[] = {
      {0, 0, "17", false},        {0, 1, "17", false},     {0, 2, "17", false},
      {-3841, 0, "0", false},     {-3840, 1, "", false},   {-3839, 2, "000", false},
      {-12, 3, "before", false},  // a type the register does not have: as it was
      {-3838, 0, "before", true}, {-1, 2, "before", true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TWizardValues fresh(driverVariant);
    // The key is table, row and field, in the order the calls below put them.
    fake->fields = {{{1, 1, 20}, AsciiToWide("17")}};
    fake->fieldCodes = {{{1, 1, 20}, c.code}};
    fake->log.clear();
    TWizardStringGrid grid;
    GridAddRow(&grid);  // the value rules would keep it enabled
    label.setEnabled(true);
    // A marker that no successful or unavailable read of types 0 to 2 gives, so an untouched
    // output can be recognised.
    WideString text = AsciiToWide("before");
    bool raised = false;
    try {
      fresh.ReadTableField(1, 1, 20, c.type, {&grid, &label}, text);
    } catch (const EWizardDriverError& e) {
      raised = true;
      EXPECT_EQ(e.Code(), c.code) << "case " << i;
      EXPECT_EQ(e.Message(), fake->descriptions.count(c.code)
                                 ? fake->descriptions[c.code]
                                 : AsciiToWide("Error " + std::to_string(c.code)));
    }
    EXPECT_EQ(raised, c.raises) << "case " << i;
    EXPECT_EQ(text, Utf8ToWide(c.text)) << "case " << i;
    const bool unavailable = c.code != 0 && !c.raises;
    EXPECT_EQ(fresh.TableFieldUnavailable(1, 1, 20), unavailable) << "case " << i;
    EXPECT_EQ(grid.isEnabled(), !unavailable) << "case " << i;
    EXPECT_EQ(label.isEnabled(), !unavailable) << "case " << i;
    std::vector<std::string> calls = {"put Table 1", "put Row 1", "put Field 20",
                                      "put FieldType " + std::to_string(c.type), "GetSettings"};
    // The text is fetched only after GetSettings has succeeded; after a refusal the log ends
    // there.
    if (c.code == 0) calls.push_back("get Caption");
    EXPECT_EQ(fake->log, calls) << "case " << i;
  }
}

// The rule is the one for captions and values, kept here per table, row and field.
TEST_F(Values, TableFieldWritesPassSilentlyOnlyForFieldsReadUnavailable) {
  struct Case {
    int readCode;
    int writeCode;
    bool raises;
  };
  const Case cases[] = {
      {-3841, -3841, false},  // unavailable when read: skipped
      {0, -3841, true},       // read fine: the refusal is an error
      {0, -6, true},          // a value the field does not take
      {-12, -3838, true},     // not an unavailable code
      {0, 0, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TWizardValues fresh(driverVariant);
    fake->fields = {{{1, 1, 22}, AsciiToWide("0")}};
    fake->fieldCodes = {{{1, 1, 22}, c.readCode}};
    WideString text;
    // The read must not raise here, and its codes 0, -3841 and -12 do not. It leaves behind
    // whether the field was available.
    fresh.ReadTableField(1, 1, 22, 0, {}, text);
    fake->fieldCodes = {{{1, 1, 22}, c.writeCode}};
    fake->log.clear();
    bool raised = false;
    try {
      fresh.WriteTableField(1, 1, 22, 0, AsciiToWide("1"));
    } catch (const EWizardDriverError& e) {
      raised = true;
      EXPECT_EQ(e.Code(), c.writeCode) << "case " << i;
    }
    EXPECT_EQ(raised, c.raises) << "case " << i;
    const std::vector<std::string> calls = {"put Table 1",     "put Row 1",     "put Field 22",
                                            "put FieldType 0", "put Caption 1", "SetSettings"};
    EXPECT_EQ(fake->log, calls) << "case " << i;
    const WideString stored = fake->fields[{1, 1, 22}];
    // A refused write leaves the old "0" in place, whether the refusal was passed over or raised.
    EXPECT_EQ(stored, AsciiToWide(c.writeCode == 0 ? "1" : "0")) << "case " << i;
  }
}

// A failure of the call itself is not a result code, so it is neither translated to a driver error
// nor taken for an unavailable setting.
TEST_F(Values, LateBoundFailuresPassOutUnchanged) {
  fake->faults[u"GetValue"] = AsciiToWide("port closed");
  try {
    values.ReadValue(1);
    ADD_FAILURE() << "no error";
  } catch (const fiscal::automation::EOleException& e) {
    EXPECT_EQ(e.Message(), AsciiToWide("port closed"));
  }
  EXPECT_THROW(LateGet(driverVariant, u"NoSuchMember"), fiscal::automation::EOleSysError);
  EXPECT_EQ(LateGet(driverVariant, u"resultcode").AsInteger(), 0);  // names in any case
  // Braces are used because parentheses around Variant() would declare a function. The empty
  // variant holds no dispatch object, so the first late-bound call fails on its type.
  TWizardValues none{Variant()};
  EXPECT_THROW(none.ReadValue(1), fiscal::automation::EVariantError);
}

}  // namespace
}  // namespace quillon::wizards
