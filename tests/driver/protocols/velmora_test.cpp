// The Vorkel protocol class on a fake server object: the bytes of every
// command, the answers it reads, the register's errors, the sequence states
// and what a failed send keeps.

#include "driver/protocols/velmora.h"

#include <gtest/gtest.h>

#include <map>
#include <string_view>

#include "driver/protocols/internal_makers.h"
#include "tests/driver/protocols/internal_test_util.h"

namespace quillon {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::TFakeAnswer;
using test::TFakeCall;

// The view carries its own length, so zero bytes inside a literal survive only with the s suffix:
// B("L\0"s) is two bytes, while B("L\0") would be measured up to the zero and give one.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// An answer frame's body: letter, 00, status, 00, error, 00, printer, 00, data.
Bytes Reply(char letter, std::uint16_t error = 0, const Bytes& data = {}, std::uint16_t status = 0,
            std::uint8_t printer = 0) {
  char head[32];
  // The %c fields write real zero bytes, so head cannot be used as a C string. The fields add up
  // to 1+1+4+1+4+1+2+1 = 15 bytes, which puts the status at 2, the error at 7, the printer byte at
  // 12 and the data at 15.
  std::snprintf(head, sizeof head, "%c%c%04X%c%04X%c%02X%c", letter, 0, status, 0, error, 0,
                printer, 0);
  std::string out(head, 15);
  if (error == 0) out.append(data.begin(), data.end());
  return Bytes(out.begin(), out.end());
}

// Identification data: serial (7), 00, model name (30), 00, maker (30), 00,
// firmware (30), 00.
Bytes Identification() {
  // The four fields and their closing zeros take 8 + 31 + 31 + 31 = 101 bytes, so the name starts
  // at 8, the maker at 39 and the firmware at 70. The maker stays zero, and the fill pads the
  // short texts with zeros.
  Bytes d(101, 0);
  const std::string serial = "5901274", name = "VORKEL-TD-K", fw = "1.07";
  std::copy(serial.begin(), serial.end(), d.begin());
  std::copy(name.begin(), name.end(), d.begin() + 8);
  std::copy(fw.begin(), fw.end(), d.begin() + 70);
  return d;
}

// Makes a zero-filled data block with one text field at offset, enough for answers from which a
// test needs few fields. The copy is not bounded, so offset plus the length of the text must stay
// within size.
Bytes At(std::size_t size, std::size_t offset, std::string_view text) {
  Bytes d(size, 0);
  std::copy(text.begin(), text.end(), d.begin() + static_cast<std::ptrdiff_t>(offset));
  return d;
}

AnsiString A(std::u16string_view text) { return fiscal::WideToAnsi(text); }

// Puts one driver on the property bag and the fake server of the base fixture. A test writes its
// inputs to bag_, runs an operation through host_ and then checks bag_, the driver's state or
// Exchanges(). The model reads data_, status_ and printer_ at the moment of a call, so changing
// them changes the later answers; scripted answers come before the model's.
class VelmoraTest : public InternalTest {
 protected:
  VelmoraTest() {
    // The literals for H and J below are split after \0 because digits that follow it would join
    // the escape: "\01530" would be read as the byte 015 and the text "30".
    data_['E'] = Identification();
    // clang-format off
    data_['H'] = B("26122026\0" "1530\0"s);
    // clang-format on
    data_['D'] = At(41, 16, "00042");
    // clang-format off
    data_['J'] = At(42, 0, "07\0" "00123"s);
    // clang-format on
    data_['L'] = At(332, 16, "1234.50");
    data_['5'] = At(40, 14, "100.00");
    fake_.Object().SetModel([this](const TFakeCall& c) {
      // A register command starts with its letter, which the answer repeats; the other kind
      // carries printer bytes and is answered with the letter 6. operator[] gives empty data for a
      // letter without prepared data, so such commands get a bare successful header.
      const char letter = c.IntProtocol == 0 ? static_cast<char>(c.Payload[0]) : '6';
      return TFakeAnswer::Of(Reply(letter, 0, data_[letter], status_, printer_));
    });
    driver_.UseAccessPassword = false;
    driver_.AccessPassword = 7;
    // The first operation identifies the register; start after it.
    bag_.ValuePurpose = 34;
    host_.GetValue();
    fake_.Object().ClearCalls();
  }

  // IntProtocol is 0 for register commands and 1 for printer bytes. The defaulted comparison lets
  // a test compare a whole sequence of exchanges, order included, in one expectation.
  struct Sent {
    Bytes Payload;
    std::int32_t IntProtocol;
    bool operator==(const Sent&) const = default;
  };
  std::vector<Sent> Exchanges() {
    std::vector<Sent> out;
    for (const TFakeCall& c : fake_.Object().Exchanges()) out.push_back({c.Payload, c.IntProtocol});
    return out;
  }
  // The answer has a well-formed header with the letter P whatever is sent next, so the driver
  // fails on the error code, as opposed to a failure of the exchange itself.
  void FailNext(std::uint16_t error) { fake_.Object().Script(TFakeAnswer::Of(Reply('P', error))); }

