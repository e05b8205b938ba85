#pragma once
// The service program's modal dialogs share one base: a form created once at
// start-up and reused, shown by Execute-style members that report true only
// when the user closed it with OK and hand their outputs out only then.
//
// Every modal show goes through the process's dialog runner. The program's
// runner is QDialog::exec(); tests and scripted runs install a runner that
// shows the dialog, plays the user on it (fills inputs, clicks buttons) and
// returns without a modal loop, so nothing ever blocks on one.
//
// Rules the base carries for every dialog:
//   - "OK" (objectName OKBtn) calls Validate(); a refusal shows a warning box
//     with the application title as caption, moves the focus to the field
//     and keeps the dialog open; otherwise the dialog closes with OK.
//     "Отмена" (CancelBtn) closes it without.
//   - When shown, the focus goes to the first input when it can take it.
//   - F1 anywhere in the dialog and "Справка" (HelpBtn) ask for the help topic
//     of the dialog's context number through the help handler.

#include <QDialog>
#include <QString>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/text.h"

class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace fiscal::service {
class TPOSNumberEdit;
}

namespace kalvimo {

class IDialogRunner {
 public:
  virtual ~IDialogRunner() = default;
  // Shows `dialog` modally; its result code (QDialog::Accepted for OK).
  virtual int RunModal(QDialog& dialog) = 0;
};

// Installs the runner (nullptr: back to QDialog::exec()) and returns the one
// installed before. The caller keeps ownership.
IDialogRunner* SetDialogRunner(IDialogRunner* runner);
IDialogRunner& CurrentDialogRunner();

class ScopedDialogRunner {
 public:
  explicit ScopedDialogRunner(IDialogRunner& runner) : previous_(SetDialogRunner(&runner)) {}
  ~ScopedDialogRunner() { SetDialogRunner(previous_); }
  ScopedDialogRunner(const ScopedDialogRunner&) = delete;
  ScopedDialogRunner& operator=(const ScopedDialogRunner&) = delete;

 private:
  IDialogRunner* previous_;
};

// Where requests for a help topic go. No help file ships with the program,
// so the default handler does nothing; tests record the requests.
using HelpHandler = std::function<void(int context)>;
HelpHandler SetHelpHandler(HelpHandler handler);
void ShowHelpContext(int context);

class TKalvimoDialog : public QDialog {
 public:
  TKalvimoDialog(const char* objectName, const QString& caption, int helpContext,
                 QWidget* parent = nullptr);

  int HelpContext() const noexcept { return helpContext_; }
  // Shows the dialog modally through the current runner; true only when it
  // closed with OK.
  bool ShowModal();

  // The buttons of the row CreateButtons made (null before).
  QPushButton* OkButton() const noexcept { return ok_; }
  QPushButton* CancelButton() const noexcept { return cancel_; }
  QPushButton* HelpButton() const noexcept { return help_; }

 protected:
  // The input that takes the focus when the dialog is shown.
  void SetFirstInput(QWidget* input) noexcept { firstInput_ = input; }
  // The row of "OK", "Отмена" and (withHelp) "Справка", right-aligned;
  // the caller puts it into its layout. OK is the default button.
  QHBoxLayout* CreateButtons(bool withCancel = true, bool withHelp = true);
  // Checks the inputs when OK is clicked; false keeps the dialog open (a
  // check that fails calls Refuse).
  virtual bool Validate() { return true; }
  // The warning box for a refused input: `message` under the application
  // title, then the focus to `field` (when given). Always false.
  bool Refuse(QWidget* field, const fiscal::WideString& message);
  // The OK click: Validate, then accept.
  void OkClick();

  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int helpContext_;
  QWidget* firstInput_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* help_ = nullptr;
};

// Plays the user on each dialog shown, in the order queued. A play is a list
// of steps run one after another on the shown dialog while it stays open; a
// dialog still open after its last step is cancelled. A dialog shown with no
// play queued, or whose objectName differs from the play's, is cancelled and
// marked unexpected. A step that throws cancels the dialog; the text of what
// it threw is kept as the show's failure.
class TScriptedDialogRunner : public IDialogRunner {
 public:
  using Step = std::function<void(QDialog& dialog)>;
  struct Shown {
    std::string name;  // the dialog's objectName
    QString caption;
    int result = 0;
    bool unexpected = false;
    std::string failure;
  };

  // `name`: the objectName the dialog must have; empty for any.
  void Queue(std::string name, std::vector<Step> steps);
  int RunModal(QDialog& dialog) override;

  const std::vector<Shown>& ShownDialogs() const noexcept { return shown_; }
  std::size_t Pending() const noexcept { return plays_.size(); }

 private:
  struct Play {
    std::string name;
    std::vector<Step> steps;
  };
  std::vector<Play> plays_;
  std::vector<Shown> shown_;
};

// A password edit: each character it holds shows as "*".
void ShowAsStars(QLineEdit& edit);

// The inputs every dialog builds, each named for plays and scripts.
// A number edit named `name`, min..max, at `position`.
fiscal::service::TPOSNumberEdit* NewNumberEdit(QWidget& parent, const char* name, int min, int max,
                                               int position = 0);
// A single-line edit named `name` taking at most maxLength characters (0: no
// limit).
QLineEdit* NewTextEdit(QWidget& parent, const char* name, int maxLength = 0);
// A text edit that shows its characters as "*".
QLineEdit* NewPasswordEdit(QWidget& parent, const char* name, int maxLength);
// Adds `input` under `caption` (with its "&" mnemonic leading to the input).
void AddRow(QFormLayout& form, const QString& caption, QWidget* input);

// Helpers for plays and scripts. Each finds the named child of `dialog`.
// SetDialogInput: a line edit or memo takes the text, a number edit the
// number, a list the entry of that text (or "#n" the n-th entry, "#-1" none),
// a check box or radio button "1"/"0". False when there is no such input or
// the value does not fit it.
bool SetDialogInput(QDialog& dialog, const QString& name, const QString& value);
// Clicks the named button when it is enabled; false otherwise.
bool ClickDialogButton(QDialog& dialog, const QString& name);
// Steps for a play; they throw std::runtime_error when the input or button
// is missing or refuses the value.
TScriptedDialogRunner::Step Input(QString name, QString value);
TScriptedDialogRunner::Step Press(QString name);
TScriptedDialogRunner::Step PressOk();
TScriptedDialogRunner::Step PressCancel();

}  // namespace kalvimo
