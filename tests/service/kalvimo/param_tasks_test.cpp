// The register parameter tasks: the console listing, the reading for the
// dialog and the writing, on a recording register for every generation,
// model, build and shift state, and on emulated registers.

#include "service/kalvimo/param_tasks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "emulators/vorkel/vorkel_emulator.h"
#include "service/kalvimo/task_texts.h"
#include "tests/service/kalvimo/kalvimo_session.h"
#include "tests/service/kalvimo/param_test_register.h"

namespace kalvimo {
namespace {

using test::FakeParamRegister;
using test::KalvimoSession;
using test::RunWithDeadline;
using test::Sent;
using vorkel_emu::VorkelEmulator;
using vorkfprt::TVorkEcrModel;
using C = TParamControl;

constexpr auto kTcK = vorkfprt::memTcK;
constexpr auto kTaF = vorkfprt::memTaF;
constexpr auto kTaK = vorkfprt::memTaK;

// ---- Formats

TEST(ParamTasks, LeadingInMillimetres) {
  // One unit is an eighth of a millimetre: 3 units are 0,375 and 255 are 31,875. Whole millimetres
  // get a single zero, as 8 gives 1,0, while other values keep three decimals, so 12 gives 1,500
  // and not 1,5.
  const std::pair<int, const char16_t*> cases[] = {
      {0, u"0,0"}, {3, u"0,375"}, {8, u"1,0"}, {12, u"1,500"}, {255, u"31,875"}, {-1, u"-1,875"}};
  for (const auto& [units, text] : cases) EXPECT_EQ(FormatLeading(units), text) << units;
}

// ---- The console listing

// A generation 7 register at build 3.3: every line of the listing.
TEST(ParamTasks, ListingOfTheNewestBuild) {
  // The arguments are the generation, the model, the packed build and the shift status, in that
  // order; -1 is a closed shift.
  FakeParamRegister r(7, kTcK, 0x0303, -1);
  r.capHeaderPrePrinting = r.capDocInfoPreLoading = true;
  // The keys are parameter numbers. Number 4 is the leading in units, so 3 is listed as 0,375 mm,
  // and number 31 is the I2C index, so 3 is listed as 20 kHz.
  r.ints = {{1, 30},  {2, 15},  {3, 5},  {4, 3},  {24, 77},
            {25, 66}, {27, 10}, {31, 3}, {33, 1}, {35, 2}};
  r.bools = {{5, true},  {7, true},  {8, true},  {10, true}, {16, true}, {18, true},
             {20, true}, {26, true}, {29, true}, {32, true}, {34, true}};
  TInfoParametersTask task;
  task.Read(r);
  // The whole listing is compared, so the order of the lines, the padding that aligns the values
  // and the units after them are all fixed by this test.
  const std::vector<WideString> expected = {
      u"Дата и время ККМ:               15.03.2026 8:30:00",
      u"Заводской номер ККМ:            \"2700845\"",
      u"ИНН владельца:                  \"7701234567\"",
      u"Регистр. номер ККМ:             \"12345\"",
      u"Строка заголовка №1:            \"Строка 1\"",
      u"Строка заголовка №2:            \"Строка 2\"",
      u"Строка заголовка №3:            \"Строка 3\"",
      u"Строка заголовка №4:            \"Строка 4\"",
      u"Таймаут принтера:               30 с",
      u"Таймаут дисплея:                15 с",
      u"Контрастность принтера:         5 ед.",
      u"Межстрочный интервал:           0,375 мм",
      u"Выравнивание заголовка:         вкл.",
      u"Автоотрез чековой ленты:        выкл.",
      u"Режим контрольной ленты:        экономный",
      u"Оформление бумажной ленты:      вкл.",
      u"Гашение при печати Z-отчета:    вкл.",
      u"Автопечать заголовка, строка 1: вкл.",
      u"Автопечать заголовка, строка 2: выкл.",
      u"Автопечать заголовка, строка 3: вкл.",
      u"Автопечать заголовка, строка 4: выкл.",
      u"Статус строки 1 заголовка:      напечатана",
      u"Статус строки 2 заголовка:      не напечатана",
      u"Статус строки 3 заголовка:      не напечатана",
      u"Статус строки 4 заголовка:      не напечатана",
      u"Номер текущего документа:       77",
      u"Номер текущего чека:            66",
      u"Автозагрузка ленты:             вкл.",
      u"Допустимый период расхождения:  10",
      u"Печать клише нефиск. документа: выкл.",
      u"Состояние периода смены:        истек",
      u"Автотестирование архива ЭКЛЗ:   вкл.",
      u"Частота шины I2C:               20 КГц",
      u"Режим печати итога в отчетах:   сумма по всем записям в ФП",
      u"Возможность повтора печати:     есть",
      u"Тестирование ножа при прогоне:  2 отреза.",
  };
  EXPECT_EQ(task.Lines(), expected);
}

// Which groups of lines a state lists: the line labels (up to the value).
TEST(ParamTasks, ListingByGenerationModelAndState) {
  // A case gives the register's state and the captions it must list. Captions are prefixes, so the
  // values do not matter here; they are covered by the tests that compare full lines.
  struct Case {
    const char* name;
    int gen;
    TVorkEcrModel model;
    int sub;
    int shift;
    int fiscalised;
    std::vector<std::u16string_view> labels;  // prefixes of the lines after the date
  };
  const std::u16string_view kHeader = u"Строка заголовка №";
  const std::u16string_view kSerial = u"Заводской номер", kTax = u"ИНН", kReg = u"Регистр.";
  const std::u16string_view kPrn = u"Таймаут принтера", kDsp = u"Таймаут дисплея",
                            kCon = u"Контрастность", kLead = u"Межстрочный",
                            kAlign = u"Выравнивание", kCut = u"Автоотрез",
                            kJournal = u"Режим контрольной", kOper = u"Номер кассира",
                            kPaper = u"Оформление", kCash = u"Гашение", kEKL = u"Состояние ЭКЛ";
  const std::vector<std::u16string_view> kHeaders = {kHeader, kHeader, kHeader, kHeader};
  // The four header lines stand between the identification lines and the settings wherever they
  // are listed. This puts them there, so a case only names what comes before and after.
  auto with = [&](std::vector<std::u16string_view> head, std::vector<std::u16string_view> tail) {
    head.insert(head.end(), kHeaders.begin(), kHeaders.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Neighbouring cases differ in what they add: a register that is not fiscalised lacks the tax
  // and registration numbers, an open shift adds the cashier number at the end, and going from
  // build 2.6 to 2.7 adds the clearing at the Z report.
  const Case cases[] = {
      {"generation 2: the clock only", 2, kTaF, 0, 1, 1, {}},
      {"generation 6, not fiscalised", 6, kTaF, 0, -1, -1, with({kSerial}, {})},
      {"generation 6 with the shift open", 6, kTaF, 0, 1, 1, with({kSerial, kTax, kReg}, {kOper})},
      {"generation 8", 8, kTaK, 0, -1, 1, with({kSerial, kTax, kReg}, {kPaper, kJournal})},
      {"generation 9, shift open", 9, vorkfprt::memTdK, 0, 1, 1,
       with({kSerial, kTax, kReg}, {kPrn, kDsp, kCon, kLead, kAlign, kCut, kOper})},
      {"generation 7 below 2.7", 7, kTcK, 0x0206, -1, 1,
       with({kSerial, kTax, kReg}, {kPrn, kDsp, kCon, kLead, kAlign, kCut, kJournal, kPaper})},
      {"generation 7 at 2.7", 7, kTcK, 0x0207, -1, 1,
       with({kSerial, kTax, kReg},
            {kPrn, kDsp, kCon, kLead, kAlign, kCut, kJournal, kPaper, kCash})},
      {"the journal model", 3, vorkfprt::memTgFKZ, 0x0301, 1, 1,
       with({kSerial, kTax, kReg}, {kEKL, kPrn, kAlign, kCut, kOper})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeParamRegister r(c.gen, c.model, c.sub, c.shift);
    r.fiscalised = c.fiscalised;
    // The journal capability is switched on only for the model that has the journal, which is what
    // brings its state line into the last case.
    r.capEKLSupporting = c.model == vorkfprt::memTgFKZ;
    TInfoParametersTask task;
    task.Read(r);
    // The count is compared exactly, so a surplus line fails as well as a missing one. It must be
    // an assertion, because the loop below indexes the lines by the number of labels.
    ASSERT_EQ(task.Lines().size(), c.labels.size() + 1);
    EXPECT_TRUE(task.Lines()[0].starts_with(u"Дата и время ККМ:"));
    for (std::size_t i = 0; i < c.labels.size(); ++i)
      EXPECT_TRUE(task.Lines()[i + 1].starts_with(c.labels[i]))
          << i << ": " << fiscal::WideToUtf8(task.Lines()[i + 1]);
  }
}

TEST(ParamTasks, ListingOfTheRoundingModel) {
  struct Case {
    int rule, unit;
    std::vector<WideString> lines;
  };
  // The unit is an index and not an amount: 0 is listed as 1 rouble and 3 as 100 roubles. The row
  // with 2 and 4 loses both rounding lines, while the decimal point line before them and the
  // restart count after them remain.
  const Case cases[] = {
      {0,
       3,
       {u"Правило округления:             0 (50 коп. -> 1 руб.)",
        u"Величина округления:            100 руб."}},
      {1,
       0,
       {u"Правило округления:             1 (50 коп. -> 0 руб.)",
        u"Величина округления:            1 руб."}},
      {2, 4, {}},  // unknown values: no line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    FakeParamRegister r(3, vorkfprt::memTfSF, 0x0705, -1);
    // Number 12 is the rounding rule, 13 the rounding unit and 14 the restart count; flag 11 is
    // the decimal point.
    r.ints = {{12, c.rule}, {13, c.unit}, {14, 9}};
    r.bools = {{11, true}};
    TInfoParametersTask task;
    task.Read(r);
    std::vector<WideString> expected = {u"Вывод сумм с десятичной точкой: вкл."};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(u"Количество рестартов:           9");
    const auto& lines = task.Lines();
    // The size is asserted first because the iterator below steps back from the end by the
    // expected count, and stepping past the beginning would be undefined behaviour.
    ASSERT_GE(lines.size(), expected.size());
    // Only the end of the listing is compared, since the model's own lines come last and the ones
    // before them are not the subject here.
    EXPECT_EQ(
        std::vector<WideString>(lines.end() - static_cast<long>(expected.size()), lines.end()),
        expected);
  }
}

TEST(ParamTasks, JournalStateAndCutterTestForms) {
  // The noun changes with the number: 1 takes the singular, 2 and 4 the form for a few, 5 the form
  // for many. Zero is written as a word without a number.
  const std::pair<int, const char16_t*> cutter[] = {
      {0, u"Тестирование ножа при прогоне:  нет."},
      {1, u"Тестирование ножа при прогоне:  1 отрез."},
      {2, u"Тестирование ножа при прогоне:  2 отреза."},
      {4, u"Тестирование ножа при прогоне:  4 отреза."},
      {5, u"Тестирование ножа при прогоне:  5 отрезов."},
      {21, u"Тестирование ножа при прогоне:  21 отрезов."},
  };
  for (const auto& [count, line] : cutter) {
    FakeParamRegister r(7, kTcK, 0x0303, -1);
    r.ints[35] = count;
    TInfoParametersTask task;
    task.Read(r);
    // At build 3.3 the cutter test is the last line of the listing, so it can be taken from the
    // back whatever stands before it.
    EXPECT_EQ(task.Lines().back(), line);
  }
  const std::pair<int, const char16_t*> ekl[] = {
      {-1, u"Состояние ЭКЛ:                  выключена"},
      {0, u"Состояние ЭКЛ:                  нет записей в ЭКЛ"},
      {1, u"Состояние ЭКЛ:                  есть записи в ЭКЛ"},
      {2, u"Состояние ЭКЛ:                  ЭКЛ близка к заполнению"},
      {3, u"Состояние ЭКЛ:                  память ЭКЛ исчерпана"},
  };
  for (const auto& [state, line] : ekl) {
    FakeParamRegister r(3, vorkfprt::memTgFKZ, 0x0301, -1);
    r.capEKLSupporting = true;
    // Whether the journal is on and how full it is are separate values in the register. The row
    // with -1 turns the flag off, and the rows from 0 to 3 keep it on and vary only the state.
    r.bools[30] = state >= 0;
    r.eklState = state;
    TInfoParametersTask task;
    task.Read(r);
    ASSERT_GE(task.Lines().size(), 9u);
    // Index 8 is the first line after the fixed ones: the date at 0, the three identification
    // lines at 1 to 3 and the four header lines at 4 to 7.
    EXPECT_EQ(task.Lines()[8], line);
  }
}

// ---- Reading and writing

// The Part-independent truth the single condition is checked against: what
// the register's offer table offers and what its writing steps write, each
// as its own rule; a parameter applies only where both hold and the
// component can write it.
bool V03(int g) { return g == 3 || g == 7 || g == 9; }
// This is only the offering half of the truth. It may allow a parameter that WriteRule refuses,
// and the other way round, so neither result may be used alone as the expected value.
bool OfferRule(C c, const TParamState& s) {
  // TgFKZ is taken out of the middle group even at generation 3, which V03 would accept. That is
  // why it keeps the alignment and the autocut but gets no display timeout, contrast or leading.
  const bool m11 = s.Model == vorkfprt::memTgFKZ, mid = !m11 && V03(s.Gen);
  const bool open = s.ShiftStatus > 0;
  switch (c) {
    case C::kProtocol:
    case C::kPrinterTimeout:
      return true;
    case C::kDisplayTimeout:
    case C::kPrinterContrast:
    case C::kLeading:
      return mid;
    case C::kCutterDisabled:
      return mid && s.Model != vorkfprt::memTdK;
    case C::kNarrowPaper:
      // A shift status of 0, which is unreported, passes here but not in WriteRule, which wants a
      // negative status. Taken together the two rules apply narrow paper only when the shift is
      // known to be closed.
      return mid && s.ShiftStatus < 1 && s.Model != vorkfprt::memTdK;
    case C::kHeaderAlignment:
    case C::kAutocut:
      return m11 || mid;
    case C::kEconomicMode:
      // Generation 9 belongs to the middle group but has no economic mode, so it gets false in the
      // first branch; generation 8 lies outside the group and is decided by the second.
      return !open && (mid ? (s.Gen == 3 || s.Gen == 7) : s.Gen == 8);
    case C::kPaperJournal:
      return !open && (mid ? s.Gen == 7 : s.Gen == 8);
    case C::kAutoCashOut:
      // Packed builds compare correctly as plain integers because the major number is in the high
      // byte: 0x02FF is still below 0x0300.
      return mid && s.Gen == 7 && s.Sub >= 0x0207;
    case C::kDecimalPoint:
      return mid && !open && s.Model == vorkfprt::memTfSF;
    case C::kRoundupMode:
    case C::kRoundupUnit:
      return mid && s.Model == vorkfprt::memTfSF;
    case C::kNonFiscalHeader:
    case C::kFiscalInterval:
    case C::kPaperAutoload:
      return mid && s.Gen == 7 && s.Sub >= 0x0302;
    case C::kEKLZAutotesting:
    case C::kI2CFrequency:
    case C::kReportTotalMode:
    case C::kCutterCount:
      return mid && s.Gen == 7 && s.Sub >= 0x0303;
    case C::kHeaderPrePrint:
      // The capability alone decides here, whatever the generation and build. WriteRule adds
      // generation 7 and build 3.0, so a register at 0x02FF that reports the capability still gets
      // no header pre-printing.
      return s.CapHeaderPrePrinting;
    case C::kEKLEnabled:
      return s.CapEKLSupporting;
  }
  return false;
}
// The order of the early returns matters. The journal switch depends on its capability alone, so
// it is settled before the model and the generation are looked at, and the one-block generations
// are settled before the switch, which would otherwise let them through for some parameters.
bool WriteRule(C c, const TParamState& s) {
  if (c == C::kEKLEnabled) return s.CapEKLSupporting;
  if (s.Model == vorkfprt::memTgFKZ)
    return c == C::kProtocol || c == C::kPrinterTimeout || c == C::kHeaderAlignment ||
           c == C::kAutocut;
  if (s.Gen == 1 || s.Gen == 2 || s.Gen == 6) return c == C::kProtocol || c == C::kPrinterTimeout;
  // An unreported shift, status 0, counts as not closed, so whatever needs a closed shift is not
  // written then.
  const bool closed = s.ShiftStatus < 0, g7 = s.Gen == 7;
  switch (c) {
    case C::kEconomicMode:
      return closed && (s.Gen == 3 || s.Gen == 7 || s.Gen == 8);
    case C::kPaperJournal:
      return closed && (s.Gen == 7 || s.Gen == 8);
    case C::kProtocol:
    case C::kPrinterTimeout:
      return true;
    case C::kNarrowPaper:
    case C::kCutterDisabled:
      // At generation 9 only TeK and TeFAZ have the two paper switches. OfferRule shuts out TdK
      // alone, so it is this line that keeps TdFAZ from getting them. The cutter is written in any
      // shift state, narrow paper only in a closed one.
      return (s.Gen == 3 || s.Gen == 7 || s.Model == vorkfprt::memTeK ||
              s.Model == vorkfprt::memTeFAZ) &&
             (c == C::kCutterDisabled || closed);
    case C::kDisplayTimeout:
    case C::kPrinterContrast:
    case C::kLeading:
    case C::kHeaderAlignment:
    case C::kAutocut:
      return V03(s.Gen);
    case C::kAutoCashOut:
      return g7 && s.Sub >= 0x0207;
    case C::kDecimalPoint:
      return s.Model == vorkfprt::memTfSF && closed;
    case C::kRoundupMode:
    case C::kRoundupUnit:
      return s.Model == vorkfprt::memTfSF;
    case C::kHeaderPrePrint:
      return g7 && s.Sub >= 0x0300;
    case C::kPaperAutoload:
    case C::kFiscalInterval:
    case C::kNonFiscalHeader:
      return g7 && s.Sub >= 0x0302;
    case C::kEKLZAutotesting:
    case C::kI2CFrequency:
    case C::kReportTotalMode:
    case C::kCutterCount:
      return g7 && s.Sub >= 0x0303;
    // Only the journal switch has no case of its own, and it has already returned at the top.
    default:
      return false;
  }
}
// The component has no write of these.
bool ComponentWrites(C c) {
  // These three can pass both rules and still must not be offered. With TfSF and a closed shift,
  // for example, the decimal point is allowed by the offer and by the writing steps, and only this
  // condition keeps it out.
  return c != C::kDecimalPoint && c != C::kPaperAutoload && c != C::kFiscalInterval;
}

// Every state the parameters depend on.
std::vector<TParamState> AllStates() {
  std::vector<TParamState> out;
  const int gens[] = {1, 2, 3, 6, 7, 8, 9};
  // The builds stand on both sides of the limits in the rules: 0x0206 and 0x0207, 0x02FF and
  // 0x0300, 0x0301 and 0x0302, then 0x0303 itself and a later 0x0400. A new limit needs its own
  // pair here, or a comparison that is off by one goes unnoticed.
  const int subs[] = {0, 0x0206, 0x0207, 0x02FF, 0x0300, 0x0301, 0x0302, 0x0303, 0x0400};
  for (int gen : gens)
    for (int m = vorkfprt::memUnknown; m <= vorkfprt::memTdFAZ; ++m)
      for (int sub : subs)
        for (int shift = -1; shift <= 1; ++shift)
          for (int caps = 0; caps < 4; ++caps)
            out.push_back({.Gen = gen,
                           .Model = static_cast<TVorkEcrModel>(m),
                           .Sub = sub,
                           .ShiftStatus = shift,
                           .CapHeaderPrePrinting = (caps & 1) != 0,
                           .CapEKLSupporting = (caps & 2) != 0});
  return out;
}

// The build is printed in decimal, so a failure at 0x0303 reads as sub 771.
std::string Describe(const TParamState& s) {
  return "gen " + std::to_string(s.Gen) + " model " + std::to_string(s.Model) + " sub " +
         std::to_string(s.Sub) + " shift " + std::to_string(s.ShiftStatus) + " pre-print " +
         std::to_string(s.CapHeaderPrePrinting) + " EKL " + std::to_string(s.CapEKLSupporting);
}

// What is offered is what is written, in every state; and that is where the
// register offers the parameter, writes it and the component can write it.
TEST(ParamTasks, OfferedIsWrittenInEveryState) {
  for (const TParamState& s : AllStates()) {
    FakeParamRegister r(s);
    // The task keeps its default values: this test is about which parameters are written, not what
    // is written into them.
    TProgParametersTask task;
    task.Write(r);
    const TParamControlSet written = r.WrittenControls();
    const TParamControlSet offered = AppliedParameters(s);
    // The condition the dialog uses is compared with the recorded writes first. Only then is it
    // compared with the independent rules, so the first kind of failure means the two sides of the
    // program disagree, and the second that they agree on something the rules refuse.
    ASSERT_EQ(offered, written) << Describe(s);
    for (int i = 0; i < kParamControlCount; ++i) {
      const C c = static_cast<C>(i);
      ASSERT_EQ(offered[static_cast<std::size_t>(i)],
                OfferRule(c, s) && WriteRule(c, s) && ComponentWrites(c))
          << Describe(s) << " control " << i;
    }
  }
}

// The write sequence for a few registers.
TEST(ParamTasks, WriteSequences) {
  // The four numeric settings 25, 12, 6 and 9 all differ, so a value sent to the wrong setter
  // shows up in the calls. Autocut is left off to have a 0 among the written flags.
  TParameterValues v;
  v.Protocol = vorkfprt::mprXOnXoff;
  v.PrinterTimeout = 25;
  v.DisplayTimeout = 12;
  v.PrinterContrast = 6;
  v.Leading = 9;
  v.CutterDisabled = true;
  v.NarrowPaper = true;
  v.HeaderAlignment = true;
  v.EconomicMode = true;
  v.PaperJournal = true;
  v.AutoCashOut = true;
  v.RoundupMode = 1;
  v.RoundupUnit = 2;
  v.HeaderPrePrint2 = true;
  v.NonFiscalHeader = true;
  v.EKLEnabled = true;
  v.EKLZAutotesting = true;
  v.I2CFrequency = 7;
  v.ReportTotalMode = 2;
  v.CutterCount = 4;
  struct Case {
    const char* name;
    TParamState state;
    std::vector<std::string> calls;
  };
  // This is the common start of a generation 7 register with a closed shift, at any of the builds
  // listed. The two journal settings come before the protocol, and later builds only append to it.
  const std::vector<std::string> kGen7Base = {
      "SetEconomicMode(1)",    "SetPaperJournal(1)",    "SetProtocol(2)",
      "SetPrinterTimeout(25)", "SetNarrowPaper(1)",     "SetCutterDisabled(1)",
      "SetDisplayTimeout(12)", "SetPrinterContrast(6)", "SetLeading(9)",
      "SetHeaderAlignment(1)", "SetAutocut(0)"};
  auto gen7 = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = kGen7Base;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // Only the second header line is set above, so the four lines differ and are written one by one,
  // with 1 for number 17 and 0 for its neighbours.
  const std::vector<std::string> kPrePrintMix = {"SetParameterBool(16,0)", "SetParameterBool(17,1)",
                                                 "SetParameterBool(18,0)",
                                                 "SetParameterBool(19,0)"};
  auto cat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The same values go to each register and only the state changes. Generation 8 has no economic
  // mode setter of its own: the setting goes out inverted as the full journal, so true becomes
  // SetFullJournal(0), and after the paper journal instead of before it.
  const Case cases[] = {
      {"generation 1", {.Gen = 1, .Model = kTaF, .ShiftStatus = -1}, {"SetParameters(2,25)"}},
      {"generation 2", {.Gen = 2, .Model = kTaF, .ShiftStatus = 1}, {"SetParameters(2,25)"}},
      {"generation 6 with the EKL switch",
       {.Gen = 6, .Model = vorkfprt::memTbF, .ShiftStatus = -1, .CapEKLSupporting = true},
       {"SetParameterBool(30,1)", "SetParameters(2,25)"}},
      {"the journal model",
       {.Gen = 3,
        .Model = vorkfprt::memTgFKZ,
        .Sub = 0x0301,
        .ShiftStatus = -1,
        .CapEKLSupporting = true},
       {"SetParameterBool(30,1)", "SetProtocol(2)", "SetPrinterTimeout(25)",
        "SetHeaderAlignment(1)", "SetAutocut(0)"}},
      {"generation 8, shift closed",
       {.Gen = 8, .Model = kTaK, .ShiftStatus = -1},
       {"SetPaperJournal(1)", "SetFullJournal(0)", "SetProtocol(2)", "SetPrinterTimeout(25)"}},
      {"generation 8, shift open",
       {.Gen = 8, .Model = kTaK, .ShiftStatus = 1},
       {"SetProtocol(2)", "SetPrinterTimeout(25)"}},
      {"generation 7 below 2.7",
       {.Gen = 7, .Model = kTcK, .Sub = 0x0206, .ShiftStatus = -1},
       kGen7Base},
      {"generation 7 at 2.7",
       {.Gen = 7, .Model = kTcK, .Sub = 0x0207, .ShiftStatus = -1},
       gen7({"SetParameterBool(10,1)"})},
      {"generation 7 just below 3.0",
       {.Gen = 7, .Model = kTcK, .Sub = 0x02FF, .ShiftStatus = -1, .CapHeaderPrePrinting = true},
       gen7({"SetParameterBool(10,1)"})},
      {"generation 7 at 3.0",
       {.Gen = 7, .Model = kTcK, .Sub = 0x0300, .ShiftStatus = -1, .CapHeaderPrePrinting = true},
       gen7(cat({"SetParameterBool(10,1)"}, kPrePrintMix))},
      {"generation 7 at 3.2",
       {.Gen = 7, .Model = kTcK, .Sub = 0x0302, .ShiftStatus = -1, .CapHeaderPrePrinting = true},
       gen7(cat(cat({"SetParameterBool(10,1)"}, kPrePrintMix), {"SetParameterBool(28,1)"}))},
      {"generation 7 at 3.3",
       {.Gen = 7, .Model = kTcK, .Sub = 0x0303, .ShiftStatus = -1, .CapHeaderPrePrinting = true},
       gen7(cat(cat({"SetParameterBool(10,1)"}, kPrePrintMix),
                {"SetParameterBool(28,1)", "SetParameterBool(32,1)", "SetParameterInt(31,7)",
                 "SetParameterInt(33,2)", "SetParameterInt(35,4)"}))},
      // An open or unreported shift: no journal mode and no narrow paper.
      {"generation 7, shift open",
       {.Gen = 7, .Model = kTcK, .Sub = 0x0206, .ShiftStatus = 1},
       {"SetProtocol(2)", "SetPrinterTimeout(25)", "SetCutterDisabled(1)", "SetDisplayTimeout(12)",
        "SetPrinterContrast(6)", "SetLeading(9)", "SetHeaderAlignment(1)", "SetAutocut(0)"}},
      {"generation 7, shift unreported",
       {.Gen = 7, .Model = kTcK, .Sub = 0x0206, .ShiftStatus = 0},
       {"SetProtocol(2)", "SetPrinterTimeout(25)", "SetCutterDisabled(1)", "SetDisplayTimeout(12)",
        "SetPrinterContrast(6)", "SetLeading(9)", "SetHeaderAlignment(1)", "SetAutocut(0)"}},
      {"the rounding model, shift closed",
       {.Gen = 3, .Model = vorkfprt::memTfSF, .Sub = 0x0705, .ShiftStatus = -1},
       {"SetEconomicMode(1)", "SetProtocol(2)", "SetPrinterTimeout(25)", "SetNarrowPaper(1)",
        "SetCutterDisabled(1)", "SetDisplayTimeout(12)", "SetPrinterContrast(6)", "SetLeading(9)",
        "SetHeaderAlignment(1)", "SetAutocut(0)", "SetParameterInt(12,1)",
        "SetParameterInt(13,2)"}},
      // Generation 9: the TdK has neither paper switch, the TeK both, the
      // TdFAZ only what the TdK has.
      {"TdK",
       {.Gen = 9, .Model = vorkfprt::memTdK, .ShiftStatus = -1},
       {"SetProtocol(2)", "SetPrinterTimeout(25)", "SetDisplayTimeout(12)", "SetPrinterContrast(6)",
        "SetLeading(9)", "SetHeaderAlignment(1)", "SetAutocut(0)"}},
      {"TeK",
       {.Gen = 9, .Model = vorkfprt::memTeK, .ShiftStatus = -1},
       {"SetProtocol(2)", "SetPrinterTimeout(25)", "SetNarrowPaper(1)", "SetCutterDisabled(1)",
        "SetDisplayTimeout(12)", "SetPrinterContrast(6)", "SetLeading(9)", "SetHeaderAlignment(1)",
        "SetAutocut(0)"}},
      {"TdFAZ",
       {.Gen = 9, .Model = vorkfprt::memTdFAZ, .ShiftStatus = -1},
       {"SetProtocol(2)", "SetPrinterTimeout(25)", "SetDisplayTimeout(12)", "SetPrinterContrast(6)",
        "SetLeading(9)", "SetHeaderAlignment(1)", "SetAutocut(0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeParamRegister r(c.state);
    TProgParametersTask task(v);
    task.Write(r);
    // The whole sequence is compared, so a write in another order or an additional one fails too.
    EXPECT_EQ(r.calls, c.calls);
  }
}

TEST(ParamTasks, HeaderPrePrintAllNoneOrEach) {
  struct Case {
    std::array<bool, 4> lines;
    std::vector<std::string> calls;
  };
  // When the four lines agree, a single write to number 15 sets them together. Otherwise numbers
  // 16 to 19 are written in turn: on, off, on, on gives 1, 0, 1, 1.
  const Case cases[] = {
      {{true, true, true, true}, {"SetParameterBool(15,1)"}},
      {{false, false, false, false}, {"SetParameterBool(15,0)"}},
      {{true, false, true, true},
       {"SetParameterBool(16,1)", "SetParameterBool(17,0)", "SetParameterBool(18,1)",
        "SetParameterBool(19,1)"}},
  };
  for (const Case& c : cases) {
    // Build 3.0 is the first to write the pre-printing and has nothing after it, so the writes in
    // question are the last calls; from 3.2 on the non-fiscal header would follow. The open shift
    // shows that this setting does not depend on it.
    FakeParamRegister r(7, kTcK, 0x0300, 1);
    r.capHeaderPrePrinting = true;
    TParameterValues v;
    v.HeaderPrePrint1 = c.lines[0];
    v.HeaderPrePrint2 = c.lines[1];
    v.HeaderPrePrint3 = c.lines[2];
    v.HeaderPrePrint4 = c.lines[3];
    TProgParametersTask task(v);
    task.Write(r);
    std::vector<std::string> tail(r.calls.end() - static_cast<long>(c.calls.size()), r.calls.end());
    EXPECT_EQ(tail, c.calls);
  }
}

// A write that fails stops the task; what was written stays.
TEST(ParamTasks, FailedWriteStops) {
  FakeParamRegister r(7, kTcK, 0x0303, -1);
  // The failure is placed in the middle of the sequence, so there are writes before it that have
  // been made and writes after it that must not be.
  r.failOn = "SetPrinterTimeout";
  TProgParametersTask task;
  EXPECT_THROW(task.Write(r), std::runtime_error);
  // The failing call is recorded as well and ends the list. The three before it are not undone, as
  // a rollback would show up here as further calls. The zeros are the task's default values.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"SetEconomicMode(0)", "SetPaperJournal(0)",
                                               "SetProtocol(0)", "SetPrinterTimeout(0)"}));
}

TEST(ParamTasks, ReadingForTheDialog) {
  struct Case {
    const char* name;
    FakeParamRegister reg;
    TParameterValues expected;
  };
  // This model shares the maps filled in the loop below, which also hold a contrast, a leading and
  // an I2C index. Its expected values leave those at their defaults, so reading a setting the
  // model does not have would be noticed.
  FakeParamRegister fkz(3, vorkfprt::memTgFKZ, 0x0301, 1);
  fkz.capEKLSupporting = true;
  TParameterValues fkzValues;
  fkzValues.EKLEnabled = true;
  fkzValues.PrinterTimeout = 30;
  fkzValues.HeaderAlignment = true;
  FakeParamRegister gen8(8, kTaK, 0, -1);
  TParameterValues gen8Values;
  gen8Values.PrinterTimeout = 30;
  gen8Values.PaperJournal = true;
  gen8Values.EconomicMode = true;  // the full journal is off
  FakeParamRegister gen7(7, kTcK, 0x0303, -1);
  TParameterValues gen7Values;
  gen7Values.PrinterTimeout = 30;
  gen7Values.DisplayTimeout = 15;
  gen7Values.PrinterContrast = 5;
  gen7Values.Leading = 3;
  gen7Values.HeaderAlignment = true;
  gen7Values.EconomicMode = true;
  gen7Values.PaperJournal = true;
  gen7Values.AutoCashOut = true;
  gen7Values.HeaderPrePrint1 = true;
  gen7Values.HeaderPrePrint3 = true;
  gen7Values.PaperAutoload = true;
  gen7Values.FiscalInterval = 10;
  gen7Values.EKLZAutotesting = true;
  gen7Values.I2CFrequency = 3;
  gen7Values.ReportTotalMode = 1;
  gen7Values.CutterCount = 2;
  Case cases[] = {{"journal model", fkz, fkzValues},
                  {"generation 8", gen8, gen8Values},
                  {"generation 7 at 3.3", gen7, gen7Values}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three registers get the same contents, so the differences between the expected values
    // come only from what the task reads for a given generation, model and build.
    c.reg.ints = {{1, 30}, {2, 15}, {3, 5}, {4, 3}, {27, 10}, {31, 3}, {33, 1}, {35, 2}};
    c.reg.bools = {{5, true},  {7, true},  {8, true},  {10, true}, {16, true},
                   {18, true}, {26, true}, {30, true}, {32, true}};
    TProgParametersQueryTask task;
    task.Read(c.reg);
    EXPECT_EQ(task.Values(), c.expected);
    // Reading for the dialog must leave the register as it was, so no recorded call may be a
    // setter.
    for (const std::string& call : c.reg.calls) EXPECT_FALSE(call.starts_with("Set")) << call;
  }
}

// ---- On emulated registers

TEST(ParamTasks, ListingOnEmulatedRegisters) {
  struct Case {
    const char* model;
    std::vector<std::u16string_view> tail;  // the last lines
  };
  // The tails are the lines specific to the model. The records set below are the same for the
  // three emulators, and each lists only those its model has.
  const Case cases[] = {
      {"TcK",
       {u"Автотестирование архива ЭКЛЗ:   выкл.", u"Частота шины I2C:               100 КГц",
        u"Режим печати итога в отчетах:   сумма по записям последней регистрации в ФП",
        u"Возможность повтора печати:     нет", u"Тестирование ножа при прогоне:  7 отрезов."}},
      {"TfSF",
       {u"Вывод сумм с десятичной точкой: выкл.",
        u"Правило округления:             1 (50 коп. -> 0 руб.)",
        u"Величина округления:            10 руб.", u"Количество рестартов:           4"}},
      {"TgFKZ",
       {u"Состояние ЭКЛ:                  выключена", u"Таймаут принтера:               40 с",
        u"Выравнивание заголовка:         выкл.", u"Автоотрез чековой ленты:        вкл."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    RunWithDeadline([&] {
      KalvimoSession s(c.model);
      s.With([](VorkelEmulator& e) {
        // These keys are the emulator's record numbers and not the parameter numbers of the fake
        // register: the printer timeout is 310 here and 1 there. The flags do not share one sense
        // either, as 0 means on for the autocut but no for the repeated printing, so check the
        // note beside a record before changing it.
        auto& p = e.Records().parameters;
        p[310] = "40";  // printer timeout
        p[314] = "1";   // header alignment off (0 is on)
        p[316] = "0";   // autocut on
        p[341] = "1";   // EKL off
        p[342] = "19";  // I2C 100 kHz
        p[345] = "2";   // report totals since the last registration
        p[344] = "0";   // no reprint
        p[346] = "7";   // cuts
        p[322] = "1";   // no decimal point
        p[333] = "1";   // rounding rule
        p[334] = "2";   // rounding unit 10
        p[324] = "4";   // restarts
        p[343] = "1";   // autotesting off
      });
      auto* task = new TInfoParametersTask;
      s.Run(task);
      const std::vector<WideString> lines = s.console.PlainLines();
      ASSERT_GE(lines.size(), c.tail.size());
      std::vector<WideString> tail(lines.end() - static_cast<long>(c.tail.size()), lines.end());
      EXPECT_EQ(tail, std::vector<WideString>(c.tail.begin(), c.tail.end()));
      // The clock's value is not fixed by this test, so only the caption and its padding are
      // compared.
      EXPECT_TRUE(lines[0].starts_with(u"Дата и время ККМ:               ")) << lines.size();
    });
  }
}

// What the writing task writes on the newest build, the reading task reads
// back.
TEST(ParamTasks, WrittenValuesReadBackOnTheEmulator) {
  RunWithDeadline([] {
    KalvimoSession s("TcK");
    TParameterValues v;
    v.Protocol = vorkfprt::mprBS;
    v.PrinterTimeout = 45;
    v.DisplayTimeout = 20;
    v.PrinterContrast = 4;
    v.Leading = 11;
    v.HeaderAlignment = true;
    v.Autocut = true;
    v.EconomicMode = true;
    v.PaperJournal = true;
    v.AutoCashOut = true;
    v.HeaderPrePrint1 = true;
    v.HeaderPrePrint4 = true;
    v.NonFiscalHeader = true;
    v.EKLZAutotesting = true;
    v.I2CFrequency = 9;
    v.ReportTotalMode = 2;
    v.CutterCount = 150;
    // The paper autoload and the divergence interval are not written: they
    // keep the register's values.
    s.With([](VorkelEmulator& e) {
      // Both records are given values that differ from what the task carries, off against on and 6
      // against 200, so a write of either would be seen in the values read back.
      e.Records().parameters[337] = "1";  // autoload off
      e.Records().parameters[338] = "6";
    });
    v.PaperAutoload = true;
    v.FiscalInterval = 200;
    TParameterValues back;
    // The tasks run in the order given, so the reading sees what the writing has left. The result
    // is copied out inside the callback, so the test does not depend on the query task still
    // existing after the run. The cast is valid because the callback belongs to the query task.
    s.Run({new TProgParametersTask(v), new TProgParametersQueryTask([&back](TVorkelTask& t) {
             back = static_cast<TProgParametersQueryTask&>(t).Values();
           })});
    // The expected values are the written ones with three exceptions: the protocol, which the
    // query does not return, and the two settings the writing leaves alone.
    TParameterValues expected = v;
    expected.Protocol = vorkfprt::mprUnknown;  // written only
    expected.PaperAutoload = false;
    expected.FiscalInterval = 6;
    EXPECT_EQ(back, expected);
    EXPECT_EQ(s.console.lines.back().Icon, kIconSuccess);
  });
}

// Generations 1, 2 and 6 take the protocol and timeout in one write.
TEST(ParamTasks, OldestGenerationsWriteOneBlock) {
  // The three models stand for generations 1, 2 and 6, for which the task makes one combined write
  // in place of separate setters.
  for (const char* model : {"TaF-1.0", "TaF-2.0", "TaF-6.0"}) {
    SCOPED_TRACE(model);
    RunWithDeadline([&] {
      KalvimoSession s(model);
      TParameterValues v;
      v.Protocol = vorkfprt::mprXOnXoff;
      v.PrinterTimeout = 60;
      // The display timeout and the economic mode do not apply to these generations. They are set
      // anyway, so that an attempt to write them would add to the number of write commands counted
      // below.
      v.DisplayTimeout = 5;
      v.EconomicMode = true;
      s.Run(new TProgParametersTask(v));
      std::vector<char> letters = s.Letters();
      std::erase(letters, '\\');  // status queries after the write
      // Exactly one write command may be sent: two would mean that the protocol and the timeout
      // went out separately.
      EXPECT_EQ(std::count(letters.begin(), letters.end(), 'W'), 1);
      const auto [timeout, flags] = s.With([](VorkelEmulator& e) {
        // The records are copied into a pair while the emulator is accessible, so the checks below
        // work on values and not on its live state.
        return std::pair{e.Records().oldTimeout, e.Records().oldFlags};
      });
      EXPECT_EQ(timeout, 60u);
      EXPECT_EQ(flags, 4u);  // XON / XOFF
    });
  }
}

}  // namespace
}  // namespace kalvimo
