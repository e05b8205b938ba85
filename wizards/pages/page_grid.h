#pragma once
// The grids of the wizard pages: a heading row and a title column (the
// grid's headers), cells edited in place by an editor set up per column, the
// double-width key command, and a password column shown as "*".

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <functional>
#include <vector>

#include "wizards/common/wizard_page.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards {

struct TGridColumn {
  int width = 64;
  int maxLength = 0;       // above 0: the editor keeps the text within it (without cutting)
  int intDigits = -1;      // 0 or more: a numeric editor with these digits
  int fracDigits = 0;      // of a numeric editor
  bool stars = false;      // shown as "*", in the cell and in its editor
  bool markerKey = false;  // Alt+D types the double-width marker
};

class TGridEditors : public QStyledItemDelegate {
 public:
  // Installs itself on `grid` and, when any column takes the key command,
  // filters the grid's keys.
  TGridEditors(QTableWidget* grid, std::vector<TGridColumn> columns);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  // The editor open now, if any.
  QLineEdit* Editor() const { return editor_; }
  // Keys of the grid and of its editors go here first (the editor is null
  // while no cell is edited); true swallows the key.
  using TKeyHandler = std::function<bool(QKeyEvent& key, QLineEdit* editor)>;
  void SetKeyHandler(TKeyHandler handler) { keys_ = std::move(handler); }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const TGridColumn* Column(int column) const;

  QTableWidget* grid_;
  std::vector<TGridColumn> columns_;
  mutable QPointer<QLineEdit> editor_;
  TKeyHandler keys_;
};

// The page's grid filling it, in a fixed-pitch font; an edited cell is a
// change of the page.
TWizardStringGrid* PageGrid(TWizardPage* page, const char* name);

// Headings and widths: `titleWidth` for the title column, one heading per
// column; `rows` data rows as designed.
void SetupPageGrid(QTableWidget* grid, int titleWidth, const std::vector<QString>& headings,
                   const std::vector<TGridColumn>& columns, int rows);
void SetRowTitle(QTableWidget* grid, int row, const QString& title);
QString RowTitle(const QTableWidget* grid, int row);
// A cell's text; empty for a cell never set or outside the grid.
QString CellText(const QTableWidget* grid, int row, int column);
// Sets a cell inside the grid (none outside) without the grid's signals.
void SetCellSilent(QTableWidget* grid, int row, int column, const QString& text);

}  // namespace quillon::wizards
