/*
 * Holds the Russian console texts as compile-time views of string literals, so they need no setup
 * and own no memory. There are three kinds: complete lines, labels to be followed by a value, and
 * formats that must pass through FormatLabel before printing, or the "%d" would appear as it is.
 * Within a group the labels are padded to one common width, so changing a wording means recounting
 * its blanks.
 */
#pragma once
// The console texts of the device tasks. The labels keep their trailing
// blanks: they align the values in the console's fixed-pitch font. A "%d"
// stands for a number (FormatLabel).

#include <string_view>

#include "platform/text/text.h"

namespace kalvimo::texts {

// clang-format off
inline constexpr std::u16string_view kSuccessLine = u"Выполнение команды завершено успешно.";
// The document labels, from here to kDocDateLabel, are 28 characters wide: this one has 14
// characters and 14 blanks, kSaleSumLabel 24 and 4.
inline constexpr std::u16string_view kDocTypeLabel = u"Тип документа:              ";
// A complete line with its value built in; its text must stay in step with kDocTypeLabel so that
// the value starts in the same column.
inline constexpr std::u16string_view kDocTypeUnknownLine = u"Тип документа:              неизвестный";
inline constexpr std::u16string_view kDocOperLabel = u"Номер оператора:            ";
inline constexpr std::u16string_view kDocNumberLabel = u"Номер документа:            ";
inline constexpr std::u16string_view kRecNumberLabel = u"Номер чека:                 ";
inline constexpr std::u16string_view kRepNumberLabel = u"Номер отчета:               ";
inline constexpr std::u16string_view kSaleSumLabel = u"Фискальная сумма продаж:    ";
inline constexpr std::u16string_view kBuyingSumLabel = u"Фискальная сумма покупок:   ";
inline constexpr std::u16string_view kDocSumLabel = u"Сумма документа:            ";
inline constexpr std::u16string_view kDocDateLabel = u"Дата и время:               ";
// This group is 32 characters wide, here 20 of text and 12 blanks. kRegNumberLabel,
// kTaxPayerNumberLabel and kHeaderLineFormat further down share the width.
inline constexpr std::u16string_view kSerialNumberLabel = u"Заводской номер ККМ:            ";
inline constexpr std::u16string_view kModelNameLabel = u"Модель ККМ:                     ";
inline constexpr std::u16string_view kManufacturerLabel = u"Производитель ККМ:              ";
inline constexpr std::u16string_view kFirmwareLabel = u"Версия ПО:                      ";
// Labels of 29 characters from here to kEKLZRestLabel, except kDayClosedText. kDayDateLabel fills
// 28 of them and leaves one blank, so a longer wording would mean widening the whole group.
inline constexpr std::u16string_view kRewritesLabel = u"Осталось перерегистраций:    ";
inline constexpr std::u16string_view kDaysLabel = u"Осталось закрытий смен:      ";
inline constexpr std::u16string_view kLastFiscalReportLabel = u"№ посл. фискального отчета:  ";
inline constexpr std::u16string_view kLastDayClosingLabel = u"№ посл. закрытой смены:      ";
inline constexpr std::u16string_view kDayDateLabel = u"Дата и время открытия смены: ";
// A bare value with no colon or padding, so it needs a label in front of it.
inline constexpr std::u16string_view kDayClosedText = u"смена закрыта";
inline constexpr std::u16string_view kEKLZRestLabel = u"Осталось активизаций ЭКЛЗ:   ";
// With n = 3, FormatLabel gives "Налоговая ставка №3: ".
inline constexpr std::u16string_view kTaxFormat = u"Налоговая ставка №%d: ";
// The two leading blanks indent this label and the next; both are 21 characters wide.
inline constexpr std::u16string_view kTaxValueLabel = u"  значение:          ";
inline constexpr std::u16string_view kTaxDateLabel = u"  запрограммирована: ";
inline constexpr std::u16string_view kDepartNameFormat = u"Наименование отдела №%d: ";
inline constexpr std::u16string_view kOperNameFormat = u"Имя кассира №%d: ";
inline constexpr std::u16string_view kTitleFormat = u"Программируемый заголовок №%d: ";
// In the lines from here to kEKLZNoAttentionLine the value starts after 23 characters, the width
// of kEKLZOperLabel, whose value is added later. Each on/off state has its own complete line, so
// both lines of a pair need the same padding.
inline constexpr std::u16string_view kEKLZActivatedLine = u"Состояние ЭКЛЗ:        активизирована";
inline constexpr std::u16string_view kEKLZNotActivatedLine = u"Состояние ЭКЛЗ:        не активизирована";
inline constexpr std::u16string_view kEKLZOperLabel = u"Текущая операция ЭКЛЗ: ";
inline constexpr std::u16string_view kEKLZArchivingOnLine = u"Архив ЭКЛЗ:            вкл.";
inline constexpr std::u16string_view kEKLZArchivingOffLine = u"Архив ЭКЛЗ:            выкл.";
inline constexpr std::u16string_view kEKLZReportingOnLine = u"Печать отчета ЭКЛЗ:    да";
inline constexpr std::u16string_view kEKLZReportingOffLine = u"Печать отчета ЭКЛЗ:    нет";
inline constexpr std::u16string_view kEKLZDayOpenedLine = u"Смена ЭКЛЗ:            открыта";
inline constexpr std::u16string_view kEKLZDayClosedLine = u"Смена ЭКЛЗ:            закрыта";
inline constexpr std::u16string_view kEKLZFatalErrorLine = u"Ошибка ЭКЛЗ:           да";
inline constexpr std::u16string_view kEKLZNoFatalErrorLine = u"Ошибка ЭКЛЗ:           нет";
inline constexpr std::u16string_view kEKLZAttentionLine = u"Память ЭКЛЗ:           близка к заполнению";
inline constexpr std::u16string_view kEKLZNoAttentionLine = u"Память ЭКЛЗ:           не заполнена";
// Stands outside the padded groups: one blank separates it from its value.
inline constexpr std::u16string_view kRewriteNumberLabel = u"Номер выполненной перерегистрации ККМ: ";
inline constexpr std::u16string_view kFiscalisedLine = u"Выполнена фискализация ККМ.";
// Again 28 characters, as are the report labels from kReportDateLabel to kEndNumberLabel.
inline constexpr std::u16string_view kFReportNumberLabel = u"Номер фискального отчета:   ";
inline constexpr std::u16string_view kRegNumberLabel = u"Регистр. номер ККМ:             ";
inline constexpr std::u16string_view kTaxPayerNumberLabel = u"ИНН владельца:                  ";
// 33 characters as written, because "%d" takes two places; a one-digit line number brings it to
// the 32 of its group, and a two-digit one would push the value one column to the right.
inline constexpr std::u16string_view kHeaderLineFormat = u"Строка заголовка №%d:            ";
inline constexpr std::u16string_view kReportDateLabel = u"Дата / время снятия отчета: ";
inline constexpr std::u16string_view kStartDateLabel = u"Начальная дата отчета:      ";
inline constexpr std::u16string_view kEndDateLabel = u"Конечная дата отчета:       ";
inline constexpr std::u16string_view kStartNumberLabel = u"Начальный номер смены:      ";
inline constexpr std::u16string_view kEndNumberLabel = u"Конечный номер смены:       ";
// clang-format on

// The label with its "%d" replaced by n.
fiscal::WideString FormatLabel(std::u16string_view label, long long n);

}  // namespace kalvimo::texts
