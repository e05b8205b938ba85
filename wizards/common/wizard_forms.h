#pragma once
// The wizards' progress dialog and error dialog.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

#include "driver/common/qt/qel_modal_form.h"

namespace quillon::wizards {

// Shown without a modal loop; while it exists the thread's other windows
// take no input.
class TfrmWizard_Progress : public TQelModalForm {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 372;
  static constexpr int kClientHeight = 73;

  TfrmWizard_Progress(const QString& caption, const QString& text, int min, int max);

  QLabel* Label1() const noexcept { return label1_; }
  QProgressBar* BarProgress() const noexcept { return barProgress_; }
  // The bar one further, up to its maximum.
  void StepIt();

 private:
  QLabel* label1_;
  QProgressBar* barProgress_;
};

// A text and one button, "Закрыть", that closes it.
class TfrmWizard_ShowError : public TQelForm {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 372;
  static constexpr int kClientHeight = 73;

  TfrmWizard_ShowError(const QString& caption, const QString& text);

  QLabel* Label1() const noexcept { return label1_; }
  QPushButton* Button1() const noexcept { return button1_; }

 private:
  QLabel* label1_;
  QPushButton* button1_;
};

// The one progress dialog of the Qt forms: shown (replacing one shown before),
// stepped and closed.
void ShowProgressForm(const QString& caption, const QString& text, int steps);
void StepProgressForm();
void HideProgressForm();
// The progress dialog shown; null when none.
TfrmWizard_Progress* ProgressForm();

// The error dialog, modal.
void ShowErrorForm(const QString& caption, const QString& text);

}  // namespace quillon::wizards
