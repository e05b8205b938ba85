/*
 * Moves values between the controls of a page and the driver, as a table of TPageRow describes. A
 * row's kind decides both the control type expected and the conversion, so ReadRow and WriteRow
 * must agree on every kind. TRowsPage holds the table, reports the user's changes and runs
 * ReadRows or WriteRows over it in order, one progress step per row. A list also remembers the raw
 * value it was read with, so that a value without an entry survives a write. The remaining
 * functions convert texts and numbers, handle the double-width marker and lay out labelled
 * controls.
 */
#include "wizards/pages/page_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <climits>
#include <cmath>

#include "driver/common/qt/qel_controls_utils.h"
#include "platform/sysutils/exceptions.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "wizards/common/wizard_strings.h"
#include "wizards/pages/date_picker.h"

namespace quillon::wizards {
namespace {

// Throws instead of giving null, so a row whose kind does not fit its control stops the read or
// write at once.
template <class T>
T* As(QWidget* control) {
  auto* typed = qobject_cast<T*>(control);
  if (typed == nullptr) throw fiscal::Exception(u"Элемент страницы не того вида");
  return typed;
}

// The value a list was read with, kept for a write without a selection.
constexpr char kReadValueProperty[] = "wizardReadValue";

// Caption kinds are read as text and return early; only the others reach ReadValue, which gives a
// number.
void ReadRow(TWizardValues& values, const TPageRow& row) {
  if (row.kind == TRowKind::kDateCaption) {
    As<TCheckedDatePicker>(row.control)
        ->SetTextSilent(fiscal::ToQString(values.ReadCaption(row.purpose, row.dims)));
    return;
  }
  if (row.kind == TRowKind::kCaptionEdit || row.kind == TRowKind::kMarkedCaptionEdit) {
    const QString text = fiscal::ToQString(values.ReadCaption(row.purpose, row.dims));
    SetTextSilent(As<QLineEdit>(row.control),
                  row.kind == TRowKind::kMarkedCaptionEdit ? ShowMarkers(text) : text);
    return;
  }
  const double value = values.ReadValue(row.purpose, row.dims);
  switch (row.kind) {
    case TRowKind::kValueList:
    case TRowKind::kIndexList:
      ShowListValue(As<QComboBox>(row.control), value, row.kind == TRowKind::kValueList);
      break;
    case TRowKind::kIntegerEdit:
      // A value that is not finite or does not fit an int shows as 0.
      SetTextSilent(As<QLineEdit>(row.control), QString::number(RoundValue(value, 0)));
      break;
    case TRowKind::kCheck:
      // Rounding comes before the test: 0.5 becomes 0 and stays unchecked, 0.6 becomes 1 and
      // checks the box, and so does 5. WriteRow gives back only 1 or 0.
      SetCheckedSilent(As<QCheckBox>(row.control), RoundValue(value, 0) > 0);
      break;
    case TRowKind::kFloatEdit:
      SetTextSilent(As<QLineEdit>(row.control), FormatFloatRegional(value));
      break;
    // These kinds have returned above; naming them instead of using a default lets a compiler warn
    // about a kind added later.
    case TRowKind::kCaptionEdit:
    case TRowKind::kMarkedCaptionEdit:
    case TRowKind::kDateCaption:
      break;
  }
}

// The counterpart of ReadRow. A text is converted before the write call, so one that fails to
// convert throws with nothing written for its row.
void WriteRow(TWizardValues& values, const TPageRow& row) {
  switch (row.kind) {
    case TRowKind::kValueList:
    case TRowKind::kIndexList:
      values.WriteValue(row.purpose, ListValueToWrite(As<QComboBox>(row.control),
                                                      row.kind == TRowKind::kValueList));
      break;
    case TRowKind::kIntegerEdit:
      values.WriteValue(row.purpose, TextToInteger(As<QLineEdit>(row.control)->text()));
      break;
    case TRowKind::kFloatEdit:
      values.WriteValue(row.purpose, TextToFloat(As<QLineEdit>(row.control)->text()));
      break;
    case TRowKind::kCaptionEdit:
      values.WriteCaption(row.purpose, fiscal::FromQString(As<QLineEdit>(row.control)->text()));
      break;
    case TRowKind::kMarkedCaptionEdit:
      values.WriteCaption(row.purpose,
                          fiscal::FromQString(HideMarkers(As<QLineEdit>(row.control)->text())));
      break;
    case TRowKind::kCheck:
      values.WriteValue(row.purpose, As<QCheckBox>(row.control)->isChecked() ? 1 : 0);
      break;
    case TRowKind::kDateCaption:
      values.WriteCaption(row.purpose,
                          fiscal::FromQString(As<TCheckedDatePicker>(row.control)->Text()));
      break;
  }
}

// Alt+D in an edit: the marker at the caret.
class TMarkerKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  // The cast to a key event is valid only because the type is tested first. Returning true keeps
  // Alt+D from the edit itself, and insert replaces any selected text.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !IsMarkerKey(*static_cast<QKeyEvent*>(event))) {
      return false;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) edit->insert(QString(kDoubleWidthMarker));
    return true;
  }
};

