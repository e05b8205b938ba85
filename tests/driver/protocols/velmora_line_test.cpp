// The Vorkel protocol class end to end: through the server link, the
// low-level server object of this process and the Vorkel exchange thread to
// an emulated register on a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "driver/common/quillsrv_object.h"
#include "driver/protocols/velmora.h"
#include "driver/remote/local_server.h"
#include "emulators/vorkel/vorkel_docs.h"
#include "emulators/vorkel/vorkel_journal.h"
#include "emulators/vorkel/vorkel_server.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/line_test_util.h"

namespace quillon {
namespace {

using namespace std::string_literals;
using vorkel_emu::Bytes;

// A plain literal converts to a view that stops at its first zero byte, so expected bytes with
// zeros inside need the s suffix.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A register of the first generations: documents 'P', byte-by-byte printer text.
vorkel_emu::Profile Register() {
  // The profile is copied out of the table, so switching on the short frames stays with this
  // fixture.
  vorkel_emu::Profile p = *vorkel_emu::FindProfile("TaF-2.0");
  p.shortFrames = true;
  return p;
}

// A register on a pseudo-terminal, the server link to the low-level server
// object of this process and the protocol class on it.
struct VelmoraLine {
  // The same number goes to SetPCCommNumber and into the name of the environment variable set by
  // com_, FISCAL_COM22, whose value is the path of the pseudo-terminal. The two must agree for the
  // port to reach the emulator.
  static constexpr int kCom = 22;

  // All members exist by the time this body runs, so the environment variables are already set
  // when the link connects. The order inside matters too: the emulator gets its handlers and
  // starts first, then the link and its port are set up, and the class gets its access password
  // last.
  explicit VelmoraLine(vorkel_emu::Profile profile) : emulator_(std::move(profile)) {
    // The document printer and the journal are attached before Start, so they are in place when
    // the first request arrives.
    printer_ = emulator_.With(
        [](vorkel_emu::VorkelEmulator& e) { return vorkel_emu::AttachDocuments(e); });
    journal_ =
        emulator_.With([](vorkel_emu::VorkelEmulator& e) { return vorkel_emu::AttachJournal(e); });
    emulator_.Start();
    link_.Connect("");
    link_.SetLogEnabled(true);
    const auto port = link_.GetPortConnect();
    port->SetPCProtocol(kKvProtocolVorkel);
    port->SetPCBaudRate(18);
    port->SetPCCommNumber(kCom);
    port->SetPCConnected(true);
    // One check after the last port setting covers the whole group, so a port that failed to
    // connect shows here and not in a test's first request.
    link_.CheckError();
    device_.UseAccessPassword = true;
    device_.AccessPassword = 5829;  // the register's
  }

  // The list grows over the life of the fixture. To see what one call sent, take its size before
  // the call and look only at what follows, as the request forms test does.
  std::vector<vorkel_emu::Request> Frames() const { return emulator_.Requests(); }

