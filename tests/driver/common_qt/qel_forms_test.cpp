// The driver's helper forms on the offscreen platform: their controls,
// captions and sizes, the progress and wait behaviour, the password prompt,
// and the other windows disabled and given back. Modal loops are driven by
// a timer that acts once the dialog is up and closes it after a deadline.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "driver/common/qt/common_progress_bar.h"
#include "driver/common/qt/qel_progress_form.h"
#include "driver/common/qt/qel_ui_services.h"
#include "driver/common/qt/qel_wait_form.h"
#include "driver/common/qt/quillon_input_password.h"
#include "tests/driver/common_qt/key_input.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// The title expected of a form that was given none; main sets the application's display name to
// the same text.
const QString kTitle = QStringLiteral("Тестовая программа");

// Looks a control up by object name at any depth. The check is EXPECT because the fatal ASSERT
// macros work only in functions returning void; a missing control is reported by name and returned
// as null.
template <class T>
T* Child(QWidget* form, const char* name) {
  T* child = form->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The events go straight to the target, so the keyboard focus plays no part; the caller must name
// the widget that should see the key.
void Press(QWidget* target, int key) { test::Key(*target, key); }

// Sends one press and release per character, so a filter in the edit judges each character
// separately, as with real typing.
void Type(QLineEdit* edit, const QString& text) { test::Type(*edit, text); }

// Waits (serving events) until `done` holds; false after the deadline.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = 3s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // The condition is tested before the clock, so one that already holds costs no waiting and
  // cannot time out.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Serves at most 10 ms of events per round, so a steady flow of events cannot keep the
    // deadline from being looked at.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Acts on the next modal dialog once its loop runs; a dialog still open at
// the deadline is closed and the test fails, so no test can hang on it.
class ModalDriver {
 public:
  // Create it before the call that opens the dialog: that call blocks, and from then on only these
  // timers, served by the dialog's own loop, can act. One driver handles one dialog.
  explicit ModalDriver(std::function<void(QDialog*)> action) : action_(std::move(action)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // The dialog is not up yet; the poll simply runs again in 5 ms.
      if (dialog == nullptr) return;
      // Stopped before the action, because an action that serves events would otherwise let the
      // poll fire again and act twice on the same dialog.
      poll_.stop();
      action_(dialog);
    });
    poll_.start();
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ADD_FAILURE() << "the modal dialog was still open at the deadline";
        // Ends the modal loop, so the blocked call returns and the test goes on to its remaining
        // checks.
        dialog->done(QDialog::Rejected);
      }
    });
    // Counts from construction, not from the opening of the dialog. The timer is a member, so a
    // driver destroyed in time takes its pending deadline with it.
    deadline_.start(5000);
  }

 private:
  std::function<void(QDialog*)> action_;
  QTimer poll_;
  QTimer deadline_;
};

// A host window, shown and active.
struct Host {
  QWidget main;
  QWidget other;
  QWidget hidden;
  QWidget alreadyDisabled;
  Host() {
    main.setWindowTitle(QStringLiteral("main"));
    main.resize(200, 100);
    other.show();
    alreadyDisabled.show();
    // Disabled by the host itself. A form that enabled all windows on its way out would wrongly
    // wake this one, which ExpectGivenBack checks.
    alreadyDisabled.setEnabled(false);
    main.show();
    main.activateWindow();
    // Activation arrives as an event some time after the request. The forms remember the active
    // window as PreviousWindow, so a test must not open one before this has happened.
    EXPECT_TRUE(WaitFor([this] { return QApplication::activeWindow() == &main; }))
        << "the host window did not become active";
  }
  // alreadyDisabled is not checked here, since it is disabled with or without a lock.
  void ExpectLocked() const {
    EXPECT_FALSE(main.isEnabled());
    EXPECT_FALSE(other.isEnabled());
    EXPECT_TRUE(hidden.isEnabled()) << "a hidden window is left alone";
  }
  void ExpectGivenBack() const {
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(other.isEnabled());
    EXPECT_FALSE(alreadyDisabled.isEnabled()) << "disabled before: stays disabled";
    EXPECT_TRUE(WaitFor([this] { return QApplication::activeWindow() == &main; }))
        << "the focus is back on the host";
  }
};

