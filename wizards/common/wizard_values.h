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
#include <initializer_list>
#include <set>
#include <string_view>
#include <tuple>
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

  // A field of a settings table as the driver's text of its type (FieldType 0: a
  // number, 1: a text, 2: bytes). A field the register lacks disables every
  // control of the list (a grid with rows too) and reads as "0", "" or "000" by
  // the type; for another type `text` stays as it was. The write of such a field
  // is skipped, as that of an unavailable value.
  void ReadTableField(int table, int row, int field, int fieldType, const TControlList& controls,
                      fiscal::WideString& text);
  void WriteTableField(int table, int row, int field, int fieldType,
                       const fiscal::WideString& text);
  bool TableFieldUnavailable(int table, int row, int field) const {
    return unavailableFields_.count({table, row, field}) != 0;
  }

 private:
  struct Members;
  static const Members kValueMembers;
  static const Members kCaptionMembers;
  using TFieldKey = std::tuple<int, int, int>;  // table, row, field
  struct TPut {
    std::u16string_view member;
    int value;
  };
  std::set<int>& Unavailable(const Members& m);
  bool Read(const Members& m, int purpose, const TControlList& controls);
  void Write(const Members& m, int purpose, Variant value);
  // Puts the members that name a setting, in order: the first refusal's code,
  // else 0 (nothing more is put after a refusal).
  int Select(std::initializer_list<TPut> puts);
  // After a Select that gave `code`: calls `get` when it passed. True: the
  // setting is there. An unavailable code disables `controls` (with
  // `gridRule`, only while the first control is an empty grid) and gives
  // false; any other code raises.
  bool Fetch(int code, std::u16string_view get, const TControlList& controls, bool gridRule);
  // After a Select that gave `code`: puts `value` into `member` and calls
  // `set`. An unavailable code passes only for a setting `unavailable` when
  // read; any other code raises.
  void Store(int code, std::u16string_view member, Variant value, std::u16string_view set,
             bool unavailable);
  // The driver's result of the last call; 0 when it succeeded.
  int LastResult() const;
  [[noreturn]] void Raise(int code) const;

  Variant driver_;
  std::set<int> unavailableValues_;
  std::set<int> unavailableCaptions_;
  std::set<TFieldKey> unavailableFields_;
};

}  // namespace quillon::wizards