  // The order of the members is the order of construction, and later ones use earlier ones:
  // registry_ and logFile_ need the directory, com_ needs the emulator's path, link_ needs the log
  // file, and device_ needs bag_ and link_. Destruction runs backwards, so the device goes before
  // its link and the link before the emulator.
  fiscal::test::TempDir dir_{"velmora_line"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  vorkel_emu::VorkelServer emulator_;
  std::shared_ptr<vorkel_emu::DocumentPrinter> printer_;
  std::shared_ptr<vorkel_emu::JournalKeeper> journal_;
  fiscal::test::ScopedEnv com_{"FISCAL_COM" + std::to_string(kCom), emulator_.SlavePath()};
  std::string logFile_ = (dir_.Path() / "log.txt").string();
  TLocalServer link_{test::InProcessServer(logFile_), test::NoEquipmentServer()};
  // Arguments and results both pass through this bag: a test fills the properties, calls a method
  // of host_ and reads the answers back from here. Values stay until something overwrites them.
  TProperty bag_;
  TInternalVelmora device_{bag_, &link_};
  // Calls go through the base class, as a host program makes them; device_ is used directly only
  // for AccessPassword and Receipt.
  TInternal& host_ = device_;
};

// A fresh object is built for each test, so receipts, shifts, modes and passwords do not carry
// over from one test to the next.
class VelmoraLineTest : public ::testing::Test, protected VelmoraLine {
 protected:
  VelmoraLineTest() : VelmoraLine(Register()) {}
};

// One GetStatus is four requests, and their order is part of the check: the letters of the frames,
// joined, must read EDJH.
TEST_F(VelmoraLineTest, StatusReadsTheRegistersRecords) {
  host_.GetStatus();
  EXPECT_EQ(bag_.SerialNumber, "0200233");
  EXPECT_EQ(host_.Get_ROMVersion(), "2.0");
  EXPECT_TRUE(bag_.Fiscal);
  EXPECT_EQ(bag_.Day, 1);
  EXPECT_EQ(bag_.Year, 2026);
  std::string letters;
  for (const auto& r : Frames()) letters += r.letter;
  EXPECT_EQ(letters, "EDJH");
  // The number 5829 travels as four ASCII digits, and all four requests must carry it.
  for (const auto& r : Frames())
    EXPECT_EQ(r.password, (std::array<std::uint8_t, 4>{'5', '8', '2', '9'}));
}

// The receipt is built twice: through the properties and calls of the class, and directly with a
// TReceipt in whole units. A price of 2.5 becomes 250 kopecks and a quantity of 2 becomes 2000
// thousandths. Equal bytes prove the conversion as well as the composing.
TEST_F(VelmoraLineTest, TheRegisterKeepsTheReceiptAsComposed) {
  bag_.Name = "Tea";
  bag_.Price = 2.5;
  bag_.Quantity = 2;
  host_.Registration();
  bag_.Name = "";
  bag_.Price = 10;
  bag_.Quantity = 1;
  host_.Registration();
  // Destination 0 aims the discount at the whole receipt, so 1.00 comes off 15.00 and leaves 14.00
  // to pay.
  bag_.Summ = 1;
  bag_.Destination = 0;
  host_.SummDiscount();
  // The sum handed over is 20.00, which leaves change of 6.00.
  bag_.Summ = 20;
  bag_.TypeClose = 0;
  host_.Delivery();
  // Composing the command leaves a receipt as it was, so a cleared type here shows that Delivery
  // reset it after the register's answer.
  EXPECT_EQ(device_.Receipt->DocType, 0);

  // The register received the document byte for byte as the composer builds it.
  TReceipt composed;
  composed.Open(TReceipt::kSale, 40);
  composed.Registration("Tea", 250, 2000);
  composed.Registration("", 1000, 1000);
  composed.SummChargeDiscount(0, 100);
  std::vector<std::uint8_t> golden(kSendBufferSize);
  // The composer writes into the full-sized buffer first; the byte count it returns then cuts the
  // buffer to the command.
  golden.resize(static_cast<std::size_t>(composed.CloseWithChange(0, golden, 2000)));
  const auto frames = Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().letter, 'P');
  // The command begins with the letter and a zero byte. The emulator keeps the letter apart from
  // the data, so the comparison skips those two bytes.
  EXPECT_EQ(frames.back().data, Bytes(golden.begin() + 2, golden.end()));

  const auto printed =
      emulator_.With([&](vorkel_emu::VorkelEmulator&) { return printer_->Printed(); });
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].letter, 'P');
  // The last value is the number of fields: four header lines, two for the tea, one for the second
  // item, two for the discount, two for the change and nine closing fields make 20. The literal is
  // split because a digit straight after \0 would be read as part of an octal escape.
  EXPECT_EQ(printed[0].header, B("0\0"
                                 "01\0"
                                 "0\0"
                                 "0\0"
                                 "00\0"
                                 "00\0"
                                 "00\0"
                                 "0\0"
                                 "020\0"s));
  // Only records of type 99 carry text. It starts at byte 12 of the record and is followed by a
  // zero byte, so it can be read as a C string.
  std::vector<std::string> texts;
  for (const Bytes& record : printed[0].records)
    if (record[0] == '9' && record[1] == '9')
      texts.emplace_back(reinterpret_cast<const char*>(record.data() + 12));
  // The amounts follow the sums: 2 x 2.50 is 5.00, with 10.00 it makes 15.00, less 1.00 leaves
  // 14.00, and 20.00 paid gives 6.00 back. Lines with an amount are padded to 40 characters, as in
  // 5 letters, 29 spaces and 6 characters of amount.
  const std::vector<std::string> expected = {
      "Tea",
      "2.000 * 2.50                       =5.00",
      "                                  =10.00",
      std::string("\x82\x91\x85\x83\x8E") + std::string(29, ' ') + "=15.00",  // ВСЕГО
      "   -1.00                           =1.00",
      std::string("\x8F\xAE\xAB\xE3\xE7\xA5\xAD\xAE:") + std::string(25, ' ') + "=20.00",
      std::string("\x91\xA4\xA0\xE7\xA0:") + std::string(29, ' ') + "=6.00",
      "\x8D\x80\x8B\x88\x97\x8D\x9B\x8C\x88",  // НАЛИЧНЫМИ
  };
  EXPECT_EQ(texts, expected);
}

