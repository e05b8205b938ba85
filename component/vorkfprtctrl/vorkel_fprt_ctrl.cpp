/*
 * Shows a register's state in a Qt widget and passes the widget's commands on to the driver. The
 * control sends commands to its proxy, a driver object whose overridden hooks report events back
 * to the control. Painting uses snapshot_, a copy of the driver's state; ReceiveSnapshot and
 * ReceiveConnState change it on the widget's thread, queueing the change when called from another.
 * Event handlers are not queued: they run on the thread that raised the event.
 */
#include "component/vorkfprtctrl/vorkel_fprt_ctrl.h"

#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

namespace vorkfprt {

// ---- Proxy -------------------------------------------------------------------

TVorkelFPrtProxy::TVorkelFPrtProxy(TVorkelFPrtCtrl& control) : control_(control) {}

void TVorkelFPrtProxy::HandOver() {
  // The state is read here, on the calling thread, and travels by value, so painting need not ask
  // the driver.
  control_.ReceiveSnapshot({Active(), EcrModel(), EcrVersion(), ConnState()});
}

void TVorkelFPrtProxy::Open() {
  try {
    TVorkelFPrt::Open();
  } catch (...) {
    // The control's flag follows a failed Open too.
    HandOver();
    throw;
  }
  HandOver();
}

void TVorkelFPrtProxy::Close(bool force) {
  try {
    TVorkelFPrt::Close(force);
  } catch (...) {
    // The state is read again after the failure, so the picture follows what Active() reports and
    // not what the caller asked for.
    HandOver();
    throw;
  }
  HandOver();
}

void TVorkelFPrtProxy::DoDataSend(const void* data, int size) {
  // The control's handler runs before the driver's own step, so an exception from it skips that
  // step. The other events below keep the same order.
  control_.DoDataSend(data, size);
  TVorkelFPrt::DoDataSend(data, size);
}

void TVorkelFPrtProxy::DoDataReceive(const void* data, int size) {
  control_.DoDataReceive(data, size);
  TVorkelFPrt::DoDataReceive(data, size);
}

void TVorkelFPrtProxy::DoNoResponse() {
  control_.DoNoResponse();
  TVorkelFPrt::DoNoResponse();
}

void TVorkelFPrtProxy::DoPrinterError() {
  control_.DoPrinterError();
  TVorkelFPrt::DoPrinterError();
}

void TVorkelFPrtProxy::DoDisplayError() {
  control_.DoDisplayError();
  TVorkelFPrt::DoDisplayError();
}

void TVorkelFPrtProxy::DoStatusUpdate() {
  control_.DoStatusUpdate();
  TVorkelFPrt::DoStatusUpdate();
}

void TVorkelFPrtProxy::DoConnStateUpdate() {
  // Comes before the event so that a handler on the widget's thread finds the snapshot already
  // updated. On another thread the update is only queued by then.
  control_.ReceiveConnState(ConnState());
  control_.DoConnStateUpdate();
  TVorkelFPrt::DoConnStateUpdate();
}

// ---- Control -----------------------------------------------------------------

TVorkelFPrtCtrl::TVorkelFPrtCtrl(QWidget* parent, fiscal::TComponent* owner)
    : QWidget(parent),
      fiscal::TComponent(owner),
      creatingThread_(std::this_thread::get_id()),
      proxy_(std::make_unique<TVorkelFPrtProxy>(*this)) {
  // All pictures are decoded once here, so painting does no decoding and a missing picture fails
  // the construction instead of a paint event.
  for (int i = 0; i < kVorkPictureCount; ++i) {
    pictures_[static_cast<std::size_t>(i)] =
        LoadVorkPicture(VorkPictureName(static_cast<TVorkPicture>(i)));
  }
  // Qt no longer clears the background, so Paint must cover the whole client area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);  // TabStop off
  resize(155, 155);
  // An explicitly hidden child does not appear with its parent; the owner has to show it.
  hide();
}

TVorkelFPrtCtrl::~TVorkelFPrtCtrl() {
  // The proxy goes while the widget is whole; it sends no events as it goes.
  proxy_.reset();
}

bool TVorkelFPrtCtrl::OnWidgetThread() const noexcept {
  return QThread::currentThread() == thread();
}

void TVorkelFPrtCtrl::ReceiveSnapshot(const TVorkCtrlSnapshot& snapshot) {
  if (OnWidgetThread()) {
    snapshot_ = snapshot;
    update();
    return;
  }
  // The lambda holds its own copy, since the caller's snapshot may be gone when it runs. With the
  // widget as context, Qt drops the call if the widget is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this, snapshot] {
        snapshot_ = snapshot;
        update();
      },
      Qt::QueuedConnection);
}

void TVorkelFPrtCtrl::ReceiveConnState(TVorkConnState state) {
  if (OnWidgetThread()) {
    snapshot_.ConnState = state;
    WMVorkDrawState(state);
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [this, state] {
        snapshot_.ConnState = state;
        WMVorkDrawState(state);
      },
      Qt::QueuedConnection);
}

void TVorkelFPrtCtrl::WMVorkDrawState(TVorkConnState) {
  // Uses repaint() and not update(), so the light changes at once even while a register call keeps
  // the event loop waiting. The extra pixel on each side covers the outline, which the pen draws
  // beyond the rectangle.
  if (showState_) repaint(VorkLightRect(size(), borderSize_).adjusted(-1, -1, 1, 1));
}

