// The register's custom and composed documents.

#include "emulators/vorkel/vorkel_docs.h"

#include <algorithm>

#include "emulators/vorkel/vorkel_emulator.h"

namespace vorkel_emu {

namespace {

constexpr std::size_t kCustomRecordSize = 53;
constexpr std::size_t kCustomRecordSizeGen8 = 54;
// The limit for one custom document; a composed one may gather four times as many, 1200, over its
// portions.
constexpr unsigned kMaxRecords = 300;
constexpr unsigned kMaxRecordsGen1 = 60;
constexpr unsigned kModeClose = 0x04;
constexpr unsigned kModeCancel = 0x08;
constexpr unsigned kModeQuickInfo = 0x10;

// Operation codes the status word reports.
struct OperBits {
  char code;
  unsigned bits;
};
// SetStatus reports a code missing here as 0, the same as '0'. The largest value, 18, still fits
// the five operation bits.
constexpr OperBits kOperBits[] = {{'0', 0}, {'1', 1}, {'2', 2}, {'3', 3}, {'C', 18}};

// A decimal field of at most `width` bytes ending in 0x00.
std::optional<unsigned> Number(const Bytes& d, std::size_t at, std::size_t width) {
  unsigned v = 0;
  std::size_t n = 0;
  while (n < width && at + n < d.size() && d[at + n] >= '0' && d[at + n] <= '9')
    v = v * 10 + (d[at + n++] - '0');
  // The width counts the final 0x00, so a field of width 4 holds at most three digits: "060" and
  // 0x00 give 60, while "0600" has no room for its end and is refused, as is an empty field.
  if (n == 0 || n == width || at + n >= d.size() || d[at + n] != 0) return std::nullopt;
  return v;
}

// Takes exactly two digits, upper case for A to F: "14" gives 0x14, "1a" gives nothing, and so
// does a field cut off by the end of the data.
std::optional<unsigned> HexByte(const Bytes& d, std::size_t at) {
  unsigned v = 0;
  for (std::size_t i = at; i < at + 2; ++i) {
    if (i >= d.size()) return std::nullopt;
    const std::uint8_t c = d[i];
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= c - '0';
    else if (c >= 'A' && c <= 'F')
      v |= c - 'A' + 10;
    else
      return std::nullopt;
  }
  return v;
}

// The caller must have checked that from + count * size lies within d, since the iterators are not
// checked here.
std::vector<Bytes> Split(const Bytes& d, std::size_t from, std::size_t count, std::size_t size) {
  std::vector<Bytes> out;
  for (std::size_t i = 0; i < count; ++i) {
    const auto b = d.begin() + static_cast<std::ptrdiff_t>(from + i * size);
    out.emplace_back(b, b + static_cast<std::ptrdiff_t>(size));
  }
  return out;
}

Reply Error(std::uint16_t code) { return Reply{.error = code}; }

}  // namespace

bool HasCustomDocuments(int generation) noexcept {
  return generation == 1 || generation == 2 || generation == 6 || generation == 8;
}
bool HasComposedDocuments(int generation) noexcept {
  return generation == 3 || generation == 7 || generation == 9;
}

// Rewrites the document bits alone and keeps the rest of the status word. An opened refund on
// 0x0010 gives 0x0010 | 1 << 8 | 1 << 10 = 0x0510; a closed document leaves both fields zero,
// whatever operCode is.
void DocumentPrinter::SetStatus(DocState state, char operCode) {
  unsigned oper = 0;
  for (const auto& o : kOperBits)
    if (o.code == operCode) oper = o.bits;
  std::uint16_t w = emulator_.GetProfile().statusWord;
  w = static_cast<std::uint16_t>(w & ~kDocStatusMask);
  if (state != DocState::kClosed)
    w = static_cast<std::uint16_t>(w | (static_cast<unsigned>(state) << kDocStateShift) |
                                   (oper << kDocOperShift));
  emulator_.SetStatusWord(w);
}

Reply DocumentPrinter::Answer(const Request& request) {
  // Copies come before the scripted failure, so a 'T' in between does not use it up.
  if (request.letter == 'T') return Copy();
  if (fail_) {
    const std::uint16_t e = *fail_;
    fail_.reset();
    return Error(e);
  }
  return request.letter == 'S' ? Composed(request) : Custom(request);
}

// Stores a finished document and advances the last-document record, stamped with the register's
// clock. Both closing composed frames and custom documents come through here.
Reply DocumentPrinter::Print(PrintedDocument doc, bool quickInfo) {
  RecordStore& store = emulator_.Records();
  const std::optional<bool> interrupt = interrupt_;
  // Cleared before either outcome, so a scripted interruption hits one document. False fails
  // before anything is stored.
  interrupt_.reset();
  if (interrupt && !*interrupt) return Error(kErrorInterrupted);
  LastDocument last = store.lastDocument.value_or(LastDocument{.number = 0});
  ++last.number;
  last.type = std::string("0") + doc.operCode;
  last.date = store.clockDate;
  last.time = store.clockTime;
  ++last.receipt;
  store.lastDocument = last;
  printed_.push_back(std::move(doc));
  // The same error as above, but now the document is stored and the record advanced: the host has
  // to read the last document to tell the two cases apart.
  if (interrupt) return Error(kErrorInterrupted);
  Reply r;
  if (quickInfo) r.data = DocInfoRecord(store);
  return r;
}

Reply DocumentPrinter::Custom(const Request& request) {
  const Bytes& d = request.data;
  const int gen = emulator_.Records().generation;
  if (d.size() < kCustomDocHeaderSize) return Error(kErrorFieldFormat);
  const auto count = Number(d, 20, 4);
  // The mode is checked for its form alone; its bits have no effect on a custom document.
  if (!count || !HexByte(d, 2)) return Error(kErrorFieldFormat);
  const unsigned limit = gen == 1 ? kMaxRecordsGen1 : kMaxRecords;
  if (*count == 0 || *count > limit) return Error(kErrorOutOfRange);
  // Generation 8 takes its own 54-byte records and the 53-byte ones of the
  // other generations.
  std::size_t size = gen == 8 ? kCustomRecordSizeGen8 : kCustomRecordSize;
  // The count decides which size was meant: two records make 24 + 106 = 130 bytes in the older
  // form and 24 + 108 = 132 in the newer. A zero count, refused above, would fit both.
  if (gen == 8 && d.size() == kCustomDocHeaderSize + *count * kCustomRecordSize)
    size = kCustomRecordSize;
  if (d.size() != kCustomDocHeaderSize + *count * size) return Error(kErrorFieldFormat);
  PrintedDocument doc;
  doc.letter = request.letter;
  doc.operCode = static_cast<char>(d[0]);
  doc.header.assign(d.begin(), d.begin() + kCustomDocHeaderSize);
  doc.records = Split(d, kCustomDocHeaderSize, *count, size);
  return Print(std::move(doc), false);
}

Reply DocumentPrinter::Composed(const Request& request) {
  const Bytes& d = request.data;
  if (d.size() < kFiscalDocHeadSize) return Error(kErrorFieldFormat);
  const auto mode = HexByte(d, 2);
  const auto count = Number(d, 5, 4);
  if (!mode || !count) return Error(kErrorFieldFormat);
  // A count of 0 is allowed, as in a frame that just closes or cancels; the data is then the
  // 9-byte head alone.
  if (d.size() != kFiscalDocHeadSize + *count * kDocRecordV03Size) return Error(kErrorFieldFormat);
  const bool quick = (*mode & kModeQuickInfo) != 0;
  const char oper = static_cast<char>(d[0]);

  // Cancel is tested before close, so a frame with both bits cancels. It needs an open document
  // and may bring no records.
  if (*mode & kModeCancel) {
    if (!open_ || *count != 0) return Error(kErrorOutOfRange);
    PrintedDocument doc = std::move(*open_);
    open_.reset();
    doc.cancelled = true;
    ++doc.portions;
    doc.header.assign(d.begin(), d.begin() + kFiscalDocHeadSize);
    // Stored directly and not through Print: a cancelled document leaves the last-document record
    // as it was and does not use up a scripted interruption.
    printed_.push_back(std::move(doc));
    SetStatus(DocState::kClosed, 0);
    Reply r;
    if (quick) r.data = DocInfoRecord(emulator_.Records());
    return r;
  }

  // The portion is added to a copy. A refusal further down therefore leaves the open document as
  // it was before this frame, and the host can send the portion again.
  PrintedDocument doc = open_.value_or(PrintedDocument{.letter = 'S', .operCode = oper});
  // A later portion may leave the operation code 0; any other value must match the one the
  // document was opened with.
  if (open_ && oper != 0 && oper != doc.operCode) return Error(kErrorOutOfRange);
  if (doc.records.size() + *count > kMaxRecords * 4) return Error(kErrorOutOfRange);
  for (auto& r : Split(d, kFiscalDocHeadSize, *count, kDocRecordV03Size))
    doc.records.push_back(std::move(r));
  ++doc.portions;
  doc.header.assign(d.begin(), d.begin() + kFiscalDocHeadSize);

  if (*mode & kModeClose) {
    const std::size_t before = printed_.size();
    Reply r = Print(std::move(doc), quick);
    // Print answers both interruptions with the same error, so the growth of printed_ shows
    // whether the document went out. If it did not, the document stays open without this portion.
    if (printed_.size() != before) {
      open_.reset();
      SetStatus(DocState::kClosed, 0);
    }
    return r;
  }
  open_ = std::move(doc);
  // Runs after open_ is set, because the operation code is read from it.
  SetStatus(openState_, open_->operCode);
  Reply r;
  if (quick) r.data = DocInfoRecord(emulator_.Records());
  return r;
}

Reply DocumentPrinter::Copy() {
  if (!emulator_.Records().lastDocument) return Error(kErrorOutOfRange);
  ++copies_;
  return Reply{};
}

// The handlers share ownership of the printer, so it lives on when the caller drops the returned
// pointer. The printer itself keeps just a reference to the emulator.
std::shared_ptr<DocumentPrinter> AttachDocuments(VorkelEmulator& emulator) {
  auto printer = std::make_shared<DocumentPrinter>(emulator);
  const int gen = emulator.Records().generation;
  const auto handler = [printer](const Request& request) { return printer->Answer(request); };
  // A generation without a kind of document does not know its letters.
  for (char letter : {'N', 'P'}) {
    if (HasCustomDocuments(gen))
      emulator.SetHandler(letter, handler);
    else
      emulator.RemoveCommand(letter);
  }
  for (char letter : {'S', 'T'}) {
    if (HasComposedDocuments(gen))
      emulator.SetHandler(letter, handler);
    else
      emulator.RemoveCommand(letter);
  }
  return printer;
}

}  // namespace vorkel_emu
