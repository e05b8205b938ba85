/*
 * Two wizard pages that edit a run of register captions as numbered lines in a one-column grid;
 * the first also handles lines that stand for pictures, and two line counts. The lines live in
 * `lines_`, not in the grid: ReadSettings fills them from the driver, ShowLines copies them to the
 * cells, finished edits come back through itemChanged, and WriteSettings sends them. Inserting or
 * deleting a line shifts `lines_` and then redraws, so an open editor has to be brought in step by
 * hand.
 */
#include "wizards/pages/clishe_pages.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "driver/common/qt/qel_controls_utils.h"
#include "platform/sysutils/scope_guard.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "wizards/common/wizard_ui.h"
#include "wizards/pages/page_grid.h"
#include "wizards/pages/page_rows.h"
#include "wizards/pages/picture_manager.h"

namespace quillon::wizards {
namespace {

// clang-format off
const char kPictureHint[] = "Картинка";
const char kTextHint[] = "Текст";
const char kMarkerHint[] = "Символ двойной ширины";
const char kLinesLabel[] = "Количество строк:";
const char kReceiptLabel[] = "ЧЛ:";
const char kJournalLabel[] = "КЛ:";
const char kNumberSign[] = "№";
const char kMarginSign[] = " >";
// clang-format on

constexpr char kPictureMark = 10;
// The mark, the picture number and two bytes of left margin.
constexpr int kPictureCaptionLength = 4;
constexpr int kDesignedRows = 6;
constexpr int kImageSize = 12;
constexpr int kImageGap = 5;
// The count lists run from 0 to this number, so an entry's index equals its count.
constexpr int kMaxPrintLines = 20;

// The symbol drawn in picture lines: a framed landscape.
QPixmap PictureSymbol() {
  QPixmap pixmap(kImageSize, kImageSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.drawRect(0, 1, kImageSize - 1, kImageSize - 3);
  painter.drawLine(2, 8, 5, 4);
  painter.drawLine(5, 4, 7, 7);
  painter.drawLine(7, 7, 9, 5);
  painter.drawPoint(8, 3);
  return pixmap;
}

QString PictureText(const TPicture& picture) {
  // Picture 3 with a margin of 24 reads "№3 >24".
  return QString::fromUtf8(kNumberSign) + QString::number(picture.PictureNumber) +
         QString::fromUtf8(kMarginSign) + QString::number(picture.LeftMargin);
}

QIcon ButtonIcon(const char* letter) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(letter));
  return QIcon(pixmap);
}

TGridEditors* EditorsOf(const QTableWidget* grid) {
  // The cast is unchecked: the grid's delegate must be a TGridEditors, which TClisheGrid sees to
  // by installing TPictureCells.
  return static_cast<TGridEditors*>(grid->itemDelegate());
}

}  // namespace

