/*
 * Builds the demo window for a fiscal printer control and turns button clicks into calls on that
 * one control, which the handlers share. A table in the constructor wires the buttons, and their
 * clicks run inside Guarded, which shows failures in a message box. Receipts and documents go
 * through StandardReceipt, CustomDocument or FiscalDocument, which open, fill and close them in
 * that order, cancel on failure and rethrow to Guarded. The success text in the info label is
 * therefore set only when nothing was thrown. Status and device error callbacks come from the
 * control itself and do not pass through Guarded.
 */
#include "demos/vorkeldemo4/main_unit.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <map>
#include <string>

#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"

namespace vorkdemo {

using fiscal::Currency;
using fiscal::ToQString;
using namespace vorkfprt;

namespace {

// The combo box is filled from this array in order and SelectedBaudRate indexes it with the combo
// position, where the count 4 is written out. Adding a rate means changing that bound too.
constexpr int kBaudRates[] = {9600, 19200, 57600, 115200};
const WideString kGoods = u"Какой-то товар";
const WideString kAccount = u"0123456789";
// The cashier who opens the shift.
const WideString kOperatorName = u"Анна Смирнова";

// An amount given in kopecks.
constexpr Currency Kop(std::int64_t kopecks) { return Currency::FromRaw(kopecks * 100); }

// Runs `body`; on failure runs `cancel` (its own failure is dropped) and
// lets the first failure go on.
void CancelOnFailure(const std::function<void()>& body, const std::function<void()>& cancel) {
  try {
    // The body includes the opening call in the callers here, so a failed open also leads to a
    // cancel attempt.
    body();
  } catch (...) {
    // The inner try keeps a second failure, for example from a lost connection, from replacing the
    // one that explains the problem.
    try {
      cancel();
    } catch (...) {
    }
    // The inner handler has finished by now, so the bare throw rethrows the exception from body,
    // with its type intact.
    throw;
  }
}

QPushButton* Button(QWidget* parent, const char* name, const char16_t* text) {
  auto* b = new QPushButton(QString::fromUtf16(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QLabel* Label(QWidget* parent, const char* name, const char16_t* text) {
  auto* l = new QLabel(QString::fromUtf16(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

// Creates the control first, because the password field is filled from it, then the connection
// group, the action buttons and the layouts. FormCreate comes last since it selects entries in
// combo boxes that must already be filled.
TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Vorkel Demo"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(368, 479);

  // The form is the parent, so Qt deletes the control together with the form and the callbacks can
  // capture this.
  vorkelFPrt_ = new TVorkelFPrtCtrl(this);
  vorkelFPrt_->setObjectName(QStringLiteral("VorkelFPrt"));
  // Printer and display errors share one handler, which tells them apart by the connection state.
  vorkelFPrt_->OnPrinterError = [this](TVorkelFPrt&) { VorkelFPrtDeviceError(); };
  vorkelFPrt_->OnDisplayError = [this](TVorkelFPrt&) { VorkelFPrtDeviceError(); };
  vorkelFPrt_->OnStatusUpdate = [this](TVorkelFPrt&) { VorkelFPrtStatusUpdate(); };

  auto* conn = new QGroupBox(QStringLiteral("Соединение:"), this);
  conn->setObjectName(QStringLiteral("ConnGroupBox"));
  auto* connGrid = new QGridLayout(conn);
  portCombo_ = new QComboBox(conn);
  portCombo_->setObjectName(QStringLiteral("PortCombo"));
  portCombo_->addItems({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                        QStringLiteral("COM4")});
  baudRateCombo_ = new QComboBox(conn);
  baudRateCombo_->setObjectName(QStringLiteral("BaudRateCombo"));
  for (int rate : kBaudRates) baudRateCombo_->addItem(QString::number(rate));
  passwordEdit_ = new QLineEdit(conn);
  passwordEdit_->setObjectName(QStringLiteral("PasswordEdit"));
  passwordEdit_->setMaxLength(4);
  passwordEdit_->setEchoMode(QLineEdit::Password);
  // The control's password is the component's default password setting.
  passwordEdit_->setText(ToQString(vorkelFPrt_->Password()));
  connGrid->addWidget(Label(conn, "PortLabel", u"Порт:"), 0, 0);
  connGrid->addWidget(portCombo_, 0, 1);
  connGrid->addWidget(Label(conn, "BaudRateLabel", u"Скорость:"), 1, 0);
  connGrid->addWidget(baudRateCombo_, 1, 1);
  connGrid->addWidget(Label(conn, "PasswordLabel", u"Пароль:"), 2, 0);
  connGrid->addWidget(passwordEdit_, 2, 1);
  auto* connOpen = Button(conn, "ConnOpenButton", u"Открыть");
  auto* connClose = Button(conn, "ConnCloseButton", u"Закрыть");
  connGrid->addWidget(connOpen, 3, 0);
  connGrid->addWidget(connClose, 3, 1);

  counterEdit_ = new QLineEdit(QStringLiteral("0"), this);
  counterEdit_->setObjectName(QStringLiteral("CounterEdit"));
  counterUpDown_ = new QSpinBox(this);
  counterUpDown_->setObjectName(QStringLiteral("CounterUpDown"));
  counterUpDown_->setRange(0, 999);
  // The edit and the spin box mirror each other. This direction uses setText, which does not emit
  // textEdited, so the two connections cannot chase each other.
  connect(counterUpDown_, &QSpinBox::valueChanged, counterEdit_,
          [this](int v) { counterEdit_->setText(QString::number(v)); });
  connect(counterEdit_, &QLineEdit::textEdited, counterUpDown_, [this](const QString& t) {
    bool ok = false;
    const int v = t.toInt(&ok);
    // Text that is not a number, including an empty field, leaves the spin box at its last value.
    // Larger numbers are clamped by the range: typing 1000 over 5 sets 999, and valueChanged
    // writes 999 back into the edit.
    if (ok) counterUpDown_->setValue(v);
  });
  dayStateLabel_ = Label(this, "DayStateLabel", u"");
  infoLabel_ = Label(this, "InfoLabel", u"");

  // One row per button: object name, caption and member function to run. A null caption marks a
  // button that was already created inside the connection group.
  struct Action {
    const char* name;
    const char16_t* text;
    void (TMainForm::*handler)();
  };
  // clang-format off
  const Action actions[] = {
      {"ConnOpenButton", nullptr, &TMainForm::ConnOpenButtonClick},
      {"ConnCloseButton", nullptr, &TMainForm::ConnCloseButtonClick},
      {"DayOpenButton", u"Открыть смену", &TMainForm::DayOpenButtonClick},
      {"XReportButton", u"X-Отчет", &TMainForm::XReportButtonClick},
      {"ZReportButton", u"Z-Отчет", &TMainForm::ZReportButtonClick},
      {"RecSaleButton", u"продажа", &TMainForm::RecSaleButtonClick},
      {"RecRefundButton", u"возврат", &TMainForm::RecRefundButtonClick},
      {"RecCashButton", u"внесение", &TMainForm::RecCashButtonClick},
      {"CustomSaleButton", u"продажа", &TMainForm::CustomSaleButtonClick},
      {"CustomRefundButton", u"возврат", &TMainForm::CustomRefundButtonClick},
      {"CustomCashButton", u"внесение", &TMainForm::CustomCashButtonClick},
      {"FiscalSaleButton", u"продажа", &TMainForm::FiscalSaleButtonClick},
      {"FiscalRefundButton", u"возврат", &TMainForm::FiscalRefundButtonClick},
      {"FiscalCashButton", u"внесение", &TMainForm::FiscalCashButtonClick},
      {"NoFiscalButton", u"Печать нефискального документа", &TMainForm::NoFiscalButtonClick},
      {"DateTimeButton", u"Считать дату / время", &TMainForm::DateTimeButtonClick},
      {"FirmwareInfoButton", u"Считать версию ПО", &TMainForm::FirmwareInfoButtonClick},
      {"QueryCounterButton", u"Считать счетчик", &TMainForm::QueryCounterButtonClick},
      {"ChangeBaudButton", u"Сменить скорость передачи", &TMainForm::ChangeBaudButtonClick},
      {"ChangePasswordButton", u"Сменить пароль на связь", &TMainForm::ChangePasswordButtonClick},
      {"OpenDrawerButton", u"Открыть денежный ящик", &TMainForm::OpenDrawerButtonClick},
  };
  // clang-format on
  std::map<std::string, QPushButton*> buttons{{"ConnOpenButton", connOpen},
                                              {"ConnCloseButton", connClose}};
  for (const Action& a : actions) {
    // Both connection buttons were put into the map beforehand, so a null caption finds them
    // there. A row with a null caption and no such entry would give a null pointer.
    QPushButton* b = a.text ? Button(this, a.name, a.text) : buttons[a.name];
    buttons[a.name] = b;
    // The handler is copied into the lambda because the table is local to the constructor and gone
    // by the time of a click. The inner lambda may capture by reference, since Guarded runs it
    // before returning.
    connect(b, &QPushButton::clicked, this,
            [this, h = a.handler] { Guarded([&] { (this->*h)(); }); });
  }

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(buttons["DayOpenButton"], row, 0);
  grid->addWidget(buttons["XReportButton"], row, 1);
  // The increment sits on the last cell of a row, so the next widget starts a new one.
  grid->addWidget(buttons["ZReportButton"], row++, 2);
  const std::pair<const char*, const char16_t*> docRows[] = {{"Rec", u"Стандартный чек:"},
                                                             {"Custom", u"Произв. документ:"},
                                                             {"Fiscal", u"Составной чек:"}};
  const char* docLabels[] = {"ReceiptLabel", "CustomDocLabel", "FiscalDocLabel"};
  // Each document kind takes two grid rows, a label and three buttons: rows 1 and 2, then 3 and 4,
  // then 5 and 6, leaving 7 for the next button.
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(Label(this, docLabels[i], docRows[i].second), row++, 0, 1, 3);
    int col = 0;
    for (const char* kind : {"SaleButton", "RefundButton", "CashButton"}) {
      // The key is prefix plus kind, such as Rec and SaleButton giving RecSaleButton. It must
      // match a name in the table exactly, because operator[] inserts a null pointer for an
      // unknown key.
      grid->addWidget(buttons[std::string(docRows[i].first) + kind], row, col++);
    }
    ++row;
  }
  grid->addWidget(buttons["NoFiscalButton"], row++, 0, 1, 3);
  grid->addWidget(buttons["DateTimeButton"], row, 0, 1, 2);
  grid->addWidget(buttons["FirmwareInfoButton"], row++, 2);
  grid->addWidget(buttons["QueryCounterButton"], row, 0);
  grid->addWidget(Label(this, "CounterLabel", u"№ счетчика:"), row, 1);
  auto* counter = new QHBoxLayout;
  counter->addWidget(counterEdit_);
  counter->addWidget(counterUpDown_);
  grid->addLayout(counter, row++, 2);
  grid->addWidget(buttons["ChangeBaudButton"], row, 0, 1, 2);
  grid->addWidget(buttons["ChangePasswordButton"], row++, 2);
  grid->addWidget(buttons["OpenDrawerButton"], row++, 0, 1, 3);

  vorkelFPrt_->setFixedSize(100, 100);
  vorkelFPrt_->show();
  auto* top = new QHBoxLayout;
  top->addWidget(vorkelFPrt_);
  top->addWidget(conn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(grid);
  layout->addWidget(dayStateLabel_);
  layout->addWidget(infoLabel_);
  FormCreate();
}

// Stops exceptions from handlers before they reach the Qt event loop, which does not support them
// passing through. The library's own type is caught first because its message is already a wide
// string; others are converted from UTF-8.
void TMainForm::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const fiscal::Exception& e) {
    fiscal::CurrentUiServices().MessageBox(e.Message(), u"",
                                           fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
  } catch (const std::exception& e) {
    fiscal::CurrentUiServices().MessageBox(fiscal::Utf8ToWide(e.what()), u"",
                                           fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
  }
}

void TMainForm::Done(const char16_t* text) { infoLabel_->setText(QString::fromUtf16(text)); }

int TMainForm::SelectedBaudRate() const {
  const int i = baudRateCombo_->currentIndex();
  // currentIndex is -1 when nothing is selected; that and any index past the array fall back to
  // the first rate, 9600.
  return kBaudRates[i >= 0 && i < 4 ? i : 0];
}

void TMainForm::FormCreate() {
  portCombo_->setCurrentIndex(0);
  baudRateCombo_->setCurrentIndex(0);
}

// Only the sign of the result matters: positive shows the shift as open, negative as closed, and
// zero clears the label.
void TMainForm::VorkelFPrtStatusUpdate() {
  const int state = vorkelFPrt_->CheckEcrStatus(0);
  dayStateLabel_->setText(state > 0   ? QStringLiteral("Смена: открыта")
                          : state < 0 ? QStringLiteral("Смена: закрыта")
                                      : QString());
}

void TMainForm::VorkelFPrtDeviceError() {
  const WideString text = vorkelFPrt_->ConnState() == mcsPrinterError
                              ? u"Ошибка принтера. Повторить попытку?"
                              : u"Ошибка дисплея покупателя. Повторить попытку?";
  fiscal::UiServices& ui = fiscal::CurrentUiServices();
  if (ui.MessageBox(text, ui.ApplicationTitle(),
                    fiscal::mb::MB_YESNO | fiscal::mb::MB_ICONQUESTION) == fiscal::mb::IDYES) {
    // Set only on Yes. On No the handler returns without touching the flag.
    vorkelFPrt_->SetRetryOperation(true);
  }
}

void TMainForm::ConnOpenButtonClick() {
  // The combo index is zero-based and its entries start at COM1, so index 2 gives port 3. Port,
  // rate and password are all set before Open so that the connection starts with them.
  vorkelFPrt_->SetPortNum(portCombo_->currentIndex() + 1);
  vorkelFPrt_->SetBaudRate(SelectedBaudRate());
  vorkelFPrt_->SetPassword(fiscal::FromQString(passwordEdit_->text()));
  vorkelFPrt_->Open();
  Done(u"Соединение открыто.");
}

void TMainForm::ConnCloseButtonClick() {
  vorkelFPrt_->Close(false);
  Done(u"Соединение закрыто.");
}

void TMainForm::DayOpenButtonClick() {
  vorkelFPrt_->OpenDay(5, kOperatorName, false, vorkelFPrt_->Protocol());
  Done(u"Документ распечатан.");
}

void TMainForm::XReportButtonClick() {
  vorkelFPrt_->XReport(1);
  Done(u"Документ распечатан.");
}

void TMainForm::ZReportButtonClick() {
  vorkelFPrt_->ZReport(1);
  Done(u"Документ распечатан.");
}

// Runs a whole receipt, with items called between opening and closing. The callbacks are used
// before the call returns, so callers may capture locals by reference. The sum goes to closing as
// a cash payment, whatever the receipt type.
void TMainForm::StandardReceipt(TVorkOperType type, const std::function<void()>& items,
                                Currency sum) {
  CancelOnFailure(
      [&] {
        vorkelFPrt_->OpenReceipt(type);
        items();
        vorkelFPrt_->CloseReceipt(kAccount, mptCash, sum, Currency(), u"", 0, moiNumberName);
      },
      [&] { vorkelFPrt_->CancelReceipt(); });
  Done(u"Документ распечатан.");
}

void TMainForm::RecSaleButtonClick() {
  StandardReceipt(
      motSale,
      [&] {
        // Kop takes kopecks: 20056 is 200.56 and is stored as raw 2005600, since one kopeck is 100
        // raw units.
        vorkelFPrt_->AddReceiptItem(kGoods, Kop(20056), false, 7, 555, -300, 524, 2, 0, u"", 0);
        vorkelFPrt_->AddReceiptItem(kGoods, Kop(10000), false, 7, 555, 0, -1, 0, 0, u"", 0);
      },
      Kop(1000000));
}

void TMainForm::RecRefundButtonClick() {
  StandardReceipt(
      motRefund,
      [&] {
        // Refund items pass true where the sale passes false, and the receipt closes with a zero
        // sum.
        vorkelFPrt_->AddReceiptItem(kGoods, Kop(20056), true, 7, 555, 0, 5, 0, 0, u"", 0);
        vorkelFPrt_->AddReceiptItem(kGoods, Kop(10000), true, 7, 555, 100, -1, 0, 0, u"", 0);
      },
      Currency());
}

void TMainForm::RecCashButtonClick() {
  // The amount, 10000.00, travels in a single unnamed item; the closing sum stays zero.
  StandardReceipt(
      motCashIn,
      [&] { vorkelFPrt_->AddReceiptItem(u"", Kop(1000000), false, 0, 0, 0, 0, 0, 0, u"", 0); },
      Currency());
}

void TMainForm::CustomDocument(bool form, TVorkOperType type, const std::function<void()>& body,
                               const std::function<void()>& close) {
  CancelOnFailure(
      [&] {
        TVorkelFPrtCtrl& f = *vorkelFPrt_;
        f.OpenCustomDoc(form, type);
        for (int n = 1; n <= 4; ++n) f.AddHeaderLine(n, 0, 0, n - 1);
        f.AddSerialNumber(0, 0, 4);
        f.AddDocNumber(0, 32, 4);
        f.AddTaxPayerNumber(0, 0, 5);
        f.AddDateTime(0, 0, 6);
        if (type != motCashIn) f.AddReceiptNumber(0, 32, 6);
        f.AddOperInfo(moiNumberName, 0, 0, 7);
        f.AddAccount(kAccount, 0, 0, 8);
        body();
        close();
      },
      [&] { vorkelFPrt_->CancelCustomDoc(); });
  Done(u"Документ распечатан.");
}

void TMainForm::CustomSaleButtonClick() {
  TVorkelFPrtCtrl& f = *vorkelFPrt_;
  CustomDocument(
      false, motSale,
      [&] {
        // Lines are numbered by hand from 9 to 14, so inserting a field means shifting those below
        // it.
        f.AddCustom(kGoods, 0, 0, 9);
        f.AddItem(mitItem, Kop(10000), false, 7, 555, 1000, -1, 0, 0, u"", 0, 0, 10, 39);
        f.AddTotal(0, 0, 11, 39);
        f.AddPay(mptCard, Currency(), Currency(), u"Карта №12345", 0, 0, 12, 39);
        f.AddFiscalSign(0, 0, 13);
        // Added last, so a device without EKLZ support leaves no gap in the numbering.
        if (f.EKLZSupported()) f.AddEKLZData(0, 0, 14);
      },
      [&] { f.CloseCustomDoc(mptCash, 0, 1, 1, 0, 40, 2, 0); });
}

void TMainForm::CustomRefundButtonClick() {
  TVorkelFPrtCtrl& f = *vorkelFPrt_;
  CustomDocument(
      false, motRefund,
      [&] {
        f.AddCustom(kGoods, 0, 0, 9);
        f.AddItem(mitItem, Kop(10000), false, 7, 555, 0, 2, 0, 0, u"", 0, 0, 10, 39);
        f.AddTotal(0, 0, 11, 39);
        // There is no payment line here, so the fiscal sign moves up to 12 and the EKLZ data to
        // 13.
        f.AddFiscalSign(0, 0, 12);
        if (f.EKLZSupported()) f.AddEKLZData(0, 0, 13);
      },
      [&] { f.CloseCustomDoc(mptCard, 0, 1, 1, 0, 40, 1, 0); });
}

void TMainForm::CustomCashButtonClick() {
  TVorkelFPrtCtrl& f = *vorkelFPrt_;
  CustomDocument(
      true, motCashIn,
      [&] {
        f.AddItem(mitItem, Kop(1000000), false, 0, 0, 0, 0, 0, 0, u"", 0, 0, 9, 39);
        f.AddFiscalSign(0, 0, 10);
        if (f.EKLZSupported()) f.AddEKLZData(0, 0, 11);
      },
      [&] { f.CloseCustomDoc(mptCash, 1, 0, 0, 0, 0, 0, 0); });
}

// Adds the document header and advances line only when it places the four header lines itself. If
// the device prints its header through PrintHeader, or suppresses it, line stays as passed and the
// next field starts there.
void TMainForm::AddDocumentHeader(int& line) {
  TVorkelFPrtCtrl& f = *vorkelFPrt_;
  const auto headerLines = [&] {
    for (int n = 1; n <= 4; ++n) f.AddHeaderLine(n, 0, 0, line++);
  };
  // The header settings are read only on generation 7 with sub-version 768 or higher; other
  // devices get the four explicit lines.
  if (f.Generation() != 7 || f.EcrSubVersion() < 768) return headerLines();
  bool printed[4], suppressed[4];
  bool any = false;
  // The assignment runs first and its result is then merged into any. Since |= does not
  // short-circuit, all four flags, parameters 16 to 19, are filled for the loop below.
  for (int n = 0; n < 4; ++n) any |= printed[n] = f.QueryParameterBool(16 + n);
  if (!any) return headerLines();
  for (int n = 0; n < 4; ++n) suppressed[n] = f.QueryParameterBool(20 + n);
  for (int n = 0; n < 4; ++n) {
    // One line that is enabled and not suppressed is enough, and PrintHeader is called once for
    // the whole header, hence the return. If every enabled line is suppressed, nothing is added.
    if (printed[n] && !suppressed[n]) {
      f.PrintHeader();
      return;
    }
  }
}

// Like CustomDocument, but with a running line counter, because the header may or may not take up
// lines. The body receives next, which advances the counter and returns the new line.
void TMainForm::FiscalDocument(TVorkOperType type,
                               const std::function<void(const std::function<int()>& next)>& body) {
  TVorkelFPrtCtrl& f = *vorkelFPrt_;
  CancelOnFailure(
      [&] {
        f.OpenFiscalDoc(type);
        int line = 0;
        AddDocumentHeader(line);
        f.AddSerialNumber(0, 0, line);
        f.AddDocNumber(0, 31, line);
        ++line;
        f.AddTaxPayerNumber(0, 0, line);
        ++line;
        f.AddDateTime(0, 0, line);
        f.AddReceiptNumber(0, 31, line);
        ++line;
        f.AddOperInfo(moiNumberName, 0, 0, line);
        // The counter still points at the operator line, so next increments before returning.
        // After four explicit header lines the operator is on 7 and the first call gives 8; with a
        // header that took no lines it gives 4.
        body([&] { return ++line; });
        // Moves past the last line the body used, so the registration number does not land on it.
        ++line;
        if (f.EcrModel() == memTaFMD) f.AddRegNumber(0, 0, line);
        f.CloseFiscalDoc();
      },
      [&] { f.CancelFiscalDoc(false); });
  Done(u"Документ распечатан.");
}

void TMainForm::FiscalSaleButtonClick() {
  TVorkelFPrtCtrl& f = *vorkelFPrt_;
  FiscalDocument(motSale, [&](const std::function<int()>& next) {
    f.AddCustom(kGoods, 0, 0, next());
    f.AddItem(mitItem, Kop(20000), false, 7, 555, 0, 2, 0, 0, u"шт.", 0, 0, next(), 0);
    f.AddItem(mitPercentAdj, Kop(10000), false, 7, 555, -1000, 2, 0, 0, u"", 0, 0, next(), 0);
    f.AddItem(mitAmountAdj, Kop(1000), false, 7, 555, 0, 0, 0, 0, u"", 0, 0, next(), 0);
    f.AddCustom(kGoods, 0, 0, next());
    // The void entries repeat the item, percent and amount steps above with the matching void
    // types.
    f.AddItem(mitVoidItem, Kop(20000), false, 7, 555, 0, -1, 0, 0, u"шт.", 0, 0, next(), 0);
    f.AddItem(mitVoidPercentAdj, Kop(10000), false, 7, 555, -1000, -1, 0, 0, u"", 0, 0, next(), 0);
    f.AddItem(mitVoidAmountAdj, Kop(500), false, 7, 555, 0, 0, 0, 0, u"", 0, 0, next(), 0);
    f.AddTotal(0, 0, next(), 0);
    f.AddDocPercentAdj(450, 0, 0, 0, next(), 0);
    // A negative amount, -20.00, lowers the document sum; both document adjustments follow the
    // total line and precede the payment.
    f.AddDocAmountAdj(Kop(-2000), 0, 0, 0, next(), 0);
    f.AddPay(mptCashCard, Kop(100000), Kop(5000), u"", 0, 0, next(), 0);
    f.AddChange(0, 0, next(), 0);
  });
}

void TMainForm::FiscalRefundButtonClick() {
  TVorkelFPrtCtrl& f = *vorkelFPrt_;
  FiscalDocument(motRefund, [&](const std::function<int()>& next) {
    f.AddCustom(kGoods, 0, 0, next());
    f.AddItem(mitItem, Kop(20000), false, 7, 555, 0, 2, 0, 0, u"шт.", 0, 0, next(), 0);
    f.AddTotal(0, 0, next(), 0);
  });
}

void TMainForm::FiscalCashButtonClick() {
  TVorkelFPrtCtrl& f = *vorkelFPrt_;
  FiscalDocument(motCashIn, [&](const std::function<int()>& next) {
    f.AddItem(mitItem, Kop(1000000), false, 0, 0, 0, 0, 0, 0, u"", 0, 0, next(), 0);
    f.AddTotal(0, 0, next(), 0);
  });
}

void TMainForm::NoFiscalButtonClick() {
  TVorkelFPrtCtrl& f = *vorkelFPrt_;
  // The first flag is true only on the first call and the second only on the last, so the twelve
  // calls form one document.
  f.PrintNonFiscal(u"Нефискальный документ открыт!\r\n", true, false);
  for (int i = 0; i < 10; ++i) f.PrintNonFiscal(u"Нефискальный документ!\r\n", false, false);
  f.PrintNonFiscal(u"Нефискальный документ закрыт!\r\n", false, true);
  // Feeding and cutting is requested only from generation 2 upwards.
  if (f.Generation() > 1) f.FeedAndCut(5, true);
  Done(u"Документ распечатан.");
}

void TMainForm::DateTimeButtonClick() {
  const fiscal::DateParts d = fiscal::DecodeDateTime(vorkelFPrt_->QueryEcrDateTime());
  const QDateTime when(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second));
  const QLocale locale;
  infoLabel_->setText(QStringLiteral("Дата / время ККМ: ") +
                      locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                      locale.toString(when.time(), QLocale::LongFormat));
}

void TMainForm::FirmwareInfoButtonClick() {
  TVorkelFPrtCtrl& f = *vorkelFPrt_;
  // Runs before the getters, so the label is built from what the device has just reported.
  f.QueryFirmwareInfo();
  // All three strings go into one arg call, which substitutes them in a single pass; a percent
  // sign inside a device string is not taken for a placeholder.
  infoLabel_->setText(QStringLiteral("ККМ: %1 %2 №%3")
                          .arg(ToQString(f.ModelName()), ToQString(f.FirmwareVersion()),
                               ToQString(f.SerialNumber())));
}

void TMainForm::QueryCounterButtonClick() {
  const int n = counterUpDown_->value();
  // The number comes from the spin box, so it is always within 0 to 999 even if the edit holds
  // other text. The query is a separate statement because CounterCount takes no counter number and
  // has to be read after it.
  const Currency sum = vorkelFPrt_->QueryCounter(n, false);
  infoLabel_->setText(QStringLiteral("Счетчик №%1: ").arg(n) + QStringLiteral("сумма = ") +
                      QString::fromStdString(sum.ToString()) + QStringLiteral(" кол-во = ") +
                      QString::number(vorkelFPrt_->CounterCount()));
}

void TMainForm::ChangeBaudButtonClick() {
  // Applies the selected rate through the same setter as opening does, but without calling Open.
  vorkelFPrt_->SetBaudRate(SelectedBaudRate());
  Done(u"Скорость изменена.");
}

void TMainForm::ChangePasswordButtonClick() {
  vorkelFPrt_->SetPassword(fiscal::FromQString(passwordEdit_->text()));
  Done(u"Пароль изменен.");
}

void TMainForm::OpenDrawerButtonClick() {
  vorkelFPrt_->ExternalPulse(1, 20, 10, 1);
  Done(u"Денежный ящик открыт.");
}

}  // namespace vorkdemo
