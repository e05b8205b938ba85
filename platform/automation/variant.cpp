/*
 * Holds one value whose kind is known at run time and converts it between kinds. A type tag
 * decides which field counts: int_ for integers, flags and money, real_ for floating point and
 * dates, and a field each for wide text, 8-bit text, objects and arrays. The factories set tag and
 * field together; conversions, comparison and DescribeVariant consult the tag before reading.
 * Integers and money read from text go through ParseDecimal and DecimalAtScale, which round once
 * and never pass through double. Failures leave as EVariantError through Fail, and SafeArray keeps
 * its elements in one flat vector.
 */
#include "platform/automation/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>

namespace fiscal::automation {

namespace {

[[noreturn]] void Fail(VariantErrorKind kind) { throw EVariantError(kind); }

// Kinds whose int_ is a plain number. VT_BOOL and VT_CY also use int_ but are left out, because a
// flag and a scaled amount need conversions of their own.
bool IsIntegerKind(VarType t) {
  switch (t) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_ERROR:
      return true;
    default:
      return false;
  }
}

// An exact decimal: mantissa * 10^-scale.
struct Decimal {
  // 1.25 is mantissa 125 with scale 2. A negative scale adds zeros: 1.5e3 is mantissa 15 with
  // scale 1 - 3 = -2.
  Int128 mantissa = 0;
  int scale = 0;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// "[-+]digits[.digits][e[-+]digits]" with blanks around; at most 30
// significant digits. The decimal separator is '.', a ',' is taken as well.
std::optional<Decimal> ParseDecimal(std::u16string_view text) {
  text = Trim(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  Decimal d;
  int digits = 0;
  bool any = false;
  auto take = [&](char16_t c) {
    // Leading zeros use up none of the 30 digits, a limit that keeps the mantissa below 10^30 and
    // well inside Int128. 0.005 gets mantissa 5, while its scale still counts three places.
    if (d.mantissa == 0 && c == u'0') return true;
    if (++digits > 30) return false;
    d.mantissa = d.mantissa * 10 + (c - u'0');
    return true;
  };
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    if (!take(text[i++])) return std::nullopt;
    any = true;
  }
  // There is no digit grouping: "1,234" reads as 1.234, and "1,234.5" is rejected at the end
  // because text is left over.
  if (i < text.size() && (text[i] == u'.' || text[i] == u',')) {
    ++i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
      if (!take(text[i++])) return std::nullopt;
      ++d.scale;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) expNegative = text[i++] == u'-';
    int exp = 0;
    bool expAny = false;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
      exp = exp * 10 + (text[i++] - u'0');
      // Checked after each digit, so a long exponent stops here before exp can overflow.
      if (exp > 400) return std::nullopt;
      expAny = true;
    }
    if (!expAny) return std::nullopt;
    d.scale += expNegative ? exp : -exp;
  }
  if (i != text.size()) return std::nullopt;
  if (negative) d.mantissa = -d.mantissa;
  return d;
}

