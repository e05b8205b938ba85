// The tax-inspector and EKLZ dialogs: their shared rows (password cleared
// on entry, full report, shift and date ranges), the date check and what
// each hands out on OK and nothing on Cancel.
#include "service/kalvimo/dialogs/fiscal_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "service/kalvimo/vorkel_tasks.h"
#include "tests/service/kalvimo/report_dialogs_fixture.h"

namespace kalvimo {
namespace {

using test::Ui;

// What the dialogs hand out goes to their tasks as it is.
using fiscal::TDateTime;
using fiscal::WideString;
// Checked at compile time with lvalue references, the form in which Execute's output variables
// would be passed on. The four parameters share one type, so the check catches a changed count or
// type but not a swapped order.
static_assert(std::is_constructible_v<TOperFiscalRewriteTask, WideString&, WideString&, WideString&,
                                      WideString&>);
static_assert(std::is_constructible_v<TOperFReportByNumTask, WideString&, bool&, int&, int&>);
static_assert(
    std::is_constructible_v<TOperFReportByDateTask, WideString&, bool&, TDateTime&, TDateTime&>);
static_assert(std::is_constructible_v<TOperFReportAllTask, WideString&>);
static_assert(std::is_constructible_v<TOperEKLZDayRepTask, int&>);
static_assert(std::is_constructible_v<TOperEKLZRepByNumTask, bool&, int&, int&>);
static_assert(std::is_constructible_v<TOperEKLZRepByDateTask, bool&, TDateTime&, TDateTime&>);
static_assert(std::is_constructible_v<TOperEKLZDocByNumTask, int&>);
static_assert(std::is_constructible_v<TOperEKLZControlByNumTask, int&>);

class FiscalDialogs : public test::ReportDialogTest {
 protected:
  // A missing field is reported with EXPECT, because ASSERT cannot be used in a function that
  // returns a value. The empty string returned then lets the remaining steps of the dialog run.
  static QString TextOf(QDialog& d, const char* name) {
    auto* edit = d.findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(edit, nullptr) << name;
    return edit != nullptr ? edit->text() : QString();
  }
  // The optional is dereferenced unchecked, so pass only dates that exist in the calendar.
  static fiscal::TDateTime Date(int y, int m, int d) { return *fiscal::EncodeDate(y, m, d); }
};

// Each row builds its own form, so no input from another test can affect the look. Where a form
// has a password field, that field is the expected first input.
TEST_F(FiscalDialogs, CaptionsHelpContextsAndFirstInputs) {
  const FormLook looks[] = {
      {std::make_unique<TOperFiscRewriteForm>(), "TOperFiscRewriteForm",
       "Фискализация / перерегистрация ККМ", 15, "PasswordEdit"},
      {std::make_unique<TOperFiscRepByNumForm>(), "TOperFiscRepByNumForm",
       "Фискальный отчет по номеру смены", 15, "PasswordEdit"},
      {std::make_unique<TOperFiscRepByDateForm>(), "TOperFiscRepByDateForm",
       "Фискальный отчет по дате", 15, "PasswordEdit"},
      {std::make_unique<TOperFiscRepAllForm>(), "TOperFiscRepAllForm",
       "Фискальный отчет по содержимому ФП", 15, "PasswordEdit"},
      {std::make_unique<TOperEKLZDayRepForm>(), "TOperEKLZDayRepForm",
       "ЭКЛЗ: отчет по итогам смены", 15, "ShiftNEdit"},
      {std::make_unique<TOperEKLZRepByNumForm>(), "TOperEKLZRepByNumForm",
       "ЭКЛЗ: отчет по номеру смены", 15, "FullReportCheck"},
      {std::make_unique<TOperEKLZRepByDateForm>(), "TOperEKLZRepByDateForm", "ЭКЛЗ: отчет по дате",
       15, "FullReportCheck"},
      {std::make_unique<TOperEKLZDocByNumForm>(), "TOperEKLZDocByNumForm",
       "ЭКЛЗ: документ по номеру КПК", 15, "NumberNEdit"},
      {std::make_unique<TOperEKLZControlByNumForm>(), "TOperEKLZControlByNumForm",
       "ЭКЛЗ: контрольная лента за смену", 15, "ShiftNEdit"},
  };
  ExpectLooks(looks);
}

TEST(DialogDate, DayMonthAndTwoDigitYear) {
  struct Case {
    const char* text;
    std::optional<fiscal::TDateTime> date;
  };
  const Case cases[] = {
      {"31.12.24", fiscal::EncodeDate(2024, 12, 31)},
      {"01.02.00", fiscal::EncodeDate(2000, 2, 1)},
      {"1.2.99", fiscal::EncodeDate(2099, 2, 1)},
      {" 1. 2.07", fiscal::EncodeDate(2007, 2, 1)},
      {"29.02.24", fiscal::EncodeDate(2024, 2, 29)},
      {"31.02.24", std::nullopt},
      {"29.02.23", std::nullopt},
      {"31.04.24", std::nullopt},
      {"00.01.24", std::nullopt},
      {"01.00.24", std::nullopt},
      {"01.13.24", std::nullopt},
      {"01.01.4", std::nullopt},
      {"..", std::nullopt},
      {"  .  .  ", std::nullopt},
      {"", std::nullopt},
      {"1a.01.24", std::nullopt},
      {"01.01.2024", std::nullopt},
      {"01/01/24", std::nullopt},
  };
  // Optionals are compared whole: a refused text matches only nullopt, and an accepted one must
  // also carry the right date.
  for (const Case& c : cases)
    EXPECT_EQ(ParseDialogDate(QString::fromUtf8(c.text)), c.date) << c.text;
}

// ---- Tax inspector

TEST_F(FiscalDialogs, RewritePasswordsAreClearedTheOtherInputsKept) {
  // One form serves both runs below, since what is tested is the state it carries from one Execute
  // to the next.
  TOperFiscRewriteForm form;
  fiscal::WideString password, reg, inn, newPassword;
  // The steps are queued before Execute, because Execute does not return until the dialog is
  // finished.
  runner.Queue("TOperFiscRewriteForm",
               {Input("PasswordEdit", "12345"), Input("RegNumberEdit", "0123456789"),
                Input("TaxPayerEdit", "7701234567890"), Input("NewPasswordEdit", "54321"),
                Input("ConfirmPasswordEdit", "54321"), PressOk()});
  ASSERT_TRUE(form.Execute(password, reg, inn, newPassword));
  EXPECT_EQ(password, u"12345");
  EXPECT_EQ(reg, u"0123456789");
  EXPECT_EQ(inn, u"7701234567890");
  EXPECT_EQ(newPassword, u"54321");

  // Filled by the check step while the dialog is open and compared after it has closed.
  QStringList texts;
  std::vector<QLineEdit::EchoMode> echo;
  runner.Queue("TOperFiscRewriteForm",
               {Check([&](QDialog& d) {
                  for (const char* name : {"PasswordEdit", "RegNumberEdit", "TaxPayerEdit",
                                           "NewPasswordEdit", "ConfirmPasswordEdit"}) {
                    texts << TextOf(d, name);
                    echo.push_back(d.findChild<QLineEdit*>(QString::fromLatin1(name))->echoMode());
                  }
                }),
                PressCancel()});
  // This run ends with Cancel, so the variables must still hold what the first run handed out.
  EXPECT_FALSE(form.Execute(password, reg, inn, newPassword));
  EXPECT_EQ(texts, (QStringList{"", "0123456789", "7701234567890", "", ""}));
  // The old password, the new one and its confirmation are masked; the registration and taxpayer
  // numbers stay readable.
  EXPECT_EQ(echo, (std::vector<QLineEdit::EchoMode>{QLineEdit::Password, QLineEdit::Normal,
                                                    QLineEdit::Normal, QLineEdit::Password,
                                                    QLineEdit::Password}));
  // The field was cleared on entry, yet the caller's variable keeps its value: clearing touches
  // the input and not the output.
  EXPECT_EQ(password, u"12345");
}

// OK with 111 against 112 must leave the dialog open: the check step after it reads the focus
// there, and only the Cancel ends the run.
TEST_F(FiscalDialogs, RewriteRefusesADifferingConfirmation) {
  TOperFiscRewriteForm form;
  fiscal::WideString password, reg, inn, newPassword = u"old";
  QWidget* focus = nullptr;
  runner.Queue("TOperFiscRewriteForm",
               {Input("NewPasswordEdit", "111"), Input("ConfirmPasswordEdit", "112"), PressOk(),
                Check([&](QDialog& d) { focus = d.focusWidget(); }), PressCancel()});
  EXPECT_FALSE(form.Execute(password, reg, inn, newPassword));
  // The pointer taken inside the dialog can still be compared because the form object outlives
  // Execute.
  EXPECT_EQ(focus, form.findChild<QWidget*>(QStringLiteral("ConfirmPasswordEdit")));
  EXPECT_EQ(newPassword, u"old");
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Пароль и его подтверждения различаются!");
  // The mask keeps only the icon bits, so the buttons chosen for the box do not matter here.
  EXPECT_EQ(boxes[0].flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONWARNING);

  // Longer texts than the fields take do not fit.
  runner.Queue("TOperFiscRewriteForm", {Input("PasswordEdit", "123456")});
  // No button press is queued: the input step itself fails, and Execute then returns false. Five
  // characters were accepted in the test above, the sixth is too many.
  EXPECT_FALSE(form.Execute(password, reg, inn, newPassword));
  // Thirteen digits fit in the test above; this text has fourteen.
  runner.Queue("TOperFiscRewriteForm", {Input("TaxPayerEdit", "12345678901234")});
  EXPECT_FALSE(form.Execute(password, reg, inn, newPassword));
  // A false result alone would look like a Cancel, so the recorded failure has to name the field.
  EXPECT_NE(runner.ShownDialogs().back().failure.find("TaxPayerEdit"), std::string::npos);
}

TEST_F(FiscalDialogs, FiscalReportByShiftNumbers) {
  TOperFiscRepByNumForm form;
  fiscal::WideString password;
  bool full = false;
  // Both start at -1, outside the accepted range, so a number that was not handed out shows up.
  int first = -1, last = -1;
  // Both ends of the range are used, 0 and 9999. Zero is valid here, unlike in the EKLZ forms,
  // whose shift numbers begin at 1.
  runner.Queue("TOperFiscRepByNumForm",
               {Input("PasswordEdit", "00000"), Input("FullReportCheck", "1"),
                Input("FirstShiftNEdit", "0"), Input("LastShiftNEdit", "9999"), PressOk()});
  ASSERT_TRUE(form.Execute(password, full, first, last));
  EXPECT_EQ(password, u"00000");
  EXPECT_TRUE(full);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 9999);

