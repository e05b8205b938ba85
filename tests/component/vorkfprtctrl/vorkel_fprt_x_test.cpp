// VorkelFPrtX: its member table, creation by class identifier through a
// registry in a temporary folder, calls by dispatch id against the Vorkel
// emulator, event 204 and the dispatch exception of a failing member.

#include "component/vorkfprtctrl/vorkel_fprt_x.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "component/vorkfprtctrl/vorkel_fprt_ctrl.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/automation/com_server.h"
#include "platform/serial/serial_port.h"
#include "tests/support/temp_dir.h"

namespace vorkfprt {
namespace {

using namespace fiscal::automation;

// VT_EMPTY gives an empty string, so a member without a result matches the "" in the table. An
// unlisted type gives "?" and its number, so a mismatch shows which type came instead.
std::string TypeName(VarType t) {
  switch (t) {
    case VT_I4:
      return "I4";
    case VT_BOOL:
      return "BOOL";
    case VT_BSTR:
      return "BSTR";
    case VT_CY:
      return "CY";
    case VT_DATE:
      return "DATE";
    case VT_EMPTY:
      return "";
    default:
      return std::string("?").append(std::to_string(t));
  }
}

// Rows are compared by index, so the order counts as well as the content: a member inserted in the
// middle of the component's table shifts the later rows and fails them too.
TEST(VorkelFPrtXTableTest, EachDispatchIdCallsItsMemberWithItsTypes) {
  struct Row {
    DISPID id;
    std::u16string_view name;
    std::uint16_t kind;
    std::string params;
    std::string result;
  };
  constexpr std::uint16_t M = DISPATCH_METHOD, G = DISPATCH_PROPERTYGET, P = DISPATCH_PROPERTYPUT;
  // clang-format off
  const Row expected[] = {
      {201, u"Open", M, "", ""},
      {202, u"Close", M, "BOOL", ""},
      {203, u"OpenReceipt", M, "I4", ""},
      {204, u"AddReceiptItem", M, "BSTR CY BOOL I4 I4 I4 I4 I4 I4 BSTR I4", ""},
      {206, u"CloseReceipt", M, "BSTR I4 CY CY BSTR I4 I4", ""},
      {207, u"OpenCustomDoc", M, "BOOL I4", ""},
      {209, u"CloseCustomDoc", M, "I4 I4 I4 I4 I4 I4 I4 I4", ""},
      {210, u"OpenFiscalDoc", M, "I4", ""},
      {213, u"CloseFiscalDoc", M, "", ""},
      {215, u"AddSerialNumber", M, "I4 I4 I4", ""},
      {216, u"AddHeaderLine", M, "I4 I4 I4 I4", ""},
      {217, u"AddDateTime", M, "I4 I4 I4", ""},
      {218, u"AddOperInfo", M, "I4 I4 I4 I4", ""},
      {219, u"AddDocNumber", M, "I4 I4 I4", ""},
      {220, u"AddReceiptNumber", M, "I4 I4 I4", ""},
      {221, u"AddAccount", M, "BSTR I4 I4 I4", ""},
      {222, u"AddTaxPayerNumber", M, "I4 I4 I4", ""},
      {223, u"AddItem", M, "I4 CY BOOL I4 I4 I4 I4 I4 I4 BSTR I4 I4 I4 I4", ""},
      {226, u"AddTotal", M, "I4 I4 I4 I4", ""},
      {227, u"AddPay", M, "I4 CY CY BSTR I4 I4 I4 I4", ""},
      {228, u"AddChange", M, "I4 I4 I4 I4", ""},
      {230, u"AddFiscalSign", M, "I4 I4 I4", ""},
      {232, u"AddCustom", M, "BSTR I4 I4 I4", ""},
      {234, u"OpenDay", M, "I4 BSTR BOOL I4", ""},
      {235, u"ZReport", M, "I4", "I4"},
      {241, u"PrintNonFiscal", M, "BSTR BOOL BOOL", ""},
      {246, u"QueryFirmwareInfo", M, "", ""},
      {247, u"SetHeader", M, "BSTR BSTR BSTR BSTR", ""},
      {250, u"QueryCounter", M, "I4 BOOL", "CY"},
      {255, u"EcrModel", G, "", "I4"},
      {257, u"Generation", G, "", "I4"},
      {265, u"PortNum", P, "I4", ""},
      {266, u"BaudRate", P, "I4", ""},
      {267, u"Password", P, "BSTR", ""},
      {275, u"QueryEcrDateTime", M, "", "DATE"},
      {284, u"SerialNumber", G, "", "BSTR"},
      {296, u"Manufacturer", G, "", "BSTR"},
      {297, u"ModelName", G, "", "BSTR"},
      {298, u"FirmwareVersion", G, "", "BSTR"},
      {316, u"ErrMessage", G, "", "BSTR"},
      {317, u"CheckEcrStatus", M, "I4", "I4"},
      {334, u"SetNarrowPaper", M, "BOOL", ""},
      {342, u"XReport", M, "I4", "I4"},
      {357, u"EcrSubVersion", G, "", "I4"},
      {412, u"EKLZSupported", G, "", "BOOL"},
      {503, u"AddEKLZData", M, "I4 I4 I4", ""},
      {601, u"AddRegNumber", M, "I4 I4 I4", ""},
      {801, u"QueryParameterBool", M, "I4", "BOOL"},
      {901, u"PrintHeader", M, "", ""},
  };
  // clang-format on
  const auto members = VorkelFPrtXMembers();
  // The loop indexes both tables with one counter, so unequal sizes must stop the test here; going
  // on could read past the end of expected.
  ASSERT_EQ(members.size(), std::size(expected));
  for (std::size_t i = 0; i < members.size(); ++i) {
    const VorkXMember& m = members[i];
    const Row& e = expected[i];
    std::string params;
    // Joins the types with single blanks and none in front: I4 followed by BOOL gives "I4 BOOL",
    // and a member without parameters gives "".
    for (int p = 0; p < m.paramCount; ++p) {
      if (p) params += ' ';
      params += TypeName(m.params[p]);
    }
    EXPECT_EQ(m.id, e.id);
    EXPECT_EQ(m.name, e.name) << e.id;
    EXPECT_EQ(m.kind, e.kind) << e.id;
    EXPECT_EQ(params, e.params) << e.id;
    EXPECT_EQ(TypeName(m.result), e.result) << e.id;
  }
}

// A host's event sink: counts the events by id.
class CountingSink final : public ComObject<IDispatch> {
 public:
  // Ids in order of arrival, one entry for each Invoke that carried no arguments.
  std::vector<DISPID> events;
  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override {
    *count = 0;
    // A count of zero tells a caller that there is no type information, in keeping with the
    // E_NOTIMPL of GetTypeInfo.
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void**) noexcept override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const char16_t*, DISPID*) noexcept override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, std::uint16_t, Variant*, std::uint32_t argCount, Variant*,
                 ExcepInfo*) noexcept override {
    // A call with arguments is accepted but not recorded, so a test that expects an entry also
    // checks that the event came without arguments.
    if (argCount == 0) events.push_back(id);
    return S_OK;
  }
};

