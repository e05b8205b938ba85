/*
 * Asks the user for single settings of the register, one modal dialog per setting, and hands the
 * typed values back to the caller. Most dialogs follow one pattern: the constructor lays out
 * labelled rows, Execute shows the dialog and writes its arguments on OK alone, and Validate,
 * where there is one, refuses unusable input. ParseTaxRate turns a typed percentage into whole
 * hundredths. The graphic header dialog is the exception in size: its chosen mode, its loaded
 * picture and its preview have to agree, and it packs the picture into hex text for a task.
 */
#include "service/kalvimo/dialogs/prog_dialogs.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/dialogs/prog_controls.h"
#include "service/kalvimo/vorkel_tasks.h"
#include "service/pos_number_edit.h"

namespace kalvimo {

using fiscal::FromQString;
using fiscal::ToQString;
using fiscal::WideString;

namespace {

constexpr char16_t kPasswordsDiffer[] = u"Пароль и его подтверждения различаются!";

// Sets a vertical layout on the dialog with the form nested in it, and returns the outer one so
// that the caller can put the buttons below the rows. Both belong to the dialog, and form is
// overwritten whatever it held.
QVBoxLayout* NewFormLayout(TKalvimoDialog& dialog, QFormLayout*& form) {
  auto* layout = new QVBoxLayout(&dialog);
  form = new QFormLayout;
  layout->addLayout(form);
  return layout;
}

// Accepts ASCII digits alone, so the subtraction of u'0' in ParseTaxRate stays within 0 to 9.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// ---- Tax rate

std::optional<int> ParseTaxRate(std::u16string_view text, const QLocale& locale) {
  // Works on the digits as text and in whole numbers, so binary fractions cannot disturb the
  // rounding. With a comma as separator, "17,5" becomes 1750 and "5" becomes 500. The result lies
  // between 0 and 9999; text that is not a number, is negative or would round to 100 % gives
  // nullopt.
  const QString decimal = locale.decimalPoint();
  const QString group = locale.groupSeparator();
  // A locale whose decimal separator is longer than one character falls back to the point.
  const char16_t separator = decimal.size() == 1 ? decimal.front().unicode() : u'.';
  // A point typed on the keypad is read as the separator too, unless the
  // locale groups its digits with it.
  const bool pointToo = separator != u'.' && group != QStringLiteral(".");
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);

  std::size_t i = 0;
  bool negative = false;
  // Takes at most one sign. A second one stops the digit loop and is refused below as leftover
  // text.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::u16string whole, fraction;
  while (i < text.size() && IsDigit(text[i])) whole += text[i++];
  if (i < text.size() && (text[i] == separator || (pointToo && text[i] == u'.'))) {
    ++i;
    while (i < text.size() && IsDigit(text[i])) fraction += text[i++];
  }
  // The whole text must be used up, so "5%" and "1 000" are refused. One side of the separator may
  // be empty: "5," and ",5" pass, a lone "," does not.
  if (i != text.size() || (whole.empty() && fraction.empty())) return std::nullopt;

