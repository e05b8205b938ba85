// VorkelVC's dialog on a recording dispatch object (the calls of each button
// in order, failures, event 204) and once against VorkelFPrtX on the emulator.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "component/vorkfprtctrl/vorkel_fprt_ctrl.h"
#include "component/vorkfprtctrl/vorkel_fprt_x.h"
#include "demos/vorkelvc/vorkel_vc_dlg.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/automation/com_server.h"
#include "platform/automation/event_sink.h"
#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "tests/support/temp_dir.h"

namespace vorkvc {
namespace {

using namespace fiscal::automation;

// Clicks the dialog's widgets, found by their numeric object names, and compares the automation
// calls they cause with expected strings. In the fixture a RecordingObject sits behind the
// dialog's CVorkel wrapper: it logs a call, then fails it or answers from the fixture's Register,
// which a test may change between clicks. Events go the other way, fired through the object's
// sinks into the dialog. Calls() empties the log as it returns it, so a check sees just what
// happened since the previous one. The last test replaces the recorder with the real component
// talking to an emulated register.
std::string Text(const Variant& v) {
  switch (v.Type()) {
    case VT_I4:
      return std::to_string(v.RawInteger());
    case VT_BOOL:
      return v.AsBoolean() ? "T" : "F";
    case VT_BSTR:
      return std::string("'").append(fiscal::WideToUtf8(v.RawString())).append("'");
    case VT_CY:
      return std::string("cy").append(std::to_string(v.AsCurrency().Raw()));
    default:
      return DescribeVariant(v);
  }
}

// Records every call as "id(args)" ("=id(v)" for a put, "?id" for a get),
// answers from `answer` and fails the call numbered failAt.
class RecordingObject final : public ComObject<IDispatch, IEventSource> {
 public:
  std::vector<std::string> calls;
  std::function<Variant(DISPID, const std::vector<Variant>&)> answer;
  // Counts from 1 within the current log, so clearing the log restarts the numbering; 0 fails
  // nothing, as the log holds at least one call when it is compared.
  std::size_t failAt = 0;
  EventSinks sinks;

  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void**) noexcept override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const char16_t*, DISPID*) noexcept override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, std::uint16_t kind, Variant* args, std::uint32_t count, Variant* result,
                 ExcepInfo* info) noexcept override {
    // Without arguments args may be null with count 0, which gives an empty list.
    std::vector<Variant> list(args, args + count);
    std::string call = kind == DISPATCH_PROPERTYPUT ? "=" : kind == DISPATCH_PROPERTYGET ? "?" : "";
    call += std::to_string(id);
    if (kind != DISPATCH_PROPERTYGET) {
      call += "(";
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) call += ',';
        call += Text(list[i]);
      }
      call += ")";
    }
    // Logged before the failure check, so the failing call itself is the last entry.
    calls.push_back(call);
    if (calls.size() == failAt) {
      info->description = u"сбой " + fiscal::Utf8ToWide(std::to_string(failAt));
      return DISP_E_EXCEPTION;
    }
    // A caller that passes no result, as a put may, gets S_OK and `answer` is not run.
    if (result) *result = answer ? answer(id, list) : Variant();
    return S_OK;
  }
  HRESULT Advise(IDispatch* sink, std::uint32_t* cookie) noexcept override {
    return sinks.Advise(sink, cookie);
  }
  HRESULT Unadvise(std::uint32_t cookie) noexcept override { return sinks.Unadvise(cookie); }
};

// The state the recorder answers from. For the two bits 1 means set, -1 clear and 0 not supported
// by the device.
struct Register {
  int generation = 3, model = 1, subVersion = 0, dayBit = 1, narrowBit = -1;
  bool eklz = false;
  // An automation date counts days from 30.12.1899 with the time as a fraction: 45000 is
  // 15.03.2023 and .5 is noon.
  double date = 45000.5;
};

