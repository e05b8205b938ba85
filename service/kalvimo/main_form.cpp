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
#include "service/kalvimo/dialogs/kalvimo_dialog.h"
#include "service/kalvimo/kalvimo_task_handlers.h"
#include "service/kalvimo/main_form_actions.h"
#include "service/kalvimo/vorkel_task.h"
#include "service/kalvimo/vorkel_tasks.h"

namespace kalvimo {

namespace {

using fiscal::ToQString;
using vorkfprt::TVorkelFPrt;

constexpr int kStatusPanelWidth = 161;
constexpr int kClientWidth = 688;
constexpr int kClientHeight = 434;
constexpr std::array<int, 5> kStatusPanelWidths = {100, 50, 75, 75, 50};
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
constexpr char16_t kSerialNumberQueryCaption[] = u"Чтение серийного номера...";
constexpr char16_t kHeaderQueryCaption[] = u"Чтение строк заголовка...";
constexpr char16_t kParametersQueryCaption[] = u"Чтение параметров ККМ...";
// clang-format on

QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QPlainTextEdit* NewByteMemo() {
  auto* memo = new QPlainTextEdit;
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setUndoRedoEnabled(false);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(16);
  memo->setFont(font);
  return memo;
}

QListWidget* NewList(const char* name, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setUniformItemSizes(true);
  return list;
}

WideString TaskCaption(const WideString& caption) {
  WideString text = caption;
  if (const auto amp = text.find(u'&'); amp != WideString::npos) text.erase(amp, 1);
  if (!text.ends_with(u"...")) text += u"...";
  return text;
}

}  // namespace

// ---- images --------------------------------------------------------------

TImageList::TImageList(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("ImageList"));
  QStyle* style = QApplication::style();
  const QStyle::StandardPixmap pixmaps[] = {
      QStyle::SP_MessageBoxInformation, QStyle::SP_DialogApplyButton, QStyle::SP_MessageBoxCritical,
      QStyle::SP_MessageBoxWarning};
  for (std::size_t i = 0; i < icons_.size(); ++i)
    icons_[i] = QIcon(style->standardIcon(pixmaps[i]).pixmap(16, 16));
}

QIcon TImageList::Icon(int index) const {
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
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(Q(kApplicationTitle));
  imageList_ = new TImageList(this);
  BuildLayout();
  BuildMenus();

  // The worker's calls are served from the event loop.
  fiscal::TPOSBgDispatcher& dispatcher = bgWorker_->SyncDispatcher();
  dispatcher.SetOnPending([this, &dispatcher] {
    QMetaObject::invokeMethod(
        this, [&dispatcher] { dispatcher.Serve(); }, Qt::QueuedConnection);
  });
  handlers_ = std::make_unique<TKalvimoTaskHandlers>(*this, *bgWorker_, vorkelFPrt_->Proxy());
  bgWorker_->SetOnTaskStartSync([this](fiscal::TPOSBgWorker*, std::int32_t, std::int32_t,
                                       fiscal::TPOSBgTask* task, bool& cancel) {
    if (closing_)
      cancel = true;
    else
      handlers_->TaskStart(task);
  });
  bgWorker_->SetOnTaskCompleteSync(
      [this](fiscal::TPOSBgWorker*, std::int32_t, std::int32_t, fiscal::TPOSBgTask* task) {
        if (!closing_) handlers_->TaskComplete(task);
      });
  bgWorker_->SetOnTaskErrorSync([this](fiscal::TPOSBgWorker*, std::int32_t, std::int32_t,
                                       fiscal::TPOSBgTask* task, const std::exception& e, bool&) {
    if (!closing_) handlers_->TaskError(task, e);
  });

  vorkfprt::TVorkelFPrtCtrl& c = *vorkelFPrt_;
  c.OnDataSend = [this](TVorkelFPrt& s, const void* d, int n) { VorkelFPrtDataSend(s, d, n); };
  c.OnDataReceive = [this](TVorkelFPrt& s, const void* d, int n) {
    VorkelFPrtDataReceive(s, d, n);
  };
  c.OnPrinterError = [this](TVorkelFPrt& s) { VorkelFPrtDeviceError(s); };
  c.OnDisplayError = [this](TVorkelFPrt& s) { VorkelFPrtDeviceError(s); };
  c.OnStatusUpdate = [this](TVorkelFPrt& s) { VorkelFPrtStatusUpdate(s); };
  c.SetCancelException(false);

  FormCreate();
  bgWorker_->SetActive(true);
}

