#pragma once
// A page's rows written as a table of specifications: purpose, control and
// label names, label text and list entries; the controls are made from it and
// the page's TPageRow table follows from the controls made.

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "wizards/pages/page_rows.h"

namespace quillon::wizards {

// A list entry of a row: its text and the number it stands for.
using TEntry = TListEntry;

// One row of a page: its purpose and control, the label that names it (none
// for a check box, whose caption is `label`) and the entries of a list (null:
// the numbers 1 to `entryCount`).
struct TRowSpec {
  int purpose;
  const char* control;
  TRowKind kind;
  const char* labelName;
  const char* label;
  const TEntry* entries;
  int entryCount;
};

// The lists the print pages share: on which tapes a detail is printed, and
// how the non-resettable sum is.
// clang-format off
inline constexpr TEntry kTapeEntries[] = {{"Не печатать", 0}, {"Печатать на ЧЛ", 1}, {"Печатать на КЛ", 2}, {"Печатать на ЧЛ и КЛ", 3}};
inline constexpr TEntry kPrintDontZeroSummEntries[] = {{"Не печатать", 0}, {"Печатать всю сумму", 1}, {"Печатать последнюю сумму", 3}};
// clang-format on

// The row's list entries, each with its number attached (1, 2, ... when the
// row names none); none selected.
void FillList(QComboBox* combo, const TRowSpec& spec);

// The rows in the table's order, from the controls made (by control name); a
// row with a label dims the label with its control.
std::vector<TPageRow> RowsOf(std::span<const TRowSpec> specs,
                             const std::map<std::string, QWidget*>& made, const QWidget* page);

// The row of `purpose`; the first row when no row has that purpose.
const TRowSpec& SpecOf(std::span<const TRowSpec> specs, int purpose);

inline constexpr int kSpecRowPitch = 24;
inline constexpr int kSpecLabelLeft = 8;
inline constexpr int kSpecListHeight = 21;

// The row's label at the page's left, level with a control at `top`.
QLabel* MakeLabel(QWidget* parent, const TRowSpec& spec, int top);
// The row's list at the place given, filled.
QComboBox* MakeList(QWidget* parent, const TRowSpec& spec, int left, int top, int width);

}  // namespace quillon::wizards
