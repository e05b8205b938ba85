/*
 * Runs the driver's settings page inside a property frame. A choice in one of the lists is put
 * into the driver object at once, and UpdateControls then rereads the driver, so a refused value
 * gives way to the one in force. UpdatePropertyPage has to run first: it fetches the internal
 * interface and takes a snapshot of the device list. UpdateObject renews that snapshot, and the
 * destructor goes back to it while the page still counts as modified. The end of the file holds
 * the entry points that show the page and make the logo widget.
 */
#include "driver/forms/quillon_property_page.h"

#include <QApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <filesystem>
#include <iterator>
#include <vector>

#include "addin1c/zr_property_frame.h"
#include "driver/automation/wizard_launch.h"
#include "driver/common/qel_names.h"
#include "driver/common/qel_utils.h"
#include "driver/common/qt/qel_controls_utils.h"
#include "driver/common/qt/quillon_input_password.h"
#include "driver/forms/common_about_box.h"
#include "driver/forms/common_custom_control.h"
#include "driver/forms/common_logical_devices_manager.h"
#include "driver/forms/find_devices.h"
#include "driver/forms/forms_qt.h"
#include "platform/registry/registry.h"
#include "platform/ui/ui_services.h"

namespace quillon {
namespace {
#include "driver/forms/forms_texts.inc"
#include "driver/forms/page_options_texts.inc"

using forms::Named;
using forms::Q;
using forms::QAnsi;
using forms::T;

// Selects the item carrying `value` without firing the change handler.
void SelectByData(QComboBox* combo, int value) {
  // Without the blocker, the selection would fire PutAndUpdate, which calls UpdateControls, which
  // selects again. A value not in the list gives index -1 and leaves the box blank: port 40 does
  // so, as the list ends at 32.
  const QSignalBlocker block(combo);
  combo->setCurrentIndex(combo->findData(value));
}

}  // namespace

TpageOptions::TpageOptions(QWidget* parent) : TPropertyPage(parent) {
  setObjectName(QStringLiteral("pageOptions"));
  setWindowTitle(T(kDriverCaption));
  resize(420, 330);
  auto* device = new QGroupBox(T(kCurrentDeviceFrame), this);
  device->setGeometry(8, 4, 404, 84);
  cbCurDevice = Named(new QComboBox(device), "cbCurDevice");
  cbCurDevice->setGeometry(8, 20, 356, 24);
  btnDeviceManager = Named(new QPushButton(T(kDeviceManagerButton), device), "btnDeviceManager");
  btnDeviceManager->setGeometry(368, 20, 28, 24);
  btnDeviceManager->setToolTip(T(kDeviceManagerHint));
  lblComputerName = Named(new QLabel(T(kComputerNameLabel), device), "lblComputerName");
  lblComputerName->setGeometry(8, 52, 110, 24);
  edtMachineName = Named(new QLineEdit(device), "edtMachineName");
  edtMachineName->setGeometry(120, 52, 244, 24);
  edtMachineName->setReadOnly(true);
  // The field is read-only, so typing cannot change it; the filter is what turns Backspace and
  // Delete into a disconnect from the named machine.
  edtMachineName->installEventFilter(this);
  btnGetMachine = Named(new QPushButton(T(kGetMachineButton), device), "btnGetMachine");
  btnGetMachine->setGeometry(368, 52, 28, 24);
  btnGetMachine->setToolTip(T(kGetMachineHint));

  auto* link = new QGroupBox(T(kConnectionFrame), this);
  link->setGeometry(8, 92, 404, 112);
  cbPortNumber = Named(new QComboBox(link), "cbPortNumber");
  cbPortNumber->setGeometry(8, 20, 120, 24);
  for (int port = 1; port <= 32; ++port) cbPortNumber->addItem(QAnsi(PortToStr(port)), port);
  cbBaudRate = Named(new QComboBox(link), "cbBaudRate");
  cbBaudRate->setGeometry(136, 20, 120, 24);
  cbBaudRate->setMaxVisibleItems(10);
  // The item's data is the speed's index, not the speed in baud; the driver's BaudRate property is
  // read and written as this index.
  for (std::uint8_t index : kAllowedBaudRates)
    cbBaudRate->addItem(QAnsi(BaudRateToStr(index)), index);
  lblProtocol = Named(new QLabel(T(kProtocolLabel), link), "lblProtocol");
  lblProtocol->setGeometry(8, 50, 120, 24);
  cbProtocol = Named(new QComboBox(link), "cbProtocol");
  cbProtocol->setGeometry(136, 50, 260, 24);
  for (int protocol = 0; protocol <= 3; ++protocol)
    cbProtocol->addItem(QAnsi(ProtocolToStr(protocol)), protocol);
  chkUseAccessPassword =
      Named(new QCheckBox(T(kUseAccessPasswordCheck), link), "chkUseAccessPassword");
  chkUseAccessPassword->setGeometry(8, 80, 160, 24);
  edtAccessPassword = Named(new QLineEdit(link), "edtAccessPassword");
  edtAccessPassword->setGeometry(176, 80, 80, 24);
  edtAccessPassword->setEchoMode(QLineEdit::Password);
  edtAccessPassword->setEnabled(false);
  edtAccessPassword->installEventFilter(this);

  auto* face = new QGroupBox(T(kInterfaceFrame), this);
  face->setGeometry(8, 208, 404, 84);
  chkLowLevelLogEnabled = Named(new QCheckBox(T(kLowLevelLogCheck), face), "chkLowLevelLogEnabled");
  chkLowLevelLogEnabled->setGeometry(8, 18, 260, 20);
  btnCommand = Named(new QPushButton(T(kCommandButton), face), "btnCommand");
  btnCommand->setGeometry(8, 44, 92, 25);
  btnAdvanced = Named(new QPushButton(T(kAdvancedButton), face), "btnAdvanced");
  btnAdvanced->setGeometry(104, 44, 140, 25);
  btnFindDevice = Named(new QPushButton(T(kFindDeviceButton), face), "btnFindDevice");
  btnFindDevice->setGeometry(248, 44, 120, 25);
  btnAbout = Named(new QPushButton(T(kAboutButton), face), "btnAbout");
  btnAbout->setGeometry(272, 14, 124, 25);
  lblResult = Named(new QLabel(T(kResultLabel), this), "lblResult");
  lblResult->setGeometry(8, 296, 70, 24);
  edtResult = Named(new QLineEdit(this), "edtResult");
  edtResult->setGeometry(80, 296, 332, 24);
  edtResult->setReadOnly(true);
  StatusBar = Named(new QStatusBar(this), "StatusBar");
  StatusBar->setGeometry(0, 322, 420, 22);
  StatusBar->setSizeGripEnabled(false);
  StatusPanel0 = Named(new QLabel(StatusBar), "StatusPanel0");
  StatusPanel0->setFixedWidth(200);
  StatusPanel1 = Named(new QLabel(StatusBar), "StatusPanel1");
  StatusPanel1->setFixedWidth(100);
  StatusBar->addWidget(StatusPanel0);
  StatusBar->addWidget(StatusPanel1);
  // The page is made 12 pixels lower than its design.
  resize(width(), 344 + 12);

  // The signals are connected only after the lists are filled. The first addItem on an empty combo
  // box moves its index from -1 to 0 and emits currentIndexChanged, which would otherwise write
  // port 1 into the driver.
  connect(cbCurDevice, &QComboBox::currentIndexChanged, this,
          [this] { Guarded([this] { cbCurDeviceChange(); }); });
  connect(cbPortNumber, &QComboBox::currentIndexChanged, this, [this] {
    PutAndUpdate(u"PortNumber", Variant::Int32(cbPortNumber->currentData().toInt()));
  });
  connect(cbBaudRate, &QComboBox::currentIndexChanged, this,
          [this] { PutAndUpdate(u"BaudRate", Variant::Int32(cbBaudRate->currentData().toInt())); });
  connect(cbProtocol, &QComboBox::currentIndexChanged, this,
          [this] { PutAndUpdate(u"Protocol", Variant::Int32(cbProtocol->currentData().toInt())); });
  // The clicked signal comes from the user alone, not from setChecked, so a refresh of the page
  // does not write the value back.
  connect(chkUseAccessPassword, &QCheckBox::clicked, this, [this] {
    PutAndUpdate(u"UseAccessPassword", Variant::Bool(chkUseAccessPassword->isChecked()));
  });
  // Typing only marks the page as modified. The password reaches the driver when the field loses
  // the focus, through eventFilter and edtAccessPasswordExit.
  connect(edtAccessPassword, &QLineEdit::textEdited, this, [this] { SetModified(); });
  connect(chkLowLevelLogEnabled, &QCheckBox::clicked, this,
          [this] { Guarded([this] { chkLowLevelLogEnabledClick(); }); });
  connect(btnDeviceManager, &QPushButton::clicked, this,
          [this] { Guarded([this] { btnDeviceManagerClick(); }); });
  connect(btnAbout, &QPushButton::clicked, this, [this] { btnAboutClick(); });
  connect(btnCommand, &QPushButton::clicked, this, [this] { btnCommandClick(); });
  connect(btnGetMachine, &QPushButton::clicked, this,
          [this] { Guarded([this] { btnGetMachineClick(); }); });
  connect(btnAdvanced, &QPushButton::clicked, this, [this] { btnAdvancedClick(); });
  connect(btnFindDevice, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      // The search may replace the whole device list, so the combo box is rebuilt before the other
      // controls are reread.
      ShowFindDevices(Driver().Value());
      FillDeviceList();
      UpdateControls();
      SetModified();
    });
  });
}

