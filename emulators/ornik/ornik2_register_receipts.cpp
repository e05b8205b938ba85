// The emulated ORNIK 2.x register's receipts, reports and service commands.
//
// Receipts (mode 1 only, else 55 66): 0x52 sale, 0x41 annulment, 0x57
// return and 0x4E storno lines (flags, price, quantity[, department]; flags
// bit 0 is a trial run that changes nothing), 0x92 opening a receipt, 0x43
// discounts and charges, 0x99 / 0x9B payments and their storno (answered
// with the remainder and the change), 0x4A the close, 0x59 the cancel
// (outside model 13), 0x49 / 0x4F cash in and out. The first line opens a
// receipt of its kind and a shift. Texts: 0x4C lines, 0x9A the shift's
// opening, 0x6C / 0x73 header and footer, 0x87 print fields: all printed on
// the tape. Closed receipts and cash in and out leave their records on the
// control tape (ornik2_register_records.cpp).
//
// Reports: each in its mode (the low nibble of its end mode, else 55 66);
// the next mode queries show the printing mode twice, then the register's
// mode again. The shift-closing report 0x5A shows 0x17 once after printing,
// closes the shift and keeps its total for 0x58. 0x77 resets the totals.
//
// Service: clock (0x64, 0x4B), range (0x63), fiscalisation (0x62), point
// (0x69), serial number (0x61), the sum in the drawer (0x4D: the sum right
// after 0x55), registers (0x91), unit versions (0x9D), the EKLZ (0xA6,
// 0xA7, 0xAE) and the small device commands: all answered in their layouts.

#include <algorithm>
#include <string>

#include "emulators/ornik/ornik2_bcd.h"
#include "emulators/ornik/ornik2_register.h"

namespace ornik_emu {
namespace {

constexpr std::uint8_t kMark = 0x55;
constexpr std::uint8_t kWrongMode = 0x66;
constexpr std::uint8_t kBadData = 0x08;
constexpr std::uint8_t kReceiptClosed = 0x9A;
constexpr std::uint8_t kReceiptOpen = 0x9B;
constexpr std::uint8_t kPaidTooLittle = 0x86;
constexpr std::uint8_t kNotInReturn = 0x87;
constexpr std::uint8_t kNotInAnnulment = 0x82;
constexpr std::uint8_t kNotInSale = 0x89;
constexpr std::uint8_t kStornoTooLarge = 0x96;
constexpr std::uint8_t kNothingToCancel = 0xB2;
constexpr std::uint8_t kBadLength = 0x93;

constexpr std::uint8_t kShiftEnd = 0x17;

const Bytes kOk = {kMark, 0x00};

// The receipt type a line's command belongs to, its error elsewhere and its
// operation on the control tape.
struct LineKind {
  std::uint8_t command;
  std::uint8_t type;
  std::uint8_t wrongReceipt;
  bool department;
  int tapeOperation;
};
constexpr LineKind kLineKinds[] = {
    {0x52, 1, kNotInSale, true, 0},
    {0x41, 3, kNotInAnnulment, false, 1},
    {0x57, 2, kNotInReturn, false, 2},
    {0x4E, 0, 0, true, 3},  // storno: in any open receipt
};

// Report commands: the mode they run in (end mode) and the printing mode.
struct ReportKind {
  std::uint8_t command;
  std::uint8_t printing;
  std::uint8_t end;
};
constexpr ReportKind kReports[] = {
    {0x54, 0x23, 0x03}, {0x5A, 0x23, 0x03}, {0x67, 0x22, 0x02}, {0x65, 0x25, 0x05},
    {0x66, 0x25, 0x05}, {0xA8, 0x26, 0x06}, {0xA9, 0x26, 0x06}, {0xAA, 0x26, 0x06},
    {0xAB, 0x26, 0x06}, {0xAC, 0x26, 0x06}, {0xAD, 0x26, 0x06}, {0x77, 0x63, 0x03},
};

// Reply lengths of 0x91 after 55 00, by register number 1..24.
constexpr std::size_t kRegisterLengths[] = {6, 6, 6, 6, 6, 2, 2, 2,  2, 7, 6, 7,
                                            7, 7, 1, 2, 6, 7, 8, 15, 2, 4, 3, 1};

std::string Text(const Bytes& command, std::size_t from) {
  return from < command.size()
             ? std::string(command.begin() + static_cast<std::ptrdiff_t>(from), command.end())
             : std::string();
}

Bytes WithData(std::initializer_list<std::uint8_t> data) {
  Bytes out = kOk;
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

void PutAmount(std::int64_t value, Bytes& out, std::size_t at, std::size_t count) {
  PutBcd(static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0)), out, at, count);
}

}  // namespace