  // The password is asked again; the rest stays.
  runner.Queue("TOperFiscRepByNumForm", {PressOk()});
  ASSERT_TRUE(form.Execute(password, full, first, last));
  // OK accepts an empty password, and it overwrites the "00000" of the first run.
  EXPECT_EQ(password, u"");
  EXPECT_TRUE(full);
  EXPECT_EQ(last, 9999);

  // One above the upper limit, refused as soon as it is entered.
  runner.Queue("TOperFiscRepByNumForm", {Input("LastShiftNEdit", "10000")});
  EXPECT_FALSE(form.Execute(password, full, first, last));
}

TEST_F(FiscalDialogs, FiscalReportAllHandsOutThePassword) {
  TOperFiscRepAllForm form;
  fiscal::WideString password = u"old";
  // The text is typed and then cancelled, so it must reach neither the variable nor the field of
  // the next run.
  runner.Queue("TOperFiscRepAllForm", {Input("PasswordEdit", "777"), PressCancel()});
  EXPECT_FALSE(form.Execute(password));
  EXPECT_EQ(password, u"old");
  // The question mark tells a check that did not run from a field that was empty.
  QString atStart = QStringLiteral("?");
  runner.Queue("TOperFiscRepAllForm",
               {Check([&](QDialog& d) { atStart = TextOf(d, "PasswordEdit"); }),
                Input("PasswordEdit", "777"), PressOk()});
  ASSERT_TRUE(form.Execute(password));
  // Qt treats a null and an empty string as equal in this comparison.
  EXPECT_EQ(atStart, QString());
  EXPECT_EQ(password, u"777");
}

// Both date dialogs share the date rows; the table runs on each.
TEST_F(FiscalDialogs, DateRangesAreCheckedFirstDateFirst) {
  struct Case {
    const char* name;
    const char* first;
    const char* last;
    const char* refusedField;  // nullptr: accepted
  };
  // In "both wrong" the focus must go to the first date and a single box may appear, which shows
  // that checking stops at the first bad date.
  const Case cases[] = {
      {"both valid", "01.02.24", "29.02.24", nullptr},
      {"31 February first", "31.02.24", "01.03.24", "FirstDateEdit"},
      {"31 February last", "01.02.24", "31.02.24", "LastDateEdit"},
      {"both wrong", "32.01.24", "00.00.24", "FirstDateEdit"},
      {"empty first", "", "01.01.24", "FirstDateEdit"},
      {"year missing", "01.01.24", "01.01.", "LastDateEdit"},
  };
  using Run = std::function<bool(fiscal::TDateTime&, fiscal::TDateTime&)>;
  // The forms live outside the loops and keep their dates between runs, so every case enters both
  // fields anew, even the empty one.
  TOperFiscRepByDateForm fiscalForm;
  TOperEKLZRepByDateForm eklzForm;
  fiscal::WideString password;
  bool full = false;
  // The two Execute signatures differ, so each is wrapped to take just the two dates. The wrappers
  // hold references to the forms, password and flag above, which must outlive the loop.
  const std::pair<const char*, Run> forms[] = {
      {"TOperFiscRepByDateForm",
       [&](fiscal::TDateTime& a, fiscal::TDateTime& b) {
         return fiscalForm.Execute(password, full, a, b);
       }},
      {"TOperEKLZRepByDateForm",
       [&](fiscal::TDateTime& a, fiscal::TDateTime& b) { return eklzForm.Execute(full, a, b); }},
  };
  for (const auto& [formName, run] : forms) {
    for (const Case& c : cases) {
      // Boxes left from the previous case would spoil the count below.
      Ui().Clear();
      QWidget* focus = nullptr;
      QDialog* shown = nullptr;
      // One script serves both outcomes. The check and the Cancel after OK matter for a refused
      // date, where the dialog has to be still open to show which field took the focus.
      runner.Queue(formName, {Input("FirstDateEdit", c.first), Input("LastDateEdit", c.last),
                              PressOk(), Check([&](QDialog& d) {
                                shown = &d;
                                focus = d.focusWidget();
                              }),
                              PressCancel()});
      // Starting from -1 makes an untouched variable recognisable.
      fiscal::TDateTime first = -1, last = -1;
      const bool ok = run(first, last);
      const std::string what = std::string(formName) + ": " + c.name;
      // Tells a refusal by the dialog from a script step that could not be carried out, since both
      // would give false.
      EXPECT_TRUE(runner.ShownDialogs().back().failure.empty()) << what;
      // Only the "both valid" row takes this branch, which is why the expected dates can be fixed:
      // 1 and 29 February 2024.
      if (c.refusedField == nullptr) {
        EXPECT_TRUE(ok) << what;
        EXPECT_TRUE(Boxes().empty()) << what;
        EXPECT_EQ(first, Date(2024, 2, 1)) << what;
        EXPECT_EQ(last, Date(2024, 2, 29)) << what;
        continue;
      }
      EXPECT_FALSE(ok) << what;
      // This also holds for "31 February last", where the first date is valid: nothing is handed
      // out until both dates have passed.
      EXPECT_EQ(first, -1) << what;
      const auto boxes = Boxes();
      ASSERT_EQ(boxes.size(), 1u) << what;
      EXPECT_EQ(boxes[0].text, u"Дата указана неверно!") << what;
      // Asserted because the pointer is dereferenced next; it stays null if the check step did not
      // run.
      ASSERT_NE(shown, nullptr) << what;
      EXPECT_EQ(focus, shown->findChild<QWidget*>(QString::fromLatin1(c.refusedField))) << what;
    }
  }
}

TEST_F(FiscalDialogs, DateInputsShowTheMaskAndKeepTheirDates) {
  TOperEKLZRepByDateForm form;
  QString display;
  runner.Queue("TOperEKLZRepByDateForm",
               {Check([&](QDialog& d) {
                  // With an input mask, displayText() includes the placeholders for blanks, while
                  // text() leaves them out. It is read before any input, so it shows the mask of
                  // an empty field.
                  display = d.findChild<QLineEdit*>(QStringLiteral("FirstDateEdit"))->displayText();
                }),
                Input("FirstDateEdit", "01.01.25"), Input("LastDateEdit", "31.12.25"),
                Input("FullReportCheck", "1"), PressOk()});
  bool full = false;
  fiscal::TDateTime first = 0, last = 0;
  ASSERT_TRUE(form.Execute(full, first, last));
  EXPECT_EQ(display, QStringLiteral("__.__.__"));
  EXPECT_TRUE(full);
  EXPECT_EQ(first, Date(2025, 1, 1));
  EXPECT_EQ(last, Date(2025, 12, 31));
  // Only OK is pressed, so the dates must come from what the form kept.
  runner.Queue("TOperEKLZRepByDateForm", {PressOk()});
  // Reset so that the values of the first run cannot pass for those of the second.
  first = last = 0;
  ASSERT_TRUE(form.Execute(full, first, last));
  EXPECT_EQ(first, Date(2025, 1, 1));
  EXPECT_EQ(last, Date(2025, 12, 31));
}

// ---- EKLZ journal

TEST_F(FiscalDialogs, EklzNumbersAndTheirRanges) {
  TOperEKLZDayRepForm day;
  TOperEKLZControlByNumForm control;
  TOperEKLZDocByNumForm doc;
  TOperEKLZRepByNumForm byNum;
  int shift = -1;
  // Shift numbers start at 1 and go to 9999.
  runner.Queue("TOperEKLZDayRepForm", {PressOk()});
  // OK without any input hands out the number the new form starts with.
  ASSERT_TRUE(day.Execute(shift));
  EXPECT_EQ(shift, 1);
  // Zero is just below the range and fails on entry, so no button press is needed.
  runner.Queue("TOperEKLZDayRepForm", {Input("ShiftNEdit", "0")});
  EXPECT_FALSE(day.Execute(shift));
  runner.Queue("TOperEKLZControlByNumForm", {Input("ShiftNEdit", "9999"), PressOk()});
  ASSERT_TRUE(control.Execute(shift));
  EXPECT_EQ(shift, 9999);
  runner.Queue("TOperEKLZControlByNumForm", {Input("ShiftNEdit", "10000")});
  // The accepted 9999 is replaced first, so that the check below proves the refused run wrote
  // nothing.
  shift = -1;
  EXPECT_FALSE(control.Execute(shift));
  EXPECT_EQ(shift, -1);

  int number = -1;
  // The largest number of eight digits is accepted; the next one, with nine, is refused.
  runner.Queue("TOperEKLZDocByNumForm", {Input("NumberNEdit", "99999999"), PressOk()});
  ASSERT_TRUE(doc.Execute(number));
  EXPECT_EQ(number, 99999999);
  runner.Queue("TOperEKLZDocByNumForm", {Input("NumberNEdit", "100000000")});
  EXPECT_FALSE(doc.Execute(number));

  // Starts as true, so the false expected below must have been written from the unticked box.
  bool full = true;
  int first = -1, last = -1;
  runner.Queue("TOperEKLZRepByNumForm", {PressOk()});
  ASSERT_TRUE(byNum.Execute(full, first, last));
  EXPECT_FALSE(full);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 1);
  runner.Queue("TOperEKLZRepByNumForm",
               {Input("FullReportCheck", "1"), Input("FirstShiftNEdit", "10"),
                Input("LastShiftNEdit", "20"), PressOk()});
  ASSERT_TRUE(byNum.Execute(full, first, last));
  EXPECT_TRUE(full);
  EXPECT_EQ(first, 10);
  EXPECT_EQ(last, 20);
  // The form still holds 10 and 20 from the run before; the lower limit of 1 applies to this new
  // entry.
  runner.Queue("TOperEKLZRepByNumForm", {Input("FirstShiftNEdit", "0")});
  EXPECT_FALSE(byNum.Execute(full, first, last));
}

}  // namespace
}  // namespace kalvimo
