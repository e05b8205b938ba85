// End to end: the driver's wizard launch loads the plug-in for an emulated
// ORNIK 2.x register with ROM 2.1 (through the real driver object, the
// in-process server object and the ORNIK line); a timer drives the dialog,
// which reads the register, writes one change per tab back and closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <map>
#include <tuple>

#include "driver/automation/quillon_object.h"
#include "driver/automation/wizard_launch.h"
#include "emulators/ornik/ornik2_register.h"
#include "emulators/ornik/ornik_server.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/support/temp_dir.h"
#include "tests/wizards/register_cells.h"
#include "tests/wizards/vizpar2_1/dialog_script.h"

namespace quillon {
namespace {

using automation::DISPATCH_PROPERTYPUT;
using automation::IDispatch;
using automation::S_OK;
using wizards::test::DialogScript;
using Cell = std::tuple<int, int, int>;

constexpr int kCom = 25;
constexpr std::int32_t kAccessPassword = 2706;
constexpr std::uint8_t kProgrammingModeByte = 4;
constexpr int kDeadlineMs = 20000;

ornik_emu::Ornik2Profile Profile(int model) {
  ornik_emu::Ornik2Profile p;
  p.model = static_cast<std::uint8_t>(model);
  p.accessPassword = kAccessPassword;
  p.rom = {'2', '1'};
  return p;
}

class Vizpar21RegisterTest : public ::testing::Test {
 protected:
  explicit Vizpar21RegisterTest(int model = 4) : register_(Profile(model)) { server_.Start(); }

  void SetUp() override {
    ASSERT_EQ(Put(u"PortNumber", Variant::Int32(kCom)), S_OK);
    ASSERT_EQ(Put(u"AccessPassword", Variant::Int32(kAccessPassword)), S_OK);
  }
  HRESULT Put(const char16_t* name, Variant value) {
    DISPID id = -1;
    if (dispatch_->GetIDsOfNames(name, &id) != S_OK) return automation::DISP_E_UNKNOWNNAME;
    return dispatch_->Invoke(id, DISPATCH_PROPERTYPUT, &value, 1, nullptr, nullptr);
  }
  std::map<Cell, ornik_emu::Bytes> Cells() const { return wizards::test::CellsOf(register_); }
  std::vector<Cell> ChangedSince(const std::map<Cell, ornik_emu::Bytes>& before) const {
    return wizards::test::ChangedCells(register_, before);
  }
  WizardLaunchResult Launch() {
    WizardLaunchOptions options;
    options.folder = DRIVER_MODULE_DIR;
    return LaunchWizard(Variant::Dispatch(dispatch_.Get()), &font_, options);
  }

  fiscal::test::TempDir dir_{"vizpar2_1_register"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  ornik_emu::Ornik2Register register_;
  ornik_emu::OrnikServer server_{ornik_emu::Ornik2Answers(register_)};
  fiscal::test::ScopedEnv com_{"FISCAL_COM" + std::to_string(kCom), server_.SlavePath()};
  test::ScopedServerObject serverObject_{(dir_.Path() / "log.txt").string()};
  ComPtr<IDispatch> dispatch_{TQlinM45::Create().As<IDispatch>()};
  QFont font_;
  fiscal::ScriptedUiServices ui_{u"Title"};
  fiscal::ScopedUiServices scoped_{ui_};
};

template <class T>
T* Find(QDialog& d, const char* name) {
  return d.findChild<T*>(QString::fromLatin1(name));
}

TEST_F(Vizpar21RegisterTest, ReadsEveryTabWritesOneChangePerTabAndLeavesProgramming) {
  const std::map<Cell, ornik_emu::Bytes> before = Cells();
  ui_.QueueText(u"4");  // the emulator's mode 4 password
  QString speed, tax;
  DialogScript script(
      {[&](QDialog& d) {
         if (!DialogScript::TabsShown(d)) return false;
         speed = Find<QComboBox>(d, "cbSpeed1")->currentText();
         tax = Find<QLineEdit>(d, "edtTax1")->text();
         Find<QLineEdit>(d, "edtECRNumber")->setText(QStringLiteral("12"));  // Интерфейс
         Find<QCheckBox>(d, "chkFreePrice")->setChecked(true);               // Разрешения
         Find<QLineEdit>(d, "edtTax1")->setText(QStringLiteral("18,5"));     // Налоги
         Find<QLineEdit>(d, "edtPassword1")->setText(QStringLiteral("1234"));  // Пароли
         Find<QLineEdit>(d, "edtHeaderLine1")->setText(QStringLiteral("ТЕСТ"));  // Наименования
         return true;
       },
       DialogScript::Click("btnApply"),
       // Written: the tabs again, Apply disabled; OK closes without writing.
       [](QDialog& d) {
         auto* apply = Find<QPushButton>(d, "btnApply");
         return DialogScript::TabsShown(d) && !apply->isEnabled();
       },
       DialogScript::Click("btnOK")},
      kDeadlineMs);
  const WizardLaunchResult result = Launch();
  EXPECT_FALSE(script.TimedOut()) << "steps done: " << script.StepsDone();
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(result.shown) << fiscal::WideToUtf8(result.message);
  EXPECT_EQ(speed, QStringLiteral("4800 бод"));  // speed code 0 reads as 4800 baud
  EXPECT_EQ(tax, QStringLiteral("00.00"));

  // The five changes, and the three speeds the dialog writes back as the
  // 4800 baud it showed for their code 0.
  const std::vector<Cell> expected = {{2, 1, 1}, {2, 1, 9}, {3, 1, 1}, {6, 1, 1},
                                      {8, 1, 1}, {9, 1, 2}, {9, 2, 2}, {9, 3, 2}};
  EXPECT_EQ(ChangedSince(before), expected);
  EXPECT_EQ(register_.Field(8, 1, 1), (ornik_emu::Bytes{0x18, 0x50}));
  EXPECT_EQ(register_.Field(9, 1, 2), ornik_emu::Bytes{0x03});
  EXPECT_NE(register_.ModeByte(), kProgrammingModeByte);
}

// Model 3 keeps settings the driver does not reach on that model (the
// department switch among them): the reading stops with the driver's text.
class Vizpar21Model3Test : public Vizpar21RegisterTest {
 protected:
  Vizpar21Model3Test() : Vizpar21RegisterTest(3) {}
};

TEST_F(Vizpar21Model3Test, SettingTheDriverRefusesStopsTheReadingWithItsText) {
  const std::map<Cell, ornik_emu::Bytes> before = Cells();
  ui_.QueueText(u"4");
  QString line;
  DialogScript script({[&](QDialog& d) {
                         auto* state = Find<QLabel>(d, "lblState");
                         auto* close = Find<QPushButton>(d, "btnApply");
                         if (!state->isVisible() || close->text() != QStringLiteral("Закрыть"))
                           return false;
                         line = state->text();
                         return true;
                       },
                       DialogScript::Click("btnApply")},
                      kDeadlineMs);
  const WizardLaunchResult result = Launch();
  EXPECT_FALSE(script.TimedOut());
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(result.shown);
  EXPECT_EQ(line, QStringLiteral("Ошибка. Не поддерживается в данной версии оборудования"));
  EXPECT_EQ(ChangedSince(before), std::vector<Cell>{});
  EXPECT_NE(register_.ModeByte(), kProgrammingModeByte);
}

}  // namespace
}  // namespace quillon
