// Device parameters: the parameter query '\' and the parameter write 'W',
// with the index table of the generic operations.

#include <algorithm>

#include "component/vorkfprtvcl/vorkel_fprt.h"

namespace vorkfprt {

namespace {

enum class ParamKind { Int, BoolOnZero, BoolOnOne };

constexpr int kNone = -1;

struct ParamRow {
  int Index;
  ParamKind Kind;
  int ReadNumber;   // kNone: cannot be read
  int WriteNumber;  // kNone: cannot be written
  int Min, Max;     // integers with a write number
  int ArgCode;      // raised for a value outside Min..Max
};

// Indexes 11, 26 and 27 have no write number of their own that a register is
// known to take (writing them under another index's number would change that
// setting), so they are read-only until one is.
constexpr ParamRow kParams[] = {
    {1, ParamKind::Int, 310, 1, 0, 900, arg::kTimeout},
    {2, ParamKind::Int, 311, 2, 0, 900, arg::kTimeout},
    {3, ParamKind::Int, 312, 3, 0, 7, arg::kPrinterContrast},
    {4, ParamKind::Int, 313, 4, 0, 255, arg::kLeading},
    {5, ParamKind::BoolOnZero, 314, 7, 0, 0, 0},
    {6, ParamKind::BoolOnZero, 316, 8, 0, 0, 0},
    {7, ParamKind::BoolOnZero, 317, 9, 0, 0, 0},
    {8, ParamKind::BoolOnZero, 319, 10, 0, 0, 0},
    {9, ParamKind::BoolOnZero, 320, 11, 0, 0, 0},
    {10, ParamKind::BoolOnZero, 323, 12, 0, 0, 0},
    {11, ParamKind::BoolOnZero, 322, kNone, 0, 0, 0},
    {12, ParamKind::Int, 333, 18, 0, 1, arg::kRoundingRule},
    {13, ParamKind::Int, 334, 19, 0, 3, arg::kRoundingMode},
    {14, ParamKind::Int, 324, kNone, 0, 0, 0},
    {15, ParamKind::BoolOnZero, kNone, 17, 0, 0, 0},
    {16, ParamKind::BoolOnZero, 325, 13, 0, 0, 0},
    {17, ParamKind::BoolOnZero, 326, 14, 0, 0, 0},
    {18, ParamKind::BoolOnZero, 327, 15, 0, 0, 0},
    {19, ParamKind::BoolOnZero, 328, 16, 0, 0, 0},
    {20, ParamKind::BoolOnOne, 329, kNone, 0, 0, 0},
    {21, ParamKind::BoolOnOne, 330, kNone, 0, 0, 0},
    {22, ParamKind::BoolOnOne, 331, kNone, 0, 0, 0},
    {23, ParamKind::BoolOnOne, 332, kNone, 0, 0, 0},
    {24, ParamKind::Int, 335, kNone, 0, 0, 0},
    {25, ParamKind::Int, 336, kNone, 0, 0, 0},
    {26, ParamKind::BoolOnZero, 337, kNone, 0, 0, 0},
    {27, ParamKind::Int, 338, kNone, 0, 255, arg::kClockDriftPeriod},
    {28, ParamKind::BoolOnZero, 339, 20, 0, 0, 0},
    {29, ParamKind::BoolOnOne, 340, kNone, 0, 0, 0},
    {30, ParamKind::BoolOnZero, 341, 21, 0, 0, 0},
    {31, ParamKind::Int, 342, 22, 0, 19, arg::kI2CFrequency},
    {32, ParamKind::BoolOnZero, 343, 23, 0, 0, 0},
    {33, ParamKind::Int, 345, 24, 0, 2, arg::kGrandTotalPrintMode},
    {34, ParamKind::BoolOnOne, 344, kNone, 0, 0, 0},
    {35, ParamKind::Int, 346, 25, 0, 200, arg::kTechFeedCuts},
};

const ParamRow* FindParam(int index) noexcept {
  for (const auto& r : kParams)
    if (r.Index == index) return &r;
  return nullptr;
}

bool IsBool(ParamKind k) noexcept { return k != ParamKind::Int; }
int OnValue(ParamKind k) noexcept { return k == ParamKind::BoolOnOne ? 1 : 0; }

// The row of an index usable for this kind and direction, else code 54.
const ParamRow& ParamFor(int index, bool boolean, bool write) {
  const ParamRow* r = FindParam(index);
  if (!r || IsBool(r->Kind) != boolean || (write ? r->WriteNumber : r->ReadNumber) == kNone)
    throw EVorkInvalidArg(arg::kParameterCode);
  return *r;
}

// Write numbers of the dedicated operations and of the settings outside the
// index table.
constexpr std::uint16_t kWriteProtocol = 0;
constexpr std::uint16_t kWriteCutterDisabled = 5;
constexpr std::uint16_t kWriteNarrowPaper = 6;
constexpr int kReadOperNumber = 315;
constexpr int kReadOperNameBase = 400;
constexpr int kMaxOper = 99;

constexpr int kQueryRequestSize = 4;
constexpr int kQueryReplySize = 45;
constexpr int kWriteRequestSize = 9;
constexpr int kMaxTimeout = 900;
constexpr int kOldBlockXOnXOff = 4;  // bit 2 of the old block's flag word

// The request of 'W': a three-digit decimal field zero-filled to four bytes,
// four hexadecimal characters, 0x00.
void BuildWrite(int value, std::uint16_t word, std::uint8_t (&request)[kWriteRequestSize]) {
  std::fill(std::begin(request), std::end(request), std::uint8_t{0});
  TVorkCodecs::EncodeNumber(value, -3, false, std::span(request, 4));
  TVorkCodecs::WordToHex(word, std::span(request + 4, 4));
}

}  // namespace

// ---- Internal operations -------------------------------------------------

void TVorkelFPrt::InternalQueryParameter(int number, std::uint8_t (&value)[kParameterValueSize]) {
  if (!Connected()) throw EVorkConnClosed();
  if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryParameters);
  std::uint8_t request[kQueryRequestSize] = {};
  EncodeNumber(number, -3, false, request);
  std::uint8_t reply[kQueryReplySize] = {};
  Transfer('\\', request, kQueryRequestSize, reply, kQueryReplySize);
  const std::uint8_t separators[] = {reply[3], reply[kQueryReplySize - 1]};
  CheckSeparators(separators);
  int echoed = -1;
  try {
    int frac = 0;
    echoed = static_cast<int>(DecodeNumber(std::span(reply, 3), -3, frac));
  } catch (const EVorkBadResponse&) {
  }
  if (echoed != number) throw EVorkBadResponse(defect::kUnexpectedData);
  std::copy_n(reply + 4, kParameterValueSize, value);
}

