#pragma once
// A date picker with a check box of its own: checked, it holds a date;
// unchecked, no date (and keeps the date it shows).

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QWidget>

namespace quillon::wizards {

class TCheckedDatePicker : public QWidget {
  Q_OBJECT

 public:
  explicit TCheckedDatePicker(QWidget* parent = nullptr);

  bool Checked() const { return check_->isChecked(); }
  QDate Date() const { return edit_->date(); }
  // Set without the change signal.
  void SetCheckedSilent(bool checked);
  void SetDateSilent(const QDate& date);

  // The register's form of a date, dd.MM.yyyy.
  static QString DateFormat();
  // The date in the register's form, or the empty text when unchecked. A
  // text read that was no date goes back as it was until the user changes
  // the picker.
  QString Text() const;
  // Empty: unchecked, the date kept. A date in the register's form: shown,
  // checked. Anything else: unchecked, the text kept for Text().
  void SetTextSilent(const QString& text);

  QCheckBox* CheckBox() const { return check_; }
  QDateEdit* Editor() const { return edit_; }

 signals:
  void changed();

 private:
  QCheckBox* check_;
  QDateEdit* edit_;
  QString unread_;  // a text read that was no date, until the user changes the picker
};

}  // namespace quillon::wizards
