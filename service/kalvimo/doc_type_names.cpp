/*
 * Looks up a type's name by its code in a fixed table whose last row serves all unknown codes, and
 * can capitalise its first letter.
 */
#include "service/kalvimo/doc_type_names.h"

#include <array>

namespace kalvimo {

namespace {

// clang-format off
// Code 1..12, then the name of every other code.
constexpr std::array<std::u16string_view, 13> kDocTypeNames = {
    u"продажа",  // 1
    u"возврат продажи",  // 2
    u"возврат продажи (б/нал.)",  // 3
    u"аннулирование продажи",  // 4
    u"внесение суммы",  // 5
    u"выплата суммы",  // 6
    u"покупка",  // 7
    u"возврат покупки",  // 8
    u"аннулирование покупки",  // 9
    u"открытие смены",  // 10
    u"X-отчет",  // 11
    u"Z-отчет",  // 12
    u"не известна",  // any other
};
// clang-format on

char16_t UpperCase(char16_t c) noexcept {
  // Latin and basic Cyrillic small letters lie 0x20 above their capitals.
  if ((c >= u'a' && c <= u'z') || (c >= u'а' && c <= u'я')) return static_cast<char16_t>(c - 0x20);
  // This Cyrillic block lies 0x50 above its capitals: ё (0x451) becomes Ё (0x401).
  if (c >= u'ѐ' && c <= u'џ') return static_cast<char16_t>(c - 0x50);
  return c;
}

}  // namespace

fiscal::WideString GetDocTypeName(int code, bool capitalised) {
  // Code 1 gives row 0 and code 12 row 11; 0, 13 and negatives give row 12.
  const std::size_t row = code >= 1 && code <= 12 ? static_cast<std::size_t>(code - 1) : 12;
  fiscal::WideString name(kDocTypeNames[row]);
  if (capitalised && !name.empty()) name[0] = UpperCase(name[0]);
  return name;
}

}  // namespace kalvimo