WideString TVorkelFPrt::InternalQueryParameterStr(int number) {
  std::uint8_t value[kParameterValueSize];
  InternalQueryParameter(number, value);
  return DecodeString(value, codingType_);
}

int TVorkelFPrt::InternalQueryParameterInt(int number) {
  std::uint8_t value[kParameterValueSize];
  InternalQueryParameter(number, value);
  return DecodeInteger(value);
}

void TVorkelFPrt::InternalSetParameter(std::uint16_t number, int value) {
  if (!Connected()) throw EVorkConnClosed();
  if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kSetParameters);
  std::uint8_t request[kWriteRequestSize];
  BuildWrite(value, number, request);
  TransferOut('W', request, kWriteRequestSize);
}

// ---- Queries ---------------------------------------------------------------

namespace {
// Dedicated operations and the index each one stands for.
constexpr int kIdxPrinterTimeout = 1, kIdxDisplayTimeout = 2, kIdxPrinterContrast = 3,
              kIdxLeading = 4, kIdxHeaderAlignment = 5, kIdxAutocut = 6, kIdxEconomicMode = 7,
              kIdxPaperJournal = 8, kIdxFullJournal = 9;
}  // namespace

bool TVorkelFPrt::QueryParameterBool(int index) {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryParameters);
    const ParamRow& r = ParamFor(index, true, false);
    return InternalQueryParameterInt(r.ReadNumber) == OnValue(r.Kind);
  });
}

int TVorkelFPrt::QueryParameterInt(int index) {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryParameters);
    return InternalQueryParameterInt(ParamFor(index, false, false).ReadNumber);
  });
}