// Recognises a picture by the caption's first byte and reads its number and margin, high byte
// first: 10, 3, 1, 44 is picture 3 at margin 1 * 256 + 44 = 300. Bytes after the fourth are
// ignored, and a shorter caption is taken as text.
std::optional<TPicture> PictureOfCaption(const fiscal::WideString& caption) {
  const fiscal::AnsiString bytes = fiscal::WideToAnsi(caption);
  if (bytes.size() < kPictureCaptionLength || bytes[0] != kPictureMark) return std::nullopt;
  // Unsigned, since a byte above 127 could otherwise turn negative and spoil the margin.
  const auto byte = [&bytes](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  return TPicture{byte(1), static_cast<std::uint16_t>(byte(2) << 8 | byte(3))};
}

fiscal::WideString PictureCaption(const TPicture& picture) {
  // The reverse of PictureOfCaption: margin 300 is stored as 1, 44.
  const char bytes[] = {kPictureMark, static_cast<char>(picture.PictureNumber),
                        static_cast<char>(picture.LeftMargin >> 8),
                        static_cast<char>(picture.LeftMargin & 0xFF)};
  // The length is given explicitly because a margin below 256 has a zero high byte, at which a
  // plain C string would end.
  return fiscal::AnsiToWide(std::string_view(bytes, sizeof bytes));
}

void ShiftRowsDown(std::vector<TClisheLine>& lines, int row, int last) {
  // Runs from the bottom up, or the first line would be copied over all the others. For rows 2 to
  // 5 it moves 4 to 5, 3 to 4 and 2 to 3. The old last line is lost and `row` stays doubled, so
  // the caller checks the last line first and clears `row` afterwards.
  for (int r = last - 1; r >= row; --r) lines[r + 1] = lines[r];
}

void ShiftRowsUp(std::vector<TClisheLine>& lines, int row, int last) {
  // Runs from the top down for the same reason: 3 to 2, 4 to 3, 5 to 4. The last row stays doubled
  // until the caller clears it.
  for (int r = row; r < last; ++r) lines[r] = lines[r + 1];
}

namespace {

// The grid of a header page: line numbers as row titles, one column of
// lines, picture lines painted as their symbol and reference.
class TClisheGrid : public TWizardStringGrid {
 public:
  // `line` gives the line behind a grid row, or null to have the cell painted as plain text. It is
  // called at each painting, so whatever it refers to must outlive the grid.
  TClisheGrid(QWidget* page, int lineLength, bool markerKey,
              std::function<const TClisheLine*(int row)> line)
      : TWizardStringGrid(page) {
    setObjectName(QStringLiteral("SGClishe"));
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(11);
    setFont(font);
    // The column holds `lineLength` characters of the fixed-pitch font plus 4 pixels: at 7 pixels
    // a character, 40 characters need 284.
    SetupPageGrid(this, 30, {QString()},
                  {{QFontMetrics(font).horizontalAdvance(u' ') * lineLength + 4, lineLength, -1, 0,
                    false, markerKey}},
                  kDesignedRows);
    horizontalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A Qt view does not delete a delegate that is replaced, so the one set so far is removed
    // here.
    delete itemDelegate();  // the plain editors: these cells also paint pictures
    setItemDelegate(new TPictureCells(this, lineLength, markerKey, std::move(line)));
  }

 private:
  class TPictureCells : public TGridEditors {
   public:
    TPictureCells(QTableWidget* grid, int lineLength, bool markerKey,
                  std::function<const TClisheLine*(int row)> line)
        : TGridEditors(grid, {{0, lineLength, -1, 0, false, markerKey}}),
          line_(std::move(line)),
          symbol_(PictureSymbol()) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
      // Looked up at painting time, so a changed picture shows after a repaint although the cell's
      // own text stays empty.
      const TClisheLine* line = line_(index.row());
      if (line == nullptr || !line->picture) {
        TGridEditors::paint(painter, option, index);
        return;
      }
      const QString text = PictureText(*line->picture);
      const QRect cell = option.rect;
      const int textWidth = option.fontMetrics.horizontalAdvance(text);
      // Centres symbol, gap and text as one block: a 300-pixel cell with 60 pixels of text starts
      // it at (300 - 12 - 60 - 5) / 2 = 111.
      const int x = cell.left() + (cell.width() - kImageSize - textWidth - kImageGap) / 2;
      const int y = cell.top() + (cell.height() - kImageSize) / 2;
      // The base painting is bypassed for pictures, so the background has to be filled here.
      painter->fillRect(cell, option.palette.base());
      painter->drawPixmap(x, y, symbol_);
      painter->setFont(option.font);
      painter->drawText(QRect(x + kImageSize + kImageGap, cell.top(), textWidth + 1, cell.height()),
                        Qt::AlignVCenter, text);
    }

   private:
    std::function<const TClisheLine*(int row)> line_;
    QPixmap symbol_;
  };
};

}  // namespace

