// The ORNIK 2.x settings tables: numeric and text settings by purpose number,
// raw fields by table, row and field, the access-password field, and the
// table resets.

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "driver/common/qel_utils.h"
#include "driver/protocols/device_text.h"
#include "driver/protocols/ornik2.h"
#include "driver/protocols/ornik_cells.h"

namespace quillon {
namespace {

using namespace ornik2_commands;

constexpr std::size_t kFieldDataAt = 2;  // answer: 0x55, error byte, the field
constexpr std::size_t kWriteHeader = 5;  // 0x50, table, row high, row low, field

// ---- The maps -------------------------------------------------------------------------------

// The models a setting exists on: the listed ones, or (Except) all but them.
struct TModels {
  // Bit n stands for model n. Except turns the meaning of the list round, so an empty list with
  // Except set means every model.
  std::uint32_t Bits = 0;
  bool Except = false;
  constexpr bool Has(std::int32_t model) const {
    // The range test keeps the shift within 32 bits. A model outside 0 to 31 counts as not listed,
    // so it matches kAll and AllBut sets but no Only set.
    const bool listed = model >= 0 && model < 32 && ((Bits >> model) & 1) != 0;
    return listed != Except;
  }
};

// Model numbers have to lie in 0 to 31; a larger one makes the shift invalid, which the compiler
// rejects in the constexpr tables below.
constexpr TModels Only(std::initializer_list<int> models) {
  TModels m;
  for (int x : models) m.Bits |= 1u << x;
  return m;
}
constexpr TModels AllBut(std::initializer_list<int> models) {
  TModels m = Only(models);
  m.Except = true;
  return m;
}
constexpr TModels kAll{0, true};
constexpr TModels kModels0_1_4to11_16 = Only({0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 16});
constexpr TModels kModels0_1_3to11_16 = Only({0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16});
constexpr TModels kModels14_15_19 = Only({14, 15, 19});
constexpr TModels kModel16 = Only({16});
// The models with the access-password field (table 2 row 1 field 23).
constexpr TModels kPasswordModels = Only({2, 3, 12, 13, 14, 15, 17, 19});

// Purposes First..Last: purpose First at Row, Field and Kind, each next one
// a step further in the row, the field or the kind.
struct TPurposeRow {
  // Purpose 17 falls in the row 15 to 30 at step 2, so it is table 8, row 3, field 1. Steps may go
  // down: purposes 82 and 83 are fields 52 and 51.
  std::int16_t First, Last;
  std::uint8_t Table;
  std::uint16_t Row;
  std::int8_t RowStep;
  std::uint8_t Field;
  std::int8_t FieldStep;
  std::uint8_t Kind;
  std::int8_t KindStep;
  TModels Models;
  bool WideOn14And15 = false;  // captions: kind 5 on models 14 and 15
};

// clang-format off
constexpr TPurposeRow kValueRows[] = {
    // first last table row step field step kind step models
    {  0,   0, 2,  1, 0,  1,  0,  2, 0, kAll},
    {  1,   1, 2,  1, 0,  2,  0,  2, 0, kModels0_1_4to11_16},
    {  2,   3, 2,  1, 0,  3,  1,  2, 0, kAll},
    {  4,   4, 2,  1, 0,  9,  0,  7, 0, kModels0_1_4to11_16},
    {  5,   6, 2,  1, 0,  6,  1,  2, 0, kModels0_1_4to11_16},
    {  8,   8, 2,  1, 0,  8,  0,  2, 0, kAll},  // field 10 on version 2.1
    {  9,  10, 2,  1, 0, 11,  1,  2, 0, kAll},
    { 11,  12, 4,  1, 1,  1,  0,  2, 0, kAll},
    { 13,  14, 4,  1, 1,  2,  0,  4, 0, kModels0_1_4to11_16},
    { 15,  30, 8,  1, 1,  1,  0,  3, 0, kAll},
    { 31,  33, 9,  1, 1,  1,  0,  2, 0, kModels0_1_3to11_16},
    { 34,  34, 9,  1, 0,  2,  0,  2, 0, kAll},
    { 35,  36, 9,  2, 1,  2,  0,  2, 0, kModels0_1_3to11_16},
    { 37,  38, 2,  1, 0, 13,  1,  2, 0, kModels0_1_4to11_16},
    { 39,  39, 2,  1, 0, 15,  0,  2, 0, kAll},
    { 40,  40, 2,  1, 0, 16,  0,  2, 0, Only({3})},
    { 41,  41, 2,  1, 0,  5,  0,  2, 0, kAll},
    { 42,  42, 2,  1, 0,  8,  0,  2, 0, kAll},
    { 43,  43, 2,  1, 0, 17,  0,  2, 0, Only({0, 1, 4})},
    { 44,  44, 9,  4, 0,  1,  0,  2, 0, Only({3})},
    { 45,  45, 2,  1, 0, 10,  0,  6, 0, Only({9, 11, 12, 13})},
    { 46,  46, 2,  1, 0, 20,  0,  2, 0, Only({2, 3, 6, 9, 12, 13, 14, 15, 16, 19})},
    { 47,  47, 2,  1, 0, 19,  0,  2, 0, Only({11, 12, 14, 15, 16})},
    { 48,  48, 2,  1, 0, 18,  0,  6, 0, kAll},
    { 49,  49, 2,  1, 0, 21,  0,  2, 0, Only({6})},
    { 50,  50, 2,  1, 0, 22,  0,  2, 0, Only({11, 16})},
    { 51,  51, 2,  1, 0, 24,  0,  2, 0, Only({3, 12, 13, 19})},
    { 52,  53, 2,  1, 0, 10,  0,  9, 1, Only({0, 1, 3, 4, 6, 11, 12, 16})},
    { 54,  54, 2,  1, 0, 10,  0, 11, 0, Only({12})},
    { 55,  55, 2,  1, 0, 18,  0,  9, 0, kAll},
    { 56,  75, 2,  1, 0, 26,  1,  2, 0, kModels14_15_19},
    { 78,  78, 2,  1, 0, 25,  0,  2, 0, kModels14_15_19},
    { 79,  81, 2,  1, 0, 48,  1,  2, 0, kModels14_15_19},
    { 82,  83, 2,  1, 0, 52, -1,  2, 0, kModels14_15_19},
    { 84, 166, 8, 17, 1,  1,  0,  3, 0, kAll},
    {167, 167, 2,  1, 0, 16,  0,  2, 0, kModel16},
    {168, 168, 2,  1, 0, 21,  0,  2, 0, kModel16},
    {169, 174, 2,  1, 0, 24,  1,  2, 0, kModel16},
    {175, 184, 5,  1, 1,  1,  0,  5, 0, kModel16},
    {185, 194, 5,  1, 1,  2,  0,  5, 0, kModel16},
    {195, 195, 2,  1, 0,  9,  0,  8, 0, kModel16},
};

// A purpose may appear in several rows as long as their model sets do not overlap. Purpose 0 is
// row 1 of table 6 on most models but row 3 on model 9, where purposes 4 and 5 match no row at
// all.
constexpr TPurposeRow kCaptionRows[] = {
    // first last table row step field step kind step models
    {  0,   5,  6,  1, 1,  1, 0, 6, 0, AllBut({9, 11, 12, 13})},
    {  0,   3,  6,  3, 1,  1, 0, 6, 0, Only({9, 13})},
    {  0,   1,  6,  5, 1,  1, 0, 6, 0, Only({11})},
    {  0,   2,  6,  4, 1,  1, 0, 6, 0, Only({12})},
    {  6,  35,  3,  1, 1,  1, 0, 1, 0, kAll},
    { 36,  65,  7,  1, 1,  1, 0, 4, 0, kAll, true},
    { 66,  68, 12,  1, 1,  1, 0, 4, 0, kAll},
    { 69,  88,  6,  1, 1,  1, 0, 6, 0, AllBut({9, 11, 12, 13, 16})},
    { 69,  70,  6,  1, 1,  1, 0, 6, 0, Only({9, 13})},
    { 69,  71,  6,  1, 1,  1, 0, 6, 0, Only({12})},
    { 69,  72,  6,  1, 1,  1, 0, 6, 0, Only({11})},
    { 89, 118,  3,  1, 1,  2, 0, 5, 0, kAll},
    {119, 120,  2,  1, 0, 53, 1, 7, 0, kAll},
    {121, 121,  2,  1, 0, 23, 0, 2, 0, kPasswordModels},
    {122, 190,  7, 31, 1,  1, 0, 4, 0, kAll, true},
    {191, 200,  5,  1, 1,  3, 0, 3, 0, kModel16},
};
// clang-format on

constexpr std::int32_t kValuePurposes = 196;
// One past the highest purpose in the table, so adding purpose 201 means raising this too, or the
// static_assert below fails.
constexpr std::int32_t kCaptionPurposes = 201;

// Checks the bounds at compile time, but neither gaps nor overlaps: value purposes 7, 76 and 77
// have no row, and MapPurpose reports them as unsupported.
constexpr bool RowsWithinPurposes(std::span<const TPurposeRow> rows, std::int32_t count) {
  for (const TPurposeRow& r : rows)
    if (r.First > r.Last || r.First < 0 || r.Last >= count) return false;
  return true;
}
static_assert(RowsWithinPurposes(kValueRows, kValuePurposes));
static_assert(RowsWithinPurposes(kCaptionRows, kCaptionPurposes));

TInternalOrnik_2_x::TTableAddress MapPurpose(std::span<const TPurposeRow> rows, std::int32_t count,
                                             std::int32_t purpose, std::int32_t model,
                                             std::int32_t paramCode) {
  // Two different errors come out of this function: an invalid value for a number outside the
  // list, and unsupported at the end for a known number that has no row for this model.
  if (purpose < 0 || purpose >= count) throw EErrorDrv(kResultInvalidValue, paramCode);
  for (const TPurposeRow& r : rows) {
    // The first row that covers the purpose and has the model wins, so the order would matter if
    // two such rows overlapped.
    if (purpose < r.First || purpose > r.Last || !r.Models.Has(model)) continue;
    const int n = purpose - r.First;
    TInternalOrnik_2_x::TTableAddress a;
    a.Table = r.Table;
    // The steps are counted from the first purpose of the row: value purpose 166 is 82 steps after
    // 84, so its row is 17 + 82 = 99.
    a.Row = static_cast<std::uint16_t>(r.Row + r.RowStep * n);
    a.Field = static_cast<std::uint8_t>(r.Field + r.FieldStep * n);
    a.Kind = static_cast<std::uint8_t>(r.Kind + r.KindStep * n);
    // Kind 5 doubles the caption from 10 to 20 bytes on these two models; the address stays the
    // same.
    if (r.WideOn14And15 && (model == 14 || model == 15)) a.Kind = 5;
    return a;
  }
  throw EErrorDrv(kResultUnsupported, paramCode);
}

// ---- Value kinds ----------------------------------------------------------------------------

constexpr std::uint8_t kKindBitFirst = 7;  // kinds 7..14: bit (kind - 7)
constexpr std::uint8_t kKindLowBits = 6;   // bits 0..1

// Length is the field's size in BCD bytes, High the largest value SetValue accepts. High can be
// tighter than the field: kind 4 has room for 9999.99 but stops at 100.
struct TValueKind {
  std::size_t Length;
  double High;
  int Decimals;
};

TValueKind ValueKind(std::uint8_t kind) {
  switch (kind) {
    case 2:
      return {1, 99, 0};
    case 3:
      return {2, 99.99, 2};
    case 4:
      return {3, 100, 2};
    case 5:
      return {5, 99999999.99, 2};
    case kKindLowBits:
      return {1, 3, 0};
    default:
      // The single-bit kinds: the field is one byte, and the value is 0 or 1.
      return {1, 1, 0};
  }
}

// ---- Caption kinds --------------------------------------------------------------------------

constexpr std::uint8_t kCaptionDate = 7;

// Caption kinds are numbered apart from value kinds: kind 2 is one byte in ValueKind but two here,
// and 7 is a bit there but a date here. A kind must go to the function that matches its table.
std::size_t CaptionLength(std::uint8_t kind, std::int32_t charLineLength) {
  switch (kind) {
    case 1:
      return 4;
    case 2:
      return 2;
    case 3:
      return 3;
    case 4:
      return 10;
    case 5:
      return 20;
    case 6:
      // The width of a printed line differs by model, so it comes from the caller; a negative
      // length counts as 0 instead of turning into a huge unsigned size.
      return static_cast<std::size_t>(std::max(charLineLength, 0));
    default:
      return 3;
  }
}

bool AllDigits(const AnsiString& text) {
  // True for an empty text as well. EncodeDigits therefore accepts one, while SetPassword has to
  // test for it separately.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Built on the first call and then shared by the caption and raw-field methods, so the reference
// stays valid for the life of the program.
const TCharSet& LineFeedSet() {
  static const TCharSet set = MakeCharSet("\n");
  return set;
}

// The text without its trailing blanks, except those of the three raw bytes
// that follow a line feed (a picture line: number and margin, whose bytes
// may well be 0x20).
AnsiString WithoutTrailingBlanks(AnsiString text) {
  std::size_t keep = 0;
  const std::size_t lineFeed = text.find('\n');
  // In "ab\nxyz" the line feed is at 2, so the first 6 characters are kept whatever they are. The
  // minimum covers a text that ends sooner. Without a line feed keep is 0, and a text of blanks
  // becomes empty.
  if (lineFeed != AnsiString::npos) keep = std::min(text.size(), lineFeed + 4);
  std::size_t end = text.size();
  while (end > keep && text[end - 1] == ' ') --end;
  text.resize(end);
  return text;
}

// `text` encoded into `field` padded with blanks; -6/-3 when it does not fit.
void EncodePadded(const AnsiString& text, Field field, const TCharSet& stopSet) {
  if (text.size() > field.size()) throw EErrorDrv(kResultInvalidValue, kParamCaption);
  EncodeDeviceText(text, field, static_cast<int>(field.size()), stopSet);
}

// Decimal digits into a BCD field, right-aligned; -6/-3 for anything else
// or for more digits than the field holds.
void EncodeDigits(const AnsiString& text, Field field) {
  // A field of two bytes takes up to four digits; "12" is stored there as 00 12.
  if (!AllDigits(text) || text.size() > 2 * field.size())
    throw EErrorDrv(kResultInvalidValue, kParamCaption);
  DecimalTextToBcd(text, field);
}

}  // namespace

TInternalOrnik_2_x::TTableAddress TInternalOrnik_2_x::MapValuePurpose(std::int32_t purpose) const {
  TTableAddress a = MapPurpose(kValueRows, kValuePurposes, purpose, Model, kParamValuePurpose);
  // Purpose 42 has the same table address as purpose 8 but is not moved, so on version 2.1 the two
  // part ways. Model and ROMVersion must already be known when this runs.
  if (purpose == 8 && ROMVersion == "2.1") a.Field = 10;
  return a;
}

TInternalOrnik_2_x::TTableAddress TInternalOrnik_2_x::MapCaptionPurpose(
    std::int32_t purpose) const {
  return MapPurpose(kCaptionRows, kCaptionPurposes, purpose, Model, kParamCaptionPurpose);
}

// ---- Fields ---------------------------------------------------------------------------------

void TInternalOrnik_2_x::ReadField(std::int32_t table, std::int32_t row, std::int32_t field) {
  PutOrnikCellAddress(SendBuffer, kCmdReadField, table, row, field);
  // The answer stays in the reply buffer, where FieldBytes finds it; take the field from there
  // before the next exchange.
  Send(static_cast<std::int32_t>(kOrnikCellHeader));
}

void TInternalOrnik_2_x::WriteField(std::int32_t table, std::int32_t row, std::int32_t field,
                                    ConstField bytes) {
  if (bytes.size() > SendBuffer.size() - kWriteHeader)
    throw EErrorDrv(kResultInvalidValue, kParamCaption);
  // The bytes may live in ReplyBuffer (a field read before): copy first.
  std::copy(bytes.begin(), bytes.end(), SendBuffer.begin() + kWriteHeader);
  // The address goes into the first five bytes, in front of the data copied above.
  PutOrnikCellAddress(SendBuffer, kCmdWriteField, table, row, field);
  Send(static_cast<std::int32_t>(kWriteHeader + bytes.size()));
}

ConstField TInternalOrnik_2_x::FieldBytes(std::size_t count) const {
  return ReplyField(kFieldDataAt, count);
}

ConstField TInternalOrnik_2_x::FieldBytes() const {
  // Clamped before the cast, since a negative length would become a huge unsigned one and pass the
  // test below. An answer of exactly two bytes is accepted and gives an empty field.
  const auto length = static_cast<std::size_t>(std::max<std::int32_t>(ReplyLength, 0));
  if (length < kFieldDataAt) throw EErrorDrv(kResultBadDeviceData);
  return FieldBytes(length - kFieldDataAt);
}

// ---- Values ---------------------------------------------------------------------------------

void TInternalOrnik_2_x::GetValue() {
  const TTableAddress a = MapValuePurpose(Properties.ValuePurpose);
  ReadField(a.Table, a.Row, a.Field);
  const TValueKind kind = ValueKind(a.Kind);
  const ConstField f = FieldBytes(kind.Length);
  // Kinds below 6 are whole BCD numbers with their own decimals; from 6 up the value is a part of
  // one byte.
  if (a.Kind < kKindLowBits) {
    Properties.Value = BcdToFloat(f, kind.Decimals);
    return;
  }
  // The bits are those of the decoded number, not of the raw byte: 0x37 is 37, which is 32 + 4 +
  // 1, so kind 9 (bit 2) reads 1.
  const std::int64_t byte = BcdToInt(f);
  Properties.Value = static_cast<double>(
      a.Kind == kKindLowBits ? byte & 3 : (byte >> (a.Kind - kKindBitFirst)) & 1);
}

void TInternalOrnik_2_x::SetValue() {
  const TTableAddress a = MapValuePurpose(Properties.ValuePurpose);
  const TValueKind kind = ValueKind(a.Kind);
  const double value = Properties.Value;
  // The range is tested before the first exchange, so a refused value costs no reading or writing.
  if (!CheckFloatValue(value, 0, kind.High, kind.Decimals))
    throw EErrorDrv(kResultInvalidValue, kParamValue);
  // Five bytes is the longest value field, that of kind 5; field covers just the part this kind
  // uses.
  std::array<std::uint8_t, 5> bytes{};
  const Field field(bytes.data(), kind.Length);
  if (a.Kind < kKindLowBits) {
    FloatToBcd(value, kind.Decimals, field);
  } else {
    // The current byte is needed because several purposes share it: 45, 52, 53 and 54 all live in
    // field 10 of table 2. Writing without it would clear the neighbours' bits.
    ReadField(a.Table, a.Row, a.Field);
    const std::int64_t current = BcdToInt(FieldBytes(1));
    const auto v = static_cast<std::int64_t>(std::lround(value));
    std::int64_t next = 0;
    if (a.Kind == kKindLowBits) {
      // The mask clears bits 0 and 1, so the sum cannot carry into the others: 37 with a new value
      // of 2 becomes 36 + 2 = 38.
      next = v + (current & 0xFC);
    } else {
      const int bit = a.Kind - kKindBitFirst;
      // The old bit is cleared before the new one is added, so setting a bit that is already set
      // changes nothing: with bit 2, 37 stays 37 for 1 and becomes 33 for 0.
      next = (v << bit) + (current & ~(std::int64_t{1} << bit));
    }
    // The byte is a BCD number: one that no longer fits is not written.
    if (next > 99) throw EErrorDrv(kResultInvalidValue, kParamValue);
    // Two digits are all the byte can hold. Setting bit 2 in 96 would need 100, which the test
    // above refuses.
    IntToBcd(next, field);
  }
  WriteField(a.Table, a.Row, a.Field, field);
}

// ---- Captions -------------------------------------------------------------------------------

void TInternalOrnik_2_x::GetCaption() {
  const TTableAddress a = MapCaptionPurpose(Properties.CaptionPurpose);
  ReadField(a.Table, a.Row, a.Field);
  const std::size_t length = CaptionLength(a.Kind, CharLineLength);
  const ConstField f = FieldBytes(length);
  AnsiString text;
  switch (a.Kind) {
    case 1:
    case 2:
      text = BcdToNumberText(f);
      break;
    case 3:
      DecodeDeviceText(text, f, static_cast<int>(length), TCharSet());
      break;
    case kCaptionDate:
      // Bytes that form no date would otherwise fail the whole query; the caption then reads as 1
      // January 2000, and the register's own field is left alone.
      try {
        text = BcdToDateText(f);
      } catch (const EConvertError&) {
        const std::uint8_t firstOf2000[] = {0x01, 0x01, 0x00};
        text = BcdToDateText(firstOf2000);
      }
      break;
    default:
      DecodeDeviceText(text, f, static_cast<int>(length), LineFeedSet());
      break;
  }
  // Applies to every kind. SetCaption pads texts with blanks, so trailing blanks of an ordinary
  // caption do not survive a write and a read.
  Properties.Caption = WithoutTrailingBlanks(std::move(text));
}

void TInternalOrnik_2_x::SetCaption() {
  const TTableAddress a = MapCaptionPurpose(Properties.CaptionPurpose);
  const AnsiString& caption = Properties.Caption;
  // Sized to the whole field, so a short caption still overwrites all of the old one.
  std::vector<std::uint8_t> bytes(CaptionLength(a.Kind, CharLineLength));
  switch (a.Kind) {
    case 1:
    case 2:
      EncodeDigits(caption, bytes);
      break;
    case 3:
      EncodePadded(caption, bytes, TCharSet());
      break;
    case kCaptionDate:
      // Conversion errors are turned into the driver's own error for the caption, so callers
      // handle a bad date like a caption that does not fit.
      try {
        DateTextToBcd(caption, bytes);
      } catch (const fiscal::Exception&) {
        throw EErrorDrv(kResultInvalidValue, kParamCaption);
      }
      break;
    default:
      EncodePadded(caption, bytes, LineFeedSet());
      break;
  }
  WriteField(a.Table, a.Row, a.Field, bytes);
}

// ---- Raw fields -----------------------------------------------------------------------------

void TInternalOrnik_2_x::GetSettings() {
  // Table, row and field come straight from the caller, with no purpose map or model test. The
  // field's length is therefore taken from the answer.
  ReadField(Properties.Table, Properties.Row, Properties.Field);
  const ConstField f = FieldBytes();
  switch (Properties.FieldType) {
    case 0:
      Properties.Caption = BcdToNumberText(f);
      break;
    case 1:
      DecodeDeviceText(Properties.Caption, f, static_cast<int>(f.size()), LineFeedSet());
      break;
    default:
      // Any FieldType but 0 and 1 shows the bytes as stream text, the form SetSettings parses
      // back. Unlike GetCaption, this method trims no blanks.
      Properties.Caption = BytesToStreamText(f, 0);
      break;
  }
}

void TInternalOrnik_2_x::SetSettings() {
  // Read for its length alone: nothing else tells how many bytes this field has, and its old
  // content is not kept.
  ReadField(Properties.Table, Properties.Row, Properties.Field);
  std::vector<std::uint8_t> bytes(FieldBytes().size());
  const AnsiString& caption = Properties.Caption;
  switch (Properties.FieldType) {
    case 0:
      EncodeDigits(caption, bytes);
      break;
    case 1:
      EncodePadded(caption, bytes, LineFeedSet());
      break;
    default: {
      // Every byte of the text is read, so that one that does not fit the
      // field is refused rather than cut.
      std::vector<std::uint8_t> parsed(caption.size() + 1);
      int count = 0;
      try {
        count = StreamTextToBytes(caption, 0, parsed, 0);
      } catch (const fiscal::Exception&) {
        count = 0;
      }
      // A count of 0 covers both a failed parse and a text without bytes, so neither reaches the
      // write.
      if (count <= 0 || static_cast<std::size_t>(count) > bytes.size())
        throw EErrorDrv(kResultInvalidValue, kParamCaption);
      // bytes starts out as zeros, so 3 parsed bytes in a field of 5 are followed by two zero
      // bytes.
      std::copy_n(parsed.begin(), count, bytes.begin());
      break;
    }
  }
  WriteField(Properties.Table, Properties.Row, Properties.Field, bytes);
}

// ---- The access-password field --------------------------------------------------------------

void TInternalOrnik_2_x::GetPassword() {
  // The same field and the same models as caption purpose 121, but the result goes to Password.
  if (!kPasswordModels.Has(Model)) throw EErrorDrv(kResultUnsupported);
  ReadField(2, 1, 23);
  Properties.Password = BcdToNumberText(FieldBytes(2));
}

void TInternalOrnik_2_x::SetPassword() {
  const AnsiString& password = Properties.Password;
  // The text is tested before the model, so a malformed password gives an invalid value even on a
  // model without the field. One to four digits fit the two bytes: "7" is stored as 00 07.
  if (password.empty() || password.size() > 4 || !AllDigits(password))
    throw EErrorDrv(kResultInvalidValue, kParamPassword);
  if (!kPasswordModels.Has(Model)) throw EErrorDrv(kResultUnsupported);
  std::uint8_t bytes[2] = {};
  DecimalTextToBcd(password, bytes);
  WriteField(2, 1, 23, bytes);
}

// ---- Table resets ---------------------------------------------------------------------------

void TInternalOrnik_2_x::InitSettings() {
  SendBuffer[0] = kCmdInitTables;
  Send(1);
  // Reached when Send returns without throwing; a failed command leaves the flag as it was.
  // ResetSettings follows the same order.
  IdentifyAgain = true;
}

void TInternalOrnik_2_x::ResetSettings() {
  SendBuffer[0] = kCmdResetTables;
  Send(1);
  IdentifyAgain = true;
}

}  // namespace quillon