// The decimal rounded half to even to `places` decimals, as an integer of
// that scale; nullopt when it does not fit in 64 bits.
std::optional<std::int64_t> DecimalAtScale(const Decimal& d, int places) {
  Int128 m = d.mantissa;
  // A positive shift appends digits, a negative one rounds them away. 2.5 at 0 places has mantissa
  // 25 and scale 1, so shift is -1 and 25 / 10 goes to the even 2.
  int shift = places - d.scale;
  if (m == 0) return 0;
  if (shift >= 0) {
    for (int k = 0; k < shift; ++k) {
      m *= 10;
      // Tested at each step: 1e400 leaves after 19 multiplications, long before m could overflow
      // Int128.
      if (m > std::numeric_limits<std::int64_t>::max() ||
          m < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    }
  } else {
    // 10^39 does not fit in Int128, and a mantissa below 10^30 divided by that much is far under
    // one half, so the answer is 0 anyway.
    if (-shift > 38) return 0;
    Int128 divisor = 1;
    for (int k = 0; k < -shift; ++k) divisor *= 10;
    m = DivRoundHalfEven(m, divisor);
  }
  if (m > std::numeric_limits<std::int64_t>::max() || m < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  return static_cast<std::int64_t>(m);
}

// ParseDecimal serves here as the grammar check: it keeps out "inf", "nan" and trailing text, and
// leaves only ASCII, so the narrowing cast loses nothing. The value itself comes from from_chars,
// which knows '.' but not ','.
std::optional<double> ParseDouble(std::u16string_view text) {
  const auto d = ParseDecimal(text);
  if (!d) return std::nullopt;
  std::string ascii;
  for (char16_t c : Trim(text)) ascii += c == u',' ? '.' : static_cast<char>(c);
  double value = 0;
  const char* begin = ascii.data();
  // from_chars does not accept a leading plus sign.
  if (!ascii.empty() && ascii[0] == '+') ++begin;
  const auto r = std::from_chars(begin, ascii.data() + ascii.size(), value);
  if (r.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::int32_t RoundToInt32(double v) {
  if (!std::isfinite(v)) Fail(VariantErrorKind::kOverflow);
  const double r = std::nearbyint(v);  // default rounding: half to even
  // The range is tested on the rounded value before the cast, which would be undefined out of
  // range. 2147483647.4 rounds down and passes; 2147483647.5 is a tie that goes to 2147483648 and
  // fails.
  if (r > std::numeric_limits<std::int32_t>::max() || r < std::numeric_limits<std::int32_t>::min())
    Fail(VariantErrorKind::kOverflow);
  return static_cast<std::int32_t>(r);
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperWideChar(a[i]) != UpperWideChar(b[i])) return false;
  return true;
}

std::string FormatDouble(double v) {
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double. It
  // adds no terminating zero, so r.ptr marks the end.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// "dd.mm.yyyy" or "dd.mm.yyyy hh:nn:ss", without the time part at midnight.
std::string FormatDate(TDateTime v) {
  const DateParts p = DecodeDateTime(v);
  char buf[40];
  if (p.hour == 0 && p.minute == 0 && p.second == 0)
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
  else
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour,
                  p.minute, p.second);
  return buf;
}

// Reads up to six numbers, day first, each of one to four digits and followed by the separator at
// its position in seps. n ends as the index of the last number: 2 is a date alone, 4 adds hours
// and minutes, 5 adds seconds. "1.5" stops at n = 1 and is no date, which lets AsDate try it as a
// number.
std::optional<TDateTime> ParseDate(std::u16string_view text) {
  text = Trim(text);
  int f[6] = {0, 0, 0, 0, 0, 0};
  std::size_t i = 0;
  int n = 0;
  const char16_t seps[6] = {u'.', u'.', u' ', u':', u':', 0};
  for (; n < 6; ++n) {
    int digits = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 4) {
      f[n] = f[n] * 10 + (text[i++] - u'0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i == text.size()) break;
    if (n == 5 || text[i] != seps[n]) return std::nullopt;
    ++i;
  }
  if (n != 2 && n != 4 && n != 5) return std::nullopt;
  const auto date = EncodeDate(f[2], f[1], f[0]);
  const auto time = EncodeTime(f[3], f[4], f[5], 0);
  if (!date || !time) return std::nullopt;
  return *date + *time;
}

}  // namespace

// An array is copied element by element, so the two copies change independently. An object is
// shared: copying unknown_ adds a reference.
Variant::Variant(const Variant& o)
    : type_(o.type_),
      int_(o.int_),
      real_(o.real_),
      text_(o.text_),
      ansi_(o.ansi_),
      unknown_(o.unknown_),
      array_(o.array_ ? std::make_unique<SafeArray>(*o.array_) : nullptr) {}

// The source becomes VT_EMPTY as it loses its contents. Its tag must not go on promising an array,
// since operator== dereferences array_ on the word of the tag.
Variant::Variant(Variant&& o) noexcept
    : type_(std::exchange(o.type_, VT_EMPTY)),
      int_(o.int_),
      real_(o.real_),
      text_(std::move(o.text_)),
      ansi_(std::move(o.ansi_)),
      unknown_(std::move(o.unknown_)),
      array_(std::move(o.array_)) {}

Variant& Variant::operator=(const Variant& o) {
  // The copy is complete before this object changes, so an exception while copying leaves the old
  // value in place.
  if (this != &o) *this = Variant(o);
  return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
  if (this != &o) {
    type_ = std::exchange(o.type_, VT_EMPTY);
    int_ = o.int_;
    real_ = o.real_;
    text_ = std::move(o.text_);
    ansi_ = std::move(o.ansi_);
    unknown_ = std::move(o.unknown_);
    array_ = std::move(o.array_);
  }
  return *this;
}

// Defined here because destroying array_ needs the complete SafeArray, which is only declared
// where the header defines Variant.
Variant::~Variant() = default;

void Variant::Clear() noexcept { *this = Variant(); }

Variant Variant::Scalar(VarType type, std::int64_t integer, double real) {
  Variant v;
  v.type_ = type;
  v.int_ = integer;
  v.real_ = real;
  return v;
}

Variant Variant::Null() { return Scalar(VT_NULL, 0, 0); }

Variant Variant::Integer(VarType type, std::int64_t value) {
  if (!IsIntegerKind(type)) Fail(VariantErrorKind::kBadVarType);
  return Scalar(type, value, 0);
}

// The bits are kept in the signed int_, so 2^64 - 1 is stored as -1. Code reading a VT_UI8 as a
// number must cast back to unsigned, as AsDouble and AsString do.
Variant Variant::UInt64(std::uint64_t value) {
  return Scalar(VT_UI8, static_cast<std::int64_t>(value), 0);
}
Variant Variant::Bool(bool value) { return Scalar(VT_BOOL, value ? -1 : 0, 0); }
Variant Variant::Double(double value) { return Scalar(VT_R8, 0, value); }
Variant Variant::Single(float value) { return Scalar(VT_R4, 0, value); }
Variant Variant::Money(Currency value) { return Scalar(VT_CY, value.Raw(), 0); }
Variant Variant::Date(TDateTime value) { return Scalar(VT_DATE, 0, value); }

Variant Variant::String(WideString value) {
  Variant v;
  v.type_ = VT_BSTR;
  v.text_ = std::move(value);
  return v;
}

Variant Variant::AnsiText(AnsiString value) {
  Variant v;
  v.type_ = VT_LPSTR;
  v.ansi_ = std::move(value);
  return v;
}

// Takes a reference of its own, so the caller still has to release the one it holds. A null
// pointer is accepted and keeps the tag VT_DISPATCH.
Variant Variant::Dispatch(IDispatch* value) {
  Variant v;
  v.type_ = VT_DISPATCH;
  v.unknown_ = ComPtr<IUnknown>(value);
  return v;
}

Variant Variant::Unknown(IUnknown* value) {
  Variant v;
  v.type_ = VT_UNKNOWN;
  v.unknown_ = ComPtr<IUnknown>(value);
  return v;
}

Variant Variant::Array(SafeArray array) {
  Variant v;
  v.type_ = static_cast<VarType>(VT_ARRAY | VT_VARIANT);
  v.array_ = std::make_unique<SafeArray>(std::move(array));
  return v;
}

// The downcast holds because only Dispatch sets this tag, from a real IDispatch. VT_UNKNOWN gives
// null even if its object offers IDispatch. The pointer is borrowed: no reference is added for the
// caller.
IDispatch* Variant::RawDispatch() const noexcept {
  return type_ == VT_DISPATCH ? static_cast<IDispatch*>(unknown_.Get()) : nullptr;
}

std::int32_t Variant::AsInteger() const {
  switch (type_) {
    case VT_EMPTY:
      return 0;
    case VT_BOOL:
      return int_ != 0 ? -1 : 0;
    case VT_UI8:
      // Compared as unsigned, because a value from 2^63 up looks negative in int_ and would pass a
      // signed upper limit.
      if (static_cast<std::uint64_t>(int_) >
          static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        Fail(VariantErrorKind::kOverflow);
      return static_cast<std::int32_t>(int_);
    case VT_R4:
    case VT_R8:
    case VT_DATE:
      return RoundToInt32(real_);
    case VT_CY: {
      // int_ counts ten-thousandths: 2.5 is 25000 and rounds to 2, while 3.5 is 35000 and rounds
      // to 4.
      const Int128 r = DivRoundHalfEven(int_, Currency::kScale);
      if (r > std::numeric_limits<std::int32_t>::max() ||
          r < std::numeric_limits<std::int32_t>::min())
        Fail(VariantErrorKind::kOverflow);
      return static_cast<std::int32_t>(r);
    }
    case VT_BSTR:
    case VT_LPSTR:
    case VT_LPWSTR: {
      const auto d = ParseDecimal(type_ == VT_LPSTR ? AnsiToWide(ansi_) : text_);
      if (!d) Fail(VariantErrorKind::kTypeCast);
      const auto v = DecimalAtScale(*d, 0);
      // Text that is no number has already failed as a type cast; a number that is too large, such
      // as "3000000000", is an overflow instead.
      if (!v || *v > std::numeric_limits<std::int32_t>::max() ||
          *v < std::numeric_limits<std::int32_t>::min())
        Fail(VariantErrorKind::kOverflow);
      return static_cast<std::int32_t>(*v);
    }
    default:
      if (IsIntegerKind(type_)) {
        if (int_ > std::numeric_limits<std::int32_t>::max() ||
            int_ < std::numeric_limits<std::int32_t>::min())
          Fail(VariantErrorKind::kOverflow);
        return static_cast<std::int32_t>(int_);
      }
      Fail(VariantErrorKind::kTypeCast);
  }
}

bool Variant::AsBoolean() const {
  switch (type_) {
    case VT_EMPTY:
      return false;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
      return real_ != 0;
    case VT_BSTR:
    case VT_LPSTR:
    case VT_LPWSTR: {
      const WideString text = type_ == VT_LPSTR ? AnsiToWide(ansi_) : text_;
      if (EqualsIgnoringCase(Trim(text), u"True")) return true;
      if (EqualsIgnoringCase(Trim(text), u"False")) return false;
      // Numeric text works too: "0,0" is false and "-2" true. Blank text has no digits and fails,
      // unlike VT_EMPTY, which is false.
      const auto d = ParseDecimal(text);
      if (!d) Fail(VariantErrorKind::kTypeCast);
      return d->mantissa != 0;
    }
    default:
      if (IsIntegerKind(type_) || type_ == VT_BOOL || type_ == VT_CY) return int_ != 0;
      Fail(VariantErrorKind::kTypeCast);
  }
}

double Variant::AsDouble() const {
  switch (type_) {
    case VT_EMPTY:
      return 0;
    case VT_BOOL:
      return int_ != 0 ? -1 : 0;
    case VT_UI8:
      return static_cast<double>(static_cast<std::uint64_t>(int_));
    case VT_R4:
    case VT_R8:
    case VT_DATE:
      return real_;
    case VT_CY:
      return Currency::FromRaw(int_).ToDouble();
    case VT_BSTR:
    case VT_LPSTR:
    case VT_LPWSTR: {
      const auto v = ParseDouble(type_ == VT_LPSTR ? AnsiToWide(ansi_) : text_);
      if (!v) Fail(VariantErrorKind::kTypeCast);
      return *v;
    }
    default:
      if (IsIntegerKind(type_)) return static_cast<double>(int_);
      Fail(VariantErrorKind::kTypeCast);
  }
}

Currency Variant::AsCurrency() const {
  switch (type_) {
    case VT_EMPTY:
      return Currency();
    case VT_CY:
      return Currency::FromRaw(int_);
    case VT_BOOL:
      return Currency::FromUnits(int_ != 0 ? -1 : 0);
    case VT_UI8:
      // The limit is the largest whole number whose ten-thousandths still fit in 64 bits,
      // 922337203685477.
      if (static_cast<std::uint64_t>(int_) >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / Currency::kScale))
        Fail(VariantErrorKind::kOverflow);
      return Currency::FromUnits(int_);
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
      // Scaled in double arithmetic first, so a value written with five
      // decimals ending in 5 (1.00005) is a tie and goes to the even neighbour.
      const double scaled = real_ * Currency::kScale;
      // 9.2e18 lies a little below 2^63, so the cast on the next line stays in range.
      if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) Fail(VariantErrorKind::kOverflow);
      return Currency::FromRaw(static_cast<std::int64_t>(std::nearbyint(scaled)));
    }
    case VT_BSTR:
    case VT_LPSTR:
    case VT_LPWSTR: {
      const auto d = ParseDecimal(type_ == VT_LPSTR ? AnsiToWide(ansi_) : text_);
      if (!d) Fail(VariantErrorKind::kTypeCast);
      // Text avoids double altogether: "1.23455" is mantissa 123455 with scale 5, so shift is -1
      // and the tie 12345.5 goes to the even 12346, that is 1.2346.
      const auto raw = DecimalAtScale(*d, 4);
      if (!raw) Fail(VariantErrorKind::kOverflow);
      return Currency::FromRaw(*raw);
    }
    default:
      if (IsIntegerKind(type_)) {
        if (int_ > std::numeric_limits<std::int64_t>::max() / Currency::kScale ||
            int_ < std::numeric_limits<std::int64_t>::min() / Currency::kScale)
          Fail(VariantErrorKind::kOverflow);
        return Currency::FromUnits(int_);
      }
      Fail(VariantErrorKind::kTypeCast);
  }
}

TDateTime Variant::AsDate() const {
  if (type_ == VT_BSTR || type_ == VT_LPSTR || type_ == VT_LPWSTR) {
    const WideString text = type_ == VT_LPSTR ? AnsiToWide(ansi_) : text_;
    if (const auto d = ParseDate(text)) return *d;
    // Text that is no date may still be the date value written as a number, so "1.5" gives 1.5.
    if (const auto v = ParseDouble(text)) return *v;
    Fail(VariantErrorKind::kTypeCast);
  }
  return AsDouble();
}

WideString Variant::AsString() const {
  switch (type_) {
    case VT_EMPTY:
      return {};
    case VT_BSTR:
    case VT_LPWSTR:
      return text_;
    case VT_LPSTR:
      return AnsiToWide(ansi_);
    case VT_BOOL:
      return int_ != 0 ? u"True" : u"False";
    case VT_UI8:
      return AsciiToWide(std::to_string(static_cast<std::uint64_t>(int_)));
    case VT_R4:
      return AsciiToWide(FormatDouble(static_cast<float>(real_)));
    case VT_R8:
      return AsciiToWide(FormatDouble(real_));
    case VT_CY:
      return AsciiToWide(Currency::FromRaw(int_).ToString());
    case VT_DATE:
      return AsciiToWide(FormatDate(real_));
    default:
      if (IsIntegerKind(type_)) return AsciiToWide(std::to_string(int_));
      Fail(VariantErrorKind::kTypeCast);
  }
}

Variant Variant::ChangeType(VarType type) const {
  // Returns a copy even for kinds the switch cannot produce, such as VT_NULL, VT_I2 or an array.
  if (type == type_) return *this;
  switch (type) {
    case VT_EMPTY:
      return Variant();
    case VT_I4:
      return Int32(AsInteger());
    case VT_BOOL:
      return Bool(AsBoolean());
    case VT_R8:
      return Double(AsDouble());
    case VT_CY:
      return Money(AsCurrency());
    case VT_DATE:
      return Date(AsDate());
    case VT_BSTR:
      return String(AsString());
    default:
      Fail(VariantErrorKind::kBadVarType);
  }
}

bool operator==(const Variant& a, const Variant& b) {
  // Nothing is converted for a comparison: Int32(1) and Double(1) are unequal, and so are a
  // VT_BSTR and a VT_LPSTR with the same text.
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
      return a.real_ == b.real_;
    case VT_BSTR:
    case VT_LPWSTR:
      return a.text_ == b.text_;
    case VT_LPSTR:
      return a.ansi_ == b.ansi_;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return a.unknown_ == b.unknown_;
    default:
      if (a.IsArray()) {
        const SafeArray& x = *a.array_;
        const SafeArray& y = *b.array_;
        // Bounds are part of the value: the same elements indexed from 0 and from 1 are unequal.
        if (x.Dims() != y.Dims() || x.ElementCount() != y.ElementCount()) return false;
        for (std::size_t d = 0; d < x.Dims(); ++d)
          if (x.LBound(d) != y.LBound(d) || x.Count(d) != y.Count(d)) return false;
        if (x.Dims() == 1)
          for (std::int32_t i = x.LBound(0); i <= x.UBound(0); ++i)
            if (!(x.GetAt(i) == y.GetAt(i))) return false;
        return true;
      }
      return a.int_ == b.int_;
  }
}

