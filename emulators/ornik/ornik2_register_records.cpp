// The ORNIK 2.x register model's table records, picture memory, dot-line
// printing and customer display.

#include <algorithm>

#include "emulators/ornik/ornik2_bcd.h"
#include "emulators/ornik/ornik2_register.h"

namespace ornik_emu {
namespace {

constexpr std::uint8_t kMark = 0x55;
constexpr std::uint8_t kNoMoreData = 0x18;
constexpr std::uint8_t kBadRow = 0x92;
constexpr std::uint8_t kBadField = 0x93;
constexpr std::uint8_t kBadPicture = 0x6F;
constexpr std::size_t kTapeRecordBytes = 13;
constexpr std::size_t kRomChunk = 28;
constexpr int kMaxPictures = 255;

Bytes Ok() { return {kMark, 0x00}; }
Bytes Error(std::uint8_t e) { return {kMark, e}; }

int FromBcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 15); }
// Keeps just the last two decimal digits of the value, so a four-digit number goes out as two
// calls: 1234 gives 0x12 from ToBcd(1234 / 100) and 0x34 from ToBcd(1234).
std::uint8_t ToBcd(int v) { return static_cast<std::uint8_t>((v / 10 % 10) << 4 | (v % 10)); }

// Line and cash operations (0 to 5) stay below bit 7, so this bit alone marks where a receipt ends
// on the tape. The record must have its full 13 bytes, as the last one is indexed directly.
bool Closing(const Bytes& record) { return (record[kTapeRecordBytes - 1] & 0x80) != 0; }

// Tape record bytes (0 is the answer's byte 2). A line: department, the
// adjustment's kind, its amount (5 bytes) or percentage (the last 3 of
// them), the line's amount, the operation. A closing record: the receipt
// adjustment's amount or percentage, the cashier, minute, hour, year, month,
// day, and the payment and adjustment kinds with bit 7.
constexpr std::size_t kLineAdjustmentKind = 1;
constexpr std::size_t kLineAdjustment = 2;
constexpr std::size_t kLineAmount = 7;
constexpr std::size_t kReceiptAdjustment = 1;
constexpr std::size_t kCashier = 6;
constexpr std::size_t kKind = kTapeRecordBytes - 1;
constexpr std::uint8_t kClosingBit = 0x80;
constexpr std::uint8_t kTapeCashier = 1;
constexpr int kCashIn = 4;  // cash out is the next operation

// An adjustment's value into the 5 bytes from `at`: an amount fills them, a
// percentage the last 3; a kind below 0 leaves them clear.
void PutAdjustment(Bytes& record, std::size_t at, int kind, std::int64_t value) {
  // Clearing first matters when a field is rewritten: an earlier amount's digits would otherwise
  // stay in front of a percentage. The value must not be negative, since it is cast to unsigned;
  // the direction is carried by the kind.
  std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(at), 5, 0);
  if (kind < 0) return;
  if (kind >= 2)
    PutBcd(static_cast<std::uint64_t>(value), record, at, 5);
  else
    PutBcd(static_cast<std::uint64_t>(value), record, at + 2, 3);
}

// The width is that of the longest line, in bytes, and the height is the line count, high byte
// first: 300 lines give 0x01 0x2C. A picture without lines gives zeros.
Bytes PictureState(const std::vector<Bytes>& lines) {
  std::size_t width = 0;
  for (const Bytes& l : lines) width = std::max(width, l.size());
  const std::size_t height = lines.size();
  return {kMark,
          0x00,
          static_cast<std::uint8_t>(width),
          static_cast<std::uint8_t>(height >> 8),
          static_cast<std::uint8_t>(height),
          0x00};
}

}  // namespace

void Ornik2Register::AppendTapeRecord(const Bytes& record) {
  Bytes r = record;
  // Pads a short record with zeros and cuts a long one, which keeps the fixed length that Closing
  // relies on.
  r.resize(kTapeRecordBytes, 0);
  records_.tape.push_back(std::move(r));
}

void Ornik2Register::TapeLine(int operation, int department, std::int64_t amount) {
  Bytes r(kTapeRecordBytes, 0);
  PutBcd(static_cast<std::uint64_t>(department), r, 0, 1);
  PutBcd(static_cast<std::uint64_t>(amount), r, kLineAmount, 5);
  r[kKind] = static_cast<std::uint8_t>(operation);
  // The record waits here until TapeClose, so a cancelled receipt never reaches the tape and a
  // later adjustment can still change it.
  records_.pending.push_back(std::move(r));
  // The kept adjustment belongs to the last line only; left in place, it would be netted into the
  // new line's first adjustment.
  records_.lineAdjustment.reset();
}

