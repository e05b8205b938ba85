/*
 * Builds the main window and turns its menu commands into tasks for a background worker that talks
 * to the register. A command opens its dialog with values from a status snapshot, makes a task
 * from the answers and queues it through RunTask; some commands first queue a query and open their
 * dialog when it completes. The component's events arrive on the command's thread and reach the
 * window through the worker's dispatcher, with the command waiting for the answer. The component
 * may be read from the window only while the worker is idle or waits in such a call. Closing
 * cancels the queue, aborts the running command and stops the worker before settings are saved.
 */
#include "service/kalvimo/main_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/dialogs/about_form.h"
#include "service/kalvimo/dialogs/conn_dialogs.h"
#include "service/kalvimo/dialogs/doc_dialogs.h"
#include "service/kalvimo/dialogs/fiscal_dialogs.h"
#include "service/kalvimo/dialogs/info_dialogs.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"
#include "service/kalvimo/dialogs/param_dialogs.h"
#include "service/kalvimo/dialogs/prog_dialogs.h"
#include "service/kalvimo/dialogs/report_dialogs.h"
#include "service/kalvimo/doc_task.h"
#include "service/kalvimo/kalvimo_task_handlers.h"
#include "service/kalvimo/main_form_actions.h"
#include "service/kalvimo/param_tasks.h"
#include "service/kalvimo/vorkel_task.h"
#include "service/kalvimo/vorkel_tasks.h"

namespace kalvimo {

namespace {

using fiscal::ToQString;
using vorkfprt::TVorkelFPrt;

// Width of the left pane until the settings give another. The register control's fixed height also
// comes from it: 161 - 6 = 155.
constexpr int kStatusPanelWidth = 161;
constexpr int kClientWidth = 688;
constexpr int kClientHeight = 434;
constexpr std::array<int, 5> kStatusPanelWidths = {100, 50, 75, 75, 50};
// Tested in the device status mask to decide whether the extended status is queried before the
// retry question.
constexpr std::uint32_t kExStatusBit = std::uint32_t{1} << 30;

// clang-format off
constexpr char16_t kPrinterErrorQuestion[] = u"Произошла ошибка принтера ККМ.\r\nПовторить попытку?";
constexpr char16_t kDisplayErrorQuestion[] =
    u"Произошла ошибка вывода на дисплей покупателя.\r\nПовторить попытку?";
constexpr char16_t kCloseQuestion[] =
    u"В данный момент осуществляется выполнение запросов.\r\n"
    u"Вы действительно хотите завершить работу с программой?";
constexpr char16_t kAbortQuestion[] = u"Прервать ожидание выполнения запросов?";
constexpr char16_t kRequestCountFormat[] = u"Запросов: %1";

constexpr char16_t kResourcePrintQuestion[] =
    u"Распечатать информацию о свободных ресурсах и статусе?";
// The three query captions already end in "...", so TaskCaption leaves them as they are.
constexpr char16_t kSerialNumberQueryCaption[] = u"Чтение серийного номера...";
constexpr char16_t kHeaderQueryCaption[] = u"Чтение строк заголовка...";
constexpr char16_t kParametersQueryCaption[] = u"Чтение параметров ККМ...";
// clang-format on

QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The memo has no parent here. BuildLayout puts it into a tab page, whose layout gives it an
// owner.
QPlainTextEdit* NewByteMemo() {
  auto* memo = new QPlainTextEdit;
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Without this every dumped chunk would also be kept in the undo history.
  memo->setUndoRedoEnabled(false);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(16);
  memo->setFont(font);
  return memo;
}

// The parent may be null when the caller places the list in a layout afterwards, as is done for
// the information console.
QListWidget* NewList(const char* name, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setUniformItemSizes(true);
  return list;
}

bool IsGeneration379(int generation) {
  return generation == 3 || generation == 7 || generation == 9;
}

// CheckEcrStatus and CheckDevStatus on a snapshot: 1 set, -1 clear, 0 not
// reported.
int CheckBit(int status, int mask, int bit) {
  // With mask 0x41 and status 0x40, bit 6 gives 1, bit 0 gives -1 and bit 21 gives 0. The
  // arithmetic is unsigned so that bit 31 could be tested as well.
  const auto b = std::uint32_t{1} << bit;
  if ((static_cast<std::uint32_t>(mask) & b) == 0) return 0;
  return (static_cast<std::uint32_t>(status) & b) != 0 ? 1 : -1;
}

// Copies what the parameters dialog depends on into a record of its own, so that a status update
// between the query and the edit step does not change what is offered.
TParametersFormState ParametersStateOf(const TStatusSnapshot& s) {
  TParametersFormState p;
  p.Gen = s.Generation;
  p.Model = s.EcrModel;
  p.Sub = s.EcrSubVersion;
  p.ShiftStatus = CheckBit(s.EcrStatus, s.EcrStatusMask, 0);
  p.CapHeaderPrePrinting = s.CapHeaderPrePrinting;
  p.CapEKLSupporting = s.CapEKLSupporting;
  p.NarrowPaperStatus = CheckBit(s.EcrStatus, s.EcrStatusMask, 6);
  p.CutterOffStatus = CheckBit(s.DevStatus, s.DevStatusMask, 21);
  p.Protocol = s.Protocol;
  return p;
}

// Turns a menu text into a console caption: the first ampersand, the shortcut mark, is removed and
// "..." is added unless it is there. "&Open" becomes "Open..." and "E&xit..." becomes "Exit...".
WideString TaskCaption(const WideString& caption) {
  WideString text = caption;
  if (const auto amp = text.find(u'&'); amp != WideString::npos) text.erase(amp, 1);
  if (!text.ends_with(u"...")) text += u"...";
  return text;
}

}  // namespace

// ---- dialogs

// Every dialog of the program, created once with the window and reused.
struct TMainFormDialogs {
  // The dialogs also have the window as their Qt parent. The pointers delete them first, and a
  // deleted widget takes itself off its parent's list, so none is deleted twice.
  std::unique_ptr<TInfoDepartNameForm> InfoDepartNameForm;
  std::unique_ptr<TInfoCounterForm> InfoCounterForm;
  std::unique_ptr<TConnOpenForm> ConnOpenForm;
  std::unique_ptr<TProgPasswordForm> ProgPasswordForm;
  std::unique_ptr<TProgBaudRateForm> ProgBaudRateForm;
  std::unique_ptr<TProgGrHeaderForm> ProgGrHeaderForm;
  std::unique_ptr<TInfoOperNameForm> InfoOperNameForm;
  std::unique_ptr<TInfoTitleForm> InfoTitleForm;
  std::unique_ptr<TOperZReportForm> OperZReportForm;
  std::unique_ptr<TOperXReportForm> OperXReportForm;
  std::unique_ptr<TOperOpenDayForm> OperOpenDayForm;
  std::unique_ptr<TOperNonFiscalForm> OperNonFiscalForm;
  std::unique_ptr<TProgTaxForm> ProgTaxForm;
  std::unique_ptr<TProgDepartNameForm> ProgDepartNameForm;
  std::unique_ptr<TProgTitleForm> ProgTitleForm;
  std::unique_ptr<TProgSerialNumberForm> ProgSerialNumberForm;
  std::unique_ptr<TProgHeaderForm> ProgHeaderForm;
  std::unique_ptr<TProgParametersForm> ProgParametersForm;
  std::unique_ptr<TOperExtDeviceForm> OperExtDeviceForm;
  // The item dialog takes a reference to this one, and the receipt dialog takes references to
  // both. Members are destroyed in reverse order, so keep these three in this order.
  std::unique_ptr<TOperAdjForm> OperAdjForm;
  std::unique_ptr<TOperRecItemForm> OperRecItemForm;
  std::unique_ptr<TOperReceiptForm> OperReceiptForm;
  std::unique_ptr<TOperTemplateForm> OperTemplateForm;
  std::unique_ptr<TOperCashForm> OperCashForm;
  std::unique_ptr<TOperFormDocForm> OperFormDocForm;
  std::unique_ptr<TAboutForm> AboutForm;
  std::unique_ptr<TOperDisplayForm> OperDisplayForm;
  std::unique_ptr<TOperFiscRewriteForm> OperFiscRewriteForm;
  std::unique_ptr<TOperFiscRepByNumForm> OperFiscRepByNumForm;
  std::unique_ptr<TOperFiscRepByDateForm> OperFiscRepByDateForm;
  std::unique_ptr<TOperFiscRepAllForm> OperFiscRepAllForm;
  std::unique_ptr<TOperEKLZDayRepForm> OperEKLZDayRepForm;
  std::unique_ptr<TOperEKLZControlByNumForm> OperEKLZControlByNumForm;
  std::unique_ptr<TOperEKLZDocByNumForm> OperEKLZDocByNumForm;
  std::unique_ptr<TOperEKLZRepByDateForm> OperEKLZRepByDateForm;
  std::unique_ptr<TOperEKLZRepByNumForm> OperEKLZRepByNumForm;
  std::unique_ptr<TProgOperPasswordForm> ProgOperPasswordForm;
  std::unique_ptr<TConnChangePswdForm> ConnChangePswdForm;
  // In creation order.
  std::vector<QDialog*> Created;
  // What the parameters' edit step offers by.
  TParametersFormState ParametersState;
};

namespace {

std::unique_ptr<TMainFormDialogs> CreateDialogs(QWidget* parent,
                                                const std::string& componentVersion) {
  auto dialogs = std::make_unique<TMainFormDialogs>();
  TMainFormDialogs& d = *dialogs;
  // The assignment yields the member itself, so the pointer recorded in Created is the one the
  // structure owns.
  const auto made = [&d](const auto& dialog) { d.Created.push_back(dialog.get()); };
  made(d.InfoDepartNameForm = std::make_unique<TInfoDepartNameForm>(parent));
  made(d.InfoCounterForm = std::make_unique<TInfoCounterForm>(parent));
  made(d.ConnOpenForm = std::make_unique<TConnOpenForm>(parent));
  made(d.ProgPasswordForm = std::make_unique<TProgPasswordForm>(parent));
  made(d.ProgBaudRateForm = std::make_unique<TProgBaudRateForm>(parent));
  made(d.ProgGrHeaderForm = std::make_unique<TProgGrHeaderForm>(parent));
  made(d.InfoOperNameForm = std::make_unique<TInfoOperNameForm>(parent));
  made(d.InfoTitleForm = std::make_unique<TInfoTitleForm>(parent));
  made(d.OperZReportForm = std::make_unique<TOperZReportForm>(parent));
  made(d.OperXReportForm = std::make_unique<TOperXReportForm>(parent));
  made(d.OperOpenDayForm = std::make_unique<TOperOpenDayForm>(parent));
  made(d.OperNonFiscalForm = std::make_unique<TOperNonFiscalForm>(parent));
  made(d.ProgTaxForm = std::make_unique<TProgTaxForm>(parent));
  made(d.ProgDepartNameForm = std::make_unique<TProgDepartNameForm>(parent));
  made(d.ProgTitleForm = std::make_unique<TProgTitleForm>(parent));
  made(d.ProgSerialNumberForm = std::make_unique<TProgSerialNumberForm>(parent));
  made(d.ProgHeaderForm = std::make_unique<TProgHeaderForm>(parent));
  made(d.ProgParametersForm = std::make_unique<TProgParametersForm>(parent));
  made(d.OperExtDeviceForm = std::make_unique<TOperExtDeviceForm>(parent));
  made(d.OperAdjForm = std::make_unique<TOperAdjForm>(parent));
  // The adjustment dialog is passed by reference and must have been created by now; the same holds
  // for both arguments of the receipt dialog below.
  made(d.OperRecItemForm = std::make_unique<TOperRecItemForm>(*d.OperAdjForm, parent));
  made(d.OperReceiptForm =
           std::make_unique<TOperReceiptForm>(*d.OperRecItemForm, *d.OperAdjForm, parent));
  made(d.OperTemplateForm = std::make_unique<TOperTemplateForm>(parent));
  made(d.OperCashForm = std::make_unique<TOperCashForm>(parent));
  made(d.OperFormDocForm = std::make_unique<TOperFormDocForm>(parent));
  made(d.AboutForm = std::make_unique<TAboutForm>(componentVersion, parent));
  made(d.OperDisplayForm = std::make_unique<TOperDisplayForm>(parent));
  made(d.OperFiscRewriteForm = std::make_unique<TOperFiscRewriteForm>(parent));
  made(d.OperFiscRepByNumForm = std::make_unique<TOperFiscRepByNumForm>(parent));
  made(d.OperFiscRepByDateForm = std::make_unique<TOperFiscRepByDateForm>(parent));
  made(d.OperFiscRepAllForm = std::make_unique<TOperFiscRepAllForm>(parent));
  made(d.OperEKLZDayRepForm = std::make_unique<TOperEKLZDayRepForm>(parent));
  made(d.OperEKLZControlByNumForm = std::make_unique<TOperEKLZControlByNumForm>(parent));
  made(d.OperEKLZDocByNumForm = std::make_unique<TOperEKLZDocByNumForm>(parent));
  made(d.OperEKLZRepByDateForm = std::make_unique<TOperEKLZRepByDateForm>(parent));
  made(d.OperEKLZRepByNumForm = std::make_unique<TOperEKLZRepByNumForm>(parent));
  made(d.ProgOperPasswordForm = std::make_unique<TProgOperPasswordForm>(parent));
  made(d.ConnChangePswdForm = std::make_unique<TConnChangePswdForm>(parent));
  return dialogs;
}

}  // namespace

// Empty while the constructor has not yet created the dialogs.
std::vector<QDialog*> TMainForm::Dialogs() const {
  return dialogs_ ? dialogs_->Created : std::vector<QDialog*>{};
}

// ---- images --------------------------------------------------------------

TImageList::TImageList(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("ImageList"));
  QStyle* style = QApplication::style();
  // The order of this array is the icon index that callers pass: information, success, error,
  // warning. It must have at least as many entries as icons_.
  const QStyle::StandardPixmap pixmaps[] = {
      QStyle::SP_MessageBoxInformation, QStyle::SP_DialogApplyButton, QStyle::SP_MessageBoxCritical,
      QStyle::SP_MessageBoxWarning};
  for (std::size_t i = 0; i < icons_.size(); ++i)
    icons_[i] = QIcon(style->standardIcon(pixmaps[i]).pixmap(16, 16));
}

