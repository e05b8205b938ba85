#pragma once
// How the document dialogs read and show numbers: the decimal comma of the
// Russian regional settings the program runs under, exact decimal reading
// (never through floating point) and the receipt list's texts.

#include <cstdint>
#include <optional>

#include "component/vorkdocs/vork_document.h"
#include "platform/text/text.h"
#include "platform/types/currency.h"

namespace kalvimo {

inline constexpr char16_t kDecimalSeparator = u',';

// A decimal number ("12", "-0,5", "3,14159"; blanks around it ignored; a
// point is taken for the separator too) scaled by 10^digits and rounded half
// to even. Nothing for any other text or a value beyond 64 bits.
std::optional<std::int64_t> ReadScaledDecimal(const fiscal::WideString& text, int digits);
// The number of characters after the first decimal separator of the text
// (blanks around it ignored); 0 without one.
int DecimalPlaces(const fiscal::WideString& text);
// A currency value as typed: at most four decimals kept, rounded half to even.
std::optional<fiscal::Currency> ReadCurrencyText(const fiscal::WideString& text);

// A quantity as the receipt list shows it, without the unit: empty for no
// quantity (-1), "2" without decimals, "1,500" with three.
fiscal::WideString QuantityText(int quantity, int digits);
// A percentage in hundredths: empty for 0, else "+12,50%" or "-3,05%".
fiscal::WideString PercentText(std::int32_t hundredths);
// A sum in the regional money form: grouped thousands, two decimals and the
// currency sign ("1 234,50 р."; the group separator is a no-break space).
fiscal::WideString MoneyText(fiscal::Currency value);

}  // namespace kalvimo
