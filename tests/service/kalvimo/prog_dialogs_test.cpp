// The programming dialogs: captions, help topics, first inputs, ranges and
// lengths; baud-rate lists per offer; the passwords' and the serial number's
// checks; the tax rate read exactly with ties to even; the header lines the
// window fills; and the graphic header's modes, picture requests, pictures
// turned into the register's image text, refusals and preview.
#include "service/kalvimo/dialogs/prog_dialogs.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTemporaryDir>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/dialogs/conn_dialogs.h"
#include "service/kalvimo/vorkel_tasks.h"
#include "service/pos_number_edit.h"
#include "tests/service/kalvimo/dialog_test_main.h"
#include "tests/service/kalvimo/prog_dialog_checks.h"

namespace kalvimo {
namespace {

using fiscal::WideString;
using fiscal::service::TPOSNumberEdit;
using test::ExpectPlayedCleanly;
using test::ExpectRefusal;
using test::Ui;

// Gives each test its own runner for the scripted steps. scoped refers to runner and is declared
// after it, so it is destroyed first; keep that order. SetUp clears Ui(), which is shared between
// tests, so requests left by an earlier test are not counted.
class ProgDialogs : public ::testing::Test {
 protected:
  void SetUp() override { Ui().Clear(); }
  TScriptedDialogRunner runner;
  ScopedDialogRunner scoped{runner};
};

// Gives null when the child is missing or is of another type. RangesAndLengths checks for that;
// the steps that use the result directly rely on the name being right.
TPOSNumberEdit* NumberEdit(QWidget& form, const char* name) {
  return dynamic_cast<TPOSNumberEdit*>(form.findChild<QWidget*>(QString::fromLatin1(name)));
}

// A missing list gives one odd entry instead of an empty result, so the comparison fails with a
// readable reason.
QStringList Entries(QWidget& form, const char* name) {
  QStringList entries;
  auto* list = form.findChild<QComboBox*>(QString::fromLatin1(name));
  if (list == nullptr) return {QStringLiteral("<no list>")};
  for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
  return entries;
}

TEST_F(ProgDialogs, CaptionsHelpTopicsAndFirstInputs) {
  struct Case {
    // A factory rather than a form, so each dialog is built inside its own turn of the loop and
    // destroyed before the next one.
    std::function<std::unique_ptr<TKalvimoDialog>()> make;
    const char* name;
    const char* caption;
    int help;
    const char* firstInput;
  };
  // clang-format off
  const Case cases[] = {
      {[] { return std::make_unique<TConnOpenForm>(std::vector<fiscal::service::TPortItem>{{u"COM1", 1}}); },
       "TConnOpenForm", "Открытие соединения", 4, "PortCombo"},
      {[] { return std::make_unique<TConnChangePswdForm>(); }, "TConnChangePswdForm", "Пароль на связь", 0, "PasswordEdit"},
      {[] { return std::make_unique<TProgBaudRateForm>(); }, "TProgBaudRateForm", "Скорость обмена данными", 18, "BaudRateCombo"},
      {[] { return std::make_unique<TProgPasswordForm>(); }, "TProgPasswordForm", "Пароль на связь", 16, "PasswordEdit"},
      {[] { return std::make_unique<TProgOperPasswordForm>(); }, "TProgOperPasswordForm", "Пароль оператора", 16, "OperNEdit"},
      {[] { return std::make_unique<TProgTaxForm>(); }, "TProgTaxForm", "Программирование налога", 0, "TaxIndexNEdit"},
      {[] { return std::make_unique<TProgDepartNameForm>(); }, "TProgDepartNameForm", "Наименование отдела", 25, "DepartNEdit"},
      {[] { return std::make_unique<TProgTitleForm>(); }, "TProgTitleForm", "Программирование заголовка", 21, "TitleNEdit"},
      {[] { return std::make_unique<TProgGrHeaderForm>(); }, "TProgGrHeaderForm", "Графическое клише", 0, "DisableRBtn"},
      {[] { return std::make_unique<TProgSerialNumberForm>(); }, "TProgSerialNumberForm", "Заводской номер ККМ", 20, "SerialEdit"},
      {[] { return std::make_unique<TProgHeaderForm>(); }, "TProgHeaderForm", "Программирование клише", 17, "Line1Edit"},
  };
  // clang-format on
  std::vector<int> topics;
  // The handler captures topics by reference and is installed for the whole program, so the
  // previous one is put back below before topics goes out of scope.
  HelpHandler previous = SetHelpHandler([&](int context) { topics.push_back(context); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = c.make();
    EXPECT_EQ(form->objectName(), QString::fromLatin1(c.name));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(form->HelpContext(), c.help);
    // The focus is recorded as the first step, before a button press can move it.
    bool focused = false;
    runner.Queue(c.name, {test::RecordFocus(QString::fromLatin1(c.firstInput), focused),
                          Press("HelpBtn"), PressCancel()});
    // Cleared for each row, so the comparison below demands exactly one help call from this
    // dialog. Rows with topic 0 expect the handler to be called with 0, not to be skipped.
    topics.clear();
    EXPECT_FALSE(form->ShowModal());
    EXPECT_TRUE(focused);
    EXPECT_EQ(topics, std::vector<int>{c.help});
  }
  SetHelpHandler(std::move(previous));
  ExpectPlayedCleanly(runner);
}

// None of these forms is shown, so the limits and start values must already be in place after
// construction.
TEST_F(ProgDialogs, RangesAndLengths) {
  TProgOperPasswordForm oper;
  TProgTaxForm tax;
  TProgDepartNameForm depart;
  TProgTitleForm title;
  TProgGrHeaderForm header;
  TProgSerialNumberForm serial;
  TProgHeaderForm lines;
  struct Number {
    QWidget* form;
    const char* name;
    // position is the value the edit starts with. The picture number starts at 1 because its
    // range, 1 to 7, leaves out 0.
    int min, max, position;
  };
  for (const Number& n :
       {Number{&oper, "OperNEdit", 0, 99, 0}, Number{&tax, "TaxIndexNEdit", 0, 4, 0},
        Number{&depart, "DepartNEdit", 0, 99, 0}, Number{&title, "TitleNEdit", 0, 999, 0},
        Number{&header, "PictureNEdit", 1, 7, 1}}) {
    SCOPED_TRACE(n.name);
    TPOSNumberEdit* edit = NumberEdit(*n.form, n.name);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Min(), n.min);
    EXPECT_EQ(edit->Max(), n.max);
    EXPECT_EQ(edit->Position(), n.position);
  }
  struct Text {
    QWidget* form;
    const char* name;
    int maxLength;  // 32767: no limit
    bool stars;
  };
  for (const Text& t :
       {Text{&oper, "NameEdit", 40, false}, Text{&oper, "PasswordEdit", 4, true},
        Text{&oper, "ConfirmEdit", 4, true}, Text{&tax, "TaxNameEdit", 32767, false},
        Text{&tax, "TaxValueEdit", 32767, false}, Text{&depart, "NameEdit", 40, false},
        Text{&title, "TextEdit", 32767, false}, Text{&serial, "SerialEdit", 7, false},
        Text{&lines, "Line1Edit", 40, false}, Text{&lines, "Line4Edit", 40, false}}) {
    SCOPED_TRACE(t.name);
    auto* edit = t.form->findChild<QLineEdit*>(QString::fromLatin1(t.name));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->maxLength(), t.maxLength);
    EXPECT_EQ(edit->echoMode() == QLineEdit::Password, t.stars);
  }
  // Both edits of the link password are held to the same four characters and hidden echo as the
  // operator's, so a password and its confirmation can be equally long.
  TProgPasswordForm password;
  for (const char* name : {"PasswordEdit", "ConfirmEdit"}) {
    auto* edit = password.findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->maxLength(), 4);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  }
}