void Ornik2Register::TapeAdjustment(bool onLine, KeptAdjustment adjustment) {
  RecordMemory& m = records_;
  // A receipt opened by 0x92 may have no line yet. The adjustment then counts for the whole
  // receipt, and pending.back() below is never reached with an empty list.
  onLine = onLine && !m.pending.empty();
  std::optional<KeptAdjustment>& kept = onLine ? m.lineAdjustment : m.receiptAdjustment;
  if (kept) {  // one field each: the net amount
    const std::int64_t net = kept->amount + adjustment.amount;
    // Two percentages cannot share one field, so the sum becomes an amount. A discount that made
    // -100 followed by a charge of 30 nets to -70, kept as kind 2 with value 70; a net of zero is
    // kept as kind 3 with value 0.
    adjustment = {net < 0 ? 2 : 3, net < 0 ? -net : net, net};
  }
  kept = adjustment;
  if (!onLine) return;
  Bytes& r = m.pending.back();
  r[kLineAdjustmentKind] = static_cast<std::uint8_t>(adjustment.kind);
  PutAdjustment(r, kLineAdjustment, adjustment.kind, adjustment.value);
}

void Ornik2Register::TapeResetAdjustments() {
  // Every waiting line is cleared, not just the last, because the total loses all of the receipt's
  // adjustments at once. The line amounts stay.
  for (Bytes& r : records_.pending) {
    r[kLineAdjustmentKind] = 0;
    PutAdjustment(r, kLineAdjustment, -1, 0);
  }
  records_.lineAdjustment.reset();
  records_.receiptAdjustment.reset();
}

Bytes Ornik2Register::ClosingRecord(int paymentKind) const {
  Bytes r(kTapeRecordBytes, 0);
  const std::optional<KeptAdjustment>& a = records_.receiptAdjustment;
  if (a) PutAdjustment(r, kReceiptAdjustment, a->kind, a->value);
  const auto& clock = profile_.clock;  // year, month, day, hour, minute, second
  r[kCashier] = kTapeCashier;
  // The minute comes before the hour here, while the date below is copied in the clock's own
  // order.
  r[kCashier + 1] = clock[4];
  r[kCashier + 2] = clock[3];
  std::copy_n(clock.begin(), 3, r.begin() + kCashier + 3);
  // Payment kinds 1 to 4 take bits 0 and 1 as 0 to 3, the adjustment kind starts at bit 3. Payment
  // kind 2 with an amount charge (3) gives 0x80 | 0x01 | 0x18 = 0x99. A percentage discount is
  // kind 0 and adds no bits, so it shows only in the value bytes.
  r[kKind] =
      static_cast<std::uint8_t>(kClosingBit | ((paymentKind - 1) & 0x03) | (a ? a->kind << 3 : 0));
  return r;
}

void Ornik2Register::TapeClose(int paymentKind) {
  RecordMemory& m = records_;
  m.tape.insert(m.tape.end(), m.pending.begin(), m.pending.end());
  // The closing record follows its lines, since 0x6A counts receipts by it, and is built before
  // TapeCancel drops the receipt adjustment it reads.
  m.tape.push_back(ClosingRecord(paymentKind));
  TapeCancel();
}

void Ornik2Register::TapeCancel() {
  records_.pending.clear();
  records_.lineAdjustment.reset();
  records_.receiptAdjustment.reset();
}

void Ornik2Register::TapeCash(bool income, std::int64_t amount) {
  Bytes r(kTapeRecordBytes, 0);
  PutBcd(static_cast<std::uint64_t>(amount), r, kLineAmount, 5);
  r[kKind] = static_cast<std::uint8_t>(income ? kCashIn : kCashIn + 1);
  // Goes straight to the tape, ahead of the lines of a receipt still open. With its own closing
  // record, each cash movement counts as one receipt number for 0x6A.
  records_.tape.push_back(std::move(r));
  records_.tape.push_back(ClosingRecord(1));
}

Bytes Ornik2Register::Tariff(int route, int rate, int zone1, int zone2) const {
  const auto it = records_.tariffs.find({route, rate, zone1, zone2});
  return it != records_.tariffs.end() ? it->second : Bytes(5, 0);
}

