#pragma once
// The standard receipt of generations 1, 2, 6 and 8 (command 'K'): the
// register checks the header and item lines it was sent, keeps what it
// printed, and advances its last-document record.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulators/vorkel/vorkel_frame.h"
#include "emulators/vorkel/vorkel_records.h"

namespace vorkel_emu {

class VorkelEmulator;

inline constexpr char kReceiptLetter = 'K';
inline constexpr std::size_t kReceiptHeaderSize = 75;
inline constexpr std::size_t kReceiptItemSize = 82;

// One item line as printed.
struct ReceiptLine {
  std::string name;        // in the register's code page
  std::uint8_t flags = 0;  // tax group (bits 0..2), tare 0x40, negative 0x80
  unsigned department = 0;
  unsigned code = 0;
  std::string adjustment;  // as sent, "" for none
  std::string quantity;    // as sent, "" for none
  std::string amount;      // as sent
};

// One receipt as printed.
struct PrintedReceipt {
  char operCode = 0;      // '0' sale, '1' refund, 'A' void, '2' cash in...
  unsigned operInfo = 0;  // 0, 0x40 or 0x80
  unsigned copies = 0;
  char payKind = '0';
  Bytes payInfo;  // the 21-byte payment field
  std::string account;
  std::vector<ReceiptLine> lines;
  std::int64_t totalCents = 0;
  Bytes data;  // the request data as received
};

class ReceiptPrinter {
 public:
  // The answer to a 'K' request against this register's records.
  Reply Answer(RecordStore& store, const Request& request);

  const std::vector<PrintedReceipt>& Printed() const noexcept { return printed_; }
  void ClearPrinted() noexcept { printed_.clear(); }
  // The next receipt is answered with error 10 (interrupted by the user),
  // after it was printed (the last-document record advanced) or before.
  void InterruptNext(bool afterPrinting) { interrupt_ = afterPrinting; }

 private:
  std::vector<PrintedReceipt> printed_;
  std::optional<bool> interrupt_;
};

// Generations 1, 2, 6 and 8 print standard receipts.
bool HasStandardReceipt(int generation) noexcept;

// Makes the emulator answer 'K' with a new printer and returns it. The
// printer works on the emulator's record store, so the emulator must stay
// where it is while it runs (as VorkelServer keeps it).
std::shared_ptr<ReceiptPrinter> AttachReceipts(VorkelEmulator& emulator);

}  // namespace vorkel_emu
