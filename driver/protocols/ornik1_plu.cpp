// The ORNIK 1.x table of goods: PLU records read (cached at BeginReport or
// live at each GetRecord) and written (queued by SetRecord, written by
// EndAdd), with the progress form.

#include <cmath>

#include "driver/protocols/ornik1.h"
#include "platform/ui/ui_services.h"

namespace quillon {
namespace {

constexpr std::int32_t kPLUTable = 1;
constexpr std::int32_t kPriceField = 1;
constexpr std::int32_t kDepartmentField = 2;
// The cell's data starts after 0x55 and the error byte.
constexpr std::size_t kCellDataAt = 2;
// Four BCD bytes hold eight digits, which is where kPriceMax, 99999999, comes from.
constexpr std::size_t kPriceBytes = 4;
constexpr std::int32_t kPLURecords = 16;  // ReportType of the PLU records
constexpr std::int32_t kPLURecordType = 0;
constexpr std::int32_t kProbeRow = 101;
constexpr std::int32_t kReadRecordsMax = 100;
constexpr std::size_t kNameMax = 10;
constexpr std::int32_t kDepartmentMax = 16;
constexpr double kPriceMax = 99999999;

fiscal::UiServices& Ui() { return fiscal::CurrentUiServices(); }

// Stops the progress form when the scope ends by an exception.
class TProgressOnFailure {
 public:
  TProgressOnFailure() = default;
  ~TProgressOnFailure() {
    // Comparing with the count taken at construction tells a new exception from one already
    // unwinding when the guard was made. On a normal exit the form stays up.
    if (std::uncaught_exceptions() > exceptions_) Ui().StopProgressBar();
  }
  TProgressOnFailure(const TProgressOnFailure&) = delete;
  TProgressOnFailure& operator=(const TProgressOnFailure&) = delete;

