// The ROM 2.1 settings dialog on the fake driver, offscreen: the settings
// read and written in order per model, the conversions, the model rules, the
// screens of the state machine and the buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>

#include "platform/ui/ui_services.h"
#include "tests/wizards/support/fake_wizard_driver.h"
#include "wizards/vizpar2_1/wizard_models_2_1.h"

namespace quillon::wizards::vizpar21 {
namespace {

using test::TFakeWizardDriver;

// "V34" / "C0" lists from runs such as "C0-5 V34 V35-36".
std::vector<std::string> Expand(const std::string& runs) {
  // "C36-65" becomes the thirty names C36 to C65, and "V34" just itself.
  std::vector<std::string> out;
  std::istringstream in(runs);
  std::string run;
  while (in >> run) {
    const char kind = run[0];
    const std::size_t dash = run.find('-');
    // With a dash at index 3, substr(1, 3) of "C36-65" is "36-", and stoi stops at the dash.
    // Without a dash the count is npos, which takes the rest of the run.
    const int first = std::stoi(run.substr(1, dash));
    const int last = dash == std::string::npos ? first : std::stoi(run.substr(dash + 1));
    for (int p = first; p <= last; ++p)
      out.push_back(std::string(1, kind).append(std::to_string(p)));
  }
  return out;
}

// clang-format off
const std::string kReadOrder =
    "C0-5 C36-65 C66-68 C6-33 C34-35 V15-30 V34 V35-36 V31-33 V44 V0 V1 V2 V3 V41 V4 V5 V6 V8 "
    "V9 V10 V11 V12 V13 V14 V37-39 V40 V42 V43";
// The same 113 names as in the read order. V34-36 move to the very front and V10 goes ahead of V5.
const std::string kWriteOrder =
    "V34-36 C0-5 C36-65 C66-68 C6-33 C34-35 V15-30 V31-33 V44 V0 V1 V2 V3 V41 V4 V10 V5 V6 V8 "
    "V9 V11-14 V37-39 V40 V42 V43";
// clang-format on

struct ModelCase {
  int model;
  // Names in the form Expand gives, neither read nor written on this model.
  std::set<std::string> skipped;
  // Where the progress bar stands after a full reading. It is not the number of transfers: model 3
  // makes 110 of them and ends at 112, model 4 makes 111 and ends at 110.
  int steps;
  // Items in cbSpeed1 once the reading is done; code 8 can be selected only where there are eight.
  int speeds;
  // Object names of the disabled inputs on the tabs, compared as a whole set, so an input disabled
  // by mistake fails the test as surely as one left enabled.
  std::set<std::string> disabled;
};

// clang-format off
const ModelCase kModels[] = {
    {2, {"V35", "V36", "V40", "V44", "V5", "V6", "V8"}, 108, 8,
     {"edtDevice1", "edtDevice2", "edtDevice3", "edtDevice4", "cbSpeed2", "cbSpeed3", "cbSphere",
      "cbDigits", "cbCodes", "cbPrinter", "cbMode", "edtLeftValue", "edtRightValue",
      "edtSleepTimeout", "chkDepartment", "chkPrintName", "chkPrintCode"}},
    {3, {"V5", "V6", "V8"}, 112, 8, {"cbSphere", "cbDigits", "cbCodes"}},
    {12, {"V40", "V44"}, 110, 7,
     {"edtDevice4", "cbPrinter", "cbSphere", "cbDigits", "cbCodes", "cbMode", "edtLeftValue",
      "edtRightValue", "edtSleepTimeout", "chkDepartment", "chkPrintName", "chkPrintCode"}},
    {4, {"V40", "V44"}, 110, 7, {"edtDevice4", "cbPrinter"}},
};

// A register whose every setting converts into its control and back unchanged.
const std::map<int, double> kRegister = {
    {0, 7}, {1, 1}, {2, 1}, {3, 2}, {4, 1}, {5, 2}, {6, 8}, {8, 3}, {9, 2}, {10, 1}, {11, 3},
    {12, 1}, {13, 12.5}, {14, 100}, {31, 10}, {32, 11}, {33, 12}, {34, 4}, {35, 2}, {36, 1},
    {37, 1}, {38, 0}, {39, 1}, {40, 1}, {41, 0}, {42, 1}, {43, 5}, {44, 13},
    {15, 18}, {16, 5.5}, {17, 0}, {18, 99.99}, {19, 10}, {20, 20}, {21, 21}, {22, 22}, {23, 23},
    {24, 24}, {25, 25}, {26, 26}, {27, 27}, {28, 28}, {29, 29}, {30, 30.5}};
// clang-format on

std::vector<std::string> Filter(const std::vector<std::string>& list,
                                const std::set<std::string>& skipped) {
  std::vector<std::string> out;
  // Keeps the order of the list, so one master order serves for all the models.
  for (const std::string& s : list) {
    if (skipped.count(s) == 0) out.push_back(s);
  }
  return out;
}

// Runs the form without a modal loop: the tests call its timer and button handlers directly, and
// each returns when its reading or writing is over. What went to the register is then taken from
// the fake's log and stores, and what the user would see from the controls.
class Wizard21Test : public ::testing::Test {
 protected:
  // Also called by hand inside loops to start again with a fresh fake. Assigning driver_ lets go
  // of the earlier object, so those tests destroy the form first.
  void SetUp() override {
    driver_ = TFakeWizardDriver::Create(&fake_);
    fake_->values = kRegister;
    // Each text carries its purpose, so a caption that lands in the wrong control or goes back to
    // the wrong purpose shows up.
    for (int p = 0; p <= 68; ++p)
      fake_->captions[p] = u"c" + fiscal::AsciiToWide(std::to_string(p));
    // These purposes get digits instead, still distinct: 6 holds 1006 and 35 holds 1035.
    for (int p = 6; p <= 35; ++p)
      fake_->captions[p] = fiscal::AsciiToWide(std::to_string(1000 + p));
  }