TpageOptions::~TpageOptions() {
  // Puts back the properties saved at the first show, then the device list. Both steps swallow
  // their failures, because an exception must not leave a destructor.
  RestoreDriverProperties();
  RestoreSnapshot();
}

// Finds the driver on first use: the first of the page's objects that offers IDispatch is wrapped
// and kept for the page's lifetime. Later objects are ignored, and a page without a usable one
// throws.
TDriverVariant& TpageOptions::Driver() {
  if (!driver_) {
    for (const ComPtr<automation::IUnknown>& object : OleObjects()) {
      auto dispatch = automation::QueryAs<automation::IDispatch>(object.Get());
      if (!dispatch) continue;
      driver_.emplace(Variant::Dispatch(dispatch.Get()));
      break;
    }
    if (!driver_)
      throw automation::EOleSysError(u"Объект драйвера не задан", automation::E_NOINTERFACE);
  }
  return *driver_;
}

template <class F>
void TpageOptions::Guarded(F&& handler) {
  // A failure goes to the result line, not to a message box, and does not travel on into Qt's
  // event loop. Only the two exception families below are caught.
  try {
    handler();
  } catch (const fiscal::Exception& e) {
    edtResult->setText(Q(e.Message()));
  } catch (const std::exception& e) {
    edtResult->setText(QString::fromUtf8(e.what()));
  }
}

