/*
 * Button clicks become calls on one automation object: a handler packs its arguments as variants,
 * CVorkel::Invoke passes them on and turns a failed result into EDispatchFailure, and Guarded
 * turns that into text on the last error label. Status events travel the other way, from the
 * object through EventSink to OnStatusUpdate, which asks the object for its state and refreshes
 * the widgets. The print handlers open a document, add its parts under line numbers they choose
 * themselves, and close it. The dialog borrows the object's widget and registers the sink while it
 * is built, and its destructor undoes both before Qt deletes the child widgets.
 */
#include "demos/vorkelvc/vorkel_vc_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "component/vorkfprtctrl/vorkel_fprt_x.h"
#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/automation/com_server.h"
#include "platform/automation/event_sink.h"
#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"

namespace vorkvc {

using namespace fiscal::automation;
using fiscal::Currency;
using fiscal::ToQString;

namespace {

// The members of VorkelFPrtX this dialog calls.
enum Member : DISPID {
  // These numbers go to IDispatch::Invoke as they stand, with no lookup by name, so each has to
  // equal the object's own id for that member.
  kOpen = 201,
  kClose = 202,
  kOpenReceipt = 203,
  kAddReceiptItem = 204,
  kCloseReceipt = 206,
  kOpenCustomDoc = 207,
  kCloseCustomDoc = 209,
  kOpenFiscalDoc = 210,
  kCloseFiscalDoc = 213,
  kAddSerialNumber = 215,
  kAddHeaderLine = 216,
  kAddDateTime = 217,
  kAddOperInfo = 218,
  kAddDocNumber = 219,
  kAddReceiptNumber = 220,
  kAddAccount = 221,
  kAddTaxPayerNumber = 222,
  kAddItem = 223,
  kAddTotal = 226,
  kAddPay = 227,
  kAddChange = 228,
  kAddFiscalSign = 230,
  kAddCustom = 232,
  kOpenDay = 234,
  kZReport = 235,
  kPrintNonFiscal = 241,
  kQueryFirmwareInfo = 246,
  kSetHeader = 247,
  kQueryCounter = 250,
  kEcrModel = 255,
  kGeneration = 257,
  kPortNum = 265,
  kBaudRate = 266,
  kPassword = 267,
  kQueryEcrDateTime = 275,
  kSerialNumber = 284,
  kManufacturer = 296,
  kModelName = 297,
  kFirmwareVersion = 298,
  kCheckEcrStatus = 317,
  kSetNarrowPaper = 334,
  kXReport = 342,
  kEcrSubVersion = 357,
  kEKLZSupported = 412,
  kAddEKLZData = 503,
  kAddRegNumber = 601,
  kQueryParameterBool = 801,
  kPrintHeader = 901,
};

// The combo box is filled in this order and OnOpen uses its index to read the array again, so
// index 2 means 57600 in both places.
constexpr int kBaudRates[] = {9600, 19200, 57600, 115200};
// The cashier who opens the shift and the header's contact line.
const WideString kOperatorName = u"Соколов";
const WideString kContactLine = u"г. Москва, ул. Лесная, 5";

// Short builders that keep the long argument lists below readable; the variant type is fixed by
// the helper chosen, not by the literal.
Variant I4(int v) { return Variant::Int32(v); }
Variant B(bool v) { return Variant::Bool(v); }
Variant S(const char16_t* v) { return Variant::String(v); }
// An amount in ten-thousandths.
Variant Cy(std::int64_t raw) { return Variant::Money(Currency::FromRaw(raw)); }

// A null id leaves the object name unset, which suits plain captions that nobody looks up. The
// parent owns the label.
QLabel* Label(QWidget* parent, const char* id, const char16_t* text) {
  auto* l = new QLabel(QString::fromUtf16(text), parent);
  if (id) l->setObjectName(QString::fromLatin1(id));
  return l;
}

}  // namespace

// ---- CVorkel -------------------------------------------------------------------

CVorkel CVorkel::CreateByClassId() {
  // Only the IDispatch pointer is kept; the dialog later queries it for the widget host and the
  // event source.
  return CVorkel(CreateComObject(vorkfprt::kVorkelFPrtXClassID).As<IDispatch>());
}

// All member access ends here. The arguments go out in the order written, first one first, and are
// copied into a vector because Invoke takes a non-const pointer while an initializer list holds
// const elements.
Variant CVorkel::Invoke(DISPID id, std::uint16_t kind, std::initializer_list<Variant> args) {
  // An empty wrapper is reported as a normal call failure, so Guarded can show it like any other.
  if (!object_) throw EDispatchFailure(u"Нет объекта", E_POINTER);
  std::vector<Variant> list(args);
  Variant result;
  ExcepInfo info;
  const HRESULT hr = object_->Invoke(id, kind, list.data(), static_cast<std::uint32_t>(list.size()),
                                     &result, &info);
  // The object's own description is used only when the result is DISP_E_EXCEPTION and the text is
  // not empty. Otherwise a text is built from the id and the code: a call of 201 that returns
  // 0x80020003 gives "Ошибка вызова 201: 0x80020003".
  if (Failed(hr)) {
    WideString text = info.description;
    if (hr != DISP_E_EXCEPTION || text.empty()) {
      // The prefix, eight hex digits and the terminator take 11 of the 16 bytes.
      char code[16];
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
      text = u"Ошибка вызова " + fiscal::Utf8ToWide(std::to_string(id)) + u": " +
             fiscal::Utf8ToWide(code);
    }
    throw EDispatchFailure(std::move(text), hr);
  }
  return result;
}

Variant CVorkel::Method(DISPID id, std::initializer_list<Variant> args) {
  return Invoke(id, DISPATCH_METHOD, args);
}

Variant CVorkel::Get(DISPID id) { return Invoke(id, DISPATCH_PROPERTYGET, {}); }

// The new value travels as the single positional argument, and whatever the call returns is
// dropped.
void CVorkel::Put(DISPID id, Variant value) {
  Invoke(id, DISPATCH_PROPERTYPUT, {std::move(value)});
}

// ---- The event sink ----------------------------------------------------------------

class CVorkelVCDlg::EventSink final : public ComObject<IDispatch> {
 public:
  // The pointer gives the sink no share in the dialog's life. The sink is reference counted and
  // can outlive the dialog, which is why Detach exists.
  explicit EventSink(CVorkelVCDlg* dialog) : dialog_(dialog) {}
  void Detach() noexcept { dialog_ = nullptr; }

