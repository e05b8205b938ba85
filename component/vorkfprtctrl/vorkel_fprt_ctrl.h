#pragma once
// TVorkelFPrtCtrl: the register as a visual control. It shows a picture of
// the connected model and a light for the connection state, and offers the
// whole command interface of TVorkelFPrt by forwarding to its embedded
// TVorkelFPrtProxy, which passes every component event to the control first.
//
// Commands may run on another thread than the control's (through Proxy or
// the control's forwarders). The widget never reads the proxy while painting:
// after Open, Close and every connection state change the proxy hands the
// widget's thread a snapshot of what it shows, in one queued call; on the
// widget's own thread the snapshot is taken over at once.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/sysutils/exceptions.h"
#include "platform/vcl/component.h"

class QPainter;

namespace vorkfprt {

class TVorkelFPrtCtrl;

// The component inside the control: every event goes to the control's
// dispatcher first, then to the component's own.
class TVorkelFPrtProxy : public TVorkelFPrt {
 public:
  explicit TVorkelFPrtProxy(TVorkelFPrtCtrl& control);

  void Open() override;
  void Close(bool force = false) override;

 protected:
  void DoDataSend(const void* data, int size) override;
  void DoDataReceive(const void* data, int size) override;
  void DoNoResponse() override;
  void DoPrinterError() override;
  void DoDisplayError() override;
  void DoStatusUpdate() override;
  void DoConnStateUpdate() override;