TEST_F(VelmoraLineTest, ASlipAndAFiscalReportInMode5) {
  // Between BeginDocument and EndDocument a PrintField adds to the slip, so the register gets a
  // single text stream at the end.
  host_.BeginDocument();
  bag_.Caption = "abc";
  bag_.SlipLineSpacing = 24;
  host_.PrintField();
  host_.EndDocument();
  const auto texts = emulator_.Texts();
  ASSERT_EQ(texts.size(), 1u);
  // The spacing of 24 is the byte \x18 after ESC 3. The literals are split after \x1B because a
  // hex escape swallows every hex digit that follows, and the letters a and c and the digit 3 are
  // such digits.
  EXPECT_EQ(texts[0].text, B("\x1B"
                             "c0\x04"
                             "\x1B"
                             "c1\x04"
                             "\x1B"
                             "a\0"
                             "\x1B"
                             "3\x18"
                             "abc\r\n"
                             "\x1B"
                             "c0\x02"s));
  EXPECT_TRUE(texts[0].ended);

  // Outside mode 5 a fiscal report is refused with -16, and the list of reports at the end shows
  // that it left nothing in the journal.
  bag_.ReportType = 3;
  EXPECT_EQ(DriverError([&] { host_.Report(); }).Code, -16);
  // SetMode sends no frame of its own. It keeps the password, which then leads the data of the
  // report request.
  bag_.Mode = 5;
  bag_.Password = "12345";
  host_.SetMode();
  bag_.Day = 1, bag_.Month = 1, bag_.Year = 2026, bag_.EndDay = 31, bag_.EndMonth = 1,
  bag_.EndYear = 2026;
  host_.Report();
  const auto frames = Frames();
  EXPECT_EQ(frames.back().letter, 'B');
  // After the password come the kind, '1' for this report by dates, and both dates as day, month
  // and year in eight digits.
  EXPECT_EQ(frames.back().data, B("12345\0"
                                  "1\0"
                                  "01012026\0"
                                  "31012026\0"s));
  // Type 6 takes a range of shift numbers instead of dates and arrives as kind '2'. The mode is
  // still set, so no second SetMode is needed.
  bag_.ReportType = 6;
  bag_.Session = 7;
  bag_.EndSession = 12;
  host_.Report();
  const auto reports =
      emulator_.With([&](vorkel_emu::VorkelEmulator&) { return journal_->FiscalReports(); });
  const std::vector<vorkel_emu::FiscalReportRequest> expected = {{'1', "01012026", "31012026"},
                                                                 {'2', "7", "12"}};
  EXPECT_EQ(reports, expected);
}

TEST_F(VelmoraLineTest, TheShiftOpensForTheCashierAndTheZReportClosesIt) {
  host_.GetStatus();
  EXPECT_FALSE(bag_.SessionOpened);
  // The password names the cashier here: "7" reaches the journal as the number 7, next to the name
  // from Caption.
  bag_.Password = "7";
  bag_.Caption = "Ivanov";
  host_.OpenSession();
  host_.GetStatus();
  EXPECT_TRUE(bag_.SessionOpened);
  const auto openings =
      emulator_.With([&](vorkel_emu::VorkelEmulator&) { return journal_->ShiftOpenings(); });
  ASSERT_EQ(openings.size(), 1u);
  EXPECT_EQ(openings[0], (std::pair<unsigned, std::string>{7, "Ivanov"}));
  // An X report must leave the shift open; the Z report below is the one that closes it.
  bag_.ReportType = 2;  // X
  host_.Report();
  host_.GetStatus();
  EXPECT_TRUE(bag_.SessionOpened);
  bag_.ReportType = 1;  // Z
  host_.Report();
  // Nothing was sold in this shift, so the report brings back a zero sum.
  EXPECT_EQ(bag_.Summ, 0);
  host_.GetStatus();
  EXPECT_FALSE(bag_.SessionOpened);
  EXPECT_EQ(bag_.Session, 1);  // the last shift closed
}

