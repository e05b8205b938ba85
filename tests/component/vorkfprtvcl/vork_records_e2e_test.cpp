// Parameters, clock, counters and the last document end to end: the
// component on a pseudo-terminal against emulated registers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"
#include "tests/component/vorkfprtvcl/vork_records_fixture.h"

namespace vorkfprt {
namespace {

using vorkel_emu::VorkelServer;

// Drives the component through real serial traffic and checks both ends: what its getters return
// and what the emulator has stored or been asked. The fixture starts the server before it opens
// the port and closes the port before it stops the server, while the derived fixtures choose the
// emulated model and so the generation the component finds. Tests edit emulator records through
// With and expect the next query to show the change, unless a cached block still answers it.
fiscal::TDateTime At(int y, int mo, int d, int h, int mi, int s = 0) {
  return *fiscal::EncodeDate(y, mo, d) + *fiscal::EncodeTime(h, mi, s, 0);
}

class RecordsE2E : public ::testing::Test {
 protected:
  // The lookup result is dereferenced at once, so the name must belong to a known profile.
  explicit RecordsE2E(std::string_view model) : server(*vorkel_emu::FindProfile(model)) {}
  void SetUp() override {
    server.Start();
    // The port number is ignored. The slave path is asked for when the port is opened, so the
    // server must be running by then.
    fprt.SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server.SlavePath());
    });
    fprt.Open();
  }
  void TearDown() override {
    fprt.Close(true);
    server.Stop();
  }
  // Goes through the whole request log, so a count covers everything since the server started,
  // including what Open sent.
  std::size_t Count(char letter) const {
    std::size_t n = 0;
    for (const auto& r : server.Requests()) n += r.letter == letter;
    return n;
  }

  // Declared before the component so that it is destroyed after it.
  VorkelServer server;
  test::RecordsFPrt fprt;
};

class RecordsE2EGen9 : public RecordsE2E {
 protected:
  RecordsE2EGen9() : RecordsE2E("TdK") {}
};

TEST_F(RecordsE2EGen9, ParameterWriteThenRead) {
  ASSERT_EQ(fprt.Generation(), 9);
  fprt.SetPrinterTimeout(45);
  fprt.SetAutocut(true);
  fprt.SetParameterInt(31, 19);
  EXPECT_EQ(fprt.QueryPrinterTimeout(), 45);
  EXPECT_TRUE(fprt.QueryAutocut());
  EXPECT_EQ(fprt.QueryParameterInt(31), 19);
  fprt.SetAutocut(false);
  EXPECT_FALSE(fprt.QueryAutocut());
  // Autocut was just switched off, yet parameter 316 holds 1: the register keeps the flag
  // inverted.
  EXPECT_EQ(
      server.With([](vorkel_emu::VorkelEmulator& e) { return e.Records().parameters.at(316); }),
      "1");
}

TEST_F(RecordsE2EGen9, ClockSynchronisationAcrossMidnight) {
  std::vector<fiscal::TDateTime> times = {At(2026, 12, 31, 23, 59, 59), At(2027, 1, 1, 0, 0, 0),
                                          At(2027, 1, 1, 0, 0, 2)};
  // Hands out the readings in turn and then repeats the last one, so further readings never meet
  // an empty vector.
  fprt.SetClock([&] {
    const auto t = times.front();
    if (times.size() > 1) times.erase(times.begin());
    return t;
  });
  fprt.SynchronizeEcrDateTime();
  // The first two readings fall on different dates, which calls for a third 'G'.
  EXPECT_EQ(Count('G'), 3u);
  EXPECT_DOUBLE_EQ(fprt.QueryEcrDateTime(), At(2027, 1, 1, 0, 0));
}