TMainForm::~TMainForm() {
  // Nothing of the window may go while the worker can still call it.
  StopWorker();
}

void TMainForm::BuildLayout() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("ClientArea"));
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);

  statusSplitter_ = new QSplitter(Qt::Horizontal, central);
  statusSplitter_->setObjectName(QStringLiteral("StatusSplitter"));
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
  statusSplitter_->setStretchFactor(1, 1);
  SetStatusWidth(kStatusPanelWidth);
  connect(termPageControl_, &QTabWidget::currentChanged, this, [this] { TermPageControlChange(); });
  setCentralWidget(central);

  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  bar->setSizeGripEnabled(true);
  for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
    auto* label = new QLabel(bar);
    label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    label->setMinimumWidth(kStatusPanelWidths[i]);
    bar->addWidget(label, i + 1 == statusPanels_.size() ? 1 : 0);
    statusPanels_[i] = label;
  }
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  for (const TMenuDef& def : MainMenus()) {
    QMenu* menu = nullptr;
    if (def.Name != nullptr) {
      menu = bar->addMenu(Q(def.Caption));
      menu->setObjectName(QString::fromLatin1(def.Name));
    }
    QMenu* target = menu;
    for (const TMenuRow& row : def.Rows) {
      switch (row.Kind) {
        case TMenuRowKind::Separator:
          target->addSeparator();
          break;
        case TMenuRowKind::Submenu:
          target = menu->addMenu(Q(row.Caption));
          target->setObjectName(QString::fromLatin1(row.Name));
          break;
        case TMenuRowKind::SubmenuEnd:
          target = menu;
          break;
        case TMenuRowKind::Action: {
          auto* action = new QAction(Q(row.Caption), this);
          action->setObjectName(QString::fromLatin1(row.Name));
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
  termActions_->setExclusive(true);
  for (const char* name : {"TermInfoAction", "TermSendAction", "TermReceiveAction"}) {
    Action(name)->setCheckable(true);
    termActions_->addAction(Action(name));
  }
  Action("TermInfoAction")->setChecked(true);
  ConnectHandlers();
}

void TMainForm::ConnectHandlers() {
  using Handler = void (TMainForm::*)();
  struct Row {
    const char* Name;
    Handler Execute;
  };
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
    connect(action, &QAction::triggered, this,
            [this, execute] { Guarded([this, execute] { (this->*execute)(); }); });
  }
}

void TMainForm::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    fiscal::CurrentUiServices().MessageBox(ExceptionMessage(e), u"",
                                           fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
  }
}

WideString TMainForm::ActionCaption(std::string_view action) const {
  return fiscal::FromQString(Action(action)->text());
}

void TMainForm::RunActionTask(std::string_view action, std::unique_ptr<TVorkelTask> task) {
  RunTask(ActionCaption(action), std::move(task));
}

void TMainForm::PostEdit(void (TMainForm::*edit)()) {
  ++editsPending_;
  QMetaObject::invokeMethod(
      this,
      [this, edit] {
        --editsPending_;
        if (!closing_) Guarded([this, edit] { (this->*edit)(); });
      },
      Qt::QueuedConnection);
}

QAction* TMainForm::Action(std::string_view name) const {
  return findChild<QAction*>(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                             Qt::FindDirectChildrenOnly);
}

QString TMainForm::StatusPanelText(int panel) const {
  if (panel < 0 || panel >= static_cast<int>(statusPanels_.size())) return {};
  return statusPanels_[static_cast<std::size_t>(panel)]->text();
}

void TMainForm::FormCreate() {
  sendConsole_.SetCatch(Action("ConnCatchOutputAction")->isChecked());
  receiveConsole_.SetCatch(Action("ConnCatchInputAction")->isChecked());
  UpdateStatusList();
  UpdateRequestCount(0);
  // The design size of the client area, at the top left corner of the screen.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().topLeft());
  else
    move(0, 0);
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
  const TKalvimoSettings s =
      LoadKalvimoSettings(path, CurrentSettings(), termPageControl_->count());
  SetWindowPlacement(s.Placement);
  SetActiveConsole(s.ActiveConsole);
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

int TMainForm::StatusWidth() const {
  // Until the window is first shown the splitter has not laid out its panes.
  return shown_ ? statusSplitter_->sizes().value(0, statusWidth_) : statusWidth_;
}

void TMainForm::SetStatusWidth(int width) {
  statusWidth_ = std::max(width, 0);
  const int total = std::max(statusSplitter_->width(), kClientWidth);
  statusSplitter_->setSizes({statusWidth_, std::max(total - statusWidth_, 0)});
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  SetStatusWidth(statusWidth_);
}

TWindowPlacement TMainForm::WindowPlacement() const {
  TWindowPlacement p = placement_;
  p.ShowCmd = isMaximized() ? kShowMaximized : isMinimized() ? kShowMinimized : kShowNormal;
  QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
  if (!normal.isValid()) normal = geometry();
  p.NormalPosLeft = normal.left();
  p.NormalPosTop = normal.top();
  p.NormalPosRight = normal.left() + normal.width();
  p.NormalPosBottom = normal.top() + normal.height();
  return p;
}

void TMainForm::SetWindowPlacement(const TWindowPlacement& p) {
  placement_ = p;
  const int width = p.NormalPosRight - p.NormalPosLeft;
  const int height = p.NormalPosBottom - p.NormalPosTop;
  if (width > 0 && height > 0) setGeometry(p.NormalPosLeft, p.NormalPosTop, width, height);
}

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
  if (bgWorker_->Count() == 0) {
    sendConsole_.Clear();
    receiveConsole_.Clear();
  }
  bgWorker_->AddTask(task.get(), 0, 0);
  task.release();  // the worker's now
  UpdateRequestCount(bgWorker_->Count());
}

void TMainForm::AddInfoLine(const WideString& text, int icon) {
  auto* item = new QListWidgetItem(imageList_->Icon(icon), ToQString(text));
  termInfoList_->addItem(item);
  termInfoList_->setCurrentItem(item);
  termInfoList_->scrollToItem(item);
}

void TMainForm::AddStatusLine(const WideString& text, int icon) {
  statusList_->addItem(new QListWidgetItem(imageList_->Icon(icon), ToQString(text)));
}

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
  sendConsole_.Flush();
  receiveConsole_.Flush();
  for (QPlainTextEdit* memo : {termSend_, termReceive_})
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

bool TMainForm::TakeStatusChanged() { return statusChanged_.exchange(false); }

void TMainForm::UpdateStatusList() {
  const TStatusSnapshot state = TakeStatusSnapshot(vorkelFPrt_->Proxy());
  const TStatusView view = BuildStatusView(state);
  statusList_->clear();
  for (const TStatusLine& line : view.Lines) AddStatusLine(line.Text, line.Icon);
  for (std::size_t i = 0; i < view.Panels.size(); ++i)
    statusPanels_[i + 1]->setText(ToQString(view.Panels[i]));
  if (statusList_->count() > 0) statusList_->setCurrentRow(0);
  UpdateActionStates(state);
}

void TMainForm::UpdateActionStates(const TStatusSnapshot& s) {
  state_ = s;
  const TActionStates states = ComputeActionStates(s);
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
  Action("ConnAbortRequestAction")->setEnabled(n > 0);
  statusPanels_[0]->setText(Q(kRequestCountFormat).arg(n));
}

void TMainForm::WMDataSent(std::span<const std::uint8_t> bytes, TMaskedRange masked) {
  if (!closing_) sendConsole_.Dump(bytes, masked);
}

void TMainForm::WMDataReceived(std::span<const std::uint8_t> bytes, TMaskedRange masked) {
  if (!closing_) receiveConsole_.Dump(bytes, masked);
}

int TMainForm::WMDeviceError() {
  if (closing_) return 0;
  if (TakeStatusChanged()) UpdateStatusList();
  const bool display = vorkelFPrt_->Proxy().ConnState() == vorkfprt::mcsDisplayError;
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
  return bgWorker_->SyncDispatcher().Send(call);
}

void TMainForm::PauseAfterData() const {
  if (options_.DataPause.count() > 0) std::this_thread::sleep_for(options_.DataPause);
}

void TMainForm::VorkelFPrtDataSend(TVorkelFPrt& sender, const void* chunk, int size) {
  const auto secret = sender.DataSendSecret();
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
  if (static_cast<std::uint32_t>(sender.DevStatusMask()) & kExStatusBit) {
    try {
      sender.QueryDevExStatus();
    } catch (const vorkfprt::EVorkError&) {
      // The question is asked all the same.
    }
  }
  const std::intptr_t answer = SendToMainThread([this] { return std::intptr_t{WMDeviceError()}; });
  sender.SetRetryOperation(answer != 0);
}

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
  bgWorker_->CancelAll();
  AbortRequestServing();
}

