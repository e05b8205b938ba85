/*
 * Checks standard receipt requests and, for each accepted one, advances the last-document record
 * and keeps the parsed receipt. AttachReceipts binds a shared printer and the emulator's record
 * store to the receipt letter, so requests reach ReceiptPrinter::Answer. That method checks the
 * fixed header, passes each item to ParseLine and adds up the line totals in whole cents. The
 * small field parsers return nullopt for malformed input, which becomes the format error. The
 * store is changed after all checks have passed, so a malformed or out-of-range request leaves the
 * last document untouched.
 */
#include "emulators/vorkel/vorkel_receipt.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "emulators/vorkel/vorkel_emulator.h"

namespace vorkel_emu {

namespace {

// An amount near 10^10 cents times a scaled quantity of up to 14 digits overflows 64 bits. The
// __extension__ mark keeps pedantic builds from warning about the non-standard type.
__extension__ using Int128 = __int128;

// Operation codes of the standard receipt and the generations that take them.
struct OperRow {
  char code;
  std::string_view generations;
};
// A code missing from this table is a format error; a listed code used in the wrong generation is
// out of range.
constexpr OperRow kOpers[] = {
    {'0', "1268"}, {'1', "1268"}, {'2', "1268"}, {'3', "1268"},
    {'A', "126"},  {'D', "68"},   {'E', "68"},   {'F', "6"},
};

// Lines per receipt by generation.
std::size_t LineLimit(int generation) {
  if (generation == 1) return 40;
  if (generation == 2 || generation == 6) return 193;
  return 196;
}

bool HasGeneration(std::string_view gens, int generation) noexcept {
  // The range test keeps '0' + generation a digit; 10 would otherwise turn into ':'.
  return generation >= 0 && generation <= 9 &&
         gens.find(static_cast<char>('0' + generation)) != std::string_view::npos;
}

using Field = std::span<const std::uint8_t>;

// No bounds check: callers must have checked the length of the data first.
Field Sub(const Bytes& data, std::size_t at, std::size_t size) {
  return Field(data).subspan(at, size);
}

// The text of a field up to its 0x00; nullopt when the field has no 0x00 or
// anything but zero bytes follows it.
std::optional<std::string> Text(Field f) {
  const auto end = std::find(f.begin(), f.end(), std::uint8_t{0});
  if (end == f.end()) return std::nullopt;
  if (std::any_of(end, f.end(), [](std::uint8_t b) { return b != 0; })) return std::nullopt;
  return std::string(f.begin(), end);
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number: digits, and at most maxFrac fraction digits after a
// point (exactly exactFrac when that is set). Scaled to maxFrac digits.
std::optional<std::int64_t> Decimal(std::string_view s, std::size_t maxFrac,
                                    std::optional<std::size_t> exactFrac = std::nullopt) {
  const auto point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const std::string_view frac = point == std::string_view::npos ? "" : s.substr(point + 1);
  // Twelve whole digits and the at most three fraction digits used here stay well inside 64 bits.
  // An empty whole part is refused, so ".5" fails, as does "5." on the next line.
  if (!AllDigits(whole) || whole.size() > 12) return std::nullopt;
  if (point != std::string_view::npos && !AllDigits(frac)) return std::nullopt;
  if (frac.size() > maxFrac || (exactFrac && frac.size() != *exactFrac)) return std::nullopt;
  std::int64_t v = 0;
  for (char c : whole) v = v * 10 + (c - '0');
  // Missing fraction digits count as zero: "1.5" with maxFrac 3 gives 1500.
  for (std::size_t i = 0; i < maxFrac; ++i) v = v * 10 + (i < frac.size() ? frac[i] - '0' : 0);
  return v;
}

std::optional<unsigned> Hex2(Field f) {
  auto h = HexDigit(f[0]), l = HexDigit(f[1]);
  // HexDigit takes either case, but these fields must be upper case.
  if (!h || !l || (f[0] >= 'a' && f[0] <= 'f') || (f[1] >= 'a' && f[1] <= 'f')) return std::nullopt;
  return *h * 16 + *l;
}

std::string Cents(std::int64_t cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return buf;
}

Reply Error(std::uint16_t code) { return Reply{.error = code}; }

constexpr std::int64_t kMaxCents = 9'999'999'999;

// Checks one item line; the line's total in cents, or an error.
std::optional<std::uint16_t> ParseLine(const Bytes& data, std::size_t at, bool cashInOut,
                                       int generation, ReceiptLine& line, std::int64_t& total) {
  const auto name = Text(Sub(data, at, 41));
  const auto flags = Hex2(Sub(data, at + 41, 2));
  if (!name || !flags || data[at + 43] != 0) return kErrorFieldFormat;
  const std::size_t p = at + 44;
  const auto dep = Text(Sub(data, p, 3));
  const auto code = Text(Sub(data, p + 3, 5));
  const auto adj = Text(Sub(data, p + 8, 6));
  const auto qty = Text(Sub(data, p + 14, 12));
  const auto amount = Text(Sub(data, p + 26, 12));
  if (!dep || !code || !adj || !qty || !amount) return kErrorFieldFormat;
  const auto cents = Decimal(*amount, 2, 2);
  if (!cents) return kErrorFieldFormat;
  if (*cents > kMaxCents) return kErrorOutOfRange;
  // Filled before the remaining checks; the caller drops the line if an error follows.
  line = ReceiptLine{*name, static_cast<std::uint8_t>(*flags), 0, 0, *adj, *qty, *amount};
  if (cashInOut) {
    // Only the amount.
    if (!name->empty() || *flags != 0 || !dep->empty() || !code->empty() || !adj->empty() ||
        !qty->empty())
      return kErrorFieldFormat;
    total = *cents;
    return std::nullopt;
  }
  if (!AllDigits(*dep) || !AllDigits(*code)) return kErrorFieldFormat;
  // The field widths leave at most two digits here and four for the code, so stoul cannot throw.
  line.department = static_cast<unsigned>(std::stoul(*dep));
  line.code = static_cast<unsigned>(std::stoul(*code));
  // The low three bits may be 0 to 4 and bits 3 to 5 must be clear: 0x84 passes, 0x05 and 0x08 do
  // not. Bit 0x80 makes the adjustment a discount.
  if ((*flags & 0x07) > 4 || (*flags & 0x38) != 0) return kErrorOutOfRange;
  if (generation < 6 && (*flags & 0x07) != 0) return kErrorOutOfRange;

  Int128 sum = *cents;
  if (!qty->empty()) {
    const auto q = Decimal(*qty, 3);
    if (!q) return kErrorFieldFormat;
    // The quantity is in thousandths and adding 500 rounds half up: 1.99 times 1.5 is (199 * 1500
    // + 500) / 1000 = 299 cents. An empty quantity leaves the amount as it is.
    sum = (sum * *q + 500) / 1000;
  }
  if (!adj->empty()) {
    const auto a = Decimal(*adj, 2, 2);
    if (!a) return kErrorFieldFormat;
    if (*a > 9999) return kErrorOutOfRange;
    // The adjustment is a percentage in hundredths, applied after the quantity. For 299 cents and
    // "5.00" it is (299 * 500 + 5000) / 10000 = 15, giving 284 with the discount bit or 314
    // without.
    const Int128 delta = (sum * *a + 5000) / 10000;
    sum += (*flags & 0x80) != 0 ? -delta : delta;
  }
  // Checked in 128 bits before the narrowing below.
  if (sum > kMaxCents) return kErrorOutOfRange;
  total = static_cast<std::int64_t>(sum);
  return std::nullopt;
}

}  // namespace

bool HasStandardReceipt(int generation) noexcept { return HasGeneration("1268", generation); }

Reply ReceiptPrinter::Answer(RecordStore& store, const Request& request) {
  const Bytes& d = request.data;
  const int gen = store.generation;
  if (!HasStandardReceipt(gen)) return Error(kErrorNoSuchCommand);
  if (d.size() < kReceiptHeaderSize) return Error(kErrorFieldFormat);

  PrintedReceipt r;
  r.operCode = static_cast<char>(d[0]);
  const auto oper = std::find_if(std::begin(kOpers), std::end(kOpers),
                                 [&](const OperRow& o) { return o.code == r.operCode; });
  if (oper == std::end(kOpers)) return Error(kErrorFieldFormat);
  if (!HasGeneration(oper->generations, gen)) return Error(kErrorOutOfRange);
  if (d[1] != 0 || d[4] != 0 || d[6] != 0 || d[8] != 0) return Error(kErrorFieldFormat);
  // Generations 6 and 8 read two hex characters here; the others require both bytes to be zero.
  if (gen == 6 || gen == 8) {
    const auto info = Hex2(Sub(d, 2, 2));
    if (!info) return Error(kErrorFieldFormat);
    if (*info != 0 && *info != 0x40 && *info != 0x80) return Error(kErrorOutOfRange);
    r.operInfo = *info;
  } else if (d[2] != 0 || d[3] != 0) {
    return Error(kErrorFieldFormat);
  }
  if (d[5] < '0' || d[5] > '9' || d[7] < '0' || d[7] > '4') return Error(kErrorFieldFormat);
  r.copies = d[5] - '0';
  r.payKind = static_cast<char>(d[7]);
  r.payInfo.assign(d.begin() + 9, d.begin() + 30);
  const auto account = Text(Sub(d, 30, 41));
  const auto count = Text(Sub(d, 71, 4));
  if (!account || !count || !AllDigits(*count)) return Error(kErrorFieldFormat);
  // AllDigits is false for an empty string, so generation 1 also refuses an empty account.
  if (gen == 1 && !AllDigits(*account)) return Error(kErrorOutOfRange);
  r.account = *account;
  const std::size_t n = std::stoul(*count);
  if (n == 0 || n > LineLimit(gen)) return Error(kErrorOutOfRange);
  // The size must match the item count exactly, because ParseLine reads its fields without
  // checking bounds.
  if (d.size() != kReceiptHeaderSize + n * kReceiptItemSize) return Error(kErrorFieldFormat);

  const bool cashInOut = r.operCode == '2' || r.operCode == '3';
  for (std::size_t i = 0; i < n; ++i) {
    ReceiptLine line;
    std::int64_t lineTotal = 0;
    if (auto e = ParseLine(d, kReceiptHeaderSize + i * kReceiptItemSize, cashInOut, gen, line,
                           lineTotal))
      return Error(*e);
    r.totalCents += lineTotal;
    // Tested after every line, so the running total stays far from overflow.
    if (r.totalCents > kMaxCents) return Error(kErrorOutOfRange);
    r.lines.push_back(std::move(line));
  }
  // The payment field: empty for cash in and out, a text for credit and
  // card, else one or two sums.
  if (cashInOut) {
    if (r.payKind != '0' ||
        std::any_of(r.payInfo.begin(), r.payInfo.end(), [](std::uint8_t b) { return b != 0; }))
      return Error(kErrorFieldFormat);
  } else if (r.payKind == '0') {
    const auto pay = Text(r.payInfo);
    if (!pay || !Decimal(*pay, 2, 2)) return Error(kErrorFieldFormat);
  }
  r.data = d;

  // The pending interruption is used up by the first request that passes the checks; refused ones
  // leave it set. False fails before anything is recorded, true records the receipt and then still
  // reports the interruption.
  const std::optional<bool> interrupt = interrupt_;
  interrupt_.reset();
  if (interrupt && !*interrupt) return Error(kErrorInterrupted);

  LastDocument doc = store.lastDocument.value_or(LastDocument{.number = 0});
  ++doc.number;
  doc.type = std::string("0") + r.operCode;
  doc.sum = Cents(r.totalCents);
  doc.date = store.clockDate;
  doc.time = store.clockTime;
  ++doc.receipt;
  store.lastDocument = doc;
  // The move comes last because the document fields above still read from r.
  printed_.push_back(std::move(r));
  if (interrupt) return Error(kErrorInterrupted);
  return Reply{};
}

std::shared_ptr<ReceiptPrinter> AttachReceipts(VorkelEmulator& emulator) {
  auto printer = std::make_shared<ReceiptPrinter>();
  // The handler holds a plain pointer to the emulator's store, so it must not run after the
  // emulator is gone.
  RecordStore* store = &emulator.Records();
  emulator.SetHandler(kReceiptLetter, [printer, store](const Request& request) {
    return printer->Answer(*store, request);
  });
  return printer;
}

}  // namespace vorkel_emu
