// The page list reading and writing pages of a tabbed form.
#include "wizards/common/wizard_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <QTabWidget>
#include <string>

#include "platform/automation/hresult.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards {
namespace {

using fiscal::AsciiToWide;

// A page whose reads and writes do what the test says.
class TScriptedPage : public TWizardPage {
 public:
  // The pages of a test write to one log held by reference, so it shows the order of calls across
  // pages. The log must outlive them.
  TScriptedPage(QWidget* owner, std::string name, std::vector<std::string>& log, int steps = 2)
      : TWizardPage(owner), name_(std::move(name)), log_(log), steps_(steps) {
    box = new QCheckBox(this);
    connect(box, &QCheckBox::toggled, this, &TWizardPage::ControlChange);
  }
  int StepCount() const override { return steps_; }
  // What the next read or write does: nothing, or raise.
  enum Fault { kNone, kDriver, kConversion, kOther } fault = kNone;
  QCheckBox* box;

 protected:
  void ReadSettings(const TProgressStep& step) override { Run("read " + name_, step); }
  void WriteSettings(const TProgressStep& step) override { Run("write " + name_, step); }

 private:
  // The call is logged and one step taken before a fault is raised, so a failing page still leaves
  // its log entry. Without a fault the loop starts at 1 and makes up the rest: with 2 steps, one
  // before the fault checks and one after.
  void Run(const std::string& what, const TProgressStep& step) {
    log_.push_back(what);
    step();
    if (fault == kDriver) throw EWizardDriverError(-3838, AsciiToWide("driver text"));
    if (fault == kConversion) throw fiscal::Exception(AsciiToWide("not a number"));
    // An int is not derived from any exception class, so only a catch-all handler can turn it into
    // a page result.
    if (fault == kOther) throw 42;
    for (int i = 1; i < steps_; ++i) step();
  }
  std::string name_;
  std::vector<std::string>& log_;
  int steps_;
};

// Checks the pairing of calls while recording them: Begin only when closed, Step and End only when
// open. The step counters start afresh with each Begin, while shown counts the dialogs over the
// whole test.
class Progress final : public IWizardProgress {
 public:
  void Begin(const QString& caption, const QString& text, int steps) override {
    EXPECT_FALSE(open);
    open = true;
    lastCaption = caption;
    lastText = text;
    total = steps;
    stepsTaken = 0;
    ++shown;
  }
  void Step() override {
    EXPECT_TRUE(open);
    ++stepsTaken;
  }
  void End() override {
    EXPECT_TRUE(open);
    open = false;
  }
  bool open = false;
  int shown = 0;
  int total = 0;
  int stepsTaken = 0;
  QString lastCaption, lastText;
};

// A form with two tabs; tab A holds pages a1 (client) and, on a panel, a2
// and a3; tab B holds b1. A tab C has no page.
class Pages : public ::testing::Test {
 protected:
  // The list keeps using progress and the pages use log, so both are declared before list and form
  // and outlive them. Pages are added in the order a1, a2, a3, b1, which gives them the indexes 0
  // to 3 used with Loaded and Modified.
  Pages() : list(&progress) {
    tabs = new QTabWidget(&form);
    tabA = new QWidget;
    tabB = new QWidget;
    tabC = new QWidget;
    tabs->addTab(tabA, QStringLiteral("A"));
    tabs->addTab(tabB, QStringLiteral("B"));
    tabs->addTab(tabC, QStringLiteral("C"));
    panel = new QGroupBox(tabA);
    a1 = Add(tabA, "a1", TPageAlign::kClient);
    a2 = Add(panel, "a2", TPageAlign::kTop);
    a3 = Add(panel, "a3", TPageAlign::kTop);
    b1 = Add(tabB, "b1", TPageAlign::kClient);
    form.resize(400, 300);
    // isVisible is true only under a shown window, so the visibility checks in the tests need
    // this.
    form.show();
  }
  // The page is created as a child of the form, and AddPage then places it in the given parent.
  // The connection stands in for the main form: a toggled check box raises modified, which marks
  // the page in the list.
  TScriptedPage* Add(QWidget* parent, const char* name, TPageAlign align) {
    auto* page = new TScriptedPage(&form, name, log);
    QObject::connect(page, &TWizardPage::modified,
                     [this](TWizardPage* p) { list.MarkModified(p); });
    list.AddPage(parent, page, align);
    return page;
  }
  bool Loaded(int i) const { return list.Pages()[i].Loaded; }
  bool Modified(int i) const { return list.Pages()[i].Modified; }

