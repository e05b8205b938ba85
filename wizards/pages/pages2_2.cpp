/*
 * Builds settings pages from static tables and moves their values to and from the driver. Three
 * pages are pure row tables: PlaceRows makes the controls, RowsOf ties them to purposes, and
 * SetRows hands the result to TRowsPage, which reads and writes in table order. The cashiers' page
 * only configures its base class. The currency page has its own path: a read fills `read_` and
 * then the grid, and a write takes each text from the grid or, for a row out of view, from
 * `read_`.
 */
#include "wizards/pages/pages2_2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <map>
#include <span>
#include <string>

#include "driver/common/qt/qel_numeric_filter.h"
#include "platform/sysutils/scope_guard.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "wizards/common/wizard_strings.h"
#include "wizards/pages/page_grid.h"
#include "wizards/pages/page_specs.h"

namespace quillon::wizards {
namespace {

// clang-format off
const TEntry kKindClisheEntries[] = {{"Запрещена", 0}, {"Разрешена", 1}, {"Как часть клише", 2}};
// The register holds the digit count itself, not a position, so the row with this list is a
// kValueList: 5 selects the third entry, and choosing the last one writes 10.
const TEntry kDigitsEntries[] = {{"3 разряда", 3}, {"4 разряда", 4}, {"5 разрядов", 5}, {"6 разрядов", 6}, {"7 разрядов", 7}, {"8 разрядов", 8}, {"9 разрядов", 9}, {"10 разрядов", 10}};
// A kIndexList row goes by position, so moving or inserting an entry changes the number that is
// written; the attached numbers 0, 1 and 2 only repeat the positions.
const TEntry kLightEntries[] = {{"Не подсвечивать", 0}, {"Подсвечивать при нажатии", 1}, {"Подсвечивать всегда", 2}};
const TEntry kDepartmentEntries[] = {{"Одна секция", 0}, {"Несколько секций", 1}};
const TEntry kModeChangeEntries[] = {{"С клавиатуры", 0}, {"С помощью ключа", 1}};
const TEntry kCodesEntries[] = {{"Запрещена", 0}, {"Внутренние коды", 1}, {"Внешние коды", 2}, {"Внешние коды по цене", 3}};
const TEntry kBrightEntries[] = {{"Минимальная", 0}, {"Средняя", 1}, {"Нормальная", 2}, {"Высокая", 3}};
const TEntry kCountWaresEntries[] = {{"100", 0}, {"1000", 1}};
const TEntry kPrintCodeEntries[] = {{"Не печатать", 0}, {"Печатать код", 1}, {"Печатать штрих-код", 2}, {"Печатать код и штрих-код", 3}};
const char kNoSleep[] = "Не засыпать";
const char kHours1[] = "час";  // 1, 21
const char kHours2[] = "часа";  // 2 to 4, 22, 23
const char kHours5[] = "часов";  // 5 to 20
const TRowSpec kKindClisheRows[] = {
    {45, "cbKindClishe", TRowKind::kIndexList, "lblKindClishe", "Печать рекламного текста:", kKindClisheEntries, 3},
};
// In the order of reading and writing.
const TRowSpec kAdditionRows[] = {
    {5, "cbCodes", TRowKind::kIndexList, "lblCodes", "Работа с кодами товаров:", kCodesEntries, 4},
    {49, "cbModeChange", TRowKind::kIndexList, "lblModeChange", "Переход между режимами:", kModeChangeEntries, 2},
    {43, "cbSleepTimeout", TRowKind::kIndexList, "lblSleepTimeout", "Засыпание", nullptr, 0},
    {6, "cbDigits", TRowKind::kValueList, "lblDigits", "Разрядность сумм:", kDigitsEntries, 8},
    {1, "cbDepartment", TRowKind::kIndexList, "lblDepartment", "Работа с секциями:", kDepartmentEntries, 2},
    {50, "cbLight", TRowKind::kIndexList, "lblLight", "Подсветка:", kLightEntries, 3},
    {4, "chbFreePrice", TRowKind::kCheck, nullptr, "Работа со свободной ценой:", nullptr, 0},
    {47, "cbBright", TRowKind::kIndexList, "lblBright", "Яркость печати:", kBrightEntries, 4},
    {167, "cbCountWaresInTable", TRowKind::kIndexList, "lblCountWaresInTable", "Количество товаров в таблице:", kCountWaresEntries, 2},
    {168, "chbBeepKeyPress", TRowKind::kCheck, nullptr, "Звуковой сигн. при нажатии:", nullptr, 0},
    {172, "edtHorMarginPD", TRowKind::kIntegerEdit, "lblHorMarginPD", "Гориз. смещение на ПД:", nullptr, 0},
    {173, "edtVerMarginPD", TRowKind::kIntegerEdit, "lblVerMarginPD", "Вертик. смещение на ПД:", nullptr, 0},
    {174, "edtCountClisheOnPD", TRowKind::kIntegerEdit, "lblCountClisheOnPD", "Количество строк клише на ПД:", nullptr, 0},
    {195, "chbDontWorkWitOutMP3", TRowKind::kCheck, nullptr, "Отключ. MP3 при обр. связи:", nullptr, 0},
};
// This order is also the order on the page, since the table is placed without a list of places.
// The non-resettable sum is a kValueList because its numbers 0, 1 and 3 skip 2: the register value
// 3 stands at position 2.
const TRowSpec kPrintRows[] = {
    {38, "cbPrintCode", TRowKind::kIndexList, "lblPrintCode", "Код / штрих-код:", kPrintCodeEntries, 4},
    {39, "chkPrintDepartment", TRowKind::kCheck, nullptr, "Название секции:", nullptr, 0},
    {37, "chkPrintName", TRowKind::kCheck, nullptr, "Название товара:", nullptr, 0},
    {48, "cbPrintDontZeroSumm", TRowKind::kValueList, "lblPrintDontZeroSumm", "Необнуляемая сумма:", kPrintDontZeroSummEntries, 3},
    {10, "chkPrintmemoryRest", TRowKind::kCheck, nullptr, "Остаток ФП:", nullptr, 0},
    {169, "cbPrintCehNumber", TRowKind::kIndexList, "lblPrintCehNumber", "Номер цеха:", kTapeEntries, 4},
    {170, "cbPrintBilNumber", TRowKind::kIndexList, "lblPrintBilNumber", "Номер счета:", kTapeEntries, 4},
    {171, "cbPrintPlaceNumber", TRowKind::kIndexList, "lblPrintPlaceNumber", "Номер места:", kTapeEntries, 4},
    {52, "chkPrintReceiptCompactFont", TRowKind::kCheck, nullptr, "На ЧЛ сжатый шрифт:", nullptr, 0},
    {53, "chkPrintJournCompactFont", TRowKind::kCheck, nullptr, "На КЛ сжатый шрифт:", nullptr, 0},
};
const char kCurrencyNameHeading[] = "Название";
const char kCurrencyMultiplierHeading[] = "Множитель";
const char kCurrencyDivisorHeading[] = "Делитель";
const char kCurrencyTitle[] = "Валюта ";
// clang-format on

// Where the additional settings stand, from the top.
constexpr int kAdditionPlaces[] = {6, 50, 1, 49, 5, 43, 4, 47, 167, 168, 172, 173, 174, 195};
// With the entry for no sleep at position 0 the list has 24 positions, 0 to 23, each equal to the
// hours it stands for.
constexpr int kSleepHours = 23;
constexpr int kControlWidth = 164;
constexpr int kCheckBoxReach = 20;  // a check box ends this far right of the control column
constexpr int kCurrencyTitleWidth = 80;
constexpr int kDesignedCurrencyRows = 16;
constexpr int kNameLength = 3;
constexpr int kRateDigits = 8;
constexpr int kRateFraction = 2;

// "N час", "N часа" or "N часов", as Russian counts hours.
QString Hours(int n) {
  // Numbers ending in 11 to 14 take the third form whatever their last digit. So 21 gives kHours1
  // and 22 gives kHours2, while 11 and 12 count as teens and give kHours5.
  const int last = n % 10;
  const bool teens = n % 100 >= 11 && n % 100 <= 14;
  const char* word = last == 1 && !teens                ? kHours1
                     : last >= 2 && last <= 4 && !teens ? kHours2
                                                        : kHours5;
  return QString::number(n) + u' ' + QString::fromUtf8(word);
}

// The controls of `specs` one per row from the top, in the order of the
// purposes in `places` (all of them when empty): a list's or an edit's label
// on the left and the control at `controlLeft`; a check box with its caption
// on the left and the box at the control column.
std::map<std::string, QWidget*> PlaceRows(QWidget* page, std::span<const TRowSpec> specs,
                                          std::span<const int> places, int controlLeft) {
  std::map<std::string, QWidget*> made;
  int top = 8;
  const auto place = [&](const TRowSpec& spec) {
    QWidget* control;
    switch (spec.kind) {
      case TRowKind::kIndexList:
      case TRowKind::kValueList:
        control = MakeList(page, spec, controlLeft, top, kControlWidth);
        break;
      case TRowKind::kCheck: {
        auto* box = new QCheckBox(QString::fromUtf8(spec.label), page);
        box->setLayoutDirection(Qt::RightToLeft);  // caption left, box right
        // With the control column at 180 the width is 180 - 8 + 20 = 192, so the check box spans 8
        // to 200 and its box lands at the start of the column where the lists stand.
        box->setGeometry(kSpecLabelLeft, top, controlLeft - kSpecLabelLeft + kCheckBoxReach,
                         kSpecListHeight);
        control = box;
        break;
      }
      default:
        control = new QLineEdit(page);
        control->setGeometry(controlLeft, top, kControlWidth, kSpecListHeight);
        break;
    }
    control->setObjectName(QString::fromUtf8(spec.control));
    if (spec.labelName != nullptr) MakeLabel(page, spec, top)->setBuddy(control);
    // RowsOf and the pages find the control again by this name, so two rows with one name would
    // both end up with the later control.
    made[spec.control] = control;
    top += kSpecRowPitch;
  };
  if (places.empty()) {
    for (const TRowSpec& spec : specs) place(spec);
  } else {
    // Each purpose of the table has to appear in `places` once. A missing one leaves its control
    // unmade, and RowsOf then throws; an unknown one makes SpecOf return the first row, which is
    // placed a second time.
    for (const int purpose : places) place(SpecOf(specs, purpose));
  }
  return made;
}

// A digits-only edit of at most `digits` characters.
void DigitsOnly(QWidget* control, int digits) {
  // The cast is unchecked, so only a row that PlaceRows gave an edit may be passed.
  auto* edit = static_cast<QLineEdit*>(control);
  edit->setMaxLength(digits);
  new TQelNumericFilter(edit, digits, 0, false);
}

}  // namespace

TfrmWizard_KindClishe2_2Prop::TfrmWizard_KindClishe2_2Prop(QWidget* owner, const Variant& driver)
    : TRowsPage(owner, driver) {
  setObjectName(QStringLiteral("frmWizard_KindClishe2_2Prop"));
  resize(352, 372);
  SetRows(RowsOf(kKindClisheRows, PlaceRows(this, kKindClisheRows, {}, 180), this));
}

TfrmWizard_Addition2_2Prop::TfrmWizard_Addition2_2Prop(QWidget* owner, const Variant& driver)
    : TRowsPage(owner, driver) {
  setObjectName(QStringLiteral("frmWizard_Addition2_2Prop"));
  resize(352, 372);
  const std::map<std::string, QWidget*> made = PlaceRows(this, kAdditionRows, kAdditionPlaces, 180);
  auto* sleep = static_cast<QComboBox*>(made.at("cbSleepTimeout"));
  // The spec names no entries, so the list arrives here empty. No numbers are attached to the
  // items because the row is a kIndexList: position 0 means no sleep and position 5 means 5 hours.
  sleep->addItem(QString::fromUtf8(kNoSleep));
  for (int hours = 1; hours <= kSleepHours; ++hours) sleep->addItem(Hours(hours));
  // Qt selects the first item added to an empty list; clearing that keeps the page from showing a
  // choice before the register is read.
  sleep->setCurrentIndex(-1);
  DigitsOnly(made.at("edtHorMarginPD"), 2);
  DigitsOnly(made.at("edtVerMarginPD"), 2);
  DigitsOnly(made.at("edtCountClisheOnPD"), 1);
  // The rows follow kAdditionRows, not the places: purpose 5 is read first although its list
  // stands fifth on the page.
  SetRows(RowsOf(kAdditionRows, made, this));
}

TfrmWizard_Print2_2Prop::TfrmWizard_Print2_2Prop(QWidget* owner, const Variant& driver)
    : TRowsPage(owner, driver) {
  setObjectName(QStringLiteral("frmWizard_Print2_2Prop"));
  resize(365, 372);
  SetRows(RowsOf(kPrintRows, PlaceRows(this, kPrintRows, {}, 193), this));
}

TfrmWizard_PasswordsWithOutNamesProp::TfrmWizard_PasswordsWithOutNamesProp(QWidget* owner,
                                                                           const Variant& driver)
    : TCashiersPage(owner, driver, false, 0, false) {
  setObjectName(QStringLiteral("frmWizard_PasswordsWithOutNamesProp"));
  resize(362, 302);
}

TfrmWizard_CurrencyProp::TfrmWizard_CurrencyProp(QWidget* owner, const Variant& driver)
    : TWizardPage(owner), FDriver(driver) {
  setObjectName(QStringLiteral("frmWizard_CurrencyProp"));
  resize(362, 302);
  SGCurrency = PageGrid(this, "SGCurrency");
  const TGridColumn rate{0, 0, kRateDigits, kRateFraction, false, false};
  TGridColumn multiplier = rate;
  multiplier.width = 72;
  TGridColumn divisor = rate;
  divisor.width = 69;
  // The columns stand in the order by which Text and `read_` index them: 0 name, 1 multiplier, 2
  // divisor.
  SetupPageGrid(
      SGCurrency, kCurrencyTitleWidth,
      {QString::fromUtf8(kCurrencyNameHeading), QString::fromUtf8(kCurrencyMultiplierHeading),
       QString::fromUtf8(kCurrencyDivisorHeading)},
      {{106, kNameLength, -1, 0, false, false}, multiplier, divisor}, kDesignedCurrencyRows);
}

QString TfrmWizard_CurrencyProp::Text(int n, int column) const {
  // `n` counts from 1 and must lie within 1 to kCurrencies, while grid rows count from 0. With 6
  // rows in the grid, n = 6 comes from grid row 5 and n = 7 from `read_[6]`, so a currency out of
  // view is written back with the texts it was read with.
  if (n <= SGCurrency->rowCount()) return CellText(SGCurrency, n - 1, column);
  return read_[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(column)];
}

void TfrmWizard_CurrencyProp::ReadSettings(const TProgressStep& step) {
  SGCurrency->ResetRowsRead();
  // The rows in view show their currencies, whether the read ends or stops.
  const fiscal::ScopeGuard show([this] {
    // The grid may have more or fewer rows than there are currencies, so both counts bound the
    // loop. After a read that stopped, the rows it did not reach show what `read_` held before,
    // which is empty text on a first read.
    for (int row = 0; row < SGCurrency->rowCount() && row < kCurrencies; ++row) {
      SetRowTitle(SGCurrency, row, QString::fromUtf8(kCurrencyTitle) + QString::number(row + 1));
      for (int column = 0; column < kColumns; ++column) {
        SetCellSilent(SGCurrency, row, column,
                      read_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
      }
    }
  });
  // The guard above has to exist before this loop, or an exception from the driver would leave the
  // grid without the texts already read.
  for (int n = 1; n <= kCurrencies; ++n) {
    auto& texts = read_[static_cast<std::size_t>(n - 1)];
    // Name purposes 191 to 200 overlap the divisor purposes 185 to 194, and the kind of call tells
    // them apart: caption 191 is the name of currency 1, value 191 the divisor of currency 7.
    texts[0] = fiscal::ToQString(FDriver.ReadCaption(NamePurpose(n), {SGCurrency}));
    texts[1] = FormatFloatRegional(FDriver.ReadValue(MultiplierPurpose(n)));
    texts[2] = FormatFloatRegional(FDriver.ReadValue(DivisorPurpose(n)));
    step();
  }
}

void TfrmWizard_CurrencyProp::WriteSettings(const TProgressStep& step) {
  for (int n = 1; n <= kCurrencies; ++n) {
    // Each rate is parsed just before it is written. Text that is not a number therefore raises
    // when this currency's name and all the currencies before it have already gone to the driver.
    FDriver.WriteCaption(NamePurpose(n), fiscal::FromQString(Text(n, 0)));
    FDriver.WriteValue(MultiplierPurpose(n), TextToFloat(Text(n, 1)));
    FDriver.WriteValue(DivisorPurpose(n), TextToFloat(Text(n, 2)));
    step();
  }
}

TWizardPage* CreateKindClishe2_2Prop(QWidget* owner, const Variant& driver) {
  return new TfrmWizard_KindClishe2_2Prop(owner, driver);
}

TWizardPage* CreateAddition2_2Prop(QWidget* owner, const Variant& driver) {
  return new TfrmWizard_Addition2_2Prop(owner, driver);
}

TWizardPage* CreatePrint2_2Prop(QWidget* owner, const Variant& driver) {
  return new TfrmWizard_Print2_2Prop(owner, driver);
}

TWizardPage* CreatePasswordsWithOutNamesProp(QWidget* owner, const Variant& driver) {
  return new TfrmWizard_PasswordsWithOutNamesProp(owner, driver);
}

TWizardPage* CreateCurrencyProp(QWidget* owner, const Variant& driver) {
  return new TfrmWizard_CurrencyProp(owner, driver);
}

}  // namespace quillon::wizards
