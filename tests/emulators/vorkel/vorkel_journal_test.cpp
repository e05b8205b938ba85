// The emulated register's reports, EKLZ journal and graphic header: exact
// frames, the journal state across activation and reports, the pictures kept;
// and which document letters each generation knows.

#include "emulators/vorkel/vorkel_journal.h"

#include <gtest/gtest.h>

#include <string>

#include "emulators/vorkel/vorkel_emulator.h"
#include "tests/emulators/vorkel/wire.h"

namespace vorkel_emu {
namespace {

using namespace std::string_literals;
using test::Show;
using test::Wire;

// Draining after each request keeps replies apart, so that ErrorOf and DataSize find one frame and
// can use fixed offsets.
Bytes Answer(VorkelEmulator& emu, const Bytes& request) {
  emu.Feed(request);
  return emu.TakeBytes();
}

// A request frame with the default password, its separator and a computed
// check value.
Bytes Frame(char letter, const std::string& data) {
  // The sum is taken over this body, before STX goes in front; STX would add 02 to it and the
  // check value would no longer fit. The data must bring its own 0x00 terminators.
  Bytes body{static_cast<std::uint8_t>(letter), '5', '8', '2', '9', 0x00};
  body.insert(body.end(), data.begin(), data.end());
  Bytes out = body;
  out.insert(out.begin(), kStx);
  AppendHex(out, CheckSum(body), 2);
  out.push_back(kEtx);
  return out;
}

// The error code of a reply frame.
unsigned ErrorOf(const Bytes& reply) {
  EXPECT_GE(reply.size(), kReplyHeaderEnd);
  // Reads the four digits as one hex number, so 004A gives 74.
  return std::stoul(
      std::string(reply.begin() + kReplyErrorOffset, reply.begin() + kReplyErrorOffset + 4),
      nullptr, 16);
}
// The data bytes of a reply frame.
std::size_t DataSize(const Bytes& reply) { return reply.size() - kReplyHeaderEnd - 3; }

// Width and height are decimal digits padded with 0x00 to five bytes each: 70 becomes '7', '0' and
// three zero bytes. The width counts bytes, not dots, and a byte is sent as two hex digits, so the
// text after this head needs 2 * width * height digits.
std::string GraphicHead(unsigned width, unsigned height, const std::string& sub) {
  std::string w = std::to_string(width), h = std::to_string(height);
  w.resize(5, '\0');
  h.resize(5, '\0');
  return w + h + sub + '\0';
}

// These frames are spelled out by hand instead of built by Frame, so the expected bytes do not
// depend on CheckSum or AppendHex.
TEST(VorkelJournalTest, ExactFramesOfHeaderAndJournal) {
  VorkelEmulator emu(*FindProfile("TaF-VTC"));  // generation 3, status 0090
  // 33+D8 = 10B, data 31+31+30+31+30+41 = 134: 23F. The reply carries the
  // header bit 0008 in its status word: 33 + D1 (0098) + C0 (0000) + 79 (4E) = 23D.
  EXPECT_EQ(Show(Answer(emu, Wire("<STX>35829<0>"
                                  "1<0><0><0><0>1<0><0><0><0>01<0>0A<0>"
                                  "3F<ETX>"))),
            Show(Wire("<STX>3<0>0098<0>0000<0>4E<0>3D<ETX>")));

  // One register takes both requests below: the refused report does not keep it from being
  // activated afterwards.
  VorkelEmulator tdk(*FindProfile("TdK"));
  // A report before activation: 59+D8+31+37 = 199; error 004A (74):
  // 59 + C9 (0090) + D5 (004A) + 79 (4E) = 270.
  EXPECT_EQ(Show(Answer(tdk, Wire("<STX>Y5829<0>"
                                  "1<0>7<0><0><0><0><0><0><0><0><0><0><0><0><0><0><0><0><0>"
                                  "99<ETX>"))),
            Show(Wire("<STX>Y<0>0090<0>004A<0>4E<0>70<ETX>")));
  // 58+D8 = 130; 58 + C9 (0090) + C0 (0000) + 79 (4E) = 25A.
  EXPECT_EQ(Show(Answer(tdk, Wire("<STX>X5829<0>"
                                  "30<ETX>"))),
            Show(Wire("<STX>X<0>0090<0>0000<0>4E<0>5A<ETX>")));
}

// The steps share one register because each answer depends on the state the earlier ones left: not
// activated, activated, closed. 'X' succeeds once, 'Z' succeeds once after it, and 'Y' works from
// the activation on. Moving a step changes the error it should get.
TEST(VorkelJournalTest, JournalStateAcrossActivationReportsAndClosing) {
  VorkelEmulator emu(*FindProfile("TdK"));
  // The s suffix keeps the zero bytes, at which a plain literal would end. The parts make 2 + 2 +
  // 7 + 5 + 4 = 20 bytes; a wrong length would bring a format error and hide the journal errors
  // tested here.
  const std::string report =
      "3\0"s + "1\0"s + std::string(7, '\0') + "9999\0"s + std::string(4, '\0');
  ASSERT_EQ(report.size(), kJournalReportRequestSize);

  EXPECT_EQ(ErrorOf(Answer(emu, Frame('Y', report))), kErrorJournalNotActivated);
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('Z', ""))), kErrorJournalNotActivated);
  // Before activation the parameter has no value at all, which is different from a value of zero.
  EXPECT_FALSE(ParameterValue(emu.Records(), kJournalStatusParameter));

  EXPECT_EQ(ErrorOf(Answer(emu, Frame('X', ""))), 0u);
  EXPECT_EQ(ParameterValue(emu.Records(), kJournalStatusParameter), "0008");
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('X', ""))), kErrorJournalActivated);

  const Bytes reply = Answer(emu, Frame('Y', report));
  EXPECT_EQ(ErrorOf(reply), 0u);
  EXPECT_EQ(DataSize(reply), 0u);
  // A short request and an unknown kind are refused and not recorded.
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('Y', "3\0"s))), kErrorFieldFormat);
  // Just the first character changes, so the length is still right and the kind is what gets
  // refused.
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('Y', "8"s + report.substr(1)))), kErrorOutOfRange);

  EXPECT_EQ(ErrorOf(Answer(emu, Frame('Z', ""))), 0u);
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('Z', ""))), kErrorJournalArchiveClosed);
  // Reports still print from a closed archive.
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('Y', report))), 0u);
}

