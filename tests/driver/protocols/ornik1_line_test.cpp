// The ORNIK 1.x driver object end to end: through the server link, the
// low-level server object of this process and the ORNIK exchange thread to
// the ORNIK 1.x register model on a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>

#include "driver/protocols/ornik1.h"
#include "driver/remote/local_server.h"
#include "emulators/ornik/ornik1_register.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/line_test_util.h"

namespace quillon {
namespace {

using test::Bytes;

// Members are built in the order they are declared: the server takes the register, the port
// variable takes the server's path, and the link and the driver object come last. They are
// destroyed in reverse, so the driver goes before the line it uses.
class Ornik1LineTest : public ::testing::Test {
 protected:
  // Ties the environment variable FISCAL_COM23 to the port that SetUp opens; both have to use the
  // same number.
  static constexpr int kCom = 23;

  void SetUp() override {
    // The emulator is started before the line is opened, so that the driver finds a register that
    // answers.
    server_.Start();
    test::OpenOrnikLine(link_, kCom, kKvProtocolOrnik1);
  }

  // Reaches the register model through the server that is using it. The emulator argument is
  // ignored, and the result of f is handed on to the caller.
  template <class F>
  decltype(auto) Register(F&& f) {
    return server_.With([&](ornik_emu::OrnikEmulator&) { return f(register_); });
  }
  std::vector<Bytes> Commands() { return server_.Commands(); }

  fiscal::test::TempDir dir_{"ornik1_line"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  ornik_emu::Ornik1Register register_;
  ornik_emu::OrnikServer server_{ornik_emu::Ornik1Answers(register_)};
  fiscal::test::ScopedEnv com_{"FISCAL_COM" + std::to_string(kCom), server_.SlavePath()};
  std::string logFile_ = (dir_.Path() / "log.txt").string();
  TLocalServer link_{test::InProcessServer(logFile_), test::NoEquipmentServer()};
  TProperty bag_;
  TInternalOrnik_1_x device_{bag_, &link_};
  // The driver object seen through its base class. Operations are called here, while device_ gives
  // access to the fields of the derived class.
  TInternal& host_ = device_;
};

TEST_F(Ornik1LineTest, GetStatusIdentifiesTheRegisterWithNoPasswordInFront) {
  host_.GetStatus();
  EXPECT_EQ(Commands(), std::vector<Bytes>{{0x3F}});
  EXPECT_EQ(device_.Model, 1);
  EXPECT_EQ(device_.ROMVersion, "1.5");
  EXPECT_EQ(device_.CharLineLength, 24);
  // The serial number is text, so its leading zeros must be kept.
  EXPECT_EQ(bag_.SerialNumber, "00123456");
  EXPECT_EQ((std::vector<int>{bag_.Day, bag_.Month, bag_.Year}), (std::vector<int>{30, 6, 2025}));
  EXPECT_EQ((std::vector<int>{bag_.Hour, bag_.Minute, bag_.Second}),
            (std::vector<int>{12, 34, 56}));
  EXPECT_EQ(bag_.Mode, 0);
  EXPECT_EQ(bag_.CheckState, 0);
  EXPECT_EQ(bag_.Session, 1);
}

TEST_F(Ornik1LineTest, AReceiptWithANamedItemAndADiscountThenAnXReport) {
  host_.GetStatus();
  bag_.Mode = 1;
  bag_.Password = "1";
  host_.SetMode();
  EXPECT_EQ(Register([](auto& r) { return r.Mode(); }), 1);
  // Two pieces at 15.00 make 30.00, the discount of 10 percent takes off 3.00, and the 27.00 left
  // is both the receipt total and the sum in the X report.
  bag_.Price = 15;
  bag_.Quantity = 2;
  bag_.Department = 3;
  bag_.Name = "MILK";
  host_.Registration();
  bag_.Percents = 10;
  host_.PercentsDiscount();
  bag_.TypeClose = 0;
  host_.CloseCheck();
  bag_.ReportType = 0;
  host_.Report();
  EXPECT_EQ(Register([](auto& r) { return r.Printed(); }),
            (std::vector<std::string>{"MILK", "SALE 15.00 x 2.000 DEPT 3 = 30.00",
                                      "DISCOUNT 10.00% 3.00", "TOTAL 27.00", "X REPORT 27.00"}));
  EXPECT_EQ(Commands().back(), Bytes{0x45});
  host_.GetStatus();
  EXPECT_EQ(bag_.CheckNumber, 2);
  EXPECT_EQ(bag_.Mode, 1);

  // The mode password does not reach the exchange log.
  const auto lines = test::QelLogTexts(logFile_);
  // The first two bytes stay readable and the four after them are starred. The whole line is
  // compared, with its spaces.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    56 01 ** ** ** ** "), lines.end())
      << ::testing::PrintToString(lines);
}

TEST_F(Ornik1LineTest, APLURangeWrittenIsReadBackFromTheCache) {
  host_.GetStatus();
  bag_.RecordType = 0;
  host_.BeginAdd();
  for (int n = 1; n <= 3; ++n) {
    bag_.PLUNumber = n;
    bag_.Price = 100 * n;
    bag_.Department = n;
    host_.SetRecord();
  }
  host_.EndAdd();
  // The third record has the price 300, stored with two decimal digits to a byte: 00 00 03 00.
  EXPECT_EQ(Register([](auto& r) { return r.Field(1, 3, 1); }), (Bytes{0x00, 0x00, 0x03, 0x00}));

  bag_.ReportType = 16;
  bag_.FirstRecord = 1;
  bag_.LastRecord = 3;
  bag_.CacheReport = true;
  host_.BeginReport();
  // BeginReport has already filled the cache, so the count must be the same after all reads, the
  // refused fourth one and EndReport.
  const std::size_t sent = Commands().size();
  for (int n = 1; n <= 3; ++n) {
    host_.GetRecord();
    EXPECT_EQ(bag_.PLUNumber, n);
    EXPECT_DOUBLE_EQ(bag_.Price, 100 * n);
    EXPECT_EQ(bag_.Department, n);
  }
  EXPECT_EQ(DriverError([&] { host_.GetRecord(); }).Code, -17);
  host_.EndReport();
  EXPECT_EQ(Commands().size(), sent);
}

TEST_F(Ornik1LineTest, AnErrorOfTheRegisterReachesTheCallerWithItsCode) {
  host_.GetStatus();
  bag_.Summ = 5;
  EXPECT_EQ(DriverError([&] { host_.CashIncome(); }).Code, -16);
  Register([](auto& r) {
    r.InjectError(0x67);
    return 0;
  });
  // The caller gets the driver's own code, while GetLastError leaves the raw register code 0x67 in
  // ECRError.
  EXPECT_EQ(DriverError([&] { host_.ResetMode(); }).Code, -3807);
  host_.GetLastError();
  EXPECT_EQ(bag_.ECRError, 0x67);
}

}  // namespace
}  // namespace quillon
