// The picture manager and the picture input dialog.
#include "wizards/pages/picture_manager.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>

#include "platform/ui/ui_services.h"
#include "tests/wizards/pages/page_test_util.h"
#include "wizards/common/wizard_ui.h"

namespace quillon::wizards {
namespace {

using test::TFakeWizardDriver;

// Sets the dialog before a fake driver whose memory, replies and log the tests change and read
// through fake, with scripted prompts in place of real ones. scopedUi and scopedServices are
// declared after what they refer to, and the dialog last, so it is destroyed while the rest is
// still there.
class PictureManager : public ::testing::Test {
 protected:
  PictureManager()
      : driver(TFakeWizardDriver::Create(&fake)),
        scopedUi(ui),
        scopedServices(services),
        dialog(driver) {
    // The text is given without an exclamation mark; the wizard's side adds it, as the error
    // expected below ends in one.
    fake->descriptions[-3898] = u"Неверный номер картинки";
    // One picture of three lines of two bytes: 16 dots wide and 3 high, the figures expected in
    // the status test.
    fake->pictures = {{{0xFF, 0x00}, {0x0F, 0xF0}, {0x00, 0x00}}};
    fake->freeBytes = 1200;
    fake->pixelLineLength = 320;
  }
  QStringList Lines() const { return dialog.MInfo->toPlainText().split(u'\n'); }

  // Must be declared ahead of driver. Create fills the pointer through its address while driver is
  // being built; were fake declared later, its own initializer would then set it back to null.
  TFakeWizardDriver* fake = nullptr;
  Variant driver;
  TScriptedWizardUi ui;
  ScopedWizardUi scopedUi;
  fiscal::ScriptedUiServices services;
  fiscal::ScopedUiServices scopedServices;
  TfrmWizard_Service2_3Prop dialog;
};

TEST_F(PictureManager, StatusOfTheMemoryAndOfOnePicture) {
  // Pairs a memory state with the number of lines shown: states 0 and 1 add a line on the last
  // picture, state 2 does not.
  for (const auto& [state, lines] : std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 2}}) {
    fake->pictureState = state;
    dialog.btnGetStatusPictureArray->click();
    const QStringList shown = Lines();
    ASSERT_EQ(shown.size(), lines) << state;
    EXPECT_EQ(shown[0], QString::fromUtf8("Свободно байт: 1200"));
    EXPECT_EQ(shown[1], QString::fromUtf8("Количество картинок: 1"));
    if (state == 1) {
      EXPECT_EQ(shown[2],
                QString::fromUtf8("Состояние последней картинки: добавлена не полностью"));
    }
  }
  fake->pictureState = 0;
  dialog.btnGetStatusPicture->click();
  EXPECT_EQ(Lines(), (QStringList{QString::fromUtf8("Ширина: 16"), QString::fromUtf8("Высота: 3"),
                                  QString::fromUtf8("Состояние: добавлена полностью")}));
  EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(PictureManager, AFailureIsShownWithItsTextAndKeepsWhatWasShown) {
  dialog.btnGetStatusPictureArray->click();
  const QString before = dialog.MInfo->toPlainText();
  // The fake holds one picture, so number 7 fails; the memo must go on showing the earlier status.
  dialog.edtPictureNumber->setText("7");
  dialog.btnGetStatusPicture->click();
  EXPECT_EQ(ui.Errors(), std::vector<QString>{QString::fromUtf8("Неверный номер картинки!")});
  EXPECT_EQ(dialog.MInfo->toPlainText(), before);
  fake->pictures.clear();
  dialog.btnDeleteLastPicture->click();
  EXPECT_EQ(ui.Errors().size(), 2u);
}

TEST_F(PictureManager, AddingAPictureShowsItsNumberAndACancelledChoiceDoesNothing) {
  fake->pictureInFile = {{0x01}};
  services.QueueCancel();
  dialog.btnAddPictureLineFromFile->click();
  EXPECT_EQ(fake->pictures.size(), 1u);
  EXPECT_EQ(dialog.edtPictureNumber->text(), "1");
  services.QueueText(u"/tmp/logo.bmp");
  fake->showProgress = false;
  dialog.btnAddPictureLineFromFile->click();
  EXPECT_FALSE(fake->showProgress);  // the caller's choice back after the transfer
  EXPECT_EQ(fake->pictures.size(), 2u);
  EXPECT_EQ(fake->fileName, u"/tmp/logo.bmp");
  // The end value alone cannot tell whether progress was ever switched on, so the log is searched
  // for the moment it was.
  EXPECT_NE(std::find(fake->log.begin(), fake->log.end(), "put ShowProgress True"),
            fake->log.end());
  EXPECT_EQ(dialog.edtPictureNumber->text(), "2");
  const auto requests = services.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().kind, fiscal::ScriptedUiServices::Kind::FileName);
  EXPECT_FALSE(requests.back().file.save);
  // A failed transfer leaves the number as it was.
  fake->methodCodes[u"AddPictureFromFile"] = -3899;
  services.QueueText(u"/tmp/big.bmp");
  dialog.edtPictureNumber->setText("1");
  dialog.btnAddPictureLineFromFile->click();
  EXPECT_EQ(dialog.edtPictureNumber->text(), "1");
  EXPECT_EQ(ui.Errors().size(), 1u);
}

