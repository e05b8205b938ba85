#pragma once
// The settings page's password prompt: up to 8 digits, typed masked.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "driver/common/qt/qel_modal_form.h"
#include "platform/text/text.h"

namespace quillon {

class TfrmInputPassword : public TQelForm {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 372;
  static constexpr int kClientHeight = 73;

  TfrmInputPassword();

  QLabel* Label1() const { return label1_; }
  QLineEdit* edtPassword() const { return password_; }
  QPushButton* btnCancel() const { return cancel_; }
  QPushButton* btnApply() const { return apply_; }

 private:
  // Keeps the edit to 8 digits, typed or pasted.
  void FormCreate();

  QLabel* label1_;
  QLineEdit* password_;
  QPushButton* cancel_;
  QPushButton* apply_;
};

// Asks modally for a password: `caption` on the form, `prompt` beside the
// edit. "Далее >>" (or Enter) puts the edit's text into `password` and
// answers true; "Отмена" (or Escape) leaves it and answers false.
bool InputPassword(const fiscal::WideString& prompt, const fiscal::WideString& caption,
                   fiscal::WideString& password);

}  // namespace quillon
