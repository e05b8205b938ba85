// The register add-in: its member table against the table it was made from,
// the conversions, and whole sessions of a recording host with an emulated
// register on a pseudo-terminal.

#include "addin1c/vorkel_fprt1c.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "addin1c/vorkel_devices.h"
#include "component/vorkfprtvcl/vork_errors.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/onec/recording_host.h"
#include "platform/registry/registry.h"
#include "platform/ui/ui_services.h"
#include "tests/support/temp_dir.h"

namespace fiscal::addin1c {
namespace {

using namespace automation;
using onec::RecordingHost;
using vorkel_emu::Fault;
using vorkel_emu::VorkelServer;

// One tab-separated line of the fixture. `names` holds the English and the Russian name joined by
// a comma. `kind` is function or procedure for a method, read or read/write for a property.
// `codes` has one character per parameter.
struct FixtureRow {
  std::string number;  // M0.., P0..
  std::u16string names;
  std::string kind;
  std::string codes;
};

// A file that cannot be opened gives no rows, which the count at the start of the table test turns
// into a failure.
std::vector<FixtureRow> LoadFixture() {
  std::ifstream in(MEMBER_FIXTURE);
  std::vector<FixtureRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    FixtureRow row;
    std::string names;
    std::getline(fields, row.number, '\t');
    std::getline(fields, names, '\t');
    std::getline(fields, row.kind, '\t');
    // A method without parameters may have no fourth field; the read then fails and `codes` stays
    // empty, which means a count of 0.
    std::getline(fields, row.codes, '\t');
    row.names = Utf8ToWide(names);
    rows.push_back(row);
  }
  return rows;
}

// Joins the letter and the index, so 'M' and 12 give "M12". The string is built first because
// adding a number to a `char` would be arithmetic.
std::string RowName(char kind, std::size_t number) {
  std::string name(1, kind);
  name += std::to_string(number);
  return name;
}

// Fresh objects from the module's factory.
struct AddIn {
  // Asks one object for the two interfaces a host uses, and also reaches the class behind them so
  // that tests can inspect the driver.
  AddIn() {
    ComPtr<IUnknown> object = VorkelFPrt1CFactory().CreateObject();
    initDone = QueryAs<onec::IInitDone>(object.Get());
    ext = QueryAs<onec::ILanguageExtender>(object.Get());
    // The cast goes down in two steps, from the interface to the common add-in class and from
    // there to this add-in. It holds only because the factory linked into the test makes exactly
    // this class.
    addin = static_cast<TVorkelFPrt1C*>(static_cast<TZrAddInObject*>(initDone.Get()));
  }
  // Finds the number by name, as a host does before each call. An unknown name records a failure
  // and gives -1.
  std::int32_t Method(const char16_t* name) const {
    std::int32_t n = -1;
    EXPECT_EQ(ext->FindMethod(name, &n), S_OK) << WideToUtf8(name);
    return n;
  }
  std::int32_t Prop(const char16_t* name) const {
    std::int32_t n = -1;
    EXPECT_EQ(ext->FindProp(name, &n), S_OK) << WideToUtf8(name);
    return n;
  }
  // Calls by name with a fresh argument array. The extender takes a pointer to the array pointer,
  // so the array needs a local variable, and a result nobody asked for goes to `ignored`.
  HRESULT Call(const char16_t* name, std::vector<Variant> args, Variant* result = nullptr) const {
    SafeArray array = SafeArray::Vector(std::move(args));
    SafeArray* p = &array;
    Variant ignored;
    return ext->CallAsFunc(Method(name), result ? result : &ignored, &p);
  }
  HRESULT Set(const char16_t* name, Variant value) const {
    return ext->SetPropVal(Prop(name), &value);
  }
  // A failed read is recorded as a test failure and gives an empty value, so callers can compare
  // the result directly.
  Variant Get(const char16_t* name) const {
    Variant v;
    EXPECT_EQ(ext->GetPropVal(Prop(name), &v), S_OK) << WideToUtf8(name);
    return v;
  }

