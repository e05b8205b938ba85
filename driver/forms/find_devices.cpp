/*
 * Searches the checked ports, protocols and speeds for registers that answer, and turns the finds
 * into driver devices. The search runs inside the click handler as nested loops, TryPorts over
 * TryProtocols over TryAccessPasswords, and the first answer ends the work on its port. One run's
 * progress lives in TSearch. The table rows and found_ must stay in step, since the buttons find a
 * record by its row number. The driver's settings are read before a run and put back after it,
 * even when it fails.
 */
#include "driver/forms/find_devices.h"

#include <QAction>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

#include "driver/common/qel_names.h"
#include "driver/forms/forms_qt.h"
#include "driver/remote/local_server.h"
#include "platform/registry/registry.h"
#include "platform/ui/ui_services.h"

namespace quillon {
namespace {
#include "driver/forms/find_devices_texts.inc"

// Tells a register that answered but refused the password from one that stayed silent; see
// TryAccessPasswords.
constexpr std::int32_t kResultWrongPassword = -3825;

using forms::Named;
using forms::Q;
using forms::QAnsi;
using forms::T;

QListWidget* CheckList(const char* name, QWidget* parent) {
  // The policy makes the list emit customContextMenuRequested, which the constructor connects to
  // the shared menu.
  auto* list = Named(new QListWidget(parent), name);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  return list;
}

void AddCheckItem(QListWidget* list, const QString& text, int value) {
  // Creating the item with the list as parent appends it and gives the list ownership.
  auto* item = new QListWidgetItem(text, list);
  // The number travels with the item, so the search reads it from here and does not parse the
  // text.
  item->setData(Qt::UserRole, value);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Checked);
}

// The values of the checked items, in list order.
std::vector<int> Checked(const QListWidget* list) {
  std::vector<int> values;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked)
      values.push_back(list->item(i)->data(Qt::UserRole).toInt());
  return values;
}

void CheckWhere(QListWidget* list, const std::function<bool(int)>& checked) {
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* item = list->item(i);
    // A changed check mark raises itemChanged, so the buttons follow a menu command just as they
    // follow a click.
    item->setCheckState(checked(item->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
  }
}

// The typical items of each list: ports 1 and 2, protocol 1, 4800 and
// 115200 baud.
const char kTypicalProperty[] = "typical";

}  // namespace

std::array<std::int32_t, 2> BuiltInAccessPasswords() {
  // Each entry starts at its default and is replaced on its own, so one bad value does not cost
  // the other.
  std::array<std::int32_t, 2> passwords{kDefaultBuiltInPasswords[0], kDefaultBuiltInPasswords[1]};
  try {
    fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKey(kFindDevicesKey, false)) return passwords;
    for (std::size_t i = 0; i < passwords.size(); ++i) {
      try {
        if (!reg.ValueExists(kBuiltInPasswordValues[i])) continue;
        const std::int32_t value = reg.ReadInteger(kBuiltInPasswordValues[i]);
        // A negative or too large number is ignored and the default stays.
        if (value >= 0 && value <= kAccessPasswordMax) passwords[i] = value;
      } catch (const std::exception&) {
        // A value of another type keeps its default.
      }
    }
  } catch (const std::exception&) {
    // An unreadable store keeps the defaults.
  }
  return passwords;
}

// The settings go to whichever device is current, so callers add or choose the device first.
void TDevice::ApplyTo(const TDriverVariant& driver) const {
  driver.Put(u"UseAccessPassword", Variant::Bool(UseAccessPassword));
  driver.Put(u"AccessPassword", Variant::Int32(AccessPassword));
  driver.Put(u"BaudRate", Variant::Int32(BaudRate));
  driver.Put(u"PortNumber", Variant::Int32(Port));
  driver.Put(u"Protocol", Variant::Int32(Protocol));
  driver.Put(u"CurrentDeviceName", Variant::String(Description.toStdU16String()));
}

// The driver's settings that the search changes, as they were before it.
struct TfrmFind::TSaved {
  // Kept as variants, so each value goes back in the type it was read in.
  Variant PortNumber, DeviceEnabled, BaudRate, UseAccessPassword, AccessPassword, Protocol;
};