// Counts hidden windows too, so zero means the forms were destroyed and not merely hidden. The
// name is the one in the meta-object, namespace included.
int ToplevelCount(const char* className) {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits(className)) ++n;
  return n;
}

// ---- Controls, captions and sizes -------------------------------------------------

TEST(Forms, ProgressFormControls) {
  auto form = TQelProgressForm::CreateProgress(0, 10, u"Прервать", nullptr);
  EXPECT_EQ(form->windowTitle(), kTitle);
  EXPECT_EQ(form->size(), QSize(382, 96));
  auto* gauge = Child<QProgressBar>(form.get(), "Gauge");
  // This width of 373 pixels is the full scale of the FilledWidth values in the tests below.
  EXPECT_EQ(gauge->size(), QSize(373, 28));
  EXPECT_EQ(gauge->minimum(), 0);
  EXPECT_EQ(gauge->maximum(), 10);
  EXPECT_EQ(gauge->value(), 0);
  Child<QLabel>(form.get(), "lblStatus");
  auto* button = Child<QPushButton>(form.get(), "btnButton");
  EXPECT_EQ(button->size(), QSize(80, 25));
  EXPECT_EQ(button->text(), QStringLiteral("Прервать"));
  EXPECT_TRUE(button->isDefault());
  auto* timer = form->findChild<QTimer*>(QStringLiteral("Timer"));
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->isActive());
  // Without a close button in the title bar the user can stop the operation only through btnButton
  // or its Escape key.
  EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  form->SetStatus(u"Чтение");
  EXPECT_EQ(Child<QLabel>(form.get(), "lblStatus")->text(), QStringLiteral("Чтение"));
}

TEST(Forms, GlobalProgressFormControls) {
  StartProgressBar(nullptr, u"Запись", 7, nullptr);
  TfrmProgress* form = ProgressForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Прогресс операции"));
  EXPECT_EQ(form->size(), QSize(241, 85));
  EXPECT_TRUE(form->isVisible());
  auto* gauge = Child<QProgressBar>(form, "Gauge");
  EXPECT_EQ(gauge->size(), QSize(225, 17));
  EXPECT_EQ(gauge->maximum(), 7);
  EXPECT_EQ(gauge->value(), 0);
  EXPECT_EQ(Child<QLabel>(form, "Description")->text(), QStringLiteral("Запись"));
  auto* button = Child<QPushButton>(form, "btnBreak");
  EXPECT_EQ(button->text(), QStringLiteral("Отмена"));
  EXPECT_TRUE(button->isDefault());
  StopProgressBar();
  // Checked without serving events in between: StopProgressBar destroys the form at once rather
  // than leaving it for the event loop.
  EXPECT_EQ(ProgressForm(), nullptr);
  EXPECT_EQ(ToplevelCount("quillon::TfrmProgress"), 0) << "freed";
}

TEST(Forms, WaitFormControls) {
  auto form = TQelWaitForm::CreateWait(aviFindFile, nullptr, u"ОК");
  EXPECT_EQ(form->windowTitle(), kTitle);
  EXPECT_EQ(form->size(), QSize(326, 98));
  auto* animate = Child<TQelAnimate>(form.get(), "Animate");
  EXPECT_EQ(animate->size(), QSize(77, 63));
  EXPECT_EQ(animate->CommonAVI(), aviFindFile);
  EXPECT_TRUE(animate->Active());
  auto* label = Child<QLabel>(form.get(), "lblDescription");
  EXPECT_EQ(label->size(), QSize(233, 47));
  EXPECT_TRUE(label->wordWrap());
  auto* button = Child<QPushButton>(form.get(), "btnButton");
  EXPECT_EQ(button->size(), QSize(100, 25));
  EXPECT_EQ(button->text(), QStringLiteral("ОК"));
  EXPECT_TRUE(button->isDefault());
  // The ampersand must appear as typed, and the plain text format keeps Qt from guessing that a
  // message is rich text.
  form->SetDescription(u"Нажмите & ждите");
  EXPECT_EQ(label->text(), QStringLiteral("Нажмите & ждите"));
  EXPECT_EQ(label->textFormat(), Qt::PlainText);

  auto bare = TQelWaitForm::CreateWait(aviFindComputer, nullptr, u"");
  // isHidden() is true only for a widget hidden itself. isVisible() would be false for every
  // control here, because the form has not been shown.
  EXPECT_TRUE(Child<QPushButton>(bare.get(), "btnButton")->isHidden());
}

