#pragma once
// The settings tables of an emulated ORNIK register, cell by cell, to see
// what a wizard changed.

#include <map>
#include <tuple>
#include <vector>

#include "emulators/ornik/ornik_emulator.h"

namespace quillon::wizards::test {

using RegisterCell = std::tuple<int, int, int>;  // table, row, field
using RegisterCells = std::map<RegisterCell, ornik_emu::Bytes>;

// Every cell the register (an Ornik1Register or Ornik2Register) has.
template <class Register>
RegisterCells CellsOf(const Register& reg) {
  RegisterCells cells;
  for (int table = 1; table <= 12; ++table) {
    for (int row = 1; row <= 1000; ++row) {
      if (reg.Field(table, row, 1).empty()) break;
      for (int field = 1; field <= 54; ++field) {
        ornik_emu::Bytes bytes = reg.Field(table, row, field);
        if (bytes.empty()) break;
        cells[{table, row, field}] = std::move(bytes);
      }
    }
  }
  return cells;
}

// The cells that differ from `before`.
template <class Register>
std::vector<RegisterCell> ChangedCells(const Register& reg, const RegisterCells& before) {
  std::vector<RegisterCell> cells;
  for (const auto& [cell, bytes] : CellsOf(reg)) {
    const auto was = before.find(cell);
    if (was == before.end() || was->second != bytes) cells.push_back(cell);
  }
  return cells;
}

}  // namespace quillon::wizards::test