void Ornik2Register::QueueModes(std::initializer_list<std::uint8_t> modes) {
  modeQueue_.insert(modeQueue_.end(), modes.begin(), modes.end());
}

void Ornik2Register::Print(std::string line) {
  if (OnPrint) OnPrint(line);
  tape_.push_back(std::move(line));
}

std::optional<Bytes> Ornik2Register::HandleReceipts(const Bytes& command) {
  const std::uint8_t code = command[0];
  const bool receiptMode = (mode_ & 0x0F) == 1;
  // A text line just before a line names it.
  std::string name = std::move(lineText_);
  lineText_.clear();
  for (const LineKind& k : kLineKinds)
    if (k.command == code)
      return receiptMode ? SaleLine(command, std::move(name)) : Bytes{kMark, kWrongMode};
  for (const ReportKind& r : kReports)
    if (r.command == code) return ReportCommand(code);
  switch (code) {
    case 0x92: {
      if (!receiptMode) return Bytes{kMark, kWrongMode};
      if (command.size() != 3 || command[2] < 1 || command[2] > 3) return Bytes{kMark, kBadData};
      if (open_) return Bytes{kMark, kReceiptOpen};
      if (command[1] & 1) return kOk;
      open_ = Receipt{};
      open_->type = command[2];
      profile_.flags |= 0x02;
      return kOk;
    }
    case 0x43:
      return receiptMode ? Adjustment(command) : Bytes{kMark, kWrongMode};
    case 0x4A:
    case 0x99:
    case 0x9B:
      return receiptMode ? Pay(command) : Bytes{kMark, kWrongMode};
    case 0x59:
      if (profile_.model == 13) return std::nullopt;
      if (!open_) return Bytes{kMark, kNothingToCancel};
      open_.reset();
      TapeCancel();
      Print("CANCELLED");
      return kOk;
    case 0x49:
    case 0x4F: {
      if (command.size() != 7 || !ValidBcd(command, 2, 5)) return Bytes{kMark, kBadData};
      if (command[1] & 1) return kOk;
      const auto amount = static_cast<std::int64_t>(GetBcd(command, 2, 5));
      cash_ += code == 0x49 ? amount : -amount;
      TapeCash(code == 0x49, amount);
      Print(code == 0x49 ? "CASH IN" : "CASH OUT");
      return kOk;
    }
    case 0x78:
      if (open_) {
        open_->total -= open_->adjustments;
        open_->adjustments = 0;
        TapeResetAdjustments();
      }
      return kOk;
    case 0x53:
      return kOk;
    case 0x4C:
      lineText_ = Text(command, 1);
      Print(lineText_);
      return kOk;
    case 0x9A:
      if (command.size() < 2) return Bytes{kMark, kBadLength};
      if (command[1] & 1) return kOk;
      profile_.flags |= 0x02;
      Print(Text(command, 2));
      return kOk;
    case 0x6C:
      Print("HEADER");
      return kOk;
    case 0x73:
      Print("FOOTER");
      return kOk;
    case 0x87:
      if (command.size() < 12) return Bytes{kMark, kBadLength};
      if (command[1] & 1) return kOk;
      Print(Text(command, 12));
      return kOk;
    case 0x58: {
      Bytes out = kOk;
      out.resize(9);
      PutAmount(lastSummary_, out, 2, 7);
      return out;
    }
    case 0x4D: {
      Bytes out(8, 0);
      out[0] = kMark;
      PutAmount(cash_, out, 1, 7);
      return out;
    }
    case 0x63: {
      Bytes out = WithData({0x01, 0x01, 0x25, profile_.clock[2], profile_.clock[1],
                            profile_.clock[0], 0x00, 0x01, 0x00, 0x00});
      PutBcd(static_cast<std::uint64_t>(shift_), out, 10, 2);
      return out;
    }
    case 0x64:
    case 0x4B: {
      if (command.size() != 4 || !ValidBcd(command, 1, 3)) return Bytes{kMark, kBadData};
      if (code == 0x64) {
        profile_.clock[0] = command[3];  // the status keeps year, month, day
        profile_.clock[1] = command[2];
        profile_.clock[2] = command[1];
      } else {
        std::copy(command.begin() + 1, command.end(), profile_.clock.begin() + 3);
      }
      return kOk;
    }
    case 0x62:
      if (command.size() != 16 || !ValidBcd(command, 1, 15)) return Bytes{kMark, kBadData};
      profile_.flags |= 0x01;
      return kOk;
    case 0x69:
      if (command.size() != 2 || command[1] > 3) return Bytes{kMark, kBadData};
      profile_.pointPosition = command[1];
      return kOk;
    case 0x61:
      if (command.size() != 5 || !ValidBcd(command, 1, 4)) return Bytes{kMark, kBadData};
      profile_.serial = static_cast<std::uint32_t>(GetBcd(command, 1, 4));
      return kOk;
    case 0x91:
      if (command.size() != 4 || command[1] < 1 || command[1] > 24) return Bytes{kMark, kBadData};
      return RegisterAnswer(command[1]);
    case 0x9D:
      return WithData({0x01, 0x02, 0x01, 0x00, 0x07});
    case 0xAE: {
      Bytes out = kOk;
      out.resize(25);
      PutAmount(shiftTotal_, out, 2, 5);
      std::copy(profile_.clock.begin(), profile_.clock.end(), out.begin() + 7);
      PutBcd(1, out, 13, 4);
      PutBcd(1234567890, out, 17, 5);
      PutBcd(static_cast<std::uint64_t>(shift_), out, 23, 2);
      return out;
    }
    case 0xA6:
    case 0xA7:
    case 0x81:
    case 0x6E:
    case 0x88:
    case 0x85:
    case 0x75:
    case 0x42:
      return kOk;
    case 0x80:
      profile_.flags |= 0x04;
      return kOk;
    default:
      return std::nullopt;
  }
}