QIcon TImageList::Icon(int index) const {
  // An index outside the list gives an empty icon instead of a read past the array.
  if (index < 0 || index >= Count()) return {};
  return icons_[static_cast<std::size_t>(index)];
}

// ---- construction ----------------------------------------------------------

TMainForm::TMainForm(TMainFormOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      termSend_(NewByteMemo()),
      termReceive_(NewByteMemo()),
      sendConsole_(*termSend_),
      receiveConsole_(*termReceive_),
      bgWorker_(std::make_unique<fiscal::TPOSBgWorker>()) {
  // The two byte memos already exist at this point, because the consoles bind references to them
  // in the initialiser list.
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(Q(kApplicationTitle));
  imageList_ = new TImageList(this);
  // The layout comes first: it creates the register control, the tab pages and the status labels
  // that the rest of the constructor uses. The actions follow, since FormCreate looks them up by
  // name.
  BuildLayout();
  BuildMenus();

  // The worker's calls are served from the event loop.
  fiscal::TPOSBgDispatcher& dispatcher = bgWorker_->SyncDispatcher();
  // The worker's thread raises this when a call waits for the window. The queued invocation moves
  // the serving to the window's thread, and with the window as its context it is dropped if the
  // window is gone.
  dispatcher.SetOnPending([this, &dispatcher] {
    QMetaObject::invokeMethod(
        this, [&dispatcher] { dispatcher.Serve(); }, Qt::QueuedConnection);
  });
  // The window installs its own callbacks instead of calling Attach, because each has to look at
  // closing_ before it passes the event on.
  handlers_ = std::make_unique<TKalvimoTaskHandlers>(*this, *bgWorker_, vorkelFPrt_->Proxy());
  bgWorker_->SetOnTaskStartSync([this](fiscal::TPOSBgWorker*, std::int32_t, std::int32_t,
                                       fiscal::TPOSBgTask* task, bool& cancel) {
    // A task that gets its turn while the window closes is cancelled here and never receives the
    // component.
    if (closing_)
      cancel = true;
    else
      handlers_->TaskStart(task);
  });
  bgWorker_->SetOnTaskCompleteSync(
      [this](fiscal::TPOSBgWorker*, std::int32_t, std::int32_t, fiscal::TPOSBgTask* task) {
        // Once closing_ is set, a task that ends no longer writes results or runs its OnComplete,
        // which could open an edit step in a closing window.
        if (!closing_) handlers_->TaskComplete(task);
      });
  bgWorker_->SetOnTaskErrorSync([this](fiscal::TPOSBgWorker*, std::int32_t, std::int32_t,
                                       fiscal::TPOSBgTask* task, const std::exception& e, bool&) {
    if (!closing_) handlers_->TaskError(task, e);
  });

  vorkfprt::TVorkelFPrtCtrl& c = *vorkelFPrt_;
  // These handlers run on the command's thread, not the window's. They must not touch widgets
  // directly and go through SendToMainThread or an atomic flag.
  c.OnDataSend = [this](TVorkelFPrt& s, const void* d, int n) { VorkelFPrtDataSend(s, d, n); };
  c.OnDataReceive = [this](TVorkelFPrt& s, const void* d, int n) {
    VorkelFPrtDataReceive(s, d, n);
  };
  c.OnPrinterError = [this](TVorkelFPrt& s) { VorkelFPrtDeviceError(s); };
  c.OnDisplayError = [this](TVorkelFPrt& s) { VorkelFPrtDeviceError(s); };
  c.OnStatusUpdate = [this](TVorkelFPrt& s) { VorkelFPrtStatusUpdate(s); };
  c.SetCancelException(false);

  // Settings are read while the worker is still inactive, so the component's port and time-outs
  // can be set from this thread.
  FormCreate();
  dialogs_ = CreateDialogs(this, vorkelFPrt_->Proxy().Version());
  // Activated last, so that no worker event can reach a window whose dialogs or handlers are not
  // there yet.
  bgWorker_->SetActive(true);
}

// After a normal close the worker has already stopped, and this just joins what may be left of an
// abort. Settings are saved by FormClose, not here.
TMainForm::~TMainForm() {
  // Nothing of the window may go while the worker can still call it.
  StopWorker();
}

// The left pane holds the register control above the status list, the right pane the three
// consoles, with a splitter between them. Widgets made without a parent get one when they are
// added to a layout or a tab.
void TMainForm::BuildLayout() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("ClientArea"));
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);

  statusSplitter_ = new QSplitter(Qt::Horizontal, central);
  statusSplitter_->setObjectName(QStringLiteral("StatusSplitter"));
  // Dragging the handle cannot shrink a pane to nothing, so neither the status nor the consoles
  // can disappear.
  statusSplitter_->setChildrenCollapsible(false);
  statusSplitter_->setHandleWidth(4);
  layout->addWidget(statusSplitter_);

  statusPanel_ = new QWidget(statusSplitter_);
  statusPanel_->setObjectName(QStringLiteral("StatusPanel"));
  auto* panelLayout = new QVBoxLayout(statusPanel_);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  vorkelFPrt_ = new vorkfprt::TVorkelFPrtCtrl(statusPanel_);
  vorkelFPrt_->setObjectName(QStringLiteral("VorkelFPrt"));
  vorkelFPrt_->setFixedHeight(kStatusPanelWidth - 6);
  vorkelFPrt_->SetBorderSize(1);
  panelLayout->addWidget(vorkelFPrt_);
  vorkelFPrt_->setVisible(true);
  statusList_ = NewList("StatusList", statusPanel_);
  panelLayout->addWidget(statusList_, 1);
  statusSplitter_->addWidget(statusPanel_);

  termPageControl_ = new QTabWidget(statusSplitter_);
  termPageControl_->setObjectName(QStringLiteral("TermPageControl"));
  // Wraps one console in a named tab page. The order of the calls below fixes the page index: 0
  // information, 1 sent bytes, 2 received bytes. The saved ActiveConsole and the table in
  // TermPageControlChange rely on it.
  const auto sheet = [this](const char* name, const char16_t* caption, QWidget* content) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
    termPageControl_->addTab(page, Q(caption));
  };
  termInfoList_ = NewList("TermInfoList", nullptr);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  termInfoList_->setFont(fixed);
  termSend_->setObjectName(QStringLiteral("TermSend"));
  termReceive_->setObjectName(QStringLiteral("TermReceive"));
  sheet("TermInfoSheet", u"Информационная консоль", termInfoList_);
  sheet("TermSendSheet", u"Консоль записи в ККМ", termSend_);
  sheet("TermReceiveSheet", u"Консоль чтения с ККМ", termReceive_);
  statusSplitter_->addWidget(termPageControl_);
  // Extra width goes to the consoles when the window grows, and the status pane keeps its size.
  statusSplitter_->setStretchFactor(1, 1);
  SetStatusWidth(kStatusPanelWidth);
  // Connected after the pages are added, because adding the first one already changes the current
  // page, and the slot looks up actions that BuildMenus has yet to create.
  connect(termPageControl_, &QTabWidget::currentChanged, this, [this] { TermPageControlChange(); });
  setCentralWidget(central);

  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  bar->setSizeGripEnabled(true);
  // The last label takes the spare width. Label 0 shows the request count, and the labels after it
  // show the panels of the status view.
  for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
    auto* label = new QLabel(bar);
    label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    label->setMinimumWidth(kStatusPanelWidths[i]);
    bar->addWidget(label, i + 1 == statusPanels_.size() ? 1 : 0);
    statusPanels_[i] = label;
  }
}

