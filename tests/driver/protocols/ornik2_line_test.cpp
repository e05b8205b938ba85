// The ORNIK 2.x driver object end to end: through the server link, the
// low-level server object of this process and the ORNIK exchange thread to an
// emulated ORNIK 2.x register on a pseudo-terminal, on three models.

#include <gtest/gtest.h>

#include <algorithm>

#include "driver/protocols/ornik2.h"
#include "driver/remote/local_server.h"
#include "emulators/ornik/ornik2_register.h"
#include "emulators/ornik/ornik_server.h"
#include "tests/driver/common/tech_thread_fakes.h"
#include "tests/driver/protocols/internal_test_util.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/driver/protocols/ornik2_line_fixture.h"

namespace quillon {
namespace {

using test::Bytes;

// Each test fills fields of bag_, runs an operation through host_, and checks the outcome in bag_,
// in the emulator's own state reached through Register, or in the commands and log lines recorded
// on the way. Since host_ refers to device_, a password set on device_ governs the next host_
// call. Fields are often cleared or overwritten between a write and the read that follows, so that
// a match can come only from the register's answer.
class Ornik2LineTest : public test::Ornik2LineFixture {
 protected:
  Ornik2LineTest() : Ornik2LineFixture(22, "ornik2_line") {}

  std::vector<Bytes> Commands() { return server_.Commands(); }
  std::vector<std::string> Log() { return test::QelLogTexts(logFile_); }
};

TEST_P(Ornik2LineTest, GetStatusIdentifiesTheRegisterBehindItsAccessPassword) {
  host_.GetStatus();
  EXPECT_EQ(device_.Model, GetParam());
  EXPECT_EQ(device_.ROMVersion, "2.5");
  // The register's number is seven digits wide on model 14 and eight, with one more leading zero,
  // on models 3 and 19.
  EXPECT_EQ(bag_.SerialNumber, GetParam() == 14 ? "0315792" : "00315792");
  EXPECT_EQ((std::vector<int>{bag_.Day, bag_.Month, bag_.Year}), (std::vector<int>{30, 6, 2025}));
  EXPECT_EQ((std::vector<int>{bag_.Hour, bag_.Minute, bag_.Second}),
            (std::vector<int>{12, 34, 56}));
  EXPECT_EQ(bag_.CheckPaperPresent, -1);
  EXPECT_EQ(bag_.Mode, 0);
  // The access password 2706 leads the command as two bytes of decimal digits, 27 06; the status
  // request 3F follows, and nothing else is sent.
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{0x27, 0x06, 0x3F}}));

  device_.AccessPassword = 2707;
  EXPECT_EQ(DriverError([&] { host_.GetStatus(); }).Code, -3825);
}

TEST_P(Ornik2LineTest, SetModeEntersWithTheRightPasswordOnlyAndTheLogMasksBoth) {
  bag_.Mode = 3;
  bag_.Password = "4";
  EXPECT_EQ(DriverError([&] { host_.SetMode(); }).Code, -3825);
  EXPECT_EQ(Register([](auto& r) { return r.ModeByte(); }), 0);
  bag_.Password = "3";
  host_.SetMode();
  EXPECT_EQ(Register([](auto& r) { return r.ModeByte(); }), 3);
  host_.GetCurrentMode();
  EXPECT_EQ(bag_.Mode, 3);

  const auto lines = Log();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    ** ** 56 03 ** ** ** ** "), lines.end())
      << ::testing::PrintToString(lines);
  // These are the unmasked forms: 27 06 is the access password, 00 00 00 03 the mode password "3"
  // padded to four bytes.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("27 06"), std::string::npos) << line;
    EXPECT_EQ(line.find("00 00 00 03"), std::string::npos) << line;
  }
}

TEST_P(Ornik2LineTest, ValuesAndCaptionsGoRoundTheRegistersTables) {
  bag_.ValuePurpose = 0;
  bag_.Value = 42;
  host_.SetValue();
  bag_.Value = 0;
  host_.GetValue();
  EXPECT_EQ(bag_.Value, 42);

  // Writing 1 here must give 04, so the value lands in bit 2 of the byte.
  bag_.ValuePurpose = 55;  // a bit of table 2 field 18
  bag_.Value = 1;
  host_.SetValue();
  EXPECT_EQ(Register([](auto& r) { return r.Field(2, 1, 18); }), (Bytes{0x04}));

  // Captions: a receipt line padded to the register's line, a name whose
  // width depends on the model.
  struct Case {
    std::int32_t purpose;
    const char* caption;
  };
  for (const Case& c : {Case{0, "Thank you"}, Case{36, "Milk"}, Case{6, "1234"}}) {
    bag_.CaptionPurpose = c.purpose;
    bag_.Caption = c.caption;
    host_.SetCaption();
    bag_.Caption.clear();
    host_.GetCaption();
    EXPECT_EQ(bag_.Caption, c.caption);
  }
  // "Thank you" has nine characters but fills a whole line in the table, so GetCaption must have
  // dropped the padding above.
  EXPECT_EQ(Register([](auto& r) { return r.Field(6, 1, 1).size(); }),
            static_cast<std::size_t>(device_.CharLineLength));
  EXPECT_EQ(Register([](auto& r) { return r.Field(7, 1, 1).size(); }),
            GetParam() == 14 ? 20u : 10u);
}

TEST_P(Ornik2LineTest, InitSettingsRestoresTheTablesAndTheNextOperationIdentifiesAgain) {
  host_.GetStatus();
  bag_.CaptionPurpose = 36;
  bag_.Caption = "Milk";
  host_.SetCaption();
  host_.InitSettings();
  EXPECT_EQ(Register([](auto& r) { return r.Initialisations(); }), 1);
  // Counted after InitSettings, so the two further commands belong to GetCaption alone: the
  // identification, then the read.
  const std::size_t before = Commands().size();
  host_.GetCaption();
  EXPECT_EQ(bag_.Caption, "");
  const auto sent = Commands();
  ASSERT_EQ(sent.size(), before + 2);
  EXPECT_EQ(sent[before], (Bytes{0x27, 0x06, 0x3F}));
}

TEST_P(Ornik2LineTest, AnErrorOfTheRegisterReachesTheCallerWithItsCode) {
  Register([](auto& r) {
    r.InjectError(0x67);
    return 0;
  });
  EXPECT_EQ(DriverError([&] { host_.ResetMode(); }).Code, -3807);
  bag_.Table = 13;
  EXPECT_EQ(DriverError([&] { host_.GetSettings(); }).Code, -3839);
  // Succeeds because the injected error was spent on the first ResetMode.
  host_.ResetMode();
}

TEST_P(Ornik2LineTest, ANewAccessPasswordWrittenToTheRegisterIsTheOneItChecks) {
  bag_.Password = "1234";
  host_.SetPassword();
  // The driver still sends 2706 here; SetPassword changes the register's password but not
  // device_.AccessPassword, which the caller must update.
  EXPECT_EQ(DriverError([&] { host_.GetPassword(); }).Code, -3825);
  device_.AccessPassword = 1234;
  host_.GetPassword();
  EXPECT_EQ(bag_.Password, "1234");
  const auto lines = Log();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    ** ** 50 02 00 01 17 ** ** "), lines.end())
      << ::testing::PrintToString(lines);
  // The answer of the read shows the field masked.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    55 00 ** ** "), lines.end());
  // 55 00 opens a successful answer, and 12 34 would be the password in clear.
  for (const std::string& line : lines)
    EXPECT_EQ(line.find("55 00 12 34"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Models, Ornik2LineTest, ::testing::Values(3, 14, 19));

}  // namespace
}  // namespace quillon
