/*
 * Runs the settings dialog as a state machine: a timer starts one full read of the register, the
 * user edits the tabs, and Apply or OK writes the settings back. The tabs, the reading and the
 * writing are all driven by the settings map, and controls are found again by their object names.
 * ShowState is the one place that switches the visible parts, and DoModified ignores changes
 * outside the editing states. Driver calls run synchronously inside Guarded, which turns failures
 * into FErrorText for the error state or the message box.
 */
#include "wizards/vizpar2_1/wizard_models_2_1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/sysutils/exceptions.h"
#include "platform/ui/ui_services.h"
#include "wizards/common/late_bound.h"
#include "wizards/common/wizard_strings.h"

namespace quillon::wizards::vizpar21 {
namespace {

// A result code other than 0; the text is the driver's description.
struct DriverRefusal {};

// The length is passed along, so the view does not need a terminating zero.
QString Q(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// The nearest integer, halves to the even one; nothing when the value is no
// number or out of range.
std::optional<int> RoundToInt(double v) {
  // This test has to come first: NaN would pass both range comparisons below, and converting it to
  // int is undefined.
  if (!std::isfinite(v)) return std::nullopt;
  const double r = std::nearbyint(v);
  if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(r);
}

// The list index a value gives; -1 when it matches no item (the caller
// checks the range).
int IndexOfValue(Conversion conversion, int v) {
  // Out of range results are left to ReadSetting: a kDigits value of 2 gives -1 and ends up as no
  // selection. The speed and tax conversions always choose an item index instead, so a kSpeed1
  // code of 9 gives index 2, which ValueOfIndex turns into 3 when writing.
  switch (conversion) {
    case Conversion::kDigits:
      return v - 3;
    case Conversion::kSpeed1:
      return v >= 1 && v <= 8 ? v - 1 : 2;
    case Conversion::kSpeed23:
      return v == 1 ? 0 : v == 2 ? 1 : 2;
    case Conversion::kTaxType:
      return v == 1 || v == 2 ? v : 0;
    default:
      return v;
  }
}

// Callers pass only a real selection, index 0 or above. Index 2 is sent as 5 for kDigits, as 3 for
// the speeds and as 2 for the other lists.
int ValueOfIndex(Conversion conversion, int index) {
  switch (conversion) {
    case Conversion::kDigits:
      return index + 3;
    case Conversion::kSpeed1:
    case Conversion::kSpeed23:
      return index + 1;
    default:
      return index;
  }
}

// Layout of the tabs.
constexpr int kLeftX = 8;
// The left column covers 8 to 177 and the right one 184 to 353, so a grid of width 345 starting at
// 8 spans both.
constexpr int kRightX = 184;
constexpr int kColumnWidth = 169;
constexpr int kLabelHeight = 14;
constexpr int kControlHeight = 21;
constexpr int kColumnRows = 296;
constexpr int kMaxRowPitch = 42;
constexpr int kGridWidth = 345;
constexpr int kGridHeight = 111;
constexpr int kGridRowPitch = 18;
constexpr int kGridEditX = 100;
constexpr int kGridEditWidth = 200;
constexpr int kWideEditHeight = 23;
constexpr int kSleepEditWidth = 33;
constexpr int kPanelDesignTop = 336;
constexpr int kPanelBusyTop = 56;
constexpr int kPanelErrorTop = 32;
// The map has 113 settings and reading takes no step after the last, which gives 112 for model 3,
// where each other setting steps. Model 2 skips four settings without a step and stays at 108.
constexpr int kBarMaximum = 112;

// The style hint makes Qt pick another fixed-width font when Courier New is not installed.
QFont GridFont() {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(12);
  return font;
}

// The row entry of a grid ("edtTax#" after "boxTax"); null for other controls.
const ControlText* GridRows(const ControlText& t) {
  // The row entry must directly follow its heading in the table, and t must be a reference into
  // that table: a copy would make the address arithmetic meaningless. The bounds test covers the
  // last entry.
  const std::span<const ControlText> all = ControlTexts();
  if (&t + 1 >= all.data() + all.size()) return nullptr;
  const ControlText* next = &t + 1;
  return std::string_view(next->control).ends_with('#') ? next : nullptr;
}

QString InvalidValueText(const QString& shown) {
  return QStringLiteral("Недопустимое значение \"%1\"").arg(shown);
}

}  // namespace

// CustomizeWindowHint with only the title hint leaves the window without a close button, so the
// panel's buttons are the visible way out. The constructor does not touch the driver, which is set
// afterwards.
TfrmWizard21::TfrmWizard21(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmWizard21"));
  setWindowTitle(Q(kTextFormCaption));

  lblState = new QLabel(this);
  lblState->setObjectName(QStringLiteral("lblState"));
  lblState->setGeometry(8, 8, 377, 13);
  lblState->hide();

  barProgress = new QProgressBar(this);
  barProgress->setObjectName(QStringLiteral("barProgress"));
  barProgress->setGeometry(8, 32, 377, 17);
  barProgress->setRange(0, kBarMaximum);
  barProgress->setValue(0);
  barProgress->setTextVisible(false);
  barProgress->hide();

  pagesInfo = new QTabWidget(this);
  pagesInfo->setObjectName(QStringLiteral("pagesInfo"));
  pagesInfo->setGeometry(8, 8, 377, 325);
  pagesInfo->hide();

  TechPanel = new QFrame(this);
  TechPanel->setObjectName(QStringLiteral("TechPanel"));
  TechPanel->setGeometry(0, kPanelDesignTop, 393, 33);
  TechPanel->setFrameShape(QFrame::NoFrame);
  auto button = [this](const char* name, std::u16string_view text, int x, int width) {
    auto* b = new QPushButton(Q(text), TechPanel);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, 4, width, 25);
    // With autoDefault on, a focused button would take over the Enter key; ShowState alone decides
    // whether Enter presses btnApply.
    b->setAutoDefault(false);
    return b;
  };
  btnOK = button("btnOK", kTextOk, 126, 81);
  btnOK->hide();
  btnCancel = button("btnCancel", kTextCancel, 214, 81);
  btnApply = button("btnApply", kTextNext, 302, 83);
  btnApply->setDefault(true);
  btnApply->setEnabled(false);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });

  BuildTabs();

  // formHeight_ includes the window frame, while the fixed size is the client area, hence the
  // subtraction here and in ShowState.
  formHeight_ = kStartHeight;
  setFixedSize(kClientWidth, kStartHeight - kFrameHeight);

  Resolver = new QTimer(this);
  Resolver->setObjectName(QStringLiteral("Resolver"));
  Resolver->setInterval(kTimerInterval);
  connect(Resolver, &QTimer::timeout, this, [this] { ResolverTimer(); });
  // The reading waits for the timer so that the driver can be set and the window shown before the
  // first long series of driver calls.
  Resolver->start();
}

