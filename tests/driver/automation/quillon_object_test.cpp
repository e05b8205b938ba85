// The automation object over a recording fake server link, an in-memory
// protocol class and a temporary registry store: the result convention, the
// driver-level members, the forwarders and their follow-ups, the 1C layer.
#include "driver/automation/quillon_object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "platform/onec/recording_host.h"
#include "platform/ui/ui_services.h"
#include "tests/support/fake_server_object.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using automation::DISPATCH_METHOD;
using automation::DISPATCH_PROPERTYGET;
using automation::DISPATCH_PROPERTYPUT;
using automation::IDispatch;
using automation::S_FALSE;
using automation::S_OK;

// Operations answer at once: SetValue, SetCaption and SetPassword succeed
// unless the bag's Value is negative; BeginAdd opens a sequence.
class TMemoryProtocol : public TInternal {
 public:
  // The base constructor receives kOverrides, so the operations in that table run the private
  // members of this class.
  TMemoryProtocol(TProperty& properties, TLocalServer* link);
  static const TOverride kOverrides[];
  // Static because the driver makes the protocol objects itself through the maker table. The count
  // runs across objects, so the fixture sets it back to 0 before each test.
  static inline int Writes = 0;
  // Runs inside Beep, as the host's messages run inside a wait loop.
  static inline std::function<void()> DuringBeep;

 private:
  // Stands in for three operations. The check comes before the count, so a refused write throws
  // and leaves Writes as it was; with Value at -1 the caller of SetValue sees -12.
  void Write() {
    if (Properties.Value < 0) throw EErrorDrv(kResultUnsupported);
    ++Writes;
  }
  // Leaves the protocol in ssAdding until EndAdd. While it is there, AddDevice, DeleteDevice, the
  // device selections and the MachineName put answer -10.
  void BeginAdd() { SequenceState = ssAdding; }
  void Beep() {
    if (DuringBeep) DuringBeep();
  }
  // A failure of no driver class.
  void Sound() { throw std::runtime_error("sound card missing"); }
  void EndAdd() { SequenceState = ssIdle; }
};

// The operations named here are private, yet the table may take their addresses because the
// initialiser of a static member is in class scope.
const TOverride TMemoryProtocol::kOverrides[] = {
    OverrideOperationUnchecked<TSlot::SetValue, &TMemoryProtocol::Write>(),
    OverrideOperationUnchecked<TSlot::SetCaption, &TMemoryProtocol::Write>(),
    OverrideOperationUnchecked<TSlot::SetPassword, &TMemoryProtocol::Write>(),
    OverrideOperationUnchecked<TSlot::BeginAdd, &TMemoryProtocol::BeginAdd>(),
    OverrideOperationUnchecked<TSlot::EndAdd, &TMemoryProtocol::EndAdd>(),
    OverrideOperationUnchecked<TSlot::Beep, &TMemoryProtocol::Beep>(),
    OverrideOperationUnchecked<TSlot::Sound, &TMemoryProtocol::Sound>(),
};

TMemoryProtocol::TMemoryProtocol(TProperty& properties, TLocalServer* link)
    : TInternal(properties, kOverrides, link) {}

// Has the signature that the maker table expects; a null maker, as for protocol 2, means the base
// class.
std::unique_ptr<TInternal> MakeMemory(TProperty& p, TLocalServer* link) {
  return std::make_unique<TMemoryProtocol>(p, link);
}

// Protocol 2 keeps the base class: every operation is unsupported there.
const TProtocolMaker kMakers[] = {{0, "TMemoryProtocol", &MakeMemory},
                                  {1, "TMemoryProtocol", &MakeMemory},
                                  {2, "TInternal", nullptr},
                                  {3, "TMemoryProtocol", &MakeMemory}};

