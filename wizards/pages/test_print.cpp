/*
 * Prints test blocks for the combinations of ticked print parameter values, so that their effect
 * can be compared on paper. The dialog shows the parameters as a tree whose groups can be
 * reordered by dragging, and that order decides both how the combinations are nested and how the
 * lines of a block follow. A run saves the values in force for all parameters, sets and prints one
 * combination after another, then restores the saved values even if printing failed or was
 * aborted. The driver is used through properties set before a call, so the order of those steps
 * matters.
 */
#include "wizards/pages/test_print.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>
#include <iterator>
#include <optional>

#include "driver/common/qel_str_utils.h"
#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "wizards/common/late_bound.h"
#include "wizards/common/wizard_controls.h"
#include "wizards/common/wizard_ui.h"
#include "wizards/common/wizard_values.h"
#include "wizards/pages/page_rows.h"

namespace quillon::wizards {
namespace {

// Text and value are kept apart because a value need not be the entry's position: the font
// heights, for instance, are 1 and 3.
struct TValue {
  const char* text;
  int value;
};

// One print parameter: its group's text, the short title of its test line,
// its value purposes (receipt tape first) and its values (null: 1 to 15).
struct TSettingRow {
  const char* group;
  const char* title;
  std::vector<int> purposes;
  const TValue* values;
  std::size_t valueCount;
};

// clang-format off
const TValue kValues0[] = {{"ЧЛ", 1}, {"КЛ", 2}, {"ЧЛ и КЛ", 3}};
const TValue kValues1[] = {{"Быстро", 0}, {"Качественно", 1}};
const TValue kValues2[] = {{"Быстрая", 0}, {"Качественная", 1}};
const TValue kValues6[] = {{"1 (8 x 6)", 1}, {"2 (7 x 6)", 2}, {"3 (6 x 6)", 3}, {"4 (5 x 6)", 4}};
const TValue kValues7[] = {{"Растянутая", 1}, {"Единичная", 3}};
// The row index is stored in the tree nodes, so it identifies a parameter even after its group is
// dragged elsewhere. Where a row has two purposes, a test sets both to the same value, which is
// why they share one list of values.
const TSettingRow kSettings[] = {
    {"Печатать на ЧЛ и(или) КЛ", "Печ. на", {83}, kValues0, std::size(kValues0)},
    {"Режим печати", "Реж. печ.", {75}, kValues1, std::size(kValues1)},
    {"Одностанционная печать", "Одн. ст.", {74}, kValues2, std::size(kValues2)},
    {"Качество печати", "Качест.", {79}, nullptr, 0},
    {"Яркость", "Яркость", {47, 68}, nullptr, 0},
    {"Межстрочный интервал", "М.с. инт", {60, 61}, nullptr, 0},
    {"Шрифт", "Шрифт", {62, 63}, kValues6, std::size(kValues6)},
    {"Высота шрифта", "Выс. ш.", {64, 65}, kValues7, std::size(kValues7)},
};
const char kRootText[] = "Параметры";
const char kTestText[] = "Тест";
const char kCloseText[] = "Закрыть";
const char kRunningText[] = "Выполняется тест. Ждите...";
const char kAbortText[] = "Прервать";
// clang-format on

constexpr int kNumericValues = 15;
constexpr int kSettingRole = Qt::UserRole + 1;  // a group's row of kSettings
constexpr int kValueRole = Qt::UserRole + 2;    // a value node's value
constexpr int kNoConnection = -1;

// Only valid for a group node. The root and the value nodes have no kSettingRole data, and a
// missing number reads as 0, which would pass for the first setting.
const TSettingRow& SettingOf(const QTreeWidgetItem* group) {
  return kSettings[static_cast<std::size_t>(group->data(0, kSettingRole).toInt())];
}

// The description is read from the driver at this moment, so call this right after the failed
// call, before another one can replace the text.
[[noreturn]] void RaiseDriverError(const Variant& driver, int code) {
  throw EWizardDriverError(code, LateGet(driver, u"ResultDescription").AsString());
}

}  // namespace

// The progress of a run: one step a block.
class TBlockProgress {
 public:
  // The block count is a long long while the window takes an int, so it is capped at INT32_MAX
  // before the cast.
  explicit TBlockProgress(long long blocks) {
    fiscal::ProgressOptions options;
    options.status = fiscal::Utf8ToWide(kRunningText);
    options.minimum = 0;
    options.maximum = static_cast<int>(std::min<long long>(blocks, INT32_MAX));
    options.buttonCaption = fiscal::Utf8ToWide(kAbortText);
    window_ = fiscal::CurrentUiServices().ShowProgress(options);
  }
  void StepIt() {
    // ShowProgress may give no window; the run then goes on without progress and can't be aborted.
    if (window_) window_->StepIt();
  }
  // The button was pressed since the last block.
  bool Aborted() { return window_ && window_->CheckCancel(); }

