#pragma once
// Keeps the text of a QLineEdit numeric: every key press, key release, input
// method event, paste from the context menu and drop is let through to the
// edit, and when the text that results is not valid the text before it is
// put back (with its selection; a text that became empty comes back wholly
// selected, so the next digit typed replaces it).
//
// The filter is a child of the edit and is freed with it; deleting it earlier
// detaches it.

#include <QChar>
#include <QLineEdit>
#include <QLocale>
#include <QObject>

namespace quillon {

class TQelNumericFilter : public QObject {
 public:
  // `decimalSeparator`: the one separator allowed; the locale's by default.
  TQelNumericFilter(QLineEdit* edit, int intDigits, int fracDigits, bool allowMinus,
                    QChar decimalSeparator = QLocale().decimalPoint().at(0));
  ~TQelNumericFilter() override;

  QLineEdit* Edit() const noexcept { return edit_; }
  int IntDigits() const noexcept { return intDigits_; }
  int FracDigits() const noexcept { return fracDigits_; }
  bool AllowMinus() const noexcept { return allowMinus_; }
  QChar DecimalSeparator() const noexcept { return separator_; }

  // The checks of the whole text; `length` receives its length.
  bool IsTextValid(int& length) const;

 protected:
  // The last test after the character tests; descendants narrow the value.
  virtual bool IsValueAllowed() const { return true; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* edit_;
  int intDigits_;
  int fracDigits_;
  bool allowMinus_;
  QChar separator_;
  bool inside_ = false;
};

}  // namespace quillon