// Creates menus and actions from the MainMenus table. Everything is later found by the object name
// given here, so a name in the table must match the one used in handlers and action states.
void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  for (const TMenuDef& def : MainMenus()) {
    QMenu* menu = nullptr;
    if (def.Name != nullptr) {
      menu = bar->addMenu(Q(def.Caption));
      menu->setObjectName(QString::fromLatin1(def.Name));
    }
    // A group without a name has no menu, so target stays null. Such a group can hold action rows
    // only, as the separator and submenu cases dereference a menu.
    QMenu* target = menu;
    for (const TMenuRow& row : def.Rows) {
      switch (row.Kind) {
        case TMenuRowKind::Separator:
          target->addSeparator();
          break;
        case TMenuRowKind::Submenu:
          // A submenu hangs off the top menu rather than off target, and its end returns to the
          // top menu, so the table supports one level of nesting.
          target = menu->addMenu(Q(row.Caption));
          target->setObjectName(QString::fromLatin1(row.Name));
          break;
        case TMenuRowKind::SubmenuEnd:
          target = menu;
          break;
        case TMenuRowKind::Action: {
          // The window is the parent even of actions shown in a submenu, because Action searches
          // direct children only.
          auto* action = new QAction(Q(row.Caption), this);
          action->setObjectName(QString::fromLatin1(row.Name));
          // An empty string means no shortcut; a null pointer is not allowed here.
          if (*row.Shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(row.Shortcut)));
          // Without a menu item the shortcut works through the window.
          if (target != nullptr)
            target->addAction(action);
          else
            addAction(action);
          break;
        }
      }
    }
  }

  Action("ConnChangePswdAction")->setEnabled(false);
  for (const char* name : {"ConnCatchOutputAction", "ConnCatchInputAction"}) {
    Action(name)->setCheckable(true);
    Action(name)->setChecked(true);
  }
  termActions_ = new QActionGroup(this);
  // Checking one console's action unchecks the other two, so the menu shows one active console.
  termActions_->setExclusive(true);
  for (const char* name : {"TermInfoAction", "TermSendAction", "TermReceiveAction"}) {
    Action(name)->setCheckable(true);
    termActions_->addAction(Action(name));
  }
  Action("TermInfoAction")->setChecked(true);
  ConnectHandlers();
}

// Binds each command name to the method of the same stem with "Execute" added. The name must also
// appear in MainMenus, since Action returns null for a name it does not find.
void TMainForm::ConnectHandlers() {
  using Handler = void (TMainForm::*)();
  struct Row {
    const char* Name;
    Handler Execute;
  };
// Makes the string and the member pointer from one word, so they cannot drift apart; a name
// without its method does not compile. ConnOpenAction, for instance, gives "ConnOpenAction" and
// &TMainForm::ConnOpenActionExecute.
#define KALVIMO_ACTION(name) \
  { #name, &TMainForm::name##Execute }
  static constexpr Row kHandlers[] = {
      KALVIMO_ACTION(ConnOpenAction),
      KALVIMO_ACTION(ConnCloseAction),
      KALVIMO_ACTION(ConnChangePswdAction),
      KALVIMO_ACTION(ConnAbortRequestAction),
      KALVIMO_ACTION(ConnCatchOutputAction),
      KALVIMO_ACTION(ConnCatchInputAction),
      KALVIMO_ACTION(ConnQuitAction),
      KALVIMO_ACTION(TermInfoAction),
      KALVIMO_ACTION(TermSendAction),
      KALVIMO_ACTION(TermReceiveAction),
      KALVIMO_ACTION(TermClearAction),
      KALVIMO_ACTION(OperOpenDayAction),
      KALVIMO_ACTION(OperRegUserAction),
      KALVIMO_ACTION(OperXReportAction),
      KALVIMO_ACTION(OperZReportAction),
      KALVIMO_ACTION(OperPrintEKLAction),
      KALVIMO_ACTION(OperSaleAction),
      KALVIMO_ACTION(OperSaleRefundAction),
      KALVIMO_ACTION(OperSaleVoidAction),
      KALVIMO_ACTION(OperBuyingAction),
      KALVIMO_ACTION(OperBuyingRefundAction),
      KALVIMO_ACTION(OperBuyingVoidAction),
      KALVIMO_ACTION(OperCashInAction),
      KALVIMO_ACTION(OperCashOutAction),
      KALVIMO_ACTION(OperFormDocAction),
      KALVIMO_ACTION(OperPrintCopyAction),
      KALVIMO_ACTION(OperRepeatAction),
      KALVIMO_ACTION(OperReprintDocumentAction),
      KALVIMO_ACTION(OperPrintHeaderAction),
      KALVIMO_ACTION(OperFiscalRewriteAction),
      KALVIMO_ACTION(OperFReportByNumAction),
      KALVIMO_ACTION(OperFReportByDateAction),
      KALVIMO_ACTION(OperFReportAllAction),
      KALVIMO_ACTION(OperEKLZActivateAction),
      KALVIMO_ACTION(OperEKLZCloseArchiveAction),
      KALVIMO_ACTION(OperEKLZActivationRepAction),
      KALVIMO_ACTION(OperEKLZDayRepAction),
      KALVIMO_ACTION(OperEKLZRepByNumAction),
      KALVIMO_ACTION(OperEKLZRepByDateAction),
      KALVIMO_ACTION(OperEKLZDocByNumAction),
      KALVIMO_ACTION(OperEKLZControlByNumAction),
      KALVIMO_ACTION(OperNonFiscalAction),
      KALVIMO_ACTION(OperDisplayAction),
      KALVIMO_ACTION(OperExtDeviceAction),
      KALVIMO_ACTION(ProgPasswordAction),
      KALVIMO_ACTION(ProgEcrBaudAction),
      KALVIMO_ACTION(ProgDisplayBaudAction),
      KALVIMO_ACTION(ProgDateTimeAction),
      KALVIMO_ACTION(ProgParametersAction),
      KALVIMO_ACTION(ProgTaxAction),
      KALVIMO_ACTION(ProgDepartNameAction),
      KALVIMO_ACTION(ProgHeaderAction),
      KALVIMO_ACTION(ProgGrHeaderAction),
      KALVIMO_ACTION(ProgSerialNumberAction),
      KALVIMO_ACTION(ProgTitleAction),
      KALVIMO_ACTION(InfoParametersAction),
      KALVIMO_ACTION(InfoFirmwareAction),
      KALVIMO_ACTION(InfoResourceAction),
      KALVIMO_ACTION(InfoLastDocAction),
      KALVIMO_ACTION(InfoTaxesAction),
      KALVIMO_ACTION(InfoCounterAction),
      KALVIMO_ACTION(InfoDepartNameAction),
      KALVIMO_ACTION(InfoOperNameAction),
      KALVIMO_ACTION(InfoTitleAction),
      KALVIMO_ACTION(InfoEKLZQueryStatusAction),
      KALVIMO_ACTION(HelpContentAction),
      KALVIMO_ACTION(HelpIndexAction),
      KALVIMO_ACTION(HelpAboutAction),
  };
#undef KALVIMO_ACTION
  for (const Row& row : kHandlers) {
    QAction* action = Action(row.Name);
    const Handler execute = row.Execute;
    // triggered comes from a user's choice or a call to trigger, not from setChecked. ReadSettings
    // can therefore set the check marks without running the handlers, and has to update the
    // consoles itself.
    connect(action, &QAction::triggered, this,
            [this, execute] { Guarded([this, execute] { (this->*execute)(); }); });
  }
}

// Stops an exception from a command before it reaches Qt's event loop, which does not support
// exceptions passing through it, and shows its message instead.
void TMainForm::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    fiscal::CurrentUiServices().MessageBox(ExceptionMessage(e), u"",
                                           fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
  }
}

