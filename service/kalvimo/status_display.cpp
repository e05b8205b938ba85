/*
 * Turns a snapshot of the register component into the texts the main window shows, and answers the
 * counter dialog's questions from a fixed table. TakeStatusSnapshot copies the component's state;
 * BuildStatusView passes the copy to a StatusBuilder, which appends lines section by section. Both
 * status words come with a mask of reported bits, and the builder reads them through it, so an
 * unreported bit never counts as a problem. The counter functions share kCounterRows, where a row
 * is known by its position: CounterOffered filters by generation, SelectCounter turns a row and a
 * number into a counter with its labels.
 */
#include "service/kalvimo/status_display.h"

#include <algorithm>
#include <string_view>

#include "service/kalvimo/doc_type_names.h"

namespace kalvimo {

namespace {

using namespace vorkfprt;

// n must lie in 0..31, since a shift by the word's width or more is undefined. The unsigned one
// keeps bit 31 usable.
constexpr std::uint32_t Bit(int n) noexcept { return std::uint32_t{1} << n; }

// Printer status bits that make the heading an error or a warning.
constexpr std::uint32_t kPrinterErrorBits = 0x1940B3EE;
// Each mask is the OR of the kPrinterLines rows with the matching icon: here 0x00080000,
// 0x02000000, 0x04000000, 0x0400 and 0x0800 give 0x06080C00. A new row needs its bits added to the
// right mask as well, or Printer may report no problems and return before the row is looked at.
constexpr std::uint32_t kPrinterWarningBits = 0x06080C00;
// The two bits that tell a ready printer when they are set.
constexpr int kPrinterReadyBits[] = {20, 23};

// Lines of a printer with problems, in the order shown: a line appears when
// any of its bits is set.
struct PrinterLine {
  // A row may cover several bits and still gives one line: 0x18000000 is bits 27 and 28, and
  // either or both raise the same text.
  std::uint32_t Bits;
  const char16_t* Text;
  // Icon of this line alone; the heading's icon is worked out from the two masks.
  int Icon;
};
// clang-format off
constexpr PrinterLine kPrinterLines[] = {
    {0x00080000u, u"технологический режим (прогон)", kIconWarning},
    {0x02000000u, u"установка заводских настроек", kIconWarning},
    {0x04000000u, u"технологический сброс", kIconWarning},
    {0x00400000u, u"конец бумаги", kIconError},
    {0x00000400u, u"КЛ близка к завершению", kIconWarning},
    {0x00000800u, u"ЧЛ близка к завершению", kIconWarning},
    {0x00001000u, u"КЛ закончилась", kIconError},
    {0x00002000u, u"ЧЛ закончилась", kIconError},
    {0x00000004u, u"открыта крышка", kIconError},
    {0x18000000u, u"поднята печатающая головка", kIconError},
    {0x00000008u, u"идет подача бумаги", kIconError},
    {0x00008000u, u"ожидание slip", kIconError},
    {0x01000002u, u"состояние: offline", kIconError},
    {0x00000020u, u"ошибка принтера", kIconError},
    {0x00000040u, u"ошибка механики", kIconError},
    {0x00000080u, u"ошибка авторезчика", kIconError},
    {0x00000100u, u"критическая ошибка", kIconError},
    {0x00000200u, u"перегрев головки", kIconError},
};

// CounterNumberKind has row positions written into it, so inserting or moving a row means changing
// it too. The position is not the counter number: row 15 is counter 25, row 38 is counter 15. Of
// the masks, 0x03CE has bits 1, 2, 3, 6, 7, 8 and 9, 0x0388 has 3, 7, 8 and 9, 0x0288 has 3, 7 and
// 9, and 0x0100 is generation 8 alone.
constexpr TCounterRow kCounterRows[kCounterRowCount] = {
    {0, 0, 0x03CE, u"Продажа", u"Количество продаж: ", u"Сумма продаж: "},  // 0
    {1, 1, 0x03CE, u"Продажа тары", u"Количество продаж тары: ", u"Сумма продаж тары: "},  // 1
    {2, 2, 0x03CE, u"Оплата в кредит", u"Количество оплат в кредит: ", u"Сумма оплат в кредит: "},  // 2
    {3, 3, 0x03CE, u"Оплата платёжной картой", u"Количество оплат платёжной картой: ", u"Сумма оплат платёжной картой: "},  // 3
    {4, 4, 0x03CE, u"Скидки", u"Количество скидок: ", u"Сумма скидок: "},  // 4
    {5, 5, 0x03CE, u"Надбавки", u"Количество надбавок: ", u"Сумма надбавок: "},  // 5
    {6, 6, 0x03CE, u"Возврат наличных", u"Количество возвратов наличных: ", u"Сумма возвратов наличных: "},  // 6
    {7, 7, 0x0388, u"Возврат безналичных", u"Количество возвратов безналичных: ", u"Сумма возвратов безналичных: "},  // 7
    {8, 8, 0x03CE, u"Аннулирование", u"Количество аннулирований: ", u"Сумма аннулирований: "},  // 8
    {9, 9, 0x03CE, u"Внесение наличных в кассу", u"Количество внесений наличных в кассу: ", u"Сумма внесений наличных в кассу: "},  // 9
    {10, 10, 0x03CE, u"Выплата наличных из кассы", u"Количество выплат наличных из кассы: ", u"Сумма выплат наличных из кассы: "},  // 10
    {11, 11, 0x03CE, u"Сумма наличных в кассе", u"", u"Сумма наличных в кассе: "},  // 11
    {12, 12, 0x03CE, u"Нарастающий итог продаж", u"", u"Нарастающий итог продаж: "},  // 12
    {13, 13, 0x0288, u"Итоговая сумма документа", u"", u"Итоговая сумма документа: "},  // 13
    {14, 14, 0x0388, u"Недействительные документы", u"Количество недействительных документов: ", u"Сумма недействительных документов: "},  // 14
    {25, 25, 0x0388, u"Продажа за наличные", u"Количество продаж за наличные: ", u"Сумма продаж за наличные: "},  // 15
    {27, 31, 0x0388, u"Налоги по налоговым ставкам", u"", u"Сумма налогов по налоговой ставке №%d: "},  // 16
    {33, 33, 0x0388, u"Продажи без налогов", u"Количество без налогов: ", u"Сумма без налогов: "},  // 17
    {34, 34, 0x0288, u"Возврат скидок", u"Количество возвратов скидок: ", u"Сумма возвратов скидок: "},  // 18
    {35, 35, 0x0288, u"Возврат надбавок", u"Количество возвратов надбавок: ", u"Сумма возвратов надбавок: "},  // 19
    {100, 199, 0x0288, u"Продажа по секциям", u"Количество продаж по секции №%d: ", u"Сумма продаж по секции №%d: "},  // 20
    {200, 299, 0x0288, u"Возврат (наличные) по секциям", u"Количество возвратов (наличные) по секции №%d: ", u"Сумма возвратов (наличные) по секции №%d: "},  // 21
    {300, 399, 0x0288, u"Возврат (безналичные) по секциям", u"Количество возвратов (безналичные) по секции №%d: ", u"Сумма возвратов (безналичные) по секции №%d: "},  // 22
    {400, 499, 0x0288, u"Продажа по кассирам", u"Количество продаж по кассиру №%d: ", u"Сумма продаж по кассиру №%d: "},  // 23
    {500, 599, 0x0288, u"Продажа тары кассирам", u"Количество продаж тары кассиру №%d: ", u"Сумма продаж тары кассиру №%d: "},  // 24
    {600, 699, 0x0288, u"Оплата в кредит по кассирам", u"Количество оплат в кредит по кассиру №%d: ", u"Сумма оплат в кредит по кассиру №%d: "},  // 25
    {700, 799, 0x0288, u"Оплата платёжной картой по кассирам", u"Количество оплат платёжной картой по кассиру №%d: ", u"Сумма оплат платёжной картой по кассиру №%d: "},  // 26
    {800, 899, 0x0288, u"Скидки по кассирам", u"Количество скидок по кассиру №%d: ", u"Сумма скидок по кассиру №%d: "},  // 27
    {900, 999, 0x0288, u"Надбавки по кассирам", u"Количество надбавок по кассиру №%d: ", u"Сумма надбавок по кассиру №%d: "},  // 28
    {1000, 1099, 0x0288, u"Возврат наличных по кассирам", u"Количество возвратов наличных по кассиру №%d: ", u"Сумма возвратов наличных по кассиру №%d: "},  // 29
    {1100, 1199, 0x0288, u"Возврат безналичных по кассирам", u"Количество возвратов безналичных по кассиру №%d: ", u"Сумма возвратов безналичных по кассиру №%d: "},  // 30
    {1200, 1299, 0x0288, u"Аннулирование по кассирам", u"Количество аннулирований по кассиру №%d: ", u"Сумма аннулирований по кассиру №%d: "},  // 31
    {1300, 1399, 0x0288, u"Внесение наличных в кассу по кассирам", u"Количество внесения наличных в кассу по кассиру №%d: ", u"Сумма внесения наличных в кассу по кассиру №%d: "},  // 32
    {1400, 1499, 0x0288, u"Выплата наличных из кассы по кассирам", u"Количество выплат наличных из кассы по кассиру №%d: ", u"Сумма выплат наличных из кассы по кассиру №%d: "},  // 33
    {1500, 1599, 0x0288, u"Недействительные документы по кассирам", u"Количество недействительных документов по кассиру №%d: ", u"Сумма недействительных документов по кассиру №%d: "},  // 34
    {1600, 1699, 0x0288, u"Продажи за наличные по кассирам", u"Количество продаж за наличные по кассиру №%d: ", u"Сумма продаж за наличные по кассиру №%d: "},  // 35
    {1700, 1799, 0x0288, u"Возврат скидок по кассирам", u"Количество возвратов скидок по кассиру №%d: ", u"Сумма возвратов скидок по кассиру №%d: "},  // 36
    {1800, 1899, 0x0288, u"Возврат надбавок по кассирам", u"Количество возвратов надбавок по кассиру №%d: ", u"Сумма возвратов надбавок по кассиру №%d: "},  // 37
    {15, 15, 0x0100, u"Покупка", u"Количество покупок: ", u"Сумма покупок: "},  // 38
    {16, 16, 0x0100, u"Покупка тары", u"Количество покупок тары: ", u"Сумма покупок тары: "},  // 39
    {17, 17, 0x0100, u"Оплата покупок в кредит", u"Количество оплат покупок в кредит: ", u"Сумма оплат покупок в кредит: "},  // 40
    {18, 18, 0x0100, u"Оплата покупок платежной картой", u"Количество оплат покупок платежной картой: ", u"Сумма оплат покупок платежной картой: "},  // 41
    {19, 19, 0x0100, u"Возврат покупок за наличные", u"Количество возвратов покупок за наличные: ", u"Сумма возвратов покупок за наличные: "},  // 42
    {21, 21, 0x0100, u"Нарастающий итог покупок", u"", u"Нарастающий итог покупок: "},  // 43
    {22, 22, 0x0100, u"Возврат покупок за безналичные", u"Количество возвратов покупок за безналичные: ", u"Сумма возвратов покупок за безналичные: "},  // 44
    {26, 26, 0x0100, u"Покупка за наличные", u"Количество покупок за наличные: ", u"Сумма покупок за наличные: "},  // 45
    {36, 36, 0x0100, u"Возврат продаж (всего)", u"Количество возвратов продаж (всего): ", u"Сумма возвратов продаж (всего): "},  // 46
    {37, 37, 0x0100, u"Возврат покупок (всего)", u"Количество возвратов покупок (всего): ", u"Сумма возвратов покупок (всего): "},  // 47
};
// clang-format on

WideString Trimmed(const WideString& text) {
  // Blank means the space and every code below it, so tabs, line ends and NUL characters are cut
  // too.
  const auto blank = [](char16_t c) { return c <= u' '; };
  auto first = std::find_if_not(text.begin(), text.end(), blank);
  // base() points just past the last character to keep. In a text of blanks alone, first is end()
  // and last is begin(), so the comparison below yields an empty string instead of building from
  // an inverted range.
  auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  return first < last ? WideString(first, last) : WideString();
}

// Plain text replacement, not a printf format, so nothing but "%d" is special in a label. A label
// without it, such as the empty count label of row 16, comes back unchanged.
WideString WithNumber(std::u16string_view label, int n) {
  WideString out(label);
  const WideString number = fiscal::AsciiToWide(std::to_string(n));
  // The search resumes behind the digits just inserted, which may be longer or shorter than the
  // two characters they replace.
  for (std::size_t at = out.find(u"%d"); at != WideString::npos;
       at = out.find(u"%d", at + number.size()))
    out.replace(at, 2, number);
  return out;
}

// Builds one view from one snapshot and is then spent, because Build moves the view out. It holds
// the snapshot by reference, so the snapshot must outlive it; BuildStatusView does the whole work
// within one call. The status words are converted to unsigned once, for the bit tests.
class StatusBuilder {
 public:
  explicit StatusBuilder(const TStatusSnapshot& s)
      : s_(s),
        e_(static_cast<std::uint32_t>(s.EcrStatus)),
        em_(static_cast<std::uint32_t>(s.EcrStatusMask)),
        d_(static_cast<std::uint32_t>(s.DevStatus)),
        dm_(static_cast<std::uint32_t>(s.DevStatusMask)) {}

