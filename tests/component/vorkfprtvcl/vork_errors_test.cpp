// The component's exceptions: codes, exact messages, the text tables and the
// class tree.

#include "component/vorkfprtvcl/vork_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <type_traits>

namespace vorkfprt {
namespace {

using namespace std::string_literals;

// Raises the component's exceptions and compares their two numbers and their text, then checks the
// text tables that supply the details, and last which group types catch which classes. The
// parameterised test runs once per row of kClassCases, calling the row's lambda inside a try block
// and reading the result through EVorkError. Expected strings are built with kSep, which must stay
// defined above kClassCases, because namespace-scope objects of one source file are initialised in
// order of definition.
const WideString kSep = u":\r\n";

// Title followed by the separator and a detail, as the messages read.
WideString Msg(std::u16string_view title, std::u16string_view detail) {
  // A title without a detail is written as a bare literal in the cases, since Msg with an empty
  // detail would leave a separator at the end.
  return WideString(title) + kSep + WideString(detail);
}

std::string Printable(const WideString& text) { return fiscal::WideToUtf8(text); }

// One row holds a way to raise an exception and what is expected of it. A detail is optional:
// EVorkEcrError(2) yields title, separator, text and " (2)", whereas 32, which has no text, yields
// the title and " (32)" with no separator between them.
struct ClassCase {
  const char* name;
  // The throw sits in a lambda so that it happens inside the test's try block and not while the
  // table is being built.
  std::function<void()> raise;
  int code;
  // The meaning depends on the class, for example a property number or the register's own error
  // number. Zero need not mean that there is no detail: NoPropertySerialNumber expects 0 together
  // with a text, because 0 is the number of that property.
  int codeEx;
  WideString message;
};

// gtest finds this overload by argument-dependent lookup. Without it a failing parameter would be
// shown as a dump of the struct's raw bytes.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class ExceptionClassTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ExceptionClassTest, CodeCodeExAndMessage) {
  const ClassCase& c = GetParam();
  try {
    c.raise();
    FAIL() << "nothing raised";
  } catch (const EVorkError& e) {
    // Both numbers are read through a reference to the base, so they must survive a throw as the
    // derived type. An exception outside the EVorkError tree is not handled here and gtest reports
    // it as a failure.
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.CodeEx(), c.codeEx);
    EXPECT_EQ(e.Message(), c.message) << Printable(e.Message()) << "\n vs \n"
                                      << Printable(c.message);
    EXPECT_EQ(std::string(e.what()), Printable(c.message));
  }
}

// The wording of strerror differs between C libraries, so the expected text is taken from the
// function itself instead of a literal. The call runs while kClassCases is being initialised,
// before any test starts.
WideString SystemText(int errorNumber) { return fiscal::Utf8ToWide(std::strerror(errorNumber)); }

