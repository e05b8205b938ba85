#pragma once
// TfrmFind, the device search: tries the chosen ports, protocols and line
// speeds with the register's built-in access passwords and the user's own,
// lists the registers that answered and turns the rows into logical devices.
// Every attempt goes through the driver object's own members; the server link
// is used only to shorten the exchange time-outs of the attempts. The search
// runs on the GUI thread and lets the user interface serve its events between
// attempts, so its progress window can be cancelled. GUI thread only.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "driver/common/qt/qel_modal_form.h"
#include "driver/forms/driver_variant.h"

class QGroupBox;
class QListWidget;
class QMenu;
class QTableWidget;

namespace fiscal {
class ProgressWindow;
}

namespace quillon {

// The registry key and values of the search's built-in access passwords
// (integers 0..9999; an unset or unusable value gives its default).
inline constexpr char kFindDevicesKey[] = "\\Software\\ORNIK\\Drivers\\5.0\\FindDevices";
inline constexpr char kBuiltInPasswordValues[2][16] = {"AccessPassword1", "AccessPassword2"};
inline constexpr std::int32_t kDefaultBuiltInPasswords[2] = {0, 30};
// The time-outs of one attempt, set on the server link before each.
inline constexpr std::int32_t kFindAckTimeout = 100;
inline constexpr std::int32_t kFindEnqCount = 1;
inline constexpr std::int32_t kFindEnqTimeout = 250;
// The protocols in the order they are tried.
inline constexpr std::int32_t kFindProtocols[] = {1, 0, 2, 3};

// The two built-in access passwords as the registry store holds them.
std::array<std::int32_t, 2> BuiltInAccessPasswords();

// One register found.
struct TDevice {
  std::int32_t Port = 0;
  bool UseAccessPassword = false;
  std::int32_t Protocol = 0;
  std::int32_t BaudRate = 0;
  std::int32_t AccessPassword = 0;
  QString Description;

  // Puts UseAccessPassword, AccessPassword, BaudRate, PortNumber, Protocol
  // and CurrentDeviceName := Description into the driver's current device.
  void ApplyTo(const TDriverVariant& driver) const;
};

class TfrmFind : public TQelForm {
  Q_OBJECT

 public:
  explicit TfrmFind(const Variant& driver);
  ~TfrmFind() override;

  QGroupBox* gbParameters;
  QGroupBox* gbFound;
  QListWidget* lvPortNumber;
  QListWidget* lvProtocol;
  QListWidget* lvBaudRate;
  QTableWidget* lvFindDevice;
  QPushButton* btnStart;
  QPushButton* btnCreate;
  QPushButton* btnCreateAll;
  QPushButton* btnApplyCurrent;
  QPushButton* btnClose;
  QMenu* pmListView;

  // Offers the ports that open (the driver's port and state put back), fills
  // the protocol and speed lists and updates the buttons. Done once, when
  // the form is first shown.
  void FormShow();
  void UpdateButtons();
  // The search over the checked items; the driver's settings are put back
  // afterwards, also when it is cancelled or fails.
  void btnStartClick();
  void btnCreateClick();
  void btnApplyCurrentClick();
  // Replaces the device list by the found rows. A device the driver refuses
  // to delete ends it at once: its reason is shown and nothing more changes.
  void btnCreateAllClick();
  // The pop-up menu's commands on one parameter list.
  static void SelectAll(QListWidget* list);
  static void ClearAll(QListWidget* list);
  static void SelectTypical(QListWidget* list);

  // The record of a found row (nullptr out of range).
  const TDevice* FoundDevice(int row) const;
  // The access passwords tried on each combination, in order.
  const std::vector<std::int32_t>& PasswordCandidates() const noexcept { return candidates_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TSaved;
  struct TSearch;
  void TryPorts(TSearch& search);
  bool TryProtocols(TSearch& search);
  bool TryAccessPasswords(TSearch& search);
  // One step of the progress; after a find, on to the end of the port's block.
  void Advance(TSearch& search, int steps, bool found);
  bool Answers();
  void SetAttemptTimeouts();
  // The record of the driver's current settings, taken the moment a
  // register answered (`wrongPassword`: it refused every password tried).
  TDevice FoundRecord(bool wrongPassword) const;
  void AddFoundDevice(const QString& portName, TDevice device);
  void RestoreSettings(const TSaved& saved) noexcept;
  void ClearFound();
  void ShowDriverError() const;
  bool CreatingAllowed() const;
  // Runs a handler; a failure of a call itself is shown, never thrown.
  template <class F>
  void Guarded(F&& handler);

  TDriverVariant driver_;
  IKvInternal* internal_ = nullptr;
  std::vector<TDevice> found_;
  QListWidget* menuList_ = nullptr;
  std::vector<std::int32_t> candidates_;
  bool shown_ = false;
};

// Shows the search modally over the driver object and frees it.
void ShowFindDevices(const Variant& driver);

}  // namespace quillon