// ---- Baud rate

TEST_F(ProgDialogs, BaudRateListsFollowTheOffer) {
  // A current rate that is not in the list selects nothing. 57600 is third when high rates are
  // offered and gives -1 when they are not, while 38400 is in neither list and gives -1 in both.
  struct Case {
    bool high;
    int current;
    int entries;
    int selected;  // -1: none
  };
  // Generation 2 offers no high rates; the list grows and shrinks again.
  const Case cases[] = {{false, 9600, 2, 0},  {false, 19200, 2, 1},  {true, 57600, 4, 2},
                        {true, 115200, 4, 3}, {false, 57600, 2, -1}, {false, 38400, 2, -1},
                        {true, 38400, 4, -1}, {true, 19200, 4, 1}};
  // The high rates stand last, so the short list is the first two entries of the long one and
  // all.mid(0, entries) gives the expected list for either offer.
  const QStringList all = {QStringLiteral("9600 б/с"), QStringLiteral("19200 б/с"),
                           QStringLiteral("57600 б/с"), QStringLiteral("115200 б/с")};
  // One form serves all rows, so a list left over from the row before would show up as wrong
  // entries.
  TProgBaudRateForm form;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    // -2 is no possible index, which tells a step that never ran from a list with nothing selected
    // (-1).
    int selected = -2;
    runner.Queue(
        "TProgBaudRateForm",
        {[&](QDialog& d) { selected = d.findChild<QComboBox*>()->currentIndex(); }, PressCancel()});
    int rate = c.current;
    // The run is cancelled, so the rate passed by reference must come back unchanged, even where
    // no entry matched it.
    EXPECT_FALSE(form.Execute(c.high, rate));
    EXPECT_EQ(rate, c.current);
    EXPECT_EQ(Entries(form, "BaudRateCombo"), all.mid(0, c.entries));
    EXPECT_EQ(selected, c.selected);
  }
  ExpectPlayedCleanly(runner);
}

TEST_F(ProgDialogs, BaudRateOkNeedsARate) {
  TProgBaudRateForm form;
  // 38400 is not an entry, so the list opens with nothing selected and a bare OK has no rate to
  // hand out.
  int rate = 38400;
  ExpectRefusal(runner, "TProgBaudRateForm", {}, u"Необходимо выбрать скорость передачи!",
                QStringLiteral("BaudRateCombo"), [&] { return form.Execute(true, rate); });
  EXPECT_EQ(rate, 38400);
  for (const auto& [entry, expected] : {std::pair{"9600 б/с", 9600},
                                        {"19200 б/с", 19200},
                                        {"57600 б/с", 57600},
                                        {"115200 б/с", 115200}}) {
    runner.Queue("TProgBaudRateForm",
                 {Input("BaudRateCombo", QString::fromUtf8(entry)), PressOk()});
    // Set back to a rate the list lacks, so the expected value can come only from the entry chosen
    // in this run and not from the one before.
    rate = 38400;
    ASSERT_TRUE(form.Execute(true, rate));
    EXPECT_EQ(rate, expected);
  }
  // Unchanged: the current rate comes back.
  runner.Queue("TProgBaudRateForm", {PressOk()});
  rate = 19200;
  ASSERT_TRUE(form.Execute(false, rate));
  EXPECT_EQ(rate, 19200);
  ExpectPlayedCleanly(runner);
}

// ---- Passwords

