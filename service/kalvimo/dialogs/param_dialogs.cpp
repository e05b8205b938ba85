/*
 * Builds a three-page dialog of register parameters and carries values between its inputs and the
 * tasks that read and write them. The constructor creates the inputs and files them by
 * TParamControl in widgets_, the table through which parameters are later enabled, disabled and
 * asked about. The caller's path runs through ParametersQueried and OfferParameters to fill and
 * enable the inputs, then Execute, then BuildParametersTask on OK. List parameters travel as list
 * positions rather than as the texts shown, so the order of the list entries is part of the data
 * passed on.
 */
#include "service/kalvimo/dialogs/param_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <initializer_list>

#include "service/pos_number_edit.h"

namespace kalvimo {

using fiscal::service::TPOSNumberEdit;
using C = TParamControl;

namespace {

constexpr int kHelpContext = 19;
// Entry i of the list holds 5 * (i + 1), so position 0 reads "5", position 9 reads "50" and
// position 19 reads "100".
constexpr int kI2CSteps = 20;  // 5 .. 100 kHz
// Starting value in seconds, shown until ParametersQueried puts the read value in its place.
constexpr int kFormPrinterTimeout = 10;

// A page of the dialog: rows of a label and an input, or of one input
// across both columns.
class TPage {
 public:
  // The page belongs to the tab widget and the grid to the page, so a TPage can go out of scope at
  // the end of the constructor while its widgets live on.
  TPage(QTabWidget& tabs, const QString& caption) : widget_(new QWidget(&tabs)) {
    grid_ = new QGridLayout(widget_);
    tabs.addTab(widget_, caption);
  }
  QWidget* Parent() const noexcept { return widget_; }

  // A labelled input; the label is <stem>Label.
  QLabel* Row(const QString& stem, const QString& caption, QWidget* input) {
    auto* label = new QLabel(caption, widget_);
    label->setObjectName(stem + QStringLiteral("Label"));
    // The buddy makes the label's & shortcut move the focus to the input.
    label->setBuddy(input);
    grid_->addWidget(label, row_, 0);
    grid_->addWidget(input, row_, 1);
    ++row_;
    return label;
  }
  // Shares row_ with Row, so the two can be mixed freely and inputs appear in the order of the
  // calls.
  void Wide(QWidget* input) { grid_->addWidget(input, row_++, 0, 1, 2); }
  // Gives spare height to the empty row after the last one, which keeps the inputs together at the
  // top. It must follow the last Row or Wide of the page, as row_ is then the first unused row.
  void End() { grid_->setRowStretch(row_, 1); }

 private:
  QWidget* widget_;
  QGridLayout* grid_;
  int row_ = 0;
};

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QComboBox* Combo(QWidget* parent, const char* name, std::initializer_list<QString> items) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  for (const QString& item : items) combo->addItem(item);
  return combo;
}

}  // namespace