// The two digits after the sizes select the action: 05 fills a slot, 01 sets the header and 81
// turns it off. Among the refused pictures, the one of width 71 comes with the matching 142
// digits, so the width alone is at fault.
TEST(VorkelJournalTest, PictureSlotsAndHeader) {
  VorkelEmulator emu(*FindProfile("TaFMD"));
  // Read anew on each call, since the requests change the status word while the test runs.
  const auto headerBit = [&] { return emu.GetProfile().statusWord & kStatusGraphicHeader; };
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('3', GraphicHead(2, 1, "05") + "80FF"s + '\0'))), 0u);
  EXPECT_EQ(headerBit(), 0);  // a slot is not the header

  EXPECT_EQ(ErrorOf(Answer(emu, Frame('3', GraphicHead(1, 2, "01") + "0102"s + '\0'))), 0u);
  EXPECT_NE(headerBit(), 0);
  // Turning the header off needs no picture: zero bytes stand where the hex digits would be, and
  // the request is still accepted.
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('3', GraphicHead(1, 1, "81") + "\0\0\0"s))), 0u);
  EXPECT_EQ(headerBit(), 0);

  // Refused: slot 8, width 71, text a byte short, lower-case digits.
  for (const std::string& bad :
       {GraphicHead(1, 1, "08") + "00\0"s, GraphicHead(71, 1, "00") + std::string(142, '0') + '\0',
        GraphicHead(2, 1, "00") + "000\0"s, GraphicHead(1, 1, "00") + "0a\0"s})
    EXPECT_NE(ErrorOf(Answer(emu, Frame('3', bad))), 0u) << Show(Bytes(bad.begin(), bad.end()));
}

TEST(VorkelJournalTest, KeeperHoldsThePictures) {
  VorkelEmulator emu(*FindProfile("TaFMD"));
  auto keeper = AttachJournal(emu);  // a keeper of our own, to look inside
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('3', GraphicHead(2, 1, "05") + "80FF"s + '\0'))), 0u);
  // An assertion, because the lines below dereference the slot.
  ASSERT_TRUE(keeper->Slot(5));
  EXPECT_EQ(keeper->Slot(5)->width, 2u);
  EXPECT_EQ(keeper->Slot(5)->dots, (Bytes{0x80, 0xFF}));
  // The digits 05 mean slot 5 itself, with no shift by one, and storing there sets no header
  // either.
  EXPECT_FALSE(keeper->Slot(4));
  EXPECT_FALSE(keeper->Header());
  // The digits 40 raise the count of printed pictures; the two stored before and after this one do
  // not.
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('3', GraphicHead(1, 1, "40") + "AA\0"s))), 0u);
  EXPECT_EQ(keeper->PicturesPrinted(), 1u);
  // 70 * 120 = 8400 bytes, sent as 16800 digits. 70 is the greatest width that passes, since 71 is
  // refused.
  EXPECT_EQ(
      ErrorOf(Answer(emu, Frame('3', GraphicHead(70, 120, "01") + std::string(16800, 'F') + '\0'))),
      0u);
  ASSERT_TRUE(keeper->Header());
  EXPECT_EQ(keeper->Header()->dots, Bytes(8400, 0xFF));
  EXPECT_TRUE(keeper->HeaderEnabled());
}