TEST_F(ProgDialogs, PasswordsMustMatchAndStartEmpty) {
  TProgPasswordForm link;
  TProgOperPasswordForm oper;
  // Both dialogs write to this one variable. The start values "old" and -1 differ from what is
  // typed, so a refused run that still handed something out would be noticed.
  WideString password = u"old";
  int number = -1;
  WideString name = u"old";
  ExpectRefusal(runner, "TProgPasswordForm",
                {Input("PasswordEdit", "1234"), Input("ConfirmEdit", "1243")},
                u"Пароль и его подтверждения различаются!", QStringLiteral("ConfirmEdit"),
                [&] { return link.Execute(password); });
  // A missing confirmation is a mismatch like a wrong one. The focus goes to the confirmation edit
  // in both cases.
  ExpectRefusal(runner, "TProgPasswordForm", {Input("PasswordEdit", "1234")},
                u"Пароль и его подтверждения различаются!", QStringLiteral("ConfirmEdit"),
                [&] { return link.Execute(password); });
  // This run is refused and then cancelled, yet the number 5 and the name typed here stay in the
  // form. The successful run further down types neither and still expects both.
  ExpectRefusal(runner, "TProgOperPasswordForm",
                {Input("OperNEdit", "5"), Input("NameEdit", "Иванов"), Input("ConfirmEdit", "1")},
                u"Пароль и его подтверждения различаются!", QStringLiteral("ConfirmEdit"),
                [&] { return oper.Execute(number, name, password); });
  EXPECT_EQ(password, u"old");
  EXPECT_EQ(number, -1);
  EXPECT_EQ(name, u"old");

  // Both edits start empty each time; the operator's number and name stay.
  QStringList atStart;
  // Notes the text of both password edits as the dialog opens. It has to be the first step of a
  // run, before Input fills them.
  auto record = [&](QDialog& d) {
    for (const char* n : {"PasswordEdit", "ConfirmEdit"}) {
      atStart << d.findChild<QLineEdit*>(QString::fromLatin1(n))->text();
    }
  };
  // Four characters that take six bytes in UTF-8: the limit of 4 counts characters, so the
  // password must arrive whole.
  runner.Queue("TProgPasswordForm",
               {record, Input("PasswordEdit", "Пп12"), Input("ConfirmEdit", "Пп12"), PressOk()});
  ASSERT_TRUE(link.Execute(password));
  EXPECT_EQ(password, u"Пп12");
  runner.Queue("TProgOperPasswordForm",
               {record, Input("PasswordEdit", "77"), Input("ConfirmEdit", "77"), PressOk()});
  ASSERT_TRUE(oper.Execute(number, name, password));
  EXPECT_EQ(number, 5);
  EXPECT_EQ(name, u"Иванов");
  EXPECT_EQ(password, u"77");
  // Empty and equal passes.
  runner.Queue("TProgOperPasswordForm", {record, PressOk()});
  ASSERT_TRUE(oper.Execute(number, name, password));
  EXPECT_EQ(password, u"");
  // Three runs recorded two edits each, hence six empty strings. The second and third runs come
  // after passwords were typed into the same forms.
  EXPECT_EQ(atStart, QStringList(6, QString()));
  ExpectPlayedCleanly(runner);
}

// ---- Tax

TEST(ParseTaxRate, ReadsExactlyWithTiesToEven) {
  const QLocale ru(QLocale::Russian, QLocale::Russia);
  const QLocale c = QLocale::c();
  const QLocale de(QLocale::German, QLocale::Germany);
  // rate is in hundredths of a percent, so "18" is 1800, and nullopt means the text is refused.
  // The limit applies after rounding: "99,994999999" gives 9999, but "99,995" is a tie between
  // 9999 and 10000, goes to the even 10000 and is refused. "12,345" is 1234.5 hundredths and
  // becomes 1234, while "12,355" becomes 1236. Most such decimals have no exact binary form, so
  // going through a double could push a tie to the wrong side.
  struct Case {
    const QLocale* locale;
    const char16_t* text;
    std::optional<int> rate;
  };
  // clang-format off
  const Case cases[] = {
      {&ru, u"99,99", 9999}, {&ru, u"99,995", std::nullopt}, {&ru, u"99,994999999", 9999},
      {&ru, u"99,9949", 9999}, {&ru, u"100", std::nullopt}, {&ru, u"0", 0}, {&ru, u"099,99", 9999},
      {&ru, u"18", 1800}, {&ru, u" 18,5 ", 1850}, {&ru, u"+10", 1000}, {&ru, u",5", 50}, {&ru, u"5,", 500},
      // Ties go to the even neighbour; above a tie goes up.
      {&ru, u"0,005", 0}, {&ru, u"0,015", 2}, {&ru, u"0,025", 2}, {&ru, u"0,0250000", 2},
      {&ru, u"0,0250001", 3}, {&ru, u"12,345", 1234}, {&ru, u"12,355", 1236}, {&ru, u"0,004", 0},
      {&ru, u"99,985", 9998}, {&ru, u"0,006", 1},
      // Negative and no number.
      {&ru, u"-0", 0}, {&ru, u"-0,01", std::nullopt}, {&ru, u"", std::nullopt}, {&ru, u" ", std::nullopt},
      {&ru, u"abc", std::nullopt}, {&ru, u"1,2,3", std::nullopt}, {&ru, u"1e1", std::nullopt},
      {&ru, u",", std::nullopt}, {&ru, u"1 000", std::nullopt}, {&ru, u"٥", std::nullopt},
      // The keypad's point in a locale with the decimal comma; the locale's own separator.
      {&ru, u"99.99", 9999}, {&c, u"99.99", 9999}, {&c, u"99,99", std::nullopt},
      {&de, u"18,5", 1850}, {&de, u"18.5", std::nullopt},
  };
  // clang-format on
  for (const Case& t : cases) {
    // The locale is part of the trace because the same text stands in several rows: "99,99" passes
    // in Russian and is refused in the C locale.
    SCOPED_TRACE(QString::fromStdU16String(t.text).toStdString() + " in " +
                 t.locale->name().toStdString());
    EXPECT_EQ(ParseTaxRate(t.text, *t.locale), t.rate);
  }
}