// The number edits and lists keep a pointer to their label until the bind calls at the end,
// because a label has to be greyed together with its input. A new parameter needs both its widgets
// on a page and a bind call.
TProgParametersForm::TProgParametersForm(QWidget* parent)
    : TKalvimoDialog("TProgParametersForm", QStringLiteral("Программирование параметров"),
                     kHelpContext, parent) {
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PagesControl"));
  layout->addWidget(pages_);

  // ---- Page 1: link and printer
  TPage p1(*pages_, QStringLiteral("Параметры &1"));
  QWidget* w = p1.Parent();
  ProtocolRGroup = new QGroupBox(QStringLiteral("Тип п&ротокола:"), w);
  ProtocolRGroup->setObjectName(QStringLiteral("ProtocolRGroup"));
  auto* protocolLayout = new QVBoxLayout(ProtocolRGroup);
  ProtocolBSRadio = new QRadioButton(QStringLiteral("BS"), ProtocolRGroup);
  ProtocolBSRadio->setObjectName(QStringLiteral("ProtocolBSRadio"));
  ProtocolXonXoffRadio = new QRadioButton(QStringLiteral("XON / XOFF"), ProtocolRGroup);
  ProtocolXonXoffRadio->setObjectName(QStringLiteral("ProtocolXonXoffRadio"));
  protocolLayout->addWidget(ProtocolBSRadio);
  protocolLayout->addWidget(ProtocolXonXoffRadio);
  // Radio buttons with the same parent exclude each other, so checking one here gives the group a
  // defined choice before the protocol is known.
  ProtocolBSRadio->setChecked(true);
  p1.Wide(ProtocolRGroup);
  PrnContrastNEdit = NewNumberEdit(*w, "PrnContrastNEdit", 0, 7);
  QLabel* contrastLabel =
      p1.Row(QStringLiteral("PrnContrast"),
             QStringLiteral("Степень &контрастности принтера (ед.):"), PrnContrastNEdit);
  PrnTimeoutNEdit = NewNumberEdit(*w, "PrnTimeoutNEdit", 0, 900, kFormPrinterTimeout);
  QLabel* prnTimeoutLabel =
      p1.Row(QStringLiteral("PrnTimeout"),
             QStringLiteral("Время ожидания готовности &принтера (с):"), PrnTimeoutNEdit);
  DspTimeoutNEdit = NewNumberEdit(*w, "DspTimeoutNEdit", 0, 900);
  QLabel* dspTimeoutLabel =
      p1.Row(QStringLiteral("DspTimeout"),
             QStringLiteral("Время ожидания готовности &дисплея (с):"), DspTimeoutNEdit);
  LeadingNEdit = NewNumberEdit(*w, "LeadingNEdit", 0, 255);
  // The first comma of the caption is the decimal separator of 0,125.
  QString leading = QStringLiteral("Межстрочный &интервал (1 ед. = 0,125 мм):");
  const QString separator = QLocale().decimalPoint();
  // With a decimal point in the locale the caption reads 0.125. A comma added to the text before
  // that number would be replaced in its stead.
  if (const auto at = leading.indexOf(u','); at >= 0) leading.replace(at, 1, separator);
  leadingLabel_ = p1.Row(QStringLiteral("Leading"), leading, LeadingNEdit);
  CutterDisabledCheck =
      Check(w, "CutterDisabledCheck", QStringLiteral("Отключить отрезной &нож принтера ККМ"));
  p1.Wide(CutterDisabledCheck);
  NarrowPaperCheck =
      Check(w, "NarrowPaperCheck", QStringLiteral("Включить режим &узкой (57 мм) чековой ленты"));
  p1.Wide(NarrowPaperCheck);
  HeaderAlignmentCheck = Check(w, "HeaderAlignmentCheck",
                               QStringLiteral("Включить выравнивание заголовка по &центру"));
  p1.Wide(HeaderAlignmentCheck);
  AutocutCheck =
      Check(w, "AutocutCheck", QStringLiteral("Автоматический &отрез платежного документа"));
  p1.Wide(AutocutCheck);
  p1.End();

  // ---- Page 2: journal, sums and the header
  TPage p2(*pages_, QStringLiteral("Параметры &2"));
  w = p2.Parent();
  EconomicModeCheck =
      Check(w, "EconomicModeCheck", QStringLiteral("Режим краткого оформления контрольной &ленты"));
  p2.Wide(EconomicModeCheck);
  PaperJournalCheck =
      Check(w, "PaperJournalCheck", QStringLiteral("Оформление &бумажной контрольной ленты"));
  p2.Wide(PaperJournalCheck);
  AutoCashOutCheck = Check(w, "AutoCashOutCheck", QStringLiteral("Га&шение при печати Z-отчета"));
  p2.Wide(AutoCashOutCheck);
  DecimalPointCheck =
      Check(w, "DecimalPointCheck", QStringLiteral("Вывод сумм с дес&ятичной точкой"));
  p2.Wide(DecimalPointCheck);
  RoundupModeCombo =
      Combo(w, "RoundupModeCombo",
            {QStringLiteral("0 (50 коп. -> 1 руб.)"), QStringLiteral("1 (50 коп. -> 0 руб.)")});
  QLabel* roundupModeLabel = p2.Row(QStringLiteral("RoundupMode"),
                                    QStringLiteral("Правило окру&гления:"), RoundupModeCombo);
  RoundupUnitCombo = Combo(w, "RoundupUnitCombo",
                           {QStringLiteral("1 руб."), QStringLiteral("5 руб."),
                            QStringLiteral("10 руб."), QStringLiteral("100 руб.")});
  QLabel* roundupUnitLabel = p2.Row(QStringLiteral("RoundupUnit"),
                                    QStringLiteral("Вели&чина округления:"), RoundupUnitCombo);
  HeaderPrePrintGroup = new QGroupBox(QStringLiteral("Упреждающая печать заголовка:"), w);
  HeaderPrePrintGroup->setObjectName(QStringLiteral("HeaderPrePrintGroup"));
  auto* prePrintLayout = new QVBoxLayout(HeaderPrePrintGroup);
  HeaderPrePrintLine1Check =
      Check(HeaderPrePrintGroup, "HeaderPrePrintLine1Check", QStringLiteral("&печатать строку 1"));
  HeaderPrePrintLine2Check =
      Check(HeaderPrePrintGroup, "HeaderPrePrintLine2Check", QStringLiteral("п&ечатать строку 2"));
  HeaderPrePrintLine3Check =
      Check(HeaderPrePrintGroup, "HeaderPrePrintLine3Check", QStringLiteral("пе&чатать строку 3"));
  HeaderPrePrintLine4Check =
      Check(HeaderPrePrintGroup, "HeaderPrePrintLine4Check", QStringLiteral("печа&тать строку 4"));
  for (QCheckBox* box : {HeaderPrePrintLine1Check, HeaderPrePrintLine2Check,
                         HeaderPrePrintLine3Check, HeaderPrePrintLine4Check})
    prePrintLayout->addWidget(box);
  p2.Wide(HeaderPrePrintGroup);
  p2.End();

  // ---- Page 3: the newer builds and the journals
  TPage p3(*pages_, QStringLiteral("Параметры &3"));
  w = p3.Parent();
  FiscalIntervalNEdit = NewNumberEdit(*w, "FiscalIntervalNEdit", 0, 255);
  QLabel* fiscalIntervalLabel =
      p3.Row(QStringLiteral("FiscalInterval"),
             QStringLiteral("Допустимый интервал расхо&ждения (дней):"), FiscalIntervalNEdit);
  PaperAutoloadCheck =
      Check(w, "PaperAutoloadCheck", QStringLiteral("Авто&загрузка чековой ленты"));
  p3.Wide(PaperAutoloadCheck);
  NonFiscalHeaderCheck =
      Check(w, "NonFiscalHeaderCheck", QStringLiteral("Печатать клише не&фискального документа"));
  p3.Wide(NonFiscalHeaderCheck);
  EKLEnabledCheck = Check(w, "EKLEnabledCheck", QStringLiteral("Включит&ь ЭКЛ"));
  p3.Wide(EKLEnabledCheck);
  EKLZAutotestingCheck =
      Check(w, "EKLZAutotestingCheck", QStringLiteral("Автотестирование ар&хива ЭКЛЗ"));
  p3.Wide(EKLZAutotestingCheck);
  I2CFrequencyCombo = Combo(w, "I2CFrequencyCombo", {});
  // The position is what gets stored as I2CFrequency, so changing the start or step of this loop
  // changes the meaning of the values read and written.
  for (int i = 1; i <= kI2CSteps; ++i) I2CFrequencyCombo->addItem(QString::number(5 * i));
  QLabel* i2cLabel = p3.Row(QStringLiteral("I2CFrequency"),
                            QStringLiteral("Частота &шины I2C, КГц:"), I2CFrequencyCombo);
  ReportTotalModeCombo = Combo(w, "ReportTotalModeCombo",
                               {QStringLiteral("не печатать"), QStringLiteral("все записи ФП"),
                                QStringLiteral("посл. регистрация")});
  QLabel* reportTotalLabel =
      p3.Row(QStringLiteral("ReportTotalMode"), QStringLiteral("Режим печати &итога в отчетах:"),
             ReportTotalModeCombo);
  CutterCountNEdit = NewNumberEdit(*w, "CutterCountNEdit", 0, 200);
  QLabel* cutterCountLabel =
      p3.Row(QStringLiteral("CutterCount"), QStringLiteral("Количество &отрезов при прогоне:"),
             CutterCountNEdit);
  p3.End();

  layout->addLayout(CreateButtons());

  // Records the widgets of one parameter, replacing what was there. The input has to be first in
  // the list, since ParameterEnabled looks at the front widget alone.
  auto bind = [this](C control, std::initializer_list<QWidget*> widgets) {
    widgets_[static_cast<std::size_t>(control)].assign(widgets.begin(), widgets.end());
  };
  // The radio buttons need no entry of their own: Qt disables the children of a disabled group
  // box.
  bind(C::kProtocol, {ProtocolRGroup});
  bind(C::kPrinterTimeout, {PrnTimeoutNEdit, prnTimeoutLabel});
  bind(C::kDisplayTimeout, {DspTimeoutNEdit, dspTimeoutLabel});
  bind(C::kPrinterContrast, {PrnContrastNEdit, contrastLabel});
  bind(C::kLeading, {LeadingNEdit, leadingLabel_});
  bind(C::kCutterDisabled, {CutterDisabledCheck});
  bind(C::kNarrowPaper, {NarrowPaperCheck});
  bind(C::kHeaderAlignment, {HeaderAlignmentCheck});
  bind(C::kAutocut, {AutocutCheck});
  bind(C::kEconomicMode, {EconomicModeCheck});
  bind(C::kPaperJournal, {PaperJournalCheck});
  bind(C::kAutoCashOut, {AutoCashOutCheck});
  bind(C::kDecimalPoint, {DecimalPointCheck});
  bind(C::kRoundupMode, {RoundupModeCombo, roundupModeLabel});
  bind(C::kRoundupUnit, {RoundupUnitCombo, roundupUnitLabel});
  // The group leads the list and so answers for the whole parameter in ParameterEnabled. The boxes
  // are listed too, which sets their own enabled flags along with the group's.
  bind(C::kHeaderPrePrint, {HeaderPrePrintGroup, HeaderPrePrintLine1Check, HeaderPrePrintLine2Check,
                            HeaderPrePrintLine3Check, HeaderPrePrintLine4Check});
  bind(C::kPaperAutoload, {PaperAutoloadCheck});
  bind(C::kFiscalInterval, {FiscalIntervalNEdit, fiscalIntervalLabel});
  bind(C::kNonFiscalHeader, {NonFiscalHeaderCheck});
  bind(C::kEKLEnabled, {EKLEnabledCheck});
  bind(C::kEKLZAutotesting, {EKLZAutotestingCheck});
  bind(C::kI2CFrequency, {I2CFrequencyCombo, i2cLabel});
  bind(C::kReportTotalMode, {ReportTotalModeCombo, reportTotalLabel});
  bind(C::kCutterCount, {CutterCountNEdit, cutterCountLabel});
}