void TMainForm::ConnCatchOutputActionExecute() {
  sendConsole_.SetCatch(Action("ConnCatchOutputAction")->isChecked());
}

void TMainForm::ConnCatchInputActionExecute() {
  receiveConsole_.SetCatch(Action("ConnCatchInputAction")->isChecked());
}

void TMainForm::ConnQuitActionExecute() { close(); }

void TMainForm::TermClearActionExecute() {
  termInfoList_->clear();
  sendConsole_.Clear();
  receiveConsole_.Clear();
}

void TMainForm::SetActiveConsole(int index) { termPageControl_->setCurrentIndex(index); }

void TMainForm::TermPageControlChange() {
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
  bool print = false;
  const int gen = state_.Generation;
  if (gen == 1 || gen == 2 || gen == 6) {
    const int answer = fiscal::CurrentUiServices().MessageBox(
        kResourcePrintQuestion, u"", fiscal::mb::MB_YESNOCANCEL | fiscal::mb::MB_ICONQUESTION);
    if (answer != fiscal::mb::IDYES && answer != fiscal::mb::IDNO) return;
    print = answer == fiscal::mb::IDYES;
  }
  RunActionTask("InfoResourceAction", std::make_unique<TInfoResourceTask>(print));
}

void TMainForm::HelpContentActionExecute() { ShowHelpContext(0); }
void TMainForm::HelpIndexActionExecute() { ShowHelpContext(0); }

