// Custom documents (sent whole as 'N' or 'P') and composed fiscal documents
// (sent in 'S' portions): their states, the property buffer with its record
// layouts and placement rules, and the frames that carry them.

#include <algorithm>
#include <cstring>

#include "component/vorkfprtvcl/vork_commands.h"
#include "component/vorkfprtvcl/vorkel_fprt.h"

namespace vorkfprt {

namespace {

// A plain range test, so it depends on the required codes being numbered from 0 up to
// mpcFiscalSign without a gap. The sign itself counts as required.
bool IsRequired(int code) { return code >= 0 && code <= mpcFiscalSign; }

// Field offsets of a property record, one layout per record size.
struct PropertyLayout {
  // Size is both the lookup key and the number of bytes sent per record. Each number field is one
  // byte longer than its digits: in the 61-byte layout Y takes bytes 11 to 14, so item data can
  // start at 15 while other data starts at 20.
  int Size;
  int Code, Flags, FlagDigits, X, Y, YDigits, Data, ItemData, ValueX;
  // The highest Y that fits in YDigits digits.
  int MaxY;
};
// clang-format off
constexpr PropertyLayout kLayouts[] = {
    // Generations 1, 2 and 6: a vertical position of three digits would run
    // into the data, so positions stop at 99 there.
    {.Size = 53, .Code = 0, .Flags = 3, .FlagDigits = 2, .X = 6, .Y = 9, .YDigits = 2,
     .Data = 12, .ItemData = 12, .ValueX = 50, .MaxY = 99},
    {.Size = 54, .Code = 0, .Flags = 3, .FlagDigits = 2, .X = 6, .Y = 9, .YDigits = 3,
     .Data = 13, .ItemData = 13, .ValueX = 51, .MaxY = 999},
    {.Size = 61, .Code = 0, .Flags = 3, .FlagDigits = 4, .X = 8, .Y = 11, .YDigits = 3,
     .Data = 20, .ItemData = 15, .ValueX = -1, .MaxY = 999},
};
// clang-format on

const PropertyLayout& LayoutOfSize(int size) noexcept {
  // A size that matches no row gets the first layout, so a new record size needs its own row here.
  for (const auto& l : kLayouts)
    if (l.Size == size) return l;
  return kLayouts[0];
}
constexpr int kDataSize = 40;
// In the 61-byte layout both kinds of data end at the same place, 15 + 45 = 20 + 40 = 60, which
// leaves the last byte zero.
constexpr int kItemDataSizeV03 = 45;
constexpr int kMaxX = 99;
constexpr int kMaxValueX = 39;

// Custom document header offsets.
constexpr int kCdhOperCode = 0;
constexpr int kCdhFlags = 2;
constexpr int kCdhHCopies = 5;
constexpr int kCdhVCopies = 7;
constexpr int kCdhOffset1 = 9;
constexpr int kCdhOffset2 = 12;
constexpr int kCdhOffset3 = 15;
constexpr int kCdhPayKind = 18;
constexpr int kCdhCount = 20;
constexpr int kMaxCopies = 9;
constexpr int kMaxOffset = 99;
constexpr int kFiscalSignWidth = 27;
constexpr int kMaxFiscalIndex = 15;  // four bits of the layout flags

// Composed document head.
constexpr int kFdhOperCode = 0;
constexpr int kFdhMode = 2;
constexpr int kFdhCount = 5;
constexpr std::uint8_t kModePrint = 0x00;
constexpr std::uint8_t kModeClose = 0x04;
constexpr std::uint8_t kModeCancel = 0x08;
constexpr std::uint8_t kModeQuickInfo = 0x10;

// Print flag conversion of the V03 records.
struct FlagBit {
  int From;
  std::uint16_t To;
};
constexpr FlagBit kV03FlagBits[] = {
    {.From = 0x08, .To = 0x2000}, {.From = 0x10, .To = 0x4000}, {.From = 0x400, .To = 0x8000}};

// The properties a custom document must carry, in the order they are checked.
struct RequiredProperty {
  // The two conditions add up: a property is demanded only when the generation has the feature
  // and, for CustomOnly, the document is not a form.
  int Code;
  bool TVorkGenerationRow::*Only = nullptr;  // only the generations that have this
  bool CustomOnly = false;                   // only the custom receipt needs it
};
constexpr RequiredProperty kRequiredFirst[] = {{mpcSerialNumber}};
// The order decides which missing property is reported when several are absent. The header lines
// are tested between the two tables because any one of them is enough.
constexpr RequiredProperty kRequiredAfterHeader[] = {
    {mpcDateTime},
    {mpcOperInfo},
    {mpcDocNumber},
    {.Code = mpcAccount, .Only = &TVorkGenerationRow::AccountNumber},
    {mpcTaxPayerNumber},
    {mpcItem},
    {.Code = mpcReceiptNumber, .CustomOnly = true},
    {.Code = mpcTotal, .CustomOnly = true}};

}  // namespace

// ---- Property buffer --------------------------------------------------------

std::uint16_t TVorkelFPrt::ConvertFlagsV03(int flags) const noexcept {
  // The lowest two bits select one of three cases: bit 1 clear gives 0x0020, both set give 0x1000,
  // bit 1 alone adds nothing. The other bits map one by one, so flags 0x18 yield 0x0020 | 0x2000 |
  // 0x4000 = 0x6020.
  if (!Gen().V03) return 0;
  std::uint16_t w = 0;
  if ((flags & 2) == 0)
    w |= 0x0020;
  else if ((flags & 3) == 3)
    w |= 0x1000;
  for (const auto& b : kV03FlagBits)
    if (flags & b.From) w |= b.To;
  return w;
}

int TVorkelFPrt::DocPropertySize() const noexcept { return Gen().DocPropertySize; }

// A portion reset empties the buffer but keeps the vertical limits, because the next portion
// continues the same document and must still respect what was placed earlier. In a full reset
// INT_MAX and -1 stand for "nothing placed yet", so the placement checks let the first property
// through.
void TVorkelFPrt::ResetDocProperties(bool portion) noexcept {
  docPropCount_ = 0;
  docPropCodes_.reset();
  docPayKind_ = 0;
  fiscalSignX_ = kInitialFiscalSignX;
  if (!portion) {
    fiscalSignY_ = INT_MAX;
    eklzDataY_ = INT_MAX;
    maxRequiredY_ = -1;
  }
}

// Forgets both kinds of document at once. It leaves values_.DocStatus alone, so the caller has to
// deal with that.
void TVorkelFPrt::ResetDocuments() noexcept {
  ResetDocProperties(false);
  std::memset(customDocHeader_, 0, sizeof customDocHeader_);
  cachedDocOper_ = motUnknown;
}

void TVorkelFPrt::AddDocProperty(std::uint8_t code, std::uint16_t flags, int x, int y, int valueX,
                                 bool useValueX) {
  AddDocProperty(code, flags, nullptr, 0, x, y, valueX, useValueX);
}

// Encodes one property into a local record, checks its position against the lines already placed,
// and appends it only when every check has passed. The limits on the fiscal sign and the EKLZ data
// are only read here; maxRequiredY_ is the one this method moves.
void TVorkelFPrt::AddDocProperty(std::uint8_t code, std::uint16_t flags, const void* data, int size,
                                 int x, int y, int valueX, bool useValueX) {
  const TVorkGenerationRow& gen = Gen();
  // The generation's own limit applies, capped by the capacity of the array.
  if (docPropCount_ >= std::min(gen.DocProperties, kMaxDocProperties)) throw EVorkDocOverflow();
  const bool v03 = gen.V03;
  const PropertyLayout& lay = LayoutOfSize(gen.DocPropertySize);

  // Built aside: a record that fails a check leaves the buffer untouched.
  std::uint8_t rec[kDocPropertyV03Size] = {};
  // Layouts with two flag digits carry the low byte only: flags 0x1020 are sent as 20.
  EncodeNumber(code, -2, true, FieldAt(rec, lay.Code, 3));
  if (lay.FlagDigits == 4)
    WordToHex(flags, FieldAt(rec, lay.Flags, 4));
  else
    ByteToHex(static_cast<std::uint8_t>(flags & 0xFF), FieldAt(rec, lay.Flags, 2));

  // Longer data is cut to the room in the record without an error. Shorter data is followed by the
  // zeros rec started with.
  if (data != nullptr && size > 0) {
    const bool item = v03 && code == mpcItem;
    const int room = item ? kItemDataSizeV03 : kDataSize;
    std::memcpy(rec + (item ? lay.ItemData : lay.Data), data,
                static_cast<std::size_t>(std::min(size, room)));
  }

  // Must follow the data copy: in the shorter layouts this field starts inside the 40 data bytes
  // (50 against 12 to 51), and the position has to win there. Generations without a value position
  // ignore the argument, and a 61-byte layout must belong to one of those because its ValueX is
  // -1.
  if (gen.ValuePosition && useValueX) {
    if (valueX < 0 || valueX > kMaxValueX) throw EVorkInvalidArg(arg::kPropertyOffset);
    EncodeNumber(valueX, -2, false, FieldAt(rec, lay.ValueX, 3));
  }
  if (x < 0 || x > kMaxX) throw EVorkInvalidArg(arg::kPropertyOffset);
  EncodeNumber(x, -2, false, FieldAt(rec, lay.X, 3));
  if (y < 0 || y > lay.MaxY) throw EVorkInvalidArg(arg::kPropertyOffset);

  // The sign and the EKLZ data must lie strictly below each required line so far: with
  // maxRequiredY_ at 12, 12 is refused and 13 accepted.
  if ((code == mpcFiscalSign || code == mpcEKLZData) && y <= maxRequiredY_)
    throw EVorkInvalidArg(arg::kFiscalSignNotLowest);
  // The same rule for the opposite order of calls, when the sign is already placed. Some
  // generations apply it to optional properties too. A line level with the sign passes.
  if ((gen.FiscalSignBelowAll || IsRequired(code)) && y > fiscalSignY_)
    throw EVorkInvalidArg(arg::kFiscalSignNotLowest);
  if (eklzSupported_ && y > eklzDataY_) throw EVorkInvalidArg(arg::kEKLZDataNotLowest);

  EncodeNumber(y, -lay.YDigits, false, FieldAt(rec, lay.Y, lay.YDigits + 1));
  // Copies the full-size buffer even for shorter records; CloseCustomDoc later sends only the
  // first DocPropertySize() bytes of each.
  std::memcpy(docProps_[docPropCount_], rec, sizeof rec);
  ++docPropCount_;
  docPropCodes_.set(code);
  // Raised only after the record is stored, so a refused property cannot tighten the limit for
  // later ones.
  if (IsRequired(code)) maxRequiredY_ = std::max(maxRequiredY_, y);
}

// ---- Custom documents -------------------------------------------------------

void TVorkelFPrt::OpenCustomDoc(bool form, TVorkOperType operType) {
  // Sends nothing: the document is collected in memory until CloseCustomDoc.
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (DocStatus() != mdsClosed) throw EVorkDocOpened();
    if (Gen().V03) throw EVorkUnsupported(unsupported::kCustomDoc);
    // Converted before any state changes, so an operation type it rejects leaves the driver
    // without an open document.
    const std::uint8_t opCode = ConvertOperType(operType);
    std::memset(customDocHeader_, 0, sizeof customDocHeader_);
    customDocHeader_[kCdhOperCode] = opCode;
    // CloseCustomDoc reads this status again to choose the letter and the set of required
    // properties.
    values_.DocStatus = form ? mdsForm : mdsCustom;
    values_.CurrentOper = ReducedOperType(operType);
    ResetDocProperties(false);
    DoStatusUpdate();
  });
}

