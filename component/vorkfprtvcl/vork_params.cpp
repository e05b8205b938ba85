// Device parameters: the parameter query '\' and the parameter write 'W',
// with the index table of the generic operations.

#include <algorithm>

#include "component/vorkfprtvcl/vorkel_fprt.h"

namespace vorkfprt {

namespace {

// How a register value maps to the caller's value. Int passes through unchanged, BoolOnZero means
// the register's 0 is true, and BoolOnOne means its 1 is true. The kind also decides which pair of
// generic operations accepts the index, because ParamFor refuses a boolean index in an integer
// call and the reverse.
enum class ParamKind { Int, BoolOnZero, BoolOnOne };

// Must stay negative, so that it can never equal a real read or write number; the protocol setting
// already uses write number 0.
constexpr int kNone = -1;

// One setting as the generic operations see it. A row that omits a number keeps kNone and is
// refused in that direction.
struct ParamRow {
  int Index;
  ParamKind Kind;
  int ReadNumber = kNone;   // kNone: cannot be read
  int WriteNumber = kNone;  // kNone: cannot be written
  // Both ends are inclusive, and SetParameterInt is the one place that checks them. An integer row
  // given a write number but no Max would accept only 0.
  int Min = 0, Max = 0;     // integers with a write number
  int ArgCode = 0;          // raised for a value outside Min..Max
};

// Indexes 11, 26 and 27 have no write number of their own that a register is
// known to take (writing them under another index's number would change that
// setting), so they are read-only until one is.
constexpr ParamRow kParams[] = {
    {.Index = 1,
     .Kind = ParamKind::Int,
     .ReadNumber = 310,
     .WriteNumber = 1,
     .Max = 900,
     .ArgCode = arg::kTimeout},
    {.Index = 2,
     .Kind = ParamKind::Int,
     .ReadNumber = 311,
     .WriteNumber = 2,
     .Max = 900,
     .ArgCode = arg::kTimeout},
    {.Index = 3,
     .Kind = ParamKind::Int,
     .ReadNumber = 312,
     .WriteNumber = 3,
     .Max = 7,
     .ArgCode = arg::kPrinterContrast},
    {.Index = 4,
     .Kind = ParamKind::Int,
     .ReadNumber = 313,
     .WriteNumber = 4,
     .Max = 255,
     .ArgCode = arg::kLeading},
    {.Index = 5, .Kind = ParamKind::BoolOnZero, .ReadNumber = 314, .WriteNumber = 7},
    {.Index = 6, .Kind = ParamKind::BoolOnZero, .ReadNumber = 316, .WriteNumber = 8},
    {.Index = 7, .Kind = ParamKind::BoolOnZero, .ReadNumber = 317, .WriteNumber = 9},
    {.Index = 8, .Kind = ParamKind::BoolOnZero, .ReadNumber = 319, .WriteNumber = 10},
    {.Index = 9, .Kind = ParamKind::BoolOnZero, .ReadNumber = 320, .WriteNumber = 11},
    {.Index = 10, .Kind = ParamKind::BoolOnZero, .ReadNumber = 323, .WriteNumber = 12},
    {.Index = 11, .Kind = ParamKind::BoolOnZero, .ReadNumber = 322},
    {.Index = 12,
     .Kind = ParamKind::Int,
     .ReadNumber = 333,
     .WriteNumber = 18,
     .Max = 1,
     .ArgCode = arg::kRoundingRule},
    {.Index = 13,
     .Kind = ParamKind::Int,
     .ReadNumber = 334,
     .WriteNumber = 19,
     .Max = 3,
     .ArgCode = arg::kRoundingMode},
    {.Index = 14, .Kind = ParamKind::Int, .ReadNumber = 324},
    {.Index = 15, .Kind = ParamKind::BoolOnZero, .WriteNumber = 17},
    {.Index = 16, .Kind = ParamKind::BoolOnZero, .ReadNumber = 325, .WriteNumber = 13},
    {.Index = 17, .Kind = ParamKind::BoolOnZero, .ReadNumber = 326, .WriteNumber = 14},
    {.Index = 18, .Kind = ParamKind::BoolOnZero, .ReadNumber = 327, .WriteNumber = 15},
    {.Index = 19, .Kind = ParamKind::BoolOnZero, .ReadNumber = 328, .WriteNumber = 16},
    {.Index = 20, .Kind = ParamKind::BoolOnOne, .ReadNumber = 329},
    {.Index = 21, .Kind = ParamKind::BoolOnOne, .ReadNumber = 330},
    {.Index = 22, .Kind = ParamKind::BoolOnOne, .ReadNumber = 331},
    {.Index = 23, .Kind = ParamKind::BoolOnOne, .ReadNumber = 332},
    {.Index = 24, .Kind = ParamKind::Int, .ReadNumber = 335},
    {.Index = 25, .Kind = ParamKind::Int, .ReadNumber = 336},
    {.Index = 26, .Kind = ParamKind::BoolOnZero, .ReadNumber = 337},
    {.Index = 27,
     .Kind = ParamKind::Int,
     .ReadNumber = 338,
     .Max = 255,
     .ArgCode = arg::kClockDriftPeriod},
    {.Index = 28, .Kind = ParamKind::BoolOnZero, .ReadNumber = 339, .WriteNumber = 20},
    {.Index = 29, .Kind = ParamKind::BoolOnOne, .ReadNumber = 340},
    {.Index = 30, .Kind = ParamKind::BoolOnZero, .ReadNumber = 341, .WriteNumber = 21},
    {.Index = 31,
     .Kind = ParamKind::Int,
     .ReadNumber = 342,
     .WriteNumber = 22,
     .Max = 19,
     .ArgCode = arg::kI2CFrequency},
    {.Index = 32, .Kind = ParamKind::BoolOnZero, .ReadNumber = 343, .WriteNumber = 23},
    {.Index = 33,
     .Kind = ParamKind::Int,
     .ReadNumber = 345,
     .WriteNumber = 24,
     .Max = 2,
     .ArgCode = arg::kGrandTotalPrintMode},
    {.Index = 34, .Kind = ParamKind::BoolOnOne, .ReadNumber = 344},
    {.Index = 35,
     .Kind = ParamKind::Int,
     .ReadNumber = 346,
     .WriteNumber = 25,
     .Max = 200,
     .ArgCode = arg::kTechFeedCuts},
};

// Linear search by Index, so the rows may stand in any order. The pointer refers to the constant
// table and stays valid.
const ParamRow* FindParam(int index) noexcept {
  for (const auto& r : kParams)
    if (r.Index == index) return &r;
  return nullptr;
}

bool IsBool(ParamKind k) noexcept { return k != ParamKind::Int; }
// The register value that stands for true, shared by reading and writing so that both directions
// agree. For index 5, a BoolOnZero row, it gives 0: a reading of 0 returns true, and setting true
// sends 0. It has no meaning for Int.
int OnValue(ParamKind k) noexcept { return k == ParamKind::BoolOnOne ? 1 : 0; }

// The row of an index usable for this kind and direction, else code 54.
const ParamRow& ParamFor(int index, bool boolean, bool write) {
  const ParamRow* r = FindParam(index);
  // An unknown index, a wrong kind and a missing direction all give the same error. Index 15 has
  // write number 17 and no read number, so it can be set but not queried; index 14 is the reverse.
  // The null test must come first because the other tests use the row.
  if (!r || IsBool(r->Kind) != boolean || (write ? r->WriteNumber : r->ReadNumber) == kNone)
    throw EVorkInvalidArg(arg::kParameterCode);
  return *r;
}

// Write numbers of the dedicated operations and of the settings outside the
// index table.
constexpr std::uint16_t kWriteProtocol = 0;
// 0, 5 and 6 are the write numbers that no row of kParams uses, so the dedicated setters do not
// overlap the generic ones.
constexpr std::uint16_t kWriteCutterDisabled = 5;
constexpr std::uint16_t kWriteNarrowPaper = 6;
constexpr int kReadOperNumber = 315;
// Operator n is read at 400 + n, which gives 400 to 499 and stays clear of the table's read
// numbers, 310 to 346.
constexpr int kReadOperNameBase = 400;
constexpr int kMaxOper = 99;

constexpr int kQueryRequestSize = 4;
// Three digits of the echoed number, a separator at byte 3, the value from byte 4 and a last
// separator at byte 44.
constexpr int kQueryReplySize = 45;
constexpr int kWriteRequestSize = 9;
// The same limit as Max in the rows of indexes 1 and 2. SetParameters needs it separately because
// its old-block branch does not go through the table.
constexpr int kMaxTimeout = 900;
constexpr int kOldBlockXOnXOff = 4;  // bit 2 of the old block's flag word

// The request of 'W': a three-digit decimal field zero-filled to four bytes,
// four hexadecimal characters, 0x00.
void BuildWrite(int value, std::uint16_t word, std::uint8_t (&request)[kWriteRequestSize]) {
  // Both callers pass an uninitialised array. Byte 8 lies outside the two fields written below, so
  // it gets its 0x00 only here.
  std::fill(std::begin(request), std::end(request), std::uint8_t{0});
  // A value of 900 with word 1 fills the first field with "900" and the second with the
  // hexadecimal characters of 1. Three digits leave no room above 999, and nothing here checks
  // that, so callers must limit the value first.
  TVorkCodecs::EncodeNumber(value, -3, false, std::span(request, 4));
  TVorkCodecs::WordToHex(word, std::span(request + 4, 4));
}

}  // namespace

// ---- Internal operations -------------------------------------------------

void TVorkelFPrt::InternalQueryParameter(int number, std::uint8_t (&value)[kParameterValueSize]) {
  // The connection is tested before the generation. This routine does not wrap itself in
  // RunCommand; the public operations that call it do.
  if (!Connected()) throw EVorkConnClosed();
  if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryParameters);
  std::uint8_t request[kQueryRequestSize] = {};
  EncodeNumber(number, -3, false, request);
  std::uint8_t reply[kQueryReplySize] = {};
  Transfer('\\', request, kQueryRequestSize, reply, kQueryReplySize);
  const std::uint8_t separators[] = {reply[3], reply[kQueryReplySize - 1]};
  CheckSeparators(separators);
  // No parameter number is negative, so an echo that cannot be decoded stays unequal to the
  // request and ends in the same error as a wrong echo.
  int echoed = -1;
  try {
    int frac = 0;
    echoed = static_cast<int>(DecodeNumber(std::span(reply, 3), -3, frac));
  } catch (const EVorkBadResponse&) {
  }
  // The echo ties the reply to this query. Without the comparison, a reply about another parameter
  // would be taken as this one's value.
  if (echoed != number) throw EVorkBadResponse(defect::kUnexpectedData);
  // The caller's buffer is written only after every check has passed. The bytes are still raw; the
  // two wrappers below decode them as text or as an integer.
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

// Here the decimal field of the frame carries the value and the hexadecimal field the parameter
// number. The value is not range-checked, so each caller must have done that.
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
    // The internal query makes these two checks again. Making them here first means that a missing
    // connection or feature is reported ahead of a bad index.
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryParameters);
    const ParamRow& r = ParamFor(index, true, false);
    // Any reading other than the on value counts as false: for a BoolOnZero index, 1 and 2 both
    // return false.
    return InternalQueryParameterInt(r.ReadNumber) == OnValue(r.Kind);
  });
}

