#include "wizards/common/qel_double_filter.h"

#include <cmath>

#include "wizards/common/wizard_strings.h"

namespace quillon::wizards {

TQelDoubleFilter::TQelDoubleFilter(QLineEdit* edit, int intDigits, int fracDigits, bool allowMinus,
                                   double min, double max, QChar decimalSeparator)
    : TQelNumericFilter(edit, intDigits, fracDigits, allowMinus, decimalSeparator),
      min_(min),
      max_(max) {}

bool TQelDoubleFilter::IsValueAllowed() const {
  // The character checks passed: only digits, one leading minus and the one
  // separator remain.
  QString text = Edit()->text();
  text.replace(DecimalSeparator(), u'.');
  double value = 0;
  return ParseFloatAnySeparator(text, value) && std::isfinite(value) && value >= min_ &&
         value <= max_;
}

}  // namespace quillon::wizards
