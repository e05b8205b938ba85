#pragma once
// A page's settings as one table of rows, read and written in table order.
//
// Each row ties a value or caption purpose of the driver to one control and
// says how the number or text travels: the selected entry's attached number
// (value list), the selected position (index list), an integer in an edit,
// a caption in an edit, or a check box (checked when above 0). A read sets the
// controls with their signals held back, so it never counts as a user change;
// the first failure raises and ends the pass at its row, and every row done
// steps the progress once.

#include <QLineEdit>
#include <QWidget>
#include <vector>

#include "wizards/common/wizard_page.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards {

enum class TRowKind { kValueList, kIndexList, kIntegerEdit, kCaptionEdit, kCheck };

struct TPageRow {
  int purpose;
  TRowKind kind;
  QWidget* control;
  TControlList dims;  // disabled when the purpose is unavailable
};

// Half to even, as the register's values are rounded for the controls. A value
// outside the int range (or not a number) gives `fallback`.
int RoundValue(double value, int fallback = -1) noexcept;

// The text as an integer: digits with an optional minus sign, blanks around
// allowed; anything else raises with the text named.
int TextToInteger(const QString& text);

void ReadRows(TWizardValues& values, const std::vector<TPageRow>& rows, const TProgressStep& step);
void WriteRows(TWizardValues& values, const std::vector<TPageRow>& rows, const TProgressStep& step);

// Shows every character of the edit's text as "*".
void ShowAsStars(QLineEdit* edit);

// Connects each row's control to the page's change handler: lists on their
// user selection, edits on their user edits, check boxes on their clicks.
void ConnectRowChanges(TWizardPage* page, const std::vector<TPageRow>& rows);

}  // namespace quillon::wizards