  TInternalVelmora driver_{bag_, &fake_.Link()};
  TInternal& host_ = driver_;
  std::map<char, Bytes> data_;
  std::uint16_t status_ = 0;
  std::uint8_t printer_ = 0;
};

// ---- The class and its tables -----------------------------------------------------

TEST_F(VelmoraTest, OverridesWhatTheSlotTableDeclaresAndIsRowTwoOfTheMakers) {
  EXPECT_TRUE(OverridesNotAsDeclared(kClassVorkel, TInternalVelmora::Overrides()).empty());
  EXPECT_EQ(TInternalVelmora::Overrides().size(), 51u);  // 9 setters, 42 operations
  const auto made = CreateInternal(2, bag_, &fake_.Link());
  EXPECT_NE(dynamic_cast<TInternalVelmora*>(made.get()), nullptr);
  EXPECT_EQ(ProtocolMakers()[2].ClassName, "TInternalVelmora");
}

TEST_F(VelmoraTest, RegisterErrorsMapToResultCodes) {
  struct Case {
    std::uint16_t error;
    std::int32_t result;
  };
  const Case cases[] = {{0x00, 0},     {0x01, -3845}, {0x0C, -3828}, {0x12, -3825},
                        {0x0A, -3909}, {0x1D, -12},   {0x1E, -15},   {0x19, -3905}};
  for (const Case& c : cases) {
    // The sum is passed for each case, but Reply() adds it only for error 0, where GetSumm() has
    // to parse it to succeed; DriverError() then gives code 0.
    fake_.Object().Script(TFakeAnswer::Of(Reply('L', c.error, data_['L'])));
    const Failure f = DriverError([&] { host_.GetSumm(); });
    EXPECT_EQ(f.Code, c.result) << c.error;
  }
  // Error 6 has no result code of its own and comes out as -199, so the text has to name the
  // number, or the caller could not tell which error it was.
  fake_.Object().Script(TFakeAnswer::Of(Reply('L', 6)));
  const Failure unknown = DriverError([&] { host_.GetSumm(); });
  EXPECT_EQ(unknown.Code, -199);
  EXPECT_NE(unknown.Text.find(" 6)"), AnsiString::npos);
  EXPECT_NE(unknown.Text.find(A(u"неизвестная ошибка оборудования")), AnsiString::npos);
}

TEST_F(VelmoraTest, RepliesAreReadWithinTheirLength) {
  // The error code takes bytes 7 to 10. Cutting at 9 leaves two of its four digits, and r[8] = 'G'
  // spoils the second one. These, a missing sum and a sum such as "12x4" must give -15 instead of
  // a read past the reply or a partly parsed number.
  const Bytes header = Reply('L');
  // clang-format off
  const Bytes cases[] = {
      Bytes(header.begin(), header.begin() + 9),  // cut inside the error code
      header,                                     // no data where a sum is expected
      [] { Bytes r = Reply('L'); r[8] = 'G'; return r; }(),  // not hexadecimal
      Reply('L', 0, At(40, 16, "12x4")),                     // a sum that does not parse
  };
  // clang-format on
  for (const Bytes& reply : cases) {
    fake_.Object().Script(TFakeAnswer::Of(reply));
    EXPECT_EQ(DriverError([&] { host_.GetSumm(); }).Code, -15);
  }
  fake_.Object().Script(TFakeAnswer::Of(Reply('D', 0, At(41, 16, "0a042"))));
  bag_.ModelCheck = false;
  EXPECT_EQ(DriverError([&] { host_.GetStatus(); }).Code, -15);
}

// ---- Golden bytes ---------------------------------------------------------------------------

struct Golden {
  const char* name;
  std::function<void(TProperty&, TInternal&)> setup;
  TSlot operation;
  std::vector<std::pair<Bytes, std::int32_t>> sent;  // payload without the password, kind
};

// Goes out as a register command of its own before each block of printer bytes, so it is expected
// with kind 0 and gets the access password like other commands.
const Bytes kStreamOpen = B("6\0"s);

// Lists operations with the exact bytes they send. Commands that change part of the clock read the
// rest first: SetDate asks with H and keeps the time 1530, SetTime keeps the date 26122026.
// SetDate is expected to send its G command twice and SetTime once, so the repeat is part of the
// fixed sequence.
std::vector<Golden> GoldenCases() {
  const auto none = [](TProperty&, TInternal&) {};
  const auto mode5 = [](TProperty& p, TInternal& d) {
    // SetMode() takes the password of the mode from the bag, and later commands send this
    // remembered copy. That is why 12345 still leads the fiscalization command after p.Password
    // has become 30.
    p.Mode = 5;
    p.Password = "12345";
    d.SetMode();
  };
  // clang-format off
  const Bytes plainLine = B("\x1B" "a\0" "\x1B" "3\x18"s);
  // clang-format on
  // clang-format off
  std::vector<Golden> cases = {
      {"GetDeviceMetrics", none, TSlot::GetDeviceMetrics, {{B("E\0\0\0"s), 0}}},
      {"GetSumm", none, TSlot::GetSumm, {{B("L\0"s), 0}}},
      {"XReport", [](TProperty& p, TInternal&) { p.ReportType = 1; }, TSlot::Report,
       {{B("5\0" "2\0"s), 0}}},
      {"ZReport", [](TProperty& p, TInternal&) { p.ReportType = 2; }, TSlot::Report,
       {{B("5\0\0\0"s), 0}}},
      {"FiscalReportByDates",
       [&](TProperty& p, TInternal& d) {
         mode5(p, d);
         p.ReportType = 3;
         // Dates go out as day, month and year without separators, padded with zeros: 1, 2, 2026
         // gives 01022026. The field before them is 1 for a report by dates and 2 for one by
         // sessions.
         p.Day = 1, p.Month = 2, p.Year = 2026, p.EndDay = 31, p.EndMonth = 12, p.EndYear = 2026;
       },
       TSlot::Report, {{B("B\0" "12345\0" "1\0" "01022026\0" "31122026\0"s), 0}}},
      {"FiscalReportBySessions",
       [&](TProperty& p, TInternal& d) {
         mode5(p, d);
         p.ReportType = 6;
         p.Session = 5, p.EndSession = 12;
       },
       TSlot::Report, {{B("B\0" "12345\0" "2\0" "00000005\0" "00000012\0"s), 0}}},
      {"OpenSession",
       [](TProperty& p, TInternal&) {
         p.Password = "1";
         p.Caption = "Ivan";
       },
       TSlot::OpenSession, {{B("1\0" "01\0" "Ivan"s + std::string(36, '\0') + "\0" "2\0"s), 0}}},
      {"SetDate",
       [](TProperty& p, TInternal&) { p.Day = 5, p.Month = 6, p.Year = 2027; },
       TSlot::SetDate,
       {{B("H\0"s), 0}, {B("G\0" "05062027\0" "1530\0"s), 0}, {B("G\0" "05062027\0" "1530\0"s), 0}}},
      {"SetTime", [](TProperty& p, TInternal&) { p.Hour = 9, p.Minute = 7; }, TSlot::SetTime,
       {{B("H\0"s), 0}, {B("G\0" "26122026\0" "0907\0"s), 0}}},
      {"Fiscalization",
       [&](TProperty& p, TInternal& d) {
         mode5(p, d);
         // The fields have fixed widths: 42 becomes eight digits, 7701 twelve and 30 five. The
         // date between them is not set here; it is the one the H command has just returned.
         p.MachineNumber = "42";
         p.INN = "7701";
         p.Password = "30";
       },
       TSlot::Fiscalization,
       {{B("H\0"s), 0},
        {B("A\0" "12345\0" "00000042\0" "000000007701\0" "26122026\0" "00030\0"s), 0}}},
      {"FullCut", none, TSlot::FullCut, {{kStreamOpen, 0}, {B("\x1Bi"), 1}}},
      {"PartialCut", none, TSlot::PartialCut, {{kStreamOpen, 0}, {B("\x1Bm"), 1}}},
      {"OpenDrawer", none, TSlot::OpenDrawer, {{B("8\0" "0\0" "10\0" "10\0" "01\0"s), 0}}},
      {"AdvancedOpenDrawer",
       [](TProperty& p, TInternal&) {
         // On the second pass the shared bag still holds 5, 7 and 3 from here, yet plain
         // OpenDrawer must again send 10, 10 and 01, so it may not take its values from the bag.
         p.DrawerOnTimeout = 5, p.DrawerOffTimeout = 7, p.DrawerOnQuantity = 3;
       },
       TSlot::AdvancedOpenDrawer, {{B("8\0" "0\0" "05\0" "07\0" "03\0"s), 0}}},
      {"SetPassword", [](TProperty& p, TInternal&) { p.Password = "12"; }, TSlot::SetPassword,
       {{B("7\0" "0012\0"s), 0}}},
      {"SetSpeed",
       [](TProperty& p, TInternal&) {
         p.ValuePurpose = 34;
         p.Value = 9;
       },
       TSlot::SetValue, {{B("C\0" "1\0"s), 0}}},
      {"SetSpeedHalfToEven",
       [](TProperty& p, TInternal&) {
         p.ValuePurpose = 34;
         // 4.5 lies halfway and is rounded to the even 4, which is sent as 0. Rounding up would
         // give 5, a speed the checks below expect to be refused.
         p.Value = 4.5;
       },
       TSlot::SetValue, {{B("C\0" "0\0"s), 0}}},
      {"SetCutter",
       [](TProperty& p, TInternal&) {
         p.ValuePurpose = 51;
         p.Value = 7;
       },
       TSlot::SetValue, {{B("R\0" "03\0" "01\0"s), 0}}},
      {"SetAccessPasswordSetting",
       [](TProperty& p, TInternal&) {
         p.CaptionPurpose = 121;
         p.Caption = "7";
       },
       TSlot::SetCaption, {{B("7\0" "0007\0"s), 0}}},
      {"PrintString", [](TProperty& p, TInternal&) { p.Caption = "abc"; }, TSlot::PrintString,
       {{kStreamOpen, 0}, {B("\x1B" "a\0" "\x1B" "3\x18" "abc\r\n"s), 1}}},
  };
  // clang-format on
  Golden footer{"PrintFooter", none, TSlot::PrintFooter, {}};
  for (int i = 0; i < 10; ++i) {
    footer.sent.push_back({kStreamOpen, 0});
    // plainLine is split after \x1B because a hexadecimal escape takes in every hex digit that
    // follows, and both a and 3 are such digits. It sets alignment 0 and line spacing 24, so each
    // footer line is these codes and CR LF without text.
    Bytes line = plainLine;
    line.push_back('\r');
    line.push_back('\n');
    footer.sent.push_back({line, 1});
  }
  cases.push_back(footer);
  return cases;
}

TEST_F(VelmoraTest, CommandsGoOutAsTheRegisterTakesThemWithAndWithoutThePassword) {
  for (const bool usePassword : {false, true}) {
    for (const Golden& c : GoldenCases()) {
      SCOPED_TRACE(std::string(c.name) + (usePassword ? " with password" : ""));
      // A new driver has no entered mode, open receipt or remembered setting from the case before.
      // bag_ is shared, however, so a value one case sets is still there for the next one.
      TInternalVelmora driver(bag_, &fake_.Link());
      driver.UseAccessPassword = usePassword;
      driver.AccessPassword = 7;
      TInternal& host = driver;
      bag_.ValuePurpose = 34;
      host.GetValue();  // identifies
      c.setup(bag_, host);
      fake_.Object().ClearCalls();
      ASSERT_EQ(DriverError([&] { host.Run(c.operation); }), Failure{});
      std::vector<Sent> expected;
      for (const auto& [payload, kind] : c.sent) {
        Bytes p = payload;
        // Register commands carry the password's four digits after the letter.
        if (usePassword && kind == 0) p.insert(p.begin() + 1, {'0', '0', '0', '7'});
        expected.push_back({p, kind});
      }
      EXPECT_EQ(Exchanges(), expected);
    }
  }
}

TEST_F(VelmoraTest, IdentificationWithThePasswordIsEightBytes) {
  driver_.UseAccessPassword = true;
  driver_.AccessPassword = 3;
  host_.GetDeviceMetrics();
  ASSERT_EQ(Exchanges().size(), 1u);
  EXPECT_EQ(Exchanges()[0].Payload, B("E0003\0\0\0"s));
  // The identification data says 1.07, of which 1 and 0 are kept as version numbers and "1.0" as
  // the ROM version, so the last digit is not reported there.
  EXPECT_EQ(bag_.UMajorVersion, 1);
  EXPECT_EQ(bag_.UMinorVersion, 0);
  EXPECT_EQ(bag_.UDescription, "VORKEL-TD-K");
  EXPECT_EQ(host_.Get_ROMVersion(), "1.0");
  EXPECT_EQ(host_.Get_Model(), 17);
  EXPECT_EQ(host_.Get_CharLineLength(), 40);
}

TEST_F(VelmoraTest, SecretsOfTheCommandsAreDeclaredForTheLog) {
  struct Case {
    const char* name;
    std::function<void()> run;
    bool usePassword;
    // Offsets count from the start of the payload. For SetPassword the range starts at 2, after
    // the 7 and its zero; behind the access password, which takes 1 to 4, it moves to 6. In
    // fiscalization the second password starts at 2 + 6 + 9 + 13 + 9 = 39.
    std::vector<std::pair<std::int32_t, std::int32_t>> secrets;  // of the last exchange
  };
  // clang-format off
  const Case cases[] = {
      {"SetPassword", [&] { bag_.Password = "12"; host_.SetPassword(); }, false, {{2, 4}}},
      {"SetPassword behind the access password",
       [&] { bag_.Password = "12"; host_.SetPassword(); }, true, {{1, 4}, {6, 4}}},
      {"Setting 121",
       [&] { bag_.CaptionPurpose = 121; bag_.Caption = "99"; host_.SetCaption(); }, false, {{2, 4}}},
      {"Fiscalization",
       [&] { bag_.Mode = 5; bag_.Password = "1"; host_.SetMode(); host_.Fiscalization(); },
       false, {{2, 5}, {39, 5}}},
      {"FiscalReport",
       [&] { bag_.Mode = 5; bag_.Password = "1"; host_.SetMode(); bag_.ReportType = 5; host_.Report(); },
       false, {{2, 5}}},
      {"Header line", [&] { bag_.CaptionPurpose = 0; bag_.Caption = "x"; host_.SetCaption(); }, false, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver_.UseAccessPassword = c.usePassword;
    fake_.Object().ClearCalls();
    ASSERT_EQ(DriverError(c.run), Failure{});
    const auto calls = fake_.Object().Exchanges();
    std::vector<std::pair<std::int32_t, std::int32_t>> got;
    for (const TTechSecretRange& s : calls.back().Secrets) got.emplace_back(s.Offset, s.Count);
    EXPECT_EQ(got, c.secrets);
  }
}

TEST_F(VelmoraTest, StatusComesFromFourCommandsAndIdentifiesEveryTime) {
  // Two bits are set in the status, and the fiscal and session flags must both come out true. The
  // printer byte 0x02 must give different results for the two papers, 0 and -1, so mixing them up
  // would show.
  status_ = 0x0011;
  printer_ = 0x02;
  host_.GetStatus();
  host_.GetStatus();
  std::vector<Bytes> letters;
  for (const Sent& s : Exchanges()) letters.push_back(s.Payload);
  const std::vector<Bytes> once = {B("E\0\0\0"s), B("D\0\0\0"s), B("J\0"s), B("H\0"s)};
  std::vector<Bytes> twice = once;
  // The second call has to repeat the four commands in the same order, E included, without relying
  // on the identification from the first.
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(letters, twice);
  EXPECT_EQ(bag_.SerialNumber, "5901274");
  EXPECT_TRUE(bag_.Fiscal);
  EXPECT_TRUE(bag_.SessionOpened);
  EXPECT_EQ(bag_.CheckPaperPresent, 0);
  EXPECT_EQ(bag_.ControlPaperPresent, -1);
  EXPECT_EQ(bag_.Session, 42);
  EXPECT_EQ(bag_.Operator, 7);
  EXPECT_EQ(bag_.CheckNumber, 123);
  EXPECT_EQ(bag_.Day, 26);
  EXPECT_EQ(bag_.Month, 12);
  EXPECT_EQ(bag_.Year, 2026);
  EXPECT_EQ(bag_.Hour, 15);
  EXPECT_EQ(bag_.Minute, 30);
  EXPECT_TRUE(bag_.PasswordEntered);
  EXPECT_EQ(bag_.LogicalNumber, 0);
}

TEST_F(VelmoraTest, ReportsAndSumsReadTheirAmounts) {
  bag_.ReportType = 1;
  host_.Report();
  EXPECT_DOUBLE_EQ(bag_.Summ, 100.0);
  host_.GetSumm();
  EXPECT_DOUBLE_EQ(bag_.Summ, 1234.5);
}

// ---- Checks before anything is sent -----------------------------------------------------------

TEST_F(VelmoraTest, ValuesThatWouldBeCutOrAreOutOfRangeAreRefusedBeforeSending) {
  struct Case {
    const char* name;
    std::function<void()> run;
    // Holds the result code, the code of the parameter at fault and the text. Failures of state,
    // such as -16, -3802 and -10, name no parameter and have 0 there.
    Failure failure;
  };
  const auto mode5 = [&](const char* password) {
    bag_.Mode = 5;
    bag_.Password = password;
    host_.SetMode();
  };
  // clang-format off
  const Case cases[] = {
      {"report outside mode 5", [&] { bag_.ReportType = 3; host_.Report(); }, {-16, 0, {}}},
      {"fiscalization outside mode 5", [&] { host_.Fiscalization(); }, {-16, 0, {}}},
      {"unknown report", [&] { bag_.ReportType = 7; host_.Report(); }, {-6, -20, {}}},
      {"mode password of six digits",
       [&] { mode5("123456"); bag_.ReportType = 3; host_.Report(); }, {-6, -19, {}}},
      {"session of nine digits",
       [&] { mode5("1"); bag_.ReportType = 4; bag_.Session = 123456789; host_.Report(); },
       {-6, -30, {}}},
      {"end session of nine digits",
       [&] { mode5("1"); bag_.ReportType = 6; bag_.Session = 1; bag_.EndSession = 123456789; host_.Report(); },
       {-6, -31, {}}},
      {"machine number of nine digits",
       [&] { mode5("1"); bag_.MachineNumber = "123456789"; host_.Fiscalization(); }, {-6, -33, {}}},
      {"fiscalization password of six digits",
       [&] { mode5("1"); bag_.MachineNumber = "1"; bag_.Password = "123456"; host_.Fiscalization(); }, {-6, -19, {}}},
      {"session password of three digits",
       [&] { bag_.Password = "123"; host_.OpenSession(); }, {-6, -19, {}}},
      {"empty session password", [&] { bag_.Password = ""; host_.OpenSession(); }, {-6, -19, {}}},
      {"cashier name too long",
       [&] { bag_.Password = "1"; bag_.Caption = std::string(41, 'a'); host_.OpenSession(); },
       {-6, -3, {}}},
      {"password of five digits", [&] { bag_.Password = "12345"; host_.SetPassword(); }, {-6, -19, {}}},
      {"drawer pulse of three digits",
       [&] { bag_.DrawerOnTimeout = 100; host_.AdvancedOpenDrawer(); }, {-6, -62, {}}},
      {"cash in beyond the limit", [&] { bag_.Summ = 100000000; host_.CashIncome(); }, {-6, -9, {}}},
      {"cash out of a fraction of a kopeck", [&] { bag_.Summ = 1.005; host_.CashOutcome(); }, {-6, -9, {}}},
      {"negative delivery", [&] { bag_.Summ = -1; host_.Delivery(); }, {-6, -9, {}}},
      {"price of three decimals", [&] { bag_.Price = 1.001; host_.Registration(); }, {-6, -5, {}}},
      {"name wider than the line",
       [&] { bag_.Price = 1; bag_.Name = std::string(41, 'n'); host_.Registration(); }, {-6, -6, {}}},
      {"unknown value purpose", [&] { bag_.ValuePurpose = 35; host_.SetValue(); }, {-12, -2, {}}},
      {"speed other than 4 and 9",
       [&] { bag_.ValuePurpose = 34; bag_.Value = 5; host_.SetValue(); }, {-12, -1, {}}},
      {"unknown caption purpose", [&] { bag_.CaptionPurpose = 4; host_.SetCaption(); }, {-12, -21, {}}},
      {"header line of 41 characters",
       [&] { bag_.CaptionPurpose = 2; bag_.Caption = std::string(41, 'h'); host_.SetCaption(); },
       {-6, -3, {}}},
      {"empty header line", [&] { bag_.CaptionPurpose = 0; bag_.Caption = ""; host_.SetCaption(); }, {-6, -3, {}}},
      {"access password with a letter",
       [&] { bag_.CaptionPurpose = 121; bag_.Caption = "12a"; host_.SetCaption(); }, {-6, -3, {}}},
      {"access password of five digits",
       [&] { bag_.CaptionPurpose = 121; bag_.Caption = "12345"; host_.SetCaption(); }, {-6, -3, {}}},
      {"footer in an open receipt", [&] { host_.OpenCheck(); host_.PrintFooter(); }, {-3802, 0, {}}},
      {"clearing nothing", [&] { host_.ClearOutput(); }, {-10, 0, {}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Values stay in bag_ from case to case, so a case has to repair what an earlier one spoiled:
    // the end session case, for instance, sets Session back to 1 after 123456789.
    SCOPED_TRACE(c.name);
    fake_.Object().ClearCalls();
    EXPECT_EQ(DriverError(c.run), c.failure);
    EXPECT_TRUE(fake_.Object().Exchanges().empty());
    // The cases share one driver, so an entered mode or an open receipt is removed here before it
    // can change how the next case fails.
    host_.ResetMode();
    if (driver_.Receipt->DocType != 0) host_.CancelCheck();
  }
}

TEST_F(VelmoraTest, SettersCheckTheirRanges) {
  struct Case {
    const char* name;
    // ok is an accepted value and bad a refused one; for whole-number limits they sit on both
    // sides of the edge, such as 99 and 100 or 255 and 256. An empty machine number is accepted.
    std::function<void()> ok, bad;
    std::int32_t paramCode;
  };
  // clang-format off
  const Case cases[] = {
      {"Quantity", [&] { host_.Set_Quantity(9999999.999); }, [&] { host_.Set_Quantity(0.0005); }, -7},
      {"DrawerOffTimeout", [&] { host_.Set_DrawerOffTimeout(99); }, [&] { host_.Set_DrawerOffTimeout(100); }, -63},
      {"DrawerOnQuantity", [&] { host_.Set_DrawerOnQuantity(0); }, [&] { host_.Set_DrawerOnQuantity(-1); }, -64},
      {"DrawerOnTimeout", [&] { host_.Set_DrawerOnTimeout(99); }, [&] { host_.Set_DrawerOnTimeout(100); }, -62},
      {"MachineNumber", [&] { host_.Set_MachineNumber("12345678"); }, [&] { host_.Set_MachineNumber("123456789"); }, -33},
      {"MachineNumber digits", [&] { host_.Set_MachineNumber(""); }, [&] { host_.Set_MachineNumber("12a"); }, -33},
      {"Password", [&] { host_.Set_Password("12345"); }, [&] { host_.Set_Password("123456"); }, -19},
      {"TypeClose", [&] { host_.Set_TypeClose(2); }, [&] { host_.Set_TypeClose(3); }, -10},
      {"RecLineSpacing", [&] { host_.Set_RecLineSpacing(255); }, [&] { host_.Set_RecLineSpacing(256); }, -79},
      {"SlipLineSpacing", [&] { host_.Set_SlipLineSpacing(0); }, [&] { host_.Set_SlipLineSpacing(-1); }, -98},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DriverError(c.ok), Failure{});
    EXPECT_EQ(DriverError(c.bad), (Failure{-6, c.paramCode, {}}));
  }
}

TEST_F(VelmoraTest, EveryOperationKeepsToItsAllowedStates) {
  for (const TSequenceState state : {ssDocument, ssPrintField}) {
    // Takes the operations from the override table itself, so a new one is covered without a
    // change here. Setters and rows without a list of allowed states are skipped, as are
    // operations allowed in the state being tried.
    for (const TOverride& row : TInternalVelmora::Overrides()) {
      if (SlotInfo(row.Slot).Kind != TSlotKind::skOperation || !row.Allowed || row.Allowed->Empty())
        continue;
      if (row.Allowed->Has(state)) continue;
      SCOPED_TRACE(std::string(SlotInfo(row.Slot).Name) + " in state " + std::to_string(state));
      driver_.SequenceState = state;
      fake_.Object().ClearCalls();
      EXPECT_EQ(DriverError([&] { host_.Run(row.Slot); }).Code, -10);
      EXPECT_TRUE(fake_.Object().Exchanges().empty());
    }
    driver_.SequenceState = state;
    EXPECT_EQ(DriverError([&] { host_.GetStatus(); }).Code, -10);
  }
  driver_.SequenceState = ssDocument;
  // GetCurrentMode() must work in the middle of a document; no mode was entered, so it replaces
  // the 3 with 0. ClearOutput() then leaves the document, although from the idle state it fails
  // with -10.
  bag_.Mode = 3;
  host_.GetCurrentMode();  // any state
  EXPECT_EQ(bag_.Mode, 0);
  host_.ClearOutput();
  EXPECT_EQ(driver_.SequenceState, ssIdle);
}

// ---- Receipts through the driver
// ------------------------------------------------------------------

TEST_F(VelmoraTest, LinesOpenTheirReceiptAndStornoNeedsOne) {
  bag_.Price = 10;
  bag_.Quantity = 1;
  // A storno does not open a receipt, so without one it fails. Return() opens a receipt of type 2,
  // which then refuses a sale line; the sale opens its own receipt of type 1 after the cancel.
  EXPECT_EQ(DriverError([&] { host_.Storno(); }).Code, -3801);
  host_.Return();
  EXPECT_EQ(driver_.Receipt->DocType, 2);
  EXPECT_EQ(DriverError([&] { host_.Registration(); }).Code, -3821);
  host_.CancelCheck();
  host_.Registration();
  EXPECT_EQ(driver_.Receipt->DocType, 1);
  host_.GetStatus();
  EXPECT_EQ(bag_.CheckState, 1);
  EXPECT_DOUBLE_EQ(bag_.Summ, 10.0);
  EXPECT_TRUE(fake_.Object().Exchanges().size() == 4u);  // only the status commands
  // A line refused on a receipt it opened leaves no receipt behind.
  host_.CancelCheck();
  // Two of these make 199999999.98. The refusal is -3819, not the -6 of a bad price, and it comes
  // after the line has opened its receipt, which therefore has to be closed again.
  bag_.Price = 99999999.99;
  bag_.Quantity = 2;
  EXPECT_EQ(DriverError([&] { host_.Registration(); }).Code, -3819);
  EXPECT_EQ(driver_.Receipt->DocType, 0);
}

TEST_F(VelmoraTest, AFailedCloseKeepsTheReceiptAndTheRetrySendsTheSameBytes) {
  struct Case {
    const char* name;
    TSlot close;
  };
  for (const Case& c : {Case{"CloseCheck", TSlot::CloseCheck}, Case{"Delivery", TSlot::Delivery}}) {
    SCOPED_TRACE(c.name);
    bag_.Price = 2.5;
    bag_.Quantity = 2;
    bag_.Name = "Tea";
    bag_.Summ = 10;
    host_.Registration();
    fake_.Object().ClearCalls();
    // First the exchange itself fails, then the register refuses with 0x0C; either way the receipt
    // has to stay open with its total of 2 * 2.50, held as 500. The third try, answered by the
    // model, succeeds and empties it.
    fake_.Object().Script(TFakeAnswer::Failure(-1));
    EXPECT_EQ(DriverError([&] { host_.Run(c.close); }).Code, -1);
    FailNext(0x0C);
    EXPECT_EQ(DriverError([&] { host_.Run(c.close); }).Code, -3828);
    EXPECT_EQ(driver_.Receipt->DocType, 1);
    EXPECT_EQ(driver_.Receipt->Total, 500);
    EXPECT_EQ(DriverError([&] { host_.Run(c.close); }), Failure{});
    const auto sent = Exchanges();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_EQ(sent[1], sent[2]);
    EXPECT_EQ(driver_.Receipt->DocType, 0);
    EXPECT_EQ(driver_.Receipt->Items().size(), 0u);
  }
}

TEST_F(VelmoraTest, AClosedEmptySaleReceiptIs715Bytes) {
  // Nothing was registered and no receipt opened, yet the close succeeds and sends a complete
  // command in one exchange.
  host_.CloseCheck();
  ASSERT_EQ(Exchanges().size(), 1u);
  const Bytes p = Exchanges()[0].Payload;
  ASSERT_EQ(p.size(), 715u);
  // clang-format off
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 26),
            B("P\0" "0\0" "01\0" "0\0" "0\0" "00\0" "00\0" "00\0" "0\0" "013\0"s));
  // clang-format on
}

// ---- Slips and print fields
// ----------------------------------------------------------------------------

TEST_F(VelmoraTest, ASlipGoesOutInItsWrapperAndAFailedEndKeepsIt) {
  host_.BeginDocument();
  bag_.Caption = "abc";
  bag_.Alignment = 1;
  bag_.SlipLineSpacing = 24;
  host_.PrintField();
  fake_.Object().ClearCalls();
  // The opening command is answered and the failure hits the printer bytes, so the slip stops
  // halfway. The driver must stay in the document, and the next EndDocument() starts over with
  // both exchanges, not only the failed one.
  fake_.Object().Script(TFakeAnswer::Of(Reply('6')));
  fake_.Object().Script(TFakeAnswer::Failure(-1));
  EXPECT_EQ(DriverError([&] { host_.EndDocument(); }).Code, -1);
  EXPECT_EQ(driver_.SequenceState, ssDocument);
  EXPECT_EQ(DriverError([&] { host_.EndDocument(); }), Failure{});
  EXPECT_EQ(driver_.SequenceState, ssIdle);
  // clang-format off
  const Bytes wrapped = B("\x1B" "c0\x04" "\x1B" "c1\x04" "\x1B" "a\x01" "\x1B" "3\x18" "abc\r\n" "\x1B" "c0\x02"s);
  // clang-format on
  const std::vector<Sent> expected = {
      {kStreamOpen, 0}, {wrapped, 1}, {kStreamOpen, 0}, {wrapped, 1}};
  EXPECT_EQ(Exchanges(), expected);
  EXPECT_TRUE(driver_.Slip->Empty());
}

TEST_F(VelmoraTest, ASlipThatFillsTheSendBufferGoesOutAndOneByteMoreIsRefusedAndKept) {
  // The wrapper takes 12 bytes; the first line adds its alignment and line
  // spacing (6 bytes), every full line 88 characters and CR LF.
  constexpr std::size_t kRoom = kSendBufferSize - 12;
  // Counts the full lines that fit, 88 + 2 bytes each, and leaves the remainder for a last line.
  // That remainder must be at least 2 for its CR LF, otherwise the unsigned subtraction in
  // lastLine wraps; check this when kSendBufferSize changes.
  constexpr std::size_t kFullLines = (kRoom - 6) / 90;
  const std::size_t lastLine = kRoom - 6 - kFullLines * 90 - 2;
  for (const std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(extra);
    host_.BeginDocument();
    bag_.SlipLineSpacing = 24;
    bag_.Caption = std::string(88, 's');
    for (std::size_t i = 0; i < kFullLines; ++i) host_.PrintField();
    bag_.Caption = std::string(lastLine + extra, 'e');
    host_.PrintField();
    fake_.Object().ClearCalls();
    if (extra == 0) {
      EXPECT_EQ(DriverError([&] { host_.EndDocument(); }), Failure{});
      ASSERT_EQ(Exchanges().size(), 2u);
      EXPECT_EQ(Exchanges()[1].Payload.size(), kSendBufferSize);
      EXPECT_EQ(driver_.SequenceState, ssIdle);
    } else {
      // One byte over the limit is noticed before the opening command goes out, so there is no
      // exchange at all. The slip and the document state are kept until ClearOutput() discards
      // them.
      EXPECT_EQ(DriverError([&] { host_.EndDocument(); }).Code, -3930);
      EXPECT_TRUE(Exchanges().empty());
      EXPECT_EQ(driver_.SequenceState, ssDocument);
      EXPECT_FALSE(driver_.Slip->Empty());
      host_.ClearOutput();
      EXPECT_TRUE(driver_.Slip->Empty());
      EXPECT_EQ(driver_.SequenceState, ssIdle);
    }
  }
}

TEST_F(VelmoraTest, PrintFieldsCollectUntilTheLineEnd) {
  bag_.Caption = std::string(30, 'x');
  host_.AddField();
  EXPECT_EQ(driver_.SequenceState, ssPrintField);
  // 30 + 11 = 41 characters is one more than the line of 40. AddField() and PrintField() must both
  // refuse the field and keep the first 30, so that the shorter field after them still completes
  // the line.
  bag_.Caption = std::string(11, 'y');
  EXPECT_EQ(DriverError([&] { host_.AddField(); }).Code, -3930);
  EXPECT_EQ(DriverError([&] { host_.PrintField(); }).Code, -3930);
  EXPECT_EQ(driver_.SequenceState, ssPrintField);
  bag_.Caption = "z";
  bag_.FontBold = true;
  host_.PrintField();
  EXPECT_EQ(driver_.SequenceState, ssIdle);
  // clang-format off
  const Bytes stream = B("\x1B" "a\0" "\x1B" "3\0"s + std::string(30, 'x') + "\x1B!\x09" "z\r\n"s);
  // clang-format on
  ASSERT_EQ(Exchanges().size(), 2u);
  EXPECT_EQ(Exchanges()[1], (Sent{stream, 1}));
}

// ---- Settings
// ------------------------------------------------------------------------------------

TEST_F(VelmoraTest, SettingsAreRememberedOnlyOnceTheRegisterTookThem) {
  bag_.ValuePurpose = 34;
  host_.GetValue();
  EXPECT_EQ(bag_.Value, 0);
  bag_.Value = 9;
  // A refused setting must not be remembered: GetValue() has to bring back 0 over the 9 left in
  // the bag.
  fake_.Object().Script(TFakeAnswer::Of(Reply('C', 0x15)));
  EXPECT_EQ(DriverError([&] { host_.SetValue(); }).Code, -3905);
  host_.GetValue();
  EXPECT_EQ(bag_.Value, 0);
  bag_.Value = 9;
  host_.SetValue();
  bag_.Value = 0;
  host_.GetValue();
  EXPECT_EQ(bag_.Value, 9);

  // Header lines: every line goes out, the ones never set as zero bytes.
  bag_.CaptionPurpose = 2;
  bag_.Caption = std::string(40, 'c');
  fake_.Object().ClearCalls();
  fake_.Object().Script(TFakeAnswer::Failure(-1));
  EXPECT_EQ(DriverError([&] { host_.SetCaption(); }).Code, -1);
  host_.GetCaption();
  EXPECT_EQ(bag_.Caption, "");
  bag_.Caption = std::string(40, 'c');
  host_.SetCaption();
  bag_.CaptionPurpose = 0;
  bag_.Caption = "first";
  host_.SetCaption();
  const auto sent = Exchanges();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], sent[1]);
  Bytes expected(166, 0);
  expected[0] = '9';
  std::fill_n(expected.begin() + 84, 40, 'c');
  EXPECT_EQ(sent[1].Payload, expected);
  std::copy_n("first", 5, expected.begin() + 2);
  EXPECT_EQ(sent[2].Payload, expected);
  bag_.CaptionPurpose = 2;
  host_.GetCaption();
  EXPECT_EQ(bag_.Caption, std::string(40, 'c'));
  // Changing the register's password leaves the driver's own alone.
  bag_.CaptionPurpose = 121;
  bag_.Caption = "1234";
  host_.SetCaption();
  EXPECT_EQ(driver_.AccessPassword, 7);
}

}  // namespace
}  // namespace quillon