TfrmWizard21::~TfrmWizard21() {
  // The register leaves the mode the host set for the dialog; the result is
  // not checked.
  if (FDriver.Type() != fiscal::automation::VT_EMPTY) {
    // Each call has its own try block so that SetMode is still attempted when setting Mode fails,
    // and because an exception leaving a destructor would end the process.
    try {
      LatePut(FDriver, u"Mode", Variant::Int32(0));
    } catch (...) {
    }
    try {
      LateCall(FDriver, u"SetMode");
    } catch (...) {
    }
  }
}

// Creates the tabs, sorts the control table by page and then lays out each page. The controls take
// their kind, length and check from the matching setting, so a table entry without a setting gets
// no control.
void TfrmWizard21::BuildTabs() {
  std::vector<QWidget*> pages;
  for (const TabText& tab : TabTexts()) {
    auto* page = new QWidget(pagesInfo);
    page->setObjectName(QString::fromLatin1(tab.page));
    pagesInfo->addTab(page, Q(tab.caption));
    pages.push_back(page);
  }
  // Controls of a page in tab order; the first two pages in two columns.
  std::vector<std::vector<const ControlText*>> onPage(pages.size());
  for (const ControlText& t : ControlTexts()) {
    // Entries ending in # only hold the label text of a grid's rows and are picked up through
    // GridRows.
    if (std::string_view(t.control).ends_with('#')) continue;
    // Page numbers start at 1 and must not exceed the number of tabs, as they index the vector
    // directly.
    onPage[static_cast<std::size_t>(t.page - 1)].push_back(&t);
  }
  QWidget* previous = nullptr;
  auto chain = [&previous](QWidget* w) {
    if (previous != nullptr) QWidget::setTabOrder(previous, w);
    previous = w;
  };
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const auto& list = onPage[p];
    const bool columns = p < 2;
    // The left column takes the odd control: 15 controls split into 8 and 7, and the pitch becomes
    // 296 / 8 = 37. With 9 controls the left column has 5, and 296 / 5 = 59 is capped at 42. The
    // lower bound of 1 avoids dividing by zero on an empty page.
    const int half = static_cast<int>((list.size() + 1) / 2);
    const int pitch = columns ? std::min(kMaxRowPitch, kColumnRows / std::max(half, 1)) : 0;
    int y = 8;
    std::vector<std::pair<int, QWidget*>> order;  // (row, control) for the tab order
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
      const ControlText& t = *list[static_cast<std::size_t>(i)];
      const std::string_view name(t.control);
      int x = kLeftX;
      int width = kColumnWidth;
      if (columns) {
        const bool right = i >= half;
        x = right ? kRightX : kLeftX;
        y = 8 + (right ? i - half : i) * pitch;
      } else {
        width = kGridWidth;
      }
      if (const ControlText* rowText = GridRows(t); rowText != nullptr) {
        // A heading, then a scroll box of numbered rows.
        auto* heading = new QLabel(Q(t.text), pages[p]);
        if (*t.label != '\0') heading->setObjectName(QString::fromLatin1(t.label));
        heading->setGeometry(x, y, width, kLabelHeight);
        auto* box = new QScrollArea(pages[p]);
        box->setObjectName(QString::fromLatin1(t.control));
        box->setGeometry(x, y + kLabelHeight + 2, kGridWidth, kGridHeight);
        box->setBackgroundRole(QPalette::Base);
        auto* rows = new QWidget(box);
        // Removing the # gives the prefix stored in the settings, so edtTax# selects the settings
        // whose control is edtTax.
        const std::string rowPrefix(std::string_view(rowText->control)
                                        .substr(0, std::string_view(rowText->control).size() - 1));
        int row = 0;
        for (const Setting& s : ReadList()) {
          if (rowPrefix != s.control || s.row == 0) continue;
          // Rows count from 1, so row 3 sits at 2 * 18 = 36.
          const int top = (s.row - 1) * kGridRowPitch;
          auto* label = new QLabel(Q(GridRowLabel(rowPrefix, s.row)), rows);
          label->setGeometry(8, top, kGridEditX - 8, kGridRowPitch);
          QWidget* edit = AddControl(rows, s);
          edit->setGeometry(kGridEditX, top, kGridEditWidth, kGridRowPitch);
          // The cast relies on AddControl having made a line edit; a list or flag setting must not
          // be given a # entry.
          static_cast<QLineEdit*>(edit)->setFrame(false);
          edit->setFont(GridFont());
          chain(edit);
          row = std::max(row, s.row);
        }
        // The content is as tall as the highest row, 16 * 18 = 288 for the taxes, and the scroll
        // area shows 111 of it at a time.
        rows->setFixedSize(kGridWidth - 20, row * kGridRowPitch);
        box->setWidget(rows);
        y += kLabelHeight + 2 + kGridHeight + 8;
        continue;
      }
      const Setting* setting = nullptr;
      for (const Setting& s : ReadList()) {
        // The full name is compared, so an entry called cbPayment2 finds the setting with prefix
        // cbPayment and row 2.
        if (s.ControlName() == name) setting = &s;
      }
      if (setting == nullptr) continue;
      QWidget* control = AddControl(pages[p], *setting);
      if (name.starts_with("chk")) {
        control->setGeometry(x, y + kLabelHeight, width, kControlHeight);
        static_cast<QCheckBox*>(control)->setText(Q(t.text));
      } else if (setting->check == InputCheck::kHour) {
        // The sleep time: a narrow edit with its label to the right.
        control->setGeometry(x, y + kLabelHeight, kSleepEditWidth, kControlHeight);
        auto* label = new QLabel(Q(t.text), pages[p]);
        if (*t.label != '\0') label->setObjectName(QString::fromLatin1(t.label));
        label->setGeometry(x + kSleepEditWidth + 4, y + kLabelHeight + 4,
                           width - kSleepEditWidth - 4, kLabelHeight);
      } else {
        auto* label = new QLabel(Q(t.text), pages[p]);
        if (*t.label != '\0') label->setObjectName(QString::fromLatin1(t.label));
        label->setGeometry(x, y, width, kLabelHeight);
        const int height =
            setting->conversion == Conversion::kText ? kWideEditHeight : kControlHeight;
        control->setGeometry(x, y + kLabelHeight, width, height);
        if (setting->check == InputCheck::kPassword) control->setFont(GridFont());
      }
      // Pages with a single column advance by 14 + 23 + 8 = 45 whatever the control's height; with
      // two columns y is computed from the index instead.
      if (!columns) y += kLabelHeight + kWideEditHeight + 8;
      // The key makes the tab key go across the columns: a left control in row r gets 2r and a
      // right one 2r + 1. With half at 5, control 6 is in row 1 on the right and gets 3, just
      // after its left neighbour with 2.
      order.emplace_back(columns ? (i >= half ? i - half : i) * 2 + (i >= half) : i, control);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : order) chain(entry.second);
  }
}

