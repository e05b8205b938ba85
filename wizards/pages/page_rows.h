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

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QWidget>
#include <span>
#include <utility>
#include <vector>

#include "wizards/common/wizard_page.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards {

enum class TRowKind {
  kValueList,          // the selected entry's attached number
  kIndexList,          // the selected position
  kIntegerEdit,        // an integer in decimal
  kFloatEdit,          // a number with the regional separator (read also with "." or ",")
  kCaptionEdit,        // a caption as it stands
  kMarkedCaptionEdit,  // a caption with the double-width marker shown as "»"
  kCheck,              // checked when above 0
  kDateCaption,        // a caption holding a date in the short date format, or none
};

struct TPageRow {
  int purpose;
  TRowKind kind;
  QWidget* control;
  TControlList dims;  // disabled when the purpose is unavailable
};

// An entry of a list: its text and the number it stands for.
struct TListEntry {
  const char* text;
  int number;
};

// Adds the entries to the list, each with its number attached, and leaves the
// list without a selection.
void AddEntries(QComboBox* combo, std::span<const TListEntry> entries);

// Half to even, as the register's values are rounded for the controls. A value
// outside the int range (or not a number) gives `fallback`.
int RoundValue(double value, int fallback = -1) noexcept;

// A list's register value: the entry that carries it (its attached number,
// or its position) is selected without a change signal; when none does, the
// list shows no selection and keeps the value, so that a write gives the
// register back what it had unless the user picks an entry.
void ShowListValue(QComboBox* combo, double value, bool byNumber);
double ListValueToWrite(const QComboBox* combo, bool byNumber);

// The text as an integer: digits with an optional minus sign, blanks around
// allowed; anything else raises with the text named.
int TextToInteger(const QString& text);

void ReadRows(TWizardValues& values, const std::vector<TPageRow>& rows, const TProgressStep& step);
void WriteRows(TWizardValues& values, const std::vector<TPageRow>& rows, const TProgressStep& step);

// The register's double-width control character and how the wizards show it.
inline constexpr char16_t kDoubleWidthChar = 9;
inline constexpr char16_t kDoubleWidthMarker = 0xBB;  // "»"
QString ShowMarkers(const QString& registerText);
QString HideMarkers(const QString& shownText);

// The text as a number with either separator; anything else raises with the
// text named.
double TextToFloat(const QString& text);

// Alt+D typed into the edit inserts the double-width marker at the caret
// (within the edit's limits) and is swallowed.
void InstallMarkerKey(QLineEdit* edit);
bool IsMarkerKey(const QKeyEvent& event);

// Keeps a text from growing beyond `limit` characters, without cutting a
// longer text it was given: such a text may only shrink. Install it once the
// edit holds its text.
class TLengthLimit : public QValidator {
 public:
  TLengthLimit(QLineEdit* edit, int limit);
  State validate(QString& input, int& pos) const override;

 private:
  int limit_;
  int accepted_ = 0;  // the length of the text the edit holds
};

// A label at `labelTop` and its control 16 pixels below, both at the left
// of `panel`, controls 164 x 21. Returns the label.
QLabel* PlaceLabeled(QWidget* panel, const char* labelName, const char* labelText, int labelTop,
                     QWidget* control, const char* controlName);

// The two panels of a page of lists, as wide as a column of controls: one
// named "Panel2" on the left and one named "Panel1" on the right. Returns
// {left, right}.
std::pair<QWidget*, QWidget*> AddSidePanels(QWidget* page);

// Shows every character of the edit's text as "*".
void ShowAsStars(QLineEdit* edit);

// Connects each row's control to the page's change handler: lists on their
// user selection, edits on their user edits, check boxes on their clicks.
void ConnectRowChanges(TWizardPage* page, const std::vector<TPageRow>& rows);

// A page whose settings are all rows of one table.
class TRowsPage : public TWizardPage {
 public:
  TRowsPage(QWidget* owner, const Variant& driver) : TWizardPage(owner), FDriver(driver) {}
  int StepCount() const override { return static_cast<int>(rows_.size()); }

 protected:
  // Takes the table and connects its controls to the change handler.
  void SetRows(std::vector<TPageRow> rows);
  void ReadSettings(const TProgressStep& step) override;
  void WriteSettings(const TProgressStep& step) override;

  TWizardValues FDriver;

 private:
  std::vector<TPageRow> rows_;
};

}  // namespace quillon::wizards
