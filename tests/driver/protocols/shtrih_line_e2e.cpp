// The Shtrih driver object end to end: its commands go through the server
// link, the low-level server object of this process and the Shtrih exchange
// thread to the register model on a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "driver/common/quillsrv_object.h"
#include "driver/protocols/shtrih.h"
#include "driver/remote/local_server.h"
#include "emulators/shtrih/shtrih_register.h"
#include "emulators/shtrih/shtrih_server.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/line_test_util.h"

namespace quillon {
namespace {

// Loads paper into the register while the prompt is shown, then closes it by
// its button.
class PaperLoadingUi : public fiscal::ScriptedUiServices {
 public:
  // May be left empty when a test expects no prompt. It runs before the scripted answer, so the
  // paper is in place by the time the prompt closes.
  std::function<void()> Load;
  int Prompts = 0;
  bool ShowWaitModal(const fiscal::WaitOptions& options) override {
    ++Prompts;
    if (Load) Load();
    return ScriptedUiServices::ShowWaitModal(options);
  }
};

class ShtrihLineTest : public ::testing::Test {
 protected:
  // Joins the two ends: the port is opened by this number, and the variable FISCAL_COM23 set below
  // leads it to the emulator's pseudo-terminal.
  static constexpr int kCom = 23;

  // The emulator gets its model before it starts, and the port gets its protocol, speed and number
  // before SetPCConnected, which is to open it with those settings.
  void SetUp() override {
    emulator_.With([&](shtrih_emu::ShtrihEmulator& e) { e.SetModel(register_.Model()); });
    emulator_.Start();
    link_.Connect("");
    link_.SetLogEnabled(true);
    const auto port = link_.GetPortConnect();
    port->SetPCProtocol(kKvProtocolShtrih);
    port->SetPCBaudRate(18);
    port->SetPCCommNumber(kCom);
    port->SetPCConnected(true);
    link_.CheckError();
    device_.AccessPassword = 30;
    // A wait that no longer ends fails the test within seconds.
    device_.PrintWaitLimitMs = 5000;
  }

  // The password is the cashier's and is sent with the commands that follow. A failed ASSERT
  // leaves this helper only; the calling test goes on.
  void EnterMode(std::int32_t mode, const char* password) {
    bag_.Mode = mode;
    bag_.Password = password;
    device_.SetMode();
    ASSERT_EQ(device_.DriverMode, mode);
  }

