#pragma once
// The pages of the receipt header and advertising lines: text lines, and on
// registers that store pictures, lines that print a stored picture.

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "wizards/common/wizard_page.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards {

// The picture a line prints: the stored picture's number and the left offset
// in pixels.
struct TPicture {
  std::uint8_t PictureNumber = 1;
  std::uint16_t LeftMargin = 0;
  bool operator==(const TPicture&) const = default;
};

// A caption of at least 4 characters starting with character 10 is a picture
// line: the second character's code is the number, the third and fourth the
// margin, high byte first (codes as code page 1251 bytes). Others are text.
std::optional<TPicture> PictureOfCaption(const fiscal::WideString& caption);
fiscal::WideString PictureCaption(const TPicture& picture);

// One line of a header page: its text, and the picture that replaces it
// while there is one (the text stays, unseen and unwritten).
struct TClisheLine {
  QString text;
  std::optional<TPicture> picture;
};

// Moves the lines [row, last - 1] one down (the last is overwritten) or the
// lines [row + 1, last] one up (the last keeps a copy); `last` is the last
// row in view.
void ShiftRowsDown(std::vector<TClisheLine>& lines, int row, int last);
void ShiftRowsUp(std::vector<TClisheLine>& lines, int row, int last);

// Twenty lines of text or pictures and the number of lines each tape prints.
class TfrmWizard_Clishe2_3Prop : public TWizardPage {
 public:
  static constexpr int kLines = 20;

  TfrmWizard_Clishe2_3Prop(QWidget* owner, const Variant& driver, int lineLength, bool editKeys);
  int StepCount() const override { return kLines + 2; }

  bool HasPicture(int row) const;
  const TClisheLine& Line(int row) const { return lines_[static_cast<std::size_t>(row)]; }

  // The line commands on the current line.
  void SpeedButton1Click();  // picture
  void SpeedButton2Click();  // text
  void SpeedButton3Click();  // double-width marker
  // Enter and Delete at the start of a line; true when they acted.
  bool InsertLine();
  bool DeleteLine();

  QWidget* Panel2;
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QToolButton* SpeedButton3;
  QComboBox* cbCountPrintLinesReceipt;
  QComboBox* cbCountPrintLinesJourn;
  TWizardStringGrid* SGClishe;

 protected:
  void ReadSettings(const TProgressStep& step) override;
  void WriteSettings(const TProgressStep& step) override;

 private:
  // The rows in view from the lines; editing off on picture lines.
  void ShowLines();
  void SGClisheClick();
  void LineCommandDone(int row);

  TWizardValues FDriver;
  int FLineLength;
  bool FEditKeys;
  std::vector<TClisheLine> lines_;
};

// Plain text lines from a first caption purpose on.
class TfrmWizard_ClisheProp : public TWizardPage {
 public:
  TfrmWizard_ClisheProp(QWidget* owner, const Variant& driver, int firstCaption, int lineCount,
                        int lineLength);
  int StepCount() const override { return FLineCount; }
  QString LineText(int row) const;
  bool InsertLine();
  bool DeleteLine();

  TWizardStringGrid* SGClishe;

 protected:
  void ReadSettings(const TProgressStep& step) override;
  void WriteSettings(const TProgressStep& step) override;

 private:
  void ShowLines();

  TWizardValues FDriver;
  int FFirstCaption;
  int FLineCount;
  int FLineLength;
  std::vector<TClisheLine> lines_;
};

TWizardPage* CreateClishe2_3Prop(QWidget* owner, const Variant& driver, int lineLength,
                                 bool editKeys);
TWizardPage* CreateClisheProp(QWidget* owner, const Variant& driver, int firstCaption,
                              int lineCount, int lineLength);

}  // namespace quillon::wizards
