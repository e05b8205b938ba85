#pragma once
// The test print's parameter tree as its tests find their way in it, and the
// lines a block prints.

#include <QTreeWidget>
#include <string>

#include "platform/text/text.h"
#include "wizards/pages/test_print.h"

namespace quillon::wizards::test {

// The group node of that text; null when there is none.
inline QTreeWidgetItem* ProfileGroup(const TfrmWizard_TestPrintParams2_3Prop& dialog,
                                     const char* text) {
  QTreeWidgetItem* root = dialog.TVProfile->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) {
    if (root->child(i)->text(0) == QString::fromUtf8(text)) return root->child(i);
  }
  return nullptr;
}

// The value node of that text in a group; null when there is none.
inline QTreeWidgetItem* ProfileValue(const TfrmWizard_TestPrintParams2_3Prop& dialog,
                                     const char* group, const char* value) {
  QTreeWidgetItem* g = ProfileGroup(dialog, group);
  for (int i = 0; g != nullptr && i < g->childCount(); ++i) {
    if (g->child(i)->text(0) == QString::fromUtf8(value)) return g->child(i);
  }
  return nullptr;
}

// A test line: the title on the left, the value on the right, `width` wide.
inline fiscal::WideString ProfileLine(const char* left, const char* right, int width) {
  fiscal::WideString l = fiscal::Utf8ToWide(left);
  const fiscal::WideString r = fiscal::Utf8ToWide(right);
  l.append(static_cast<std::size_t>(width) - l.size() - r.size(), u' ');
  return l + r;
}

}  // namespace quillon::wizards::test
