// The Vorkel protocol class end to end: through the server link, the
// low-level server object of this process and the Vorkel exchange thread to
// an emulated register on a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "driver/common/quillsrv_object.h"
#include "driver/protocols/velmora.h"
#include "driver/remote/local_server.h"
#include "emulators/vorkel/vorkel_docs.h"
#include "emulators/vorkel/vorkel_server.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/line_test_util.h"

namespace quillon {
namespace {

using namespace std::string_literals;
using vorkel_emu::Bytes;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A register of the first generations: documents 'P', byte-by-byte printer text.
vorkel_emu::Profile Register() {
  vorkel_emu::Profile p = *vorkel_emu::FindProfile("TaF-2.0");
  p.shortFrames = true;
  return p;
}

class VelmoraLineTest : public ::testing::Test {
 protected:
  static constexpr int kCom = 22;

  void SetUp() override {
    printer_ = emulator_.With([](vorkel_emu::VorkelEmulator& e) { return vorkel_emu::AttachDocuments(e); });
    emulator_.Start();
    link_.Connect("");
    link_.SetLogEnabled(true);
    const auto port = link_.GetPortConnect();
    port->SetPCProtocol(kKvProtocolVorkel);
    port->SetPCBaudRate(18);
    port->SetPCCommNumber(kCom);
    port->SetPCConnected(true);
    link_.CheckError();
    device_.UseAccessPassword = true;
    device_.AccessPassword = 5829;  // the register's
  }

  std::vector<vorkel_emu::Request> Frames() const { return emulator_.Requests(); }

  fiscal::test::TempDir dir_{"velmora_line"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  vorkel_emu::VorkelServer emulator_{Register()};
  std::shared_ptr<vorkel_emu::DocumentPrinter> printer_;
  fiscal::test::ScopedEnv com_{"FISCAL_COM" + std::to_string(kCom), emulator_.SlavePath()};
  std::string logFile_ = (dir_.Path() / "log.txt").string();
  TLocalServer link_{test::InProcessServer(logFile_), test::NoEquipmentServer()};
  TProperty bag_;
  TInternalVelmora device_{bag_, &link_};
  TInternal& host_ = device_;
};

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
  for (const auto& r : Frames()) EXPECT_EQ(r.password, (std::array<std::uint8_t, 4>{'5', '8', '2', '9'}));
}

TEST_F(VelmoraLineTest, TheRegisterKeepsTheReceiptAsComposed) {
  bag_.Name = "Tea";
  bag_.Price = 2.5;
  bag_.Quantity = 2;
  host_.Registration();
  bag_.Name = "";
  bag_.Price = 10;
  bag_.Quantity = 1;
  host_.Registration();
  bag_.Summ = 1;
  bag_.Destination = 0;
  host_.SummDiscount();
  bag_.Summ = 20;
  bag_.TypeClose = 0;
  host_.Delivery();
  EXPECT_EQ(device_.Receipt->DocType, 0);

  const auto printed = emulator_.With([&](vorkel_emu::VorkelEmulator&) { return printer_->Printed(); });
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].letter, 'P');
  EXPECT_EQ(printed[0].header, B("0\0" "01\0" "0\0" "0\0" "00\0" "00\0" "00\0" "0\0" "020\0"s));
  std::vector<std::string> texts;
  for (const Bytes& record : printed[0].records)
    if (record[0] == '9' && record[1] == '9')
      texts.emplace_back(reinterpret_cast<const char*>(record.data() + 12));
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
  host_.BeginDocument();
  bag_.Caption = "abc";
  bag_.SlipLineSpacing = 24;
  host_.PrintField();
  host_.EndDocument();
  const auto texts = emulator_.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, B("\x1B" "c0\x04" "\x1B" "c1\x04" "\x1B" "a\0" "\x1B" "3\x18" "abc\r\n" "\x1B" "c0\x02"s));
  EXPECT_TRUE(texts[0].ended);

  bag_.ReportType = 3;
  EXPECT_EQ(DriverError([&] { host_.Report(); }).Code, -16);
  bag_.Mode = 5;
  bag_.Password = "12345";
  host_.SetMode();
  bag_.Day = 1, bag_.Month = 1, bag_.Year = 2026, bag_.EndDay = 31, bag_.EndMonth = 1, bag_.EndYear = 2026;
  host_.Report();
  const auto frames = Frames();
  EXPECT_EQ(frames.back().letter, 'B');
  EXPECT_EQ(frames.back().data, B("12345\0" "1\0" "01012026\0" "31012026\0"s));
}

TEST_F(VelmoraLineTest, APasswordCheckingRegisterRefusesAWrongPasswordAndTheShortForm) {
  emulator_.With([](vorkel_emu::VorkelEmulator& e) { e.SetCheckPassword(true); });
  host_.GetDeviceMetrics();
  device_.AccessPassword = 1234;
  EXPECT_EQ(DriverError([&] { host_.GetDeviceMetrics(); }).Code, -3825);
  device_.UseAccessPassword = false;
  EXPECT_EQ(DriverError([&] { host_.GetDeviceMetrics(); }).Code, -3825);
  const auto frames = Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(frames.back().shortForm);
  EXPECT_EQ(frames.back().raw.size(), 8u);  // STX, 'E', three zero bytes, check, ETX
}

TEST_F(VelmoraLineTest, TheLogShowsNoPassword) {
  bag_.Password = "4321";
  host_.SetPassword();
  bag_.CaptionPurpose = 121;
  bag_.Caption = "8765";
  host_.SetCaption();
  const auto lines = test::QelLogTexts(logFile_);
  const auto has = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  EXPECT_TRUE(has("    37 ** ** ** ** 00 ** ** ** ** 00 ")) << ::testing::PrintToString(lines);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("35 38 32 39"), std::string::npos) << line;  // 5829
    EXPECT_EQ(line.find("34 33 32 31"), std::string::npos) << line;
    EXPECT_EQ(line.find("38 37 36 35"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace quillon