TEST(VorkelJournalTest, ZReportAdvancesTheLastDocument) {
  VorkelEmulator emu(*FindProfile("TaK"));  // generation 8: 46-byte reply
  EXPECT_FALSE(emu.Records().lastDocument);
  // Mode 4 brings as many data bytes as the Z report below but does not count as a document.
  const Bytes x = Answer(emu, Frame('5', "4\0"s));
  EXPECT_EQ(DataSize(x), 46u);
  EXPECT_FALSE(emu.Records().lastDocument);
  const Bytes z = Answer(emu, Frame('5', "2\0"s));
  ASSERT_EQ(DataSize(z), 46u);
  // The 14 bytes are seven digits and five digits, each group closed by 0x00. The literal is split
  // because \0 followed by 00 would be read as one octal escape and swallow two digits.
  EXPECT_EQ(std::string(z.begin() + kReplyHeaderEnd, z.begin() + kReplyHeaderEnd + 14),
            "4800563\0"
            "00001\0"s);
  ASSERT_TRUE(emu.Records().lastDocument);
  EXPECT_EQ(emu.Records().lastDocument->number, 1u);
  EXPECT_EQ(emu.Records().lastDocument->report, 1u);
  // A second Z report moves the number on by one, to 2.
  Answer(emu, Frame('5', "2\0"s));
  EXPECT_EQ(emu.Records().lastDocument->number, 2u);

  VorkelEmulator v03(*FindProfile("TdK"));
  EXPECT_EQ(DataSize(Answer(v03, Frame('_',
                                       "0\0"
                                       "00\0\0\0\0"s))),
            30u);
  EXPECT_EQ(DataSize(Answer(v03, Frame('_',
                                       "1\0"
                                       "10\0\0\0\0"s))),
            54u);  // quick information
  // Two reports have run and the number stands at 1, so one of them did not count as a document.
  EXPECT_EQ(v03.Records().lastDocument->number, 1u);
}

TEST(VorkelJournalTest, AZeroByteForTheModeIsAnXReport) {
  VorkelEmulator emu(*FindProfile("TaF-2.0"));
  const Bytes x = Answer(emu, Frame('5', "\0\0"s));
  EXPECT_EQ(ErrorOf(x), 0u);
  EXPECT_EQ(DataSize(x), 30u);
  EXPECT_FALSE(emu.Records().lastDocument);
  // The zero byte is a special case, not a sign that the mode goes unchecked: 'G' is refused.
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('5', "G\0"s))), kErrorFieldFormat);
}