std::string DescribeVariant(const Variant& v) {
  // clang-format off
  static const std::pair<VarType, const char*> kNames[] = {
      {VT_EMPTY, "VT_EMPTY"}, {VT_NULL, "VT_NULL"}, {VT_I2, "VT_I2"}, {VT_I4, "VT_I4"},
      {VT_R4, "VT_R4"}, {VT_R8, "VT_R8"}, {VT_CY, "VT_CY"}, {VT_DATE, "VT_DATE"},
      {VT_BSTR, "VT_BSTR"}, {VT_DISPATCH, "VT_DISPATCH"}, {VT_ERROR, "VT_ERROR"},
      {VT_BOOL, "VT_BOOL"}, {VT_UNKNOWN, "VT_UNKNOWN"}, {VT_I1, "VT_I1"}, {VT_UI1, "VT_UI1"},
      {VT_UI2, "VT_UI2"}, {VT_UI4, "VT_UI4"}, {VT_I8, "VT_I8"}, {VT_UI8, "VT_UI8"},
      {VT_LPSTR, "VT_LPSTR"}, {VT_LPWSTR, "VT_LPWSTR"}};
  // clang-format on
  if (v.IsArray()) return "VT_ARRAY of " + std::to_string(v.RawArray()->ElementCount());
  std::string name = "VT_" + std::to_string(v.Type());
  for (const auto& [t, n] : kNames)
    if (t == v.Type()) name = n;
  // These return before AsString, which throws for VT_NULL and objects and has nothing to show for
  // VT_EMPTY.
  if (v.Type() == VT_EMPTY || v.Type() == VT_NULL || v.Type() == VT_DISPATCH ||
      v.Type() == VT_UNKNOWN)
    return name;
  if (v.Type() == VT_BSTR || v.Type() == VT_LPSTR || v.Type() == VT_LPWSTR)
    return name + " \"" + WideToUtf8(v.AsString()) + "\"";
  return name + " " + WideToUtf8(v.AsString());
}