namespace {
// Tells "nothing open" from "a document of another kind is open", which gets a different error.
void CheckCustomDocOpen(bool connected, TVorkDocStatus status) {
  if (!connected) throw EVorkConnClosed();
  if (status == mdsClosed) throw EVorkNoDocument();
  if (status != mdsCustom && status != mdsForm) throw EVorkForbidden(forbidden::kCustomDoc);
}
}  // namespace

void TVorkelFPrt::CancelCustomDoc() {
  // Purely local, since no part of a custom document has been sent before its close.
  RunCommand([&] {
    CheckCustomDocOpen(Connected(), DocStatus());
    ResetDocProperties(false);
    values_.DocStatus = mdsClosed;
    values_.CurrentOper = motUnknown;
    DoStatusUpdate();
  });
}

// Checks completeness, builds the header and sends it with all the records in one transfer. Any
// exception leaves the document open with its properties, so the caller can add what is missing
// and close again.
void TVorkelFPrt::CloseCustomDoc(TVorkPayType payType, int flags, int hCopies, int vCopies,
                                 int offset1, int offset2, int offset3, int fiscalIndex) {
  RunCommand([&] {
    const TVorkDocStatus status = DocStatus();
    CheckCustomDocOpen(Connected(), status);
    if (docPropCount_ == 0) throw EVorkNoDocument();
    const bool custom = status == mdsCustom;
    const TVorkOperType oper = CurrentOper();

    // Throws for the first property that applies to this generation and document kind but was not
    // added.
    const auto need = [&](const RequiredProperty& r) {
      if (r.Only && !(Gen().*r.Only)) return;
      if (r.CustomOnly && !custom) return;
      if (!HasDocProperty(r.Code)) throw EVorkNoProperty(r.Code);
    };
    for (const auto& r : kRequiredFirst) need(r);
    if (!HasDocProperty(mpcHeaderLine1) && !HasDocProperty(mpcHeaderLine2) &&
        !HasDocProperty(mpcHeaderLine3) && !HasDocProperty(mpcHeaderLine4) &&
        !HasDocProperty(mpcGraphicHeader))
      throw EVorkNoProperty(mpcHeaderLine1);
    for (const auto& r : kRequiredAfterHeader) need(r);
    // Change is demanded only for payment kinds that include cash.
    if (custom && oper == motSale) {
      if (!HasDocProperty(mpcPay)) throw EVorkNoProperty(mpcPay);
      if ((docPayKind_ == mptCash || docPayKind_ == mptCashCredit || docPayKind_ == mptCashCard) &&
          !HasDocProperty(mpcChange))
        throw EVorkNoProperty(mpcChange);
    }
    if (!HasDocProperty(mpcFiscalSign)) throw EVorkNoProperty(mpcFiscalSign);

    // Completed in a copy: a failed close keeps the document as it was.
    std::uint8_t header[kCustomDocHeaderSize];
    std::memcpy(header, customDocHeader_, sizeof header);
    // One digit each in the header, hence the limit of 9.
    if (hCopies < 0 || hCopies > kMaxCopies || vCopies < 0 || vCopies > kMaxCopies)
      throw EVorkInvalidArg(arg::kCopyCount);
    EncodeNumber(hCopies, -1, true, FieldAt(header, kCdhHCopies, 2));
    EncodeNumber(vCopies, -1, true, FieldAt(header, kCdhVCopies, 2));

    if (offset1 < 0 || offset1 > kMaxOffset) throw EVorkInvalidArg(arg::kImprintOffset);
    if (offset2 < 0 || offset2 > kMaxOffset) throw EVorkInvalidArg(arg::kImprintOffset);
    // With horizontal copies the second imprint must start to the right of the fiscal sign: a sign
    // at 10 needs offset2 of at least 10 + 27 = 37.
    if (hCopies > 0 && offset2 < fiscalSignX_ + kFiscalSignWidth)
      throw EVorkInvalidArg(arg::kCopyOverlapsFiscalSign);
    if (offset3 < 0 || offset3 > kMaxOffset) throw EVorkInvalidArg(arg::kImprintOffset);
    EncodeNumber(offset1, -2, false, FieldAt(header, kCdhOffset1, 3));
    EncodeNumber(offset2, -2, false, FieldAt(header, kCdhOffset2, 3));
    EncodeNumber(offset3, -2, false, FieldAt(header, kCdhOffset3, 3));

    std::uint8_t layoutFlags = static_cast<std::uint8_t>(flags & 0xFF);
    // The index picks one of the (hCopies + 1) * (vCopies + 1) imprints: 1 and 2 copies make 6, so
    // 0 to 5 are valid. It goes into the high four bits, so index 5 with flags 0x03 gives 0x53.
    // Other generations ignore the index and send the low byte of flags as it is.
    if (Gen().FiscalImprintIndex) {
      if (fiscalIndex < 0 || fiscalIndex > kMaxFiscalIndex ||
          fiscalIndex >= (hCopies + 1) * (vCopies + 1))
        throw EVorkInvalidArg(arg::kImprintIndex);
      layoutFlags = static_cast<std::uint8_t>((flags & 0x0F) | (fiscalIndex << 4));
    }
    ByteToHex(layoutFlags, FieldAt(header, kCdhFlags, 2));

    // A payment property in the document decides the kind, and payType is then not even checked.
    // Without one, payType is used, but the combined kinds are refused.
    int payKind = docPayKind_;
    if (!HasDocProperty(mpcPay)) {
      if (payType == mptCashCredit || payType == mptCashCard)
        throw EVorkInvalidArg(arg::kPayTypeForbidden);
      if (payType < mptCash || payType > mptCashCard) throw EVorkInvalidArg(arg::kPayType);
      // Cash is accepted for every operation. Other kinds are refused for cash in and cash out,
      // and outside sales unless the generation has combined payments.
      if (payType != mptCash &&
          (oper == motCashIn || oper == motCashOut || (!Gen().CombinedPayments && oper != motSale)))
        throw EVorkInvalidArg(arg::kPayTypeForbidden);
      payKind = payType;
    }
    EncodeNumber(payKind, -1, true, FieldAt(header, kCdhPayKind, 2));
    EncodeNumber(docPropCount_, -3, false, FieldAt(header, kCdhCount, 4));

    const char letter = custom ? 'N' : 'P';
    MarkCountersStale();
    // Read before the transfer, because the recovery below needs the number from before this
    // document to judge whether it was printed.
    const int lastNumber = InternalDocNumber();
    const int recordSize = DocPropertySize();
    try {
      // The parts are views of header and docProps_, not copies, so neither may change until
      // TransferParts returns.
      std::vector<std::span<const std::uint8_t>> parts{{header, kCustomDocHeaderSize}};
      for (int i = 0; i < docPropCount_; ++i)
        parts.emplace_back(docProps_[i], static_cast<std::size_t>(recordSize));
      TransferParts(letter, parts);
    } catch (const EVorkEcrError& e) {
      // An interruption does not prove failure. If the document turns out to have been printed,
      // the close counts as done; otherwise the error goes on and the document stays open.
      if (e.CodeEx() != ecr::kInterrupted) throw;
      TVorkDocInfo info;
      if (!PrintedAfterInterruption(lastNumber, oper, info)) throw;
    }

    ResetDocProperties(false);
    values_.DocStatus = mdsClosed;
    values_.CurrentOper = motUnknown;
    DoStatusUpdate();
  });
}