void TpageOptions::UpdatePropertyPage() {
  // The other methods use internal_ without asking for it again, so it must be set before
  // FillDeviceList and the snapshot.
  internal_ = Driver().Internal();
  if (internal_ == nullptr)
    throw automation::EOleSysError(u"Объект драйвера не задан", automation::E_NOINTERFACE);
  {
    const QSignalBlocker block(chkLowLevelLogEnabled);
    chkLowLevelLogEnabled->setChecked(internal_->GetLogicalDevices()->LowLevelLogEnabled());
  }
  FillDeviceList();
  // A separate copy with no owner, taken before the user can change anything. RestoreSnapshot
  // assigns it back when the page goes away with changes that were not applied.
  devicesSnapshot_ = std::make_unique<TLogicalDevices>(nullptr);
  devicesSnapshot_->Assign(*internal_->GetLogicalDevices());
  UpdateControls();
}

bool TpageOptions::UpdateObject() {
  // Applying sends nothing to the driver, which already has the values. It only moves the point of
  // return forward, so that a later cancel goes back to this state and not to the one at opening.
  if (IsModified() && internal_ != nullptr)
    devicesSnapshot_->Assign(*internal_->GetLogicalDevices());
  return true;
}

// Turns the driver's last result into an exception. The code for an unsupported operation passes
// as success, so a register lacking one command does not fail the connection test. It reads
// driver_ directly, so Driver() must have been called before.
void TpageOptions::CheckResult() const {
  const std::int32_t code = driver_->ResultCode();
  if (code != 0 && code != kResultUnsupported)
    throw fiscal::Exception(driver_->ResultDescription());
}