TEST_F(RecordsE2EGen9, LastDocumentNoneThenOne) {
  fprt.QueryLastDocInfo();
  EXPECT_EQ(fprt.LastDocType(), motUnknown);
  EXPECT_EQ(fprt.LastDocNumber(), 0);
  EXPECT_EQ(fprt.LastDocDate(), 0);
  // Fills the record with raw register text. Type 0A must come back as motVoid, and date and time
  // are joined into one value.
  server.With([](vorkel_emu::VorkelEmulator& e) {
    e.Records().lastDocument = vorkel_emu::LastDocument{.oper = 2,
                                                        .number = 315,
                                                        .date = "20122026",
                                                        .time = "1745",
                                                        .type = "0A",
                                                        .sum = "150.25",
                                                        .receipt = 77,
                                                        .report = 12,
                                                        .buyingSum = "0.00"};
  });
  fprt.QueryLastDocInfo();
  EXPECT_EQ(fprt.LastDocType(), motVoid);
  EXPECT_EQ(fprt.LastDocOper(), 2);
  EXPECT_EQ(fprt.LastDocNumber(), 315);
  EXPECT_DOUBLE_EQ(fprt.LastDocDate(), At(2026, 12, 20, 17, 45));
  // Currency counts ten-thousandths, so 150.25 is 1502500.
  EXPECT_EQ(fprt.LastDocSum(), fiscal::Currency::FromRaw(1502500));
  EXPECT_EQ(fprt.LastRecNumber(), 77);
  EXPECT_EQ(fprt.LastRepNumber(), 12);
}

TEST_F(RecordsE2EGen9, RecordsRoundTrip) {
  fprt.SetHeader(u"ABC", u"", u"", u"Line 4");
  EXPECT_EQ(fprt.QueryHeaderLine(4), u"Line 4");
  EXPECT_EQ(fprt.QueryHeaderLine(1), u"ABC");
  fprt.SetTax(2, u"VAT", 1800);
  EXPECT_EQ(fprt.QueryTax(2), 1800);
  EXPECT_EQ(fprt.TaxName(), u"VAT");
  fprt.SetDepartName(12, u"Bakery");
  EXPECT_EQ(fprt.QueryDepartName(12), u"Bakery");
  EXPECT_EQ(fprt.FiscalRewrite(u"1", u"12345678", u"770123456789", u"2"), 0);
  // An operator's own password leaves the register password alone.
  fprt.SetMultiPassword(true);
  fprt.SetOperPassword(3, u"Anna", u"1111");
  // Succeeds only if the register still accepts the password the component sends after the
  // operator's was programmed.
  fprt.QueryResourceInfo(false);
  EXPECT_EQ(fprt.RewritesRemain(), 3);
  EXPECT_EQ(fprt.DayDate(), 0);
  EXPECT_EQ(fprt.EKLZRest(), 555);
}

class RecordsE2EGen2 : public RecordsE2E {
 protected:
  RecordsE2EGen2() : RecordsE2E("TaF-2.0") {}
};

TEST_F(RecordsE2EGen2, CounterBlockIsCachedUntilStale) {
  ASSERT_EQ(fprt.Generation(), 2);
  // Changes the emulator behind the component's back, so a cached value and a fresh one can be
  // told apart.
  auto setCounter = [&](unsigned n, unsigned count, const char* sum) {
    server.With([&](vorkel_emu::VorkelEmulator& e) { e.Records().counters[n] = {count, sum}; });
  };
  setCounter(0, 5, "100.00");
  setCounter(3, 2, "7.50");
  // One 'L' reply brings the whole block, so counter 3 is cached here too, as 2 and 7.50.
  EXPECT_EQ(fprt.QueryCounter(0, false), fiscal::Currency::FromUnits(100));
  EXPECT_EQ(fprt.CounterCount(), 5);
  setCounter(3, 9, "9.99");
  // From the cached block: no traffic, the old value.
  EXPECT_EQ(fprt.QueryCounter(3, true), fiscal::Currency::FromRaw(75000));
  EXPECT_EQ(fprt.CounterCount(), 2);
  EXPECT_EQ(Count('L'), 1u);
  // A fiscal operation made it stale.
  fprt.MarkCountersStale();
  EXPECT_EQ(fprt.QueryCounter(3, true), fiscal::Currency::FromRaw(99900));
  EXPECT_EQ(fprt.CounterCount(), 9);
  EXPECT_EQ(Count('L'), 2u);
}

TEST_F(RecordsE2EGen2, OldParameterBlockAndLastDocument) {
  fprt.SetParameters(mprXOnXoff, 60);
  // Both settings reach the register: the timeout as 60 and mprXOnXoff as flag value 4.
  EXPECT_EQ(server.With([](vorkel_emu::VorkelEmulator& e) {
    return std::pair(e.Records().oldTimeout, e.Records().oldFlags);
  }),
            std::pair(60u, 4u));
  fprt.QueryLastDocInfo();  // 42-byte record
  EXPECT_EQ(fprt.LastDocType(), motUnknown);
}

}  // namespace
}  // namespace vorkfprt