 private:
  std::unique_ptr<fiscal::ProgressWindow> window_;
};

struct TfrmWizard_TestPrintParams2_3Prop::TGroupRun {
  QTreeWidgetItem* group;
  // The bytes are in the order of the setting's purposes, and RestoreProfileValues matches them by
  // index. A byte holds 0 to 255, so larger values would not survive the saving.
  std::string saved;   // the values in force before the test, one byte a purpose
  int valueIndex = 0;  // of the value printed in the block
};

TProfileTree::TProfileTree(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("TVProfile"));
  setHeaderHidden(true);
  setIndentation(19);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDragEnabled(true);
  setAcceptDrops(true);
}

// True just for nodes on the second level: the root has no parent, and a value node's parent has a
// parent of its own. Null gives false, so results of itemAt can be passed directly.
bool TProfileTree::IsGroup(const QTreeWidgetItem* node) {
  return node != nullptr && node->parent() != nullptr && node->parent()->parent() == nullptr;
}

// Reorders groups under the root and ignores any other pair, as well as a group dropped on itself.
void TProfileTree::MoveGroup(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
  if (!IsGroup(dragged) || !IsGroup(target) || dragged == target) return;
  QTreeWidgetItem* root = dragged->parent();
  const int from = root->indexOfChild(dragged);
  const int to = root->indexOfChild(target);
  // Taking an item out of the tree loses its expanded state, so it is noted here and set again
  // after the insertion.
  const bool expanded = dragged->isExpanded();
  root->takeChild(from);
  // After the target when it stood after the dragged group, else before it.
  const int at = root->indexOfChild(target) + (to > from ? 1 : 0);
  root->insertChild(at, dragged);
  dragged->setExpanded(expanded);
}

// Without a call to the base class, the only drops offered are those of one group on another.
void TProfileTree::dragMoveEvent(QDragMoveEvent* event) {
  if (IsGroup(currentItem()) && IsGroup(itemAt(event->position().toPoint()))) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TProfileTree::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  if (IsGroup(currentItem()) && IsGroup(target)) MoveGroup(currentItem(), target);
  // MoveGroup has already moved the item. Reporting a move would make the view remove the dragged
  // row itself once the drag ends, so the action is set to ignore.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
}

void TProfileTree::mousePressEvent(QMouseEvent* event) {
  // The node is looked up before the base class handles the press, since that may change the
  // tree's state. The base call makes the node current and prepares a possible drag.
  QTreeWidgetItem* node = itemAt(event->position().toPoint());
  QTreeWidget::mousePressEvent(event);
  // The state picture stands left of the text.
  if (node != nullptr && event->button() == Qt::LeftButton) {
    const QRect text = visualItemRect(node);
    // The picture takes the first 20 pixels of the item's rectangle; a press further right just
    // selects.
    if (event->position().x() < text.left() + 20) Toggle(node);
  }
}