  // "007" becomes "7", and "000" becomes empty, which counts as 0. With the zeros gone, the length
  // check limits percent to two digits, so long input cannot overflow it.
  whole.erase(0, std::min(whole.find_first_not_of(u'0'), whole.size()));
  if (whole.size() > 2) return std::nullopt;  // 100 and more
  int percent = 0;
  for (char16_t c : whole) percent = percent * 10 + (c - u'0');
  // Digits that were not typed count as 0.
  auto fractionDigit = [&](std::size_t k) { return k < fraction.size() ? fraction[k] - u'0' : 0; };
  // Looks at all the fraction digits, so "-0,00" is accepted as zero while "-0,001" is refused,
  // although it would round to zero.
  const bool zero = percent == 0 && fraction.find_first_not_of(u'0') == std::u16string::npos;
  if (negative && !zero) return std::nullopt;
  // rate < 99.995 exactly when its thousandths, cut, are below 99995.
  const int thousandths =
      percent * 1000 + fractionDigit(0) * 100 + fractionDigit(1) * 10 + fractionDigit(2);
  if (thousandths >= 99995) return std::nullopt;
  int hundredths = percent * 100 + fractionDigit(0) * 10 + fractionDigit(1);
  // Half to even on what follows the hundredths.
  const int next = fractionDigit(2);
  const bool moreAfterHalf =
      fraction.size() > 3 && fraction.find_first_not_of(u'0', 3) != std::u16string::npos;
  // An exact half goes to the even neighbour: 0,125 gives 12 and 0,135 gives 14. A non-zero digit
  // after the 5 makes it more than half, so 0,1251 gives 13. The limit check above keeps 99,99
  // from being rounded up to 10000.
  if (next > 5 || (next == 5 && (moreAfterHalf || hundredths % 2 != 0))) ++hundredths;
  return hundredths;
}

// ---- Baud rate

TProgBaudRateForm::TProgBaudRateForm(QWidget* parent)
    : TKalvimoDialog("TProgBaudRateForm", QStringLiteral("Скорость обмена данными"), 18, parent),
      baud_(NewList(*this, "BaudRateCombo")) {
  SetBaudEntries(*baud_, 2);
  QFormLayout* form = nullptr;
  QVBoxLayout* layout = NewFormLayout(*this, form);
  AddRow(*form, QStringLiteral("Новое значение с&корости:"), baud_);
  layout->addLayout(CreateButtons());
  SetFirstInput(baud_);
}

// The entries are set before the search, since BaudEntryOf finds only rates the list holds. With
// highRates false a current rate of 57600 leaves nothing selected, and Validate then insists on a
// choice.
bool TProgBaudRateForm::Execute(bool highRates, int& baudRate) {
  SetBaudEntries(*baud_, highRates ? std::size(kBaudRates) : 2);
  baud_->setCurrentIndex(BaudEntryOf(*baud_, baudRate));
  if (!ShowModal()) return false;
  baudRate = SelectedBaudRate(*baud_);
  return true;
}

bool TProgBaudRateForm::Validate() {
  if (baud_->currentIndex() < 0) return Refuse(baud_, u"Необходимо выбрать скорость передачи!");
  return true;
}

// ---- Passwords

TProgPasswordForm::TProgPasswordForm(QWidget* parent)
    : TKalvimoDialog("TProgPasswordForm", QStringLiteral("Пароль на связь"), 16, parent),
      password_(NewPasswordEdit(*this, "PasswordEdit", 4)),
      confirm_(NewPasswordEdit(*this, "ConfirmEdit", 4)) {
  QFormLayout* form = nullptr;
  QVBoxLayout* layout = NewFormLayout(*this, form);
  AddRow(*form, QStringLiteral("Новый пароль на &связь:"), password_);
  AddRow(*form, QStringLiteral("Под&тверждение пароля:"), confirm_);
  layout->addLayout(CreateButtons());
  SetFirstInput(password_);
}

// Clears both fields at each showing, so an earlier password is not offered again.
bool TProgPasswordForm::Execute(WideString& password) {
  password_->clear();
  confirm_->clear();
  if (!ShowModal()) return false;
  password = FromQString(password_->text());
  return true;
}

// Compares the two fields and nothing else: two empty ones are equal and pass as an empty
// password.
bool TProgPasswordForm::Validate() {
  if (password_->text() != confirm_->text()) return Refuse(confirm_, kPasswordsDiffer);
  return true;
}

TProgOperPasswordForm::TProgOperPasswordForm(QWidget* parent)
    : TKalvimoDialog("TProgOperPasswordForm", QStringLiteral("Пароль оператора"), 16, parent),
      oper_(NewNumberEdit(*this, "OperNEdit", 0, 99)),
      name_(NewTextEdit(*this, "NameEdit", 40)),
      password_(NewPasswordEdit(*this, "PasswordEdit", 4)),
      confirm_(NewPasswordEdit(*this, "ConfirmEdit", 4)) {
  QFormLayout* form = nullptr;
  QVBoxLayout* layout = NewFormLayout(*this, form);
  AddRow(*form, QStringLiteral("Номер &оператора:"), oper_);
  AddRow(*form, QStringLiteral("И&мя оператора:"), name_);
  AddRow(*form, QStringLiteral("П&ароль кассира:"), password_);
  AddRow(*form, QStringLiteral("Под&тверждение:"), confirm_);
  layout->addLayout(CreateButtons());
  SetFirstInput(oper_);
}

bool TProgOperPasswordForm::Execute(int& oper, WideString& name, WideString& password) {
  // Only the passwords are cleared; the number and the name keep what they held when the dialog
  // was last shown.
  password_->clear();
  confirm_->clear();
  if (!ShowModal()) return false;
  oper = oper_->Position();
  name = FromQString(name_->text());
  password = FromQString(password_->text());
  return true;
}

bool TProgOperPasswordForm::Validate() {
  if (password_->text() != confirm_->text()) return Refuse(confirm_, kPasswordsDiffer);
  return true;
}

// ---- Tax, department name, title

TProgTaxForm::TProgTaxForm(QWidget* parent)
    : TKalvimoDialog("TProgTaxForm", QStringLiteral("Программирование налога"), 0, parent),
      index_(NewNumberEdit(*this, "TaxIndexNEdit", 0, 4)),
      name_(NewTextEdit(*this, "TaxNameEdit")),
      value_(NewTextEdit(*this, "TaxValueEdit")) {
  // Gives the field a text that parses, so an untouched value is a rate of zero.
  value_->setText(QStringLiteral("0"));
  QFormLayout* form = nullptr;
  QVBoxLayout* layout = NewFormLayout(*this, form);
  AddRow(*form, QStringLiteral("Индекс &налога:"), index_);
  AddRow(*form, QStringLiteral("На&именование налога"), name_);
  AddRow(*form, QStringLiteral("Зна&чение налога (%):"), value_);
  layout->addLayout(CreateButtons());
  SetFirstInput(index_);
}

bool TProgTaxForm::Execute(int& index, WideString& name, int& rate) {
  if (!ShowModal()) return false;
  // OK passed the check.
  const std::optional<int> typed = ParseTaxRate(FromQString(value_->text()), QLocale());
  if (!typed) return false;
  index = index_->Position();
  name = FromQString(name_->text());
  rate = *typed;
  return true;
}

bool TProgTaxForm::Validate() {
  if (!ParseTaxRate(FromQString(value_->text()), QLocale())) {
    return Refuse(value_, u"Число указано неверно!");
  }
  return true;
}

TProgDepartNameForm::TProgDepartNameForm(QWidget* parent)
    : TKalvimoDialog("TProgDepartNameForm", QStringLiteral("Наименование отдела"), 25, parent),
      number_(NewNumberEdit(*this, "DepartNEdit", 0, 99)),
      name_(NewTextEdit(*this, "NameEdit", 40)) {
  QFormLayout* form = nullptr;
  QVBoxLayout* layout = NewFormLayout(*this, form);
  AddRow(*form, QStringLiteral("Номер &отдела:"), number_);
  AddRow(*form, QStringLiteral("На&именование отдела:"), name_);
  layout->addLayout(CreateButtons());
  SetFirstInput(number_);
}

// The fields are not reset first, so a further call starts from the values of the previous one.
bool TProgDepartNameForm::Execute(int& number, WideString& name) {
  if (!ShowModal()) return false;
  number = number_->Position();
  name = FromQString(name_->text());
  return true;
}

TProgTitleForm::TProgTitleForm(QWidget* parent)
    : TKalvimoDialog("TProgTitleForm", QStringLiteral("Программирование заголовка"), 21, parent),
      number_(NewNumberEdit(*this, "TitleNEdit", 0, 999)),
      text_(NewTextEdit(*this, "TextEdit")) {
  QFormLayout* form = nullptr;
  QVBoxLayout* layout = NewFormLayout(*this, form);
  AddRow(*form, QStringLiteral("Номер &заголовка:"), number_);
  AddRow(*form, QStringLiteral("Текс&т заголовка:"), text_);
  layout->addLayout(CreateButtons());
  SetFirstInput(number_);
}

bool TProgTitleForm::Execute(int& number, WideString& text) {
  if (!ShowModal()) return false;
  number = number_->Position();
  text = FromQString(text_->text());
  return true;
}

// ---- Graphic header

namespace {

// What the register's graphic header takes.
constexpr int kMaxPictureBytes = 70;
// Together with the 70 bytes of 8 dots per row, the largest picture is 560 by 120 dots.
constexpr int kMaxPictureRows = 120;

// Carries the text as UTF-8; ShowPictureError decodes it the same way.
std::runtime_error PictureError(const QString& message) {
  return std::runtime_error(message.toStdString());
}

}  // namespace

class TProgGrHeaderForm::TPreview : public QWidget {
 public:
  explicit TPreview(TProgGrHeaderForm& form) : QWidget(&form), form_(form) {
    setObjectName(QStringLiteral("PreviewBox"));
    // Room for the largest picture with 4 dots to spare on each side: 568 by 128.
    setMinimumSize(kMaxPictureBytes * 8 + 8, kMaxPictureRows + 8);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
  }

