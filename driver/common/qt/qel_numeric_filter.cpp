/*
 * Holds a line edit to numbers by trying each input event and undoing it if the outcome is bad.
 * The event filter saves the text and selection, passes the event to the edit itself, then has
 * IsTextValid judge the whole text. Judging the result instead of the key covers typing, pasting,
 * dropping and deleting with one set of rules. Changes made by program code are not checked.
 */
#include "driver/common/qt/qel_numeric_filter.h"

#include <QEvent>

namespace quillon {

TQelNumericFilter::TQelNumericFilter(QLineEdit* edit, int intDigits, int fracDigits,
                                     bool allowMinus, QChar decimalSeparator)
    : QObject(edit),
      edit_(edit),
      intDigits_(intDigits),
      fracDigits_(fracDigits),
      allowMinus_(allowMinus),
      separator_(decimalSeparator) {
  edit_->installEventFilter(this);
}

TQelNumericFilter::~TQelNumericFilter() { edit_->removeEventFilter(this); }

bool TQelNumericFilter::IsTextValid(int& length) const {
  const QString text = edit_->text();
  // Set before the first return, so the caller gets the length for invalid text too.
  length = static_cast<int>(text.size());
  if (text.isEmpty()) return false;
  int before = 0;
  int after = 0;
  bool separatorSeen = false;
  QChar firstDigit;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    if (ch == u'-') {
      if (i != 0 || !allowMinus_) return false;
    } else if (ch == separator_) {
      if (separatorSeen) return false;
      separatorSeen = true;
    } else if (ch >= u'0' && ch <= u'9') {
      if (separatorSeen) {
        ++after;
      } else {
        if (before == 0) firstDigit = ch;
        ++before;
      }
    } else {
      return false;
    }
  }
  // Refuses leading zeros: "05" has two integer digits starting with 0, while "0" and "0.5" have
  // just one and pass.
  if (before >= 2 && firstDigit == u'0') return false;
  // With 3 integer and 2 fraction digits allowed, "12.34" passes, but "12.345" counts 3 after the
  // separator and fails.
  if (before > intDigits_ || after > fracDigits_) return false;
  // Needed for text such as "12.", where no fraction digit follows and the count above finds
  // nothing wrong.
  if (separatorSeen && fracDigits_ == 0) return false;
  return IsValueAllowed();
}

bool TQelNumericFilter::eventFilter(QObject* watched, QEvent* event) {
  // While the edit handles an event, further ones can arrive, for instance from the context menu's
  // own loop. They go straight through, and the outer call checks the final text.
  if (watched != edit_ || inside_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:  // its Paste, Delete and Cut act before it returns
    case QEvent::Drop:
      break;
    default:
      return QObject::eventFilter(watched, event);
  }
  const QString savedText = edit_->text();
  const int savedStart = edit_->hasSelectedText() ? static_cast<int>(edit_->selectionStart())
                                                  : edit_->cursorPosition();
  const int savedLength =
      edit_->hasSelectedText() ? static_cast<int>(edit_->selectedText().size()) : 0;
  const int savedCursor = edit_->cursorPosition();

  inside_ = true;
  // Calling event() directly makes the edit act now, so its new text can be compared below. The
  // filter then returns true, or the edit would handle the same event twice.
  edit_->event(event);
  inside_ = false;

  if (edit_->text() == savedText) return true;
  int length = 0;
  if (!IsTextValid(length)) {
    const bool emptied = edit_->text().isEmpty();
    edit_->setText(savedText);
    // setText leaves the cursor at the end, so the selection has to be rebuilt. If "23" in "1234"
    // was selected backwards, start and cursor are both 1 and the length is 2: setSelection(3, -2)
    // puts the cursor back at 1.
    if (emptied) {
      edit_->selectAll();
    } else if (savedLength > 0) {
      // Keep the cursor at the end the user had it.
      if (savedCursor == savedStart)
        edit_->setSelection(savedStart + savedLength, -savedLength);
      else
        edit_->setSelection(savedStart, savedLength);
    } else {
      edit_->setCursorPosition(savedCursor);
    }
  }
  return true;
}

}  // namespace quillon
