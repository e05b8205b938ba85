#pragma once
// A numeric edit filter that also keeps the value within a range.

#include "driver/common/qt/qel_numeric_filter.h"

namespace quillon::wizards {

class TQelDoubleFilter : public TQelNumericFilter {
 public:
  TQelDoubleFilter(QLineEdit* edit, int intDigits, int fracDigits, bool allowMinus, double min,
                   double max, QChar decimalSeparator = QLocale().decimalPoint().at(0));

  double Min() const noexcept { return min_; }
  double Max() const noexcept { return max_; }

 protected:
  // The text converts to a number and min <= number <= max.
  bool IsValueAllowed() const override;

 private:
  double min_;
  double max_;
};

}  // namespace quillon::wizards
