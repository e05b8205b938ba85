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

  // The date as the short date format writes it, or the empty text when
  // unchecked.
  QString Text() const;
  // Empty: unchecked, the date kept. Else the date in the short date format,
  // checked; any other text raises with the text named and changes nothing.
  void SetTextSilent(const QString& text);

  QCheckBox* CheckBox() const { return check_; }
  QDateEdit* Editor() const { return edit_; }

 signals:
  void changed();

 private:
  QCheckBox* check_;
  QDateEdit* edit_;
};

}  // namespace quillon::wizards