// Builds the tool row, the two count lists and the grid, then connects them. `lines_` gets its
// full kLines entries at once, while the grid's row count follows the captions read, so code that
// walks the rows has to respect both limits.
TfrmWizard_Clishe2_3Prop::TfrmWizard_Clishe2_3Prop(QWidget* owner, const Variant& driver,
                                                   int lineLength, bool editKeys)
    : TWizardPage(owner),
      FDriver(driver),
      FLineLength(lineLength),
      FEditKeys(editKeys),
      lines_(kLines) {
  setObjectName(QStringLiteral("frmWizard_Clishe2_3Prop"));
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedHeight(24);
  const auto tool = [this](const char* name, const char* hint, const char* letter, int left) {
    auto* button = new QToolButton(Panel2);
    button->setObjectName(QString::fromUtf8(name));
    button->setToolTip(QString::fromUtf8(hint));
    button->setIcon(ButtonIcon(letter));
    // Without focus of their own, the buttons leave the cell editor and its caret alone, which the
    // marker button needs to insert at the caret.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, 0, 24, 24);
    return button;
  };
  SpeedButton1 = tool("SpeedButton1", kPictureHint, "P", 0);
  SpeedButton2 = tool("SpeedButton2", kTextHint, "T", 24);
  SpeedButton3 = tool("SpeedButton3", kMarkerHint, "\xC2\xBB", 48);
  auto* panel1 = new QWidget(Panel2);
  panel1->setObjectName(QStringLiteral("Panel1"));
  panel1->setFixedSize(263, 24);
  auto* panelLayout = new QHBoxLayout(Panel2);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addStretch(1);
  panelLayout->addWidget(panel1);
  (new QLabel(QString::fromUtf8(kLinesLabel), panel1))->move(4, 6);
  auto* receiptLabel = new QLabel(QString::fromUtf8(kReceiptLabel), panel1);
  // ReadSettings finds the label by this name to disable it together with its list; the two names
  // must stay equal.
  receiptLabel->setObjectName(QStringLiteral("lblCountPrintLinesReceipt"));
  receiptLabel->move(108, 6);
  auto* journalLabel = new QLabel(QString::fromUtf8(kJournalLabel), panel1);
  journalLabel->setObjectName(QStringLiteral("lblCountPrintLinesJourn"));
  journalLabel->move(187, 6);
  cbCountPrintLinesReceipt = new QComboBox(panel1);
  cbCountPrintLinesReceipt->setObjectName(QStringLiteral("cbCountPrintLinesReceipt"));
  cbCountPrintLinesReceipt->setGeometry(130, 2, 49, 21);
  cbCountPrintLinesJourn = new QComboBox(panel1);
  cbCountPrintLinesJourn->setObjectName(QStringLiteral("cbCountPrintLinesJourn"));
  cbCountPrintLinesJourn->setGeometry(208, 2, 49, 21);
  for (QComboBox* combo : {cbCountPrintLinesReceipt, cbCountPrintLinesJourn}) {
    for (int i = 0; i <= kMaxPrintLines; ++i) combo->addItem(QString::number(i));
    // No count is selected until the settings are read.
    combo->setCurrentIndex(-1);
    // `activated` is emitted for the user's choices, not for an index set by code, so showing a
    // value that was read does not count as a change.
    connect(combo, &QComboBox::activated, this, &TWizardPage::ControlChange);
  }
  receiptLabel->setBuddy(cbCountPrintLinesReceipt);
  journalLabel->setBuddy(cbCountPrintLinesJourn);

  SGClishe = new TClisheGrid(this, FLineLength, FEditKeys, [this](int row) {
    // Rows outside the stored lines give null and are painted as plain cells.
    return row >= 0 && row < kLines ? &lines_[static_cast<std::size_t>(row)] : nullptr;
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel2);
  layout->addWidget(SGClishe, 1);
  resize(357, 211);

  connect(SGClishe, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Takes a finished edit into `lines_`. Changes made by code emit the same signal, which is why
    // ShowLines blocks it.
    if (item->row() < kLines) lines_[static_cast<std::size_t>(item->row())].text = item->text();
    ControlChange();
  });
  connect(SGClishe, &QTableWidget::currentCellChanged, this, [this] { SGClisheClick(); });
  connect(SGClishe, &QTableWidget::cellDoubleClicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
  EditorsOf(SGClishe)->SetKeyHandler([this](QKeyEvent& key, QLineEdit*) {
    // Leaves out the keypad flag, so that Enter on the numeric keypad counts as a key without
    // modifiers.
    const auto mods = key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                         Qt::MetaModifier);
    if (FEditKeys && mods == Qt::AltModifier) {
      if (key.key() == Qt::Key_P) {
        SpeedButton1Click();
        return true;
      }
      if (key.key() == Qt::Key_T) {
        SpeedButton2Click();
        return true;
      }
    }
    if (mods != Qt::NoModifier) return false;
    // InsertLine and DeleteLine return false when they do not apply, for instance with the caret
    // in mid-text, and that result is passed on so the key is not reported as used.
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) return InsertLine();
    if (key.key() == Qt::Key_Delete) return DeleteLine();
    return false;
  });
}

