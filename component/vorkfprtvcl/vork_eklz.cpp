// The electronic control tape: the journal's status flags (parameter 318),
// activation 'X', the journal reports 'Y' and closing the archive 'Z'; and the
// state of the plain electronic tape.

#include <algorithm>

#include "component/vorkfprtvcl/vorkel_fprt.h"

namespace vorkfprt {

namespace {

constexpr int kEKLZStateParameter = 318;

// Bits of the journal status word.
constexpr std::uint16_t kOperMask = 0x0003;  // bits 0-1: operation type
constexpr std::uint16_t kArchivingBit = 1u << 2;
constexpr std::uint16_t kActivatedBit = 1u << 3;
constexpr std::uint16_t kReportingBit = 1u << 4;
constexpr std::uint16_t kOperValidBit = 1u << 5;  // bits 0-1 are meaningful
constexpr std::uint16_t kDayOpenedBit = 1u << 6;
constexpr std::uint16_t kFatalErrorBit = 1u << 7;
constexpr std::uint16_t kAttentionBit = 1u << 15;
// Overlaps kAttentionBit: QueryEKLState reads the top two bits as one number, while
// EKLZQueryStatus tests bit 15 alone. The word 0x8000 gives state 2, and 0xC000 gives 3.
constexpr int kEKLStateShift = 14;  // bits 14-15: TVorkEKLState

// Operation type in bits 0-1.
constexpr TVorkOperType kEKLZOpers[] = {motSale, motBuying, motRefund, motBuyingRefund};

// The report request: kind, 0x00, two 9-byte arguments.
constexpr int kReportSize = 20;
constexpr int kArgSize = 9;
constexpr int kFirstArgOffset = 2;
// Follows the first argument directly, 2 + 9 = 11, and the second one ends at the request size, 11
// + 9 = 20.
constexpr int kSecondArgOffset = 11;
using ReportArg = std::uint8_t[kArgSize];

// Report kinds.
constexpr char kActivationReport = '0';
constexpr char kDayReport = '1';
constexpr char kFullReportByNum = '2';
constexpr char kShortReportByNum = '3';
constexpr char kFullReportByDate = '4';
constexpr char kShortReportByDate = '5';
constexpr char kDocByNum = '6';
constexpr char kControlByNum = '7';

constexpr int kMaxDay = 9999;
constexpr int kMaxKPK = 99999999;

// A shift number (1..9999) as its decimal field.
void EncodeDay(int day, ReportArg& out) {
  // Zero is refused as well, and the check comes before encoding, so a bad number never reaches a
  // request.
  if (day < 1 || day > kMaxDay) throw EVorkInvalidArg(arg::kFiscalRecordNum);
  TVorkCodecs::EncodeNumber(day, -4, false, out);
}

}  // namespace

// ---- Status ------------------------------------------------------------------

std::uint16_t TVorkelFPrt::QueryEKLZStatusWord() {
  // Only the first four characters are used, as hexadecimal digits. The connection and support
  // checks are left to the callers.
  std::uint8_t value[kParameterValueSize];
  InternalQueryParameter(kEKLZStateParameter, value);
  return HexToWord(std::span(value, 4));
}

TVorkelFPrt::TVorkEKLState TVorkelFPrt::QueryEKLState() {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!CapEKLSupporting()) throw EVorkUnsupported(unsupported::kEKL);
    return static_cast<TVorkEKLState>(QueryEKLZStatusWord() >> kEKLStateShift);
  });
}

// The fields are assigned only after the query has succeeded, so a failed one keeps the previous
// values. For example, 0x006A has bits 1, 3, 5 and 6 set: activated, day opened, and a valid
// operation with index 2, motRefund.
void TVorkelFPrt::EKLZQueryStatus() {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!EKLZSupported()) throw EVorkUnsupported(unsupported::kEKLZ);
    const std::uint16_t w = QueryEKLZStatusWord();
    values_.EKLZActivated = (w & kActivatedBit) != 0;
    // Without the valid bit, index 0 would be mistaken for a sale.
    values_.EKLZOper = (w & kOperValidBit) ? kEKLZOpers[w & kOperMask] : motUnknown;
    values_.EKLZArchiving = (w & kArchivingBit) != 0;
    values_.EKLZReporting = (w & kReportingBit) != 0;
    values_.EKLZDayOpened = (w & kDayOpenedBit) != 0;
    values_.EKLZFatalError = (w & kFatalErrorBit) != 0;
    values_.EKLZAttention = (w & kAttentionBit) != 0;
  });
}