 protected:
  // Takes picture and mode from the form at each paint, so the preview holds no copy that could go
  // stale. Without a picture, or in mode 0, it draws a crossed-out frame.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QImage& picture = form_.Picture();
    if (!picture.isNull() && form_.Mode() != 0) {
      painter.drawImage((width() - picture.width()) / 2, (height() - picture.height()) / 2,
                        picture);
      return;
    }
    painter.setPen(Qt::black);
    // A one-dot outline reaches one dot beyond the rectangle's width and height, so the frame is
    // shrunk to keep its right and bottom lines visible.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.drawRect(frame);
    painter.drawLine(frame.topLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomLeft());
  }

 private:
  TProgGrHeaderForm& form_;
};

TProgGrHeaderForm::TProgGrHeaderForm(QWidget* parent)
    : TKalvimoDialog("TProgGrHeaderForm", QStringLiteral("Графическое клише"), 0, parent),
      pictureNumber_(nullptr),
      load_(nullptr),
      preview_(nullptr) {
  // clang-format off
  static constexpr struct { const char* name; const char16_t* caption; } kModes[] = {
      {"DisableRBtn", u"Отключить графическое клише"},
      {"EnableRBtn", u"Включить графическое клише"},
      {"StoreRBtn", u"Записать изображение в память ККМ"},
      {"PrintRBtn", u"Напечатать изображение"},
  };
  // clang-format on
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  auto* column = new QVBoxLayout(group);
  // The position in kModes is the mode number that ends up in the task: 0 off, 1 on, 2 store, 3
  // print. Reordering the entries would change what is sent, and mode 2 also gets the picture
  // number beside it.
  for (std::size_t mode = 0; mode < modes_.size(); ++mode) {
    auto* button = new QRadioButton(ToQString(kModes[mode].caption), group);
    button->setObjectName(QString::fromLatin1(kModes[mode].name));
    modes_[mode] = button;
    if (mode == 2) {
      auto* row = new QHBoxLayout;
      row->addWidget(button);
      pictureNumber_ = NewNumberEdit(*group, "PictureNEdit", 1, 7, 1);
      row->addWidget(pictureNumber_);
      row->addStretch(1);
      column->addLayout(row);
    } else {
      column->addWidget(button);
    }
    connect(button, &QRadioButton::toggled, this, [this, mode](bool on) {
      // toggled also fires for the button being switched off, and for changes made by SetMode;
      // neither is a choice by the user.
      if (on && !settingMode_) ModeClicked(static_cast<int>(mode));
    });
  }
  layout->addWidget(group);

  preview_ = new TPreview(*this);
  layout->addWidget(preview_, 1);
  auto* buttons = CreateButtons();
  load_ = new QPushButton(QStringLiteral("Загрузить..."), this);
  load_->setObjectName(QStringLiteral("LoadBtn"));
  // Keeps Enter from triggering the file question in place of the dialog's default button.
  load_->setAutoDefault(false);
  connect(load_, &QPushButton::clicked, this, [this] { LoadClicked(); });
  buttons->insertWidget(0, load_);
  layout->addLayout(buttons);
  SetFirstInput(modes_[0]);
  // Comes last because UpdateControls uses both pictureNumber_ and preview_.
  SetMode(0);
}

