/*
 * Describes groups of settings as constant tables whose rows form a tree. A row holds its parent's
 * index and sets of caption and value purposes kept as bits, so overlap and membership are tested
 * by word operations. The tables are built by the compiler, and a static assertion refuses one
 * whose parents do not come first. Code walking a table in order can therefore count on the parent
 * having been met already.
 */
#pragma once
// The groups of settings a wizard offers to export: a table of nodes, each
// after its parent, naming the captions, values and pictures of its group.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace quillon::wizards {

struct TPurposeRange {
  // Both ends belong to the range, so a single purpose is written twice, as in {8, 8}.
  int first;
  int last;
};

// A set of purposes 0..Size-1.
template <int Size>
class TPurposeSet {
 public:
  constexpr TPurposeSet() = default;
  constexpr TPurposeSet(std::initializer_list<TPurposeRange> ranges) {
    for (const TPurposeRange& r : ranges) {
      for (int p = r.first; p <= r.last; ++p) Add(p);
    }
  }
  static constexpr int kSize = Size;

  constexpr bool Has(int purpose) const noexcept {
    // The bounds are tested before the index is formed, since a negative purpose would turn into a
    // huge one. Purpose 66 is found in word 1, bit 2.
    return purpose >= 0 && purpose < Size &&
           (words_[static_cast<std::size_t>(purpose) / 64] >> (purpose % 64) & 1u) != 0;
  }
  constexpr void Add(int purpose) noexcept {
    // A purpose outside the set is dropped without an error, so a mistyped range end in a table
    // still compiles.
    if (purpose >= 0 && purpose < Size)
      words_[static_cast<std::size_t>(purpose) / 64] |= std::uint64_t{1} << (purpose % 64);
  }
  constexpr void Unite(const TPurposeSet& other) noexcept {
    for (std::size_t i = 0; i < words_.size(); ++i) words_[i] |= other.words_[i];
  }
  constexpr bool Intersects(const TPurposeSet& other) const noexcept {
    for (std::size_t i = 0; i < words_.size(); ++i) {
      if ((words_[i] & other.words_[i]) != 0) return true;
    }
    return false;
  }
  constexpr bool Empty() const noexcept {
    for (const std::uint64_t w : words_) {
      if (w != 0) return false;
    }
    return true;
  }
  constexpr bool operator==(const TPurposeSet&) const = default;

 private:
  // Rounded up to whole words: 208 purposes take (208 + 63) / 64 = 4.
  std::array<std::uint64_t, (Size + 63) / 64> words_{};
};

using TCaptionPurposeSet = TPurposeSet<208>;
using TValuePurposeSet = TPurposeSet<200>;
// Further kinds of data; bit 0 is the register's picture array.
using TPictureSet = std::uint8_t;
inline constexpr TPictureSet kPictureArray = 1;

// No row can have this index as a parent, so a table has to stay below 256 rows.
inline constexpr std::uint8_t kTopLevelNode = 255;

struct RSettingNode {
  std::u16string_view Name;
  std::uint8_t Parent;  // kTopLevelNode, or the row of the parent node
  TCaptionPurposeSet Captions;
  TValuePurposeSet Values;
  TPictureSet Pictures;
};

// The caption purposes that hold the cashiers' passwords.
inline constexpr TCaptionPurposeSet kPasswordCaptions = {{6, 35}};
// One shared purpose is enough. Captions 0 to 5 and 69 to 72 do not touch 6 to 35, while the
// cashiers' rows do.
constexpr bool HoldsPasswords(const RSettingNode& node) {
  return node.Captions.Intersects(kPasswordCaptions);
}

// Every node after its parent.
constexpr bool ParentsFirst(std::span<const RSettingNode> nodes) {
  // A row naming itself is refused too, so row 0 has to be top level.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].Parent != kTopLevelNode && nodes[i].Parent >= i) return false;
  }
  return true;
}

// clang-format off
inline constexpr RSettingNode SettingNodes2_3[] = {
    {u"Настройки", 255, {}, {}, 0},  // 0
    {u"Основные", 0, {}, {{0, 0}, {8, 8}, {40, 40}, {46, 46}, {51, 51}, {55, 55}, {58, 58}}, 0},
    {u"Порты", 0, {}, {{31, 36}, {44, 44}}, 0},
    {u"Оплата", 0, {{66, 68}}, {{2, 2}, {3, 3}, {41, 41}}, 0},
    {u"Скидки", 0, {}, {{11, 14}}, 0},
    {u"Летнее/зимнее время", 0, {{119, 119}, {120, 120}}, {{82, 82}}, 0},  // 5
    {u"Кассиры", 0, {{6, 35}, {89, 118}}, {}, 0},
    {u"Клише/реклама", 0, {{69, 88}}, {{66, 66}, {67, 67}}, 0},
    {u"Налоги", 0, {}, {{9, 9}, {15, 30}}, 0},
    {u"Секции", 0, {{36, 65}}, {}, 0},
    {u"Печать", 0, {}, {{10, 10}, {39, 39}, {48, 48}, {56, 56}, {57, 57}, {59, 59}, {69, 73},
                        {78, 78}, {80, 80}, {81, 81}, {83, 83}}, 0},  // 10
    {u"Параметры печати", 0, {}, {{47, 47}, {60, 65}, {68, 68}, {74, 74}, {75, 75}, {79, 79}}, 0},
    {u"Картинки", 0, {}, {}, kPictureArray},
};

// Parents are row numbers, so a row inserted above a parent shifts the indexes that point to it.
// Positions also differ between the tables: the cashiers are row 9 here and row 6 in the one
// above.
inline constexpr RSettingNode SettingNodes2_2[] = {
    {u"Настройки", 255, {}, {}, 0},  // 0
    {u"Основные", 0, {}, {{0, 0}, {8, 8}, {40, 40}, {46, 46}, {51, 51}, {55, 55}, {58, 58}}, 0},
    {u"Порты", 0, {}, {{31, 36}, {44, 44}}, 0},
    {u"Дополнительные", 0, {}, {{1, 1}, {4, 6}, {43, 43}, {47, 47}, {49, 49}, {50, 50}, {167, 167},
                                {168, 168}, {172, 174}, {195, 195}}, 0},
    {u"Оплата", 0, {{66, 68}}, {{2, 2}, {3, 3}, {41, 41}}, 0},
    {u"Скидки", 0, {}, {{11, 14}}, 0},  // 5
    {u"Клише/реклама", 0, {{0, 5}, {69, 72}}, {{45, 45}}, 0},
    {u"Налоги", 0, {}, {{9, 9}, {15, 30}, {84, 166}}, 0},
    {u"Печать", 0, {}, {{10, 10}, {37, 39}, {48, 48}, {169, 171}}, 0},
    {u"Кассиры", 0, {{6, 35}}, {}, 0},
    {u"Секции", 0, {{36, 65}, {122, 190}}, {}, 0},  // 10
    {u"Валюта", 0, {{191, 200}}, {{175, 194}}, 0},
};
// clang-format on

static_assert(ParentsFirst(SettingNodes2_3) && ParentsFirst(SettingNodes2_2));

}  // namespace quillon::wizards