// Changes the default locale for one scope and puts the earlier one back, even when an ASSERT
// leaves the test early. Without that, later tests would run under the changed locale.
class ScopedDefaultLocale {
 public:
  explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~ScopedDefaultLocale() { QLocale::setDefault(previous_); }

 private:
  // A default-constructed QLocale takes the current default. Members are initialised before the
  // constructor's body runs, so this holds the locale from before setDefault.
  QLocale previous_;
};

TEST_F(ProgDialogs, TaxValueInTheUsersLocaleAndKeptBetweenRuns) {
  // Comes before the form, so the entries with a decimal comma are read the same way whatever
  // locale the machine has.
  ScopedDefaultLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
  TProgTaxForm form;
  int index = -1;
  WideString name = u"old";
  int rate = -1;
  // The form's default "0".
  runner.Queue("TProgTaxForm", {PressOk()});
  // Nothing is typed, and all three results started with other values, so 0, an empty name and
  // rate 0 must have been written by OK.
  ASSERT_TRUE(form.Execute(index, name, rate));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(name, u"");
  EXPECT_EQ(rate, 0);

  // Covers rounding up to the limit, the limit itself, a negative value, no text and a trailing
  // sign. An empty value is refused here, while an empty serial number passes in its own dialog.
  for (const char* refused : {"99,995", "100", "-1", "", "18%"}) {
    SCOPED_TRACE(refused);
    ExpectRefusal(runner, "TProgTaxForm", {Input("TaxValueEdit", QString::fromUtf8(refused))},
                  u"Число указано неверно!", QStringLiteral("TaxValueEdit"),
                  [&] { return form.Execute(index, name, rate); });
  }
  // Index and rate are the highest that pass. The name is free text: the 18 in it has no bearing
  // on the rate, which comes from the value edit alone.
  runner.Queue("TProgTaxForm", {Input("TaxIndexNEdit", "4"), Input("TaxNameEdit", "НДС 18%"),
                                Input("TaxValueEdit", "99,99"), PressOk()});
  ASSERT_TRUE(form.Execute(index, name, rate));
  EXPECT_EQ(index, 4);
  EXPECT_EQ(name, u"НДС 18%");
  EXPECT_EQ(rate, 9999);
  // Shown again as typed last time.
  QStringList shown;
  // Reads the edits before OK, so it sees what the form kept from the last run and not something
  // typed in this one.
  runner.Queue("TProgTaxForm",
               {[&](QDialog& d) {
                  shown << QString::number(NumberEdit(d, "TaxIndexNEdit")->Position())
                        << d.findChild<QLineEdit*>(QStringLiteral("TaxNameEdit"))->text()
                        << d.findChild<QLineEdit*>(QStringLiteral("TaxValueEdit"))->text();
                },
                PressOk()});
  ASSERT_TRUE(form.Execute(index, name, rate));
  EXPECT_EQ(shown,
            (QStringList{QStringLiteral("4"), QStringLiteral("НДС 18%"), QStringLiteral("99,99")}));
  EXPECT_EQ(rate, 9999);
  // Cancelled: nothing handed out.
  runner.Queue("TProgTaxForm", {Input("TaxValueEdit", "5"), PressCancel()});
  // The 5 typed before Cancel would be 500, so an unchanged 9999 shows that the edit was not read
  // into rate.
  EXPECT_FALSE(form.Execute(index, name, rate));
  EXPECT_EQ(rate, 9999);
  ExpectPlayedCleanly(runner);
}

// ---- Department name, title, serial number, header

TEST_F(ProgDialogs, NamesAndTitlesOnOkOnly) {
  TProgDepartNameForm depart;
  TProgTitleForm title;
  // Number and text are used for both dialogs in turn, so each successful run has to overwrite
  // what the one before left.
  int number = -1;
  WideString text = u"old";
  runner.Queue("TProgDepartNameForm",
               {Input("DepartNEdit", "16"), Input("NameEdit", "Бакалея"), PressCancel()});
  EXPECT_FALSE(depart.Execute(number, text));
  EXPECT_EQ(number, -1);
  EXPECT_EQ(text, u"old");
  runner.Queue("TProgDepartNameForm",
               {Input("DepartNEdit", "99"), Input("NameEdit", "Бакалея"), PressOk()});
  ASSERT_TRUE(depart.Execute(number, text));
  EXPECT_EQ(number, 99);
  EXPECT_EQ(text, u"Бакалея");
  // Far longer than the 40 characters of a department name. The title's edit has no such limit, so
  // all 200 must come back.
  const QString longTitle(200, QChar(u'Ж'));
  runner.Queue("TProgTitleForm",
               {Input("TitleNEdit", "999"), Input("TextEdit", longTitle), PressOk()});
  ASSERT_TRUE(title.Execute(number, text));
  EXPECT_EQ(number, 999);
  EXPECT_EQ(text, fiscal::FromQString(longTitle));
  // Out of range: the edits refuse the value.
  runner.Queue("TProgDepartNameForm", {Input("DepartNEdit", "100")});
  // The script holds only the Input step, with no OK or Cancel after it. The edit does not take
  // 100, the step fails, and Execute reports false.
  EXPECT_FALSE(depart.Execute(number, text));
  runner.Queue("TProgTitleForm", {Input("TitleNEdit", "1000")});
  EXPECT_FALSE(title.Execute(number, text));
  // Three dialogs were shown before these two, so the failed ones are at 3 and 4; adding a run
  // above shifts both numbers. The failures are intended, which is why this test does not end with
  // ExpectPlayedCleanly.
  EXPECT_FALSE(runner.ShownDialogs()[3].failure.empty());
  EXPECT_FALSE(runner.ShownDialogs()[4].failure.empty());
}

