/*
 * Draws one picture at its natural size and locks the widget to that size. The constructor starts
 * with the logo and SetBitmap swaps the picture; both end in FitToBitmap, so the size follows each
 * picture that has one.
 */
#include "driver/forms/common_custom_control.h"

#include <QLinearGradient>
#include <QPainter>

namespace quillon {

TKvCustomControl::TKvCustomControl(QWidget* owner) : QWidget(owner), bitmap_(Logo()) {
  // Qt then skips erasing the background before a paint, which the logo covers anyway.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FitToBitmap();
}

// Painting on a QPixmap needs a running QGuiApplication, so neither this nor the constructor may
// run before one exists.
QPixmap TKvCustomControl::Logo() {
  // A navy plate with a stylised blade and the initial; 64 by 64 pixels.
  QPixmap logo(64, 64);
  logo.fill(QColor(0, 0, 128));
  QPainter painter(&logo);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient steel(0, 0, 64, 64);
  steel.setColorAt(0, QColor(230, 230, 240));
  steel.setColorAt(1, QColor(140, 150, 170));
  painter.setPen(Qt::NoPen);
  painter.setBrush(steel);
  const QPointF blade[] = {{10, 54}, {46, 12}, {54, 10}, {52, 18}, {14, 58}};
  painter.drawPolygon(blade, 5);
  painter.setBrush(QColor(200, 160, 40));
  painter.drawRect(QRectF(8, 44, 14, 4));
  painter.setPen(QColor(255, 255, 255));
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(22);
  painter.setFont(font);
  painter.drawText(QRectF(30, 30, 32, 32), Qt::AlignCenter, QStringLiteral("Q"));
  return logo;
}

void TKvCustomControl::SetBitmap(QPixmap bitmap) {
  bitmap_ = std::move(bitmap);
  FitToBitmap();
}

void TKvCustomControl::FitToBitmap() {
  // An empty picture leaves the former size in force, and paintEvent then draws nothing.
  if (bitmap_.width() > 0 && bitmap_.height() > 0) setFixedSize(bitmap_.size());
  update();
}

void TKvCustomControl::paintEvent(QPaintEvent*) {
  if (bitmap_.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, bitmap_);
}

void TKvCustomControl::moveEvent(QMoveEvent* event) {
  update();
  QWidget::moveEvent(event);
}

}  // namespace quillon