// clang-format off
const ClassCase kClassCases[] = {
    {"RequestAborted", [] { throw EVorkRequestAborted(); }, -1, 0, u"Выполнение запроса было прервано"},
    {"ConnOpened", [] { throw EVorkConnOpened(); }, 1, 0, u"Соединение с ККМ не закрыто"},
    {"ConnClosed", [] { throw EVorkConnClosed(); }, 2, 0, u"Соединение с ККМ не открыто"},
    {"NoResponse", [] { throw EVorkNoResponse(); }, 3, 0, u"ККМ не отвечает"},
    {"UnknownDevice", [] { throw EVorkUnknownDevice(); }, 4, 0, u"ККМ не опознана"},
    {"NoConversionNone", [] { throw EVorkNoConversion(0); }, 5, 0, u"Невозможно произвести перекодировку строки"},
    {"NoConversionExtraOnly", [] { throw EVorkNoConversion(0, u"cp866"); }, 5, 0,
     u"Невозможно произвести перекодировку строки" u" cp866"s},
    {"NoConversionSystemError", [] { throw EVorkNoConversion(EILSEQ, u"cp866"); }, 5, EILSEQ,
     u"Невозможно произвести перекодировку строки" + kSep + SystemText(EILSEQ) + u" (" +
         fiscal::AsciiToWide(std::to_string(EILSEQ)) + u") cp866"},
    {"Unsupported", [] { throw EVorkUnsupported(unsupported::kStandardReceipt); }, 6, 0,
     Msg(u"Операция не поддерживается используемой ККМ", u"проведение стандартного чека")},
    {"UnsupportedDetailWithoutSeparator",
     [] { throw EVorkUnsupported(u"работа с ЭКЛЗ"); }, 6, 0,
     Msg(u"Операция не поддерживается используемой ККМ", u"работа с ЭКЛЗ")},
    {"UnsupportedNoDetail", [] { throw EVorkUnsupported(u""); }, 6, 0, u"Операция не поддерживается используемой ККМ"},
    {"DocOverflow", [] { throw EVorkDocOverflow(); }, 7, 0, u"Слишком большое число позиций чека или реквизитов документа"},
    {"NoDocument", [] { throw EVorkNoDocument(); }, 8, 0, u"Нет открытого фискального документа"},
    {"DocOpened", [] { throw EVorkDocOpened(); }, 9, 0, u"Фискальный документ уже открыт"},
    {"Forbidden", [] { throw EVorkForbidden(forbidden::kDocProperty); }, 10, 0,
     Msg(u"Операция не допустима в контексте открытого типа документа, вида финансовой операции или типа оплаты", u"добавление реквизитов фискального документа")},
    {"ForbiddenVersion", [] { throw EVorkForbiddenVersion(forbidden_version::kReceiptNumber); },
     11, 0, Msg(u"Операция не поддерживается используемой ККМ в контексте открытого типа документа, вида финансовой операции или типа оплаты", u"указание номера чека")},
    {"ForbiddenVersionPay", [] { throw EVorkForbiddenVersion(forbidden_version::kPay); }, 11, 0,
     Msg(u"Операция не поддерживается используемой ККМ в контексте открытого типа документа, вида финансовой операции или типа оплаты", u"оплата чека")},
    {"DuplicationHeaderLine", [] { throw EVorkDuplication(mpcHeaderLine3); }, 12, 3,
     Msg(u"Дублирование реквизита в открытом документе не допустимо", u"строка клише")},
    {"DuplicationTaxSum", [] { throw EVorkDuplication(mpcTaxSum2); }, 12, 17,
     Msg(u"Дублирование реквизита в открытом документе не допустимо", u"сумма налога")},
    {"DuplicationRegNumber", [] { throw EVorkDuplication(mpcRegNumber); }, 12, 24,
     Msg(u"Дублирование реквизита в открытом документе не допустимо", u"регистрационный номер ККМ")},
    {"DuplicationExplicitDetail", [] { throw EVorkDuplication(mpcAccount, u":\r\nX"); }, 12, 9,
     Msg(u"Дублирование реквизита в открытом документе не допустимо", u"X")},
    {"NoPropertySerialNumber", [] { throw EVorkNoProperty(mpcSerialNumber); }, 13, 0,
     Msg(u"В документе отсутствует обязательный реквизит", u"серийный номер ККМ")},
    {"NoPropertyChange", [] { throw EVorkNoProperty(mpcChange); }, 13, 14,
     Msg(u"В документе отсутствует обязательный реквизит", u"сумма сдачи")},
    {"NoPropertyWithoutText", [] { throw EVorkNoProperty(mpcCustom); }, 13, 99,
     u"В документе отсутствует обязательный реквизит"},
    {"InvalidArg", [] { throw EVorkInvalidArg(arg::kTimeout); }, 14, 4,
     Msg(u"Неверное значение аргумента", u"неверное значение таймаута")},
    {"InvalidArgExplicitDetail", [] { throw EVorkInvalidArg(33, u"дата задана неверно"); }, 14, 33,
     Msg(u"Неверное значение аргумента", u"дата задана неверно")},
    // A value whose digits do not fit its field is raised with code 0.
    {"InvalidArgNone", [] { throw EVorkInvalidArg(arg::kNone); }, 14, 0, u"Неверное значение аргумента"},
    {"InvalidArgUnused7", [] { throw EVorkInvalidArg(7); }, 14, 7, u"Неверное значение аргумента"},
    {"InvalidArgUnused25", [] { throw EVorkInvalidArg(25); }, 14, 25, u"Неверное значение аргумента"},
    {"InvalidArgUnused47", [] { throw EVorkInvalidArg(47); }, 14, 47, u"Неверное значение аргумента"},
    {"InvalidArgNegative", [] { throw EVorkInvalidArg(-1); }, 14, -1, u"Неверное значение аргумента"},
    {"InvalidArgBeyond", [] { throw EVorkInvalidArg(61); }, 14, 61, u"Неверное значение аргумента"},
    {"BadResponse", [] { throw EVorkBadResponse(defect::kBadChecksum); }, 15, 7,
     Msg(u"Неверный ответ ККМ", u"неверная контрольная сумма пакета")},
    {"BadResponseUnknownDefect", [] { throw EVorkBadResponse(0); }, 15, 0, u"Неверный ответ ККМ"},
    {"EcrError", [] { throw EVorkEcrError(2); }, 18, 2,
     Msg(u"Ошибка ККМ", u"не закрыта смена") + u" (2)"},
    {"EcrErrorNotInTable", [] { throw EVorkEcrError(32); }, 18, 32, u"Ошибка ККМ" u" (32)"s},
    {"EcrErrorExtra", [] { throw EVorkEcrError(160, u"K"); }, 18, 160,
     Msg(u"Ошибка ККМ", u"ЭКЛ переполнена, необходимо выполнить ее распечатку") + u" (160) K"},
    {"EcrErrorNegative", [] { throw EVorkEcrError(-3); }, 18, -3, u"Ошибка ККМ" u" (-3)"s},
    {"OperationCancelled", [] { throw EVorkOperationCancelled(); }, 20, 0,
     u"Операция была отменена"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(AllClasses, ExceptionClassTest, ::testing::ValuesIn(kClassCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(EcrErrorTexts, SpotChecks) {
  const std::pair<int, std::u16string_view> cases[] = {
      {2, u"не закрыта смена"},
      {10, u"операция прервана пользователем"},
      {30, u"неверная  контрольная сумма (BCC)"},
      {160, u"ЭКЛ переполнена, необходимо выполнить ее распечатку"}};
  for (const auto& [code, text] : cases) {
    // The ASSERT ends the test on a missing code, because dereferencing an empty optional in the
    // next line would be undefined behaviour.
    ASSERT_TRUE(EcrErrorText(code).has_value()) << code;
    EXPECT_EQ(*EcrErrorText(code), text) << code;
  }
  // Code 30 has two blanks between its first two words.
  EXPECT_EQ(*EcrErrorText(30), u"неверная"s + u"  " + u"контрольная сумма (BCC)");
  EXPECT_EQ(EVorkEcrError(30).Message(),
            Msg(u"Ошибка ККМ", u"неверная  контрольная сумма (BCC)") + u" (30)");
}

TEST(EcrErrorTexts, GapsAndShape) {
  // For an unused code the lookup must give an empty optional, not an empty string. The
  // EcrErrorNotInTable case above expects the message for 32 to do without a separator.
  for (int code : {0, 32, 34, 35, 38, 58, 65, 67, 111, 157, 159, 161, 255}) {
    EXPECT_FALSE(EcrErrorText(code).has_value()) << code;
  }
  const auto table = EcrErrorTexts();
  EXPECT_EQ(table.size(), 111u);
  int previous = 0;
  for (const CodeText& entry : table) {
    // Strictly greater, starting from 0, means three things at once: the codes are positive,
    // sorted upwards and free of duplicates.
    EXPECT_GT(entry.code, previous);
    EXPECT_FALSE(entry.text.empty()) << entry.code;
    // Register errors are stored as bare text, while the argument and response lookups below
    // return theirs with the separator in front. A text moved from one table to another has to be
    // adapted.
    EXPECT_FALSE(entry.text.starts_with(u":")) << entry.code;
    previous = entry.code;
  }
}

TEST(InvalidArgTexts, SpotChecksAndCount) {
  const std::pair<int, std::u16string_view> cases[] = {
      {arg::kPortNum, u"неверный номер порта"},
      {arg::kTimeout, u"неверное значение таймаута"},
      {arg::kDate, u"дата задана неверно"},
      {arg::kTechFeedCuts, u"неверное значение количества отрезов при технологическом прогоне"}};
  for (const auto& [code, text] : cases) {
    ASSERT_TRUE(InvalidArgText(code).has_value()) << code;
    EXPECT_EQ(*InvalidArgText(code), kSep + WideString(text)) << code;
  }
  // The 57 distinct codes counted below run from 1 to 60 and so leave three gaps, which 7, 25 and
  // 47 account for. 0 and 61 lie just outside the range.
  for (int code : {0, 7, 25, 47, 61}) EXPECT_FALSE(InvalidArgText(code).has_value()) << code;
  const auto table = InvalidArgTexts();
  EXPECT_EQ(table.size(), 57u);
  std::set<int> codes;
  for (const CodeText& entry : table) {
    codes.insert(entry.code);
    EXPECT_TRUE(entry.text.starts_with(kSep)) << entry.code;
    EXPECT_GT(entry.text.size(), kSep.size()) << entry.code;
  }
  // The set drops repeated codes, so equal sizes prove that none occurs twice. It also sorts them,
  // which makes the next two lines the smallest and the largest code whatever the order of the
  // table.
  EXPECT_EQ(codes.size(), table.size());
  EXPECT_EQ(*codes.begin(), 1);
  EXPECT_EQ(*codes.rbegin(), 60);
}

TEST(BadResponseTexts, Complete) {
  const std::u16string_view expected[] = {
      u"число задано неверно",
      u"hex-число задано неверно",
      u"дата задана неверно",
      u"время задано неверно",
      u"неверный формат пакета",
      u"данные не соответствуют ожидаемым",
      u"неверная контрольная сумма пакета",
      u"неверный тип документа",
      u"неверный размер пакета",
  };
  const auto table = BadResponseTexts();
  ASSERT_EQ(table.size(), std::size(expected));
  for (int code = 1; code <= 9; ++code) {
    ASSERT_TRUE(BadResponseText(code).has_value()) << code;
    // Codes start at 1 and the array at 0, so code 7 takes expected[6], the checksum text that the
    // BadResponse case above also expects.
    EXPECT_EQ(*BadResponseText(code), kSep + WideString(expected[code - 1])) << code;
  }
  EXPECT_FALSE(BadResponseText(0).has_value());
  EXPECT_FALSE(BadResponseText(10).has_value());
}

TEST(PropertyTexts, SharedRunsAndCodesWithoutText) {
  // The four header lines share one text, so the message does not tell which line was repeated;
  // CodeEx does. Counting in int relies on the enumerators being consecutive.
  for (int line = mpcHeaderLine1; line <= mpcHeaderLine4; ++line) {
    EXPECT_EQ(EVorkDuplication(line).Message(),
              Msg(u"Дублирование реквизита в открытом документе не допустимо", u"строка клише"));
  }
  for (int group = mpcTaxSum0; group <= mpcTaxSum4; ++group) {
    EXPECT_EQ(*PropertyText(group), kSep + WideString(u"сумма налога"));
  }
  EXPECT_EQ(*PropertyText(mpcDateTime), kSep + WideString(u"дата и время совершения операции"));
  EXPECT_EQ(*PropertyText(mpcFiscalSign), kSep + WideString(u"фискальный признак"));
  for (int code : {-1, int(mpcDocAdjustment), 25, int(mpcBarcode), int(mpcCustom)}) {
    EXPECT_FALSE(PropertyText(code).has_value()) << code;
    // A property without a text must leave the title on its own, with no separator trailing behind
    // it.
    EXPECT_EQ(EVorkNoProperty(code).Message(), u"В документе отсутствует обязательный реквизит")
        << code;
  }
}

// Throws a default-constructed E and tells whether a handler for Group takes it. The Group handler
// has to come first, because the catch-all accepts everything. E needs a public default
// constructor, so classes raised with arguments are checked by other means in
// DocGroupMembersWithArguments.
template <class Group, class E>
bool CaughtAs() {
  try {
    throw E();
  } catch (const Group&) {
    return true;
  } catch (...) {
    return false;
  }
}

TEST(ClassTree, GroupsCatchTheirMembers) {
  EXPECT_TRUE((CaughtAs<EVorkConnection, EVorkRequestAborted>()));
  EXPECT_TRUE((CaughtAs<EVorkConnection, EVorkConnOpened>()));
  EXPECT_TRUE((CaughtAs<EVorkConnection, EVorkConnClosed>()));
  EXPECT_TRUE((CaughtAs<EVorkConnection, EVorkNoResponse>()));
  EXPECT_TRUE((CaughtAs<EVorkConnection, EVorkUnknownDevice>()));
  // Cancelling an operation lies outside the connection group although aborting a request lies
  // inside it, so a handler for EVorkConnection sees just the latter.
  EXPECT_FALSE((CaughtAs<EVorkConnection, EVorkOperationCancelled>()));
  EXPECT_FALSE((CaughtAs<EVorkConnection, EVorkDocOpened>()));

  EXPECT_TRUE((CaughtAs<EVorkDocError, EVorkDocOverflow>()));
  EXPECT_TRUE((CaughtAs<EVorkDocError, EVorkNoDocument>()));
  EXPECT_TRUE((CaughtAs<EVorkDocError, EVorkDocOpened>()));
  EXPECT_FALSE((CaughtAs<EVorkDocError, EVorkNoResponse>()));

  EXPECT_TRUE((CaughtAs<fiscal::Exception, EVorkOperationCancelled>()));
  EXPECT_TRUE((CaughtAs<EVorkError, EVorkConnClosed>()));
}

TEST(ClassTree, DocGroupMembersWithArguments) {
  // These are decided at compile time: moving a class to another group breaks the build instead of
  // failing a test run.
  static_assert(std::is_base_of_v<EVorkDocError, EVorkForbidden>);
  static_assert(std::is_base_of_v<EVorkDocError, EVorkForbiddenVersion>);
  static_assert(std::is_base_of_v<EVorkDocError, EVorkDuplication>);
  static_assert(std::is_base_of_v<EVorkDocError, EVorkNoProperty>);
  static_assert(!std::is_base_of_v<EVorkDocError, EVorkUnsupported>);
  static_assert(!std::is_base_of_v<EVorkDocError, EVorkInvalidArg>);
  static_assert(!std::is_base_of_v<EVorkConnection, EVorkBadResponse>);
  static_assert(!std::is_base_of_v<EVorkConnection, EVorkEcrError>);
  static_assert(std::is_base_of_v<EVorkError, EVorkNoConversion>);
  try {
    // is_base_of also holds for private or ambiguous bases, which a handler would not match, so
    // one real throw shows that the group can be caught. The 13 belongs to the class and the 12 is
    // the number of mpcTotal.
    throw EVorkNoProperty(mpcTotal);
  } catch (const EVorkDocError& e) {
    EXPECT_EQ(e.Code(), 13);
    EXPECT_EQ(e.CodeEx(), 12);
  }
}

TEST(ClassTree, RootAndGroupsAreNotConstructibleFromOutside) {
  // The trait judges from a context unrelated to the class, so a protected constructor counts as
  // not usable. Making one of these constructors public would stop the build here.
  static_assert(!std::is_constructible_v<EVorkError, int, int, WideString>);
  static_assert(!std::is_constructible_v<EVorkConnection, int, int, WideString>);
  static_assert(!std::is_constructible_v<EVorkDocError, int, int, WideString>);
  static_assert(!std::is_default_constructible_v<EVorkConnection>);
  static_assert(!std::is_default_constructible_v<EVorkDocError>);
  SUCCEED();
}

}  // namespace
}  // namespace vorkfprt
