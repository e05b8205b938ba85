/*
 * Holds the main window's command tables and works out from a status snapshot which commands are
 * enabled and what some of them are called. The tables are constant; MainMenus hands them out with
 * their structure, and MainActions flattens them to the plain commands. ComputeActionStates keeps
 * no state between calls: it turns one snapshot into a list of enabled flags and a list of
 * captions, which EnabledOf and CaptionOf then search by name. The action name is the only link
 * between tables, rules and lookups, so a name has to be spelled the same in all of them; a
 * mismatch gives an empty result, not an error.
 */
#include "service/kalvimo/main_form_actions.h"

#include <initializer_list>

namespace kalvimo {

namespace {

using vorkfprt::memTfSF;
using vorkfprt::memTgFKZ;

// Short names for the row kinds, so that each command fits on one line of the tables below.
constexpr TMenuRowKind kAction = TMenuRowKind::Action;
constexpr TMenuRowKind kSeparator = TMenuRowKind::Separator;
constexpr TMenuRowKind kSubmenu = TMenuRowKind::Submenu;
constexpr TMenuRowKind kSubmenuEnd = TMenuRowKind::SubmenuEnd;

// clang-format off
constexpr TMenuRow kConnRows[] = {
    {kAction, "ConnOpenAction", u"&Открытие соединения...", "F5"},
    {kAction, "ConnCloseAction", u"Закрытие &соединения", "F6"},
    {kAction, "ConnChangePswdAction", u"Смена п&ароля на связь...", "F7"},
    {kSeparator},
    {kAction, "ConnAbortRequestAction", u"&Прервать ожидание выполнения запросов...", "Esc"},
    {kSeparator},
    {kAction, "ConnCatchOutputAction", u"Перехватывать &запись в ККМ", ""},
    {kAction, "ConnCatchInputAction", u"Перехватывать &чтение с ККМ", ""},
    {kSeparator},
    {kAction, "ConnQuitAction", u"В&ыход", "Alt+F4"},
};
// The shortcut digits run one above the console index the handlers pass on: Ctrl+1 selects console
// 0, Ctrl+3 console 2.
constexpr TMenuRow kTermRows[] = {
    {kAction, "TermInfoAction", u"&Информационная консоль", "Ctrl+1"},
    {kAction, "TermSendAction", u"Консоль &записи в ККМ", "Ctrl+2"},
    {kAction, "TermReceiveAction", u"Консоль &чтения с ККМ", "Ctrl+3"},
    {kSeparator},
    {kAction, "TermClearAction", u"&Очистить консоли", "Ctrl+Del"},
};
// Nesting is written flat: the rows between a kSubmenu row and the next kSubmenuEnd belong to that
// submenu, so the two kinds have to stay paired when rows are moved. The "&" in a caption marks
// the mnemonic letter.
constexpr TMenuRow kOperRows[] = {
    {kAction, "OperOpenDayAction", u"Открытие &смены...", ""},
    {kAction, "OperRegUserAction", u"Регистрация &кассира...", ""},
    {kSeparator},
    {kAction, "OperXReportAction", u"Печать &X-отчета", ""},
    {kAction, "OperZReportAction", u"Печать &Z-отчета", ""},
    {kAction, "OperPrintEKLAction", u"Расп&ечатать ЭКЛ", ""},
    {kSeparator},
    {kAction, "OperSaleAction", u"&Продажа...", ""},
    {kAction, "OperSaleRefundAction", u"&Возврат продажи...", ""},
    {kAction, "OperSaleVoidAction", u"&Аннулирование продажи...", ""},
    {kAction, "OperBuyingAction", u"П&окупка...", ""},
    {kAction, "OperBuyingRefundAction", u"Во&зврат покупки...", ""},
    {kAction, "OperBuyingVoidAction", u"Аннулирование пок&упки...", ""},
    {kSeparator},
    {kAction, "OperCashInAction", u"В&несение...", ""},
    {kAction, "OperCashOutAction", u"В&ыплата...", ""},
    {kSeparator},
    {kAction, "OperFormDocAction", u"Документ с программируемой &формой...", ""},
    {kSeparator},
    {kAction, "OperPrintCopyAction", u"Печать копии &документа", ""},
    {kAction, "OperRepeatAction", u"Повто&р последней операции", ""},
    {kAction, "OperReprintDocumentAction", u"Повтор печа&ти документа", ""},
    {kAction, "OperPrintHeaderAction", u"Печать за&головка", ""},
    {kSeparator},
    {kSubmenu, "OperTaxInspMI", u"Операция налогового &инспектора"},
    {kAction, "OperFiscalRewriteAction", u"&Фискализация / перерегистрация ККМ...", ""},
    {kSeparator},
    {kAction, "OperFReportByNumAction", u"Печать фискального отчета по номеру &смены...", ""},
    {kAction, "OperFReportByDateAction", u"Печать фискального отчета по &дате...", ""},
    {kAction, "OperFReportAllAction", u"Печать фискального отчета по содержимому Ф&П...", ""},
    {kSubmenuEnd},
    {kSeparator},
    {kSubmenu, "OperEKLZMI", u"Операция с &ЭКЛЗ"},
    {kAction, "OperEKLZActivateAction", u"&Активизация ЭКЛЗ", ""},
    {kAction, "OperEKLZCloseArchiveAction", u"&Закрытие архива ЭКЛЗ", ""},
    {kSeparator},
    {kAction, "OperEKLZActivationRepAction", u"Печать &отчета активизации ЭКЛЗ", ""},
    {kAction, "OperEKLZDayRepAction", u"Печать &итогов ЭКЛЗ за смену...", ""},
    {kAction, "OperEKLZRepByNumAction", u"Печать отчета ЭКЛЗ по номеру &смены...", ""},
    {kAction, "OperEKLZRepByDateAction", u"Печать отчета ЭКЛЗ по &дате...", ""},
    {kAction, "OperEKLZDocByNumAction", u"Печать до&кумента ЭКЛЗ по номеру КПК...", ""},
    {kAction, "OperEKLZControlByNumAction", u"Печать контрольной &ленты ЭКЛЗ за смену...", ""},
    {kSubmenuEnd},
    {kSeparator},
    {kAction, "OperNonFiscalAction", u"Печать нефискал&ьного документа...", ""},
    {kAction, "OperDisplayAction", u"Вывод на диспле&й покупателя...", ""},
    {kAction, "OperExtDeviceAction", u"Управление денежным &ящиком...", ""},
};
constexpr TMenuRow kProgRows[] = {
    {kAction, "ProgPasswordAction", u"Программирование &пароля на связь...", ""},
    {kAction, "ProgEcrBaudAction", u"Программирование &скорости ККМ...", ""},
    {kAction, "ProgDisplayBaudAction", u"Программирование скорости &дисплея...", ""},
    {kAction, "ProgDateTimeAction", u"Синхронизация даты и &времени", ""},
    {kAction, "ProgParametersAction", u"Программирование п&араметров ККМ...", ""},
    {kAction, "ProgTaxAction", u"Программирование &налога...", ""},
    {kAction, "ProgDepartNameAction", u"Программирование наименования &отдела...", ""},
    {kAction, "ProgHeaderAction", u"Программирование &клише...", ""},
    {kSeparator},
    {kAction, "ProgGrHeaderAction", u"Программирование / печать &графического изображения...", ""},
    {kAction, "ProgSerialNumberAction", u"Программирование сери&йного номера...", ""},
    {kAction, "ProgTitleAction", u"Программирование &заголовка...", ""},
};
constexpr TMenuRow kInfoRows[] = {
    {kAction, "InfoParametersAction", u"Чтение параметров &ККМ", ""},
    {kAction, "InfoFirmwareAction", u"Информация о версии &ПО", ""},
    {kAction, "InfoResourceAction", u"Информация о свободных &ресурсах и статусе", ""},
    {kAction, "InfoLastDocAction", u"Информация о последнем &документе", ""},
    {kAction, "InfoTaxesAction", u"Чтение программируемых &налогов", ""},
    {kAction, "InfoCounterAction", u"Чтение значения &счетчика...", ""},
    {kAction, "InfoDepartNameAction", u"Чтение наименования &отдела...", ""},
    {kAction, "InfoOperNameAction", u"Чтение &имени кассира...", ""},
    {kAction, "InfoTitleAction", u"Чтение программируемого &заголовка...", ""},
    {kAction, "InfoEKLZQueryStatusAction", u"Чтение состояния &ЭКЛЗ", ""},
};
constexpr TMenuRow kHelpRows[] = {
    {kAction, "HelpAboutAction", u"&О программе...", "Shift+F1"},
};
// Commands that belong to no titled menu but still need an action and a shortcut.
constexpr TMenuRow kShortcutRows[] = {
    {kAction, "HelpContentAction", u"&Содержание", "F1"},
    {kAction, "HelpIndexAction", u"&Индекс", "Ctrl+F1"},
};

// The last entry has neither name nor title, so code that walks the menus has to check for null
// before using them. Its rows still count as actions in MainActions.
constexpr TMenuDef kMenus[] = {
    {"ConnMI", u"&Соединение", kConnRows},
    {"TermMI", u"&Консоль", kTermRows},
    {"OperMI", u"&Операция", kOperRows},
    {"ProgMI", u"&Программирование", kProgRows},
    {"InfoMI", u"&Информация", kInfoRows},
    {"HelpMI", u"&?", kHelpRows},
    {nullptr, nullptr, kShortcutRows},
};

// Captions that depend on the connected register. The plain X, Z, resource and password texts
// repeat the rows of the tables above, so a change to one has to be made in the other too.
constexpr char16_t kXReportCaption[] = u"Печать &X-отчета";
constexpr char16_t kXReportDialogCaption[] = u"Печать &X-отчета...";
constexpr char16_t kZReportCaption[] = u"Печать &Z-отчета";
constexpr char16_t kZReportDialogCaption[] = u"Печать &Z-отчета...";
constexpr char16_t kResourceCaption[] = u"Информация о свободных &ресурсах и статусе";
constexpr char16_t kResourceQuestionCaption[] = u"Информация о свободных &ресурсах и статусе...";
constexpr char16_t kPasswordCaption[] = u"Программирование &пароля на связь...";
constexpr char16_t kOperPasswordCaption[] = u"Программирование &пароля оператора...";
// clang-format on

bool OneOf(int value, std::initializer_list<int> values) {
  for (int v : values)
    if (v == value) return true;
  return false;
}

// Shift opening and cashier registration.
struct TShiftCommands {
  // Both default to false, so an empty result means neither command is available.
  bool OpenDay = false;
  bool RegUser = false;
};

TShiftCommands ShiftCommandStates(const TStatusSnapshot& s) {
  // The rules below run from the special cases to the general one and the first match decides, so
  // their order matters.
  if (!s.Active) return {};
  const int gen = s.Generation;
  // All four conditions must hold to switch both commands off. The text is matched with its
  // surrounding spaces, so a version that merely ends in " BY" does not count; a subversion of
  // 2047 does not pass, 2048 does.
  if (gen == 3 && s.FirmwareVersion.find(u" BY ") != WideString::npos && s.EcrSubVersion > 2047 &&
      s.EcrModel != memTgFKZ)
    return {};
  // Here registration is offered whatever the shift state, and opening never is.
  if (s.EcrModel == memTgFKZ || gen == 7 || gen == 9) return {false, true};
  // Bit 0 of the status tells whether a shift is open: status 5 (binary 101) reads as open, status
  // 4 as closed.
  const bool shiftOpen = (s.EcrStatus & 1) != 0;
  // Opening needs a closed shift. Generation 3 swaps the two commands: closed gives opening only,
  // open gives registration only. Another generation that gets here, such as 6, has neither while
  // the shift is open.
  return {!shiftOpen, gen == 3 && shiftOpen};
}

}  // namespace

// The span refers to static tables, so it stays valid for the whole run.
std::span<const TMenuDef> MainMenus() { return kMenus; }

// Separators and submenu markers are dropped, while commands inside submenus are kept, in table
// order. Submenu names such as OperEKLZMI are therefore not in the result, although
// ComputeActionStates sets a state for them.
std::vector<TMenuRow> MainActions() {
  std::vector<TMenuRow> actions;
  for (const TMenuDef& menu : kMenus)
    for (const TMenuRow& row : menu.Rows)
      if (row.Kind == kAction) actions.push_back(row);
  return actions;
}

// An empty result means that no rule covers the name, which differs from false. ConnOpenAction,
// ConnAbortRequestAction and the console and help commands get this answer, so a caller must not
// take it for "disabled".
std::optional<bool> TActionStates::EnabledOf(std::string_view name) const {
  for (const TActionEnable& e : Enabled)
    if (name == e.Name) return e.Enabled;
  return std::nullopt;
}

// Only the four commands whose text varies are found here; for the others the table caption
// stands.
std::optional<std::u16string_view> TActionStates::CaptionOf(std::string_view name) const {
  for (const TActionCaption& c : Captions)
    if (name == c.Name) return c.Caption;
  return std::nullopt;
}

// Every enabling rule requires an active connection, so with s.Active false each listed name comes
// out disabled and the captions fall back to their plain form.
TActionStates ComputeActionStates(const TStatusSnapshot& s) {
  const bool a = s.Active;
  const int gen = s.Generation;
  const auto model = s.EcrModel;
  const bool g379 = OneOf(gen, {3, 7, 9});
  TActionStates out;
  // Appends one entry per name. EnabledOf returns the first match, so a name listed in two calls
  // would keep the state of the earlier one; each name should appear in one rule only.
  const auto set = [&out](std::initializer_list<const char*> names, bool enabled) {
    for (const char* name : names) out.Enabled.push_back({name, enabled});
  };

  set({"ConnCloseAction", "OperMI", "OperTaxInspMI", "ProgMI", "InfoMI"}, a);
  set({"ConnChangePswdAction"}, a && model == memTfSF);
  set({"OperXReportAction",       "OperZReportAction",       "OperSaleAction",
       "OperSaleRefundAction",    "OperCashInAction",        "OperCashOutAction",
       "OperRepeatAction",        "OperFiscalRewriteAction", "OperFReportByNumAction",
       "OperFReportByDateAction", "OperNonFiscalAction",     "OperExtDeviceAction",
       "ProgPasswordAction",      "ProgEcrBaudAction",       "ProgDateTimeAction",
       "ProgHeaderAction",        "InfoParametersAction",    "InfoFirmwareAction",
       "InfoResourceAction",      "InfoLastDocAction",       "InfoCounterAction"},
      a);
  set({"OperPrintEKLAction"}, a && s.CapEKLSupporting);
  set({"OperSaleVoidAction"}, a && OneOf(gen, {1, 2, 6}));
  set({"OperBuyingAction", "OperBuyingRefundAction"}, a && OneOf(gen, {6, 8}));
  set({"OperBuyingVoidAction"}, a && gen == 6);
  set({"OperFormDocAction"}, a && OneOf(gen, {1, 2, 6, 8}));
  set({"OperPrintCopyAction", "ProgDisplayBaudAction", "ProgDepartNameAction",
       "InfoDepartNameAction", "InfoOperNameAction"},
      a && g379);
  set({"OperPrintHeaderAction"}, a && s.CapHeaderPrePrinting);
  set({"OperReprintDocumentAction"}, a && s.CapDocReprinting);
  set({"OperFReportAllAction"}, a && (gen == 3 || gen > 6));
  set({"OperEKLZMI", "OperEKLZActivateAction", "OperEKLZCloseArchiveAction",
       "OperEKLZActivationRepAction", "OperEKLZDayRepAction", "OperEKLZRepByNumAction",
       "OperEKLZRepByDateAction", "OperEKLZDocByNumAction", "OperEKLZControlByNumAction",
       "InfoEKLZQueryStatusAction"},
      a && s.EKLZSupported);
  set({"OperDisplayAction"}, a && g379 && model != memTgFKZ);
  set({"ProgParametersAction", "ProgSerialNumberAction", "InfoTitleAction"}, a && gen > 1);
  set({"ProgTaxAction", "InfoTaxesAction"}, a && gen > 2);
  set({"ProgGrHeaderAction"}, a && OneOf(gen, {3, 7}) && model != memTgFKZ);
  set({"ProgTitleAction"}, a && gen > 1 && gen < 9);

  // These two depend on the shift as well as the model, and ShiftCommandStates tests Active
  // itself, so no further check is needed here.
  const TShiftCommands shift = ShiftCommandStates(s);
  set({"OperOpenDayAction"}, shift.OpenDay);
  set({"OperRegUserAction"}, shift.RegUser);

  // Generation 2 keeps the plain report captions, generation 3 and up get the ones ending in
  // "...".
  const bool dialogReports = a && gen > 2;
  // All four captions are set on every call, connected or not, so a text chosen for one register
  // is replaced when the next snapshot differs. For the resource command, generations 2 and 6 give
  // the "..." form, 3 and 7 the plain one.
  out.Captions = {
      {"OperXReportAction", dialogReports ? kXReportDialogCaption : kXReportCaption},
      {"OperZReportAction", dialogReports ? kZReportDialogCaption : kZReportCaption},
      {"InfoResourceAction",
       a && (gen <= 2 || gen == 6) ? kResourceQuestionCaption : kResourceCaption},
      {"ProgPasswordAction", a && s.MultiPassword ? kOperPasswordCaption : kPasswordCaption},
  };
  return out;
}

}  // namespace kalvimo
