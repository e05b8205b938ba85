/*
 * Turns result codes into Russian texts and caught exceptions into the four result values of an
 * automation member. A failure starts as an EErrorDrv, or as an EErrorHard that first maps a
 * register's error byte to a result code. ErrorFromException then chooses by the exception's
 * dynamic type which codes and extra text to hand to DescribeError, which looks them up and fills
 * the ErrorResult. The lookups read constant tables, so no state is shared between calls and no
 * order of calls is needed.
 */
#include "driver/common/driver_errors.h"

#include <optional>
#include <string>

namespace quillon {
namespace {

// Code is left unused: Name is the constant the header makes from the same list, so a row's number
// and its constant cannot drift apart.
#define QUILLON_CODE_ROW(Name, Code, Text) {Name, Text},
// The row for -14 has an empty text but still counts as found, so its description consists solely
// of the extra text that comes with the exception.
constexpr CodeText kDriverCodes[] = {QUILLON_RESULT_CODES(QUILLON_CODE_ROW)};
#undef QUILLON_CODE_ROW

// clang-format off
constexpr CodeText kDeviceCodes[] = {
    {-3800, u"В ККМ нет денег для выплаты"},
    {-3801, u"Чек закрыт - операция невозможна"},
    {-3802, u"Чек открыт - операция невозможна"},
    {-3803, u"Неверная цена (сумма)"},
    {-3804, u"Неверное количество"},
    {-3805, u"Нулевая цена"},
    {-3807, u"Нет бумаги"},
    {-3808, u"Процесс ввода пароля"},
    {-3809, u"Недопустимый ИНН"},
    {-3810, u"Накопление меньше суммы возврата или аннулирования"},
    {-3811, u"Производится печать"},
    {-3813, u"Неверная величина скидки/надбавки"},
    {-3814, u"Операция после скидки/надбавки невозможна"},
    {-3815, u"Неверная секция"},
    {-3816, u"Неверный вид оплаты"},
    {-3817, u"Переполнение при умножении"},
    {-3818, u"Операция запрещена в таблице настроек"},
    {-3819, u"Переполнение итога чека"},
    {-3820, u"Переполнение буфера контрольной ленты"},
    {-3821, u"Открыт чек возврата - операция невозможна"},
    {-3822, u"Смена превысила 24 часа"},
    {-3824, u"Аннулирование и возврат в одном чеке"},
    {-3825, u"Неверный пароль"},
    {-3826, u"Буфер контрольной ленты не переполнен"},
    {-3828, u"Смена закрыта - операция невозможна"},
    {-3830, u"Неверная дата"},
    {-3831, u"Неверное время"},
    {-3832, u"Сумма чека по секции меньше суммы сторно"},
    {-3833, u"Контрольная лента обработана без ошибок"},
    {-3834, u"Недопустимый РНМ"},
    {-3835, u"Вносимая клиентом сумма меньше суммы чека"},
    {-3836, u"Подсчет суммы сдачи невозможен"},
    {-3837, u"Смена открыта - операция невозможна"},
    {-3838, u"Отчет закончен"},
    {-3839, u"Неверный номер таблицы"},
    {-3840, u"Неверный номер ряда"},
    {-3841, u"Неверный номер поля"},
    {-3842, u"ККМ заблокирована, ждет ввода пароля доступа к ФП"},
    {-3843, u"Заводской номер уже задан"},
    {-3844, u"Превышено максимальное количество перерегистраций"},
    {-3845, u"Ошибка ФП"},
    {-3847, u"Неверная смена"},
    {-3848, u"Неверный тип отчёта"},
    {-3850, u"Недопустимый заводской номер ККМ"},
    {-3851, u"ККМ не фискализирована"},
    {-3852, u"Не задан заводской номер"},
    {-3853, u"Нет отчётов"},
    {-3854, u"Режим не активизирован"},
    {-3855, u"Нет указанного чека в КЛ"},
    {-3860, u"Режим не поддерживается"},
    {-3861, u"Не удалось получить итог"},
    {-3862, u"Повторная скидка/надбавка на операцию невозможна"},
    {-3863, u"Скидка/надбавка на предыдущую операцию невозможна"},
    {-3864, u"Открыт чек аннулирования - операция невозможна"},
    {-3865, u"Открыт чек продажи - операция невозможна"},
    {-3866, u"Требуется выполнение общего гашения"},
    {-3867, u"Нет устройства, обрабатывающего данную команду"},
    {-3868, u"Нет связи с внешним устройством"},
    {-3869, u"Неверный диапазон записей"},
    {-3871, u"Невозможна отмена скидки/надбавки"},
    {-3872, u"Невозможно закрыть чек данным типом оплаты (в чеке присутствуют операции без контроля наличных)"},
    {-3873, u"Нет связи с принтером чеков"},
    {-3877, u"Неверный номер маршрута"},
    {-3878, u"Неверный номер начальной зоны"},
    {-3879, u"Неверный номер конечной зоны"},
    {-3880, u"Неверный тип тарифа"},
    {-3881, u"Неверный тариф"},
    {-3882, u"Нет заказа с таким номером"},
    {-3883, u"Снятие отчета прервалось"},
    {-3887, u"Неверный штрих-код товара"},
    {-3892, u"ККМ заблокирована в режиме ввода даты"},
    {-3893, u"Требуется подтверждение ввода даты"},
    {-3895, u"Неверная длина"},
    {-3896, u"Сумма не наличных оплат превышает сумму чека"},
    {-3897, u"Чек оплачен не полностью"},
    {-3898, u"Неверный номер картинки"},
    {-3899, u"Невозможно открыть файл или формат некорректный"},
    {-3900, u"Сумма платежей меньше суммы сторно"},
    {-3901, u"Неверный номер регистра"},
    {-3902, u"Недопустимое целевое устройство"},
    {-3903, u"Неверный параметр регистра"},
    {-3904, u"Недостаточно памяти"},
    {-3905, u"Неверный формат или значение"},
    {-3906, u"Переполнение суммы платежей"},
    {-3907, u"Ошибка обмена с фискальным модулем"},
    {-3908, u"Переполнение ФП"},
    {-3909, u"Ошибка печатающего устройства"},
    {-3910, u"Ошибка интерфейса ЭКЛЗ"},
    {-3911, u"Ошибка формата передачи параметров ЭКЛЗ"},
    {-3912, u"Неверное состояние ЭКЛЗ"},
    {-3913, u"Неисправимая ошибка ЭКЛЗ"},
    {-3914, u"Авария крипто-процессора ЭКЛЗ"},
    {-3915, u"Исчерпан временной ресурс ЭКЛЗ"},
    {-3916, u"Переполнение ЭКЛЗ"},
    {-3917, u"В ЭКЛЗ переданы неверная дата или время"},
    {-3918, u"В ЭКЛЗ нет запрошенных данных"},
    {-3919, u"Переполнение в ЭКЛЗ"},
    {-3920, u"ККМ не работала более заданного количества часов"},
    {-3921, u"Фискальные операции недоступны"},
    {-3922, u"ЭКЛЗ не активизирована или архив закрыт, операция недоступна"},
    {-3923, u"ЭКЛЗ активизирована, операция недоступна"},
    {-3924, u"ЭКЛЗ не подключена/не найдена"},
    {-3925, u"ЭКЛЗ активизирована, но не в составе данной ккм"},
    {-3926, u"Предыдущая операция не завершена"},
    {-3927, u"Переполнение сменного итога"},
    {-3928, u"Превышено максимальное количество активизаций ЭКЛЗ"},
    {-3929, u"Переполнение счетчика"},
    {-3930, u"Переполнение буфера чека"},
    {-3931, u"Размер картинки слишком большой"},
    {-3932, u"Разные номера смен в ККМ и ЭКЛЗ"},
    {-3933, u"Вход в режим заблокирован"},
};
// clang-format on

#define QUILLON_PARAM_ROW(Name, Code, Property) {Code, Property},
// The list has no rows for 0 and -18, so ParamCodeText must answer those two before it searches
// here.
constexpr ParamCodeName kParamCodes[] = {QUILLON_PARAM_CODES(QUILLON_PARAM_ROW)};
#undef QUILLON_PARAM_ROW

constexpr char16_t kNoParamError[] = u"Ошибок в параметрах нет";
constexpr char16_t kPriceQuantityError[] = u"Ошибка в произведении Price*Quantity";
// The trailing space matters, since the property name is appended directly: -5 gives "Ошибка в
// Price".
constexpr char16_t kParamErrorPrefix[] = u"Ошибка в ";
// This text and the next leave a bracket open; the code that appends the number also appends the
// closing ")".
constexpr char16_t kUnknownHardware[] = u" (неизвестная ошибка оборудования: ";
constexpr char16_t kNoDescription[] = u"Неизвестная ошибка (описание ошибки недоступно: ";

// On a miss the text is left untouched, which lets ResultCodeText try a second table with the same
// variable.
bool Search(std::span<const CodeText> table, std::int32_t code, AnsiString& text) {
  for (const auto& row : table) {
    if (row.Code == code) {
      text = fiscal::WideToAnsi(row.Text);
      return true;
    }
  }
  return false;
}

AnsiString Ansi(const char16_t* text) { return fiscal::WideToAnsi(text); }

AnsiString Decimal(std::int32_t value) { return std::to_string(value); }

// An empty optional means that no row matched. It stays distinct from a row that itself maps to
// -199, which EErrorHard treats as a known error without extra text.
std::optional<std::int32_t> MapDeviceError(std::span<const DeviceErrorRow> map,
                                           std::int32_t deviceCode) {
  if (deviceCode >= 0 && deviceCode <= 255)
    for (const auto& row : map)
      if (row.DeviceError == deviceCode) return row.ResultCode;
  return std::nullopt;
}

}  // namespace

// For an EErrorDrv this yields only its extra text, because that is what its constructor passes on
// as the message; the text belonging to its code comes from ResultCodeText.
AnsiString MessageOf(const std::exception& e) {
  if (const auto* fe = dynamic_cast<const fiscal::Exception*>(&e))
    return fiscal::WideToAnsi(fe->Message());
  return fiscal::WideToAnsi(fiscal::Utf8ToWide(e.what()));
}

// The spans view arrays with static storage, so callers may keep them for the life of the program.
std::span<const CodeText> DriverCodeTable() noexcept { return kDriverCodes; }
std::span<const CodeText> DeviceCodeTable() noexcept { return kDeviceCodes; }
std::span<const ParamCodeName> ParamCodeTable() noexcept { return kParamCodes; }

bool ResultCodeText(std::int32_t code, AnsiString& text) {
  // The code ranges of the two tables do not overlap, so the order decides only which table is
  // scanned first, not which text is found.
  return Search(kDriverCodes, code, text) || Search(kDeviceCodes, code, text);
}

bool ParamCodeText(std::int32_t paramCode, AnsiString& text) {
  if (paramCode == 0) {
    text = Ansi(kNoParamError);
    return true;
  }
  if (paramCode == kParamPriceQuantity) {
    text = Ansi(kPriceQuantityError);
    return true;
  }
  for (const auto& row : kParamCodes) {
    if (row.Code == paramCode) {
      text = Ansi(kParamErrorPrefix) + row.Property;
      return true;
    }
  }
  return false;
}

// The base is initialised before the members, so the message is converted from text before text is
// moved into text_.
EErrorDrv::EErrorDrv(std::int32_t code, std::int32_t paramCode, AnsiString text)
    : fiscal::Exception(fiscal::AnsiToWide(text)),
      code_(code),
      paramCode_(paramCode),
      text_(std::move(text)) {}

// Both base arguments need the lookup, so it runs twice. With a matching row the text stays empty
// and the description comes from the code alone. Without one, a deviceCode of 300 gives -199 and "
// (неизвестная ошибка оборудования: 300)", which DescribeError later appends to "Неизвестная
// ошибка".
EErrorHard::EErrorHard(std::span<const DeviceErrorRow> map, std::int32_t deviceCode)
    : EErrorDrv(MapDeviceError(map, deviceCode).value_or(kResultUnknown), 0,
                MapDeviceError(map, deviceCode)
                    ? AnsiString()
                    : Ansi(kUnknownHardware) + Decimal(deviceCode) + ")") {}

EAbort::EAbort() : fiscal::Exception(u"Operation aborted") {}

void Abort() { throw EAbort(); }

// Both descriptions are assigned afresh, so a result that held an earlier error can be reused. The
// extra text must not refer to result.ResultDescription, which is overwritten before extra is
// appended.
void DescribeError(std::int32_t code, std::int32_t paramCode, const AnsiString& extra,
                   ErrorResult& result) {
  if (ResultCodeText(code, result.ResultDescription)) {
    result.ResultCode = code;
  } else {
    result.ResultCode = kResultUnknown;
    result.ResultDescription = Ansi(kNoDescription) + Decimal(code) + ")";
  }
  if (ParamCodeText(paramCode, result.BadParamDescription)) {
    result.BadParam = paramCode;
  } else {
    // An unknown parameter code replaces even a result code found above. With code -3 and
    // paramCode -35, which has no row, "Порт недоступен" gives way to -199 and a text quoting -35,
    // while BadParam falls back to 0 with its matching text.
    result.ResultCode = kResultUnknown;
    result.ResultDescription = Ansi(kNoDescription) + Decimal(paramCode) + ")";
    result.BadParam = 0;
    result.BadParamDescription = Ansi(kNoParamError);
  }
  // Appended last, so the extra text is kept whichever branches ran.
  result.ResultDescription += extra;
}

void ErrorFromException(const std::exception& e, ErrorResult& result) {
  // This also matches classes derived from EErrorDrv, such as EErrorHard, so they keep their own
  // codes.
  if (const auto* drv = dynamic_cast<const EErrorDrv*>(&e)) {
    DescribeError(drv->Code(), drv->ParamCode(), drv->Text(), result);
  } else if (dynamic_cast<const EOleError*>(&e) != nullptr) {
    DescribeError(kResultModulesNotLoaded, 0, " (" + MessageOf(e) + ")", result);
  } else {
    // EAbort is neither of the classes tested above and ends here, giving "Неизвестная ошибка
    // (Operation aborted)".
    DescribeError(kResultUnknown, 0, " (" + MessageOf(e) + ")", result);
  }
}

// Rethrowing is how the type held by the pointer is recovered, so that the overload above can
// examine it. The pointer must not be null, as std::rethrow_exception requires.
void ErrorFromException(std::exception_ptr e, ErrorResult& result) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    ErrorFromException(ex, result);
  } catch (...) {
    // Something thrown that is not a std::exception has no message to read, so the brackets stay
    // empty.
    DescribeError(kResultUnknown, 0, " ()", result);
  }
}

}  // namespace quillon