  // A shown dialog on the fake, in its first state.
  void Open(int model) {
    // Set before the form exists, so the form cannot have seen another model.
    fake_->model = model;
    form_ = std::make_unique<TfrmWizard21>();
    form_->SetDriver(driver_);
    // show() rather than exec() leaves control with the test. The form's own timer cannot fire
    // until the test processes events, so the state stays wsStart.
    form_->show();
  }
  // The first timer tick: the reading.
  void Read() {
    // A failed ASSERT leaves just this helper and not the test, which is why callers check the
    // state again afterwards.
    ASSERT_EQ(form_->State(), wsStart);
    form_->ResolverTimer();
  }
  void OpenAndRead(int model) {
    Open(model);
    Read();
    ASSERT_EQ(form_->State(), wsEditing) << form_->ErrorText().toStdString();
    // Drops the log of the reading, so what a test finds there later comes from its own actions.
    fake_->log.clear();
  }
  template <class T = QWidget>
  T* W(const char* name) {
    // findChild matches class as well as name, so a control of another type gives null too.
    T* w = form_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // A user's change that writes back what was read.
  void Touch() {
    // Purpose C0 goes back as "c0x"; the other controls keep what the reading put in them.
    W<QLineEdit>("edtHeaderLine1")->setText(W<QLineEdit>("edtHeaderLine1")->text() + "x");
  }

  // "V15"/"C0" in the order the log read (get) or wrote (set) them.
  std::vector<std::string> Transfers(const char* valueCall, const char* captionCall) const {
    // Purpose and transfer are separate log lines, so the latest purpose put is remembered and
    // added when the call itself appears. "put ValuePurpose 15" followed by "GetValue" gives V15.
    std::vector<std::string> out;
    std::string purpose;
    for (const std::string& line : fake_->log) {
      // 17 is the length of the prefix with its trailing space, and 19 that of the caption prefix;
      // the rest of the line is the number.
      if (line.rfind("put ValuePurpose ", 0) == 0) purpose = std::string("V").append(line, 17);
      if (line.rfind("put CaptionPurpose ", 0) == 0) purpose = std::string("C").append(line, 19);
      // Refused calls are logged as well, so the purpose at which a transfer stopped is the last
      // in the list.
      if (line == valueCall || line == captionCall) out.push_back(purpose);
    }
    return out;
  }
  std::vector<std::string> Reads() const { return Transfers("GetValue", "GetCaption"); }
  std::vector<std::string> Writes() const { return Transfers("SetValue", "SetCaption"); }

  TFakeWizardDriver* fake_ = nullptr;
  Variant driver_;
  // Declared after driver_ and therefore destroyed before it, while the fake is still there.
  std::unique_ptr<TfrmWizard21> form_;
  // Records the message boxes the form raises, for the tests to check through Requests(). It has
  // to come before scoped_, which is built from it.
  fiscal::ScriptedUiServices ui_{u"Host"};
  fiscal::ScopedUiServices scoped_{ui_};
};

TEST_F(Wizard21Test, FormHasEveryControlOfTheMapWithItsTextsAndLists) {
  Open(3);
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Параметры оборудования"));
  ASSERT_EQ(form_->pagesInfo->count(), 5);
  const char* pages[] = {"page1", "page2", "page3", "page4", "page5"};
  const char* captions[] = {"Интерфейс", "Разрешения", "Налоги", "Пароли", "Наименования"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(form_->pagesInfo->widget(i)->objectName(), pages[i]);
    EXPECT_EQ(form_->pagesInfo->tabText(i), QString::fromUtf8(captions[i]));
  }
  // Ties the form to the settings list: each entry must name a control that exists and sits on one
  // of the tabs.
  for (const Setting& s : ReadList()) {
    QWidget* w = W(s.ControlName().c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(form_->pagesInfo->isAncestorOf(w)) << s.ControlName();
  }
  EXPECT_EQ(form_->FindIndexedControl("edtTax", 3), W("edtTax3"));
  // There are sixteen tax rows, matching purposes 15 to 30; an index past the last gives null
  // rather than a neighbouring control.
  EXPECT_EQ(form_->FindIndexedControl("edtTax", 17), nullptr);
  EXPECT_EQ(W<QCheckBox>("chkFreePrice")->text(), QStringLiteral("Свободная цена"));
  EXPECT_EQ(W<QLabel>("lblPrinter")->text(), QStringLiteral("Работа с принтером ПД :"));
  // Nothing has been read yet, so the list has seven items even for model 3, which shows eight
  // after the reading.
  EXPECT_EQ(W<QComboBox>("cbSpeed1")->count(), 7);
  EXPECT_EQ(W<QComboBox>("cbSpeed1")->itemText(5), QStringLiteral("38400 бод"));
  EXPECT_EQ(W<QComboBox>("cbDiscount")->itemText(3), QStringLiteral("Разрешены все"));
  EXPECT_EQ(W<QComboBox>("cbPayment4")->itemText(2), QStringLiteral("Контроль отключать можно"));
  EXPECT_EQ(W<QLineEdit>("edtPassword28")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(W<QLineEdit>("edtPassword28")->maxLength(), 8);
  EXPECT_EQ(W<QLineEdit>("edtHeaderLine6")->maxLength(), 24);
  EXPECT_EQ(W<QLineEdit>("edtDepartmentName30")->maxLength(), 10);
  EXPECT_EQ(W<QLineEdit>("edtTax16")->maxLength(), 5);
  EXPECT_EQ(W<QLineEdit>("edtECRNumber")->maxLength(), 2);
  // A grid row's label.
  bool found = false;
  // Looked up by its text among the labels of the box.
  for (const QLabel* l : W("boxTax")->findChildren<QLabel*>()) found |= l->text() == "Налог 16:";
  EXPECT_TRUE(found);
}

TEST_F(Wizard21Test, EachModelReadsAndWritesItsSettingsInOrderWithItsRules) {
  for (const ModelCase& c : kModels) {
    SCOPED_TRACE(c.model);
    // One fake serves all four models, so the log of the previous one has to go. Its values come
    // back unchanged from each Apply, but C0 grows by an "x" per model.
    fake_->log.clear();
    Open(c.model);
    Read();
    ASSERT_EQ(form_->State(), wsEditing) << form_->ErrorText().toStdString();
    // Compares sequence as well as content, so a setting moved, repeated or left out fails here.
    EXPECT_EQ(Reads(), Filter(Expand(kReadOrder), c.skipped));
    EXPECT_EQ(form_->barProgress->value(), c.steps);
    EXPECT_EQ(W<QComboBox>("cbSpeed1")->count(), c.speeds);
    std::set<std::string> disabled;
    for (QWidget* w : form_->pagesInfo->findChildren<QWidget*>()) {
      // Labels, boxes and other widgets are passed over, and so are inputs without an object name,
      // which the table could not list.
      const bool input =
          qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w);
      if (input && !w->objectName().isEmpty() && !w->isEnabled())
        disabled.insert(w->objectName().toStdString());
    }
    EXPECT_EQ(disabled, c.disabled);
    // Labels follow their controls.
    EXPECT_EQ(W("lblPrinter")->isEnabled(), c.model == 3);
    // Of the models in the table this leaves model 4 alone, the one whose disabled set has no
    // cbSphere.
    EXPECT_EQ(W("lblSphere")->isEnabled(), c.model != 2 && c.model != 3 && c.model != 12);

    fake_->log.clear();
    Touch();
    form_->btnApplyClick();
    EXPECT_EQ(form_->State(), wsEditing);
    // A single edit makes Apply write the model's whole list, not just the setting that changed.
    EXPECT_EQ(Writes(), Filter(Expand(kWriteOrder), c.skipped));
    form_.reset();
  }
}

TEST_F(Wizard21Test, ApplyWritesBackEveryValueAsRead) {
  OpenAndRead(3);
  Touch();
  form_->btnApplyClick();
  // Map equality covers the keys too, so a transfer for a purpose outside kRegister would show as
  // an extra entry. Purposes 5, 6 and 8 are not written on model 3 and simply stay as set.
  EXPECT_EQ(fake_->values, kRegister);
  EXPECT_EQ(fake_->captions[0], u"c0x");
  EXPECT_EQ(fake_->captions[68], u"c68");
  // Integers go as integers, the percent and discount edits as doubles.
  EXPECT_NE(std::find(fake_->log.begin(), fake_->log.end(), "put Value 18"), fake_->log.end());
  EXPECT_FALSE(form_->btnApply->isEnabled());
  EXPECT_EQ(form_->btnApply->text(), QStringLiteral("Применить"));
}

// One register value taken through reading and Apply. The last field differs from the value where
// the control cannot hold it: speed 0 is shown as 4800 baud and returns as 3, and 1.5 in a list
// returns as 2.
struct ConversionCase {
  int model;
  int purpose;
  double value;  // in the register
  const char* control;
  QString shown;   // edit text, or list item text ("" for no selection), "1"/"0" for a box
  double written;  // back in the register after Apply
};

TEST_F(Wizard21Test, ConversionsIntoTheControlsAndBack) {
  // NaN falls back to a list item for speed, digits and discount. In the number edit of purpose 0
  // it fails the reading instead, which has its own test below.
  const double nan = std::nan("");
  // clang-format off
  const ConversionCase cases[] = {
      {4, 34, 3,   "cbSpeed1", "4800 бод", 3},
      {4, 34, 0,   "cbSpeed1", "4800 бод", 3},
      {4, 34, 9,   "cbSpeed1", "4800 бод", 3},
      {4, 34, 7,   "cbSpeed1", "57600 бод", 7},
      {4, 34, nan, "cbSpeed1", "4800 бод", 3},     // fallback
      {4, 34, 8,   "cbSpeed1", "", 8},             // no eighth item: the value read goes back
      {3, 34, 8,   "cbSpeed1", "115200 бод", 8},
      {4, 35, 2,   "cbSpeed2", "2400 бод", 2},
      {4, 35, 5,   "cbSpeed2", "4800 бод", 3},
      {4, 6,  8,   "cbDigits", "8 разрядов", 8},
      {4, 6,  3,   "cbDigits", "3 разряда", 3},
      {4, 6,  nan, "cbDigits", "3 разряда", 3},    // fallback 0
      {4, 6,  20,  "cbDigits", "", 20},
      {4, 9,  0,   "cbTaxType", "Налоги запрещены", 0},
      {4, 9,  3,   "cbTaxType", "Налоги запрещены", 0},
      {4, 9,  1,   "cbTaxType", "На весь чек", 1},
      {4, 11, nan, "cbDiscount", "Запрещены", 0},
      {4, 2,  7,   "cbPayment2", "", 7},
      {4, 2,  1.5, "cbPayment2", "Контроль отключать можно", 2},  // half to even
      {4, 2,  0.5, "cbPayment2", "Тип оплаты запрещён", 0},
      {4, 15, 18,  "edtTax1", "18.00", 18},
      {4, 16, 5.5, "edtTax2", "05.50", 5.5},
      {4, 13, 12.5, "edtLeftValue", "12.5", 12.5},
      {4, 14, 100, "edtRightValue", "100", 100},
      {4, 0,  2.5, "edtECRNumber", "2", 2},
      {4, 0,  3.5, "edtECRNumber", "4", 4},
      {4, 37, 2.5, "chkPrintName", "1", 1},
      {4, 37, 0.5, "chkPrintName", "0", 0},
  };
  // clang-format on
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.purpose << " = " << c.value);
    // Gives each case a fresh register, so a value written by one case cannot reach the next.
    SetUp();
    fake_->values[c.purpose] = c.value;
    OpenAndRead(c.model);
    QWidget* w = W(c.control);
    if (auto* list = qobject_cast<QComboBox*>(w)) {
      EXPECT_EQ(list->currentText(), c.shown);
      // An empty text must mean that no item is selected, not that an item with an empty caption
      // is.
      EXPECT_EQ(list->currentIndex() < 0, c.shown.isEmpty());
    } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
      EXPECT_EQ(box->isChecked() ? "1" : "0", c.shown);
    } else {
      EXPECT_EQ(qobject_cast<QLineEdit*>(w)->text(), c.shown);
    }
    // The change is made on another control, so what returns for this purpose comes from what the
    // reading left in its own control.
    Touch();
    form_->btnApplyClick();
    EXPECT_EQ(form_->State(), wsEditing) << form_->ErrorText().toStdString();
    EXPECT_EQ(fake_->values[c.purpose], c.written);
    form_.reset();
  }
}

TEST_F(Wizard21Test, ValueThatDoesNotConvertFailsTheReadingNamingTheControl) {
  // Purpose 0 has no fallback, so one value that does not convert ends the whole reading in the
  // error state.
  fake_->values[0] = std::nan("");
  Open(4);
  Read();
  EXPECT_EQ(form_->State(), wsError);
  EXPECT_TRUE(form_->lblState->text().startsWith(QStringLiteral("Ошибка. ")));
  // The message carries the control's caption, which tells the user which setting is at fault.
  EXPECT_TRUE(form_->ErrorText().contains(QStringLiteral("Номер ККМ в магазине")))
      << form_->ErrorText().toStdString();
  EXPECT_TRUE(Writes().empty());
}

TEST_F(Wizard21Test, RefusedFirstCaptionShowsTheErrorScreenWithTheDriversText) {
  // C0 is the first setting read, so the reading ends after a single call.
  fake_->captionCodes[0] = -5;
  fake_->descriptions[-5] = u"Нет связи с ККМ";
  Open(3);
  Read();
  EXPECT_EQ(form_->State(), wsError);
  EXPECT_EQ(form_->lblState->text(), QStringLiteral("Ошибка. Нет связи с ККМ"));
  EXPECT_TRUE(form_->lblState->isVisible());
  EXPECT_FALSE(form_->pagesInfo->isVisible());
  // isHidden() holds for a widget that was itself hidden, whereas a false isVisible() could also
  // come from a hidden parent.
  EXPECT_TRUE(form_->btnCancel->isHidden());
  EXPECT_TRUE(form_->btnOK->isHidden());
  EXPECT_TRUE(form_->btnApply->isEnabled());
  // On the error screen the Apply button takes the role of Close, so it must be enabled here
  // although there is nothing to write.
  EXPECT_EQ(form_->btnApply->text(), QStringLiteral("Закрыть"));
  EXPECT_EQ(form_->FormHeight(), TfrmWizard21::kErrorHeight);
  EXPECT_EQ(form_->TechPanel->y(), 32);
  // The refused call is in the log, so one entry proves there was neither a second try nor a move
  // on to the next setting.
  EXPECT_EQ(Reads(), std::vector<std::string>{"C0"});
  EXPECT_TRUE(Writes().empty());
  // "Закрыть" closes; later ticks do nothing.
  form_->ResolverTimer();
  EXPECT_EQ(form_->State(), wsError);
  form_->btnApplyClick();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->result(), QDialog::Rejected);
}

