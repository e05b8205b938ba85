#pragma once
// The picture memory of the register: the manager dialog (status, add from a
// bitmap file, delete the last picture, clear, print) and the small dialog
// that asks for a picture number and a left margin.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdint>

#include "platform/automation/variant.h"

namespace quillon::wizards {

using fiscal::automation::Variant;

class TfrmWizard_Service2_3Prop : public QDialog {
 public:
  explicit TfrmWizard_Service2_3Prop(const Variant& driver, QWidget* parent = nullptr);

  QPlainTextEdit* MInfo;
  QLineEdit* edtPictureNumber;
  QLineEdit* edtLeftMargin;
  QComboBox* cbAlignment;
  QPushButton* btnGetStatusPicture;
  QPushButton* btnGetStatusPictureArray;
  QPushButton* btnClearPictureArray;
  QPushButton* btnAddPictureLineFromFile;
  QPushButton* btnPrintPicture;
  QPushButton* btnDeleteLastPicture;
  QPushButton* btnClose;

  void btnGetStatusPictureArrayClick();
  void btnGetStatusPictureClick();
  void btnAddPictureLineFromFileClick();
  void btnDeleteLastPictureClick();
  void btnClearPictureArrayClick();
  void btnPrintPictureClick();

 private:
  // Runs a button's steps; any failure is shown with "!" after its text.
  template <class F>
  void Guarded(F steps);
  // Calls a driver method; raises the driver's description when `failed`
  // holds for its result.
  int Call(std::u16string_view method, bool negativeOnly);
  void SetLines(const QStringList& lines);

  Variant FDriver;
};

class TfrmInputPicture : public QDialog {
 public:
  explicit TfrmInputPicture(const Variant& driver, QWidget* parent = nullptr);

  QLineEdit* edtPictureNumber;
  QLineEdit* edtLeftMargin;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  Variant FDriver;
};

// The picture margin's upper limit: the driver's pixel line length (0 when
// the driver does not tell).
double PixelLineLimit(const Variant& driver) noexcept;

void ShowPictureManager(const Variant& driver);
// Asks for a picture number and a left margin; true on OK with both taken.
// Both are checked (1..255, 0..the pixel line) before either is given back.
bool InputPicture(const Variant& driver, std::uint8_t& pictureNumber, int& leftMargin);

struct TInputPictureValues {
  std::uint8_t pictureNumber;
  int leftMargin;
};
// The dialog's two numbers, or an error naming the one out of bounds.
TInputPictureValues CheckInputPicture(const TfrmInputPicture& dialog, const Variant& driver);
// What InputPicture does once its dialog is closed with `result`.
bool TakeInputPicture(const TfrmInputPicture& dialog, const Variant& driver, int result,
                      std::uint8_t& pictureNumber, int& leftMargin);

}  // namespace quillon::wizards