  // Zero tells the caller that there is no type information, in line with the two refusals below;
  // events can reach the sink by fixed id only.
  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void**) noexcept override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const char16_t*, DISPID*) noexcept override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, std::uint16_t, Variant*, std::uint32_t, Variant*,
                 ExcepInfo*) noexcept override {
    // The arguments of the event are ignored, since OnStatusUpdate asks the object for the state
    // itself. After Detach the event is still answered with S_OK but does nothing.
    if (id != vorkfprt::kVorkelFPrtXStatusUpdate) return DISP_E_MEMBERNOTFOUND;
    if (dialog_) dialog_->OnStatusUpdate();  // guarded: nothing escapes
    return S_OK;
  }

 private:
  CVorkelVCDlg* dialog_;
};

// ---- CAboutDlg -------------------------------------------------------------------

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("100"));
  setWindowTitle(QStringLiteral("About VorkelVC"));
  auto* layout = new QVBoxLayout(this);
  for (const char16_t* line :
       {u"Программа демонстрации возможностей", u"ActiveX компонента для фискальных",
        u"регистраторов \"VorkelFPrtX\".  Версия 1.0", u"ООО Велмора, 2026"}) {
    layout->addWidget(new QLabel(QString::fromUtf16(line), this));
  }
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("1"));
  // The default button also reacts to Enter, so the box can be dismissed from the keyboard.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok);
}

// ---- CVorkelVCDlg -------------------------------------------------------------------

