// Reports and the unframed text streams against the emulated register on a
// pseudo-terminal: the text under both protocols with a printer or display
// error dialogue and an early reply, and Z reports that the register reports
// as interrupted although it printed them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"
#include "tests/component/vorkfprtvcl/vork_test_util.h"

namespace vorkfprt {
namespace {

using namespace std::string_literals;
using test::Fails;
using vorkel_emu::Bytes;
using vorkel_emu::Fault;
using vorkel_emu::FaultPoint;
using vorkel_emu::VorkelEmulator;
using vorkel_emu::VorkelServer;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The profile is copied out of the lookup before the protocol is switched, so the change stays
// with this one test. The name has to be a known one, because the lookup result is dereferenced
// directly.
vorkel_emu::Profile ProfileOf(const char* name, vorkel_emu::LinkProtocol protocol) {
  vorkel_emu::Profile p = *vorkel_emu::FindProfile(name);
  p.UseProtocol(protocol);
  return p;
}

// The component connected to a served emulator.
struct Session {
  // The order matters: the emulator must be serving before Open, since Open obtains its port
  // through the factory and identifies the register over that pseudo-terminal. When the
  // constructor returns, the tests can read the protocol that was found.
  explicit Session(vorkel_emu::Profile profile) : server(std::move(profile)) {
    server.Start();
    fprt.SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server.SlavePath());
    });
    fprt.Open();
  }
  // The component lets go of the line first, while the emulator still serves the other end; the
  // server is stopped after that.
  ~Session() {
    fprt.Close(true);
    server.Stop();
  }
  // Requests after identification, as (letter, data).
  std::vector<std::pair<char, std::string>> Requests() const {
    std::vector<std::pair<char, std::string>> out;
    // The check sum flag is tested for each recorded request, also for the 'E' requests and the
    // non-frame entries that are then left out of the result.
    for (const auto& r : server.Requests()) {
      EXPECT_TRUE(r.checkOk);
      if (r.letter != 'E' && r.kind == vorkel_emu::Request::Kind::kFrame)
        out.push_back({r.letter, S(r.data)});
    }
    return out;
  }
  VorkelServer server;
  test::TestFPrt fprt;
};

// The fault comes in by value, so a test can build it inline or keep its own copy unchanged. The
// byte position counts from 1: position 3 strikes once the third text byte has arrived.
Fault AtTextByte(Fault f, std::size_t byte) {
  f.point = FaultPoint::kTextByte;
  f.textByte = byte;
  return f;
}

TEST(ReportsE2E, BSTextWithPrinterErrorAndEarlyReply) {
  Session s(ProfileOf("TdK", vorkel_emu::LinkProtocol::kBS));
  ASSERT_EQ(s.fprt.Protocol(), mprBS);
  int printerErrors = 0;
  s.fprt.OnPrinterError = [&](TVorkelFPrt& f) {
    ++printerErrors;
    EXPECT_EQ(f.ConnState(), mcsPrinterError);
    f.SetRetryOperation(true);
  };
  // The paper runs out at the third byte; the host asks to go on.
  s.server.ScriptFault(AtTextByte(Fault::Enq({0x40}), 3), '6');
  s.fprt.PrintNonFiscal(u"Line\\0A\\\\", true, true);
  EXPECT_EQ(s.fprt.ErrCode(), 0);
  EXPECT_EQ(printerErrors, 1);
  // 0x04 is the host's answer for a retry. One enquiry gives one event and one answer, so a second
  // 0x04 here would mean that the dialogue was repeated.
  EXPECT_EQ(s.server.EnqAnswers(), Bytes({0x04}));

  // The register ends the next text after two bytes with its reply.
  Fault early;
  early.earlyReply = true;
  s.server.ScriptFault(AtTextByte(early, 2), '6');
  s.fprt.PrintNonFiscal(u"abcdef", true, true);
  EXPECT_EQ(s.fprt.ErrCode(), 0);

  // The line is still in step.
  s.fprt.FeedAndCut(2, true);
  EXPECT_EQ(s.fprt.ErrCode(), 0);

  const auto texts = s.server.Texts();
  ASSERT_EQ(texts.size(), 2u);
  // The component decodes the escapes before sending: \0A becomes a line feed and the doubled
  // backslash a single one, so six bytes arrive.
  EXPECT_EQ(S(texts[0].text), "Line\n\\");
  EXPECT_TRUE(texts[0].ended);
  EXPECT_EQ(S(texts[1].text), "ab");
  EXPECT_TRUE(texts[1].ended);
  // The text commands carry no data in their frames, as the text follows outside them. The 'R'
  // data is two hex fields, distance 02 and cut flag 01. The literal is split because "\001" would
  // be read as one octal escape, and the s suffix keeps the embedded zero bytes.
  EXPECT_EQ(s.Requests(), (std::vector<std::pair<char, std::string>>{// clang-format off
                              {'6', ""}, {'6', ""}, {'R', "02\0" "01\0"s}}));
                                                                     // clang-format on
}