std::optional<Bytes> Ornik2Register::HandleRecords(const Bytes& command) {
  RecordMemory& m = records_;
  // The command must not be empty. Reads that span several commands keep their position in
  // records_: 0x44 and 0x6A set it for 0x68, 0x83 and 0x9C for 0x84, 0x9F for 0x86.
  const std::uint8_t code = command[0];
  const std::size_t n = command.size();
  switch (code) {
    case 0x44: {  // the tape's state
      // Asking for the state also rewinds the tape, so the next 0x68 starts from the first record.
      m.tapeAt = 0;
      const int count = static_cast<int>(m.tape.size());
      return Bytes{kMark,
                   0x00,
                   ToBcd(count / 100),
                   ToBcd(count),
                   ToBcd(m.tapeFirstReceipt / 100),
                   ToBcd(m.tapeFirstReceipt)};
    }
    case 0x6A: {  // to the first record of a receipt
      if (n != 3) return Error(kBadField);
      const int wanted = FromBcd(command[1]) * 100 + FromBcd(command[2]);
      int receipt = m.tapeFirstReceipt;
      std::size_t at = 0;
      // Steps over whole receipts. With first receipt 5, wanted 6 and a tape of two lines and a
      // closing record, it stops at index 3.
      while (receipt < wanted && at < m.tape.size()) {
        if (Closing(m.tape[at])) ++receipt;
        ++at;
      }
      // A number below the first one never enters the loop; the number just past the last receipt
      // is reached, but at the tape's end. Both fail and leave the reading position as it was.
      if (receipt != wanted || at >= m.tape.size()) return Error(kBadRow);
      m.tapeAt = at;
      return Ok();
    }
    case 0x68: {  // the next tape record
      if (m.tapeAt >= m.tape.size()) return Error(kNoMoreData);
      Bytes answer = Ok();
      const Bytes& r = m.tape[m.tapeAt++];
      answer.insert(answer.end(), r.begin(), r.end());
      return answer;
    }
    case 0x79:    // write a tariff
    case 0x7A: {  // read one
      // A write is the code, four address bytes and the five tariff bytes; a read stops after the
      // address. Stored tariffs thus have the same length as the zeros Tariff gives for an
      // unwritten one.
      if (n != (code == 0x79 ? 10u : 5u)) return Error(kBadField);
      const int route = command[1], rate = command[2], z1 = command[3], z2 = command[4];
      if (route < 1 || route > 10 || rate > 1 || z1 > 19 || z2 > 19) return Error(kBadRow);
      if (code == 0x79) {
        m.tariffs[{route, rate, z1, z2}] = Bytes(command.begin() + 5, command.end());
        return Ok();
      }
      Bytes answer = Ok();
      const Bytes tariff = Tariff(route, rate, z1, z2);
      answer.insert(answer.end(), tariff.begin(), tariff.end());
      return answer;
    }
    case 0x83:    // program memory
    case 0x9C: {  // a unit's
      if (code == 0x9C) {
        if (n != 2) return Error(kBadField);
        const auto it = m.unitRoms.find(FromBcd(command[1]));
        if (it == m.unitRoms.end()) return Error(kBadRow);
        // A copy, so replacing the memory does not disturb a read in progress. There is one buffer
        // for both commands: starting either abandons the other's read.
        m.reading = it->second;
      } else {
        m.reading = m.rom;
      }
      m.romAt = 0;
      const std::size_t size = m.reading.size();
      Bytes answer = Ok();
      // A unit's size takes three bytes, the register's own program memory two.
      if (code == 0x9C) answer.push_back(static_cast<std::uint8_t>(size >> 16));
      answer.push_back(static_cast<std::uint8_t>(size >> 8));
      answer.push_back(static_cast<std::uint8_t>(size));
      return answer;
    }
    case 0x84: {  // the next chunk
      if (m.romAt >= m.reading.size()) return Error(kNoMoreData);
      // The last chunk may be shorter: 60 bytes are read as 28, 28 and 4, and the next request
      // gets 55 18.
      const std::size_t take = std::min(kRomChunk, m.reading.size() - m.romAt);
      Bytes answer = Ok();
      answer.insert(answer.end(), m.reading.begin() + static_cast<std::ptrdiff_t>(m.romAt),
                    m.reading.begin() + static_cast<std::ptrdiff_t>(m.romAt + take));
      m.romAt += take;
      return answer;
    }
    case 0x8B:  // a line of the picture being loaded
      if (n < 2) return Error(kBadField);
      m.loading.emplace_back(command.begin() + 1, command.end());
      return Ok();
    case 0x9E: {  // close it
      // Takes the lowest free number, so gaps left by 0x8A are reused: with 1 and 3 stored, the
      // new picture becomes 2.
      int number = 1;
      while (m.pictures.count(number) != 0) ++number;
      // The loaded lines are kept on this error, so the close can be repeated after a picture is
      // deleted.
      if (number > kMaxPictures) return Error(kBadPicture);
      m.pictures[number] = std::move(m.loading);
      m.loading.clear();
      return Bytes{kMark, 0x00, static_cast<std::uint8_t>(number)};
    }
    case 0x8A:  // delete one, or all
      if (n != 2) return Error(kBadField);
      // Stored numbers start at 1, which leaves 0 free to mean all; it succeeds even when nothing
      // is stored.
      if (command[1] == 0) {
        m.pictures.clear();
      } else if (m.pictures.erase(command[1]) == 0) {
        return Error(kBadPicture);
      }
      return Ok();
    case 0x8C: {  // picture memory: the bytes free, the last picture
      std::size_t used = 0;
      for (const auto& [number, lines] : m.pictures)
        for (const Bytes& line : lines) used += line.size();
      // The min keeps the unsigned subtraction from wrapping once the pictures exceed the memory:
      // the answer is then 0 free. Lines still being loaded are not counted.
      const std::size_t free =
          profile_.pictureMemory - std::min<std::size_t>(used, profile_.pictureMemory);
      // The highest number in use, which need not be the picture stored last, since gaps are
      // refilled.
      const int last = m.pictures.empty() ? 0 : m.pictures.rbegin()->first;
      return Bytes{kMark,
                   0x00,
                   static_cast<std::uint8_t>(free >> 8),
                   static_cast<std::uint8_t>(free),
                   static_cast<std::uint8_t>(last),
                   0x00};
    }
    case 0x90:    // a picture's state
    case 0x9F: {  // and read it back
      if (n != 2) return Error(kBadField);
      const auto it = m.pictures.find(command[1]);
      if (it == m.pictures.end()) return Error(kBadPicture);
      if (code == 0x9F) {
        // A copy, so 0x86 can finish reading even if the picture is deleted meanwhile.
        m.picture = it->second;
        m.pictureAt = 0;
      }
      return PictureState(it->second);
    }
    case 0x86:  // the next line read back
      if (m.pictureAt >= m.picture.size()) return Error(kNoMoreData);
      return [&] {
        Bytes answer = Ok();
        const Bytes& line = m.picture[m.pictureAt++];
        answer.insert(answer.end(), line.begin(), line.end());
        return answer;
      }();
    case 0x8D: {  // print a stored picture
      if (n != 5) return Error(kBadField);
      const auto it = m.pictures.find(command[2]);
      if (it == m.pictures.end()) return Error(kBadPicture);
      const int offset = command[3] << 8 | command[4];
      for (const Bytes& line : it->second) m.dotRows.push_back({offset, line});
      return Ok();
    }
    case 0x8E: {  // print a dot line
      if (n < 7) return Error(kBadField);
      const int repeat = command[2] << 8 | command[3];
      const int offset = command[4] << 8 | command[5];
      const Bytes bits(command.begin() + 6, command.end());
      // A repeat count of 0 adds no row and still answers 55 00.
      for (int i = 0; i < repeat; ++i) m.dotRows.push_back({offset, bits});
      return Ok();
    }
    case 0x82:  // demonstration print
      if (n != 4) return Error(kBadField);
      HoldMode(0x27, 2);
      return Ok();
    case 0x2E:  // the digit display
      m.segments.assign(command.begin() + 1, command.end());
      return Ok();
    case 0x89:  // a text line
      // The code, the line index and 16 characters. The index check also keeps the access within
      // the two display lines.
      if (n != 18 || command[1] > 1) return Error(kBadField);
      m.displayLines[command[1]].assign(command.begin() + 2, command.end());
      return Ok();
    default:
      // No value means the code is not one handled here, unlike an error answer, which settles the
      // command.
      return std::nullopt;
  }
}

}  // namespace ornik_emu