TEST_F(VelmoraLineTest, APasswordCheckingRegisterRefusesAWrongPasswordAndTheShortForm) {
  // Checking is switched on in the emulator. The first call then shows that the right password
  // passes, so the refusals below come from the password alone.
  emulator_.With([](vorkel_emu::VorkelEmulator& e) { e.SetCheckPassword(true); });
  host_.GetDeviceMetrics();
  device_.AccessPassword = 1234;
  EXPECT_EQ(DriverError([&] { host_.GetDeviceMetrics(); }).Code, -3825);
  // Without an access password the class sends the short form, which has no room for one. A
  // checking register refuses it with the same code as a wrong password.
  device_.UseAccessPassword = false;
  EXPECT_EQ(DriverError([&] { host_.GetDeviceMetrics(); }).Code, -3825);
  const auto frames = Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(frames.back().shortForm);
  EXPECT_EQ(frames.back().raw.size(), 8u);  // STX, 'E', three zero bytes, check, ETX
}

// Five passwords with different digits go out by different routes, so that each can be searched
// for in the log on its own.
TEST_F(VelmoraLineTest, TheLogShowsNoPassword) {
  bag_.Password = "4321";
  host_.SetPassword();
  bag_.CaptionPurpose = 121;
  bag_.Caption = "8765";
  host_.SetCaption();
  bag_.Mode = 5;
  // This password is sent with the requests that follow in mode 5, not by SetMode itself.
  bag_.Password = "13579";
  host_.SetMode();
  bag_.ReportType = 5;
  bag_.Day = 1, bag_.Month = 1, bag_.Year = 2026;
  bag_.EndDay = 2, bag_.EndMonth = 1, bag_.EndYear = 2026;
  host_.Report();
  bag_.MachineNumber = "1234";
  bag_.INN = "7701234567";
  bag_.Password = "24680";
  host_.Fiscalization();
  const auto lines = test::QelLogTexts(logFile_);
  const auto has = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  // The whole line must match, with its trailing space. It is the letter '7', the masked access
  // password, a zero, the masked new password and a zero. Finding it also proves that requests
  // were logged, without which the searches below would pass on an empty log.
  EXPECT_TRUE(has("    37 ** ** ** ** 00 ** ** ** ** 00 ")) << ::testing::PrintToString(lines);
  const auto starts = [&](const std::string& text) {
    // Searching backwards from position 0 can match only at the start of the line. The rest of
    // these two requests is left out of the comparison.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(text, 0) == 0; });
  };
  EXPECT_TRUE(starts("    42 ** ** ** ** 00 ** ** ** ** ** 00 30 00 "));
  // The machine number is not a secret and stays readable, padded with zeros from 1234 to
  // 00001234.
  EXPECT_TRUE(starts("    41 ** ** ** ** 00 ** ** ** ** ** 00 30 30 30 30 31 32 33 34 00 "));
  // The log shows bytes in hex, so each password is searched for as the codes of its digits, in
  // every line.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("35 38 32 39"), std::string::npos) << line;  // 5829
    EXPECT_EQ(line.find("34 33 32 31"), std::string::npos) << line;
    EXPECT_EQ(line.find("38 37 36 35"), std::string::npos) << line;
    EXPECT_EQ(line.find("31 33 35 37 39"), std::string::npos) << line;  // 'A' and 'B'
    EXPECT_EQ(line.find("32 34 36 38 30"), std::string::npos) << line;
  }
}

// Every request form of the class, as the registers that take its documents
// (generations 1, 2, 6 and 8, here on the byte-by-byte link) answer it.
struct Step {
  const char* name;
  const char* letters;  // the request frames it sends, in order
  // The steps share one bag and one device and run in table order, so properties and modes left by
  // a step are still there in the next. Moving a step can change what a later one sends.
  std::function<void(TProperty&, TInternal&)> run;
};

