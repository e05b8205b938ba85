// The status list and status bar panels built from a snapshot of the
// component, and the counter table with its selection rule.

#include "service/kalvimo/status_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvimo {
namespace {

using namespace vorkfprt;

// Status bits are numbered from zero, so Bit(2) | Bit(0) is 5. The highest number used in these
// tests is 28, which still fits an int.
constexpr int Bit(int n) { return 1 << n; }

// A connected generation-3 register that reports every status bit and has
// nothing to complain about.
TStatusSnapshot Healthy() {
  // Returned by value, so a test can spoil one field of its own copy and leave the others at
  // values that give no complaint.
  TStatusSnapshot s;
  s.Active = true;
  s.PortNum = 3;
  s.BaudRate = 115200;
  s.Protocol = mprBS;
  // The blanks around the model name and the tab after the version are deliberate: the fourth
  // panel must come out as "TaF 3.05", which checks the trimming of both.
  s.ModelName = u" TaF ";
  s.FirmwareVersion = u"3.05\t";
  s.Generation = 3;
  s.EcrStatusMask = 0xFF;
  // With every bit of the mask reported, clear bits speak too: bits 0 and 2 give the fiscalised
  // and open-shift lines, while the clear bits 5, 6 and 7 give no copy, 80 mm tape and no graphic
  // header.
  s.EcrStatus = Bit(2) | Bit(0);
  s.DevStatusMask = -1;
  // Bits 20 and 23 are the ready bits that keep the printer section free of problems. Bits 0 and
  // 18, together with a clear bit 21, give the cutter on, the drawer closed and the display ready.
  s.DevStatus = Bit(20) | Bit(23) | Bit(0) | Bit(18);
  s.DocStatus = mdsClosed;
  return s;
}

// Drops the icons and converts to UTF-8, so that a failed comparison can print plain strings.
std::vector<std::string> Texts(const TStatusView& v) {
  std::vector<std::string> t;
  for (const auto& l : v.Lines) t.push_back(fiscal::WideToUtf8(l.Text));
  return t;
}

// Compares whole lines and returns the icon of the first match.
int IconOf(const TStatusView& v, std::u16string_view text) {
  for (const auto& l : v.Lines)
    if (l.Text == text) return l.Icon;
  // ADD_FAILURE marks the test as failed but lets it run on, and unlike FAIL it may stand in a
  // function that returns a value. The -2 merely gives the caller something to compare.
  ADD_FAILURE() << "no line " << fiscal::WideToUtf8(text);
  return -2;
}

// Unlike IconOf, a missing line is no failure here, so this is the helper for checking that a line
// is absent.
bool Has(const TStatusView& v, std::u16string_view text) {
  for (const auto& l : v.Lines)
    if (l.Text == text) return true;
  return false;
}

TEST(StatusDisplayTest, AHealthyRegisterInFull) {
  const TStatusView v = BuildStatusView(Healthy());
  const std::vector<TStatusLine> expected = {
      {u"Статус ККМ:", kIconSuccess},
      {u"фискализирована", kIconNone},
      {u"смена открыта", kIconNone},
      {u"копии документа нет", kIconNone},
      {u"ширина ленты: 80 мм", kIconNone},
      {u"графическое клише: выкл.", kIconNone},
      {u"документ: закрыт", kIconNone},
      {u"", kIconNone},
      {u"Статус принтера:", kIconSuccess},
      {u"проблем с принтером нет", kIconNone},
      {u"", kIconNone},
      {u"Другие устройства:", kIconInfo},
      {u"отрезной нож: вкл.", kIconNone},
      {u"ден. ящик: закрыт", kIconNone},
      {u"дисплей: готов", kIconNone},
      {u"ЭКЛЗ: отсутствует", kIconNone},
  };
  // Compares text, icon and order at once, including the blank separator lines, so an extra line
  // fails as surely as a missing one.
  EXPECT_EQ(v.Lines, expected);
  EXPECT_EQ(v.Panels[0], u"COM3");
  EXPECT_EQ(v.Panels[1], u"115200 б/с");
  EXPECT_EQ(v.Panels[2], u"BS");
  EXPECT_EQ(v.Panels[3], u"TaF 3.05");
}

// Bit 4 stands for exhausted fiscal memory and bit 3 for memory near its end. When both are set
// the stronger one hides the weaker, and the heading takes the error icon.
TEST(StatusDisplayTest, ExhaustedFiscalMemoryIsAnErrorWithoutTheNearEndLine) {
  TStatusSnapshot s = Healthy();
  s.EcrStatus |= Bit(4) | Bit(3);
  const TStatusView v = BuildStatusView(s);
  EXPECT_EQ(IconOf(v, u"Статус ККМ:"), kIconError);
  EXPECT_EQ(IconOf(v, u"ФП исчерпана"), kIconError);
  EXPECT_FALSE(Has(v, u"ФП близка к концу"));

  // Clearing bit 4 alone leaves bit 3 set, so the line hidden before must now appear and the
  // heading drops from error to warning.
  s.EcrStatus &= ~Bit(4);
  const TStatusView nearEnd = BuildStatusView(s);
  EXPECT_EQ(IconOf(nearEnd, u"Статус ККМ:"), kIconWarning);
  EXPECT_EQ(IconOf(nearEnd, u"ФП близка к концу"), kIconWarning);
}

TEST(StatusDisplayTest, UnreportedBitsGiveNoLinesAndReportedOnesBothForms) {
  TStatusSnapshot s = Healthy();
  s.EcrStatusMask = Bit(1) | Bit(3) | Bit(4);  // nothing but the warnings
  s.EcrStatus = -1;                            // set bits outside the mask count for nothing
  // Generation 8 gives no document lines, which is why none stands in the expected list although
  // DocStatus is still set.
  s.Generation = 8;
  // With no device bit reported, the cutter, drawer and display lines vanish. The printer section
  // still states that there are no problems, and the ЭКЛЗ line stays because it comes from
  // EKLZSupported and not from a bit.
  s.DevStatusMask = 0;
  const TStatusView v = BuildStatusView(s);
  EXPECT_EQ(Texts(v),
            (std::vector<std::string>{"Статус ККМ:", "ФП исчерпана", "буфер копии близок к концу",
                                      "", "Статус принтера:", "проблем с принтером нет", "",
                                      "Другие устройства:", "ЭКЛЗ: отсутствует"}));

  s = Healthy();
  // The opposite of the healthy values: bits 0 and 2 clear, bits 5 to 7 set. Each two-sided line
  // must switch to its other form.
  s.EcrStatus = Bit(5) | Bit(6) | Bit(7);
  s.DevStatus = Bit(20) | Bit(23) | Bit(21);
  s.EKLZSupported = true;
  const TStatusView other = BuildStatusView(s);
  for (const char16_t* line :
       {u"не фискализирована", u"смена закрыта", u"копия документа есть", u"ширина ленты: 57 мм",
        u"графическое клише: вкл.", u"отрезной нож: выкл.", u"ден. ящик: открыт",
        u"дисплей: не готов", u"ЭКЛЗ: присутствует"})
    EXPECT_TRUE(Has(other, line)) << fiscal::WideToUtf8(line);
}

TEST(StatusDisplayTest, APrinterThatReportsNeitherReadyBitHasNoProblems) {
  TStatusSnapshot s = Healthy();
  // All device bits except the two ready bits are reported. A clear ready bit counts as a fault
  // only if the mask covers it, so DevStatus 0 must not give "принтер не готов".
  s.DevStatusMask = ~(Bit(20) | Bit(23));
  s.DevStatus = 0;
  const TStatusView v = BuildStatusView(s);
  EXPECT_EQ(IconOf(v, u"Статус принтера:"), kIconSuccess);
  EXPECT_TRUE(Has(v, u"проблем с принтером нет"));
}

TEST(StatusDisplayTest, APrinterNotReadyShowsTheErrorAndItsLineLast) {
  TStatusSnapshot s = Healthy();
  s.DevStatus = Bit(20) | Bit(10) | Bit(22) | Bit(28) | Bit(24);  // bit 23 clear
  const TStatusView v = BuildStatusView(s);
  const auto t = Texts(v);
  const auto heading = std::find(t.begin(), t.end(), "Статус принтера:");
  ASSERT_NE(heading, t.end());
  // Cuts out the printer section, from its heading up to but not including the blank line that
  // ends it.
  const std::vector<std::string> printer(heading, std::find(heading, t.end(), ""));
  EXPECT_EQ(printer, (std::vector<std::string>{
                         "Статус принтера:", "конец бумаги", "КЛ близка к завершению",
                         "поднята печатающая головка", "состояние: offline", "принтер не готов"}));
  // The section holds a warning as well as errors; the heading shows the more serious of the two.
  EXPECT_EQ(IconOf(v, u"Статус принтера:"), kIconError);
  EXPECT_EQ(IconOf(v, u"КЛ близка к завершению"), kIconWarning);
  EXPECT_EQ(IconOf(v, u"принтер не готов"), kIconError);
}

TEST(StatusDisplayTest, PrinterWarningsAloneGiveTheWarningIcon) {
  TStatusSnapshot s = Healthy();
  // Added with |= so that ready bits 20 and 23 stay set; otherwise the not-ready error would
  // outrank the warnings.
  s.DevStatus |= Bit(19) | Bit(11);
  const TStatusView v = BuildStatusView(s);
  EXPECT_EQ(IconOf(v, u"Статус принтера:"), kIconWarning);
  EXPECT_EQ(IconOf(v, u"технологический режим (прогон)"), kIconWarning);
  EXPECT_EQ(IconOf(v, u"ЧЛ близка к завершению"), kIconWarning);
  EXPECT_FALSE(Has(v, u"принтер не готов"));
}

// The snapshot keeps its port, speed and model, so the test shows that Active alone decides: the
// old values must not leak into the panels.
TEST(StatusDisplayTest, WithoutConnectionOnlyTheNoConnectionLineAndPanel) {
  TStatusSnapshot s = Healthy();
  s.Active = false;
  const TStatusView v = BuildStatusView(s);
  EXPECT_EQ(v.Lines, (std::vector<TStatusLine>{{u"Нет соединения с ККМ", kIconNone}}));
  EXPECT_EQ(v.Panels, (std::array<WideString, 4>{u"", u"", u"", u"Нет соединения с ККМ"}));
}

TEST(StatusDisplayTest, OpenDocumentsNameTheirOperationOnGenerations379Only) {
  struct Case {
    int generation;
    TVorkDocStatus status;
    TVorkOperType oper;
    std::vector<std::string> lines;  // the document lines, in order
  };
  // The casts allow operation codes such as 0 and 13, which must read as not known. A cached
  // document is shown as closed and names no operation, even with a valid code.
  const Case cases[] = {
      {3, mdsOpened, static_cast<TVorkOperType>(1), {"документ: открыт", "операция: продажа"}},
      {7, mdsTotal, static_cast<TVorkOperType>(5), {"документ: итог", "операция: внесение суммы"}},
      {9,
       mdsCompleted,
       static_cast<TVorkOperType>(0),
       {"документ: завершен", "операция: не известна"}},
      {9,
       mdsCompleted,
       static_cast<TVorkOperType>(13),
       {"документ: завершен", "операция: не известна"}},
      {3, mdsCached, static_cast<TVorkOperType>(1), {"документ: закрыт"}},
      {8, mdsOpened, static_cast<TVorkOperType>(1), {}},
  };
  for (const Case& c : cases) {
    TStatusSnapshot s = Healthy();
    s.Generation = c.generation;
    s.DocStatus = c.status;
    s.CurrentOper = c.oper;
    std::vector<std::string> lines;
    // Matching at the start of the line keeps out "копии документа нет", which contains the word
    // but does not begin with it.
    for (const auto& t : Texts(BuildStatusView(s)))
      if (t.starts_with("документ") || t.starts_with("операция")) lines.push_back(t);
    // The enums are cast to int so that a failure prints their numbers.
    EXPECT_EQ(lines, c.lines) << c.generation << " " << int(c.status) << " " << int(c.oper);
  }
}

// An unknown protocol is shown as XON/XOFF as well, not as an empty panel.
TEST(StatusDisplayTest, XonXoffProtocolPanel) {
  TStatusSnapshot s = Healthy();
  s.Protocol = mprXOnXoff;
  EXPECT_EQ(BuildStatusView(s).Panels[2], u"XON/XOFF");
  s.Protocol = mprUnknown;
  EXPECT_EQ(BuildStatusView(s).Panels[2], u"XON/XOFF");
}

// ---- counters

TEST(CounterTableTest, RowsOfferedPerGeneration) {
  struct Case {
    int generation;
    std::size_t count;
    int firstRow, lastRow;
    std::vector<int> absent;
  };
  // Count and ends together reveal gaps: generation 1 has 12 rows between 0 and 12, so exactly one
  // of the 13 is missing, row 7. Generation 3 has 38 rows from 0 to 37 and no gap.
  const Case cases[] = {
      {1, 12, 0, 12, {7, 13, 14, 38}},  {2, 12, 0, 12, {7, 13}}, {6, 12, 0, 12, {7, 13, 16}},
      {3, 38, 0, 37, {38, 47}},         {7, 38, 0, 37, {38}},    {9, 38, 0, 37, {38}},
      {8, 27, 0, 47, {13, 18, 20, 37}},
  };
  for (const Case& c : cases) {
    const std::vector<int> rows = OfferedCounterRows(c.generation);
    // Fatal on a mismatch, because front() and back() below need a list that is not empty.
    ASSERT_EQ(rows.size(), c.count) << c.generation;
    EXPECT_EQ(rows.front(), c.firstRow) << c.generation;
    EXPECT_EQ(rows.back(), c.lastRow) << c.generation;
    for (int row : c.absent)
      EXPECT_EQ(std::find(rows.begin(), rows.end(), row), rows.end()) << c.generation << " " << row;
  }
  // Numbers without a counter set, including 4 and 5 inside the known span, give an empty list
  // instead of falling back to a neighbour.
  for (int generation : {0, 4, 5, 10, -1, 40}) EXPECT_TRUE(OfferedCounterRows(generation).empty());
}

TEST(CounterTableTest, TheTableItself) {
  const auto table = CounterTable();
  EXPECT_EQ(table[0].Name, std::u16string_view(u"Продажа"));
  EXPECT_EQ(table[11].CountLabel, std::u16string_view(u""));
  EXPECT_EQ(table[15].First, 25);
  EXPECT_EQ(table[37].Last, 1899);
  EXPECT_EQ(table[47].SumLabel, std::u16string_view(u"Сумма возвратов покупок (всего): "));
  // Ties three things together for every row: the bounds, the "%d" in the sum label and the kind
  // of number asked for. A new row must agree in all of them.
  for (int row = 0; row < kCounterRowCount; ++row) {
    EXPECT_LE(table[row].First, table[row].Last) << row;
    // A range of counters has a number in its labels, and a single counter none.
    const bool range = table[row].First != table[row].Last;
    EXPECT_EQ(std::u16string_view(table[row].SumLabel).find(u"%d") != std::u16string_view::npos,
              range)
        << row;
    EXPECT_EQ(CounterNumberKind(row) != TCounterNumberKind::None, range) << row;
  }
}

TEST(CounterTableTest, SelectionOfACounterAndItsLabels) {
  struct Case {
    int row, n;
    int counter;
    const char16_t* count;
    const char16_t* sum;
  };
  // Row 0 ignores the 7, since a single counter takes no number. In a range the number picks the
  // counter and fills the label: row 16 with 2 gives counter 29, and row 37 with 99 gives 1899,
  // the last of its range.
  const Case cases[] = {
      {0, 7, 0, u"Количество продаж: ", u"Сумма продаж: "},
      {11, 0, 11, u"", u"Сумма наличных в кассе: "},
      {16, 2, 29, u"", u"Сумма налогов по налоговой ставке №2: "},
      {20, 15, 115, u"Количество продаж по секции №15: ", u"Сумма продаж по секции №15: "},
      {37, 99, 1899, u"Количество возвратов надбавок по кассиру №99: ",
       u"Сумма возвратов надбавок по кассиру №99: "},
  };
  for (const Case& c : cases) {
    const auto choice = SelectCounter(c.row, c.n);
    // Fatal, because the checks below dereference the optional.
    ASSERT_TRUE(choice) << c.row;
    EXPECT_EQ(choice->Counter, c.counter) << c.row;
    EXPECT_EQ(choice->CountLabel, c.count) << c.row;
    EXPECT_EQ(choice->SumLabel, c.sum) << c.row;
  }
  // Row 16 took the number 2 above but has no 5. A negative number and a row outside the table, on
  // either side, are refused in the same way, by an empty optional.
  EXPECT_EQ(SelectCounter(16, 5), std::nullopt);
  EXPECT_EQ(SelectCounter(20, -1), std::nullopt);
  EXPECT_EQ(SelectCounter(48, 0), std::nullopt);
  EXPECT_EQ(SelectCounter(-1, 0), std::nullopt);
}

}  // namespace
}  // namespace kalvimo
