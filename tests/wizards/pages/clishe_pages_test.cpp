// The header and advertising line pages.
#include "wizards/pages/clishe_pages.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "tests/wizards/pages/page_test_util.h"
#include "wizards/pages/page_grid.h"

namespace quillon::wizards {
namespace {

using test::PurposesPut;
using test::TFakeWizardDriver;

const QString kMarker(QChar(0xBB));

// Builds a caption from character codes; a zero is appended like any other code and does not end
// the string.
fiscal::WideString Bytes(std::initializer_list<int> codes) {
  std::string bytes;
  for (int c : codes) bytes.push_back(static_cast<char>(c));
  return fiscal::AnsiToWide(bytes);
}

TEST(PictureLines, ACaptionOfFourOrMoreStartingWithTenIsAPicture) {
  struct Case {
    fiscal::WideString caption;
    std::optional<TPicture> picture;
  };
  // A picture is the code 10, one byte for the first number and two for the second, high byte
  // first: 0x12, 0x34 gives 0x1234. Three codes are too few, a 10 further in does not count, and
  // codes after the fourth are ignored.
  const Case cases[] = {
      {Bytes({10, 3, 0, 20}), TPicture{3, 20}},
      {Bytes({10, 200, 0x12, 0x34}), TPicture{200, 0x1234}},
      {Bytes({10, 3, 0}), std::nullopt},
      {Bytes({10, 1, 0, 5, 65, 66, 67}), TPicture{1, 5}},
      {Bytes({65, 10, 3, 0, 20}), std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureOfCaption(c.caption), c.picture);
    if (c.picture) {
      // The round trip starts from the parsed picture, so trailing text in a caption does not
      // matter here.
      EXPECT_EQ(PictureOfCaption(PictureCaption(*c.picture)), c.picture);
    }
  }
  EXPECT_EQ(PictureCaption({3, 20}), Bytes({10, 3, 0, 20}));
}

class ClishePages : public ::testing::Test {
 protected:
  ClishePages() : driver(TFakeWizardDriver::Create(&fake)) {
    for (int l = 1; l <= 20; ++l) {
      fake->captions[68 + l] = fiscal::AsciiToWide(std::string("Line ").append(std::to_string(l)));
    }
    fake->values = {{66, 6}, {67, 20}};
  }
  static void Key(QWidget* target, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }
  // Must stay declared before `driver`: Create stores the pointer through &fake while `driver` is
  // initialised, and a later declaration would reset it to null afterwards.
  TFakeWizardDriver* fake = nullptr;
  Variant driver;
  int steps = 0;
};

TEST_F(ClishePages, TextAndPictureLinesReadAndWrittenBack) {
  fake->captions[70] = Bytes({10, 3, 0, 20, 65, 66});
  fake->captions[71] = u"Две\tширины";
  fake->captions[72] = Bytes({10, 3, 0});
  TfrmWizard_Clishe2_3Prop page(nullptr, driver, 36, true);
  ASSERT_TRUE(test::Read(page, steps).ok);
  // Twenty lines plus the two values 66 and 67.
  EXPECT_EQ(steps, 22);
  EXPECT_EQ(page.SGClishe->rowCount(), 20);
  EXPECT_EQ(RowTitle(page.SGClishe, 19), "20");
  EXPECT_TRUE(page.HasPicture(1));
  EXPECT_EQ(CellText(page.SGClishe, 1, 0), "");
  // The grid shows the tab as the marker, and the write further down has to turn it back into a
  // tab.
  EXPECT_EQ(CellText(page.SGClishe, 2, 0), QString::fromUtf8("Две") + kMarker + "ширины");
  EXPECT_FALSE(page.HasPicture(3));
  EXPECT_EQ(page.cbCountPrintLinesJourn->currentText(), "20");
  fake->log.clear();
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(steps, 22);
  EXPECT_EQ(PurposesPut(*fake).size(), 22u);
  EXPECT_EQ(fake->captions[70], Bytes({10, 3, 0, 20}));  // what followed the picture is gone
  EXPECT_EQ(fake->captions[71], u"Две\tширины");
  EXPECT_EQ(fake->values[66], 6);
}

TEST_F(ClishePages, EnterInsertsALineWhileTheLastIsEmpty) {
  fake->captions[88] = u"";
  TfrmWizard_Clishe2_3Prop page(nullptr, driver, 36, true);
  ASSERT_TRUE(test::Read(page, steps).ok);
  QLineEdit* editor = test::OpenEditor(page.SGClishe, 2, 0);
  ASSERT_NE(editor, nullptr);
  editor->setCursorPosition(0);
  int changes = 0;
  QObject::connect(&page, &TWizardPage::modified, [&changes] { ++changes; });
  Key(editor, Qt::Key_Return);
  EXPECT_EQ(page.Line(2).text, "");
  EXPECT_EQ(page.Line(3).text, "Line 3");
  EXPECT_EQ(page.Line(19).text, "Line 19");
  EXPECT_EQ(page.SGClishe->currentRow(), 2);
  EXPECT_GE(changes, 1);
  // Now the last line holds text: Enter does nothing.
  editor = test::OpenEditor(page.SGClishe, 4, 0);
  ASSERT_NE(editor, nullptr);
  editor->setCursorPosition(0);
  EXPECT_FALSE(page.InsertLine());
  EXPECT_EQ(page.Line(4).text, "Line 4");
}

TEST_F(ClishePages, DeleteRemovesAnEmptyLineOrAPictureLine) {
  fake->captions[73] = u"";
  fake->captions[75] = Bytes({10, 2, 0, 0});
  TfrmWizard_Clishe2_3Prop page(nullptr, driver, 36, true);
  ASSERT_TRUE(test::Read(page, steps).ok);
  QLineEdit* editor = test::OpenEditor(page.SGClishe, 4, 0);
  ASSERT_NE(editor, nullptr);
  Key(editor, Qt::Key_Delete);
  EXPECT_EQ(page.Line(4).text, "Line 6");
  EXPECT_EQ(page.Line(18).text, "Line 20");
  EXPECT_EQ(page.Line(19).text, "");
  EXPECT_TRUE(page.HasPicture(5));  // line 7, the picture, moved up to row 6
  page.SGClishe->setCurrentCell(5, 0);
  EXPECT_TRUE(page.DeleteLine());
  EXPECT_FALSE(page.HasPicture(5));
  EXPECT_EQ(page.Line(5).text, "Line 8");
}

TEST_F(ClishePages, TheTextCommandTurnsAPictureBackIntoItsText) {
  fake->captions[69] = Bytes({10, 4, 0, 8});
  TfrmWizard_Clishe2_3Prop page(nullptr, driver, 36, true);
  ASSERT_TRUE(test::Read(page, steps).ok);
  page.SGClishe->setCurrentCell(0, 0);
  int changes = 0;
  QObject::connect(&page, &TWizardPage::modified, [&changes] { ++changes; });
  // The caption held nothing after the picture's four codes, so the line becomes an empty text,
  // which the write below stores.
  page.SpeedButton2Click();
  EXPECT_FALSE(page.HasPicture(0));
  EXPECT_EQ(changes, 1);
  page.SpeedButton2Click();  // a text line is left alone
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(test::Write(page, steps).ok);
  EXPECT_EQ(fake->captions[69], u"");
}

TEST_F(ClishePages, PlainLinesShowTheAvailableOnesAndWriteThemAll) {
  for (int l = 1; l <= 20; ++l) {
    if (l > 4) fake->captionCodes[68 + l] = -3841;
  }
  TfrmWizard_ClisheProp page(nullptr, driver, 69, 20, 24);
  EXPECT_EQ(page.StepCount(), 20);
  // The column is as wide as 24 spaces in the grid's font plus 4 pixels.
  EXPECT_EQ(page.SGClishe->columnWidth(0),
            QFontMetrics(page.SGClishe->font()).horizontalAdvance(u' ') * 24 + 4);
  ASSERT_TRUE(test::Read(page, steps).ok);
  EXPECT_EQ(page.SGClishe->rowCount(), 4);
  fake->log.clear();
  ASSERT_TRUE(test::Write(page, steps).ok);
  // The write covers all 20 purposes, including the 16 that have no row in the grid.
  EXPECT_EQ(PurposesPut(*fake).size(), 20u);
  EXPECT_EQ(fake->captions[69], u"Line 1");
  // The editor keeps a line within its length.
  QLineEdit* editor = test::OpenEditor(page.SGClishe, 0, 0);
  ASSERT_NE(editor, nullptr);
  editor->setText("123456789012345678901234");
  editor->setCursorPosition(24);
  // The text already has its full 24 characters, so the typed one must be refused.
  test::Type(editor, "x");
  EXPECT_EQ(editor->text().size(), 24);
}

TEST_F(ClishePages, PlainLinesInsertAndDeleteAtTheStartOfALine) {
  // Purpose 74 is the last of this page's six lines, left empty so that Return has room.
  fake->captions[74] = u"";
  TfrmWizard_ClisheProp page(nullptr, driver, 69, 6, 24);
  ASSERT_TRUE(test::Read(page, steps).ok);
  QLineEdit* editor = test::OpenEditor(page.SGClishe, 1, 0);
  ASSERT_NE(editor, nullptr);
  editor->setCursorPosition(0);
  Key(editor, Qt::Key_Return);
  EXPECT_EQ(page.LineText(1), "");
  EXPECT_EQ(page.LineText(2), "Line 2");
  EXPECT_EQ(page.LineText(5), "Line 5");
  Key(editor, Qt::Key_Delete);
  EXPECT_EQ(page.LineText(1), "Line 2");
  EXPECT_EQ(page.LineText(5), "");
}

}  // namespace
}  // namespace quillon::wizards