 private:
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

void TInternalOrnik_1_x::ClearCaches() { PLUCache->Clear(); }

// Only raises the flag. The sequences look at it between records and throw kResultUserAbort there,
// so an exchange under way is not cut short.
void TInternalOrnik_1_x::CancelProgress() { CancelRequested = true; }

// Fills CurrentPLU, which must exist and carry the row in Number. Both cells are read before any
// field changes, so a failed exchange leaves the record as it was.
void TInternalOrnik_1_x::ReadPLURecord() {
  Ui().StepProgressBar();
  const std::int32_t row = CurrentPLU->Number;
  ReadCell(kPLUTable, row, kPriceField);
  // Decoded before the next ReadCell, whose answer replaces this one.
  const double price = BcdToFloat(ReplyField(kCellDataAt, kPriceBytes), 0);
  ReadCell(kPLUTable, row, kDepartmentField);
  const auto department = static_cast<std::int32_t>(BcdToInt(ReplyField(kCellDataAt, 1)));
  TPLUCacheItem& r = *CurrentPLU;
  r.Price = price;
  r.Department = department;
  // The register's row gives only price and department; the rest gets fixed values, overwriting
  // what the host had set.
  r.Tax = 1;
  r.Barcode.clear();
  r.Quantity = 1.0;
  r.Name.clear();
}

void TInternalOrnik_1_x::WritePLURecord() {
  // Every check comes before the first WriteCell, so a refused record sends nothing. A NaN price
  // fails the range test too, because that test is negated.
  const TPLUCacheItem& r = *CurrentPLU;
  if (r.Name.size() > kNameMax) throw EErrorDrv(kResultInvalidValue, kParamName);
  if (r.Department > kDepartmentMax) throw EErrorDrv(kResultUnsupported, kParamDepartment);
  if (r.Department < 0) throw EErrorDrv(kResultInvalidValue, kParamDepartment);
  // Whole units only: 12.50 would go out as 12.
  if (!(r.Price >= 0 && r.Price <= kPriceMax) || r.Price != std::floor(r.Price))
    throw EErrorDrv(kResultInvalidValue, kParamPrice);
  std::uint8_t price[kPriceBytes] = {};
  FloatToBcd(r.Price, 0, price);
  std::uint8_t department = 0;
  IntToBcd(r.Department, Field(&department, 1));
  // Two separate commands: if the second fails, the new price has already been sent. Writing the
  // record again repeats both.
  WriteCell(kPLUTable, r.Number, kPriceField, price);
  WriteCell(kPLUTable, r.Number, kDepartmentField, ConstField(&department, 1));
}

void TInternalOrnik_1_x::PLURecordToProperties() {
  if (!CurrentPLU) return;
  const TPLUCacheItem& r = *CurrentPLU;
  TProperty& p = Properties;
  p.PLUNumber = r.Number;
  p.Price = r.Price;
  p.Department = r.Department;
  p.Tax = r.Tax;
  p.Barcode = r.Barcode;
  p.Quantity = r.Quantity;
  p.Name = r.Name;
}

void TInternalOrnik_1_x::PLURecordFromProperties() {
  const TProperty& p = Properties;
  CurrentPLU = std::make_unique<TPLUCacheItem>(
      TPLUCacheItem{p.PLUNumber, p.Price, p.Department, p.Tax, p.Barcode, p.Quantity, p.Name});
}

void TInternalOrnik_1_x::FreePLURecord() { CurrentPLU.reset(); }

// Throws before advancing, so at the end Number stays on the last row and further calls give the
// same result.
void TInternalOrnik_1_x::NextPLURecord() {
  const std::int32_t next = CurrentPLU->Number + 1;
  if (next > ReportLastRecord) throw EErrorDrv(kResultNoMoreReportItems);
  CurrentPLU->Number = next;
}

// ---- Reading ------------------------------------------------------------------------------

void TInternalOrnik_1_x::BeginReport() {
  // The cache is also the write queue, so even a call refused below drops records queued by
  // SetRecord.
  ClearCaches();
  const TProperty& p = Properties;
  if (p.ReportType != kPLURecords) throw EErrorDrv(kResultUnsupported, kParamReportType);
  const std::int32_t first = p.FirstRecord;
  const std::int32_t last = p.LastRecord;
  // At least two rows are required: 5 to 5 is refused like 7 to 5.
  if (last <= first) throw EErrorDrv(kResultBadRecordRange);
  // The register answers the two probes with an error when it has no such
  // rows.
  ReadCell(kPLUTable, 1, kPriceField);
  ReadCell(kPLUTable, kProbeRow, kPriceField);
  if (last > kReadRecordsMax) throw EErrorDrv(kResultUnsupported, kParamLastRecord);
  ReportLastRecord = last;
  // Copied here, so later changes to the host's properties do not alter a running sequence.
  ReportCached = p.CacheReport;
  ReportKind = p.ReportType;
  CancelRequested = false;

  // Covers the rest of this method only; after a successful return the form stays until EndReport
  // or ClearOutput.
  TProgressOnFailure progress;
  if (p.ShowProgress)
    Ui().StartProgressBar(u"Чтение", last - first + 1, [this] { CancelProgress(); });
  SequenceState = ssReporting;
  CurrentPLU = std::make_unique<TPLUCacheItem>();
  // One before the range, because NextPLURecord advances first: for 5 to 7 it starts at 4, reads
  // 5, 6 and 7, then stops as 8 exceeds 7.
  CurrentPLU->Number = first - 1;
  if (!ReportCached) return;
  for (;;) {
    // Lets the cancel button's callback run during the loop.
    Ui().ProcessMessages();
    if (CancelRequested) throw EErrorDrv(kResultUserAbort);
    if (CurrentPLU->Number + 1 > ReportLastRecord) break;
    NextPLURecord();
    ReadPLURecord();
    // Saved before the move below empties CurrentPLU; the next record goes on from it.
    const std::int32_t number = CurrentPLU->Number;
    PLUCache->Add(std::move(CurrentPLU));
    CurrentPLU = std::make_unique<TPLUCacheItem>();
    CurrentPLU->Number = number;
  }
  CurrentPLU.reset();
}

void TInternalOrnik_1_x::GetRecord() {
  if (SequenceState == ssReporting) {
    if (CancelRequested) throw EErrorDrv(kResultUserAbort);
    if (ReportCached) {
      if (PLUCache->Empty()) throw EErrorDrv(kResultNoMoreReportItems);
      CurrentPLU = PLUCache->TakeFirst();
      PLURecordToProperties();
      CurrentPLU.reset();
    } else {
      NextPLURecord();
      ReadPLURecord();
      PLURecordToProperties();
    }
    return;
  }
  // Outside a sequence this reads the single row PLUNumber. Types 17 and 18 are unsupported,
  // others outside 16 to 18 invalid.
  const std::int32_t type = Properties.ReportType;
  if (type < kPLURecords || type > 18) throw EErrorDrv(kResultInvalidValue, kParamReportType);
  if (type != kPLURecords) throw EErrorDrv(kResultUnsupported, kParamReportType);
  PLURecordFromProperties();
  try {
    ReadPLURecord();
  } catch (...) {
    FreePLURecord();
    throw;
  }
  // Reached only after a successful read, so a failure leaves the host's properties unchanged.
  PLURecordToProperties();
  FreePLURecord();
}

void TInternalOrnik_1_x::EndReport() {
  ClearCaches();
  FreePLURecord();
  Ui().StopProgressBar();
  SequenceState = ssIdle;
}

// ---- Writing ------------------------------------------------------------------------------

void TInternalOrnik_1_x::BeginAdd() {
  if (Properties.RecordType != kPLURecordType)
    throw EErrorDrv(kResultUnsupported, kParamRecordType);
  ClearCaches();
  SequenceState = ssAdding;
}

void TInternalOrnik_1_x::SetRecord() {
  if (SequenceState == ssAdding) {
    // Queued unchecked; a bad value is reported only when EndAdd writes it.
    PLURecordFromProperties();
    PLUCache->Add(std::move(CurrentPLU));
    return;
  }
  if (Properties.RecordType != kPLURecordType)
    throw EErrorDrv(kResultUnsupported, kParamRecordType);
  PLURecordFromProperties();
  try {
    WritePLURecord();
  } catch (...) {
    FreePLURecord();
    throw;
  }
  FreePLURecord();
}

void TInternalOrnik_1_x::EndAdd() {
  CancelRequested = false;
  if (Properties.ShowProgress)
    Ui().StartProgressBar(u"Запись", static_cast<int>(PLUCache->Count()),
                          [this] { CancelProgress(); });
  try {
    while (!PLUCache->Empty()) {
      Ui().ProcessMessages();
      // The record leaves the queue only once it is written: the one that
      // fails stays first for the next EndAdd.
      CurrentPLU = std::make_unique<TPLUCacheItem>(PLUCache->First());
      WritePLURecord();
      PLUCache->TakeFirst();
      FreePLURecord();
      // Tested after the written record has left the queue, so a cancel keeps only unwritten
      // records for the next EndAdd.
      if (CancelRequested) throw EErrorDrv(kResultUserAbort);
      Ui().StepProgressBar();
    }
  } catch (...) {
    FreePLURecord();
    Ui().StopProgressBar();
    throw;
  }
  Ui().StopProgressBar();
  ClearOutput();
}

void TInternalOrnik_1_x::ClearOutput() {
  ClearCaches();
  SequenceState = ssIdle;
  FreePLURecord();
  // A read sequence may still show its form, with the host's windows
  // disabled behind it.
  Ui().StopProgressBar();
}

}  // namespace quillon
