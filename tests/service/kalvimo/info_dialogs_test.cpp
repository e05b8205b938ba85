// The information dialogs (counter, department, cashier, title) and the
// About box: what each lists and shows, what it hands out on OK, nothing on
// Cancel, the refusal without a counter.

#include "service/kalvimo/dialogs/info_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <string>
#include <vector>

#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/dialogs/about_form.h"
#include "service/kalvimo/status_display.h"
#include "service/pos_number_edit.h"
#include "tests/service/kalvimo/dialog_test_main.h"

namespace kalvimo {
namespace {

using fiscal::WideString;
using test::Ui;

class InfoDialogs : public ::testing::Test {
 protected:
  // The scripted UI is shared between tests, so it is emptied first; otherwise message boxes from
  // an earlier test would count in the checks on the number of requests.
  void SetUp() override { Ui().Clear(); }
  TScriptedDialogRunner runner;
  // Declared after the runner it refers to, so it is destroyed first and never holds a runner that
  // is already gone.
  ScopedDialogRunner scoped{runner};
};

std::vector<QString> Entries(const QComboBox& combo) {
  std::vector<QString> out;
  for (int i = 0; i < combo.count(); ++i) out.push_back(combo.itemText(i));
  return out;
}

TEST_F(InfoDialogs, CounterListByGeneration) {
  TInfoCounterForm form;
  int counter = -7;
  WideString count, sum;
  std::vector<QString> gen8, gen1;
  // Both plays are queued before either call. They are used in order, so the first reads the list
  // for generation 8 and the second the list for generation 1, each while the dialog is open.
  runner.Queue("TInfoCounterForm",
               {[&](QDialog&) { gen8 = Entries(*form.CounterCombo); }, PressCancel()});
  runner.Queue("TInfoCounterForm",
               {[&](QDialog&) { gen1 = Entries(*form.CounterCombo); }, PressCancel()});
  EXPECT_FALSE(form.Execute(8, counter, count, sum));
  EXPECT_FALSE(form.Execute(1, counter, count, sum));
  // The odd start value shows that a cancelled dialog leaves the caller's variable untouched.
  EXPECT_EQ(counter, -7);
  // Generation 8: every row with bit 8, the buying counters among them.
  std::vector<QString> expected8, expected1;
  // The expected lists come from the table in its own order, so the order of the entries is
  // checked as well. Mask 0x03CE also has bit 8 (0x0100) set, so those rows belong to both lists.
  for (const TCounterRow& row : CounterTable()) {
    if ((row.GenerationMask & (1u << 8)) != 0) expected8.push_back(fiscal::ToQString(row.Name));
    // Compares the whole mask, not bit 1. A row with another mask that turned up for generation 1
    // would fail the test.
    if (row.GenerationMask == 0x03CE) expected1.push_back(fiscal::ToQString(row.Name));
  }
  EXPECT_EQ(gen8, expected8);
  // The expected list follows the table, so it would not notice a row that vanished from it.
  // Naming two buying counters here does.
  EXPECT_NE(std::find(gen8.begin(), gen8.end(), QStringLiteral("Покупка")), gen8.end());
  EXPECT_NE(std::find(gen8.begin(), gen8.end(), QStringLiteral("Возврат покупок (всего)")),
            gen8.end());
  // Generation 1: only the rows of mask 0x03CE.
  EXPECT_EQ(gen1, expected1);
  // Pins the number of rows for the same reason: a changed table would alter both lists alike.
  EXPECT_EQ(gen1.size(), 12u);
}

TEST_F(InfoDialogs, CounterChoiceHandsOutTheCounterAndItsLabels) {
  struct Case {
    const char* entry;
    const char* numberEdit;  // the one input shown, or null
    const char* number;
    int counter;
    const char16_t* count;
    const char16_t* sum;
  };
  // Department 12 comes out as counter 112 and cashier 99 as 999, while rate 3 comes out as 30. In
  // all three cases the number typed also appears in the labels. An empty count label belongs to a
  // counter that has only a sum.
  const Case cases[] = {
      {"Продажа", nullptr, nullptr, 0, u"Количество продаж: ", u"Сумма продаж: "},
      {"Сумма наличных в кассе", nullptr, nullptr, 11, u"", u"Сумма наличных в кассе: "},
      {"Налоги по налоговым ставкам", "TaxIndexNEdit", "3", 30, u"",
       u"Сумма налогов по налоговой ставке №3: "},
      {"Продажа по секциям", "DepartNumberNEdit", "12", 112, u"Количество продаж по секции №12: ",
       u"Сумма продаж по секции №12: "},
      {"Надбавки по кассирам", "OperNumberNEdit", "99", 999,
       u"Количество надбавок по кассиру №99: ", u"Сумма надбавок по кассиру №99: "},
  };
  const char* edits[] = {"TaxIndexNEdit", "DepartNumberNEdit", "OperNumberNEdit"};
  // One form serves all the cases, so a number input left visible by an earlier choice would show
  // up in the next case.
  TInfoCounterForm form;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::vector<std::string> visible;
    // The counter is chosen before the number is typed, because the choice decides which number
    // input is shown.
    std::vector<TScriptedDialogRunner::Step> steps = {Input("CounterCombo", c.entry)};
    if (c.numberEdit != nullptr) steps.push_back(Input(c.numberEdit, c.number));
    steps.push_back([&](QDialog& d) {
      for (const char* name : edits) {
        QWidget* edit = d.findChild<QWidget*>(QString::fromLatin1(name));
        // The label's name is derived from the input's: "TaxIndexNEdit" becomes "TaxIndexLabel".
        // Renaming one widget without the other fails the check below.
        QWidget* label = d.findChild<QWidget*>(QString::fromLatin1(name).replace("NEdit", "Label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->isVisible(), edit->isVisible()) << name;
        if (edit->isVisible()) visible.emplace_back(name);
      }
    });
    steps.push_back(PressOk());
    runner.Queue("TInfoCounterForm", steps);
    int counter = -1;
    // Both texts start filled, so the case with the empty count label proves that the dialog
    // overwrites the text and does not merely skip it.
    WideString count = u"old", sum = u"old";
    ASSERT_TRUE(form.Execute(7, counter, count, sum));
    EXPECT_EQ(counter, c.counter);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(sum, c.sum);
    // Compares the whole list, so a second visible input fails the case just as a missing one
    // does.
    EXPECT_EQ(visible, c.numberEdit != nullptr ? std::vector<std::string>{c.numberEdit}
                                               : std::vector<std::string>{});
  }
}

TEST_F(InfoDialogs, CounterMustBeChosen) {
  TInfoCounterForm form;
  QWidget* focus = nullptr;
  QWidget* first = nullptr;
  // Focus is read twice: at the start, and after OK was refused because "#-1" leaves no counter
  // chosen. The closing Cancel ends the dialog, which the refusal keeps open.
  runner.Queue("TInfoCounterForm", {[&](QDialog& d) { first = d.focusWidget(); },
                                    Input("CounterCombo", "#-1"), PressOk(),
                                    [&](QDialog& d) {
                                      EXPECT_TRUE(d.isVisible());
                                      focus = d.focusWidget();
                                    },
                                    PressCancel()});
  int counter = 5;
  WideString count, sum;
  EXPECT_FALSE(form.Execute(3, counter, count, sum));
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(first, form.CounterCombo);
  EXPECT_EQ(focus, form.CounterCombo);
  const auto requests = Ui().Requests();
  // Exactly one box: the refused OK brings it up, and Cancel closes the dialog without validating.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text, u"Необходимо выбрать счетчик!");
  // The flags may carry button bits too, so the icon bits are masked out before comparing.
  EXPECT_EQ(requests[0].flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONWARNING);
}

TEST_F(InfoDialogs, NumberDialogsHandOutTheirNumberOnOkOnly) {
  TInfoDepartNameForm depart;
  TInfoOperNameForm oper;
  TInfoTitleForm title;
  struct Case {
    TInfoNumberForm* form;
    const char* name;
    const char* caption;
    const char* edit;
    int max;
  };
  const Case cases[] = {
      {&depart, "TInfoDepartNameForm", "Чтение наименования отдела", "DepartNumberNEdit", 99},
      {&oper, "TInfoOperNameForm", "Чтение имени кассира", "OperNumberNEdit", 99},
      {&title, "TInfoTitleForm", "Чтение заголовка", "TitleNumberNEdit", 999},
  };
  // The plays for one form build on each other, because the form keeps its number between calls.
  // Their order matters: maximum accepted, 1 typed and cancelled, too large refused, then OK
  // without input.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.form->objectName(), QString::fromLatin1(c.name));
    EXPECT_EQ(c.form->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(c.form->NumberEdit()->Max(), c.max);
    const QString max = QString::number(c.max);
    QWidget* focus = nullptr;
    // Types the maximum itself, so the limit is shown to be inclusive: 99 for departments and
    // cashiers, 999 for titles.
    runner.Queue(c.name,
                 {[&](QDialog& d) { focus = d.focusWidget(); }, Input(c.edit, max), PressOk()});
    int number = -1;
    ASSERT_TRUE(c.form->Execute(number));
    EXPECT_EQ(number, c.max);
    // The focus may lie on the number input or on a widget inside it, so both are accepted.
    EXPECT_TRUE(focus != nullptr &&
                (focus == c.form->NumberEdit() || c.form->NumberEdit()->isAncestorOf(focus)));
    // Out of range refused by the input; Cancel hands nothing out, and the
    // number is kept for the next use.
    runner.Queue(c.name, {Input(c.edit, "1"), PressCancel()});
    // Set back from the maximum, so that a value handed out on Cancel would be seen.
    number = -1;
    EXPECT_FALSE(c.form->Execute(number));
    EXPECT_EQ(number, -1);
    // One above the maximum, 100 or 1000. The play needs no button: the step that does not fit
    // cancels the dialog and leaves its reason in the failure text.
    runner.Queue(c.name, {Input(c.edit, QString::number(c.max + 1))});
    EXPECT_FALSE(c.form->Execute(number));
    EXPECT_NE(runner.ShownDialogs().back().failure, "");
    runner.Queue(c.name, {PressOk()});
    ASSERT_TRUE(c.form->Execute(number));
    // The 1 was typed before the earlier Cancel, so the cancelled entry was kept and the refused
    // number did not replace it.
    EXPECT_EQ(number, 1);
  }
}

TEST_F(InfoDialogs, AboutBoxShowsTheComponentsVersion) {
  TAboutForm form("1.07.3");
  EXPECT_EQ(form.objectName(), QStringLiteral("TAboutForm"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("О программе"));
  EXPECT_EQ(form.ComponentVersionLabel->text(),
            QStringLiteral("Версия компонента для работы с ФР: 1.07.3"));
  // A missing label gives a null string, so the comparison below fails with a readable message
  // where a null pointer would crash.
  auto text = [&](const char* name) {
    auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QString();
  };
  EXPECT_EQ(text("ProgramNameLabel"), QStringLiteral("Kalvimo"));
  EXPECT_EQ(text("VersionLabel"), QStringLiteral("Версия 3.2"));
  EXPECT_EQ(text("FamilyLabel"), QStringLiteral("\"Воркел\""));
  // Only containment is checked, since the label may hold more than the bare address.
  EXPECT_TRUE(text("MakerLinkLabel").contains(QString::fromLatin1(kMakerUrl)));
  auto* picture = form.findChild<QLabel*>(QStringLiteral("PictureLabel"));
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->pixmap().isNull());
  EXPECT_EQ(form.CancelButton(), nullptr);
  runner.Queue("TAboutForm", {PressOk()});
  form.Execute();
  ASSERT_EQ(runner.ShownDialogs().size(), 1u);
  // Execute returns nothing here, so the way the box was closed is read from the runner's record.
  EXPECT_EQ(runner.ShownDialogs()[0].result, QDialog::Accepted);
}

}  // namespace
}  // namespace kalvimo
