// What the parameter wizards rely on, called as they call it: late-bound by
// English name on AddIn.QlinM45, over the in-process server object and the
// ORNIK line to an emulated ORNIK 2.x register.
#include <gtest/gtest.h>

#include "driver/automation/quillon_object.h"
#include "emulators/ornik/ornik2_register.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using automation::DISPATCH_METHOD;
using automation::DISPATCH_PROPERTYGET;
using automation::DISPATCH_PROPERTYPUT;
using automation::IDispatch;
using automation::S_OK;

// Ties two settings together: the driver gets it as PortNumber, and the FISCAL_COM23 variable
// built from it points at the emulator's line.
constexpr int kCom = 23;
// Given both to the emulated register and to the driver, which have to agree on it.
constexpr std::int32_t kAccessPassword = 2706;

ornik_emu::Ornik2Profile Profile() {
  ornik_emu::Ornik2Profile p;
  p.model = 19;
  p.accessPassword = kAccessPassword;
  return p;
}

// The wizard's view: a VARIANT holding the driver's IDispatch.
class Driver {
 public:
  explicit Driver(ComPtr<IDispatch> d) : d_(std::move(d)) {}
  Variant Get(const char16_t* name) {
    Variant v;
    EXPECT_EQ(d_->Invoke(Id(name), DISPATCH_PROPERTYGET, nullptr, 0, &v, nullptr), S_OK);
    return v;
  }
  std::int32_t Int(const char16_t* name) { return Get(name).AsInteger(); }
  WideString Text(const char16_t* name) { return Get(name).AsString(); }
  // The put leaves its code in ResultCode.
  std::int32_t Put(const char16_t* name, Variant value) {
    EXPECT_EQ(d_->Invoke(Id(name), DISPATCH_PROPERTYPUT, &value, 1, nullptr, nullptr), S_OK);
    return Int(u"ResultCode");
  }
  std::int32_t Call(const char16_t* name) {
    Variant v;
    EXPECT_EQ(d_->Invoke(Id(name), DISPATCH_METHOD, nullptr, 0, &v, nullptr), S_OK);
    // Compares the returned code with the one left in ResultCode, so each method call here also
    // checks that the two agree.
    EXPECT_EQ(v.AsInteger(), Int(u"ResultCode"));
    return v.AsInteger();
  }

 private:
  DISPID Id(const char16_t* name) {
    DISPID id = -1;
    // Prints the name on failure, since the helpers are called with many different members.
    EXPECT_EQ(d_->GetIDsOfNames(name, &id), S_OK) << fiscal::WideToUtf8(name);
    return id;
  }
  ComPtr<IDispatch> d_;
};

// Requests travel from driver_ through the in-process server object and the line to the emulated
// register, and the answers come back the same way. The members are built in that dependency
// order: the register before the server that answers for it, the server before the variable
// holding its path, and the driver last. The emulator is started in the constructor body, when
// driver_ already exists, so nothing may need the line before SetUp.
class WizardCallsTest : public ::testing::Test {
 protected:
  WizardCallsTest() { server_.Start(); }

  void SetUp() override {
    // Port and password go first because enabling the device is the step that uses the line. A
    // failed ASSERT here makes gtest skip the test body.
    ASSERT_EQ(driver_.Put(u"PortNumber", Variant::Int32(kCom)), 0);
    ASSERT_EQ(driver_.Put(u"AccessPassword", Variant::Int32(kAccessPassword)), 0);
    ASSERT_EQ(driver_.Put(u"DeviceEnabled", Variant::Bool(true)), 0);
  }