TEST_F(PictureManager, PrintPassesNumberMarginAndAlignment) {
  dialog.edtLeftMargin->setText("24");
  dialog.cbAlignment->setCurrentIndex(2);
  dialog.btnPrintPicture->click();
  ASSERT_EQ(fake->printed.size(), 1u);
  // The number was not set here, so this 1 is the dialog's own starting value.
  EXPECT_EQ(fake->printed[0].picture, 1);
  EXPECT_EQ(fake->printed[0].margin, 24);
  EXPECT_EQ(fake->printed[0].alignment, 2);
  dialog.btnClearPictureArray->click();
  EXPECT_TRUE(fake->pictures.empty());
}

TEST_F(PictureManager, TheEditsTakeNumbersWithinTheirLimits) {
  struct Case {
    QLineEdit* TfrmWizard_Service2_3Prop::*edit;
    const char* start;
    const char* typed;
    const char* shown;
  };
  // The upper limits are 255 for the number and the driver's pixel line, 320 here, for the margin.
  // A key that would take the text past them is dropped: 25 and 6 would give 256, so 25 stays.
  const Case cases[] = {
      {&TfrmWizard_Service2_3Prop::edtPictureNumber, "25", "5", "255"},
      {&TfrmWizard_Service2_3Prop::edtPictureNumber, "25", "6", "25"},    // above 255
      {&TfrmWizard_Service2_3Prop::edtPictureNumber, "255", "1", "255"},  // a fourth digit
      {&TfrmWizard_Service2_3Prop::edtPictureNumber, "1", "a", "1"},
      {&TfrmWizard_Service2_3Prop::edtLeftMargin, "32", "0", "320"},
      {&TfrmWizard_Service2_3Prop::edtLeftMargin, "32", "1", "32"},  // beyond the line
  };
  for (const Case& c : cases) {
    QLineEdit* edit = dialog.*c.edit;
    edit->setText(c.start);
    edit->setCursorPosition(edit->text().size());
    test::Type(edit, c.typed);
    EXPECT_EQ(edit->text(), c.shown) << c.start << " + " << c.typed;
  }
  // Backspace on the last digit puts the least number in, selected; Delete does nothing.
  dialog.edtPictureNumber->setText("7");
  dialog.edtPictureNumber->setCursorPosition(1);
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(dialog.edtPictureNumber, &backspace);
  EXPECT_EQ(dialog.edtPictureNumber->text(), "1");
  EXPECT_EQ(dialog.edtPictureNumber->selectedText(), "1");
  dialog.edtLeftMargin->setText("12");
  // At position 0 an ordinary Delete would remove the 1 and leave 2.
  dialog.edtLeftMargin->setCursorPosition(0);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(dialog.edtLeftMargin, &del);
  EXPECT_EQ(dialog.edtLeftMargin->text(), "12");
  // A paste is held to the same limits.
  dialog.edtPictureNumber->setText("12");
  dialog.edtPictureNumber->selectAll();
  // insert replaces the selection, so the text under check is 999 alone; refused, it leaves the
  // old 12 in place.
  dialog.edtPictureNumber->insert("999");
  EXPECT_EQ(dialog.edtPictureNumber->text(), "12");
  dialog.edtPictureNumber->selectAll();
  dialog.edtPictureNumber->insert("200");
  EXPECT_EQ(dialog.edtPictureNumber->text(), "200");
  // With no pixel line only 0 fits.
  fake->pixelLineLength = 0;
  // The pixel line was changed after the dialog was built, and the limit still follows: it is not
  // fixed when the dialog is created.
  dialog.edtLeftMargin->setText("0");
  dialog.edtLeftMargin->setCursorPosition(1);
  test::Type(dialog.edtLeftMargin, "1");
  EXPECT_EQ(dialog.edtLeftMargin->text(), "0");
}