TEST_F(ProgDialogs, SerialNumberDigitsOnly) {
  TProgSerialNumberForm form;
  WideString number = u"old";
  // All of these fit the edit's seven characters, so it is the check on OK that refuses them and
  // not the length. The fourth entry is made of Arabic-Indic digits: only 0 to 9 count.
  for (const char* refused : {"12a4567", "12 3", "-123", "١٢٣", "1234.5"}) {
    SCOPED_TRACE(refused);
    ExpectRefusal(runner, "TProgSerialNumberForm",
                  {Input("SerialEdit", QString::fromUtf8(refused))},
                  u"Неверный серийный номер ККМ!", QStringLiteral("SerialEdit"),
                  [&] { return form.Execute(number); });
  }
  EXPECT_EQ(number, u"old");
  // The number is handled as text: leading zeros survive, and an empty entry passes as an empty
  // number.
  for (const char* passes : {"0000123", "1234567", ""}) {
    SCOPED_TRACE(passes);
    runner.Queue("TProgSerialNumberForm",
                 {Input("SerialEdit", QString::fromUtf8(passes)), PressOk()});
    ASSERT_TRUE(form.Execute(number));
    EXPECT_EQ(number, fiscal::FromQString(QString::fromUtf8(passes)));
  }
  // The window shows the number read from the register.
  form.SetSerialNumber(u"0012345");
  // Nothing is typed, and number is empty after the last turn of the loop, so the value can come
  // only from SetSerialNumber.
  runner.Queue("TProgSerialNumberForm", {PressOk()});
  ASSERT_TRUE(form.Execute(number));
  EXPECT_EQ(number, u"0012345");
  ExpectPlayedCleanly(runner);
}

TEST_F(ProgDialogs, HeaderLinesFromTheWindowBackOnOk) {
  TProgHeaderForm form;
  form.SetHeaderLines({u"ООО \"Ромашка\"", u"", u"г. Москва", u"Спасибо!"});
  // Four different letters, so a line written to the wrong place or by a cancelled run shows in
  // the comparison.
  std::array<WideString, 4> out = {u"a", u"b", u"c", u"d"};
  runner.Queue("TProgHeaderForm", {Input("Line2Edit", "ИНН 7701000000"), PressCancel()});
  EXPECT_FALSE(form.Execute(out[0], out[1], out[2], out[3]));
  EXPECT_EQ(out, (std::array<WideString, 4>{u"a", u"b", u"c", u"d"}));
  form.SetHeaderLines({u"ООО \"Ромашка\"", u"", u"г. Москва", u"Спасибо!"});
  runner.Queue("TProgHeaderForm", {Input("Line2Edit", "ИНН 7701000000"), PressOk()});
  ASSERT_TRUE(form.Execute(out[0], out[1], out[2], out[3]));
  EXPECT_EQ(out, (std::array<WideString, 4>{u"ООО \"Ромашка\"", u"ИНН 7701000000", u"г. Москва",
                                            u"Спасибо!"}));
  ExpectPlayedCleanly(runner);
}

// ---- Graphic header

class GrHeader : public ProgDialogs {
 protected:
  // A picture file of `image`, saved as a bitmap.
  QString Fixture(const QString& name, const QImage& image) {
    const QString path = dir_.filePath(name);
    // EXPECT and not ASSERT, because ASSERT works only in functions that return void. A picture
    // that was not saved is reported here, and the test goes on with a path to a missing file.
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
  }
  static QImage Filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  }
  // Picks the requests of one kind since the last Ui().Clear(), in the order they were made.
  // Copies are returned, so the result stays valid after a later Clear.
  std::vector<fiscal::ScriptedUiServices::Request> Kinds(fiscal::ScriptedUiServices::Kind kind) {
    std::vector<fiscal::ScriptedUiServices::Request> found;
    for (const auto& r : Ui().Requests()) {
      if (r.kind == kind) found.push_back(r);
    }
    return found;
  }
  // Empties the task between runs, so that values from an earlier run cannot satisfy the checks on
  // the next one.
  static void Reset(TProgGrHeaderTask& t) {
    t.Mode = 0;
    t.PictureNumber = 0;
    t.Image.clear();
    t.Width = t.Height = 0;
  }
  // Removed with its files when the fixture is destroyed. Each test gets a new fixture, so equal
  // file names in different tests do not clash.
  QTemporaryDir dir_;
  TProgGrHeaderForm form;
  TProgGrHeaderTask task;
};

TEST_F(GrHeader, PrintingA100By3PictureHandsOutTwelveBytesARow) {
  // 100 pixels hold 12 whole bytes, which is 96 pixels; columns 96 to 99 are dropped. Three rows
  // of 12 bytes at two hex digits each make the 72 characters expected below.
  QImage image = Filled(100, 3, Qt::white);
  image.setPixel(0, 0, qRgb(0, 0, 0));
  image.setPixel(95, 2, qRgb(0, 0, 0));
  image.setPixel(96, 1, qRgb(0, 0, 0));  // beyond the width kept
  // The answer to the file request has to be queued before Execute, because choosing the mode asks
  // for the file while the dialog is running.
  Ui().QueueText(fiscal::FromQString(Fixture(QStringLiteral("wide.bmp"), image)));
  runner.Queue("TProgGrHeaderForm", {Input("PrintRBtn", "1"), PressOk()});
  ASSERT_TRUE(form.Execute(task, true));
  EXPECT_EQ(task.Mode, 3);
  EXPECT_EQ(task.Width, 12);
  EXPECT_EQ(task.Height, 3);
  ASSERT_EQ(task.Image.size(), 72u);
  // One blank row is 24 digits. Row 0 has its first pixel set, the top bit of its first byte, so
  // it starts with 80. Row 1 is blank because its black pixel lay in column 96. Row 2 has pixel
  // 95, the lowest bit of the last byte, and ends in 01.
  const WideString zeros(24, u'0');
  EXPECT_EQ(task.Image, u"80" + zeros.substr(2) + zeros + zeros.substr(2) + u"01");
  const auto files = Kinds(fiscal::ScriptedUiServices::Kind::FileName);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].file.caption, u"Загрузить изображение");
  EXPECT_EQ(files[0].file.filter, u"Точечные рисунки (*.bmp);;Все файлы (*)");
  EXPECT_EQ(files[0].file.defaultSuffix, u"bmp");
  EXPECT_FALSE(files[0].file.save);
  ExpectPlayedCleanly(runner);
}