CVorkelVCDlg::CVorkelVCDlg(CVorkel vorkel, QWidget* parent)
    : QDialog(parent), vorkel_(std::move(vorkel)) {
  // Object names such as 1020 for the last error label let a widget be found through Qt; nothing
  // in this dialog's logic reads them.
  setObjectName(QStringLiteral("102"));
  setWindowTitle(QStringLiteral("VorkelVC"));

  auto* settings = new QGroupBox(QStringLiteral("Настройки соединения с ККМ"), this);
  auto* grid = new QGridLayout(settings);
  port_ = new QComboBox(settings);
  port_->setObjectName(QStringLiteral("1002"));
  // The order matters: OnOpen sends the index plus one as the port number, so COM3 at index 2
  // becomes 3.
  port_->addItems({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                   QStringLiteral("COM4")});
  baudRate_ = new QComboBox(settings);
  baudRate_->setObjectName(QStringLiteral("1003"));
  for (int rate : kBaudRates) baudRate_->addItem(QString::number(rate));
  password_ = new QLineEdit(settings);
  password_->setObjectName(QStringLiteral("1004"));
  // The limit also applies to text set by code, so a longer default password would be cut to its
  // first four characters.
  password_->setMaxLength(4);
  // The echo mode changes only what is drawn; text() still returns the real characters, which
  // OnOpen sends.
  password_->setEchoMode(QLineEdit::Password);
  // The password a new register component starts with: the default password setting.
  password_->setText(ToQString(vorkfprt::TVorkelFPrt().Password()));
  grid->addWidget(Label(settings, nullptr, u"Номер порта:"), 0, 0);
  grid->addWidget(port_, 0, 1);
  grid->addWidget(Label(settings, nullptr, u"Скорость порта:"), 1, 0);
  grid->addWidget(baudRate_, 1, 1);
  grid->addWidget(Label(settings, nullptr, u"Пароль:"), 2, 0);
  grid->addWidget(password_, 2, 1);

  auto* layout = new QGridLayout(this);
  layout->addWidget(settings, 0, 0, 1, 3);
  // An object without this interface is accepted, and column 3 beside the settings then stays
  // empty.
  if (auto host = QueryAs<vorkfprt::IVorkWidgetHost>(vorkel_.Object())) {
    QWidget* widget = host->Widget();
    widget->setParent(this);
    widget->setObjectName(QStringLiteral("1029"));
    widget->setFixedSize(128, 112);
    // Qt hides a widget when its parent changes, so it has to be shown again after setParent.
    widget->show();
    layout->addWidget(widget, 0, 3);
  }

  // One row of the button table: object name, caption and the member function to run. A new button
  // needs only a new row.
  struct ButtonRow {
    const char* id;
    const char16_t* text;
    void (CVorkelVCDlg::*handler)();
  };
  // clang-format off
  const ButtonRow buttons[] = {
      {"1005", u"Открыть", &CVorkelVCDlg::OnOpen},
      {"1006", u"Закрыть", &CVorkelVCDlg::OnClose},
      {"1007", u"Открыть смену", &CVorkelVCDlg::OnOpenDay},
      {"1008", u"Х-отчет", &CVorkelVCDlg::OnXReport},
      {"1009", u"Z-отчет", &CVorkelVCDlg::OnZReport},
      {"1010", u"Печать чека", &CVorkelVCDlg::OnPrintReceipt},
      {"1011", u"Печать документа", &CVorkelVCDlg::OnPrintDocument},
      {"1012", u"Печать сост. чека", &CVorkelVCDlg::OnPrintFiscalDoc},
      {"1014", u"Запрос счетчика", &CVorkelVCDlg::OnQueryCounter},
      {"1017", u"Запрос версии ПО", &CVorkelVCDlg::OnQueryFirmware},
      {"1018", u"Установка клише", &CVorkelVCDlg::OnSetHeader},
      {"1023", u"Получить дату/время", &CVorkelVCDlg::OnGetDateTime},
      {"1025", u"Нефиск. документ", &CVorkelVCDlg::OnNonFiscal},
      {"about", u"&About VorkelVC...", &CVorkelVCDlg::OnAbout},
  };
  // clang-format on
  int row = 1, col = 0;
  for (const ButtonRow& b : buttons) {
    auto* button = new QPushButton(QString::fromUtf16(b.text), this);
    button->setObjectName(QString::fromLatin1(b.id));
    // The handler is copied into the lambda because the table is local to the constructor and is
    // gone by the time a button is clicked.
    connect(button, &QPushButton::clicked, this, [this, h = b.handler] { (this->*h)(); });
    layout->addWidget(button, row, col);
    // Four buttons fill a grid row, then the column returns to 0 and the row moves on.
    if (++col == 4) col = 0, ++row;
  }
  // Fourteen buttons leave the loop at row 4, column 2; this step starts the result widgets on row
  // 5 instead of over the last buttons.
  ++row;
  counterNumber_ = new QLineEdit(this);
  counterNumber_->setObjectName(QStringLiteral("1015"));
  counterResult_ = Label(this, "1016", u"N/A");
  firmware_ = Label(this, "1019", u"Static");
  dateTime_ = Label(this, "1024", u"Static");
  narrowPaper_ = new QCheckBox(QStringLiteral("Режим узкой ленты"), this);
  narrowPaper_->setObjectName(QStringLiteral("1026"));
  // clicked comes from the user only, not from setChecked. OnOpen and OnStatusUpdate can therefore
  // set the box without sending a command back to the register.
  connect(narrowPaper_, &QCheckBox::clicked, this, [this] { OnNarrowPaper(); });
  dayState_ = Label(this, "1022", u"Static");
  lastError_ = Label(this, "1020", u"нет");
  layout->addWidget(counterNumber_, row, 0);
  layout->addWidget(counterResult_, row, 1);
  layout->addWidget(firmware_, row, 2);
  // The post-increment sits on the last widget of a grid row, so the next one starts a new row.
  layout->addWidget(dateTime_, row++, 3);
  layout->addWidget(narrowPaper_, row++, 0, 1, 2);
  layout->addWidget(Label(this, nullptr, u"Статус смены:"), row, 0);
  layout->addWidget(dayState_, row++, 1, 1, 3);
  layout->addWidget(Label(this, nullptr, u"Последняя ошибка:"), row, 0);
  layout->addWidget(lastError_, row++, 1, 1, 3);

  // Subscribing comes last because an event may arrive as soon as Advise is called, and its
  // handler writes to the labels and the check box created above.
  if (auto events = QueryAs<IEventSource>(vorkel_.Object())) {
    sink_ = ComPtr<IDispatch>(new EventSink(this));
    // A cookie of 0 stands for "not subscribed"; the dialog still works, but its state labels get
    // no events.
    if (Failed(events->Advise(sink_.Get(), &sinkCookie_))) sinkCookie_ = 0;
  }
}

