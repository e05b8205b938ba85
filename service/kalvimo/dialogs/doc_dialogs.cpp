#include "service/kalvimo/dialogs/doc_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "service/pos_number_edit.h"

namespace kalvimo {

class TDocFormatInputs {};

TOperAdjForm::TOperAdjForm(QWidget* parent)
    : TKalvimoDialog("TOperAdjForm", QStringLiteral("Скидка / надбавка"), 0, parent) {}
TOperAdjForm::~TOperAdjForm() = default;
bool TOperAdjForm::Execute(bool, bool, int&, fiscal::WideString&, bool&, int&, fiscal::Currency&) {
  return false;
}
bool TOperAdjForm::Validate() { return true; }

TOperRecItemForm::TOperRecItemForm(TOperAdjForm& adjForm, QWidget* parent)
    : TKalvimoDialog("TOperRecItemForm", QStringLiteral("Позиция чека"), 0, parent),
      adjForm_(adjForm) {}
TOperRecItemForm::~TOperRecItemForm() = default;
bool TOperRecItemForm::ExecuteNew(int, int, vorkdocs::TVorkReceipt&) { return false; }
bool TOperRecItemForm::ExecuteEdit(int, int, vorkdocs::TVorkReceiptItem&) { return false; }
bool TOperRecItemForm::Validate() { return true; }

TOperReceiptForm::TOperReceiptForm(TOperRecItemForm& itemForm, TOperAdjForm& adjForm,
                                   QWidget* parent)
    : TKalvimoDialog("TOperReceiptForm", QString(), 8, parent),
      itemForm_(itemForm),
      adjForm_(adjForm) {}
TOperReceiptForm::~TOperReceiptForm() = default;
bool TOperReceiptForm::Execute(const vorkdocs::IVorkRegister&, int, int,
                               std::unique_ptr<vorkdocs::TVorkDocument>&,
                               std::unique_ptr<vorkdocs::TVorkTemplate>&) {
  return false;
}
bool TOperReceiptForm::Validate() { return true; }
void TOperReceiptForm::keyPressEvent(QKeyEvent* event) { TKalvimoDialog::keyPressEvent(event); }

TOperTemplateForm::TOperTemplateForm(QWidget* parent)
    : TKalvimoDialog("TOperTemplateForm", QStringLiteral("Настройки шаблона документа"), 0,
                     parent) {}

TOperCashForm::TOperCashForm(QWidget* parent)
    : TKalvimoDialog("TOperCashForm", QString(), 10, parent) {}
TOperCashForm::~TOperCashForm() = default;
bool TOperCashForm::Execute(int, int, std::unique_ptr<vorkdocs::TVorkDocument>&,
                            std::unique_ptr<vorkdocs::TVorkTemplate>&) {
  return false;
}
bool TOperCashForm::Validate() { return true; }

TOperFormDocForm::TOperFormDocForm(QWidget* parent)
    : TKalvimoDialog("TOperFormDocForm", QStringLiteral("Документ с программируемой формой"), 11,
                     parent) {}
TOperFormDocForm::~TOperFormDocForm() = default;
bool TOperFormDocForm::Execute(const vorkdocs::IVorkRegister&,
                               std::unique_ptr<vorkdocs::TVorkDocument>&,
                               std::unique_ptr<vorkdocs::TVorkTemplate>&) {
  return false;
}
bool TOperFormDocForm::Validate() { return true; }

}  // namespace kalvimo