struct TfrmFind::TSearch {
  // Resetting the pointer destroys the progress window object.
  std::unique_ptr<fiscal::ProgressWindow> progress;
  std::vector<int> protocols;
  std::vector<int> rates;
  int block = 1;  // combinations of one port
  int position = 0;
  // Set after an attempt and tested before the next port, protocol or speed, so an attempt under
  // way is finished.
  bool cancelled = false;
  std::optional<TDevice> device;  // the register that answered on this port
};

// The three check lists stay empty here; FormShow fills them when the window is first shown,
// because that means opening ports.
TfrmFind::TfrmFind(const Variant& driver)
    : TQelForm(560, 420, T(kFindCaption)), driver_(driver), internal_(driver_.Internal()) {
  setObjectName(QStringLiteral("frmFind"));
  gbParameters = Named(new QGroupBox(T(kSearchFrame), this), "gbParameters");
  gbParameters->setGeometry(8, 4, 544, 168);
  lvPortNumber = CheckList("lvPortNumber", gbParameters);
  lvPortNumber->setGeometry(8, 20, 120, 140);
  lvPortNumber->setProperty(kTypicalProperty, QVariantList{1, 2});
  lvProtocol = CheckList("lvProtocol", gbParameters);
  lvProtocol->setGeometry(136, 20, 280, 140);
  lvProtocol->setProperty(kTypicalProperty, QVariantList{1});
  lvBaudRate = CheckList("lvBaudRate", gbParameters);
  lvBaudRate->setGeometry(424, 20, 112, 140);
  // These are speed indexes, as BaudRateToStr takes them, and not baud figures; SelectTypical
  // compares them with the numbers stored in the items.
  lvBaudRate->setProperty(kTypicalProperty, QVariantList{5, 18});

  gbFound = Named(new QGroupBox(T(kFoundFrame), this), "gbFound");
  gbFound->setGeometry(8, 176, 544, 200);
  lvFindDevice = Named(new QTableWidget(0, 4, gbFound), "lvFindDevice");
  lvFindDevice->setGeometry(8, 20, 528, 172);
  lvFindDevice->setHorizontalHeaderLabels(
      {T(kPortColumn), T(kProtocolColumn), T(kBaudRateColumn), T(kNameColumn)});
  lvFindDevice->verticalHeader()->hide();
  lvFindDevice->horizontalHeader()->setStretchLastSection(true);
  lvFindDevice->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFindDevice->setSelectionMode(QAbstractItemView::SingleSelection);
  lvFindDevice->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvFindDevice->setShowGrid(true);

  btnStart = AddButton("btnStart", T(kStartButton), 8, 387, 100, 25);
  btnCreate = AddButton("btnCreate", T(kCreateButton), 116, 387, 100, 25);
  btnCreateAll = AddButton("btnCreateAll", T(kCreateAllButton), 224, 387, 100, 25);
  btnApplyCurrent = AddButton("btnApplyCurrent", T(kApplyCurrentButton), 332, 387, 100, 25);
  btnClose = AddButton("btnClose", T(kCloseFindButton), 452, 387, 100, 25, mrCancel);
  SetCancelButton(btnClose);
  // Not wrapped in Guarded like the others: btnStartClick must restore the driver's settings
  // before it shows a failure, so it handles its own.
  OnClick(btnStart, [this] { btnStartClick(); });
  OnClick(btnCreate, [this] { Guarded([this] { btnCreateClick(); }); });
  OnClick(btnCreateAll, [this] { Guarded([this] { btnCreateAllClick(); }); });
  OnClick(btnApplyCurrent, [this] { Guarded([this] { btnApplyCurrentClick(); }); });

  pmListView = Named(new QMenu(this), "pmListView");
  const std::pair<const char16_t*, void (*)(QListWidget*)> commands[] = {
      {kSelectAllItem, &SelectAll},
      {kClearAllItem, &ClearAll},
      {kSelectTypicalItem, &SelectTypical}};
  for (const auto& [text, command] : commands) {
    connect(pmListView->addAction(T(text)), &QAction::triggered, this, [this, command = command] {
      if (menuList_ != nullptr) command(menuList_);
    });
  }
  for (QListWidget* list : {lvPortNumber, lvProtocol, lvBaudRate}) {
    list->installEventFilter(this);
    connect(list, &QListWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
      // popup() returns at once and the command fires later, so the list it is meant for has to be
      // remembered.
      menuList_ = list;
      pmListView->popup(list->viewport()->mapToGlobal(at));
    });
    connect(list, &QListWidget::itemChanged, this,
            [this] { Guarded([this] { UpdateButtons(); }); });
  }
  connect(lvFindDevice, &QTableWidget::itemSelectionChanged, this,
          [this] { Guarded([this] { UpdateButtons(); }); });
}