  ComPtr<onec::IInitDone> initDone;
  ComPtr<onec::ILanguageExtender> ext;
  // Holds no reference: the object lives as long as the two interface pointers above.
  TVorkelFPrt1C* addin = nullptr;
};

TEST(VorkelFPrt1CTableTest, EveryRowMatchesTheTableItWasMadeFrom) {
  const auto fixture = LoadFixture();
  // 119 methods and 71 properties make 190 rows. These counts also keep the indexes in the loops
  // below within the tables.
  ASSERT_EQ(fixture.size(), 190u);
  const auto& methods = VorkMethodRows();
  const auto& props = VorkPropertyRows();
  ASSERT_EQ(methods.size(), 119u);
  ASSERT_EQ(props.size(), 71u);
  for (std::size_t i = 0; i < 119; ++i) {
    const FixtureRow& f = fixture[i];
    SCOPED_TRACE(f.number);
    // The position in the table is the number the host calls by, so a row that was moved is as
    // wrong as one that was changed.
    EXPECT_EQ(f.number, RowName('M', i));
    EXPECT_EQ(methods[i].names, f.names);
    EXPECT_EQ(methods[i].function ? "function" : "procedure", f.kind);
    EXPECT_EQ(methods[i].codes, f.codes);
    // The parameter count must agree with the codes, which have one character per parameter: three
    // codes mean three parameters.
    EXPECT_EQ(methods[i].paramCount, static_cast<int>(f.codes.size()));
  }
  for (std::size_t i = 0; i < 71; ++i) {
    // Properties follow the methods in the fixture, so P0 is row 119 and P70 is row 189.
    const FixtureRow& f = fixture[119 + i];
    SCOPED_TRACE(f.number);
    EXPECT_EQ(f.number, RowName('P', i));
    EXPECT_EQ(props[i].names, f.names);
    EXPECT_EQ(props[i].set ? "read/write" : "read", f.kind);
  }

  // The host sees the same numbering, names and counts.
  AddIn a;
  std::int32_t n = 0;
  ASSERT_EQ(a.ext->GetNMethods(&n), S_OK);
  EXPECT_EQ(n, 119);
  ASSERT_EQ(a.ext->GetNProps(&n), S_OK);
  EXPECT_EQ(n, 71);
  for (std::int32_t i = 0; i < 119; ++i) {
    std::u16string en, ru;
    std::int32_t count = -1, ret = 0;
    ASSERT_EQ(a.ext->GetMethodName(i, 0, &en), S_OK);
    ASSERT_EQ(a.ext->GetMethodName(i, 1, &ru), S_OK);
    // Language 0 is English and 1 is Russian; joined by a comma they must give the fixture's text
    // again.
    EXPECT_EQ(en + u"," + ru, fixture[static_cast<std::size_t>(i)].names);
    ASSERT_EQ(a.ext->GetNParams(i, &count), S_OK);
    EXPECT_EQ(count, static_cast<std::int32_t>(fixture[static_cast<std::size_t>(i)].codes.size()));
    ASSERT_EQ(a.ext->HasRetVal(i, &ret), S_OK);
    // True is reported as -1 and false as 0, so a test for 1 would miss every function.
    EXPECT_EQ(ret, fixture[static_cast<std::size_t>(i)].kind == "function" ? -1 : 0);
  }
}

TEST(VorkelFPrt1CTableTest, LookUpsInBothLanguages) {
  AddIn a;
  // clang-format off
  const std::pair<const char16_t*, std::int32_t> methods[] = {
      {u"ЗапроситьДатуВремя", 68}, {u"QUERYECRDATETIME", 68}, {u"xотчет", 40},
      {u"XREPORT", 40},            {u"zОтчет", 43},           {u"загрузитьнастройки", 118},
  };
  // clang-format on
  for (const auto& [name, number] : methods) EXPECT_EQ(a.Method(name), number) << WideToUtf8(name);
  // Look-up ignores case for Cyrillic letters too, and either language leads to the same number.
  EXPECT_EQ(a.Prop(u"активность"), 60);
  EXPECT_EQ(a.Prop(u"исключениеотмены"), 70);
  // Set to 5 beforehand to show that a failed look-up leaves the caller's variable alone.
  // `S_FALSE` is a success code, so it has to be compared exactly.
  std::int32_t n = 5;
  EXPECT_EQ(a.ext->FindMethod(u"ХОтчет", &n), S_FALSE);  // a Cyrillic Х is another letter
  EXPECT_EQ(n, 5);
}

TEST(VorkelFPrt1CTableTest, ObjectAnswersItsInterfacesAndRefusesLateBinding) {
  AddIn a;
  // The object offers `IDispatch` but refuses each call through it; the calls in these tests go
  // through `ILanguageExtender`.
  ComPtr<IDispatch> dispatch = a.initDone.As<IDispatch>();
  ASSERT_TRUE(dispatch);
  for (DISPID id : {0, 1, 0x65, -1})
    EXPECT_EQ(dispatch->Invoke(id, DISPATCH_METHOD, nullptr, 0, nullptr, nullptr), E_NOTIMPL);
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(u"Open", &id), E_NOTIMPL);
  // COM requires that asking any interface of an object for `IUnknown` gives the same pointer,
  // since that is how two references are compared for identity.
  EXPECT_EQ(dispatch.As<IUnknown>().Get(), a.initDone.As<IUnknown>().Get());

