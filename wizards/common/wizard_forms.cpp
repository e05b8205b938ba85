/*
 * Builds two small fixed-size dialogs and manages the single progress dialog of the process. A
 * caller shows the progress dialog, steps it while working and then hides it; these calls share
 * one owning pointer, so no handle is passed around. The error dialog instead lives on the stack
 * for the length of one modal call.
 */
#include "wizards/common/wizard_forms.h"

#include <QCoreApplication>

namespace quillon::wizards {
namespace {

// clang-format off
const char kCloseCaption[] = "Закрыть";
// clang-format on

std::unique_ptr<TfrmWizard_Progress>& TheProgressForm() {
  // Created empty on first use. The pointer owns the dialog, so resetting it closes and destroys
  // the form, and a pointer got earlier from ProgressForm then dangles.
  static std::unique_ptr<TfrmWizard_Progress> form;
  return form;
}

// The dialogs' text at (8, 16), as wide as there is room for.
QLabel* NewTextLabel(QWidget* parent, const QString& text, int width, int height) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("Label1"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(8, 16, width, height);
  return label;
}

}  // namespace

TfrmWizard_Progress::TfrmWizard_Progress(const QString& caption, const QString& text, int min,
                                         int max)
    : TQelModalForm(kClientWidth, kClientHeight, caption),
      label1_(NewTextLabel(this, text, 108, 17)),
      barProgress_(new QProgressBar(this)) {
  setObjectName(QStringLiteral("frmWizard_Progress"));
  barProgress_->setObjectName(QStringLiteral("barProgress"));
  // The label ends at 8 + 108 = 116 and the bar runs from 120 to 365, inside the client width of
  // 372.
  barProgress_->setGeometry(120, 15, 245, 17);
  barProgress_->setRange(min, max);
  barProgress_->setValue(min);
  barProgress_->setTextVisible(false);
}

void TfrmWizard_Progress::StepIt() {
  // With a range of 0 to 3 the fourth call changes nothing, so surplus steps do no harm.
  if (barProgress_->value() < barProgress_->maximum())
    barProgress_->setValue(barProgress_->value() + 1);
}

TfrmWizard_ShowError::TfrmWizard_ShowError(const QString& caption, const QString& text)
    : TQelForm(kClientWidth, kClientHeight, caption),
      label1_(NewTextLabel(this, text, 356, 26)),
      button1_(AddButton("Button1", QString::fromUtf8(kCloseCaption), 292, 44, 75, 25, mrCancel)) {
  setObjectName(QStringLiteral("frmWizard_ShowError"));
  SetDefaultButton(button1_);
  SetCancelButton(button1_);
}

void ShowProgressForm(const QString& caption, const QString& text, int steps) {
  // The dialog shown before goes first, so the new one does not count it
  // among the windows it disables.
  TheProgressForm().reset();
  TheProgressForm() = std::make_unique<TfrmWizard_Progress>(caption, text, 0, steps);
  TheProgressForm()->show();
  // Lets the dialog paint at once, since the caller may go on working without returning to the
  // event loop.
  QCoreApplication::processEvents();
}

void StepProgressForm() {
  // Without a shown dialog a step does nothing, so callers need not check first.
  if (TheProgressForm()) TheProgressForm()->StepIt();
}

void HideProgressForm() { TheProgressForm().reset(); }

TfrmWizard_Progress* ProgressForm() { return TheProgressForm().get(); }

void ShowErrorForm(const QString& caption, const QString& text) {
  TfrmWizard_ShowError form(caption, text);
  form.ShowModal();
}

}  // namespace quillon::wizards