int TVorkelFPrt::QueryPrinterTimeout() { return QueryParameterInt(kIdxPrinterTimeout); }
int TVorkelFPrt::QueryDisplayTimeout() { return QueryParameterInt(kIdxDisplayTimeout); }
int TVorkelFPrt::QueryPrinterContrast() { return QueryParameterInt(kIdxPrinterContrast); }
int TVorkelFPrt::QueryLeading() { return QueryParameterInt(kIdxLeading); }
bool TVorkelFPrt::QueryHeaderAlignment() { return QueryParameterBool(kIdxHeaderAlignment); }
bool TVorkelFPrt::QueryAutocut() { return QueryParameterBool(kIdxAutocut); }
bool TVorkelFPrt::QueryEconomicMode() { return QueryParameterBool(kIdxEconomicMode); }
bool TVorkelFPrt::QueryPaperJournal() { return QueryParameterBool(kIdxPaperJournal); }
bool TVorkelFPrt::QueryFullJournal() { return QueryParameterBool(kIdxFullJournal); }

int TVorkelFPrt::QueryOperNumber() {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryParameters);
    return InternalQueryParameterInt(kReadOperNumber);
  });
}

WideString TVorkelFPrt::QueryOperName(int n) {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryParameters);
    if (n < 0 || n > kMaxOper) throw EVorkInvalidArg(arg::kOperNum);
    return InternalQueryParameterStr(kReadOperNameBase + n);
  });
}

// ---- Setters ---------------------------------------------------------------

void TVorkelFPrt::SetParameterBool(int index, bool flag) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kSetParameters);
    const ParamRow& r = ParamFor(index, true, true);
    const int on = OnValue(r.Kind);
    InternalSetParameter(static_cast<std::uint16_t>(r.WriteNumber), flag ? on : 1 - on);
  });
}

void TVorkelFPrt::SetParameterInt(int index, int value) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kSetParameters);
    const ParamRow& r = ParamFor(index, false, true);
    if (value < r.Min || value > r.Max) throw EVorkInvalidArg(r.ArgCode);
    InternalSetParameter(static_cast<std::uint16_t>(r.WriteNumber), value);
  });
}

void TVorkelFPrt::SetPrinterTimeout(int value) { SetParameterInt(kIdxPrinterTimeout, value); }
void TVorkelFPrt::SetDisplayTimeout(int value) { SetParameterInt(kIdxDisplayTimeout, value); }
void TVorkelFPrt::SetPrinterContrast(int value) { SetParameterInt(kIdxPrinterContrast, value); }
void TVorkelFPrt::SetLeading(int value) { SetParameterInt(kIdxLeading, value); }
void TVorkelFPrt::SetHeaderAlignment(bool flag) { SetParameterBool(kIdxHeaderAlignment, flag); }
void TVorkelFPrt::SetAutocut(bool flag) { SetParameterBool(kIdxAutocut, flag); }
void TVorkelFPrt::SetEconomicMode(bool flag) { SetParameterBool(kIdxEconomicMode, flag); }
void TVorkelFPrt::SetPaperJournal(bool flag) { SetParameterBool(kIdxPaperJournal, flag); }
void TVorkelFPrt::SetFullJournal(bool flag) { SetParameterBool(kIdxFullJournal, flag); }

void TVorkelFPrt::SetCutterDisabled(bool flag) {
  RunCommand([&] { InternalSetParameter(kWriteCutterDisabled, flag ? 1 : 0); });
}

void TVorkelFPrt::SetNarrowPaper(bool flag) {
  RunCommand([&] { InternalSetParameter(kWriteNarrowPaper, flag ? 1 : 0); });
}

void TVorkelFPrt::SetProtocol(TVorkProtocol protocol) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kSetParameters);
    if (protocol != mprBS && protocol != mprXOnXoff) throw EVorkInvalidArg(arg::kProtocol);
    InternalSetParameter(kWriteProtocol, static_cast<int>(protocol) - 1);
  });
}

void TVorkelFPrt::SetParameters(TVorkProtocol protocol, int timeout) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (timeout < 0 || timeout > kMaxTimeout) throw EVorkInvalidArg(arg::kTimeout);
    if (!Gen().OldParameterBlock) {
      SetProtocol(protocol);
      SetPrinterTimeout(timeout);
      return;
    }
    int flags = 0;
    if (protocol == mprXOnXoff)
      flags = kOldBlockXOnXOff;
    else if (protocol != mprBS)
      throw EVorkInvalidArg(arg::kProtocol);
    std::uint8_t request[kWriteRequestSize];
    BuildWrite(timeout, static_cast<std::uint16_t>(flags), request);
    TransferOut('W', request, kWriteRequestSize);
  });
}

}  // namespace vorkfprt
