// The numeric input filter on a real QLineEdit (offscreen platform).
#include "driver/common/qt/qel_numeric_filter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <cstdlib>

#include "tests/driver/common_qt/key_input.h"

namespace quillon {
namespace {

using test::Key;
using test::Type;

// The text goes in through setText, not as key presses, so the check itself is tested and not the
// typing path. The length starts at -1, which no text size can equal, so a check that returns
// without reporting a length fails here for valid and invalid texts alike.
bool Valid(TQelNumericFilter& f, const QString& text) {
  f.Edit()->setText(text);
  int length = -1;
  const bool ok = f.IsTextValid(length);
  EXPECT_EQ(length, text.size());
  return ok;
}

TEST(NumericFilter, PasswordPromptTexts) {
  QLineEdit edit;
  TQelNumericFilter f(&edit, 8, 0, false, u'.');
  struct Case {
    const char* text;
    bool valid;
  };
  // clang-format off
  const Case cases[] = {
      {"12345678", true}, {"0", true},     {"123456789", false}, {"01", false},
      {"-1", false},      {"1.", false},   {"", false},          {"1a", false},
      {"00", false},      {" 1", false},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(Valid(f, QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(NumericFilter, MoneyTexts) {
  QLineEdit edit;
  // The limits count digits, not characters: "-12345,67" passes with five digits before the comma
  // and two after it, while "123456" and "1,234" each have one digit too many. "-" and "12," must
  // pass although they are unfinished, because typing a longer number goes through them.
  TQelNumericFilter f(&edit, 5, 2, true, u',');
  struct Case {
    const char* text;
    bool valid;
  };
  // clang-format off
  const Case cases[] = {
      {"-12345,67", true}, {"0,5", true},   {",5", true},     {"-", true},
      {"12,", true},       {"1,234", false}, {"123456", false}, {"1-2", false},
      {"--1", false},      {"1,2,3", false}, {"1.5", false},    {"-05", false},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(Valid(f, QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(NumericFilter, TypingKeepsTheTextValid) {
  QLineEdit edit;
  TQelNumericFilter f(&edit, 8, 0, false, u'.');
  // "1234" goes in, "a" is refused and "5678" fills the eight places. After that "9" and "0" are
  // refused as a ninth digit, and "-" and "." because this filter takes neither.
  Type(edit, QStringLiteral("1234a5678-9.0"));
  EXPECT_EQ(edit.text(), QStringLiteral("12345678"))
      << "letter, ninth digit, sign and point refused";
  EXPECT_EQ(edit.cursorPosition(), 8);

  // A refused key keeps the selection it would have replaced.
  edit.setSelection(2, 3);
  Type(edit, QStringLiteral("x"));
  EXPECT_EQ(edit.text(), QStringLiteral("12345678"));
  EXPECT_EQ(edit.selectionStart(), 2);
  EXPECT_EQ(edit.selectedText(), QStringLiteral("345"));
  // An accepted key does replace the selection: "345" goes and "9" takes its place between "12"
  // and "678".
  Type(edit, QStringLiteral("9"));
  EXPECT_EQ(edit.text(), QStringLiteral("129678"));
}

TEST(NumericFilter, DeletingEverythingBringsTheTextBackSelected) {
  QLineEdit edit;
  TQelNumericFilter f(&edit, 8, 0, false, u'.');
  Type(edit, QStringLiteral("42"));
  edit.selectAll();
  // An empty text is not valid here, so the deletion is undone. The text has to come back
  // selected, or the "7" typed next would extend it to "427" instead of starting a new number.
  Key(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), QStringLiteral("42"));
  EXPECT_EQ(edit.selectedText(), QStringLiteral("42"));
  Type(edit, QStringLiteral("7"));
  EXPECT_EQ(edit.text(), QStringLiteral("7")) << "the next digit replaces the selection";
  Key(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), QStringLiteral("7"));
}

TEST(NumericFilter, PasteIsCheckedLikeTyping) {
  QLineEdit edit;
  TQelNumericFilter f(&edit, 8, 0, false, u'.');
  Type(edit, QStringLiteral("12"));
  QApplication::clipboard()->setText(QStringLiteral("34"));
  // The clipboard may not hold what was put there on some platforms. The test is then skipped,
  // since the pastes below would prove nothing.
  if (QApplication::clipboard()->text() != QStringLiteral("34")) GTEST_SKIP() << "no clipboard";
  Key(edit, Qt::Key_V, QString(), Qt::ControlModifier);
  EXPECT_EQ(edit.text(), QStringLiteral("1234"));
  // A paste is taken or refused as a whole: the valid "5" in front of the "x" must not get in
  // alone.
  QApplication::clipboard()->setText(QStringLiteral("5x"));
  Key(edit, Qt::Key_V, QString(), Qt::ControlModifier);
  EXPECT_EQ(edit.text(), QStringLiteral("1234"));
  // "1234" and these five digits would make nine. The paste is not cut down to the four digits
  // that still fit.
  QApplication::clipboard()->setText(QStringLiteral("56789"));
  Key(edit, Qt::Key_V, QString(), Qt::ControlModifier);
  EXPECT_EQ(edit.text(), QStringLiteral("1234")) << "nine digits refused";
}

class EvenOnly : public TQelNumericFilter {
 public:
  using TQelNumericFilter::TQelNumericFilter;

 protected:
  // Reads the edit's own text, so the filter has to ask after the new text is in place. "23" is
  // odd and gives way to "2" again, after which "4" makes the allowed "24".
  bool IsValueAllowed() const override { return Edit()->text().toInt() % 2 == 0; }
};

TEST(NumericFilter, DescendantsNarrowTheValue) {
  QLineEdit edit;
  EvenOnly f(&edit, 3, 0, false, u'.');
  Type(edit, QStringLiteral("2"));
  Type(edit, QStringLiteral("3"));
  Type(edit, QStringLiteral("4"));
  EXPECT_EQ(edit.text(), QStringLiteral("24"));
}

TEST(NumericFilter, FreedWithItsEditAndDetachedWhenDeleted) {
  auto* edit = new QLineEdit;
  // QPointer turns null when its object is destroyed, which lets the last check see the filter's
  // end without touching freed memory.
  QPointer<TQelNumericFilter> f = new TQelNumericFilter(edit, 2, 0, false, u'.');
  // The edit outlives this filter and must then take letters again, so nothing of the filter may
  // stay attached to it.
  delete f.data();
  Type(*edit, QStringLiteral("abc"));
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));
  f = new TQelNumericFilter(edit, 2, 0, false, u'.');
  // The filter goes with its edit, so deleting it here as well would free it twice.
  delete edit;
  EXPECT_TRUE(f.isNull());
}

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt picks its platform plugin while this object is constructed, so the variable has to be set
  // before it. Widgets also need the application object to exist, hence a main of its own that
  // keeps it alive through all the tests.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
