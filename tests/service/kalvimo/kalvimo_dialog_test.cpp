// The dialog base: OK only through validation, the warning box and the
// focus on a refusal, the first input's focus, help requests and the
// scripted runner's handling of plays that do not fit.
#include "service/kalvimo/dialogs/kalvimo_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <vector>

#include "tests/service/kalvimo/dialog_test_main.h"

namespace kalvimo {
namespace {

using test::Ui;

// A small dialog with two inputs, of which only the name is validated. It follows the usual
// contract: the caller's variable is written only after an accepted OK.
class TNameForm : public TKalvimoDialog {
 public:
  TNameForm() : TKalvimoDialog("TNameForm", QStringLiteral("Имя"), 7) {
    auto* layout = new QVBoxLayout(this);
    other_ = new QLineEdit(this);
    other_->setObjectName(QStringLiteral("OtherEdit"));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("NameEdit"));
    // Four characters let "Петя" in and keep "Петров" out, which gives a later test an input step
    // that cannot be carried out.
    name_->setMaxLength(4);
    layout->addWidget(other_);
    layout->addWidget(name_);
    layout->addLayout(CreateButtons());
    // The other field is created and laid out first, so focus on the name at the start can only
    // come from this call.
    SetFirstInput(name_);
  }

  bool Execute(QString& name) {
    // Clears the text of the previous call; otherwise a name left over from a cancelled run would
    // pass validation.
    name_->clear();
    if (!ShowModal()) return false;
    name = name_->text();
    return true;
  }

  QLineEdit* name_;
  QLineEdit* other_;

 protected:
  // Runs when OK is pressed. The false passed on from Refuse keeps the dialog open, after the
  // warning was shown and the focus moved to the field.
  bool Validate() override {
    if (name_->text().isEmpty()) return Refuse(name_, u"Необходимо указать имя!");
    return true;
  }
};

class DialogBase : public ::testing::Test {
 protected:
  void SetUp() override { Ui().Clear(); }
  TScriptedDialogRunner runner;
  ScopedDialogRunner scoped{runner};
};

TEST_F(DialogBase, OkHandsOutOnlyAfterValidation) {
  TNameForm form;
  QString name = QStringLiteral("old");
  std::vector<QWidget*> focusAtStart;
  runner.Queue("TNameForm",
               {[&](QDialog& d) { focusAtStart.push_back(d.focusWidget()); }, PressOk(),
                [&](QDialog& d) {
                  // Refused: still open, the field has the focus.
                  EXPECT_TRUE(d.isVisible());
                  // Moves the focus away on purpose, so the second refusal has to bring it back
                  // and cannot pass because it never left.
                  form.other_->setFocus();
                  EXPECT_EQ(d.focusWidget(), form.other_);
                },
                PressOk(), Input("NameEdit", "Петя"), PressOk()});
  // The second OK refuses again and puts the focus back into the field.
  ASSERT_TRUE(form.Execute(name));
  EXPECT_EQ(name, QStringLiteral("Петя"));
  ASSERT_EQ(focusAtStart.size(), 1u);
  EXPECT_EQ(focusAtStart[0], form.name_);
  // Qt keeps a window's focus widget after the window is closed, so it can still be read here.
  EXPECT_EQ(form.focusWidget(), form.name_);

  const auto requests = Ui().Requests();
  // OK is pressed three times: twice on an empty name, which gives two boxes, and once on a valid
  // one, which gives none.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.kind, fiscal::ScriptedUiServices::Kind::MessageBox);
    EXPECT_EQ(r.text, u"Необходимо указать имя!");
    EXPECT_EQ(r.flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONWARNING);
  }
  // A refusal keeps the same dialog running, so three presses still make one record.
  ASSERT_EQ(runner.ShownDialogs().size(), 1u);
  EXPECT_EQ(runner.ShownDialogs()[0].caption, QStringLiteral("Имя"));
  EXPECT_TRUE(runner.ShownDialogs()[0].failure.empty());
}