bool TfrmWizard_Clishe2_3Prop::HasPicture(int row) const {
  // The range check also covers -1, the current row of a grid without a current cell, so callers
  // may pass that in directly.
  return row >= 0 && row < kLines && lines_[static_cast<std::size_t>(row)].picture.has_value();
}

void TfrmWizard_Clishe2_3Prop::ShowLines() {
  // Setting texts and flags would emit itemChanged, whose handler would overwrite the text kept
  // under a picture with the cell's empty one.
  const QSignalBlocker blocker(SGClishe);
  for (int row = 0; row < SGClishe->rowCount() && row < kLines; ++row) {
    const TClisheLine& line = lines_[static_cast<std::size_t>(row)];
    SetRowTitle(SGClishe, row, QString::number(row + 1));
    SetCellSilent(SGClishe, row, 0, line.picture ? QString() : line.text);
    QTableWidgetItem* item = SGClishe->item(row, 0);
    // A picture line is made read-only so that no text editor opens over it; a text line gets the
    // flag back.
    item->setFlags(line.picture ? item->flags() & ~Qt::ItemIsEditable
                                : item->flags() | Qt::ItemIsEditable);
  }
  // Changing one picture for another leaves the cell text empty as before, so the repaint has to
  // be requested.
  SGClishe->viewport()->update();
}

void TfrmWizard_Clishe2_3Prop::SGClisheClick() {
  const int row = SGClishe->currentRow();
  if (row < 0) return;
  if (HasPicture(row)) {
    // The line may have become a picture while its editor was open; the editor is closed so that
    // it does not cover the picture.
    if (QLineEdit* editor = EditorsOf(SGClishe)->Editor()) {
      SGClishe->closePersistentEditor(SGClishe->item(row, 0));
      editor->clearFocus();
    }
    return;
  }
  // Opens the editor as soon as a text line becomes current, but not while the grid is hidden or
  // an editor is already open.
  if (EditorsOf(SGClishe)->Editor() == nullptr && SGClishe->isVisible()) {
    SGClishe->edit(SGClishe->currentIndex());
  }
}

void TfrmWizard_Clishe2_3Prop::LineCommandDone(int row) {
  // Comes first because it renews the editable flag; a line just turned back into text could not
  // be opened for editing before that.
  ShowLines();
  SGClishe->setCurrentCell(row, 0);
  // Called directly, since setting the cell that is already current emits no currentCellChanged.
  SGClisheClick();
  // ShowLines blocked the grid's signals, so the change is reported here.
  ControlChange();
}