TEST_F(Wizard21Test, ScreensFromStartThroughReadingToTheTabs) {
  Open(3);
  EXPECT_EQ(form_->State(), wsStart);
  EXPECT_EQ(form_->FormHeight(), TfrmWizard21::kStartHeight);
  EXPECT_EQ(form_->TechPanel->y(), 336);
  EXPECT_FALSE(form_->pagesInfo->isVisible());
  EXPECT_FALSE(form_->lblState->isVisible());
  EXPECT_TRUE(form_->Resolver->isActive());
  // What the reading screen shows while the settings arrive.
  int seen = 0;
  // The fake calls this from inside the reading, which is the one moment the busy screen can be
  // observed, as Read() returns with the tabs already up.
  fake_->onCall = [&](const std::string& line) {
    // The counter moves on GetValue lines alone, and the checks run for the first of them.
    if (line != "GetValue" || seen++ != 0) return;
    EXPECT_EQ(form_->State(), wsReading);
    EXPECT_EQ(form_->lblState->text(), QStringLiteral("Производится чтение текущих настроек."));
    EXPECT_TRUE(form_->lblState->isVisible());
    EXPECT_TRUE(form_->barProgress->isVisible());
    // All captions come before the first value, so the bar has already advanced.
    EXPECT_GT(form_->barProgress->value(), 0);
    EXPECT_FALSE(form_->btnCancel->isEnabled());
    EXPECT_FALSE(form_->pagesInfo->isVisible());
    EXPECT_EQ(form_->FormHeight(), TfrmWizard21::kBusyHeight);
    EXPECT_EQ(form_->TechPanel->y(), 56);
  };
  Read();
  EXPECT_GT(seen, 0);
  EXPECT_FALSE(form_->Resolver->isActive());
  EXPECT_EQ(form_->State(), wsEditing);
  EXPECT_TRUE(form_->pagesInfo->isVisible());
  EXPECT_FALSE(form_->lblState->isVisible());
  EXPECT_FALSE(form_->barProgress->isVisible());
  EXPECT_TRUE(form_->btnOK->isVisible());
  EXPECT_TRUE(form_->btnCancel->isEnabled());
  EXPECT_FALSE(form_->btnApply->isEnabled());
  EXPECT_TRUE(form_->btnApply->isDefault());
  EXPECT_EQ(form_->btnApply->text(), QStringLiteral("Применить"));
  EXPECT_EQ(form_->FormHeight(), TfrmWizard21::kTabsHeight);
  // The form's height constants include the window frame, while height() does not.
  EXPECT_EQ(form_->height(), TfrmWizard21::kTabsHeight - TfrmWizard21::kFrameHeight);
}

