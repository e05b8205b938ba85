#pragma once
// Helpers for the controls of the driver's forms.

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <vector>

#include "driver/common/qel_font.h"
#include "platform/sysutils/exceptions.h"

namespace quillon {

// Controls locked for a while, as QSignalBlocker blocks signals. Making one
// disables every enabled control inside `window` except the listed ones (each
// skipped with everything inside it; null entries are ignored) and remembers
// those that were disabled already; then it enables the parents of each listed
// control, so that the control can be used. Destroying it walks the same
// controls again and enables every one that was not disabled before.
class TControlsDisabled {
 public:
  TControlsDisabled(QWidget* window, const std::vector<QWidget*>& listed);
  ~TControlsDisabled();
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  void Walk(QWidget* parent, bool restore);

  QPointer<QWidget> window_;
  std::vector<QPointer<QWidget>> listed_;
  std::vector<QPointer<QWidget>> alreadyDisabled_;
};

// A list asked for an entry it does not have: the entry of no selection.
class EListIndexError : public fiscal::Exception {
 public:
  explicit EListIndexError(int index);
};

// Selects the item whose data equals `value`; none when no item's does.
void SetComboObject(QComboBox* combo, const QVariant& value);
// The data of the selected item. Without a selection it raises
// EListIndexError, so that a page never writes a value nobody chose.
QVariant GetComboObject(const QComboBox* combo);

// Set the state or text without the control's signals firing for the call.
void SetCheckedSilent(QCheckBox* box, bool checked);
void SetTextSilent(QLineEdit* edit, const QString& text);

// The attributes applied to a Qt font: name, size (points, or pixels when
// negative; 0 leaves it), the four styles. Colour and character set are not
// part of a QFont: see FontColor.
void ApplyFontAttributes(const TQelFontAttributes& attributes, QFont& font);
// The attributes' colour (0x00BBGGRR); invalid for a system colour (negative).
QColor FontColor(const TQelFontAttributes& attributes);
// LoadFontFromRegistry over `font`'s own attributes, applied back to it.
void LoadFontFromRegistry(QFont& font, QColor* color = nullptr);

}  // namespace quillon