  TStatusView Build() {
    // Without a connection the other fields are not consulted: the list gets a single line and
    // panels 0 to 2 stay empty.
    if (!s_.Active) {
      view_.Panels[3] = u"Нет соединения с ККМ";
      Add(u"Нет соединения с ККМ");
      // view_ is a member, so returning it without the move would copy the whole list.
      return std::move(view_);
    }
    Panels();
    Register();
    Add(u"");
    Printer();
    Add(u"");
    Add(u"Другие устройства:", kIconInfo);
    OtherDevices();
    return std::move(view_);
  }

 private:
  void Add(WideString text, int icon = kIconNone) {
    view_.Lines.push_back({std::move(text), icon});
  }
  // A reported bit of the register status: one text when set, another when clear.
  void EcrFlag(int bit, const char16_t* set, const char16_t* clear) {
    // Three outcomes: no line when the mask lacks the bit, otherwise the first or the second text.
    if (em_ & Bit(bit)) Add((e_ & Bit(bit)) ? set : clear);
  }
  void DevFlag(int bit, const char16_t* set, const char16_t* clear) {
    if (dm_ & Bit(bit)) Add((d_ & Bit(bit)) ? set : clear);
  }

  void Panels() {
    view_.Panels[0] = u"COM" + fiscal::AsciiToWide(std::to_string(s_.PortNum));
    view_.Panels[1] = fiscal::AsciiToWide(std::to_string(s_.BaudRate)) + u" б/с";
    view_.Panels[2] = s_.Protocol == mprBS ? u"BS" : u"XON/XOFF";
    // Trimming both parts before joining keeps padding in either from widening the gap between
    // them.
    view_.Panels[3] = Trimmed(s_.ModelName) + u" " + Trimmed(s_.FirmwareVersion);
  }

