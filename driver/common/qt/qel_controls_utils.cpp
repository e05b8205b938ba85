/*
 * Locks and unlocks the controls of a window, and sets combo, check box, edit and font values on
 * behalf of forms. The lock's constructor and destructor share one tree walk: the first pass
 * disables controls and notes those found disabled, the second enables the rest. Registry fonts
 * pass through TQelFontAttributes, so a QFont is turned into attributes, loaded over, and then
 * applied back.
 */
#include "driver/common/qt/qel_controls_utils.h"

#include <QSignalBlocker>
#include <algorithm>
#include <string>

namespace quillon {

namespace {

bool Contains(const std::vector<QPointer<QWidget>>& list, const QWidget* w) {
  return std::any_of(list.begin(), list.end(),
                     [w](const QPointer<QWidget>& p) { return p.data() == w; });
}

}  // namespace

TControlsDisabled::TControlsDisabled(QWidget* window, const std::vector<QWidget*>& listed)
    : window_(window) {
  for (QWidget* w : listed)
    if (w != nullptr) listed_.emplace_back(w);
  // With no window there is nothing to lock, and window_ stays null, so the destructor does
  // nothing either.
  if (window == nullptr) return;
  Walk(window, false);
  // This must come after Walk, which has just disabled these parents: in Qt a child of a disabled
  // parent cannot be used, whatever its own state.
  for (const auto& w : listed_) {
    for (QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget())
      p->setEnabled(true);
  }
}

TControlsDisabled::~TControlsDisabled() {
  // window_ is a QPointer, so it reads null when the window was destroyed before the lock, and the
  // walk is left out.
  if (window_) Walk(window_, true);
}

// Depth first over the child widgets (not child windows); a listed control is
// skipped with everything inside it.
void TControlsDisabled::Walk(QWidget* parent, bool restore) {
  for (QObject* object : parent->children()) {
    auto* w = qobject_cast<QWidget*>(object);
    if (w == nullptr || w->isWindow() || Contains(listed_, w)) continue;
    if (restore) {
      if (!Contains(alreadyDisabled_, w)) {
        w->setEnabled(true);
        w->update();
      }
    } else if (!w->testAttribute(Qt::WA_ForceDisabled)) {  // its own flag, not its parents'
      // The walk disables a parent before it reaches the children, so isEnabled() would be false
      // for each of them by now. Only the attribute left by a widget's own setEnabled(false) tells
      // which were disabled beforehand.
      w->setEnabled(false);
      w->update();
    } else {
      alreadyDisabled_.emplace_back(w);
    }
    Walk(w, restore);
  }
}

void SetComboObject(QComboBox* combo, const QVariant& value) {
  // findData gives -1 when no item matches, and setCurrentIndex(-1) clears the selection.
  combo->setCurrentIndex(combo->findData(value));
}

EListIndexError::EListIndexError(int index)
    : fiscal::Exception(
          fiscal::AsciiToWide("List index out of bounds (" + std::to_string(index) + ")")) {}

QVariant GetComboObject(const QComboBox* combo) {
  const int index = combo->currentIndex();
  if (index < 0) throw EListIndexError(index);
  return combo->itemData(index);
}

void SetCheckedSilent(QCheckBox* box, bool checked) {
  // The signals are dropped, not queued, and the blocker puts back the earlier blocking state when
  // it goes out of scope.
  const QSignalBlocker blocker(box);
  box->setChecked(checked);
}

void SetTextSilent(QLineEdit* edit, const QString& text) {
  const QSignalBlocker blocker(edit);
  edit->setText(text);
}

void ApplyFontAttributes(const TQelFontAttributes& attributes, QFont& font) {
  if (!attributes.Name.empty())
    font.setFamily(QString::fromStdU16String(fiscal::AnsiToWide(attributes.Name)));
  if (attributes.Size > 0)
    font.setPointSize(attributes.Size);
  else if (attributes.Size < 0)
    font.setPixelSize(-attributes.Size);
  font.setBold(attributes.Bold);
  font.setItalic(attributes.Italic);
  font.setUnderline(attributes.Underline);
  font.setStrikeOut(attributes.StrikeOut);
}

QColor FontColor(const TQelFontAttributes& attributes) {
  // Red is in the lowest byte: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
  if (attributes.Color < 0) return QColor();
  const auto c = static_cast<std::uint32_t>(attributes.Color);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

void LoadFontFromRegistry(QFont& font, QColor* color) {
  TQelFontAttributes attributes;
  attributes.Name = fiscal::WideToAnsi(font.family().toStdU16String());
  // pointSize() is -1 for a font sized in pixels, so a 16 pixel font becomes -16, which
  // ApplyFontAttributes turns back into 16 pixels.
  attributes.Size = font.pointSize() > 0 ? font.pointSize() : -font.pixelSize();
  // A negative colour makes FontColor return an invalid one, so the caller's colour is left alone
  // unless the load sets another.
  attributes.Color = -1;
  LoadFontFromRegistry(attributes);
  ApplyFontAttributes(attributes, font);
  if (color != nullptr) {
    const QColor c = FontColor(attributes);
    if (c.isValid()) *color = c;
  }
}

}  // namespace quillon
