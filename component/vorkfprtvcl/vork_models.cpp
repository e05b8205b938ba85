// The model table and the parsing of firmware version strings.

#include "component/vorkfprtvcl/vork_models.h"

#include <algorithm>
#include <array>

#include "platform/text/text.h"

namespace vorkfprt {

namespace {

// Row order matters: FindModelRow returns the first row of a name whose tag begins the firmware
// string, so a longer tag must stand above a shorter one that is its prefix, as "1.0 VTC" does
// above "1.0". Rows with one name must also stay next to each other, because the search stops at
// the end of that run. Names are compared byte by byte after conversion, and "TG-ФKZ" mixes
// Cyrillic and Latin letters, so replacing a letter with a look-alike breaks the match.
constexpr TVorkModelRow kModels[] = {
    {u"ВОРКЕЛ-ТА-Ф", "1.0 VTC", memTaF, mctGeneral, 0x300, "1.0 VTC B", 3, false},
    {u"ВОРКЕЛ-ТА-Ф", "1.0", memTaF, mctGeneral, 0x100, "", 1, false},
    {u"ВОРКЕЛ-ТА-Ф", "2.0", memTaF, mctGeneral, 0x200, "", 2, false},
    {u"ВОРКЕЛ-ТА-Ф", "6.0", memTaF, mctGeneral, 0x600, "", 6, false},
    {u"ВОРКЕЛ-ТБ-Ф", "1.0", memTbF, mctGeneral, 0x100, "", 1, false},
    {u"ВОРКЕЛ-ТБ-Ф", "2.0", memTbF, mctGeneral, 0x200, "", 6, false},
    {u"Воркел ТЦ-K", "1.0 TCK", memTcK, mctGeneral, 0x100, "1.0 TCK B", 7, true},
    {u"VORKEL-TA-F", "1.0 MD", memTaFMD, mctMoldavian, 0x100, "1.0 MD B", 3, false},
    {u"ВОРКЕЛ-ТА-К", "1.0", memTaK, mctGeneral, 0x100, "", 8, true},
    {u"ВОРКЕЛ-ТБ-К", "1.0", memTbK, mctGeneral, 0x100, "", 8, true},
    {u"Воркел-ТД-K", "1.0", memTdK, mctGeneral, 0x100, "", 9, true},
    {u"Воркел-ТЕ-K", "1.0", memTeK, mctGeneral, 0x100, "", 9, true},
    {u"VORKEL-TE-F", "1.0 AZ", memTeFAZ, mctAzerbaijani, 0x100, "", 9, false},
    {u"VORKEL-TD-F", "1.0 AZ", memTdFAZ, mctAzerbaijani, 0x100, "", 9, false},
    {u"Мирдал МДЛ-Ф", "1.0 BY", memTfSF, mctBelarussian, 0x100, "1.0 BY B", 3, false},
    {u"TG-ФKZ", "3.1", memTgFKZ, mctGeneral, 0x301, "3.1", 3, false},
    {u"VORKEL TC-F", "1.0 AZ", memTcFAZ, mctAzerbaijani, 0x100, "1.0 AZ", 3, false},
};

// Printer status bits of the generations (see vork_status.cpp).
constexpr std::uint32_t kDevMaskGen1 = 0x1D00020;
// Reaches generations 2, 6 and 8 through kStandard; a change here affects all three.
constexpr std::uint32_t kDevMaskOld = 0x1D80C20;
// Reaches generations 3, 7 and 9 through kV03.
constexpr std::uint32_t kDevMaskV03 = 0x1EC0021;

// Rows are built from what groups of generations share, and each row adds
// what is its own.
constexpr TVorkGenerationRow Row(int generation, TVorkGenerationRow base,
                                 void (*own)(TVorkGenerationRow&)) {
  // The base arrives by value, so the shared constant stays untouched and several rows can start
  // from it.
  base.Generation = generation;
  // Runs last, so a row can override a shared value as well as add one.
  own(base);
  return base;
}

// The standard receipt generations after the first.
constexpr TVorkGenerationRow kStandard = {
    .Identified = true,
    .XOnXOff = true,
    .DevStatusMask = kDevMaskOld,
    .FiscalImprintIndex = true,
    .PaymentOnForms = true,
    .Barcode = true,
    .SetTitle = true,
    .SetSerialNumber = true,
    .FeedAndCut = true,
};

// ... those of them with tax groups, buying and the newer reports (6 and 8).
constexpr TVorkGenerationRow kStandardTaxed = Row(0, kStandard, [](TVorkGenerationRow& r) {
  // The generation 0 given to this base is a placeholder: Row replaces it with 6 or 8 when the
  // final rows are built.
  r.Buying = true;
  r.ValuePosition = true;
  r.LineTaxIndex = true;
  r.OperInfoFormat = true;
  r.OperInfoInReceipt = true;
  r.CombinedPayments = true;
  r.Taxes = true;
  r.ReportNoZeroes = true;
  r.ReportBuyingTotal = true;
  r.FiscalReportBuying = true;
  r.CounterDigits = 3;
});

// The V03 generations.
constexpr TVorkGenerationRow kV03 = {
    .Identified = true,
    .HighSpeedLink = true,
    .XOnXOff = true,
    .DevStatusMask = kDevMaskV03,
    .V03 = true,
    .RefundCashless = true,
    .DocPropertySize = 61,
    .FiscalImprintIndex = true,
    .PaymentOnForms = true,
    .LineTaxIndex = true,
    .OperInfoFormat = true,
    .CombinedPayments = true,
    .Taxes = true,
    .Parameters = true,
    .SetSerialNumber = true,
    .ReportNoZeroes = true,
    .ReportBuyingTotal = true,
    .FiscalReportAll = true,
    .FeedAndCut = true,
    .CounterDigits = 4,
};

// The generation 0 row must stay first, since GenerationRow falls back to index 0. Only rows 0 and
// 1 set AckSwitchesToExternal, which makes WaitAndReceiveResponse change to the external time-out
// after the first ACK.
constexpr TVorkGenerationRow kGenerations[] = {
    {.Generation = 0, .AckSwitchesToExternal = true},
    {.Generation = 1,
     .Identified = true,
     .AckSwitchesToExternal = true,
     .DevStatusMask = kDevMaskGen1,
     .Void = true,
     .ReceiptItems = 40,
     .DocProperties = 60,
     .FiscalSignBelowAll = true,
     .AccountNumber = true,
     .OldParameterBlock = true,
     .OpenDayFlags = true,
     .ResourcePrint = true},
    Row(2, kStandard,
        [](TVorkGenerationRow& r) {
          r.Void = true;
          r.ReceiptItems = 193;
          r.OldParameterBlock = true;
          r.TitleOwnQuery = true;
          r.OpenDayFlags = true;
          r.ResourcePrint = true;
        }),
    Row(3, kV03,
        [](TVorkGenerationRow& r) {
          r.GraphicHeader = true;
          r.SetTitle = true;
          r.DocInfoSize = 48;
        }),
    Row(6, kStandardTaxed,
        [](TVorkGenerationRow& r) {
          r.Void = true;
          r.BuyingVoid = true;
          r.ReceiptItems = 193;
          r.OldParameterBlock = true;
          r.OpenDayFlags = true;
          r.ResourcePrint = true;
          r.DocInfoSize = 48;
        }),
    Row(7, kV03,
        [](TVorkGenerationRow& r) {
          // 0x300 is the number ParseVersionSuffix gives for 3.0, that is 3 * 256 + 0.
          r.ExStatusFromBuild = 0x300;
          r.QuickInfoFromBuild = 0x300;
          r.GraphicHeader = true;
          r.SetTitle = true;
          r.ReportRecovery = true;
          r.ResourceProtocol = true;
          r.DocInfoSize = 54;
        }),
    Row(8, kStandardTaxed,
        [](TVorkGenerationRow& r) {
          r.DocPropertySize = 54;
          r.Parameters = true;
          r.ReportRecovery = true;
          r.FiscalReportAll = true;
          r.ResourceProtocol = true;
          r.DocInfoSize = 70;
        }),
    Row(9, kV03,
        [](TVorkGenerationRow& r) {
          // Zero is the lowest result of ParseVersionSuffix, and also what it returns when the tag
          // does not match.
          r.ExStatusFromBuild = 0;
          r.ReportRecovery = true;
          r.ResourceProtocol = true;
          r.DocInfoSize = 54;
        }),
};

// A field of the reply up to its 0x00.
std::string_view Field(std::span<const std::uint8_t> bytes) noexcept {
  // Without a 0x00 the search ends at the end of the span, so a completely filled field is taken
  // whole.
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  // The view points into the caller's bytes and must not outlive them.
  return {reinterpret_cast<const char*>(bytes.data()),
          static_cast<std::size_t>(end - bytes.begin())};
}

// Digits of one version part; a firmware string is outside input, so a long
// run of digits saturates instead of overflowing.
int ReadNumber(std::string_view text, std::size_t& pos) noexcept {
  // Keeps both steps within a 32-bit int: value * 10 + 9 reaches at most 41943039 here, and major
  // * 256 + minor in ParseVersionSuffix at most 1077935871.
  constexpr int kLimit = 0x3FFFFF;
  int value = 0;
  // Digits are still consumed after saturation, so pos ends behind the whole run and the caller
  // can find the dot. With no digit at pos, the result is 0 and pos does not move.
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    value = std::min(kLimit, value * 10 + (text[pos] - '0'));
  return value;
}

}  // namespace

std::span<const TVorkModelRow> ModelTable() noexcept { return kModels; }

std::span<const TVorkGenerationRow> GenerationTable() noexcept { return kGenerations; }

// An unlisted generation, such as 4 or 5, gets the generation 0 row instead of an error. The
// reference is to a static table and stays valid.
const TVorkGenerationRow& GenerationRow(int generation) noexcept {
  for (const auto& row : kGenerations)
    if (row.Generation == generation) return row;
  return kGenerations[0];
}

// Gives one byte per UTF-16 unit, so the result is as long as the name.
std::string ModelNameBytes(std::u16string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char16_t ch : name) {
    const int b = fiscal::WideToCp866(ch);
    // A negative code means the character has no CP866 byte; '?' keeps its place.
    out.push_back(static_cast<char>(b < 0 ? '?' : b));
  }
  return out;
}