TEST(ReportsE2E, BSTextCancelledInADialogue) {
  Session s(ProfileOf("TdK", vorkel_emu::LinkProtocol::kBS));
  s.fprt.OnPrinterError = [](TVorkelFPrt&) {};  // neither retry nor exception: cancel
  s.server.ScriptFault(AtTextByte(Fault::Enq({0x40}), 2), '6');
  // Fails gives the exception code and the detail number joined by a slash. A cancelled dialogue
  // thus ends as register error 10.
  EXPECT_EQ(Fails([&] { s.fprt.PrintNonFiscal(u"abc", true, true); }),
            std::to_string(EVorkEcrError(10).Code()) + "/10");
  // 0x01 tells the register to cancel, against 0x04 for a retry. The second byte had already been
  // taken when the enquiry came, so the text kept is "ab".
  EXPECT_EQ(s.server.EnqAnswers(), Bytes({0x01}));
  EXPECT_EQ(S(s.server.Texts().at(0).text), "ab");
  s.fprt.FeedAndCut(1, false);
  EXPECT_EQ(s.fprt.ErrCode(), 0);
}

TEST(ReportsE2E, XonXoffDisplayTextOverTwoCallsWithDisplayError) {
  Session s(ProfileOf("TdK", vorkel_emu::LinkProtocol::kXonXoff));
  ASSERT_EQ(s.fprt.Protocol(), mprXOnXoff);
  int displayErrors = 0, printerErrors = 0;
  s.fprt.OnDisplayError = [&](TVorkelFPrt& f) {
    ++displayErrors;
    EXPECT_EQ(f.ConnState(), mcsDisplayError);
    f.SetRetryOperation(true);
  };
  s.fprt.OnPrinterError = [&](TVorkelFPrt&) { ++printerErrors; };
  // Two enquiry bytes are scripted for the end of the stream. Each has to raise its own
  // OnDisplayError and get its own 0x04, and neither may be taken for a printer error.
  Fault enq = Fault::Enq({0x01, 0x01});
  enq.point = FaultPoint::kStreamEnd;
  s.server.ScriptFault(enq, '^');
  // The two flags open and close the text. The first call opens without closing and the second
  // closes without opening, so the register sees one document.
  s.fprt.ShowDisplay(u"Total\\0A", true, false);
  s.fprt.ShowDisplay(u"12.50", false, true);
  EXPECT_EQ(s.fprt.ErrCode(), 0);
  EXPECT_EQ(displayErrors, 2);
  EXPECT_EQ(printerErrors, 0);
  EXPECT_EQ(s.server.EnqAnswers(), Bytes({0x04, 0x04}));
  const auto texts = s.server.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].letter, '^');
  EXPECT_EQ(S(texts[0].text), "Total\n12.50");
  EXPECT_TRUE(texts[0].ended);
}

