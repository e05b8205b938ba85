/*
 * Runs a table of document type codes through GetDocTypeName, taking the plain and the capitalised
 * name of each, with codes on both sides of the range 1 to 12 expected to give the unknown-type
 * text.
 */
#include "service/kalvimo/doc_type_names.h"

#include <gtest/gtest.h>

namespace kalvimo {
namespace {

// Codes 0 and 13 are the nearest neighbours of the valid range; -1 and 255 lie further out.
TEST(GetDocTypeName, EveryCodeAndOutsideTheRange) {
  struct Case {
    int code;
    std::u16string_view plain, capitalised;
  };
  // clang-format off
  const Case cases[] = {
      {1, u"продажа", u"Продажа"},
      {2, u"возврат продажи", u"Возврат продажи"},
      {3, u"возврат продажи (б/нал.)", u"Возврат продажи (б/нал.)"},
      {4, u"аннулирование продажи", u"Аннулирование продажи"},
      {5, u"внесение суммы", u"Внесение суммы"},
      {6, u"выплата суммы", u"Выплата суммы"},
      {7, u"покупка", u"Покупка"},
      {8, u"возврат покупки", u"Возврат покупки"},
      {9, u"аннулирование покупки", u"Аннулирование покупки"},
      {10, u"открытие смены", u"Открытие смены"},
      {11, u"X-отчет", u"X-отчет"},
      {12, u"Z-отчет", u"Z-отчет"},
      {0, u"не известна", u"Не известна"},
      {13, u"не известна", u"Не известна"},
      {-1, u"не известна", u"Не известна"},
      {255, u"не известна", u"Не известна"},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(GetDocTypeName(c.code), c.plain) << c.code;
    // The call without a flag and the call with false must agree, which pins the default argument.
    EXPECT_EQ(GetDocTypeName(c.code, false), c.plain) << c.code;
    EXPECT_EQ(GetDocTypeName(c.code, true), c.capitalised) << c.code;
  }
}

}  // namespace
}  // namespace kalvimo
