/*
 * Sets up the table grids of the wizard pages and controls how their cells are edited.
 * SetupPageGrid sizes a grid and gives it a TGridEditors delegate, which builds each cell's editor
 * from its column's description and also filters the keys of the grid and of the open editor. The
 * remaining functions get and set titles and cells; the setters block the grid's signals so that
 * filling a grid does not count as a change of the page.
 */
#include "wizards/pages/page_grid.h"

#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "driver/common/qt/qel_numeric_filter.h"
#include "wizards/pages/page_rows.h"

namespace quillon::wizards {

TGridEditors::TGridEditors(QTableWidget* grid, std::vector<TGridColumn> columns)
    : QStyledItemDelegate(grid), grid_(grid), columns_(std::move(columns)) {
  // The view does not take ownership of a delegate; the grid passed as parent to the base class
  // deletes it.
  grid->setItemDelegate(this);
  // Installed whatever the columns are, so a handler set later gets the grid's keys even without a
  // marker column.
  grid->installEventFilter(this);
}

// Null for a column without a description, including the -1 that currentColumn gives when there is
// no current cell.
const TGridColumn* TGridEditors::Column(int column) const {
  return column >= 0 && column < static_cast<int>(columns_.size()) ? &columns_[column] : nullptr;
}

QWidget* TGridEditors::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
  auto* edit = new QLineEdit(parent);
  edit->setFrame(false);
  if (const TGridColumn* c = Column(index.column())) {
    // A negative intDigits, the default, leaves a plain text editor.
    if (c->intDigits >= 0) new TQelNumericFilter(edit, c->intDigits, c->fracDigits, false);
    if (c->stars) ShowAsStars(edit);
    if (c->markerKey) InstallMarkerKey(edit);
  }
  // Kept for eventFilter and Editor(). The QPointer turns null when the view deletes the editor;
  // it is mutable because Qt declares this method const.
  editor_ = edit;
  return edit;
}

void TGridEditors::setEditorData(QWidget* editor, const QModelIndex& index) const {
  QStyledItemDelegate::setEditorData(editor, index);
  // The limit comes after the cell's text, which it must not cut.
  const TGridColumn* c = Column(index.column());
  auto* edit = qobject_cast<QLineEdit*>(editor);
  // The view may load the same editor again when the cell's data changes; the validator test keeps
  // that from adding a second limit and leaves any other validator in place.
  if (c != nullptr && c->maxLength > 0 && edit != nullptr && edit->validator() == nullptr) {
    edit->setValidator(new TLengthLimit(edit, c->maxLength));
  }
}

void TGridEditors::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const TGridColumn* c = Column(index.column());
  // Only the painted text changes, "abcd" to "****"; the item keeps the real one.
  if (c != nullptr && c->stars) option->text = QString(option->text.size(), u'*');
}

// Serves the grid and its editor alike. The key handler goes first and may swallow a key; Alt+D
// inside an editor is left to the filter InstallMarkerKey put there. Only the editor's events go
// on to the base class, which would otherwise treat the grid as an editor.
bool TGridEditors::eventFilter(QObject* watched, QEvent* event) {
  const bool onGrid = watched == grid_;
  if (event->type() == QEvent::KeyPress && (onGrid || (editor_ && watched == editor_.data()))) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (keys_ && keys_(*key, onGrid ? nullptr : editor_.data())) return true;
    if (onGrid && IsMarkerKey(*key)) {
      const TGridColumn* c = Column(grid_->currentColumn());
      if (c == nullptr || !c->markerKey) return false;
      // As a character typed into a cell: the editor opens with it.
      if (grid_->currentIndex().isValid()) {
        // Cleared first, so that a non-null editor_ after edit() proves that createEditor has just
        // run.
        editor_ = nullptr;
        grid_->edit(grid_->currentIndex());
        if (editor_) {
          // Selecting all makes the marker replace the cell's old text, as a typed character does.
          editor_->selectAll();
          editor_->insert(QString(kDoubleWidthMarker));
        }
      }
      return true;
    }
  }
  // The editors' own keys (Enter, Escape, Tab) are the delegate's.
  return onGrid ? false : QStyledItemDelegate::eventFilter(watched, event);
}

// Gives the page its layout, so the page must not have one yet.
TWizardStringGrid* PageGrid(TWizardPage* page, const char* name) {
  auto* grid = new TWizardStringGrid(page);
  grid->setObjectName(QString::fromUtf8(name));
  QFont font(QStringLiteral("Courier"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(11);
  grid->setFont(font);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid);
  QObject::connect(grid, &QTableWidget::itemChanged, page, &TWizardPage::ControlChange);
  return grid;
}

void SetupPageGrid(QTableWidget* grid, int titleWidth, const std::vector<QString>& headings,
                   const std::vector<TGridColumn>& columns, int rows) {
  // The counts come first: heading labels and widths apply only to columns that exist.
  grid->setColumnCount(static_cast<int>(columns.size()));
  grid->setRowCount(rows);
  grid->setHorizontalHeaderLabels(QStringList(headings.begin(), headings.end()));
  grid->verticalHeader()->setFixedWidth(titleWidth);
  grid->verticalHeader()->setDefaultSectionSize(18);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    grid->setColumnWidth(i, columns[i].width);
  }
  grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  new TGridEditors(grid, columns);
}

// Rows outside the grid are ignored. The grid owns the new header item and deletes the one it
// replaces.
void SetRowTitle(QTableWidget* grid, int row, const QString& title) {
  if (row < 0 || row >= grid->rowCount()) return;
  const QSignalBlocker blocker(grid);
  grid->setVerticalHeaderItem(row, new QTableWidgetItem(title));
}

QString RowTitle(const QTableWidget* grid, int row) {
  const QTableWidgetItem* item = grid->verticalHeaderItem(row);
  return item != nullptr ? item->text() : QString();
}

QString CellText(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item != nullptr ? item->text() : QString();
}

void SetCellSilent(QTableWidget* grid, int row, int column, const QString& text) {
  if (row < 0 || row >= grid->rowCount() || column < 0 || column >= grid->columnCount()) return;
  // Only the grid's own signals, such as itemChanged, are held back; its model is a separate
  // object and still has the view repaint the cell.
  const QSignalBlocker blocker(grid);
  // A cell never set has no item and needs a new one, which the grid then owns.
  if (QTableWidgetItem* item = grid->item(row, column)) {
    item->setText(text);
  } else {
    grid->setItem(row, column, new QTableWidgetItem(text));
  }
}

}  // namespace quillon::wizards