// Each test gets its own registry folder, scripted UI and fake server link, then installs
// process-wide factories and protocol makers. The tests act through IDispatch by member name and
// check two things: what the driver reports in Results() and what reached server_. Members are
// constructed before the constructor body and destroyed after the destructor body, so the
// factories can use server_ for as long as they are installed.
class QlinM45Test : public ::testing::Test {
 protected:
  QlinM45Test() {
    // Both factories return the same server_, so a test can read what the driver sent whether the
    // link was asked for with or without a machine name. The one name that throws lets a test
    // produce a connection failure, which the driver reports as -13.
    SetLocalServerFactories([this] { return server_; },
                            [this](const AnsiString& machine) {
                              if (machine == "unreachable") throw std::runtime_error("no route");
                              return server_;
                            });
    TQlinM45::SetProtocolMakers(kMakers);
    TMemoryProtocol::Writes = 0;
    TMemoryProtocol::DuringBeep = nullptr;
  }
  // The factories capture this and a Beep hook may capture a test's locals by reference. Both are
  // withdrawn here, before the members they reach are destroyed.
  ~QlinM45Test() override {
    TMemoryProtocol::DuringBeep = nullptr;
    SetLocalServerFactories({}, {});
    TQlinM45::SetProtocolMakers({});
  }

  static ComPtr<IDispatch> Create() { return TQlinM45::Create().As<IDispatch>(); }

  // The id starts at -1, so a failed lookup passes a defined value on to Invoke instead of an
  // uninitialised one.
  static DISPID Id(IDispatch* o, const char16_t* name) {
    DISPID id = -1;
    EXPECT_EQ(o->GetIDsOfNames(name, &id), S_OK);
    return id;
  }
  // Most getters set the shared result to success, so a test that wants the code of an earlier
  // call has to read Results() before it comes through here.
  static Variant Get(IDispatch* o, const char16_t* name) {
    Variant v;
    EXPECT_EQ(o->Invoke(Id(o, name), DISPATCH_PROPERTYGET, nullptr, 0, &v, nullptr), S_OK);
    return v;
  }
  static std::int32_t Int(IDispatch* o, const char16_t* name) { return Get(o, name).AsInteger(); }
  // The put's result code.
  static std::int32_t Put(IDispatch* o, const char16_t* name, Variant value) {
    // Two levels of outcome are kept apart: Invoke answers S_OK even when the driver refuses the
    // value, and the refusal, such as -6, is found only in the result code. Puts that the dispatch
    // itself rejects must therefore call Invoke directly.
    EXPECT_EQ(o->Invoke(Id(o, name), DISPATCH_PROPERTYPUT, &value, 1, nullptr, nullptr), S_OK);
    return TQlinM45::Results().ResultCode;
  }
  static std::int32_t Call(IDispatch* o, const char16_t* name) {
    Variant v;
    EXPECT_EQ(o->Invoke(Id(o, name), DISPATCH_METHOD, nullptr, 0, &v, nullptr), S_OK);
    // A method hands its code back twice, as the return value and in the shared results; the two
    // have to agree on every call made through this helper.
    EXPECT_EQ(v.AsInteger(), TQlinM45::Results().ResultCode);
    return v.AsInteger();
  }
  // The reference belongs to the device that is current at the moment of the call, so it has to be
  // fetched again after another device is selected.
  static TInternal& Protocol(IDispatch* o) {
    return *automation::QueryAs<IKvInternal>(o)
                ->GetLogicalDevices()
                ->GetCurrent()
                ->ProtocolObject();
  }

