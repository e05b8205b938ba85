// Device parameters: the '\' query and the 'W' write with exact request
// bytes, the index table's kinds, senses and ranges, and the refusals that
// send nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/component/vorkfprtvcl/vork_records_fixture.h"

namespace vorkfprt {
namespace {

using namespace std::string_literals;
using test::Fails;
using test::ParamData;
using test::SentFrame;
using ::testing::ElementsAre;

// Gives the error in the "class code/detail code" form that the tests compare with the result of
// Fails, so one string comparison checks both the exception's Code() and its argument code.
std::string Arg(int code) {
  return std::to_string(EVorkInvalidArg(code).Code()) + "/" + std::to_string(code);
}
// Same form as Arg for a reply that was received but rejected; the part after the slash is one of
// the defect codes.
std::string Bad(int code) {
  return std::to_string(EVorkBadResponse(code).Code()) + "/" + std::to_string(code);
}
// The detail part is 0 here, so two unsupported operations compare equal whatever text they carry.
// Where the text matters, a test has to look at ErrMessage as well.
const std::string kUnsupported = std::to_string(EVorkUnsupported(u"").Code()) + "/0";
const std::string kClosed = std::to_string(EVorkConnClosed().Code()) + "/0";

// The data of a 'W' frame: value, zero-filled to four bytes, number in hex, 0x00.
std::string Write(const std::string& value, const std::string& hexNumber) {
  // Worked case: Write("30", "0002") gives '3', '0', two zero bytes, "0002" and a final zero byte,
  // nine bytes in total.
  std::string v = value;
  // resize would also cut a value longer than four characters without any error, so expected
  // values must fit the field.
  v.resize(4, '\0');
  // The terminator is added as a char. Adding the literal "\0" would append nothing, because a C
  // string ends at its first zero byte.
  return v + hexNumber + '\0';
}

class ParamsTest : public test::RecordsTest {
 protected:
  // The base SetUp runs first, then the device is identified as generation 3, which has the
  // numbered parameters. Tests for older generations call Identify again to replace this.
  void SetUp() override {
    RecordsTest::SetUp();
    fprt.Identify(memTaF, 3, 0x300);
  }
};

// Besides the parsed frame, this test pins the raw bytes. The "C8" before 0x03 is the low byte of
// the sum of the bytes from the backslash through the zero after "310": 0x1C8. The literals are
// split because "\0" directly followed by "310" would be read as the octal escape \031 and a '0'.
TEST_F(ParamsTest, QueryPrinterTimeoutSendsTheReadNumber) {
  Answer('\\', ParamData("310", "120"));
  EXPECT_EQ(fprt.QueryPrinterTimeout(), 120);
  EXPECT_THAT(Sent(), ElementsAre(SentFrame{'\\', "310\0"s}));
  // clang-format off
  EXPECT_EQ(port->Written(), "\x02\\5829\0"s "310\0"s "C8\x03"s);
  // clang-format on
}

// Read numbers can't be computed from the index: 20 reads 329, but 34 reads 344 and 35 reads 346.
// The sense varies too. Autocut is inverted, so a stored "0" gives true, and index 5 with a stored
// "2" gives false because only "0" counts as on there.
TEST_F(ParamsTest, DedicatedQueriesReadTheirNumbers) {
  struct Case {
    // Results are converted to int so that boolean and numeric queries fit in one table.
    std::function<int(TVorkelFPrt&)> call;
    std::string number;
    std::string value;
    int expected;
  };
  const Case cases[] = {
      {[](TVorkelFPrt& f) { return f.QueryDisplayTimeout(); }, "311", "900", 900},
      {[](TVorkelFPrt& f) { return f.QueryPrinterContrast(); }, "312", "7", 7},
      {[](TVorkelFPrt& f) { return f.QueryLeading(); }, "313", "255", 255},
      {[](TVorkelFPrt& f) { return f.QueryOperNumber(); }, "315", "12", 12},
      {[](TVorkelFPrt& f) { return int(f.QueryHeaderAlignment()); }, "314", "0", 1},
      {[](TVorkelFPrt& f) { return int(f.QueryAutocut()); }, "316", "0", 1},
      {[](TVorkelFPrt& f) { return int(f.QueryAutocut()); }, "316", "1", 0},
      {[](TVorkelFPrt& f) { return int(f.QueryEconomicMode()); }, "317", "1", 0},
      {[](TVorkelFPrt& f) { return int(f.QueryPaperJournal()); }, "319", "0", 1},
      {[](TVorkelFPrt& f) { return int(f.QueryFullJournal()); }, "320", "0", 1},
      // Kind "1 = on": True only for a stored 1; other values read as False.
      {[](TVorkelFPrt& f) { return int(f.QueryParameterBool(20)); }, "329", "1", 1},
      {[](TVorkelFPrt& f) { return int(f.QueryParameterBool(23)); }, "332", "0", 0},
      {[](TVorkelFPrt& f) { return int(f.QueryParameterBool(34)); }, "344", "2", 0},
      {[](TVorkelFPrt& f) { return int(f.QueryParameterBool(5)); }, "314", "2", 0},
      {[](TVorkelFPrt& f) { return int(f.QueryParameterBool(11)); }, "322", "0", 1},
      {[](TVorkelFPrt& f) { return f.QueryParameterInt(27); }, "338", "48", 48},
      {[](TVorkelFPrt& f) { return f.QueryParameterInt(35); }, "346", "200", 200},
  };
  for (const auto& c : cases) {
    // Without this, Sent() would still hold the frames of earlier cases and the single-element
    // match below would fail.
    port->ClearWrites();
    Answer('\\', ParamData(c.number, c.value));
    EXPECT_EQ(c.call(fprt), c.expected) << c.number;
    EXPECT_THAT(Sent(), ElementsAre(SentFrame{'\\', c.number + '\0'})) << c.number;
  }
}

// The read number is 400 plus the operator number: 7 asks for 407 and 0 for 400. An empty field is
// a valid empty name, not a bad reply.
TEST_F(ParamsTest, OperatorNameIsText) {
  Answer('\\', ParamData("407", "\x88\xA2\xA0\xAD\xAE\xA2"));  // Иванов in code page 866
  EXPECT_EQ(fprt.QueryOperName(7), u"Иванов");
  EXPECT_THAT(Sent(), ElementsAre(SentFrame{'\\', "407\0"s}));
  Answer('\\', ParamData("400", ""));
  EXPECT_EQ(fprt.QueryOperName(0), u"");
}

// Three replies that fail for different reasons: a number that doesn't match the request, a
// changed byte in the layout, and a value that isn't entirely digits.
TEST_F(ParamsTest, MalformedParameterReplies) {
  Answer('\\', ParamData("311", "120"));  // another parameter's echo
  EXPECT_EQ(Fails([&] { fprt.QueryPrinterTimeout(); }), Bad(defect::kUnexpectedData));
  std::string bad = ParamData("310", "120");
  // Number and value stay valid, so only this byte can cause the refusal. The offset depends on
  // the layout ParamData builds and must move with it.
  bad[44] = '1';
  Answer('\\', bad);
  EXPECT_EQ(Fails([&] { fprt.QueryPrinterTimeout(); }), Bad(defect::kBadFormat));
  Answer('\\', ParamData("310", "12a"));
  EXPECT_EQ(Fails([&] { fprt.QueryPrinterTimeout(); }), Bad(defect::kBadNumber));
  // The detail code stays readable on the object after the exception has been caught.
  EXPECT_EQ(fprt.ErrCodeEx(), defect::kBadNumber);
}

// Write numbers are hex and unrelated to both the index and the read number: index 15 writes 0011,
// while index 19 writes 0010. The sense must match the query side: SetAutocut(false) stores "1",
// but SetCutterDisabled(true) stores "1" as well because it isn't inverted.
TEST_F(ParamsTest, WritesCarryValueAndWriteNumber) {
  struct Case {
    std::function<void(TVorkelFPrt&)> call;
    std::string data;
  };
  const Case cases[] = {
      {[](TVorkelFPrt& f) { f.SetPrinterTimeout(0); }, Write("0", "0001")},
      {[](TVorkelFPrt& f) { f.SetDisplayTimeout(30); }, Write("30", "0002")},
      {[](TVorkelFPrt& f) { f.SetPrinterContrast(7); }, Write("7", "0003")},
      {[](TVorkelFPrt& f) { f.SetLeading(255); }, Write("255", "0004")},
      {[](TVorkelFPrt& f) { f.SetCutterDisabled(true); }, Write("1", "0005")},
      {[](TVorkelFPrt& f) { f.SetNarrowPaper(false); }, Write("0", "0006")},
      {[](TVorkelFPrt& f) { f.SetHeaderAlignment(true); }, Write("0", "0007")},
      {[](TVorkelFPrt& f) { f.SetAutocut(false); }, Write("1", "0008")},
      {[](TVorkelFPrt& f) { f.SetEconomicMode(true); }, Write("0", "0009")},
      {[](TVorkelFPrt& f) { f.SetPaperJournal(true); }, Write("0", "000A")},
      {[](TVorkelFPrt& f) { f.SetFullJournal(false); }, Write("1", "000B")},
      {[](TVorkelFPrt& f) { f.SetParameterBool(10, true); }, Write("0", "000C")},
      {[](TVorkelFPrt& f) { f.SetParameterBool(15, false); }, Write("1", "0011")},
      {[](TVorkelFPrt& f) { f.SetParameterBool(19, true); }, Write("0", "0010")},
      {[](TVorkelFPrt& f) { f.SetParameterBool(32, true); }, Write("0", "0017")},
      {[](TVorkelFPrt& f) { f.SetParameterInt(12, 1); }, Write("1", "0012")},
      {[](TVorkelFPrt& f) { f.SetParameterInt(13, 3); }, Write("3", "0013")},
      {[](TVorkelFPrt& f) { f.SetParameterInt(31, 19); }, Write("19", "0016")},
      {[](TVorkelFPrt& f) { f.SetParameterInt(33, 2); }, Write("2", "0018")},
      {[](TVorkelFPrt& f) { f.SetParameterInt(35, 200); }, Write("200", "0019")},
      {[](TVorkelFPrt& f) { f.SetProtocol(mprBS); }, Write("0", "0000")},
      {[](TVorkelFPrt& f) { f.SetProtocol(mprXOnXoff); }, Write("1", "0000")},
  };
  for (const auto& c : cases) {
    port->ClearWrites();
    Answer('W');
    // ASSERT rather than EXPECT: a call that threw ends the test here, with the expected frame in
    // the message.
    ASSERT_EQ(Fails([&] { c.call(fprt); }), "") << test::SentFrame{'W', c.data};
    EXPECT_THAT(Sent(), ElementsAre(SentFrame{'W', c.data}));
  }
}

// Numeric cases sit just outside a limit; for example contrast 8, index 12 with 2 and index 35
// with 201 are refused, while 7, 1 and 200 are accepted in the write test. Indexes 0 and 36 lie
// outside the table, and an index used with the wrong kind, such as QueryParameterInt(5), gets the
// same code as an unknown one.
TEST_F(ParamsTest, RefusedArgumentsSendNothing) {
  struct Case {
    std::function<void(TVorkelFPrt&)> call;
    int code;
  };
  const Case cases[] = {
      {[](TVorkelFPrt& f) { f.SetDisplayTimeout(901); }, arg::kTimeout},
      {[](TVorkelFPrt& f) { f.SetPrinterTimeout(-1); }, arg::kTimeout},
      {[](TVorkelFPrt& f) { f.SetPrinterContrast(8); }, arg::kPrinterContrast},
      {[](TVorkelFPrt& f) { f.SetLeading(256); }, arg::kLeading},
      {[](TVorkelFPrt& f) { f.SetParameterInt(12, 2); }, arg::kRoundingRule},
      {[](TVorkelFPrt& f) { f.SetParameterInt(13, 4); }, arg::kRoundingMode},
      {[](TVorkelFPrt& f) { f.SetParameterInt(31, 20); }, arg::kI2CFrequency},
      {[](TVorkelFPrt& f) { f.SetParameterInt(33, 3); }, arg::kGrandTotalPrintMode},
      {[](TVorkelFPrt& f) { f.SetParameterInt(35, 201); }, arg::kTechFeedCuts},
      {[](TVorkelFPrt& f) { f.QueryParameterInt(5); }, arg::kParameterCode},
      {[](TVorkelFPrt& f) { f.QueryParameterBool(1); }, arg::kParameterCode},
      {[](TVorkelFPrt& f) { f.QueryParameterBool(15); }, arg::kParameterCode},  // write only
      {[](TVorkelFPrt& f) { f.QueryParameterInt(0); }, arg::kParameterCode},
      {[](TVorkelFPrt& f) { f.QueryParameterInt(36); }, arg::kParameterCode},
      {[](TVorkelFPrt& f) { f.SetParameterBool(20, true); }, arg::kParameterCode},  // read only
      {[](TVorkelFPrt& f) { f.SetParameterInt(14, 1); }, arg::kParameterCode},
      {[](TVorkelFPrt& f) { f.SetParameterInt(5, 0); }, arg::kParameterCode},
      // No write number of their own: writing them would change indexes 9, 12, 13.
      {[](TVorkelFPrt& f) { f.SetParameterBool(11, true); }, arg::kParameterCode},
      {[](TVorkelFPrt& f) { f.SetParameterBool(26, false); }, arg::kParameterCode},
      {[](TVorkelFPrt& f) { f.SetParameterInt(27, 10); }, arg::kParameterCode},
      {[](TVorkelFPrt& f) { f.QueryOperName(100); }, arg::kOperNum},
      {[](TVorkelFPrt& f) { f.QueryOperName(-1); }, arg::kOperNum},
      {[](TVorkelFPrt& f) { f.SetProtocol(mprUnknown); }, arg::kProtocol},
      {[](TVorkelFPrt& f) { f.SetParameters(mprBS, 901); }, arg::kTimeout},
      {[](TVorkelFPrt& f) { f.SetParameters(mprUnknown, 60); }, arg::kProtocol},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fails([&] { c.call(fprt); }), Arg(c.code)) << c.code;
    EXPECT_EQ(fprt.ErrCodeEx(), c.code);
  }
  // The loop never clears the port, so one check covers the whole table. It also means
  // SetParameters(mprBS, 901) must validate the timeout before its first write; otherwise the
  // protocol would already have gone out.
  EXPECT_EQ(port->Written(), "");
}

// Two exchanges need two queued replies. The protocol goes first under number 0000, then the
// timeout under 0001, the number SetPrinterTimeout uses.
TEST_F(ParamsTest, SetParametersOnNewerGenerationsIsTwoWrites) {
  Answer('W');
  Answer('W');
  fprt.SetParameters(mprXOnXoff, 60);
  EXPECT_THAT(Sent(),
              ElementsAre(SentFrame{'W', Write("1", "0000")}, SentFrame{'W', Write("60", "0001")}));
}

TEST_F(ParamsTest, SetParametersOnOldGenerationsIsTheOldBlock) {
  // Generation 6 belongs with 1 and 2, so a plain "older than 3" comparison would not select the
  // right devices.
  for (int generation : {1, 2, 6}) {
    port->ClearWrites();
    fprt.Identify(memTaF, generation);
    Answer('W');
    // One frame carries both settings: the timeout fills the four-byte field, and the second field
    // holds the protocol, "0004" or "0000", instead of a parameter number. The literal is split so
    // that the zero byte doesn't absorb the following digits as an octal escape.
    fprt.SetParameters(mprXOnXoff, 60);
    // clang-format off
    EXPECT_THAT(Sent(), ElementsAre(SentFrame{'W', "60\0\0" "0004\0"s})) << generation;
    // clang-format on
    port->ClearWrites();
    Answer('W');
    fprt.SetParameters(mprBS, 900);
    // clang-format off
    EXPECT_THAT(Sent(), ElementsAre(SentFrame{'W', "900\0" "0000\0"s})) << generation;
    // clang-format on
  }
}

// Operator 100, index 99 and timeout 901 would be argument errors on generation 3; here the
// generation check must win. SetParameters is not in the list because these generations accept it
// as a single block.
TEST_F(ParamsTest, OldGenerationsHaveNoParameters) {
  const std::function<void(TVorkelFPrt&)> calls[] = {
      [](TVorkelFPrt& f) { f.QueryPrinterTimeout(); },
      [](TVorkelFPrt& f) { f.QueryAutocut(); },
      [](TVorkelFPrt& f) { f.QueryOperNumber(); },
      [](TVorkelFPrt& f) { f.QueryOperName(100); },  // generation before argument
      [](TVorkelFPrt& f) { f.QueryParameterInt(99); },
      [](TVorkelFPrt& f) { f.SetDisplayTimeout(901); },
      [](TVorkelFPrt& f) { f.SetCutterDisabled(true); },
      [](TVorkelFPrt& f) { f.SetNarrowPaper(true); },
      [](TVorkelFPrt& f) { f.SetParameterBool(5, true); },
      [](TVorkelFPrt& f) { f.SetProtocol(mprBS); },
  };
  for (int generation : {1, 2, 6}) {
    fprt.Identify(memTaF, generation);
    for (const auto& call : calls)
      EXPECT_EQ(Fails([&] { call(fprt); }), kUnsupported) << generation;
  }
  EXPECT_EQ(port->Written(), "");
  // Fails is used only to absorb the exception. Queries and writes share the same code, so the
  // message text is what tells them apart.
  Fails([&] { fprt.QueryAutocut(); });
  EXPECT_EQ(fprt.ErrMessage(),
            WideString(title::kUnsupported) + WideString(unsupported::kQueryParameters));
  Fails([&] { fprt.SetAutocut(true); });
  EXPECT_EQ(fprt.ErrMessage(),
            WideString(title::kUnsupported) + WideString(unsupported::kSetParameters));
}

// Uses a bare object instead of the fixture, which would supply a connection. The arguments are
// within range, so the missing connection is what gets reported.
TEST(ParamsClosed, EveryOperationNeedsAConnection) {
  test::RecordsFPrt f;
  EXPECT_EQ(Fails([&] { f.QueryPrinterTimeout(); }), kClosed);
  EXPECT_EQ(Fails([&] { f.SetParameterInt(1, 5); }), kClosed);
  EXPECT_EQ(Fails([&] { f.SetParameters(mprBS, 5); }), kClosed);
  EXPECT_EQ(Fails([&] { f.SetCutterDisabled(true); }), kClosed);
}

}  // namespace
}  // namespace vorkfprt
