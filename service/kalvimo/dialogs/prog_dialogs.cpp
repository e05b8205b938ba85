#include "service/kalvimo/dialogs/prog_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <stdexcept>

#include "service/kalvimo/vorkel_tasks.h"
#include "service/pos_number_edit.h"

namespace kalvimo {

std::optional<int> ParseTaxRate(std::u16string_view, char16_t) { return std::nullopt; }

TProgBaudRateForm::TProgBaudRateForm(QWidget* parent)
    : TKalvimoDialog("TProgBaudRateForm", QStringLiteral("Скорость обмена данными"), 18, parent),
      baud_(new QComboBox(this)) {}
bool TProgBaudRateForm::Execute(bool, int&) { return false; }
bool TProgBaudRateForm::Validate() { return true; }

TProgPasswordForm::TProgPasswordForm(QWidget* parent)
    : TKalvimoDialog("TProgPasswordForm", QStringLiteral("Пароль на связь"), 16, parent),
      password_(new QLineEdit(this)),
      confirm_(new QLineEdit(this)) {}
bool TProgPasswordForm::Execute(fiscal::WideString&) { return false; }
bool TProgPasswordForm::Validate() { return true; }

TProgOperPasswordForm::TProgOperPasswordForm(QWidget* parent)
    : TKalvimoDialog("TProgOperPasswordForm", QStringLiteral("Пароль оператора"), 16, parent),
      oper_(new fiscal::service::TPOSNumberEdit(this)),
      name_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      confirm_(new QLineEdit(this)) {}
bool TProgOperPasswordForm::Execute(int&, fiscal::WideString&, fiscal::WideString&) {
  return false;
}
bool TProgOperPasswordForm::Validate() { return true; }

TProgTaxForm::TProgTaxForm(QWidget* parent)
    : TKalvimoDialog("TProgTaxForm", QStringLiteral("Программирование налога"), 0, parent),
      index_(new fiscal::service::TPOSNumberEdit(this)),
      name_(new QLineEdit(this)),
      value_(new QLineEdit(this)) {}
bool TProgTaxForm::Execute(int&, fiscal::WideString&, int&) { return false; }
bool TProgTaxForm::Validate() { return true; }

TProgDepartNameForm::TProgDepartNameForm(QWidget* parent)
    : TKalvimoDialog("TProgDepartNameForm", QStringLiteral("Наименование отдела"), 25, parent),
      number_(new fiscal::service::TPOSNumberEdit(this)),
      name_(new QLineEdit(this)) {}
bool TProgDepartNameForm::Execute(int&, fiscal::WideString&) { return false; }

TProgTitleForm::TProgTitleForm(QWidget* parent)
    : TKalvimoDialog("TProgTitleForm", QStringLiteral("Программирование заголовка"), 21, parent),
      number_(new fiscal::service::TPOSNumberEdit(this)),
      text_(new QLineEdit(this)) {}
bool TProgTitleForm::Execute(int&, fiscal::WideString&) { return false; }

class TProgGrHeaderForm::TPreview : public QWidget {
 public:
  using QWidget::QWidget;
};

TProgGrHeaderForm::TProgGrHeaderForm(QWidget* parent)
    : TKalvimoDialog("TProgGrHeaderForm", QStringLiteral("Графическое клише"), 0, parent),
      pictureNumber_(new fiscal::service::TPOSNumberEdit(this)),
      load_(new QPushButton(this)),
      preview_(new TPreview(this)) {}
TProgGrHeaderForm::~TProgGrHeaderForm() = default;
bool TProgGrHeaderForm::Execute(TProgGrHeaderTask&, bool) { return false; }
int TProgGrHeaderForm::Mode() const { return 0; }
QImage TProgGrHeaderForm::LoadPicture(const QString&) { throw std::runtime_error("not yet"); }
fiscal::WideString TProgGrHeaderForm::PictureText(const QImage&) { return {}; }
void TProgGrHeaderForm::ModeClicked(int) {}
bool TProgGrHeaderForm::AskPicture() { return false; }
void TProgGrHeaderForm::SetMode(int) {}
void TProgGrHeaderForm::UpdateControls() {}

TProgSerialNumberForm::TProgSerialNumberForm(QWidget* parent)
    : TKalvimoDialog("TProgSerialNumberForm", QStringLiteral("Заводской номер ККМ"), 20, parent),
      serial_(new QLineEdit(this)) {}
void TProgSerialNumberForm::SetSerialNumber(const fiscal::WideString&) {}
bool TProgSerialNumberForm::Execute(fiscal::WideString&) { return false; }
bool TProgSerialNumberForm::Validate() { return true; }

TProgHeaderForm::TProgHeaderForm(QWidget* parent)
    : TKalvimoDialog("TProgHeaderForm", QStringLiteral("Программирование клише"), 17, parent) {}
void TProgHeaderForm::SetHeaderLines(const std::array<fiscal::WideString, 4>&) {}
bool TProgHeaderForm::Execute(fiscal::WideString&, fiscal::WideString&, fiscal::WideString&,
                              fiscal::WideString&) {
  return false;
}

}  // namespace kalvimo