// The conversion alone decides the widget: a combo box for lists, a check box for kFlag and a line
// edit for the rest. The casts in ReadSetting and WriteSetting depend on this mapping.
QWidget* TfrmWizard21::AddControl(QWidget* parent, const Setting& setting) {
  const QString name = QString::fromStdString(setting.ControlName());
  QWidget* control = nullptr;
  if (setting.IsList()) {
    auto* list = new QComboBox(parent);
    for (std::u16string_view item : ListItemsOf(setting.ControlName())) list->addItem(Q(item));
    // Adding the first item selects it, so the selection is cleared, and this happens before the
    // signal is connected so that filling the list does not count as a change.
    list->setCurrentIndex(-1);
    connect(list, &QComboBox::currentIndexChanged, this, [this] { DoModified(); });
    control = list;
  } else if (setting.conversion == Conversion::kFlag) {
    auto* box = new QCheckBox(parent);
    connect(box, &QCheckBox::toggled, this, [this] { DoModified(); });
    control = box;
  } else {
    auto* edit = new QLineEdit(parent);
    if (setting.maxLength > 0) edit->setMaxLength(setting.maxLength);
    if (setting.check == InputCheck::kPassword) edit->setEchoMode(QLineEdit::Password);
    if (setting.check != InputCheck::kNone) {
      // eventFilter uses this map to find which check belongs to the edit losing the focus; edits
      // without a check are never entered.
      checks_[edit] = setting.check;
      edit->installEventFilter(this);
    }
    connect(edit, &QLineEdit::textChanged, this, [this] { DoModified(); });
    control = edit;
  }
  control->setObjectName(name);
  return control;
}