void TpageOptions::SetModified() { Modified(); }

void TpageOptions::FillDeviceList() {
  // Clearing and refilling would fire the change handler and switch the driver's current device
  // while the list is only half built.
  const QSignalBlocker block(cbCurDevice);
  cbCurDevice->clear();
  const TLogicalDevices& devices = *internal_->GetLogicalDevices();
  for (std::int32_t i = 0; i < devices.GetCount(); ++i) {
    const TLogicalDevice& d = *devices.GetItem(i);
    cbCurDevice->addItem(TfrmDevMan::DeviceLine(d.Number(), QAnsi(d.Name())));
  }
  // The rows are added in list order, so a row number equals the device's index. cbCurDeviceChange
  // relies on this when it sends the row as CurrentDeviceIndex.
  cbCurDevice->setCurrentIndex(devices.CurrentIndex());
  previousDevice_ = devices.CurrentIndex();
}

// Rereads the page from the driver. Without a text, the result line shows the driver's code and
// description; with one, it shows that text; a text of a single null character leaves the line as
// it is. The result is read first, before the port probe further down runs driver operations of
// its own.
void TpageOptions::UpdateControls(const std::optional<QString>& text) {
  TDriverVariant& d = Driver();
  if (!text) {
    edtResult->setText(QString::number(d.ResultCode()) + QStringLiteral(" (") +
                       Q(d.ResultDescription()) + u')');
  } else if (*text != QString(QChar(0))) {
    edtResult->setText(*text);
  }
  const int protocol = d.GetInt(u"Protocol");
  SelectByData(cbBaudRate, d.GetInt(u"BaudRate"));
  SelectByData(cbProtocol, protocol);
  // The limit is set before the text because QLineEdit cuts a text to its limit. With protocol 3
  // the password 123456 fits into 8 characters; under the limit of 4 left by another protocol it
  // would show as 1234.
  edtAccessPassword->setMaxLength(protocol == 3 ? 8 : 4);
  {
    const QSignalBlocker b1(edtAccessPassword), b2(chkUseAccessPassword), b3(edtMachineName);
    edtAccessPassword->setText(QString::number(d.GetInt(u"AccessPassword")));
    chkUseAccessPassword->setChecked(d.Get(u"UseAccessPassword").AsBoolean());
    edtMachineName->setText(Q(d.GetText(u"MachineName")));
  }
  SelectByData(cbPortNumber, d.GetInt(u"PortNumber"));
  const bool locked = d.Get(u"LockDevices").AsBoolean();
  QWidget* const lockable[] = {cbCurDevice,   btnDeviceManager,     lblComputerName, edtMachineName,
                               btnGetMachine, cbPortNumber,         cbBaudRate,      lblProtocol,
                               cbProtocol,    chkLowLevelLogEnabled};
  for (QWidget* w : lockable) w->setEnabled(!locked);
  // This narrows the loop above and so must follow it: with one device or none there is nothing to
  // choose.
  if (!locked) cbCurDevice->setEnabled(cbCurDevice->count() > 1);
  const bool passwordsFixed = d.Get(u"DisablePasswordSettings").AsBoolean();
  btnAdvanced->setEnabled(!d.Get(u"DisableParamWindow").AsBoolean());
  // The field needs both conditions: password settings not fixed by the driver, and the check box
  // ticked. It reads the check box, so the box must have been refreshed earlier in this method.
  edtAccessPassword->setEnabled(!passwordsFixed && chkUseAccessPassword->isChecked());
  chkUseAccessPassword->setEnabled(!passwordsFixed);
  // A device that is already on proves that the port can be used. Returning here also keeps the
  // probe below from switching it off.
  if (d.Get(u"DeviceEnabled").AsBoolean()) {
    StatusPanel1->setText(T(kPortAvailable));
    StatusPanel0->setText(T(kDeviceOn));
    return;
  }
  // The probe learns whether the port opens by switching the device on. On success it is switched
  // off again at once, so the page leaves the device in the state it found.
  const std::int32_t code = d.Put(u"DeviceEnabled", Variant::Bool(true));
  if (code == 0) {
    StatusPanel1->setText(T(kPortAvailable));
    d.Put(u"DeviceEnabled", Variant::Bool(false));
  } else {
    StatusPanel1->setText(T(code == kResultModulesNotLoaded ? kServerNotLoaded : kPortUnavailable));
  }
  StatusPanel0->setText(T(kDeviceOff));
}

