// The electronic control tape: the journal flags and the plain tape's state
// from the status word of parameter 318, the exact requests of activation, the
// reports and closing, their ranges, and the registers that may use them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/fake_serial_port.h"
#include "platform/serial/serial_port.h"
#include "tests/component/vorkfprtvcl/vork_test_util.h"

namespace vorkfprt {
namespace {

using namespace std::string_literals;
using test::Fails;
using test::Reply;

// Exposes a register whose identity is set by hand, so a test can pick the model and its journal
// support without running the identification exchange over the port.
class EklzFPrt : public test::TestFPrt {
 public:
  // Writes the protected identity fields directly. The version pair stays at the same values for
  // every model, so tests differ only in model, generation and the journal flag, which decides
  // between the EKLZ commands and the plain tape query.
  void Identify(TVorkEcrModel model, int generation, bool eklz) {
    ecrModel_ = model;
    generation_ = generation;
    ecrVersion_ = 0x100;
    ecrSubVersion_ = 0;
    eklzSupported_ = eklz;
  }
};

// Expected outcomes are written the way test::Fails reports them: error code, a slash, then the
// extended code, with an empty string for a call that succeeds. These two errors carry extended
// code 0, while Arg and Bad below repeat their own code after the slash.
const std::string kUnsupported = std::to_string(EVorkUnsupported(u"").Code()) + "/0";
const std::string kClosed = std::to_string(EVorkConnClosed().Code()) + "/0";
std::string Arg(int code) {
  return std::to_string(EVorkInvalidArg(code).Code()) + "/" + std::to_string(code);
}
std::string Bad(int code) {
  return std::to_string(EVorkBadResponse(code).Code()) + "/" + std::to_string(code);
}

// The reply data of a parameter query: number, 0x00, value padded to 40, 0x00.
std::string ParamData(const std::string& number, const std::string& value) {
  std::string s = number + '\0' + value;
  // For "318" the sizes are 3 digits + 1 NUL + 40 value bytes = 44, so one resize pads the value.
  // The closing NUL makes 45 bytes. The sum relies on a three-character number.
  s.resize(44, '\0');
  return s + '\0';
}

// A report request: kind, 0x00, two 9-byte arguments.
std::string Report(char kind, std::string first = "", std::string second = "") {
  // Both arguments are NUL-padded even when absent, so every report request has 1 + 1 + 9 + 9 = 20
  // bytes. An eight-digit date or document number still leaves one NUL as its terminator.
  first.resize(9, '\0');
  second.resize(9, '\0');
  return std::string(1, kind) + '\0' + first + second;
}

// Callers must pass a real calendar date because the result is dereferenced directly. Dates past
// year 9999 are built by adding days to a valid one.
fiscal::TDateTime Date(int y, int m, int d) { return *fiscal::EncodeDate(y, m, d); }

// One request reduced to what the tests compare: the command letter and its data. The five fixed
// bytes and the checksum are verified in Sent and left out here.
struct Frame {
  char letter;
  std::string data;
  bool operator==(const Frame&) const = default;
};
// Lets a failed comparison print frames readably: NULs and other bytes outside printable ASCII
// appear as \x and two hex digits. The bytes are read as unsigned char so that values above 0x7F
// don't turn negative.
std::ostream& operator<<(std::ostream& os, const Frame& f) {
  os << f.letter << " [";
  for (unsigned char c : f.data) {
    if (c >= 0x20 && c < 0x7F)
      os << c;
    else
      os << "\\x" << test::Hex2(c);
  }
  return os << "]";
}

class EklzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fprt.SetPortFactory([this](int) {
      // The driver owns the port, and the fixture keeps a raw pointer to script and inspect it.
      // That pointer is set only once OpenPort has run the factory, so the responder must be
      // installed after it.
      auto p = std::make_unique<fiscal::FakeSerialPort>();
      port = p.get();
      return p;
    });
    fprt.OpenPort();
    // Each frame is answered with the next scripted reply, else a bare
    // success echoing its letter.
    port->SetResponder([this](fiscal::FakeSerialPort& p, const std::string& chunk) {
      // A request arrives in several writes, and its terminator 0x03 comes as a write of its own.
      // Answering only then yields one reply per complete frame.
      if (chunk != "\x03") return;
      if (!replies.empty()) {
        p.PushInput(replies.front());
        replies.pop_front();
        return;
      }
      const std::string w = p.Written();
      // All writes accumulate in the port, so the last 0x02 marks the start of the current frame
      // and the byte after it is the letter to echo.
      p.PushInput(Reply(w[w.rfind('\x02') + 1]));
    });
    // By default the tests run on a register with the journal; those for the plain tape identify
    // again.
    fprt.Identify(memTcK, 7, true);
  }