TProgGrHeaderForm::~TProgGrHeaderForm() = default;

int TProgGrHeaderForm::Mode() const {
  for (std::size_t mode = 0; mode < modes_.size(); ++mode) {
    if (modes_[mode]->isChecked()) return static_cast<int>(mode);
  }
  return 0;
}

// Returns a two-colour picture whose width is a multiple of 8, or throws with a message meant for
// the user.
QImage TProgGrHeaderForm::LoadPicture(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw PictureError(
        QStringLiteral("Не удалось открыть файл изображения %1: %2").arg(path, file.errorString()));
  }
  QImageReader reader(&file, "bmp");
  // Without this the reader could fall back on the content and accept another image format.
  reader.setAutoDetectImageFormat(false);
  const QImage source = reader.read();
  if (source.isNull()) {
    throw PictureError(
        QStringLiteral("Файл %1 не является точечным рисунком (BMP) или повреждён").arg(path));
  }
  // Rows are sent in whole bytes, so up to 7 dots at the right are cut. A width of 567 becomes 560
  // and fits, 568 makes 71 bytes and is refused, and 7 becomes 0 and is refused.
  const int width = source.width() / 8 * 8;
  const int height = source.height();
  if (width == 0 || height == 0 || width / 8 > kMaxPictureBytes || height > kMaxPictureRows) {
    throw PictureError(
        QStringLiteral("Изображение %1 × %2 точек не подходит для графического клише: "
                       "ширина от 8 до %3 точек, высота от 1 до %4 строк")
            .arg(source.width())
            .arg(height)
            .arg(kMaxPictureBytes * 8 + 7)
            .arg(kMaxPictureRows));
  }
  // Drawing onto white turns transparent areas white and crops the columns cut above. The 32-bit
  // format also lets the loop below read each row as QRgb values.
  QImage canvas(width, height, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    painter.drawImage(0, 0, source);
  }
  QImage picture(width, height, QImage::Format_Mono);
  picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  picture.fill(0);
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      // Anything but pure white turns black, even a very light grey. The mask leaves the alpha
      // byte out of the comparison.
      if ((line[x] & 0xFFFFFFu) != 0xFFFFFFu) picture.setPixel(x, y, 1);
    }
  }
  return picture;
}

