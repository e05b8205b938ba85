/*
 * Lays out a fixed-size about window from plain labels and a list, then shows it modally. The
 * constructor reads the three addresses from the registry once and stores each finished link as a
 * property on its label; a mouse release reads that property back and hands it to the desktop.
 * ShowAbout applies the fonts, then the title and lines, then centres the window and runs it.
 * CentreOnScreen uses nothing of the form beyond its being a widget.
 */
#include "driver/forms/common_about_box.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QUrl>

#include "driver/forms/common_custom_control.h"
#include "platform/registry/registry.h"

namespace quillon {
namespace {
#include "driver/forms/forms_texts.inc"

constexpr char kLinkProperty[] = "link";

// A setting of the about key; empty when unset or unreadable.
QString AboutSetting(const char* name) {
  // A missing key, a missing value and a read that throws a standard exception end alike, as an
  // empty string. The constructor hides such a row, so a broken store costs a link and not the
  // window.
  try {
    fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKey(kAboutKey, false) || !reg.ValueExists(name)) return {};
    // Trimming makes a value of blanks count as unset too.
    return QString::fromStdU16String(fiscal::AnsiToWide(reg.ReadString(name))).trimmed();
  } catch (const std::exception&) {
    return {};
  }
}

class TLinkLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    // The link is looked up at the moment of the release; an empty property makes the click do
    // nothing.
    const QString link = TfrmAbout::LinkOf(this);
    if (!link.isEmpty()) QDesktopServices::openUrl(QUrl(link));
  }
};

void NavyLine(QWidget* parent, int y) {
  auto* line = new QFrame(parent);
  line->setGeometry(8, y, 368, 2);
  line->setFrameShape(QFrame::NoFrame);
  // The line is the widget's own background, as the frame shape is off. Without auto-fill a child
  // widget would not paint its Window colour and the line would be invisible.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 128));
  line->setPalette(palette);
}

}  // namespace

TfrmAbout::TfrmAbout() : TQelForm(384, 330, QString::fromUtf16(kAboutCaption)) {
  setObjectName(QStringLiteral("frmAbout"));
  Image1 = new TKvCustomControl(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->move(8, 8);
  NavyLine(this, 80);
  (new QLabel(QString::fromUtf16(kProductLabel), this))->setGeometry(8, 90, 90, 16);
  lblProductName = new QLabel(this);
  lblProductName->setObjectName(QStringLiteral("lblProductName"));
  lblProductName->setWordWrap(true);
  lblProductName->setGeometry(100, 88, 276, 40);
  NavyLine(this, 134);
  (new QLabel(QString::fromUtf16(kDetailsLabel), this))->setGeometry(8, 142, 120, 16);
  lbVersions = new QListWidget(this);
  lbVersions->setObjectName(QStringLiteral("lbVersions"));
  lbVersions->setGeometry(8, 160, 368, 90);
  struct Link {
    // Address of the form's member pointer, through which the loop stores the label it creates.
    QLabel** label;
    const char* name;
    const char16_t* caption;
    const char* setting;
    const char* scheme;
  };
  const Link links[] = {
      {&lblWebMain, "lblWebMain", kWebLabel, "WebAddress", ""},
      {&lblEMailMain, "lblEMailMain", kInfoMailLabel, "InfoMail", "mailto:"},
      {&lblEMailSupport, "lblEMailSupport", kSupportMailLabel, "SupportMail", "mailto:"},
  };
  // Rows start at 258, 276 and 294. The step is taken for a hidden row as well, so an unset
  // address leaves a gap and the rows below it keep their places.
  int y = 258;
  for (const Link& link : links) {
    auto* caption = new QLabel(QString::fromUtf16(link.caption), this);
    caption->setGeometry(8, y, 100, 16);
    QLabel* label = *link.label = new TLinkLabel(this);
    label->setObjectName(QString::fromLatin1(link.name));
    label->setGeometry(110, y, 266, 16);
    const QString address = AboutSetting(link.setting);
    label->setText(address);
    // The scheme is added only to a real address; otherwise an unset mail address would leave a
    // bare "mailto:" that LinkOf reports as a link.
    label->setProperty(kLinkProperty,
                       address.isEmpty() ? QString() : QString::fromLatin1(link.scheme) + address);
    label->setCursor(Qt::PointingHandCursor);
    caption->setVisible(!address.isEmpty());
    label->setVisible(!address.isEmpty());
    y += 18;
  }
  btnOk = AddButton("btnOk", QString::fromUtf16(kOkButton), 300, 8, 75, 25, mrOk);
  SetDefaultButton(btnOk);
  SetCancelButton(btnOk);
}

QString TfrmAbout::LinkOf(const QLabel* label) { return label->property(kLinkProperty).toString(); }

void TfrmAbout::SetFormFont(const QFont& font) {
  setFont(font);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // pointSize() is -1 for a font sized in pixels, and such a size must not be passed on. With a 9
  // point font the list gets 9 points and the title 13.
  if (font.pointSize() > 0) fixed.setPointSize(font.pointSize());
  lbVersions->setFont(fixed);
  QFont title = font;
  title.setBold(true);
  if (title.pointSize() > 0) title.setPointSize(title.pointSize() + 4);
  lblProductName->setFont(title);
  QPalette navy = lblProductName->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  lblProductName->setPalette(navy);
  QFont link = font;
  link.setUnderline(true);
  for (QLabel* label : {lblWebMain, lblEMailMain, lblEMailSupport}) {
    label->setFont(link);
    QPalette blue = label->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(blue);
  }
}

void ShowAbout(const QString& title, const QFont& font, const QStringList& lines) {
  TfrmAbout form;
  form.SetFormFont(font);
  form.lblProductName->setText(title);
  for (const QString& line : lines)
    if (!line.isEmpty()) form.lbVersions->addItem(line);
  CentreOnScreen(&form);
  form.ShowModal();
}

void CentreOnScreen(QWidget* window) {
  // Without a screen of its own the window is centred on the primary one; with no screen at all it
  // stays where it is.
  const QScreen* screen = window->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // frameGeometry() and move() both count the window frame, so the two agree. A 384 by 330 frame
  // on a 1920 by 1040 area at the origin lands at 768, 355.
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace quillon
