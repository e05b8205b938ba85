#pragma once
// Helpers for the controls of the driver's forms.

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <vector>

#include "driver/common/qel_font.h"
#include "platform/sysutils/exceptions.h"

namespace quillon {

// restore false: disables every enabled control inside `window` except the
// listed ones (each skipped with everything inside it) and remembers those
// that were disabled already; then enables the parents of each listed
// control, so that it can be used. restore true: enables every control of the
// same walk that was not disabled before, and forgets the list; without an
// earlier disabling call nothing is enabled. One list for the whole program:
// each disabling call is followed by its restoring call.
void DisableControlsExcept(QWidget* window, const std::vector<QWidget*>& listed, bool restore);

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
