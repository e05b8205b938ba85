#include "service/kalvimo/dialogs/conn_dialogs.h"

#include <QComboBox>
#include <QLineEdit>

#include "service/pos_number_edit.h"

namespace kalvimo {

QString BaudRateText(int baudRate) { return QStringLiteral("%1 б/с").arg(baudRate); }

int TimeoutSeconds(int milliseconds) { return (milliseconds + 999) / 1000; }

TConnOpenForm::TConnOpenForm(QWidget* parent) : TConnOpenForm({}, parent) {}

TConnOpenForm::TConnOpenForm(const std::vector<fiscal::service::TPortItem>&, QWidget* parent)
    : TKalvimoDialog("TConnOpenForm", QStringLiteral("Открытие соединения"), 4, parent),
      port_(new QComboBox(this)),
      baud_(new QComboBox(this)),
      cmdTimeout_(new fiscal::service::TPOSNumberEdit(this)),
      extTimeout_(new fiscal::service::TPOSNumberEdit(this)),
      password_(new QLineEdit(this)) {}

bool TConnOpenForm::Execute(int&, int&, int&, int&, fiscal::WideString&) { return false; }

bool TConnOpenForm::Validate() { return true; }

TConnChangePswdForm::TConnChangePswdForm(QWidget* parent)
    : TKalvimoDialog("TConnChangePswdForm", QStringLiteral("Пароль на связь"), 0, parent),
      password_(new QLineEdit(this)) {}

bool TConnChangePswdForm::Execute(fiscal::WideString&) { return false; }

}  // namespace kalvimo