// Returns the text as it stands now, ampersand included, so a caption changed by
// UpdateActionStates is also the one the console shows.
WideString TMainForm::ActionCaption(std::string_view action) const {
  return fiscal::FromQString(Action(action)->text());
}

void TMainForm::RunActionTask(std::string_view action, std::unique_ptr<TVorkelTask> task) {
  RunTask(ActionCaption(action), std::move(task));
}

// Defers an edit step to the event loop. The query callbacks run inside a call for which the
// worker waits, and a dialog opened there would hold the worker until the user closed it. The
// counter marks the step as pending until it starts.
void TMainForm::PostEdit(void (TMainForm::*edit)()) {
  ++editsPending_;
  QMetaObject::invokeMethod(
      this,
      [this, edit] {
        // Lowered before the step runs, and also when closing, so the count cannot stay up if the
        // step throws or is skipped.
        --editsPending_;
        if (!closing_) Guarded([this, edit] { (this->*edit)(); });
      },
      Qt::QueuedConnection);
}

QAction* TMainForm::Action(std::string_view name) const {
  // Restricted to direct children, where BuildMenus puts the actions, so that nothing inside the
  // dialogs can be found by mistake. The result is null for an unknown name.
  return findChild<QAction*>(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                             Qt::FindDirectChildrenOnly);
}

QString TMainForm::StatusPanelText(int panel) const {
  // A panel index outside the list gives an empty text.
  if (panel < 0 || panel >= static_cast<int>(statusPanels_.size())) return {};
  return statusPanels_[static_cast<std::size_t>(panel)]->text();
}

void TMainForm::FormCreate() {
  // Takes over the check marks that BuildMenus has set, as they were set before anything could
  // pass them on to the consoles.
  sendConsole_.SetCatch(Action("ConnCatchOutputAction")->isChecked());
  receiveConsole_.SetCatch(Action("ConnCatchInputAction")->isChecked());
  // Reads the component directly, which is allowed here because the worker has not been activated.
  UpdateStatusList();
  UpdateRequestCount(0);
  // The design size of the client area, at the top left corner of the screen.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().topLeft());
  else
    move(0, 0);
  // Comes last, so that a saved placement replaces the default size and position, which otherwise
  // remain as the defaults.
  ReadSettings();
}

// ---- settings ---------------------------------------------------------------

TKalvimoSettings TMainForm::CurrentSettings() const {
  TKalvimoSettings s;
  s.Placement = WindowPlacement();
  s.ActiveConsole = termPageControl_->currentIndex();
  s.StatusWidth = StatusWidth();
  s.CatchSend = sendConsole_.Catch();
  s.CatchReceive = receiveConsole_.Catch();
  const TVorkelFPrt& c = vorkelFPrt_->Proxy();
  s.Port = c.PortNum();
  s.BaudRate = c.BaudRate();
  s.IntTimeout = c.InternalTimeout();
  s.ExtTimeout = c.ExternalTimeout();
  return s;
}

void TMainForm::ReadSettings() {
  const std::string path =
      options_.SettingsPath.empty() ? KalvimoSettingsPath() : options_.SettingsPath;
  // The window's present state is passed as the defaults, so a key missing from the file changes
  // nothing. The page count limits the console index to 0..2.
  const TKalvimoSettings s =
      LoadKalvimoSettings(path, CurrentSettings(), termPageControl_->count());
  SetWindowPlacement(s.Placement);
  SetActiveConsole(s.ActiveConsole);
  // The tab control signals a change only when the index differs. This call checks the right menu
  // action also when the saved console is the current one.
  TermPageControlChange();
  SetStatusWidth(s.StatusWidth);
  Action("ConnCatchOutputAction")->setChecked(s.CatchSend);
  Action("ConnCatchInputAction")->setChecked(s.CatchReceive);
  sendConsole_.SetCatch(s.CatchSend);
  receiveConsole_.SetCatch(s.CatchReceive);
  TVorkelFPrt& c = vorkelFPrt_->Proxy();
  c.SetPortNum(s.Port);
  c.SetBaudRate(s.BaudRate);
  c.SetInternalTimeout(s.IntTimeout);
  c.SetExternalTimeout(s.ExtTimeout);
}

// After the first show the real width is read from the splitter, which includes what the user has
// dragged; before it, the requested width is returned.
int TMainForm::StatusWidth() const {
  // Until the window is first shown the splitter has not laid out its panes.
  return shown_ ? statusSplitter_->sizes().value(0, statusWidth_) : statusWidth_;
}

void TMainForm::SetStatusWidth(int width) {
  statusWidth_ = std::max(width, 0);
  // Before the first layout the splitter's own width means nothing yet, so at least the design
  // width is used: a width of 161 gives panes of 161 and 527. The splitter scales the two to the
  // space it has.
  const int total = std::max(statusSplitter_->width(), kClientWidth);
  statusSplitter_->setSizes({statusWidth_, std::max(total - statusWidth_, 0)});
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events also come when the window is shown again later. Applying the saved width just once
  // keeps the user's own splitter position.
  if (shown_) return;
  shown_ = true;
  SetStatusWidth(statusWidth_);
}

TWindowPlacement TMainForm::WindowPlacement() const {
  // Starts from the placement that was loaded, so the flags and the minimised and maximised
  // positions are written back unchanged.
  TWindowPlacement p = placement_;
  p.ShowCmd = isMaximized() ? kShowMaximized : isMinimized() ? kShowMinimized : kShowNormal;
  // A maximised or minimised window reports its restored rectangle, so that the next run can
  // restore it. If Qt has none, the present geometry is used.
  QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
  if (!normal.isValid()) normal = geometry();
  p.NormalPosLeft = normal.left();
  p.NormalPosTop = normal.top();
  // Right and bottom are exclusive edges, unlike QRect::right, which is one less. Left 100 and
  // width 688 store 788, and SetWindowPlacement gets 788 - 100 = 688 back.
  p.NormalPosRight = normal.left() + normal.width();
  p.NormalPosBottom = normal.top() + normal.height();
  return p;
}

void TMainForm::SetWindowPlacement(const TWindowPlacement& p) {
  placement_ = p;
  const int width = p.NormalPosRight - p.NormalPosLeft;
  const int height = p.NormalPosBottom - p.NormalPosTop;
  // An empty or inverted rectangle, such as all zeros, leaves the window where it is. The rest of
  // the record is kept either way.
  if (width > 0 && height > 0) setGeometry(p.NormalPosLeft, p.NormalPosTop, width, height);
}