  std::vector<std::string> log;
  Progress progress;
  TWizardWindowsList list;
  QWidget form;
  QTabWidget* tabs;
  QWidget *tabA, *tabB, *tabC;
  QGroupBox* panel;
  TScriptedPage *a1, *a2, *a3, *b1;
};

TEST_F(Pages, ParentTabAndPlacement) {
  EXPECT_EQ(TWizardWindowsList::ParentTab(a1), tabA);
  EXPECT_EQ(TWizardWindowsList::ParentTab(a3), tabA);  // through the panel
  // The search starts from any widget below a tab, here a control within a page. The tab widget
  // and the tab itself give null, as the next lines check.
  EXPECT_EQ(TWizardWindowsList::ParentTab(b1->box), tabB);
  EXPECT_EQ(TWizardWindowsList::ParentTab(tabs), nullptr);
  EXPECT_EQ(TWizardWindowsList::ParentTab(tabA), nullptr);
  EXPECT_TRUE(a2->isVisible());
  EXPECT_EQ(a2->parentWidget(), panel);
  panel->resize(200, 200);
  // Applies the new geometry at once; otherwise it would wait for the event loop and the positions
  // below would be stale.
  panel->layout()->activate();
  // The left side is the last pixel row of a2. With a2 at y 0 and 20 high that is 19, so a3 may
  // start at 20 but not overlap.
  EXPECT_LT(a2->y() + a2->height() - 1, a3->y());  // top pages stack in the order added
}

TEST_F(Pages, ReadingATabReadsItsUnloadedPagesOnce) {
  TPageResult r = list.ReadTabPages(tabA);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(log, (std::vector<std::string>{"read a1", "read a2", "read a3"}));
  // Three pages of two steps each. The total is given to Begin up front and the steps taken must
  // reach it.
  EXPECT_EQ(progress.total, 6);
  EXPECT_EQ(progress.stepsTaken, 6);
  EXPECT_EQ(progress.lastCaption, QStringLiteral("Параметры оборудования"));
  EXPECT_EQ(progress.lastText, QStringLiteral("Чтение параметров:"));
  EXPECT_TRUE(Loaded(0) && Loaded(1) && Loaded(2));
  EXPECT_FALSE(Loaded(3));
  EXPECT_TRUE(tabA->isVisible());  // shown again
  log.clear();
  EXPECT_TRUE(list.ReadTabPages(tabA).ok);  // all loaded: nothing sent, no dialog
  EXPECT_TRUE(list.ReadTabPages(tabC).ok);  // no page at all
  EXPECT_TRUE(log.empty());
  // Still the one dialog from the first read; the two calls above opened none.
  EXPECT_EQ(progress.shown, 1);
  EXPECT_FALSE(tabB->isVisible());  // a tab not shown stays so
  EXPECT_TRUE(list.ReadTabPages(tabB).ok);
  EXPECT_FALSE(tabB->isVisible());
}

TEST_F(Pages, AFailedReadLeavesTheTabUnreadAndLocked) {
  struct Case {
    TScriptedPage::Fault fault;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {TScriptedPage::kDriver, -3838, "driver text"},
      {TScriptedPage::kConversion, 0, "not a number"},
      {TScriptedPage::kOther, 0, "?"},
  };
  for (const Case& c : cases) {
    log.clear();
    a2->fault = c.fault;
    const TPageResult r = list.ReadTabPages(tabA);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.text.toStdString(), c.text);
    EXPECT_EQ(log, (std::vector<std::string>{"read a1", "read a2"}));  // a3 not asked
    // a1 was read without error, but a tab counts as loaded only as a whole, so its flag stays
    // false too and a later read asks a1 again.
    EXPECT_FALSE(Loaded(0) || Loaded(1) || Loaded(2));
    EXPECT_FALSE(progress.open);
    EXPECT_FALSE(a1->isEnabled());
    EXPECT_TRUE(tabA->isVisible());
    // The box changes only in the first pass; later it is already checked and emits nothing. The
    // log must still hold just the two reads afterwards, so nothing was written.
    a1->box->setChecked(true);  // even a change by code is not written
    EXPECT_TRUE(list.WriteModifiedPages().ok);
    EXPECT_EQ(log.size(), 2u);
  }
  a2->fault = TScriptedPage::kNone;
  // A retry after the fault is gone reads the whole tab again and unlocks its pages.
  EXPECT_TRUE(list.ReadTabPages(tabA).ok);
  EXPECT_TRUE(a1->isEnabled() && a3->isEnabled());
  // A page its form disabled is not enabled by a read.
  b1->setEnabled(false);
  // b1 goes through both a failed and a good read, because the unlocking after the failure is
  // where a page disabled by its form could be enabled by mistake.
  b1->fault = TScriptedPage::kDriver;
  EXPECT_FALSE(list.ReadTabPages(tabB).ok);
  b1->fault = TScriptedPage::kNone;
  EXPECT_TRUE(list.ReadTabPages(tabB).ok);
  EXPECT_FALSE(b1->isEnabled());
}