  ComPtr<ISpecifyPropertyPages> pages = a.initDone.As<ISpecifyPropertyPages>();
  ASSERT_TRUE(pages);
  CAUUID out;
  ASSERT_EQ(pages->GetPages(&out), S_OK);
  ASSERT_EQ(out.count, 1u);
  EXPECT_EQ(out.elements[0], CLSID_VorkelFPrt1CPage);
  // The caller owns the array that `GetPages` allocates and has to release it.
  FreePages(out);

  ComPtr<IVork1CInternal> internal = a.initDone.As<IVork1CInternal>();
  ASSERT_TRUE(internal);
  std::int32_t port = 0;
  EXPECT_EQ(internal->get_PortNum(&port), S_OK);
  EXPECT_EQ(port, 1);
  // A refused port gives `E_UNEXPECTED` on this interface, whereas the same kind of refusal
  // through a property gives `E_FAIL`.
  EXPECT_EQ(internal->put_PortNum(30), E_UNEXPECTED);
  EXPECT_EQ(internal->put_PortNum(3), S_OK);
  EXPECT_EQ(a.addin->Driver().PortNum(), 3);
  std::int16_t logging = 0;
  EXPECT_EQ(internal->put_ErrLogging(0), S_OK);
  EXPECT_EQ(internal->get_ErrLogging(&logging), S_OK);
  EXPECT_EQ(logging, 0);
}

TEST(VorkelFPrt1CTableTest, IntegerParametersRoundHalfToEven) {
  AddIn a;
  // A half goes to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Text is converted as well,
  // and true becomes -1, as usual in Automation.
  const std::pair<Variant, int> cases[] = {{Variant::Double(2.5), 2},
                                           {Variant::Double(3.5), 4},
                                           {Variant::String(u"5"), 5},
                                           {Variant::Bool(true), -1}};
  for (const auto& [value, expected] : cases) {
    // Only the boolean case comes here. The conversion itself works, and it is the driver that
    // then turns down -1.
    if (expected < 1) {
      EXPECT_EQ(a.Set(u"PortNum", value), E_FAIL);  // the driver refuses port -1
      continue;
    }
    EXPECT_EQ(a.Set(u"PortNum", value), S_OK) << DescribeVariant(value);
    // Written under the English name and read under the Russian one, so both must lead to the same
    // property.
    EXPECT_EQ(a.Get(u"НомерПорта"), Variant::Int32(expected));
  }
}

// One session against a fresh emulated register, with its own registry directory, scripted message
// boxes and a recording host. Tests call `Init` or `Open` themselves, so they can first prepare
// the host or the registry.
class VorkelFPrt1CSessionTest : public ::testing::Test {
 protected:
  explicit VorkelFPrt1CSessionTest(std::string_view model = vorkel_emu::DefaultProfileName())
      : server_(MakeProfile(model)) {}
  // Works on a copy, so the fixed clock does not reach the shared profile. The model must exist,
  // as the result of the search is dereferenced at once.
  static vorkel_emu::Profile MakeProfile(std::string_view model) {
    vorkel_emu::Profile p = *vorkel_emu::FindProfile(model);
    // Day, month, year and then hours and minutes: 17 March 2026, 15:45. The test of the date
    // query expects exactly these.
    p.records.clockDate = "17032026";
    p.records.clockTime = "1545";
    return p;
  }
  void SetUp() override { server_.Start(); }
  void TearDown() override { server_.Stop(); }

  // The number of requests the register has received. Taken before and after a call, it shows
  // whether the call reached the device.
  std::size_t Frames() const { return server_.Requests().size(); }
  // `Init` comes first because it attaches the host and loads the port settings that `Open` uses.
  // If opening fails, the first error logged by the host is added to the message.
  void Open() {
    ASSERT_EQ(a_.initDone->Init(host_.Get()), S_OK);
    ASSERT_EQ(a_.Call(u"Open", {}), S_OK)
        << (host_->Errors().empty() ? "" : WideToUtf8(host_->Errors()[0].info.description));
  }