// The driver decides. If it accepts the index, the row becomes the one to fall back to; if it
// refuses, the box returns to the last accepted row, with signals blocked so that this step does
// not call the handler again.
void TpageOptions::cbCurDeviceChange() {
  if (Driver().Put(u"CurrentDeviceIndex", Variant::Int32(cbCurDevice->currentIndex())) == 0) {
    previousDevice_ = cbCurDevice->currentIndex();
  } else {
    const QSignalBlocker block(cbCurDevice);
    cbCurDevice->setCurrentIndex(previousDevice_);
  }
  UpdateControls();
  SetModified();
}

void TpageOptions::PutAndUpdate(const char16_t* name, Variant value) {
  Guarded([&] {
    // The result of the call needs no branch: UpdateControls shows the driver's code and selects
    // the value the driver really holds.
    Driver().Put(name, std::move(value));
    UpdateControls();
    SetModified();
  });
}

// Text that is no integer, an empty field included, only beeps and leaves the driver's password as
// it was. Leading zeros are dropped: 0030 is sent as 30.
void TpageOptions::edtAccessPasswordExit() {
  bool number = false;
  const int value = edtAccessPassword->text().toInt(&number);
  if (!number) return QApplication::beep();
  Driver().Put(u"AccessPassword", Variant::Int32(value));
}

void TpageOptions::chkLowLevelLogEnabledClick() {
  const bool on = chkLowLevelLogEnabled->isChecked();
  // The switch goes to two places: the local server, and the device list from which
  // UpdatePropertyPage reads the check box.
  internal_->GetLocalServer()->SetLogEnabled(on);
  internal_->GetLogicalDevices()->SetLowLevelLogEnabled(on);
}

void TpageOptions::btnDeviceManagerClick() {
  // The manager gets the lines just as the combo box shows them. It may change the list, so the
  // box is refilled afterwards from the devices themselves.
  QStringList lines;
  for (int i = 0; i < cbCurDevice->count(); ++i) lines << cbCurDevice->itemText(i);
  ShowDeviceManager(Driver().Value(), lines);
  FillDeviceList();
  UpdateControls();
  SetModified();
}

QString TpageOptions::CodePageAbbreviation(std::int32_t codePage) {
  // The number comes from the register and is used as an array index, so anything outside the
  // table gives a question mark.
  if (codePage < 0 || codePage >= static_cast<std::int32_t>(std::size(kCodePages)))
    return QStringLiteral("?");
  return T(kCodePages[codePage]);
}

// Disables the page for the length of a scope and enables again just what it disabled itself.
// Widgets that were already off stay off, also when the scope is left by an exception.
class TpageOptions::TDisabledControls {
 public:
  explicit TDisabledControls(TpageOptions& page) {
    for (QWidget* w : page.findChildren<QWidget*>()) {
      // Disabling a group box marks its children as disabled too, and parents come before children
      // here, so only the box is recorded. What UpdateControls sets on a child meanwhile takes
      // effect when the box is enabled again.
      if (w->testAttribute(Qt::WA_Disabled)) continue;
      disabled_.emplace_back(w);
      w->setEnabled(false);
    }
  }
  ~TDisabledControls() {
    // The guarded pointers turn null if a widget is destroyed during the operation, so the loop
    // skips it.
    for (const QPointer<QWidget>& w : disabled_)
      if (w) w->setEnabled(true);
  }
  TDisabledControls(TDisabledControls&&) = default;

 private:
  std::vector<QPointer<QWidget>> disabled_;
};

TpageOptions::TDisabledControls TpageOptions::DisableControls() { return TDisabledControls(*this); }