// Builds the same names as Setting::ControlName, so edtTax with 3 finds edtTax3; the result is
// null when there is no such child.
QWidget* TfrmWizard21::FindIndexedControl(const QString& prefix, int index) const {
  return findChild<QWidget*>(prefix + QString::number(index));
}

void TfrmWizard21::CenterOnScreen() {
  const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (s == nullptr) return;
  const QRect area = s->geometry();
  const int width = frameGeometry().width();
  move((area.width() - width) / 2, (area.height() - formHeight_) / 2);
}

// The text that failed is quoted in the exception, which Guarded passes on as FErrorText.
double TfrmWizard21::ParseFloatText(const QString& text) {
  double value = 0;
  if (!ParseFloatAnySeparator(text, value)) throw EWizard21Conversion(InvalidValueText(text));
  return value;
}

// The number is handled as hundredths padded to four digits and then split: 5.5 becomes 550, then
// 0550, then 05.50.
QString TfrmWizard21::FormatPercent(double value) {
  const std::optional<int> rounded = RoundToInt(value * 100);
  int n = rounded.value_or(0) % 10000;
  if (n < 0) n = -n;
  const QString s = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
  return s.left(2) + u'.' + s.mid(2, 2);
}

bool TfrmWizard21::IsValidInput(InputCheck check, const QString& text) {
  auto integerIn = [&text](int low, int high) {
    // toInt would also accept signs and surrounding spaces, so only plain digits are let through
    // first. An empty text passes the loop but fails in toInt and is invalid.
    for (const QChar c : text) {
      if (c < u'0' || c > u'9') return false;
    }
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok && v >= low && v <= high;
  };
  auto percentUpTo = [&text](double limit) {
    double v = 0;
    if (!ParseFloatAnySeparator(text, v)) return false;
    // The tolerance absorbs binary rounding: 12.34 times 100 need not be exactly 1234 to pass. A
    // third decimal fails, since 12.345 gives 1234.5, which is half a unit from the nearest whole
    // number.
    return v - limit <= 0.0001 && v >= 0 && std::fabs(v * 100 - std::nearbyint(v * 100)) <= 0.0001;
  };
  switch (check) {
    case InputCheck::kPercents:
      return percentUpTo(99.99);
    case InputCheck::kDiscount:
      return percentUpTo(100);
    case InputCheck::kInteger:
      return integerIn(0, 99);
    case InputCheck::kHour:
      return integerIn(0, 23);
    case InputCheck::kPassword:
      // Only digits are allowed, and an empty password is valid.
      for (const QChar c : text) {
        if (c < u'0' || c > u'9') return false;
      }
      return true;
    case InputCheck::kNone:
      break;
  }
  return true;
}