TEST(Forms, PasswordFormControls) {
  TfrmInputPassword form;
  EXPECT_EQ(form.size(), QSize(372, 73));
  EXPECT_EQ(Child<QLabel>(&form, "Label1")->size(), QSize(185, 29));
  auto* edit = Child<QLineEdit>(&form, "edtPassword");
  EXPECT_EQ(edit->size(), QSize(176, 21));
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << "what is typed is masked";
  auto* cancel = Child<QPushButton>(&form, "btnCancel");
  auto* apply = Child<QPushButton>(&form, "btnApply");
  EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
  EXPECT_EQ(apply->text(), QStringLiteral("Далее >>"));
  // Return in the edit reaches the default button, so typing a password and pressing Return
  // accepts it.
  EXPECT_TRUE(apply->isDefault());
  EXPECT_FALSE(cancel->isDefault());
}

// ---- Buttons ---------------------------------------------------------------------

TEST(Forms, ProgressButtonKinds) {
  // No caption: no button, nothing to report, also for Escape.
  auto none = TQelProgressForm::CreateShow(0, 10, u"", nullptr);
  EXPECT_TRUE(Child<QPushButton>(none.get(), "btnButton")->isHidden());
  Press(none.get(), Qt::Key_Escape);
  EXPECT_FALSE(none->CheckCancel());
  // Each form is destroyed before the next is shown, since a visible one would be locked by its
  // successor.
  none.reset();

  // A button without a handler: a press is reported once.
  auto plain = TQelProgressForm::CreateShow(0, 10, u"Отмена", nullptr);
  Child<QPushButton>(plain.get(), "btnButton")->click();
  EXPECT_TRUE(plain->CheckCancel());
  EXPECT_FALSE(plain->CheckCancel());
  Press(plain.get(), Qt::Key_Escape);  // the cancel button
  EXPECT_TRUE(plain->CheckCancel());
  EXPECT_FALSE(plain->CheckCancel());
  plain.reset();

  // With a handler: the handler sees the press, CheckCancel does not.
  int clicks = 0;
  auto handled = TQelProgressForm::CreateShow(0, 10, u"Прервать", [&] { ++clicks; });
  Child<QPushButton>(handled.get(), "btnButton")->click();
  EXPECT_EQ(clicks, 1);
  // The press goes to one place only: with a handler it is not stored, so a caller that also polls
  // does not see the same cancel twice.
  EXPECT_FALSE(handled->CheckCancel());
}

TEST(Forms, StepItIsFalseAtTheStepThatReachesTheMaximum) {
  auto form = TQelProgressForm::CreateShow(0, 3, u"", nullptr);
  EXPECT_TRUE(form->StepIt());
  EXPECT_TRUE(form->StepIt());
  // The step is still taken: the positions are 1, 2 and 3, and the result is false at 3. A loop
  // that ends on false has therefore done all its steps.
  EXPECT_FALSE(form->StepIt());
  EXPECT_EQ(form->Position(), 3);
  EXPECT_EQ(Child<QProgressBar>(form.get(), "Gauge")->value(), 3);
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // False lets the event go on to the widget; true would swallow it and the gauge would never be
    // painted.
    return false;
  }
};

