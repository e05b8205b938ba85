#pragma once
// The table records of the ORNIK 2.x driver object: PLU items, orders, route
// tariffs, picture lines, ROM chunks and the electronic control tape, moved
// between the register and the property bag one record at a time.
//
// A record is an item; the items of an open BeginAdd or BeginReport sequence
// live in the object's DataList, which owns them. An item without a list is
// a single direct read or write.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/common/property_bag.h"

namespace quillon {

class TInternalOrnik_2_x;
class TCustomDataList;

// One record.
class TCustomDataItem {
 public:
  TCustomDataItem(TCustomDataList* owner, TInternalOrnik_2_x& driver)
      : Owner(owner), Driver(driver) {}
  virtual ~TCustomDataItem() = default;
  TCustomDataItem(const TCustomDataItem&) = delete;
  TCustomDataItem& operator=(const TCustomDataItem&) = delete;

  TCustomDataList* Owner;  // none for a single direct record
  TInternalOrnik_2_x& Driver;
  bool Complete = false;  // fully read or written

  virtual void ReadFromDevice() {}
  virtual void WriteToDevice() {}
  // The record into the properties of the same names, and back. Loading
  // checks the whole record: a value the register cannot take raises -6 with
  // its parameter code before anything is sent.
  virtual void SaveToProperties(TProperty& properties) const = 0;
  virtual void LoadFromProperties(const TProperty& properties) = 0;
};

using TItemClass = std::unique_ptr<TCustomDataItem> (*)(TCustomDataList* owner,
                                                        TInternalOrnik_2_x& driver);

template <class T>
std::unique_ptr<TCustomDataItem> MakeItem(TCustomDataList* owner, TInternalOrnik_2_x& driver) {
  return std::make_unique<T>(owner, driver);
}

// An owning list of items.
class TCustomDataList {
 public:
  explicit TCustomDataList(TItemClass itemClass) : ItemClass(itemClass) {}
  virtual ~TCustomDataList() { Clear(); }
  TCustomDataList(const TCustomDataList&) = delete;
  TCustomDataList& operator=(const TCustomDataList&) = delete;

  std::int32_t ReadPosition = 0;  // the next item GetRecord hands out
  TItemClass ItemClass;

  std::size_t Count() const noexcept { return items_.size(); }
  TCustomDataItem& Item(std::size_t index) const { return *items_.at(index); }
  TCustomDataItem& Add(std::unique_ptr<TCustomDataItem> item);
  void Clear() { items_.clear(); }
  void Delete(std::size_t index);

 private:
  std::vector<std::unique_ptr<TCustomDataItem>> items_;
};

// The control tape being read.
class TRibbonDataList : public TCustomDataList {
 public:
  using TCustomDataList::TCustomDataList;
  bool ReceiptEnded = false;
  std::int32_t ReceiptNumber = 0;
  bool SingleReceipt = false;
};

// PLU items or orders from CurrentNumber to LastNumber.
class TNumberDataList : public TCustomDataList {
 public:
  using TCustomDataList::TCustomDataList;
  std::int32_t CurrentNumber = 0;
  std::int32_t LastNumber = 0;
};

// The tariffs of one route, zone pair by zone pair.
class TRouteDataList : public TCustomDataList {
 public:
  using TCustomDataList::TCustomDataList;
  std::int32_t Zone1 = 0;
  std::int32_t Zone2 = 1;
  // The route and rate type, taken once when the reading starts.
  std::int32_t RouteNumber = 1;
  std::int32_t RateType = 0;
};

// One record of the control tape.
class TRibbonDataItem : public TCustomDataItem {
 public:
  using TCustomDataItem::TCustomDataItem;
  std::int32_t CheckNumber = 0;
  std::int32_t TransactionType = 0;
  double Summ = 0;
  std::int32_t Department = 0;
  double Percents = 0;
  double Quantity = 0;
  std::int32_t PLUNumber = 0;
  std::int32_t Day = 0, Month = 0, Year = 0, Hour = 0, Minute = 0;
  std::int32_t Operator = 0;

