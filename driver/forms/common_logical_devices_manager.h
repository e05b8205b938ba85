#pragma once
// TfrmDevMan, the editor of the driver's device list: add, delete, select
// and rename devices through the driver object. GUI thread only.

#include <QStringList>

#include "driver/common/qt/qel_modal_form.h"
#include "driver/forms/driver_variant.h"

class QLineEdit;
class QListWidget;

namespace quillon {

class TfrmDevMan : public TQelForm {
  Q_OBJECT

 public:
  // `lines` are the caller's device lines ("№" + number + " " + name); the
  // line of the current device is selected and its name put into the edit.
  TfrmDevMan(const Variant& driver, const QStringList& lines);

  QLineEdit* edtDeviceName;
  QListWidget* listDevices;
  QPushButton* btnAdd;
  QPushButton* btnDelete;
  QPushButton* btnClose;

  void btnAddClick();
  void btnDeleteClick();
  void listDevicesClick();
  // Renames the selected device after the edit's text. When the driver
  // refuses to make that device current, nothing is renamed and the lines
  // are rebuilt from the driver's list.
  void edtDeviceNameExit();

  // "№" + number + " " + name.
  static QString DeviceLine(std::int32_t number, const QString& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The line of CurrentDeviceIndex selected, CurrentDeviceName in the edit.
  void ShowCurrent();
  void ReloadLines();
  QString CurrentLine() const;
  void ShowDriverError() const;
  // Runs a handler; a failure of the call itself is shown, never thrown.
  template <class F>
  void Guarded(F&& handler);

  TDriverVariant driver_;
};

// Shows the editor modally over the driver object and frees it.
void ShowDeviceManager(const Variant& driver, const QStringList& lines);

}  // namespace quillon