TEST(Forms, TheGaugeIsRepaintedOnlyWhenItsFilledWidthChanges) {
  auto form = TQelProgressForm::CreateShow(0, 1000, u"", nullptr);  // 373 pixels for 1000
  auto* gauge = Child<QProgressBar>(form.get(), "Gauge");
  // Serves the paints caused by showing the form, so that the counter starts from a quiet gauge.
  QCoreApplication::processEvents();
  PaintCounter counter(gauge);
  form->SetPosition(2);  // 373 x 2 / 1000 = 0 pixels: as before
  EXPECT_EQ(form->Position(), 2);
  EXPECT_EQ(form->FilledWidth(), 0);
  EXPECT_EQ(gauge->value(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  form->SetPosition(3);  // 1 pixel
  EXPECT_EQ(form->FilledWidth(), 1);
  EXPECT_EQ(gauge->value(), 3);
  form->SetPosition(5);  // still 1 pixel
  // 373 x 5 / 1000 is 1.865, cut to 1 as for position 3, so the gauge keeps the value 3.
  // Position() is the exact figure; the gauge's own value may lag behind it.
  EXPECT_EQ(gauge->value(), 3);
  form->SetPosition(1000);
  EXPECT_EQ(form->FilledWidth(), 373);
  EXPECT_EQ(gauge->value(), 1000);
}

TEST(Forms, FilledWidthOfEmptyAndHugeRanges) {
  struct Case {
    const char* name;
    int min, max, position, filled;
  };
  // The width is 373 x (position - min) / (max - min), cut down and kept within 0 to 373. From 10
  // to 20, position 15 gives 186.5 and so 186. An empty range has no divisor and is either 0 or
  // full. The whole int range spans 4294967295, more than an int holds, so the arithmetic needs a
  // wider type.
  const Case cases[] = {
      {"empty range below its end", 5, 5, 4, 0},
      {"empty range at its end", 5, 5, 5, 373},
      {"maximum INT_MAX at the end", 0, INT_MAX, INT_MAX, 373},
      {"maximum INT_MAX half way", 0, INT_MAX, INT_MAX / 2, 186},
      {"the whole int range", INT_MIN, INT_MAX, 0, 186},
      {"below the minimum", 10, 20, 0, 0},
      {"past the maximum", 0, 10, 50, 373},
      {"from a minimum above 0", 10, 20, 15, 186},
  };
  for (const Case& c : cases) {
    auto form = TQelProgressForm::CreateProgress(c.min, c.max, u"", nullptr);
    form->SetPosition(c.position);
    EXPECT_EQ(form->FilledWidth(), c.filled) << c.name;
  }
  auto form = TQelProgressForm::CreateProgress(0, INT_MAX, u"", nullptr);
  form->SetPosition(INT_MAX);
  // The position is already at the top, so a step must neither add one nor report that more is to
  // come.
  EXPECT_FALSE(form->StepIt()) << "no overflow past INT_MAX";
  EXPECT_EQ(form->Position(), INT_MAX);
}

// ---- The global progress bar ----------------------------------------------------------

TEST(Forms, StepProgressBarWithoutAFormIsTrue) {
  // The form is global, so one left over from an earlier test would make this check meaningless.
  ASSERT_EQ(ProgressForm(), nullptr);
  EXPECT_TRUE(StepProgressBar());
  StopProgressBar();  // nothing to stop
}

TEST(Forms, ProgressBarStepsAndReportsTheCancelFromThenOn) {
  // Built before the bar, so that main is the active window the form remembers and later gives the
  // focus back to.
  Host host;
  int cancels = 0;
  StartProgressBar(nullptr, u"Чтение", 3, [&] { ++cancels; });
  host.ExpectLocked();
  EXPECT_EQ(ProgressForm()->PreviousWindow(), &host.main);
  EXPECT_TRUE(StepProgressBar());
  EXPECT_EQ(ProgressForm()->Gauge()->value(), 1);
  ProgressForm()->btnBreak()->click();
  EXPECT_EQ(cancels, 1);
  // Step 2 of 3 would be true without the cancel. Cancelled steps still move the gauge, which is
  // why it shows 3 after the next one.
  EXPECT_FALSE(StepProgressBar());
  EXPECT_FALSE(StepProgressBar());
  EXPECT_EQ(ProgressForm()->Gauge()->value(), 3);
  EXPECT_FALSE(StepProgressBar()) << "past the maximum: the gauge stays full";
  EXPECT_EQ(ProgressForm()->Gauge()->value(), 3);
  StopProgressBar();
  host.ExpectGivenBack();
}

TEST(Forms, ASecondStartStopsTheFirstForm) {
  Host host;
  StartProgressBar(nullptr, u"Чтение", 10, nullptr);
  // QPointer turns null when its object is deleted, so the old form can be checked without
  // touching freed memory.
  QPointer<TfrmProgress> first = ProgressForm();
  StartProgressBar(nullptr, u"Запись", 5, nullptr);
  EXPECT_TRUE(first.isNull()) << "the first form is freed";
  ASSERT_NE(ProgressForm(), nullptr);
  EXPECT_EQ(ProgressForm()->Description()->text(), QStringLiteral("Запись"));
  EXPECT_EQ(ToplevelCount("quillon::TfrmProgress"), 1);
  host.ExpectLocked();
  StopProgressBar();
  // One stop is enough after two starts. The host's windows were already disabled when the second
  // start came, and that state must not be taken for their original one.
  host.ExpectGivenBack();
}

TEST(Forms, StartProgressBarTakesTheFont) {
  QFont font(QStringLiteral("Serif"), 13);
  font.setBold(true);
  // The font is passed by address and may be null, as in the other tests, which then leave the
  // form its own font.
  StartProgressBar(&font, u"", 1, nullptr);
  EXPECT_EQ(ProgressForm()->font().pointSize(), 13);
  EXPECT_TRUE(ProgressForm()->font().bold());
  StopProgressBar();
}

// ---- Windows disabled and given back -----------------------------------------------

TEST(Forms, AModalFormLocksTheOtherWindowsUntilItIsDestroyed) {
  Host host;
  {
    auto form = TQelProgressForm::CreateShow(0, 1, u"Отмена", nullptr);
    host.ExpectLocked();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->PreviousWindow(), &host.main);
    // These are main and other. The hidden window and the one disabled earlier are not recorded,
    // and so are not enabled at the end.
    EXPECT_EQ(form->DisabledWindows().size(), 2u);
    {
      // A second one on top disables the first and gives it back.
      auto inner = TQelWaitForm::CreateShow(aviFindFile, nullptr, u"");
      EXPECT_FALSE(form->isEnabled());
    }
    EXPECT_TRUE(form->isEnabled());
    // The inner form gives back only what it disabled itself; the host stays locked because the
    // outer form still holds it.
    EXPECT_FALSE(host.main.isEnabled());
  }
  host.ExpectGivenBack();
}

TEST(Forms, AModalFormGivesTheWindowsBackWhenDestroyedByAnException) {
  Host host;
  try {
    auto form = TQelWaitForm::CreateShow(aviFindFile, nullptr, u"ОК");
    host.ExpectLocked();
    // Unwinding destroys the form before the handler is entered, so the windows come back without
    // any code in the handler.
    throw std::runtime_error("exchange failed");
  } catch (const std::runtime_error&) {
  }
  host.ExpectGivenBack();
}

TEST(Forms, AWindowDestroyedMeanwhileIsSkipped) {
  // On the heap so that it can be deleted while the form still has it on its list.
  auto* doomed = new QWidget;
  doomed->show();
  auto form = TQelWaitForm::CreateShow(aviFindFile, nullptr, u"");
  EXPECT_FALSE(doomed->isEnabled());
  const std::size_t before = form->DisabledWindows().size();
  delete doomed;
  // The list leaves out windows that no longer exist, so the count drops as soon as one is deleted
  // and not only when the form goes.
  EXPECT_EQ(form->DisabledWindows().size(), before - 1);
  form.reset();  // nothing dangling is touched
}

// ---- Modal use ---------------------------------------------------------------------

TEST(Forms, WaitFormShownModallyClosesWithItsButton) {
  Host host;
  int clicks = 0;
  auto form = TQelWaitForm::CreateWait(
      aviFindFile, [&] { ++clicks; }, u"ОК");
  form->SetDescription(u"В ККМ кончилась бумага! Вставьте бумагу и нажмите ОК.");
  // Has to stand before ShowModal, which does not return until the dialog is closed.
  ModalDriver driver([](QDialog* d) {
    ASSERT_NE(d->findChild<QPushButton*>(QStringLiteral("btnButton")), nullptr);
    d->findChild<QPushButton*>(QStringLiteral("btnButton"))->click();
  });
  // The form's only button closes it with mrCancel even when its caption is ОК, so this result
  // does not mean that the user refused.
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(clicks, 1);
  host.ExpectLocked();  // until the form is freed
  form.reset();
  host.ExpectGivenBack();
}

// Opens the real prompt and lets `user` play the person in front of it. The action runs inside the
// prompt's modal loop, so it must end by closing the dialog, or the driver's deadline does. The
// result and pw are those of InputPassword.
bool PasswordPrompt(const std::function<void(TfrmInputPassword*)>& user, fiscal::WideString& pw) {
  ModalDriver driver([&](QDialog* d) {
    auto* form = dynamic_cast<TfrmInputPassword*>(d);
    ASSERT_NE(form, nullptr);
    user(form);
  });
  return InputPassword(u"Пароль доступа:", u"Пароль", pw);
}

TEST(Forms, InputPasswordTakesUpToEightDigits) {
  fiscal::WideString password = u"old";
  QString caption, prompt;
  EXPECT_TRUE(PasswordPrompt(
      [&](TfrmInputPassword* f) {
        // The form exists only while the prompt is open, so its texts are copied out here and
        // compared afterwards.
        caption = f->windowTitle();
        prompt = f->Label1()->text();
        // Ten keys: the letter is dropped, 1 to 8 fill the edit, and 9 comes too late. A refused
        // key does not end the input, as the digits after the letter show.
        Type(f->edtPassword(), QStringLiteral("1234a56789"));
        Press(f->edtPassword(), Qt::Key_Return);  // the default button
      },
      password));
  EXPECT_EQ(caption, QStringLiteral("Пароль"));
  EXPECT_EQ(prompt, QStringLiteral("Пароль доступа:"));
  EXPECT_EQ(password, u"12345678") << "the letter and the ninth digit are refused";
}

TEST(Forms, InputPasswordRefusesPastedText) {
  QApplication::clipboard()->setText(QStringLiteral("12ab"));
  // Some platforms do not keep clipboard text. Pasting would then do nothing and the test would
  // pass without testing anything, so it is skipped.
  if (QApplication::clipboard()->text() != QStringLiteral("12ab")) GTEST_SKIP() << "no clipboard";
  fiscal::WideString password;
  EXPECT_TRUE(PasswordPrompt(
      [](TfrmInputPassword* f) {
        Type(f->edtPassword(), QStringLiteral("7"));
        test::Key(*f->edtPassword(), Qt::Key_V, QString(), Qt::ControlModifier);
        QApplication::clipboard()->setText(QStringLiteral("123456789"));
        // The first paste contains letters; this one is all digits but nine long. Neither is
        // trimmed to its acceptable part, so only the typed 7 remains.
        test::Key(*f->edtPassword(), Qt::Key_V, QString(), Qt::ControlModifier);
        f->btnApply()->click();
      },
      password));
  EXPECT_EQ(password, u"7");
}

TEST(Forms, InputPasswordCancelLeavesTheVariable) {
  struct Case {
    const char* name;
    std::function<void(TfrmInputPassword*)> cancel;
  };
  const Case cases[] = {
      {"Отмена", [](TfrmInputPassword* f) { f->btnCancel()->click(); }},
      {"Escape", [](TfrmInputPassword* f) { Press(f, Qt::Key_Escape); }},
      {"closed", [](TfrmInputPassword* f) { f->close(); }},
  };
  for (const Case& c : cases) {
    fiscal::WideString password = u"4321";
    EXPECT_FALSE(PasswordPrompt(
        [&](TfrmInputPassword* f) {
          // Typed first, so that a prompt which stored its text despite the cancel would turn 4321
          // into 99.
          Type(f->edtPassword(), QStringLiteral("99"));
          c.cancel(f);
        },
        password))
        << c.name;
    EXPECT_EQ(password, u"4321") << c.name;
  }
}

// ---- The driver's UI services --------------------------------------------------------

TEST(DriverUiServices, ProgressRequestsShowTheProgressForm) {
  Host host;
  TQelUiServices ui;
  {
    // The empty title makes the form fall back to the application's title; the range is 0 to 2.
    auto progress = ui.ShowProgress({u"", u"Чтение", 0, 2, u"Прервать"});
    TQelProgressForm* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TQelProgressForm*>(w); f != nullptr && f->isVisible()) form = f;
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), kTitle);
    EXPECT_EQ(Child<QLabel>(form, "lblStatus")->text(), QStringLiteral("Чтение"));
    host.ExpectLocked();
    EXPECT_TRUE(progress->StepIt());
    Child<QPushButton>(form, "btnButton")->click();
    EXPECT_TRUE(progress->CheckCancel());
    EXPECT_FALSE(progress->CheckCancel());
    // False because this step reaches the maximum of 2. The cancel plays no part: the first
    // CheckCancel above already cleared it.
    EXPECT_FALSE(progress->StepIt());
  }
  EXPECT_EQ(ToplevelCount("quillon::TQelProgressForm"), 0);
  host.ExpectGivenBack();
}

