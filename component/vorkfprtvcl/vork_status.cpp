// Register and printer status: the raw status word and byte of every reply
// (and the extended printer status) turned into model-independent bit sets.

#include <algorithm>

#include "component/vorkfprtvcl/vork_commands.h"
#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/sysutils/scope_guard.h"

namespace vorkfprt {

namespace {

constexpr std::uint32_t Bit(int n) { return std::uint32_t{1} << n; }

// ---- Register status word W

struct EcrBit {
  int Bit;                             // of EcrStatus
  int WordBit;                         // of W
  bool TVorkGenerationRow::*Reported;  // by the generations that have this
};
using Row = TVorkGenerationRow;
constexpr EcrBit kEcrBits[] = {
    {.Bit = 0, .WordBit = 0, .Reported = &Row::Identified},     // shift open
    {.Bit = 1, .WordBit = 2, .Reported = &Row::V03},            // copy buffer nearly full
    {.Bit = 2, .WordBit = 4, .Reported = &Row::Identified},     // register fiscalised
    {.Bit = 3, .WordBit = 5, .Reported = &Row::Identified},     // fiscal memory nearly full
    {.Bit = 4, .WordBit = 6, .Reported = &Row::Identified},     // fiscal memory exhausted
    {.Bit = 5, .WordBit = 15, .Reported = &Row::V03},           // a copy of the last document
    {.Bit = 6, .WordBit = 1, .Reported = &Row::V03},            // narrow (57 mm) paper
    {.Bit = 7, .WordBit = 3, .Reported = &Row::GraphicHeader},  // graphic header enabled
};
constexpr int kXOnXOffWordBit = 7;

// Document state (W bits 8-9) and operation type (W bits 10-14).
constexpr TVorkDocStatus kDocStates[4] = {mdsClosed, mdsOpened, mdsTotal, mdsCompleted};
struct OperCode {
  unsigned Code;
  TVorkOperType Oper;
};
constexpr OperCode kOperCodes[] = {
    {0, motSale}, {1, motRefund}, {2, motCashIn}, {3, motCashOut}, {18, motRefundCashless}};

TVorkOperType OperOf(unsigned code) {
  for (const auto& c : kOperCodes)
    if (c.Code == code) return c.Oper;
  return motUnknown;
}

// ---- Printer status byte B and the extended status bytes X0..X4

struct DevBit {
  int Bit;             // of DevStatus
  int From;            // bit of the source byte
  bool Clear = false;  // DevStatus bit set when the source bit is clear
};
// The V03 generations.
constexpr DevBit kDevBitsV03[] = {
    {.Bit = 0, .From = 1},                  // cash drawer closed
    {.Bit = 5, .From = 3, .Clear = true},   // printer error
    {.Bit = 18, .From = 0},                 // customer display ready
    {.Bit = 19, .From = 2, .Clear = true},  // technological (paper feed) mode
    {.Bit = 21, .From = 4},                 // cutter disabled
    {.Bit = 22, .From = 5},                 // paper end
    {.Bit = 23, .From = 6},                 // printer ready
    {.Bit = 24, .From = 7},                 // printer offline
};
// The other generations.
constexpr DevBit kDevBitsOld[] = {
    {.Bit = 5, .From = 3, .Clear = true},  // printer error
    {.Bit = 10, .From = 0},                // receipt tape nearly used up
    {.Bit = 11, .From = 1},                // journal tape nearly used up
    {.Bit = 19, .From = 2},                // technological (paper feed) mode
    {.Bit = 20, .From = 4},                // printer ready
    {.Bit = 22, .From = 5},                // paper end
    {.Bit = 23, .From = 6},                // printer ready
    {.Bit = 24, .From = 7},                // printer offline
};
// The generations' masks are in their rows; one model reports fewer bits.
constexpr std::uint32_t kDevMaskTgFKZ = 0x1C00021;
constexpr int kExStatusValidBit = 30;

struct ExBit {
  int Byte;  // X0..X4
  DevBit Dev;
};
constexpr ExBit kExTgFKZ[] = {
    {.Byte = 0, .Dev = {.Bit = 0, .From = 2}},
    {.Byte = 0, .Dev = {.Bit = 24, .From = 3}},
    {.Byte = 0, .Dev = {.Bit = 23, .From = 4}},
    {.Byte = 0, .Dev = {.Bit = 25, .From = 6}},
    {.Byte = 0, .Dev = {.Bit = 26, .From = 7}},
    {.Byte = 1, .Dev = {.Bit = 2, .From = 2}},
    {.Byte = 1, .Dev = {.Bit = 5, .From = 6, .Clear = true}},
    {.Byte = 2, .Dev = {.Bit = 6, .From = 2}},
    {.Byte = 2, .Dev = {.Bit = 7, .From = 3}},
    {.Byte = 2, .Dev = {.Bit = 8, .From = 5}},
    {.Byte = 2, .Dev = {.Bit = 9, .From = 6}},
    {.Byte = 3, .Dev = {.Bit = 11, .From = 3}},
    {.Byte = 3, .Dev = {.Bit = 13, .From = 6}},
};
constexpr ExBit kExV03[] = {
    {.Byte = 0, .Dev = {.Bit = 18, .From = 0}},
    {.Byte = 0, .Dev = {.Bit = 0, .From = 2}},
    {.Byte = 0, .Dev = {.Bit = 24, .From = 3}},
    {.Byte = 0, .Dev = {.Bit = 23, .From = 4}},
    {.Byte = 0, .Dev = {.Bit = 19, .From = 5}},
    {.Byte = 0, .Dev = {.Bit = 25, .From = 6}},
    {.Byte = 0, .Dev = {.Bit = 26, .From = 7}},
    {.Byte = 1, .Dev = {.Bit = 5, .From = 6, .Clear = true}},
    {.Byte = 2, .Dev = {.Bit = 21, .From = 0}},
    {.Byte = 3, .Dev = {.Bit = 27, .From = 1}},
};
constexpr ExBit kExGen9[] = {
    {.Byte = 3, .Dev = {.Bit = 22, .From = 6}},
};
constexpr ExBit kExGen3And7[] = {
    {.Byte = 1, .Dev = {.Bit = 2, .From = 2}},
    {.Byte = 3, .Dev = {.Bit = 28, .From = 0}},
    {.Byte = 3, .Dev = {.Bit = 12, .From = 5}},
    {.Byte = 3, .Dev = {.Bit = 13, .From = 6}},
};
constexpr ExBit kExOld[] = {
    {.Byte = 0, .Dev = {.Bit = 0, .From = 2}},
    {.Byte = 0, .Dev = {.Bit = 1, .From = 3}},
    {.Byte = 1, .Dev = {.Bit = 2, .From = 2}},
    {.Byte = 1, .Dev = {.Bit = 3, .From = 3}},
    {.Byte = 1, .Dev = {.Bit = 4, .From = 5}},
    {.Byte = 1, .Dev = {.Bit = 5, .From = 6}},
    {.Byte = 2, .Dev = {.Bit = 6, .From = 2}},
    {.Byte = 2, .Dev = {.Bit = 7, .From = 3}},
    {.Byte = 2, .Dev = {.Bit = 8, .From = 5}},
    {.Byte = 2, .Dev = {.Bit = 9, .From = 6}},
    {.Byte = 3, .Dev = {.Bit = 10, .From = 2}},
    {.Byte = 3, .Dev = {.Bit = 11, .From = 3}},
    {.Byte = 3, .Dev = {.Bit = 12, .From = 5}},
    {.Byte = 3, .Dev = {.Bit = 13, .From = 6}},
    {.Byte = 4, .Dev = {.Bit = 14, .From = 2, .Clear = true}},
    {.Byte = 4, .Dev = {.Bit = 15, .From = 3}},
    {.Byte = 4, .Dev = {.Bit = 16, .From = 5}},
    {.Byte = 4, .Dev = {.Bit = 17, .From = 6}},
};

bool SourceBit(std::uint8_t byte, const DevBit& b) {
  const bool set = ((byte >> b.From) & 1u) != 0;
  return set != b.Clear;
}

std::uint32_t Decode(std::span<const DevBit> bits, std::uint8_t byte) {
  std::uint32_t result = 0;
  for (const auto& b : bits)
    if (SourceBit(byte, b)) result |= Bit(b.Bit);
  return result;
}

// Applies extended status rows: each listed bit takes the value its X bit gives.
void ApplyEx(std::span<const ExBit> rows, std::span<const std::uint8_t, 5> x, std::uint32_t& status,
             std::uint32_t& mask) {
  for (const auto& r : rows) {
    const std::uint32_t m = Bit(r.Dev.Bit);
    status = SourceBit(x[static_cast<std::size_t>(r.Byte)], r.Dev) ? status | m : status & ~m;
    mask |= m;
  }
}

int CheckBit(std::uint32_t status, std::uint32_t mask, int bit) {
  if (bit < 0 || bit > 31 || ((mask >> bit) & 1u) == 0) return 0;
  return ((status >> bit) & 1u) != 0 ? 1 : -1;
}

// Reply of the extended status query: parameter 306, then X0..X4 in hex.
constexpr int kExReplySize = 45;
constexpr std::uint8_t kExRequest[4] = {'3', '0', '6', 0x00};
constexpr int kExParameter = 306;
constexpr int kExBytesOffset = 4;

}  // namespace

// ---- Register status ------------------------------------------------------

void TVorkelFPrt::UpdateEcrStatus() {
  const std::uint32_t oldStatus = ecrStatus_;
  const TVorkDocStatus oldDoc = DocStatus();
  const TVorkOperType oldOper = CurrentOper();
  const TVorkProtocol oldProtocol = protocol_;
  const unsigned w = rawEcrStatus_;

  const TVorkGenerationRow& gen = Gen();
  if (!gen.Identified) {
    ecrStatus_ = 0;
    values_.DocStatus = mdsUnknown;
    values_.CurrentOper = motUnknown;
    protocol_ = mprUnknown;
    DropCachedReceipt();
  } else {
    std::uint32_t status = 0, mask = 0;
    for (const auto& b : kEcrBits) {
      if (!(gen.*b.Reported)) continue;
      mask |= Bit(b.Bit);
      if ((w >> b.WordBit) & 1u) status |= Bit(b.Bit);
    }
    ecrStatus_ = status;
    ecrStatusMask_ = mask;
    protocol_ = gen.XOnXOff && ((w >> kXOnXOffWordBit) & 1u) ? mprXOnXoff : mprBS;
    if (gen.V03) {
      values_.DocStatus = kDocStates[(w >> 8) & 3u];
      values_.CurrentOper = OperOf((w >> 10) & 0x1Fu);
      if (values_.DocStatus != mdsClosed) DropCachedReceipt();
    }
  }

  if (ecrStatus_ != oldStatus || DocStatus() != oldDoc || CurrentOper() != oldOper ||
      protocol_ != oldProtocol)
    DoStatusUpdate();
}

int TVorkelFPrt::CheckEcrStatus(int bit) const noexcept {
  return CheckBit(ecrStatus_, ecrStatusMask_, bit);
}

// ---- Printer status -------------------------------------------------------

bool TVorkelFPrt::ExStatusSupported() const noexcept {
  const int build = Gen().ExStatusFromBuild;
  if (build >= 0 && ecrSubVersion_ >= build) return true;
  return ecrModel_ == memTfSF || ecrModel_ == memTgFKZ ||
         (ecrModel_ == memTaF && ecrVersion_ == 0x600) || ecrModel_ == memTaK;
}

void TVorkelFPrt::UpdateDevStatus() {
  const std::uint32_t old = devStatus_;
  const TVorkGenerationRow& gen = Gen();
  if (!gen.Identified) {
    devStatus_ = 0;
    devStatusMask_ = 0;
  } else {
    const std::uint32_t status = Decode(gen.V03 ? kDevBitsV03 : kDevBitsOld, rawDevStatus_);
    std::uint32_t mask = ecrModel_ == memTgFKZ ? kDevMaskTgFKZ : gen.DevStatusMask;
    if (ExStatusSupported()) mask |= Bit(kExStatusValidBit);
    devStatus_ = status & mask;
    devStatusMask_ = mask;
  }
  if (devStatus_ != old && !exQueryRunning_) DoStatusUpdate();
}

bool TVorkelFPrt::BeginExQuery() noexcept {
  const bool wasRunning = exQueryRunning_;
  if (!wasRunning) devStatusBeforeExQuery_ = devStatus_;
  exQueryRunning_ = true;
  return wasRunning;
}

void TVorkelFPrt::EndExQuery(bool wasRunning) {
  exQueryRunning_ = wasRunning;
  if (!wasRunning && devStatus_ != devStatusBeforeExQuery_) DoStatusUpdate();
}

void TVorkelFPrt::UpdateDevStatus(std::span<const std::uint8_t, 5> ex) {
  const bool wasRunning = BeginExQuery();
  fiscal::ScopeGuard end([&] { EndExQuery(wasRunning); });
  UpdateDevStatus();
  if (devStatusMask_ & Bit(kExStatusValidBit)) {
    std::uint32_t status = devStatus_, mask = devStatusMask_;
    if (ecrModel_ == memTgFKZ) {
      ApplyEx(kExTgFKZ, ex, status, mask);
    } else if (Gen().V03) {
      ApplyEx(kExV03, ex, status, mask);
      // Generation 9 has bits of its own where 3 and 7 have theirs.
      ApplyEx(generation_ == 9 ? std::span<const ExBit>(kExGen9) : kExGen3And7, ex, status, mask);
    } else {
      ApplyEx(kExOld, ex, status, mask);
    }
    status |= Bit(kExStatusValidBit);
    devStatus_ = status & mask;
    devStatusMask_ = mask;
  }
}

int TVorkelFPrt::CheckDevStatus(int bit) const noexcept {
  return CheckBit(devStatus_, devStatusMask_, bit);
}

void TVorkelFPrt::ResetStatus() {
  rawEcrStatus_ = 0;
  rawDevStatus_ = 0;
  ecrStatus_ = 0;
  ecrStatusMask_ = 0;
  devStatus_ = 0;
  devStatusMask_ = 0;
}

// ---- Extended printer status ---------------------------------------------

void TVorkelFPrt::ReceiveExStatusInDialogue(std::uint8_t (&reply)[kExReplySize]) {
  // The register waits for our answer to its ENQ: it takes the single byte
  // 0x07 as the query and answers with a frame. Afterwards the dialogue goes
  // on with the time-outs and the state it had.
  const TVorkConnState state = connState_;
  const bool internalInUse = internalTimeoutInUse_;
  const bool externalInUse = externalTimeoutInUse_;
  const int timeout = currentTimeout_;
  const fiscal::CommTimeouts portTimeouts = port_->GetTimeouts();
  fiscal::ScopeGuard restoreState([&] { ChangeConnState(state); });
  fiscal::ScopeGuard restoreTimeouts([&] {
    internalTimeoutInUse_ = internalInUse;
    externalTimeoutInUse_ = externalInUse;
    currentTimeout_ = timeout;
    if (externalInUse && port_) port_->SetTimeouts(portTimeouts);
  });
  CorrectTimeouts('\\', CommandType('\\'));
  SendControlByte(ctl::ExStatus);
  ReadUntilStx('\\');
  ReceiveResponse('\\', reply, kExReplySize);
}

void TVorkelFPrt::QueryDevExStatus() {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!(devStatusMask_ & Bit(kExStatusValidBit)))
      throw EVorkUnsupported(unsupported::kDevExStatus);

    const bool wasRunning = BeginExQuery();
    // The query is over also when it failed: later changes are reported
    // again, and one that came with the failed reply is reported now.
    fiscal::ScopeGuard end([&] { EndExQuery(wasRunning); });
    std::uint8_t reply[kExReplySize] = {};
    if (handlerDepth_ == 0)
      Transfer('\\', kExRequest, sizeof kExRequest, reply, kExReplySize);
    else
      ReceiveExStatusInDialogue(reply);

    const std::uint8_t separators[] = {reply[3], reply[kExReplySize - 1]};
    CheckSeparators(separators);
    int parameter = -1;
    try {
      int frac = 0;
      parameter = static_cast<int>(DecodeNumber(std::span(reply, 3), -3, frac));
    } catch (const EVorkBadResponse&) {
    }
    if (parameter != kExParameter) throw EVorkBadResponse(defect::kUnexpectedData);
    std::uint8_t ex[5];
    for (int i = 0; i < 5; ++i) ex[i] = HexToByte(std::span(reply + kExBytesOffset + 2 * i, 2));
    UpdateDevStatus(ex);
  });
}

}  // namespace vorkfprt