// ---- Composed fiscal documents ---------------------------------------------

void TVorkelFPrt::OpenFiscalDoc(TVorkOperType operType) {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (DocStatus() != mdsClosed) throw EVorkDocOpened();
    if (!Gen().V03) throw EVorkUnsupported(unsupported::kFiscalDoc);
    // Called only for its exception on an unsupported type; SendFiscalData converts the operation
    // again for the frame.
    ConvertOperType(operType);
    // A value other than motUnknown marks a document that is open here but has not reached the
    // device yet.
    cachedDocOper_ = ReducedOperType(operType);
    ResetDocProperties(false);
    DoStatusUpdate();
  });
}

namespace {
void CheckFiscalDocOpen(bool connected, TVorkDocStatus status) {
  if (!connected) throw EVorkConnClosed();
  if (status == mdsClosed) throw EVorkNoDocument();
  // A range test on the enumeration: the states of a composed document must stay together between
  // mdsCached and mdsCompleted.
  if (status < mdsCached || status > mdsCompleted) throw EVorkForbidden(forbidden::kFiscalDoc);
}
}  // namespace

// Sends the collected properties as a portion and leaves the document open for more.
void TVorkelFPrt::PrintFiscalDocBuffer() {
  RunCommand([&] {
    CheckFiscalDocOpen(Connected(), DocStatus());
    SendFiscalData(false, false);
  });
}