constexpr int kControlLeft = 4;
// With kControlLeft on either side this fills a side panel: 4 + 164 + 4 = 172.
constexpr int kControlWidth = 164;
constexpr int kControlHeight = 21;
constexpr int kLabelGap = 16;
constexpr int kSidePanelWidth = 172;

}  // namespace

// With byNumber the entry is found by the number stored with it, otherwise the value is the
// entry's index. Signals are blocked while the selection moves.
void ShowListValue(QComboBox* combo, double value, bool byNumber) {
  const QSignalBlocker blocker(combo);
  // INT_MIN stands in for a value that can't be an int; as an index it is out of range and selects
  // nothing.
  const int rounded = RoundValue(value, INT_MIN);
  if (byNumber) {
    SetComboObject(combo, rounded);
  } else {
    combo->setCurrentIndex(rounded >= 0 && rounded < combo->count() ? rounded : -1);
  }
  // The unrounded value is kept even when an entry matches. If a list of three is read with 7,
  // nothing is selected and 7 is written back, until the user picks an entry.
  combo->setProperty(kReadValueProperty, value);
}

// The number goes in as the item's data, where a byNumber list looks for it. Nothing stays
// selected, though adding to an empty list selects its first entry.
void AddEntries(QComboBox* combo, std::span<const TListEntry> entries) {
  for (const TListEntry& e : entries) combo->addItem(QString::fromUtf8(e.text), e.number);
  combo->setCurrentIndex(-1);
}

double ListValueToWrite(const QComboBox* combo, bool byNumber) {
  if (combo->currentIndex() >= 0) {
    return byNumber ? GetComboObject(combo).toInt() : combo->currentIndex();
  }
  // No entry chosen: the value the read found, which no entry stands for,
  // goes back unchanged (the driver's values are doubles).
  const QVariant read = combo->property(kReadValueProperty);
  // No property means ShowListValue never ran for this list, so there is neither a choice nor a
  // value to give back.
  if (!read.isValid()) throw EListIndexError(-1);
  return read.toDouble();
}

QString ShowMarkers(const QString& registerText) {
  return ReplaceChars(registerText, QString(kDoubleWidthChar), kDoubleWidthMarker);
}

// Undoes ShowMarkers before a write, and also turns markers typed with Alt+D into the register's
// character.
QString HideMarkers(const QString& shownText) {
  return ReplaceChars(shownText, QString(kDoubleWidthMarker), kDoubleWidthChar);
}

// Spaces around the number are ignored, but the error message quotes the text as typed.
double TextToFloat(const QString& text) {
  double value = 0;
  if (!ParseFloatAnySeparator(text.trimmed(), value)) {
    throw fiscal::Exception(u"\"" + fiscal::FromQString(text) + u"\" — не число");
  }
  return value;
}

// Alt must be the only one of the four modifiers: Ctrl+Alt+D and Shift+Alt+D do not match. Others,
// such as the keypad flag, are masked out.
bool IsMarkerKey(const QKeyEvent& event) {
  return event.key() == Qt::Key_D &&
         (event.modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier |
                               Qt::MetaModifier)) == Qt::AltModifier;
}

// The filter is a child of the edit and is deleted with it.
void InstallMarkerKey(QLineEdit* edit) { edit->installEventFilter(new TMarkerKeyFilter(edit)); }

TLengthLimit::TLengthLimit(QLineEdit* edit, int limit)
    : QValidator(edit), limit_(limit), accepted_(static_cast<int>(edit->text().size())) {
  // The edit validates its new text before it reports it: the length kept
  // here is still the old one then.
  connect(edit, &QLineEdit::textChanged, this,
          [this](const QString& text) { accepted_ = static_cast<int>(text.size()); });
}

// A text already over the limit may change but not grow. With limit 10 and 14 characters, 14 or 13
// pass and 15 is refused; once it is down to 13, 14 is refused too.
QValidator::State TLengthLimit::validate(QString& input, int&) const {
  return input.size() <= limit_ || input.size() <= accepted_ ? Acceptable : Invalid;
}