void TpageOptions::btnCommandClick() {
  {
    const TDisabledControls disabled = DisableControls();
    RunConnectionTest();
  }
  // The focus can return only after the inner block has ended, because a disabled button does not
  // accept it.
  btnCommand->setFocus();
}

// Switches the device on and asks for its status, checking the result after each call, since a
// failing call reports through the result code. With protocol 0 the text has serial number and ROM
// version only; the others add the description, build and code page.
void TpageOptions::RunConnectionTest() {
  try {
    TDriverVariant& d = Driver();
    d.Put(u"DeviceEnabled", Variant::Bool(true));
    CheckResult();
    d.Call(u"GetStatus");
    CheckResult();
    QString text;
    if (d.GetInt(u"Protocol") == 0) {
      text = T(kSerialText) + Q(d.GetText(u"SerialNumber")) + T(kRomVersionText) +
             Q(d.GetText(u"ROMVersion"));
    } else {
      d.Call(u"GetDeviceMetrics");
      CheckResult();
      text = Q(d.GetText(u"UDescription")) + T(kNumberText) + Q(d.GetText(u"SerialNumber")) +
             T(kVersionText) + Q(d.GetText(u"ROMVersion")) + u'.' +
             QString::number(d.GetInt(u"UBuild")) + u' ' +
             CodePageAbbreviation(d.GetInt(u"UCodePage"));
      d.Call(u"OpenDrawer");
      CheckResult();
    }
    UpdateControls(text);
  } catch (...) {
    // The exception's own text is dropped; UpdateControls without a text shows the driver's code
    // and description instead.
    Guarded([this] { UpdateControls(); });
  }
}

void TpageOptions::btnAdvancedClick() {
  {
    const TDisabledControls disabled = DisableControls();
    Guarded([this] {
      WizardLaunchOptions options;
      options.folder = wizardFolder_;
      options.askPassword = [](const WideString& prompt,
                               const WideString& caption) -> std::optional<WideString> {
        WideString password;
        // A cancelled prompt gives no value at all, which the wizard can tell from an empty
        // password.
        if (!InputPassword(prompt, caption, password)) return std::nullopt;
        return password;
      };
      const QFont pageFont = font();
      const WizardLaunchResult result = LaunchWizard(Driver().Value(), &pageFont, options);
      // The null-character text refreshes the controls but keeps the result line. The wizard's
      // message is written afterwards and only if there is one.
      if (result.shown) UpdateControls(QString(QChar(0)));
      if (!result.message.empty()) edtResult->setText(Q(result.message));
    });
  }
  btnAdvanced->setFocus();
}

QStringList TpageOptions::AboutLines() {
  const auto line = [](const QString& label, const QString& value) {
    // Pads the label to 17 characters so that the values line up: 12 characters get 5 spaces, and
    // a label of 20 is cut to 17.
    return label.leftJustified(17, u' ', true) + value;
  };
  QStringList lines{line(T(kDriverVersionLabel), Q(Driver().GetText(u"Version")))};
  const QString server = Q(Driver().GetText(u"ServerVersion"));
  if (!server.isEmpty()) lines << line(T(kServerVersionLabel), server);
  const std::string driverFile = GetComServerPath(CLSID_QlinM45);
  const std::size_t slash = driverFile.rfind('/');
  if (slash == std::string::npos) return lines;
  // The slash stays at the end, so a file name can be appended directly: /opt/drv/lib.so gives
  // /opt/drv/.
  const std::string folder = driverFile.substr(0, slash + 1);
  lines << QString::fromStdString(folder);
  for (std::size_t row = 0; row < WizardModuleTable.size(); ++row) {
    // Several rows of the table can name the same module; only its first row gives a line.
    if (WizardModuleListedBefore(row)) continue;
    const std::string file = WizardPluginFile(WizardModuleTable[row]);
    std::error_code error;
    // The overload with an error code does not throw, so a plug-in that is absent or cannot be
    // examined is just skipped.
    if (!std::filesystem::is_regular_file(folder + file, error)) continue;
    try {
      lines << line(QString::fromStdString(file) + u':', QAnsi(GetFileVersionText(folder + file)));
    } catch (...) {
      // A plug-in whose version cannot be read is left out.
    }
  }
  return lines;
}