// clang-format off
const Step kSteps[] = {
    {"GetStatus", "EDJH", [](TProperty&, TInternal& h) { h.GetStatus(); }},
    {"GetDeviceMetrics", "E", [](TProperty&, TInternal& h) { h.GetDeviceMetrics(); }},
    {"Z report", "5", [](TProperty& b, TInternal& h) { b.ReportType = 1; h.Report(); }},
    {"X report", "5", [](TProperty& b, TInternal& h) { b.ReportType = 2; h.Report(); }},
    {"fiscal reports", "BBBB", [](TProperty& b, TInternal& h) {
       // Mode 5 stays on after this step and is ended by ResetMode at the end of the Fiscalization
       // step.
       b.Mode = 5; b.Password = "12345"; h.SetMode();
       b.Day = 1; b.Month = 1; b.Year = 2026; b.EndDay = 2; b.EndMonth = 1; b.EndYear = 2026;
       // Both the dates and the shift numbers are filled in, so the loop over the four report
       // types needs no change of range between them.
       b.Session = 1; b.EndSession = 3;
       for (int type = 3; type <= 6; ++type) { b.ReportType = type; h.Report(); }
     }},
    {"Fiscalization", "HA", [](TProperty& b, TInternal& h) {
       b.MachineNumber = "1234"; b.INN = "7701234567"; b.Password = "54321"; h.Fiscalization();
       h.ResetMode();
     }},
    {"OpenSession", "1", [](TProperty& b, TInternal& h) { b.Password = "1"; b.Caption = "Ivanov"; h.OpenSession(); }},
    {"SetDate", "HGG", [](TProperty& b, TInternal& h) { b.Day = 3; b.Month = 2; b.Year = 2026; h.SetDate(); }},
    {"SetTime", "HG", [](TProperty& b, TInternal& h) { b.Hour = 10; b.Minute = 5; h.SetTime(); }},
    {"OpenDrawer", "8", [](TProperty&, TInternal& h) { h.OpenDrawer(); }},
    {"AdvancedOpenDrawer", "8", [](TProperty& b, TInternal& h) {
       b.DrawerOnTimeout = 20; b.DrawerOffTimeout = 10; b.DrawerOnQuantity = 1; h.AdvancedOpenDrawer();
     }},
    {"speed", "CC", [](TProperty& b, TInternal& h) {
       b.ValuePurpose = 34;
       for (double v : {9.0, 4.0}) { b.Value = v; h.SetValue(); }
     }},
    {"cutter", "R", [](TProperty& b, TInternal& h) { b.ValuePurpose = 51; b.Value = 1; h.SetValue(); }},
    {"header lines", "99", [](TProperty& b, TInternal& h) {
       // Header lines count from 0, so purpose 3 is the fourth line. Each SetCaption sends a
       // request of its own.
       b.CaptionPurpose = 0; b.Caption = "Shop"; h.SetCaption();
       b.CaptionPurpose = 3; b.Caption = "Line four"; h.SetCaption();
     }},
    {"sale", "P", [](TProperty& b, TInternal& h) {
       // Registration sends nothing: the receipt is composed in the driver and goes out as one
       // document at CloseCheck.
       b.Name = "Tea"; b.Price = 2.5; b.Quantity = 2; h.Registration(); b.TypeClose = 1; h.CloseCheck();
     }},
    {"return", "P", [](TProperty& b, TInternal& h) {
       b.Name = "Tea"; b.Price = 2.5; b.Quantity = 2; h.Return(); b.TypeClose = 0; h.CloseCheck();
     }},
    {"annulment", "P", [](TProperty& b, TInternal& h) {
       // TypeClose is not set here and still holds the 0 of the return step.
       b.Name = "Tea"; b.Price = 2.5; b.Quantity = 2; h.Annulate(); h.CloseCheck();
     }},
    {"cash in and out", "PP", [](TProperty& b, TInternal& h) {
       // Cash in and cash out are whole documents, sent at once without a CloseCheck.
       b.Summ = 100; h.CashIncome(); b.Summ = 50; h.CashOutcome();
     }},
    {"PrintString", "6", [](TProperty& b, TInternal& h) { b.Caption = "hello"; h.PrintString(); }},
    {"PrintFooter", "6666666666", [](TProperty&, TInternal& h) { h.PrintFooter(); }},
    {"cuts", "66", [](TProperty&, TInternal& h) { h.FullCut(); h.PartialCut(); }},
    {"print field", "6", [](TProperty& b, TInternal& h) {
       b.Caption = "field"; b.RecLineSpacing = 24; h.AddField(); h.PrintField();
     }},
    {"slip", "6", [](TProperty& b, TInternal& h) {
       h.BeginDocument(); b.Caption = "slip"; b.SlipLineSpacing = 24; h.PrintField(); h.EndDocument();
     }},
    {"passwords", "77", [](TProperty& b, TInternal& h) {
       // Both ways of setting the password send the value already in use, so the access password
       // stays valid.
       b.Password = "5829"; h.SetPassword();
       b.CaptionPurpose = 121; b.Caption = "5829"; h.SetCaption();
     }},
};
// clang-format on