// Uses the loaded state and not the window's own, which says nothing about maximising before the
// first show.
void TMainForm::ShowPlaced() {
  if (placement_.ShowCmd == kShowMaximized)
    showMaximized();
  else if (placement_.ShowCmd == kShowMinimized)
    showMinimized();
  else
    show();
}

// ---- consoles ----------------------------------------------------------------

void TMainForm::RunTask(const WideString& caption, std::unique_ptr<TVorkelTask> task) {
  task->SetCaption(TaskCaption(caption));
  // The observer sees the task with its caption, before the worker can have it.
  if (taskObserver_) taskObserver_(*task);
  // The byte consoles are emptied only when nothing is queued or running, so the traffic of
  // operations queued together stays together.
  if (bgWorker_->Count() == 0) {
    sendConsole_.Clear();
    receiveConsole_.Clear();
  }
  // The pointer is released after AddTask returns, so if adding throws, the task is still owned
  // here and is deleted.
  bgWorker_->AddTask(task.get(), 0, 0);
  task.release();  // the worker's now
  UpdateRequestCount(bgWorker_->Count());
}

void TMainForm::AddInfoLine(const WideString& text, int icon) {
  auto* item = new QListWidgetItem(imageList_->Icon(icon), ToQString(text));
  termInfoList_->addItem(item);
  // The newest line becomes the current one, so the selection follows the output.
  termInfoList_->setCurrentItem(item);
  termInfoList_->scrollToItem(item);
}

void TMainForm::AddStatusLine(const WideString& text, int icon) {
  statusList_->addItem(new QListWidgetItem(imageList_->Icon(icon), ToQString(text)));
}

// The caption is in code page 866 bytes, as CaptionToOem makes it, and goes to both consoles so
// that sent and received bytes can be matched to the operation.
void TMainForm::AddByteConsoleCaption(std::string_view oemCaption) {
  sendConsole_.AddTextLine(oemCaption);
  receiveConsole_.AddTextLine(oemCaption);
}

void TMainForm::ResetByteCounts() {
  sendConsole_.ResetOffset();
  receiveConsole_.ResetOffset();
}

