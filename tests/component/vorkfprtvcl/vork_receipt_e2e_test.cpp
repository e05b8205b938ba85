// Standard receipts end to end: the component on a pseudo-terminal against
// the emulated registers of each generation that has them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "emulators/vorkel/vorkel_receipt.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"
#include "tests/component/vorkfprtvcl/vork_test_util.h"

namespace vorkfprt {
namespace {

using fiscal::Currency;
using test::Fails;
using vorkel_emu::Fault;
using vorkel_emu::ReceiptPrinter;
using vorkel_emu::VorkelEmulator;
using vorkel_emu::VorkelServer;

// The parse result is dereferenced unchecked, so pass only well-formed amounts.
Currency Money(const char* text) { return *Currency::Parse(text); }

class VorkReceiptE2E : public ::testing::TestWithParam<const char*> {
 protected:
  // The profile lookup is dereferenced unchecked as well, so each model name in the instantiation
  // at the end must be one that FindProfile knows.
  VorkReceiptE2E() : server(*vorkel_emu::FindProfile(GetParam())) {}
  void SetUp() override {
    // Receipts are attached before the server starts, so the emulator can take a 'K' from its
    // first request on.
    printer = server.With([](VorkelEmulator& e) { return vorkel_emu::AttachReceipts(e); });
    server.Start();
    fprt.SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server.SlavePath());
    });
    fprt.Open();
  }
  void TearDown() override {
    // The component lets go of the port before the server behind it stops.
    fprt.Close(true);
    server.Stop();
  }

  // Counts received requests, not printed receipts: 0 means that no such frame arrived, and 1
  // after an interruption rules out a resend.
  std::size_t Count(char letter) const {
    std::size_t n = 0;
    for (const auto& r : server.Requests()) n += r.letter == letter;
    return n;
  }
  std::vector<vorkel_emu::PrintedReceipt> Printed() {
    return server.With([this](VorkelEmulator&) { return printer->Printed(); });
  }
  // Milk is 45.50 x 2.000 (2000 with 3 digits) = 91.00. Bread has no quantity (-1) and takes 10.00
  // % (-1000 hundredths) off 20, giving 18.00. The tests expect the total of 109.00.
  void Fill() {
    fprt.OpenReceipt(motSale);
    fprt.AddReceiptItem(u"Milk", Money("45.50"), false, 1, 12, 0, 2000, 3, 0, u"", 0);
    fprt.AddReceiptItem(u"Bread", Money("20"), false, 2, 7, -1000, -1, 0, 0, u"", 0);
  }
  // The account is all digits because generation 1 refuses anything else.
  void Close() { fprt.CloseReceipt(u"123", mptCash, Money("200"), {}, u"", 0, moiNumber); }

  VorkelServer server;
  test::TestFPrt fprt;
  std::shared_ptr<ReceiptPrinter> printer;
};

TEST_P(VorkReceiptE2E, OpenedFilledAndClosed) {
  fprt.QueryLastDocInfo();
  // The emulator's starting number is not assumed; only the step of one is checked.
  const int before = fprt.LastDocNumber();
  Fill();
  EXPECT_EQ(fprt.DocStatus(), mdsReceipt);
  EXPECT_EQ(Count('K'), 0u);  // nothing goes before the close
  Close();
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);

  const auto printed = Printed();
  ASSERT_EQ(printed.size(), 1u);
  const auto& r = printed[0];
  EXPECT_EQ(r.operCode, '0');
  EXPECT_EQ(r.account, "123");
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0].name, "Milk");
  EXPECT_EQ(r.lines[0].quantity, "2.000");
  EXPECT_EQ(r.lines[0].code, 12u);
  // The text holds only the size of the discount; its sign travels as 0x80 in the flags.
  EXPECT_EQ(r.lines[1].adjustment, "10.00");
  EXPECT_EQ(r.lines[1].flags, 0x80);
  EXPECT_EQ(r.totalCents, 9100 + 1800);

  fprt.QueryLastDocInfo();
  EXPECT_EQ(fprt.LastDocNumber(), before + 1);
  EXPECT_EQ(fprt.LastDocType(), motSale);
  EXPECT_EQ(fprt.LastDocSum(), Money("109"));
}

TEST_P(VorkReceiptE2E, FailedCloseIsRetried) {
  Fill();
  // The fault hits one 'K' only: the second Close below goes through with the same lines.
  server.ScriptFault(Fault::DeviceError(0x15), 'K');
  EXPECT_EQ(Fails([&] { Close(); }), test::Fails([] { throw EVorkEcrError(0x15); }));
  EXPECT_EQ(fprt.DocStatus(), mdsReceipt);
  EXPECT_TRUE(Printed().empty());
  Close();
  ASSERT_EQ(Printed().size(), 1u);
  EXPECT_EQ(Printed()[0].lines.size(), 2u);
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
}

TEST_P(VorkReceiptE2E, InterruptedAfterPrintingIsNotPrintedTwice) {
  Fill();
  // With true the receipt comes out before the interruption is reported, so the close has to
  // succeed without a second 'K'; with false, as in the next test, nothing has come out and error
  // 10 reaches the caller.
  server.With([this](VorkelEmulator&) { printer->InterruptNext(true); });
  Close();
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  EXPECT_EQ(fprt.ErrCode(), 0);
  EXPECT_EQ(Printed().size(), 1u);
  EXPECT_EQ(Count('K'), 1u);
}

TEST_P(VorkReceiptE2E, InterruptedBeforePrintingStaysOpen) {
  Fill();
  server.With([this](VorkelEmulator&) { printer->InterruptNext(false); });
  EXPECT_EQ(Fails([&] { Close(); }), test::Fails([] { throw EVorkEcrError(10); }));
  EXPECT_EQ(fprt.DocStatus(), mdsReceipt);
  EXPECT_TRUE(Printed().empty());
  Close();
  EXPECT_EQ(Printed().size(), 1u);
}

TEST_P(VorkReceiptE2E, ClosingTheConnectionDiscardsTheReceipt) {
  Fill();
  // The component holds the lines until the close and the register has not seen them, so nothing
  // can be resumed after reconnecting.
  fprt.Close();
  fprt.Open();
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  EXPECT_EQ(Fails([&] { Close(); }), test::Fails([] { throw EVorkNoDocument(); }));
  EXPECT_EQ(Count('K'), 0u);
}

// Generations 1, 2, 6 and 8.
INSTANTIATE_TEST_SUITE_P(Models, VorkReceiptE2E,
                         ::testing::Values("TaF-1.0", "TaF-2.0", "TaF-6.0", "TaK"),
                         [](const auto& p) {
                           // gtest accepts only letters, digits and underscores in these names, so
                           // "TaF-1.0" becomes "TaF_1_0".
                           std::string s = p.param;
                           std::replace(s.begin(), s.end(), '-', '_');
                           std::replace(s.begin(), s.end(), '.', '_');
                           return s;
                         });

}  // namespace
}  // namespace vorkfprt
