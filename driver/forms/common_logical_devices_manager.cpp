/*
 * Edits the device list with the driver as the owner of the data and the list widget as its
 * mirror, where a row number equals the driver's CurrentDeviceIndex. Adding and deleting change
 * the driver first and the matching row only on success, then ShowCurrent rereads the selection
 * and name. Renaming has no button: it runs when the edit loses focus.
 */
#include "driver/forms/common_logical_devices_manager.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "driver/forms/forms_qt.h"

namespace quillon {
namespace {
#include "driver/forms/forms_texts.inc"

using forms::Q;

}  // namespace

TfrmDevMan::TfrmDevMan(const Variant& driver, const QStringList& lines)
    : TQelForm(329, 262, QString::fromUtf16(kDevManCaption)), driver_(driver) {
  setObjectName(QStringLiteral("frmDevMan"));
  auto* nameLabel = new QLabel(QString::fromUtf16(kDeviceNameLabel), this);
  nameLabel->setGeometry(8, 8, 220, 16);
  edtDeviceName = new QLineEdit(this);
  edtDeviceName->setObjectName(QStringLiteral("edtDeviceName"));
  edtDeviceName->setGeometry(8, 26, 220, 24);
  // The filter is the only trigger of the rename, so without it edits to the name would be
  // dropped.
  edtDeviceName->installEventFilter(this);
  nameLabel->setBuddy(edtDeviceName);
  auto* listLabel = new QLabel(QString::fromUtf16(kDeviceListLabel), this);
  listLabel->setGeometry(8, 58, 220, 16);
  listDevices = new QListWidget(this);
  listDevices->setObjectName(QStringLiteral("listDevices"));
  listDevices->setGeometry(8, 76, 220, 178);
  // The lines are shown as given, so their order must be the driver's device order.
  listDevices->addItems(lines);
  listLabel->setBuddy(listDevices);
  btnAdd = AddButton("btnAdd", QString::fromUtf16(kAddButton), 238, 26, 83, 25);
  btnDelete = AddButton("btnDelete", QString::fromUtf16(kDeleteButton), 238, 58, 83, 25);
  btnClose = AddButton("btnClose", QString::fromUtf16(kCloseButton), 238, 229, 83, 25, mrCancel);
  SetDefaultButton(btnClose);
  SetCancelButton(btnClose);
  OnClick(btnAdd, [this] { Guarded([this] { btnAddClick(); }); });
  OnClick(btnDelete, [this] { Guarded([this] { btnDeleteClick(); }); });
  // itemClicked comes from the user's clicks and not from setCurrentRow, so ShowCurrent can move
  // the selection without calling back into the driver.
  connect(listDevices, &QListWidget::itemClicked, this,
          [this] { Guarded([this] { listDevicesClick(); }); });
  // A failed driver read is shown as a message and the form still opens.
  Guarded([this] { ShowCurrent(); });
}

QString TfrmDevMan::DeviceLine(std::int32_t number, const QString& name) {
  return QString::fromUtf16(kDeviceLinePrefix) + QString::number(number) + u' ' + name;
}

template <class F>
void TfrmDevMan::Guarded(F&& handler) {
  forms::ShowingFailures(std::forward<F>(handler));
}

void TfrmDevMan::ShowDriverError() const { forms::ShowFormMessage(driver_.ResultDescription()); }

// Number and name are read back from the driver, so the row shows what it holds rather than what
// was typed.
QString TfrmDevMan::CurrentLine() const {
  return DeviceLine(driver_.GetInt(u"CurrentDeviceNumber"),
                    Q(driver_.GetText(u"CurrentDeviceName")));
}

void TfrmDevMan::ShowCurrent() {
  listDevices->setCurrentRow(driver_.GetInt(u"CurrentDeviceIndex"));
  edtDeviceName->setText(Q(driver_.GetText(u"CurrentDeviceName")));
}

void TfrmDevMan::ReloadLines() {
  listDevices->clear();
  // Without the shared objects the list stays empty and only the name is refreshed.
  if (IKvInternal* internal = driver_.Internal()) {
    const TLogicalDevices& devices = *internal->GetLogicalDevices();
    for (std::int32_t i = 0; i < devices.GetCount(); ++i) {
      const TLogicalDevice& device = *devices.GetItem(i);
      listDevices->addItem(DeviceLine(device.Number(), Q(fiscal::AnsiToWide(device.Name()))));
    }
  }
  ShowCurrent();
}

void TfrmDevMan::btnAddClick() {
  if (driver_.Call(u"AddDevice") != 0) return ShowDriverError();
  // The new row goes last and describes the current device, which relies on AddDevice appending a
  // device and making it current.
  listDevices->addItem(CurrentLine());
  ShowCurrent();
}

void TfrmDevMan::btnDeleteClick() {
  if (driver_.Call(u"DeleteDevice") != 0) return ShowDriverError();
  // takeItem gives up ownership, so the item must be deleted here; with no current row it returns
  // null and the delete does nothing.
  delete listDevices->takeItem(listDevices->currentRow());
  ShowCurrent();
}

void TfrmDevMan::listDevicesClick() {
  const int row = listDevices->currentRow();
  if (row < 0) return;
  driver_.Put(u"CurrentDeviceIndex", Variant::Int32(row));
  edtDeviceName->setText(Q(driver_.GetText(u"CurrentDeviceName")));
}

void TfrmDevMan::edtDeviceNameExit() {
  const int row = listDevices->currentRow();
  if (row < 0) return;
  // A name put goes to whichever device is current, so the highlighted row is made current first.
  if (driver_.Put(u"CurrentDeviceIndex", Variant::Int32(row)) != 0) return ReloadLines();
  driver_.Put(u"CurrentDeviceName", Variant::String(edtDeviceName->text().toStdU16String()));
  listDevices->item(row)->setText(CurrentLine());
}

bool TfrmDevMan::eventFilter(QObject* watched, QEvent* event) {
  // A popup such as the edit's context menu also takes the focus, and the user is still editing
  // then, so it does not rename.
  if (watched == edtDeviceName && event->type() == QEvent::FocusOut) {
    // Focus leaving for another control of this form, not the window losing it.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      Guarded([this] { edtDeviceNameExit(); });
  }
  return TQelForm::eventFilter(watched, event);
}

void ShowDeviceManager(const Variant& driver, const QStringList& lines) {
  TfrmDevMan form(driver, lines);
  form.ShowModal();
}

}  // namespace quillon