TEST(DriverUiServices, WaitRequestsShowTheWaitForm) {
  TQelUiServices ui;
  {
    auto wait = ui.ShowWait({u"Подключение", u"Соединение с сервером", u""});
    TQelWaitForm* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TQelWaitForm*>(w); f != nullptr && f->isVisible()) form = f;
    ASSERT_NE(form, nullptr);
    // A title in the request replaces the application's one.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Подключение"));
    wait->SetDescription(u"Готово");
    EXPECT_EQ(Child<QLabel>(form, "lblDescription")->text(), QStringLiteral("Готово"));
    EXPECT_FALSE(wait->CheckCancel());
  }
  EXPECT_EQ(ToplevelCount("quillon::TQelWaitForm"), 0);

  // Modal: true when its button closed it, false when it was closed otherwise.
  {
    // The driver has a block of its own: it stops polling after one dialog, so the next dialog
    // needs a new one.
    ModalDriver driver(
        [](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("btnButton"))->click(); });
    EXPECT_TRUE(ui.ShowWaitModal({u"", u"Бумага", u"ОК"}));
  }
  {
    // Closed without its button, so the caller can tell a confirmed message from one that was
    // merely dismissed.
    ModalDriver driver([](QDialog* d) { d->close(); });
    EXPECT_FALSE(ui.ShowWaitModal({u"", u"Бумага", u"ОК"}));
  }
}

TEST(DriverUiServices, TheProgressBarIsTheGlobalForm) {
  TQelUiServices ui;
  // Makes ui the current services until the end of the test. It is declared after ui and so ends
  // first, and the current services never refer to a destroyed object.
  fiscal::ScopedUiServices scope(ui);
  bool cancelled = false;
  fiscal::CurrentUiServices().StartProgressBar(u"Запись", 2, [&] { cancelled = true; });
  ASSERT_NE(ProgressForm(), nullptr);
  EXPECT_TRUE(fiscal::CurrentUiServices().StepProgressBar());
  ProgressForm()->btnBreak()->click();
  EXPECT_TRUE(cancelled);
  // The second step of two reaches the maximum as well as following a cancel; either is enough for
  // false.
  EXPECT_FALSE(fiscal::CurrentUiServices().StepProgressBar());
  fiscal::CurrentUiServices().StopProgressBar();
  EXPECT_EQ(ProgressForm(), nullptr);
}

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // Set before any test builds a form, because the forms without a title of their own are compared
  // with this text.
  QGuiApplication::setApplicationDisplayName(quillon::kTitle);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