TEST_F(GrHeader, BitOrderAndWhatCountsAsBlack) {
  // Row 0: black, grey, white, white, near-white, white, white, red; the
  // ninth pixel falls off. Row 1: only the second pixel is not white.
  QImage image = Filled(9, 2, Qt::white);
  image.setPixel(0, 0, qRgb(0, 0, 0));
  image.setPixel(1, 0, qRgb(128, 128, 128));
  image.setPixel(4, 0, qRgb(254, 255, 255));
  image.setPixel(7, 0, qRgb(255, 0, 0));
  image.setPixel(8, 0, qRgb(0, 0, 0));
  image.setPixel(1, 1, qRgb(0, 0, 255));
  // LoadPicture and PictureText are static, so the conversion is tested without a dialog.
  // LoadPicture already cuts the width to whole bytes, here from 9 to 8.
  const QImage picture = TProgGrHeaderForm::LoadPicture(Fixture(QStringLiteral("bits.bmp"), image));
  EXPECT_EQ(picture.width(), 8);
  EXPECT_EQ(picture.height(), 2);
  // Pixels 0, 1, 4 and 7 of row 0 give 11001001, which is C9; pixel 1 of row 1 gives 01000000,
  // which is 40. Whatever is not pure white becomes a set bit, even 254, 255, 255.
  EXPECT_EQ(TProgGrHeaderForm::PictureText(picture), u"C940");
  // A bitmap of one bit a pixel whose palette has white first.
  QImage mono(16, 1, QImage::Format_Mono);
  // Index 0 is white here, so the two pixels set to index 1 are the black ones: pixel 3 gives 10
  // and pixel 15 gives 01. With black first in the palette, the same indices would mean the
  // inverse picture.
  mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  mono.fill(0);
  mono.setPixel(15, 0, 1);
  mono.setPixel(3, 0, 1);
  EXPECT_EQ(TProgGrHeaderForm::PictureText(
                TProgGrHeaderForm::LoadPicture(Fixture(QStringLiteral("mono.bmp"), mono))),
            u"1001");
}

TEST_F(GrHeader, EnablingHandsOutModeOneStoringTheSlot) {
  // 16 pixels are two bytes, and two rows of them make four bytes of FF, hence the eight F in the
  // expected text.
  const QString path = Fixture(QStringLiteral("black.bmp"), Filled(16, 2, Qt::black));
  Ui().QueueText(fiscal::FromQString(path));
  runner.Queue("TProgGrHeaderForm", {Input("EnableRBtn", "1"), PressOk()});
  ASSERT_TRUE(form.Execute(task, true));
  EXPECT_EQ(task.Mode, 1);
  EXPECT_EQ(task.Width, 2);
  EXPECT_EQ(task.Height, 2);
  EXPECT_EQ(task.Image, u"FFFFFFFF");
  EXPECT_EQ(task.PictureNumber, 0);

  // The picture went with the last run: storing asks again. The slot edit
  // is open only while storing is chosen.
  Ui().QueueText(fiscal::FromQString(path));
  // Each flag starts as the opposite of what is expected, so a step that did not run fails the
  // check.
  bool slotBefore = true, slotWhileStoring = false, slotAfter = true;
  auto slotOpen = [&](bool& open) {
    return [&open](QDialog& d) { open = NumberEdit(d, "PictureNEdit")->isEnabled(); };
  };
  // The slot number 7 is typed while storing is chosen and must survive the change to printing and
  // back, although the edit is closed in between.
  runner.Queue("TProgGrHeaderForm",
               {slotOpen(slotBefore), Input("StoreRBtn", "1"), slotOpen(slotWhileStoring),
                Input("PictureNEdit", "7"), Input("PrintRBtn", "1"), slotOpen(slotAfter),
                Input("StoreRBtn", "1"), PressOk()});
  ASSERT_TRUE(form.Execute(task, true));
  EXPECT_FALSE(slotBefore);
  EXPECT_TRUE(slotWhileStoring);
  EXPECT_FALSE(slotAfter);
  EXPECT_EQ(task.Mode, 2);
  EXPECT_EQ(task.PictureNumber, 7);
  EXPECT_EQ(task.Image, u"FFFFFFFF");
  // One file request a run: the second choice kept the picture.
  EXPECT_EQ(Kinds(fiscal::ScriptedUiServices::Kind::FileName).size(), 2u);

  // Switching off needs no picture; OK hands out mode 0 alone.
  Reset(task);
  // A marker that no run would produce: finding it afterwards shows that OK with mode 0 leaves the
  // image field alone.
  task.Image = u"kept";
  runner.Queue("TProgGrHeaderForm", {PressOk()});
  ASSERT_TRUE(form.Execute(task, false));
  EXPECT_EQ(task.Mode, 0);
  EXPECT_EQ(task.Image, u"kept");
  EXPECT_EQ(Kinds(fiscal::ScriptedUiServices::Kind::FileName).size(), 2u);
  ExpectPlayedCleanly(runner);
}