void TpageOptions::btnAboutClick() {
  try {
    ShowAbout(T(kDriverCaption), font(), AboutLines());
  } catch (...) {
    // The about box is informative only.
  }
}

void TpageOptions::ConnectToMachine(const QString& name) {
  fiscal::WaitOptions options;
  options.description = T(kConnectingTo).toStdU16String() + name.toStdU16String();
  // The window stays up until this pointer goes out of scope, so it also covers the port probe in
  // UpdateControls.
  const std::unique_ptr<fiscal::WaitWindow> wait = fiscal::CurrentUiServices().ShowWait(options);
  Driver().Put(u"MachineName", Variant::String(name.toStdU16String()));
  SetModified();
  UpdateControls();
}

// Accepts dot-separated labels of letters, digits and inner hyphens, up to 63 characters each and
// 253 in all, with an optional port. An empty name fails, so callers handle it beforehand.
bool TpageOptions::ValidMachineName(const QString& name) {
  // clang-format off
  static const QRegularExpression kName(QStringLiteral(
      "^(?=.{1,253}(:|$))[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
      "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*(:([0-9]{1,5}))?$"));
  // clang-format on
  const QRegularExpressionMatch match = kName.match(name);
  if (!match.hasMatch()) return false;
  // Group 6 is the port's digits; adding a bracket pair to the pattern shifts this number. The
  // pattern allows five digits, so the range is tested separately: host:5000 passes, host:0 and
  // host:70000 do not.
  const QString port = match.captured(6);
  return port.isEmpty() || (port.toInt() >= 1 && port.toInt() <= 65535);
}

void TpageOptions::btnGetMachineClick() {
  fiscal::TextQuestion question;
  question.caption = T(kChooseCaption).toStdU16String();
  question.prompt = T(kComputerNameLabel).toStdU16String();
  question.initial = Driver().GetText(u"MachineName");
  const std::optional<WideString> answer = fiscal::CurrentUiServices().AskText(question);
  // Cancelling changes nothing, whereas an empty answer goes on to ConnectToMachine and clears the
  // machine name.
  if (!answer) return;
  const QString name = Q(*answer).trimmed();
  if (!name.isEmpty() && !ValidMachineName(name))
    return edtResult->setText(QStringLiteral("Неверное имя компьютера: ") + name);
  ConnectToMachine(name);
}

bool TpageOptions::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtMachineName && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
      Guarded([this] { ConnectToMachine(QString()); });
      return true;
    }
  }
  if (watched == edtAccessPassword && event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Switching to another window or opening a pop-up menu does not end the editing, so a
    // half-typed password is not sent then.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      Guarded([this] { edtAccessPasswordExit(); });
  }
  return TPropertyPage::eventFilter(watched, event);
}

void TpageOptions::showEvent(QShowEvent* event) {
  TPropertyPage::showEvent(event);
  // A page can be shown repeatedly. Saving again would replace the original values by those
  // changed meanwhile.
  if (saved_) return;
  QFont stored = font();
  LoadFontFromRegistry(stored);
  setFont(stored);
  if (window() != this) CentreOnScreen(window());
  Guarded([this] { SaveDriverProperties(); });
}

void TpageOptions::SaveDriverProperties() {
  TDriverVariant& d = Driver();
  savedPassword_ = d.Get(u"Password");
  savedCaption_ = d.Get(u"Caption");
  savedValue_ = d.Get(u"Value");
  savedMode_ = d.Get(u"Mode");
  savedTypeClose_ = d.Get(u"TypeClose");
  savedDeviceEnabled_ = d.Get(u"DeviceEnabled");
  // Set last: if one of the reads throws, the flag stays false and the destructor does not put
  // back a partly filled set.
  saved_ = true;
}

void TpageOptions::RestoreDriverProperties() noexcept {
  if (!saved_) return;
  const std::pair<const char16_t*, Variant*> rows[] = {
      {u"Password", &savedPassword_},   {u"Caption", &savedCaption_},
      {u"Value", &savedValue_},         {u"Mode", &savedMode_},
      {u"TypeClose", &savedTypeClose_}, {u"DeviceEnabled", &savedDeviceEnabled_}};
  for (const auto& [name, value] : rows) {
    try {
      driver_->Put(name, *value);
    } catch (...) {
      // Each property is put back on its own.
    }
  }
}