  void Register() {
    // Unreported bits are cleared here and cannot raise the heading. Status 0x0D with mask 0xFF
    // leaves bits 0, 2 and 3: the heading becomes a warning, and the list shows a fiscalised
    // register, an open shift, the fiscal memory line of bit 3, then the clear texts of bits 5, 6
    // and 7.
    const std::uint32_t s = e_ & em_;
    const int icon = (s & Bit(4))              ? kIconError
                     : (s & (Bit(1) | Bit(3))) ? kIconWarning
                                               : kIconSuccess;
    Add(u"Статус ККМ:", icon);
    EcrFlag(2, u"фискализирована", u"не фискализирована");
    EcrFlag(0, u"смена открыта", u"смена закрыта");
    // When bits 4 and 3 are both set, only the error line appears, matching the precedence in the
    // heading's icon.
    if (s & Bit(4))
      Add(u"ФП исчерпана", kIconError);
    else if (s & Bit(3))
      Add(u"ФП близка к концу", kIconWarning);
    if (s & Bit(1)) Add(u"буфер копии близок к концу", kIconWarning);
    EcrFlag(5, u"копия документа есть", u"копии документа нет");
    EcrFlag(6, u"ширина ленты: 57 мм", u"ширина ленты: 80 мм");
    EcrFlag(7, u"графическое клише: вкл.", u"графическое клише: выкл.");
    // Other generations get neither a document line nor an operation line.
    if (s_.Generation == 3 || s_.Generation == 7 || s_.Generation == 9) {
      switch (s_.DocStatus) {
        case mdsOpened:
          Add(u"документ: открыт");
          break;
        case mdsTotal:
          Add(u"документ: итог");
          break;
        case mdsCompleted:
          Add(u"документ: завершен");
          break;
        default:
          Add(u"документ: закрыт");
          break;
      }
      // The same three states that have their own case above. A new state with a running operation
      // has to be added in both places.
      if (s_.DocStatus == mdsOpened || s_.DocStatus == mdsTotal || s_.DocStatus == mdsCompleted)
        Add(u"операция: " + GetDocTypeName(s_.CurrentOper, false));
    }
  }