TEST_F(GrHeader, NoPictureReturnsTheChoiceToOff) {
  struct Case {
    const char* what;
    std::function<void()> answer;  // the file request's answer
    bool errorShown;
  };
  // The suffix says bitmap but the content is plain text, so the refusal must come from reading
  // the file. The PNG below is the reverse: a valid picture in a format that is not accepted.
  const QString text = dir_.filePath(QStringLiteral("text.bmp"));
  {
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
  }
  const QString png = dir_.filePath(QStringLiteral("picture.png"));
  ASSERT_TRUE(Filled(16, 2, Qt::black).save(png, "PNG"));
  // The sizes lie just outside the limits: 568 where 567 passes, 121 rows where 120 pass, and 7
  // pixels, which do not fill one byte. Only the cancelled request stays without an error box,
  // since the user chose to stop.
  const Case cases[] = {
      {"cancelled", [] { Ui().QueueCancel(); }, false},
      {"missing", [&] { Ui().QueueText(fiscal::FromQString(dir_.filePath("none.bmp"))); }, true},
      {"not a picture", [&] { Ui().QueueText(fiscal::FromQString(text)); }, true},
      {"not a bitmap", [&] { Ui().QueueText(fiscal::FromQString(png)); }, true},
      {"too wide",
       [&] { Ui().QueueText(fiscal::FromQString(Fixture("w.bmp", Filled(568, 1, Qt::black)))); },
       true},
      {"too tall",
       [&] { Ui().QueueText(fiscal::FromQString(Fixture("t.bmp", Filled(8, 121, Qt::black)))); },
       true},
      {"too narrow",
       [&] { Ui().QueueText(fiscal::FromQString(Fixture("n.bmp", Filled(7, 5, Qt::black)))); },
       true},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"EnableRBtn", "StoreRBtn", "PrintRBtn"}) {
      SCOPED_TRACE(std::string(c.what) + " " + mode);
      // Each failure is tried with all three modes. Clearing here makes the number of message
      // boxes below belong to this one run.
      Ui().Clear();
      c.answer();
      bool open = false, off = false;
      // The step between the choice and OK sees the state just after the failed request: the
      // dialog must still be open with the choice back on off. OK then succeeds with mode 0.
      runner.Queue("TProgGrHeaderForm",
                   {Input(mode, "1"),
                    [&](QDialog& d) {
                      open = d.isVisible();
                      off = d.findChild<QRadioButton*>(QStringLiteral("DisableRBtn"))->isChecked();
                    },
                    PressOk()});
      Reset(task);
      // 9 is no mode of this dialog, so the 0 expected below must have been written by OK and
      // cannot be left from Reset.
      task.Mode = 9;
      ASSERT_TRUE(form.Execute(task, true));
      EXPECT_TRUE(open);
      EXPECT_TRUE(off);
      EXPECT_EQ(task.Mode, 0);
      const auto boxes = Kinds(fiscal::ScriptedUiServices::Kind::MessageBox);
      ASSERT_EQ(boxes.size(), c.errorShown ? 1u : 0u);
      if (c.errorShown) {
        EXPECT_EQ(boxes[0].flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONERROR);
        EXPECT_EQ(boxes[0].caption, u"Kalvimo 3.0");
        EXPECT_FALSE(boxes[0].text.empty());
      }
    }
  }
  // Within the limits: 567 pixels keep 70 bytes, 120 rows pass.
  const QImage widest =
      TProgGrHeaderForm::LoadPicture(Fixture("ok.bmp", Filled(567, 120, Qt::white)));
  // 567 pixels hold 70 whole bytes, which is 560 pixels; the last 7 columns are dropped.
  EXPECT_EQ(widest.width(), 560);
  EXPECT_EQ(widest.height(), 120);
  // Two digits for each of 70 bytes in 120 rows make 16800 characters, all 0 because white gives
  // clear bits.
  EXPECT_EQ(TProgGrHeaderForm::PictureText(widest), WideString(2 * 70 * 120, u'0'));
  ExpectPlayedCleanly(runner);
}

TEST_F(GrHeader, LoadButtonChoosesModeOneAndAFailureKeepsThePicture) {
  // Two answers are queued and taken in order: the first press of the load button gets this
  // picture, the second a path where no file exists.
  const QString black = Fixture(QStringLiteral("black.bmp"), Filled(8, 1, Qt::black));
  Ui().QueueText(fiscal::FromQString(black));
  Ui().QueueText(fiscal::FromQString(dir_.filePath("none.bmp")));
  bool enabled = false, stillEnabled = false;
  auto enableChecked = [&](bool& checked) {
    return [&checked](QDialog& d) {
      checked = d.findChild<QRadioButton*>(QStringLiteral("EnableRBtn"))->isChecked();
    };
  };
  // The mode is read after each press. The failed second request must leave both mode 1 and the
  // first picture in place, so OK hands out FF, the eight black pixels.
  runner.Queue("TProgGrHeaderForm", {Press("LoadBtn"), enableChecked(enabled), Press("LoadBtn"),
                                     enableChecked(stillEnabled), PressOk()});
  ASSERT_TRUE(form.Execute(task, true));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(stillEnabled);
  EXPECT_EQ(task.Mode, 1);
  EXPECT_EQ(task.Image, u"FF");
  // One box for two presses: only the missing file reports an error.
  EXPECT_EQ(Kinds(fiscal::ScriptedUiServices::Kind::MessageBox).size(), 1u);
  // Cancelling the request changes nothing; cancelling the dialog hands nothing out.
  Ui().Clear();
  Ui().QueueCancel();
  Reset(task);
  // enabled is still true from the run above, so the false expected below must come from this
  // step. It also shows that mode 1 from the last run is not chosen again when the dialog opens.
  runner.Queue("TProgGrHeaderForm", {Press("LoadBtn"), enableChecked(enabled), PressCancel()});
  EXPECT_FALSE(form.Execute(task, true));
  EXPECT_FALSE(enabled);
  EXPECT_EQ(task.Mode, 0);
  EXPECT_TRUE(task.Image.empty());
  EXPECT_TRUE(Kinds(fiscal::ScriptedUiServices::Kind::MessageBox).empty());
  ExpectPlayedCleanly(runner);
}