bool TfrmWizard21::ExitCheck(QLineEdit* edit, InputCheck check) {
  if (edit == nullptr || IsValidInput(check, edit->text())) return true;
  // The focus goes back once the change of focus under way has finished.
  QTimer::singleShot(0, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
  return false;
}

bool TfrmWizard21::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // A watched object that is no line edit gives a null pointer, which is not in the map. The
    // event is only observed and still goes to the base class, so the focus change itself takes
    // place.
    const auto it = checks_.find(edit);
    if (it != checks_.end()) ExitCheck(edit, it->second);
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmWizard21::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can receive further show events; only the first may set wsStart, otherwise the state
  // reached since then would be lost.
  if (!shown_) {
    shown_ = true;
    ShowState(wsStart);
  }
}

// All states but wsModified first hide the tabs, bar and status text and disable Apply, then show
// what they need and resize the window. wsModified only changes the Apply button and returns, so
// the page and focus the user is working with stay as they are.
void TfrmWizard21::ShowState(TWizard21State state) {
  FState = state;
  if (state != wsModified) {
    pagesInfo->hide();
    barProgress->hide();
    lblState->hide();
    btnApply->setEnabled(false);
    btnApply->setDefault(true);
    btnCancel->setEnabled(true);
  }
  int height = formHeight_;
  switch (state) {
    case wsError:
      btnApply->setEnabled(true);
      // In this state btnApply serves as the Close button, and btnApplyClick checks the state to
      // tell the two uses apart.
      btnApply->setText(Q(kTextClose));
      btnCancel->hide();
      btnOK->hide();
      lblState->setText(Q(kTextErrorPrefix) + FErrorText);
      lblState->show();
      TechPanel->move(0, kPanelErrorTop);
      height = kErrorHeight;
      break;
    case wsStart:
      break;
    case wsReading:
      btnCancel->setEnabled(false);
      lblState->setText(Q(kTextReading));
      lblState->show();
      barProgress->show();
      TechPanel->move(0, kPanelBusyTop);
      height = kBusyHeight;
      break;
    case wsEditing:
      btnOK->show();
      btnApply->setText(Q(kTextApply));
      pagesInfo->show();
      TechPanel->move(0, kPanelDesignTop);
      height = kTabsHeight;
      break;
    case wsModified:
      btnApply->setEnabled(true);
      // Enter no longer presses the button, so finishing an edit with it does not start a write.
      btnApply->setDefault(false);
      return;
    case wsWriting:
      btnCancel->setEnabled(false);
      btnOK->hide();
      lblState->setText(Q(kTextWriting));
      lblState->show();
      // The bar still holds the position where the reading or an earlier write left it.
      barProgress->setValue(0);
      barProgress->show();
      TechPanel->move(0, kPanelBusyTop);
      height = kBusyHeight;
      break;
  }
  formHeight_ = height;
  setFixedSize(kClientWidth, height - kFrameHeight);
  CenterOnScreen();
  // Reading and writing block the event loop, so the new state is painted before they start. User
  // input is excluded so that no click or key press can be handled in the middle of a driver
  // sequence.
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmWizard21::Step() {
  // The cap is needed when writing for model 3: all 113 settings step there, one more than the
  // bar's maximum.
  barProgress->setValue(std::min(barProgress->value() + 1, barProgress->maximum()));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Returns true only when the work ran to its end; the first exception stops it and leaves its text
// in FErrorText. A DriverRefusal carries no text, so the description is fetched from the driver,
// and when that fetch throws a fiscal::Exception its message is used instead.
template <class Work>
bool TfrmWizard21::Guarded(Work&& work) {
  try {
    work();
    return true;
  } catch (const DriverRefusal&) {
    try {
      FErrorText = Q(LateGet(FDriver, u"ResultDescription").AsString());
    } catch (const fiscal::Exception& e) {
      FErrorText = Q(e.Message());
    }
  } catch (const EWizard21Conversion& e) {
    FErrorText = e.Text();
  } catch (const fiscal::Exception& e) {
    FErrorText = Q(e.Message());
  } catch (const std::exception& e) {
    FErrorText = QString::fromUtf8(e.what());
  } catch (...) {
    // Clearing the text keeps the message of an earlier failure from being shown for this one.
    FErrorText.clear();
  }
  return false;
}

QString TfrmWizard21::ConversionText(const Setting& setting, const QString& shown) const {
  QString label;
  // A single control has its own table entry, while a grid row is labelled through its prefix. For
  // row 3 of the taxes the message ends in (Налог 3), with the label's colon removed.
  if (const ControlText* t = FindControlText(setting.ControlName()); t != nullptr)
    label = Q(t->text);
  else
    label = Q(GridRowLabel(setting.control, setting.row));
  if (label.endsWith(u':')) label.chop(1);
  return InvalidValueText(shown) + QStringLiteral(" (%1)").arg(label.trimmed());
}

// The driver works on a selected purpose: the purpose is set, GetCaption or GetValue is called,
// and the property is fetched only when the result code is 0. The control is found by its name, so
// each setting that is read needs an entry in the control table.
void TfrmWizard21::ReadSetting(const Setting& setting) {
  QWidget* control = findChild<QWidget*>(QString::fromStdString(setting.ControlName()));
  if (setting.kind == SettingKind::kCaption) {
    LatePut(FDriver, u"CaptionPurpose", Variant::Int32(setting.purpose));
    if (LateCall(FDriver, u"GetCaption").AsInteger() != 0) throw DriverRefusal{};
    static_cast<QLineEdit*>(control)->setText(Q(LateGet(FDriver, u"Caption").AsString()));
    return;
  }
  LatePut(FDriver, u"ValuePurpose", Variant::Int32(setting.purpose));
  if (LateCall(FDriver, u"GetValue").AsInteger() != 0) throw DriverRefusal{};
  const Variant value = LateGet(FDriver, u"Value");
  const double v = value.AsDouble();
  const std::optional<int> rounded = RoundToInt(v);
  if (setting.IsList()) {
    auto* list = static_cast<QComboBox*>(control);
    int index = 0;
    // The fallback applies only to a value that does not round to an int. A number that merely
    // matches no item goes to the range test below.
    if (rounded) {
      index = IndexOfValue(setting.conversion, *rounded);
    } else if (setting.fallback != kNoFallback) {
      index = setting.fallback;
    } else {
      throw EWizard21Conversion(ConversionText(setting, QString::number(v)));
    }
    if (index < 0 || index >= list->count()) {
      list->setCurrentIndex(-1);
      // The original value is kept so that WriteSetting can send it back unchanged if the user
      // selects nothing. Speed code 8 gives index 7, for example, which is outside the seven items
      // of a model without the high speed.
      unmatched_[list] = value;
    } else {
      list->setCurrentIndex(index);
      unmatched_.erase(list);
    }
    return;
  }
  if (setting.conversion == Conversion::kDecimal) {
    QLocale locale;
    // Without this option a large number would carry thousands separators, which would get in the
    // way when the text is parsed again for writing.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    static_cast<QLineEdit*>(control)->setText(locale.toString(v, 'g', 15));
    return;
  }
  if (setting.conversion == Conversion::kPercent) {
    if (!rounded && !std::isfinite(v * 100))
      throw EWizard21Conversion(ConversionText(setting, QString::number(v)));
    static_cast<QLineEdit*>(control)->setText(FormatPercent(v));
    return;
  }
  if (!rounded) throw EWizard21Conversion(ConversionText(setting, QString::number(v)));
  if (setting.conversion == Conversion::kFlag)
    static_cast<QCheckBox*>(control)->setChecked(*rounded != 0);
  else
    static_cast<QLineEdit*>(control)->setText(QString::number(*rounded));
}

// The control's state is converted completely before the driver is touched, so text that cannot be
// converted leaves this setting's purpose and value unsent.
void TfrmWizard21::WriteSetting(const Setting& setting) {
  QWidget* control = findChild<QWidget*>(QString::fromStdString(setting.ControlName()));
  if (setting.kind == SettingKind::kCaption) {
    LatePut(FDriver, u"CaptionPurpose", Variant::Int32(setting.purpose));
    LatePut(FDriver, u"Caption",
            Variant::String(static_cast<QLineEdit*>(control)->text().toStdU16String()));
    if (LateCall(FDriver, u"SetCaption").AsInteger() != 0) throw DriverRefusal{};
    return;
  }
  Variant value;
  if (setting.IsList()) {
    const auto* list = static_cast<QComboBox*>(control);
    // A selection made by the user wins over a remembered value; the entry in unmatched_ counts
    // only while nothing is selected.
    if (list->currentIndex() >= 0) {
      value = Variant::Int32(ValueOfIndex(setting.conversion, list->currentIndex()));
    } else if (const auto it = unmatched_.find(list); it != unmatched_.end()) {
      value = it->second;
    } else {
      throw EWizard21Conversion(ConversionText(setting, QString()));
    }
  } else if (setting.conversion == Conversion::kFlag) {
    value = Variant::Int32(static_cast<const QCheckBox*>(control)->isChecked() ? 1 : 0);
  } else {
    const QString text = static_cast<const QLineEdit*>(control)->text();
    if (setting.conversion == Conversion::kInteger) {
      bool ok = false;
      // Surrounding spaces are tolerated, but an empty text is a conversion error.
      const int v = text.trimmed().toInt(&ok, 10);
      if (!ok) throw EWizard21Conversion(ConversionText(setting, text));
      value = Variant::Int32(v);
    } else {
      double v = 0;
      if (!ParseFloatAnySeparator(text, v))
        throw EWizard21Conversion(ConversionText(setting, text));
      // Percent and decimal texts are both sent as numbers, so 05.50 goes out as 5.5.
      value = Variant::Double(v);
    }
  }
  // The purpose must be set before SetValue, since it tells the driver which setting the value
  // belongs to.
  LatePut(FDriver, u"ValuePurpose", Variant::Int32(setting.purpose));
  LatePut(FDriver, u"Value", std::move(value));
  if (LateCall(FDriver, u"SetValue").AsInteger() != 0) throw DriverRefusal{};
}

void TfrmWizard21::DisableControl(const std::string& control) {
  if (auto* w = findChild<QWidget*>(QString::fromStdString(control)); w != nullptr)
    w->setEnabled(false);
  // Grid rows have no table entry of their own, so only their edit is disabled. An unnamed label
  // cannot be found and stays as it is.
  if (const ControlText* t = FindControlText(control); t != nullptr && *t->label != '\0') {
    if (auto* label = findChild<QWidget*>(QString::fromLatin1(t->label)); label != nullptr)
      label->setEnabled(false);
  }
}

// Must run after FModel is set and before the first list is read, because the number of items in
// cbSpeed1 decides whether code 8 matches. Surplus items are removed before the eighth is added,
// so running it again does not add it twice.
void TfrmWizard21::ApplyModelRules() {
  auto* speed = findChild<QComboBox*>(QStringLiteral("cbSpeed1"));
  const int designed = static_cast<int>(ListItemsOf("cbSpeed1").size());
  while (speed->count() > designed) speed->removeItem(speed->count() - 1);
  if ((ClassOfModel(FModel) & kHighSpeedModels) != 0) speed->addItem(Q(HighSpeedItem()));
  for (const Setting& s : ReadList()) {
    // This includes the settings skipped for the model, whose controls would otherwise accept
    // input that is never written.
    if (s.DisabledFor(FModel)) DisableControl(s.ControlName());
  }
}

bool TfrmWizard21::ReadAll() {
  ShowState(wsReading);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return Guarded([this] {
    // Only the low byte is the model, so 0x0102 counts as model 2. It is read first because the
    // skip and disable rules depend on it.
    FModel = static_cast<std::uint8_t>(LateGet(FDriver, u"Model").AsInteger() & 0xFF);
    ApplyModelRules();
    const std::vector<Setting>& list = ReadList();
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Setting& s = list[i];
      if (s.SkippedFor(FModel)) {
        // A skipped setting moves the bar only when its rule says so; cbCodes does for model 2,
        // cbPrinter does not.
        if (s.skipSteps) Step();
        continue;
      }
      ReadSetting(s);
      // The value is still read and shown, and only then does the control become fixed: edtDevice1
      // on model 2 is handled this way.
      if ((s.disabledAfterReadIn & ClassOfModel(FModel)) != 0) DisableControl(s.ControlName());
      if (i + 1 < list.size()) Step();
    }
  });
}

// Stops at the first failure. Settings sent before it stay written, and the next attempt starts
// again from the beginning of the list.
bool TfrmWizard21::WriteAll() {
  ShowState(wsWriting);
  return Guarded([this] {
    for (const Setting* s : WriteList()) {
      if (s->SkippedFor(FModel)) {
        if (s->skipSteps) Step();
        continue;
      }
      WriteSetting(*s);
      Step();
    }
  });
}

void TfrmWizard21::ResolverTimer() {
  // ShowState and Step process events during the reading, so a timer call could arrive while this
  // one is still running.
  if (FInTimer) return;
  FInTimer = true;
  if (FState == wsStart) {
    // The timer has done its work once the reading starts; the dialog reads the register a single
    // time.
    Resolver->stop();
    ShowState(ReadAll() ? wsEditing : wsError);
  }
  FInTimer = false;
}

void TfrmWizard21::ReportWriteFailure() {
  try {
    // Showing the message may itself fail, and the dialog must still get back to its editing state
    // afterwards.
    fiscal::CurrentUiServices().MessageBox((Q(kTextErrorPrefix) + FErrorText).toStdU16String(),
                                           kTextFormCaption,
                                           fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
  } catch (...) {
  }
  // The edits are still there and still not written: Apply stays possible.
  ShowState(wsEditing);
  // Both calls are needed: wsEditing brings back the tabs, buttons and size, and wsModified then
  // enables Apply, which wsEditing has disabled.
  ShowState(wsModified);
}

// After a successful write the state is wsEditing again, so Apply stays disabled until the next
// change. In the error state the button only closes the dialog.
void TfrmWizard21::btnApplyClick() {
  switch (FState) {
    case wsError:
      btnApply->setEnabled(false);
      done(QDialog::Rejected);
      break;
    case wsModified:
      if (WriteAll())
        ShowState(wsEditing);
      else
        ReportWriteFailure();
      break;
    default:
      break;
  }
}

// With unwritten changes the dialog closes only if the write succeeds; without changes it closes
// at once and sends nothing.
void TfrmWizard21::btnOKClick() {
  if (FState == wsModified) {
    if (WriteAll())
      done(QDialog::Accepted);
    else
      ReportWriteFailure();
    return;
  }
  if (FState != wsReading && FState != wsWriting) done(QDialog::Accepted);
}

void TfrmWizard21::btnCancelClick() {
  // ShowState also disables the button in these two states; the test keeps the dialog open while a
  // driver sequence is running even if the slot is called another way.
  if (FState != wsReading && FState != wsWriting) done(QDialog::Rejected);
}

// Every control made by AddControl reports here, and repeated changes are cheap because wsModified
// returns before any resizing or repainting.
void TfrmWizard21::DoModified() {
  // Only the user's changes on the tabs count: not the reading's, nor any
  // arriving while the tabs are hidden.
  if (FState == wsEditing || FState == wsModified) ShowState(wsModified);
}

}  // namespace quillon::wizards::vizpar21
