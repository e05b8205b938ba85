// Draws the control's register pictures and writes them as JPEG files into
// the current folder. Not part of the build; run it when a picture changes:
//   g++ -std=c++20 -fPIC make_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mk
//   QT_QPA_PLATFORM=offscreen /tmp/mk
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

struct Picture {
  const char* name;
  const char* caption;
  int width, height;
  QRgb body;  // the dominant colour, one per picture
};

// clang-format off
constexpr Picture kPictures[] = {
    {"VORK_NONE",    "нет связи",   300, 150, qRgb(200, 200, 200)},
    {"VORK_UNKNOWN", "?",           140, 140, qRgb(160, 160, 220)},
    {"VORK_TAF",     "ТА-Ф",        140, 140, qRgb(220, 120,  60)},
    {"VORK_TAF03",   "ТА-Ф 3",      140, 140, qRgb( 60, 160, 220)},
    {"VORK_TB_F",    "ТБ-Ф",        140, 140, qRgb(120, 200,  80)},
    {"VORK_TDK",     "ТД-К",        140, 140, qRgb(220, 200,  60)},
    {"VORK_TEK",     "ТЕ-К",        140, 140, qRgb(180,  80, 180)},
    {"VORK_TG",      "ТГ-ФКЗ",      140, 140, qRgb( 80, 200, 200)},
};
// clang-format on

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  for (const Picture& p : kPictures) {
    QImage image(p.width, p.height, QImage::Format_RGB32);
    image.fill(p.body);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A register: a paper slot, a display and a key field in the lower part.
    const int w = p.width, h = p.height;
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(QColor(p.body).darker(130));
    painter.drawRoundedRect(QRectF(w * 0.1, h * 0.55, w * 0.8, h * 0.38), 6, 6);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(w * 0.3, h * 0.6, w * 0.4, h * 0.06));
    painter.setBrush(QColor(30, 60, 30));
    painter.drawRect(QRectF(w * 0.15, h * 0.72, w * 0.3, h * 0.12));
    painter.setBrush(QColor(240, 240, 240));
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c)
        painter.drawRect(QRectF(w * (0.52 + c * 0.09), h * (0.71 + r * 0.08), w * 0.06, h * 0.05));
    QFont font = painter.font();
    font.setPixelSize(h / 7);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, h * 0.08, w, h * 0.4), Qt::AlignCenter,
                     QString::fromUtf8(p.caption));
    painter.end();
    image.save(QString::fromLatin1(p.name) + QStringLiteral(".jpg"), "JPG", 90);
  }
  return 0;
}