void TMainForm::ScrollConsolesToEnd() {
  termInfoList_->scrollToBottom();
  // Both consoles are flushed before the scroll bars' maximum is read, so that text added by the
  // flush is counted.
  sendConsole_.Flush();
  receiveConsole_.Flush();
  for (QPlainTextEdit* memo : {termSend_, termReceive_})
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

// Reads and clears the flag in one atomic step. With two steps, an update from the command's
// thread in between would be lost.
bool TMainForm::TakeStatusChanged() { return statusChanged_.exchange(false); }

// Reads the component, so it may run only while the worker is idle or waits for the window. Its
// callers keep to this: FormCreate, the task handlers and the device error question.
void TMainForm::UpdateStatusList() {
  const TStatusSnapshot state = TakeStatusSnapshot(vorkelFPrt_->Proxy());
  const TStatusView view = BuildStatusView(state);
  statusList_->clear();
  for (const TStatusLine& line : view.Lines) AddStatusLine(line.Text, line.Icon);
  // Shifted by one because label 0 belongs to the request count. The view may have at most one
  // panel fewer than there are labels.
  for (std::size_t i = 0; i < view.Panels.size(); ++i)
    statusPanels_[i + 1]->setText(ToQString(view.Panels[i]));
  if (statusList_->count() > 0) statusList_->setCurrentRow(0);
  // The commands are enabled from the same snapshot as the list, so the two cannot disagree.
  UpdateActionStates(state);
}

// Takes a fresh snapshot when the worker is idle, otherwise returns the one from the last status
// update. The reference is to state_, which may be overwritten while a modal dialog runs; callers
// take what they need from it before their dialog opens.
const TStatusSnapshot& TMainForm::CurrentState() {
  // With no task queued or running the component can be read.
  if (bgWorker_->Count() == 0 && !bgWorker_->SyncDispatcher().InCall())
    state_ = TakeStatusSnapshot(vorkelFPrt_->Proxy());
  return state_;
}

void TMainForm::UpdateActionStates(const TStatusSnapshot& s) {
  state_ = s;
  const TActionStates states = ComputeActionStates(s);
  // A name may stand for a whole menu or for one action. Menus are looked up first and at any
  // depth, because they are children of the menu bar or of another menu.
  for (const TActionEnable& e : states.Enabled) {
    const QString name = QString::fromLatin1(e.Name);
    if (auto* menu = findChild<QMenu*>(name))
      menu->menuAction()->setEnabled(e.Enabled);
    else
      Action(e.Name)->setEnabled(e.Enabled);
  }
  for (const TActionCaption& c : states.Captions) Action(c.Name)->setText(Q(c.Caption));
}

void TMainForm::UpdateRequestCount(int n) {
  // Aborting is offered only while there is something to abort.
  Action("ConnAbortRequestAction")->setEnabled(n > 0);
  statusPanels_[0]->setText(Q(kRequestCountFormat).arg(n));
}

// Runs on the window's thread while the command waits. Bytes that arrive during closing are
// dropped.
void TMainForm::WMDataSent(std::span<const std::uint8_t> bytes, TMaskedRange masked) {
  if (!closing_) sendConsole_.Dump(bytes, masked);
}

void TMainForm::WMDataReceived(std::span<const std::uint8_t> bytes, TMaskedRange masked) {
  if (!closing_) receiveConsole_.Dump(bytes, masked);
}

// Asks whether to retry and returns 1 for yes, 0 for no. During closing it answers 0 without a
// question, so the command can end instead of waiting for a user.
int TMainForm::WMDeviceError() {
  if (closing_) return 0;
  // Refreshed before the question, so the user sees the status that led to the error. The command
  // waits, so the component can be read.
  if (TakeStatusChanged()) UpdateStatusList();
  const bool display = vorkelFPrt_->Proxy().ConnState() == vorkfprt::mcsDisplayError;
  // The message box runs its own event loop, in which the user can still abort or close.
  // AbortRequestServing then sets this flag, and a later Yes counts as no.
  abortedInCall_ = false;
  const int answer = fiscal::CurrentUiServices().MessageBox(
      display ? kDisplayErrorQuestion : kPrinterErrorQuestion, u"",
      fiscal::mb::MB_YESNO | fiscal::mb::MB_ICONERROR);
  // Aborted while the question was open: no retry.
  if (std::exchange(abortedInCall_, false)) return 0;
  return answer == fiscal::mb::IDYES ? 1 : 0;
}

// ---- the component's events (thread of the command) ------------------------

std::intptr_t TMainForm::SendToMainThread(const std::function<std::intptr_t()>& call) {
  // Blocks the command's thread until the window has served the call and hands back its result.
  // The lambdas below capture locals by reference and depend on this wait.
  return bgWorker_->SyncDispatcher().Send(call);
}

void TMainForm::PauseAfterData() const {
  // Sleeps on the command's thread, so the window stays responsive. A pause of zero or less is
  // skipped.
  if (options_.DataPause.count() > 0) std::this_thread::sleep_for(options_.DataPause);
}

void TMainForm::VorkelFPrtDataSend(TVorkelFPrt& sender, const void* chunk, int size) {
  // Position and length of the part that must not be shown. They travel with the bytes and are
  // read here, on the command's thread, before the hand-over.
  const auto secret = sender.DataSendSecret();
  // The span only borrows the component's buffer, which is enough because the call ends before
  // this handler returns. A negative size becomes an empty span.
  const std::span bytes(static_cast<const std::uint8_t*>(chunk),
                        static_cast<std::size_t>(std::max(size, 0)));
  SendToMainThread([&] {
    WMDataSent(bytes, {secret.Offset, secret.Count});
    return std::intptr_t{1};
  });
  PauseAfterData();
}

void TMainForm::VorkelFPrtDataReceive(TVorkelFPrt&, const void* chunk, int size) {
  const std::span bytes(static_cast<const std::uint8_t*>(chunk),
                        static_cast<std::size_t>(std::max(size, 0)));
  SendToMainThread([&] {
    WMDataReceived(bytes);
    return std::intptr_t{1};
  });
  PauseAfterData();
}

void TMainForm::VorkelFPrtDeviceError(TVorkelFPrt& sender) {
  // The extended status is queried only when the device reports the bit for it. The query runs on
  // this thread, before the question, so that the refreshed status list can include its outcome.
  if (static_cast<std::uint32_t>(sender.DevStatusMask()) & kExStatusBit) {
    try {
      sender.QueryDevExStatus();
    } catch (const vorkfprt::EVorkError&) {
      // The question is asked all the same.
    }
  }
  const std::intptr_t answer = SendToMainThread([this] { return std::intptr_t{WMDeviceError()}; });
  // Set before the handler returns: the component gets the user's answer this way, not as a return
  // value.
  sender.SetRetryOperation(answer != 0);
}

// Runs on the command's thread and so only raises a flag. The list is redrawn at the next
// completion, failure or device error question.
void TMainForm::VorkelFPrtStatusUpdate(TVorkelFPrt&) { statusChanged_ = true; }

// ---- actions -----------------------------------------------------------------

void TMainForm::ConnCloseActionExecute() {
  RunActionTask("ConnCloseAction", std::make_unique<TConnCloseTask>());
}

void TMainForm::ConnAbortRequestActionExecute() {
  if (fiscal::CurrentUiServices().MessageBox(kAbortQuestion, u"",
                                             fiscal::mb::MB_YESNO | fiscal::mb::MB_ICONQUESTION) !=
      fiscal::mb::IDYES)
    return;
  // The queue is dropped before the running command is aborted; the other way round the next task
  // could start as soon as the command ended.
  bgWorker_->CancelAll();
  AbortRequestServing();
}

void TMainForm::ConnCatchOutputActionExecute() {
  // A checkable action has already changed its state when triggered arrives, so isChecked gives
  // the new choice.
  sendConsole_.SetCatch(Action("ConnCatchOutputAction")->isChecked());
}

void TMainForm::ConnCatchInputActionExecute() {
  receiveConsole_.SetCatch(Action("ConnCatchInputAction")->isChecked());
}

// Takes the same path as the window's close button, with the question about running requests and
// the saving of settings.
void TMainForm::ConnQuitActionExecute() { close(); }

void TMainForm::TermClearActionExecute() {
  termInfoList_->clear();
  sendConsole_.Clear();
  receiveConsole_.Clear();
}

void TMainForm::SetActiveConsole(int index) { termPageControl_->setCurrentIndex(index); }

void TMainForm::TermPageControlChange() {
  // In the order of the tab pages built in BuildLayout.
  static constexpr const char* kPages[] = {"TermInfoAction", "TermSendAction", "TermReceiveAction"};
  const int page = termPageControl_->currentIndex();
  if (page >= 0 && page < 3) Action(kPages[page])->setChecked(true);
}

// Commands without a dialog: the task of the same stem.
void TMainForm::InfoFirmwareActionExecute() {
  RunActionTask("InfoFirmwareAction", std::make_unique<TInfoFirmwareTask>());
}
void TMainForm::InfoLastDocActionExecute() {
  RunActionTask("InfoLastDocAction", std::make_unique<TInfoLastDocTask>());
}
void TMainForm::InfoTaxesActionExecute() {
  RunActionTask("InfoTaxesAction", std::make_unique<TInfoTaxesTask>());
}
void TMainForm::InfoEKLZQueryStatusActionExecute() {
  RunActionTask("InfoEKLZQueryStatusAction", std::make_unique<TInfoEKLZQueryStatusTask>());
}
void TMainForm::ProgDateTimeActionExecute() {
  RunActionTask("ProgDateTimeAction", std::make_unique<TProgDateTimeTask>());
}
void TMainForm::OperPrintCopyActionExecute() {
  RunActionTask("OperPrintCopyAction", std::make_unique<TOperPrintCopyTask>());
}
void TMainForm::OperRepeatActionExecute() {
  RunActionTask("OperRepeatAction", std::make_unique<TOperRepeatTask>());
}
void TMainForm::OperReprintDocumentActionExecute() {
  RunActionTask("OperReprintDocumentAction", std::make_unique<TOperReprintDocumentTask>());
}
void TMainForm::OperPrintHeaderActionExecute() {
  RunActionTask("OperPrintHeaderAction", std::make_unique<TOperPrintHeaderTask>());
}
void TMainForm::OperEKLZActivateActionExecute() {
  RunActionTask("OperEKLZActivateAction", std::make_unique<TOperEKLZActivateTask>());
}
void TMainForm::OperEKLZCloseArchiveActionExecute() {
  RunActionTask("OperEKLZCloseArchiveAction", std::make_unique<TOperEKLZCloseArchiveTask>());
}
void TMainForm::OperEKLZActivationRepActionExecute() {
  RunActionTask("OperEKLZActivationRepAction", std::make_unique<TOperEKLZActivationRepTask>());
}
void TMainForm::OperPrintEKLActionExecute() {
  RunActionTask("OperPrintEKLAction", std::make_unique<TOperPrintEKLTask>(0));
}

void TMainForm::InfoResourceActionExecute() {
  // Stays false for generations that are not asked, so their resources are read without printing.
  bool print = false;
  const int gen = CurrentState().Generation;
  if (gen == 1 || gen == 2 || gen == 6) {
    const int answer = fiscal::CurrentUiServices().MessageBox(
        kResourcePrintQuestion, u"", fiscal::mb::MB_YESNOCANCEL | fiscal::mb::MB_ICONQUESTION);
    // Cancel, or a box closed without a choice, queues nothing; No still queues the query, without
    // printing.
    if (answer != fiscal::mb::IDYES && answer != fiscal::mb::IDNO) return;
    print = answer == fiscal::mb::IDYES;
  }
  RunActionTask("InfoResourceAction", std::make_unique<TInfoResourceTask>(print));
}

void TMainForm::HelpContentActionExecute() { ShowHelpContext(0); }
void TMainForm::HelpIndexActionExecute() { ShowHelpContext(0); }

// ---- query-then-edit

void TMainForm::ProgSerialNumberActionExecute() {
  // Below generation 3 nothing is read from the register and the dialog opens with what it already
  // holds. From 3 on, a query fills it first and its completion posts the same edit step.
  if (CurrentState().Generation < 3) {
    PostEdit(&TMainForm::WMEditSerialNumber);
    return;
  }
  RunTask(kSerialNumberQueryCaption,
          std::make_unique<TProgSerialNumberQueryTask>(
              [this](TVorkelTask& sender) { SerialNumberQueried(sender); }));
}

void TMainForm::ProgHeaderActionExecute() {
  // The same split as for the serial number: the edit step directly below generation 3, otherwise
  // after the query.
  if (CurrentState().Generation < 3) {
    PostEdit(&TMainForm::WMEditHeader);
    return;
  }
  RunTask(kHeaderQueryCaption, std::make_unique<TProgHeaderQueryTask>(
                                   [this](TVorkelTask& sender) { HeaderQueried(sender); }));
}

// Document commands: the entry dialog of their document type.
void TMainForm::OperSaleActionExecute() {
  RunDocumentOperation(ActionCaption("OperSaleAction"), 1);
}
void TMainForm::OperSaleRefundActionExecute() {
  RunDocumentOperation(ActionCaption("OperSaleRefundAction"), 2);
}
void TMainForm::OperSaleVoidActionExecute() {
  RunDocumentOperation(ActionCaption("OperSaleVoidAction"), 4);
}
void TMainForm::OperBuyingActionExecute() {
  RunDocumentOperation(ActionCaption("OperBuyingAction"), 7);
}
void TMainForm::OperBuyingRefundActionExecute() {
  RunDocumentOperation(ActionCaption("OperBuyingRefundAction"), 8);
}
void TMainForm::OperBuyingVoidActionExecute() {
  RunDocumentOperation(ActionCaption("OperBuyingVoidAction"), 9);
}
void TMainForm::OperCashInActionExecute() {
  RunDocumentOperation(ActionCaption("OperCashInAction"), 5);
}
void TMainForm::OperCashOutActionExecute() {
  RunDocumentOperation(ActionCaption("OperCashOutAction"), 6);
}

// Commands with a dialog: the dialog with what the window knows, then the
// task with what the dialog handed out. A cancelled dialog queues nothing.
void TMainForm::ConnOpenActionExecute() {
  const TStatusSnapshot& state = CurrentState();
  // The dialog starts from the component's present connection and changes these copies in place,
  // so the component keeps its settings until the task runs.
  int port = state.PortNum;
  int baud = state.BaudRate;
  int intTimeout = state.InternalTimeout;
  int extTimeout = state.ExternalTimeout;
  WideString password;
  if (!dialogs_->ConnOpenForm->Execute(port, baud, intTimeout, extTimeout, password)) return;
  RunActionTask("ConnOpenAction",
                std::make_unique<TConnOpenTask>(port, baud, intTimeout, extTimeout, password));
}

void TMainForm::ConnChangePswdActionExecute() {
  WideString password;
  if (!dialogs_->ConnChangePswdForm->Execute(password)) return;
  RunActionTask("ConnChangePswdAction", std::make_unique<TConnChangePswdTask>(password));
}

// Opening a shift and registering an operator use the same dialog and the same task type. The
// action name only selects the caption.
void TMainForm::OpenDayOrRegister(std::string_view action) {
  const TStatusSnapshot& state = CurrentState();
  int oper = 0;
  WideString name;
  bool fullJournal = false;
  vorkfprt::TVorkProtocol protocol = state.Protocol;
  if (!dialogs_->OperOpenDayForm->Execute(state.Generation, oper, name, fullJournal, protocol))
    return;
  RunActionTask(action, std::make_unique<TOperOpenDayTask>(oper, name, fullJournal, protocol));
}

void TMainForm::OperOpenDayActionExecute() { OpenDayOrRegister("OperOpenDayAction"); }
void TMainForm::OperRegUserActionExecute() { OpenDayOrRegister("OperRegUserAction"); }

void TMainForm::OperXReportActionExecute() {
  std::int32_t flags = 0;
  int kind = 0;
  int number = 0;
  if (!dialogs_->OperXReportForm->Execute(CurrentState().Generation, flags, kind, number)) return;
  std::unique_ptr<TVorkelTask> task;
  // The number is passed on for the department and operator reports; the summary ignores it.
  switch (kind) {
    case kXReportSummary:
      task = std::make_unique<TOperXReportTask>(flags);
      break;
    case kXReportByDepartment:
      task = std::make_unique<TOperXReportByDepTask>(number, flags);
      break;
    case kXReportByOper:
      task = std::make_unique<TOperXReportByOperTask>(number, flags);
      break;
    // A kind that has no task queues nothing.
    default:
      return;
  }
  RunActionTask("OperXReportAction", std::move(task));
}

void TMainForm::OperZReportActionExecute() {
  std::int32_t flags = 0;
  if (!dialogs_->OperZReportForm->Execute(CurrentState().Generation, flags)) return;
  RunActionTask("OperZReportAction", std::make_unique<TOperZReportTask>(flags));
}

void TMainForm::OperFormDocActionExecute() {
  const TStatusSnapshot& state = CurrentState();
  std::unique_ptr<vorkdocs::TVorkDocument> document;
  std::unique_ptr<vorkdocs::TVorkTemplate> layout;
  if (!dialogs_->OperFormDocForm->Execute(state.Generation, state.EcrModel, document, layout))
    return;
  // Both objects change owner here, from the dialog's results to the task.
  RunDocumentTask(ActionCaption("OperFormDocAction"), std::move(document), std::move(layout));
}

void TMainForm::OperFiscalRewriteActionExecute() {
  WideString password, regNumber, taxPayer, newPassword;
  if (!dialogs_->OperFiscRewriteForm->Execute(password, regNumber, taxPayer, newPassword)) return;
  RunActionTask("OperFiscalRewriteAction", std::make_unique<TOperFiscalRewriteTask>(
                                               password, regNumber, taxPayer, newPassword));
}

void TMainForm::OperFReportByNumActionExecute() {
  WideString password;
  bool full = false;
  int first = 0;
  int last = 0;
  if (!dialogs_->OperFiscRepByNumForm->Execute(password, full, first, last)) return;
  RunActionTask("OperFReportByNumAction",
                std::make_unique<TOperFReportByNumTask>(password, full, first, last));
}

void TMainForm::OperFReportByDateActionExecute() {
  WideString password;
  bool full = false;
  fiscal::TDateTime first = 0;
  fiscal::TDateTime last = 0;
  if (!dialogs_->OperFiscRepByDateForm->Execute(password, full, first, last)) return;
  RunActionTask("OperFReportByDateAction",
                std::make_unique<TOperFReportByDateTask>(password, full, first, last));
}

void TMainForm::OperFReportAllActionExecute() {
  WideString password;
  if (!dialogs_->OperFiscRepAllForm->Execute(password)) return;
  RunActionTask("OperFReportAllAction", std::make_unique<TOperFReportAllTask>(password));
}

void TMainForm::OperEKLZDayRepActionExecute() {
  int shift = 0;
  if (!dialogs_->OperEKLZDayRepForm->Execute(shift)) return;
  RunActionTask("OperEKLZDayRepAction", std::make_unique<TOperEKLZDayRepTask>(shift));
}

void TMainForm::OperEKLZRepByNumActionExecute() {
  bool full = false;
  int first = 0;
  int last = 0;
  if (!dialogs_->OperEKLZRepByNumForm->Execute(full, first, last)) return;
  RunActionTask("OperEKLZRepByNumAction",
                std::make_unique<TOperEKLZRepByNumTask>(full, first, last));
}

void TMainForm::OperEKLZRepByDateActionExecute() {
  bool full = false;
  fiscal::TDateTime first = 0;
  fiscal::TDateTime last = 0;
  if (!dialogs_->OperEKLZRepByDateForm->Execute(full, first, last)) return;
  RunActionTask("OperEKLZRepByDateAction",
                std::make_unique<TOperEKLZRepByDateTask>(full, first, last));
}

void TMainForm::OperEKLZDocByNumActionExecute() {
  int number = 0;
  if (!dialogs_->OperEKLZDocByNumForm->Execute(number)) return;
  RunActionTask("OperEKLZDocByNumAction", std::make_unique<TOperEKLZDocByNumTask>(number));
}

void TMainForm::OperEKLZControlByNumActionExecute() {
  int shift = 0;
  if (!dialogs_->OperEKLZControlByNumForm->Execute(shift)) return;
  RunActionTask("OperEKLZControlByNumAction", std::make_unique<TOperEKLZControlByNumTask>(shift));
}

void TMainForm::OperNonFiscalActionExecute() {
  WideString text;
  bool feed = false;
  if (!dialogs_->OperNonFiscalForm->Execute(text, feed)) return;
  RunActionTask("OperNonFiscalAction", std::make_unique<TOperNonFiscalTask>(text, feed));
}

void TMainForm::OperDisplayActionExecute() {
  WideString text;
  if (!dialogs_->OperDisplayForm->Execute(text)) return;
  RunActionTask("OperDisplayAction", std::make_unique<TOperDisplayTask>(text));
}

void TMainForm::OperExtDeviceActionExecute() {
  int channel = 0;
  int onTime = 0;
  int offTime = 0;
  int count = 0;
  if (!dialogs_->OperExtDeviceForm->Execute(channel, onTime, offTime, count)) return;
  RunActionTask("OperExtDeviceAction",
                std::make_unique<TOperExtDeviceTask>(channel, onTime, offTime, count));
}

void TMainForm::ProgPasswordActionExecute() {
  WideString password;
  // With separate operator passwords the task also needs the operator's number and name, so
  // another dialog is used. Both branches run under the same caption.
  if (CurrentState().MultiPassword) {
    int oper = 0;
    WideString name;
    if (!dialogs_->ProgOperPasswordForm->Execute(oper, name, password)) return;
    RunActionTask("ProgPasswordAction",
                  std::make_unique<TProgOperPasswordTask>(oper, name, password));
    return;
  }
  if (!dialogs_->ProgPasswordForm->Execute(password)) return;
  RunActionTask("ProgPasswordAction", std::make_unique<TProgPasswordTask>(password));
}

void TMainForm::ProgEcrBaudActionExecute() {
  const TStatusSnapshot& state = CurrentState();
  int baud = state.BaudRate;
  // The first argument depends on the generation here (3, 7 and 9 give true), while the display's
  // baud command below passes true regardless.
  if (!dialogs_->ProgBaudRateForm->Execute(IsGeneration379(state.Generation), baud)) return;
  RunActionTask("ProgEcrBaudAction", std::make_unique<TProgEcrBaudTask>(baud));
}

void TMainForm::ProgDisplayBaudActionExecute() {
  int baud = CurrentState().BaudRate;
  if (!dialogs_->ProgBaudRateForm->Execute(true, baud)) return;
  RunActionTask("ProgDisplayBaudAction", std::make_unique<TProgDisplayBaudTask>(baud));
}

void TMainForm::ProgTaxActionExecute() {
  int index = 0;
  WideString name;
  int rate = 0;
  if (!dialogs_->ProgTaxForm->Execute(index, name, rate)) return;
  RunActionTask("ProgTaxAction", std::make_unique<TProgTaxTask>(index, name, rate));
}

void TMainForm::ProgDepartNameActionExecute() {
  int number = 0;
  WideString name;
  if (!dialogs_->ProgDepartNameForm->Execute(number, name)) return;
  RunActionTask("ProgDepartNameAction", std::make_unique<TProgDepartNameTask>(number, name));
}

void TMainForm::ProgTitleActionExecute() {
  int number = 0;
  WideString text;
  if (!dialogs_->ProgTitleForm->Execute(number, text)) return;
  RunActionTask("ProgTitleAction", std::make_unique<TProgTitleTask>(number, text));
}

void TMainForm::ProgGrHeaderActionExecute() {
  const TStatusSnapshot& state = CurrentState();
  // The dialog fills the task; cancelled, the task goes with this scope.
  auto task = std::make_unique<TProgGrHeaderTask>();
  // Needs this model and a sub-version above 1023: 1024 qualifies, 1023 does not.
  const bool printAndStore = state.EcrModel == vorkfprt::memTaFMD && state.EcrSubVersion > 1023;
  if (!dialogs_->ProgGrHeaderForm->Execute(*task, printAndStore)) return;
  RunActionTask("ProgGrHeaderAction", std::move(task));
}

void TMainForm::InfoParametersActionExecute() {
  RunActionTask("InfoParametersAction", std::make_unique<TInfoParametersTask>());
}

void TMainForm::InfoCounterActionExecute() {
  int counter = 0;
  WideString countLabel, sumLabel;
  if (!dialogs_->InfoCounterForm->Execute(CurrentState().Generation, counter, countLabel, sumLabel))
    return;
  // The task takes the sum label before the count label, the reverse of the dialog's order. Both
  // are strings, so a mix-up would compile and show the values under the wrong names.
  RunActionTask("InfoCounterAction",
                std::make_unique<TInfoCounterTask>(counter, sumLabel, countLabel));
}

void TMainForm::InfoDepartNameActionExecute() {
  int number = 0;
  if (!dialogs_->InfoDepartNameForm->Execute(number)) return;
  RunActionTask("InfoDepartNameAction", std::make_unique<TInfoDepartNameTask>(number));
}

void TMainForm::InfoOperNameActionExecute() {
  int number = 0;
  if (!dialogs_->InfoOperNameForm->Execute(number)) return;
  RunActionTask("InfoOperNameAction", std::make_unique<TInfoOperNameTask>(number));
}

void TMainForm::InfoTitleActionExecute() {
  int number = 0;
  if (!dialogs_->InfoTitleForm->Execute(number)) return;
  RunActionTask("InfoTitleAction", std::make_unique<TInfoTitleTask>(number));
}

void TMainForm::HelpAboutActionExecute() { dialogs_->AboutForm->Execute(); }

// ---- documents

void TMainForm::RunDocumentOperation(const WideString& caption, int docType) {
  const TStatusSnapshot& state = CurrentState();
  std::unique_ptr<vorkdocs::TVorkDocument> document;
  std::unique_ptr<vorkdocs::TVorkTemplate> layout;
  if (docType == 5 || docType == 6) {
    if (!dialogs_->OperCashForm->Execute(state.Generation, docType, document, layout)) return;
  } else {
    // The lowest department number the dialog accepts: 1 when EKLZ is supported or for this one
    // model, otherwise 0.
    const int minDepartment = state.EKLZSupported || state.EcrModel == vorkfprt::memTgFKZ ? 1 : 0;
    if (!dialogs_->OperReceiptForm->Execute(state.Generation, state.EcrModel, minDepartment,
                                            docType, document, layout)) {
      return;
    }
  }
  RunDocumentTask(caption, std::move(document), std::move(layout));
}

void TMainForm::RunDocumentTask(const WideString& caption,
                                std::unique_ptr<vorkdocs::TVorkDocument> document,
                                std::unique_ptr<vorkdocs::TVorkTemplate> layout) {
  // Should the task not come about, both go with their owners here.
  RunTask(caption, std::make_unique<TOperDocumentTask>(std::move(document), std::move(layout)));
}

// ---- query-then-edit

void TMainForm::ProgParametersActionExecute() {
  const TStatusSnapshot& state = CurrentState();
  const int gen = state.Generation;
  // Generations 3 and 7 upwards are queried first. The others, such as 6, go straight to the edit
  // step with the present snapshot.
  if (gen == 3 || gen > 6) {
    RunTask(kParametersQueryCaption,
            std::make_unique<TProgParametersQueryTask>(
                [this](TVorkelTask& sender) { ParametersQueried(sender); }));
    return;
  }
  // The state and the protocol have to be in place before the edit step is posted, since
  // WMEditParameters builds its offer from them.
  dialogs_->ParametersState = ParametersStateOf(state);
  SetParametersProtocol(*dialogs_->ProgParametersForm, state.Protocol);
  PostEdit(&TMainForm::WMEditParameters);
}

// Called from the query's OnComplete while the worker waits. It stores the number in the dialog
// and leaves the dialog itself to the posted step. The cast holds because only the serial number
// query is given this callback.
void TMainForm::SerialNumberQueried(TVorkelTask& sender) {
  dialogs_->ProgSerialNumberForm->SetSerialNumber(
      static_cast<TProgSerialNumberQueryTask&>(sender).SerialNumber());
  PostEdit(&TMainForm::WMEditSerialNumber);
}

void TMainForm::HeaderQueried(TVorkelTask& sender) {
  // The lines are put into the dialog now, while the query task still exists; the edit step runs
  // later and has no task to ask.
  dialogs_->ProgHeaderForm->SetHeaderLines(static_cast<TProgHeaderQueryTask&>(sender).Lines());
  PostEdit(&TMainForm::WMEditHeader);
}

void TMainForm::ParametersQueried(TVorkelTask& sender) {
  // The worker waits for this call: the component can be read.
  dialogs_->ParametersState = ParametersStateOf(TakeStatusSnapshot(vorkelFPrt_->Proxy()));
  // The namespace is spelled out because the member function of the same name hides the free one.
  kalvimo::ParametersQueried(*dialogs_->ProgParametersForm,
                             static_cast<TProgParametersQueryTask&>(sender),
                             dialogs_->ParametersState);
  PostEdit(&TMainForm::WMEditParameters);
}

// The dialog shows what SerialNumberQueried put into it, or its earlier contents when no query was
// made.
void TMainForm::WMEditSerialNumber() {
  WideString number;
  if (!dialogs_->ProgSerialNumberForm->Execute(number)) return;
  RunActionTask("ProgSerialNumberAction", std::make_unique<TProgSerialNumberTask>(number));
}

void TMainForm::WMEditHeader() {
  std::array<WideString, 4> l;
  if (!dialogs_->ProgHeaderForm->Execute(l[0], l[1], l[2], l[3])) return;
  RunActionTask("ProgHeaderAction", std::make_unique<TProgHeaderTask>(l[0], l[1], l[2], l[3]));
}

void TMainForm::WMEditParameters() {
  TProgParametersForm& form = *dialogs_->ProgParametersForm;
  // Offered again on each run, because the dialog is reused and may still reflect an earlier
  // state.
  OfferParameters(form, dialogs_->ParametersState);
  if (!form.Execute()) return;
  RunActionTask("ProgParametersAction", BuildParametersTask(form));
}

// ---- closing -------------------------------------------------------------------

void TMainForm::AbortRequestServing() {
  fiscal::TPOSBgDispatcher& dispatcher = bgWorker_->SyncDispatcher();
  // Tells a retry question that is open now that its answer no longer counts.
  if (dispatcher.InCall()) abortedInCall_ = true;
  if (!JoinAbort()) return;  // one is under way already
  // Cleared before the thread starts. Clearing it later could wipe out the signal of an abort that
  // finished quickly.
  abortDone_ = false;
  abortHelper_ = std::thread([this, &dispatcher] {
    try {
      vorkelFPrt_->AbortRequest();
    } catch (...) {
      // An abort that fails has nothing left to end.
    }
    // The flag is set before the wake-up, so a waiting ServeUntil finds it true when it checks
    // again. It is set after a failed abort as well, or the wait would not end.
    abortDone_ = true;
    dispatcher.Wake();
  });
  // Waits for the helper while serving the worker. Inside a worker call it returns at once and
  // leaves the helper to be joined by a later abort or by StopWorker.
  JoinAbort();
}

// Returns true when no helper is left, and false when one is still busy and cannot be waited for
// here.
bool TMainForm::JoinAbort() {
  if (!abortHelper_.joinable()) return true;
  fiscal::TPOSBgDispatcher& dispatcher = bgWorker_->SyncDispatcher();
  // Inside a call of the worker the command cannot end before the call
  // returns: the abort ends it then.
  if (!abortDone_ && dispatcher.InCall()) return false;
  // The hour is not a time-out for the abort: when it passes, the loop waits again until the flag
  // is set.
  while (!dispatcher.ServeUntil([this] { return abortDone_.load(); }, std::chrono::hours(1))) {
  }
  // The flag is already set, so the helper has just its wake-up left. It must be joined before the
  // dispatcher it uses goes away.
  abortHelper_.join();
  return true;
}

void TMainForm::StopWorker() {
  // Reached when the worker was stopped before, as in the destructor after a close, so stopping
  // twice does no harm.
  if (!bgWorker_ || !bgWorker_->Active()) {
    JoinAbort();
    return;
  }
  // Set first, so that the worker calls served from here on leave the consoles alone, refuse new
  // tasks and answer a device error with no retry.
  closing_ = true;
  bgWorker_->CancelAll();
  AbortRequestServing();
  // Stopping has to serve the worker's calls, because a command blocked in one of them would keep
  // its thread from ending.
  bgWorker_->SetActive(false);  // serves the worker's calls while it waits
  // Collects a helper that the abort above had to leave running because a worker call was in
  // progress.
  JoinAbort();
}

// Asks only when requests are queued or running. After a Yes it aborts the running command at
// once; the queue is cancelled later, in StopWorker.
bool TMainForm::FormCloseQuery() {
  if (bgWorker_->Count() == 0) return true;
  if (fiscal::CurrentUiServices().MessageBox(kCloseQuestion, u"",
                                             fiscal::mb::MB_YESNO | fiscal::mb::MB_ICONQUESTION) !=
      fiscal::mb::IDYES)
    return false;
  AbortRequestServing();
  return true;
}

void TMainForm::FormClose() {
  // The worker must have ended before CurrentSettings reads the component below.
  StopWorker();
  // A second close finds the settings already written and does not write them again.
  if (closed_) return;
  closed_ = true;
  const std::string path =
      options_.SettingsPath.empty() ? KalvimoSettingsPath() : options_.SettingsPath;
  // A failed save is reported on stderr and does not keep the window open.
  if (const auto error = SaveKalvimoSettings(path, CurrentSettings()))
    std::fprintf(stderr, "kalvimo: the settings were not saved: %s\n", error->c_str());
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open, with its worker and queue untouched.
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

}  // namespace kalvimo