  fiscal::test::TempDir dir_{"wizard_calls"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  ornik_emu::Ornik2Register register_{Profile()};
  ornik_emu::OrnikServer server_{ornik_emu::Ornik2Answers(register_)};
  // SlavePath is read while the members are being built, before Start is called.
  fiscal::test::ScopedEnv com_{"FISCAL_COM" + std::to_string(kCom), server_.SlavePath()};
  test::ScopedServerObject serverObject_{(dir_.Path() / "log.txt").string()};
  Driver driver_{TQlinM45::Create().As<IDispatch>()};
};

TEST_F(WizardCallsTest, IdentificationModelAndLineMetrics) {
  // Until GetStatus has asked the register the model reads 255; afterwards it is the 19 set in
  // Profile.
  EXPECT_EQ(driver_.Int(u"Model"), 255);
  EXPECT_EQ(driver_.Int(u"ResultCode"), 0);
  ASSERT_EQ(driver_.Call(u"GetStatus"), 0);
  EXPECT_EQ(driver_.Int(u"Model"), 19);
  EXPECT_EQ(driver_.Int(u"ResultCode"), 0);
  EXPECT_EQ(driver_.Int(u"CharLineLength"), 44);
  EXPECT_EQ(driver_.Int(u"PixelLineLength"), 400);
  EXPECT_EQ(driver_.Text(u"ResultDescription"), u"Ошибок нет");
}

TEST_F(WizardCallsTest, RangesOfThePropertiesTheWizardsSet) {
  struct Case {
    const char16_t* name;
    std::int32_t value;
    std::int32_t code;
  };
  // Each refused value comes before the accepted one of the same property, so the refusal is
  // checked against the earlier value. The purposes take even 500 here: their range is checked by
  // the methods that use them, not by the put.
  const Case cases[] = {
      {u"Mode", 7, -6},          {u"Mode", 6, 0},
      {u"Alignment", 3, -6},     {u"Alignment", 2, 0},
      {u"StreamFormat", 7, -6},  {u"StreamFormat", 0, 0},
      {u"Table", 1, 0},          {u"Row", 1, 0},
      {u"Field", 1, 0},          {u"FieldType", 0, 0},
      {u"ValuePurpose", 500, 0}, {u"CaptionPurpose", 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fiscal::WideToUtf8(c.name) + "=" + std::to_string(c.value));
    const std::int32_t before = driver_.Int(c.name);
    EXPECT_EQ(driver_.Put(c.name, Variant::Int32(c.value)), c.code);
    // An accepted value must read back as given; after a refusal the value read before the put
    // must still be there.
    EXPECT_EQ(driver_.Int(c.name), c.code == 0 ? c.value : before);
  }
  EXPECT_EQ(driver_.Put(u"Mode", Variant::Int32(9)), -6);
  // Put has already read ResultCode, and BadParam is read next. Neither read may clear the
  // failure, or the description checked last would be that of a success.
  EXPECT_EQ(driver_.Int(u"BadParam"), -4);
  EXPECT_EQ(driver_.Text(u"ResultDescription"), u"Недопустимое значение");
}

TEST_F(WizardCallsTest, NumberedValuesAndCaptionsWithTheirRanges) {
  struct Case {
    const char16_t* purposeName;
    const char16_t* method;
    std::int32_t purpose;
    std::int32_t code;
  };
  // The purpose puts all succeed, and the number is refused only by the method. Values stop short
  // of 196 and captions short of 201; -1 is refused for both, while 0 is a valid value number.
  const Case cases[] = {
      {u"ValuePurpose", u"GetValue", 196, -6},    {u"ValuePurpose", u"GetValue", -1, -6},
      {u"ValuePurpose", u"SetValue", 196, -6},    {u"CaptionPurpose", u"GetCaption", 201, -6},
      {u"CaptionPurpose", u"SetCaption", -1, -6}, {u"ValuePurpose", u"GetValue", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fiscal::WideToUtf8(c.method) + " " + std::to_string(c.purpose));
    ASSERT_EQ(driver_.Put(c.purposeName, Variant::Int32(c.purpose)), 0);
    EXPECT_EQ(driver_.Call(c.method), c.code);
  }
  ASSERT_EQ(driver_.Put(u"ValuePurpose", Variant::Int32(0)), 0);
  ASSERT_EQ(driver_.Put(u"Value", Variant::Double(42)), 0);
  ASSERT_EQ(driver_.Call(u"SetValue"), 0);
  // Overwrites the driver's own copy, so the 42 read afterwards can only have come back from the
  // register. The caption steps below and the settings test clear Caption for the same reason.
  ASSERT_EQ(driver_.Put(u"Value", Variant::Double(0)), 0);
  ASSERT_EQ(driver_.Call(u"GetValue"), 0);
  EXPECT_EQ(driver_.Get(u"Value"), Variant::Double(42));

  ASSERT_EQ(driver_.Put(u"CaptionPurpose", Variant::Int32(36)), 0);
  ASSERT_EQ(driver_.Put(u"Caption", Variant::String(u"Milk 2")), 0);
  ASSERT_EQ(driver_.Call(u"SetCaption"), 0);
  ASSERT_EQ(driver_.Put(u"Caption", Variant::String(u"")), 0);
  ASSERT_EQ(driver_.Call(u"GetCaption"), 0);
  EXPECT_EQ(driver_.Text(u"Caption"), u"Milk 2");
}

TEST_F(WizardCallsTest, DatesOfTheSummerAndWinterTimeSwitch) {
  // Both switch dates follow the same rules, so one body serves the two caption purposes.
  for (std::int32_t purpose : {119, 120}) {
    SCOPED_TRACE(purpose);
    ASSERT_EQ(driver_.Put(u"CaptionPurpose", Variant::Int32(purpose)), 0);
    ASSERT_EQ(driver_.Put(u"Caption", Variant::String(u"")), 0);
    ASSERT_EQ(driver_.Call(u"SetCaption"), 0);
    ASSERT_EQ(driver_.Call(u"GetCaption"), 0);
    EXPECT_EQ(driver_.Text(u"Caption"), u"");
    ASSERT_EQ(driver_.Put(u"Caption", Variant::String(u"29.03.2026")), 0);
    ASSERT_EQ(driver_.Call(u"SetCaption"), 0);
    ASSERT_EQ(driver_.Put(u"Caption", Variant::String(u"")), 0);
    ASSERT_EQ(driver_.Call(u"GetCaption"), 0);
    EXPECT_EQ(driver_.Text(u"Caption"), u"29.03.2026");
    // The form is right but February has no 31st day, so the date is checked against the calendar
    // and not only by its pattern.
    ASSERT_EQ(driver_.Put(u"Caption", Variant::String(u"31.02.2026")), 0);
    EXPECT_EQ(driver_.Call(u"SetCaption"), -6);
  }
}

TEST_F(WizardCallsTest, SettingsTableFieldsAndTheirErrorsComeBackAsResults) {
  ASSERT_EQ(driver_.Put(u"Table", Variant::Int32(13)), 0);
  // The put of table 13 succeeds, and the error comes only when the settings are read. It is
  // returned as an ordinary result with its own description, not as a dispatch failure.
  EXPECT_EQ(driver_.Call(u"GetSettings"), -3839);
  EXPECT_EQ(driver_.Text(u"ResultDescription"), u"Неверный номер таблицы");
  // Table, Row, Field and FieldType together select the cell, and stay set for the SetSettings and
  // GetSettings calls that follow.
  ASSERT_EQ(driver_.Put(u"Table", Variant::Int32(2)), 0);
  ASSERT_EQ(driver_.Put(u"Row", Variant::Int32(1)), 0);
  ASSERT_EQ(driver_.Put(u"Field", Variant::Int32(18)), 0);
  ASSERT_EQ(driver_.Put(u"FieldType", Variant::Int32(0)), 0);
  ASSERT_EQ(driver_.Call(u"GetSettings"), 0);
  // The cell's content travels as text in Caption in both directions, even when it is a number
  // such as 4.
  ASSERT_EQ(driver_.Put(u"Caption", Variant::String(u"4")), 0);
  ASSERT_EQ(driver_.Call(u"SetSettings"), 0);
  ASSERT_EQ(driver_.Put(u"Caption", Variant::String(u"")), 0);
  ASSERT_EQ(driver_.Call(u"GetSettings"), 0);
  EXPECT_EQ(driver_.Text(u"Caption"), u"4");
}

TEST_F(WizardCallsTest, SetModeWithThePasswordAndClearOutput) {
  // SetMode takes its arguments from the shared properties, so the mode and its password have to
  // be put before the call.
  ASSERT_EQ(driver_.Put(u"Mode", Variant::Int32(3)), 0);
  ASSERT_EQ(driver_.Put(u"Password", Variant::String(u"3")), 0);
  EXPECT_EQ(driver_.Call(u"SetMode"), 0);
  // Mode already holds 3 from the put above. GetStatus refreshes it, so the check is about the
  // register's state and not about the value just stored.
  ASSERT_EQ(driver_.Call(u"GetStatus"), 0);
  EXPECT_EQ(driver_.Int(u"Mode"), 3);
  EXPECT_EQ(driver_.Call(u"ClearOutput"), 0);
  ASSERT_EQ(driver_.Put(u"Mode", Variant::Int32(0)), 0);
  EXPECT_EQ(driver_.Call(u"SetMode"), 0);
}

}  // namespace
}  // namespace quillon