CVorkelVCDlg::~CVorkelVCDlg() {
  // Detaching comes first, so an event raised during the rest of the teardown finds no dialog to
  // call. The cast holds because the constructor stores nothing but an EventSink in sink_.
  if (sink_) static_cast<EventSink*>(sink_.Get())->Detach();
  // Unadvise runs only for a subscription that was accepted.
  if (auto events = QueryAs<IEventSource>(vorkel_.Object()); events && sinkCookie_)
    events->Unadvise(sinkCookie_);
  // The hosted widget belongs to its object, not to the dialog.
  if (auto host = QueryAs<vorkfprt::IVorkWidgetHost>(vorkel_.Object()))
    host->Widget()->setParent(nullptr);
}

// Calls made before a throw stand, and the rest of the body is skipped; nothing is rolled back.
// Handlers run as Qt slots or from the noexcept event sink, where an exception must not get out.
void CVorkelVCDlg::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const fiscal::Exception& e) {
    ShowLastError(e.Message());
  } catch (const std::exception& e) {
    // The text of a standard exception is narrow and is read as UTF-8.
    ShowLastError(fiscal::Utf8ToWide(e.what()));
  }
}

// The text stays until the next failure replaces it; a later success does not clear it.
void CVorkelVCDlg::ShowLastError(const WideString& text) { lastError_->setText(ToQString(text)); }

