#pragma once
// The main window's commands as data: the menus with their actions
// (objectName, caption, shortcut) in menu order, and the rule that enables
// each command and sets the captions that change with the register, as a
// pure function of a status snapshot.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "service/kalvimo/status_display.h"

namespace kalvimo {

enum class TMenuRowKind { Action, Separator, Submenu, SubmenuEnd };

// One row of a menu. An Action row names its action; a Submenu row opens a
// submenu (Name: the submenu's objectName) that runs to its SubmenuEnd row.
struct TMenuRow {
  TMenuRowKind Kind;
  const char* Name = nullptr;
  const char16_t* Caption = nullptr;
  const char* Shortcut = "";
};

// A menu of the menu bar (Name: its objectName). The last entry, without
// name or caption, holds the actions that work by their shortcut only.
struct TMenuDef {
  const char* Name;
  const char16_t* Caption;
  std::span<const TMenuRow> Rows;
};

std::span<const TMenuDef> MainMenus();
// Every action row of every menu, in menu order.
std::vector<TMenuRow> MainActions();

struct TActionEnable {
  const char* Name;  // an action's or a menu's objectName
  bool Enabled;
};
struct TActionCaption {
  const char* Name;
  const char16_t* Caption;
};

// What a status refresh sets. Commands that the table leaves out (opening
// the connection, the consoles, the catch switches, the abort, quitting,
// help) keep their state.
struct TActionStates {
  std::vector<TActionEnable> Enabled;
  std::vector<TActionCaption> Captions;
  // The state or caption set for a name; nullopt when it is not set.
  std::optional<bool> EnabledOf(std::string_view name) const;
  std::optional<std::u16string_view> CaptionOf(std::string_view name) const;
};

TActionStates ComputeActionStates(const TStatusSnapshot& state);

}  // namespace kalvimo
