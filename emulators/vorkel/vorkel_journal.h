#pragma once
// Reports and day operations ('1', '5', '_', 'B', 'R', '8', 'a', 'O', 'b'),
// the EKLZ journal ('X', 'Y', 'Z') and the graphic header with its picture
// slots ('3'). The register keeps the journal's state and the pictures it was
// sent, and a Z report advances its last-document record. Opening the shift
// sets the shift bit of the status word and a Z report clears it. The shift,
// pulse, feed and fiscal-memory report requests are checked field by field in
// both of their forms (fixed-width digits or numbers without leading zeros).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulators/vorkel/vorkel_frame.h"

namespace vorkel_emu {

class VorkelEmulator;

inline constexpr std::size_t kGraphicHeadSize = 13;
inline constexpr unsigned kGraphicMaxWidth = 70;
inline constexpr unsigned kGraphicMaxHeight = 120;
inline constexpr std::size_t kGraphicSlots = 8;
inline constexpr std::size_t kJournalReportRequestSize = 20;
// Status word bit of generations 3 and 7: the graphic header is printed.
inline constexpr std::uint16_t kStatusGraphicHeader = 0x0008;
// Status word bit 0: the shift is open.
inline constexpr std::uint16_t kStatusShiftOpen = 0x0001;
// The device parameter with the journal status word (four hex characters).
inline constexpr unsigned kJournalStatusParameter = 318;
inline constexpr std::uint16_t kJournalActivatedBit = 0x0008;

// Journal errors of the register.
inline constexpr std::uint16_t kErrorJournalNotActivated = 74;
inline constexpr std::uint16_t kErrorJournalActivated = 77;
inline constexpr std::uint16_t kErrorJournalArchiveClosed = 79;

// A fiscal-memory report as the register understood its request: the kind
// ('0'..'4') and the range, dates as DDMMYYYY and shift numbers as decimal
// text without leading zeros (empty for the whole memory).
struct FiscalReportRequest {
  char kind = 0;
  std::string from, to;
  bool operator==(const FiscalReportRequest&) const = default;
};

struct Picture {
  unsigned width = 0;   // bytes per row
  unsigned height = 0;  // rows
  Bytes dots;           // width * height bytes, top row first
};

class JournalKeeper {
 public:
  explicit JournalKeeper(VorkelEmulator& emulator) : emulator_(emulator) {}
  Reply Answer(const Request& request);

  bool Activated() const noexcept { return activated_; }
  bool ArchiveClosed() const noexcept { return archiveClosed_; }
  // Report kinds of the 'Y' requests answered with success, in order.
  const Bytes& JournalReports() const noexcept { return reports_; }
  const std::optional<Picture>& Header() const noexcept { return header_; }
  bool HeaderEnabled() const noexcept { return headerEnabled_; }
  const std::optional<Picture>& Slot(std::size_t n) const { return slots_.at(n); }
  unsigned PicturesPrinted() const noexcept { return printed_; }
  const std::vector<FiscalReportRequest>& FiscalReports() const noexcept { return fiscalReports_; }
  // Operator number and name of each shift opening, in order.
  const std::vector<std::pair<unsigned, std::string>>& ShiftOpenings() const noexcept {
    return openings_;
  }

 private:
  Reply Graphic(const Request& request);
  Reply Journal(const Request& request);
  Reply Report(const Request& request);
  Reply FiscalReport(const Request& request);
  Reply OpenShift(const Request& request);
  Bytes ReportTotals(std::size_t size, unsigned number) const;
  void AdvanceZReport();
  void PublishJournalStatus();
  void SetHeaderStatus(bool on);

  VorkelEmulator& emulator_;
  bool activated_ = false;
  bool archiveClosed_ = false;
  Bytes reports_;
  std::optional<Picture> header_;
  bool headerEnabled_ = false;
  std::array<std::optional<Picture>, kGraphicSlots> slots_{};
  unsigned printed_ = 0;
  unsigned xReports_ = 0;
  std::vector<FiscalReportRequest> fiscalReports_;
  std::vector<std::pair<unsigned, std::string>> openings_;
};

// Makes the emulator answer these letters with a new keeper and returns it
// (the emulator must outlive it). A reply scripted for one of the letters
// with SetReply (anything but the empty success) still wins.
std::shared_ptr<JournalKeeper> AttachJournal(VorkelEmulator& emulator);

}  // namespace vorkel_emu