void CVorkelVCDlg::OnOpen() {
  Guarded([&] {
    // With nothing selected the index is -1, which max turns into 0, so the rate falls back to
    // 9600.
    const int rate = kBaudRates[std::max(0, baudRate_->currentIndex())];
    // The connection settings are put before kOpen, so the open call finds the values now on the
    // form.
    vorkel_.Put(kPortNum, I4(port_->currentIndex() + 1));
    vorkel_.Put(kBaudRate, I4(rate));
    vorkel_.Put(kPassword, Variant::String(fiscal::FromQString(password_->text())));
    vorkel_.Method(kOpen);
    // The box takes its state from the register once the connection is open: a positive answer
    // ticks it, zero or a negative one clears it.
    narrowPaper_->setChecked(vorkel_.Method(kCheckEcrStatus, {I4(6)}).AsInteger() > 0);
  });
}

void CVorkelVCDlg::OnClose() {
  Guarded([&] { vorkel_.Method(kClose, {B(false)}); });
}

void CVorkelVCDlg::OnOpenDay() {
  Guarded([&] {
    vorkel_.Method(kOpenDay, {I4(1), Variant::String(kOperatorName), B(false), I4(1)});
  });
}

void CVorkelVCDlg::OnXReport() {
  Guarded([&] { vorkel_.Method(kXReport, {I4(1)}); });
}

void CVorkelVCDlg::OnZReport() {
  Guarded([&] { vorkel_.Method(kZReport, {I4(1)}); });
}

void CVorkelVCDlg::OnPrintReceipt() {
  Guarded([&] {
    vorkel_.Method(kOpenReceipt, {I4(1)});
    // The amount is raw ten-thousandths, so 12123340 stands for 1212.3340.
    vorkel_.Method(kAddReceiptItem, {S(u"Холодильник"), Cy(12123340), B(false), I4(3), I4(23),
                                     I4(0), I4(500), I4(2), I4(0), S(u"шт"), I4(0)});
    // Here 200000000 stands for 20000.0000.
    vorkel_.Method(kCloseReceipt, {S(u""), I4(0), Cy(200000000), Cy(0), S(u""), I4(0), I4(1)});
  });
}

void CVorkelVCDlg::OnPrintDocument() {
  Guarded([&] {
    CVorkel& v = vorkel_;
    v.Method(kOpenCustomDoc, {B(false), I4(1)});
    v.Method(kAddSerialNumber, {I4(0), I4(0), I4(0)});
    for (int n = 1; n <= 4; ++n) v.Method(kAddHeaderLine, {I4(n), I4(0), I4(0), I4(n)});
    v.Method(kAddDateTime, {I4(0), I4(0), I4(5)});
    v.Method(kAddOperInfo, {I4(0), I4(0), I4(0), I4(6)});
    v.Method(kAddDocNumber, {I4(0), I4(0), I4(7)});
    v.Method(kAddAccount, {S(u"012345"), I4(0), I4(0), I4(9)});
    v.Method(kAddReceiptNumber, {I4(0), I4(0), I4(10)});
    v.Method(kAddTaxPayerNumber, {I4(0), I4(0), I4(11)});
    v.Method(kAddCustom, {S(u"Холодильник"), I4(80), I4(0), I4(12)});
    // From here to the change entry the document line is the next-to-last argument, not the last:
    // 13 for the item, then 14, 15 and 16.
    v.Method(kAddItem, {I4(0), Cy(1233560), B(false), I4(2), I4(33), I4(1000), I4(400), I4(2),
                        I4(0), S(u"шт"), I4(0), I4(0), I4(13), I4(0)});
    v.Method(kAddTotal, {I4(0), I4(0), I4(14), I4(0)});
    v.Method(kAddPay, {I4(0), Cy(200000000), Cy(0), S(u""), I4(0), I4(0), I4(15), I4(0)});
    v.Method(kAddChange, {I4(0), I4(0), I4(16), I4(0)});
    v.Method(kAddFiscalSign, {I4(0), I4(0), I4(17)});
    // This entry has the highest line number, so leaving it out opens no gap between the others.
    if (v.Get(kEKLZSupported).AsBoolean()) v.Method(kAddEKLZData, {I4(0), I4(0), I4(18)});
    v.Method(kCloseCustomDoc, {I4(0), I4(1), I4(0), I4(0), I4(0), I4(0), I4(0), I4(0)});
  });
}