// The request forms of the register component and of the protocol class.
TEST(VorkelJournalTest, DayOperationsTakeBothRequestFormsAndRefuseOthers) {
  // The name fills 41 bytes, 6 letters and 35 zero bytes. A shift request is then 3 + 41 = 44
  // bytes in the first form and 46 with flags. The fiscal password takes six bytes in both forms,
  // as six digits or as five and a 0x00, so the kind is found at the same place.
  const std::string name = "Ivanov" + std::string(35, '\0');
  // clang-format off
  struct Case {
    const char* what;
    char letter;
    std::string data;
    unsigned error;
  } const cases[] = {
      {"shift, number(2)", '1', "7\0\0"s + name, 0},
      {"shift, two digits and flags", '1', "07\0"s + name + "2\0"s, 0},
      {"shift, no number", '1', "\0\0\0"s + name, kErrorFieldFormat},
      {"shift, cut short", '1', "7\0\0"s + "Ivanov", kErrorFieldFormat},
      {"shift, bad flags", '1', "07\0"s + name + "G\0"s, kErrorFieldFormat},
      {"pulse, hex", '8', "1\0" "14\0" "0A\0" "01\0"s, 0},
      {"pulse, decimal digits", '8', "0\0" "10\0" "10\0" "01\0"s, 0},
      {"pulse, channel 3", '8', "2\0" "10\0" "10\0" "01\0"s, kErrorOutOfRange},
      {"pulse, not hex", '8', "0\0" "1G\0" "10\0" "01\0"s, kErrorFieldFormat},
      {"feed and cut", 'R', "03\0" "01\0"s, 0},
      {"feed, 128 lines", 'R', "80\0" "00\0"s, kErrorOutOfRange},
      {"feed, short", 'R', "03\0"s, kErrorFieldFormat},
      {"fiscal, component dates", 'B', "123456" "0\0" "01012026\0" "31012026\0"s, 0},
      {"fiscal, class dates", 'B', "12345\0" "1\0" "01012026\0" "31012026\0"s, 0},
      {"fiscal, component shifts", 'B', "123456" "2\0" "1\0\0\0\0\0\0\0\0" "12\0\0\0\0\0\0\0"s, 0},
      {"fiscal, class shifts", 'B', "12345\0" "3\0" "00000001\0" "00000012\0"s, 0},
      {"fiscal, whole memory", 'B', "12345\0" "4\0"s + std::string(18, '\0'), 0},
      {"fiscal, kind 5", 'B', "12345\0" "5\0"s + std::string(18, '\0'), kErrorOutOfRange},
      {"fiscal, short date", 'B', "12345\0" "0\0" "0101202\0\0" "31012026\0"s, kErrorFieldFormat},
      {"fiscal, shift with a letter", 'B', "12345\0" "2\0" "1x\0\0\0\0\0\0\0" "12\0\0\0\0\0\0\0"s, kErrorFieldFormat},
      {"fiscal, letter in the password", 'B', "1234a\0" "4\0"s + std::string(18, '\0'), kErrorFieldFormat},
      {"fiscal, cut short", 'B', "12345\0" "4\0"s, kErrorFieldFormat},
      {"header lines", '9', std::string(164, '\0'), 0},
      {"header lines, short", '9', std::string(163, '\0'), kErrorFieldFormat},
  };
  for (const Case& c : cases) {
    // A new register for each case, so that a shift opened by one cannot affect the next.
    VorkelEmulator emu(*FindProfile("TaF-2.0"));
    EXPECT_EQ(ErrorOf(Answer(emu, Frame(c.letter, c.data))), c.error) << c.what;
  }

  // The table above checks just the error codes; this part looks at what the register understood.
  VorkelEmulator emu(*FindProfile("TaF-2.0"));
  const auto keeper = AttachJournal(emu);
  Answer(emu, Frame('B', "123456" "2\0" "1\0\0\0\0\0\0\0\0" "12\0\0\0\0\0\0\0"s));
  Answer(emu, Frame('B', "12345\0" "3\0" "00000001\0" "00000012\0"s));
  Answer(emu, Frame('B', "12345\0" "1\0" "01012026\0" "31012026\0"s));
  // Shift numbers come out alike from both forms: zero bytes after "12" and leading zeros in
  // "00000012" both leave "12". Dates keep their leading zero, since "01012026" needs all eight
  // digits.
  const std::vector<FiscalReportRequest> expected = {
      {'2', "1", "12"}, {'3', "1", "12"}, {'1', "01012026", "31012026"}};
  // clang-format on
  EXPECT_EQ(keeper->FiscalReports(), expected);
}

TEST(VorkelJournalTest, OpeningTheShiftSetsItsStatusBitAndAZReportClearsIt) {
  VorkelEmulator emu(*FindProfile("TaF-2.0"));
  const auto keeper = AttachJournal(emu);
  Answer(emu, Frame('1', "01\0"s + "Ivanov" + std::string(35, '\0') + "2\0"s));
  EXPECT_EQ(emu.GetProfile().statusWord & kStatusShiftOpen, kStatusShiftOpen);
  ASSERT_EQ(keeper->ShiftOpenings().size(), 1u);
  // The digits "01" are stored as the number 1, and the name loses its padding.
  EXPECT_EQ(keeper->ShiftOpenings()[0], (std::pair<unsigned, std::string>{1, "Ivanov"}));
  Answer(emu, Frame('5', "\0\0"s));  // an X report leaves the shift open
  EXPECT_EQ(emu.GetProfile().statusWord & kStatusShiftOpen, kStatusShiftOpen);
  Answer(emu, Frame('5', "2\0"s));
  EXPECT_EQ(emu.GetProfile().statusWord & kStatusShiftOpen, 0);
}

