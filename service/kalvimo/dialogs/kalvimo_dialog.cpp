/*
 * Runs the service dialogs modally, either through QDialog::exec() or through an installed runner
 * that plays queued steps on them. ShowModal passes the dialog to the current runner and reports
 * whether it ended with OK; the OK click goes through Validate before the dialog may close. The
 * runner and the help handler are process-wide state, and their setters return the previous value
 * so that it can be put back. The remaining functions build named inputs and let scripted steps
 * find, fill and click them by those names.
 */
#include "service/kalvimo/dialogs/kalvimo_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/ui/ui_services.h"
#include "service/pos_number_edit.h"

namespace kalvimo {

namespace {

class TExecDialogRunner : public IDialogRunner {
 public:
  int RunModal(QDialog& dialog) override { return dialog.exec(); }
};

// The static local is created on first use, so it does not depend on the initialisation order of
// other source files.
TExecDialogRunner& ExecRunner() {
  static TExecDialogRunner runner;
  return runner;
}

// Null stands for the exec() runner. The pointer is not owned, so an installed runner must outlive
// its installation.
IDialogRunner* g_runner = nullptr;
HelpHandler g_help;

}  // namespace

// Returning the previous runner lets ScopedDialogRunner restore it, so nested scopes unwind
// correctly in reverse order.
IDialogRunner* SetDialogRunner(IDialogRunner* runner) { return std::exchange(g_runner, runner); }

IDialogRunner& CurrentDialogRunner() { return g_runner != nullptr ? *g_runner : ExecRunner(); }

HelpHandler SetHelpHandler(HelpHandler handler) {
  return std::exchange(g_help, std::move(handler));
}

void ShowHelpContext(int context) {
  // Calling an empty std::function would throw, so without a handler the request is dropped.
  if (g_help) g_help(context);
}

TKalvimoDialog::TKalvimoDialog(const char* objectName, const QString& caption, int helpContext,
                               QWidget* parent)
    : QDialog(parent), helpContext_(helpContext) {
  setObjectName(QString::fromLatin1(objectName));
  setWindowTitle(caption);
}

void TKalvimoDialog::keyPressEvent(QKeyEvent* event) {
  // F1 reaches the dialog from whichever input has the focus (inputs leave
  // it to their parent).
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelpContext(helpContext_);
    event->accept();
    return;
  }
  // Everything else, F1 with a modifier included, goes to QDialog, which handles Esc and Enter.
  QDialog::keyPressEvent(event);
}

bool TKalvimoDialog::ShowModal() {
  // Dialogs are reused, so an Accepted left from the last show must not be visible to a runner
  // that does not reset the result itself.
  setResult(QDialog::Rejected);
  return CurrentDialogRunner().RunModal(*this) == QDialog::Accepted;
}

// The buttons belong to the dialog, but the returned layout has no parent until the caller adds it
// to its own.
QHBoxLayout* TKalvimoDialog::CreateButtons(bool withCancel, bool withHelp) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("OKBtn"));
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, [this] { OkClick(); });
  row->addWidget(ok_);
  if (withCancel) {
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("CancelBtn"));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel_);
  }
  if (withHelp) {
    help_ = new QPushButton(QStringLiteral("Справка"), this);
    help_->setObjectName(QStringLiteral("HelpBtn"));
    // Push buttons in a dialog are auto-default, so a focused Help button would otherwise take
    // Enter away from OK.
    help_->setAutoDefault(false);
    connect(help_, &QPushButton::clicked, this, [this] { ShowHelpContext(helpContext_); });
    row->addWidget(help_);
  }
  return row;
}

// The focus is set after the box, so the box cannot take it away again. The constant false lets a
// check end with "return Refuse(...)".
bool TKalvimoDialog::Refuse(QWidget* field, const fiscal::WideString& message) {
  fiscal::CurrentUiServices().MessageBox(message, u"",
                                         fiscal::mb::MB_OK | fiscal::mb::MB_ICONWARNING);
  if (field != nullptr) field->setFocus(Qt::OtherFocusReason);
  return false;
}

void TKalvimoDialog::OkClick() {
  if (Validate()) accept();
}

void TKalvimoDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // isVisibleTo(this) asks whether the input itself is hidden within the dialog, independent of
  // the dialog's own visibility. If a condition fails, Qt's own choice of focus stands.
  if (firstInput_ != nullptr && firstInput_->isEnabled() && firstInput_->isVisibleTo(this) &&
      firstInput_->focusPolicy() != Qt::NoFocus) {
    firstInput_->setFocus(Qt::OtherFocusReason);
  }
}

void TScriptedDialogRunner::Queue(std::string name, std::vector<Step> steps) {
  plays_.push_back({std::move(name), std::move(steps)});
}

