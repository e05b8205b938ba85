#pragma once
// TpageOptions, the driver's settings page, and the property frame that
// ShowProperties opens over it. The page works on the driver object through
// late-bound calls, so every change passes the members' own checks; it
// reaches the shared device list and server link through IKvInternal.
// GUI thread only.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "addin1c/zr_property_page.h"
#include "driver/forms/driver_variant.h"

namespace quillon {

class TpageOptions : public fiscal::addin1c::TPropertyPage {
  Q_OBJECT

 public:
  explicit TpageOptions(QWidget* parent = nullptr);
  // Puts the six saved driver properties back and, when the page was left
  // with changes not applied, the device list back to its snapshot; the
  // server link then follows the restored current device (a failure there
  // leaves the list restored all the same).
  ~TpageOptions() override;

  void UpdatePropertyPage() override;
  bool UpdateObject() override;

  // 0 and -12 pass; any other code raises the driver's description.
  void CheckResult() const;
  void SetModified();
  void FillDeviceList();
  // `text`: nullopt shows the driver's result; a single character 0 leaves
  // the result line; any other text is shown as it is.
  void UpdateControls(const std::optional<QString>& text = std::nullopt);
  // The connection test: switches the device on, reads its state and, but
  // for protocol 0, its metrics and opens the drawer; the result line shows
  // what was read or the driver's failure. The device stays on.
  void btnCommandClick();
  // The parameter wizard that fits the register, with the page's controls
  // disabled meanwhile and the administrator's password asked masked; the
  // page is refreshed after a shown wizard, a failure goes to the result
  // line.
  void btnAdvancedClick();
  // The folder the wizard plug-ins are loaded from, with a trailing '/';
  // empty (the default): the driver's own folder.
  void SetWizardFolder(std::string folder) { wizardFolder_ = std::move(folder); }
  // The about box's lines: the driver's version, the server's when known,
  // the driver's registered folder and each wizard plug-in found there, once,
  // with its file version.
  QStringList AboutLines();
  // Connects the current device to the server of computer `name` (empty:
  // the server in this process) under a wait window.
  void ConnectToMachine(const QString& name);
  // Asks for a computer (a host name or "name:port"); a name that is no
  // such text is refused in the result line and nothing is put.
  void btnGetMachineClick();
  // A host name, an IPv4 address or either with ":port" (1..65535).
  static bool ValidMachineName(const QString& name);
  // The abbreviation of a register code page; "?" outside 0..20.
  static QString CodePageAbbreviation(std::int32_t codePage);

  QComboBox* cbCurDevice;
  QPushButton* btnDeviceManager;
  QLabel* lblComputerName;
  QLineEdit* edtMachineName;
  QPushButton* btnGetMachine;
  QComboBox* cbPortNumber;
  QComboBox* cbBaudRate;
  QLabel* lblProtocol;
  QComboBox* cbProtocol;
  QCheckBox* chkUseAccessPassword;
  QLineEdit* edtAccessPassword;
  QCheckBox* chkLowLevelLogEnabled;
  QPushButton* btnCommand;
  QPushButton* btnAdvanced;
  QPushButton* btnFindDevice;
  QPushButton* btnAbout;
  QLabel* lblResult;
  QLineEdit* edtResult;
  QStatusBar* StatusBar;
  QLabel* StatusPanel0;
  QLabel* StatusPanel1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TDriverVariant& Driver();
  // Runs a handler; failures of the calls themselves reach the result line.
  template <class F>
  void Guarded(F&& handler);
  void cbCurDeviceChange();
  void PutAndUpdate(const char16_t* name, Variant value);
  void edtAccessPasswordExit();
  void chkLowLevelLogEnabledClick();
  void btnDeviceManagerClick();
  void btnAboutClick();
  // Disables every enabled control of the page; the result enables them
  // again when it goes.
  class TDisabledControls;
  TDisabledControls DisableControls();
  void RunConnectionTest();
  void SaveDriverProperties();
  void RestoreDriverProperties() noexcept;
  void RestoreSnapshot() noexcept;
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::optional<TDriverVariant> driver_;
  IKvInternal* internal_ = nullptr;
  std::unique_ptr<TLogicalDevices> devicesSnapshot_;
  int previousDevice_ = -1;
  bool updating_ = false;
  bool saved_ = false;
  std::string wizardFolder_;
  Variant savedPassword_, savedCaption_, savedValue_, savedMode_, savedTypeClose_,
      savedDeviceEnabled_;
};

// The registered file of class `clsid`: the default value of its
// LocalServer32 key, else of its InprocServer32 key, without double quotes;
// empty when neither is registered.
std::string GetComServerPath(const GUID& clsid);

// The class of the settings page, for the module's class server.
const automation::ComObjectFactory& TpageOptionsFactory();

// Shows the settings page of `object` in a modal property frame (OK,
// Cancel, Apply), centred on the screen. E_FAIL, showing nothing, when no
// Qt application runs on this thread.
HRESULT ShowDriverProperties(automation::IDispatch* object);

// Makes ShowProperties of the driver objects open the settings page and
// gives them the logo control as their face for Qt hosts.
void InstallDriverForms() noexcept;

}  // namespace quillon