TEST(VorkelJournalTest, DocumentLettersOnlyOnTheGenerationsThatHaveThem) {
  // One text record: type, flag, column, line, 40 data bytes, each closed by 0x00.
  // clang-format off
  const std::string record53 = "99\0" "10\0" "00\0" "05\0"s + std::string(40, 'x') + '\0';
  // One more 0x00 after the line number makes this record 54 bytes long against 53 above.
  const std::string record54 = "99\0" "10\0" "00\0" "05\0\0"s + std::string(40, 'x') + '\0';
  const std::string head = "0\0" "01\0" "0\0" "0\0" "00\0" "00\0" "00\0" "0\0" "1\0\0\0"s;
  const std::string composedHead = "0\0" "04\0" "0\0\0\0"s;
  // clang-format on
  struct Case {
    const char* model;
    char letter;
    std::string data;
    unsigned error;
  };
  // One request may not mix the two record lengths: 53 + 54 = 107 bytes is a multiple of neither.
  // Where the letter itself is unknown, the register answers with that error although the data is
  // well formed elsewhere.
  const Case cases[] = {
      {"TaF-1.0", 'P', head + record53, 0},
      {"TaF-2.0", 'N', head + record53, 0},
      {"TaF-6.0", 'P', head + record53, 0},
      {"TaK", 'P', head + record54, 0},
      {"TaK", 'P', head + record53, 0},  // the 53-byte records of the other generations
      {"TaK", 'P', head + record53 + record54, kErrorFieldFormat},
      {"TdK", 'P', head + record53, kErrorNoSuchCommand},
      {"TaF-VTC", 'N', head + record53, kErrorNoSuchCommand},
      {"TdK", 'S', composedHead, 0},
      {"TaF-2.0", 'S', composedHead, kErrorNoSuchCommand},
      {"TaK", 'T', "", kErrorNoSuchCommand},
  };
  for (const Case& c : cases) {
    // The name must be one FindProfile knows, as its result is dereferenced at once.
    VorkelEmulator emu(*FindProfile(c.model));
    EXPECT_EQ(ErrorOf(Answer(emu, Frame(c.letter, c.data))), c.error) << c.model << ' ' << c.letter;
  }
}

// The larger replies of "TaF-6.0" and "TaK" are 16 bytes longer in both families: 46 against 30
// for '5', and 274 against 258 for 'B'.
TEST(VorkelJournalTest, ReplySizesByModel) {
  struct Case {
    const char* model;
    char letter;
    std::string data;
    std::size_t size;
  };
  // Six bytes for the password, the kind 4 and 19 zero bytes give the 26 bytes of a fiscal report
  // request.
  const std::string fiscal(std::string(6, '\0') + "4" + std::string(19, '\0'));  // all of it
  // 2 + 42 = 44 bytes, the form of the shift request without flags.
  const std::string shift("1\0"s + std::string(42, '\0'));
  // clang-format off
  for (const Case& c : {Case{"TaF-1.0", '5', "0\0"s, 30}, Case{"TaF-6.0", '5', "0\0"s, 46},
                        Case{"TdK", 'B', fiscal, 258}, Case{"TaK", 'B', fiscal, 274},
                        Case{"TaF-6.0", 'B', fiscal, 274}, Case{"TaFMD", 'B', fiscal, 259},
                        Case{"TdK", '1', shift, 0}, Case{"TdK", 'R', "03\0" "01\0"s, 0},
                        Case{"TdK", '8', "1\0" "14\0" "0A\0" "01\0"s, 0}, Case{"TcK", 'a', "", 0},
                        Case{"TdK", 'O', "", 0}, Case{"TdK", 'b', "", 0}}) {
    // clang-format on
    VorkelEmulator emu(*FindProfile(c.model));
    const Bytes reply = Answer(emu, Frame(c.letter, c.data));
    // The error is checked as well because a refusal carries no data and would pass unnoticed in
    // the cases that expect size 0.
    EXPECT_EQ(ErrorOf(reply), 0u) << c.model << ' ' << c.letter;
    EXPECT_EQ(DataSize(reply), c.size) << c.model << ' ' << c.letter;
  }
}

// A reply set by hand goes before the journal's own answer, for the error code as well as for the
// data.
TEST(VorkelJournalTest, ScriptedReplyStillWins) {
  VorkelEmulator emu(*FindProfile("TdK"));
  emu.SetReply('Y', Reply{.error = 56});
  // Activating first rules out the journal's "not activated" error, so 56 can come just from the
  // scripted reply.
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('X', ""))), 0u);
  EXPECT_EQ(ErrorOf(Answer(emu, Frame('Y', std::string(20, '\0')))), 56u);
  // Three bytes are fewer than the journal's own 30 or 54 for this letter, so the size shows which
  // answer was sent.
  emu.SetReply('_', Reply{.data = Bytes(3, '7')});
  EXPECT_EQ(DataSize(Answer(emu, Frame('_',
                                       "1\0"
                                       "00\0\0\0\0"s))),
            3u);
}

}  // namespace
}  // namespace vorkel_emu