void TpageOptions::RestoreSnapshot() noexcept {
  // Nothing is undone if the page has no pending changes or UpdatePropertyPage never got as far as
  // taking the snapshot.
  if (!IsModified() || internal_ == nullptr || !devicesSnapshot_) return;
  try {
    internal_->GetLogicalDevices()->Assign(*devicesSnapshot_);
    internal_->ApplyDeviceSettings();
  } catch (...) {
    // The list stays restored when the server link cannot follow.
  }
}

// Looks up the class's registered server file, an executable before a library, and removes the
// quotation marks around the path. The result is empty if neither key opens.
std::string GetComServerPath(const GUID& clsid) {
  const std::string key = "CLSID\\" + automation::GuidToString(clsid);
  fiscal::Registry reg(fiscal::RootKey::HKEY_CLASSES_ROOT);
  for (const char* server : {"\\LocalServer32", "\\InprocServer32"}) {
    if (!reg.OpenKey(key + server, false)) continue;
    std::string path = reg.ReadString("");
    std::erase(path, '"');
    return path;
  }
  return {};
}

namespace {

std::unique_ptr<fiscal::addin1c::TPropertyPage> MakePage(QWidget* parent) {
  return std::make_unique<TpageOptions>(parent);
}

// Widgets need the Qt application's thread.
bool QtApplicationThread() {
  // The cast is null without an application and with a plain QCoreApplication, which has no
  // widgets. It must come first, as it keeps the second test from using a null instance.
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The logo control as a driver object's face; freed with it unless a host
// has freed it with its own form.
class TKvControlFace final : public TControlFace {
 public:
  TKvControlFace() : control_(new TKvCustomControl) {}
  ~TKvControlFace() override {
    // The pointer has become null if a host already deleted the widget with its own form; deleting
    // it again would be a double free.
    if (!control_) return;
    // An object released on another thread leaves its widget to the GUI thread.
    if (control_->thread() == QThread::currentThread())
      delete control_.data();
    else
      control_->deleteLater();
  }
  QWidget* Widget() noexcept override { return control_.data(); }

 private:
  QPointer<TKvCustomControl> control_;
};

std::unique_ptr<TControlFace> MakeControlFace() {
  // Widgets may be created only on the GUI thread, so elsewhere the driver object simply gets no
  // face.
  if (!QtApplicationThread()) return nullptr;
  return std::make_unique<TKvControlFace>();
}

}  // namespace

const automation::ComObjectFactory& TpageOptionsFactory() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const fiscal::addin1c::TActiveXPropertyPageFactory factory(CLSID_TpageOptions,
                                                                    "TpageOptions", &MakePage);
  return factory;
}

// Shows the page in a frame and returns when it is closed, with S_OK however the user closed it.
// Exceptions become E_FAIL, because they must not cross a COM call.
HRESULT ShowDriverProperties(automation::IDispatch* object) {
  if (!QtApplicationThread()) return automation::E_FAIL;
  try {
    ComPtr<fiscal::addin1c::IPropertyPage> page(
        new fiscal::addin1c::TActiveXPropertyPage(&MakePage));
    fiscal::addin1c::TPropertyFrame frame(nullptr, T(kDriverCaption),
                                          {ComPtr<automation::IUnknown>(object)}, {page});
    if (frame.PageCount() == 0) return automation::E_FAIL;
    frame.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // Since show() returns at once, the local loop does the waiting. It is connected before the
    // frame appears, so the closing signal cannot be missed.
    QObject::connect(&frame, &QDialog::finished, &loop, &QEventLoop::quit);
    frame.show();
    loop.exec();
    return automation::S_OK;
  } catch (...) {
    return automation::E_FAIL;
  }
}

void InstallDriverForms() noexcept {
  // Both functions test for the Qt application's thread when they are called, not when they are
  // registered here.
  SetPropertiesHandler(&ShowDriverProperties);
  SetControlFaceMaker(&MakeControlFace);
}

}  // namespace quillon