// Joins three parts for each test: the emulator, the component library registered in a temporary
// registry folder, and an object created from it whose port leads to the emulator.
class VorkelFPrtXTest : public ::testing::Test {
 protected:
  // The looked-up profile is dereferenced without a check, so the model must be a name the
  // emulator knows.
  explicit VorkelFPrtXTest(std::string_view model = "TaF-1.0")
      : server(*vorkel_emu::FindProfile(model)) {}

  void SetUp() override {
    server.Start();
    // Must come before CreateComObject, which finds the library through this registration. The env
    // member has already pointed the registry at the temporary folder, since members are built
    // before SetUp runs.
    ASSERT_EQ(RegisterServerLibrary(VORKFPRTX_PATH, true), S_OK);
    object = CreateComObject(kVorkelFPrtXClassID).As<IDispatch>();
    ASSERT_TRUE(object);
    // A second interface of the same object, giving direct access to the control behind the
    // dispatch calls: tests replace its port here and compare its values with those read by id.
    host = object.As<IVorkWidgetHost>();
    ASSERT_TRUE(host);
    // The factory ignores its argument, so whatever port number a test sets, the control opens the
    // emulator's line. It captures the fixture and asks for the path only when a port is opened.
    host->Control().Proxy().SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server.SlavePath());
    });
  }
  void TearDown() override {
    // Both references to the object go before the emulator stops, so that a release which still
    // uses the line finds its other end running.
    host.Reset();
    object.Reset();
    server.Stop();
  }

  // Arguments are given in the order of the parameters, first one first, as the member table lists
  // them. A caller that wants no result still passes a variant, whereas a null info goes through
  // as it is.
  HRESULT Call(DISPID id, std::uint16_t kind, std::vector<Variant> args, Variant* result = nullptr,
               ExcepInfo* info = nullptr) {
    Variant ignored;
    return object->Invoke(id, kind, args.data(), static_cast<std::uint32_t>(args.size()),
                          result ? result : &ignored, info);
  }
  // A failed read is reported with its id but does not stop the test; the caller then compares
  // whatever the variant holds.
  Variant Get(DISPID id) {
    Variant v;
    EXPECT_EQ(Call(id, DISPATCH_PROPERTYGET, {}, &v), S_OK) << id;
    return v;
  }

  // The order of these members matters: env needs the folder's path, and destruction runs
  // backwards, so env goes before the folder it points to.
  fiscal::test::TempDir temp{"vorkfprtx"};
  fiscal::test::ScopedEnv env{"FISCAL_REGISTRY_DIR", temp.String()};
  vorkel_emu::VorkelServer server;
  ComPtr<IDispatch> object;
  ComPtr<IVorkWidgetHost> host;
};

