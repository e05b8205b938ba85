// Control helpers on real widgets (offscreen platform).
#include "wizards/common/wizard_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <memory>

#include "tests/driver/common_qt/key_input.h"
#include "wizards/common/qel_double_filter.h"

namespace quillon::wizards {
namespace {

TEST(EnableControlsExcept, ExceptedControlStaysUsableAndTheRestFollow) {
  QWidget form;
  auto* tabs = new QTabWidget(&form);
  auto* sheet = new QWidget;
  tabs->addTab(sheet, QStringLiteral("A"));
  auto* panel = new QGroupBox(sheet);
  auto* deep = new QLineEdit(panel);
  auto* btnOk = new QPushButton(&form);
  auto* btnCancel = new QPushButton(&form);
  auto* inner = new QLabel(btnCancel);  // inside the excepted control: left alone
  auto* holder = new QGroupBox(&form);  // holds an excepted control
  auto* keep = new QPushButton(holder);
  auto* sibling = new QLineEdit(holder);
  inner->setEnabled(false);

  EnableControlsExcept(&form, {btnCancel, keep, nullptr}, false);
  for (QWidget* w : std::initializer_list<QWidget*>{tabs, sheet, panel, deep, btnOk, sibling})
    EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
  EXPECT_TRUE(btnCancel->isEnabled());
  EXPECT_TRUE(keep->isEnabled());
  EXPECT_TRUE(holder->isEnabled());
  EXPECT_FALSE(inner->isEnabled());

  EnableControlsExcept(&form, {btnCancel}, true);
  for (QWidget* w :
       std::initializer_list<QWidget*>{tabs, sheet, panel, deep, btnOk, sibling, keep, holder})
    EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
  EXPECT_FALSE(inner->isEnabled());
}

TEST(TreeStates, StateFromSet) {
  struct Case {
    TTreeStates set;
    int state;
  };
  const Case cases[] = {
      {{}, 2},  {{4}, 4},    {{1}, 1},       {{1, 4}, 1}, {{2}, 2},    {{2, 4}, 2},
      {{3}, 3}, {{1, 2}, 3}, {{1, 2, 4}, 3}, {{3, 4}, 3}, {{1, 3}, 3}, {{0}, 3},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(StateFromSet(cases[i].set), cases[i].state) << "case " << i;
}

// root
//   a        (b1, b2)
//   fixed    (f1)
class Tree : public ::testing::Test {
 protected:
  Tree() {
    root = new QTreeWidgetItem(&tree);
    a = new QTreeWidgetItem(root);
    b1 = new QTreeWidgetItem(a);
    b2 = new QTreeWidgetItem(a);
    fixed = new QTreeWidgetItem(root);
    f1 = new QTreeWidgetItem(fixed);
    for (auto* n : {root, a, b1, b2, f1}) StoreNodeState(n, kStateChecked);
    StoreNodeState(fixed, kStateFixed);
  }
  QTreeWidget tree;
  QTreeWidgetItem *root, *a, *b1, *b2, *fixed, *f1;
};

TEST_F(Tree, ToggleUncheckesAllBelowAndParentsFollow) {
  ToggleNodeState(b1);
  EXPECT_EQ(NodeState(b1), kStateUnchecked);
  EXPECT_EQ(NodeState(a), kStatePartial);
  EXPECT_EQ(NodeState(root), kStatePartial);
  EXPECT_EQ(b1->data(0, Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(a->data(0, Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);

  ToggleNodeState(a);  // partly checked: unchecked with its children
  EXPECT_EQ(NodeState(a), kStateUnchecked);
  EXPECT_EQ(NodeState(b2), kStateUnchecked);
  EXPECT_EQ(NodeState(root), kStateUnchecked);  // {2, 4}

  ToggleNodeState(root);  // the fixed node keeps its state, its child is set
  EXPECT_EQ(NodeState(fixed), kStateFixed);
  EXPECT_EQ(NodeState(f1), kStateChecked);
  EXPECT_EQ(NodeState(b1), kStateChecked);
  EXPECT_EQ(NodeState(root), kStateChecked);  // {1, 4}
}

TEST_F(Tree, FixedNodeIsNotToggledAndLeavesNoChange) {
  StoreNodeState(f1, kStateFixed);
  ToggleNodeState(fixed);
  ToggleNodeState(f1);
  EXPECT_EQ(NodeState(fixed), kStateFixed);
  EXPECT_EQ(NodeState(f1), kStateFixed);
  UpdateParentState(fixed);  // all children fixed
  EXPECT_EQ(NodeState(fixed), kStateFixed);
  UpdateParentState(b1);  // no children
  EXPECT_EQ(NodeState(b1), kStateUnchecked);
  EXPECT_EQ(NodeState(a), kStatePartial);
  UpdateParentState(nullptr);
  ToggleNodeState(nullptr);
}

// The text and selection an edit starts from, the key, and what must follow.
struct KeyCase {
  const char* text;
  int selStart;  // -1: no selection, caret at `caret`
  int selLength;
  int caret;
  char16_t key;
  bool passes;
  const char* textAfter;  // the edit's text after the call
};

void RunKeyCases(const KeyCase* cases, std::size_t n, int intDigits, int fracDigits, double min,
                 double max) {
  for (std::size_t i = 0; i < n; ++i) {
    const KeyCase& c = cases[i];
    QLineEdit edit(QString::fromUtf8(c.text));
    if (c.selStart >= 0)
      edit.setSelection(c.selStart, c.selLength);
    else
      edit.setCursorPosition(c.caret);
    QChar key(c.key);
    CheckFloatKey(&edit, key, intDigits, fracDigits, min, max);
    if (c.passes) {
      EXPECT_EQ(key, QChar(c.key)) << "case " << i;
    } else {
      EXPECT_EQ(key, QChar(0)) << "case " << i;
    }
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.textAfter)) << "case " << i;
  }
}

class Locale : public ::testing::Test {
 protected:
  ~Locale() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(Locale, CheckFloatKeyDotLocale) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // clang-format off
  const KeyCase cases[] = {
      {"",       -1, 0, 0, u'5',  true,  ""},        // into an empty edit
      {"100",    -1, 0, 3, u'0',  false, "100"},     // a fourth integer digit
      {"100",    -1, 0, 3, u'.',  true,  "100"},
      {"100.",   -1, 0, 4, u'5',  false, "100."},    // above Max
      {"99.5",   -1, 0, 4, u'1',  true,  "99.5"},
      {"99.51",  -1, 0, 5, u'1',  false, "99.51"},   // a third fraction digit
      {"5",      -1, 0, 1, u'\b', false, "0"},       // the last character deleted
      {"5",      -1, 0, 0, u'\b', true,  "5"},       // caret at the start: nothing deleted
      {"12",      0, 2, 0, u'\b', false, "0"},       // selection removed: empty
      {"12",      0, 1, 0, u'\b', true,  "12"},
      {"12",      0, 2, 0, u'7',  true,  "12"},      // typing over the selection
      {"1",      -1, 0, 1, u'a',  false, "1"},
      {"1",      -1, 0, 1, u'\x16', false, "1"},     // Ctrl+V
      {"1",      -1, 0, 1, u'\x03', false, "1"},     // Ctrl+C
      {"1",      -1, 0, 1, u',',  false, "1"},       // a group separator is not a number
      {"",       -1, 0, 0, u'-',  false, ""},        // a lone minus does not convert
      {"1",      -1, 0, 0, u'-',  false, "1"},       // below Min
      {"1",      -1, 0, 1, u' ',  false, "1"},
  };
  // clang-format on
  RunKeyCases(cases, std::size(cases), 3, 2, 0, 100);
}

TEST_F(Locale, CheckFloatKeyCommaLocaleAndNegativeRange) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  // clang-format off
  const KeyCase cases[] = {
      {"1",     -1, 0, 1, u',',  true,  "1"},
      {"1",     -1, 0, 1, u'.',  false, "1"},
      {"-1,5",  -1, 0, 4, u'5',  true,  "-1,5"},
      {"-1",    -1, 0, 2, u'0',  false, "-1"},     // "-10": the minus takes a position
      {"-",     -1, 0, 1, u'\b', false, "-2,5"},    // Min written regionally
  };
  // clang-format on
  RunKeyCases(cases, std::size(cases), 2, 2, -2.5, 5);
}

TEST_F(Locale, DoubleFilterUndoesWhatLeavesTheRange) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  QLineEdit edit;
  auto* filter = new TQelDoubleFilter(&edit, 3, 2, true, 0, 99.99);
  EXPECT_EQ(filter->DecimalSeparator(), u',');
  test::Type(edit, QStringLiteral("100"));
  EXPECT_EQ(edit.text(), QStringLiteral("10"));
  edit.clear();
  test::Type(edit, QStringLiteral("99,991"));
  EXPECT_EQ(edit.text(), QStringLiteral("99,99"));
  edit.clear();
  test::Type(edit, QStringLiteral("-"));  // a lone minus does not convert
  EXPECT_EQ(edit.text(), QString());
  edit.setText(QStringLiteral("5"));
  edit.selectAll();
  QApplication::clipboard()->setText(QStringLiteral("123"));
  if (QApplication::clipboard()->text() == QStringLiteral("123")) {
    test::Key(edit, Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("5"));  // a paste is checked too
  }
}

TEST_F(Locale, DoubleFilterNegativeRange) {
  QLineEdit edit;
  new TQelDoubleFilter(&edit, 2, 1, true, -10, 10, u'.');
  test::Type(edit, QStringLiteral("-"));  // alone it does not convert
  EXPECT_EQ(edit.text(), QString());
  test::Type(edit, QStringLiteral("9.5"));
  edit.setCursorPosition(0);
  test::Type(edit, QStringLiteral("-"));
  EXPECT_EQ(edit.text(), QStringLiteral("-9.5"));
  edit.setText(QStringLiteral("11"));
  edit.setCursorPosition(0);
  test::Type(edit, QStringLiteral("-"));  // below Min
  EXPECT_EQ(edit.text(), QStringLiteral("11"));
}

}  // namespace
}  // namespace quillon::wizards