bool TProgParametersForm::Execute() {
  // The first input is chosen anew at each showing, because the protocol may have been set since
  // the last one. If neither button is checked, BS is taken.
  SetFirstInput(ProtocolIndex() == 1 ? ProtocolXonXoffRadio : ProtocolBSRadio);
  pages_->setCurrentIndex(0);
  return ShowModal();
}

int TProgParametersForm::ProtocolIndex() const {
  if (ProtocolBSRadio->isChecked()) return 0;
  if (ProtocolXonXoffRadio->isChecked()) return 1;
  return -1;
}

// Checking one button unchecks the other through the group's exclusivity. Indexes other than 1
// select BS, so passing back the -1 of ProtocolIndex does not restore an empty choice.
void TProgParametersForm::SetProtocolIndex(int index) {
  (index == 1 ? ProtocolXonXoffRadio : ProtocolBSRadio)->setChecked(true);
}

// Changes the enabled state and leaves the values alone, so a disabled input still holds what was
// put in it. For a parameter without bound widgets the loop does nothing.
void TProgParametersForm::EnableParameter(TParamControl control, bool enabled) {
  for (QWidget* widget : widgets_[static_cast<std::size_t>(control)]) widget->setEnabled(enabled);
}

// A parameter without bound widgets counts as disabled. Qt also reports a widget as disabled while
// its parent is, so this is the effective state and not just the last EnableParameter call.
bool TProgParametersForm::ParameterEnabled(TParamControl control) const {
  const auto& widgets = widgets_[static_cast<std::size_t>(control)];
  return !widgets.empty() && widgets.front()->isEnabled();
}