  // Declaration order matters: registry_ needs the path of dir_, and scopedUi_ refers to ui_.
  // Destruction runs the other way, so neither outlives what it was built from.
  fiscal::test::TempDir dir_{"qlinm45"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  fiscal::ScriptedUiServices ui_{u"Касса 1"};
  fiscal::ScopedUiServices scopedUi_{ui_};
  std::shared_ptr<test::TFakeServerObject> server_ = std::make_shared<test::TFakeServerObject>();
};

TEST_F(QlinM45Test, FirstObjectMakesOneDefaultDeviceAndTheLastSavesTheListOnce) {
  const auto userHive = dir_.Path() / "user.reg";
  {
    // The inner block ends the life of both objects, so what follows it sees the state after the
    // last release.
    auto first = Create();
    auto second = Create();
    EXPECT_EQ(TQlinM45::InstanceCount(), 2);
    EXPECT_EQ(Int(first.Get(), u"DeviceCount"), 1);
    EXPECT_EQ(Int(first.Get(), u"CurrentDeviceNumber"), 1);
    EXPECT_EQ(Get(first.Get(), u"ResultDescription"), Variant::String(u"Ошибок нет"));
    // Nothing has been put yet: creating the object alone has sent the default protocol, speed and
    // port to the link.
    EXPECT_EQ(server_->Protocol, 1);
    EXPECT_EQ(server_->BaudRate, 18);
    EXPECT_EQ(server_->CommNumber, 1);
    EXPECT_EQ(Put(first.Get(), u"PortNumber", Variant::Int32(7)), 0);
    first.Reset();
    // One object is still alive, so releasing the first must not write the list. The port put
    // through the first object is still readable through the second because the devices are
    // shared.
    EXPECT_FALSE(std::filesystem::exists(userHive));
    EXPECT_EQ(Int(second.Get(), u"PortNumber"), 7);
  }
  EXPECT_EQ(TQlinM45::InstanceCount(), 0);
  ASSERT_TRUE(std::filesystem::exists(userHive));
  // The default port is 1, so reading 7 from a new object shows that the value came back from the
  // store.
  auto again = Create();
  EXPECT_EQ(Int(again.Get(), u"PortNumber"), 7);
}

TEST_F(QlinM45Test, SettersCheckRangesFirstAndSkipTheLinkForTheSameValue) {
  auto o = Create();
  struct Case {
    const char16_t* name;
    std::int32_t value;
    std::int32_t code;
    std::int32_t badParam;
  };
  // The rows run in order on one object, and later checks use what they leave behind: port 4 and
  // speed 18. An index of 100 is out of range and gives -6 with a BadParam, while 5 is in range
  // but names no device, which gives -9 with BadParam 0. The device number behaves the same way
  // with 0 and 42.
  const Case cases[] = {
      {u"PortNumber", 0, -6, -24},
      {u"PortNumber", 33, -6, -24},
      {u"PortNumber", 4, 0, 0},
      {u"BaudRate", 6, -6, -23},
      {u"BaudRate", 10, 0, 0},
      {u"BaudRate", 18, 0, 0},
      {u"Protocol", 4, -6, -67},
      {u"AccessPassword", 10000, -6, -60},
      {u"AccessPassword", 9999, 0, 0},
      {u"CurrentDeviceIndex", 100, -6, -37},
      {u"CurrentDeviceIndex", 5, -9, 0},
      {u"CurrentDeviceNumber", 0, -6, -38},
      {u"CurrentDeviceNumber", 42, -9, 0},
      {u"Day", 32, -6, -15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fiscal::WideToUtf8(c.name) + "=" + std::to_string(c.value));
    // This read also sets the shared result to success, so the code checked next can only come
    // from the put.
    const std::int32_t before = Int(o.Get(), c.name);
    EXPECT_EQ(Put(o.Get(), c.name, Variant::Int32(c.value)), c.code);
    // Has to be read before the getter below, which would replace the result of the put.
    EXPECT_EQ(TQlinM45::Results().BadParam, c.badParam);
    if (c.code != 0) {
      EXPECT_EQ(Int(o.Get(), c.name), before);
    }
  }
  EXPECT_EQ(server_->CommNumber, 4);
  EXPECT_EQ(server_->BaudRate, 18);
  // The same value again: success without a call on the link.
  server_->CommNumber = 99;
  // 99 is planted in the fake behind the driver's back. A call on the link would overwrite it with
  // 4 or 18, so finding 99 afterwards proves that no call was made.
  server_->BaudRate = 99;
  EXPECT_EQ(Put(o.Get(), u"PortNumber", Variant::Int32(4)), 0);
  EXPECT_EQ(Put(o.Get(), u"BaudRate", Variant::Int32(18)), 0);
  EXPECT_EQ(server_->CommNumber, 99);
  EXPECT_EQ(server_->BaudRate, 99);
}

TEST_F(QlinM45Test, ARefusedPortPutKeepsTheValueAndReadsTheConnectionBack) {
  auto o = Create();
  EXPECT_EQ(Put(o.Get(), u"DeviceEnabled", Variant::Bool(true)), 0);
  EXPECT_TRUE(Get(o.Get(), u"DeviceEnabled").AsBoolean());
  server_->ERResultValue = -3;
  server_->ERDescriptionValue = u"Порт недоступен";
  server_->Connected = false;
  // The code of the link becomes the result of the put. The new port is kept all the same: 9 is
  // read back below, while DeviceEnabled now follows the Connected flag of the link.
  EXPECT_EQ(Put(o.Get(), u"PortNumber", Variant::Int32(9)), -3);
  server_->ERResultValue = 0;
  EXPECT_EQ(Int(o.Get(), u"PortNumber"), 9);
  EXPECT_FALSE(Get(o.Get(), u"DeviceEnabled").AsBoolean());
  // Protocol checks first and stores nothing on a refusal.
  server_->ERResultValue = -13;
  // In contrast to the port, the old protocol 1 is still there after the refusal.
  EXPECT_EQ(Put(o.Get(), u"Protocol", Variant::Int32(3)), -13);
  server_->ERResultValue = 0;
  EXPECT_EQ(Int(o.Get(), u"Protocol"), 1);
}

TEST_F(QlinM45Test, AMachineThatCannotBeReachedIsTheMachineNamePutsResult) {
  auto o = Create();
  ASSERT_EQ(Put(o.Get(), u"DeviceEnabled", Variant::Bool(true)), 0);
  // The factory throws for this name. The driver turns the exception into -13, keeps the name, and
  // reports the device as no longer enabled.
  EXPECT_EQ(Put(o.Get(), u"MachineName", Variant::String(u"unreachable")), -13);
  EXPECT_EQ(Get(o.Get(), u"MachineName"), Variant::String(u"unreachable"));
  EXPECT_FALSE(Get(o.Get(), u"DeviceEnabled").AsBoolean());
  // A device selection applies the device too, but ignores a failure.
  ASSERT_EQ(Call(o.Get(), u"AddDevice"), 0);
  // Index 0 is the device whose machine name is still the unreachable one. The same failure that
  // gave -13 as the result of the name put is not reported here.
  EXPECT_EQ(Put(o.Get(), u"CurrentDeviceIndex", Variant::Int32(0)), 0);
  EXPECT_EQ(Put(o.Get(), u"MachineName", Variant::String(u"")), 0);
  EXPECT_EQ(Get(o.Get(), u"ServerVersion"), Variant::String(u""));
}

TEST_F(QlinM45Test, DeviceListLimitsAndTheBusyGuard) {
  auto o = Create();
  // The list holds just the default device, and the last one cannot be deleted.
  EXPECT_EQ(Call(o.Get(), u"DeleteDevice"), -8);
  EXPECT_EQ(TQlinM45::Results().ResultDescription,
            AnsiString("\xcd\xe5\xe2\xee\xe7\xec\xee\xe6\xed\xee \xf3\xe4\xe0\xeb\xe8\xf2\xfc "
                       "\xf3\xf1\xf2\xf0\xee\xe9\xf1\xf2\xe2\xee"));
  // The loop adds 98 devices to the default one, which makes 99, the limit. The next AddDevice is
  // refused with -7.
  for (int i = 1; i < 99; ++i) ASSERT_EQ(Call(o.Get(), u"AddDevice"), 0);
  EXPECT_EQ(Int(o.Get(), u"DeviceCount"), 99);
  EXPECT_EQ(Call(o.Get(), u"AddDevice"), -7);
  // Numbers start at 1 in this list and indexes at 0, so device number 3 is found at index 2.
  EXPECT_EQ(Put(o.Get(), u"CurrentDeviceNumber", Variant::Int32(3)), 0);
  EXPECT_EQ(Int(o.Get(), u"CurrentDeviceIndex"), 2);

  ASSERT_EQ(Call(o.Get(), u"BeginAdd"), 0);
  EXPECT_EQ(Call(o.Get(), u"AddDevice"), -10);
  EXPECT_EQ(Call(o.Get(), u"DeleteDevice"), -10);
  EXPECT_EQ(Put(o.Get(), u"MachineName", Variant::String(u"far")), -10);
  EXPECT_EQ(Put(o.Get(), u"CurrentDeviceIndex", Variant::Int32(0)), -10);
  EXPECT_EQ(Put(o.Get(), u"CurrentDeviceNumber", Variant::Int32(1)), -10);
  // The guard covers changes to the device list, its selection and the machine name; an ordinary
  // setting such as the port is still accepted during the sequence.
  EXPECT_EQ(Put(o.Get(), u"PortNumber", Variant::Int32(2)), 0);
  ASSERT_EQ(Call(o.Get(), u"EndAdd"), 0);
  // The same call gave -10 a moment ago. With the sequence ended it succeeds, and 99 devices
  // become 98.
  EXPECT_EQ(Call(o.Get(), u"DeleteDevice"), 0);
  EXPECT_EQ(Int(o.Get(), u"DeviceCount"), 98);
}

TEST_F(QlinM45Test, GettersReportSuccessButTheDeviceErrorGettersKeepTheResult) {
  auto first = Create();
  auto second = Create();
  // Protocol 2 has no maker, so the device gets the base class and the method below fails with
  // -12, which serves as the result to be preserved.
  ASSERT_EQ(Put(first.Get(), u"Protocol", Variant::Int32(2)), 0);
  EXPECT_EQ(Call(first.Get(), u"AdvancedDisplayWrite"), -12);
  EXPECT_EQ(Int(second.Get(), u"ECRError"), 0);
  EXPECT_EQ(Get(second.Get(), u"ECRErrorDescription"), Variant::String(u""));
  // Read twice on purpose: the first read must not clear the code that the second one expects.
  EXPECT_EQ(Int(second.Get(), u"ResultCode"), -12);
  EXPECT_EQ(Int(second.Get(), u"ResultCode"), -12);
  // Any other getter, on any object, reports success.
  EXPECT_EQ(Get(second.Get(), u"Price").Type(), automation::VT_R8);
  // The -12 was cleared by reading Price through the other object, which shows that the result is
  // shared and not kept per object.
  EXPECT_EQ(Int(first.Get(), u"ResultCode"), 0);
  // Shared bag: a value put through one object is read through the other.
  EXPECT_EQ(Put(first.Get(), u"Price", Variant::Double(12.5)), 0);
  EXPECT_EQ(Get(second.Get(), u"Price"), Variant::Double(12.5));
  // The put carries an integer and the read gives a Boolean, so the value is converted to the type
  // of the member when it is stored.
  EXPECT_EQ(Put(first.Get(), u"CacheReport", Variant::Int32(1)), 0);
  EXPECT_EQ(Get(second.Get(), u"CacheReport"), Variant::Bool(true));
  // A put on a read-only member is refused by the dispatch.
  Variant v = Variant::Int32(3);
  // Invoke is called directly because the Put helper expects S_OK.
  EXPECT_EQ(first->Invoke(Id(first.Get(), u"Model"), DISPATCH_PROPERTYPUT, &v, 1, nullptr, nullptr),
            automation::DISP_E_MEMBERNOTFOUND);
  // A value that does not convert to the member's type stores nothing.
  v = Variant::String(u"abc");
  EXPECT_EQ(
      first->Invoke(Id(first.Get(), u"PortNumber"), DISPATCH_PROPERTYPUT, &v, 1, nullptr, nullptr),
      automation::DISP_E_TYPEMISMATCH);
  // R8 to I4 rounds half to even.
  EXPECT_EQ(Put(first.Get(), u"PortNumber", Variant::Double(2.5)), 0);
  // Rounding halves upwards would have given 3 here.
  EXPECT_EQ(Int(first.Get(), u"PortNumber"), 2);
}

TEST_F(QlinM45Test, SetValueMakesTheLinkFollowTheRegistersLineSpeed) {
  auto o = Create();
  struct Case {
    std::int32_t purpose;
    std::int32_t linkPort;
    double value;
    std::int32_t baudRate;  // afterwards
  };
  // All rows run on one object, so a row that must not touch the speed expects the code left by
  // the row before. Example: purpose 34 on link port 1 with value 5 sets code 9; purpose 34 on
  // link port 2 with value 6 changes nothing, so 9 stays; purpose 35 on link port 2 with the same
  // value 6 sets 12. Purpose 12 at the end likewise leaves the 5 set before it. Reordering the
  // rows changes what they expect.
  const Case cases[] = {
      {7, 0, 9, 10}, {7, 0, 1, 3},   {7, 0, 0, 3},     {7, 0, 10, 3},  {34, 1, 5, 9},
      {34, 2, 6, 9}, {35, 2, 6, 12}, {36, 3, 7.5, 18}, {7, 0, 2.5, 5}, {12, 1, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.purpose) + "/" + std::to_string(c.value));
    // The in-memory protocol never sets this itself, so the test does, before SetValue, whose
    // follow-up depends on it.
    Protocol(o.Get()).LinkPortCode = c.linkPort;
    ASSERT_EQ(Put(o.Get(), u"ValuePurpose", Variant::Int32(c.purpose)), 0);
    ASSERT_EQ(Put(o.Get(), u"Value", Variant::Double(c.value)), 0);
    EXPECT_EQ(Call(o.Get(), u"SetValue"), 0);
    // The speed is checked on both sides, in the device's setting and on the link, because the
    // follow-up has to change them together.
    EXPECT_EQ(Int(o.Get(), u"BaudRate"), c.baudRate);
    EXPECT_EQ(server_->BaudRate, c.baudRate);
  }
  // The link refuses the new speed: that is the method's result.
  server_->ERResultValue = -3;
  // These two puts succeed although the link is set to fail, because they only fill the shared
  // values. The error appears in SetValue, after the write itself has gone through.
  ASSERT_EQ(Put(o.Get(), u"ValuePurpose", Variant::Int32(7)), 0);
  ASSERT_EQ(Put(o.Get(), u"Value", Variant::Double(8)), 0);
  EXPECT_EQ(Call(o.Get(), u"SetValue"), -3);
  server_->ERResultValue = 0;
  // A refused write changes nothing on the link.
  ASSERT_EQ(Put(o.Get(), u"Value", Variant::Double(-1)), 0);
  // A negative Value makes Write throw, so the code is that of the refused operation and not one
  // from the link.
  EXPECT_EQ(Call(o.Get(), u"SetValue"), -12);
}

