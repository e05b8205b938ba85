// What the wizards' framework adds to one setting read: a value read through
// the value access and through the page list (a tab of one page with one
// setting), on a fake driver that answers at once, against the wire time of
// the one 0x46 exchange that read costs on an ORNIK 2.x register at 115200
// baud. share_pct is the framework's time as a share of that wire time
// (goal: under 2).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <chrono>
#include <cstdlib>

#include "tests/wizards/support/fake_wizard_driver.h"
#include "wizards/common/wizard_page.h"
#include "wizards/common/wizard_ui.h"
#include "wizards/common/wizard_values.h"

namespace {

using namespace quillon::wizards;
using quillon::wizards::test::TFakeWizardDriver;

// The bytes of one 0x46 exchange on the line: ENQ, ACK, the request frame
// (STX, password 2 bytes, code, table, row 2 bytes, field, ETX, check), ACK;
// then the register's ENQ, ACK, its answer frame (STX, mark, error, one data
// byte, ETX, check) and ACK. Ten bits a byte; the register's own turnaround
// is not counted, so the share is an upper bound.
constexpr double kExchangeBytes = 1 + 1 + 10 + 1 + 1 + 1 + 6 + 1;
constexpr double kWireSeconds = kExchangeBytes * 10 / 115200;

void Report(benchmark::State& state, std::chrono::steady_clock::duration took) {
  const double perRead =
      std::chrono::duration<double>(took).count() / static_cast<double>(state.iterations());
  state.counters["wire_us"] = kWireSeconds * 1e6;
  state.counters["read_us"] = perRead * 1e6;
  state.counters["share_pct"] = perRead / kWireSeconds * 100;
}

void BM_ValueRead(benchmark::State& state) {
  TFakeWizardDriver* fake = nullptr;
  const Variant driver = TFakeWizardDriver::Create(&fake);
  fake->values[10] = 5;
  TWizardValues values(driver);
  QLineEdit edit;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(values.ReadValue(10, {&edit}));
    fake->log.clear();
  }
  Report(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_ValueRead);

class TOneSettingPage final : public TWizardPage {
 public:
  TOneSettingPage(QWidget* owner, const Variant& driver) : TWizardPage(owner), values_(driver) {
    edit_ = new QLineEdit(this);
  }
  int StepCount() const override { return 1; }

 protected:
  void ReadSettings(const TProgressStep& step) override {
    edit_->setText(QString::number(values_.ReadValue(10, {edit_})));
    step();
  }
  void WriteSettings(const TProgressStep&) override {}

 private:
  TWizardValues values_;
  QLineEdit* edit_;
};

// The scripted UI keeps its requests; this one only answers.
class TSilentUi final : public TWizardUi {
 public:
  void ShowError(const QString&) override {}
  void ShowProgress(const QString&, const QString&, int) override {}
  void StepProgress() override {}
  void HideProgress() override {}
  bool SelectSettings(TSelectionTree&, bool) override { return false; }
};

void BM_TabRead(benchmark::State& state) {
  TFakeWizardDriver* fake = nullptr;
  const Variant driver = TFakeWizardDriver::Create(&fake);
  fake->values[10] = 5;
  TSilentUi ui;
  ScopedWizardUi scoped(ui);
  QTabWidget tabs;
  auto* sheet = new QWidget;
  tabs.addTab(sheet, QStringLiteral("One"));
  TWizardWindowsList list(&WizardUiProgress());
  list.AddPage(sheet, new TOneSettingPage(&tabs, driver), TPageAlign::kClient);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    list.ClearFlags();
    benchmark::DoNotOptimize(list.ReadTabPages(sheet).ok);
    fake->log.clear();
  }
  Report(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_TabRead);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