TEST_F(Pages, WritingModifiedPagesStopsAtTheFirstFailure) {
  // Both tabs are read first, since changes on an unread page are not written.
  ASSERT_TRUE(list.ReadTabPages(tabA).ok);
  ASSERT_TRUE(list.ReadTabPages(tabB).ok);
  log.clear();
  const int shownBefore = progress.shown;
  EXPECT_TRUE(list.WriteModifiedPages().ok);  // nothing modified: no dialog
  EXPECT_EQ(progress.shown, shownBefore);

  a2->box->setChecked(true);
  b1->box->setChecked(true);
  TScriptedPage stranger(&form, "x", log);  // not in the list: no flag changes
  list.MarkModified(&stranger);
  // Only a2 and b1 were toggled, and marking the stranger touched none of the four entries.
  EXPECT_TRUE(!Modified(0) && Modified(1) && !Modified(2) && Modified(3));

  a2->fault = TScriptedPage::kDriver;
  EXPECT_FALSE(list.WriteModifiedPages().ok);
  // b1 is not asked after a2 fails, and both keep their Modified flag, so the next write sends
  // both again.
  EXPECT_EQ(log, std::vector<std::string>{"write a2"});
  EXPECT_TRUE(Modified(1) && Modified(3));

  a2->fault = TScriptedPage::kNone;
  log.clear();
  EXPECT_TRUE(list.WriteModifiedPages().ok);
  EXPECT_EQ(log, (std::vector<std::string>{"write a2", "write b1"}));
  // Only the modified pages count towards the total: two pages of two steps each.
  EXPECT_EQ(progress.total, 4);
  EXPECT_EQ(progress.lastText, QStringLiteral("Запись параметров:"));
  EXPECT_EQ(progress.stepsTaken, 4);
  EXPECT_FALSE(Modified(1) || Modified(3));
  EXPECT_TRUE(Loaded(1));  // a write never clears Loaded

  // Sets Modified on a1 first, so that ClearFlags has both kinds of flag to clear; afterwards the
  // pages count as unread.
  a1->box->setChecked(true);
  list.ClearFlags();
  EXPECT_FALSE(Modified(0) || Loaded(0) || Loaded(3));
}

}  // namespace
}  // namespace quillon::wizards
