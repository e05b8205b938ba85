#pragma once
// Control helpers of the wizards: enabling a form but some controls, the
// check states of a settings tree, and a key check for number edits.

#include <QChar>
#include <QLineEdit>
#include <QTreeWidgetItem>
#include <QWidget>
#include <initializer_list>
#include <vector>

namespace quillon::wizards {

// Sets Enabled of every control inside `parent` (children in order, then
// theirs) to `enable` and repaints it. A control in `except` is left alone
// with everything inside it; a control holding one of them keeps its state
// too, so the excepted control stays usable, while its other children follow.
void EnableControlsExcept(QWidget* parent, const std::vector<QWidget*>& except, bool enable);

// Check state of a tree node. A fixed node keeps its state through every
// change. The tree does its own states: items are not user-checkable in Qt's
// sense, and a click is turned into ToggleNodeState by the page.
enum TTreeState : int {
  kStateChecked = 1,
  kStateUnchecked = 2,
  kStatePartial = 3,
  kStateFixed = 4,
};

// A set of tree states.
class TTreeStates {
 public:
  TTreeStates() = default;
  TTreeStates(std::initializer_list<int> states) {
    for (const int s : states) Add(s);
  }
  void Add(int state) noexcept { bits_ |= Bit(state); }
  bool Has(int state) const noexcept { return (bits_ & Bit(state)) != 0; }
  bool Empty() const noexcept { return bits_ == 0; }
  bool OnlyOf(std::initializer_list<int> states) const noexcept {
    unsigned allowed = 0;
    for (const int s : states) allowed |= Bit(s);
    return (bits_ & ~allowed) == 0;
  }

 private:
  // States outside 1..4 share one bit: they are "some other state".
  static unsigned Bit(int state) noexcept { return state >= 1 && state <= 4 ? 1u << state : 1u; }
  unsigned bits_ = 0;
};

// The data role that holds a node's state; the check mark shown follows it.
inline constexpr int kTreeStateRole = Qt::UserRole + 0x51;

int NodeState(const QTreeWidgetItem* node);
// Stores the state and shows it (fixed shows checked).
void StoreNodeState(QTreeWidgetItem* node, int state);

// {4}: 4; {1} or {1, 4}: 1; {}, {2} or {2, 4}: 2; every other set: 3.
int StateFromSet(const TTreeStates& states);
// The node's state from its children's, then the same up to the root.
void UpdateParentState(QTreeWidgetItem* node);
// The state on the node unless it is fixed, then on every child in the same way.
void SetNodeState(int state, QTreeWidgetItem* node);
// Checked or partly checked: unchecked with all below; unchecked: checked
// with all below; fixed: no change. The parents follow.
void ToggleNodeState(QTreeWidgetItem* node);

// For an edit's key press: `key` becomes 0 (swallowed) when the text it would
// make is not a number of at most `intDigits` digits before the regional
// decimal separator and `fracDigits` after it within [min, max]. Deleting the
// last character puts `min` in, wholly selected, and swallows the key.
void CheckFloatKey(QLineEdit* edit, QChar& key, int intDigits, int fracDigits, double min,
                   double max);
// The check CheckFloatKey makes of the text a key would leave: a regional
// number of at most `intDigits` digits before the separator and `fracDigits`
// after it, within [min, max].
bool FloatTextFits(const QString& text, int intDigits, int fracDigits, double min, double max);

}  // namespace quillon::wizards
