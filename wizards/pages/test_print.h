#pragma once
// The test print of print parameters: the register prints one labelled block
// for every combination of the ticked values, and the values in force before
// the test are written back afterwards.

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/variant.h"

namespace quillon::wizards {

using fiscal::automation::Variant;

// The tree of parameters: groups may be dragged onto one another to reorder
// them.
class TProfileTree : public QTreeWidget {
 public:
  explicit TProfileTree(QWidget* parent);
  // Moves `dragged` next to `target` (both groups): after it when the target
  // stands after it, else before it.
  static void MoveGroup(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
  static bool IsGroup(const QTreeWidgetItem* node);

 protected:
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Toggle(QTreeWidgetItem* node);
};

class TfrmWizard_TestPrintParams2_3Prop : public QDialog {
 public:
  explicit TfrmWizard_TestPrintParams2_3Prop(const Variant& driver, QWidget* parent = nullptr);

  // Ticks or unticks a node with everything below it, then the test button
  // follows.
  void ToggleNode(QTreeWidgetItem* node);
  void UpdateTestButton();
  // Blocks a run prints: the product of the ticked value counts of the
  // groups with any.
  long long CountTestBlocks() const;
  void btnTestClick();

  TProfileTree* TVProfile;
  QPushButton* btnTest;
  QPushButton* btnClose;

 private:
  struct TGroupRun;
  std::vector<QTreeWidgetItem*> Groups() const;
  bool RunTestBlocks(std::size_t g, std::vector<TGroupRun>& runs, int& printed, long long blocks,
                     class TBlockProgress& progress);
  void PrintTestBlock(const std::vector<TGroupRun>& runs);
  void PrintLine(const fiscal::WideString& text);
  void SetGroupValue(const std::vector<int>& purposes, double value);
  // Writes back the values saved before the run (not without a connection);
  // the first failure's text.
  std::optional<QString> RestoreProfileValues(const std::vector<TGroupRun>& runs);

  Variant FDriver;
};

void ShowTestPrint(const Variant& driver);

}  // namespace quillon::wizards