// Positions are absolute within the panel: a labelTop of 40 puts the control at 56. The panel
// becomes the control's parent and so its owner, and the object names let findChild reach both.
QLabel* PlaceLabeled(QWidget* panel, const char* labelName, const char* labelText, int labelTop,
                     QWidget* control, const char* controlName) {
  auto* label = new QLabel(QString::fromUtf8(labelText), panel);
  label->setObjectName(QString::fromUtf8(labelName));
  label->move(kControlLeft, labelTop);
  label->setBuddy(control);
  control->setParent(panel);
  control->setObjectName(QString::fromUtf8(controlName));
  control->setGeometry(kControlLeft, labelTop + kLabelGap, kControlWidth, kControlHeight);
  return label;
}

int RoundValue(double value, int fallback) noexcept {
  if (!std::isfinite(value)) return fallback;
  const double rounded = std::nearbyint(value);  // the default mode rounds half to even
  // The range is tested before the cast, because converting a double outside int's range is
  // undefined. For halves, 2.5 gives 2 and 3.5 gives 4.
  if (rounded < static_cast<double>(INT_MIN) || rounded > static_cast<double>(INT_MAX)) {
    return fallback;
  }
  return static_cast<int>(rounded);
}

int TextToInteger(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  // toInt would accept a leading plus sign, so it is refused here: " 12 " gives 12, while "+12"
  // and an empty text throw.
  if (!ok || text.trimmed().startsWith(u'+')) {
    throw fiscal::Exception(u"\"" + fiscal::FromQString(text) + u"\" — не целое число");
  }
  return value;
}

// A row that throws ends the read: the rows before it already show new values, the later ones keep
// their old ones.
void ReadRows(TWizardValues& values, const std::vector<TPageRow>& rows, const TProgressStep& step) {
  for (const TPageRow& row : rows) {
    ReadRow(values, row);
    step();
  }
}

// Rows are written one by one with nothing undone, so a throw leaves the earlier ones written.
void WriteRows(TWizardValues& values, const std::vector<TPageRow>& rows,
               const TProgressStep& step) {
  for (const TPageRow& row : rows) {
    WriteRow(values, row);
    step();
  }
}

// Creates the page's layout, so the page must not have one yet. The left panel comes first in the
// pair, although it is the one named Panel2.
std::pair<QWidget*, QWidget*> AddSidePanels(QWidget* page) {
  auto* left = new QWidget(page);
  left->setObjectName(QStringLiteral("Panel2"));
  auto* right = new QWidget(page);
  right->setObjectName(QStringLiteral("Panel1"));
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QWidget* panel : {left, right}) panel->setFixedWidth(kSidePanelWidth);
  layout->addWidget(left);
  layout->addStretch(1);
  layout->addWidget(right);
  return {left, right};
}

void ShowAsStars(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  // Sets the mask character to code 42, the asterisk, since the default depends on the style.
  // text() still gives the real text.
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

// activated and clicked come only from the user, but textChanged also follows a setText by code,
// so filling an edit without reporting a change needs its signals blocked. A control of any other
// class is passed over.
void ConnectRowChanges(TWizardPage* page, const std::vector<TPageRow>& rows) {
  for (const TPageRow& row : rows) {
    if (auto* combo = qobject_cast<QComboBox*>(row.control)) {
      QObject::connect(combo, &QComboBox::activated, page, &TWizardPage::ControlChange);
    } else if (auto* edit = qobject_cast<QLineEdit*>(row.control)) {
      QObject::connect(edit, &QLineEdit::textChanged, page, &TWizardPage::ControlChange);
    } else if (auto* box = qobject_cast<QCheckBox*>(row.control)) {
      QObject::connect(box, &QCheckBox::clicked, page, &TWizardPage::ControlChange);
    } else if (auto* picker = qobject_cast<TCheckedDatePicker*>(row.control)) {
      QObject::connect(picker, &TCheckedDatePicker::changed, page, &TWizardPage::ControlChange);
    }
  }
}

// Call it once, after the controls exist: a second call with the same controls would connect them
// again and report each change twice.
void TRowsPage::SetRows(std::vector<TPageRow> rows) {
  rows_ = std::move(rows);
  ConnectRowChanges(this, rows_);
}

void TRowsPage::ReadSettings(const TProgressStep& step) { ReadRows(FDriver, rows_, step); }

void TRowsPage::WriteSettings(const TProgressStep& step) { WriteRows(FDriver, rows_, step); }

}  // namespace quillon::wizards