void TProfileTree::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentItem()) {
    // The plain space key is used up here, so the base class does not also act on it.
    Toggle(currentItem());
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

// Goes through the dialog and not straight to the node state, so that the Test button is updated
// with it. In any other window the call does nothing.
void TProfileTree::Toggle(QTreeWidgetItem* node) {
  if (auto* dialog = qobject_cast<QDialog*>(window())) {
    if (auto* form = dynamic_cast<TfrmWizard_TestPrintParams2_3Prop*>(dialog)) {
      form->ToggleNode(node);
    }
  }
}

TfrmWizard_TestPrintParams2_3Prop::TfrmWizard_TestPrintParams2_3Prop(const Variant& driver,
                                                                     QWidget* parent)
    : QDialog(parent), FDriver(driver) {
  setObjectName(QStringLiteral("frmWizard_TestPrintParams2_3Prop"));
  setWindowTitle(WizardCaption());
  resize(367, 420);
  TVProfile = new TProfileTree(this);
  auto* root = new QTreeWidgetItem(TVProfile, {QString::fromUtf8(kRootText)});
  for (std::size_t row = 0; row < std::size(kSettings); ++row) {
    const TSettingRow& setting = kSettings[row];
    auto* group = new QTreeWidgetItem(root, {QString::fromUtf8(setting.group)});
    // The index, not the position in the tree, links the group to its setting, because dragging
    // changes the position.
    group->setData(0, kSettingRole, static_cast<int>(row));
    group->setFlags((group->flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
    const auto value = [group](const QString& text, int number) {
      auto* node = new QTreeWidgetItem(group, {text});
      node->setData(0, kValueRole, number);
      // Values stay in their group and in the table's order; only groups can be dragged or dropped
      // on.
      node->setFlags(node->flags() & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
    };
    if (setting.values == nullptr) {
      for (int i = 1; i <= kNumericValues; ++i) value(QString::number(i), i);
    } else {
      for (std::size_t i = 0; i < setting.valueCount; ++i) {
        value(QString::fromUtf8(setting.values[i].text), setting.values[i].value);
      }
    }
  }
  root->setFlags(root->flags() & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
  SetNodeState(kStateUnchecked, root);
  root->setExpanded(true);

  btnTest = new QPushButton(QString::fromUtf8(kTestText), this);
  btnTest->setObjectName(QStringLiteral("btnTest"));
  btnClose = new QPushButton(QString::fromUtf8(kCloseText), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  for (QPushButton* button : {btnTest, btnClose}) button->setFixedSize(100, 24);
  auto* panel = new QHBoxLayout;
  panel->addStretch(1);
  panel->addWidget(btnTest);
  panel->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TVProfile, 1);
  layout->addLayout(panel);
  connect(btnTest, &QPushButton::clicked, this, &TfrmWizard_TestPrintParams2_3Prop::btnTestClick);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  // Needs the finished tree and the button, so it comes last. With nothing ticked yet, the test
  // can't be started.
  UpdateTestButton();
}

void TfrmWizard_TestPrintParams2_3Prop::ToggleNode(QTreeWidgetItem* node) {
  ToggleNodeState(node);
  UpdateTestButton();
}

void TfrmWizard_TestPrintParams2_3Prop::UpdateTestButton() {
  // The root's state stands for the whole tree, so one ticked value is enough to enable the
  // button, and a run starts with at least one block to print.
  btnTest->setEnabled(NodeState(TVProfile->topLevelItem(0)) != kStateUnchecked);
}

// Gives the groups in their present order, which the user may have changed; the nesting of a run
// follows it.
std::vector<QTreeWidgetItem*> TfrmWizard_TestPrintParams2_3Prop::Groups() const {
  std::vector<QTreeWidgetItem*> groups;
  QTreeWidgetItem* root = TVProfile->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) groups.push_back(root->child(i));
  return groups;
}

// Multiplies the numbers of ticked values. Two fonts and three brightness values give 6 blocks; a
// group without ticks is left out instead of making the product 0. The separate flag tells an
// empty choice, which gives 0, from a single ticked value, which gives 1.
long long TfrmWizard_TestPrintParams2_3Prop::CountTestBlocks() const {
  long long blocks = 1;
  bool any = false;
  for (const QTreeWidgetItem* group : Groups()) {
    int ticked = 0;
    for (int i = 0; i < group->childCount(); ++i) {
      if (NodeState(group->child(i)) == kStateChecked) ++ticked;
    }
    if (ticked > 0) {
      blocks *= ticked;
      any = true;
    }
  }
  return any ? blocks : 0;
}

// For brightness this sets purposes 47 and 68 in turn, so both tapes get the value. The purpose
// and the value must be in place before SetValue, and the first error code ends the loop with an
// exception.
void TfrmWizard_TestPrintParams2_3Prop::SetGroupValue(const std::vector<int>& purposes,
                                                      double value) {
  for (const int purpose : purposes) {
    LatePut(FDriver, u"ValuePurpose", Variant::Int32(purpose));
    LatePut(FDriver, u"Value", Variant::Double(value));
    const int code = LateCall(FDriver, u"SetValue").AsInteger();
    if (code != 0) RaiseDriverError(FDriver, code);
  }
}

void TfrmWizard_TestPrintParams2_3Prop::PrintLine(const fiscal::WideString& text) {
  LatePut(FDriver, u"Caption", Variant::String(text));
  const int code = LateCall(FDriver, u"PrintString").AsInteger();
  if (code != 0) RaiseDriverError(FDriver, code);
}

void TfrmWizard_TestPrintParams2_3Prop::PrintTestBlock(const std::vector<TGroupRun>& runs) {
  // An empty line parts this block from the one before.
  PrintLine({});
  for (const TGroupRun& run : runs) {
    if (NodeState(run.group) == kStateUnchecked) continue;
    // Asked for at each line, when the values of this block, the font among them, have already
    // been set.
    const int width = LateGet(FDriver, u"CharLineLength").AsInteger();
    const QString value = run.group->child(run.valueIndex)->text(0);
    // The titles are Cyrillic and take two bytes a letter in UTF-8, so both parts are converted to
    // ANSI before they are joined to a width given in characters, and the result is converted
    // back.
    PrintLine(fiscal::AnsiToWide(
        JoinLeftRight(fiscal::WideToAnsi(fiscal::Utf8ToWide(SettingOf(run.group).title)),
                      fiscal::WideToAnsi(fiscal::FromQString(value)), ' ', width)));
  }
}

// Walks the combinations by recursion, one group per level, and prints when all groups have a
// value. With fonts 1 and 2 above heights 1 and 3, the order is 1-1, 1-3, 2-1, 2-3, so the lowest
// group changes most often and an upper value is set just once for its whole run. False stops all
// levels.
bool TfrmWizard_TestPrintParams2_3Prop::RunTestBlocks(std::size_t g, std::vector<TGroupRun>& runs,
                                                      int& printed, long long blocks,
                                                      TBlockProgress& progress) {
  if (g >= runs.size()) {
    PrintTestBlock(runs);
    progress.StepIt();
    // False after the last block as well as on abort, so no further values are sent once the work
    // is done. The button is checked between blocks, and a block once begun is printed to its end.
    return ++printed < blocks && !progress.Aborted();
  }
  QTreeWidgetItem* group = runs[g].group;
  // An unticked group keeps the value in force and adds no level to the combinations.
  if (NodeState(group) == kStateUnchecked)
    return RunTestBlocks(g + 1, runs, printed, blocks, progress);
  for (int i = 0; i < group->childCount(); ++i) {
    QTreeWidgetItem* node = group->child(i);
    if (NodeState(node) != kStateChecked) continue;
    SetGroupValue(SettingOf(group).purposes, node->data(0, kValueRole).toInt());
    // PrintTestBlock finds the text to print through this index, so it has to be set before going
    // down a level.
    runs[g].valueIndex = i;
    if (!RunTestBlocks(g + 1, runs, printed, blocks, progress)) return false;
  }
  return true;
}

void TfrmWizard_TestPrintParams2_3Prop::btnTestClick() {
  try {
    // The values in force now, for every parameter, ticked or not.
    std::vector<TGroupRun> runs;
    // Everything is saved before the first change. If a value can't be read, the outer handler
    // reports it and nothing has been set that would need restoring.
    for (QTreeWidgetItem* group : Groups()) {
      TGroupRun run{group, {}, 0};
      for (const int purpose : SettingOf(group).purposes) {
        LatePut(FDriver, u"ValuePurpose", Variant::Int32(purpose));
        const int code = LateCall(FDriver, u"GetValue").AsInteger();
        if (code != 0) RaiseDriverError(FDriver, code);
        // The value is rounded to a whole number before it is narrowed to a byte.
        run.saved.push_back(
            static_cast<char>(RoundValue(LateGet(FDriver, u"Value").AsDouble(), 0)));
      }
      runs.push_back(std::move(run));
    }
    const long long blocks = CountTestBlocks();
    auto progress = std::make_unique<TBlockProgress>(blocks);
    std::optional<QString> runError;
    try {
      int printed = 0;
      RunTestBlocks(0, runs, printed, blocks, *progress);
    } catch (const std::exception& e) {
      // The error is kept and not shown yet, so that the restoring below runs whatever happened
      // while printing.
      runError = ExceptionText(e);
    } catch (...) {
      runError = QStringLiteral("?");
    }
    // Runs while the progress window is still open; the messages wait until it is closed. The
    // printing error is shown first, then that of the restoring.
    const std::optional<QString> restoreError = RestoreProfileValues(runs);
    progress.reset();
    for (const std::optional<QString>& error : {runError, restoreError}) {
      if (error) ShowWizardError(*error + u'!');
    }
  } catch (...) {
    ShowCaughtWizardError();
  }
}

std::optional<QString> TfrmWizard_TestPrintParams2_3Prop::RestoreProfileValues(
    const std::vector<TGroupRun>& runs) {
  // Without a connection nothing would reach the register.
  try {
    // The code left by the last call is looked at before any value is set, as further calls could
    // change it. If it can't even be read, restoring is given up without a message, and the run's
    // own error is still shown.
    if (LateGet(FDriver, u"ResultCode").AsInteger() == kNoConnection) return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  // Every saved value is tried; the first failure is told.
  std::optional<QString> failure;
  for (const TGroupRun& run : runs) {
    const std::vector<int>& purposes = SettingOf(run.group).purposes;
    for (std::size_t i = 0; i < purposes.size() && i < run.saved.size(); ++i) {
      try {
        LatePut(FDriver, u"ValuePurpose", Variant::Int32(purposes[i]));
        // The cast to an unsigned byte undoes the storing as char: where char is signed, a saved
        // 200 is held as -56 and would otherwise be sent as that.
        LatePut(FDriver, u"Value", Variant::Double(static_cast<std::uint8_t>(run.saved[i])));
        const int code = LateCall(FDriver, u"SetValue").AsInteger();
        if (code != 0) RaiseDriverError(FDriver, code);
      } catch (const std::exception& e) {
        // Later failures are dropped but the loop goes on, so one refused value does not keep the
        // others from being restored.
        if (!failure) failure = ExceptionText(e);
      } catch (...) {
        if (!failure) failure = QStringLiteral("?");
      }
    }
  }
  return failure;
}

// Returns when the dialog is closed; the dialog lives on the stack, and its nodes and buttons go
// with it.
void ShowTestPrint(const Variant& driver) {
  TfrmWizard_TestPrintParams2_3Prop dialog(driver);
  dialog.exec();
}

}  // namespace quillon::wizards