 private:
  void HandOver();
  TVorkelFPrtCtrl& control_;
};

// What the control shows, as the widget's thread last received it.
struct TVorkCtrlSnapshot {
  bool Active = false;
  TVorkEcrModel EcrModel = memUnknown;
  int EcrVersion = 0;
  TVorkConnState ConnState = mcsNone;
};

// The control's pictures, in the order of their names.
enum class TVorkPicture : std::uint8_t { None, Unknown, TaF, TaF03, TbF, TdK, TeK, Tg };
inline constexpr int kVorkPictureCount = 8;
// "VORK_NONE", "VORK_UNKNOWN", ...
const char* VorkPictureName(TVorkPicture picture) noexcept;
// The picture shown for a connection (not active: None) to this model.
TVorkPicture VorkPictureFor(bool active, TVorkEcrModel model, int ecrVersion) noexcept;
// Where a picture goes in the client area: centred, scaled down keeping its
// proportions when it does not fit.
QRect VorkPictureRect(QSize picture, QSize client) noexcept;
// The square of the connection light (its size 0 when the control is too small).
QRect VorkLightRect(QSize client, int borderSize) noexcept;
// The fill of the light for a state.
QColor VorkLightColor(TVorkConnState state) noexcept;

// A picture that cannot be found or decoded.
class EVorkPictureError : public fiscal::Exception {
 public:
  using fiscal::Exception::Exception;
};
// Decodes JPEG data (libjpeg); EVorkPictureError when they are not a picture.
QImage DecodeVorkJpeg(std::span<const std::uint8_t> data);
// The built-in picture of this name, decoded.
QImage LoadVorkPicture(std::string_view name);

// Forwarders: an operation or property of the control with the same name,
// arguments and result as the proxy's, that calls the proxy's.
//
// The component's commands.
// clang-format off
#define VORK_CTRL_COMMANDS(X)                                                                    \
  X(CheckEcrStatus) X(CheckDevStatus) X(QueryDevExStatus) X(QueryFirmwareInfo)                   \
  X(QueryPrinterTimeout) X(QueryDisplayTimeout) X(QueryPrinterContrast) X(QueryLeading)          \
  X(QueryOperNumber) X(QueryHeaderAlignment) X(QueryAutocut) X(QueryEconomicMode)                \
  X(QueryPaperJournal) X(QueryFullJournal) X(QueryOperName) X(QueryParameterBool)                \
  X(QueryParameterInt) X(SetPrinterTimeout) X(SetDisplayTimeout) X(SetPrinterContrast)           \
  X(SetLeading) X(SetCutterDisabled) X(SetNarrowPaper) X(SetHeaderAlignment) X(SetAutocut)       \
  X(SetEconomicMode) X(SetPaperJournal) X(SetFullJournal) X(SetParameterBool)                    \
  X(SetParameterInt) X(SetProtocol) X(SetParameters)                                             \
  X(QueryLastDocInfo) X(SynchronizeEcrDateTime) X(QueryEcrDateTime) X(FiscalRewrite) X(SetTax)   \
  X(QueryTax) X(QueryCounter) X(QueryResourceInfo) X(QuerySerialNumber) X(QueryTaxPayerNumber)   \
  X(QueryRegNumber) X(QueryHeaderLine) X(QueryDepartName) X(QueryTitle) X(SetSerialNumber)       \
  X(SetHeader) X(SetDepartName) X(SetTitle) X(SetOperPassword)                                   \
  X(EnableGraphicHeader) X(DisableGraphicHeader) X(WriteGraphic) X(PrintGraphic)                 \
  X(QueryEKLState) X(EKLZQueryStatus) X(EKLZActivate) X(EKLZActivationReport) X(EKLZDayReport)   \
  X(EKLZReportByNum) X(EKLZReportByDate) X(EKLZDocByNum) X(EKLZControlByNum) X(EKLZCloseArchive) \
  X(OpenReceipt) X(AddReceiptItem) X(CancelReceipt) X(CloseReceipt)                              \
  X(OpenDay) X(XReport) X(ZReport) X(XReportByDep) X(XReportByOper) X(PrintEKL)                  \
  X(RepeatOperation) X(ReprintDocument) X(FiscalReportByNum) X(FiscalReportByDate)               \
  X(FiscalReportAll) X(FeedAndCut) X(PrintNonFiscal) X(ShowDisplay) X(SetDisplayBaudRate)        \
  X(ExternalPulse) X(PrintHeader)                                                                \
  X(OpenCustomDoc) X(CancelCustomDoc) X(CloseCustomDoc) X(OpenFiscalDoc) X(CancelFiscalDoc)      \
  X(PrintFiscalDocBuffer) X(CloseFiscalDoc) X(CopyFiscalDoc)                                     \
  X(AddSerialNumber) X(AddHeaderLine) X(AddDateTime) X(AddOperInfo) X(AddDocNumber)              \
  X(AddReceiptNumber) X(AddAccount) X(AddTaxPayerNumber) X(AddItem) X(AddDocPercentAdj)          \
  X(AddDocAmountAdj) X(AddTotal) X(AddPay) X(AddChange) X(AddTaxSum) X(AddFiscalSign)            \
  X(AddEKLZData) X(AddRegNumber) X(AddGraphicHeader) X(AddBarcode) X(AddCustom)

// The component's read-only properties (Connected is reached through Proxy).
#define VORK_CTRL_READONLY(X)                                                                    \
  X(VersionNumber) X(BuildNumber) X(ConnState) X(CodingType) X(MultiPassword) X(Generation)      \
  X(Protocol) X(EcrModel) X(EcrVersion) X(EcrSubVersion) X(EKLZSupported) X(SerialNumber)        \
  X(ModelName) X(Manufacturer) X(FirmwareVersion) X(EcrStatus) X(EcrStatusMask) X(DevStatus)     \
  X(DevStatusMask) X(DocStatus) X(CurrentOper) X(CounterCount) X(RegNumber) X(TaxPayerNumber)    \
  X(HeaderLine1) X(HeaderLine2) X(HeaderLine3) X(HeaderLine4) X(StartDate) X(EndDate)            \
  X(StartNumber) X(EndNumber) X(ReportDate) X(ReportHour) X(ReportMin) X(SaleSum) X(BuyingSum)   \
  X(TaxName) X(TaxDate) X(RewritesRemain) X(DaysRemain) X(LastFiscalReport) X(LastDayClosing)    \
  X(DayDate) X(DayHour) X(DayMin) X(LastDocOper) X(LastDocNumber) X(LastRecNumber)               \
  X(LastRepNumber) X(LastDocType) X(LastDocSum) X(LastBuyingSum) X(LastDocDate) X(LastDocHour)   \
  X(LastDocMin) X(EcrHour) X(EcrMin) X(EKLZActivated) X(EKLZOper) X(EKLZArchiving)               \
  X(EKLZReporting) X(EKLZDayOpened) X(EKLZFatalError) X(EKLZAttention) X(EKLZRest)               \
  X(RawEcrStatus) X(RawDevStatus) X(ErrCode) X(ErrCodeEx) X(ErrMessage) X(DataSendSecret)

// The published link properties. Version writes go to the component's
// streamed version, so Version never changes.
#define VORK_CTRL_PUBLISHED(X)                                                                   \
  X(PortNum) X(SetPortNum) X(BaudRate) X(SetBaudRate) X(Password) X(SetPassword)                 \
  X(InternalTimeout) X(SetInternalTimeout) X(ExternalTimeout) X(SetExternalTimeout)              \
  X(Version) X(SetVersion) X(RetryOperation) X(SetRetryOperation) X(CancelException)             \
  X(SetCancelException)
// clang-format on

class TVorkelFPrtCtrl : public QWidget, public fiscal::TComponent {
 public:
  using TCtrlEvent = std::function<void(TVorkelFPrtCtrl& sender)>;