TfrmFind::~TfrmFind() = default;

template <class F>
void TfrmFind::Guarded(F&& handler) {
  forms::ShowingFailures(std::forward<F>(handler));
}

void TfrmFind::ShowDriverError() const { forms::ShowFormMessage(driver_.ResultDescription()); }

void TfrmFind::showEvent(QShowEvent* event) {
  TQelForm::showEvent(event);
  // Showing the window again does not probe the ports a second time.
  if (!shown_) Guarded([this] { FormShow(); });
}

void TfrmFind::FormShow() {
  // Set before the work, so a failed probe is not repeated at the next show.
  shown_ = true;
  const Variant port = driver_.Get(u"PortNumber");
  const Variant enabled = driver_.Get(u"DeviceEnabled");
  lvPortNumber->clear();
  {
    // Each item added would otherwise raise itemChanged and run UpdateButtons; one call at the end
    // replaces them.
    const QSignalBlocker block(lvPortNumber);
    // A port is listed only when the driver accepts its number and then opens it. The device is
    // disabled before each change of port, so a port opened in one round is closed in the next.
    for (int n = 1; n <= 32; ++n) {
      driver_.Put(u"DeviceEnabled", Variant::Bool(false));
      if (driver_.Put(u"PortNumber", Variant::Int32(n)) != 0) continue;
      if (driver_.Put(u"DeviceEnabled", Variant::Bool(true)) == 0)
        AddCheckItem(lvPortNumber, QAnsi(PortToStr(n)), n);
    }
    // Disabled first to close the last port probed; the former state comes after the former port,
    // so enabling acts on the right one.
    driver_.Put(u"DeviceEnabled", Variant::Bool(false));
    driver_.Put(u"PortNumber", port);
    driver_.Put(u"DeviceEnabled", enabled);
  }
  lvBaudRate->clear();
  lvProtocol->clear();
  {
    const QSignalBlocker b1(lvBaudRate), b2(lvProtocol);
    for (std::uint8_t index : kAllowedBaudRates)
      AddCheckItem(lvBaudRate, QAnsi(BaudRateToStr(index)), index);
    for (std::int32_t protocol : kFindProtocols)
      AddCheckItem(lvProtocol, QAnsi(ProtocolToStr(protocol)), protocol);
  }
  UpdateButtons();
}

bool TfrmFind::CreatingAllowed() const {
  try {
    return !driver_.Get(u"LockDevices").AsBoolean();
  } catch (const std::exception&) {
    // A lock that cannot be read counts as set, so no device is created or changed on a guess.
    return false;
  }
}

void TfrmFind::UpdateButtons() {
  // One empty list leaves no combination to try, so the search needs a check mark in all three.
  btnStart->setEnabled(!Checked(lvPortNumber).empty() && !Checked(lvProtocol).empty() &&
                       !Checked(lvBaudRate).empty());
  const bool creating = CreatingAllowed();
  const bool selected = !lvFindDevice->selectionModel()->selectedRows().isEmpty();
  // Creating all works on the whole result and needs no selected row, unlike the two buttons
  // below.
  btnCreateAll->setEnabled(creating && !found_.empty());
  btnCreate->setEnabled(creating && selected);
  btnApplyCurrent->setEnabled(creating && selected);
}

void TfrmFind::SelectAll(QListWidget* list) {
  CheckWhere(list, [](int) { return true; });
}