  // Must stay the first member: `port_` asks for the path of the pseudo-terminal while the fixture
  // is being constructed, before `SetUp` starts the server.
  VorkelServer server_;
  test::ScopedEnv port_{"FISCAL_COM1", server_.SlavePath()};
  test::TempDir registryDir_{"addin1c"};
  test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", registryDir_.String()};
  ScriptedUiServices ui_;
  ScopedUiServices scopedUi_{ui_};
  ComPtr<RecordingHost> host_{new RecordingHost};
  // Declared last so that it is destroyed first, while the host, the message boxes and the
  // emulated port still exist.
  AddIn a_;
};

TEST_F(VorkelFPrt1CSessionTest, AnEmptyProfileGivesTheDefaultsAndDoneWritesTheFive) {
  ASSERT_EQ(a_.initDone->Init(host_.Get()), S_OK);
  // The keys are listed in the order they are read, each with the default that applies when the
  // profile has no value.
  const std::vector<std::u16string> keys = {u"PortNum:1", u"BaudRate:9600", u"InternalTimeout:1000",
                                            u"ExternalTimeout:30000", u"ErrLogging:True"};
  EXPECT_EQ(host_->ReadKeys(), keys);
  EXPECT_EQ(host_->Profiles(), std::vector<std::u16string>{u"VorkelFPrt1C"});
  EXPECT_TRUE(a_.addin->ErrLogging);
  EXPECT_EQ(a_.addin->Driver().BaudRate(), 9600);
  // Only one setting is changed, yet `Done` must write all five: the journal below has 19200 for
  // the baud rate and the defaults for the rest.
  ASSERT_EQ(a_.Set(u"BaudRate", Variant::Int32(19200)), S_OK);
  ASSERT_EQ(a_.initDone->Done(), S_OK);
  // Only the end of the journal is compared, as `Init` has already left its own entries in front.
  const std::vector<std::string> tail = {
      "RegisterProfileAs VorkelFPrt1C",    "Write PortNum=VT_I4 1",
      "Write BaudRate=VT_I4 19200",        "Write InternalTimeout=VT_I4 1000",
      "Write ExternalTimeout=VT_I4 30000", "Write ErrLogging=VT_BOOL True"};
  const auto& journal = host_->Journal();
  // Guards the iterator arithmetic below, which would start before the beginning of a shorter
  // journal.
  ASSERT_GE(journal.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(journal.end() - static_cast<std::ptrdiff_t>(tail.size()),
                                     journal.end()),
            tail);

  // The next session reads what this one wrote.
  AddIn next;
  // A new add-in object with the same host: the baud rate can only come from the profile that
  // `Done` wrote.
  ASSERT_EQ(next.initDone->Init(host_.Get()), S_OK);
  EXPECT_EQ(next.addin->Driver().BaudRate(), 19200);
}

// The module's build of the component logs the traffic as it passes.
TEST_F(VorkelFPrt1CSessionTest, TheModuleWritesTheTrafficLogAsTheBytesPass) {
  test::TempDir state{"addin1c-state"};
  // Set before the module's object is created, so that its logs go to the temporary directory.
  test::ScopedEnv stateHome{"XDG_STATE_HOME", state.String()};
  ASSERT_EQ(RegisterServerLibrary(ADDIN_MODULE_PATH, true), S_OK);
  {
    // Created by its program identifier from the registered module and not through `AddIn`, whose
    // factory is the one linked into this test.
    ComPtr<IUnknown> object = CreateOleObject(u"AddIn.VorkelFPrt1C");
    auto initDone = QueryAs<onec::IInitDone>(object.Get());
    auto ext = QueryAs<onec::ILanguageExtender>(object.Get());
    ASSERT_TRUE(initDone && ext);
    ASSERT_EQ(initDone->Init(host_.Get()), S_OK);
    std::int32_t open = -1;
    ASSERT_EQ(ext->FindMethod(u"Open", &open), S_OK);
    SafeArray none = SafeArray::Vector({});
    SafeArray* p = &none;
    Variant result;
    ASSERT_EQ(ext->CallAsFunc(open, &result, &p), S_OK);
    // A missing file counts as 0 bytes, so the checks below fail with a plain comparison and not
    // an exception.
    const auto size = [&](const char* name) {
      std::error_code ec;
      const auto bytes = std::filesystem::file_size(state.Path() / "fiscal-drivers" / name, ec);
      return ec ? 0 : bytes;
    };
    // Checked before `Done`, which shows that the logs are written during the session and not only
    // when it ends.
    EXPECT_GT(size("VorkelFPrtW.log"), 0u) << "written while connected";
    EXPECT_GT(size("VorkelFPrtR.log"), 0u);
    ASSERT_EQ(initDone->Done(), S_OK);
  }
  ASSERT_EQ(RegisterServerLibrary(ADDIN_MODULE_PATH, false), S_OK);
}