  // Queues one successful parameter reply carrying the given hex word. Replies are consumed in
  // order, one per frame, so this must come before the call that queries the status.
  void AnswerStatus(const std::string& word) {
    replies.push_back(Reply('\\', "0000", "0000", "00", ParamData("318", word)));
  }

  // The request frames written so far, checked byte by byte.
  std::vector<Frame> Sent() const {
    // Layout of a frame: 0x02, letter, five fixed bytes, data, two checksum characters, 0x03.
    // Everything written since the last ClearWrites is parsed.
    std::vector<Frame> out;
    const std::string w = port->Written();
    std::size_t pos = 0;
    while ((pos = w.find('\x02', pos)) != std::string::npos) {
      const std::size_t end = w.find('\x03', pos);
      // Without data the terminator sits at pos + 9: one letter, five fixed bytes and two checksum
      // characters lie between. Anything shorter or unterminated ends the scan, and the missing
      // frame then shows up in the caller's comparison.
      if (end == std::string::npos || end < pos + 9) break;
      // The body runs from the letter to the last data byte, leaving out the checksum. With no
      // data, end - pos is 9 and the body is 6 bytes long.
      const std::string body = w.substr(pos + 1, end - pos - 3);
      EXPECT_EQ(body.substr(1, 5), "5829\0"s);
      // The checksum covers the letter, the five fixed bytes and the data, but neither 0x02 nor
      // 0x03.
      unsigned sum = 0;
      for (unsigned char c : body) sum += c;
      EXPECT_EQ(w.substr(end - 2, 2), test::Hex2(sum));
      out.push_back({w[pos + 1], body.substr(6)});
      pos = end + 1;
    }
    return out;
  }

  EklzFPrt fprt;
  // Owned by fprt; usable only while the driver keeps the port open.
  fiscal::FakeSerialPort* port = nullptr;
  std::deque<std::string> replies;
};

// ---- Status word ---------------------------------------------------------------