  // EVorkPictureError when a picture does not load.
  explicit TVorkelFPrtCtrl(QWidget* parent = nullptr, fiscal::TComponent* owner = nullptr);
  ~TVorkelFPrtCtrl() override;

  TVorkelFPrtProxy& Proxy() noexcept { return *proxy_; }
  const TVorkelFPrtProxy& Proxy() const noexcept { return *proxy_; }

  // ---- Properties of the control
  // The control's own flag: the proxy's after its last Open or Close as the
  // widget's thread received it, or what was set while loading.
  bool Active() const noexcept { return snapshot_.Active; }
  void SetActive(bool value);
  int BorderSize() const noexcept { return borderSize_; }
  void SetBorderSize(int value);  // negative values are taken as 0
  bool ShowState() const noexcept { return showState_; }
  void SetShowState(bool value);
  bool TabStop() const noexcept { return focusPolicy() != Qt::NoFocus; }
  void SetTabStop(bool value) { setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus); }
  std::thread::id CreatingThread() const noexcept { return creatingThread_; }
  const TVorkCtrlSnapshot& Snapshot() const noexcept { return snapshot_; }
  // The picture Paint draws now.
  TVorkPicture CurrentPicture() const noexcept;
  const QImage& Picture(TVorkPicture picture) const noexcept {
    return pictures_[static_cast<std::size_t>(picture)];
  }

  // ---- Operations with rules of their own
  // While the control is designed or loaded only marks it Active.
  virtual void Open();
  virtual void Close(bool force = false);
  virtual void AbortRequest();
  virtual void TestConnection();

#define VORK_CTRL_FORWARD(name)                    \
  template <class... A>                            \
  decltype(auto) name(A&&... args) {               \
    return proxy_->name(std::forward<A>(args)...); \
  }
  VORK_CTRL_COMMANDS(VORK_CTRL_FORWARD)
  VORK_CTRL_PUBLISHED(VORK_CTRL_FORWARD)
#undef VORK_CTRL_FORWARD
#define VORK_CTRL_FORWARD(name)                                   \
  template <class... A>                                           \
  decltype(auto) name(A&&... args) const {                        \
    return std::as_const(*proxy_).name(std::forward<A>(args)...); \
  }
  VORK_CTRL_READONLY(VORK_CTRL_FORWARD)
#undef VORK_CTRL_FORWARD

  // ---- Events of the control (fired on the thread that runs the command)
  TVorkDataEvent OnDataSend;
  TVorkDataEvent OnDataReceive;
  TNotifyEvent OnNoResponse;
  TNotifyEvent OnPrinterError;
  TNotifyEvent OnDisplayError;
  TNotifyEvent OnStatusUpdate;
  TNotifyEvent OnConnStateUpdate;
  TCtrlEvent OnClick;
  TCtrlEvent OnEnter;
  TCtrlEvent OnExit;

  // Draws the whole control (as a paint event does).
  void Paint(QPainter& painter);

 protected:
  void Loaded() override;

  virtual void DoDataSend(const void* bytes, int size);
  virtual void DoDataReceive(const void* bytes, int size);
  virtual void DoNoResponse();
  virtual void DoPrinterError();
  virtual void DoDisplayError();
  virtual void DoStatusUpdate();
  virtual void DoConnStateUpdate();

  // On the widget's thread: a connection state change has arrived.
  virtual void WMVorkDrawState(TVorkConnState state);
  virtual void CMEnabledChanged();
  virtual void DoEnter();
  virtual void DoExit();
  virtual void Click();

  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  // From the proxy, on any thread: taken over at once on the widget's
  // thread, else queued to it.
  void ReceiveSnapshot(const TVorkCtrlSnapshot& snapshot);
  void ReceiveConnState(TVorkConnState state);

 private:
  friend class TVorkelFPrtProxy;
  bool OnWidgetThread() const noexcept;
  void DrawConnState(QPainter& painter, TVorkConnState state);

  std::thread::id creatingThread_;
  std::unique_ptr<TVorkelFPrtProxy> proxy_;
  std::array<QImage, kVorkPictureCount> pictures_;
  int borderSize_ = 1;
  bool showState_ = true;
  TVorkCtrlSnapshot snapshot_;
};

}  // namespace vorkfprt