void TfrmFind::ClearAll(QListWidget* list) {
  CheckWhere(list, [](int) { return false; });
}

void TfrmFind::SelectTypical(QListWidget* list) {
  const QVariantList typical = list->property(kTypicalProperty).toList();
  // Items outside the typical set are unchecked. A typical port missing from the list is not
  // added.
  CheckWhere(list, [&](int value) { return typical.contains(value); });
}

const TDevice* TfrmFind::FoundDevice(int row) const {
  // Covers the -1 that the table gives when it has no current row.
  if (row < 0 || row >= static_cast<int>(found_.size())) return nullptr;
  return &found_[static_cast<std::size_t>(row)];
}

void TfrmFind::ClearFound() {
  lvFindDevice->setRowCount(0);
  found_.clear();
}

bool TfrmFind::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto* list = qobject_cast<QListWidget*>(watched);
    // Gives keyboard users a current row on entering a list, which the space key needs to toggle a
    // check mark.
    if (list != nullptr && list->currentRow() < 0 && list->count() > 0) list->setCurrentRow(0);
  }
  return TQelForm::eventFilter(watched, event);
}

// ---- The search ---------------------------------------------------------------------

void TfrmFind::btnStartClick() {
  TSaved saved;
  try {
    // Read before anything is changed, so a failure here leaves nothing to restore and the search
    // does not start.
    saved = {driver_.Get(u"PortNumber"),     driver_.Get(u"DeviceEnabled"),
             driver_.Get(u"BaudRate"),       driver_.Get(u"UseAccessPassword"),
             driver_.Get(u"AccessPassword"), driver_.Get(u"Protocol")};
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    return Guarded([&] { std::rethrow_exception(failure); });
  }
  std::exception_ptr failure;
  TSearch search;
  try {
    const std::array<std::int32_t, 2> builtIn = BuiltInAccessPasswords();
    candidates_.assign(builtIn.begin(), builtIn.end());
    const std::int32_t own = saved.AccessPassword.AsInteger();
    // The driver's own password is tried last, and only when it differs from the built-in ones:
    // two candidates when it matches, three when it does not.
    if (std::find(candidates_.begin(), candidates_.end(), own) == candidates_.end())
      candidates_.push_back(own);
    driver_.Put(u"DeviceEnabled", Variant::Bool(false));
    ClearFound();
    const std::vector<int> ports = Checked(lvPortNumber);
    search.protocols = Checked(lvProtocol);
    search.rates = Checked(lvBaudRate);
    // With 2 protocols and 3 speeds a port takes 6 steps, so 2 ports give the progress window a
    // maximum of 12.
    search.block = static_cast<int>(search.protocols.size() * search.rates.size());
    fiscal::ProgressOptions options;
    options.maximum = static_cast<int>(ports.size()) * search.block;
    options.buttonCaption = kAbortButton;
    search.progress = fiscal::CurrentUiServices().ShowProgress(options);
    TryPorts(search);
  } catch (...) {
    // Held back until the progress window is gone and the settings are restored; only then is it
    // shown.
    failure = std::current_exception();
  }
  search.progress.reset();
  RestoreSettings(saved);
  Guarded([this] { UpdateButtons(); });
  if (failure) Guarded([&] { std::rethrow_exception(failure); });
}

void TfrmFind::TryPorts(TSearch& search) {
  for (const int port : Checked(lvPortNumber)) {
    if (search.cancelled) return;
    const QString name = QAnsi(PortToStr(port));
    search.progress->SetStatus(name.toStdU16String());
    // Clears the find of the port before, so a record always belongs to the current port.
    search.device.reset();
    // A port the driver refuses is skipped: the attempts would go to the
    // port set before.
    if (driver_.Put(u"PortNumber", Variant::Int32(port)) != 0) {
      // A skipped port still counts as a full block, which keeps each port's start at a multiple
      // of the block.
      Advance(search, search.block, false);
      continue;
    }
    // A true result guarantees that search.device is filled, since TryAccessPasswords stores a
    // record in every branch that reports a find.
    if (TryProtocols(search)) AddFoundDevice(name, std::move(*search.device));
  }
}

