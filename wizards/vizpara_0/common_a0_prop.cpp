/*
 * Builds a settings page whose behaviour is driven by one table, settings_. The constructor
 * creates the controls, fills the lists, and only then builds the table, because its rows hold
 * pointers to the finished controls. Reading and writing walk that table in order, and each row's
 * source decides whether the value travels as a shared row, as a 2-or-1 switch or as a field of
 * settings table 1. Progress advances once per row, in step with StepCount.
 */
#include "wizards/vizpara_0/common_a0_prop.h"

#include <tuple>

#include "driver/common/qt/qel_controls_utils.h"
#include "driver/common/qt/qel_numeric_filter.h"
#include "platform/ui_qt/qt_ui_services.h"

namespace quillon::wizards {
namespace {

// The name becomes the check box's object name, by which the constructor finds it again; the text
// is its UTF-8 caption.
struct TCheckText {
  const char* name;
  const char* text;
};

// clang-format off
const TListEntry kSpeedEntries[] = {
    {"2400 бод", 2},
    {"4800 бод", 3},
    {"9600 бод", 4},
    {"19200 бод", 9},
    {"38400 бод", 6},
    {"57600 бод", 7},
    {"115200 бод", 8},
};
// Codes equal positions here, as the kIndexList row of this list requires. Inserting or reordering
// entries would change what is read and written.
const TListEntry kMoneyHandlerEntries[] = {
    {"Ящик открываться не будет", 0},
    {"Ящик будет открываться", 1},
};
const TListEntry kCutEntries[] = {
    {"Нет", 0},
    {"Полностью", 1},
    {"Не полностью", 2},
};
const TListEntry kBrihtnessEntries[] = {
    {"Минимальная", 0},
    {"Средняя", 1},
    {"Нормальная", 2},
    {"Высокая", 3},
};
// The codes skip 2: the third entry is at position 2 but stands for 3. That is why its row is a
// kValueList, like the speed list, and not a kIndexList.
const TListEntry kPrintDontZeroSummEntries[] = {
    {"Не печатать", 0},
    {"Печатать всю сумму", 1},
    {"Печатать последнюю сумму", 3},
};
const TListEntry kPrintHeaderEntries[] = {
    {"В начале", 0},
    {"В конце", 1},
};
const TListEntry kTypePrintEntries[] = {
    {"Каждая регистрация", 0},
    {"После закрытия", 1},
};
// The check boxes of the right panel, top down.
const TCheckText kChecks[] = {
    {"chkIncassation", "Производить инкассацию"},
    {"chkWeightSensors", "Весовые датчики"},
    {"chkPrintAdvertising", "Печать рекламы"},
    {"chkPrintSingleQuantity", "Печать единичного кол-ва"},
    {"chkPrintString", "\"Печать строки\" на КЛ"},
    {"chkPrintmemoryRest", "Печать ост. ФП в отчете"},
    {"chkPrintStringToBuf", "Сохранять строки в буфере"},
};
// clang-format on

constexpr int kLabelPitch = 40;
constexpr int kFirstLabelTop = 8;
constexpr int kCheckLeft = 4;
constexpr int kCheckTop = 24;
// The seven boxes start at 24, 48 and so on to 24 + 24 * 6 = 168.
constexpr int kCheckPitch = 24;
constexpr int kCheckWidth = 164;
constexpr int kCheckHeight = 16;
constexpr int kECRNumberDigits = 2;

// FilterNumber: the edit takes the digits of a number of at most two digits.
void FilterNumber(QLineEdit* edit) {
  // The length limit also cuts pasted text, so the number stays within two characters.
  edit->setMaxLength(kECRNumberDigits);
  new TQelNumericFilter(edit, kECRNumberDigits, 0, false);
}

}  // namespace

TfrmWizard_CommonA_0Prop::TfrmWizard_CommonA_0Prop(QWidget* owner, const Variant& driver)
    : TWizardPage(owner), FDriver(driver) {
  setObjectName(QStringLiteral("frmWizard_CommonA_0Prop"));
  resize(362, 365);
  // The left panel comes first in the result, and the left one is Panel2, so the order inside the
  // tie matters.
  std::tie(Panel2, Panel1) = AddSidePanels(this);

  // The lists and the edit down the left panel, in keyboard order.
  int labelTop = kFirstLabelTop;
  // Places a label with its control and moves down one pitch: tops run 8, 48, 88 up to 288 for the
  // eighth. It returns the control with its own type, so the members need no casts. The call order
  // below is therefore both the layout and the keyboard order.
  const auto labeled = [&](auto* control, const char* name, const char* label, const char* text) {
    PlaceLabeled(Panel2, label, text, labelTop, control, name);
    labelTop += kLabelPitch;
    return control;
  };
  cbSpeed1 = labeled(new QComboBox, "cbSpeed1", "lblSpeed1", "Скорость обмена с ПК:");
  cbMoneyHandler =
      labeled(new QComboBox, "cbMoneyHandler", "lblMoneyHandler", "Работа с денежным ящиком:");
  cbCut = labeled(new QComboBox, "cbCut", "lblCut", "Отрезка:");
  edtECRNumber = labeled(new QLineEdit, "edtECRNumber", "lblECRNumber", "Номер ККМ в магазине:");
  cbBrihtness = labeled(new QComboBox, "cbBrihtness", "lblBrihtness", "Яркость печати:");
  cbPrintDontZeroSumm =
      labeled(new QComboBox, "cbPrintDontZeroSumm", "lblPrintDontZeroSumm", "Необнуляемая сумма");
  cbPrintHeader = labeled(new QComboBox, "cbPrintHeader", "lblPrintHeader", "Печать заговка чека:");
  cbTypePrint = labeled(new QComboBox, "cbTypePrint", "lblTypePrint", "Печать чека:");

  // The check boxes down the right panel, their captions left of the boxes.
  for (std::size_t i = 0; i < std::size(kChecks); ++i) {
    auto* box = new QCheckBox(QString::fromUtf8(kChecks[i].text), Panel1);
    box->setObjectName(QString::fromUtf8(kChecks[i].name));
    box->setLayoutDirection(Qt::RightToLeft);
    box->setGeometry(kCheckLeft, kCheckTop + kCheckPitch * static_cast<int>(i), kCheckWidth,
                     kCheckHeight);
  }
  // The names must match kChecks exactly: findChild returns null for an unknown name, and that
  // null would end up in a settings_ row.
  const auto check = [this](const char* name) {
    return findChild<QCheckBox*>(QString::fromUtf8(name));
  };
  chkIncassation = check("chkIncassation");
  chkWeightSensors = check("chkWeightSensors");
  chkPrintAdvertising = check("chkPrintAdvertising");
  chkPrintSingleQuantity = check("chkPrintSingleQuantity");
  chkPrintString = check("chkPrintString");
  chkPrintmemoryRest = check("chkPrintmemoryRest");
  chkPrintStringToBuf = check("chkPrintStringToBuf");
  // Fills the lists before ConnectRowChanges runs, so the index changes caused by adding entries
  // do not pass through those connections.
  FormCreate();

  // Read and write order; lists, the edit and their labels go together.
  const auto dims = [this](const char* label, QWidget* control) {
    // A list or edit is disabled together with its separate label. Check boxes carry their own
    // caption, so their rows name just the box.
    return TControlList{Label(label), control};
  };
  using S = TSource;
  using K = TRowKind;
  // The number is a value's purpose for kValue and kTwoOrOne but a field of table 1 for
  // kTable1Field. A new setting needs a row here to be read, written and counted; StepCount
  // follows the size by itself.
  settings_ = {
      {S::kValue, 34, K::kValueList, cbSpeed1, dims("lblSpeed1", cbSpeed1)},
      {S::kValue, 46, K::kIndexList, cbMoneyHandler, dims("lblMoneyHandler", cbMoneyHandler)},
      {S::kValue, 51, K::kIndexList, cbCut, dims("lblCut", cbCut)},
      {S::kValue, 0, K::kIntegerEdit, edtECRNumber, dims("lblECRNumber", edtECRNumber)},
      {S::kValue, 55, K::kCheck, chkIncassation, {chkIncassation}},
      {S::kValue, 54, K::kCheck, chkWeightSensors, {chkWeightSensors}},
      {S::kValue, 45, K::kCheck, chkPrintAdvertising, {chkPrintAdvertising}},
      {S::kTwoOrOne, 80, K::kCheck, chkPrintSingleQuantity, {chkPrintSingleQuantity}},
      {S::kValue, 47, K::kIndexList, cbBrihtness, dims("lblBrihtness", cbBrihtness)},
      {S::kValue, 48, K::kValueList, cbPrintDontZeroSumm,
       dims("lblPrintDontZeroSumm", cbPrintDontZeroSumm)},
      {S::kValue, 83, K::kCheck, chkPrintString, {chkPrintString}},
      {S::kValue, 10, K::kCheck, chkPrintmemoryRest, {chkPrintmemoryRest}},
      {S::kTable1Field, 20, K::kIndexList, cbPrintHeader, dims("lblPrintHeader", cbPrintHeader)},
      {S::kTable1Field, 22, K::kCheck, chkPrintStringToBuf, {chkPrintStringToBuf}},
      {S::kTable1Field, 23, K::kIndexList, cbTypePrint, dims("lblTypePrint", cbTypePrint)},
  };
  // The shared change tracking needs no source, so it is dropped here; the kind and the control
  // are passed on.
  std::vector<TPageRow> rows;
  for (const TSetting& s : settings_) rows.push_back({s.number, s.kind, s.control, s.dims});
  ConnectRowChanges(this, rows);
}

// Gives null when no label has that name; the names are those passed to the labeled calls in the
// constructor.
QLabel* TfrmWizard_CommonA_0Prop::Label(const char* name) const {
  return findChild<QLabel*>(QString::fromUtf8(name));
}

void TfrmWizard_CommonA_0Prop::FormCreate() {
  AddEntries(cbSpeed1, kSpeedEntries);
  AddEntries(cbMoneyHandler, kMoneyHandlerEntries);
  AddEntries(cbCut, kCutEntries);
  AddEntries(cbBrihtness, kBrihtnessEntries);
  AddEntries(cbPrintDontZeroSumm, kPrintDontZeroSummEntries);
  AddEntries(cbPrintHeader, kPrintHeaderEntries);
  AddEntries(cbTypePrint, kTypePrintEntries);
  FilterNumber(edtECRNumber);
}

void TfrmWizard_CommonA_0Prop::ReadSetting(const TSetting& s) {
  switch (s.source) {
    case TSource::kValue:
      // Reuses the shared reader for a single row. The empty callback leaves progress to
      // ReadSettings, which steps once for each setting.
      ReadRows(FDriver, {{s.number, s.kind, s.control, s.dims}}, [] {});
      return;
    case TSource::kTwoOrOne:
      // Rounded to a whole number before comparing; 2 checks the box, and 0, 1 or another number
      // leaves it unchecked.
      SetCheckedSilent(static_cast<QCheckBox*>(s.control),
                       RoundValue(FDriver.ReadValue(s.number, s.dims), 0) == 2);
      return;
    case TSource::kTable1Field: {
      fiscal::WideString text;
      FDriver.ReadTableField(kTable, kRow, s.number, kFieldType, s.dims, text);
      // Table fields arrive as text even though their type is a number. A list then takes the
      // number as a position, and a check box is checked for anything above 0.
      const int value = TextToInteger(fiscal::ToQString(text));
      if (s.kind == TRowKind::kIndexList)
        ShowListValue(static_cast<QComboBox*>(s.control), value, false);
      else
        SetCheckedSilent(static_cast<QCheckBox*>(s.control), value > 0);
      return;
    }
  }
}

void TfrmWizard_CommonA_0Prop::WriteSetting(const TSetting& s) {
  switch (s.source) {
    case TSource::kValue:
      WriteRows(FDriver, {{s.number, s.kind, s.control, s.dims}}, [] {});
      return;
    case TSource::kTwoOrOne:
      // Unchecked is written as 1, not 0, so a register holding 0 reads as unchecked and gets 1 on
      // the next write.
      FDriver.WriteValue(s.number, static_cast<QCheckBox*>(s.control)->isChecked() ? 2 : 1);
      return;
    case TSource::kTable1Field: {
      // Mirrors the reading: a list sends its position and a check box 1 or 0, as decimal text.
      // Choosing the second entry of cbTypePrint sends "1" to field 23.
      const QString text =
          s.kind == TRowKind::kIndexList
              ? QString::number(
                    RoundValue(ListValueToWrite(static_cast<QComboBox*>(s.control), false)))
              : QString::number(static_cast<QCheckBox*>(s.control)->isChecked() ? 1 : 0);
      FDriver.WriteTableField(kTable, kRow, s.number, kFieldType, fiscal::FromQString(text));
      return;
    }
  }
}

// The step follows the reading of its row, so an exception leaves that row uncounted and the later
// ones unread.
void TfrmWizard_CommonA_0Prop::ReadSettings(const TProgressStep& step) {
  for (const TSetting& s : settings_) {
    ReadSetting(s);
    step();
  }
}

// Goes through the rows in table order, without comparing them with what was read. If one throws,
// the rows before it have already been written.
void TfrmWizard_CommonA_0Prop::WriteSettings(const TProgressStep& step) {
  for (const TSetting& s : settings_) {
    WriteSetting(s);
    step();
  }
}

// Creating the page does not fill in the register's values; they arrive when ReadSettings runs.
TWizardPage* CreateCommonA_0Prop(QWidget* owner, const Variant& driver) {
  return new TfrmWizard_CommonA_0Prop(owner, driver);
}

}  // namespace quillon::wizards