void TfrmWizard_Clishe2_3Prop::SpeedButton1Click() {
  const int row = SGClishe->currentRow();
  if (row < 0 || row >= kLines) return;
  TClisheLine& line = lines_[static_cast<std::size_t>(row)];
  // The input starts from the line's own picture, or from picture 1 at margin 0 on a text line.
  std::uint8_t number = line.picture ? line.picture->PictureNumber : 1;
  int margin = line.picture ? line.picture->LeftMargin : 0;
  try {
    if (!InputPicture(FDriver.Driver(), number, margin)) return;
  } catch (...) {
    ShowCaughtWizardError();  // the line stays as it was
    return;
  }
  // Set after the input was accepted, so a cancel or an error changes nothing. The line's text is
  // kept beneath the picture.
  line.picture = TPicture{number, static_cast<std::uint16_t>(margin)};
  LineCommandDone(row);
}

void TfrmWizard_Clishe2_3Prop::SpeedButton2Click() {
  const int row = SGClishe->currentRow();
  if (!HasPicture(row)) return;
  // Dropping the picture brings back the text the line had before; a picture read from the
  // register has none, so its line becomes empty.
  lines_[static_cast<std::size_t>(row)].picture.reset();
  LineCommandDone(row);
}

void TfrmWizard_Clishe2_3Prop::SpeedButton3Click() {
  const int row = SGClishe->currentRow();
  if (row < 0 || HasPicture(row)) return;
  QLineEdit* editor = EditorsOf(SGClishe)->Editor();
  if (editor == nullptr) {
    SGClishe->edit(SGClishe->currentIndex());
    // Asked for again because edit() may have opened an editor; it is still null if the cell could
    // not be edited, hence the next check.
    editor = EditorsOf(SGClishe)->Editor();
  }
  // Goes in at the caret and replaces any selected text.
  if (editor != nullptr) editor->insert(QString(kDoubleWidthMarker));
}

namespace {
// Enter and Delete act only with the caret at the start and nothing selected.
bool AtLineStart(const QLineEdit* editor) {
  return editor != nullptr && editor->cursorPosition() == 0 && !editor->hasSelectedText();
}
}  // namespace

// Opens an empty line at the current row: with A, B and an empty third line, and the caret at the
// start of B, the result is A, empty, B.
bool TfrmWizard_Clishe2_3Prop::InsertLine() {
  const int row = SGClishe->currentRow();
  // The last line shown. It is -1 for an empty grid, but then the current row is -1 as well and
  // the function returns before using it.
  const int last = std::min(SGClishe->rowCount(), kLines) - 1;
  QLineEdit* editor = EditorsOf(SGClishe)->Editor();
  if (row < 0 || !AtLineStart(editor)) return false;
  // Text still in the editor has not reached `lines_` yet. It is stored before the last line is
  // checked, because the current line may be that last one.
  lines_[static_cast<std::size_t>(row)].text = editor->text();
  const TClisheLine& lastLine = lines_[static_cast<std::size_t>(last)];
  // Refuses when the last line is in use, as the shift would push it out.
  if (!lastLine.text.isEmpty() || lastLine.picture) return false;
  ShiftRowsDown(lines_, row, last);
  lines_[static_cast<std::size_t>(row)] = {};
  // The open editor still holds the text that has moved down; left there, it would end up in the
  // new line as well.
  editor->clear();
  LineCommandDone(row);
  return true;
}

bool TfrmWizard_Clishe2_3Prop::DeleteLine() {
  const int row = SGClishe->currentRow();
  const int last = std::min(SGClishe->rowCount(), kLines) - 1;
  if (row < 0) return false;
  QLineEdit* editor = EditorsOf(SGClishe)->Editor();
  // A text line being edited is removed when it is empty, so that Delete inside a text still
  // deletes characters. A picture line has no such condition.
  if (editor != nullptr && !HasPicture(row)) {
    if (!AtLineStart(editor) || !editor->text().isEmpty()) return false;
  }
  ShiftRowsUp(lines_, row, last);
  lines_[static_cast<std::size_t>(last)] = {};
  // The editor stays on this row, so it takes the text of the line that moved up; otherwise its
  // old content could be written over that line.
  if (editor != nullptr) editor->setText(lines_[static_cast<std::size_t>(row)].text);
  LineCommandDone(row);
  return true;
}

