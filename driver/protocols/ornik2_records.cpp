/*
 * Moves the records of a fiscal register between device exchanges and the property bag, singly or
 * as whole sequences. Each item class encodes and decodes its own record, and the sequence methods
 * of TInternalOrnik_2_x decide which class is made and when it talks to the register. When adding,
 * BeginAdd opens a list, SetRecord checks records into it and EndAdd sends them; when reporting,
 * BeginReport reads everything into the list and GetRecord then hands out one item per call.
 * DataList, SequenceState and the driver's single SendBuffer are shared by these steps, so a
 * request has to be filled and sent before the next one is built.
 */
#include "driver/protocols/ornik2_records.h"

#include <algorithm>
#include <array>
#include <utility>

#include "driver/protocols/device_text.h"
#include "driver/protocols/ornik2.h"
#include "platform/ui/ui_services.h"

namespace quillon {

// What the items reach of their driver object.
class TDataExchange {
 public:
  static void Send(TInternalOrnik_2_x& d, std::int32_t length) { d.Send(length); }
  static ConstField Reply(const TInternalOrnik_2_x& d, std::size_t offset, std::size_t count) {
    return d.ReplyField(offset, count);
  }
  // The reply's bytes from byte 2 to its end.
  static ConstField ReplyData(const TInternalOrnik_2_x& d) {
    // A negative length is raised to 0 before the cast; as an unsigned number it would be huge and
    // pass the check below.
    const auto length = static_cast<std::size_t>(std::max<std::int32_t>(d.ReplyLength, 0));
    if (length < 2) throw EErrorDrv(kResultBadDeviceData);
    return d.ReplyField(2, length - 2);
  }
  static void ReadField(TInternalOrnik_2_x& d, int table, int row, int field) {
    d.ReadField(table, row, field);
  }
  static ConstField FieldBytes(const TInternalOrnik_2_x& d, std::size_t count) {
    return d.FieldBytes(count);
  }
  static void WriteField(TInternalOrnik_2_x& d, int table, int row, int field, ConstField bytes) {
    d.WriteField(table, row, field, bytes);
  }
};

namespace {

using X = TDataExchange;

// Command bytes go into SendBuffer[0], and their parameters follow from byte 1. The length given
// to Send counts both.
constexpr std::uint8_t kCmdTapeState = 0x44;
constexpr std::uint8_t kCmdTapeRecord = 0x68;
constexpr std::uint8_t kCmdTapeReceipt = 0x6A;
constexpr std::uint8_t kCmdWriteTariff = 0x79;
constexpr std::uint8_t kCmdReadTariff = 0x7A;
constexpr std::uint8_t kCmdRomSize = 0x83;
constexpr std::uint8_t kCmdRomChunk = 0x84;
constexpr std::uint8_t kCmdPictureLine = 0x86;
constexpr std::uint8_t kCmdLoadPictureLine = 0x8B;
constexpr std::uint8_t kCmdDeletePictures = 0x8A;
constexpr std::uint8_t kCmdUnitRomSize = 0x9C;
constexpr std::uint8_t kCmdClosePicture = 0x9E;
constexpr std::uint8_t kCmdReadPicture = 0x9F;

// Table numbers for ReadField and WriteField, whose fields are counted from 1.
constexpr int kPluTable = 1;
constexpr int kOrderTable = 11;
constexpr std::size_t kTapeRecordLength = 15;  // 55, error byte, bytes 2..14
constexpr std::int32_t kRomChunkBytes = 28;
// Zones 0 to 19 paired with a higher zone: 19 + 18 + ... + 1 = 190. It has to change together with
// kLastZone.
constexpr std::int32_t kRouteZonePairs = 190;
constexpr std::int32_t kLastZone = 19;

constexpr char16_t kButtonCancel[] = u"Прервать";
constexpr char16_t kStatusRead[] = u"Чтение";
constexpr char16_t kStatusWrite[] = u"Запись";

// Runs an encoding step; a value it refuses (-6) is refused with `param`.
template <class F>
void Pack(std::int32_t param, F&& encode) {
  try {
    encode();
  } catch (const EErrorDrv& e) {
    // The encoders do not know which property they are packing, so the caller's parameter code is
    // put in here. Other error codes pass through unchanged.
    if (e.Code() == kResultInvalidValue) RefuseValue(param);
    throw;
  }
}

void PackDigits(const AnsiString& text, std::size_t maxDigits, Field field, std::int32_t param) {
  // all_of holds for an empty text, so an empty code passes this check and goes on to the encoder.
  const bool digits =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || text.size() > maxDigits) RefuseValue(param);
  Pack(param, [&] { DecimalTextToBcd(text, field); });
}

void PackMoney(double value, int decimals, Field field, std::int32_t param) {
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // along with negative values.
  if (!(value >= 0)) RefuseValue(param);
  Pack(param, [&] { FloatToBcd(value, decimals, field); });
}

void PackInt(std::int64_t value, std::int64_t low, std::int64_t high, Field field,
             std::int32_t param) {
  CheckInRange(value, low, high, param);
  Pack(param, [&] { IntToBcd(value, field); });
}

AnsiString TrimRight(AnsiString text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A table record's fields encoded, each one exchange.
struct TEncodedField {
  // Ten bytes hold the longest field of either table, the PLU name. A longer field needs a larger
  // array, since View and the encoders go by Length alone.
  std::array<std::uint8_t, 10> Bytes{};
  std::size_t Length = 0;
  ConstField View() const { return ConstField(Bytes.data(), Length); }
};
using TEncodedRecord = std::array<TEncodedField, 6>;

// Fields go out in order from field 1, so an exception midway leaves the earlier fields already
// sent. The record comes in fully encoded so that a refused value cannot be the cause.
void WriteRecord(TInternalOrnik_2_x& driver, int table, int row, const TEncodedRecord& record) {
  for (std::size_t f = 0; f < record.size(); ++f)
    X::WriteField(driver, table, row, static_cast<int>(f) + 1, record[f].View());
}

// Encodes the whole row without touching the device. WriteToDevice sends the result, while
// LoadFromProperties calls it just for the refusals it raises.
TEncodedRecord EncodePlu(const TPLUDataItem& item, int pointPosition) {
  TEncodedRecord r;
  // Field widths in bytes, in field order. Packed decimal holds two digits a byte, so the 14
  // digits of a barcode need 7 bytes.
  const std::size_t lengths[] = {10, 5, 1, 1, 7, 5};
  for (std::size_t i = 0; i < r.size(); ++i) r[i].Length = lengths[i];
  auto field = [&](std::size_t i) { return Field(r[i].Bytes.data(), r[i].Length); };
  CheckInRange(item.Number, 1, 1000, kParamPLUNumber);
  Pack(kParamName, [&] { EncodeDeviceText(item.Name, field(0), 10, TCharSet()); });
  PackMoney(item.Price, pointPosition, field(1), kParamPrice);
  PackInt(item.Department, 0, 99, field(2), kParamDepartment);
  PackInt(item.WorkShop, 0, 99, field(3), kParamWorkShop);
  PackDigits(item.Barcode, 14, field(4), kParamBarCode);
  // Three decimals make 9999999.999 a ten-digit number, which fills the 5 bytes of the field
  // exactly. The negated form refuses NaN here too.
  if (!(item.Quantity <= 9999999.999)) RefuseValue(kParamQuantity);
  PackMoney(item.Quantity, 3, field(5), kParamQuantity);
  return r;
}

// Counterpart of EncodePlu for the order table, used in the same two ways. The array index is the
// field number less one.
TEncodedRecord EncodeOrder(const TOrderDataItem& item, int pointPosition) {
  TEncodedRecord r;
  // The 8 digits of the order code take 4 bytes and a check number up to 9999 takes 2; date, time
  // and closing type follow.
  const std::size_t lengths[] = {4, 5, 2, 3, 2, 1};
  for (std::size_t i = 0; i < r.size(); ++i) r[i].Length = lengths[i];
  auto field = [&](std::size_t i) { return Field(r[i].Bytes.data(), r[i].Length); };
  CheckInRange(item.Number, 1, 100, kParamOrderNumber);
  PackDigits(item.OrderCode, 8, field(0), kParamOrderCode);
  PackMoney(item.Price, pointPosition, field(1), kParamPrice);
  PackInt(item.CheckNumber, 0, 9999, field(2), kParamCheckNumber);
  CheckInRange(item.Day, 1, 31, kParamDay);
  CheckInRange(item.Month, 1, 12, kParamMonth);
  // Day and month have passed their own checks by now, so a value the date encoder still refuses
  // is reported under the year's code.
  Pack(kParamYear, [&] { DateToBcdYmd(item.Day, item.Month, item.Year, field(3)); });
  CheckInRange(item.Hour, 0, 23, kParamHour);
  CheckInRange(item.Minute, 0, 59, kParamMinute);
  HourMinToBcd(item.Hour, item.Minute, field(4));
  PackInt(item.TypeClose, 0, 3, field(5), kParamTypeClose);
  return r;
}

// The text of a reply's data in the stream format of the properties.
AnsiString StreamText(const TInternalOrnik_2_x& driver, ConstField bytes) {
  const std::int32_t format = driver.Properties.StreamFormat;
  CheckInRange(format, 0, 6, kParamStreamFormat);
  return BytesToStreamText(bytes, format);
}

using TTapeRecord = std::array<std::uint8_t, kTapeRecordLength>;

// 0x68: the next record of the tape, copied out of the reply.
TTapeRecord NextTapeRecord(TInternalOrnik_2_x& driver) {
  driver.SendBuffer[0] = kCmdTapeRecord;
  X::Send(driver, 1);
  const ConstField r = X::Reply(driver, 0, kTapeRecordLength);
  TTapeRecord record{};
  std::copy(r.begin(), r.end(), record.begin());
  return record;
}

// The result is a view into r, so the record has to outlive it.
ConstField Sub(const TTapeRecord& r, std::size_t at, std::size_t count) {
  return ConstField(r).subspan(at, count);
}

// Byte 8 holds the operator, bytes 9 and 10 the time and bytes 11 to 13 the date. All are decoded
// before the item is changed, so an exception from a decoder leaves it as it was.
void SetDateTime(TRibbonDataItem& item, const TTapeRecord& r) {
  const std::int64_t cashier = BcdToInt(Sub(r, 8, 1));
  const TimeValue time = BcdMinHourToTime(Sub(r, 9, 2));
  const DateValue date = BcdYmdToDate(Sub(r, 11, 3));
  item.Operator = static_cast<std::int32_t>(cashier);
  item.Hour = time.Hour;
  item.Minute = time.Minute;
  item.Day = date.Day;
  item.Month = date.Month;
  item.Year = date.Year;
}

std::unique_ptr<fiscal::ProgressWindow> OpenProgress(std::size_t maximum, const char16_t* status) {
  fiscal::ProgressOptions o;
  o.status = status;
  // The window counts in int; a larger count is capped instead of turning negative in the cast.
  o.maximum = static_cast<int>(std::min<std::size_t>(maximum, 0x7FFFFFFF));
  o.buttonCaption = kButtonCancel;
  return fiscal::CurrentUiServices().ShowProgress(o);
}

// One step of the window: the host's events are served, and a press of the
// button cancels.
void Step(fiscal::ProgressWindow* progress) {
  // Without a window there is no event handling and no way to cancel: the loops call Step in both
  // cases and rely on this return.
  if (progress == nullptr) return;
  progress->StepIt();
  fiscal::CurrentUiServices().ProcessMessages();
  if (progress->CheckCancel()) throw EErrorDrv(kResultUserAbort);
}

std::unique_ptr<fiscal::ProgressWindow> ProgressIfShown(const TProperty& p, std::size_t maximum,
                                                        const char16_t* status) {
  return p.ShowProgress ? OpenProgress(maximum, status) : nullptr;
}

// The item classes by RecordType.
constexpr TItemClass kRecordClasses[] = {
    &MakeItem<TPLUDataItem>,
    &MakeItem<TOrderDataItem>,
    &MakeItem<TRouteDataItem>,
    &MakeItem<TPictureDataItem>,
};
// Index of the picture class in the table above and also its last index, which BeginAdd uses as
// the upper bound of RecordType. Reordering the table changes what callers get for a given
// RecordType.
constexpr std::int32_t kPictureRecord = 3;

}  // namespace

void RefuseValue(std::int32_t param) { throw EErrorDrv(kResultInvalidValue, param); }

void CheckInRange(std::int64_t value, std::int64_t low, std::int64_t high, std::int32_t param) {
  if (value < low || value > high) RefuseValue(param);
}

// ---- Lists ----------------------------------------------------------------------------------

TCustomDataItem& TCustomDataList::Add(std::unique_ptr<TCustomDataItem> item) {
  // The vector holds pointers, so the returned reference stays valid when later additions make it
  // grow. The tape reader depends on that, as it adds items while a member of an item already in
  // the list is running.
  items_.push_back(std::move(item));
  return *items_.back();
}

void TCustomDataList::Delete(std::size_t index) {
  // An index past the end is ignored.
  if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

// ---- Control tape ---------------------------------------------------------------------------

void TRibbonDataItem::ReadFromDevice() {
  // One call can yield several items: the record itself in this item, then an adjustment and an
  // end mark appended to the list behind it. Without a list only this item is filled and the rest
  // is dropped.
  auto* list = dynamic_cast<TRibbonDataList*>(Owner);
  // A single receipt stops here before another record is requested. The code raised is the one
  // ReadAllRecords takes as the normal end of the data.
  if (list != nullptr && list->SingleReceipt && list->ReceiptEnded)
    throw EErrorDrv(kResultNoMoreReportItems);
  const TTapeRecord r = NextTapeRecord(Driver);
  CheckNumber = list != nullptr ? list->ReceiptNumber : 0;
  const int decimals = Driver.PointPosition;
  // Byte 14 tells what the record is: bit 7 separates registrations from closing records, and the
  // lower bits pick the type.
  const std::uint8_t kind = r[14];
  auto append = [&](std::int32_t type) -> TRibbonDataItem* {
    if (list == nullptr) return nullptr;
    auto extra = std::make_unique<TRibbonDataItem>(list, Driver);
    // The number comes from this item and not from the list, so all items made from one record
    // share it even after the list has moved on.
    extra->CheckNumber = CheckNumber;
    extra->TransactionType = type;
    return static_cast<TRibbonDataItem*>(&list->Add(std::move(extra)));
  };
  auto endReceipt = [&] {
    if (list == nullptr) return;
    ++list->ReceiptNumber;
    list->ReceiptEnded = true;
  };

  if ((kind & 0x80) == 0) {  // a registration
    // Bits 0 to 2 pick the operation and bits 3 and 4 a variant that adds 10 or 20. For kind 0x0A
    // the index is 2, giving base 3, and the variant is 1, adding 10: the type is 13. Variant 3
    // adds nothing, as variant 0 does, and the two unused indexes give type 0.
    static constexpr std::int32_t kOperationTypes[8] = {1, 2, 3, 4, 50, 51, 0, 0};
    const std::int32_t base = kOperationTypes[kind & 0x07];
    const int variant = (kind >> 3) & 0x03;
    const std::int32_t added = variant == 1 ? 10 : variant == 2 ? 20 : 0;
    TransactionType = base == 0 ? 0 : base + added;
    if (base == 50 || base == 51) {  // a receipt of its own: its end follows
      // Taken from the first record; the second one supplies only operator, time and date. Two
      // tape records thus become one item in one read.
      const double summ = BcdToFloat(Sub(r, 9, 5), decimals);
      const TTapeRecord end = NextTapeRecord(Driver);
      SetDateTime(*this, end);
      Summ = summ;
      endReceipt();
      Complete = true;
      return;
    }
    if (base >= 1 && base <= 4 && added == 10) {
      // A 12-bit number: byte 2 is the low part and the high half of byte 3 the top four bits.
      // With bytes 0x34 and 0x12 it is 0x134, or 308. The low two bits of byte 3 are used
      // separately below as the adjustment kind.
      PLUNumber = r[2] | (r[3] >> 4) << 8;
      // The same five bytes hold a quantity with three decimals here and a sum with the register's
      // decimals in the other branch.
      Quantity = BcdToFloat(Sub(r, 9, 5), 3);
    } else {
      Department = static_cast<std::int32_t>(BcdToInt(Sub(r, 2, 1)));
      Summ = BcdToFloat(Sub(r, 9, 5), decimals);
    }
    // Kinds 0 and 1 are percentages, in bytes 6 to 8 with two decimals; kinds 2 and 3 are amounts,
    // in bytes 4 to 8. The type table below is indexed by the same number, so its first two
    // entries must stay the percentage types.
    const int adjustment = r[3] & 0x03;
    const bool percent = adjustment <= 1;
    const double value = percent ? BcdToFloat(Sub(r, 6, 3), 2) : BcdToFloat(Sub(r, 4, 5), decimals);
    if (list != nullptr) list->ReceiptEnded = false;
    static constexpr std::int32_t kLineAdjustmentTypes[4] = {7, 8, 5, 6};
    // A line without an adjustment carries zero and gets no extra item.
    if (value > 0.0001) {
      if (TRibbonDataItem* extra = append(kLineAdjustmentTypes[adjustment]))
        (percent ? extra->Percents : extra->Summ) = value;
    }
    // Complete stays false, so the progress window does not advance until the receipt is closed.
    return;  // a receipt in progress
  }

  // The closing record.
  static constexpr std::int32_t kPaymentTypes[4] = {42, 44, 47, 48};
  // Indexed by bits 3 and 4 of the kind, again with percentages first. Kind 0x91 gives payment
  // index 1, type 44, and adjustment 2: an amount from bytes 3 to 7, type 35.
  static constexpr std::int32_t kReceiptAdjustmentTypes[4] = {37, 38, 35, 36};
  TransactionType = kPaymentTypes[kind & 0x03];
  const int adjustment = (kind >> 3) & 0x03;
  const bool percent = adjustment <= 1;
  const double value = percent ? BcdToFloat(Sub(r, 5, 3), 2) : BcdToFloat(Sub(r, 3, 5), decimals);
  // An ownerless scratch item takes the date and operator before anything is appended, so a record
  // whose stamp does not decode adds no items. The values go to the end mark, not to the payment
  // item.
  TRibbonDataItem stamp(nullptr, Driver);
  SetDateTime(stamp, r);
  if (value > 0) {
    if (TRibbonDataItem* extra = append(kReceiptAdjustmentTypes[adjustment]))
      (percent ? extra->Percents : extra->Summ) = value;
  }
  // Type 55 marks the end of the receipt and comes last, after the payment and its adjustment.
  if (TRibbonDataItem* end = append(55)) {
    end->Operator = stamp.Operator;
    end->Hour = stamp.Hour;
    end->Minute = stamp.Minute;
    end->Day = stamp.Day;
    end->Month = stamp.Month;
    end->Year = stamp.Year;
  }
  endReceipt();
  Complete = true;
}

// Every field is written, including those the record did not carry. Their zeros replace what the
// previous record left in the properties.
void TRibbonDataItem::SaveToProperties(TProperty& p) const {
  p.CheckNumber = CheckNumber;
  p.TransactionType = TransactionType;
  p.Summ = Summ;
  p.Department = Department;
  p.Percents = Percents;
  p.Quantity = Quantity;
  p.PLUNumber = PLUNumber;
  p.Day = Day;
  p.Month = Month;
  p.Year = Year;
  p.Hour = Hour;
  p.Minute = Minute;
  p.Operator = Operator;
}

// Plain copying with no range checks; tape items have no write to the register.
void TRibbonDataItem::LoadFromProperties(const TProperty& p) {
  CheckNumber = p.CheckNumber;
  TransactionType = p.TransactionType;
  Summ = p.Summ;
  Department = p.Department;
  Percents = p.Percents;
  Quantity = p.Quantity;
  PLUNumber = p.PLUNumber;
  Day = p.Day;
  Month = p.Month;
  Year = p.Year;
  Hour = p.Hour;
  Minute = p.Minute;
  Operator = p.Operator;
}

void TDumpRibbonDataItem::ReadFromDevice() {
  auto* list = dynamic_cast<TRibbonDataList*>(Owner);
  Driver.SendBuffer[0] = kCmdTapeRecord;
  X::Send(Driver, 1);
  const ConstField data = X::ReplyData(Driver);
  // Byte 14 is counted from the start of the reply; in data, which begins at byte 2, it would be
  // index 12. Asking for the full record length also makes ReplyField cover that byte.
  const bool closing = (X::Reply(Driver, 0, kTapeRecordLength)[14] & 0x80) != 0;
  CheckNumber = list != nullptr ? list->ReceiptNumber : 0;
  // The format is fixed at 0 and does not follow the StreamFormat property, unlike the ROM and
  // picture texts.
  Text = BytesToStreamText(data, 0);
  if (closing) {
    if (list != nullptr) ++list->ReceiptNumber;
    Complete = true;
  }
}

// Only these two properties change; the others keep what they held.
void TDumpRibbonDataItem::SaveToProperties(TProperty& p) const {
  p.CheckNumber = CheckNumber;
  p.Caption = Text;
}

void TDumpRibbonDataItem::LoadFromProperties(const TProperty& p) {
  CheckNumber = p.CheckNumber;
  Text = p.Caption;
}

// ---- PLU items and orders -------------------------------------------------------------------

namespace {
// Inside a number list: -17 past its last number, else the current number.
std::int32_t NextNumber(TCustomDataList* owner, std::int32_t own) {
  auto* list = dynamic_cast<TNumberDataList*>(owner);
  if (list == nullptr) return own;
  // Checked before any exchange, so the read after the last number costs no traffic and ends the
  // report.
  if (list->CurrentNumber > list->LastNumber) throw EErrorDrv(kResultNoMoreReportItems);
  return list->CurrentNumber;
}
// Called once the whole row has been read, so an exception midway leaves the list at the same
// number.
void Advance(TCustomDataList* owner) {
  if (auto* list = dynamic_cast<TNumberDataList*>(owner)) ++list->CurrentNumber;
}
}  // namespace

void TPLUDataItem::ReadFromDevice() {
  Number = NextNumber(Owner, Number);
  const int row = Number;
  // Each field is an exchange of its own, and FieldBytes is taken right after the ReadField it
  // belongs to. Every result is decoded before the next read call.
  auto read = [&](int field, std::size_t count) {
    X::ReadField(Driver, kPluTable, row, field);
    return X::FieldBytes(Driver, count);
  };
  AnsiString name;
  DecodeDeviceText(name, read(1, 10), 10, TCharSet());
  // The name field has a fixed width of 10; trailing spaces are dropped so that padding does not
  // reach the Name property.
  Name = TrimRight(name);
  Price = BcdToFloat(read(2, 5), Driver.PointPosition);
  Department = static_cast<std::int32_t>(BcdToInt(read(3, 1)));
  WorkShop = static_cast<std::int32_t>(BcdToInt(read(4, 1)));
  Barcode = BcdToNumberText(read(5, 7));
  Quantity = BcdToFloat(read(6, 5), 3);
  Advance(Owner);
  Complete = true;
}

void TPLUDataItem::WriteToDevice() {
  // The arguments are evaluated first, so the row is encoded and checked in full before the first
  // field is sent.
  WriteRecord(Driver, kPluTable, Number, EncodePlu(*this, Driver.PointPosition));
  Complete = true;
}

void TPLUDataItem::SaveToProperties(TProperty& p) const {
  p.PLUNumber = Number;
  p.Price = Price;
  p.Department = Department;
  p.WorkShop = WorkShop;
  p.Barcode = Barcode;
  p.Quantity = Quantity;
  p.Name = Name;
}

void TPLUDataItem::LoadFromProperties(const TProperty& p) {
  Number = p.PLUNumber;
  Price = p.Price;
  Department = p.Department;
  WorkShop = p.WorkShop;
  Barcode = p.Barcode;
  Quantity = p.Quantity;
  Name = p.Name;
  // The encoded row is discarded: the call is made for its refusals. WriteToDevice encodes again,
  // with the decimal position that holds at that time.
  EncodePlu(*this, Driver.PointPosition);
}

void TOrderDataItem::ReadFromDevice() {
  Number = NextNumber(Owner, Number);
  const int row = Number;
  // Same pairing of ReadField and FieldBytes as for PLU rows, on the order table.
  auto read = [&](int field, std::size_t count) {
    X::ReadField(Driver, kOrderTable, row, field);
    return X::FieldBytes(Driver, count);
  };
  OrderCode = BcdToDigitText(read(1, 4));
  Price = BcdToFloat(read(2, 5), Driver.PointPosition);
  CheckNumber = static_cast<std::int32_t>(BcdToInt(read(3, 2)));
  // Date and time stay in locals until the last field has been read, so Day to Minute change
  // together.
  const DateValue date = BcdYmdToDate(read(4, 3));
  const TimeValue time = BcdToHourMin(read(5, 2));
  TypeClose = static_cast<std::int32_t>(BcdToInt(read(6, 1)));
  Day = date.Day;
  Month = date.Month;
  Year = date.Year;
  Hour = time.Hour;
  Minute = time.Minute;
  Advance(Owner);
  Complete = true;
}

void TOrderDataItem::WriteToDevice() {
  // As with PLU rows, a value that cannot be encoded stops the write before anything is sent.
  WriteRecord(Driver, kOrderTable, Number, EncodeOrder(*this, Driver.PointPosition));
  Complete = true;
}

void TOrderDataItem::SaveToProperties(TProperty& p) const {
  p.OrderNumber = Number;
  p.OrderCode = OrderCode;
  p.CheckNumber = CheckNumber;
  p.Price = Price;
  p.Day = Day;
  p.Month = Month;
  p.Year = Year;
  p.Hour = Hour;
  p.Minute = Minute;
  p.TypeClose = TypeClose;
}

void TOrderDataItem::LoadFromProperties(const TProperty& p) {
  Number = p.OrderNumber;
  OrderCode = p.OrderCode;
  CheckNumber = p.CheckNumber;
  Price = p.Price;
  Day = p.Day;
  Month = p.Month;
  Year = p.Year;
  Hour = p.Hour;
  Minute = p.Minute;
  TypeClose = p.TypeClose;
  // Run for its checks alone; its refusals carry the code of the property at fault.
  EncodeOrder(*this, Driver.PointPosition);
}

// ---- Route tariffs --------------------------------------------------------------------------

namespace {
// The four key bytes of 0x79 and 0x7A, checked.
void PackRouteKey(const TRouteDataItem& item, Field out) {
  // All four values are checked before the first byte is stored.
  CheckInRange(item.RouteNumber, 1, 10, kParamRouteNumber);
  CheckInRange(item.RateType, 0, 1, kParamRateType);
  CheckInRange(item.FirstZone, 0, kLastZone, kParamFirstZone);
  CheckInRange(item.LastZone, 0, kLastZone, kParamLastZone);
  // The key bytes are plain binary, not packed decimal: route 10 goes out as 0x0A.
  out[0] = static_cast<std::uint8_t>(item.RouteNumber);
  out[1] = static_cast<std::uint8_t>(item.RateType);
  out[2] = static_cast<std::uint8_t>(item.FirstZone);
  out[3] = static_cast<std::uint8_t>(item.LastZone);
}
}  // namespace

void TRouteDataItem::ReadFromDevice() {
  auto* list = dynamic_cast<TRouteDataList*>(Owner);
  if (list != nullptr) {
    // The walk covers (0,1) to (0,19), then (1,2) onwards, up to (18,19). After that last pair
    // Zone1 becomes 19, which has no higher partner, and the next read ends here without an
    // exchange.
    if (list->Zone1 >= kLastZone) throw EErrorDrv(kResultNoMoreReportItems);
    RouteNumber = list->RouteNumber;
    RateType = list->RateType;
    FirstZone = list->Zone1;
    LastZone = list->Zone2;
  }
  Driver.SendBuffer[0] = kCmdReadTariff;
  PackRouteKey(*this, Driver.SendBuffer.subspan(1, 4));
  X::Send(Driver, 5);
  Tariff = BcdToFloat(X::Reply(Driver, 2, 5), Driver.PointPosition);
  // Moves on only after the tariff has been decoded. After (0,19) Zone2 becomes 20, so Zone1 goes
  // to 1 and Zone2 to 2. A single direct read has no list and skips this.
  if (list != nullptr && ++list->Zone2 > kLastZone) {
    ++list->Zone1;
    list->Zone2 = list->Zone1 + 1;
  }
  Complete = true;
}

void TRouteDataItem::WriteToDevice() {
  Driver.SendBuffer[0] = kCmdWriteTariff;
  PackRouteKey(*this, Driver.SendBuffer.subspan(1, 4));
  PackMoney(Tariff, Driver.PointPosition, Driver.SendBuffer.subspan(5, 5), kParamPrice);
  // One command byte, four key bytes and five tariff bytes make 10. The packing above raises
  // before this point, so a refused value is never sent.
  X::Send(Driver, 10);
  Complete = true;
}

void TRouteDataItem::SaveToProperties(TProperty& p) const {
  p.RouteNumber = RouteNumber;
  p.RateType = RateType;
  p.FirstZone = FirstZone;
  p.LastZone = LastZone;
  p.Price = Tariff;
}

void TRouteDataItem::LoadFromProperties(const TProperty& p) {
  RouteNumber = p.RouteNumber;
  RateType = p.RateType;
  FirstZone = p.FirstZone;
  LastZone = p.LastZone;
  Tariff = p.Price;
  // Only the checks matter: the tariff is packed over the key bytes and the array is thrown away.
  std::array<std::uint8_t, 5> scratch{};
  PackRouteKey(*this, Field(scratch).first(4));
  PackMoney(Tariff, Driver.PointPosition, Field(scratch), kParamPrice);
}

// ---- ROM chunks and picture lines -----------------------------------------------------------

void TRomDataItem::ReadFromDevice() {
  // The request carries no address, so chunks arrive in the order the register gives them.
  // BeginReport asks for the size before the first one.
  Driver.SendBuffer[0] = kCmdRomChunk;
  X::Send(Driver, 1);
  Data = StreamText(Driver, X::ReplyData(Driver));
  Complete = true;
}

// Data read goes to InboundStream while loading takes OutboundStream, so a saved chunk is not what
// a later load picks up.
void TRomDataItem::SaveToProperties(TProperty& p) const { p.InboundStream = Data; }
void TRomDataItem::LoadFromProperties(const TProperty& p) { Data = p.OutboundStream; }

void TPictureDataItem::ReadFromDevice() {
  // No picture number is sent here; QueryPicture has to have named the picture beforehand.
  Driver.SendBuffer[0] = kCmdPictureLine;
  X::Send(Driver, 1);
  Data = StreamText(Driver, X::ReplyData(Driver));
  Complete = true;
}

void TPictureDataItem::WriteToDevice() {
  // The command takes the first byte of the buffer, so a line may have at most kSendBufferSize - 1
  // bytes. An empty line is refused as well.
  if (Bytes.empty() || Bytes.size() >= kSendBufferSize) RefuseValue(kParamOutboundStream);
  Driver.SendBuffer[0] = kCmdLoadPictureLine;
  std::copy(Bytes.begin(), Bytes.end(), Driver.SendBuffer.begin() + 1);
  X::Send(Driver, static_cast<std::int32_t>(Bytes.size() + 1));
  Complete = true;
}

void TPictureDataItem::SaveToProperties(TProperty& p) const { p.InboundStream = Data; }

void TPictureDataItem::LoadFromProperties(const TProperty& p) {
  // Sized to the longest line that fits behind the command byte, the same limit WriteToDevice
  // enforces.
  std::vector<std::uint8_t> line(kSendBufferSize - 1);
  int count = 0;
  try {
    count = StreamTextToBytes(p.OutboundStream, p.StreamFormat, Field(line), 0);
  } catch (const fiscal::Exception&) {
    // A decoding failure of the text is reported as a refused parameter, so the caller gets a code
    // that names the property.
    RefuseValue(kParamOutboundStream);
  }
  if (count <= 0) RefuseValue(kParamOutboundStream);
  line.resize(static_cast<std::size_t>(count));
  // Reached only after the text has been decoded and found not empty; a refused stream leaves the
  // item unchanged.
  Data = p.OutboundStream;
  Bytes = std::move(line);
}

// ---- Sequences ------------------------------------------------------------------------------

void TInternalOrnik_2_x::BeginAdd() {
  const std::int32_t kind = Properties.RecordType;
  // Checked first, so a refused type leaves the current list and state alone.
  CheckInRange(kind, 0, kPictureRecord, kParamRecordType);
  DataList = std::make_unique<TCustomDataList>(kRecordClasses[kind]);
  // Remembered because RecordType is a property the caller can change before EndAdd, which must
  // treat the list by the class it was opened with.
  AddKind = kind;
  SequenceState = ssAdding;
}

// Inside an add sequence the record is only queued, and its class comes from the list, whatever
// RecordType says now. Outside one, RecordType picks the class and the record is written at once.
void TInternalOrnik_2_x::SetRecord() {
  if (SequenceState == ssAdding) {
    // Loaded before it joins the list: a refused record leaves nothing behind.
    auto item = DataList->ItemClass(DataList.get(), *this);
    item->LoadFromProperties(Properties);
    DataList->Add(std::move(item));
    return;
  }
  const std::int32_t kind = Properties.RecordType;
  // Picture lines are excluded here: a picture needs the closing command that LoadPictureLines
  // sends after its lines, so they are accepted only within a sequence.
  CheckInRange(kind, 0, kPictureRecord - 1, kParamRecordType);
  auto item = kRecordClasses[kind](nullptr, *this);
  item->LoadFromProperties(Properties);
  item->WriteToDevice();
}

void TInternalOrnik_2_x::EndAdd() {
  // BeginAdd must have created the list; it is used here without a test.
  TCustomDataList& list = *DataList;
  if (AddKind == kPictureRecord) {
    LoadPictureLines(list.Count(), [&](std::size_t i) { list.Item(i).WriteToDevice(); });
  } else {
    const auto progress = ProgressIfShown(Properties, list.Count(), kStatusWrite);
    for (std::size_t i = 0; i < list.Count(); ++i) {
      list.Item(i).WriteToDevice();
      // A cancel is noticed between records, after a complete one. Records already written stay in
      // the register.
      Step(progress.get());
    }
  }
  SequenceState = ssIdle;
}

void TInternalOrnik_2_x::LoadPictureLines(std::size_t count,
                                          const std::function<void(std::size_t)>& sendLine) {
  // Declared outside the try block so that the handler can tell whether any line went out.
  std::size_t sent = 0;
  try {
    const auto progress = ProgressIfShown(Properties, count, kStatusWrite);
    for (; sent < count;) {
      sendLine(sent);
      // Counted before Step, so a cancel raised there already includes the line just sent.
      ++sent;
      Step(progress.get());
    }
  } catch (const EErrorDrv& e) {
    // When the first line itself fails there is nothing to close, and the error goes straight on.
    // A user abort always runs the cleanup.
    if (e.Code() == kResultUserAbort || sent > 0) {
      // The register keeps what came: the partial picture is closed and
      // deleted by the number it was given (0 would delete them all).
      try {
        SendBuffer[0] = kCmdClosePicture;
        Send(1);
        const std::uint8_t number = ReplyByte(2);
        if (number != 0) {
          SendBuffer[0] = kCmdDeletePictures;
          SendBuffer[1] = number;
          Send(2);
        }
      } catch (const EErrorDrv&) {
      }
    }
    // Rethrows the error that stopped the loading. Errors of the cleanup are swallowed above so
    // that they cannot take its place.
    throw;
  }
  SendBuffer[0] = kCmdClosePicture;
  Send(1);
  // The register assigns the number when the picture is closed; the caller finds it in
  // PictureNumber.
  Properties.PictureNumber = ReplyByte(2);
}

// Prepares the list for the report type and reads the entire report before returning. Each case
// sets expected, the length of the progress window, and bound, from which the limit on reads is
// made.
void TInternalOrnik_2_x::BeginReport() {
  const std::int32_t kind = Properties.ReportType;
  CheckInRange(kind, 12, 21, kParamReportType);
  DataList.reset();
  std::int32_t expected = 0;
  std::int32_t bound = 0;  // the reads the kind can take at most
  TProperty& p = Properties;
  switch (kind) {
    case 12:
    case 13:
    case 14:
    case 15: {
      const bool single = kind == 13 || kind == 15;
      if (single) CheckInRange(p.CheckNumber, 0, 9999, kParamCheckNumber);
      SendBuffer[0] = kCmdTapeState;
      Send(1);
      // Four packed decimal bytes: the number of records, then the number of the first receipt on
      // the tape.
      const ConstField state = ReplyField(2, 4);
      const auto records = static_cast<std::int32_t>(BcdToInt(state.first(2)));
      const auto first = static_cast<std::int32_t>(BcdToInt(state.subspan(2, 2)));
      if (single) {
        // Selects the receipt; it has to be sent before the record requests, which carry no number
        // themselves.
        SendBuffer[0] = kCmdTapeReceipt;
        IntToBcd(p.CheckNumber, SendBuffer.subspan(1, 2));
        Send(3);
      }
      auto list = std::make_unique<TRibbonDataList>(kind <= 13 ? &MakeItem<TRibbonDataItem>
                                                               : &MakeItem<TDumpRibbonDataItem>);
      list->ReceiptNumber = single ? p.CheckNumber : first;
      list->SingleReceipt = single;
      DataList = std::move(list);
      // Progress advances once per completed item, which for a single receipt is once. The bound
      // remains the record count of the whole tape, since one receipt cannot hold more.
      expected = single ? 1 : records;
      bound = records;
      break;
    }
    case 16:
    case 17: {
      CheckInRange(p.FirstRecord, 1, 1000, kParamFirstRecord);
      CheckInRange(p.LastRecord, 1, 1000, kParamLastRecord);
      // At least two records are required: 5 to 6 is accepted, 5 to 5 is not. One row is read with
      // GetRecord outside a sequence.
      if (p.LastRecord <= p.FirstRecord) throw EErrorDrv(kResultBadRecordRange);
      auto list = std::make_unique<TNumberDataList>(kind == 16 ? &MakeItem<TPLUDataItem>
                                                               : &MakeItem<TOrderDataItem>);
      list->CurrentNumber = p.FirstRecord;
      list->LastNumber = p.LastRecord;
      DataList = std::move(list);
      // Both ends are included: records 5 to 9 make 5 reads.
      expected = bound = p.LastRecord - p.FirstRecord + 1;
      break;
    }
    case 18: {
      CheckInRange(p.RouteNumber, 1, 10, kParamRouteNumber);
      CheckInRange(p.RateType, 0, 1, kParamRateType);
      auto list = std::make_unique<TRouteDataList>(&MakeItem<TRouteDataItem>);
      list->RouteNumber = p.RouteNumber;
      list->RateType = p.RateType;
      DataList = std::move(list);
      expected = bound = kRouteZonePairs;
      break;
    }
    case 19:
    case 20: {
      SendBuffer[0] = kind == 19 ? kCmdRomSize : kCmdUnitRomSize;
      std::int32_t length = 1;
      if (kind == 20) {
        CheckInRange(p.UnitType, 0, 99, kParamUnitType);
        IntToBcd(p.UnitType, SendBuffer.subspan(1, 1));
        length = 2;
      }
      Send(length);
      const ConstField size = ReplyField(2, kind == 19 ? 2 : 3);
      std::int64_t bytes = 0;
      // The size comes high byte first: bytes 01 00 give 256. With chunks of 28 bytes that is 9
      // expected and a bound of 10, as 4 bytes remain.
      for (std::uint8_t b : size) bytes = bytes << 8 | b;
      DataList = std::make_unique<TCustomDataList>(&MakeItem<TRomDataItem>);
      expected = static_cast<std::int32_t>(bytes / kRomChunkBytes);
      bound = expected + 1;  // a last, shorter chunk
      break;
    }
    default: {  // 21
      // Has to come before the line reads: it sends the picture number and fills in Height, the
      // number of lines expected.
      QueryPicture(kCmdReadPicture);
      DataList = std::make_unique<TCustomDataList>(&MakeItem<TPictureDataItem>);
      expected = bound = p.Height;
      break;
    }
  }
  ReadAllRecords(expected, bound + kReportReadMargin);
  // Set last, so GetRecord serves the list only after the whole report has been read.
  SequenceState = ssReporting;
}

// The command is a parameter; the reply is taken as four bytes in the same layout whichever one is
// sent.
void TInternalOrnik_2_x::QueryPicture(std::uint8_t command) {
  TProperty& p = Properties;
  CheckInRange(p.PictureNumber, 1, 255, kParamPictureNumber);
  SendBuffer[0] = command;
  SendBuffer[1] = static_cast<std::uint8_t>(p.PictureNumber);
  Send(2);
  const ConstField state = ReplyField(2, 4);
  p.Width = state[0];
  // High byte first: 1 and 0x2C give a height of 300. The width has a single byte.
  p.Height = state[1] << 8 | state[2];
  p.PictureState = state[3];
}

// Reads until the no-more-items code arrives, not until expected is reached; that figure only
// sizes the window. Any other exception drops the whole list, so a partly read report is never
// handed out.
void TInternalOrnik_2_x::ReadAllRecords(std::int32_t expected, std::int32_t limit) {
  try {
    TCustomDataList& list = *DataList;
    const auto progress =
        ProgressIfShown(Properties, static_cast<std::size_t>(std::max(expected, 0)), kStatusRead);
    for (std::int32_t reads = 0;; ++reads) {
      // Each read but the last, which ends the data, takes at least one record.
      if (reads > limit) throw EErrorDrv(kResultBadDeviceData);
      // The item joins the list before it reads, so whatever it appends lands behind it in tape
      // order.
      TCustomDataItem& item = list.Add(list.ItemClass(&list, *this));
      try {
        item.ReadFromDevice();
      } catch (const EErrorDrv& e) {
        if (e.Code() != kResultNoMoreReportItems) throw;
        // The item that found no data is removed. It is looked up by address from the back, so its
        // being the last in the list is not assumed.
        for (std::size_t i = list.Count(); i-- > 0;) {
          if (&list.Item(i) == &item) {
            list.Delete(i);
            break;
          }
        }
        break;
      }
      // A cancel raised here reaches the outer handler and discards the records read so far.
      if (item.Complete) Step(progress.get());
    }
  } catch (...) {
    DataList.reset();
    throw;
  }
}

void TInternalOrnik_2_x::GetRecord() {
  if (SequenceState == ssReporting) {
    TCustomDataList& list = *DataList;
    if (static_cast<std::size_t>(list.ReadPosition) >= list.Count())
      throw EErrorDrv(kResultNoMoreReportItems);
    list.Item(static_cast<std::size_t>(list.ReadPosition)).SaveToProperties(Properties);
    // Advanced only after the item has been saved, so an exception while saving leaves the same
    // record next in line.
    ++list.ReadPosition;
    return;
  }
  // Outside a report, ReportType picks a single row to read straight from the register. The item
  // has no owner, so it uses the numbers set here instead of a list's.
  TProperty& p = Properties;
  std::unique_ptr<TCustomDataItem> item;
  switch (p.ReportType) {
    case 16: {
      CheckInRange(p.PLUNumber, 1, 1000, kParamPLUNumber);
      auto plu = std::make_unique<TPLUDataItem>(nullptr, *this);
      plu->Number = p.PLUNumber;
      item = std::move(plu);
      break;
    }
    case 17: {
      CheckInRange(p.OrderNumber, 1, 100, kParamOrderNumber);
      auto order = std::make_unique<TOrderDataItem>(nullptr, *this);
      order->Number = p.OrderNumber;
      item = std::move(order);
      break;
    }
    case 18: {
      // No checks here: PackRouteKey makes them when the read builds its request.
      auto route = std::make_unique<TRouteDataItem>(nullptr, *this);
      route->RouteNumber = p.RouteNumber;
      route->RateType = p.RateType;
      route->FirstZone = p.FirstZone;
      route->LastZone = p.LastZone;
      item = std::move(route);
      break;
    }
    default:
      // Does not return, so item is set whenever the read below is reached.
      RefuseValue(kParamReportType);
  }
  item->ReadFromDevice();
  // Runs only after a successful read; a failed one leaves the record properties as they were.
  item->SaveToProperties(p);
}

void TInternalOrnik_2_x::EndReport() {
  // Discards records not yet fetched; nothing is sent to the register.
  DataList.reset();
  SequenceState = ssIdle;
}

}  // namespace quillon