Bytes Ornik2Register::SaleLine(const Bytes& command, std::string name) {
  const std::uint8_t code = command[0];
  const LineKind& kind = *std::find_if(std::begin(kLineKinds), std::end(kLineKinds),
                                       [&](const LineKind& k) { return k.command == code; });
  const std::size_t length = kind.department ? 13 : 12;
  if (command.size() != length || !ValidBcd(command, 2, length - 2)) return {kMark, kBadData};
  ReceiptLine line;
  line.command = code;
  line.price = static_cast<std::int64_t>(GetBcd(command, 2, 5));
  line.quantity = static_cast<std::int64_t>(GetBcd(command, 7, 5));
  if (kind.department) line.department = static_cast<int>(GetBcd(command, 12, 1));
  if (line.quantity == 0) return {kMark, kBadData};
  const std::int64_t amount = (line.price * line.quantity + 500) / 1000;
  if (kind.type == 0) {  // storno
    if (!open_) return {kMark, kReceiptClosed};
    if (amount > open_->total) return {kMark, kStornoTooLarge};
  } else if (open_ && open_->type != kind.type) {
    return {kMark, kind.wrongReceipt};
  }
  if (command[1] & 1) return kOk;  // a trial run
  if (!open_) {
    open_ = Receipt{};
    open_->type = kind.type;
  }
  profile_.flags |= 0x02;
  line.name = std::move(name);
  open_->total += kind.type == 0 ? -amount : amount;
  open_->lines.push_back(line);
  TapeLine(kind.tapeOperation, line.department, amount);
  Print(std::to_string(amount));
  return kOk;
}

Bytes Ornik2Register::Adjustment(const Bytes& command) {
  if (command.size() < 5) return {kMark, kBadLength};
  const bool percents = command[3] == 0;
  const std::size_t length = percents ? 8 : 10;
  if (command.size() != length || !ValidBcd(command, 5, length - 5)) return {kMark, kBadData};
  if (!open_) return {kMark, kReceiptClosed};
  if (command[1] & 1) return kOk;
  const auto value = static_cast<std::int64_t>(GetBcd(command, 5, length - 5));
  std::int64_t amount = percents ? (open_->total * value + 5000) / 10000 : value;
  if (command[4] == 0) amount = -amount;
  open_->adjustments += amount;
  open_->total += amount;
  // Destination 1: the last line.
  TapeAdjustment(command[2] == 1, {(percents ? 0 : 2) + (command[4] == 0 ? 0 : 1), value, amount});
  Print(std::to_string(amount));
  return kOk;
}

