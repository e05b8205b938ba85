/*
 * Checks how driver, parameter and device error codes become an ErrorResult. The table tests walk
 * the code tables row by row, and the text test asks ResultCodeText and ParamCodeText for single
 * codes. The remaining tests mostly hand an exception to ErrorFromException and compare the filled
 * result through Check. Expected texts are UTF-16, so the ANSI results are widened with AnsiToWide
 * before they are compared.
 */
#include "driver/common/driver_errors.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace quillon {
namespace {

using fiscal::WideToAnsi;

struct Expect {
  std::int32_t code;
  std::u16string description;
  std::int32_t badParam;
  std::u16string badParamDescription;
};

// Uses EXPECT, not ASSERT, so a failing case reports all four fields at once. Several tests pass
// the same ErrorResult again and again, which also shows that a conversion leaves nothing of the
// previous one behind.
void Check(const ErrorResult& r, const Expect& e) {
  EXPECT_EQ(r.ResultCode, e.code);
  EXPECT_EQ(fiscal::AnsiToWide(r.ResultDescription), e.description);
  EXPECT_EQ(r.BadParam, e.badParam);
  EXPECT_EQ(fiscal::AnsiToWide(r.BadParamDescription), e.badParamDescription);
}

const std::u16string kNoParam = u"Ошибок в параметрах нет";

TEST(DriverErrors, EveryNamedDeviceCodeHasItsText) {
  std::set<std::int32_t> rows;
  for (const auto& row : DeviceCodeTable()) rows.insert(row.Code);
// QUILLON_DEVICE_CODES applies this macro to each named code. Only the name is used: as a value
// for the lookup, and as text so that a failure tells which code has no row.
#define QUILLON_EXPECT_ROW(Name, Code) EXPECT_TRUE(rows.count(Name)) << #Name;
  QUILLON_DEVICE_CODES(QUILLON_EXPECT_ROW)
#undef QUILLON_EXPECT_ROW
}

TEST(DriverErrors, TablesHaveOneRowPerCodeInTheirRanges) {
  std::set<std::int32_t> seen;
  for (const auto& row : DriverCodeTable()) {
    // 0 to -17 and -199 make 19 possible codes, so 17 unique rows mean two gaps. One is -2, for
    // which TableTexts expects no text.
    EXPECT_TRUE((row.Code <= 0 && row.Code >= -17) || row.Code == -199) << row.Code;
    EXPECT_TRUE(seen.insert(row.Code).second) << row.Code;
  }
  EXPECT_EQ(DriverCodeTable().size(), 17u);
  for (const auto& row : DeviceCodeTable()) {
    EXPECT_TRUE(row.Code <= -3800 && row.Code >= -3933) << row.Code;
    // The set still holds the driver codes, so a code may stand in only one of the two tables.
    EXPECT_TRUE(seen.insert(row.Code).second) << row.Code;
    // A device row needs a text, while a driver row may have an empty one, as -14 does.
    EXPECT_NE(row.Text[0], u'\0');
  }
  EXPECT_EQ(DeviceCodeTable().size(), 111u);
  std::set<std::int32_t> params;
  for (const auto& row : ParamCodeTable()) {
    // Leaves 99 possible codes, -1 to -100 without -18. Taking off the five listed below gives the
    // 94 rows, so these checks together fix the exact set of codes.
    EXPECT_TRUE(row.Code < 0 && row.Code >= -100 && row.Code != -18) << row.Code;
    EXPECT_TRUE(params.insert(row.Code).second) << row.Code;
  }
  EXPECT_EQ(ParamCodeTable().size(), 94u);
  for (int missing : {-35, -84, -85, -87, -91}) EXPECT_EQ(params.count(missing), 0u);
}

TEST(DriverErrors, TableTexts) {
  struct Row {
    std::int32_t code;
    std::u16string text;
  };
  // clang-format off
  const Row results[] = {
      {0, u"Ошибок нет"},
      {-14, u""},
      {-17, u"Нет больше элементов отчёта"},
      {-199, u"Неизвестная ошибка"},
      {-3800, u"В ККМ нет денег для выплаты"},
      {-3872, u"Невозможно закрыть чек данным типом оплаты (в чеке присутствуют операции без контроля наличных)"},
      {-3933, u"Вход в режим заблокирован"},
  };
  // clang-format on
  for (const auto& row : results) {
    AnsiString text;
    ASSERT_TRUE(ResultCodeText(row.code, text)) << row.code;
    EXPECT_EQ(fiscal::AnsiToWide(text), row.text) << row.code;
  }
  // 0 and -18 may not be rows of ParamCodeTable, yet ParamCodeText must still answer for both.
  const Row params[] = {
      {0, kNoParam},
      {-1, u"Ошибка в Value"},
      {-18, u"Ошибка в произведении Price*Quantity"},
      {-41, u"Ошибка в BarCode"},
      {-100, u"Ошибка в Scale"},
  };
  for (const auto& row : params) {
    AnsiString text;
    ASSERT_TRUE(ParamCodeText(row.code, text)) << row.code;
    EXPECT_EQ(fiscal::AnsiToWide(text), row.text) << row.code;
  }
  AnsiString text;
  // -3806, -2 and -84 lie inside the table ranges but have no row; 1 lies outside. Each must give
  // false, not a neighbour's text.
  EXPECT_FALSE(ResultCodeText(-3806, text));
  EXPECT_FALSE(ResultCodeText(-2, text));
  EXPECT_FALSE(ParamCodeText(-84, text));
  EXPECT_FALSE(ParamCodeText(1, text));
}

TEST(DriverErrors, ErrorFromDriverExceptions) {
  struct Case {
    EErrorDrv error;
    Expect expect;
  };
  // clang-format off
  const Case cases[] = {
      {EErrorDrv(0), {0, u"Ошибок нет", 0, kNoParam}},
      {EErrorDrv(-14, 0, WideToAnsi(u"Порт занят текущей программой")),
       {-14, u"Порт занят текущей программой", 0, kNoParam}},
      {EErrorDrv(-6, -24), {-6, u"Недопустимое значение", -24, u"Ошибка в PortNumber"}},
      {EErrorDrv(-6, -18), {-6, u"Недопустимое значение", -18, u"Ошибка в произведении Price*Quantity"}},
      {EErrorDrv(5), {-199, u"Неизвестная ошибка (описание ошибки недоступно: 5)", 0, kNoParam}},
      {EErrorDrv(-3806), {-199, u"Неизвестная ошибка (описание ошибки недоступно: -3806)", 0, kNoParam}},
      // An unknown parameter code outweighs the result code, even success.
      {EErrorDrv(-6, -84), {-199, u"Неизвестная ошибка (описание ошибки недоступно: -84)", 0, kNoParam}},
      {EErrorDrv(0, -84), {-199, u"Неизвестная ошибка (описание ошибки недоступно: -84)", 0, kNoParam}},
      {EErrorDrv(-1, 0, " (COM3)"), {-1, u"Нет связи (COM3)", 0, kNoParam}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.Code());
    ErrorResult r;
    // A leftover text proves that the conversion replaces the description and does not append to
    // it.
    r.ResultDescription = "stale";
    ErrorFromException(c.error, r);
    Check(r, c.expect);
  }
}

TEST(DriverErrors, HardErrorsSearchTheDeviceMap) {
  // Pairs a device's own error number with a result code. 77 stands twice to test the search
  // order, and 200 leads to the general code -199.
  const DeviceErrorRow map[] = {{1, -3825}, {77, -3807}, {77, -3800}, {200, -199}};
  EErrorHard found(map, 77);
  EXPECT_EQ(found.Code(), -3807);  // the first matching row wins
  EXPECT_EQ(found.ParamCode(), 0);
  EXPECT_EQ(found.Text(), "");
  ErrorResult r;
  ErrorFromException(found, r);
  Check(r, {-3807, u"Нет бумаги", 0, kNoParam});

  // The same text is expected whether the map lacks the number, as with only its first row, or is
  // empty.
  const std::u16string unknown77 = u"Неизвестная ошибка (неизвестная ошибка оборудования: 77)";
  ErrorFromException(EErrorHard(std::span<const DeviceErrorRow>(map, 1), 77), r);
  Check(r, {-199, unknown77, 0, kNoParam});
  ErrorFromException(EErrorHard({}, 77), r);
  Check(r, {-199, unknown77, 0, kNoParam});
  // Outside a byte: never matched by truncation (333 & 0xff == 77).
  ErrorFromException(EErrorHard(map, 333), r);
  Check(r, {-199, u"Неизвестная ошибка (неизвестная ошибка оборудования: 333)", 0, kNoParam});
  ErrorFromException(EErrorHard(map, -1), r);
  Check(r, {-199, u"Неизвестная ошибка (неизвестная ошибка оборудования: -1)", 0, kNoParam});
  // A row that maps to -199 is still a match: no device-code text.
  ErrorFromException(EErrorHard(map, 200), r);
  Check(r, {-199, u"Неизвестная ошибка", 0, kNoParam});
}

TEST(DriverErrors, OtherExceptions) {
  ErrorResult r;
  ErrorFromException(EOleError(u"Член не найден"), r);
  Check(r, {-13, u"Драйвер не смог загрузить необходимые модули (Член не найден)", 0, kNoParam});
  ErrorFromException(fiscal::Exception(u"Ошибка X"), r);
  Check(r, {-199, u"Неизвестная ошибка (Ошибка X)", 0, kNoParam});
  ErrorFromException(std::runtime_error("plain"), r);
  Check(r, {-199, u"Неизвестная ошибка (plain)", 0, kNoParam});
  try {
    Abort();
  } catch (...) {
    // This overload takes an exception_ptr, so the thrown type need not be known here.
    ErrorFromException(std::current_exception(), r);
  }
  Check(r, {-199, u"Неизвестная ошибка (Operation aborted)", 0, kNoParam});
  // An int carries no message, so the parentheses stay but are empty.
  ErrorFromException(std::make_exception_ptr(42), r);
  Check(r, {-199, u"Неизвестная ошибка ()", 0, kNoParam});
}

TEST(DriverErrors, DriverExceptionMessageIsItsText) {
  EErrorDrv e(-14, 0, WideToAnsi(u"Порт занят"));
  EXPECT_EQ(e.Message(), u"Порт занят");
}

}  // namespace
}  // namespace quillon
