// The texts the tasks put on the consoles: error texts split into lines, the
// pinned number, sum, date and rate forms, the captions for the byte
// consoles and the alignment of the result labels.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "component/vorkfprtvcl/vork_errors.h"
#include "platform/sysutils/exceptions.h"
#include "service/kalvimo/kalvimo_format.h"
#include "service/kalvimo/kalvimo_task_handlers.h"
#include "service/kalvimo/task_texts.h"
#include "service/kalvimo/vorkel_task.h"
#include "tests/service/kalvimo/console_line_print.h"

namespace kalvimo {
namespace {

TEST(SplitErrorText, Cases) {
  struct Case {
    const char16_t* text;
    std::vector<TConsoleLine> lines;
  };
  const Case cases[] = {
      {u"Нет связи.", {{u"Нет связи.", kIconError}}},
      {u"", {{u"", kIconError}}},
      // Title and detail of a component error, the full stop already on.
      {u"Ошибка ККМ:\r\nне открыта смена (12).",
       {{u"Ошибка ККМ:", kIconError}, {u"не открыта смена (12).", kIconNone}}},
      // The rest after a break is trimmed of blanks and control characters;
      // a part taken before a break keeps its own trailing blanks.
      {u" Заголовок: \r\n  деталь один \r\n\tдеталь два  ",
       {{u" Заголовок: ", kIconError}, {u"деталь один ", kIconNone}, {u"деталь два", kIconNone}}},
      // Nothing left after the last break: no empty last line.
      {u"Заголовок:\r\n", {{u"Заголовок:", kIconError}}},
      {u"Заголовок:\r\n   .", {{u"Заголовок:", kIconError}, {u".", kIconNone}}},
      // Trimming takes a break that follows at once: no empty lines.
      {u"А\r\n\r\nБ", {{u"А", kIconError}, {u"Б", kIconNone}}},
      // A lone LF or CR is no break.
      {u"А\nБ\rВ", {{u"А\nБ\rВ", kIconError}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitErrorText(c.text), c.lines) << fiscal::WideToUtf8(c.text);
}

class TextTask : public TVorkelTask {
 public:
  void Operate() override {}
  using TVorkelTask::RecordFailure;
};

TEST(TaskErrorText, FirstRecordedFailureThenComponentThenException) {
  const fiscal::Exception plain(u"Сбой");
  const std::runtime_error std("std failure");
  vorkfprt::TVorkelFPrt component;  // ErrCode 0
  EXPECT_EQ(TaskErrorText(nullptr, &component, plain), u"Сбой.");
  EXPECT_EQ(TaskErrorText(nullptr, nullptr, std), u"std failure.");
  // The component's error, when it holds one.
  EXPECT_THROW(component.Close(false), vorkfprt::EVorkConnClosed);
  ASSERT_NE(component.ErrCode(), 0);
  EXPECT_EQ(TaskErrorText(nullptr, &component, plain), component.ErrMessage() + u".");
  // A device task that recorded its failure shows that one; only the first
  // record counts.
  TextTask task;
  EXPECT_EQ(TaskErrorText(&task, &component, plain), component.ErrMessage() + u".");
  task.RecordFailure(plain);
  task.RecordFailure(std);
  EXPECT_EQ(TaskErrorText(&task, &component, std), u"Сбой.");
}

TEST(KalvimoFormat, Sums) {
  struct Case {
    std::int64_t raw;
    const char16_t* text;
  };
  const Case cases[] = {
      {0, u"0"},
      {10000, u"1"},
      {12345000, u"1234,5"},
      {12345600, u"1234,56"},
      {1, u"0,0001"},
      {-1, u"-0,0001"},
      {-1005000, u"-100,5"},
      {std::numeric_limits<std::int64_t>::max(), u"922337203685477,5807"},
      {std::numeric_limits<std::int64_t>::min(), u"-922337203685477,5808"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatSum(fiscal::Currency::FromRaw(c.raw)), c.text) << c.raw;
}

TEST(KalvimoFormat, DatesTimesNumbersAndRates) {
  const fiscal::TDateTime morning =
      *fiscal::EncodeDate(2026, 3, 7) + *fiscal::EncodeTime(9, 5, 3, 0);
  const fiscal::TDateTime evening =
      *fiscal::EncodeDate(2026, 12, 31) + *fiscal::EncodeTime(23, 59, 59, 0);
  EXPECT_EQ(FormatDate(morning), u"07.03.2026");
  EXPECT_EQ(FormatDateTime(morning), u"07.03.2026 9:05:03");
  EXPECT_EQ(FormatDateTime(evening), u"31.12.2026 23:59:59");
  EXPECT_EQ(FormatDateTime(*fiscal::EncodeDate(2026, 1, 1)), u"01.01.2026 0:00:00");
  EXPECT_EQ(FormatDate(0), u"30.12.1899");
  EXPECT_EQ(FormatNumber(0), u"0");
  EXPECT_EQ(FormatNumber(-17), u"-17");
  EXPECT_EQ(FormatNumber(2147483647), u"2147483647");
  struct Rate {
    int hundredths;
    const char16_t* text;
  };
  for (const Rate r : {Rate{1005, u"10.05%"}, Rate{1800, u"18.00%"}, Rate{0, u"0.00%"},
                       Rate{5, u"0.05%"}, Rate{10000, u"100.00%"}, Rate{-250, u"-2.50%"}})
    EXPECT_EQ(FormatTaxRate(r.hundredths), r.text) << r.hundredths;
}

TEST(CaptionToOem, CodePage866AndTheBufferLimit) {
  EXPECT_EQ(CaptionToOem(u"Z-отчет Ёё №"), "Z-\xAE\xE2\xE7\xA5\xE2 \xF0\xF1 \xFC");
  EXPECT_EQ(CaptionToOem(u"€ 1"), "? 1");
  EXPECT_EQ(CaptionToOem(WideString(1023, u'Ж')), std::string(1023, '\x86'));
  EXPECT_EQ(CaptionToOem(WideString(2000, u'a')), std::string(1023, 'a'));
}

// The labels of one block align their values in the console's fixed-pitch
// font: every label of a block has the same width.
TEST(TaskTexts, LabelsOfABlockAlignTheirValues) {
  using namespace texts;
  const std::vector<std::vector<std::u16string_view>> blocks = {
      {kDocTypeLabel, kDocOperLabel, kDocNumberLabel, kRecNumberLabel, kRepNumberLabel,
       kSaleSumLabel, kBuyingSumLabel, kDocSumLabel, kDocDateLabel, kFReportNumberLabel,
       kReportDateLabel, kStartDateLabel, kEndDateLabel, kStartNumberLabel, kEndNumberLabel},
      {kSerialNumberLabel, kModelNameLabel, kManufacturerLabel, kFirmwareLabel, kRegNumberLabel,
       kTaxPayerNumberLabel},
      {kRewritesLabel, kDaysLabel, kLastFiscalReportLabel, kLastDayClosingLabel, kDayDateLabel,
       kEKLZRestLabel},
      {kTaxValueLabel, kTaxDateLabel},
  };
  for (const auto& block : blocks)
    for (const auto label : block)
      EXPECT_EQ(label.size(), block.front().size()) << fiscal::WideToUtf8(label);
  // "%d" stands for one digit in the header line label.
  EXPECT_EQ(FormatLabel(kHeaderLineFormat, 1).size(), kSerialNumberLabel.size());
  EXPECT_EQ(FormatLabel(kTaxFormat, 0).size(), kTaxValueLabel.size());
  // The state lines of the journal put their values in one column.
  for (const auto line : {kEKLZActivatedLine, kEKLZArchivingOnLine, kEKLZReportingOnLine,
                          kEKLZDayOpenedLine, kEKLZFatalErrorLine, kEKLZAttentionLine})
    EXPECT_EQ(line.find_first_not_of(u' ', line.find(u':') + 1), kEKLZOperLabel.size())
        << fiscal::WideToUtf8(line);
  EXPECT_EQ(FormatLabel(kTaxFormat, 3), u"Налоговая ставка №3: ");
  EXPECT_EQ(FormatLabel(kTitleFormat, 120), u"Программируемый заголовок №120: ");
}

}  // namespace
}  // namespace kalvimo