TEST_F(VorkelFPrt1CSessionTest, AProfileValueTheDriverRefusesFailsInitAndKeepsNoReference) {
  host_->SetProfileValue(u"PortNum", Variant::Int32(30));
  // Counted before `Init`: the same number afterwards proves that the failed start released the
  // host again.
  const std::uint32_t refs = host_->RefCount();
  EXPECT_EQ(a_.initDone->Init(host_.Get()), E_FAIL);
  EXPECT_EQ(host_->RefCount(), refs);
  // The failure is reported through the return code alone; nothing is added to the host's error
  // log.
  EXPECT_TRUE(host_->Errors().empty());
}

TEST_F(VorkelFPrt1CSessionTest, SpecialDecodingFollowsTheHostProgramsNameCaseSensitively) {
  // The same path in lower and upper case gives different answers, which shows that case counts.
  // An empty name turns the special decoding off.
  const std::pair<const char*, bool> cases[] = {{"/opt/1c/1cv7.exe", true},
                                                {"/opt/1C/1CV7.EXE", false},
                                                {"/opt/1c/1cv7s.exe", true},
                                                {"", false}};
  for (const auto& [name, expected] : cases) {
    // The name is read during `Init`, so each case needs a full round of `Init` and `Done` after
    // changing it.
    host_->MainWindow().moduleFileName = name;
    ASSERT_EQ(a_.initDone->Init(host_.Get()), S_OK);
    EXPECT_EQ(a_.addin->Driver().SpecialDecoding(), expected) << name;
    ASSERT_EQ(a_.initDone->Done(), S_OK);
  }
}

TEST_F(VorkelFPrt1CSessionTest, ConversionFailuresReachNoDriverAndKeepTheirOwnText) {
  Open();
  // Gives the driver an error text of its own first. A conversion failure that wrongly reported
  // the driver's last error could then be told from a correct one.
  server_.ScriptFault(Fault::DeviceError(0x15));  // the driver keeps this error's text
  ASSERT_EQ(a_.Call(u"XReport", {Variant::Int32(0)}), E_FAIL);
  ASSERT_NE(a_.addin->Driver().ErrCode(), 0);
  // Taken after the failed report, so that only frames sent by the cases below would show.
  const std::size_t before = Frames();
  struct Case {
    const char16_t* method;
    std::vector<Variant> args;
  };
  // clang-format off
  const Case cases[] = {
      {u"CheckEcrStatus", {Variant::String(u"abc")}},
      {u"OpenReceipt", {Variant::Int32(257)}},
      {u"OpenReceipt", {Variant::Int32(-1)}},
      {u"FeedAndCut", {Variant::Int32(1), Variant::String(u"maybe")}},
      {u"FiscalReportByDate", {Variant::String(u"0"), Variant::Bool(false), Variant::String(u"01.01.2026"), Variant::Double(1)}},
  };
  // clang-format on
  host_->ClearRecords();
  // The cases cover text that is no number, values above and below the range, and a bad second
  // argument after a good first one. All arguments must be converted before the driver is called.
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.method));
    EXPECT_EQ(a_.Call(c.method, c.args), E_FAIL);
  }
  EXPECT_EQ(Frames(), before);
  ASSERT_EQ(host_->Errors().size(), std::size(cases));
  for (const auto& e : host_->Errors()) {
    EXPECT_EQ(e.info.code, 1006);
    EXPECT_EQ(e.info.source, u"VorkelFPrt1C");
    // The driver still holds the text of the earlier device error, and the conversion must report
    // its own.
    EXPECT_NE(e.info.description, a_.addin->Driver().ErrMessage());
  }
  EXPECT_EQ(host_->Errors()[0].info.description, u"Invalid variant type conversion");
  EXPECT_EQ(host_->Errors()[1].info.description, u"Arithmetic overflow");
}

