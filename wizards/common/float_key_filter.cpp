/*
 * Keeps a line edit's text within digit and value limits by two routes. Key presses go through
 * eventFilter to CheckFloatKey, and a character it has nulled is swallowed. Edits without such a
 * key arrive by signal and are checked whole, falling back to accepted_, the last text that
 * fitted.
 */
#include "wizards/common/float_key_filter.h"

#include <QKeyEvent>

#include "wizards/common/wizard_controls.h"

namespace quillon::wizards {

TFloatKeyFilter::TFloatKeyFilter(QLineEdit* edit, int intDigits, int fracDigits, double min,
                                 std::function<double()> max, bool swallowDelete)
    : QObject(edit),
      edit_(edit),
      intDigits_(intDigits),
      fracDigits_(fracDigits),
      min_(min),
      max_(std::move(max)),
      swallowDelete_(swallowDelete),
      accepted_(edit->text()) {
  edit->installEventFilter(this);
  // Pastes, drops and undo reach the text without a key this filter sees.
  connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (IsTextAllowed(text)) {
      accepted_ = text;
    } else {
      edit_->setText(accepted_);
    }
  });
  // Also fires when the program sets the text, which textEdited does not, so a later undo returns
  // to that text and not an older one.
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (IsTextAllowed(text)) accepted_ = text;
  });
}

bool TFloatKeyFilter::IsTextAllowed(const QString& text) const {
  return FloatTextFits(text, intDigits_, fracDigits_, min_, max_());
}

bool TFloatKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() == Qt::Key_Delete) return swallowDelete_;
  QChar typed;
  if (key->key() == Qt::Key_Backspace) {
    typed = QChar(8);
  } else if (key->text().size() == 1 && key->text()[0].isPrint() &&
             (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
    typed = key->text()[0];
  } else {
    // Shortcuts and cursor keys go on to the edit unchecked.
    return false;
  }
  CheckFloatKey(edit_, typed, intDigits_, fracDigits_, min_, max_());
  return typed.isNull();
}

}  // namespace quillon::wizards