  void ReadFromDevice() override;
  void SaveToProperties(TProperty& properties) const override;
  void LoadFromProperties(const TProperty& properties) override;
};

// One record of the control tape as the register holds it.
class TDumpRibbonDataItem : public TCustomDataItem {
 public:
  using TCustomDataItem::TCustomDataItem;
  std::int32_t CheckNumber = 0;
  AnsiString Text;  // the record's bytes, 3-digit decimals

  void ReadFromDevice() override;
  void SaveToProperties(TProperty& properties) const override;
  void LoadFromProperties(const TProperty& properties) override;
};

// A row of the PLU table (table 1).
class TPLUDataItem : public TCustomDataItem {
 public:
  using TCustomDataItem::TCustomDataItem;
  std::int32_t Number = 0;
  double Price = 0;
  std::int32_t Department = 0;
  std::int32_t WorkShop = 0;
  AnsiString Barcode;
  double Quantity = 0;
  AnsiString Name;

  void ReadFromDevice() override;
  void WriteToDevice() override;
  void SaveToProperties(TProperty& properties) const override;
  void LoadFromProperties(const TProperty& properties) override;
};

// A row of the order table (table 11).
class TOrderDataItem : public TCustomDataItem {
 public:
  using TCustomDataItem::TCustomDataItem;
  std::int32_t Number = 0;
  AnsiString OrderCode;
  std::int32_t CheckNumber = 0;
  double Price = 0;
  std::int32_t Day = 1, Month = 1, Year = 2000, Hour = 0, Minute = 0;
  std::int32_t TypeClose = 0;

  void ReadFromDevice() override;
  void WriteToDevice() override;
  void SaveToProperties(TProperty& properties) const override;
  void LoadFromProperties(const TProperty& properties) override;
};

// The tariff of a route between two zones.
class TRouteDataItem : public TCustomDataItem {
 public:
  using TCustomDataItem::TCustomDataItem;
  std::int32_t RouteNumber = 1;
  std::int32_t RateType = 0;
  std::int32_t FirstZone = 0;
  std::int32_t LastZone = 1;
  double Tariff = 0;

  void ReadFromDevice() override;
  void WriteToDevice() override;
  void SaveToProperties(TProperty& properties) const override;
  void LoadFromProperties(const TProperty& properties) override;
};

// A chunk of the register's program memory, as stream text.
class TRomDataItem : public TCustomDataItem {
 public:
  using TCustomDataItem::TCustomDataItem;
  AnsiString Data;

  void ReadFromDevice() override;
  void SaveToProperties(TProperty& properties) const override;
  void LoadFromProperties(const TProperty& properties) override;
};

// A line of a picture in the register's picture memory.
class TPictureDataItem : public TCustomDataItem {
 public:
  using TCustomDataItem::TCustomDataItem;
  AnsiString Data;                  // as stream text
  std::vector<std::uint8_t> Bytes;  // the line to load

  void ReadFromDevice() override;
  void WriteToDevice() override;
  void SaveToProperties(TProperty& properties) const override;
  // -6/-61 for a stream that does not decode or is empty.
  void LoadFromProperties(const TProperty& properties) override;
};

// -6 with parameter code `param`: a value the register cannot take.
[[noreturn]] void RefuseValue(std::int32_t param);
// RefuseValue(param) unless low <= value <= high.
void CheckInRange(std::int64_t value, std::int64_t low, std::int64_t high, std::int32_t param);

// ---- Customer display (ornik2_display.cpp) --------------------------------------------------

// The display byte of each code page 1251 byte in a text line (0x89); -1:
// the display has no such character.
extern const std::array<std::int16_t, 256> DisplayCodeTable;

// The segment byte of each character a digit display (0x2E) shows.
struct TSegmentCode {
  char Char;
  std::uint8_t Segments;
};
extern const std::array<TSegmentCode, 12> DisplaySegmentCodes;

// Digit positions of the segment display on a model: 8 or 10.
int DisplayPositions(std::int32_t model) noexcept;

}  // namespace quillon