// Picks the run of rows for the name, then the first tag in it that begins the version. For
// "ВОРКЕЛ-ТА-Ф", "1.0 VTC B2" gives the first row, "1.0" the second, and "3.0" null.
const TVorkModelRow* FindModelRow(std::span<const std::uint8_t> name,
                                  std::span<const std::uint8_t> firmware) noexcept {
  // The names in the register's bytes, built once.
  static const auto kNames = [] {
    // Shares its index with kModels: kNames[i] is the name of kModels[i].
    std::array<std::string, std::size(kModels)> names;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = ModelNameBytes(kModels[i].Name);
    return names;
  }();
  const std::string_view model = Field(name);
  const std::string_view version = Field(firmware);
  for (std::size_t i = 0; i < std::size(kModels); ++i) {
    if (kNames[i] != model) continue;
    // The first row with this name decides which rows are tried.
    for (std::size_t j = i; j < std::size(kModels) && kNames[j] == model; ++j)
      if (version.starts_with(kModels[j].FirmwareTag)) return &kModels[j];
    // A known name with an unknown firmware version is not matched to a default row.
    return nullptr;
  }
  return nullptr;
}

// Reads "major.minor" directly after the tag: "1.0 TCK B3.12" with the tag "1.0 TCK B" gives 3 *
// 256 + 12 = 780. Text after the numbers is ignored.
int ParseVersionSuffix(std::string_view text, std::string_view tag) noexcept {
  if (!text.starts_with(tag)) return 0;
  std::size_t pos = tag.size();
  const int major = ReadNumber(text, pos);
  int minor = 0;
  // The minor part is optional: "3" and "3." both count as 3.0.
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    minor = ReadNumber(text, pos);
  }
  return major * 256 + minor;
}

}  // namespace vorkfprt
