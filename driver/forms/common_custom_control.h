#pragma once
// TKvCustomControl, the face the driver's control shows on a host's form:
// the product logo at a fixed size that follows the picture.

#include <QPixmap>
#include <QWidget>

namespace quillon {

class TKvCustomControl : public QWidget {
 public:
  explicit TKvCustomControl(QWidget* owner = nullptr);

  const QPixmap& Bitmap() const noexcept { return bitmap_; }
  // Replaces the picture and fits the control to it.
  void SetBitmap(QPixmap bitmap);
  // The control's size becomes the picture's (when it has one); repaints.
  void FitToBitmap();

  // The driver's logo.
  static QPixmap Logo();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  QPixmap bitmap_;
};

}  // namespace quillon
