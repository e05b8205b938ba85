// The number edit on the offscreen platform: typing, clamping, stepping by
// keys and buttons, the read-only modes, direct text and the focus order.
#include "service/pos_number_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "tests/driver/common_qt/key_input.h"

namespace fiscal::service {
namespace {

using namespace std::chrono_literals;

using quillon::test::Key;

// Gives the control both a key code and the character as text, as a real key press does: '7' goes
// as Qt::Key_0 + 7 with the text "7".
void TypeChar(QWidget& target, char ch) {
  int key = ch;
  if (ch >= '0' && ch <= '9') key = Qt::Key_0 + (ch - '0');
  if (ch == '-') key = Qt::Key_Minus;
  Key(target, key, QString(QChar(ch)));
}

// Waits (serving events) until `done` holds; false after the deadline.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = 3s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // The condition is tested before the clock, so one that already holds returns true without
  // serving an event.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // The 10 ms cap keeps a steady flow of events from holding up the next look at the condition
    // and the clock.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

struct Edit {
  TPOSNumberEdit edit;
  int changes = 0;
  Edit() {
    // The handler holds `this`, so an Edit must stay where it was built; a copy would go on
    // counting into the old object.
    edit.OnChange = [this](TPOSCustomNumberEdit&) { ++changes; };
  }
  QLineEdit& inner() { return *edit.Edit(); }
  // Replaces the whole inner text at once, as a paste does.
  void Enter(const QString& text) {
    // With everything selected, insert replaces the text in one edit, so Enter("150") counts as a
    // single change.
    inner().selectAll();
    inner().insert(text);
  }
};

TEST(POSNumberEdit, StartsAsAPlacedControl) {
  Edit e;
  EXPECT_EQ(e.edit.size(), QSize(136, 21));
  EXPECT_EQ(e.edit.ArrowWidth(), 15);
  EXPECT_EQ(e.edit.UpButton()->width(), 15);
  EXPECT_EQ(e.edit.Min(), 0);
  EXPECT_EQ(e.edit.Max(), 100);
  EXPECT_EQ(e.edit.Position(), 0);
  EXPECT_EQ(e.edit.Text(), "0");
  EXPECT_EQ(e.inner().text(), "0");
  EXPECT_EQ(e.edit.focusPolicy(), Qt::StrongFocus);
  // The outer control takes the Tab focus and hands it on, so a tab stop here as well would make
  // Tab halt twice in one control.
  EXPECT_FALSE(e.inner().focusPolicy() & Qt::TabFocus) << "the inner edit is no tab stop";
}

// One row: set-up, what the user or the program does, and what the control
// shows afterwards.
struct Case {
  const char* name;
  std::function<void(Edit&)> setup;
  std::function<void(Edit&)> act;
  int position;
  QString text;       // the control's Text
  QString innerText;  // what the edit box shows
  int changes;
};

TEST(POSNumberEdit, CasesOfTypingSteppingAndBounds) {
  const auto none = [](Edit&) {};
  const auto at = [](int min, int max, int position) {
    return [=](Edit& e) {
      // The order matters. Position is limited by the bounds of the moment, so it comes last:
      // 2147483600 would be cut to 100 if it came before Max. Min meets the default Max of 100, so
      // a row's Min must not be above that.
      e.edit.SetMin(min);
      e.edit.SetMax(max);
      e.edit.SetPosition(position);
    };
  };
  const auto keys = [](int key, Qt::KeyboardModifiers mods, int times = 1) {
    return [=](Edit& e) {
      // A step that leaves the text as it is counts no change: three Ups from 99 with Max 100
      // reach 100 on the first and fire once.
      for (int i = 0; i < times; ++i) Key(e.inner(), key, QString(), mods);
    };
  };
  const auto click = [](bool up, int times = 1) {
    return [=](Edit& e) {
      for (int i = 0; i < times; ++i) (up ? e.edit.UpButton() : e.edit.DownButton())->click();
    };
  };
  const Case cases[] = {
      {"over the maximum: value clamped, text kept", none, [](Edit& e) { e.Enter("150"); }, 100,
       "150", "150", 1},
      {"an invalid paste keeps the value", at(0, 100, 7), [](Edit& e) { e.Enter("1x"); }, 7, "1x",
       "1x", 1},
      {"minus dropped when Min is 0", at(0, 100, 0),
       [](Edit& e) {
         // Clearing counts one change although the value stays 0, the dropped minus counts none
         // and the 5 counts the second, so OnChange follows the text and not the value.
         e.inner().clear();
         TypeChar(e.inner(), '-');
         TypeChar(e.inner(), '5');
       },
       5, "5", "5", 2},
      {"minus first with Min -10", at(-10, 100, 3),
       [](Edit& e) {
         // Here the minus is kept and alters the text by itself, hence three changes: the
         // clearing, the minus and the 4.
         e.inner().clear();
         TypeChar(e.inner(), '-');
         TypeChar(e.inner(), '4');
       },
       -4, "-4", "-4", 3},
      {"minus after a digit dropped", at(-10, 100, 0),
       [](Edit& e) {
         e.inner().setText("5");
         // Puts the cursor behind the 5 with nothing selected, so that the minus would land after
         // a digit.
         e.inner().end(false);
         TypeChar(e.inner(), '-');
       },
       5, "5", "5", 1},
      {"letters dropped", none, [](Edit& e) { TypeChar(e.inner(), 'a'); }, 0, "0", "0", 0},
      {"empty text gives 0 clamped to Min 5", at(5, 100, 9), [](Edit& e) { e.inner().clear(); }, 5,
       "", "", 1},
      {"empty text gives 0", at(0, 100, 9), [](Edit& e) { e.inner().clear(); }, 0, "", "", 1},
      {"Max below Min becomes Min", at(10, 100, 50), [](Edit& e) { e.edit.SetMax(3); }, 10, "10",
       "10", 1},
      {"Min above Max becomes Max", at(0, 20, 5), [](Edit& e) { e.edit.SetMin(30); }, 20, "20",
       "20", 1},
      {"Up and Page Down step", at(0, 100, 10),
       [](Edit& e) {
         e.edit.SetIncrement(3);
         e.edit.SetPageIncrement(20);
         // Up gives 10 + 3 = 13, then Page Down gives 13 - 20 = -7, which is clamped to 0.
         Key(e.inner(), Qt::Key_Up);
         Key(e.inner(), Qt::Key_PageDown);
       },
       0, "0", "0", 2},
      {"steps stop at the bounds", at(0, 100, 99), keys(Qt::Key_Up, Qt::NoModifier, 3), 100, "100",
       "100", 1},
      {"Shift+Up with Increment 1 jumps to Max", at(0, 50, 10), keys(Qt::Key_Up, Qt::ShiftModifier),
       50, "50", "50", 1},
      {"Shift+Up with Increment -1 jumps to Min", at(-5, 50, 10),
       [](Edit& e) {
         // A negative Increment turns the direction round, so Shift+Up runs to the lower bound.
         e.edit.SetIncrement(-1);
         Key(e.inner(), Qt::Key_Up, QString(), Qt::ShiftModifier);
       },
       -5, "-5", "-5", 1},
      {"a step beyond the int range is clamped", at(-2147483647 - 1, 2147483647, 2147483600),
       [](Edit& e) {
         // 2147483600 + 1000 is past the largest 32-bit int, so a plain int sum would overflow
         // before a clamp could see it.
         e.edit.SetIncrement(1000);
         Key(e.inner(), Qt::Key_Up);
       },
       2147483647, "2147483647", "2147483647", 1},
      {"buttons step by Increment", at(0, 10, 4),
       [&](Edit& e) {
         // From 4 the three Up clicks give 8, then 10 (12 clamped), then 10 again without a
         // change; Down gives 6. Four clicks thus make three changes.
         e.edit.SetIncrement(4);
         click(true, 3)(e);
         click(false)(e);
       },
       6, "6", "6", 3},
      {"ReadOnly blocks typing, keys and buttons", at(0, 100, 5),
       [](Edit& e) {
         e.edit.SetReadOnly(true);
         TypeChar(e.inner(), '7');
         Key(e.inner(), Qt::Key_Up);
         Key(e.inner(), Qt::Key_Up, QString(), Qt::ShiftModifier);
         e.edit.UpButton()->click();
         e.edit.DownButton()->click();
       },
       5, "5", "5", 0},
      {"NoEdit blocks only typing", at(0, 100, 5),
       [](Edit& e) {
         e.edit.SetNoEdit(true);
         TypeChar(e.inner(), '7');
         // Stepping still works: the key takes 5 to 6 and the button 6 to 7, one change each.
         Key(e.inner(), Qt::Key_Up);
         e.edit.UpButton()->click();
       },
       7, "7", "7", 2},
      {"direct text shows letters and keeps the value", at(0, 100, 5),
       [](Edit& e) {
         // TextDirect has to be on before the text is set, as SetText otherwise parses what it is
         // given.
         e.edit.SetTextDirect(true);
         e.edit.SetText("abc");
       },
       5, "abc", "abc", 1},
      {"text set without TextDirect is parsed", at(0, 100, 5),
       [](Edit& e) { e.edit.SetText("42"); }, 42, "42", "42", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit e;
    c.setup(e);
    // Drops the changes fired by the set-up, so that the row counts those of its act alone.
    e.changes = 0;
    c.act(e);
    EXPECT_EQ(e.edit.Position(), c.position);
    EXPECT_EQ(e.edit.Text(), c.text);
    EXPECT_EQ(e.inner().text(), c.innerText);
    EXPECT_EQ(e.changes, c.changes);
  }
}

// A window with a control before and after the number edit, shown and active.
struct Form {
  // Declared first because the children take its address as their parent while the members are
  // initialised. It also deletes them, so the raw pointers need no delete.
  QWidget window;
  QLineEdit* before = new QLineEdit(&window);
  TPOSNumberEdit* edit = new TPOSNumberEdit(&window);
  QLineEdit* after = new QLineEdit(&window);
  int changes = 0;
  Form() {
    auto* layout = new QVBoxLayout(&window);
    for (QWidget* w :
         {static_cast<QWidget*>(before), static_cast<QWidget*>(edit), static_cast<QWidget*>(after)})
      layout->addWidget(w);
    edit->OnChange = [this](TPOSCustomNumberEdit&) { ++changes; };
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus once its window is active, so the focus checks of the tests
    // depend on this wait.
    EXPECT_TRUE(WaitFor([this] { return QApplication::activeWindow() == &window; }));
  }
};

TEST(POSNumberEdit, LeavingRewritesTheTextWithoutAChange) {
  Form f;
  f.edit->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(WaitFor([&] { return f.edit->Focused(); })) << "the focus goes on to the inner edit";
  // From here the text says 150 while the value is already 100; the two stay apart until the focus
  // leaves.
  f.edit->Edit()->selectAll();
  f.edit->Edit()->insert("150");
  EXPECT_EQ(f.edit->Position(), 100);
  EXPECT_EQ(f.changes, 1);
  f.after->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(WaitFor([&] { return f.after->hasFocus(); }));
  EXPECT_EQ(f.edit->Edit()->text(), "100");
  EXPECT_EQ(f.edit->Text(), "100");
  EXPECT_EQ(f.changes, 1) << "the correction fires no change";
}

TEST(POSNumberEdit, TabAndShiftTabMoveToTheNeighbours) {
  Form f;
  int exits = 0;
  f.edit->OnExit = [&](TPOSCustomNumberEdit&) { ++exits; };
  f.edit->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(WaitFor([&] { return f.edit->Focused(); }));
  // Qt reports Shift+Tab as Key_Backtab. The key goes to the inner edit, which holds the focus, so
  // the move has to lead out of the whole control and not just to its outer part.
  Key(*f.edit->Edit(), Qt::Key_Backtab, QString(), Qt::ShiftModifier);
  EXPECT_TRUE(WaitFor([&] { return f.before->hasFocus(); }))
      << "focus on "
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                      : "none");
  EXPECT_GE(exits, 1);

  // Brings the focus back from `before`, so that the next keys start in the number edit again.
  f.edit->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(WaitFor([&] { return f.edit->Focused(); }));
  Key(*f.edit->Edit(), Qt::Key_Backtab, QString(), Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_TRUE(f.edit->Focused()) << "Ctrl+Shift+Tab is consumed";
  Key(*f.edit->Edit(), Qt::Key_Tab);
  EXPECT_TRUE(WaitFor([&] { return f.after->hasFocus(); }));
}

}  // namespace
}  // namespace fiscal::service

// Qt picks its platform while QApplication is built, so the variable has to be set before that;
// the 1 overwrites a value the environment already has.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