TEST_F(QlinM45Test, PasswordFollowUpsCheckTheTextBeforeAnythingIsWritten) {
  auto o = Create();
  struct Case {
    const char16_t* method;
    const char16_t* property;
    const char16_t* text;
    std::int32_t code, badParam, password, writes;
  };
  // Password and write count carry over from row to row. "0042" is stored as the number 42 with
  // one write; the refused rows must still show 42 and 1; "777" brings 777 and the second write.
  // BadParam tells which text was wrong, -19 for Password and -3 for Caption.
  const Case cases[] = {
      {u"SetPassword", u"Password", u"0042", 0, 0, 42, 1},
      {u"SetPassword", u"Password", u"12a", -6, -19, 42, 1},
      {u"SetPassword", u"Password", u"", -6, -19, 42, 1},
      {u"SetCaption", u"Caption", u"10000", -6, -3, 42, 1},
      {u"SetCaption", u"Caption", u"777", 0, 0, 777, 2},
  };
  // With purpose 121 SetCaption treats the caption as the access password; SetPassword does so
  // without regard to a purpose put here.
  ASSERT_EQ(Put(o.Get(), u"CaptionPurpose", Variant::Int32(121)), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(fiscal::WideToUtf8(c.text));
    ASSERT_EQ(Put(o.Get(), c.property, Variant::String(c.text)), 0);
    EXPECT_EQ(Call(o.Get(), c.method), c.code);
    EXPECT_EQ(TQlinM45::Results().BadParam, c.badParam);
    EXPECT_EQ(Int(o.Get(), u"AccessPassword"), c.password);
    // The running protocol object holds its own copy of the password, so it is checked next to the
    // device's setting.
    EXPECT_EQ(Protocol(o.Get()).AccessPassword, c.password);
    EXPECT_EQ(TMemoryProtocol::Writes, c.writes);
  }
  // Another caption purpose: no check, no change of the password.
  ASSERT_EQ(Put(o.Get(), u"CaptionPurpose", Variant::Int32(5)), 0);
  // Text that is not a number would be refused under purpose 121. Under purpose 5 it goes through
  // and the password stays at 777.
  ASSERT_EQ(Put(o.Get(), u"Caption", Variant::String(u"Привет")), 0);
  EXPECT_EQ(Call(o.Get(), u"SetCaption"), 0);
  EXPECT_EQ(Int(o.Get(), u"AccessPassword"), 777);
}

