/*
 * Applies changes down and up widget and item trees, and tests an edit's key before it is
 * accepted. A toggle first pushes the new state down the subtree, then recomputes the ancestors
 * from their children, so the upward pass has to come last. The states live in one data role of
 * the items, and the check mark is only derived from it. The key test builds the text the key
 * would leave and judges that whole text, not the single character.
 */
#include "wizards/common/wizard_controls.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "wizards/common/wizard_strings.h"

namespace quillon::wizards {
namespace {

// QWidget::isAncestorOf is false for the widget itself, so an excepted widget has to be caught by
// IsExcepted. Null entries in the list are ignored here.
bool HoldsOneOf(const QWidget* w, const std::vector<QWidget*>& except) {
  return std::any_of(except.begin(), except.end(),
                     [w](const QWidget* e) { return e != nullptr && w->isAncestorOf(e); });
}

bool IsExcepted(const QWidget* w, const std::vector<QWidget*>& except) {
  return std::find(except.begin(), except.end(), w) != except.end();
}

}  // namespace

void EnableControlsExcept(QWidget* parent, const std::vector<QWidget*>& except, bool enable) {
  if (parent == nullptr) return;
  const QObjectList children = parent->children();
  for (QObject* child : children) {
    auto* w = qobject_cast<QWidget*>(child);
    // Child windows such as dialogs are passed over with their contents, as are excepted widgets.
    if (w == nullptr || w->isWindow() || IsExcepted(w, except)) continue;
    if (!HoldsOneOf(w, except)) {
      w->setEnabled(enable);
      w->repaint();
    }
    // Recursion also enters a holder that was left unchanged, which is how the siblings of the
    // excepted control get their state.
    EnableControlsExcept(w, except, enable);
  }
}

int NodeState(const QTreeWidgetItem* node) {
  return node == nullptr ? 0 : node->data(0, kTreeStateRole).toInt();
}

void StoreNodeState(QTreeWidgetItem* node, int state) {
  node->setData(0, kTreeStateRole, state);
  Qt::CheckState shown = Qt::Unchecked;
  if (state == kStateChecked || state == kStateFixed) shown = Qt::Checked;
  if (state == kStatePartial) shown = Qt::PartiallyChecked;
  node->setData(0, Qt::CheckStateRole, shown);
}

int StateFromSet(const TTreeStates& states) {
  // OnlyOf is true for an empty set, so Has is needed here to keep a childless node from becoming
  // fixed.
  if (states.Has(kStateFixed) && states.OnlyOf({kStateFixed})) return kStateFixed;
  if (states.Has(kStateChecked) && states.OnlyOf({kStateChecked, kStateFixed}))
    return kStateChecked;
  if (states.OnlyOf({kStateUnchecked, kStateFixed})) return kStateUnchecked;
  return kStatePartial;
}

void UpdateParentState(QTreeWidgetItem* node) {
  for (; node != nullptr; node = node->parent()) {
    TTreeStates states;
    for (int i = 0; i < node->childCount(); ++i) states.Add(NodeState(node->child(i)));
    StoreNodeState(node, StateFromSet(states));
  }
}

void SetNodeState(int state, QTreeWidgetItem* node) {
  if (node == nullptr) return;
  if (NodeState(node) != kStateFixed) StoreNodeState(node, state);
  // The children of a fixed node are still visited, since only the node's own state is protected.
  for (int i = 0; i < node->childCount(); ++i) SetNodeState(state, node->child(i));
}

void ToggleNodeState(QTreeWidgetItem* node) {
  if (node == nullptr) return;
  switch (NodeState(node)) {
    case kStateChecked:
    case kStatePartial:
      SetNodeState(kStateUnchecked, node);
      break;
    case kStateUnchecked:
      SetNodeState(kStateChecked, node);
      break;
    default:
      return;
  }
  UpdateParentState(node->parent());
}

void CheckFloatKey(QLineEdit* edit, QChar& key, int intDigits, int fracDigits, double min,
                   double max) {
  QString t = edit->text();
  qsizetype caret = edit->cursorPosition();
  const bool selected = edit->hasSelectedText();
  if (selected) {
    caret = edit->selectionStart();
    t.remove(caret, edit->selectedText().size());
  }
  if (key == QChar(8)) {
    // A selection was already cut out above, so Backspace removes a character only without one: in
    // "123" with the caret at 2 it leaves "13".
    if (!selected && caret > 0) t.remove(--caret, 1);
  } else {
    t.insert(caret, key);
  }
  if (t.isEmpty()) {
    edit->setText(FormatFloatRegional(min));
    edit->selectAll();
    key = QChar(0);
    return;
  }
  if (!FloatTextFits(t, intDigits, fracDigits, min, max)) key = QChar(0);
}

bool FloatTextFits(const QString& text, int intDigits, int fracDigits, double min, double max) {
  const QString separator = QLocale().decimalPoint();
  const qsizetype at = text.indexOf(separator);
  const qsizetype intLen = at < 0 ? text.size() : at;
  // For "12.345" with a point as separator, at is 2, so intLen is 2 and fracLen is 6 - 2 - 1 = 3.
  const qsizetype fracLen = at < 0 ? 0 : text.size() - at - separator.size();
  double value = 0;
  return intLen <= intDigits && fracLen <= fracDigits && ParseFloatRegional(text, value) &&
         value >= min && value <= max;
}

}  // namespace quillon::wizards