  // Reaches the register through the emulator's With, which tests should use instead of touching
  // register_ while the emulator runs. The inner lambda returns by value, so no reference into the
  // register gets out.
  template <class F>
  decltype(auto) Register(F&& f) {
    return emulator_.With([&](shtrih_emu::ShtrihEmulator&) { return f(register_); });
  }
  std::vector<std::string> Printed() {
    return Register([](shtrih_emu::ShtrihRegister& r) { return r.Printed(); });
  }
  // The whole line must match, including the run of spaces between the words and the sum.
  bool PrintedLine(const std::string& text) {
    const auto lines = Printed();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  // Needs mode 1. The total is 2 x 10.50 + 99.99 = 120.99, on which the sums in the tests rest.
  // The second item keeps department 1.
  void SellTwoItems() {
    bag_.Quantity = 2;
    bag_.Price = 10.5;
    bag_.Department = 1;
    bag_.Name = "BREAD";
    device_.Registration();
    bag_.Quantity = 1;
    bag_.Price = 99.99;
    bag_.Name = "CHEESE";
    device_.Registration();
  }

  // The order of the members matters: they are built from top to bottom and destroyed in reverse.
  // The path of the emulator is needed by com_, the log file by link_, and the bag and the link
  // must outlive device_, which refers to both.
  fiscal::test::TempDir dir_{"shtrih_line"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  shtrih_emu::ShtrihRegister register_;
  shtrih_emu::ShtrihServer emulator_;
  fiscal::test::ScopedEnv com_{"FISCAL_COM" + std::to_string(kCom), emulator_.SlavePath()};
  std::string logFile_ = (dir_.Path() / "log.txt").string();
  TLocalServer link_{test::InProcessServer(logFile_), test::NoEquipmentServer()};
  PaperLoadingUi ui_;
  fiscal::ScopedUiServices uiScope_{ui_};
  TProperty bag_;
  TInternalShtrih device_{bag_, &link_};
};

// 120.99 - 100 leaves 20.99, and 150 - 120.99 gives 29.01 change. The drawer keeps 15000 - 2901 =
// 12099 hundredths.
TEST_F(ShtrihLineTest, AReceiptWithTwoItemsAndTwoPayments) {
  EnterMode(1, "1");
  SellTwoItems();
  bag_.TypeClose = 0;
  bag_.Summ = 100;
  device_.Payment();
  EXPECT_DOUBLE_EQ(bag_.Remainder, 20.99);
  bag_.Summ = 50;
  device_.Payment();
  EXPECT_DOUBLE_EQ(bag_.Change, 29.01);
  device_.CloseCheck();
  EXPECT_TRUE(PrintedLine("BREAD"));
  EXPECT_TRUE(PrintedLine("CASH                         =150.00"));
  EXPECT_TRUE(PrintedLine("CHANGE                        =29.01"));
  EXPECT_EQ(Register([](auto& r) { return r.CashInDrawer(); }), 12099);
  device_.GetStatus();
  EXPECT_EQ(bag_.CheckState, 0);
  EXPECT_EQ(bag_.Operator, 1);
  EXPECT_EQ(bag_.CheckNumber, 2);

  // The password bytes never reach the log in the clear.
  const auto lines = test::QelLogTexts(logFile_);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("85 ** ** ** ** ") != std::string::npos;
  })) << ::testing::PrintToString(lines);
  // 01 00 00 00 is the password 1 given to EnterMode, as it would follow the close command 0x85
  // unmasked.
  for (const std::string& line : lines) EXPECT_EQ(line.find("85 01 00 00 00"), std::string::npos);
}

// The mode must stay 0 after the refusal, or later commands would be accepted without a valid
// password.
TEST_F(ShtrihLineTest, AWrongCashierPasswordIsRefusedByTheRegister) {
  bag_.Mode = 1;
  bag_.Password = "77";
  EXPECT_EQ(DriverError([&] { device_.SetMode(); }).Code, -3825);
  EXPECT_EQ(device_.DriverMode, 0);
}

// The sale opens the session and the receipt is closed before the mode changes. The X report
// leaves the session open; the Z report closes it.
TEST_F(ShtrihLineTest, XAndZReports) {
  EnterMode(1, "1");
  SellTwoItems();
  device_.CloseCheck();
  device_.ResetMode();
  EnterMode(2, "30");
  bag_.ReportType = 2;
  device_.Report();
  EXPECT_TRUE(PrintedLine("X REPORT"));
  device_.GetStatus();
  EXPECT_TRUE(bag_.SessionOpened);
  EnterMode(3, "30");
  bag_.ReportType = 1;
  device_.Report();
  EXPECT_TRUE(PrintedLine("Z REPORT"));
  device_.GetStatus();
  EXPECT_FALSE(bag_.SessionOpened);
  EXPECT_EQ(bag_.Session, 1);
}

TEST_F(ShtrihLineTest, TablesAreWrittenInProgrammingMode) {
  EnterMode(4, "30");
  bag_.ValuePurpose = 10;
  bag_.Value = 5;
  device_.SetValue();
  EXPECT_EQ(Register([](auto& r) { return r.Cell(1, 1, 5); }), (test::Bytes{5}));
  // Changes the bag so that the 5 checked below must come from the register. The caption is
  // cleared for the same reason.
  bag_.Value = 0;
  device_.GetValue();
  EXPECT_EQ(bag_.Value, 5);
  bag_.CaptionPurpose = 90;  // the name of cashier 2
  bag_.Caption = "PETROVA";
  device_.SetCaption();
  bag_.Caption.clear();
  device_.GetCaption();
  EXPECT_EQ(bag_.Caption, "PETROVA");
  bag_.Value = 256;
  EXPECT_EQ(DriverError([&] { device_.SetValue(); }), (Failure{-6, -1, ""}));
}

// Two items print four lines, so paper for five runs out during the close. One prompt must be
// enough, and the close must then finish with the object idle.
TEST_F(ShtrihLineTest, PaperRunningOutMidReceiptIsPromptedForAndPrintingGoesOn) {
  ui_.Load = [&] { Register([](auto& r) { r.LoadPaper(); }); };
  Register([](auto& r) { r.RunOutOfPaperAfter(5); });
  EnterMode(1, "1");
  SellTwoItems();
  device_.CloseCheck();
  EXPECT_EQ(ui_.Prompts, 1);
  EXPECT_TRUE(PrintedLine("CASH                         =120.99"));
  EXPECT_EQ(Register([](auto& r) { return r.SubMode(); }), 0);
  EXPECT_EQ(device_.SequenceState, ssIdle);
}

TEST_F(ShtrihLineTest, ScriptedRegisterErrorsAreRepaired) {
  EnterMode(1, "1");
  Register([](auto& r) { r.ScriptErrors(0x80, {0x50, 0x50, 0x58}); });
  SellTwoItems();
  // Two lines for each item: the repeats after the scripted errors printed nothing twice.
  EXPECT_EQ(Register([](auto& r) { return r.Printed().size(); }), 4u);
  Register([](auto& r) { r.ScriptErrors(0x85, {0x73}); });
  // This error is passed on instead of being repaired. The receipt stays open after it and after
  // the failed cancel, so the last close still prints the total.
  EXPECT_EQ(DriverError([&] { device_.CloseCheck(); }).Code, -3802);
  Register([](auto& r) { r.ScriptErrors(0x88, {0x72}); });
  EXPECT_EQ(DriverError([&] { device_.CancelCheck(); }).Code, -3802);
  device_.CloseCheck();
  EXPECT_TRUE(PrintedLine("TOTAL                        =120.99"));
}

}  // namespace
}  // namespace quillon