  // An unreported bit counts as ready; only a bit that is reported and clear means not ready.
  bool Ready(int bit) const { return !(dm_ & Bit(bit)) || (d_ & Bit(bit)); }

  void Printer() {
    const std::uint32_t p = d_ & dm_;
    // These bits signal trouble when clear, the reverse of the problem bits, so they cannot be
    // part of kPrinterErrorBits. They are tested on d_ and dm_, because in p a clear bit and an
    // unreported one look the same.
    const bool notReady = std::any_of(std::begin(kPrinterReadyBits), std::end(kPrinterReadyBits),
                                      [&](int bit) { return !Ready(bit); });
    // With bits 10 and 22 set and reported, and bits 20 and 23 not reported, p is 0x00400400. Bit
    // 22 makes the heading an error although bit 10 alone would be a warning; the loop then adds a
    // line for each, end of paper first.
    const int icon = ((p & kPrinterErrorBits) || notReady) ? kIconError
                     : (p & kPrinterWarningBits)           ? kIconWarning
                                                           : kIconSuccess;
    Add(u"Статус принтера:", icon);
    // The two masks together hold every bit of kPrinterLines, so at this point no row could match
    // and nothing is lost by returning.
    if (icon == kIconSuccess) {
      Add(u"проблем с принтером нет");
      return;
    }
    for (const auto& line : kPrinterLines)
      if (p & line.Bits) Add(line.Text, line.Icon);
    if (notReady) Add(u"принтер не готов", kIconError);
  }