TEST_F(PictureManager, ThePictureInputGivesBothNumbersOrNeither) {
  std::uint8_t number = 3;
  int margin = 8;
  TfrmInputPicture input(driver);
  input.edtPictureNumber->setText("12");
  input.edtLeftMargin->setText("40");
  EXPECT_FALSE(TakeInputPicture(input, driver, QDialog::Rejected, number, margin));
  EXPECT_EQ(number, 3);
  EXPECT_TRUE(TakeInputPicture(input, driver, QDialog::Accepted, number, margin));
  EXPECT_EQ(number, 12);
  EXPECT_EQ(margin, 40);
  struct Case {
    const char* number;
    const char* margin;
  };
  // No integer, a number beyond 8 bits, a margin beyond the pixel line (320).
  const Case bad[] = {{"5", "x"}, {"300", "0"}, {"0", "0"}, {"5", "321"}, {"5", "-1"}};
  // Zero fails too, as numbers start at 1. 300 has to be refused before it is narrowed, because a
  // std::uint8_t would turn it into 44.
  for (const Case& c : bad) {
    input.edtPictureNumber->setText(c.number);
    input.edtLeftMargin->setText(c.margin);
    EXPECT_THROW(TakeInputPicture(input, driver, QDialog::Accepted, number, margin),
                 fiscal::Exception)
        << c.number << " " << c.margin;
    // In the pair 5 and x the number is good, yet it must not be stored: neither result may be set
    // until both fields have passed.
    EXPECT_EQ(number, 12);
    EXPECT_EQ(margin, 40);
  }
  // OK with a bad margin shows why and keeps the dialog open.
  input.show();
  // The loop's last case left -1 in the margin, which is the bad value OK meets here.
  input.btnOK->click();
  EXPECT_EQ(ui.Errors().size(), 1u);
  EXPECT_TRUE(input.isVisible());
}

TEST_F(PictureManager, InputPictureShowsTheGivenNumbersAndReturnsOnCancel) {
  std::uint8_t number = 9;
  int margin = 16;
  bool seen = false;
  // Queued before the call, as InputPicture blocks and the timer fires in the dialog's own event
  // loop. The flag is needed because a dialog that never showed the given numbers would otherwise
  // pass unnoticed.
  QTimer::singleShot(0, [&seen] {
    auto* shown = dynamic_cast<TfrmInputPicture*>(QApplication::activeModalWidget());
    if (shown != nullptr) {
      seen = shown->edtPictureNumber->text() == "9" && shown->edtLeftMargin->text() == "16";
      shown->btnCancel->click();
    }
  });
  // Should the dialog never close, this timer ends the test's wait.
  QTimer::singleShot(std::chrono::seconds(5), [] {
    if (QWidget* modal = QApplication::activeModalWidget()) static_cast<QDialog*>(modal)->done(0);
  });
  EXPECT_FALSE(InputPicture(driver, number, margin));
  EXPECT_TRUE(seen);
  EXPECT_EQ(number, 9);
}

}  // namespace
}  // namespace quillon::wizards