void TVorkelFPrtCtrl::SetActive(bool value) {
  if (value) {
    Open();
  } else {
    Close(false);
  }
}

void TVorkelFPrtCtrl::SetBorderSize(int value) {
  // Negative sizes become 0, so the drawing code can rely on a border of 0 or more.
  borderSize_ = std::max(0, value);
  update();
}

void TVorkelFPrtCtrl::SetShowState(bool value) {
  showState_ = value;
  update();
}

TVorkPicture TVorkelFPrtCtrl::CurrentPicture() const noexcept {
  return VorkPictureFor(snapshot_.Active, snapshot_.EcrModel, snapshot_.EcrVersion);
}

void TVorkelFPrtCtrl::Open() {
  // While designing or loading, only the flag is noted and the driver is not opened. Loaded()
  // calls this again once loading is over.
  if (Designing() || Loading()) {
    snapshot_.Active = true;
    update();
    return;
  }
  proxy_->Open();
}

void TVorkelFPrtCtrl::Close(bool force) { proxy_->Close(force); }

void TVorkelFPrtCtrl::AbortRequest() { proxy_->AbortRequest(); }

void TVorkelFPrtCtrl::TestConnection() { proxy_->TestConnection(); }

void TVorkelFPrtCtrl::Loaded() {
  // The base call comes first: if Loading() still held, Open() would only note the flag once more.
  fiscal::TComponent::Loaded();
  if (Active()) Open();
}

void TVorkelFPrtCtrl::DoDataSend(const void* bytes, int size) {
  if (OnDataSend) OnDataSend(*proxy_, bytes, size);
}

void TVorkelFPrtCtrl::DoDataReceive(const void* bytes, int size) {
  if (OnDataReceive) OnDataReceive(*proxy_, bytes, size);
}

void TVorkelFPrtCtrl::DoNoResponse() {
  if (OnNoResponse) OnNoResponse(*proxy_);
}

void TVorkelFPrtCtrl::DoPrinterError() {
  if (OnPrinterError) OnPrinterError(*proxy_);
}

void TVorkelFPrtCtrl::DoDisplayError() {
  if (OnDisplayError) OnDisplayError(*proxy_);
}

void TVorkelFPrtCtrl::DoStatusUpdate() {
  if (OnStatusUpdate) OnStatusUpdate(*proxy_);
}

void TVorkelFPrtCtrl::DoConnStateUpdate() {
  if (OnConnStateUpdate) OnConnStateUpdate(*proxy_);
}

// ---- Drawing -----------------------------------------------------------------

void TVorkelFPrtCtrl::DrawConnState(QPainter& painter, TVorkConnState state) {
  const QRect light = VorkLightRect(size(), borderSize_);
  // The rectangle is empty when the client is too small for a light.
  if (light.width() <= 0) return;
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  painter.setBrush(VorkLightColor(state));
  painter.drawEllipse(light);
  if (!isEnabled()) {
    painter.setBrush(QBrush(Qt::white, Qt::DiagCrossPattern));
    painter.drawEllipse(light);
  }
}

void TVorkelFPrtCtrl::Paint(QPainter& painter) {
  const QRect client = rect();
  // Later steps draw over earlier ones: background, picture, light, disabled pattern, focus frame
  // and finally the border.
  painter.fillRect(client, Qt::white);
  const QImage& picture = Picture(CurrentPicture());
  painter.drawImage(VorkPictureRect(picture.size(), client.size()), picture);
  if (showState_) DrawConnState(painter, snapshot_.ConnState);
  if (!isEnabled()) {
    painter.fillRect(client, QBrush(Qt::white, Qt::DiagCrossPattern));
  }
  if (hasFocus()) {
    const int inset = borderSize_ + 1;
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the given width and height, hence
    // the extra -1. With a border of 2 in a 155-pixel client the inset is 3 and the frame runs
    // from pixel 3 to 151, leaving 3 pixels on both sides.
    painter.drawRect(client.adjusted(inset, inset, -inset - 1, -inset - 1));
  }
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  painter.setBrush(Qt::NoBrush);
  // Draws nested one-pixel frames from the edge inwards; a size of 0 draws none.
  for (int i = 0; i < borderSize_; ++i) {
    painter.drawRect(client.adjusted(i, i, -i - 1, -i - 1));
  }
}

void TVorkelFPrtCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter);
}

void TVorkelFPrtCtrl::CMEnabledChanged() { update(); }

void TVorkelFPrtCtrl::DoEnter() {
  if (OnEnter) OnEnter(*this);
  // The focus frame depends on hasFocus(), so gaining or losing the focus needs a new paint.
  update();
}

void TVorkelFPrtCtrl::DoExit() {
  if (OnExit) OnExit(*this);
  update();
}

void TVorkelFPrtCtrl::Click() {
  // The handler runs before the focus moves. With TabStop off, as the constructor leaves it, a
  // click does not take the focus at all.
  if (OnClick) OnClick(*this);
  if (TabStop()) setFocus(Qt::MouseFocusReason);
}

void TVorkelFPrtCtrl::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) CMEnabledChanged();
}

void TVorkelFPrtCtrl::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  DoEnter();
}

void TVorkelFPrtCtrl::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  DoExit();
}

void TVorkelFPrtCtrl::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // Qt delivers the release to the widget that was pressed even when the pointer has left it, so
  // the position is checked: dragging out before releasing gives no click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
}

}  // namespace vorkfprt
