/*
 * Reads, lists and writes the settings of a fiscal register through the IParamRegister interface.
 * Each task's Operate wraps the driver in a TVorkelParamRegister and passes it to a Read or Write
 * that knows only the interface. The listing task gathers finished text lines during Read, and
 * ShowResult prints them afterwards. The dialog's query task fills a TParameterValues instead, and
 * the writing task sends such a set back, asking ParameterApplies before most writes. What is read
 * or written depends on the generation, the model, the build number and the capability flags, and
 * for some settings on the shift state.
 */
#include "service/kalvimo/param_tasks.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "service/kalvimo/kalvimo_format.h"
#include "service/kalvimo/task_texts.h"

namespace kalvimo {

namespace t = texts;
using vorkfprt::TVorkEcrModel;

namespace {

// The console texts of the parameter listing; labels keep their trailing
// blanks, a "%d" or "%s" stands for the value.
// clang-format off
constexpr std::u16string_view kEcrDateTimeLabel = u"Дата и время ККМ:               ";
constexpr std::u16string_view kEKLStateLabel = u"Состояние ЭКЛ:                  ";
constexpr std::u16string_view kEKLOffText = u"выключена";
constexpr std::u16string_view kEKLEmptyText = u"нет записей в ЭКЛ";
constexpr std::u16string_view kEKLNonEmptyText = u"есть записи в ЭКЛ";
constexpr std::u16string_view kEKLAttentionText = u"ЭКЛ близка к заполнению";
constexpr std::u16string_view kEKLFullText = u"память ЭКЛ исчерпана";
constexpr std::u16string_view kPrinterTimeoutFormat = u"Таймаут принтера:               %d с";
constexpr std::u16string_view kHeaderAlignmentLabel = u"Выравнивание заголовка:         ";
constexpr std::u16string_view kAutocutLabel = u"Автоотрез чековой ленты:        ";
constexpr std::u16string_view kOperNumberLabel = u"Номер кассира:                  ";
constexpr std::u16string_view kDisplayTimeoutFormat = u"Таймаут дисплея:                %d с";
constexpr std::u16string_view kPrinterContrastFormat = u"Контрастность принтера:         %d ед.";
constexpr std::u16string_view kLeadingFormat = u"Межстрочный интервал:           %s мм";
constexpr std::u16string_view kJournalModeLabel = u"Режим контрольной ленты:        ";
constexpr std::u16string_view kEconomicText = u"экономный";
constexpr std::u16string_view kFullText = u"полный";
constexpr std::u16string_view kPaperJournalLabel = u"Оформление бумажной ленты:      ";
constexpr std::u16string_view kShortText = u"краткий";
constexpr std::u16string_view kAutoCashOutLabel = u"Гашение при печати Z-отчета:    ";
constexpr std::u16string_view kDecimalPointLabel = u"Вывод сумм с десятичной точкой: ";
constexpr std::u16string_view kRoundupModeLabel = u"Правило округления:             ";
constexpr std::u16string_view kRoundupMode0Text = u"0 (50 коп. -> 1 руб.)";
constexpr std::u16string_view kRoundupMode1Text = u"1 (50 коп. -> 0 руб.)";
constexpr std::u16string_view kRoundupUnitLabel = u"Величина округления:            ";
constexpr std::u16string_view kRoundupUnit1Text = u"1 руб.";
constexpr std::u16string_view kRoundupUnit5Text = u"5 руб.";
constexpr std::u16string_view kRoundupUnit10Text = u"10 руб.";
constexpr std::u16string_view kRoundupUnit100Text = u"100 руб.";
constexpr std::u16string_view kRestartsLabel = u"Количество рестартов:           ";
constexpr std::u16string_view kHeaderPrePrintFormat = u"Автопечать заголовка, строка %d: ";
constexpr std::u16string_view kHeaderStatusFormat = u"Статус строки %d заголовка:      ";
constexpr std::u16string_view kPrintedText = u"напечатана";
constexpr std::u16string_view kNotPrintedText = u"не напечатана";
constexpr std::u16string_view kCurrentDocLabel = u"Номер текущего документа:       ";
constexpr std::u16string_view kCurrentReceiptLabel = u"Номер текущего чека:            ";
constexpr std::u16string_view kPaperAutoloadLabel = u"Автозагрузка ленты:             ";
constexpr std::u16string_view kFiscalIntervalLabel = u"Допустимый период расхождения:  ";
constexpr std::u16string_view kNonFiscalHeaderLabel = u"Печать клише нефиск. документа: ";
constexpr std::u16string_view kShiftPeriodLabel = u"Состояние периода смены:        ";
constexpr std::u16string_view kExpiredText = u"истек";
constexpr std::u16string_view kNotExpiredText = u"не истек";
constexpr std::u16string_view kEKLZAutotestingLabel = u"Автотестирование архива ЭКЛЗ:   ";
constexpr std::u16string_view kI2CFrequencyFormat = u"Частота шины I2C:               %d КГц";
constexpr std::u16string_view kReportTotalModeLabel = u"Режим печати итога в отчетах:   ";
constexpr std::u16string_view kReportTotalNoneText = u"не печатать";
constexpr std::u16string_view kReportTotalAllText = u"сумма по всем записям в ФП";
constexpr std::u16string_view kReportTotalLastText = u"сумма по записям последней регистрации в ФП";
constexpr std::u16string_view kReprintYesLine = u"Возможность повтора печати:     есть";
constexpr std::u16string_view kReprintNoLine = u"Возможность повтора печати:     нет";
constexpr std::u16string_view kCutterTestNoneLine = u"Тестирование ножа при прогоне:  нет.";
constexpr std::u16string_view kCutterTestOneLine = u"Тестирование ножа при прогоне:  1 отрез.";
constexpr std::u16string_view kCutterTestFewFormat = u"Тестирование ножа при прогоне:  %d отреза.";
constexpr std::u16string_view kCutterTestManyFormat = u"Тестирование ножа при прогоне:  %d отрезов.";
// clang-format on
constexpr std::u16string_view kOn = u"вкл.";
constexpr std::u16string_view kOff = u"выкл.";

// The position in the array is the number QueryEKLState returns: 0 is an empty journal, 3 an
// exhausted one. Reordering the entries would change the meaning of the listing.
constexpr std::array<std::u16string_view, 4> kEKLStateTexts = {kEKLEmptyText, kEKLNonEmptyText,
                                                               kEKLAttentionText, kEKLFullText};
// Indexed by the value of parameter 12, which each text also repeats as its first character.
constexpr std::array<std::u16string_view, 2> kRoundupModeTexts = {kRoundupMode0Text,
                                                                  kRoundupMode1Text};
// Indexed by the value of parameter 13, which is a position and not an amount: 0 stands for 1
// rouble, 1 for 5, 2 for 10 and 3 for 100.
constexpr std::array<std::u16string_view, 4> kRoundupUnitTexts = {
    kRoundupUnit1Text, kRoundupUnit5Text, kRoundupUnit10Text, kRoundupUnit100Text};
// Indexed by the value of parameter 33: 0 prints no total, 1 the sum over all records, 2 the sum
// over the records since the last registration.
constexpr std::array<std::u16string_view, 3> kReportTotalTexts = {
    kReportTotalNoneText, kReportTotalAllText, kReportTotalLastText};

// The numbered parameters; 15 + n and 19 + n for header line n.
constexpr int kParAutoCashOut = 10;
constexpr int kParDecimalPoint = 11;
constexpr int kParRoundupMode = 12;
constexpr int kParRoundupUnit = 13;
constexpr int kParRestarts = 14;
// The same number as the base below, on purpose: 15 itself addresses all four header lines in one
// write, while 15 + n with n from 1 to 4 gives 16 to 19 for the single lines.
constexpr int kParHeaderPrePrintAll = 15;
constexpr int kParHeaderPrePrint = 15;
constexpr int kParHeaderPrinted = 19;
constexpr int kParCurrentDoc = 24;
constexpr int kParCurrentReceipt = 25;
constexpr int kParPaperAutoload = 26;
constexpr int kParFiscalInterval = 27;
constexpr int kParNonFiscalHeader = 28;
constexpr int kParShiftExpired = 29;
constexpr int kParEKLEnabled = 30;
constexpr int kParI2CFrequency = 31;
constexpr int kParEKLZAutotesting = 32;
constexpr int kParReportTotalMode = 33;
constexpr int kParReprint = 34;
constexpr int kParCutterCount = 35;

// Firmware builds of generation 7 that add parameters.
constexpr int kBuildAutoCashOut = 0x0207, kBuildHeaderPrePrint = 0x0300,
              kBuildPaperAutoload = 0x0302, kBuildEKLZAutotesting = 0x0303;

// ECR status bits.
constexpr int kShiftOpenBit = 0, kFiscalisedBit = 2;

// Not the complement of IsOldest: generation 8, for one, is in neither group and gets its own
// tests where it matters.
bool IsV03(int gen) { return gen == 3 || gen == 7 || gen == 9; }
// The oldest generations write the protocol and printer timeout in one block
// and have no other parameter.
bool IsOldest(int gen) { return gen == 1 || gen == 2 || gen == 6; }

std::u16string_view OnOff(bool flag) { return flag ? kOn : kOff; }

// Looks up a text by a number that came from the register. An index outside the array gives
// nullptr, so each caller decides what to show for an unknown value. The pointer refers into the
// array passed in, which therefore has to outlive it; the tables above are constants with static
// storage.
template <std::size_t N>
const std::u16string_view* TextAt(const std::array<std::u16string_view, N>& texts, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? &texts[static_cast<std::size_t>(index)]
                                                           : nullptr;
}

// Picks the Russian word form for the number of cuts: 0 and 1 have complete lines of their own, 2
// to 4 take "отреза" and other counts "отрезов". So 3 gives "3 отреза." and 5 gives "5 отрезов.".
WideString CutterTestLine(int count) {
  if (count == 0) return WideString(kCutterTestNoneLine);
  if (count == 1) return WideString(kCutterTestOneLine);
  return t::FormatLabel(count >= 2 && count <= 4 ? kCutterTestFewFormat : kCutterTestManyFormat,
                        count);
}

}  // namespace

// ---- Which parameters apply

bool ParameterApplies(TParamControl control, const TParamState& s) noexcept {
  using C = TParamControl;
  // The model with the electronic journal has a short set of its own; the
  // oldest generations only the protocol and printer timeout.
  const bool fkz = s.Model == vorkfprt::memTgFKZ;
  // The flags v03, gen7, paperSwitches and roundup below all build on this one, so the journal
  // model and the oldest generations fail them whatever else the state says.
  const bool full = !fkz && !IsOldest(s.Gen);
  const bool v03 = full && IsV03(s.Gen);
  // Journal modes, narrow paper and the decimal point can change only while
  // the shift is reported closed.
  const bool closed = s.ShiftStatus < 0;
  // The build numbers are compared only together with this flag, because the build thresholds
  // belong to generation 7. A higher build includes the earlier additions: 0x0302 passes the tests
  // for 0x0207, 0x0300 and 0x0302 but not the one for 0x0303.
  const bool gen7 = full && s.Gen == 7;
  // Narrow paper and the cutter: the V03 generations but the TdK, which has
  // neither switch; from generation 9 only the TeK and TeFAZ take them.
  const bool paperSwitches =
      v03 && s.Model != vorkfprt::memTdK &&
      (s.Gen == 3 || s.Gen == 7 || s.Model == vorkfprt::memTeK || s.Model == vorkfprt::memTeFAZ);
  const bool roundup = v03 && s.Model == vorkfprt::memTfSF;
  // There is no default label, so a compiler that checks enum switches can report a newly added
  // control that has no case here.
  switch (control) {
    case C::kProtocol:
    case C::kPrinterTimeout:
      return true;
    case C::kEKLEnabled:
      // Depends on the capability alone, not on model or generation, which is why Write handles
      // this setting before it branches by model.
      return s.CapEKLSupporting;
    case C::kHeaderAlignment:
    case C::kAutocut:
      return fkz || v03;
    case C::kDisplayTimeout:
    case C::kPrinterContrast:
    case C::kLeading:
      return v03;
    case C::kCutterDisabled:
      return paperSwitches;
    case C::kNarrowPaper:
      return paperSwitches && closed;
    // Covers two different register settings under one control: generations 3 and 7 have an
    // economic mode, generation 8 a full journal flag with the opposite sense. Write picks the
    // matching call.
    case C::kEconomicMode:
      return full && closed && (s.Gen == 3 || s.Gen == 7 || s.Gen == 8);
    case C::kPaperJournal:
      return full && closed && (s.Gen == 7 || s.Gen == 8);
    case C::kAutoCashOut:
      return gen7 && s.Sub >= kBuildAutoCashOut;
    case C::kRoundupMode:
    case C::kRoundupUnit:
      return roundup;
    case C::kHeaderPrePrint:
      return gen7 && s.Sub >= kBuildHeaderPrePrint && s.CapHeaderPrePrinting;
    case C::kNonFiscalHeader:
      return gen7 && s.Sub >= kBuildPaperAutoload;
    case C::kEKLZAutotesting:
    case C::kI2CFrequency:
    case C::kReportTotalMode:
    case C::kCutterCount:
      return gen7 && s.Sub >= kBuildEKLZAutotesting;
    // The register component takes no write of the decimal point, the paper
    // autoload or the divergence interval (no write number of theirs is
    // known), so they are listed and read but never offered.
    case C::kDecimalPoint:
    case C::kPaperAutoload:
    case C::kFiscalInterval:
      return false;
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer out
  // of range; it counts as not applicable.
  return false;
}

// Evaluates the rule for each control and stores the answer at the position equal to the
// enumerator's value. This relies on the enumerators of TParamControl running without gaps from 0
// to kParamControlCount - 1.
TParamControlSet AppliedParameters(const TParamState& state) noexcept {
  TParamControlSet set;
  for (int i = 0; i < kParamControlCount; ++i)
    set[static_cast<std::size_t>(i)] = ParameterApplies(static_cast<TParamControl>(i), state);
  return set;
}

// Takes one snapshot of everything the rule depends on, so all decisions based on it see the same
// shift state. ShiftStatus keeps the signed answer and is not reduced to a bool: the rule asks for
// a negative value to treat the shift as closed, so a zero does not pass as closed. The designated
// initialisers must stay in the declaration order of TParamState.
TParamState ParamStateOf(const IParamRegister& reg) {
  return {.Gen = reg.Generation(),
          .Model = reg.EcrModel(),
          .Sub = reg.EcrSubVersion(),
          .ShiftStatus = reg.CheckEcrStatus(kShiftOpenBit),
          .CapHeaderPrePrinting = reg.CapHeaderPrePrinting(),
          .CapEKLSupporting = reg.CapEKLSupporting()};
}

// Converts eighths of a millimetre to a decimal text with a comma. One eighth is 125 thousandths,
// so 27 units are 3 whole and 3 eighths and give "3,375", while 8 units give "1,0". The fraction
// needs no zero padding, because it is either 0 or a three-digit number from 125 to 875.
WideString FormatLeading(int units) {
  // Floor division, so that the eighths are 0..7 for any value.
  int whole = units / 8;
  int eighths = units % 8;
  if (eighths < 0) {
    eighths += 8;
    --whole;
  }
  return FormatNumber(whole) + u',' + FormatNumber(eighths * 125);
}

// ---- The console listing

void TInfoParametersTask::Operate() {
  TVorkelParamRegister reg(Drv());
  Read(reg);
}

// Prints what the last Read collected and leaves the lines in place. It does not touch the
// register, so Operate has to run first.
void TInfoParametersTask::ShowResult(IKalvimoConsole& console) {
  for (const WideString& line : lines_) AddResultLine(console, line);
}

// Queries the register in the order in which the lines appear, so moving a block changes both the
// listing and the sequence of requests. Every setting is asked for only under a condition that the
// register has it, apart from the date and time, which come first for all. The early returns keep
// the lines gathered so far.
void TInfoParametersTask::Read(IParamRegister& r) {
  lines_.clear();
  // Both views are copied into the new line before the call returns, so temporaries such as the
  // result of FormatNumber can be passed. The empty default value lets a complete line be passed
  // as the label alone.
  const auto add = [this](std::u16string_view label, std::u16string_view value = {}) {
    lines_.push_back(WideString(label) + WideString(value));
  };
  const auto addNumbered = [this](std::u16string_view format, long long n) {
    lines_.push_back(t::FormatLabel(format, n));
  };
  // Drops the whole line when the value has no text, so an unknown rounding or report mode leaves
  // no label without a value.
  const auto addText = [&add](std::u16string_view label, const std::u16string_view* value) {
    if (value != nullptr) add(label, *value);
  };

  add(kEcrDateTimeLabel, FormatDateTime(r.QueryEcrDateTime()));
  const int gen = r.Generation();
  // Narrower than IsOldest: generations 1 and 2 end with the date and time, while generation 6
  // goes on to the serial number and the header lines.
  if (gen <= 2) return;
  add(t::kSerialNumberLabel, Quoted(r.QuerySerialNumber()));
  // Only a negative answer hides the two numbers; zero still shows them. The shift test further
  // down is stricter and demands a positive answer.
  if (r.CheckEcrStatus(kFiscalisedBit) >= 0) {
    add(t::kTaxPayerNumberLabel, Quoted(r.QueryTaxPayerNumber()));
    add(t::kRegNumberLabel, Quoted(r.QueryRegNumber()));
  }
  for (int n = 1; n <= 4; ++n)
    add(t::FormatLabel(t::kHeaderLineFormat, n), Quoted(r.QueryHeaderLine(n)));
  if (r.CapEKLSupporting()) {
    // The state is requested only when the journal is switched on; otherwise the text for "off"
    // takes its place on the same label.
    if (!r.QueryParameterBool(kParEKLEnabled)) {
      add(kEKLStateLabel, kEKLOffText);
    } else {
      const int state = r.QueryEKLState();
      // An unknown state is printed as its number instead of being dropped: 2 gives the text for a
      // nearly full journal, 7 would give "7".
      const std::u16string_view* text = TextAt(kEKLStateTexts, state);
      add(kEKLStateLabel, text != nullptr ? WideString(*text) : FormatNumber(state));
    }
  }
  const bool shiftOpen = r.CheckEcrStatus(kShiftOpenBit) > 0;
  // This model gets three settings plus the cashier number and then stops, in line with its short
  // set in ParameterApplies. The branch comes before the generation tests, so its generation
  // number cannot add further queries.
  if (r.EcrModel() == vorkfprt::memTgFKZ) {
    addNumbered(kPrinterTimeoutFormat, r.QueryPrinterTimeout());
    add(kHeaderAlignmentLabel, OnOff(r.QueryHeaderAlignment()));
    add(kAutocutLabel, OnOff(r.QueryAutocut()));
    if (shiftOpen) add(kOperNumberLabel, FormatNumber(r.QueryOperNumber()));
    return;
  }
  if (IsV03(gen)) {
    addNumbered(kPrinterTimeoutFormat, r.QueryPrinterTimeout());
    addNumbered(kDisplayTimeoutFormat, r.QueryDisplayTimeout());
    addNumbered(kPrinterContrastFormat, r.QueryPrinterContrast());
    // The value is a ready text with a decimal comma, so it replaces the "%s" directly instead of
    // going through FormatLabel with a number. The "2" in the replacement is the length of that
    // placeholder.
    WideString leading(kLeadingFormat);
    if (const auto at = leading.find(u"%s"); at != WideString::npos)
      leading.replace(at, 2, FormatLeading(r.QueryLeading()));
    lines_.push_back(std::move(leading));
    add(kHeaderAlignmentLabel, OnOff(r.QueryHeaderAlignment()));
    add(kAutocutLabel, OnOff(r.QueryAutocut()));
    if (gen == 3 || gen == 7)
      add(kJournalModeLabel, r.QueryEconomicMode() ? kEconomicText : kFullText);
  }
  if (shiftOpen) add(kOperNumberLabel, FormatNumber(r.QueryOperNumber()));
  // Generation 8 shares the paper journal flag with generation 7, but its journal mode comes from
  // a different query with its own pair of texts: full or short, where generations 3 and 7 show
  // economic or full.
  if (gen == 7 || gen == 8) add(kPaperJournalLabel, OnOff(r.QueryPaperJournal()));
  if (gen == 8) add(kJournalModeLabel, r.QueryFullJournal() ? kFullText : kShortText);
  const int sub = r.EcrSubVersion();
  if (gen == 7 && sub >= kBuildAutoCashOut)
    add(kAutoCashOutLabel, OnOff(r.QueryParameterBool(kParAutoCashOut)));
  if (r.EcrModel() == vorkfprt::memTfSF) {
    add(kDecimalPointLabel, OnOff(r.QueryParameterBool(kParDecimalPoint)));
    addText(kRoundupModeLabel, TextAt(kRoundupModeTexts, r.QueryParameterInt(kParRoundupMode)));
    addText(kRoundupUnitLabel, TextAt(kRoundupUnitTexts, r.QueryParameterInt(kParRoundupUnit)));
    add(kRestartsLabel, FormatNumber(r.QueryParameterInt(kParRestarts)));
  }
  if (r.CapHeaderPrePrinting()) {
    // Lines count from 1 as in the parameter numbers: this loop reads 16 to 19 and the next one 20
    // to 23. Two separate loops keep the settings of all four lines together, ahead of their
    // printed states.
    for (int n = 1; n <= 4; ++n)
      add(t::FormatLabel(kHeaderPrePrintFormat, n),
          OnOff(r.QueryParameterBool(kParHeaderPrePrint + n)));
    for (int n = 1; n <= 4; ++n)
      add(t::FormatLabel(kHeaderStatusFormat, n),
          r.QueryParameterBool(kParHeaderPrinted + n) ? kPrintedText : kNotPrintedText);
  }
  if (r.CapDocInfoPreLoading()) {
    add(kCurrentDocLabel, FormatNumber(r.QueryParameterInt(kParCurrentDoc)));
    add(kCurrentReceiptLabel, FormatNumber(r.QueryParameterInt(kParCurrentReceipt)));
  }
  if (gen == 7 && sub >= kBuildPaperAutoload) {
    add(kPaperAutoloadLabel, OnOff(r.QueryParameterBool(kParPaperAutoload)));
    add(kFiscalIntervalLabel, FormatNumber(r.QueryParameterInt(kParFiscalInterval)));
    add(kNonFiscalHeaderLabel, OnOff(r.QueryParameterBool(kParNonFiscalHeader)));
    add(kShiftPeriodLabel, r.QueryParameterBool(kParShiftExpired) ? kExpiredText : kNotExpiredText);
  }
  if (gen == 7 && sub >= kBuildEKLZAutotesting) {
    add(kEKLZAutotestingLabel, OnOff(r.QueryParameterBool(kParEKLZAutotesting)));
    // The register holds a step number, not a frequency: step 0 is 5 kHz and step 19 is 5 * 19 + 5
    // = 100 kHz. The 5LL makes the arithmetic long long, so no int value can overflow it. The
    // dialog's values carry the raw step number.
    addNumbered(kI2CFrequencyFormat, 5LL * r.QueryParameterInt(kParI2CFrequency) + 5);
    addText(kReportTotalModeLabel,
            TextAt(kReportTotalTexts, r.QueryParameterInt(kParReportTotalMode)));
    add(r.QueryParameterBool(kParReprint) ? kReprintYesLine : kReprintNoLine);
    lines_.push_back(CutterTestLine(r.QueryParameterInt(kParCutterCount)));
  }
}

// ---- Reading for the dialog

void TProgParametersQueryTask::Operate() {
  TVorkelParamRegister reg(Drv());
  Read(reg);
}

// Fills values_ for the dialog, with raw numbers where the listing shows texts. Protocol,
// NarrowPaper and CutterDisabled are not queried here and keep the defaults of TParameterValues.
void TProgParametersQueryTask::Read(IParamRegister& r) {
  TParameterValues& v = values_;
  // Resets everything first, so that a field the present register does not have cannot keep a
  // value from an earlier read.
  v = {};
  if (r.CapEKLSupporting()) v.EKLEnabled = r.QueryParameterBool(kParEKLEnabled);
  if (r.EcrModel() == vorkfprt::memTgFKZ) {
    v.PrinterTimeout = r.QueryPrinterTimeout();
    v.HeaderAlignment = r.QueryHeaderAlignment();
    v.Autocut = r.QueryAutocut();
    return;
  }
  const int gen = r.Generation();
  const int sub = r.EcrSubVersion();
  // Requested for every generation, including the oldest ones, since the printer timeout is one of
  // the two settings they can be given.
  v.PrinterTimeout = r.QueryPrinterTimeout();
  if (IsV03(gen)) {
    v.DisplayTimeout = r.QueryDisplayTimeout();
    v.PrinterContrast = r.QueryPrinterContrast();
    v.Leading = r.QueryLeading();
    v.HeaderAlignment = r.QueryHeaderAlignment();
    v.Autocut = r.QueryAutocut();
  }
  if (gen == 3 || gen == 7) v.EconomicMode = r.QueryEconomicMode();
  if (gen == 7 || gen == 8) v.PaperJournal = r.QueryPaperJournal();
  // Turned round so that EconomicMode means the same for the dialog whatever the generation: a
  // full journal on generation 8 reads as false. Write applies the opposite step, and the two must
  // change together.
  if (gen == 8) v.EconomicMode = !r.QueryFullJournal();
  if (gen == 7 && sub >= kBuildAutoCashOut) v.AutoCashOut = r.QueryParameterBool(kParAutoCashOut);
  if (r.EcrModel() == vorkfprt::memTfSF) {
    v.DecimalPoint = r.QueryParameterBool(kParDecimalPoint);
    v.RoundupMode = r.QueryParameterInt(kParRoundupMode);
    v.RoundupUnit = r.QueryParameterInt(kParRoundupUnit);
  }
  if (gen == 7 && sub >= kBuildHeaderPrePrint) {
    // The base is 15, so these four calls read parameters 16 to 19; number 15 itself is used only
    // for the common write.
    v.HeaderPrePrint1 = r.QueryParameterBool(kParHeaderPrePrint + 1);
    v.HeaderPrePrint2 = r.QueryParameterBool(kParHeaderPrePrint + 2);
    v.HeaderPrePrint3 = r.QueryParameterBool(kParHeaderPrePrint + 3);
    v.HeaderPrePrint4 = r.QueryParameterBool(kParHeaderPrePrint + 4);
  }
  if (gen == 7 && sub >= kBuildPaperAutoload) {
    v.PaperAutoload = r.QueryParameterBool(kParPaperAutoload);
    v.FiscalInterval = r.QueryParameterInt(kParFiscalInterval);
    v.NonFiscalHeader = r.QueryParameterBool(kParNonFiscalHeader);
  }
  if (gen == 7 && sub >= kBuildEKLZAutotesting) {
    v.EKLZAutotesting = r.QueryParameterBool(kParEKLZAutotesting);
    v.I2CFrequency = r.QueryParameterInt(kParI2CFrequency);
    v.ReportTotalMode = r.QueryParameterInt(kParReportTotalMode);
    v.CutterCount = r.QueryParameterInt(kParCutterCount);
  }
}

// ---- Writing

void TProgParametersTask::Operate() {
  TVorkelParamRegister reg(Drv());
  Write(reg);
}

// Sends every applicable value without comparing it with what the register holds, so values_ must
// be complete, not just carry the changed fields.
void TProgParametersTask::Write(IParamRegister& r) {
  using C = TParamControl;
  // Taken once before the first write; all later decisions use this snapshot, including those that
  // need a closed shift.
  const TParamState s = ParamStateOf(r);
  const auto on = [&s](C control) { return ParameterApplies(control, s); };
  const TParameterValues& v = values_;

  if (on(C::kEKLEnabled)) r.SetParameterBool(kParEKLEnabled, v.EKLEnabled);
  if (s.Model == vorkfprt::memTgFKZ) {
    r.SetProtocol(v.Protocol);
    r.SetPrinterTimeout(v.PrinterTimeout);
    if (on(C::kHeaderAlignment)) r.SetHeaderAlignment(v.HeaderAlignment);
    if (on(C::kAutocut)) r.SetAutocut(v.Autocut);
    return;
  }
  // These generations accept protocol and timeout only as a pair, so the return also keeps the two
  // separate writes below from being sent to them.
  if (IsOldest(s.Gen)) {
    r.SetParameters(v.Protocol, v.PrinterTimeout);
    return;
  }
  // The journal modes first: the register takes them with the shift closed.
  if (on(C::kEconomicMode) && s.Gen != 8) r.SetEconomicMode(v.EconomicMode);
  if (on(C::kPaperJournal)) r.SetPaperJournal(v.PaperJournal);
  // Generation 8 stores the opposite flag, hence the negation: EconomicMode true is written as
  // full journal false, which the query task reads back as true.
  if (on(C::kEconomicMode) && s.Gen == 8) r.SetFullJournal(!v.EconomicMode);
  r.SetProtocol(v.Protocol);
  r.SetPrinterTimeout(v.PrinterTimeout);
  // Besides the model and generation, this depends on the shift having been closed in the
  // snapshot; the cutter switch on the next line does not.
  if (on(C::kNarrowPaper)) r.SetNarrowPaper(v.NarrowPaper);
  if (on(C::kCutterDisabled)) r.SetCutterDisabled(v.CutterDisabled);
  if (on(C::kDisplayTimeout)) r.SetDisplayTimeout(v.DisplayTimeout);
  if (on(C::kPrinterContrast)) r.SetPrinterContrast(v.PrinterContrast);
  if (on(C::kLeading)) r.SetLeading(v.Leading);
  if (on(C::kHeaderAlignment)) r.SetHeaderAlignment(v.HeaderAlignment);
  if (on(C::kAutocut)) r.SetAutocut(v.Autocut);
  if (on(C::kAutoCashOut)) r.SetParameterBool(kParAutoCashOut, v.AutoCashOut);
  if (on(C::kDecimalPoint)) r.SetParameterBool(kParDecimalPoint, v.DecimalPoint);
  if (on(C::kRoundupMode)) r.SetParameterInt(kParRoundupMode, v.RoundupMode);
  if (on(C::kRoundupUnit)) r.SetParameterInt(kParRoundupUnit, v.RoundupUnit);
  if (on(C::kHeaderPrePrint)) {
    const std::array<bool, 4> lines = {v.HeaderPrePrint1, v.HeaderPrePrint2, v.HeaderPrePrint3,
                                       v.HeaderPrePrint4};
    // Counts the lines that are switched on, to see whether all four agree. With 4 or 0 a single
    // write to parameter 15 is enough; a mixed choice needs one write per line.
    const int set = static_cast<int>(std::count(lines.begin(), lines.end(), true));
    if (set == 4 || set == 0) {
      // One write for all four lines.
      r.SetParameterBool(kParHeaderPrePrintAll, set == 4);
    } else {
      for (int n = 1; n <= 4; ++n)
        r.SetParameterBool(kParHeaderPrePrint + n, lines[static_cast<std::size_t>(n - 1)]);
    }
  }
  if (on(C::kPaperAutoload)) r.SetParameterBool(kParPaperAutoload, v.PaperAutoload);
  if (on(C::kFiscalInterval)) r.SetParameterInt(kParFiscalInterval, v.FiscalInterval);
  if (on(C::kNonFiscalHeader)) r.SetParameterBool(kParNonFiscalHeader, v.NonFiscalHeader);
  if (on(C::kEKLZAutotesting)) r.SetParameterBool(kParEKLZAutotesting, v.EKLZAutotesting);
  // Writes the raw step number just as the query task read it; the conversion to kHz belongs to
  // the listing only.
  if (on(C::kI2CFrequency)) r.SetParameterInt(kParI2CFrequency, v.I2CFrequency);
  if (on(C::kReportTotalMode)) r.SetParameterInt(kParReportTotalMode, v.ReportTotalMode);
  if (on(C::kCutterCount)) r.SetParameterInt(kParCutterCount, v.CutterCount);
}

}  // namespace kalvimo
