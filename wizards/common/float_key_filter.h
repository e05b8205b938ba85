#pragma once
// An edit that takes only numbers within limits: every typed key is decided
// by CheckFloatKey on the text it would make, and a paste or drop that leaves
// a text out of bounds is undone.

#include <QLineEdit>
#include <QObject>
#include <functional>

namespace quillon::wizards {

class TFloatKeyFilter : public QObject {
 public:
  // `max` is asked at every change (a limit the driver may move). With
  // `swallowDelete` the Delete key does nothing.
  TFloatKeyFilter(QLineEdit* edit, int intDigits, int fracDigits, double min,
                  std::function<double()> max, bool swallowDelete);

  // The whole text within the limits.
  bool IsTextAllowed(const QString& text) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* edit_;
  int intDigits_;
  int fracDigits_;
  double min_;
  std::function<double()> max_;
  bool swallowDelete_;
  QString accepted_;
};

}  // namespace quillon::wizards