// A register that prints the report and then reports error 10, or that
// really stops: the last document tells which.
void InterruptedZReport(const char* profile, char letter, const std::string& request) {
  SCOPED_TRACE(profile);
  Session s(ProfileOf(profile, vorkel_emu::LinkProtocol::kXonXoff));
  // The handler reads this flag through a reference, so the same handler plays both registers: the
  // one that printed and, after the flag is cleared, the one that stopped.
  bool printed = true;
  s.server.With([&](VorkelEmulator& e) {
    VorkelEmulator* emu = &e;
    vorkel_emu::LastDocument doc;
    doc.number = 41;
    doc.type = "04";
    e.Records().lastDocument = doc;
    e.SetHandler(letter, [emu, &printed](const vorkel_emu::Request&) {
      if (printed) {
        vorkel_emu::LastDocument z;
        // The number moving from 41 to 42 is the sign of a printed report. The component compares
        // the records read before and after the error, and takes report number and sums from the
        // later one.
        z.number = emu->Records().lastDocument->number + 1;
        z.type = "05";
        z.report = 17;
        z.sum = "1234.50";
        z.buyingSum = "99.99";
        emu->Records().lastDocument = z;
      }
      return vorkel_emu::Reply{.error = vorkel_emu::kErrorInterrupted};
    });
  });
  EXPECT_EQ(s.fprt.ZReport(0), 17);
  EXPECT_EQ(s.fprt.ErrCode(), 0);
  // Raw amounts are in ten-thousandths, so 1234.50 is 12345000. The buying sum of 99.99 reaches
  // the component on generation 8, where the record has room for it; otherwise it becomes 0.
  EXPECT_EQ(s.fprt.SaleSum().Raw(), 12345000);
  EXPECT_EQ(s.fprt.BuyingSum().Raw(), s.fprt.Generation() == 8 ? 999900 : 0);

  // The last document now stays at 42 on both readings, so error 10 stands and reaches the caller.
  printed = false;
  EXPECT_EQ(Fails([&] { s.fprt.ZReport(0); }), std::to_string(EVorkEcrError(10).Code()) + "/10");
  EXPECT_EQ(s.fprt.ErrCodeEx(), 10);
  // Each report is wrapped in two 'J' requests, one to remember the last document and one to look
  // again after error 10. Two reports make six requests.
  EXPECT_EQ(s.Requests(),
            (std::vector<std::pair<char, std::string>>{
                {'J', ""}, {letter, request}, {'J', ""}, {'J', ""}, {letter, request}, {'J', ""}}));
}

TEST(ReportsE2E, InterruptedZReportOnGeneration8) { InterruptedZReport("TaK", '5', "2\0"s); }

TEST(ReportsE2E, InterruptedZReportWithQuickInformation) {
  // clang-format off
  InterruptedZReport("TcK", '_', "0\0" "10\0" "\0\0\0"s);
  // clang-format on
}

TEST(ReportsE2E, XReportNumberFromTheReply) {
  Session s(ProfileOf("TdK", vorkel_emu::LinkProtocol::kXonXoff));
  // The reply has zero-terminated fields at fixed offsets: serial number at 0, report number at 8
  // and sales at 14. The zero fill supplies the separators at 7, 13 and 29.
  std::string data(30, '\0');
  data.replace(0, 7, "5901274");
  data.replace(8, 5, "00123");
  data.replace(14, 6, "777.70");
  s.server.With([&](VorkelEmulator& e) { e.SetReply('_', vorkel_emu::Reply{.data = B(data)}); });
  EXPECT_EQ(s.fprt.XReportByDep(12, 1), 123);
  EXPECT_EQ(s.fprt.SaleSum().Raw(), 7777000);
  // The first request is the 'J' that remembers the last document, so the report itself is at
  // index 1.
  const auto requests = s.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // clang-format off
  EXPECT_EQ(requests[1], (std::pair<char, std::string>{'_', "3\0" "0C\0" "12\0"s}));
  // clang-format on
}

}  // namespace
}  // namespace vorkfprt
