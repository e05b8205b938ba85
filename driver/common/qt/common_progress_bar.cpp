/*
 * Drives a single progress window from code that keeps the GUI thread busy. The start, step and
 * stop functions share the form through g_progressForm, and the first two serve pending events
 * themselves so that the window paints and its button responds. Handlers can therefore run inside
 * those calls and even stop the bar, which is why the form is tracked by guarded pointers.
 */
#include "driver/common/qt/common_progress_bar.h"

#include <QApplication>
#include <QPointer>

#include "platform/ui_qt/qt_ui_services.h"

namespace quillon {

namespace {

// Becomes null by itself when the form is destroyed, so ProgressForm does not return a dangling
// pointer.
QPointer<TfrmProgress> g_progressForm;

}  // namespace

TfrmProgress::TfrmProgress()
    : TQelForm(kClientWidth, kClientHeight, QStringLiteral("Прогресс операции")),
      gauge_(new QProgressBar(this)),
      description_(new QLabel(this)),
      break_(AddButton("btnBreak", QStringLiteral("Отмена"), 83, 54, 75, 25, mrCancel)) {
  description_->setObjectName(QStringLiteral("Description"));
  description_->setGeometry(8, 8, 225, 16);
  description_->setTextFormat(Qt::PlainText);
  gauge_->setObjectName(QStringLiteral("Gauge"));
  gauge_->setGeometry(8, 28, 225, 17);
  gauge_->setTextVisible(false);
  QPalette palette = gauge_->palette();
  palette.setColor(QPalette::Highlight, Qt::blue);
  gauge_->setPalette(palette);
  SetDefaultButton(break_);
}

TfrmProgress::~TfrmProgress() = default;

QWidget* TfrmProgress::PreviousWindow() const {
  return taskWindows_ ? taskWindows_->PreviousWindow() : nullptr;
}

std::vector<QWidget*> TfrmProgress::DisabledWindows() const {
  return taskWindows_ ? taskWindows_->DisabledWindows() : std::vector<QWidget*>();
}

TfrmProgress* ProgressForm() { return g_progressForm.data(); }

void StartProgressBar(const QFont* font, const fiscal::WideString& description, int maximum,
                      TNotifyEvent onCancel) {
  // A form left running would keep the host's windows disabled for good. Its
  // own remembered window is the one to give the focus back to (the host's
  // activation may not have been served yet).
  QPointer<QWidget> previous = QApplication::activeWindow();
  if (TfrmProgress* running = ProgressForm()) {
    // Has to be read before StopProgressBar deletes the form that remembers it.
    previous = running->PreviousWindow();
    StopProgressBar();
  }
  auto* form = new TfrmProgress;
  g_progressForm = form;
  if (font != nullptr) form->setFont(*font);
  // A maximum of 0 makes Qt show a busy indicator, and steps then leave the value alone.
  form->gauge_->setRange(0, maximum);
  form->gauge_->setValue(0);
  form->description_->setText(fiscal::ToQString(description));
  form->OnClick(form->break_, std::move(onCancel));
  form->taskWindows_.emplace(form, previous.data());
  form->show();
  QCoreApplication::processEvents();
}

bool StepProgressBar() {
  TfrmProgress* form = ProgressForm();
  if (form == nullptr) {
    QCoreApplication::processEvents();
    return true;
  }
  QProgressBar* gauge = form->Gauge();
  // Steps beyond the maximum leave the gauge full and just serve events.
  if (gauge->value() < gauge->maximum()) gauge->setValue(gauge->value() + 1);
  // The guard is taken before events are served, since a cancel handler may call StopProgressBar
  // and delete the form; the raw pointer would then dangle.
  const QPointer<TfrmProgress> stepped = form;
  QCoreApplication::processEvents();
  // A bar stopped meanwhile (by its cancel handler) counts as cancelled.
  return stepped && stepped->ModalResult() != mrCancel;
}

void StopProgressBar() {
  TfrmProgress* form = ProgressForm();
  if (form == nullptr) return;
  // Cleared before the teardown, so a call arriving during hide or Restore finds no form and
  // cannot delete it twice.
  g_progressForm = nullptr;
  form->hide();
  // Needs the form's taskWindows_, so it must come before the delete.
  if (form->taskWindows_) form->taskWindows_->Restore();
  delete form;
}

}  // namespace quillon