TEST_F(VorkelFPrt1CSessionTest, BarcodeTakesTenValuesAndPassesNine) {
  Open();
  // One value short: the call fails on the count before it reaches the driver, whose error code
  // therefore stays 0.
  std::vector<Variant> nine(9, Variant::Int32(0));
  EXPECT_EQ(a_.Call(u"AddBarcode", nine), E_FAIL);
  ASSERT_EQ(host_->Errors().size(), 1u);
  EXPECT_EQ(a_.addin->Driver().ErrCode(), 0);  // the driver was not called
  // The tenth value must be present but is not used. With it the call gets as far as the driver,
  // and the failure now carries the driver's code and text.
  std::vector<Variant> ten = nine;
  ten.push_back(Variant::String(u"never read"));
  EXPECT_EQ(a_.Call(u"AddBarcode", ten), E_FAIL);  // no document is open
  EXPECT_NE(a_.addin->Driver().ErrCode(), 0);
  ASSERT_EQ(host_->Errors().size(), 2u);
  EXPECT_EQ(host_->Errors()[1].info.description, a_.addin->Driver().ErrMessage());
}

TEST_F(VorkelFPrt1CSessionTest, DateQueryGivesTheDayAtMidnightAndPropertiesGiveTheTime) {
  Open();
  Variant r;
  ASSERT_EQ(a_.Call(u"QueryEcrDateTime", {}, &r), S_OK);
  // The result is the bare day, 17 March 2026, without the 15:45 of the clock. The time is
  // available only from the properties read below.
  EXPECT_EQ(r, Variant::Date(*EncodeDate(2026, 3, 17)));
  EXPECT_EQ(a_.Get(u"EcrHour"), Variant::Int32(15));
  EXPECT_EQ(a_.Get(u"МинутаККМ"), Variant::Int32(45));
}

TEST_F(VorkelFPrt1CSessionTest, WritingCancelExceptionSendsNothing) {
  Open();
  // Counted after `Open`, whose own traffic would otherwise be included.
  const std::size_t before = Frames();
  ASSERT_EQ(a_.Set(u"CancelException", Variant::Bool(true)), S_OK);
  EXPECT_TRUE(a_.addin->Driver().CancelException());
  // Boolean properties come back as an integer, -1 for true, and not as a boolean value.
  EXPECT_EQ(a_.Get(u"ИсключениеОтмены"), Variant::Int32(-1));
  EXPECT_EQ(a_.Get(u"Active"), Variant::Int32(-1));
  EXPECT_EQ(Frames(), before);
}

TEST_F(VorkelFPrt1CSessionTest, ADeviceErrorIsLoggedAs1004OnOneLine) {
  Open();
  server_.ScriptFault(Fault::DeviceError(0x15));
  // Drops what `Open` may have recorded, so the report's failure is the only error to count.
  host_->ClearRecords();
  EXPECT_EQ(a_.Call(u"XReport", {Variant::Int32(0)}), E_FAIL);
  ASSERT_EQ(host_->Errors().size(), 1u);
  const auto& e = host_->Errors()[0].info;
  // An error from the device is logged as 1004, while a failed conversion gives 1006. The text is
  // the driver's own, without line breaks.
  EXPECT_EQ(e.code, 1004);
  EXPECT_EQ(e.scode, E_FAIL);
  EXPECT_EQ(e.description, a_.addin->Driver().ErrMessage());
  EXPECT_FALSE(e.description.empty());
  EXPECT_EQ(e.description.find(u'\r'), std::u16string::npos);
  EXPECT_EQ(e.description.find(u'\n'), std::u16string::npos);
}

TEST_F(VorkelFPrt1CSessionTest, APrinterErrorAsksTheUserAndRetriesOnYes) {
  Open();
  server_.ScriptFault(Fault::Enq({0x40}));
  // Queued before the call, because the question comes up while the report is running.
  ui_.QueueButton(mb::IDYES);
  EXPECT_EQ(a_.Call(u"XReport", {Variant::Int32(0)}), S_OK);
  // The user's Yes reaches the register as the single byte 0x04, after which the same call still
  // ends in success. A No sends 0x01, as the next test shows.
  EXPECT_EQ(server_.EnqAnswers(), vorkel_emu::Bytes{0x04});
  const auto requests = ui_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text, u"Ошибка принтера. Повторить попытку?");
  EXPECT_EQ(requests[0].caption, u"Фискальный регистратор \"Воркел\"");
  EXPECT_EQ(requests[0].flags, mb::MB_YESNO | mb::MB_ICONERROR);
}