void TfrmWizard_Clishe2_3Prop::ReadSettings(const TProgressStep& step) {
  // Rows are counted afresh, or a second reading would add its lines below those of the first.
  SGClishe->ResetRowsRead();
  // Shows the lines on every way out, so those read before a driver error still appear.
  const fiscal::ScopeGuard show([this] { ShowLines(); });
  for (int l = 1; l <= kLines; ++l) {
    const fiscal::WideString caption = FDriver.ReadCaption(68 + l, {SGClishe});
    TClisheLine& line = lines_[static_cast<std::size_t>(l - 1)];
    // Tested on the raw caption, before the marker conversion meant for text.
    line.picture = PictureOfCaption(caption);
    line.text = line.picture ? QString() : ShowMarkers(fiscal::ToQString(caption));
    step();
  }
  const auto readCount = [this](int purpose, QComboBox* combo, const char* label) {
    // Passing the label along with the list greys out both when the register has no such count.
    ShowListValue(combo,
                  FDriver.ReadValue(purpose, {findChild<QLabel*>(QString::fromUtf8(label)), combo}),
                  false);
  };
  readCount(66, cbCountPrintLinesReceipt, "lblCountPrintLinesReceipt");
  step();
  readCount(67, cbCountPrintLinesJourn, "lblCountPrintLinesJourn");
  step();
}

// Sends `lines_` in the order of reading and makes the same number of progress steps, one per line
// and two for the counts. A driver error ends the writing part way, with the earlier lines already
// sent.
void TfrmWizard_Clishe2_3Prop::WriteSettings(const TProgressStep& step) {
  for (int l = 1; l <= kLines; ++l) {
    const TClisheLine& line = lines_[static_cast<std::size_t>(l - 1)];
    // A picture takes precedence over any text kept beneath it, which is not sent.
    FDriver.WriteCaption(68 + l, line.picture ? PictureCaption(*line.picture)
                                              : fiscal::FromQString(HideMarkers(line.text)));
    step();
  }
  for (const auto& [purpose, combo] :
       {std::pair{66, cbCountPrintLinesReceipt}, std::pair{67, cbCountPrintLinesJourn}}) {
    FDriver.WriteValue(purpose, ListValueToWrite(combo, false));
    step();
  }
}

// A page of text lines only, for any run of captions. A negative `lineCount` is raised to 0, since
// as an unsigned size it would ask for a huge vector.
TfrmWizard_ClisheProp::TfrmWizard_ClisheProp(QWidget* owner, const Variant& driver,
                                             int firstCaption, int lineCount, int lineLength)
    : TWizardPage(owner),
      FDriver(driver),
      FFirstCaption(firstCaption),
      FLineCount(lineCount),
      FLineLength(lineLength),
      lines_(static_cast<std::size_t>(std::max(lineCount, 0))) {
  setObjectName(QStringLiteral("frmWizard_ClisheProp"));
  // Null for each row, so the grid paints its cells as text.
  SGClishe = new TClisheGrid(this, FLineLength, false, [](int) { return nullptr; });
  // Lets the view open the editor when the current cell changes; the other page does this in
  // SGClisheClick, where picture lines must be left out.
  SGClishe->setEditTriggers(SGClishe->editTriggers() | QAbstractItemView::CurrentChanged);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(SGClishe);
  resize(352, 149);
  connect(SGClishe, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->row() < FLineCount) lines_[static_cast<std::size_t>(item->row())].text = item->text();
    ControlChange();
  });
  EditorsOf(SGClishe)->SetKeyHandler([this](QKeyEvent& key, QLineEdit* editor) {
    if (editor == nullptr || key.modifiers() != Qt::NoModifier) return false;
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) return InsertLine();
    if (key.key() == Qt::Key_Delete) return DeleteLine();
    return false;
  });
}

