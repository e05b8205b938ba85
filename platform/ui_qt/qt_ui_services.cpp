/*
 * Turns the requests of UiServices into Qt Widgets windows and their results back into mb ids and
 * WideStrings. Modal questions build a dialog on the stack, run its event loop with exec and
 * translate the outcome, while progress and wait windows are heap objects that return at once.
 * Those windows have no loop of their own, so their calls pump the event queue to repaint and to
 * notice presses. Other event handlers can therefore run inside these calls. The progress bar is
 * layered on ShowProgress, with its callback and cancelled flag held beside the window.
 */
#include "platform/ui_qt/qt_ui_services.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QVBoxLayout>
#include <climits>

namespace fiscal {

QString ToQString(const WideString& text) {
  // The length is passed explicitly, so text with an embedded null character is not cut short
  // there.
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

WideString FromQString(const QString& text) { return text.toStdU16String(); }

void ActivateThreadWindow(QWidget* window) {
  if (window == nullptr || !window->isWindow() || !window->isEnabled() || !window->isVisible())
    return;
  if (window->thread() != QThread::currentThread()) return;
  window->activateWindow();
}

namespace {

// MessageBox uses this mapping both to add buttons and to recognise the result, so each id needs a
// Qt button of its own.
QMessageBox::StandardButton ToQtButton(int id) {
  switch (id) {
    case mb::IDOK:
      return QMessageBox::Ok;
    case mb::IDCANCEL:
      return QMessageBox::Cancel;
    case mb::IDABORT:
      return QMessageBox::Abort;
    case mb::IDRETRY:
      return QMessageBox::Retry;
    case mb::IDIGNORE:
      return QMessageBox::Ignore;
    case mb::IDYES:
      return QMessageBox::Yes;
    case mb::IDNO:
      return QMessageBox::No;
    default:
      return QMessageBox::NoButton;
  }
}

QMessageBox::Icon ToQtIcon(std::uint32_t flags) {
  // The icon field is a number, not a set of independent bits: warning (0x30) equals error and
  // question combined. The whole field is therefore masked and compared, e.g. 0x0134 & 0x00F0
  // gives 0x30, a warning.
  switch (flags & mb::MB_ICONMASK) {
    case mb::MB_ICONERROR:
      return QMessageBox::Critical;
    case mb::MB_ICONQUESTION:
      return QMessageBox::Question;
    case mb::MB_ICONWARNING:
      return QMessageBox::Warning;
    case mb::MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// Gives the focus back to the window active before, whatever happens.
class ActiveWindowKeeper {
 public:
  ActiveWindowKeeper() : previous_(QApplication::activeWindow()) {}
  ~ActiveWindowKeeper() { ActivateThreadWindow(previous_.data()); }
  ActiveWindowKeeper(const ActiveWindowKeeper&) = delete;
  ActiveWindowKeeper& operator=(const ActiveWindowKeeper&) = delete;

 private:
  // Becomes null if that window is destroyed in the meantime; ActivateThreadWindow then does
  // nothing.
  QPointer<QWidget> previous_;
};

// A small window with a text, an optional progress bar and an optional
// button whose presses are counted until read.
class StatusDialog : public QDialog {
 public:
  StatusDialog(const QString& caption, const QString& text, bool withBar,
               const QString& buttonCaption) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(text, this);
    label_->setWordWrap(true);
    // Keeps Qt from interpreting markup in a message, so it appears literally.
    label_->setTextFormat(Qt::PlainText);
    layout->addWidget(label_);
    if (withBar) {
      bar_ = new QProgressBar(this);
      layout->addWidget(bar_);
    }
    if (!buttonCaption.isEmpty()) {
      button_ = new QPushButton(buttonCaption, this);
      button_->setObjectName(QStringLiteral("btnButton"));
      button_->setDefault(true);
      auto* row = new QHBoxLayout;
      row->addStretch();
      row->addWidget(button_);
      layout->addLayout(row);
      connect(button_, &QPushButton::clicked, this, [this] { ++presses_; });
    }
  }
  void SetText(const QString& text) { label_->setText(text); }
  void SetCloseOnReject(bool close) { closeOnReject_ = close; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* Button() const { return button_; }
  // Pending events are handled first, so a click still waiting in the queue is counted before the
  // test. Presses gathered between two calls collapse into one: after three clicks the first call
  // is true and the next false.
  bool TakePress() {
    QCoreApplication::processEvents();
    if (presses_ == 0) return false;
    presses_ = 0;
    return true;
  }

 protected:
  // Escape and the close box count as the button.
  void reject() override {
    ++presses_;
    // Only QDialog::reject hides the dialog. Without it the window stays open and Escape merely
    // registers as a press for the caller to read.
    if (closeOnReject_) QDialog::reject();
  }

 private:
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* button_ = nullptr;
  int presses_ = 0;
  bool closeOnReject_ = false;
};

// One class serves both interfaces; a wait window is simply one without a bar.
class QtWindow : public ProgressWindow, public WaitWindow {
 public:
  QtWindow(const QString& caption, const QString& text, bool withBar, const QString& button,
           int minimum, int maximum)
      : maximum_(maximum), dialog_(new StatusDialog(caption, text, withBar, button)) {
    if (dialog_->Bar() != nullptr) dialog_->Bar()->setRange(minimum, maximum);
    // Set before show, because a change of modality has no effect on a window already visible.
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->show();
    // Gets the window drawn now, since the caller may go straight into long work without returning
    // to the event loop.
    QCoreApplication::processEvents();
  }
  ~QtWindow() override { delete dialog_.data(); }
  void SetPosition(int position) override {
    position_ = position;
    if (dialog_ && dialog_->Bar() != nullptr) dialog_->Bar()->setValue(position);
    QCoreApplication::processEvents();
  }
  bool StepIt() override {
    // Stays at INT_MAX instead of overflowing. With a maximum of 3, the first two steps return
    // true and the third false.
    SetPosition(position_ < INT_MAX ? position_ + 1 : position_);
    return position_ < maximum_;
  }
  void SetStatus(const WideString& text) override {
    if (dialog_) dialog_->SetText(ToQString(text));
    QCoreApplication::processEvents();
  }
  void SetDescription(const WideString& text) override { SetStatus(text); }
  bool CheckCancel() override { return dialog_ && dialog_->TakePress(); }

 private:
  int maximum_;
  int position_ = 0;
  // Declared before dialog_ so that it notes the active window before the dialog exists. On
  // destruction the dialog is deleted first, and only then is the focus given back.
  ActiveWindowKeeper keeper_;
  // Goes null if the dialog is deleted elsewhere, hence the checks before each use; deleting null
  // in the destructor is harmless.
  QPointer<StatusDialog> dialog_;
};

QString CaptionOr(const WideString& caption, const WideString& title) {
  return ToQString(caption.empty() ? title : caption);
}

}  // namespace

WideString QtUiServices::ApplicationTitle() const {
  return FromQString(QGuiApplication::applicationDisplayName());
}

int QtUiServices::MessageBox(const WideString& text, const WideString& caption,
                             std::uint32_t flags) {
  // Being the first local, it is destroyed last, after the box has gone.
  ActiveWindowKeeper keeper;
  QMessageBox box(ToQtIcon(flags), CaptionOr(caption, ApplicationTitle()), ToQString(text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  const std::vector<int> buttons = MessageBoxButtons(flags);
  for (int id : buttons) box.addButton(ToQtButton(id));
  box.setDefaultButton(ToQtButton(DefaultMessageBoxAnswer(flags)));
  const int result = box.exec();
  // exec reports a Qt button value, so the offered ids are mapped again to find the one that
  // matches.
  for (int id : buttons)
    if (result == ToQtButton(id)) return id;
  // Closed without a button: the system answers Cancel when the box has one,
  // else its only button.
  for (int id : buttons)
    if (id == mb::IDCANCEL) return id;
  // A single-button box yields its own id, such as IDOK. One with several buttons but no Cancel
  // yields IDCANCEL, an answer it did not offer.
  return buttons.size() == 1 ? buttons.front() : mb::IDCANCEL;
}

std::optional<WideString> QtUiServices::AskText(const TextQuestion& question) {
  ActiveWindowKeeper keeper;
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(CaptionOr(question.caption, ApplicationTitle()));
  dialog.setLabelText(ToQString(question.prompt));
  dialog.setTextValue(ToQString(question.initial));
  if (question.maxDigits > 0) {
    // QInputDialog has no accessor for its line edit, so it is looked up as a child. For maxDigits
    // 4 the pattern is [0-9]{0,4}, which also admits an empty entry.
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
      edit->setValidator(new QRegularExpressionValidator(
          QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(question.maxDigits)), edit));
    }
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // An accepted empty entry comes back as an empty string, distinct from the nullopt of a cancel.
  return FromQString(dialog.textValue());
}

std::optional<WideString> QtUiServices::AskFileName(const FileQuestion& question) {
  ActiveWindowKeeper keeper;
  QFileDialog dialog(QApplication::activeWindow(), CaptionOr(question.caption, ApplicationTitle()),
                     ToQString(question.initialPath), ToQString(question.filter));
  dialog.setAcceptMode(question.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // AnyFile lets a save name a file that does not exist yet.
  dialog.setFileMode(question.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!question.defaultSuffix.empty()) dialog.setDefaultSuffix(ToQString(question.defaultSuffix));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FromQString(dialog.selectedFiles().front());
}

bool QtUiServices::ShowWaitModal(const WaitOptions& options) {
  ActiveWindowKeeper keeper;
  StatusDialog dialog(CaptionOr(options.caption, ApplicationTitle()),
                      ToQString(options.description), false, ToQString(options.buttonCaption));
  if (dialog.Button() != nullptr)
    QObject::connect(dialog.Button(), &QPushButton::clicked, &dialog, &QDialog::accept);
  // Without this, Escape or the close box would only be counted and exec would keep running, with
  // no way out for a dialog that has no button.
  dialog.SetCloseOnReject(true);
  dialog.setModal(true);
  return dialog.exec() == QDialog::Accepted;
}

std::unique_ptr<ProgressWindow> QtUiServices::ShowProgress(const ProgressOptions& options) {
  return std::make_unique<QtWindow>(
      CaptionOr(options.caption, ApplicationTitle()), ToQString(options.status), true,
      ToQString(options.buttonCaption), options.minimum, options.maximum);
}

std::unique_ptr<WaitWindow> QtUiServices::ShowWait(const WaitOptions& options) {
  // The zero range is unused, as there is no bar to apply it to.
  return std::make_unique<QtWindow>(CaptionOr(options.caption, ApplicationTitle()),
                                    ToQString(options.description), false,
                                    ToQString(options.buttonCaption), 0, 0);
}

void QtUiServices::StartProgressBar(const WideString& description, int maximum,
                                    std::function<void()> onCancel) {
  // Closing the old window first lets it hand the focus back before the new one notes which window
  // is active. Assigning over bar_ alone would create the new window before destroying the old.
  StopProgressBar();
  bar_ = ShowProgress({u"", description, 0, maximum, u"Отмена"});
  barCancel_ = std::move(onCancel);
  barCancelled_ = false;
}

bool QtUiServices::StepProgressBar() {
  if (!bar_) {
    ProcessMessages();
    return true;
  }
  // The result is ignored because reaching the maximum is not a cancel: with a maximum of 2, the
  // second and later steps still return true unless the button was pressed.
  bar_->StepIt();
  // Once cancelled, the button is no longer polled, so the callback runs at most once per bar.
  if (!barCancelled_ && bar_->CheckCancel()) {
    barCancelled_ = true;
    if (barCancel_) barCancel_();
  }
  return !barCancelled_;
}

void QtUiServices::StopProgressBar() {
  // Destroys the window, which closes it. The cancelled flag may stay set: it is not read without
  // a bar, and StartProgressBar clears it.
  bar_.reset();
  barCancel_ = nullptr;
}

void QtUiServices::ProcessMessages() { QCoreApplication::processEvents(); }

}  // namespace fiscal
