// The main window's command table and the rule that enables the commands
// and sets their changing captions, as a function of the register's state.

#include "service/kalvimo/main_form_actions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace kalvimo {
namespace {

using namespace vorkfprt;

// Builds register snapshots by hand and compares what ComputeActionStates returns for them with
// fixed tables, so no window, worker or link takes part. Connected supplies the open-connection
// base and the tests then change single fields. The fields are independent: Connected(6) still
// carries sub-version 0x0300 and firmware "3.00", so a case that depends on those must set them
// itself. Capability flags, the multi-password flag and the status byte keep the defaults of
// TStatusSnapshot. Results are read by name through EnabledOf and CaptionOf, which keeps the tests
// independent of the order of the entries.
TStatusSnapshot Connected(int generation, TVorkEcrModel model = memTaF, int sub = 0x0300) {
  TStatusSnapshot s;
  s.Active = true;
  s.Generation = generation;
  s.EcrModel = model;
  s.EcrSubVersion = sub;
  s.FirmwareVersion = u"3.00";
  return s;
}

TEST(MainFormActions, SixtyEightActionsWithUniqueNamesInTheirMenus) {
  const std::vector<TMenuRow> actions = MainActions();
  EXPECT_EQ(actions.size(), 68u);
  std::set<std::string> names;
  for (const TMenuRow& a : actions) {
    EXPECT_TRUE(std::string(a.Name).ends_with("Action")) << a.Name;
    // insert reports false for a name already in the set, which is how a duplicate shows up. The
    // same set serves the last loop as the list of known names.
    EXPECT_TRUE(names.insert(a.Name).second) << a.Name;
  }
  // Submenus open and close inside their menu.
  for (const TMenuDef& menu : MainMenus()) {
    // Depth may only be 0 or 1, so submenus do not nest. A Submenu row takes it to 1 and its
    // SubmenuEnd back to 0; a stray SubmenuEnd gives -1 and fails at that row, and an unclosed
    // submenu fails after the loop.
    int depth = 0;
    for (const TMenuRow& row : menu.Rows) {
      if (row.Kind == TMenuRowKind::Submenu) ++depth;
      if (row.Kind == TMenuRowKind::SubmenuEnd) --depth;
      EXPECT_GE(depth, 0);
      EXPECT_LE(depth, 1);
    }
    EXPECT_EQ(depth, 0);
  }
  // Every name the state rule sets is an action or a menu.
  for (const TMenuDef& menu : MainMenus()) {
    // A menu may have a null name, which std::string could not be built from. Menu names join the
    // set after the uniqueness check, so a clash between a menu and an action would not be noticed
    // here.
    if (menu.Name) names.insert(menu.Name);
    for (const TMenuRow& row : menu.Rows)
      if (row.Kind == TMenuRowKind::Submenu) names.insert(row.Name);
  }
  // Guards against a misspelt name in the rule, which would otherwise address no action at all.
  // The names checked are those the rule returns for an open generation 3 register.
  for (const TActionEnable& e : ComputeActionStates(Connected(3)).Enabled)
    EXPECT_TRUE(names.contains(e.Name)) << e.Name;
}

TEST(MainFormActions, AClosedConnectionDisablesEverythingTheRuleSets) {
  // The default snapshot stands for a closed connection. The rule must still return an entry for
  // what it controls, with the value false, because a window that got no entry would leave the
  // command as it was.
  const TActionStates states = ComputeActionStates(TStatusSnapshot{});
  EXPECT_EQ(states.Enabled.size(), 61u);  // 56 commands and 5 menus
  for (const TActionEnable& e : states.Enabled) EXPECT_FALSE(e.Enabled) << e.Name;
  // EnabledOf gives an optional, and an empty optional does not equal false. These checks
  // therefore fail both for an enabled command and for one the rule leaves out.
  for (const char* name : {"OperMI", "OperTaxInspMI", "ProgMI", "InfoMI", "ConnCloseAction"})
    EXPECT_EQ(states.EnabledOf(name), false) << name;
  // Not the rule's: they keep their state.
  for (const char* name : {"ConnOpenAction", "TermInfoAction", "TermClearAction",
                           "ConnCatchInputAction", "ConnAbortRequestAction", "ConnQuitAction",
                           "HelpAboutAction", "HelpContentAction", "HelpIndexAction"})
    EXPECT_FALSE(states.EnabledOf(name).has_value()) << name;
}

TEST(MainFormActions, CommandsByGenerationAndModel) {
  struct Case {
    const char* name;
    TStatusSnapshot state;
    std::map<std::string, bool> expected;
  };
  TStatusSnapshot multi = Connected(3);
  multi.MultiPassword = true;
  // Generation 1 with capabilities added. The plain generation 1 case expects the same EKLZ and
  // print commands disabled, so the pair shows that the flags enable them, not the generation.
  TStatusSnapshot caps = Connected(1);
  caps.CapEKLSupporting = caps.CapHeaderPrePrinting = caps.CapDocReprinting = true;
  caps.EKLZSupported = true;
  // The maps name only the commands that tell the cases apart; others are not checked.
  // Availability does not grow steadily with the generation: OperSaleVoidAction is on for 1, off
  // for 3 and on again for 6, so a rule written as a simple minimum generation would fail.
  const Case cases[] = {
      {"generation 1",
       Connected(1),
       {{"ProgParametersAction", false},
        {"ProgSerialNumberAction", false},
        {"InfoTitleAction", false},
        {"ProgTaxAction", false},
        {"OperSaleVoidAction", true},
        {"OperFormDocAction", true},
        {"OperBuyingAction", false},
        {"ProgTitleAction", false},
        {"OperFReportAllAction", false},
        {"OperPrintEKLAction", false},
        {"OperEKLZMI", false},
        {"InfoEKLZQueryStatusAction", false},
        {"OperXReportAction", true}}},
      {"generation 2",
       Connected(2),
       {{"ProgParametersAction", true},
        {"ProgTitleAction", true},
        {"ProgTaxAction", false},
        {"InfoTaxesAction", false},
        {"OperDisplayAction", false}}},
      {"generation 3",
       Connected(3),
       {{"ProgTaxAction", true},
        {"OperPrintCopyAction", true},
        {"ProgDisplayBaudAction", true},
        {"InfoOperNameAction", true},
        {"OperDisplayAction", true},
        {"ProgGrHeaderAction", true},
        {"OperFReportAllAction", true},
        {"OperSaleVoidAction", false},
        {"OperFormDocAction", false}}},
      {"generation 3, model 11",
       Connected(3, memTgFKZ),
       {{"OperDisplayAction", false},
        {"ProgGrHeaderAction", false},
        {"OperPrintCopyAction", true}}},
      {"generation 6",
       Connected(6),
       {{"OperBuyingAction", true},
        {"OperBuyingRefundAction", true},
        {"OperBuyingVoidAction", true},
        {"OperSaleVoidAction", true},
        {"OperFReportAllAction", false},
        {"OperPrintCopyAction", false}}},
      {"generation 7",
       Connected(7),
       {{"ProgGrHeaderAction", true}, {"OperFReportAllAction", true}, {"ProgTitleAction", true}}},
      {"generation 8",
       Connected(8),
       {{"OperBuyingAction", true},
        {"OperBuyingVoidAction", false},
        {"OperFormDocAction", true},
        {"ProgGrHeaderAction", false}}},
      {"generation 9",
       Connected(9),
       {{"ProgTitleAction", false}, {"OperDisplayAction", true}, {"ProgGrHeaderAction", false}}},
      {"model 10 changes the link password",
       Connected(3, memTfSF),
       {{"ConnChangePswdAction", true}}},
      {"other models do not", Connected(3), {{"ConnChangePswdAction", false}}},
      {"capabilities",
       caps,
       {{"OperPrintEKLAction", true},
        {"OperPrintHeaderAction", true},
        {"OperReprintDocumentAction", true},
        {"OperEKLZMI", true},
        {"OperEKLZControlByNumAction", true},
        {"InfoEKLZQueryStatusAction", true}}},
      {"multi password", multi, {{"ProgPasswordAction", true}}},
  };
  for (const Case& c : cases) {
    const TActionStates states = ComputeActionStates(c.state);
    for (const auto& [name, enabled] : c.expected)
      EXPECT_EQ(states.EnabledOf(name), enabled) << c.name << ": " << name;
  }
}

TEST(MainFormActions, ShiftOpeningAndCashierRegistration) {
  struct Case {
    const char* name;
    int generation;
    TVorkEcrModel model;
    int sub;
    const char16_t* firmware;
    bool shiftOpen;
    bool openDay, regUser;
  };
  // The sub-version limit is exclusive: with BY firmware on generation 3, 2048 allows neither
  // command, while 2047 falls back to the shift state. Model 11 gets registration even at 4000.
  // "3.00 BYX" is not taken for BY, so at 4000 it still offers the opening.
  const Case cases[] = {
      {"gen 3 BY above 2047: neither", 3, memTcK, 2048, u"3.00 BY 01", false, false, false},
      {"gen 3 BY above 2047, shift open: neither", 3, memTcK, 2048, u"3.00 BY 01", true, false,
       false},
      {"gen 3 BY at 2047: by the shift", 3, memTcK, 2047, u"3.00 BY 01", false, true, false},
      {"gen 3 BY above 2047 on model 11: registration", 3, memTgFKZ, 4000, u"3.00 BY 01", false,
       false, true},
      {"gen 3 without BY, closed shift: opening", 3, memTcK, 4000, u"3.00 BYX", false, true, false},
      {"gen 3, open shift: registration", 3, memTcK, 0x0300, u"3.00", true, false, true},
      {"gen 7, closed shift: registration", 7, memTeK, 0x0300, u"7.00", false, false, true},
      {"gen 7, open shift: registration", 7, memTeK, 0x0300, u"7.00", true, false, true},
      {"gen 9: registration", 9, memTeK, 0x0300, u"9.00", false, false, true},
      {"model 11 of gen 8: registration", 8, memTgFKZ, 0x0300, u"8.00", false, false, true},
      {"gen 1, closed shift: opening", 1, memTaF, 0x0100, u"1.00", false, true, false},
      {"gen 6, open shift: neither", 6, memTaF, 0x0600, u"6.00", true, false, false},
  };
  for (const Case& c : cases) {
    TStatusSnapshot s = Connected(c.generation, c.model, c.sub);
    s.FirmwareVersion = c.firmware;
    // The two values differ only in bit 0 (0x05 is 101, 0x04 is 100 in binary), so that bit alone
    // tells the rule that the shift is open.
    s.EcrStatus = c.shiftOpen ? 0x05 : 0x04;
    const TActionStates states = ComputeActionStates(s);
    EXPECT_EQ(states.EnabledOf("OperOpenDayAction"), c.openDay) << c.name;
    EXPECT_EQ(states.EnabledOf("OperRegUserAction"), c.regUser) << c.name;
  }
  // The other fields still describe a generation 3 register, which would offer the opening. Active
  // must override them, and the answer must be false, not an absent entry.
  TStatusSnapshot closed = Connected(3);
  closed.Active = false;
  EXPECT_EQ(ComputeActionStates(closed).EnabledOf("OperOpenDayAction"), false);
  EXPECT_EQ(ComputeActionStates(closed).EnabledOf("OperRegUserAction"), false);
}

TEST(MainFormActions, CaptionsThatChangeWithTheRegister) {
  struct Case {
    const char* name;
    bool active;
    int generation;
    bool multiPassword;
    const char16_t *x, *z, *resource, *password;
  };
  // Trailing dots mark a command that asks something first. The closed case is given generation 3
  // and the multi-password flag on purpose: its captions must still be the plain ones, so Active
  // is tested before both. The resource caption loses its dots at generation 3 and has them again
  // at 6.
  const Case cases[] = {
      {"closed", false, 3, true, u"Печать &X-отчета", u"Печать &Z-отчета",
       u"Информация о свободных &ресурсах и статусе", u"Программирование &пароля на связь..."},
      {"generation 1", true, 1, false, u"Печать &X-отчета", u"Печать &Z-отчета",
       u"Информация о свободных &ресурсах и статусе...", u"Программирование &пароля на связь..."},
      {"generation 2", true, 2, false, u"Печать &X-отчета", u"Печать &Z-отчета",
       u"Информация о свободных &ресурсах и статусе...", u"Программирование &пароля на связь..."},
      {"generation 3, multi password", true, 3, true, u"Печать &X-отчета...",
       u"Печать &Z-отчета...", u"Информация о свободных &ресурсах и статусе",
       u"Программирование &пароля оператора..."},
      {"generation 6", true, 6, false, u"Печать &X-отчета...", u"Печать &Z-отчета...",
       u"Информация о свободных &ресурсах и статусе...", u"Программирование &пароля на связь..."},
  };
  for (const Case& c : cases) {
    TStatusSnapshot s = Connected(c.generation);
    s.Active = c.active;
    s.MultiPassword = c.multiPassword;
    const TActionStates states = ComputeActionStates(s);
    EXPECT_EQ(states.CaptionOf("OperXReportAction"), c.x) << c.name;
    EXPECT_EQ(states.CaptionOf("OperZReportAction"), c.z) << c.name;
    EXPECT_EQ(states.CaptionOf("InfoResourceAction"), c.resource) << c.name;
    EXPECT_EQ(states.CaptionOf("ProgPasswordAction"), c.password) << c.name;
  }
}

}  // namespace
}  // namespace kalvimo