class VelmoraRequestFormsTest : public ::testing::TestWithParam<const char*> {};

// One fixture serves all the steps of a generation. Failed expectations do not stop the loop, so
// one broken step does not hide the others.
TEST_P(VelmoraRequestFormsTest, TheRegisterTakesEveryRequestOfTheClass) {
  vorkel_emu::Profile profile = *vorkel_emu::FindProfile(GetParam());
  profile.UseProtocol(vorkel_emu::LinkProtocol::kBS);
  VelmoraLine line(std::move(profile));
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    const std::size_t before = line.Frames().size();
    // DriverError gives the code of the failure the call raised, and 0 when it raised none.
    EXPECT_EQ(DriverError([&] { step.run(line.bag_, line.host_); }).Code, 0);
    const auto frames = line.Frames();
    std::string letters;
    for (std::size_t i = before; i < frames.size(); ++i) letters += frames[i].letter;
    EXPECT_EQ(letters, step.letters);
  }
  const auto texts = line.emulator_.Texts();
  // The streams add up as one for PrintString, ten for the footer, two cuts, one print field and
  // one slip.
  EXPECT_EQ(texts.size(), 15u);
  const auto printed = [&](const Bytes& text) {
    return std::count_if(texts.begin(), texts.end(), [&](const vorkel_emu::TextStream& t) {
      return t.ended && t.text == text;
    });
  };
  // clang-format off
  EXPECT_EQ(printed(B("\x1B" "a\0" "\x1B" "3\x18" "hello\r\n"s)), 1);
  // The footer is ten blank lines, each a stream of its own that repeats the alignment and
  // spacing.
  EXPECT_EQ(printed(B("\x1B" "a\0" "\x1B" "3\x18" "\r\n"s)), 10);
  // clang-format on
  EXPECT_EQ(printed(B("\x1Bi")), 1);  // the full cut
  EXPECT_EQ(printed(B("\x1Bm")), 1);  // the partial cut
  // The five documents are the sale, the return, the annulment, cash in and cash out.
  EXPECT_EQ(line.emulator_.With(
                [&](vorkel_emu::VorkelEmulator&) { return line.printer_->Printed().size(); }),
            5u);
}

INSTANTIATE_TEST_SUITE_P(Generations, VelmoraRequestFormsTest,
                         ::testing::Values("TaF-1.0", "TaF-2.0", "TaF-6.0", "TaK"));

TEST(VelmoraGenerationsTest, TheSumsBlockAndTheDocumentsOnlyWhereTheRegisterHasThem) {
  struct Case {
    const char* model;
    std::int32_t sums;
    std::int32_t receipt;
  };
  // The rows cover a register with both features, one with documents but no sums block, and two
  // with neither; -12 is the refusal. Here each profile keeps its own link protocol.
  for (const Case& c : {Case{"TaF-2.0", 0, 0}, Case{"TaK", -12, 0}, Case{"TdK", -12, -12},
                        Case{"TaF-VTC", -12, -12}}) {
    SCOPED_TRACE(c.model);
    VelmoraLine line(*vorkel_emu::FindProfile(c.model));
    EXPECT_EQ(DriverError([&] { line.host_.GetSumm(); }).Code, c.sums);
    // No receipt is open, and CloseCheck still succeeds where documents exist, so a -12 comes from
    // the model and not from an empty receipt.
    EXPECT_EQ(DriverError([&] { line.host_.CloseCheck(); }).Code, c.receipt);
  }
}

}  // namespace
}  // namespace quillon