void PrintTo(const Variant& v, std::ostream* os) { *os << DescribeVariant(v); }

SafeArray::SafeArray(std::vector<SafeArrayBound> bounds) : bounds_(std::move(bounds)) {
  // An empty product would be 1, so an array without dimensions starts from 0 to get no elements.
  // Counts 2 and 3 give 6 elements, each VT_EMPTY at first.
  std::size_t total = bounds_.empty() ? 0 : 1;
  for (const auto& b : bounds_) total *= b.count;
  elements_.resize(total);
}

SafeArray SafeArray::Vector(std::vector<Variant> values, std::int32_t lower) {
  SafeArray a({{lower, static_cast<std::uint32_t>(values.size())}});
  a.elements_ = std::move(values);
  return a;
}

std::int32_t SafeArray::LBound(std::size_t dim) const {
  if (dim >= bounds_.size()) Fail(VariantErrorKind::kBadIndex);
  return bounds_[dim].lower;
}

std::int32_t SafeArray::UBound(std::size_t dim) const {
  if (dim >= bounds_.size()) Fail(VariantErrorKind::kBadIndex);
  // Computed in 64 bits, as the count is unsigned and may exceed the signed 32-bit range. A count
  // of 0 gives lower - 1, so a loop from LBound to UBound does not run.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(bounds_[dim].lower) +
                                   bounds_[dim].count - 1);
}

