#include "service/kalvimo/dialogs/info_dialogs.h"

namespace kalvimo {

TInfoCounterForm::TInfoCounterForm(QWidget* parent)
    : TKalvimoDialog("TInfoCounterForm", QStringLiteral("Значение счетчика"), 0, parent) {}
bool TInfoCounterForm::Execute(int, int&, fiscal::WideString&, fiscal::WideString&) {
  return ShowModal();
}
bool TInfoCounterForm::Validate() { return true; }
void TInfoCounterForm::ShowNumberInput() {}

TInfoNumberForm::TInfoNumberForm(const char* objectName, const QString& caption, const char*,
                                 const QString&, int, QWidget* parent)
    : TKalvimoDialog(objectName, caption, 0, parent), number_(nullptr) {}
bool TInfoNumberForm::Execute(int&) { return ShowModal(); }

TInfoDepartNameForm::TInfoDepartNameForm(QWidget* parent)
    : TInfoNumberForm("TInfoDepartNameForm", QStringLiteral("Чтение наименования отдела"),
                      "DepartNumberNEdit", QStringLiteral("Номер &отдела:"), 99, parent) {}
TInfoOperNameForm::TInfoOperNameForm(QWidget* parent)
    : TInfoNumberForm("TInfoOperNameForm", QStringLiteral("Чтение имени кассира"),
                      "OperNumberNEdit", QStringLiteral("Номер &кассира:"), 99, parent) {}
TInfoTitleForm::TInfoTitleForm(QWidget* parent)
    : TInfoNumberForm("TInfoTitleForm", QStringLiteral("Чтение заголовка"), "TitleNumberNEdit",
                      QStringLiteral("Номер &заголовка:"), 999, parent) {}

}  // namespace kalvimo
