// The command letters and their time-out classes: the table against the
// protocol's list, and the operations, which take the class of their letter
// from it.

#include "component/vorkfprtvcl/vork_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "tests/component/vorkfprtvcl/vork_records_fixture.h"

namespace vorkfprt {
namespace {

using fiscal::Currency;
using test::Fails;

// A hand-written row: Find looks it up by letter, and the other two fields are what the table must
// hold for that letter.
struct Expected {
  char letter;
  TVorkCmdType type;
  // Milliseconds added on top of the class's time-out. 'C' is the one row above zero, so with an
  // internal time-out of 1000 its frames are expected at 1000 + 500 = 1500.
  int extraMs;
};

// Written from the protocol's list of commands, not from the code.
// clang-format off
constexpr Expected kExpected[] = {
    {'E', mctInternal, 0}, {'C', mctInternal, 500}, {'7', mctInternal, 0},
    {'\\', mctInternal, 0}, {'W', mctInternal, 0},  {'K', mctProtocol, 0},
    {'N', mctProtocol, 0}, {'P', mctProtocol, 0},   {'S', mctProtocol, 0},
    {'T', mctProtocol, 0}, {'1', mctProtocol, 0},   {'5', mctProtocol, 0},
    {'_', mctProtocol, 0}, {'B', mctProtocol, 0},   {'A', mctProtocol, 0},
    {'O', mctProtocol, 0}, {'b', mctProtocol, 0},   {'R', mctProtocol, 0},
    {'6', mctInternal, 0}, {'^', mctInternal, 0},   {'8', mctProtocol, 0},
    {'a', mctProtocol, 0}, {'J', mctInternal, 0},   {'G', mctInternal, 0},
    {'H', mctInternal, 0}, {'F', mctInternal, 0},   {'M', mctInternal, 0},
    {'U', mctInternal, 0}, {'L', mctInternal, 0},   {'D', mctInternal, 0},
    {']', mctInternal, 0}, {'9', mctInternal, 0},   {'V', mctInternal, 0},
    {'[', mctInternal, 0}, {'3', mctInternal, 0},   {'X', mctProtocol, 0},
    {'Y', mctProtocol, 0}, {'Z', mctProtocol, 0},
};
// clang-format on

const Expected* Find(char letter) {
  for (const auto& e : kExpected)
    if (e.letter == letter) return &e;
  // Null means the letter is not in the list; both callers assert on that before they read the
  // row.
  return nullptr;
}

// Equal sizes, a list row for each table row and the address check together make the match one to
// one: a letter standing twice in the table would fail the address check for one of its rows.
TEST(VorkCommands, TableMatchesTheProtocolsList) {
  // The loop walks the table, so a letter the table lacks is caught by this size check and not by
  // the loop.
  ASSERT_EQ(kVorkCommands.size(), std::size(kExpected));
  for (const auto& c : kVorkCommands) {
    SCOPED_TRACE(c.Letter);
    const Expected* e = Find(c.Letter);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(c.CmdType, e->type);
    EXPECT_EQ(c.ExtraMs, e->extraMs);
    // Compares addresses, not values: CommandInfo has to return a reference to the table's own
    // row, so a returned copy would fail.
    EXPECT_EQ(&CommandInfo(c.Letter), &c);
  }
  // 'x' is in neither list; the lookup must throw for it instead of falling back to a default
  // class.
  EXPECT_THROW(CommandInfo('x'), std::logic_error);
}

// Writes the driver's inherited state directly, so an operation can be tried without first leading
// the register into that state by commands.
class CommandsFPrt : public test::RecordsFPrt {
 public:
  void SetEKLZ(bool on) { eklzSupported_ = on; }
  void SetNoDocument() { values_.DocStatus = mdsClosed; }
};

// One test parameter: the identity given to the driver, and a call that must send a frame
// beginning with the letter.
struct Operation {
  char letter;
  TVorkEcrModel model;
  int generation;
  // Some letters depend on it as well as on the generation: the ZReport and PrintHeader rows use
  // 0x300, the ReprintDocument row 0x303.
  int subVersion;
  std::function<void(CommandsFPrt&)> run;
};

// Each operation's frame goes out with the time-outs of its letter's class:
// under XON/XOFF a protocol command waits the external time-out, an internal
// one the internal time-out. The replies carry no data, so operations that
// expect some fail after their frame has gone: that does not matter here.
class OperationClasses : public ::testing::TestWithParam<Operation> {};

// The fake port answers each finished frame while the OnDataSend hook notes which read time-out
// was set as a letter's first frame began; that note is then compared with the class in the list.
TEST_P(OperationClasses, FrameUsesTheClassOfItsLetter) {
  const Operation& op = GetParam();
  CommandsFPrt fprt;
  fiscal::FakeSerialPort* port = test::OpenFakePort(fprt);
  fprt.Identify(op.model, op.generation, 0x100, op.subVersion);
  fprt.SetEKLZ(true);
  fprt.SetNoDocument();
  fprt.SetProtocolField(mprXOnXoff);
  // The two values lie far apart, so even 1000 + 500 cannot be mistaken for the external 30000.
  fprt.SetInternalTimeout(1000);
  fprt.SetExternalTimeout(30000);
  // Every reply keeps the register in XON/XOFF (status bit 7), a last
  // document record for 'J'.
  const int g = op.generation;
  // The record's length depends on the generation: 70 on 8, 54 on 7 and 9, 42 below 3, otherwise
  // 48. The 'J' row runs on generation 8 and so gets 70 bytes.
  std::string lastDoc(g == 8 ? 70 : g == 7 || g == 9 ? 54 : g < 3 ? 42 : 48, '\0');
  lastDoc.replace(23, 2, "FF");
  port->SetResponder([&](fiscal::FakeSerialPort& p, const std::string& chunk) {
    // The end byte comes as a chunk of its own, so waiting for it gives one reply per frame and
    // none in the middle of one.
    if (chunk != "\x03") return;
    const std::string w = p.Written();
    // Written() holds all that was sent so far. The search runs from the end because an operation
    // may send several frames, and the reply must carry the letter of the latest.
    const char letter = w[w.rfind('\x02') + 1];
    p.PushInput(test::Reply(letter, "0080", "0000", "00", letter == 'J' ? lastDoc : ""));
  });
  std::map<char, std::uint32_t> used;  // the read time-out when each frame began
  bool afterStx = false;
  fprt.OnDataSend = [&](TVorkelFPrt&, const void* data, int size) {
    const auto* p = static_cast<const char*>(data);
    // Takes the six-byte chunk right after the start byte, whose first byte is the letter. A later
    // frame with the same letter does not overwrite the first note.
    if (afterStx && size == 6 && !used.count(p[0]))
      used[p[0]] = port->GetTimeouts().ReadTotalTimeoutConstant;
    // Has to come after the test above: it describes this chunk for the next call. The size is
    // checked before the byte is read.
    afterStx = size == 1 && p[0] == '\x02';
  };
  Fails([&] { op.run(fprt); });
  // Stops here if the operation failed before sending its frame; otherwise the lookup below would
  // insert a zero time-out and report a misleading mismatch.
  ASSERT_EQ(used.count(op.letter), 1u) << "no frame " << op.letter;
  const Expected* e = Find(op.letter);
  ASSERT_NE(e, nullptr);
  const std::uint32_t base = e->type == mctInternal ? 1000 : 30000;
  EXPECT_EQ(used[op.letter], base + static_cast<std::uint32_t>(e->extraMs));
}

// At namespace scope, so the lambdas below can use it without a capture and still convert to the
// parameter's function type.
const Currency kOne = Currency::FromUnits(1);
const fiscal::TDateTime kDate = *fiscal::EncodeDate(2026, 12, 21);

// The same call can need different letters by generation: XReport sends '5' on 2 and '_' on 3,
// QueryCounter 'L' on 2 and 'U' on 6. In turn, one letter can serve several calls, as 'W' and 'C'
// do, so those have a row for each.
INSTANTIATE_TEST_SUITE_P(
    Vorkel, OperationClasses,
    ::testing::Values(
        Operation{'E', memTaF, 2, 0, [](CommandsFPrt& f) { f.QueryFirmwareInfo(); }},
        Operation{'C', memTaF, 2, 0, [](CommandsFPrt& f) { f.SetBaudRate(19200); }},
        Operation{'7', memTaF, 2, 0, [](CommandsFPrt& f) { f.SetPassword(u"1234"); }},
        Operation{'\\', memTaF, 3, 0, [](CommandsFPrt& f) { f.QueryPrinterTimeout(); }},
        Operation{'W', memTaF, 3, 0, [](CommandsFPrt& f) { f.SetPrinterTimeout(10); }},
        Operation{'W', memTaF, 2, 0, [](CommandsFPrt& f) { f.SetParameters(mprBS, 10); }},
        Operation{'K', memTaK, 8, 0,
                  [](CommandsFPrt& f) {
                    // The whole receipt is run in order, as an item needs an open receipt and the
                    // closing needs both. A throw in one call skips the rest.
                    f.OpenReceipt(motSale);
                    f.AddReceiptItem(u"A", kOne, false, 1, 0, 0, -1, 0, 0, u"", 0);
                    f.CloseReceipt(u"", mptCash, kOne, {}, u"", 0, moiNumber);
                  }},
        Operation{'S', memTcK, 7, 0,
                  [](CommandsFPrt& f) {
                    f.OpenFiscalDoc(motSale);
                    f.AddCustom(u"A", 0, 0, 1);
                    f.PrintFiscalDocBuffer();
                  }},
        Operation{'T', memTcK, 7, 0, [](CommandsFPrt& f) { f.CopyFiscalDoc(); }},
        Operation{'1', memTaF, 2, 0,
                  [](CommandsFPrt& f) { f.OpenDay(1, u"A", false, mprXOnXoff); }},
        Operation{'5', memTaF, 2, 0, [](CommandsFPrt& f) { f.XReport(0); }},
        Operation{'_', memTaF, 3, 0, [](CommandsFPrt& f) { f.XReport(0); }},
        Operation{'_', memTcK, 7, 0x300, [](CommandsFPrt& f) { f.ZReport(0); }},
        Operation{'B', memTaF, 3, 0, [](CommandsFPrt& f) { f.FiscalReportAll(u"1"); }},
        Operation{'A', memTaF, 3, 0,
                  [](CommandsFPrt& f) { f.FiscalRewrite(u"1", u"2", u"3", u"4"); }},
        Operation{'O', memTaF, 2, 0, [](CommandsFPrt& f) { f.RepeatOperation(); }},
        Operation{'O', memTcK, 7, 0x300, [](CommandsFPrt& f) { f.RepeatOperation(); }},
        Operation{'b', memTcK, 7, 0x303, [](CommandsFPrt& f) { f.ReprintDocument(); }},
        Operation{'R', memTaF, 2, 0, [](CommandsFPrt& f) { f.FeedAndCut(1, false); }},
        Operation{'6', memTaF, 2, 0, [](CommandsFPrt& f) { f.PrintNonFiscal(u"", true, false); }},
        Operation{'^', memTaF, 3, 0, [](CommandsFPrt& f) { f.ShowDisplay(u"", true, false); }},
        Operation{'C', memTaF, 3, 0, [](CommandsFPrt& f) { f.SetDisplayBaudRate(9600); }},
        Operation{'8', memTaF, 2, 0, [](CommandsFPrt& f) { f.ExternalPulse(1, 0, 0, 0); }},
        Operation{'a', memTcK, 7, 0x300, [](CommandsFPrt& f) { f.PrintHeader(); }},
        Operation{'J', memTaK, 8, 0, [](CommandsFPrt& f) { f.QueryLastDocInfo(); }},
        Operation{'G', memTaF, 2, 0, [](CommandsFPrt& f) { f.SynchronizeEcrDateTime(); }},
        Operation{'H', memTaF, 2, 0, [](CommandsFPrt& f) { f.QueryEcrDateTime(); }},
        Operation{'F', memTaF, 3, 0, [](CommandsFPrt& f) { f.SetTax(0, u"A", 1800); }},
        Operation{'M', memTaF, 3, 0, [](CommandsFPrt& f) { f.QueryTax(0); }},
        Operation{'U', memTbF, 6, 0, [](CommandsFPrt& f) { f.QueryCounter(0, false); }},
        Operation{'L', memTaF, 2, 0, [](CommandsFPrt& f) { f.QueryCounter(0, false); }},
        Operation{'D', memTaF, 2, 0, [](CommandsFPrt& f) { f.QueryResourceInfo(false); }},
        Operation{'D', memTaF, 3, 0, [](CommandsFPrt& f) { f.QueryResourceInfo(false); }},
        Operation{']', memTaF, 2, 0, [](CommandsFPrt& f) { f.SetSerialNumber(u"1"); }},
        Operation{'9', memTaF, 2, 0, [](CommandsFPrt& f) { f.SetHeader(u"", u"", u"", u""); }},
        Operation{'V', memTaF, 3, 0, [](CommandsFPrt& f) { f.SetDepartName(1, u"A"); }},
        Operation{'[', memTaF, 2, 0, [](CommandsFPrt& f) { f.SetTitle(1, u"A"); }},
        Operation{'3', memTaF, 3, 0, [](CommandsFPrt& f) { f.DisableGraphicHeader(); }},
        Operation{'X', memTaK, 8, 0, [](CommandsFPrt& f) { f.EKLZActivate(); }},
        Operation{'Y', memTaK, 8, 0, [](CommandsFPrt& f) { f.EKLZDayReport(1); }},
        Operation{'Z', memTaK, 8, 0, [](CommandsFPrt& f) { f.EKLZCloseArchive(); }}),
    [](const ::testing::TestParamInfo<Operation>& p) {
      // Test names may hold just letters, digits and underscores, so '\\' (0x5C) is written as x
      // and its hex code. The index keeps repeated letters apart: the two 'W' rows become W_4 and
      // W_5.
      const char c = p.param.letter;
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      return (plain ? std::string(1, c) : "x" + test::Hex2(static_cast<unsigned char>(c))) + "_" +
             std::to_string(p.index);
    });

// The resource query of generations 7, 8 and 9, and the one that prints,
// are protocol commands, unlike the table's class for 'D'.
TEST(VorkCommands, ResourceQueryThatPrintsOrOnNewerGenerationsIsAProtocolCommand) {
  // One case for each reason: generation 7 without printing, and generation 2 with printing, which
  // without it would be an internal command.
  for (const auto& [gen, print] : {std::pair{7, false}, std::pair{2, true}}) {
    SCOPED_TRACE(gen);
    test::RecordsFPrt fprt;
    fiscal::FakeSerialPort* port = test::OpenFakePort(fprt);
    fprt.Identify(memTcK, gen);
    fprt.SetProtocolField(mprXOnXoff);
    Fails([&] { fprt.QueryResourceInfo(print); });
    // No time-outs are set in this test, so 30000 is the external value already in force. The last
    // one handed to the port is the one checked.
    EXPECT_EQ(port->TimeoutCalls().back().ReadTotalTimeoutConstant, 30000u);
  }
}

}  // namespace
}  // namespace vorkfprt