class VorkelVCTest : public ::testing::Test {
 protected:
  VorkelVCTest() : object(new RecordingObject), dialog(CVorkel(ComPtr<IDispatch>(object.Get()))) {
    // Installed after the dialog is built, so a call made during its construction would get an
    // empty variant. The lambda reads `reg` at the time of the call, which lets a test change the
    // register afterwards.
    object->answer = [this](DISPID id, const std::vector<Variant>& args) -> Variant {
      switch (id) {
        case 257:
          return Variant::Int32(reg.generation);
        case 255:
          return Variant::Int32(reg.model);
        case 357:
          return Variant::Int32(reg.subVersion);
        case 412:
          return Variant::Bool(reg.eklz);
        case 317:
          // One member serves both bits: argument 0 asks for the shift, and another number, such
          // as the dialog's 6, for the narrow paper.
          return Variant::Int32(args.at(0).AsInteger() == 0 ? reg.dayBit : reg.narrowBit);
        case 250:
          // Currency is an integer scaled by 10000, so this is 1234.567, which the dialog rounds
          // to 1234.57.
          return Variant::Money(fiscal::Currency::FromRaw(12345670));
        case 275:
          return Variant::Date(reg.date);
        case 297:
          return Variant::String(u"Воркел-ТА-Ф");
        case 298:
          return Variant::String(u"1.05");
        case 801:
          return Variant::Bool(false);
        default:
          return {};
      }
    };
  }
  // click() runs the handler before it returns, so the calls and labels can be checked at once.
  // The assertion leaves only this helper; the test itself goes on after a missing button.
  void Click(const char* id) {
    auto* b = dialog.findChild<QPushButton*>(QString::fromLatin1(id));
    ASSERT_NE(b, nullptr) << id;
    b->click();
  }
  // A missing label gives a text that fails the comparison instead of a null dereference.
  std::string LabelText(const char* id) {
    auto* l = dialog.findChild<QLabel*>(QString::fromLatin1(id));
    return l ? l->text().toStdString() : "(none)";
  }
  std::string Calls() {
    std::string all;
    for (const auto& c : object->calls) {
      if (!all.empty()) all += ' ';
      all += c;
    }
    object->calls.clear();
    return all;
  }

  // Declaration order matters here: the scripted UI services and the object are built before the
  // dialog that uses them and destroyed after it.
  fiscal::ScriptedUiServices ui{u"VorkelVC"};
  fiscal::ScopedUiServices scoped{ui};
  Register reg;
  ComPtr<RecordingObject> object;
  CVorkelVCDlg dialog;
};

