// The device tasks against emulated registers of every generation: what each
// sends to the register and the result lines it shows.

#include "service/kalvimo/vorkel_tasks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulators/vorkel/vorkel_docs.h"
#include "emulators/vorkel/vorkel_journal.h"
#include "service/kalvimo/task_texts.h"
#include "tests/service/kalvimo/kalvimo_session.h"

namespace kalvimo {
namespace {

using namespace std::string_literals;
using namespace texts;
using test::KalvimoSession;
using test::kExStatusQuery;
using test::ParameterQuery;
using test::RunWithDeadline;
using test::Sent;
using vorkel_emu::Fault;
using vorkel_emu::RecordStore;
using vorkel_emu::VorkelEmulator;

// Builds an expected result line from the label constant the tasks use, so a test spells out just
// the value.
WideString L(std::u16string_view label, std::u16string_view value) {
  return WideString(label) + WideString(value);
}

// The request frames after `from`, without the extended status queries.
std::vector<Sent> Without306(std::vector<Sent> sent) {
  // The list is taken by value, so erasing leaves the caller's copy whole. Dropping the extended
  // status queries lets one expectation serve models with and without that status.
  std::erase(sent, kExStatusQuery);
  return sent;
}

// clang-format off
const Sent kFinalFeed = {'R', "05\0" "00\0"s};  // five lines, no cut
// The count is hexadecimal, so 0A feeds ten lines, and the 01 after it asks for the cut. The
// literal is split because "\0" followed by digits would be read as one octal escape, and the s
// suffix keeps the embedded zero characters.
const Sent kFeed10Cut = {'R', "0A\0" "01\0"s};
const Sent kFeed5Cut = {'R', "05\0" "01\0"s};
// clang-format on

TEST(VorkelTasks, TaxRatesWithTheirNamesAndDates) {
  RunWithDeadline([] {
    KalvimoSession s("TdK");
    s.With([](VorkelEmulator& e) {
      // The rate is held in hundredths of a percent, so 1005 is shown as 10.05%, and the date is
      // day, month and year without separators.
      e.Records().taxes[0] = {1005, "\x8D\x84\x91 10", "15032026"};  // НДС in code page 866
      e.Records().taxes[1] = {1800, "VAT", "01012026"};
    });
    s.Run(new TInfoTaxesTask);
    // Rates 2 to 4 were not set above. They are still listed, with an empty name in quotes, a zero
    // rate and the emulator's own date, so the task does not skip unused rates.
    const std::vector<WideString> expected = {
        u"Налоговая ставка №0: \"НДС 10\"", L(kTaxValueLabel, u"10.05%"),
        L(kTaxDateLabel, u"15.03.2026"),    u"Налоговая ставка №1: \"VAT\"",
        L(kTaxValueLabel, u"18.00%"),       L(kTaxDateLabel, u"01.01.2026"),
        u"Налоговая ставка №2: \"\"",       L(kTaxValueLabel, u"0.00%"),
        L(kTaxDateLabel, u"01.01.2026"),    u"Налоговая ставка №3: \"\"",
        L(kTaxValueLabel, u"0.00%"),        L(kTaxDateLabel, u"01.01.2026"),
        u"Налоговая ставка №4: \"\"",       L(kTaxValueLabel, u"0.00%"),
        L(kTaxDateLabel, u"01.01.2026"),
    };
    EXPECT_EQ(s.console.PlainLines(), expected);
    // One request for each of the rates 0 to 4.
    EXPECT_EQ(Without306(s.Requests()).size(), 5u);
  });
}

// Whether a feed follows the text depends on the task's flag and the model, and so does its
// length: five lines on TdK and TcK, ten on TaF-2.0 and TaK.
TEST(VorkelTasks, NonFiscalTextAndItsFeed) {
  struct Case {
    const char* model;
    bool feed;
    std::vector<Sent> after;  // what follows the text
  };
  const Case cases[] = {
      {"TaF-1.0", true, {}},  // generation 1 has no feed
      {"TaF-2.0", true, {kFeed10Cut}}, {"TaK", true, {kFeed10Cut}}, {"TaK", false, {}},
      {"TdK", true, {kFeed5Cut}},      {"TcK", true, {kFeed5Cut}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.feed ? " feed" : ""));
    RunWithDeadline([&] {
      KalvimoSession s(c.model);
      s.Run(new TOperNonFiscalTask(u"Текст", c.feed));
      // The frame '6' is expected with no data; the text itself is checked through the server's
      // own list of texts below.
      std::vector<Sent> expected = {{'6', ""}};
      expected.insert(expected.end(), c.after.begin(), c.after.end());
      EXPECT_EQ(Without306(s.Requests()), expected);
      // A fatal check leaves the lambda and not the loop, so the remaining models are still tried.
      ASSERT_EQ(s.server.Texts().size(), 1u);
      // This task shows no result lines, so the success line is the last one.
      EXPECT_EQ(s.console.lines.back().Icon, kIconSuccess);
    });
  }
}

// The feed after a copy, a repeat or a reprint: fed when the cutter is off,
// else when the register does not cut by itself, which is asked only then.
TEST(VorkelTasks, FinalFeed) {
  enum Kind { kCopy, kRepeat, kReprint };
  // The expected frames leave out the extended status query, which Without306 removes before the
  // comparison.
  struct Case {
    const char* model;
    Kind kind;
    std::uint8_t printerStatus;
    bool autocut;
    std::vector<Sent> expected;
  };
  const Sent kCopyFrame = {'T', ""}, kRepeatFrame = {'O', ""}, kReprintFrame = {'b', ""};
  // Parameter 316 holds the cutter mode. Seeing this query in the list means the task could not
  // decide from the printer status alone.
  const Sent kAutocut = ParameterQuery(316);
  // 0x5E and 0x4E differ in bit 4 and nothing else, so the pairs below isolate the effect of the
  // cutter being off.
  const Case cases[] = {
      // Cutter off (printer status bit 4): fed without asking.
      {"TdK", kCopy, 0x5E, true, {kCopyFrame, kFinalFeed}},
      {"TcK", kReprint, 0x5E, true, {kReprintFrame, kFinalFeed}},
      // Cutter on: fed unless the register cuts by itself.
      {"TdK", kCopy, 0x4E, false, {kCopyFrame, kAutocut, kFinalFeed}},
      {"TdK", kCopy, 0x4E, true, {kCopyFrame, kAutocut}},
      {"TdK", kRepeat, 0x4E, false, {kRepeatFrame, kAutocut, kFinalFeed}},
      {"TcK", kReprint, 0x4E, true, {kReprintFrame, kAutocut}},
      // A model that does not report the cutter: asked, whatever the byte says.
      {"TgFKZ", kCopy, 0x5E, false, {kCopyFrame, kAutocut, kFinalFeed}},
      {"TgFKZ", kCopy, 0x5E, true, {kCopyFrame, kAutocut}},
      // A repeat on the generations without composed documents: no feed.
      {"TaK", kRepeat, 0x58, false, {kRepeatFrame}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " kind " + std::to_string(c.kind) + " status " +
                 std::to_string(c.printerStatus) + " autocut " + std::to_string(c.autocut));
    RunWithDeadline([&] {
      KalvimoSession s(c.model);
      // The state is set before the task runs, as the task reads both the printer status and the
      // parameter during its run.
      s.With([&](VorkelEmulator& e) {
        e.SetPrinterStatus(c.printerStatus);
        // The register keeps the cutter mode inverted: 0 cuts.
        e.Records().parameters[316] = c.autocut ? "0" : "1";
        // Gives the register a last document. Without a value here it would report that none has
        // been printed.
        e.Records().lastDocument = vorkel_emu::LastDocument{};
      });
      // Created with new and not deleted here: Run takes the task over.
      TVorkelTask* task = nullptr;
      if (c.kind == kCopy)
        task = new TOperPrintCopyTask;
      else if (c.kind == kRepeat)
        task = new TOperRepeatTask;
      else
        task = new TOperReprintDocumentTask;
      s.Run(task);
      EXPECT_EQ(Without306(s.Requests()), c.expected);
      EXPECT_EQ(s.console.lines.at(1).Icon, kIconSuccess);
    });
  }
}

// A repeat that fails while a composed document is open cancels the
// document before the error is shown; the error shown is the repeat's, even
// when the cancel fails too.
TEST(VorkelTasks, FailedRepeatCancelsTheOpenDocument) {
  // cancelFails matters only while a document is open, because without one no cancel is sent.
  struct Case {
    bool documentOpen;
    bool cancelFails;
    std::vector<char> letters;
  };
  // 'O' is the repeat, 'S' the cancel and '\\' the extended status query that follows a failed
  // operation. The cancel has to come between the other two, and its failure must not stop the
  // status query.
  const Case cases[] = {
      {true, false, {'O', 'S', '\\'}},
      {true, true, {'O', 'S', '\\'}},
      {false, false, {'O', '\\'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.documentOpen) + std::to_string(c.cancelFails));
    RunWithDeadline([&] {
      KalvimoSession s("TdK");
      auto printer = s.With([](VorkelEmulator& e) { return vorkel_emu::AttachDocuments(e); });
      if (c.documentOpen) {
        // Opens a composed document and prints its buffer without closing it, which leaves the
        // component with an open document for the repeat to run into.
        s.fprt.OpenFiscalDoc(vorkfprt::motSale);
        s.fprt.AddCustom(u"Text", 0, 0, 1);
        s.fprt.PrintFiscalDocBuffer();
        ASSERT_EQ(s.fprt.DocStatus(), vorkfprt::mdsOpened);
      }
      // The set-up above has already sent frames; remembering their number lets the check below
      // look at the task's own frames.
      const std::size_t before = s.Requests().size();
      // The faults carry different codes, 21 for the repeat and 12 for the cancel, so the text
      // shown tells which error was kept.
      s.server.ScriptFault(Fault::DeviceError(21), 'O');
      if (c.cancelFails) s.server.ScriptFault(Fault::DeviceError(12), 'S');
      s.Run(new TOperRepeatTask);

      std::vector<char> letters;
      const auto sent = s.Requests();
      for (std::size_t i = before; i < sent.size(); ++i) letters.push_back(sent[i].letter);
      EXPECT_EQ(letters, c.letters);
      // The same lines are expected in every case: code 21 from the repeat, with no trace of the
      // cancel or its code 12.
      EXPECT_EQ(s.console.lines, (std::vector<TConsoleLine>{
                                     {u"Команда", kIconInfo},
                                     {u"Ошибка ККМ:", kIconError},
                                     {u"значение поля команды вне диапазона (21).", kIconNone}}));
      // Without an open document nothing was printed, and the empty() test keeps back() from being
      // called on an empty list.
      const bool cancelled = s.With([&](VorkelEmulator&) {
        return !printer->Printed().empty() && printer->Printed().back().cancelled;
      });
      // The register holds a cancelled document just when there was one to cancel and the cancel
      // went through.
      EXPECT_EQ(cancelled, c.documentOpen && !c.cancelFails);
    });
  }
}

// The same command serves both purposes and the register's answer tells them apart: 0 means a
// first fiscalisation, and another value is the number of the rewrite, here 3.
TEST(VorkelTasks, FiscalRewriteOrFiscalisation) {
  for (unsigned result : {0u, 3u}) {
    SCOPED_TRACE(result);
    RunWithDeadline([&] {
      KalvimoSession s("TdK");
      s.With([&](VorkelEmulator& e) { e.Records().rewriteResult = result; });
      s.Run(new TOperFiscalRewriteTask(u"1", u"12345678", u"770123456789", u"2"));
      EXPECT_EQ(s.console.PlainLines(),
                std::vector<WideString>{result == 0 ? WideString(kFiscalisedLine)
                                                    : L(kRewriteNumberLabel, u"3")});
      // Just the first letter is checked, since a status query may follow it.
      EXPECT_EQ(s.Letters().front(), 'A');
    });
  }
}

// X reports of every generation: the report's own lines, the buying total
// only on generations 6 and 8, the last document's lines where the register
// reports them with the report.
TEST(VorkelTasks, XReportPerGeneration) {
  // The letter is the command the report must go out with: '5' on some generations and '_' on
  // others.
  struct Case {
    const char* model;
    char letter;
    std::vector<WideString> lines;
  };
  const WideString number = L(kRepNumberLabel, u"1");
  // The register sends sums with a point and the console shows them with a comma. Trailing zeros
  // go, so 78.90 becomes 78,9.
  const WideString sales = L(kSaleSumLabel, u"1234,56");
  const WideString buying = L(kBuyingSumLabel, u"78,9");
  const Case cases[] = {
      {"TaF-1.0", '5', {number, sales}},
      {"TaF-2.0", '5', {number, sales}},
      {"TaF-VTC", '_', {number, sales}},
      {"TaF-6.0", '5', {number, sales, buying}},
      {"TaK", '5', {number, sales, buying}},
      {"TdK", '_', {number, sales}},
      // Quick document information: the record of the last document.
      {"TcK",
       '_',
       {L(kDocTypeLabel, u"X-отчет"), L(kDocOperLabel, u"2"), L(kDocNumberLabel, u"7"),
        L(kRepNumberLabel, u"3"), L(kDocSumLabel, u"1234,56"),
        L(kDocDateLabel, u"15.03.2026 14:05:00")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    RunWithDeadline([&] {
      KalvimoSession s(c.model);
      s.With([](VorkelEmulator& e) {
        RecordStore& r = e.Records();
        // Every model gets the same sums and last document, so differences in the lines come from
        // the model. The numbers differ on purpose: the report's own number is 1, and the 3 of the
        // last document shows up on TcK alone.
        r.reportSales = "1234.56";
        r.reportBuying = "78.90";
        r.lastDocument = vorkel_emu::LastDocument{.oper = 2,
                                                  .number = 7,
                                                  .date = "15032026",
                                                  .time = "1405",
                                                  .type = "04",
                                                  .sum = "1234.56",
                                                  .report = 3};
      });
      s.Run(new TOperXReportTask(0));
      EXPECT_EQ(s.console.PlainLines(), c.lines);
      const auto letters = s.Letters();
      // Searched for anywhere in the traffic, because other queries may surround the report
      // command.
      EXPECT_NE(std::find(letters.begin(), letters.end(), c.letter), letters.end());
    });
  }
}

// The last document's lines by type and generation.
TEST(VorkelTasks, LastDocumentLines) {
  struct Case {
    const char* model;
    // Empty means that the register has printed nothing yet.
    std::optional<vorkel_emu::LastDocument> document;
    std::vector<WideString> lines;
  };
  // Made from the time "0905": the hour loses its leading zero and the seconds, which the register
  // does not send, are shown as 00.
  const WideString date = L(kDocDateLabel, u"15.03.2026 9:05:00");
  // Fixes the fields shared by the cases and varies the type and the two numbers. A buying sum is
  // filled in every time, so a case without that line proves it was left out and not merely
  // absent.
  const auto Doc = [](const char* type, unsigned receipt, unsigned report) {
    return vorkel_emu::LastDocument{.oper = 4,
                                    .number = 12,
                                    .date = "15032026",
                                    .time = "0905",
                                    .type = type,
                                    .sum = "100.50",
                                    .receipt = receipt,
                                    .report = report,
                                    .buyingSum = "20.00"};
  };
  const WideString oper = L(kDocOperLabel, u"4"), number = L(kDocNumberLabel, u"12");
  // The type decides which lines appear: a sale or a purchase has a receipt number, a report has a
  // report number, and a shift opening has neither. The same "05" gives two sums on TaK but one on
  // TdK.
  const Case cases[] = {
      // None printed yet: the register reports no type.
      {"TdK", std::nullopt, {WideString(kDocTypeUnknownLine)}},
      {"TdK",
       Doc("00", 5, 0),
       {L(kDocTypeLabel, u"продажа"), oper, number, L(kRecNumberLabel, u"5"),
        L(kDocSumLabel, u"100,5"), date}},
      // A shift opening has no sum.
      {"TdK", Doc("06", 0, 0), {L(kDocTypeLabel, u"открытие смены"), oper, number, date}},
      // Reports on generation 8 show both fiscal sums, elsewhere the sum.
      {"TaK",
       Doc("05", 0, 9),
       {L(kDocTypeLabel, u"Z-отчет"), oper, number, L(kRepNumberLabel, u"9"),
        L(kSaleSumLabel, u"100,5"), L(kBuyingSumLabel, u"20"), date}},
      {"TaK",
       Doc("0D", 2, 0),
       {L(kDocTypeLabel, u"покупка"), oper, number, L(kRecNumberLabel, u"2"),
        L(kDocSumLabel, u"100,5"), date}},
      {"TdK",
       Doc("05", 0, 9),
       {L(kDocTypeLabel, u"Z-отчет"), oper, number, L(kRepNumberLabel, u"9"),
        L(kDocSumLabel, u"100,5"), date}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + (c.document ? " " + c.document->type : std::string(" none")));
    RunWithDeadline([&] {
      KalvimoSession s(c.model);
      s.With([&](VorkelEmulator& e) { e.Records().lastDocument = c.document; });
      s.Run(new TInfoLastDocTask);
      EXPECT_EQ(s.console.PlainLines(), c.lines);
      // Everything shown must come from a single query; a second request would fail here.
      EXPECT_EQ(Without306(s.Requests()), (std::vector<Sent>{{'J', ""}}));
    });
  }
}

// Fiscal memory reports: the register's identity, header, period and sums;
// the buying total only on generations 6 and 8.
TEST(VorkelTasks, FiscalMemoryReportLines) {
  struct Case {
    const char* model;
    bool buying;
  };
  for (const Case c :
       {Case{"TaF-1.0", false}, Case{"TaF-6.0", true}, Case{"TaK", true}, Case{"TdK", false}}) {
    SCOPED_TRACE(c.model);
    RunWithDeadline([&] {
      KalvimoSession s(c.model);
      s.With([](VorkelEmulator& e) {
        // Each value differs from the others where it can, so a line filled from the wrong field
        // is noticed: the period starts at the shift date, 01.03.2026, and ends at the clock date,
        // 15.03.2026.
        RecordStore& r = e.Records();
        r.reportSales = "1500.00";
        r.reportBuying = "0.25";
        r.clockDate = "15032026";
        r.clockTime = "1405";
        r.shiftDate = "01032026";
        r.lastDayClosing = 12;
        r.lastFiscalReport = 5;
        r.serialNumber = "7700123";
        r.regNumber = "12345678";
        r.taxPayerNumber = "770123456789";
        // Empty header lines are kept and shown as a pair of quotes, so the line numbers 1 to 4 do
        // not shift.
        r.headerLines = {"Line one", "", "Line 3", ""};
      });
      // Asks for shifts 1 to 12, which come back as the start and end numbers of the period.
      s.Run(new TOperFReportByNumTask(u"1", true, 1, 12));
      std::vector<WideString> expected = {
          L(kFReportNumberLabel, u"5"),
          L(kSerialNumberLabel, u"\"7700123\""),
          L(kRegNumberLabel, u"\"12345678\""),
          L(kTaxPayerNumberLabel, u"\"770123456789\""),
          FormatLabel(kHeaderLineFormat, 1) + u"\"Line one\"",
          FormatLabel(kHeaderLineFormat, 2) + u"\"\"",
          FormatLabel(kHeaderLineFormat, 3) + u"\"Line 3\"",
          FormatLabel(kHeaderLineFormat, 4) + u"\"\"",
          L(kReportDateLabel, u"15.03.2026 14:05:00"),
          L(kStartDateLabel, u"01.03.2026"),
          L(kEndDateLabel, u"15.03.2026"),
          L(kStartNumberLabel, u"1"),
          L(kEndNumberLabel, u"12"),
          L(kSaleSumLabel, u"1500"),
      };
      // The buying total is the last line, so it can be appended to the list the other models
      // share.
      if (c.buying) expected.push_back(L(kBuyingSumLabel, u"0,25"));
      EXPECT_EQ(s.console.PlainLines(), expected);
    });
  }
}

TEST(VorkelTasks, ResourceLinesByShiftAndGeneration) {
  struct Case {
    const char* model;
    bool shiftOpen;
    bool print;
    std::vector<WideString> last;  // after the four counters
  };
  // The test does not set the 555 left in the journal; it is the emulator's own value. With the
  // shift closed a fixed text takes the place of the date.
  const Case cases[] = {
      {"TdK", false, false, {L(kDayDateLabel, kDayClosedText), L(kEKLZRestLabel, u"555")}},
      {"TdK", true, false, {L(kDayDateLabel, u"15.03.2026 8:30:00"), L(kEKLZRestLabel, u"555")}},
      // Generation 6 has no journal line; its query can print.
      {"TaF-6.0", true, true, {L(kDayDateLabel, u"15.03.2026 8:30:00")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.shiftOpen ? " open" : " closed"));
    RunWithDeadline([&] {
      KalvimoSession s(c.model);
      s.With([&](VorkelEmulator& e) {
        RecordStore& r = e.Records();
        r.rewritesLeft = 3;
        r.shiftsLeft = 1998;
        r.lastFiscalReport = 7;
        r.lastDayClosing = 41;
        if (c.shiftOpen) {
          // Bit 0 of the status word marks the shift as open. It is added to the profile's word so
          // that the model's other bits survive, and the shift date and time are set along with it
          // because the line shows them.
          e.SetStatusWord(e.GetProfile().statusWord | 0x0001);
          r.shiftDate = "15032026";
          r.shiftTime = "0830";
        }
      });
      s.Run(new TInfoResourceTask(c.print));
      // These four counters come first on both models; the lines that depend on shift and
      // generation follow.
      std::vector<WideString> expected = {L(kRewritesLabel, u"3"), L(kDaysLabel, u"1998"),
                                          L(kLastFiscalReportLabel, u"7"),
                                          L(kLastDayClosingLabel, u"41")};
      expected.insert(expected.end(), c.last.begin(), c.last.end());
      EXPECT_EQ(s.console.PlainLines(), expected);
    });
  }
}

TEST(VorkelTasks, JournalStateLines) {
  struct Case {
    const char* word;  // the journal's status word
    std::vector<std::u16string_view> lines;
    const char16_t* oper;
  };
  // The second word turns every state line to its other form. The third differs from the first in
  // the operation alone, which shows that the operation is read apart from the flags.
  const Case cases[] = {
      {"0000",
       {kEKLZNotActivatedLine, kEKLZArchivingOffLine, kEKLZReportingOffLine, kEKLZDayClosedLine,
        kEKLZNoFatalErrorLine, kEKLZNoAttentionLine},
       u"не известна"},
      {"80FD",
       {kEKLZActivatedLine, kEKLZArchivingOnLine, kEKLZReportingOnLine, kEKLZDayOpenedLine,
        kEKLZFatalErrorLine, kEKLZAttentionLine},
       u"покупка"},
      {"0022",
       {kEKLZNotActivatedLine, kEKLZArchivingOffLine, kEKLZReportingOffLine, kEKLZDayClosedLine,
        kEKLZNoFatalErrorLine, kEKLZNoAttentionLine},
       u"возврат продажи"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    RunWithDeadline([&] {
      KalvimoSession s("TdK");
      // The journal's status is read as register parameter 318, so setting that text is enough to
      // script it.
      s.With([&](VorkelEmulator& e) { e.Records().parameters[318] = c.word; });
      s.Run(new TInfoEKLZQueryStatusTask);
      // The operation line stands second, between the activation line and the other states, so the
      // list is put together in two steps.
      std::vector<WideString> expected = {WideString(c.lines[0]), L(kEKLZOperLabel, c.oper)};
      for (std::size_t i = 1; i < c.lines.size(); ++i) expected.emplace_back(c.lines[i]);
      EXPECT_EQ(s.console.PlainLines(), expected);
    });
  }
}

TEST(VorkelTasks, CounterSumAndCount) {
  RunWithDeadline([] {
    KalvimoSession s("TdK");
    s.With([](VorkelEmulator& e) { e.Records().counters[23] = {17, "250.75"}; });
    // The second task has an empty count label, and then the count line is left out altogether.
    // CounterTable has rows with such a label.
    s.Run({new TInfoCounterTask(23, u"Сумма продаж: ", u"Количество продаж: "),
           new TInfoCounterTask(23, u"Сумма: ", u"")});
    EXPECT_EQ(s.console.PlainLines(),
              (std::vector<WideString>{u"Сумма продаж: 250,75", u"Количество продаж: 17",
                                       u"Сумма: 250,75"}));
  });
}

// What the programming tasks write, the reading tasks show again.
TEST(VorkelTasks, ProgrammedValuesReadBack) {
  RunWithDeadline([] {
    KalvimoSession s("TcK");
    // Cashier names sit in the parameters from 400 on, so cashier 5 is parameter 405. This one is
    // written directly because no task in the list programs it.
    s.With([](VorkelEmulator& e) { e.Records().parameters[400 + 5] = "Anna"; });
    WideString serial;
    std::array<WideString, 4> header;
    // The tasks run in the order given, so each value is written before the task that reads it.
    // The lambdas capture locals by reference, which holds because Run returns after the queue has
    // finished.
    s.Run({new TProgTaxTask(2, u"VAT", 1005), new TProgDepartNameTask(12, u"Bakery"),
           new TProgTitleTask(3, u"Welcome"),
           new TProgHeaderTask(u"Line 1", u"Line 2", u"", u"Line 4"),
           new TProgSerialNumberTask(u"2700999"), new TInfoDepartNameTask(12),
           new TInfoTitleTask(3), new TInfoOperNameTask(5),
           new TProgSerialNumberQueryTask([&](TVorkelTask& t) {
             serial = static_cast<TProgSerialNumberQueryTask&>(t).SerialNumber();
           }),
           new TProgHeaderQueryTask(
               [&](TVorkelTask& t) { header = static_cast<TProgHeaderQueryTask&>(t).Lines(); })});
    // Three lines for eleven tasks: programming tasks show no result lines, and the two queries
    // with a callback hand their result to it instead of the console.
    EXPECT_EQ(s.console.PlainLines(),
              (std::vector<WideString>{u"Наименование отдела №12: \"Bakery\"",
                                       u"Программируемый заголовок №3: \"Welcome\"",
                                       u"Имя кассира №5: \"Anna\""}));
    EXPECT_EQ(serial, u"2700999");
    // The empty third line must come back in its place, not be dropped with the fourth moving up.
    EXPECT_EQ(header, (std::array<WideString, 4>{u"Line 1", u"Line 2", u"", u"Line 4"}));
    // Reading the header turns the alternative decoding on for a while; left on, it would affect
    // whatever is read next.
    EXPECT_FALSE(s.fprt.SpecialDecoding());
    // Copied out of the emulator to check what was stored, since no task in the list reads the
    // rate back.
    const auto tax = s.With([](VorkelEmulator& e) { return e.Records().taxes[2]; });
    EXPECT_EQ(tax.rate, 1005u);
    EXPECT_EQ(tax.name, "VAT");
  });
}

// Generations 1 and 2 take the serial number from the identification.
TEST(VorkelTasks, SerialNumberOfTheOldestRegisters) {
  RunWithDeadline([] {
    KalvimoSession s("TaF-2.0");
    WideString serial;
    // The callback is given the base class, and the cast is valid because it is attached to this
    // one task type.
    s.Run(new TProgSerialNumberQueryTask([&](TVorkelTask& t) {
      serial = static_cast<TProgSerialNumberQueryTask&>(t).SerialNumber();
    }));
    EXPECT_EQ(serial, u"0200233");
    // The identification is the whole conversation: no separate query for the number, and no
    // extended status on this generation.
    EXPECT_EQ(s.Letters(), std::vector<char>{'E'});
  });
}

// The header is read with the alternative decoding, which is switched off
// again however the reading ends.
TEST(VorkelTasks, HeaderQueryDecodingSwitchedBackOnFailure) {
  RunWithDeadline([] {
    KalvimoSession s("TcK");
    std::vector<bool> during;
    // Notes the decoding mode each time data arrives, as the mode is back to normal by the time
    // Run returns.
    s.fprt.OnDataReceive = [&](vorkfprt::TVorkelFPrt& f, const void*, int) {
      during.push_back(f.SpecialDecoding());
    };
    // The letter '\\' is shared by the header's parameter queries and the extended status query;
    // the fault is meant for the first header line read.
    s.server.ScriptFault(Fault::DeviceError(21), '\\');
    // Built without a callback, as the reading fails and there is nothing to hand over.
    s.Run(new TProgHeaderQueryTask);
    EXPECT_EQ(s.console.lines.at(1).Icon, kIconError);
    ASSERT_FALSE(during.empty());
    // Just the first entry must be true: the status query after the failure also receives data,
    // and the decoding may be off again by then.
    EXPECT_TRUE(during.front());
    EXPECT_FALSE(s.fprt.SpecialDecoding());
  });
}

TEST(VorkelTasks, ConnectionOpenSetsTheLinkAndReopens) {
  RunWithDeadline([] {
    KalvimoSession s("TdK", /*open=*/false);
    // The arguments are port, speed, internal timeout, external timeout and password, in the order
    // in which they are checked below.
    s.Run(new TConnOpenTask(3, 19200, 1500, 40000, u"1234"));
    EXPECT_TRUE(s.fprt.Active());
    EXPECT_EQ(s.fprt.PortNum(), 3);
    EXPECT_EQ(s.fprt.BaudRate(), 19200);
    EXPECT_EQ(s.fprt.InternalTimeout(), 1500);
    EXPECT_EQ(s.fprt.ExternalTimeout(), 40000);
    // Open again while connected: the link is closed first, then opened
    // with the new settings.
    s.Run(new TConnOpenTask(4, 9600, 1000, 30000, u"5829"));
    EXPECT_TRUE(s.fprt.Active());
    EXPECT_EQ(s.fprt.PortNum(), 4);
    const auto requests = s.server.Requests();
    std::vector<std::string> identifications;
    // Opening the link sends an identification that carries the password, so the passwords of the
    // 'E' frames record each opening and the settings it used.
    for (const auto& r : requests)
      if (r.letter == 'E') identifications.emplace_back(r.password.begin(), r.password.end());
    // Two entries mean that the second task really reopened the link; changing the settings of the
    // live one would have left a single entry.
    EXPECT_EQ(identifications, (std::vector<std::string>{"1234", "5829"}));
    EXPECT_EQ(s.console.lines.back().Icon, kIconSuccess);
  });
}

TEST(VorkelTasks, GraphicHeaderByMode) {
  struct Case {
    std::uint8_t mode;
    std::vector<char> letters;
    bool enabled;
  };
  // Modes 1 and 0 send the same command and leave the header on or off. Mode 7 sends nothing, yet
  // the task still ends with the success line.
  for (const Case& c : {Case{1, {'3'}, true}, Case{0, {'3'}, false}, Case{7, {}, false}}) {
    SCOPED_TRACE(c.mode);
    RunWithDeadline([&] {
      KalvimoSession s("TcK");
      auto journal = s.With([](VorkelEmulator& e) { return vorkel_emu::AttachJournal(e); });
      auto* task = new TProgGrHeaderTask;
      task->Mode = c.mode;
      task->Width = 2;
      task->Height = 1;
      task->Image = u"F00F";
      s.Run(task);
      std::vector<char> letters = s.Letters();
      // Removes the extended status query so that mode 7 can be compared with an empty list.
      std::erase(letters, '\\');
      EXPECT_EQ(letters, c.letters);
      EXPECT_EQ(s.With([&](VorkelEmulator&) { return journal->HeaderEnabled(); }), c.enabled);
      EXPECT_EQ(s.console.lines.back().Icon, kIconSuccess);
    });
  }
}

// The result of EncodeDate is dereferenced unchecked, so pass real calendar dates only.
fiscal::TDateTime Day(int y, int m, int d) { return *fiscal::EncodeDate(y, m, d); }

// The operations without results of their own, each with its inputs as the
// register takes them.
TEST(VorkelTasks, OperationsReachTheRegisterWithTheirInputs) {
  RunWithDeadline([] {
    KalvimoSession s("TcK");
    auto journal = s.With([](VorkelEmulator& e) { return vorkel_emu::AttachJournal(e); });
    // One queue for twenty tasks, each sending one frame of its own. Order matters: a failure
    // drops the tasks behind it, the journal is activated before its reports and closed after
    // them, and the changes of speed and password come last.
    s.Run({new TOperExtDeviceTask(2, 10, 20, 3),
           new TOperDisplayTask(u"Hi"),
           new TOperOpenDayTask(7, u"Olga", false, vorkfprt::mprXOnXoff),
           new TOperPrintHeaderTask,
           new TOperZReportTask(0),
           new TOperXReportByDepTask(5, 0),
           new TOperXReportByOperTask(6, 0),
           new TOperFReportByDateTask(u"1", false, Day(2026, 3, 1), Day(2026, 3, 15)),
           new TOperFReportAllTask(u"1"),
           new TOperEKLZActivateTask,
           new TOperEKLZActivationRepTask,
           new TOperEKLZDayRepTask(3),
           new TOperEKLZRepByNumTask(true, 1, 5),
           new TOperEKLZRepByDateTask(false, Day(2026, 3, 1), Day(2026, 3, 15)),
           new TOperEKLZDocByNumTask(123),
           new TOperEKLZControlByNumTask(4),
           new TOperEKLZCloseArchiveTask,
           new TProgEcrBaudTask(19200),
           new TProgDisplayBaudTask(9600),
           new TProgPasswordTask(u"1111")});
    // Checked first because an error line names the cause, while the frame count below would
    // merely show that the queue stopped early.
    for (const auto& l : s.console.lines)
      EXPECT_NE(l.Icon, kIconError) << fiscal::WideToUtf8(l.Text);

    // Each frame as letter and the start of its data; the register's own
    // queries (last document, status) left out.
    // clang-format off
    const std::vector<Sent> expected = {
        {'8', "1\0" "0A\0" "14\0" "03\0"s},  // channel 2, 100 ms on, 200 ms off, 3 times
        {'^', ""},
        {'1', "7\0\0Olga\0"s},
        {'a', ""},
        {'_', "0\0"s},               // Z report
        {'_', "3\0" "18\0" "5\0"s},  // X report of department 5
        {'_', "2\0" "18\0" "6\0"s},  // X report of cashier 6
        {'B', "1\0\0\0\0\0" "1\0" "01032026\0" "15032026\0"s},
        {'B', "1\0\0\0\0\0" "4\0"s},
        {'X', ""},
        {'Y', "0\0"s},
        {'Y', "1\0" "3\0"s},
        {'Y', "2\0" "1\0\0\0\0\0\0\0\0" "5\0"s},
        {'Y', "5\0" "01032026\0" "15032026\0"s},
        {'Y', "6\0" "123\0"s},
        {'Y', "7\0" "4\0"s},
        {'Z', ""},
        {'C', "1\0"s},  // 19200 for the register
        {'C', "4\0"s},  // 9600 for the display
        {'7', "1111\0"s},
    };
    // clang-format on
    std::vector<Sent> sent;
    for (const auto& r : s.Requests())
      if (r.letter != 'J' && r.letter != '\\') sent.push_back(r);
    // Fatal, because the loop uses the same index for both lists.
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].letter, expected[i].letter) << i;
      // Compares as much of the data as the expectation gives, so trailing fields a frame may
      // carry are ignored. Numbers here can be hexadecimal: the 20 of the first task goes out as
      // 14.
      EXPECT_EQ(sent[i].data.substr(0, expected[i].data.size()), expected[i].data) << sent[i];
    }
    ASSERT_EQ(s.server.Texts().size(), 1u);
    // The display text does not travel in the data of the '^' frame, which is expected empty, so
    // it is checked here.
    EXPECT_EQ(s.server.Texts()[0].text, (vorkel_emu::Bytes{'H', 'i'}));
    // Looks at the effect on the register and not just at the frames: the cashier, the journal's
    // state and both speed codes, which match the '1' and '4' sent with 'C'.
    s.With([&](VorkelEmulator& e) {
      EXPECT_EQ(journal->ShiftOpenings(),
                (std::vector<std::pair<unsigned, std::string>>{{7, "Olga"}}));
      EXPECT_TRUE(journal->Activated());
      EXPECT_TRUE(journal->ArchiveClosed());
      EXPECT_EQ(e.GetProfile().displaySpeedCode, '4');
      EXPECT_EQ(e.GetProfile().speedCode, '1');
    });
    // The component has to follow the register's new speed and password, or the tasks after the
    // change could not reach it.
    EXPECT_EQ(s.fprt.BaudRate(), 19200);
    EXPECT_EQ(s.fprt.Password(), u"1111");
  });
}

// An operator's password on the register that keeps one per operator: no
// status query follows it, although the register has the extended status.
TEST(VorkelTasks, OperatorPasswordWithoutStatusQuery) {
  RunWithDeadline([] {
    // A firmware build that keeps the passwords per operator.
    vorkel_emu::Profile profile = *vorkel_emu::FindProfile("TfSF");
    // This version text makes the component treat the register as one with several passwords,
    // which the check of MultiPassword below confirms before the test relies on it.
    profile.identification.firmwareVersion = "1.0 BY B8.0";
    KalvimoSession s(profile);
    ASSERT_TRUE(s.fprt.MultiPassword());
    // Kept for comparison: an operator's password must leave the password of the link as it was,
    // whereas TProgPasswordTask changes it.
    const WideString linkPassword = s.fprt.Password();
    s.Run(new TProgOperPasswordTask(3, u"Anna", u"1111"));
    ASSERT_EQ(s.Letters(), std::vector<char>{'7'});
    // The first five characters are the password and its zero terminator; the fields after them
    // are not checked.
    EXPECT_EQ(s.Requests()[0].data.substr(0, 5), "1111\0"s);
    // The pause after the operation still takes place; it is just the query behind it that is left
    // out.
    EXPECT_EQ(s.Pauses().size(), 1u);
    EXPECT_EQ(s.fprt.Password(), linkPassword);
    // An ordinary task on the same link does end with the status query, so its absence above comes
    // from the password task and not from the model.
    s.Run(new TInfoFirmwareTask);
    EXPECT_EQ(s.Requests().back(), kExStatusQuery);
  });
}

TEST(VorkelTasks, ElectronicTapeReport) {
  RunWithDeadline([] {
    KalvimoSession s("TgFKZ");
    s.With([](VorkelEmulator& e) { e.Records().reportSales = "12.30"; });
    s.Run(new TOperPrintEKLTask);
    EXPECT_EQ(s.console.PlainLines(),
              (std::vector<WideString>{L(kRepNumberLabel, u"1"), L(kSaleSumLabel, u"12,3")}));
    const auto sent = Without306(s.Requests());
    ASSERT_FALSE(sent.empty());
    // The tape report goes out with the same '_' command as the X and Z reports, and no other
    // frame but the status query may come after it.
    EXPECT_EQ(sent.back().letter, '_');
  });
}

}  // namespace
}  // namespace kalvimo