TEST_F(EklzTest, StatusWordSetsTheJournalFlags) {
  // Bits 0 and 1 hold the operation and count only when bit 5 is set; bit 2 is archiving, 3
  // activated, 4 reporting, 6 day opened, 7 fatal error and 15 attention. For example, 0028 has
  // bits 5 and 3 set and operation 0, giving an activated journal with a sale. The words mix hex
  // digits of both cases.
  struct Case {
    std::string word;
    bool activated;
    TVorkOperType oper;
    bool archiving, reporting, dayOpened, fatal, attention;
  };
  const Case cases[] = {
      {"0028", true, motSale, false, false, false, false, false},
      {"0008", true, motUnknown, false, false, false, false, false},
      {"0003", false, motUnknown, false, false, false, false, false},  // bit 5 clear
      {"0021", false, motBuying, false, false, false, false, false},
      {"0022", false, motRefund, false, false, false, false, false},
      {"0023", false, motBuyingRefund, false, false, false, false, false},
      {"0004", false, motUnknown, true, false, false, false, false},
      {"0010", false, motUnknown, false, true, false, false, false},
      {"0040", false, motUnknown, false, false, true, false, false},
      {"0080", false, motUnknown, false, false, false, true, false},
      {"8000", false, motUnknown, false, false, false, false, true},
      {"7f00", false, motUnknown, false, false, false, false, false},  // unused bits
      {"FFFF", true, motBuyingRefund, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    port->ClearWrites();
    AnswerStatus(c.word);
    EXPECT_EQ(Fails([&] { fprt.EKLZQueryStatus(); }), "") << c.word;
    EXPECT_EQ(Sent(), std::vector<Frame>({{'\\', "318\0"s}})) << c.word;
    EXPECT_EQ(fprt.EKLZActivated(), c.activated) << c.word;
    EXPECT_EQ(fprt.EKLZOper(), c.oper) << c.word;
    EXPECT_EQ(fprt.EKLZArchiving(), c.archiving) << c.word;
    EXPECT_EQ(fprt.EKLZReporting(), c.reporting) << c.word;
    EXPECT_EQ(fprt.EKLZDayOpened(), c.dayOpened) << c.word;
    EXPECT_EQ(fprt.EKLZFatalError(), c.fatal) << c.word;
    EXPECT_EQ(fprt.EKLZAttention(), c.attention) << c.word;
  }
}

TEST_F(EklzTest, FailedStatusQueryKeepsTheFlags) {
  // 00E8 sets bits 7, 6, 5 and 3: fatal error, day opened, a sale and activated. Starting from set
  // flags lets the loop tell a kept value from a reset one.
  AnswerStatus("00E8");
  fprt.EKLZQueryStatus();
  ASSERT_TRUE(fprt.EKLZFatalError());
  const std::string replies_[] = {
      Reply('\\', "0000", "0000", "00", ParamData("319", "0000")),  // another parameter
      Reply('\\', "0000", "0000", "00", ParamData("318", "00G0")),  // not hexadecimal
      Reply('\\', "0000", "0000", "00", ParamData("318", "28")),    // too short
      Reply('\\', "0000", "0011"),                                  // device error
  };
  // The first three replies arrive as successes but carry unusable data, so they fail as bad
  // responses. The last has result code 0011, hex for 17, and is reported as device error 18/17.
  const std::string expected[] = {Bad(defect::kUnexpectedData), Bad(defect::kBadHex),
                                  Bad(defect::kBadHex), "18/17"};
  for (std::size_t i = 0; i < std::size(replies_); ++i) {
    replies.push_back(replies_[i]);
    EXPECT_EQ(Fails([&] { fprt.EKLZQueryStatus(); }), expected[i]) << i;
    EXPECT_TRUE(fprt.EKLZActivated()) << i;
    EXPECT_EQ(fprt.EKLZOper(), motSale) << i;
    EXPECT_TRUE(fprt.EKLZDayOpened()) << i;
    EXPECT_TRUE(fprt.EKLZFatalError()) << i;
  }
  // Close forgets them.
  fprt.Close(true);
  EXPECT_FALSE(fprt.EKLZActivated());
  EXPECT_EQ(fprt.EKLZOper(), motUnknown);
  EXPECT_FALSE(fprt.EKLZFatalError());
}

TEST_F(EklzTest, PlainTapeStateFromBitsFourteenAndFifteen) {
  fprt.Identify(memTgFKZ, 3, false);
  // Bit 14 alone means non-empty, bit 15 alone attention, and both together full. The word bfff
  // has every bit but 14 set, which shows that the lower bits don't affect the state.
  const std::pair<std::string, TVorkelFPrt::TVorkEKLState> cases[] = {
      {"0000", TVorkelFPrt::meklEmpty},     {"4000", TVorkelFPrt::meklNonEmpty},
      {"8000", TVorkelFPrt::meklAttention}, {"C000", TVorkelFPrt::meklFull},
      {"bfff", TVorkelFPrt::meklAttention},
  };
  for (const auto& [word, state] : cases) {
    port->ClearWrites();
    AnswerStatus(word);
    EXPECT_EQ(fprt.QueryEKLState(), state) << word;
    EXPECT_EQ(Sent(), std::vector<Frame>({{'\\', "318\0"s}})) << word;
  }
}

// ---- Journal commands -------------------------------------------------------------

TEST_F(EklzTest, RequestsOfEachCommand) {
  // Expected data with embedded NULs is split into adjacent literals where a digit follows "\0";
  // joined, that digit could be read as part of an octal escape. The reversed number and date
  // ranges are expected to go out in the order given, without swapping.
  struct Case {
    const char* name;
    std::function<void(TVorkelFPrt&)> call;
    Frame frame;
  };
  // clang-format off
  const Case cases[] = {
      {"activate", [](TVorkelFPrt& f) { f.EKLZActivate(); }, {'X', ""}},
      {"close archive", [](TVorkelFPrt& f) { f.EKLZCloseArchive(); }, {'Z', ""}},
      {"activation report", [](TVorkelFPrt& f) { f.EKLZActivationReport(); }, {'Y', Report('0')}},
      {"day report", [](TVorkelFPrt& f) { f.EKLZDayReport(1); }, {'Y', Report('1', "1")}},
      {"day report 9999", [](TVorkelFPrt& f) { f.EKLZDayReport(9999); },
       {'Y', Report('1', "9999")}},
      {"full by number", [](TVorkelFPrt& f) { f.EKLZReportByNum(true, 1, 9999); },
       {'Y', "2\0" "1\0\0\0\0\0\0\0\0" "9999\0\0\0\0\0"s}},
      {"short by number, reversed", [](TVorkelFPrt& f) { f.EKLZReportByNum(false, 10, 3); },
       {'Y', Report('3', "10", "3")}},
      {"full by date",
       [](TVorkelFPrt& f) { f.EKLZReportByDate(true, Date(2023, 12, 31), Date(2000, 1, 1)); },
       {'Y', Report('4', "31122023", "01012000")}},
      {"short by date",
       [](TVorkelFPrt& f) {
         // The fractions are times of day and must be dropped: 0.999 on 31 March still has to give
         // 31032024, not round up to 1 April.
         f.EKLZReportByDate(false, Date(2024, 3, 1) + 0.75, Date(2024, 3, 31) + 0.999);
       },
       {'Y', "5\0" "01032024\0" "31032024\0"s}},
      {"document 0", [](TVorkelFPrt& f) { f.EKLZDocByNum(0); }, {'Y', Report('6', "0")}},
      {"document 99999999", [](TVorkelFPrt& f) { f.EKLZDocByNum(99999999); },
       {'Y', Report('6', "99999999")}},
      {"control", [](TVorkelFPrt& f) { f.EKLZControlByNum(42); }, {'Y', Report('7', "42")}},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Sent parses everything still in the port, so the earlier case's frame has to be cleared for
    // a one-frame comparison.
    port->ClearWrites();
    EXPECT_EQ(Fails([&] { c.call(fprt); }), "") << c.name;
    EXPECT_EQ(Sent(), std::vector<Frame>({c.frame})) << c.name;
    if (c.frame.letter == 'Y') {
      EXPECT_EQ(c.frame.data.size(), 20u) << c.name;
    }
  }
}

TEST_F(EklzTest, JournalCommandsUseTheProtocolTimeout) {
  const fiscal::CommTimeouts internal{1000, 50, 1000, 50, 1000};
  const fiscal::CommTimeouts external{30000, 50, 30000, 50, 30000};
  // The same activation is run under both protocols: with mprBS it gets the one-second set, with
  // mprXOnXoff the thirty-second one.
  fprt.SetProtocolField(mprBS);
  fprt.EKLZActivate();
  EXPECT_EQ(port->TimeoutCalls().back(), internal);
  // The unary plus turns each lambda into a plain function pointer, giving the list a single
  // element type to deduce.
  for (auto call :
       {+[](TVorkelFPrt& f) { f.EKLZActivate(); }, +[](TVorkelFPrt& f) { f.EKLZDayReport(5); },
        +[](TVorkelFPrt& f) { f.EKLZCloseArchive(); }}) {
    // (each reply's status word sets the protocol again)
    fprt.SetProtocolField(mprXOnXoff);
    call(fprt);
    EXPECT_EQ(port->TimeoutCalls().back(), external);
  }
  // The status query is an internal command whatever the protocol.
  fprt.SetProtocolField(mprXOnXoff);
  AnswerStatus("0000");
  fprt.EKLZQueryStatus();
  EXPECT_EQ(port->TimeoutCalls().back(), internal);
}

TEST_F(EklzTest, RangeErrorsSendNothing) {
  // Accepted ranges are days 1 to 9999, documents 0 to 99999999 and years 2000 to 9999. Cases sit
  // just outside these limits; the last one adds a day to 31 December 9999 to reach year 10000.
  struct Case {
    const char* name;
    std::function<void(TVorkelFPrt&)> call;
    std::string expected;
  };
  const Case cases[] = {
      {"day 0", [](TVorkelFPrt& f) { f.EKLZDayReport(0); }, Arg(44)},
      {"day 10000", [](TVorkelFPrt& f) { f.EKLZDayReport(10000); }, Arg(44)},
      {"from day 0", [](TVorkelFPrt& f) { f.EKLZReportByNum(true, 0, 5); }, Arg(44)},
      {"to day 10000", [](TVorkelFPrt& f) { f.EKLZReportByNum(false, 5, 10000); }, Arg(44)},
      {"control -1", [](TVorkelFPrt& f) { f.EKLZControlByNum(-1); }, Arg(44)},
      {"document -1", [](TVorkelFPrt& f) { f.EKLZDocByNum(-1); }, Arg(44)},
      {"document 100000000", [](TVorkelFPrt& f) { f.EKLZDocByNum(100000000); }, Arg(44)},
      {"from date 1999",
       [](TVorkelFPrt& f) { f.EKLZReportByDate(true, Date(1999, 12, 31), Date(2024, 1, 1)); },
       Arg(33)},
      {"to date 1999",
       [](TVorkelFPrt& f) { f.EKLZReportByDate(false, Date(2024, 1, 1), Date(1999, 1, 1)); },
       Arg(33)},
      {"to date 10000",
       [](TVorkelFPrt& f) { f.EKLZReportByDate(false, Date(2024, 1, 1), Date(9999, 12, 31) + 1); },
       Arg(33)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fails([&] { c.call(fprt); }), c.expected) << c.name;
    // Writes are not cleared between cases, so this also confirms that nothing has been sent since
    // the port was opened.
    EXPECT_EQ(port->Written(), "") << c.name;
  }
  // The message belongs to the most recent failure, so the last case in the table must stay a date
  // error for this to hold.
  EXPECT_EQ(fprt.ErrMessage(),
            WideString(title::kInvalidArg) + WideString(*InvalidArgText(arg::kDate)));
}

TEST_F(EklzTest, RegisterRefusalIsADeviceError) {
  // The second field of the reply is the result code in hex: 00A1 is 161, which appears both as
  // the extended part of the outcome and in ErrCodeEx.
  replies.push_back(Reply('Y', "0000", "00A1"));
  EXPECT_EQ(Fails([&] { fprt.EKLZDayReport(3); }), "18/161");
  EXPECT_EQ(fprt.ErrCodeEx(), 161);
}

// ---- Which registers ----------------------------------------------------------------

std::vector<std::pair<const char*, std::function<void(TVorkelFPrt&)>>> JournalOperations() {
  // Several calls carry arguments that would fail the range check on a journal register. If an
  // operation checked its arguments first, it would report an invalid argument instead of the
  // expected error.
  return {
      {"status", [](TVorkelFPrt& f) { f.EKLZQueryStatus(); }},
      {"activate", [](TVorkelFPrt& f) { f.EKLZActivate(); }},
      {"activation report", [](TVorkelFPrt& f) { f.EKLZActivationReport(); }},
      // The register test comes before the arguments.
      {"day report", [](TVorkelFPrt& f) { f.EKLZDayReport(0); }},
      {"by number", [](TVorkelFPrt& f) { f.EKLZReportByNum(true, 0, 0); }},
      {"by date", [](TVorkelFPrt& f) { f.EKLZReportByDate(true, 0, 0); }},
      {"document", [](TVorkelFPrt& f) { f.EKLZDocByNum(-1); }},
      {"control", [](TVorkelFPrt& f) { f.EKLZControlByNum(0); }},
      {"close archive", [](TVorkelFPrt& f) { f.EKLZCloseArchive(); }},
  };
}

TEST_F(EklzTest, PlainTapeModelHasNoJournal) {
  fprt.Identify(memTgFKZ, 3, false);
  for (const auto& [name, call] : JournalOperations()) {
    EXPECT_EQ(Fails([&] { call(fprt); }), kUnsupported) << name;
    EXPECT_EQ(fprt.ErrMessage(), WideString(title::kUnsupported) + WideString(unsupported::kEKLZ))
        << name;
  }
  // Covers the whole loop: none of the refused operations reached the port. The plain tape query
  // then succeeds on the same connection.
  EXPECT_EQ(port->Written(), "");
  AnswerStatus("4000");
  EXPECT_EQ(fprt.QueryEKLState(), TVorkelFPrt::meklNonEmpty);
}

TEST_F(EklzTest, JournalModelHasNoPlainTape) {
  EXPECT_EQ(Fails([&] { fprt.QueryEKLState(); }), kUnsupported);
  EXPECT_EQ(fprt.ErrMessage(), WideString(title::kUnsupported) + WideString(unsupported::kEKL));
  EXPECT_EQ(port->Written(), "");
}

// No port is opened here, so the connection test must win over both others: over the argument
// check in the loop, whose calls include out-of-range values, and over the register check in the
// last line, where a plain tape model is asked to activate a journal.
TEST(EklzClosed, EveryOperationNeedsAConnection) {
  EklzFPrt f;
  f.Identify(memTcK, 7, true);
  for (const auto& [name, call] : JournalOperations())
    EXPECT_EQ(Fails([&] { call(f); }), kClosed) << name;
  f.Identify(memTgFKZ, 3, false);
  EXPECT_EQ(Fails([&] { f.QueryEKLState(); }), kClosed);
  EXPECT_EQ(Fails([&] { f.EKLZActivate(); }), kClosed);
}

// ---- Against the emulated register -------------------------------------------------

TEST(EklzE2E, JournalSessionOnAnEmulatedRegister) {
  vorkel_emu::VorkelServer server(*vorkel_emu::FindProfile("TdK"));
  server.With([](vorkel_emu::VorkelEmulator& e) {
    // The three journal commands get a plain default reply; only the backslash letter, the
    // parameter query, needs a handler that builds its data from the request.
    for (char c : {'X', 'Y', 'Z'}) e.SetReply(c, {});
    e.SetHandler('\\', [](const vorkel_emu::Request& r) {
      vorkel_emu::Reply reply;
      // Takes the three digits of the parameter number, so the request must hold at least three
      // bytes. Parameter 318 answers 0068, which is bits 6, 5 and 3; another number would get "0".
      const std::string number(r.data.begin(), r.data.begin() + 3);
      const std::string data = ParamData(number, number == "318" ? "0068" : "0");
      reply.data.assign(data.begin(), data.end());
      return reply;
    });
  });
  server.Start();
  test::TestFPrt f;
  f.SetPortFactory([&](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath(server.SlavePath());
  });
  // Unlike the fixture, this runs the real opening sequence, so journal support is learned from
  // the emulated register rather than set by hand.
  f.Open();
  ASSERT_TRUE(f.EKLZSupported());
  f.EKLZActivate();
  f.EKLZQueryStatus();
  EXPECT_TRUE(f.EKLZActivated());    // bit 3
  EXPECT_EQ(f.EKLZOper(), motSale);  // bit 5, operation 0
  EXPECT_TRUE(f.EKLZDayOpened());    // bit 6
  EXPECT_FALSE(f.EKLZAttention());
  f.EKLZReportByDate(false, Date(2024, 3, 1), Date(2024, 3, 31));
  f.EKLZCloseArchive();
  f.Close();
  server.Stop();

  // No step of the session, closing included, may leave an error behind.
  EXPECT_EQ(f.ErrCode(), 0);
  std::vector<std::pair<char, std::string>> journal;
  for (const auto& r : server.Requests()) {
    EXPECT_TRUE(r.checkOk);
    // Only 'E' frames are dropped, so the comparison also demands that opening and closing send no
    // other letter. The rest must match in order: activation, status query, date report, archive
    // closing.
    if (r.letter != 'E') journal.push_back({r.letter, std::string(r.data.begin(), r.data.end())});
  }
  EXPECT_EQ(journal, (std::vector<std::pair<char, std::string>>{// clang-format off
                         {'X', ""},
                         {'\\', "318\0"s},
                         {'Y', "5\0" "01032024\0" "31032024\0"s},
                                                                // clang-format on
                                                                {'Z', ""}}));
}

}  // namespace
}  // namespace vorkfprt