TEST_F(VorkelVCTest, EachButtonCallsItsMembersInOrder) {
  struct Case {
    const char* button;
    std::string calls;
  };
  // clang-format off
  const Case cases[] = {
      {"1005", "=265(1) =266(9600) =267('5829') 201() 317(6)"},
      {"1006", "202(F)"},
      {"1007", "234(1,'Соколов',F,1)"},
      {"1008", "342(1)"},
      {"1009", "235(1)"},
      {"1010", "203(1) 204('Холодильник',cy12123340,F,3,23,0,500,2,0,'шт',0) "
               "206('',0,cy200000000,cy0,'',0,1)"},
      {"1011", "207(F,1) 215(0,0,0) 216(1,0,0,1) 216(2,0,0,2) 216(3,0,0,3) 216(4,0,0,4) "
               "217(0,0,5) 218(0,0,0,6) 219(0,0,7) 221('012345',0,0,9) 220(0,0,10) "
               "222(0,0,11) 232('Холодильник',80,0,12) "
               "223(0,cy1233560,F,2,33,1000,400,2,0,'шт',0,0,13,0) 226(0,0,14,0) "
               "227(0,cy200000000,cy0,'',0,0,15,0) 228(0,0,16,0) 230(0,0,17) ?412 "
               "209(0,1,0,0,0,0,0,0)"},
      {"1012", "210(1) ?257 216(1,0,0,0) 216(2,0,0,1) 216(3,0,0,2) 216(4,0,0,3) 215(0,0,4) "
               "217(0,0,5) 218(0,0,0,6) 219(0,0,7) 221('',0,0,8) 220(0,0,9) 222(0,0,10) "
               "232('Холодильник',80,0,11) 223(0,cy1233500,F,2,33,1000,400,2,0,'шт',0,0,12,0) "
               "226(0,0,13,0) 227(0,cy20000000,cy0,'',0,0,14,0) 228(0,0,15,0) ?255 213()"},
      {"1017", "246() ?284 ?296 ?297 ?298"},
      {"1018", "247('Фискальный регистратор','ООО Велмора ','г. Москва, ул. Лесная, 5','Тест')"},
      {"1023", "275()"},
      {"1025", "241('Первая строка\n\rВторая строка\n\r',T,T)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // All rows run on one dialog in table order, so the state a handler leaves behind is there for
    // the next row.
    Click(c.button);
    EXPECT_EQ(Calls(), c.calls) << c.button;
  }
  // The failure label still has its "no" text, so no handler in the table reported an error.
  EXPECT_EQ(LabelText("1020"), "нет");
  EXPECT_EQ(LabelText("1019"), "Воркел-ТА-Ф, версия 1.05");
  EXPECT_EQ(LabelText("1024"), "15.03.2023 12:00");
  EXPECT_TRUE(ui.Requests().empty());

  // The counter: the number from the edit, the sum as "%3.2lf".
  dialog.findChild<QLineEdit*>(QStringLiteral("1015"))->setText(QStringLiteral("7"));
  Click("1014");
  EXPECT_EQ(Calls(), "250(7,T)");
  EXPECT_EQ(LabelText("1016"), "1234.57");
  // A number the dialog refuses: nothing is called.
  dialog.findChild<QLineEdit*>(QStringLiteral("1015"))->setText(QStringLiteral("x1"));
  Click("1014");
  EXPECT_EQ(Calls(), "");
  ASSERT_EQ(ui.Requests().size(), 1u);

  // The composed document on a model 5 of generation 7 from sub-version 768
  // with its header parameters clear, and with EKLZ in a custom document.
  reg = {.generation = 7, .model = 5, .subVersion = 768, .eklz = true};
  Click("1012");
  const std::string fiscal = Calls();
  // The first 50 characters end with the "2" of the next call, which shows that exactly four
  // parameters, 16 to 19, are read before the document goes on.
  EXPECT_EQ(fiscal.substr(0, 50), "210(1) ?257 ?357 801(16) 801(17) 801(18) 801(19) 2");
  // The 16 carries on the count in the calls: in the table's run for generation 3 the last
  // element, 228, had 15.
  EXPECT_NE(fiscal.find("?255 601(0,0,16) 213()"), std::string::npos) << fiscal;
  Click("1011");
  // Here 230 had 17 in the table's run, so the additional element gets 18.
  EXPECT_NE(Calls().find("?412 503(0,0,18) 209("), std::string::npos);
}

TEST_F(VorkelVCTest, AFailureEndsTheHandlerAndShowsItsText) {
  // Button 1010 makes three calls, 203, 204 and 206, so each of them fails once, and the log size
  // shows that nothing follows the failed one.
  for (std::size_t k : {1u, 2u, 3u}) {
    object->failAt = k;
    Click("1010");
    EXPECT_EQ(object->calls.size(), k);
    EXPECT_EQ(LabelText("1020"), std::string("сбой ").append(std::to_string(k)));
    object->calls.clear();
  }
  // A later success leaves the last failure shown; a new failure replaces it.
  object->failAt = 0;
  Click("1008");
  object->failAt = 1;
  // Without this the call of 1008 would still be in the log, the call of 1009 would be number 2,
  // and failAt 1 would never match.
  object->calls.clear();
  Click("1009");
  EXPECT_EQ(LabelText("1020"), "сбой 1");
}

TEST_F(VorkelVCTest, StatusEventShowsTheShiftAndTheNarrowPaper) {
  struct Case {
    int dayBit, narrowBit;
    const char* text;
    bool narrow;
  };
  const Case cases[] = {
      {1, 1, "Смена открыта", true},
      {-1, -1, "Смена не открыта", false},
      {0, 0, "Ошибка: флаг не поддерживается", false},
  };
  auto* narrow = dialog.findChild<QCheckBox*>(QStringLiteral("1026"));
  for (const Case& c : cases) {
    reg.dayBit = c.dayBit;
    reg.narrowBit = c.narrowBit;
    // No button is clicked: the dialog has already advised its sink, and the handler asks for both
    // bits itself.
    object->sinks.Fire(204);
    EXPECT_EQ(LabelText("1022"), c.text);
    EXPECT_EQ(narrow->isChecked(), c.narrow) << c.text;
    // Ticking the box from the event must not count as a user's click, which would add ?257 and
    // perhaps 334 to the log.
    EXPECT_EQ(Calls(), "317(0) 317(6)");
  }
}

// The box starts clear. The first click ticks it but sends nothing on generation 7, the second
// clears it and sends F, the third ticks it and sends T.
TEST_F(VorkelVCTest, NarrowPaperIsSetOnlyOnGenerationThree) {
  auto* narrow = dialog.findChild<QCheckBox*>(QStringLiteral("1026"));
  reg.generation = 7;
  narrow->click();
  EXPECT_EQ(Calls(), "?257");
  reg.generation = 3;
  narrow->click();
  EXPECT_EQ(Calls(), "?257 334(F)");
  narrow->click();
  EXPECT_EQ(Calls(), "?257 334(T)");
}

TEST_F(VorkelVCTest, ADateThatCannotBeSplitShowsTheMessageBox) {
  // So many days lie far beyond the year 9999, where automation dates end, so no calendar date can
  // be made of it.
  reg.date = 1e12;
  Click("1023");
  ASSERT_EQ(ui.Requests().size(), 1u);
  EXPECT_EQ(ui.Requests()[0].text, u"Невозможно преобразовать полученное время");
  // The flags also hold the button set, so the mask picks out the icon alone.
  EXPECT_EQ(ui.Requests()[0].flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONERROR);
  EXPECT_EQ(LabelText("1024"), "Static");
  // The call itself succeeded, so the failure label is untouched; only the conversion in the
  // dialog failed.
  EXPECT_EQ(LabelText("1020"), "нет");
}

// ---- Against VorkelFPrtX and the emulator

TEST(VorkelVCOnEmulatorTest, OpensReadsAndShowsTheComponentsFailure) {
  fiscal::test::TempDir temp{"vorkelvc"};
  // Set before the library is registered below, so that the class entries go to the temporary
  // folder.
  fiscal::test::ScopedEnv registry{"FISCAL_REGISTRY_DIR", temp.String()};
  vorkel_emu::VorkelServer server(*vorkel_emu::FindProfile(vorkel_emu::DefaultProfileName()));
  server.Start();
  fiscal::test::ScopedEnv port{"FISCAL_COM1", server.SlavePath()};
  ASSERT_EQ(RegisterServerLibrary(VORKFPRTX_PATH, true), S_OK);
  fiscal::ScriptedUiServices ui{u"VorkelVC"};
  fiscal::ScopedUiServices scoped{ui};
  {
    // The dialog lives in an inner block, so it is destroyed before the emulator stops. The class
    // must be registered by now, since it is created by its identifier.
    CVorkelVCDlg dialog(CVorkel::CreateByClassId());
    QWidget* hosted = dialog.findChild<QWidget*>(QStringLiteral("1029"));
    ASSERT_NE(hosted, nullptr);
    EXPECT_EQ(hosted->size(), QSize(128, 112));
    const auto label = [&](const char* id) {
      return dialog.findChild<QLabel*>(QString::fromLatin1(id))->text().toStdString();
    };
    dialog.findChild<QPushButton*>(QStringLiteral("1005"))->click();
    EXPECT_EQ(label("1020"), "нет");
    EXPECT_NE(label("1022"), "Static");  // event 204 came during Open
    dialog.findChild<QPushButton*>(QStringLiteral("1017"))->click();
    EXPECT_NE(label("1019").find(", версия "), std::string::npos) << label("1019");

    // A standard receipt on this generation fails in the component: its text.
    dialog.findChild<QPushButton*>(QStringLiteral("1010"))->click();
    // Reaches the component behind the wrapper, so the label can be compared with the component's
    // own message and no fixed text is needed.
    auto host = QueryAs<vorkfprt::IVorkWidgetHost>(dialog.Vorkel().Object());
    ASSERT_TRUE(host);
    EXPECT_NE(label("1020"), "нет");
    EXPECT_EQ(QString::fromStdString(label("1020")),
              fiscal::ToQString(host->Control().ErrMessage()));
    dialog.findChild<QPushButton*>(QStringLiteral("1006"))->click();
  }
  server.Stop();
}

}  // namespace
}  // namespace vorkvc

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Widgets need an application object, hence a main of its own. The platform variable has to be
  // set before this line, because Qt chooses its platform while constructing the application.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