TEST_F(QlinM45Test, NoFailureCrossesTheDispatchAndTheResultsStayAsTheyWere) {
  auto o = Create();
  // Leaves a known failure, -6 with BadParam -15, so that the checks further down can tell whether
  // the exception disturbed it.
  EXPECT_EQ(Put(o.Get(), u"Day", Variant::Int32(40)), -6);
  Variant v = Variant::Int32(77);
  automation::ExcepInfo info;
  // Sound throws a plain std::runtime_error, not the driver's error class. It becomes
  // DISP_E_EXCEPTION with the text in info, and the 77 in the result variant stays untouched.
  EXPECT_EQ(o->Invoke(Id(o.Get(), u"Sound"), DISPATCH_METHOD, nullptr, 0, &v, &info),
            automation::DISP_E_EXCEPTION);
  EXPECT_EQ(v, Variant::Int32(77));
  EXPECT_EQ(info.description, u"sound card missing");
  EXPECT_EQ(TQlinM45::Results().ResultCode, -6);
  EXPECT_EQ(TQlinM45::Results().BadParam, -15);
  // Through 1C the same failure is S_FALSE.
  const auto ext = o.As<onec::ILanguageExtender>();
  std::int32_t n = -1;
  ASSERT_EQ(ext->FindMethod(u"Sound", &n), S_OK);
  EXPECT_EQ(ext->CallAsFunc(n, &v, nullptr), S_FALSE);
}