int TScriptedDialogRunner::RunModal(QDialog& dialog) {
  Shown shown{
      dialog.objectName().toStdString(), dialog.windowTitle(), QDialog::Rejected, false, {}};
  // A play that does not match stays at the front. With plays for A and B queued, showing B first
  // is recorded as unexpected and A still waits for its dialog.
  if (plays_.empty() || (!plays_.front().name.empty() && plays_.front().name != shown.name)) {
    shown.unexpected = true;
    shown_.push_back(std::move(shown));
    return QDialog::Rejected;
  }
  // The play leaves the queue before its steps run. A step may click a button that opens another
  // dialog and re-enters this method, which must then find the next play. The inner dialog is also
  // recorded first, since records are added at the end.
  Play play = std::move(plays_.front());
  plays_.erase(plays_.begin());
  dialog.setResult(QDialog::Rejected);
  dialog.show();
  try {
    for (const Step& step : play.steps) {
      // Once a step has closed the dialog, the remaining steps are skipped without counting as a
      // failure.
      if (!dialog.isVisible()) break;
      step(dialog);
    }
  } catch (const std::exception& e) {
    shown.failure = e.what();
  }
  // Reached with the dialog open when the steps ran out, a step threw, or OK was refused by
  // Validate.
  if (dialog.isVisible()) dialog.reject();
  shown.result = dialog.result();
  shown_.push_back(std::move(shown));
  return shown_.back().result;
}

namespace {

// "#2" selects the third entry and "#-1" clears the choice; "#5" in a list of three is refused.
// Text starting with "#" is always read as an index, so such an entry can be chosen only by
// position.
bool SetComboInput(QComboBox& combo, const QString& value) {
  if (value.startsWith(u'#')) {
    bool ok = false;
    const int index = value.mid(1).toInt(&ok);
    if (!ok || index < -1 || index >= combo.count()) return false;
    combo.setCurrentIndex(index);
    return true;
  }
  const int index = combo.findText(value, Qt::MatchExactly);
  if (index < 0) return false;
  combo.setCurrentIndex(index);
  return true;
}

}  // namespace

void ShowAsStars(QLineEdit& edit) {
  edit.setEchoMode(QLineEdit::Password);
  // The style's own mask character differs between styles.
  edit.setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

// The range is set before the position. The default position is 0, so a caller with a min above 0
// should pass its own.
fiscal::service::TPOSNumberEdit* NewNumberEdit(QWidget& parent, const char* name, int min, int max,
                                               int position) {
  auto* edit = new fiscal::service::TPOSNumberEdit(&parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetMax(max);
  edit->SetMin(min);
  edit->SetPosition(position);
  return edit;
}

QLineEdit* NewTextEdit(QWidget& parent, const char* name, int maxLength) {
  auto* edit = new QLineEdit(&parent);
  edit->setObjectName(QString::fromLatin1(name));
  // Zero must not reach setMaxLength, where it would allow no characters at all.
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

QLineEdit* NewPasswordEdit(QWidget& parent, const char* name, int maxLength) {
  QLineEdit* edit = NewTextEdit(parent, name, maxLength);
  ShowAsStars(*edit);
  return edit;
}

void AddRow(QFormLayout& form, const QString& caption, QWidget* input) {
  auto* label = new QLabel(caption, form.parentWidget());
  label->setBuddy(input);
  form.addRow(label, input);
}

bool SetDialogInput(QDialog& dialog, const QString& name, const QString& value) {
  QWidget* widget = dialog.findChild<QWidget*>(name);
  if (widget == nullptr || !widget->isEnabled()) return false;
  // The number edit has no meta-object of its own.
  if (auto* number = dynamic_cast<fiscal::service::TPOSCustomNumberEdit*>(widget)) {
    bool ok = false;
    const int n = value.toInt(&ok);
    // Out-of-range numbers are refused, not adjusted: for 0..99, "100" returns false and the edit
    // keeps its value.
    if (!ok || n < number->Min() || n > number->Max()) return false;
    number->SetPosition(n);
    return true;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // setText would silently cut a longer text, turning "123456" into "12345" in an edit of five,
    // so it is refused first.
    if (edit->maxLength() < value.size()) return false;
    edit->setText(value);
    return true;
  }
  if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    memo->setPlainText(value);
    return true;
  }
  if (auto* memo = qobject_cast<QTextEdit*>(widget)) {
    memo->setPlainText(value);
    return true;
  }
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return SetComboInput(*combo, value);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // Plain push buttons hold no state and are refused here; ClickDialogButton is the way to press
    // them.
    if (!button->isCheckable() || (value != u"1" && value != u"0")) return false;
    button->setChecked(value == u"1");
    return true;
  }
  return false;
}

bool ClickDialogButton(QDialog& dialog, const QString& name) {
  auto* button = dialog.findChild<QAbstractButton*>(name);
  if (button == nullptr || !button->isEnabled()) return false;
  // click() runs the connected handlers before it returns, including any dialog they open.
  button->click();
  return true;
}

// The closure owns both strings, because the step runs later, when its dialog is shown. RunModal
// catches the exception and keeps its text as the failure.
TScriptedDialogRunner::Step Input(QString name, QString value) {
  return [name = std::move(name), value = std::move(value)](QDialog& dialog) {
    if (!SetDialogInput(dialog, name, value)) {
      throw std::runtime_error("input " + name.toStdString() + " does not take \"" +
                               value.toStdString() + "\"");
    }
  };
}

TScriptedDialogRunner::Step Press(QString name) {
  return [name = std::move(name)](QDialog& dialog) {
    if (!ClickDialogButton(dialog, name)) {
      throw std::runtime_error("no enabled button " + name.toStdString());
    }
  };
}

// Clicks the real button, so Validate runs; after a refusal the dialog stays open and the next
// step can correct the input.
TScriptedDialogRunner::Step PressOk() { return Press(QStringLiteral("OKBtn")); }
TScriptedDialogRunner::Step PressCancel() { return Press(QStringLiteral("CancelBtn")); }

}  // namespace kalvimo
