#pragma once
// The register's settings as numbered values and captions, read and written
// through the driver's automation object.
//
// A result code of UnavailableResultCodes means the setting does not exist
// on this register: a read gives 0 or the empty text and disables the
// setting's controls, and a later write of that setting is skipped. Every
// other non-zero code raises EWizardDriverError with the driver's
// ResultDescription. A driver that refuses the purpose itself gives that
// read's or write's result; nothing then runs on the purpose before it.

#include <QTableWidget>
#include <QWidget>
#include <array>
#include <set>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/sysutils/exceptions.h"

namespace quillon::wizards {

using fiscal::automation::Variant;

inline constexpr std::array<int, 6> UnavailableResultCodes = {-3841, -3840, -3839, -3837, -12, -6};
bool IsUnavailableResultCode(int code) noexcept;

// A failure the driver reported; the message is its ResultDescription.
class EWizardDriverError : public fiscal::Exception {
 public:
  EWizardDriverError(int code, fiscal::WideString description)
      : Exception(std::move(description)), code_(code) {}
  int Code() const noexcept { return code_; }

 private:
  int code_;
};

// A grid of like settings filled row by row: each setting read adds a row
// below the fixed ones.
class TWizardStringGrid : public QTableWidget {
 public:
  explicit TWizardStringGrid(QWidget* parent = nullptr) : QTableWidget(parent) {}
  int FixedRows() const noexcept { return fixedRows_; }
  void SetFixedRows(int rows) { fixedRows_ = rows; }
  int RowsRead() const noexcept { return rowsRead_; }
  // Starts a new fill; the row count stays as it is.
  void ResetRowsRead() noexcept { rowsRead_ = 0; }

 private:
  friend void GridAddRow(QWidget* control);
  int fixedRows_ = 0;
  int rowsRead_ = 0;
};

// True for anything but a TWizardStringGrid, and for one with no row read.
bool IsGridEmpty(const QWidget* control);
// For a TWizardStringGrid: one row more read, the row count follows.
void GridAddRow(QWidget* control);

using TControlList = std::vector<QWidget*>;

class TWizardValues {
 public:
  // `driver` holds the driver's dispatch object.
  explicit TWizardValues(Variant driver) : driver_(std::move(driver)) {}

  const Variant& Driver() const noexcept { return driver_; }

  double ReadValue(int purpose, const TControlList& controls = {});
  fiscal::WideString ReadCaption(int purpose, const TControlList& controls = {});
  void WriteValue(int purpose, double value);
  void WriteCaption(int purpose, const fiscal::WideString& text);

  bool ValueUnavailable(int purpose) const { return unavailableValues_.count(purpose) != 0; }
  bool CaptionUnavailable(int purpose) const { return unavailableCaptions_.count(purpose) != 0; }

 private:
  struct Members;
  static const Members kValueMembers;
  static const Members kCaptionMembers;
  std::set<int>& Unavailable(const Members& m);
  bool Read(const Members& m, int purpose, const TControlList& controls);
  void Write(const Members& m, int purpose, Variant value);
  // The driver's result of the last call; 0 when it succeeded.
  int LastResult() const;
  [[noreturn]] void Raise(int code) const;

  Variant driver_;
  std::set<int> unavailableValues_;
  std::set<int> unavailableCaptions_;
};

}  // namespace quillon::wizards