TEST_F(DialogBase, CancelAndUnplayedDialogsHandNothingOut) {
  TNameForm form;
  QString name = QStringLiteral("old");
  runner.Queue("TNameForm", {Input("NameEdit", "Вася"), PressCancel()});
  EXPECT_FALSE(form.Execute(name));
  // A play that ends with the dialog open cancels it.
  runner.Queue("TNameForm", {Input("NameEdit", "Вася")});
  EXPECT_FALSE(form.Execute(name));
  // No play, or a play for another dialog.
  EXPECT_FALSE(form.Execute(name));
  runner.Queue("TOtherForm", {PressOk()});
  EXPECT_FALSE(form.Execute(name));
  EXPECT_EQ(name, QStringLiteral("old"));
  ASSERT_EQ(runner.ShownDialogs().size(), 4u);
  // A play that ran out is not unexpected; that mark is for a dialog that had no play of its own,
  // as in the next two records.
  EXPECT_FALSE(runner.ShownDialogs()[1].unexpected);
  EXPECT_TRUE(runner.ShownDialogs()[2].unexpected);
  EXPECT_TRUE(runner.ShownDialogs()[3].unexpected);
  // The play for the other form is still waiting: a dialog that does not match leaves the queue as
  // it was.
  EXPECT_EQ(runner.Pending(), 1u);
}

TEST_F(DialogBase, AStepThatDoesNotFitCancelsAndSaysWhy) {
  TNameForm form;
  QString name;
  // Longer than the field takes.
  runner.Queue("TNameForm", {Input("NameEdit", "Петров"), PressOk()});
  EXPECT_FALSE(form.Execute(name));
  runner.Queue("TNameForm", {Press("NoSuchBtn")});
  EXPECT_FALSE(form.Execute(name));
  ASSERT_EQ(runner.ShownDialogs().size(), 2u);
  // The reason names the widget the step was meant for, so a broken script can be traced. Here it
  // is the input that takes four characters and was given six.
  EXPECT_NE(runner.ShownDialogs()[0].failure.find("NameEdit"), std::string::npos);
  EXPECT_NE(runner.ShownDialogs()[1].failure.find("NoSuchBtn"), std::string::npos);
}

TEST_F(DialogBase, HelpButtonAndF1AskForTheDialogsTopic) {
  std::vector<int> topics;
  // The handler refers to a local list, so the previous one is put back before the test ends.
  HelpHandler previous = SetHelpHandler([&](int context) { topics.push_back(context); });
  TNameForm form;
  QString name;
  runner.Queue("TNameForm", {Press("HelpBtn"),
                             [&](QDialog&) {
                               // F1 typed into an input reaches the dialog.
                               QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
                               // The event goes straight to the line edit, which has no use for
                               // F1, and Qt then passes it on to the parent dialog.
                               QApplication::sendEvent(form.name_, &f1);
                               // An ordinary letter is the counterexample: it must not ask for
                               // help.
                               QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
                               QApplication::sendEvent(form.name_, &a);
                             },
                             PressCancel()});
  EXPECT_FALSE(form.Execute(name));
  SetHelpHandler(std::move(previous));
  // One topic from the button and one from F1; the letter adds none.
  EXPECT_EQ(topics, (std::vector<int>{7, 7}));
}

TEST(PasswordEdit, ShowsStars) {
  QLineEdit edit;
  ShowAsStars(edit);
  edit.setText(QStringLiteral("1234"));
  // The edit is never shown, so its style is applied explicitly before the hint is read.
  edit.ensurePolished();
  EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
  // The widget is passed along so that the style can answer for this edit in particular.
  EXPECT_EQ(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &edit),
            int{'*'});
  // Checks what is drawn: four characters give four stars, while the text itself stays as it was
  // set.
  EXPECT_EQ(edit.displayText(), QStringLiteral("****"));
}

}  // namespace
}  // namespace kalvimo
