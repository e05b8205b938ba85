#pragma once
// The add-in's property page: edits the list of logical devices kept in the
// registry store (see vorkel_devices.h). The page works on the store only;
// its list is written by UpdateObject (the frame's Apply or OK) in one save.

#include <QImage>
#include <cstdint>
#include <vector>

#include "addin1c/vorkel_devices.h"
#include "addin1c/zr_property_page.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fiscal::service {
class TPOSNumberEdit;
}

namespace fiscal::addin1c {

// A JPEG picture as an RGB image (libjpeg); a null image when the data is
// not a whole JPEG.
QImage DecodeJpeg(const unsigned char* data, std::size_t size);

class TVorkelFPrt1CPage : public TPropertyPage {
 public:
  // Fills the page from this computer's ports, the module's version data and
  // the stored devices; raises when the version data cannot be read.
  explicit TVorkelFPrt1CPage(QWidget* parent = nullptr);
  ~TVorkelFPrt1CPage() override;

  // Writes the list; a failure is shown and leaves store and page as they were.
  bool UpdateObject() override;

  // Position of `number` in the device list: found, or where it belongs.
  TInsertIndex FindInsertIndex(std::int32_t number) const;
  // A message box over the page's window; the answer (mb::ID...).
  int ShowMessageBox(const WideString& text, const WideString& caption, std::uint32_t flags);
  // Shows the exception being handled (call inside a catch block).
  void ShowError();

  std::int32_t DefaultDevNumber() const noexcept { return defaultDevNumber_; }
  const std::vector<TSettingsSet>& Devices() const noexcept { return devices_; }

  // Handlers of the controls.
  void DeviceComboChange();
  void PortComboChange();
  void BaudRateComboChange();
  void InternalTimeoutNEditChange();
  void ExternalTimeoutNEditChange();
  void ErrLoggingCheckClick();
  void DeviceDefaultCheckClick();
  void DeviceAddButtonClick();
  void DeviceDeleteButtonClick();
  void ImagePanelResize();
  void LinkLabelClick();

  // The maker's logo, decoded from the JPEG built into the module.
  static QImage DecodeLogo();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void PropertyPageCreate();
  void PropertyPageDestroy() noexcept;
  void BuildControls();
  TSettingsSet* Selected();
  // Runs a handler of a selected device's value: nothing while updating.
  template <class F>
  void ChangeSelected(F&& change);
  void InsertDevice(std::size_t index, TSettingsSet set, bool isDefault);
  void SelectDevice(int index);

  std::int32_t defaultDevNumber_ = 0;
  bool updating_ = false;
  std::vector<TSettingsSet> devices_;  // the device combo's items, in order

  QFrame* imagePanel_;
  QLabel* logoImage_;
  QLabel* linkLabel_;
  QLabel* copyrightLabel_;
  QLabel* versionLabel_;
  service::TPOSNumberEdit* numberNEdit_;
  QLineEdit* captionEdit_;
  QComboBox* deviceCombo_;
  QPushButton* deviceAddButton_;
  QPushButton* deviceDeleteButton_;
  QCheckBox* deviceDefaultCheck_;
  QLabel* portLabel_;
  QComboBox* portCombo_;
  QLabel* baudRateLabel_;
  QComboBox* baudRateCombo_;
  QLabel* internalTimeoutLabel_;
  service::TPOSNumberEdit* internalTimeoutNEdit_;
  QLabel* externalTimeoutLabel_;
  service::TPOSNumberEdit* externalTimeoutNEdit_;
  QCheckBox* errLoggingCheck_;
};

// The page class's factory (registered by the module).
const automation::ComObjectFactory& VorkelFPrt1CPageFactory();

}  // namespace fiscal::addin1c
