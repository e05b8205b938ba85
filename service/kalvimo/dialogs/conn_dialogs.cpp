/*
 * Two modal dialogs, one for the settings of a connection and one for the link password alone.
 * Each constructor builds its controls once; Execute loads them, shows the box and writes to the
 * caller's variables only after it is confirmed, so cancelling changes nothing. Time-outs are
 * milliseconds for the caller and whole seconds in the controls.
 */
#include "service/kalvimo/dialogs/conn_dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/dialogs/prog_controls.h"
#include "service/pos_number_edit.h"

namespace kalvimo {

namespace {

std::vector<fiscal::service::TPortItem> SerialPorts() {
  std::vector<fiscal::service::TPortItem> ports;
  fiscal::service::GetSerialPortList(ports);
  return ports;
}

constexpr int kMaxTimeoutSeconds = 1000;

}  // namespace

int TimeoutSeconds(int milliseconds) {
  // Rounds up, so a short time-out does not turn into 0: 1 and 1000 give 1, 1001 gives 2, and 0
  // stays 0. The sum is made in 64 bits because adding 999 near INT_MAX would overflow an int.
  const std::int64_t seconds = (std::int64_t{milliseconds} + 999) / 1000;
  return static_cast<int>(std::min<std::int64_t>(seconds, std::numeric_limits<int>::max()));
}

// The ports are listed once, when the form is made; a port that appears later needs a new form.
TConnOpenForm::TConnOpenForm(QWidget* parent) : TConnOpenForm(SerialPorts(), parent) {}

TConnOpenForm::TConnOpenForm(const std::vector<fiscal::service::TPortItem>& ports, QWidget* parent)
    : TKalvimoDialog("TConnOpenForm", QStringLiteral("Открытие соединения"), 4, parent),
      port_(NewList(*this, "PortCombo")),
      baud_(NewList(*this, "BaudRateCombo")),
      cmdTimeout_(NewNumberEdit(*this, "CmdTimeoutNEdit", 0, kMaxTimeoutSeconds, 1)),
      extTimeout_(NewNumberEdit(*this, "ExtTimeoutNEdit", 0, kMaxTimeoutSeconds, 30)),
      password_(NewPasswordEdit(*this, "PasswordEdit", 4)) {
  // A port the system names without a number carries 0.
  for (const auto& port : ports)
    port_->addItem(fiscal::ToQString(port.Text), port.Number.value_or(0));
  SetBaudEntries(*baud_, std::size(kBaudRates));

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  AddRow(*form, QStringLiteral("&Порт связи:"), port_);
  AddRow(*form, QStringLiteral("Ско&рость обмена:"), baud_);
  AddRow(*form, QStringLiteral("Таймаут выполнения &команд (с):"), cmdTimeout_);
  AddRow(*form, QStringLiteral("Таймаут &внешних устройств (с):"), extTimeout_);
  AddRow(*form, QStringLiteral("Пароль на &связь:"), password_);
  layout->addLayout(form);
  layout->addLayout(CreateButtons());
  SetFirstInput(port_);
}

bool TConnOpenForm::Execute(int& portNum, int& baudRate, int& internalTimeout, int& externalTimeout,
                            fiscal::WideString& password) {
  // The first port is the fallback when the caller's number is not in the list. With no ports the
  // index is -1, which Validate refuses.
  port_->setCurrentIndex(port_->count() > 0 ? 0 : -1);
  if (const int current = port_->findData(portNum); current >= 0) port_->setCurrentIndex(current);
  // A rate the list does not offer selects its first entry.
  baud_->setCurrentIndex(std::max(BaudEntryOf(*baud_, baudRate), 0));
  // Rounding up here and multiplying by 1000 on the way out means 1500 ms is shown as 2 and comes
  // back as 2000, even if the user leaves the field alone.
  cmdTimeout_->SetPosition(TimeoutSeconds(internalTimeout));
  extTimeout_->SetPosition(TimeoutSeconds(externalTimeout));
  // The password in use is not shown, and an untouched field returns an empty password on OK.
  password_->clear();
  if (!ShowModal()) return false;
  // The port comes from the number stored with the entry, not from its text, so a port without a
  // number returns 0.
  portNum = port_->currentData().toInt();
  baudRate = SelectedBaudRate(*baud_);
  internalTimeout = cmdTimeout_->Position() * 1000;
  externalTimeout = extTimeout_->Position() * 1000;
  password = fiscal::FromQString(password_->text());
  return true;
}

// Guards the reads in Execute, which take the current entry of both lists for granted. The port is
// checked first, so only one message appears at a time.
bool TConnOpenForm::Validate() {
  if (port_->currentIndex() < 0) return Refuse(port_, u"Необходимо выбрать порт связи!");
  if (baud_->currentIndex() < 0) return Refuse(baud_, u"Необходимо выбрать скорость передачи!");
  return true;
}

TConnChangePswdForm::TConnChangePswdForm(QWidget* parent)
    : TKalvimoDialog("TConnChangePswdForm", QStringLiteral("Пароль на связь"), 0, parent),
      password_(NewPasswordEdit(*this, "PasswordEdit", 4)) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  AddRow(*form, QStringLiteral("Пароль на &связь:"), password_);
  layout->addLayout(form);
  layout->addLayout(CreateButtons());
  SetFirstInput(password_);
}

// On Cancel `password` keeps its old value; on OK it is overwritten even when the field was left
// empty, so callers have to go by the result.
bool TConnChangePswdForm::Execute(fiscal::WideString& password) {
  password_->clear();
  if (!ShowModal()) return false;
  password = fiscal::FromQString(password_->text());
  return true;
}

}  // namespace kalvimo