QString TProgParametersForm::LeadingCaption() const { return leadingLabel_->text(); }

// A protocol that is neither of the two, such as mprUnknown, is shown as BS, so the dialog cannot
// tell the user that the protocol is not known.
void SetParametersProtocol(TProgParametersForm& form, vorkfprt::TVorkProtocol protocol) {
  form.SetProtocolIndex(protocol == vorkfprt::mprXOnXoff ? 1 : 0);
}

// Takes the values from two sources: the protocol, the cutter and the narrow paper come from the
// state, and the fields of the same name in the task's values are not consulted. It sets values
// without enabling or disabling inputs, which is left to OfferParameters.
void ParametersQueried(TProgParametersForm& form, const TProgParametersQueryTask& task,
                       const TParametersFormState& state) {
  const TParameterValues& v = task.Values();
  SetParametersProtocol(form, state.Protocol);
  // Only a positive status checks the box; zero and negative results both leave it clear. The same
  // holds for the narrow paper below.
  form.CutterDisabledCheck->setChecked(state.CutterOffStatus > 0);
  form.NarrowPaperCheck->setChecked(state.NarrowPaperStatus > 0);
  form.PrnTimeoutNEdit->SetPosition(v.PrinterTimeout);
  form.DspTimeoutNEdit->SetPosition(v.DisplayTimeout);
  form.PrnContrastNEdit->SetPosition(v.PrinterContrast);
  form.LeadingNEdit->SetPosition(v.Leading);
  form.HeaderAlignmentCheck->setChecked(v.HeaderAlignment);
  form.AutocutCheck->setChecked(v.Autocut);
  form.EconomicModeCheck->setChecked(v.EconomicMode);
  form.PaperJournalCheck->setChecked(v.PaperJournal);
  form.AutoCashOutCheck->setChecked(v.AutoCashOut);
  form.DecimalPointCheck->setChecked(v.DecimalPoint);
  // The stored value is used directly as the list position: a RoundupUnit of 2 selects "10 руб.".
  // QComboBox treats a position beyond its entries as no selection.
  form.RoundupModeCombo->setCurrentIndex(v.RoundupMode);
  form.RoundupUnitCombo->setCurrentIndex(v.RoundupUnit);
  form.HeaderPrePrintLine1Check->setChecked(v.HeaderPrePrint1);
  form.HeaderPrePrintLine2Check->setChecked(v.HeaderPrePrint2);
  form.HeaderPrePrintLine3Check->setChecked(v.HeaderPrePrint3);
  form.HeaderPrePrintLine4Check->setChecked(v.HeaderPrePrint4);
  form.NonFiscalHeaderCheck->setChecked(v.NonFiscalHeader);
  form.FiscalIntervalNEdit->SetPosition(v.FiscalInterval);
  form.PaperAutoloadCheck->setChecked(v.PaperAutoload);
  form.EKLEnabledCheck->setChecked(v.EKLEnabled);
  form.EKLZAutotestingCheck->setChecked(v.EKLZAutotesting);
  form.I2CFrequencyCombo->setCurrentIndex(v.I2CFrequency);
  form.ReportTotalModeCombo->setCurrentIndex(v.ReportTotalMode);
  form.CutterCountNEdit->SetPosition(v.CutterCount);
}