std::uint32_t SafeArray::Count(std::size_t dim) const {
  if (dim >= bounds_.size()) Fail(VariantErrorKind::kBadIndex);
  return bounds_[dim].count;
}

// Lays the elements out with the first index running fastest. With lower bounds 0 and counts 2 and
// 3, indices {1, 2} give 1 * 1 + 2 * 2 = 5, the last of six. Each index is checked against its own
// dimension, so one that is too large cannot land on an element of another row.
std::size_t SafeArray::Offset(std::span<const std::int32_t> indices) const {
  if (indices.size() != bounds_.size()) Fail(VariantErrorKind::kBadIndex);
  std::size_t offset = 0;
  std::size_t stride = 1;
  for (std::size_t d = 0; d < bounds_.size(); ++d) {
    const std::int64_t k = static_cast<std::int64_t>(indices[d]) - bounds_[d].lower;
    if (k < 0 || k >= static_cast<std::int64_t>(bounds_[d].count))
      Fail(VariantErrorKind::kBadIndex);
    offset += static_cast<std::size_t>(k) * stride;
    stride *= bounds_[d].count;
  }
  return offset;
}

const Variant& SafeArray::Get(std::span<const std::int32_t> indices) const {
  return elements_[Offset(indices)];
}

void SafeArray::Put(std::span<const std::int32_t> indices, Variant value) {
  elements_[Offset(indices)] = std::move(value);
}