// ---- query-then-edit

void TMainForm::ProgSerialNumberActionExecute() {
  if (state_.Generation < 3) {
    PostEdit(&TMainForm::WMEditSerialNumber);
    return;
  }
  RunTask(kSerialNumberQueryCaption,
          std::make_unique<TProgSerialNumberQueryTask>(
              [this](TVorkelTask& sender) { SerialNumberQueried(sender); }));
}

void TMainForm::ProgHeaderActionExecute() {
  if (state_.Generation < 3) {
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

// STUBS until the dialogs land.
void TMainForm::ConnOpenActionExecute() {}
void TMainForm::ConnChangePswdActionExecute() {}
void TMainForm::OperOpenDayActionExecute() {}
void TMainForm::OperRegUserActionExecute() {}
void TMainForm::OperXReportActionExecute() {}
void TMainForm::OperZReportActionExecute() {}
void TMainForm::OperFormDocActionExecute() {}
void TMainForm::OperFiscalRewriteActionExecute() {}
void TMainForm::OperFReportByNumActionExecute() {}
void TMainForm::OperFReportByDateActionExecute() {}
void TMainForm::OperFReportAllActionExecute() {}
void TMainForm::OperEKLZDayRepActionExecute() {}
void TMainForm::OperEKLZRepByNumActionExecute() {}
void TMainForm::OperEKLZRepByDateActionExecute() {}
void TMainForm::OperEKLZDocByNumActionExecute() {}
void TMainForm::OperEKLZControlByNumActionExecute() {}
void TMainForm::OperNonFiscalActionExecute() {}
void TMainForm::OperDisplayActionExecute() {}
void TMainForm::OperExtDeviceActionExecute() {}
void TMainForm::ProgPasswordActionExecute() {}
void TMainForm::ProgEcrBaudActionExecute() {}
void TMainForm::ProgDisplayBaudActionExecute() {}
void TMainForm::ProgParametersActionExecute() {}
void TMainForm::ProgTaxActionExecute() {}
void TMainForm::ProgDepartNameActionExecute() {}
void TMainForm::ProgGrHeaderActionExecute() {}
void TMainForm::ProgTitleActionExecute() {}
void TMainForm::InfoParametersActionExecute() {}
void TMainForm::InfoCounterActionExecute() {}
void TMainForm::InfoDepartNameActionExecute() {}
void TMainForm::InfoOperNameActionExecute() {}
void TMainForm::InfoTitleActionExecute() {}
void TMainForm::HelpAboutActionExecute() {}
void TMainForm::RunDocumentOperation(const WideString&, int) {}
void TMainForm::RunDocumentTask(const WideString&, std::unique_ptr<vorkdocs::TVorkDocument>,
                                std::unique_ptr<vorkdocs::TVorkTemplate>) {}
void TMainForm::SerialNumberQueried(TVorkelTask&) { PostEdit(&TMainForm::WMEditSerialNumber); }
void TMainForm::HeaderQueried(TVorkelTask&) { PostEdit(&TMainForm::WMEditHeader); }
void TMainForm::ParametersQueried(TVorkelTask&) { PostEdit(&TMainForm::WMEditParameters); }
void TMainForm::WMEditSerialNumber() {}
void TMainForm::WMEditHeader() {}
void TMainForm::WMEditParameters() {}

struct TMainFormDialogs {};
std::vector<QDialog*> TMainForm::Dialogs() const { return {}; }

// ---- closing -------------------------------------------------------------------

void TMainForm::AbortRequestServing() {
  fiscal::TPOSBgDispatcher& dispatcher = bgWorker_->SyncDispatcher();
  if (dispatcher.InCall()) abortedInCall_ = true;
  if (!JoinAbort()) return;  // one is under way already
  abortDone_ = false;
  abortHelper_ = std::thread([this, &dispatcher] {
    try {
      vorkelFPrt_->AbortRequest();
    } catch (...) {
      // An abort that fails has nothing left to end.
    }
    abortDone_ = true;
    dispatcher.Wake();
  });
  JoinAbort();
}

bool TMainForm::JoinAbort() {
  if (!abortHelper_.joinable()) return true;
  fiscal::TPOSBgDispatcher& dispatcher = bgWorker_->SyncDispatcher();
  // Inside a call of the worker the command cannot end before the call
  // returns: the abort ends it then.
  if (!abortDone_ && dispatcher.InCall()) return false;
  while (!dispatcher.ServeUntil([this] { return abortDone_.load(); }, std::chrono::hours(1))) {
  }
  abortHelper_.join();
  return true;
}

void TMainForm::StopWorker() {
  if (!bgWorker_ || !bgWorker_->Active()) {
    JoinAbort();
    return;
  }
  closing_ = true;
  bgWorker_->CancelAll();
  AbortRequestServing();
  bgWorker_->SetActive(false);  // serves the worker's calls while it waits
  JoinAbort();
}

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
  StopWorker();
  if (closed_) return;
  closed_ = true;
  const std::string path =
      options_.SettingsPath.empty() ? KalvimoSettingsPath() : options_.SettingsPath;
  if (const auto error = SaveKalvimoSettings(path, CurrentSettings()))
    std::fprintf(stderr, "kalvimo: the settings were not saved: %s\n", error->c_str());
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

}  // namespace kalvimo
