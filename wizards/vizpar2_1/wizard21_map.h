#pragma once
// The settings map of the ROM 2.1 settings dialog: every control of its five
// tabs, the register setting behind it (a value or caption purpose of the
// driver), how the setting becomes the control's state and back, the input
// check, the length, the list items and the rules by register model, and the
// orders of reading and writing. The dialog and its tests are driven from
// these tables.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillon::wizards::vizpar21 {

enum class SettingKind : std::uint8_t { kValue, kCaption };

// The list conversions come first (Setting::IsList).
enum class Conversion : std::uint8_t {
  kItem,     // index := value; value := index
  kDigits,   // index := value - 3; value := index + 3
  kSpeed1,   // code c: index c - 1 for c in 1..8, else 2; value := index + 1
  kSpeed23,  // code 1: 0, code 2: 1, else 2; value := index + 1
  kTaxType,  // value 1: 1, value 2: 2, else 0; value := index
  kFlag,     // checked when the value is not 0; 1 or 0
  kInteger,  // decimal integer text
  kDecimal,  // general number text; parsed with either separator, sent as a double
  kPercent,  // "dd.dd" text; parsed as kDecimal
  kText,     // the caption as it is
};

enum class InputCheck : std::uint8_t { kNone, kPercents, kDiscount, kInteger, kHour, kPassword };

// The register models the rules tell apart, as bits of a model set.
enum ModelClass : std::uint8_t {
  kModel2 = 1,
  kModel3 = 2,
  kModel12 = 4,
  kOtherModels = 8,
};
std::uint8_t ClassOfModel(int model) noexcept;

inline constexpr int kNoFallback = -1;

// One setting of the map. A grid's settings share a row each with their
// purposes and row numbers counted on.
struct Setting {
  SettingKind kind;
  int purpose;
  const char* control;  // the control's name; a grid's prefix when row > 0
  int row;              // 0: a single control; else the grid row, named prefix + row
  Conversion conversion;
  int fallback;  // item selected when the value does not convert; kNoFallback: fails
  InputCheck check;
  int maxLength;                     // edits only; 0: no limit
  std::uint8_t disabledIn;           // models whose rules disable the control (and its label)
  std::uint8_t disabledAfterReadIn;  // models whose rules disable it once it has been read
  std::uint8_t skippedIn;            // models for which it is neither read nor written
  bool skipSteps;                    // a skipped setting still steps the progress bar

  std::string ControlName() const;  // "edtTax3" for row 3 of "edtTax"
  bool SkippedFor(int model) const noexcept { return (skippedIn & ClassOfModel(model)) != 0; }
  // Disabled by the model rules, or because its setting is skipped.
  bool DisabledFor(int model) const noexcept {
    return ((disabledIn | skippedIn) & ClassOfModel(model)) != 0;
  }
  bool IsList() const noexcept { return conversion <= Conversion::kTaxType; }
};

// Every setting, in the order of reading.
const std::vector<Setting>& ReadList();
// Every setting, in the order of writing.
const std::vector<const Setting*>& WriteList();
// The setting of a purpose; null when the map has none.
const Setting* FindSetting(SettingKind kind, int purpose);

// The controls of the tabs in tab order (left column, then right column),
// with their labels: the label's text (a grid's heading, a check box's own
// text; "name#" rows give a grid's row label) and name (empty: unnamed).
struct ControlText {
  const char* control;
  const char16_t* text;
  const char* label;
  int page;  // 1..5
};
std::span<const ControlText> ControlTexts();
const ControlText* FindControlText(std::string_view control);
// A grid row's label: "Налог 3:" for row 3 of the tax grid.
std::u16string GridRowLabel(std::string_view prefix, int row);

// The items a list is filled with when the dialog is created (the speed list
// of port 1 without its eighth item, which only some models get).
std::vector<std::u16string_view> ListItemsOf(std::string_view list);
// The eighth item of the port 1 speed list and the models that get it.
std::u16string_view HighSpeedItem();
inline constexpr std::uint8_t kHighSpeedModels = kModel2 | kModel3;

// The tabs in order: name and caption.
struct TabText {
  const char* page;
  const char16_t* caption;
};
std::span<const TabText> TabTexts();

// Texts of the form.
extern const char16_t* const kTextFormCaption;
extern const char16_t* const kTextReading;
extern const char16_t* const kTextWriting;
extern const char16_t* const kTextErrorPrefix;
extern const char16_t* const kTextClose;
extern const char16_t* const kTextApply;
extern const char16_t* const kTextNext;
extern const char16_t* const kTextOk;
extern const char16_t* const kTextCancel;

}  // namespace quillon::wizards::vizpar21