TEST_F(GrHeader, StoringAndPrintingOnlyWhenOffered) {
  // Both start as true, so the checks for false hold only if the step read the buttons.
  bool store = true, print = true;
  runner.Queue("TProgGrHeaderForm",
               {[&](QDialog& d) {
                  store = d.findChild<QRadioButton*>(QStringLiteral("StoreRBtn"))->isEnabled();
                  print = d.findChild<QRadioButton*>(QStringLiteral("PrintRBtn"))->isEnabled();
                },
                PressCancel()});
  EXPECT_FALSE(form.Execute(task, false));
  EXPECT_FALSE(store);
  EXPECT_FALSE(print);
  // Offered again: open to choose.
  Ui().QueueText(fiscal::FromQString(Fixture(QStringLiteral("p.bmp"), Filled(8, 1, Qt::black))));
  runner.Queue("TProgGrHeaderForm", {Input("PrintRBtn", "1"), PressOk()});
  // The same form was just shown with these modes closed, so Execute must open them again as well
  // as close them.
  ASSERT_TRUE(form.Execute(task, true));
  EXPECT_EQ(task.Mode, 3);
  // Not offered again: the mode chosen last time is not kept.
  bool offAtStart = false;
  // The last run ended in mode 3, which is no longer offered. The dialog has to open with off
  // chosen, or OK could hand out a mode that the register does not take.
  runner.Queue("TProgGrHeaderForm",
               {[&](QDialog& d) {
                  offAtStart =
                      d.findChild<QRadioButton*>(QStringLiteral("DisableRBtn"))->isChecked();
                },
                PressOk()});
  ASSERT_TRUE(form.Execute(task, false));
  EXPECT_TRUE(offAtStart);
  EXPECT_EQ(task.Mode, 0);
  ExpectPlayedCleanly(runner);
}

TEST_F(GrHeader, PreviewShowsThePictureCentredOrACrossedFrame) {
  // 64 is a multiple of 8, so no columns are dropped and the preview should show all 64 × 40
  // pixels.
  const QString path = Fixture(QStringLiteral("block.bmp"), Filled(64, 40, Qt::black));
  Ui().QueueText(fiscal::FromQString(path));
  QImage off, on, offAgain;
  // Makes a step that draws the preview box into an image. The three images are filled while the
  // dialog runs and compared after it has closed.
  auto grab = [](QImage& into) {
    return [&into](QDialog& d) {
      into = d.findChild<QWidget*>(QStringLiteral("PreviewBox"))->grab().toImage();
    };
  };
  runner.Queue("TProgGrHeaderForm", {grab(off), Input("EnableRBtn", "1"), grab(on),
                                     Input("DisableRBtn", "1"), grab(offAgain), PressCancel()});
  EXPECT_FALSE(form.Execute(task, true));
  ASSERT_FALSE(off.isNull());
  const int w = off.width(), h = off.height();
  // Inside the picture, away from the diagonals; just right of it.
  const QPoint inPicture(w / 2, h / 2 - 15);
  // The centred picture reaches 32 pixels to each side of the middle, so w / 2 + 33 is just past
  // its right edge. The row 15 above the middle is still inside, as the picture reaches 20 up.
  const QPoint rightOfPicture(w / 2 + 33, h / 2 - 15);
  // Only exact black counts; a grey pixel is not taken for a line or for the picture.
  auto black = [](const QImage& image, QPoint at) { return image.pixelColor(at) == Qt::black; };
  // Off: the frame and both diagonals, nothing else.
  for (const QPoint corner :
       {QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(w - 1, 0), QPoint(0, h - 1)}) {
    EXPECT_TRUE(black(off, corner));
  }
  EXPECT_TRUE(black(off, {w / 2, 0}));
  EXPECT_TRUE(black(off, {0, h / 2}));
  int crossings = 0;
  // The first and last rows are left out because they belong to the frame, so the black pixels
  // left in this column are where the diagonals pass through it.
  for (int y = 1; y < h - 1; ++y) crossings += black(off, {w / 4, y}) ? 1 : 0;
  EXPECT_EQ(crossings, 2);  // one for each diagonal
  EXPECT_FALSE(black(off, inPicture));
  // On: the 64 × 40 picture in the middle, no frame.
  EXPECT_FALSE(black(on, {0, 0}));
  // This point lies on a diagonal of the crossed frame, so it also shows that the cross is gone.
  EXPECT_FALSE(black(on, {w / 4, h / 4}));
  EXPECT_TRUE(black(on, inPicture));
  // The first and the last pixel of the picture. Both being black pins down its position and its
  // size, since offsets 63 and 39 are the last of 64 and 40.
  EXPECT_TRUE(black(on, {(w - 64) / 2, (h - 40) / 2}));
  EXPECT_TRUE(black(on, {(w - 64) / 2 + 63, (h - 40) / 2 + 39}));
  EXPECT_FALSE(black(on, rightOfPicture));
  // Mode 0 chosen with the picture loaded: the frame again.
  EXPECT_EQ(offAgain, off);
  ExpectPlayedCleanly(runner);
}

}  // namespace
}  // namespace kalvimo