  void OtherDevices() {
    if (dm_ & (Bit(0) | Bit(18) | Bit(21))) {
      // Bits 21 and 0 mean off and closed when set, while bit 18 means ready when set. Each call
      // still checks its own mask bit, so a register reporting just the drawer gets no cutter or
      // display line.
      DevFlag(21, u"отрезной нож: выкл.", u"отрезной нож: вкл.");
      DevFlag(0, u"ден. ящик: закрыт", u"ден. ящик: открыт");
      DevFlag(18, u"дисплей: готов", u"дисплей: не готов");
    }
    // Taken from the snapshot's own field rather than a status bit, so this line appears even when
    // none of the three devices is reported.
    Add(s_.EKLZSupported ? u"ЭКЛЗ: присутствует" : u"ЭКЛЗ: отсутствует");
  }

  const TStatusSnapshot& s_;
  const std::uint32_t e_, em_, d_, dm_;
  TStatusView view_;
};

}  // namespace

// StatusBuilder does not read every field copied here: the timeouts, EcrModel, MultiPassword and
// ConnState, for example, play no part in the view.
TStatusSnapshot TakeStatusSnapshot(const TVorkelFPrt& c) {
  TStatusSnapshot s;
  s.Active = c.Active();
  s.PortNum = c.PortNum();
  s.BaudRate = c.BaudRate();
  s.InternalTimeout = c.InternalTimeout();
  s.ExternalTimeout = c.ExternalTimeout();
  s.Protocol = c.Protocol();
  s.ModelName = c.ModelName();
  s.FirmwareVersion = c.FirmwareVersion();
  // Each status word has to be copied together with its mask, since a mask from another moment
  // would hide valid bits or let stale ones through.
  s.EcrStatus = c.EcrStatus();
  s.EcrStatusMask = c.EcrStatusMask();
  s.DevStatus = c.DevStatus();
  s.DevStatusMask = c.DevStatusMask();
  s.Generation = c.Generation();
  s.DocStatus = c.DocStatus();
  s.CurrentOper = c.CurrentOper();
  s.EKLZSupported = c.EKLZSupported();
  s.EcrModel = c.EcrModel();
  s.EcrSubVersion = c.EcrSubVersion();
  s.MultiPassword = c.MultiPassword();
  s.CapEKLSupporting = c.CapEKLSupporting();
  s.CapHeaderPrePrinting = c.CapHeaderPrePrinting();
  s.CapDocReprinting = c.CapDocReprinting();
  s.ConnState = c.ConnState();
  return s;
}

TStatusView BuildStatusView(const TStatusSnapshot& state) { return StatusBuilder(state).Build(); }

// A view of the static table, not a copy; it stays valid for the life of the program.
std::span<const TCounterRow, kCounterRowCount> CounterTable() noexcept { return kCounterRows; }

// The rows named here are exactly those whose First and Last differ. Any other row, even one
// outside the table, gives None.
TCounterNumberKind CounterNumberKind(int row) noexcept {
  if (row == 16) return TCounterNumberKind::TaxRate;
  if (row >= 20 && row <= 22) return TCounterNumberKind::Department;
  if (row >= 23 && row <= 37) return TCounterNumberKind::Cashier;
  return TCounterNumberKind::None;
}

bool CounterOffered(int row, int generation) noexcept {
  // The row is checked before it indexes the table and the generation before it is used as a shift
  // count, so bad arguments just give false.
  if (row < 0 || row >= kCounterRowCount || generation < 0 || generation > 31) return false;
  return (kCounterRows[row].GenerationMask & Bit(generation)) != 0;
}

// The result holds row positions, so a place in the returned list must be mapped through it before
// calling SelectCounter. For generation 8, rows 13 and 18 to 37 drop out, and place 13 holds row
// 14. A generation found in no mask, such as 0, gives an empty list.
std::vector<int> OfferedCounterRows(int generation) {
  std::vector<int> rows;
  for (int row = 0; row < kCounterRowCount; ++row)
    if (CounterOffered(row, generation)) rows.push_back(row);
  return rows;
}

// Does not look at the generation; CounterOffered answers that separately.
std::optional<TCounterChoice> SelectCounter(int row, int n) {
  if (row < 0 || row >= kCounterRowCount) return std::nullopt;
  const TCounterRow& r = kCounterRows[row];
  // A row with a single counter ignores n, even a negative one, and uses its labels as they stand.
  if (r.First == r.Last) return TCounterChoice{r.First, r.CountLabel, r.SumLabel};
  // n counts from 0 within the range. Row 21 covers 200 to 299, so n = 5 gives counter 205 with №5
  // in both labels, while n = 100 is refused.
  if (n < 0 || n > r.Last - r.First) return std::nullopt;
  return TCounterChoice{r.First + n, WithNumber(r.CountLabel, n), WithNumber(r.SumLabel, n)};
}

}  // namespace kalvimo