// Either adds four header lines and moves line on by four, or asks the register to print its own
// header, or adds nothing; in the last two cases line stays as it was.
void CVorkelVCDlg::AddDocumentHeader(int& line) {
  CVorkel& v = vorkel_;
  const auto headerLines = [&] {
    // line refers to the caller's counter, so the caller's next entry follows directly after the
    // fourth header line.
    for (int n = 1; n <= 4; ++n) v.Method(kAddHeaderLine, {I4(n), I4(0), I4(0), I4(line++)});
  };
  const auto parameter = [&](int index) {
    return v.Method(kQueryParameterBool, {I4(index)}).AsBoolean();
  };
  // Only generation 7 with a subversion of 768 or more goes on to the parameters; 767 takes the
  // plain header lines. The subversion is not even read for another generation.
  if (v.Get(kGeneration).AsInteger() != 7 || v.Get(kEcrSubVersion).AsInteger() < 768)
    return headerLines();
  bool printed[4], suppressed[4];
  bool any = false;
  // Each answer is stored and then merged into any. The operator |= does not short-circuit, so all
  // four of the parameters 16 to 19 are read.
  for (int n = 0; n < 4; ++n) any |= printed[n] = parameter(16 + n);
  if (!any) return headerLines();
  // Parameters 20 to 23 pair with 16 to 19 by position: 21 can cancel 17 and no other.
  for (int n = 0; n < 4; ++n) suppressed[n] = parameter(20 + n);
  // One pair that is printed and not suppressed is enough for a single kPrintHeader. With printed
  // set for 0 and 1 and suppressed for 0 only, the match comes at n = 1. If every printed entry is
  // suppressed, the loop ends with no header at all.
  for (int n = 0; n < 4; ++n) {
    if (printed[n] && !suppressed[n]) {
      v.Method(kPrintHeader);
      return;
    }
  }
}

void CVorkelVCDlg::OnPrintFiscalDoc() {
  Guarded([&] {
    CVorkel& v = vorkel_;
    int line = 0;
    v.Method(kOpenFiscalDoc, {I4(1)});
    AddDocumentHeader(line);
    v.Method(kAddSerialNumber, {I4(0), I4(0), I4(line++)});
    v.Method(kAddDateTime, {I4(0), I4(0), I4(line++)});
    v.Method(kAddOperInfo, {I4(0), I4(0), I4(0), I4(line++)});
    v.Method(kAddDocNumber, {I4(0), I4(0), I4(line++)});
    v.Method(kAddAccount, {S(u""), I4(0), I4(0), I4(line++)});
    v.Method(kAddReceiptNumber, {I4(0), I4(0), I4(line++)});
    v.Method(kAddTaxPayerNumber, {I4(0), I4(0), I4(line++)});
    v.Method(kAddCustom, {S(u"Холодильник"), I4(80), I4(0), I4(line++)});
    v.Method(kAddItem, {I4(0), Cy(1233500), B(false), I4(2), I4(33), I4(1000), I4(400), I4(2),
                        I4(0), S(u"шт"), I4(0), I4(0), I4(line++), I4(0)});
    v.Method(kAddTotal, {I4(0), I4(0), I4(line++), I4(0)});
    v.Method(kAddPay, {I4(0), Cy(20000000), Cy(0), S(u""), I4(0), I4(0), I4(line++), I4(0)});
    v.Method(kAddChange, {I4(0), I4(0), I4(line++), I4(0)});
    // Only model 5 gets this entry; it comes last, so the numbering above is the same for the
    // other models.
    if (v.Get(kEcrModel).AsInteger() == 5) v.Method(kAddRegNumber, {I4(0), I4(0), I4(line++)});
    v.Method(kCloseFiscalDoc);
  });
}