TEST_F(VorkelFPrtXTest, CreatedByClassIdItDrivesTheRegisterByDispatchIds) {
  // The registered path is expected in canonical form, so the build's path is resolved the same
  // way before they are compared.
  EXPECT_EQ(InprocServerPath(kVorkelFPrtXClassID),
            std::filesystem::canonical(VORKFPRTX_PATH).string());
  GUID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"Vorkel.VorkelFPrtX", &clsid), S_OK);
  EXPECT_EQ(clsid, kVorkelFPrtXClassID);
  ASSERT_NE(host->Widget(), nullptr);
  EXPECT_EQ(host->Widget()->size(), QSize(155, 155));

  // Connected before the port is opened, so that the events raised by Open are counted.
  ComPtr<CountingSink> sink(new CountingSink);
  std::uint32_t cookie = 0;
  ASSERT_EQ(object.As<IEventSource>()->Advise(sink.Get(), &cookie), S_OK);

  ASSERT_EQ(Call(265, DISPATCH_PROPERTYPUT, {Variant::Int32(1)}), S_OK);
  ASSERT_EQ(Call(267, DISPATCH_PROPERTYPUT, {Variant::String(u"5829")}), S_OK);
  ASSERT_EQ(Call(201, DISPATCH_METHOD, {}), S_OK);
  EXPECT_TRUE(host->Control().Active());
  // Needed before the next check, since all_of is true for an empty list.
  ASSERT_FALSE(sink->events.empty());
  EXPECT_TRUE(std::all_of(sink->events.begin(), sink->events.end(),
                          [](DISPID id) { return id == kVorkelFPrtXStatusUpdate; }));

  EXPECT_EQ(Get(255), Variant::Int32(memTaF));
  EXPECT_EQ(Get(257), Variant::Int32(1));
  EXPECT_EQ(Get(297), Variant::String(host->Control().ModelName()));
  EXPECT_EQ(Get(284), Variant::String(host->Control().SerialNumber()));
  EXPECT_EQ(Get(412).Type(), VT_BOOL);
  Variant date;
  ASSERT_EQ(Call(275, DISPATCH_METHOD, {}, &date), S_OK);
  EXPECT_EQ(date.Type(), VT_DATE);
  // A DATE counts days from 30 December 1899, so 36526 is 1 January 2000.
  EXPECT_GT(date.RawDouble(), 36526.0);  // after 2000
  Variant sum;
  ASSERT_EQ(Call(250, DISPATCH_METHOD, {Variant::Int32(0), Variant::Bool(false)}, &sum), S_OK);
  EXPECT_EQ(sum.Type(), VT_CY);

  // A receipt whose price comes as a double: the register gets 1212.334.
  ASSERT_EQ(Call(203, DISPATCH_METHOD, {Variant::Int32(motSale)}), S_OK);
  // The eleven arguments follow the row of id 204. The second parameter is CY, so the dispatch has
  // to convert the double; with four decimals it becomes the raw value 12123340.
  ASSERT_EQ(Call(204, DISPATCH_METHOD,
                 {Variant::String(u"Холодильник"), Variant::Double(1212.334), Variant::Bool(false),
                  Variant::Int32(3), Variant::Int32(23), Variant::Int32(0), Variant::Int32(500),
                  Variant::Int32(2), Variant::Int32(0), Variant::String(u"шт"), Variant::Int32(0)}),
            S_OK);
  ExcepInfo info;
  // The raw amount 200000000 is 20000.0000. If the call fails, the component's own text is added
  // to the failure message.
  ASSERT_EQ(Call(206, DISPATCH_METHOD,
                 {Variant::String(u"0123456789"), Variant::Int32(0),
                  Variant::Money(fiscal::Currency::FromRaw(200000000)), Variant::Money({}),
                  Variant::String(u""), Variant::Int32(0), Variant::Int32(1)},
                 nullptr, &info),
            S_OK)
      << fiscal::WideToUtf8(info.description);
  // The sum is written with two decimals, so 1212.3340 becomes the seven characters 1212.33. The
  // terminator is not part of n and so is not searched for.
  std::uint8_t price[32] = {};
  const int n = TVorkCodecs::EncodeSum(fiscal::Currency::FromRaw(12123340), price);
  // Kept in a variable because the iterator k points into it until the end of the check.
  const auto requests = server.Requests();
  const auto k =
      std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.letter == 'K'; });
  ASSERT_NE(k, requests.end());
  EXPECT_NE(std::search(k->data.begin(), k->data.end(), price, price + n), k->data.end());

  // Wrong argument counts and types are the dispatch's own failures.
  EXPECT_EQ(Call(203, DISPATCH_METHOD, {}), DISP_E_BADPARAMCOUNT);
  // Conversion is tried here as for the price above, but this text is no number, so the call is
  // refused for its type.
  EXPECT_EQ(Call(203, DISPATCH_METHOD, {Variant::String(u"x")}), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Call(999, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
  // Names are matched without regard to case: the table spells this one ModelName.
  DISPID id = 0;
  EXPECT_EQ(object->GetIDsOfNames(u"modelname", &id), S_OK);
  EXPECT_EQ(id, 297);

  EXPECT_EQ(object.As<IEventSource>()->Unadvise(cookie), S_OK);
}

TEST_F(VorkelFPrtXTest, AFailingMemberRaisesTheDispatchExceptionWithTheComponentsText) {
  // Not connected: the report fails in the component.
  ExcepInfo info;
  // DISP_E_EXCEPTION tells a failure inside the member from a refused call: the id and the
  // argument were accepted.
  EXPECT_EQ(Call(342, DISPATCH_METHOD, {Variant::Int32(1)}, nullptr, &info), DISP_E_EXCEPTION);
  EXPECT_FALSE(info.description.empty());
  // One text must come out by three ways: the exception, the control and the property read
  // afterwards, which goes through the dispatch again and must not clear it.
  EXPECT_EQ(info.description, host->Control().ErrMessage());
  EXPECT_EQ(Get(316), Variant::String(info.description));
  EXPECT_EQ(info.source, u"VorkelFPrtX");
}

}  // namespace
}  // namespace vorkfprt

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The control has a widget, which needs an application object. Qt chooses its platform while
  // this is constructed, so the variable must be set first; "offscreen" lets the tests run without
  // a display. It keeps a reference to argc, which lives as long as main.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
