/*
 * Gives dialogs modal results and keeps other windows disabled while a form lives. A button
 * carries its result as a property; a click hands it to SetModalResult, which ends the event loop
 * if ShowModal runs one and otherwise just records it. CheckCancel relies on that record to poll a
 * form shown without a loop. TQelModalForm leaves the disabling and restoring of windows to
 * TQelDisabledTaskWindows.
 */
#include "driver/common/qt/qel_modal_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>

#include "platform/ui_qt/qt_ui_services.h"

namespace quillon {

namespace {

constexpr char kModalResultProperty[] = "modalResult";

}  // namespace

QString ApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

// ---- TQelForm -------------------------------------------------------------------

TQelForm::TQelForm(int clientWidth, int clientHeight, const QString& caption) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(clientWidth, clientHeight);
  setWindowTitle(caption);
}

TQelForm::~TQelForm() = default;

void TQelForm::SetModalResult(int result) {
  modalResult_ = result;
  // Outside ShowModal the form stays open and the result waits in modalResult_. Inside it, done()
  // makes exec() return.
  if (inModalLoop_ && result != mrNone) done(result);
}

int TQelForm::ShowModal() {
  // Clears a result left from an earlier run or click; without this, a stale value could be
  // returned as the answer of this one.
  modalResult_ = mrNone;
  inModalLoop_ = true;
  exec();
  inModalLoop_ = false;
  return modalResult_;
}

QPushButton* TQelForm::AddButton(const char* name, const QString& caption, int x, int y, int width,
                                 int height, int modalResult) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(x, y, width, height);
  SetButtonModalResult(button, modalResult);
  // Connected here, before AddButton returns the button, because Qt runs slots in the order they
  // were connected: later handlers find the modal result already set. The property is read at
  // click time, so SetButtonModalResult may still change it afterwards.
  connect(button, &QPushButton::clicked, this, [this, button] {
    const int result = button->property(kModalResultProperty).toInt();
    if (result != mrNone) SetModalResult(result);
  });
  return button;
}

void TQelForm::SetButtonModalResult(QPushButton* button, int modalResult) {
  button->setProperty(kModalResultProperty, modalResult);
}

void TQelForm::OnClick(QPushButton* button, TNotifyEvent handler) {
  if (handler)
    connect(button, &QPushButton::clicked, this, [handler = std::move(handler)] { handler(); });
}

void TQelForm::SetDefaultButton(QPushButton* button) { button->setDefault(true); }

void TQelForm::reject() {
  // QDialog calls this on Escape. The base version is not called, so with a hidden, disabled or
  // absent cancel button Escape does nothing.
  if (cancelButton_ && cancelButton_->isVisible() && cancelButton_->isEnabled())
    cancelButton_->click();
}

void TQelForm::closeEvent(QCloseEvent* event) {
  // A form shown without a modal loop stays until its owner frees it; a
  // modal one closes with mrCancel.
  event->ignore();
  if (inModalLoop_) SetModalResult(mrCancel);
}

// ---- TQelDisabledTaskWindows ---------------------------------------------------------

TQelDisabledTaskWindows::TQelDisabledTaskWindows(const QWidget* except)
    : TQelDisabledTaskWindows(except, QApplication::activeWindow()) {}

TQelDisabledTaskWindows::TQelDisabledTaskWindows(const QWidget* except, QWidget* previous)
    : previous_(previous) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Windows already disabled are not recorded, so Restore does not enable them. With nested
    // forms, the inner one restores only what it disabled itself and leaves the outer one's
    // windows locked.
    if (w == except || !w->isVisible() || !w->isEnabled()) continue;
    if (w->windowType() == Qt::Desktop) continue;
    w->setEnabled(false);
    disabled_.emplace_back(w);
  }
}

void TQelDisabledTaskWindows::Restore() {
  // TQelModalForm's destructor calls this and then the member's own destructor calls it again; the
  // flag makes the second call do nothing.
  if (restored_) return;
  restored_ = true;
  for (const QPointer<QWidget>& w : disabled_)
    if (w) w->setEnabled(true);
  disabled_.clear();
  fiscal::ActivateThreadWindow(previous_.data());
}

std::vector<QWidget*> TQelDisabledTaskWindows::DisabledWindows() const {
  std::vector<QWidget*> windows;
  for (const QPointer<QWidget>& w : disabled_)
    if (w) windows.push_back(w.data());
  return windows;
}

// ---- TQelModalForm --------------------------------------------------------------

TQelModalForm::TQelModalForm(int clientWidth, int clientHeight, const QString& caption)
    : TQelForm(clientWidth, clientHeight, caption), taskWindows_(this) {}

TQelModalForm::~TQelModalForm() {
  // Hidden first, so that this form is off the screen when Restore activates the previous window.
  hide();
  taskWindows_.Restore();
}

bool TQelModalForm::CheckCancel() {
  // A click is delivered only while events are served, so the result is read after this call, not
  // before.
  QCoreApplication::processEvents();
  if (ModalResult() != mrCancel) return false;
  SetModalResult(mrNone);
  return true;
}

}  // namespace quillon