bool TfrmFind::TryProtocols(TSearch& search) {
  const int rates = static_cast<int>(search.rates.size());
  for (const int protocol : search.protocols) {
    if (search.cancelled) return false;
    if (driver_.Put(u"Protocol", Variant::Int32(protocol)) != 0) {
      // A refused protocol uses up one step for each of its speeds.
      Advance(search, rates, false);
      continue;
    }
    for (const int rate : search.rates) {
      if (search.cancelled) return false;
      if (driver_.Put(u"BaudRate", Variant::Int32(rate)) != 0) {
        Advance(search, 1, false);
        continue;
      }
      // The remaining speeds and protocols of this port are not tried once something has answered.
      if (TryAccessPasswords(search)) return true;
    }
  }
  return false;
}

void TfrmFind::SetAttemptTimeouts() {
  // Without the shared objects the attempts run with the time-outs already in force.
  if (internal_ == nullptr) return;
  const auto port = internal_->GetLocalServer()->GetPortConnect();
  port->SetPCACKTimeout(kFindAckTimeout);
  port->SetPCENQCount(kFindEnqCount);
  port->SetPCENQTimeout(kFindEnqTimeout);
}

bool TfrmFind::Answers() {
  // Both commands must succeed; the second is not sent when the first fails, and the driver's
  // result code is then that of the failed one.
  return driver_.Call(u"GetDeviceMetrics") == 0 && driver_.Call(u"GetStatus") == 0;
}

bool TfrmFind::TryAccessPasswords(TSearch& search) {
  // Set before every attempt: a new protocol brings a new exchange thread
  // with its own defaults.
  SetAttemptTimeouts();
  bool found = false;
  // A port that does not open answers nothing: no attempt is made.
  if (driver_.Put(u"DeviceEnabled", Variant::Bool(true)) == 0) {
    driver_.Put(u"UseAccessPassword", Variant::Bool(true));
    // When no candidate works, the result code tested below is that of the last candidate's failed
    // command. A driver call placed between the loop and that test could replace it.
    for (const std::int32_t candidate : candidates_) {
      driver_.Put(u"AccessPassword", Variant::Int32(candidate));
      if ((found = Answers())) break;
    }
    if (found) {
      search.device = FoundRecord(false);
    } else if (driver_.ResultCode() == kResultWrongPassword) {
      // It answers but refuses every password tried.
      found = true;
      search.device = FoundRecord(true);
    } else {
      // Any other failure gets one more attempt with the access password switched off.
      driver_.Put(u"UseAccessPassword", Variant::Bool(false));
      if ((found = Answers())) search.device = FoundRecord(false);
    }
  }
  // Closed only now, after FoundRecord has read the answering register's data, and before the next
  // combination is set.
  driver_.Put(u"DeviceEnabled", Variant::Bool(false));
  Advance(search, 1, found);
  // The user's interface is served between attempts; a press of the cancel
  // button ends the search after this one.
  fiscal::CurrentUiServices().ProcessMessages();
  if (search.progress->CheckCancel()) search.cancelled = true;
  return found;
}

void TfrmFind::Advance(TSearch& search, int steps, bool found) {
  search.position += steps;
  // A find skips the rest of its port's block. With a block of 6, a find at position 8 gives
  // remainder 2 and adds 4, reaching 12 where the next port starts; a find exactly at 12 adds
  // nothing.
  if (found && search.block > 0 && search.position % search.block != 0)
    search.position += search.block - search.position % search.block;
  search.progress->SetPosition(search.position);
}

TDevice TfrmFind::FoundRecord(bool wrongPassword) const {
  TDevice device;
  // A register that refused the passwords gets a fixed text, as the commands that would have
  // identified it failed.
  device.Description = wrongPassword ? T(kWrongPassword)
                                     : Q(driver_.GetText(u"UDescription")) + T(kSerialPrefix) +
                                           Q(driver_.GetText(u"SerialNumber"));
  // The settings are read back from the driver, so the record holds the combination in force at
  // the answer, the password that worked included.
  device.Port = driver_.GetInt(u"PortNumber");
  device.UseAccessPassword = driver_.Get(u"UseAccessPassword").AsBoolean();
  device.AccessPassword = driver_.GetInt(u"AccessPassword");
  device.Protocol = driver_.GetInt(u"Protocol");
  device.BaudRate = driver_.GetInt(u"BaudRate");
  return device;
}