// Goes row by row from the top, eight dots to a byte with the leftmost in the highest bit, and
// writes two hex digits per byte. A black dot followed by seven white ones gives "80"; the largest
// picture gives 2 * 70 * 120 = 16800 characters.
WideString TProgGrHeaderForm::PictureText(const QImage& picture) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  const int bytes = picture.width() / 8;
  WideString text;
  text.reserve(static_cast<std::size_t>(2 * bytes * picture.height()));
  for (int y = 0; y < picture.height(); ++y) {
    for (int b = 0; b < bytes; ++b) {
      unsigned byte = 0;
      for (int x = 8 * b; x < 8 * b + 8; ++x) {
        byte = (byte << 1) | ((picture.pixel(x, y) & 0xFFFFFFu) == 0 ? 1u : 0u);
      }
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    }
  }
  return text;
}

// On Cancel the task is left as it was. Mode 0 sets the mode alone, and the picture number is
// written for mode 2 alone. A mode other than 0 implies a loaded picture here, because ModeClicked
// falls back to 0 without one.
bool TProgGrHeaderForm::Execute(TProgGrHeaderTask& task, bool printAndStore) {
  modes_[2]->setEnabled(printAndStore);
  modes_[3]->setEnabled(printAndStore);
  // No picture is loaded when the dialog opens, so it opens switched off.
  picture_ = QImage();
  SetMode(0);
  const bool ok = ShowModal();
  // Read before the reset below, which puts the mode back to 0.
  const int mode = Mode();
  if (ok) {
    task.Mode = static_cast<std::uint8_t>(mode);
    if (mode != 0) {
      task.Width = picture_.width() / 8;
      task.Height = picture_.height();
      task.Image = PictureText(picture_);
    }
    if (mode == 2) task.PictureNumber = pictureNumber_->Position();
  }
  picture_ = QImage();
  SetMode(0);
  return ok;
}

// The button is already checked when this runs, so a missing picture is asked for after the fact.
// If none is loaded, the choice goes back to 0, the mode in force before, and it does so before
// the error message opens.
void TProgGrHeaderForm::ModeClicked(int mode) {
  if (mode != 0 && picture_.isNull()) {
    const PictureChoice choice = AskPicture();
    if (choice.loaded) {
      UpdateControls();
      return;
    }
    SetMode(0);
    if (!choice.failure.empty()) ShowPictureError(choice.failure);
    return;
  }
  UpdateControls();
}

// A failed or cancelled load keeps the earlier picture and mode. A successful one selects mode 1,
// even if storing or printing was chosen before.
void TProgGrHeaderForm::LoadClicked() {
  const PictureChoice choice = AskPicture();
  if (!choice.failure.empty()) {
    ShowPictureError(choice.failure);
  } else if (choice.loaded) {
    SetMode(1);
  }
}

