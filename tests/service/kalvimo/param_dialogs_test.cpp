// The register parameters dialog and the window's steps around it: the
// form, its filling from what was read, the inputs offered per register and
// the writing task built from it, which writes exactly what was offered.

#include "service/kalvimo/dialogs/param_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QTabWidget>
#include <map>
#include <string>
#include <vector>

#include "service/pos_number_edit.h"
#include "tests/service/kalvimo/dialog_test_main.h"
#include "tests/service/kalvimo/param_test_register.h"

namespace kalvimo {
namespace {

using fiscal::service::TPOSNumberEdit;
using test::FakeParamRegister;
using C = TParamControl;

// The runner must be declared before the scope object: scoped is constructed from a reference to
// it, and members are initialised in declaration order and destroyed in reverse, so the reference
// stays valid for the whole life of scoped.
class ParametersForm : public ::testing::Test {
 protected:
  // The Ui object is reached through a function and is not a member of the fixture, so it is
  // cleared here to keep one test's leftovers out of the next.
  void SetUp() override { test::Ui().Clear(); }
  TScriptedDialogRunner runner;
  ScopedDialogRunner scoped{runner};
};

// The inputs and labels of each parameter by objectName, as the scripts
// drive them.
const std::map<C, std::vector<const char*>>& ControlNames() {
  // The first name of an entry is the input itself and the rest are its labels or inner boxes.
  // Offered() relies on that order, since it takes the state of the first name as the state of the
  // parameter.
  static const std::map<C, std::vector<const char*>> names = {
      {C::kProtocol, {"ProtocolRGroup"}},
      {C::kPrinterTimeout, {"PrnTimeoutNEdit", "PrnTimeoutLabel"}},
      {C::kDisplayTimeout, {"DspTimeoutNEdit", "DspTimeoutLabel"}},
      {C::kPrinterContrast, {"PrnContrastNEdit", "PrnContrastLabel"}},
      {C::kLeading, {"LeadingNEdit", "LeadingLabel"}},
      {C::kCutterDisabled, {"CutterDisabledCheck"}},
      {C::kNarrowPaper, {"NarrowPaperCheck"}},
      {C::kHeaderAlignment, {"HeaderAlignmentCheck"}},
      {C::kAutocut, {"AutocutCheck"}},
      {C::kEconomicMode, {"EconomicModeCheck"}},
      {C::kPaperJournal, {"PaperJournalCheck"}},
      {C::kAutoCashOut, {"AutoCashOutCheck"}},
      {C::kDecimalPoint, {"DecimalPointCheck"}},
      {C::kRoundupMode, {"RoundupModeCombo", "RoundupModeLabel"}},
      {C::kRoundupUnit, {"RoundupUnitCombo", "RoundupUnitLabel"}},
      {C::kHeaderPrePrint,
       {"HeaderPrePrintGroup", "HeaderPrePrintLine1Check", "HeaderPrePrintLine2Check",
        "HeaderPrePrintLine3Check", "HeaderPrePrintLine4Check"}},
      {C::kPaperAutoload, {"PaperAutoloadCheck"}},
      {C::kFiscalInterval, {"FiscalIntervalNEdit", "FiscalIntervalLabel"}},
      {C::kNonFiscalHeader, {"NonFiscalHeaderCheck"}},
      {C::kEKLEnabled, {"EKLEnabledCheck"}},
      {C::kEKLZAutotesting, {"EKLZAutotestingCheck"}},
      {C::kI2CFrequency, {"I2CFrequencyCombo", "I2CFrequencyLabel"}},
      {C::kReportTotalMode, {"ReportTotalModeCombo", "ReportTotalModeLabel"}},
      {C::kCutterCount, {"CutterCountNEdit", "CutterCountLabel"}},
  };
  return names;
}

// The search is recursive, so widgets inside the tab pages and group boxes are found too. A name
// that does not exist gives null, which callers have to check.
QWidget* Child(QWidget& form, const char* name) {
  return form.findChild<QWidget*>(QString::fromLatin1(name));
}

// The parameters whose inputs are enabled; fails when a label or box of a
// parameter is not in the state of its input.
TParamControlSet Offered(TProgParametersForm& form) {
  // A parameter whose input is missing is reported and then skipped, so the rest of the table is
  // still checked in the same run.
  TParamControlSet set;
  for (const auto& [control, names] : ControlNames()) {
    QWidget* input = Child(form, names.front());
    EXPECT_NE(input, nullptr) << names.front();
    if (input == nullptr) continue;
    for (const char* name : names) {
      QWidget* w = Child(form, name);
      EXPECT_NE(w, nullptr) << name;
      if (w != nullptr) {
        // isEnabled() is also false when a parent widget is disabled, so a check inside a disabled
        // group box counts as disabled without having been switched off itself.
        EXPECT_EQ(w->isEnabled(), input->isEnabled()) << name;
      }
    }
    set[static_cast<std::size_t>(control)] = input->isEnabled();
  }
  return set;
}

TEST_F(ParametersForm, PagesCaptionsRangesAndNames) {
  TProgParametersForm form;
  EXPECT_EQ(form.objectName(), QStringLiteral("TProgParametersForm"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Программирование параметров"));
  EXPECT_EQ(form.HelpContext(), 19);
  auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PagesControl"));
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), QStringLiteral("Параметры &1"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("Параметры &2"));
  EXPECT_EQ(pages->tabText(2), QStringLiteral("Параметры &3"));
  struct Range {
    const char* name;
    int max, position;
  };
  // The third number is the position of an untouched edit. The printer timeout starts at 10, which
  // is also the value UserInputReachesTheTask expects when nothing is typed there.
  for (const Range& r : {Range{"PrnContrastNEdit", 7, 0}, Range{"PrnTimeoutNEdit", 900, 10},
                         Range{"DspTimeoutNEdit", 900, 0}, Range{"LeadingNEdit", 255, 0},
                         Range{"FiscalIntervalNEdit", 255, 0}, Range{"CutterCountNEdit", 200, 0}}) {
    // The cast gives null both for a missing child and for a child of another class, so the one
    // assertion below covers the two cases.
    auto* edit = dynamic_cast<TPOSNumberEdit*>(Child(form, r.name));
    ASSERT_NE(edit, nullptr) << r.name;
    EXPECT_EQ(edit->Min(), 0) << r.name;
    EXPECT_EQ(edit->Max(), r.max) << r.name;
    EXPECT_EQ(edit->Position(), r.position) << r.name;
  }
  // The list runs from 5 to 100 in steps of 5, so index i stands for (i + 1) * 5: index 4 is 25
  // and index 19 is 100. The tasks carry the index, not the frequency.
  ASSERT_EQ(form.I2CFrequencyCombo->count(), 20);
  EXPECT_EQ(form.I2CFrequencyCombo->itemText(0), QStringLiteral("5"));
  EXPECT_EQ(form.I2CFrequencyCombo->itemText(19), QStringLiteral("100"));
  EXPECT_EQ(form.ReportTotalModeCombo->itemText(2), QStringLiteral("посл. регистрация"));
  EXPECT_EQ(form.RoundupUnitCombo->itemText(3), QStringLiteral("100 руб."));
  EXPECT_EQ(form.ProtocolIndex(), 0);
  // This checks the name table against the real form, so a renamed widget is reported here by its
  // name.
  for (const auto& [control, names] : ControlNames())
    for (const char* name : names) EXPECT_NE(Child(form, name), nullptr) << name;
}

TEST_F(ParametersForm, LeadingCaptionTakesTheLocalesSeparator) {
  // A default-constructed QLocale is a copy of the current default. The default is shared by the
  // whole process, so it is put back at the end; the check in the loop is an EXPECT so that a
  // wrong caption does not skip the restoring.
  const QLocale previous;
  for (const auto& [locale, caption] :
       {std::pair{QLocale(QLocale::Russian), u"Межстрочный &интервал (1 ед. = 0,125 мм):"},
        std::pair{QLocale(QLocale::English), u"Межстрочный &интервал (1 ед. = 0.125 мм):"}}) {
    QLocale::setDefault(locale);
    TProgParametersForm form;
    EXPECT_EQ(form.LeadingCaption(), QString::fromUtf16(caption));
  }
  QLocale::setDefault(previous);
}

TEST_F(ParametersForm, OkIsTrueCancelFalseFocusOnTheProtocol) {
  TProgParametersForm form;
  QWidget* focused = nullptr;
  // The focus is recorded by the first queued step, while the dialog is running and before any
  // input could move it.
  runner.Queue("TProgParametersForm", {[&](QDialog& d) { focused = d.focusWidget(); }, PressOk()});
  EXPECT_TRUE(form.Execute());
  EXPECT_EQ(focused, form.ProtocolBSRadio);
  // The same form is executed again with the other protocol chosen, which shows that the initial
  // focus follows the selected radio button and is not fixed to the first one.
  form.SetProtocolIndex(1);
  runner.Queue("TProgParametersForm", {[&](QDialog& d) { focused = d.focusWidget(); },
                                       Input("PrnTimeoutNEdit", "33"), PressCancel()});
  EXPECT_FALSE(form.Execute());
  EXPECT_EQ(focused, form.ProtocolXonXoffRadio);
}

// The state of a generation 7 register at build 3.3, shift closed.
TParametersFormState NewestClosed() {
  // The build is packed with the major number in the high byte, so 0x0303 is 3.3. A negative shift
  // status means closed, which the journal mode and narrow paper need.
  TParametersFormState s;
  s.Gen = 7;
  s.Model = vorkfprt::memTcK;
  s.Sub = 0x0303;
  s.ShiftStatus = -1;
  s.CapHeaderPrePrinting = true;
  return s;
}

// What the dialog is filled with comes back from it unchanged.
TEST_F(ParametersForm, FillAndBuildRoundTrip) {
  FakeParamRegister reg(NewestClosed());
  // The keys are register parameter numbers. Number 31 holds the I2C index, so 19 must appear as
  // 100 in the combo, and number 1 is the printer timeout checked as 45.
  reg.ints = {{1, 45}, {2, 20}, {3, 6}, {4, 11}, {27, 30}, {31, 19}, {33, 2}, {35, 150}};
  reg.bools = {{5, true}, {7, true}, {10, true}, {17, true}, {19, true}, {26, true}, {32, true}};
  TProgParametersQueryTask query;
  query.Read(reg);
  // The two statuses have three values, and only a positive one ticks the box: -1 and 0 both give
  // false in the task. The three rows cover 1, -1 and 0 for them together with the three
  // protocols.
  for (const auto& [protocol, cutter, narrow] :
       {std::tuple{vorkfprt::mprXOnXoff, 1, -1}, std::tuple{vorkfprt::mprBS, -1, 1},
        std::tuple{vorkfprt::mprUnknown, 0, 0}}) {
    TParametersFormState state = NewestClosed();
    state.Protocol = protocol;
    state.CutterOffStatus = cutter;
    state.NarrowPaperStatus = narrow;
    TProgParametersForm form;
    ParametersQueried(form, query, state);
    EXPECT_EQ(form.PrnTimeoutNEdit->Position(), 45);
    EXPECT_EQ(form.I2CFrequencyCombo->currentText(), QStringLiteral("100"));
    EXPECT_EQ(form.ReportTotalModeCombo->currentIndex(), 2);
    EXPECT_TRUE(form.HeaderPrePrintLine2Check->isChecked());
    const auto task = BuildParametersTask(form);
    // The protocol, the cutter and the narrow paper reach the form from the state, not from the
    // query, so these three are replaced in the expected values. An unknown protocol comes back as
    // BS.
    TParameterValues expected = query.Values();
    expected.Protocol = protocol == vorkfprt::mprXOnXoff ? protocol : vorkfprt::mprBS;
    expected.CutterDisabled = cutter > 0;
    expected.NarrowPaper = narrow > 0;
    EXPECT_EQ(task->Values(), expected);
  }
}

// What the user changes in the dialog reaches the task.
TEST_F(ParametersForm, UserInputReachesTheTask) {
  TProgParametersForm form;
  // The inputs driven below include some that need build 3.0 or 3.3, so the form is first set up
  // for the newest build.
  OfferParameters(form, NewestClosed());
  // A combo input is given either by text or, after a number sign, by index: "25" selects index 4
  // and "#1" selects index 1.
  runner.Queue("TProgParametersForm",
               {Input("ProtocolXonXoffRadio", "1"), Input("LeadingNEdit", "3"),
                Input("HeaderPrePrintLine4Check", "1"), Input("ReportTotalModeCombo", "#1"),
                Input("I2CFrequencyCombo", "25"), Input("CutterCountNEdit", "200"), PressOk()});
  ASSERT_TRUE(form.Execute());
  const TParameterValues v = BuildParametersTask(form)->Values();
  EXPECT_EQ(v.Protocol, vorkfprt::mprXOnXoff);
  EXPECT_EQ(v.Leading, 3);
  EXPECT_TRUE(v.HeaderPrePrint4);
  EXPECT_EQ(v.ReportTotalMode, 1);
  EXPECT_EQ(v.I2CFrequency, 4);
  EXPECT_EQ(v.CutterCount, 200);
  // The printer timeout was not touched, so the task gets the form's initial 10.
  EXPECT_EQ(v.PrinterTimeout, 10);
}

// In every state, the inputs the dialog offers are the parameters the task
// built from it writes; labels go with their inputs.
TEST_F(ParametersForm, OfferedInputsAreWhatIsWritten) {
  // One form serves all the states in turn, so OfferParameters has to disable as well as enable:
  // an input left on from the previous state would fail the comparison.
  TProgParametersForm form;
  const int gens[] = {1, 2, 3, 6, 7, 8, 9};
  const int subs[] = {0, 0x0206, 0x0207, 0x02FF, 0x0300, 0x0302, 0x0303};
  int states = 0;
  for (int gen : gens)
    for (int m = vorkfprt::memUnknown; m <= vorkfprt::memTdFAZ; ++m)
      for (int sub : subs)
        for (int shift = -1; shift <= 1; ++shift)
          for (int caps = 0; caps < 4; ++caps) {
            TParametersFormState s;
            s.Gen = gen;
            s.Model = static_cast<vorkfprt::TVorkEcrModel>(m);
            s.Sub = sub;
            s.ShiftStatus = shift;
            // The two low bits of caps are the two capabilities, so 0 to 3 runs through their four
            // combinations.
            s.CapHeaderPrePrinting = (caps & 1) != 0;
            s.CapEKLSupporting = (caps & 2) != 0;
            OfferParameters(form, s);
            const TParamControlSet offered = Offered(form);
            FakeParamRegister reg(s);
            BuildParametersTask(form)->Write(reg);
            // The assertion stops at the first mismatch, so the message names a single state
            // instead of repeating for thousands.
            ASSERT_EQ(offered, reg.WrittenControls())
                << "gen " << gen << " model " << m << " sub " << sub << " shift " << shift
                << " caps " << caps;
            ++states;
          }
  // One model gives 7 * 7 * 3 * 4 = 588 states, so the bound fails if the model loop shrinks to a
  // single model or runs empty.
  EXPECT_GT(states, 1000);
}

// The shift open: no journal mode, narrow paper or decimal point.
TEST_F(ParametersForm, OpenShiftOffersNoJournalModeOrNarrowPaper) {
  TProgParametersForm form;
  for (auto [gen, model] : {std::pair{7, vorkfprt::memTcK}, std::pair{8, vorkfprt::memTaK},
                            std::pair{3, vorkfprt::memTfSF}}) {
    TParametersFormState s;
    s.Gen = gen;
    s.Model = model;
    s.Sub = 0x0303;
    s.ShiftStatus = 1;
    OfferParameters(form, s);
    EXPECT_FALSE(form.EconomicModeCheck->isEnabled()) << gen;
    EXPECT_FALSE(form.PaperJournalCheck->isEnabled()) << gen;
    EXPECT_FALSE(form.NarrowPaperCheck->isEnabled()) << gen;
    EXPECT_FALSE(form.DecimalPointCheck->isEnabled()) << gen;
    EXPECT_TRUE(form.PrnTimeoutNEdit->isEnabled());
    EXPECT_TRUE(form.ProtocolRGroup->isEnabled());
    s.ShiftStatus = -1;
    OfferParameters(form, s);
    // Only the economic mode is checked again, because it is the one of the four that all three
    // registers offer with the shift closed. Generation 3 has no paper journal setting, for
    // instance, and generation 8 no narrow paper.
    EXPECT_TRUE(form.EconomicModeCheck->isEnabled()) << gen;
  }
}

}  // namespace
}  // namespace kalvimo
