// The settings page's connection test and the device search end to end: the
// driver object over the in-process server object and its exchange threads,
// on two pseudo-terminals with an emulated ORNIK 2.x register listening at
// 115200 baud and an emulated Shtrih register at 4800. Every other COM port
// names a device that does not exist.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTableWidget>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "addin1c/zr_property_page.h"
#include "driver/forms/find_devices.h"
#include "driver/forms/quillon_property_page.h"
#include "emulators/ornik/ornik2_register.h"
#include "emulators/ornik/ornik_server.h"
#include "emulators/shtrih/shtrih_register.h"
#include "emulators/shtrih/shtrih_server.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/forms/forms_fixture.h"
#include "tests/driver/protocols/line_test_util.h"

namespace quillon {
namespace {

// These two numbers also appear as the literal names "COM 3" and "COM 5" in the expected lists of
// the search test, so they have to change together.
constexpr int kOrnikCom = 3;
constexpr int kShtrihCom = 5;
// The emulated register is set up with this password and the driver is given the same one. The
// search test looks for its digits in the log as literal strings, which must follow any change
// here.
constexpr std::int32_t kOwnPassword = 2706;

// Ends the process when a test runs past its deadline, so that a hang in an
// exchange fails at once instead of stalling the run.
class Deadline {
 public:
  // The watching thread starts inside the initializer and uses the mutex, the condition and the
  // flag at once, so they must already be constructed.
  explicit Deadline(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          // The predicate covers a wakeup without cause and a test that ends before the wait
          // begins. The result is false only if the limit has passed and the flag is still unset.
          if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "deadline of %lld s passed\n",
                         static_cast<long long>(limit.count()));
            // Leaves without running destructors or exit handlers, which could themselves wait for
            // the exchange that hangs.
            std::_Exit(1);
          }
        }) {}
  ~Deadline() {
    {
      // Setting the flag under the mutex keeps the notification from falling between the watcher's
      // check of the flag and its sleep, where it would be lost and the destructor would wait out
      // the limit.
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    // The thread has to end before the members it uses are destroyed. Destroying a thread that was
    // not joined would also terminate the process.
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  // Declared last because members are initialized in order of declaration.
  std::thread thread_;
};

ornik_emu::Ornik2Profile OrnikProfile() {
  ornik_emu::Ornik2Profile p;
  p.model = 19;
  p.accessPassword = kOwnPassword;
  return p;
}

// Every COM port but the two lines names a file that does not exist.
std::vector<std::unique_ptr<fiscal::test::ScopedEnv>> PortMap(const std::string& dir,
                                                              const std::string& ornik,
                                                              const std::string& shtrih) {
  // The variables last as long as the returned vector does, so the caller has to keep it. Holding
  // pointers lets the vector grow without moving the guards.
  std::vector<std::unique_ptr<fiscal::test::ScopedEnv>> map;
  for (int n = 1; n <= 32; ++n) {
    const std::string path = n == kOrnikCom    ? ornik
                             : n == kShtrihCom ? shtrih
                                               : dir + "/absent" + std::to_string(n);
    map.push_back(
        std::make_unique<fiscal::test::ScopedEnv>("FISCAL_COM" + std::to_string(n), path));
  }
  return map;
}

class FindDevicesLineTest : public ::testing::Test {
 protected:
  // The body runs after all members are built, so the ports are already mapped and the driver
  // object exists when the two servers start. Each speed is set before its server starts.
  FindDevicesLineTest() {
    ornik_.SetLineSpeed(115200);
    ornik_.Start();
    shtrih_.With([&](shtrih_emu::ShtrihEmulator& e) { e.SetModel(shtrihRegister_.Model()); });
    shtrih_.SetLineSpeed(4800);
    shtrih_.Start();
  }

  void UseOrnikLine() {
    ASSERT_EQ(calls_.Put(u"PortNumber", Variant::Int32(kOrnikCom)), 0);
    ASSERT_EQ(calls_.Put(u"Protocol", Variant::Int32(1)), 0);
    // BaudRate takes a code and not bits per second: 18 reaches the register at 115200, and 5 is
    // the code that the search reports for 4800.
    ASSERT_EQ(calls_.Put(u"BaudRate", Variant::Int32(18)), 0);
    ASSERT_EQ(calls_.Put(u"AccessPassword", Variant::Int32(kOwnPassword)), 0);
    ASSERT_EQ(calls_.Put(u"UseAccessPassword", Variant::Bool(true)), 0);
  }

  // A log that cannot be opened reads as an empty string, so a check that something is absent
  // needs another check beside it that something is present.
  std::string Log() const {
    std::ifstream in(logPath_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The order of the members matters. The registry variable needs the directory, the port map
  // needs the paths of both servers, and the driver object comes after the environment and the
  // server object. Destruction runs backwards, so the driver goes first and the directory last.
  fiscal::test::TempDir dir_{"find_devices_e2e"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  std::string logPath_ = (dir_.Path() / "log.txt").string();
  fiscal::ScriptedUiServices ui_{u"Касса"};
  fiscal::ScopedUiServices scopedUi_{ui_};
  ornik_emu::Ornik2Register ornikRegister_{OrnikProfile()};
  ornik_emu::OrnikServer ornik_{ornik_emu::Ornik2Answers(ornikRegister_)};
  shtrih_emu::ShtrihRegister shtrihRegister_;
  shtrih_emu::ShtrihServer shtrih_;
  // The paths are read here, before the constructor body starts the servers.
  std::vector<std::unique_ptr<fiscal::test::ScopedEnv>> ports_ =
      PortMap(dir_.String(), ornik_.SlavePath(), shtrih_.SlavePath());
  test::ScopedServerObject serverObject_{logPath_};
  ComPtr<automation::IDispatch> object_ = TQlinM45::Create().As<automation::IDispatch>();
  Variant driver_ = Variant::Dispatch(object_.Get());
  TDriverVariant calls_{driver_};
};

TEST_F(FindDevicesLineTest, TheConnectionTestReadsTheRegisterAtItsSpeedOnly) {
  // Declared first in the test, so it covers the whole body, though not the construction of the
  // fixture.
  const Deadline deadline(std::chrono::seconds(60));
  UseOrnikLine();
  const struct {
    std::int32_t rate;
    bool answers;
  } cases[] = {{18, true}, {5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    // The device is switched off before the speed changes, so the second case does not begin with
    // a device left enabled by the first.
    ASSERT_EQ(calls_.Put(u"DeviceEnabled", Variant::Bool(false)), 0);
    ASSERT_EQ(calls_.Put(u"BaudRate", Variant::Int32(c.rate)), 0);
    test::PageHolder holder(object_.Get());
    TpageOptions* options = holder.form;
    // Expected at both speeds: the port opens whatever the rate, and only the exchange that
    // follows depends on it.
    EXPECT_EQ(options->StatusPanel1->text(), QStringLiteral("Порт доступен"));
    options->btnCommand->click();
    const QString result = options->edtResult->text();
    if (c.answers) {
      // Built from what the driver itself reports. The comparison stops after the version label,
      // so the version's own text is not checked.
      const QString expected =
          QString::fromStdU16String(calls_.GetText(u"UDescription")) + QStringLiteral(", №") +
          QString::fromStdU16String(calls_.GetText(u"SerialNumber")) + QStringLiteral(", версия: ");
      EXPECT_TRUE(result.startsWith(expected)) << result.toStdString();
      // Keeps the comparison above from passing with an empty description on both sides.
      EXPECT_FALSE(calls_.GetText(u"UDescription").empty());
    } else {
      EXPECT_TRUE(result.startsWith(u'-')) << "the driver's failure: " << result.toStdString();
    }
  }
}

TEST_F(FindDevicesLineTest, TheSearchFindsBothRegistersAndCreatesTheirDevices) {
  const Deadline deadline(std::chrono::seconds(120));
  UseOrnikLine();
  // Neither register is found at code 7, so reading 7 again after the search shows that the
  // setting was put back and not left at a rate that was tried.
  ASSERT_EQ(calls_.Put(u"BaudRate", Variant::Int32(7)), 0);
  // The exchange log on, as the page's log switch puts it.
  calls_.Internal()->GetLocalServer()->SetLogEnabled(true);
  calls_.Internal()->GetLogicalDevices()->SetLowLevelLogEnabled(true);
  ASSERT_EQ(calls_.Call(u"AddDevice"), 0);
  ASSERT_EQ(calls_.Put(u"CurrentDeviceIndex", Variant::Int32(0)), 0);

  TfrmFind form(driver_);
  // Called directly because the form is never shown. It fills the port list, and the check of
  // PortNumber below makes sure that trying the ports left the user's setting alone.
  form.FormShow();
  EXPECT_EQ(test::Lines(form.lvPortNumber), (QStringList{"COM 3", "COM 5"}))
      << "only the ports that open";
  EXPECT_EQ(calls_.GetInt(u"PortNumber"), kOrnikCom);
  test::CheckOnly(form.lvProtocol, {QStringLiteral("ОРНИК 2.X"), QStringLiteral("Штрих-М")});
  TfrmFind::SelectTypical(form.lvBaudRate);
  ASSERT_TRUE(form.btnStart->isEnabled());
  // The rows are checked right after the click, so the search has to be finished when click
  // returns.
  form.btnStart->click();

  ASSERT_EQ(form.lvFindDevice->rowCount(), 2);
  EXPECT_EQ(test::Row(form.lvFindDevice, 0).mid(0, 3),
            (QStringList{"COM 3", QStringLiteral("ОРНИК 2.X"), "115200"}));
  EXPECT_EQ(test::Row(form.lvFindDevice, 1).mid(0, 3),
            (QStringList{"COM 5", QStringLiteral("Штрих-М"), "4800"}));
  // Copies, so that the comparisons after the devices are created do not depend on what the form
  // does with its own list.
  const TDevice ornik = *form.FoundDevice(0);
  const TDevice shtrih = *form.FoundDevice(1);
  EXPECT_TRUE(ornik.Description.endsWith(QStringLiteral(", №00315792")))
      << ornik.Description.toStdString();
  EXPECT_EQ(ornik.AccessPassword, kOwnPassword) << "the user's own password, tried third";
  EXPECT_EQ(shtrih.AccessPassword, 30);
  EXPECT_EQ(shtrih.BaudRate, 5);

  // The settings are back and the candidates are nowhere in the exchange log.
  EXPECT_EQ(calls_.GetInt(u"PortNumber"), kOrnikCom);
  EXPECT_EQ(calls_.GetInt(u"BaudRate"), 7);
  EXPECT_EQ(calls_.GetInt(u"Protocol"), 1);
  EXPECT_EQ(calls_.GetInt(u"AccessPassword"), kOwnPassword);
  EXPECT_FALSE(calls_.Get(u"DeviceEnabled").AsBoolean());
  const std::string log = Log();
  // Also proves that the log has content, without which the two searches below would pass on an
  // empty file.
  EXPECT_NE(log.find("** ** 3F"), std::string::npos) << "the password bytes are masked";
  // The password as two bytes of a dump and as a plain number.
  for (const char* clear : {"27 06", "2706"})
    EXPECT_EQ(log.find(clear), std::string::npos) << clear;

  form.btnCreateAll->click();
  // A device had been added before the search, yet the count is two and not three: the found
  // registers take the places 0 and 1.
  ASSERT_EQ(calls_.GetInt(u"DeviceCount"), 2);
  EXPECT_EQ(calls_.GetInt(u"CurrentDeviceIndex"), 0);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TDevice& row = i == 0 ? ornik : shtrih;
    // The index chooses the device whose settings the following reads return, so it has to be set
    // before them.
    ASSERT_EQ(calls_.Put(u"CurrentDeviceIndex", Variant::Int32(i)), 0);
    EXPECT_EQ(QString::fromStdU16String(calls_.GetText(u"CurrentDeviceName")), row.Description);
    EXPECT_EQ(calls_.GetInt(u"PortNumber"), row.Port);
    EXPECT_EQ(calls_.GetInt(u"Protocol"), row.Protocol);
    EXPECT_EQ(calls_.GetInt(u"BaudRate"), row.BaudRate);
    ASSERT_EQ(calls_.Put(u"DeviceEnabled", Variant::Bool(true)), 0);
    EXPECT_EQ(calls_.Call(u"GetStatus"), 0) << "the created device reaches its register";
    // Switched off again before the loop moves to the next device.
    ASSERT_EQ(calls_.Put(u"DeviceEnabled", Variant::Bool(false)), 0);
  }
}

}  // namespace
}  // namespace quillon
