/*
 * Builds a settings page from tables and ties its controls to numbered settings. The constructor
 * walks kPlaces, creating each control by its name prefix and giving it an object name; captions
 * and the public pointers are then filled by looking those names up. FormCreate() loads the lists,
 * and SetRows() finally hands the base class the rows to read and write. The order matters: names
 * must exist before the lookups, and the pointers before FormCreate() and SetRows() use them.
 */
#include "wizards/pages/common_prop.h"

#include <tuple>

#include "driver/common/qt/qel_numeric_filter.h"

namespace quillon::wizards {
namespace {

using TEntry = TListEntry;

// A caption for a label or a check box. The name must be one that kPlaces creates, because the
// constructor uses the widget it finds without a null test.
struct TLabelText {
  const char* name;
  const char* text;
};

// clang-format off
const TEntry kCutEntries[] = {
    {"Нет", 0},
    {"Полностью", 1},
    {"Не полностью", 2},
};
const TEntry kPrinterEntries[] = {
    {"Запрещена", 0},
    {"Разрешена", 1},
};
// Each code equals its position here, as in the cut, printer and drawer lists, and their rows are
// kIndexList; keep new entries in code order without gaps.
const TEntry kModeEntries[] = {
    {"Для торговли", 0},
    {"Для сферы услуг", 1},
    {"Для отелей и ресторанов", 2},
    {"Для нефтеторговли", 3},
};
const TEntry kMoneyHandlerEntries[] = {
    {"Ящик открываться не будет", 0},
    {"Ящик будет открываться", 1},
};
// Codes start at 1, so position and code differ: 9600 is at index 3 but has code 4. The speed rows
// are therefore kValueList.
const TEntry kSpeedEntries[] = {
    {"1200 бод", 1},
    {"2400 бод", 2},
    {"4800 бод", 3},
    {"9600 бод", 4},
    {"14400 бод", 5},
    {"38400 бод", 6},
    {"57600 бод", 7},
    {"115200 бод", 8},
};
// Codes 2, 3, 9 and 14 are absent, so positions drift from codes: index 2 carries 4 and index 7
// carries 10.
const TEntry kDeviceEntries[] = {
    {"Нет устройства", 0},
    {"ПДУ ТРК", 1},
    {"ПК", 4},
    {"Принтер Штрих-400", 5},
    {"Принтер CBM-1000", 6},
    {"Принтер Star SP-298", 7},
    {"Весы ВТ/ВР/Штрих", 8},
    {"Memo Plus 3", 10},
    {"Сканер ШК", 11},
    {"Клавиатура ОТ-201", 12},
    {"Весы CAS", 13},
    {"Весы ВЕ-15ТЕ", 15},
    {"Весы ВНУ-2/15 1Т", 16},
};
const TLabelText kLabels[] = {
    {"lblMoneyHandler", "Работа с денежным ящиком:"},
    {"lblECRNumber", "Номер ККМ в магазине:"},
    {"lblAccessPassword", "Пароль для доступа к ККМ:"},
    {"lblDevice1", "Устройство на порту 1:"},
    {"lblDevice2", "Устройство на порту 2:"},
    {"lblDevice3", "Устройство на порту 3:"},
    {"lblDevice4", "Устройство на порту 4:"},
    {"lblCut", "Отрезка:"},
    {"lblPrinter", "Работа с принтером ПД :"},
    {"lblMode", "Режим работы ККМ:"},
    {"lblSpeed1", "Скорость порта 1:"},
    {"lblSpeed2", "Скорость порта 2:"},
    {"lblSpeed3", "Скорость порта 3:"},
};
const TLabelText kChecks[] = {
    {"chkReceiptCounterToZero", "Обнулять счетчик чеков"},
    {"chkIncassation", "Производить инкассацию"},
};
// clang-format on

// Where a control and its label stand: panel (2 left, 1 right), the label's
// top (negative: no label) and the control's.
struct TPlace {
  // Becomes the object name, and its prefix picks the widget: cb a combo box, edt a line edit,
  // anything else a check box.
  const char* control;
  // Null for check boxes, which carry their own caption; the null name, not the negative top, is
  // what skips the label.
  const char* label;
  int panel;
  int labelTop;
  int top;
};

// In keyboard order.
// clang-format off
const TPlace kPlaces[] = {
    {"cbMoneyHandler", "lblMoneyHandler", 2, 8, 24},
    {"edtECRNumber", "lblECRNumber", 2, 48, 64},
    {"edtAccessPassword", "lblAccessPassword", 2, 88, 104},
    {"cbDevice1", "lblDevice1", 2, 198, 214},
    {"cbDevice2", "lblDevice2", 2, 238, 254},
    {"cbDevice3", "lblDevice3", 2, 278, 294},
    {"cbDevice4", "lblDevice4", 2, 318, 334},
    {"cbCut", "lblCut", 1, 8, 24},
    {"cbPrinter", "lblPrinter", 1, 48, 64},
    {"cbMode", "lblMode", 1, 88, 104},
    {"chkReceiptCounterToZero", nullptr, 1, -1, 130},
    {"cbSpeed1", "lblSpeed1", 1, 198, 214},
    {"cbSpeed2", "lblSpeed2", 1, 238, 254},
    {"cbSpeed3", "lblSpeed3", 1, 278, 294},
    {"chkIncassation", nullptr, 1, -1, 150},
};
// clang-format on

constexpr int kControlLeft = 4;
constexpr int kControlWidth = 164;
constexpr int kControlHeight = 21;
constexpr int kCheckWidth = 160;
constexpr int kCheckHeight = 16;
// Port 3 is offered only the first entries of kSpeedEntries, 1200 to 4800, so inserting a speed
// near the front changes its list.
constexpr int kSpeedPort3Entries = 3;

// Copies the user data along with the text; entries already in `to` stay in front.
void CopyEntries(const QComboBox* from, QComboBox* to) {
  for (int i = 0; i < from->count(); ++i) to->addItem(from->itemText(i), from->itemData(i));
}

}  // namespace

TfrmWizard_CommonProp::TfrmWizard_CommonProp(QWidget* owner, const Variant& driver)
    : TRowsPage(owner, driver) {
  setObjectName(QStringLiteral("frmWizard_CommonProp"));
  resize(362, 365);
  std::tie(Panel2, Panel1) = AddSidePanels(this);

  QWidget* previous = nullptr;
  for (const TPlace& place : kPlaces) {
    QWidget* panel = place.panel == 2 ? Panel2 : Panel1;
    const QString name = QString::fromUtf8(place.control);
    QWidget* control;
    if (name.startsWith(u"cb")) {
      control = new QComboBox(panel);
      control->setGeometry(kControlLeft, place.top, kControlWidth, kControlHeight);
    } else if (name.startsWith(u"edt")) {
      control = new QLineEdit(panel);
      control->setGeometry(kControlLeft, place.top, kControlWidth, kControlHeight);
    } else {
      auto* box = new QCheckBox(panel);
      box->setLayoutDirection(Qt::RightToLeft);  // the caption on the left of the box
      box->setGeometry(kControlLeft, place.top, kCheckWidth, kCheckHeight);
      control = box;
    }
    control->setObjectName(name);
    if (place.label != nullptr) {
      auto* label = new QLabel(panel);
      label->setObjectName(QString::fromUtf8(place.label));
      label->move(kControlLeft, place.labelTop);
      label->setBuddy(control);
    }
    // Chains each control to the one before, so Tab walks the left panel first, then the right.
    // chkIncassation comes last, after the speed lists that stand below it.
    if (previous != nullptr) setTabOrder(previous, control);
    previous = control;
  }
  for (const TLabelText& text : kLabels) Label(text.name)->setText(QString::fromUtf8(text.text));
  for (const TLabelText& text : kChecks) {
    findChild<QCheckBox*>(QString::fromUtf8(text.name))->setText(QString::fromUtf8(text.text));
  }
  const auto combo = [this](const char* name) {
    return findChild<QComboBox*>(QString::fromUtf8(name));
  };
  cbMoneyHandler = combo("cbMoneyHandler");
  cbDevice1 = combo("cbDevice1");
  cbDevice2 = combo("cbDevice2");
  cbDevice3 = combo("cbDevice3");
  cbDevice4 = combo("cbDevice4");
  cbCut = combo("cbCut");
  cbPrinter = combo("cbPrinter");
  cbMode = combo("cbMode");
  cbSpeed1 = combo("cbSpeed1");
  cbSpeed2 = combo("cbSpeed2");
  cbSpeed3 = combo("cbSpeed3");
  edtECRNumber = findChild<QLineEdit*>(QStringLiteral("edtECRNumber"));
  edtAccessPassword = findChild<QLineEdit*>(QStringLiteral("edtAccessPassword"));
  chkReceiptCounterToZero = findChild<QCheckBox*>(QStringLiteral("chkReceiptCounterToZero"));
  chkIncassation = findChild<QCheckBox*>(QStringLiteral("chkIncassation"));
  FormCreate();

  // Read and write order.
  const auto dims = [this](const char* label, QWidget* control) {
    // Lists a control together with its label; the check box rows name only the box, which has no
    // separate label.
    return TControlList{Label(label), control};
  };
  // This sequence is independent of kPlaces: the speeds come first here but near the end of the
  // tab order.
  SetRows({
      {34, TRowKind::kValueList, cbSpeed1, dims("lblSpeed1", cbSpeed1)},
      {35, TRowKind::kValueList, cbSpeed2, dims("lblSpeed2", cbSpeed2)},
      {36, TRowKind::kValueList, cbSpeed3, dims("lblSpeed3", cbSpeed3)},
      {40, TRowKind::kIndexList, cbPrinter, dims("lblPrinter", cbPrinter)},
      {46, TRowKind::kIndexList, cbMoneyHandler, dims("lblMoneyHandler", cbMoneyHandler)},
      {51, TRowKind::kIndexList, cbCut, dims("lblCut", cbCut)},
      {8, TRowKind::kIndexList, cbMode, dims("lblMode", cbMode)},
      {0, TRowKind::kIntegerEdit, edtECRNumber, dims("lblECRNumber", edtECRNumber)},
      {31, TRowKind::kValueList, cbDevice1, dims("lblDevice1", cbDevice1)},
      {32, TRowKind::kValueList, cbDevice2, dims("lblDevice2", cbDevice2)},
      {33, TRowKind::kValueList, cbDevice3, dims("lblDevice3", cbDevice3)},
      {44, TRowKind::kValueList, cbDevice4, dims("lblDevice4", cbDevice4)},
      {121, TRowKind::kCaptionEdit, edtAccessPassword,
       dims("lblAccessPassword", edtAccessPassword)},
      {55, TRowKind::kCheck, chkIncassation, {chkIncassation}},
      {58, TRowKind::kCheck, chkReceiptCounterToZero, {chkReceiptCounterToZero}},
  });
}

// The search is recursive, which it has to be, as the labels are children of the panels; an
// unknown name gives null.
QLabel* TfrmWizard_CommonProp::Label(const char* name) const {
  return findChild<QLabel*>(QString::fromUtf8(name));
}

void TfrmWizard_CommonProp::FormCreate() {
  AddEntries(cbCut, kCutEntries);
  AddEntries(cbPrinter, kPrinterEntries);
  AddEntries(cbMode, kModeEntries);
  AddEntries(cbMoneyHandler, kMoneyHandlerEntries);
  AddEntries(cbSpeed1, kSpeedEntries);
  AddEntries(cbSpeed2, kSpeedEntries);
  AddEntries(cbSpeed3, std::span(kSpeedEntries).first(kSpeedPort3Entries));
  AddEntries(cbDevice1, kDeviceEntries);
  // cbDevice1 must be filled first, as the other three ports take their entries from it.
  for (QComboBox* copy : {cbDevice2, cbDevice3, cbDevice4}) CopyEntries(cbDevice1, copy);
  // Qt selects the first entry added to an empty combo box. Clearing that after all lists are
  // filled keeps the page from showing a choice nobody made.
  for (QComboBox* combo : findChildren<QComboBox*>()) combo->setCurrentIndex(-1);
  new TQelNumericFilter(edtECRNumber, 2, 0, false);
  new TQelNumericFilter(edtAccessPassword, 4, 0, false);
  ShowAsStars(edtAccessPassword);
}

TWizardPage* CreateCommonProp(QWidget* owner, const Variant& driver) {
  return new TfrmWizard_CommonProp(owner, driver);
}

}  // namespace quillon::wizards