// ---- Journal commands ----------------------------------------------------------

void TVorkelFPrt::EKLZReport(char kind, std::span<const std::uint8_t> first,
                             std::span<const std::uint8_t> second) {
  // Starts zeroed, so an empty argument leaves its field at zero and a short one is padded.
  // Anything beyond nine bytes is cut.
  std::uint8_t request[kReportSize] = {};
  request[0] = static_cast<std::uint8_t>(kind);
  std::copy_n(first.begin(), std::min<std::size_t>(first.size(), kArgSize),
              request + kFirstArgOffset);
  std::copy_n(second.begin(), std::min<std::size_t>(second.size(), kArgSize),
              request + kSecondArgOffset);
  TransferOut('Y', request, kReportSize);
}

namespace {
// The checks every journal command starts with.
void CheckEKLZ(const TVorkelFPrt& f) {
  // The connection is tested first, so a closed one is reported as such whatever the device
  // supports.
  if (!f.Connected()) throw EVorkConnClosed();
  if (!f.EKLZSupported()) throw EVorkUnsupported(unsupported::kEKLZ);
}
}  // namespace

// The command letter goes out without a payload, as it does in EKLZCloseArchive.
void TVorkelFPrt::EKLZActivate() {
  RunCommand([&] {
    CheckEKLZ(*this);
    TransferSimple('X');
  });
}

void TVorkelFPrt::EKLZCloseArchive() {
  RunCommand([&] {
    CheckEKLZ(*this);
    TransferSimple('Z');
  });
}

// Takes no arguments, so both fields of the request stay zero.
void TVorkelFPrt::EKLZActivationReport() {
  RunCommand([&] {
    CheckEKLZ(*this);
    EKLZReport(kActivationReport, {}, {});
  });
}

// A single shift goes into the first argument, and the second stays zero.
void TVorkelFPrt::EKLZDayReport(int dayNumber) {
  RunCommand([&] {
    CheckEKLZ(*this);
    ReportArg day = {};
    EncodeDay(dayNumber, day);
    EKLZReport(kDayReport, day, {});
  });
}

// Both ends are encoded before the request is built, so a number out of range at either end stops
// the report with nothing sent. The full and short forms differ only in the kind byte.
void TVorkelFPrt::EKLZReportByNum(bool full, int fromDay, int toDay) {
  RunCommand([&] {
    CheckEKLZ(*this);
    ReportArg from = {}, to = {};
    EncodeDay(fromDay, from);
    EncodeDay(toDay, to);
    EKLZReport(full ? kFullReportByNum : kShortReportByNum, from, to);
  });
}

void TVorkelFPrt::EKLZReportByDate(bool full, fiscal::TDateTime fromDate,
                                   fiscal::TDateTime toDate) {
  RunCommand([&] {
    CheckEKLZ(*this);
    ReportArg from = {}, to = {};
    // Dates fill the same nine-byte fields as shift numbers; the kind byte tells the two ranges
    // apart.
    EncodeDate(fromDate, from);
    EncodeDate(toDate, to);
    EKLZReport(full ? kFullReportByDate : kShortReportByDate, from, to);
  });
}

void TVorkelFPrt::EKLZDocByNum(int kpkNumber) {
  RunCommand([&] {
    CheckEKLZ(*this);
    // Eight digits at most. Zero is accepted here, unlike a shift number, though a bad value
    // raises the same argument code.
    if (kpkNumber < 0 || kpkNumber > kMaxKPK) throw EVorkInvalidArg(arg::kFiscalRecordNum);
    ReportArg kpk = {};
    EncodeNumber(kpkNumber, -8, false, kpk);
    EKLZReport(kDocByNum, kpk, {});
  });
}

// The same request as EKLZDayReport, with the same limits on the number, but under another kind.
void TVorkelFPrt::EKLZControlByNum(int dayNumber) {
  RunCommand([&] {
    CheckEKLZ(*this);
    ReportArg day = {};
    EncodeDay(dayNumber, day);
    EKLZReport(kControlByNum, day, {});
  });
}

}  // namespace vorkfprt