int TVorkelFPrt::QueryParameterInt(int index) {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryParameters);
    // The reading is returned as decoded; Min and Max of the row are not applied to it.
    return InternalQueryParameterInt(ParamFor(index, false, false).ReadNumber);
  });
}

// These wrappers only fix the index. Availability, kind and number come from the table row, so
// changing a row changes the matching wrapper too.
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
    // Number 315 has no row in the table, so the generic queries cannot reach it and the checks
    // are repeated here.
    return InternalQueryParameterInt(kReadOperNumber);
  });
}

WideString TVorkelFPrt::QueryOperName(int n) {
  return RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kQueryParameters);
    // The limit keeps the sum inside the block of names. With n = -55 it would be 345, which
    // belongs to index 33.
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
    // The off value is the other one of 0 and 1. Every boolean row that can be written is
    // BoolOnZero, so true goes out as 0 and false as 1.
    InternalSetParameter(static_cast<std::uint16_t>(r.WriteNumber), flag ? on : 1 - on);
  });
}

void TVorkelFPrt::SetParameterInt(int index, int value) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().Parameters) throw EVorkUnsupported(unsupported::kSetParameters);
    const ParamRow& r = ParamFor(index, false, true);
    // A value outside the range raises the row's own argument code before anything is sent. Index
    // 3 takes 0 to 7, and 8 raises arg::kPrinterContrast.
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
  // Unlike the table's writable booleans, true is sent as 1 here. InternalSetParameter supplies
  // the connection and generation checks.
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
    // The enumerator's value less one goes on the wire, so renumbering TVorkProtocol would change
    // what the register is told.
    InternalSetParameter(kWriteProtocol, static_cast<int>(protocol) - 1);
  });
}

void TVorkelFPrt::SetParameters(TVorkProtocol protocol, int timeout) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    // Tested ahead of the branch, so a bad time-out is refused before the protocol has been
    // written.
    if (timeout < 0 || timeout > kMaxTimeout) throw EVorkInvalidArg(arg::kTimeout);
    if (!Gen().OldParameterBlock) {
      // Two separate writes, protocol first: if the second fails, the first has already been sent.
      // SetProtocol refuses a bad protocol or a generation without parameters before sending. Both
      // calls start a RunCommand inside this one.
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
    // The old block uses the same frame with other contents: the time-out in the decimal field and
    // the flag word in the hexadecimal one, so XON/XOFF with 900 sends "900" and the word 4.
    // InternalSetParameter cannot be used because it demands Gen().Parameters.
    BuildWrite(timeout, static_cast<std::uint16_t>(flags), request);
    TransferOut('W', request, kWriteRequestSize);
  });
}

}  // namespace vorkfprt
