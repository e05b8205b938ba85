/*
 * Asks for the numbers that information queries need: a counter with its optional tax, department
 * or cashier number, or one plain number. The counter form refills its list for the generation on
 * each Execute, shows only the number input that suits the chosen row, and turns row and number
 * into a counter through Choice, which serves both the OK check and the final result. The three
 * plain dialogs differ only in the names, captions and upper limit they pass to their common base.
 * Outputs are written only after OK.
 */
#include "service/kalvimo/dialogs/info_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/status_display.h"
#include "service/pos_number_edit.h"

namespace kalvimo {

using fiscal::service::TPOSNumberEdit;

namespace {

constexpr int kMaxTaxIndex = 4;
constexpr int kMaxDepartment = 99;
constexpr int kMaxCashier = 99;
constexpr int kMaxTitle = 999;

// The buddy makes the caption's ampersand letter move the focus to the input, so the input must
// exist before its label is made.
QLabel* Label(QWidget* parent, const char* name, const QString& caption, QWidget* buddy) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// ---- TInfoCounterForm

TInfoCounterForm::TInfoCounterForm(QWidget* parent)
    : TKalvimoDialog("TInfoCounterForm", QStringLiteral("Значение счетчика"), 0, parent) {
  auto* layout = new QVBoxLayout(this);
  CounterCombo = new QComboBox(this);
  CounterCombo->setObjectName(QStringLiteral("CounterCombo"));
  layout->addWidget(CounterCombo);
  auto* grid = new QGridLayout;
  TaxIndexNEdit = NewNumberEdit(*this, "TaxIndexNEdit", 0, kMaxTaxIndex);
  DepartNumberNEdit = NewNumberEdit(*this, "DepartNumberNEdit", 0, kMaxDepartment);
  OperNumberNEdit = NewNumberEdit(*this, "OperNumberNEdit", 0, kMaxCashier);
  taxIndexLabel_ = Label(this, "TaxIndexLabel", QStringLiteral("Индекс &налога:"), TaxIndexNEdit);
  departNumberLabel_ =
      Label(this, "DepartNumberLabel", QStringLiteral("Номер &отдела:"), DepartNumberNEdit);
  operNumberLabel_ =
      Label(this, "OperNumberLabel", QStringLiteral("Номер &кассира:"), OperNumberNEdit);
  grid->addWidget(taxIndexLabel_, 0, 0);
  grid->addWidget(TaxIndexNEdit, 0, 1);
  grid->addWidget(departNumberLabel_, 1, 0);
  grid->addWidget(DepartNumberNEdit, 1, 1);
  grid->addWidget(operNumberLabel_, 2, 0);
  grid->addWidget(OperNumberNEdit, 2, 1);
  layout->addLayout(grid);
  layout->addStretch(1);
  layout->addLayout(CreateButtons());
  SetFirstInput(CounterCombo);
  // Connected while the list is still empty. The direct call that follows is needed because no
  // index change has been signalled yet; with index -1 it hides all three number rows.
  connect(CounterCombo, &QComboBox::currentIndexChanged, this, [this] { ShowNumberInput(); });
  ShowNumberInput();
}

void TInfoCounterForm::ShowNumberInput() {
  // Only the rows with a range of counters have a kind.
  const TCounterNumberKind kind = CounterCombo->currentIndex() >= 0
                                      ? CounterNumberKind(CounterCombo->currentData().toInt())
                                      : TCounterNumberKind::None;
  // Label and edit are switched together. The kind equals at most one of the three values below,
  // so at most one row shows, and none for a counter without a range. A hidden edit keeps its
  // number.
  const auto show = [](QLabel* label, QWidget* edit, bool visible) {
    label->setVisible(visible);
    edit->setVisible(visible);
  };
  show(taxIndexLabel_, TaxIndexNEdit, kind == TCounterNumberKind::TaxRate);
  show(departNumberLabel_, DepartNumberNEdit, kind == TCounterNumberKind::Department);
  show(operNumberLabel_, OperNumberNEdit, kind == TCounterNumberKind::Cashier);
}

bool TInfoCounterForm::Execute(int generation, int& counter, fiscal::WideString& countLabel,
                               fiscal::WideString& sumLabel) {
  CounterCombo->clear();
  // The table row travels as item data because list position and table row can differ. If rows 0,
  // 2 and 5 were offered, list index 1 would carry row 2.
  for (int row : OfferedCounterRows(generation))
    CounterCombo->addItem(fiscal::ToQString(CounterTable()[static_cast<std::size_t>(row)].Name),
                          row);
  CounterCombo->setCurrentIndex(CounterCombo->count() > 0 ? 0 : -1);
  // Called directly because setCurrentIndex signals only a real change, and the index may already
  // be 0 after the list was filled.
  ShowNumberInput();
  if (!ShowModal()) return false;
  const std::optional<TCounterChoice> choice = Choice();
  // The OK click has already passed Validate, but a dialog runner can return Accepted without
  // clicking OK, so the empty choice is handled here too.
  if (!choice) return false;
  counter = choice->Counter;
  countLabel = choice->CountLabel;
  sumLabel = choice->SumLabel;
  return true;
}

// Computed afresh from the inputs on each call and never stored. Only the edit that matches the
// row's kind is read: with a tax row and 3 in TaxIndexNEdit the result is SelectCounter(row, 3),
// whatever the hidden edits hold. A row without a range passes 0.
std::optional<TCounterChoice> TInfoCounterForm::Choice() const {
  if (CounterCombo->currentIndex() < 0) return std::nullopt;
  const int row = CounterCombo->currentData().toInt();
  int n = 0;
  switch (CounterNumberKind(row)) {
    case TCounterNumberKind::TaxRate:
      n = TaxIndexNEdit->Position();
      break;
    case TCounterNumberKind::Department:
      n = DepartNumberNEdit->Position();
      break;
    case TCounterNumberKind::Cashier:
      n = OperNumberNEdit->Position();
      break;
    case TCounterNumberKind::None:
      break;
  }
  return SelectCounter(row, n);
}

bool TInfoCounterForm::Validate() {
  if (!Choice()) return Refuse(CounterCombo, u"Необходимо выбрать счетчик!");
  return true;
}

// ---- The number dialogs

TInfoNumberForm::TInfoNumberForm(const char* objectName, const QString& caption,
                                 const char* editName, const QString& label, int max,
                                 QWidget* parent)
    : TKalvimoDialog(objectName, caption, 0, parent) {
  auto* layout = new QVBoxLayout(this);
  auto* row = new QGridLayout;
  number_ = NewNumberEdit(*this, editName, 0, max);
  // Derives the label's name from the edit's: "DepartNumberNEdit" gives "DepartNumberLabel". An
  // edit name passed in should therefore contain "NEdit", or label and edit would share one name.
  // The local variable keeps the bytes alive while constData() is in use.
  const QByteArray labelName = QByteArray(editName).replace("NEdit", "Label");
  row->addWidget(Label(this, labelName.constData(), label, number_), 0, 0);
  row->addWidget(number_, 0, 1);
  layout->addLayout(row);
  layout->addStretch(1);
  layout->addLayout(CreateButtons());
  SetFirstInput(number_);
}

bool TInfoNumberForm::Execute(int& number) {
  if (!ShowModal()) return false;
  number = number_->Position();
  return true;
}

TInfoDepartNameForm::TInfoDepartNameForm(QWidget* parent)
    : TInfoNumberForm("TInfoDepartNameForm", QStringLiteral("Чтение наименования отдела"),
                      "DepartNumberNEdit", QStringLiteral("Номер &отдела:"), kMaxDepartment,
                      parent) {}

TInfoOperNameForm::TInfoOperNameForm(QWidget* parent)
    : TInfoNumberForm("TInfoOperNameForm", QStringLiteral("Чтение имени кассира"),
                      "OperNumberNEdit", QStringLiteral("Номер &кассира:"), kMaxCashier, parent) {}

// Uses the widest range of the three, 0 to 999; the department and cashier dialogs stop at 99.
TInfoTitleForm::TInfoTitleForm(QWidget* parent)
    : TInfoNumberForm("TInfoTitleForm", QStringLiteral("Чтение заголовка"), "TitleNumberNEdit",
                      QStringLiteral("Номер &заголовка:"), kMaxTitle, parent) {}

}  // namespace kalvimo