void TfrmFind::AddFoundDevice(const QString& portName, TDevice device) {
  // The new row's number equals the size of found_ before the append below, which is what lets
  // FoundDevice use a row as an index.
  const int row = lvFindDevice->rowCount();
  lvFindDevice->insertRow(row);
  const QString cells[] = {portName, QAnsi(ProtocolToStr(device.Protocol)),
                           QAnsi(BaudRateToStr(device.BaudRate)), device.Description};
  for (int column = 0; column < 4; ++column)
    lvFindDevice->setItem(row, column, new QTableWidgetItem(cells[column]));
  found_.push_back(std::move(device));
}

// Runs after failures too, so nothing may escape: each step swallows its own exception and the
// next one still runs.
void TfrmFind::RestoreSettings(const TSaved& saved) noexcept {
  try {
    // Undoes the short-lived link settings made by SetAttemptTimeouts.
    if (internal_ != nullptr) internal_->GetLocalServer()->GetPortConnect()->PCSetDefault();
  } catch (...) {
    // The link's defaults come back with its next connection.
  }
  // The order matters: DeviceEnabled comes last, so a device that was enabled is enabled again
  // with its former port, speed and password in place.
  const std::pair<const char16_t*, const Variant*> rows[] = {
      {u"Protocol", &saved.Protocol},
      {u"PortNumber", &saved.PortNumber},
      {u"BaudRate", &saved.BaudRate},
      {u"UseAccessPassword", &saved.UseAccessPassword},
      {u"AccessPassword", &saved.AccessPassword},
      {u"DeviceEnabled", &saved.DeviceEnabled}};
  for (const auto& [name, value] : rows) {
    try {
      driver_.Put(name, *value);
    } catch (...) {
      // Each setting is put back on its own.
    }
  }
}

// ---- The results --------------------------------------------------------------------

void TfrmFind::btnCreateClick() {
  const TDevice* device = FoundDevice(lvFindDevice->currentRow());
  if (device == nullptr || !CreatingAllowed()) return;
  // A refused device would leave the current one to take the row's settings.
  if (driver_.Call(u"AddDevice") != 0) return ShowDriverError();
  // Relies on the device just added being the current one.
  device->ApplyTo(driver_);
  UpdateButtons();
}

void TfrmFind::btnApplyCurrentClick() {
  const TDevice* device = FoundDevice(lvFindDevice->currentRow());
  if (device == nullptr || !CreatingAllowed()) return;
  // Overwrites the current device, its name included; no device is added.
  device->ApplyTo(driver_);
  UpdateButtons();
}

void TfrmFind::btnCreateAllClick() {
  if (found_.empty() || !CreatingAllowed()) return;
  // One deletion per device but the first; the first refusal ends it.
  for (std::int32_t count = driver_.GetInt(u"DeviceCount"); count > 1; --count) {
    // Deletes from the end, so the indexes still to come do not shift. With 3 devices it removes
    // index 2, then 1, and index 0 remains.
    if (driver_.Put(u"CurrentDeviceIndex", Variant::Int32(count - 1)) != 0 ||
        driver_.Call(u"DeleteDevice") != 0)
      return ShowDriverError();
  }
  for (std::size_t i = 0; i < found_.size(); ++i) {
    // The first find takes over the device left by the loop above and each later one gets a new
    // device: 3 finds mean 2 additions. A refusal stops here and keeps the devices already made.
    if (i > 0 && driver_.Call(u"AddDevice") != 0) return ShowDriverError();
    found_[i].ApplyTo(driver_);
  }
  // Leaves the first device current instead of the last one added.
  driver_.Put(u"CurrentDeviceIndex", Variant::Int32(0));
  UpdateButtons();
}

void ShowFindDevices(const Variant& driver) {
  // The finds live in the form and are gone when it closes; only what was created or applied stays
  // in the driver.
  TfrmFind form(driver);
  form.ShowModal();
}

}  // namespace quillon