TEST_F(VorkelFPrt1CSessionTest, APrinterErrorAnsweredNoCancelsTheCommand) {
  Open();
  Fault f = Fault::Enq({0x40});
  // The emulator is also given a reply to the cancelling, since after a No the exchange goes on
  // with the cancel request.
  f.cancelReply = vorkel_emu::Reply{};
  server_.ScriptFault(f);
  ui_.QueueButton(mb::IDNO);
  // With this property on, a cancelled command comes back to the host as a failed call with code
  // 1006, unlike the 1004 of a device error.
  ASSERT_EQ(a_.Set(u"CancelException", Variant::Bool(true)), S_OK);
  host_->ClearRecords();
  EXPECT_EQ(a_.Call(u"FeedAndCut", {Variant::Int32(1), Variant::Bool(false)}), E_FAIL);
  EXPECT_EQ(server_.EnqAnswers(), vorkel_emu::Bytes{0x01});
  ASSERT_EQ(host_->Errors().size(), 1u);
  EXPECT_EQ(host_->Errors()[0].info.code, 1006) << WideToUtf8(host_->Errors()[0].info.description);
}

// Writes one device as `LoadSettings` reads it. The settings differ from the add-in's defaults, so
// a copied value can be recognized.
void WriteDevice(int number, int port, bool withLogging, std::optional<int> defaultNumber = {}) {
  Registry reg(RootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\" + GetDevicesKeyPath(), true));
  // Written while the key of the device list is still open; the next call moves on to the subkey
  // of the device.
  if (defaultNumber) reg.WriteInteger("DefaultDevNumber", *defaultNumber);
  ASSERT_TRUE(reg.OpenKey(std::to_string(number), true));
  // An empty name means the default value of the key, which holds the device's name.
  reg.WriteString("", "device");
  reg.WriteInteger("PortNum", port);
  reg.WriteInteger("BaudRate", 19200);
  reg.WriteInteger("InternalTimeout", 700);
  reg.WriteInteger("ExternalTimeout", 9000);
  // Left out on request to make an incomplete record. The stored 0 is the opposite of the default,
  // which is on.
  if (withLogging) reg.WriteInteger("ErrLogging", 0);
}

// All five settings together, so one comparison shows whether anything was copied, including a
// part of a record.
struct DriverSettings {
  int port, baud, internal, external;
  bool logging;
  bool operator==(const DriverSettings&) const = default;
};
// Four settings belong to the driver, but the logging flag is a member of the add-in itself.
DriverSettings SettingsOf(TVorkelFPrt1C& a) {
  TVorkelFPrt& d = a.Driver();
  return {d.PortNum(), d.BaudRate(), d.InternalTimeout(), d.ExternalTimeout(), a.ErrLogging};
}

TEST_F(VorkelFPrt1CSessionTest, LoadSettingsCopiesADeviceOrKeepsTheDriverAsItWas) {
  ASSERT_EQ(a_.initDone->Init(host_.Get()), S_OK);
  const DriverSettings defaults{1, 9600, 1000, 30000, true};
  Variant r;
  // 0 asks for the default device. Having none is not an error: the call succeeds and returns 0.
  EXPECT_EQ(a_.Call(u"LoadSettings", {Variant::Int32(0)}, &r), S_OK);  // no devices at all
  EXPECT_EQ(r, Variant::Int32(0));

  // A record without one of its values is treated as if the device did not exist: the result is 0
  // and none of the values that are present is copied.
  WriteDevice(3, 2, false);  // no ErrLogging value
  EXPECT_EQ(a_.Call(u"ЗагрузитьНастройки", {Variant::Int32(3)}, &r), S_OK);
  EXPECT_EQ(r, Variant::Int32(0));
  EXPECT_EQ(SettingsOf(*a_.addin), defaults);
  EXPECT_EQ(a_.Call(u"LoadSettings", {Variant::Int32(0)}, &r), S_OK);  // no default device
  EXPECT_EQ(r, Variant::Int32(0));

  // Port 30 is refused by the driver, so the call fails with code 1003. The record's baud rate of
  // 19200 must not remain either; the driver is still at 9600.
  WriteDevice(5, 30, true);
  EXPECT_EQ(a_.Call(u"LoadSettings", {Variant::Int32(5)}, &r), E_FAIL);
  ASSERT_EQ(host_->Errors().size(), 1u);
  EXPECT_EQ(host_->Errors()[0].info.code, 1003);
  EXPECT_EQ(SettingsOf(*a_.addin), defaults);

  // Device 4 is also made the default, and -1 asks for the default just as 0 does. The result -1
  // means that the settings were loaded.
  WriteDevice(4, 2, true, 4);
  EXPECT_EQ(a_.Call(u"LoadSettings", {Variant::Int32(-1)}, &r), S_OK);
  EXPECT_EQ(r, Variant::Int32(-1));
  EXPECT_EQ(SettingsOf(*a_.addin), (DriverSettings{2, 19200, 700, 9000, false}));
}

TEST_F(VorkelFPrt1CSessionTest, LoadSettingsWhileConnectedFailsWithItsOwnText) {
  // Port 2 differs from the open port 1, so the last check can tell whether anything was changed.
  WriteDevice(3, 2, true);
  Open();
  // Leaves an older device error in the driver, to show that the refusal reports that the
  // connection is open and not that text.
  server_.ScriptFault(Fault::DeviceError(0x15));
  ASSERT_EQ(a_.Call(u"XReport", {Variant::Int32(0)}), E_FAIL);
  const std::u16string deviceText = a_.addin->Driver().ErrMessage();
  ASSERT_NE(a_.addin->Driver().ErrCode(), 0);
  host_->ClearRecords();
  EXPECT_EQ(a_.Call(u"LoadSettings", {Variant::Int32(3)}), E_FAIL);
  ASSERT_EQ(host_->Errors().size(), 1u);
  EXPECT_EQ(host_->Errors()[0].info.description, vorkfprt::EVorkConnOpened().Message());
  EXPECT_NE(host_->Errors()[0].info.description, deviceText);
  EXPECT_EQ(a_.addin->Driver().PortNum(), 1);
}

// Runs the session against several models. The parameter pairs a model name with the value
// expected from the property.
class VorkelFPrt1CModelTest : public VorkelFPrt1CSessionTest,
                              public ::testing::WithParamInterface<std::pair<const char*, int>> {
 protected:
  // gtest sets the parameter before it constructs the fixture, so the model can be passed on to
  // the emulator here.
  VorkelFPrt1CModelTest() : VorkelFPrt1CSessionTest(GetParam().first) {}
};

TEST_P(VorkelFPrt1CModelTest, JournalSupportReadsAsMinusOneOrZero) {
  Open();
  EXPECT_EQ(a_.Get(u"EKLZSupported"), Variant::Int32(GetParam().second));
}

// Two models with opposite answers, so a property that always gave the same value would fail one
// of them.
INSTANTIATE_TEST_SUITE_P(Models, VorkelFPrt1CModelTest,
                         ::testing::Values(std::make_pair("TaF-1.0", 0),
                                           std::make_pair("TaK", -1)));

// Needs no register. The temporary registry directory keeps the registration away from the user's
// own.
class VorkelFPrt1CModuleTest : public ::testing::Test {
 protected:
  test::TempDir temp_{"addin1c"};
  test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", temp_.String()};
};

TEST_F(VorkelFPrt1CModuleTest, TheLibraryRegistersItselfAndIsCreatedByItsProgId) {
  ASSERT_EQ(RegisterServerLibrary(ADDIN_MODULE_PATH, true), S_OK);
  GUID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"AddIn.VorkelFPrt1C", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_VorkelFPrt1C);
  Registry reg(RootKey::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey("\\CLSID\\" + GuidToString(CLSID_VorkelFPrt1C), false));
  // Only the first 15 characters are compared, the name and the dash; the description after them
  // is left open.
  EXPECT_EQ(AnsiToWide(reg.ReadString("")).substr(0, 15), u"VorkelFPrt1C - ");
  // Without a leading backslash the path is relative, so this opens the subkey of the class opened
  // above.
  ASSERT_TRUE(reg.OpenKey("InprocServer32", false));
  EXPECT_EQ(reg.ReadString("ThreadingModel"), "Apartment");
  EXPECT_TRUE(reg.KeyExists("\\TypeLib\\" + GuidToString(LIBID_VorkFPrt1C)));

  ComPtr<IUnknown> object = CreateComObject(clsid);
  ComPtr<onec::ILanguageExtender> ext = object.As<onec::ILanguageExtender>();
  ASSERT_TRUE(ext);
  std::u16string name;
  EXPECT_EQ(ext->RegisterExtensionAs(&name), S_OK);
  EXPECT_EQ(name, u"VorkelFPrt1C");
  std::int32_t n = 0;
  EXPECT_EQ(ext->GetNMethods(&n), S_OK);
  EXPECT_EQ(n, 119);
  ASSERT_EQ(RegisterServerLibrary(ADDIN_MODULE_PATH, false), S_OK);
  // After unregistering, the program identifier must be gone as well, which COM reports as
  // `CO_E_CLASSSTRING`.
  EXPECT_EQ(CLSIDFromProgID(u"AddIn.VorkelFPrt1C", &clsid), CO_E_CLASSSTRING);
}

}  // namespace
}  // namespace fiscal::addin1c