TEST_F(QlinM45Test, ACallComingBackThroughAWaitLoopMeetsTheGuardAndAnotherThreadWaits) {
  auto o = Create();
  // Starts at 1, a code no call here returns, so a hook that never ran would be noticed.
  std::int32_t nested = 1;
  // The hook calls Beep again, but this does not recurse: the guard answers -10 before the
  // protocol's Beep is reached a second time. The outer call still ends with 0, although the
  // nested one has just set another result.
  TMemoryProtocol::DuringBeep = [&] { nested = Call(o.Get(), u"Beep"); };
  EXPECT_EQ(Call(o.Get(), u"Beep"), 0);
  EXPECT_EQ(nested, -10);

  // A second thread's call waits until the first thread's call has ended.
  std::promise<void> entered, release;
  auto releasedFuture = release.get_future().share();
  // A promise can be set only once, so this hook must run exactly once. The wait has a limit so
  // that a failure ends the test instead of hanging it.
  TMemoryProtocol::DuringBeep = [&] {
    entered.set_value();
    ASSERT_EQ(releasedFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  };
  std::thread first([&] { Call(o.Get(), u"Beep"); });
  // The second call may start only when the first is known to be inside Beep; otherwise it could
  // run first and prove nothing.
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto second = std::async(std::launch::async, [&] { return Int(o.Get(), u"DeviceCount"); });
  // Still waiting after 100 ms means that the call is blocked. This wait is spent in full on every
  // passing run.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(second.get(), 1);
  // The thread uses locals by reference, so it has to end before they go out of scope.
  first.join();
}

TEST_F(QlinM45Test, ApplicationHandleSendsTheApplicationName) {
  auto o = Create();
  // A handle of 0 sends a fixed fallback name; a nonzero one sends the title given by the scripted
  // UI of the fixture.
  EXPECT_EQ(Put(o.Get(), u"ApplicationHandle", Variant::Int32(0)), 0);
  EXPECT_EQ(server_->ApplicationName, u"Неизвестное приложение");
  EXPECT_EQ(Put(o.Get(), u"ApplicationHandle", Variant::Int32(77)), 0);
  EXPECT_EQ(server_->ApplicationName, u"Касса 1");
  EXPECT_EQ(Int(o.Get(), u"ApplicationHandle"), 77);
  EXPECT_EQ(Get(o.Get(), u"DeviceDescription"), Variant::String(u"Квиллон"));
  EXPECT_EQ(Call(o.Get(), u"ShowProperties"), -13);
}

TEST_F(QlinM45Test, OneCHostSeesTheTablesAndGoesThroughTheDispatch) {
  auto o = Create();
  const auto ext = o.As<onec::ILanguageExtender>();
  const auto initDone = o.As<onec::IInitDone>();
  ASSERT_TRUE(ext && initDone);
  ComPtr<onec::RecordingHost> host(new onec::RecordingHost());
  ASSERT_EQ(initDone->Init(host.Get()), S_OK);
  EXPECT_EQ(host->Profiles(), std::vector<std::u16string>{u"ORNIK: Kvillon"});
  // GetInfo fills an array supplied by the host, so the array needs its one element beforehand.
  auto info = automation::SafeArray::Vector({Variant()});
  automation::SafeArray* infoPtr = &info;
  ASSERT_EQ(initDone->GetInfo(&infoPtr), S_OK);
  EXPECT_EQ(info.GetAt(0), Variant::String(u"1000"));

  std::u16string name;
  ASSERT_EQ(ext->RegisterExtensionAs(&name), S_OK);
  EXPECT_EQ(name, u"QlinM45");
  std::int32_t count = 0;
  ext->GetNProps(&count);
  // Property and method totals of the 1C tables. They change whenever a member is added to or
  // removed from those tables.
  EXPECT_EQ(count, 156);
  ext->GetNMethods(&count);
  EXPECT_EQ(count, 93);

  // Starts at -2 so that it differs from the -1 that a failed lookup stores. The Russian and the
  // English name, in odd letter case, must lead to the same index.
  std::int32_t port = -2, same = -2;
  EXPECT_EQ(ext->FindProp(u"нОМЕРпОРТА", &port), S_OK);
  EXPECT_EQ(ext->FindProp(u"PORTNUMBER", &same), S_OK);
  EXPECT_EQ(port, same);
  // Late-bound clients can reach this member through the dispatch, but it is absent from the 1C
  // table.
  EXPECT_EQ(ext->FindProp(u"ApplicationHandle", &same), S_FALSE);
  EXPECT_EQ(same, -1);
  // Language 0 gives the English name and 1 the Russian one. Another number fails and empties the
  // name instead of leaving the old text in it.
  ASSERT_EQ(ext->GetPropName(port, 0, &name), S_OK);
  EXPECT_EQ(name, u"PortNumber");
  ASSERT_EQ(ext->GetPropName(port, 1, &name), S_OK);
  EXPECT_EQ(name, u"НомерПорта");
  EXPECT_EQ(ext->GetPropName(port, 2, &name), S_FALSE);
  EXPECT_EQ(name, u"");
  std::int32_t flag = 0;
  EXPECT_EQ(ext->IsPropWritable(port, &flag), S_OK);
  EXPECT_EQ(flag, 1);

  // A 1C number is a double; the conversion rounds it.
  Variant v = Variant::Double(5.0);
  EXPECT_EQ(ext->SetPropVal(port, &v), S_OK);
  v = Variant::String(u"пять");
  // Text that cannot become a number is refused, and the 5 stored just before is what the next
  // read returns.
  EXPECT_EQ(ext->SetPropVal(port, &v), S_FALSE);
  ASSERT_EQ(ext->GetPropVal(port, &v), S_OK);
  EXPECT_EQ(v, Variant::Int32(5));

  std::int32_t enabled = -1;
  ASSERT_EQ(ext->FindProp(u"УстройствоВключено", &enabled), S_OK);
  ext->IsPropWritable(enabled, &flag);
  EXPECT_EQ(flag, 1);
  // The dispatch returns this property as a Boolean, and the 1C layer turns it into an integer.
  ASSERT_EQ(ext->GetPropVal(enabled, &v), S_OK);
  EXPECT_EQ(v, Variant::Int32(0));  // never a Boolean
  std::int32_t model = -1;
  ASSERT_EQ(ext->FindProp(u"Модель", &model), S_OK);
  ext->IsPropWritable(model, &flag);
  EXPECT_EQ(flag, 0);

  std::int32_t method = -1;
  ASSERT_EQ(ext->FindMethod(u"удалитьустройство", &method), S_OK);
  ext->GetNParams(method, &count);
  EXPECT_EQ(count, 0);
  auto params = automation::SafeArray::Vector({Variant::Int32(1), Variant::Int32(2)});
  automation::SafeArray* paramsPtr = &params;
  // The method takes no parameters, yet a longer array does not stop CallAsFunc, while CallAsProc
  // answers S_FALSE for the same method. S_OK from CallAsFunc means only that the call was made;
  // the driver's own refusal, -8, is in the returned value.
  EXPECT_EQ(ext->CallAsProc(method, &paramsPtr), S_FALSE);
  ASSERT_EQ(ext->CallAsFunc(method, &v, &paramsPtr), S_OK);
  EXPECT_EQ(v, Variant::Int32(-8));
  EXPECT_EQ(ext->CallAsFunc(9999, &v, &paramsPtr), S_FALSE);
  EXPECT_EQ(initDone->Done(), S_OK);
}

TEST_F(QlinM45Test, AHostWithoutAProfileStillInitialises) {
  auto o = Create();
  ComPtr<onec::RecordingHost> host(new onec::RecordingHost());
  // The interfaces must be removed before Init, which is when the driver asks the host for them.
  // Without them Init still succeeds, no profile is registered and there is no owner window.
  host->OmitInterface(onec::IID_IPropertyProfile);
  host->OmitInterface(onec::IID_IExtWndsSupport);
  EXPECT_EQ(o.As<onec::IInitDone>()->Init(host.Get()), S_OK);
  EXPECT_TRUE(host->Profiles().empty());
  EXPECT_EQ(TQlinM45::OwnerWindow(), nullptr);
}

}  // namespace
}  // namespace quillon