Bytes Ornik2Register::Pay(const Bytes& command) {
  const std::uint8_t code = command[0];
  if (command.size() != 8 || command[2] < 1 || command[2] > 4 || !ValidBcd(command, 3, 5))
    return {kMark, kBadData};
  if (!open_) return {kMark, kReceiptClosed};
  const int kind = command[2];
  const auto amount = static_cast<std::int64_t>(GetBcd(command, 3, 5));
  std::int64_t paid = 0;
  for (const auto& p : open_->payments) paid += p.second;
  const bool trial = (command[1] & 1) != 0;
  if (code == 0x9B) {
    if (amount > paid) return {kMark, kStornoTooLarge};
    paid -= amount;
    if (!trial) open_->payments.emplace_back(kind, -amount);
  } else {
    paid += amount;
    if (!trial && amount > 0) open_->payments.emplace_back(kind, amount);
  }
  if (code == 0x4A) {
    if (paid == 0 && !trial) {  // the total, in this kind
      open_->payments.emplace_back(kind, open_->total);
      paid = open_->total;
    }
    if (paid < open_->total) {
      if (!trial && amount > 0) open_->payments.pop_back();
      return {kMark, kPaidTooLittle};
    }
    if (trial) return kOk;
    const std::int64_t sign = open_->type == 1 ? 1 : -1;
    shiftTotal_ += sign * open_->total;
    cash_ += sign * open_->total;
    // The tape keeps the kind that completed the payment.
    int completing = kind;
    for (const auto& p : open_->payments)
      if (p.second > 0) completing = p.first;
    TapeClose(completing);
    receipts_.push_back(*open_);
    open_.reset();
    Print("TOTAL");
    return kOk;
  }
  Bytes out = kOk;
  out.resize(12);
  PutAmount(open_->total - paid, out, 2, 5);
  PutAmount(paid - open_->total, out, 7, 5);
  return out;
}

Bytes Ornik2Register::ReportCommand(std::uint8_t code) {
  const ReportKind& r = *std::find_if(std::begin(kReports), std::end(kReports),
                                      [&](const ReportKind& k) { return k.command == code; });
  if ((mode_ & 0x0F) != r.end) return {kMark, kWrongMode};
  if (code == 0x5A && open_) return {kMark, kReceiptOpen};
  QueueModes({r.printing, r.printing});
  if (code == 0x5A) {
    QueueModes({kShiftEnd});
    lastSummary_ = shiftTotal_;
    shiftTotal_ = 0;
    ++shift_;
    ++zReports_;
    profile_.flags &= static_cast<std::uint8_t>(~0x02);
    Print("Z REPORT");
  } else if (code == 0x77) {
    shiftTotal_ = lastSummary_ = cash_ = 0;
    receipts_.clear();
  } else if (code == 0x54) {
    Print("X REPORT");
  }
  return kOk;
}

Bytes Ornik2Register::RegisterAnswer(int number) const {
  Bytes out = kOk;
  out.resize(2 + kRegisterLengths[number - 1]);
  switch (number) {
    case 19:
      out[2] = mode_;
      out[3] = open_ ? 1 : 0;
      PutBcd(receipts_.size() + 1, out, 4, 2);
      PutBcd(receipts_.size(), out, 6, 4);
      break;
    case 21:
      PutBcd(static_cast<std::uint64_t>(shift_), out, 2, 2);
      break;
    case 22:
      if (profile_.serial)
        PutBcd(*profile_.serial, out, 2, 4);
      else
        std::fill(out.begin() + 2, out.end(), 0xFF);
      break;
    case 23:
      out[2] = profile_.model;
      out[3] = static_cast<std::uint8_t>(profile_.rom[0]);
      out[4] = static_cast<std::uint8_t>(profile_.rom[1]);
      break;
    default:
      break;
  }
  return out;
}

}  // namespace ornik_emu