// Has three outcomes: loaded, failed with a message, or cancelled with neither. picture_ is
// assigned only after LoadPicture has returned, so a failure leaves the old picture in place.
TProgGrHeaderForm::PictureChoice TProgGrHeaderForm::AskPicture() {
  fiscal::FileQuestion question;
  question.caption = u"Загрузить изображение";
  question.filter = u"Точечные рисунки (*.bmp);;Все файлы (*)";
  question.defaultSuffix = u"bmp";
  const auto path = fiscal::CurrentUiServices().AskFileName(question);
  if (!path) return {};
  try {
    picture_ = LoadPicture(ToQString(*path));
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
  return {true, {}};
}

void TProgGrHeaderForm::ShowPictureError(const std::string& message) {
  fiscal::CurrentUiServices().MessageBox(FromQString(QString::fromStdString(message)), u"",
                                         fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
}

// The flag keeps the toggled handler from calling ModeClicked, which could open the file question.
// UpdateControls is called directly, so the preview is repainted even when the mode stays the same
// but the picture is new.
void TProgGrHeaderForm::SetMode(int mode) {
  settingMode_ = true;
  modes_[static_cast<std::size_t>(mode)]->setChecked(true);
  settingMode_ = false;
  UpdateControls();
}

void TProgGrHeaderForm::UpdateControls() {
  // A disabled mode must not stay chosen. The button is set here under the flag rather than
  // through SetMode, which would call this method again.
  if (!modes_[Mode()]->isEnabled()) {
    settingMode_ = true;
    modes_[0]->setChecked(true);
    settingMode_ = false;
  }
  pictureNumber_->setEnabled(Mode() == 2);
  preview_->update();
}

// ---- Serial number, header

TProgSerialNumberForm::TProgSerialNumberForm(QWidget* parent)
    : TKalvimoDialog("TProgSerialNumberForm", QStringLiteral("Заводской номер ККМ"), 20, parent),
      serial_(NewTextEdit(*this, "SerialEdit", 7)) {
  QFormLayout* form = nullptr;
  QVBoxLayout* layout = NewFormLayout(*this, form);
  AddRow(*form, QStringLiteral("Новый заводской &номер ККМ:"), serial_);
  layout->addLayout(CreateButtons());
  SetFirstInput(serial_);
}

void TProgSerialNumberForm::SetSerialNumber(const WideString& number) {
  serial_->setText(ToQString(number));
}

bool TProgSerialNumberForm::Execute(WideString& number) {
  if (!ShowModal()) return false;
  number = FromQString(serial_->text());
  return true;
}

bool TProgSerialNumberForm::Validate() {
  const WideString text = FromQString(serial_->text());
  // An empty field passes, as all_of is true for an empty range. Spaces, signs and non-ASCII
  // digits are refused.
  if (!std::all_of(text.begin(), text.end(), IsDigit)) {
    return Refuse(serial_, u"Неверный серийный номер ККМ!");
  }
  return true;
}

TProgHeaderForm::TProgHeaderForm(QWidget* parent)
    : TKalvimoDialog("TProgHeaderForm", QStringLiteral("Программирование клише"), 17, parent) {
  QFormLayout* form = nullptr;
  QVBoxLayout* layout = NewFormLayout(*this, form);
  // Names the fields Line1Edit onwards and gives each caption its own number as the shortcut.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string name = "Line" + std::to_string(i + 1) + "Edit";
    lines_[i] = NewTextEdit(*this, name.c_str(), 40);
    AddRow(*form, QStringLiteral("Строка &%1:").arg(i + 1), lines_[i]);
  }
  layout->addLayout(CreateButtons());
  SetFirstInput(lines_[0]);
}

void TProgHeaderForm::SetHeaderLines(const std::array<WideString, 4>& lines) {
  for (std::size_t i = 0; i < lines_.size(); ++i) lines_[i]->setText(ToQString(lines[i]));
}

bool TProgHeaderForm::Execute(WideString& line1, WideString& line2, WideString& line3,
                              WideString& line4) {
  if (!ShowModal()) return false;
  // Lists the arguments in the order of lines_, so the loop can fill them by position; both need
  // the same length.
  WideString* out[] = {&line1, &line2, &line3, &line4};
  for (std::size_t i = 0; i < lines_.size(); ++i) *out[i] = FromQString(lines_[i]->text());
  return true;
}

}  // namespace kalvimo