// Indices after the first are set to their lower bounds, so in a two-dimensional array this walks
// the first dimension at the start of the second. Get still checks firstIndex.
const Variant& SafeArray::GetAt(std::int32_t firstIndex) const {
  std::vector<std::int32_t> indices(bounds_.size());
  for (std::size_t d = 0; d < bounds_.size(); ++d) indices[d] = bounds_[d].lower;
  if (!indices.empty()) indices[0] = firstIndex;
  return Get(indices);
}

void SafeArray::PutAt(std::int32_t firstIndex, Variant value) {
  std::vector<std::int32_t> indices(bounds_.size());
  for (std::size_t d = 0; d < bounds_.size(); ++d) indices[d] = bounds_[d].lower;
  if (!indices.empty()) indices[0] = firstIndex;
  Put(indices, std::move(value));
}

// Characters outside these ranges come back unchanged, and one unit maps to one unit, so a text
// keeps its length. U+0451 minus 80 is U+0401.
char16_t UpperWideChar(char16_t c) noexcept {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= u'\u0430' && c <= u'\u044F') return static_cast<char16_t>(c - 32);  // а..я
  if (c >= u'\u0450' && c <= u'\u045F') return static_cast<char16_t>(c - 80);  // ѐ..џ
  if (c == u'\u0491') return u'\u0490';                                        // ґ
  return c;
}

WideString UpperWide(std::u16string_view text) {
  WideString out(text);
  for (char16_t& c : out) c = UpperWideChar(c);
  return out;
}

// Goes through UTF-16 to share the map of UpperWideChar: byte 0xE0 becomes U+0430, then U+0410,
// and returns as 0xC0.
AnsiString UpperAnsi(std::string_view cp1251) {
  AnsiString out(cp1251);
  for (char& c : out) {
    const char16_t wide = Cp1251ToWide(static_cast<std::uint8_t>(c));
    const int upper = WideToCp1251(UpperWideChar(wide));
    // A negative result is no byte of the code page, so the original byte stays.
    if (upper >= 0) c = static_cast<char>(upper);
  }
  return out;
}

}  // namespace fiscal::automation
