#pragma once
// Custom documents of generations 1, 2, 6 and 8 (commands 'N' and 'P') and
// composed fiscal documents of generations 3, 7 and 9 (command 'S' in
// portions, 'T' for a copy): the register keeps the document it was sent,
// moves the document state of its status word along and advances its
// last-document record when a document is printed to its end.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulators/vorkel/vorkel_frame.h"
#include "emulators/vorkel/vorkel_records.h"

namespace vorkel_emu {

class VorkelEmulator;

inline constexpr std::size_t kCustomDocHeaderSize = 24;
inline constexpr std::size_t kFiscalDocHeadSize = 9;
inline constexpr std::size_t kDocRecordV03Size = 61;

// Document state in bits 8..9 of the status word, operation in bits 10..14.
inline constexpr unsigned kDocStateShift = 8;
inline constexpr unsigned kDocOperShift = 10;
inline constexpr std::uint16_t kDocStatusMask = 0x7F00;
enum class DocState : unsigned { kClosed = 0, kOpened = 1, kTotal = 2, kCompleted = 3 };

// One document as the register printed it.
struct PrintedDocument {
  char letter = 0;             // 'N', 'P' or 'S'
  char operCode = 0;           // '0' sale, '1' refund...
  Bytes header;                // the custom header, or the head of the last 'S' frame
  std::vector<Bytes> records;  // every property record, in the order received
  unsigned portions = 0;       // 'S' frames
  bool cancelled = false;
};

class DocumentPrinter {
 public:
  explicit DocumentPrinter(VorkelEmulator& emulator) : emulator_(emulator) {}
  Reply Answer(const Request& request);

  const std::vector<PrintedDocument>& Printed() const noexcept { return printed_; }
  // The composed document the register holds open, if any.
  const std::optional<PrintedDocument>& OpenDocument() const noexcept { return open_; }
  unsigned Copies() const noexcept { return copies_; }
  // The next 'N', 'P' or 'S' frame is refused with this error and changes nothing.
  void FailNext(std::uint16_t error) { fail_ = error; }
  // The next closing frame is answered with error 10, after the document was
  // printed (the last-document record advanced) or before.
  void InterruptNext(bool afterPrinting) { interrupt_ = afterPrinting; }
  // The state the status word reports while a composed document is open.
  void SetOpenState(DocState state) { openState_ = state; }

 private:
  Reply Custom(const Request& request);
  Reply Composed(const Request& request);
  Reply Copy();
  Reply Print(PrintedDocument doc, bool quickInfo);
  void SetStatus(DocState state, char operCode);

  VorkelEmulator& emulator_;
  std::vector<PrintedDocument> printed_;
  std::optional<PrintedDocument> open_;
  std::optional<std::uint16_t> fail_;
  std::optional<bool> interrupt_;
  DocState openState_ = DocState::kOpened;
  unsigned copies_ = 0;
};

bool HasCustomDocuments(int generation) noexcept;
bool HasComposedDocuments(int generation) noexcept;

// Makes the emulator answer the document letters of its generation with a
// new printer and returns it (the emulator must outlive it).
std::shared_ptr<DocumentPrinter> AttachDocuments(VorkelEmulator& emulator);

}  // namespace vorkel_emu
