#pragma once
// The programming dialogs: baud rates, passwords, taxes, department names,
// titles, the graphic header, the serial number and the receipt header.
//
// Control names (objectName), for scripts and tests; every dialog also has
// OKBtn, CancelBtn and HelpBtn:
//   TProgBaudRateForm      BaudRateCombo ("9600 б/с", "19200 б/с" [, "57600 б/с", "115200 б/с"])
//   TProgPasswordForm      PasswordEdit, ConfirmEdit (4 characters each)
//   TProgOperPasswordForm  OperNEdit (0..99), NameEdit (40), PasswordEdit, ConfirmEdit (4 each)
//   TProgTaxForm           TaxIndexNEdit (0..4), TaxNameEdit, TaxValueEdit (percent, e.g. "18,5")
//   TProgDepartNameForm    DepartNEdit (0..99), NameEdit (40)
//   TProgTitleForm         TitleNEdit (0..999), TextEdit
//   TProgGrHeaderForm      DisableRBtn, EnableRBtn, StoreRBtn, PrintRBtn (modes 0..3),
//                          PictureNEdit (1..7), LoadBtn ("Загрузить..."), PreviewBox
//   TProgSerialNumberForm  SerialEdit (7 characters)
//   TProgHeaderForm        Line1Edit .. Line4Edit (40 characters each)

#include <QImage>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/text.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"

class QComboBox;
class QLocale;
class QLineEdit;
class QRadioButton;
class QPushButton;

namespace fiscal::service {
class TPOSNumberEdit;
}

namespace kalvimo {

class TProgGrHeaderTask;

// A tax rate typed in percent, read exactly ("18,5" with the decimal comma
// of a Russian `locale`; a point is taken too where the locale does not group
// digits with it; blanks around), as hundredths of a percent rounded half to
// even; none when the text is no number or the rate is not in
// 0 <= rate < 99.995.
std::optional<int> ParseTaxRate(std::u16string_view text, const QLocale& locale);

class TProgBaudRateForm : public TKalvimoDialog {
 public:
  explicit TProgBaudRateForm(QWidget* parent = nullptr);

  // highRates: 57600 and 115200 are offered too. In: the current rate (its
  // entry is selected when listed); on OK the rate chosen.
  bool Execute(bool highRates, int& baudRate);

 protected:
  bool Validate() override;

 private:
  QComboBox* baud_;
};

class TProgPasswordForm : public TKalvimoDialog {
 public:
  explicit TProgPasswordForm(QWidget* parent = nullptr);

  // On OK: the new link password, typed twice alike.
  bool Execute(fiscal::WideString& password);

 protected:
  bool Validate() override;

 private:
  QLineEdit* password_;
  QLineEdit* confirm_;
};

class TProgOperPasswordForm : public TKalvimoDialog {
 public:
  explicit TProgOperPasswordForm(QWidget* parent = nullptr);

  // On OK: the operator's number, name and password (typed twice alike).
  bool Execute(int& oper, fiscal::WideString& name, fiscal::WideString& password);

 protected:
  bool Validate() override;

 private:
  fiscal::service::TPOSNumberEdit* oper_;
  QLineEdit* name_;
  QLineEdit* password_;
  QLineEdit* confirm_;
};

class TProgTaxForm : public TKalvimoDialog {
 public:
  explicit TProgTaxForm(QWidget* parent = nullptr);

  // On OK: the tax index, its name and its rate in hundredths of a percent.
  // The inputs keep what was typed last time.
  bool Execute(int& index, fiscal::WideString& name, int& rate);

 protected:
  bool Validate() override;

 private:
  fiscal::service::TPOSNumberEdit* index_;
  QLineEdit* name_;
  QLineEdit* value_;
};

class TProgDepartNameForm : public TKalvimoDialog {
 public:
  explicit TProgDepartNameForm(QWidget* parent = nullptr);

  bool Execute(int& number, fiscal::WideString& name);

 private:
  fiscal::service::TPOSNumberEdit* number_;
  QLineEdit* name_;
};

class TProgTitleForm : public TKalvimoDialog {
 public:
  explicit TProgTitleForm(QWidget* parent = nullptr);

  bool Execute(int& number, fiscal::WideString& text);

 private:
  fiscal::service::TPOSNumberEdit* number_;
  QLineEdit* text_;
};

// The graphic header: switched off, switched on with a picture, a picture
// stored in one of the register's slots, or a picture printed once.
class TProgGrHeaderForm : public TKalvimoDialog {
 public:
  explicit TProgGrHeaderForm(QWidget* parent = nullptr);
  ~TProgGrHeaderForm() override;

  // printAndStore: storing and printing a picture are offered. On OK fills
  // `task`'s Mode and, for a mode other than 0, the picture (Width bytes a
  // row, Height rows, Image) and for mode 2 PictureNumber. The picture
  // loaded is dropped when Execute ends.
  bool Execute(TProgGrHeaderTask& task, bool printAndStore);

  // The mode chosen (0..3).
  int Mode() const;
  // The monochrome picture loaded (null when none).
  const QImage& Picture() const noexcept { return picture_; }

  // A picture file as the header's monochrome image: the picture at the top
  // left of a white bitmap as wide as the picture rounded down to a multiple
  // of 8; a pixel is black wherever the picture's is not white. Throws
  // std::runtime_error (a message for the user) when the file cannot be read
  // or the picture does not fit the register.
  static QImage LoadPicture(const QString& path);
  // The header's image text: rows from the top, eight pixels a byte with the
  // leftmost in the high bit, 1 for a black pixel, two upper-case hexadecimal
  // digits a byte; pixels beyond the last multiple of 8 are left out.
  static fiscal::WideString PictureText(const QImage& picture);

 private:
  class TPreview;
  struct PictureChoice {
    bool loaded = false;
    std::string failure;  // why the file chosen could not be used
  };

  // A mode chosen by the user: without a picture, one is asked for first;
  // without one the choice returns to 0.
  void ModeClicked(int mode);
  // "Загрузить...": a picture loaded chooses mode 1.
  void LoadClicked();
  // Asks for a picture file and loads it (the picture held before stays
  // when none is loaded).
  PictureChoice AskPicture();
  void ShowPictureError(const std::string& message);
  // Chooses `mode` without asking for a picture.
  void SetMode(int mode);
  // A disabled mode falls back to 0; the slot number only with mode 2.
  void UpdateControls();

  std::array<QRadioButton*, 4> modes_{};
  fiscal::service::TPOSNumberEdit* pictureNumber_;
  QPushButton* load_;
  TPreview* preview_;
  QImage picture_;
  bool settingMode_ = false;
};

class TProgSerialNumberForm : public TKalvimoDialog {
 public:
  explicit TProgSerialNumberForm(QWidget* parent = nullptr);

  // The number read from the register, shown before Execute.
  void SetSerialNumber(const fiscal::WideString& number);
  // On OK: the number typed (digits only, or empty).
  bool Execute(fiscal::WideString& number);

 protected:
  bool Validate() override;

 private:
  QLineEdit* serial_;
};

class TProgHeaderForm : public TKalvimoDialog {
 public:
  explicit TProgHeaderForm(QWidget* parent = nullptr);

  // The lines read from the register, shown before Execute.
  void SetHeaderLines(const std::array<fiscal::WideString, 4>& lines);
  bool Execute(fiscal::WideString& line1, fiscal::WideString& line2, fiscal::WideString& line3,
               fiscal::WideString& line4);

 private:
  std::array<QLineEdit*, 4> lines_{};
};

}  // namespace kalvimo