// The last portion and the close travel in the same frame, so no separate print call is needed
// first.
void TVorkelFPrt::CloseFiscalDoc() {
  RunCommand([&] {
    CheckFiscalDocOpen(Connected(), DocStatus());
    SendFiscalData(true, false);
  });
}

void TVorkelFPrt::CancelFiscalDoc(bool localOnly) {
  RunCommand([&] {
    const TVorkDocStatus status = DocStatus();
    CheckFiscalDocOpen(Connected(), status);
    // A document that is still cached has sent no portion, so dropping it locally is enough. After
    // a cancel frame SendFiscalData has already cleared cachedDocOper_, and the block below is
    // skipped.
    if (status != mdsCached && !localOnly) SendFiscalData(false, true);
    ResetDocProperties(false);
    if (cachedDocOper_ != motUnknown) {
      cachedDocOper_ = motUnknown;
      DoStatusUpdate();
    }
  });
}

// Builds and sends one 'S' frame, then empties the buffer. On failure the properties stay, so the
// same portion can be sent again.
void TVorkelFPrt::SendFiscalData(bool close, bool cancel) {
  const bool quick = CapQuickInfoQuering();
  const TVorkOperType oper = CurrentOper();
  std::uint8_t head[kFiscalDocHeadSize] = {};
  // An operation with no code is sent as 0 instead of stopping the frame.
  try {
    head[kFdhOperCode] = ConvertOperType(oper);
  } catch (const EVorkInvalidArg&) {
    head[kFdhOperCode] = 0;
  }
  // Cancel takes precedence over close. The quick info bit is added on top, so a close with it is
  // 0x04 | 0x10 = 0x14.
  std::uint8_t mode = cancel ? kModeCancel : close ? kModeClose : kModePrint;
  if (quick) mode |= kModeQuickInfo;
  ByteToHex(mode, FieldAt(head, kFdhMode, 2));
  // A cancel sends no records, and says so.
  const int count = cancel ? 0 : docPropCount_;
  EncodeNumber(count, -3, false, FieldAt(head, kFdhCount, 4));

  MarkCountersStale();
  int lastNumber = 0;
  // Only a close can be recovered after an interruption, so only a close needs the number.
  if (close) lastNumber = InternalDocNumber();

  try {
    std::vector<std::span<const std::uint8_t>> parts{{head, kFiscalDocHeadSize}};
    for (int i = 0; i < count; ++i)
      parts.emplace_back(docProps_[i], static_cast<std::size_t>(kDocPropertyV03Size));
    TransferParts('S', parts, [&] {
      // The receiver must match the mode bit sent in the head: a quick info request is answered
      // with the document's data, other requests with a plain response.
      if (quick)
        DocInfoResponse('S');
      else
        WaitAndReceiveResponse('S', nullptr, CommandType('S'), 0);
    });
  } catch (const EVorkEcrError& e) {
    if (!close || e.CodeEx() != ecr::kInterrupted) throw;
    TVorkDocInfo info;
    if (!PrintedAfterInterruption(lastNumber, oper, info)) throw;
    // The quick response was lost with the interruption, so the values it would have supplied are
    // taken from the recovered document info.
    if (quick) {
      values_.LastDocType = info.OperType;
      values_.LastDocDate = info.Date;
      values_.LastDocOper = info.Oper;
      values_.LastDocNumber = info.DocNumber;
      values_.LastRecNumber = info.RecNumber;
      values_.LastRepNumber = info.RepNumber;
      values_.LastDocSum = info.DocSum;
      values_.LastBuyingSum = info.BuyingSum;
    }
  }

  // Keeps the vertical limits for a following portion. After a close they linger until
  // OpenFiscalDoc resets them.
  ResetDocProperties(true);
  // From the first successful frame on, the document is no longer only in memory.
  if (cachedDocOper_ != motUnknown) {
    cachedDocOper_ = motUnknown;
    DoStatusUpdate();
  }
}

// Needs no open document and takes no arguments.
void TVorkelFPrt::CopyFiscalDoc() {
  RunCommand([&] {
    if (!Connected()) throw EVorkConnClosed();
    if (!Gen().V03) throw EVorkUnsupported(unsupported::kCopyFiscalDoc);
    TransferSimple('T');
  });
}

}  // namespace vorkfprt
