/*
 * Builds a small modal prompt in code and wraps it in one call that fills in the texts, runs the
 * form and copies the entry out only on acceptance.
 */
#include "driver/common/qt/quillon_input_password.h"

#include "driver/common/qt/qel_numeric_filter.h"
#include "platform/ui_qt/qt_ui_services.h"

namespace quillon {

TfrmInputPassword::TfrmInputPassword()
    : TQelForm(kClientWidth, kClientHeight, QStringLiteral("frmInputPassword")),
      label1_(new QLabel(this)),
      password_(new QLineEdit(this)),
      cancel_(AddButton("btnCancel", QStringLiteral("Отмена"), 208, 42, 75, 25, mrCancel)),
      apply_(AddButton("btnApply", QStringLiteral("Далее >>"), 289, 42, 75, 25, mrOk)) {
  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setGeometry(8, 8, 185, 29);
  label1_->setWordWrap(true);
  // Plain text keeps a caller's prompt containing markup characters from being rendered as rich
  // text.
  label1_->setTextFormat(Qt::PlainText);
  label1_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  password_->setObjectName(QStringLiteral("edtPassword"));
  // The right edge, 188 + 176 = 364, lines up with that of the apply button, 289 + 75.
  password_->setGeometry(188, 12, 176, 21);
  // A password is never shown on the screen.
  password_->setEchoMode(QLineEdit::Password);
  SetCancelButton(cancel_);
  SetDefaultButton(apply_);
  FormCreate();
}

void TfrmInputPassword::FormCreate() { new TQelNumericFilter(password_, 8, 0, false); }

bool InputPassword(const fiscal::WideString& prompt, const fiscal::WideString& caption,
                   fiscal::WideString& password) {
  TfrmInputPassword form;
  form.setWindowTitle(fiscal::ToQString(caption));
  form.Label1()->setText(fiscal::ToQString(prompt));
  if (form.ShowModal() != mrOk) return false;
  // Copied out while the form, a local object, still exists; emptiness is not checked here.
  password = fiscal::FromQString(form.edtPassword()->text());
  return true;
}

}  // namespace quillon