TEST_F(Wizard21Test, TheRealTimerStartsTheReadingOnce) {
  Open(3);
  QElapsedTimer clock;
  clock.start();
  // Nothing calls the handler here: the timer has to fire through the event loop. Five seconds is
  // just the limit for giving up.
  while (form_->State() != wsEditing && clock.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(form_->State(), wsEditing);
  const std::size_t reads = Reads().size();
  // Leaves the event loop running for another 450 ms, in which a second tick would add to the
  // count of reads.
  clock.restart();
  while (clock.elapsed() < 450) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(Reads().size(), reads);
}

TEST_F(Wizard21Test, ChangesOnEveryKindOfControlEnableApplyButNotThoseOfTheReading) {
  // Edits controls while the values arrive, as the reading itself does when it fills them; such
  // changes must not count as the user's.
  fake_->onCall = [&](const std::string& line) {
    if (line == "GetValue") {
      W<QLineEdit>("edtHeaderLine1")->setText("during reading");
      W<QCheckBox>("chkFreePrice")->toggle();
    }
  };
  OpenAndRead(3);
  fake_->onCall = nullptr;
  EXPECT_EQ(form_->State(), wsEditing);
  EXPECT_FALSE(form_->btnApply->isEnabled());
  // Each change has to differ from what was read, since Qt sends no change signal for an equal
  // value: purpose 16 shows 05.50 and gets 10.00.
  std::function<void()> changes[] = {
      [&] { W<QLineEdit>("edtTax2")->setText("10.00"); },
      [&] { W<QComboBox>("cbMode")->setCurrentIndex(0); },
      [&] { W<QCheckBox>("chkPrintDepartment")->click(); },
  };
  for (auto& change : changes) {
    // Back to the unmodified state, so that each kind of control has to raise wsModified by
    // itself.
    form_->ShowState(wsEditing);
    change();
    EXPECT_EQ(form_->State(), wsModified);
    EXPECT_TRUE(form_->btnApply->isEnabled());
    // Apply is the default button in wsEditing and gives that up once there are changes.
    EXPECT_FALSE(form_->btnApply->isDefault());
    EXPECT_TRUE(form_->pagesInfo->isVisible());
  }
}

TEST_F(Wizard21Test, OkWithoutChangeClosesWithoutWriting) {
  OpenAndRead(3);
  // With no change made, OK skips the writing and closes at once.
  form_->btnOKClick();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(Writes().empty());
}

TEST_F(Wizard21Test, OkAfterChangeWritesEverythingAndCloses) {
  OpenAndRead(12);
  // Purpose 9 was read as 2, so index 1 is a real change.
  W<QComboBox>("cbTaxType")->setCurrentIndex(1);
  form_->btnOKClick();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(form_->result(), QDialog::Accepted);
  EXPECT_EQ(Writes(), Filter(Expand(kWriteOrder), {"V40", "V44"}));
  EXPECT_EQ(fake_->values[9], 1);
}

TEST_F(Wizard21Test, CancelClosesWithoutWriting) {
  OpenAndRead(3);
  Touch();
  form_->btnCancelClick();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(Writes().empty());
  // The edit was in the control alone, so the register still has the text it started with.
  EXPECT_EQ(fake_->captions[0], u"c0");
}

TEST_F(Wizard21Test, WritingScreenWhileTheSettingsGo) {
  OpenAndRead(3);
  Touch();
  bool seen = false;
  fake_->onCall = [&](const std::string& line) {
    // Checks the first value written, which is purpose 34 at the head of the write order, so the
    // screen must be switched before any transfer starts.
    if (line != "SetValue" || seen) return;
    seen = true;
    EXPECT_EQ(form_->State(), wsWriting);
    EXPECT_EQ(form_->lblState->text(), QStringLiteral("Производится запись текущих настроек."));
    EXPECT_TRUE(form_->barProgress->isVisible());
    EXPECT_TRUE(form_->btnOK->isHidden());
    EXPECT_FALSE(form_->btnCancel->isEnabled());
    EXPECT_FALSE(form_->btnApply->isEnabled());
    EXPECT_FALSE(form_->pagesInfo->isVisible());
  };
  form_->btnApplyClick();
  EXPECT_TRUE(seen);
  // The bar ends where the reading of model 3 ended.
  EXPECT_EQ(form_->barProgress->value(), 112);
}

TEST_F(Wizard21Test, FailedWriteShowsTheErrorAndKeepsTheEditsForAnotherApply) {
  OpenAndRead(3);
  W<QLineEdit>("edtTax3")->setText("12.34");
  // Set after the reading, because the same code would refuse GetValue too.
  fake_->valueCodes[20] = -9;
  fake_->descriptions[-9] = u"Неверный режим";
  form_->btnApplyClick();
  ASSERT_EQ(ui_.Requests().size(), 1u);
  EXPECT_EQ(ui_.Requests()[0].text, u"Ошибка. Неверный режим");
  EXPECT_EQ(ui_.Requests()[0].caption, u"Параметры оборудования");
  EXPECT_EQ(form_->State(), wsModified);
  EXPECT_TRUE(form_->pagesInfo->isVisible());
  EXPECT_TRUE(form_->btnApply->isEnabled());
  EXPECT_EQ(W<QLineEdit>("edtTax3")->text(), "12.34");
  // Writing stops at the refused purpose. Purpose 17, which holds the edited tax, comes earlier in
  // the order and has been sent by then.
  EXPECT_EQ(Writes().back(), "V20");
  // OK failing the same way keeps the dialog open on the tabs.
  form_->btnOKClick();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(form_->State(), wsModified);
  // Once the register takes it, everything is written.
  fake_->valueCodes.erase(20);
  fake_->log.clear();
  form_->btnOKClick();
  EXPECT_FALSE(form_->isVisible());
  // The next attempt starts again from the top of the list and does not resume at purpose 20.
  EXPECT_EQ(Writes(), Filter(Expand(kWriteOrder), {"V5", "V6", "V8"}));
  EXPECT_EQ(fake_->values[17], 12.34);
}

TEST_F(Wizard21Test, EditThatDoesNotConvertFailsTheWritingNamingTheEdit) {
  OpenAndRead(3);
  // The edit takes this text without complaint; it is the conversion during Apply that refuses it.
  W<QLineEdit>("edtLeftValue")->setText("1..2");
  form_->btnApplyClick();
  ASSERT_EQ(ui_.Requests().size(), 1u);
  const std::string text = fiscal::WideToUtf8(ui_.Requests()[0].text);
  EXPECT_NE(text.find("1..2"), std::string::npos) << text;
  EXPECT_NE(text.find("Размер скидки по умолчанию"), std::string::npos) << text;
  // The driver has refused nothing here, so the message must not borrow its "no errors" text.
  EXPECT_EQ(text.find("Ошибок нет"), std::string::npos);
  EXPECT_EQ(form_->State(), wsModified);
}

TEST_F(Wizard21Test, TimerAndButtonsDoNotReenterReadingOrWriting) {
  Open(3);
  fake_->onCall = [&](const std::string& line) {
    // One kind of call from the reading and one from the writing, so the handlers are entered in
    // the midst of both.
    if (line == "GetCaption" || line == "SetValue") {
      form_->ResolverTimer();
      form_->btnApplyClick();
      form_->btnOKClick();
      form_->btnCancelClick();
    }
  };
  Read();
  EXPECT_EQ(form_->State(), wsEditing);
  // A nested reading would add names to the list, so equality shows that the inner calls did
  // nothing.
  EXPECT_EQ(Reads(), Filter(Expand(kReadOrder), {"V5", "V6", "V8"}));
  fake_->log.clear();
  Touch();
  form_->btnApplyClick();
  EXPECT_EQ(form_->State(), wsEditing);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(Writes(), Filter(Expand(kWriteOrder), {"V5", "V6", "V8"}));
}

TEST_F(Wizard21Test, EscapeAndCloseRequestCloseNothing) {
  OpenAndRead(3);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &escape);
  EXPECT_TRUE(form_->isVisible());
  // QDialog would by default reject on Escape and on a close request. This form stays open for
  // both, which leaves closing to its buttons.
  form_->close();
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(Wizard21Test, RegisterIsAskedForModeZeroOnEveryClose) {
  std::function<void()> closes[] = {
      [&] { form_->btnCancelClick(); },
      [&] { form_->btnOKClick(); },
      [&] {
        // The third way out writes first, so the mode request must come after the last setting.
        Touch();
        form_->btnOKClick();
      },
  };
  for (auto& close : closes) {
    SetUp();
    fake_->mode = 4;
    OpenAndRead(3);
    close();
    // The form is destroyed before the log is examined, so a request made as late as its
    // destruction counts too.
    form_.reset();
    ASSERT_GE(fake_->log.size(), 2u);
    EXPECT_EQ(fake_->log[fake_->log.size() - 2], "put Mode 0");
    EXPECT_EQ(fake_->log.back(), "SetMode");
    EXPECT_EQ(fake_->mode, 0);
  }
  // Also after a failed reading, and when the register refuses the mode.
  SetUp();
  fake_->captionCodes[0] = -1;
  // Makes the call itself fail with an exception result instead of returning a code; closing must
  // get past that.
  fake_->faults[u"SetMode"] = u"refused";
  Open(3);
  Read();
  form_->btnApplyClick();
  form_.reset();
  EXPECT_EQ(fake_->log.back(), "SetMode");
}

TEST(Wizard21Format, PercentText) {
  // Two integer and two decimal digits: 5.5 is padded to 05.50, and higher digits are dropped, so
  // 100 gives 00.00. 0.125 is an exact tie and rounds to the even 00.12, while 0.135 is stored
  // slightly above the tie and rounds up.
  const std::pair<double, const char*> cases[] = {
      {18, "18.00"},  {5.5, "05.50"},    {0, "00.00"},     {7, "07.00"},    {99.99, "99.99"},
      {100, "00.00"}, {123.45, "23.45"}, {0.125, "00.12"}, {0.135, "00.14"}};
  for (const auto& [value, text] : cases)
    EXPECT_EQ(TfrmWizard21::FormatPercent(value), text) << value;
}

TEST(Wizard21Format, ParseFloatTakesEitherSeparatorAndRefusesTheRest) {
  EXPECT_EQ(TfrmWizard21::ParseFloatText("18,5"), 18.5);
  EXPECT_EQ(TfrmWizard21::ParseFloatText("18.5"), 18.5);
  // A leading space and "inf" are refused although strtod would take them, and so is a text with
  // both separators.
  for (const char* bad : {"", "1..2", "abc", "1,2.3", " 1", "inf"})
    EXPECT_THROW(TfrmWizard21::ParseFloatText(bad), EWizard21Conversion) << bad;
}

// Percents run from 0 to below 100 with at most two decimals, while the discount may be 100
// itself. Integers are 0 to 99 and hours stop at 23. An empty text passes for a password alone.
TEST(Wizard21Format, ExitChecks) {
  struct Case {
    InputCheck check;
    const char* text;
    bool valid;
  };
  // clang-format off
  const Case cases[] = {
      {InputCheck::kPercents, "18,5", true},   {InputCheck::kPercents, "18.55", true},
      {InputCheck::kPercents, "18.555", false}, {InputCheck::kPercents, "100", false},
      {InputCheck::kPercents, "99.99", true},  {InputCheck::kPercents, "0", true},
      {InputCheck::kPercents, "-1", false},    {InputCheck::kPercents, "", false},
      {InputCheck::kDiscount, "100", true},    {InputCheck::kDiscount, "100.01", false},
      {InputCheck::kInteger, "0", true},       {InputCheck::kInteger, "99", true},
      {InputCheck::kInteger, "100", false},    {InputCheck::kInteger, "-1", false},
      {InputCheck::kInteger, "", false},       {InputCheck::kInteger, "1a", false},
      {InputCheck::kHour, "23", true},         {InputCheck::kHour, "24", false},
      {InputCheck::kPassword, "", true},       {InputCheck::kPassword, "0123", true},
      {InputCheck::kPassword, "12a", false},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(TfrmWizard21::IsValidInput(c.check, c.text), c.valid) << c.text;
}

TEST_F(Wizard21Test, RefusedInputPutsTheFocusBack) {
  OpenAndRead(3);
  // The tax tab; an edit on a page that is not shown could not take the focus.
  form_->pagesInfo->setCurrentIndex(2);
  QApplication::setActiveWindow(form_.get());
  auto* tax = W<QLineEdit>("edtTax1");
  tax->setFocus();
  tax->setText("100");
  // Leaving the edit runs its check.
  W<QComboBox>("cbTaxType")->setFocus();
  QElapsedTimer clock;
  clock.start();
  // Processes events until the focus is back in the edit, or gives up after two seconds and lets
  // the check below fail.
  while (QApplication::focusWidget() != tax && clock.elapsed() < 2000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(QApplication::focusWidget(), tax);
  // The refused text stays for the user to correct.
  EXPECT_EQ(tax->text(), "100");
  EXPECT_FALSE(form_->PercentsExit(tax));
  tax->setText("18,5");
  EXPECT_TRUE(form_->PercentsExit(tax));
}

}  // namespace
}  // namespace quillon::wizards::vizpar21
