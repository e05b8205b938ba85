// The record of the last document the register printed (command 'J', and
// appended to document replies on registers with quick information).

#include <algorithm>

#include "component/vorkfprtvcl/vork_commands.h"
#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/sysutils/scope_guard.h"

namespace vorkfprt {

namespace {

// Offset counts from the start of the record; Size leaves out the separator that follows the
// field.
struct Field {
  int Offset = 0;
  int Size = 0;  // 0: the layout has no such field
};

// The fields as {offset, size}.
struct DocInfoLayout {
  Field Oper, DocNumber, Date, Time, Type, DocSum, RecNumber, RepNumber, BuyingSum;
  std::span<const int> Separators;
  bool Buying;  // the buying document types exist
};

constexpr int kGeneralSeparators[] = {2, 8, 17, 22, 25, 41, 47, 53, 69};
constexpr DocInfoLayout kGeneral = {.Oper = {0, 2},
                                    .DocNumber = {3, 5},
                                    .Date = {9, 8},
                                    .Time = {18, 4},
                                    .Type = {23, 2},
                                    .DocSum = {26, 15},
                                    .RecNumber = {42, 5},
                                    .RepNumber = {48, 5},
                                    .BuyingSum = {54, 15},
                                    .Separators = kGeneralSeparators,
                                    .Buying = true};
// The document number is one digit longer here, so each later field sits one byte further on than
// in kGeneral. The record ends after RecNumber, at byte 48.
constexpr int kMDSeparators[] = {2, 9, 18, 23, 26, 42, 48};
constexpr DocInfoLayout kMD = {.Oper = {0, 2},
                               .DocNumber = {3, 6},
                               .Date = {10, 8},
                               .Time = {19, 4},
                               .Type = {24, 2},
                               .DocSum = {27, 15},
                               .RecNumber = {43, 5},
                               .Separators = kMDSeparators,
                               .Buying = false};
// Size of the longest record; the receive buffers have this size for every layout, so DocInfoSize
// must not return more.
constexpr int kGeneralBufferSize = 70;
constexpr int kMDSize = 49;
constexpr int kWithReportSize = 54;  // two models of generation 3 add the report number

struct TypeChar {
  char Char;
  TVorkOperType Oper;
  bool BuyingOnly;
};
// clang-format off
constexpr TypeChar kTypeChars[] = {
    {'0', motSale, false},         {'1', motRefund, false},   {'2', motCashIn, false},
    {'3', motCashOut, false},      {'4', motXReport, false},  {'5', motZReport, false},
    {'6', motDayOpening, false},   {'A', motVoid, false},     {'C', motRefundCashless, false},
    {'D', motBuying, true},        {'E', motBuyingRefund, true}, {'F', motBuyingVoid, true},
};
// clang-format on

std::span<const std::uint8_t> View(const std::uint8_t* buf, Field f) {
  return {buf + f.Offset, static_cast<std::size_t>(f.Size)};
}

// The type is a '0' and one character from the table, in either case: "0c" gives
// motRefundCashless. "0D" gives motBuying only if the layout has buying types; otherwise it is a
// bad document type, as is "10".
TVorkOperType DecodeType(std::span<const std::uint8_t> field, bool buying) {
  if (field[0] == '0') {
    std::uint8_t c = field[1];
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    for (const auto& t : kTypeChars)
      if (static_cast<std::uint8_t>(t.Char) == c && (buying || !t.BuyingOnly)) return t.Oper;
  }
  throw EVorkBadResponse(defect::kBadDocType);
}

// A field that is not hexadecimal counts as a document here, so that DecodeType reports it as a
// bad document type rather than as a bad hex number.
bool IsNoDocument(std::span<const std::uint8_t> field) {
  try {
    return TVorkCodecs::HexToByte(field) == 0xFF;
  } catch (const EVorkBadResponse&) {
    return false;
  }
}

// Decodes a record of `size` bytes (zero-filled to the general layout's
// size) into info, field by field in the order the properties are filled.
template <class Info>
void DecodeDocInfo(const std::uint8_t (&buf)[kGeneralBufferSize], int size, Info& info) {
  // The record size alone selects the layout: 49 bytes means kMD, and every other size is read as
  // a possibly shortened general record.
  const DocInfoLayout& layout = size == kMDSize ? kMD : kGeneral;
  // Sized for the longer list; kMD fills seven of the nine entries, and only the filled ones are
  // checked. In a 54-byte record the separator at 69 lies past the received data and reads as the
  // 0x00 of the zero fill.
  std::uint8_t separators[std::size(kGeneralSeparators)];
  std::size_t n = 0;
  for (int s : layout.Separators) separators[n++] = buf[s];
  TVorkCodecs::CheckSeparators(std::span(separators, n));

  // Has to come before DecodeType, which would reject the "FF" that marks an empty record. The
  // other fields are not decoded in that case, and info goes back to its defaults.
  if (IsNoDocument(View(buf, layout.Type))) {
    info = Info{};
    return;
  }
  const auto number = [&](Field f) { return TVorkCodecs::DecodeInteger(View(buf, f)); };
  // Writes straight into info, so an exception in a later field leaves the earlier ones already
  // replaced.
  info.OperType = DecodeType(View(buf, layout.Type), layout.Buying);
  info.Oper = number(layout.Oper);
  info.DocNumber = number(layout.DocNumber);
  info.Date = TVorkCodecs::DecodeDate(View(buf, layout.Date)) +
              TVorkCodecs::DecodeTime(View(buf, layout.Time));
  info.DocSum = TVorkCodecs::DecodeMoney(View(buf, layout.DocSum));
  info.RecNumber = number(layout.RecNumber);
  // Both values are cleared explicitly, because info may arrive preloaded with those of an earlier
  // document.
  if (layout.RepNumber.Size == 0) {
    info.RepNumber = 0;
    info.BuyingSum = fiscal::Currency();
    return;
  }
  info.RepNumber = number(layout.RepNumber);
  info.BuyingSum = TVorkCodecs::DecodeMoney(View(buf, layout.BuyingSum));
}

}  // namespace

int TVorkelFPrt::DocInfoSize() const noexcept {
  // The version must be exactly 0x100 here, unlike in CheckVersion, where a higher version also
  // passes. Other versions and lower builds of this model use the size of their generation.
  if (ecrModel_ == memTaFMD && ecrVersion_ == 0x100 && ecrSubVersion_ >= 0x300) return kMDSize;
  if (ecrModel_ == memTgFKZ || ecrModel_ == memTcFAZ) return kWithReportSize;
  return Gen().DocInfoSize;
}

// Receives the record as the reply to a command that has already been sent; DocInfoCommand sends
// the command itself and then decodes in the same way.
void TVorkelFPrt::DocInfoResponse(char cmd, TVorkDocInfo& info) {
  const int size = DocInfoSize();
  std::uint8_t buf[kGeneralBufferSize] = {};
  WaitAndReceiveResponse(cmd, buf, CommandType(cmd), size);
  DecodeDocInfo(buf, size, info);
}

void TVorkelFPrt::DocInfoCommand(char cmd, const void* data, int size, TVorkDocInfo& info) {
  const int recordSize = DocInfoSize();
  std::uint8_t buf[kGeneralBufferSize] = {};
  Transfer(cmd, data, size, buf, recordSize);
  DecodeDocInfo(buf, recordSize, info);
}

// The forms that fill the last-document properties: what was decoded before
// a failure stays.
namespace {
template <class Info, class Values>
Info InfoOf(const Values& v) {
  // The values are matched by position, so their order must follow the member order of Info.
  // Swapping two neighbouring numbers could compile and still fill the wrong properties.
  return Info{v.LastDocType,   v.LastDocDate,   v.LastDocOper, v.LastDocNumber,
              v.LastRecNumber, v.LastRepNumber, v.LastDocSum,  v.LastBuyingSum};
}
template <class Info, class Values>
void StoreInfo(const Info& i, Values& v) {
  v.LastDocType = i.OperType;
  v.LastDocDate = i.Date;
  v.LastDocOper = i.Oper;
  v.LastDocNumber = i.DocNumber;
  v.LastRecNumber = i.RecNumber;
  v.LastRepNumber = i.RepNumber;
  v.LastDocSum = i.DocSum;
  v.LastBuyingSum = i.BuyingSum;
}
}  // namespace

void TVorkelFPrt::DocInfoResponse(char cmd) {
  // Starts from the current properties, so fields not reached before a failure are written back
  // unchanged. The guard is never dismissed and stores on success as well as on an exception; info
  // is declared first so that it still exists when the guard runs.
  auto info = InfoOf<TVorkDocInfo>(values_);
  fiscal::ScopeGuard store([&] { StoreInfo(info, values_); });
  DocInfoResponse(cmd, info);
}

void TVorkelFPrt::DocInfoCommand(char cmd, const void* data, int size) {
  auto info = InfoOf<TVorkDocInfo>(values_);
  fiscal::ScopeGuard store([&] { StoreInfo(info, values_); });
  DocInfoCommand(cmd, data, size, info);
}

// Fills only the caller's record and leaves the last-document properties alone, so internal checks
// do not change what the user sees.
void TVorkelFPrt::InternalLastDocInfo(TVorkDocInfo& info) { DocInfoCommand('J', nullptr, 0, info); }

// Returns 0 when the type is motUnknown, which gives callers a number to compare with even before
// a first document.
int TVorkelFPrt::InternalDocNumber(TVorkOperType& operType) {
  TVorkDocInfo info;
  InternalLastDocInfo(info);
  operType = info.OperType;
  return info.OperType == motUnknown ? 0 : info.DocNumber;
}

int TVorkelFPrt::InternalDocNumber() {
  TVorkOperType type = motUnknown;
  return InternalDocNumber(type);
}

// Tells whether an interrupted operation was printed all the same. numberBefore must be read
// before the operation and follow the same rule of 0 for no document. With 120 before and 121 now,
// a motSale record counts if oper is motSale or empty, but not if it is motRefund.
bool TVorkelFPrt::PrintedAfterInterruption(int numberBefore, std::optional<TVorkOperType> oper,
                                           TVorkDocInfo& info) {
  trafficLog_.HoldExchange();
  InternalLastDocInfo(info);
  const int numberNow = info.OperType == motUnknown ? 0 : info.DocNumber;
  // Tests for a different number, not a higher one, so a counter that starts again from a low
  // value still counts as a new document.
  const bool printed = numberNow != numberBefore && (!oper || info.OperType == *oper);
  // The held exchange is dropped only when the document turns out to be printed; otherwise it is
  // left with the log.
  if (printed) trafficLog_.DropHeld();
  return printed;
}

void TVorkelFPrt::QueryLastDocInfo() {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    // This overload takes no record and stores the result in the last-document properties.
    DocInfoCommand('J', nullptr, 0);
  });
}

}  // namespace vorkfprt
