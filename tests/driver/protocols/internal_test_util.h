#pragma once
// What the driver-object tests share: a property bag read from a store of
// the test's own, a fake server link, the failure a call raised, and UI
// services whose message processing calls back into the driver object.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/common/driver_errors.h"
#include "driver/common/property_bag.h"
#include "platform/ui/ui_services.h"
#include "tests/support/fake_server_object.h"
#include "tests/support/temp_dir.h"

namespace quillon {

struct Failure {
  std::int32_t Code = 0;
  std::int32_t ParamCode = 0;
  AnsiString Text;
  bool operator==(const Failure&) const = default;
  friend void PrintTo(const Failure& f, std::ostream* os) {
    *os << "code " << f.Code << ", parameter " << f.ParamCode << ", text \""
        << fiscal::WideToUtf8(fiscal::AnsiToWide(f.Text)) << "\"";
  }
};

namespace test {
// UI services whose message processing runs what the test gives it, as the
// host's calls that arrive while a wait loop processes messages.
class TReentrantUi : public fiscal::ScriptedUiServices {
 public:
  std::function<void()> OnMessages;
  void ProcessMessages() override {
    fiscal::ScriptedUiServices::ProcessMessages();
    if (OnMessages) OnMessages();
  }
};

// The cells of the rows "| a | b |" of a documented table, blanks trimmed.
inline std::vector<std::vector<std::string>> TableRows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 2 || line.front() != '|' || line.back() != '|') continue;
    std::vector<std::string> cells;
    std::size_t from = 1;
    while (from < line.size()) {
      const std::size_t bar = line.find('|', from);
      std::string_view cell = line.substr(from, bar - from);
      while (!cell.empty() && cell.front() == ' ') cell.remove_prefix(1);
      while (!cell.empty() && cell.back() == ' ') cell.remove_suffix(1);
      cells.emplace_back(cell);
      from = bar + 1;
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}
}  // namespace test

// What f raised as EErrorDrv; code 0 when it raised nothing.
inline Failure DriverError(const std::function<void()>& f) {
  try {
    f();
  } catch (const EErrorDrv& e) {
    return {e.Code(), e.ParamCode(), e.Text()};
  }
  return {};
}

class InternalTest : public ::testing::Test {
 protected:
  fiscal::test::TempDir store_{"internal"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", store_.String()};
  TProperty bag_;
  test::TFakeServerLink fake_;
};

}  // namespace quillon