QString TfrmWizard_ClisheProp::LineText(int row) const {
  // The row is not checked: it must lie from 0 to FLineCount - 1.
  return lines_[static_cast<std::size_t>(row)].text;
}

void TfrmWizard_ClisheProp::ShowLines() {
  // The grid may have fewer rows than there are lines when the register lacks some captions, so
  // both limits apply.
  for (int row = 0; row < SGClishe->rowCount() && row < FLineCount; ++row) {
    SetRowTitle(SGClishe, row, QString::number(row + 1));
    SetCellSilent(SGClishe, row, 0, lines_[static_cast<std::size_t>(row)].text);
  }
}

bool TfrmWizard_ClisheProp::InsertLine() {
  const int row = SGClishe->currentRow();
  const int last = std::min(SGClishe->rowCount(), FLineCount) - 1;
  QLineEdit* editor = EditorsOf(SGClishe)->Editor();
  if (row < 0 || !AtLineStart(editor)) return false;
  // Stored before the test below, which may concern this very line.
  lines_[static_cast<std::size_t>(row)].text = editor->text();
  // No free line at the end, so nothing is shifted and no text is lost.
  if (!lines_[static_cast<std::size_t>(last)].text.isEmpty()) return false;
  ShiftRowsDown(lines_, row, last);
  lines_[static_cast<std::size_t>(row)] = {};
  editor->clear();
  ShowLines();
  return true;
}

bool TfrmWizard_ClisheProp::DeleteLine() {
  const int row = SGClishe->currentRow();
  const int last = std::min(SGClishe->rowCount(), FLineCount) - 1;
  QLineEdit* editor = EditorsOf(SGClishe)->Editor();
  // Acts on an empty line under an open editor; with any text left, Delete keeps its usual
  // meaning.
  if (row < 0 || !AtLineStart(editor) || !editor->text().isEmpty()) return false;
  ShiftRowsUp(lines_, row, last);
  lines_[static_cast<std::size_t>(last)] = {};
  editor->setText(lines_[static_cast<std::size_t>(row)].text);
  // setText leaves the caret at the end; back at the start, Enter can insert a line again straight
  // away.
  editor->setCursorPosition(0);
  ShowLines();
  return true;
}

void TfrmWizard_ClisheProp::ReadSettings(const TProgressStep& step) {
  SGClishe->ResetRowsRead();
  const fiscal::ScopeGuard show([this] { ShowLines(); });
  for (int l = 1; l <= FLineCount; ++l) {
    // With a first caption of 20 and four lines, this reads captions 20 to 23.
    lines_[static_cast<std::size_t>(l - 1)].text =
        fiscal::ToQString(FDriver.ReadCaption(FFirstCaption + l - 1, {SGClishe}));
    step();
  }
}

void TfrmWizard_ClisheProp::WriteSettings(const TProgressStep& step) {
  for (int l = 1; l <= FLineCount; ++l) {
    // The text goes out as it was typed; unlike the other page, this one converts no markers.
    FDriver.WriteCaption(FFirstCaption + l - 1,
                         fiscal::FromQString(lines_[static_cast<std::size_t>(l - 1)].text));
    step();
  }
}

TWizardPage* CreateClishe2_3Prop(QWidget* owner, const Variant& driver, int lineLength,
                                 bool editKeys) {
  return new TfrmWizard_Clishe2_3Prop(owner, driver, lineLength, editKeys);
}

TWizardPage* CreateClisheProp(QWidget* owner, const Variant& driver, int firstCaption,
                              int lineCount, int lineLength) {
  return new TfrmWizard_ClisheProp(owner, driver, firstCaption, lineCount, lineLength);
}

}  // namespace quillon::wizards
