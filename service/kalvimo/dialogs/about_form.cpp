/*
 * Builds the About box: a picture drawn at run time beside the program's name and purpose, with
 * the maker, the component version and a link below. The constructor creates everything, the text
 * labels through one helper, and Execute only shows the result. The component version is therefore
 * the text passed at construction.
 */
#include "service/kalvimo/dialogs/about_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace kalvimo {

namespace {

constexpr int kPictureSize = 64;

// A small cash register: the body, its display, the keys and the receipt
// coming out of the printer.
QPixmap RegisterPicture() {
  QPixmap picture(kPictureSize, kPictureSize);
  // A new pixmap has undefined contents; the transparent fill lets the dialog's background show
  // around the drawing.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0xF4, 0xF4, 0xEC));
  // Drawn before the body, which starts at y 22 and so covers the receipt's lower end, down to 26.
  p.drawRect(38, 4, 16, 22);  // receipt
  // Printed lines at y 9, 13, 17 and 21, the last just above the body's edge.
  for (int y = 9; y < 24; y += 4) p.drawLine(41, y, 51, y);
  p.setBrush(QColor(0x5A, 0x6E, 0x8C));
  p.drawRoundedRect(6, 22, 52, 36, 4, 4);  // body
  p.setBrush(QColor(0x9C, 0xD8, 0x9C));
  p.drawRect(11, 27, 24, 9);  // display
  p.setBrush(QColor(0xE8, 0xE8, 0xE8));
  // Columns start at x 11, 18, 25 and 32, rows at y 40, 45 and 50; keys of 5 by 3 leave gaps of 2
  // both ways.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) p.drawRect(11 + col * 7, 40 + row * 5, 5, 3);  // keys
  return picture;
}

QLabel* Text(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  // Labels that need no lookup by name pass null and stay unnamed.
  if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

TAboutForm::TAboutForm(const std::string& componentVersion, QWidget* parent)
    : TKalvimoDialog("TAboutForm", QStringLiteral("О программе"), 0, parent) {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("PictureLabel"));
  picture->setPixmap(RegisterPicture());
  top->addWidget(picture);
  auto* texts = new QVBoxLayout;
  QLabel* name = Text(this, "ProgramNameLabel", QStringLiteral("Kalvimo"));
  QFont big = name->font();
  big.setBold(true);
  // Relative to the label's own font, so the heading grows with the font in use.
  big.setPointSize(big.pointSize() + 4);
  name->setFont(big);
  texts->addWidget(name);
  texts->addWidget(Text(this, "VersionLabel", QStringLiteral("Версия 3.2")));
  texts->addWidget(Text(this, nullptr, QStringLiteral("Утилита для проверки работы")));
  texts->addWidget(Text(this, nullptr, QStringLiteral("фискальных регистраторов")));
  texts->addWidget(Text(this, "FamilyLabel", QStringLiteral("\"Воркел\"")));
  // The stretch gives spare width to the texts rather than the picture.
  top->addLayout(texts, 1);
  layout->addLayout(top);
  layout->addWidget(
      Text(this, "MakerLabel", QStringLiteral("© Мастерская «Северный кассир», 2003–2026")));
  // Kept in a member, unlike the other labels, which are reachable only as child widgets.
  ComponentVersionLabel = Text(this, "ComponentVersionLabel",
                               QStringLiteral("Версия компонента для работы с ФР: ") +
                                   QString::fromStdString(componentVersion));
  layout->addWidget(ComponentVersionLabel);
  const QString url = QString::fromLatin1(kMakerUrl);
  // One arg call fills both %1 places, the target and the visible text. The address is escaped
  // because the label reads its text as HTML.
  QLabel* link = Text(this, "MakerLinkLabel",
                      QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
  link->setTextFormat(Qt::RichText);
  link->setOpenExternalLinks(true);  // the desktop's handler for web pages
  layout->addWidget(link);
  layout->addLayout(CreateButtons(false, false));
}

void TAboutForm::Execute() { ShowModal(); }

}  // namespace kalvimo