void CVorkelVCDlg::OnQueryCounter() {
  bool numeric = false;
  // Spaces around the number are allowed. Empty text, other characters and a value outside the int
  // range all leave numeric false.
  const int number = counterNumber_->text().trimmed().toInt(&numeric);
  if (!numeric) {
    // The dialog's data exchange refuses the entry; nothing is called.
    fiscal::CurrentUiServices().MessageBox(u"Введите целое число.", u"",
                                           fiscal::mb::MB_OK | fiscal::mb::MB_ICONWARNING);
    counterNumber_->setFocus();
    return;
  }
  Guarded([&] {
    const Currency sum = vorkel_.Method(kQueryCounter, {I4(number), B(true)}).AsCurrency();
    // "%3.2lf" of the sum, made from its exact cents rather than a double.
    const long long cents = sum.RoundedTo(2);
    // The sign is printed separately because integer division would lose it for small amounts: -5
    // cents gives a whole part of 0 and must show as -0.05.
    const long long magnitude = cents < 0 ? -cents : cents;
    counterResult_->setText(
        QString::asprintf("%s%lld.%02lld", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100));
  });
}

void CVorkelVCDlg::OnQueryFirmware() {
  Guarded([&] {
    CVorkel& v = vorkel_;
    v.Method(kQueryFirmwareInfo);
    // This value and the next are not shown, but a failure to read either ends the handler before
    // the label changes.
    v.Get(kSerialNumber);
    v.Get(kManufacturer);
    const WideString model = v.Get(kModelName).AsString();
    const WideString version = v.Get(kFirmwareVersion).AsString();
    firmware_->setText(ToQString(model + u", версия " + version));
  });
}

void CVorkelVCDlg::OnSetHeader() {
  Guarded([&] {
    vorkel_.Method(kSetHeader, {S(u"Фискальный регистратор"), S(u"ООО Велмора "),
                                Variant::String(kContactLine), S(u"Тест")});
  });
}

void CVorkelVCDlg::OnGetDateTime() {
  Guarded([&] {
    // The value counts days, with the time of day as the fraction: 45292.5 shows as 01.01.2024
    // 12:00. The test for a finite number is needed because NaN would pass both range comparisons.
    const double d = vorkel_.Method(kQueryEcrDateTime).AsDate();
    // Days of the years 100..9999.
    if (!std::isfinite(d) || d < -657434.0 || d >= 2958466.0) {
      fiscal::CurrentUiServices().MessageBox(u"Невозможно преобразовать полученное время", u"",
                                             fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
      return;
    }
    const fiscal::DateParts p = fiscal::DecodeDateTime(d);
    dateTime_->setText(
        QString::asprintf("%02d.%02d.%04d %02d:%02d", p.day, p.month, p.year, p.hour, p.minute));
  });
}

void CVorkelVCDlg::OnNonFiscal() {
  Guarded([&] {
    vorkel_.Method(kPrintNonFiscal, {S(u"Первая строка\n\rВторая строка\n\r"), B(true), B(true)});
  });
}

void CVorkelVCDlg::OnNarrowPaper() {
  Guarded([&] {
    // For another generation the click sends nothing; the box is set again from the register at
    // the next status event or open.
    if (vorkel_.Get(kGeneration).AsInteger() != 3) return;
    vorkel_.Method(kSetNarrowPaper, {B(narrowPaper_->isChecked())});
  });
}

void CVorkelVCDlg::OnStatusUpdate() {
  Guarded([&] {
    // The answer has three outcomes: positive for an open day, negative for one not open, and zero
    // for a flag that is not supported. If the query throws, the label and the box keep their
    // former state.
    const int day = vorkel_.Method(kCheckEcrStatus, {I4(0)}).AsInteger();
    dayState_->setText(day > 0   ? QStringLiteral("Смена открыта")
                       : day < 0 ? QStringLiteral("Смена не открыта")
                                 : QStringLiteral("Ошибка: флаг не поддерживается"));
    narrowPaper_->setChecked(vorkel_.Method(kCheckEcrStatus, {I4(6)}).AsInteger() > 0);
  });
}

void CVorkelVCDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

}  // namespace vorkvc