// Visits each control by number, which relies on TParamControl running without gaps from 0 to
// kParamControlCount - 1. Inputs that apply are enabled as well as the others disabled, so a
// second call with another state needs no reset in between.
void OfferParameters(TProgParametersForm& form, const TParametersFormState& state) {
  for (int i = 0; i < kParamControlCount; ++i) {
    const auto control = static_cast<TParamControl>(i);
    form.EnableParameter(control, ParameterApplies(control, state));
  }
}

// Copies every input, disabled ones included, so a parameter that does not apply still carries the
// value shown in the dialog. The returned task holds plain values and keeps no reference to the
// form, and the caller owns it.
std::unique_ptr<TProgParametersTask> BuildParametersTask(const TProgParametersForm& form) {
  auto task = std::make_unique<TProgParametersTask>();
  TParameterValues& v = task->Values();
  // The group counts from 0 and the value stored here from 1: BS gives 1, XON / XOFF gives 2, and
  // no choice, -1, gives 0. The order of the radio buttons is therefore tied to the numbers of
  // TVorkProtocol.
  v.Protocol = static_cast<vorkfprt::TVorkProtocol>(form.ProtocolIndex() + 1);
  v.PrinterTimeout = form.PrnTimeoutNEdit->Position();
  v.DisplayTimeout = form.DspTimeoutNEdit->Position();
  v.PrinterContrast = form.PrnContrastNEdit->Position();
  v.Leading = form.LeadingNEdit->Position();
  v.CutterDisabled = form.CutterDisabledCheck->isChecked();
  v.NarrowPaper = form.NarrowPaperCheck->isChecked();
  v.HeaderAlignment = form.HeaderAlignmentCheck->isChecked();
  v.Autocut = form.AutocutCheck->isChecked();
  v.EconomicMode = form.EconomicModeCheck->isChecked();
  v.PaperJournal = form.PaperJournalCheck->isChecked();
  v.AutoCashOut = form.AutoCashOutCheck->isChecked();
  v.DecimalPoint = form.DecimalPointCheck->isChecked();
  v.RoundupMode = form.RoundupModeCombo->currentIndex();
  v.RoundupUnit = form.RoundupUnitCombo->currentIndex();
  v.HeaderPrePrint1 = form.HeaderPrePrintLine1Check->isChecked();
  v.HeaderPrePrint2 = form.HeaderPrePrintLine2Check->isChecked();
  v.HeaderPrePrint3 = form.HeaderPrePrintLine3Check->isChecked();
  v.HeaderPrePrint4 = form.HeaderPrePrintLine4Check->isChecked();
  v.PaperAutoload = form.PaperAutoloadCheck->isChecked();
  v.FiscalInterval = form.FiscalIntervalNEdit->Position();
  v.NonFiscalHeader = form.NonFiscalHeaderCheck->isChecked();
  v.EKLEnabled = form.EKLEnabledCheck->isChecked();
  v.EKLZAutotesting = form.EKLZAutotestingCheck->isChecked();
  // The position and not the frequency: "100" is passed as 19. ParametersQueried reads it back the
  // same way.
  v.I2CFrequency = form.I2CFrequencyCombo->currentIndex();
  v.ReportTotalMode = form.ReportTotalModeCombo->currentIndex();
  v.CutterCount = form.CutterCountNEdit->Position();
  return task;
}

}  // namespace kalvimo
