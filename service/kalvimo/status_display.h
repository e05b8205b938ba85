#pragma once
// The register's state as the main window shows it: the status list under
// the visual control, the connection panels of the status bar, and the table
// of the register's counters that the counter dialog offers.
//
// Everything here is a pure function of a snapshot of the component, taken
// while no command runs on it, so the main thread never reads the component
// while the worker thread drives it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "platform/text/text.h"
#include "service/kalvimo/kalvimo_console.h"

namespace kalvimo {

using fiscal::WideString;

// What the status display and the action states read of the component.
struct TStatusSnapshot {
  bool Active = false;
  int PortNum = 1;
  int BaudRate = 9600;
  int InternalTimeout = 0;  // ms
  int ExternalTimeout = 0;  // ms
  vorkfprt::TVorkProtocol Protocol = vorkfprt::mprUnknown;
  WideString ModelName;
  WideString FirmwareVersion;
  int EcrStatus = 0;
  int EcrStatusMask = 0;
  int DevStatus = 0;
  int DevStatusMask = 0;
  int Generation = 0;
  vorkfprt::TVorkDocStatus DocStatus = vorkfprt::mdsUnknown;
  vorkfprt::TVorkOperType CurrentOper = vorkfprt::motUnknown;
  bool EKLZSupported = false;
  vorkfprt::TVorkEcrModel EcrModel = vorkfprt::memUnknown;
  int EcrSubVersion = 0;
  bool MultiPassword = false;
  bool CapEKLSupporting = false;
  bool CapHeaderPrePrinting = false;
  bool CapDocReprinting = false;
  vorkfprt::TVorkConnState ConnState = vorkfprt::mcsNone;
};

// Copies what the display needs. Call it only while no command runs on the
// component (on its own thread, or while the worker waits in a sync call).
TStatusSnapshot TakeStatusSnapshot(const vorkfprt::TVorkelFPrt& component);

// One item of the status list; an empty text is a separator line.
struct TStatusLine {
  WideString Text;
  int Icon = kIconNone;  // kIcon... of the console interface
  bool operator==(const TStatusLine&) const = default;
};

struct TStatusView {
  std::vector<TStatusLine> Lines;
  // Status bar panels 1 (port), 2 (baud rate), 3 (protocol), 4 (model and
  // firmware); panel 0, the request count, is not the display's.
  std::array<WideString, 4> Panels;
};

// The status list and the panels for this state.
TStatusView BuildStatusView(const TStatusSnapshot& state);

// ---- Counters

// A row of the counter table: counters First..Last, offered for a register
// whose generation g has bit g set in GenerationMask. A %d in a label is the
// number chosen in the dialog; an empty count label: no operation count.
struct TCounterRow {
  int First;
  int Last;
  std::uint32_t GenerationMask;
  const char16_t* Name;
  const char16_t* CountLabel;
  const char16_t* SumLabel;
};

inline constexpr int kCounterRowCount = 48;
std::span<const TCounterRow, kCounterRowCount> CounterTable() noexcept;

// What the dialog's number means for a row with a range of counters.
enum class TCounterNumberKind { None, TaxRate, Department, Cashier };
TCounterNumberKind CounterNumberKind(int row) noexcept;

bool CounterOffered(int row, int generation) noexcept;
// The rows offered for a generation, in table order.
std::vector<int> OfferedCounterRows(int generation);

struct TCounterChoice {
  int Counter = 0;
  WideString CountLabel;  // empty: the counter has no operation count
  WideString SumLabel;
};
// The counter and labels for a row and the dialog's number n (used only by
// rows with a range: the counter is First + n and the labels are formatted
// with n). nullopt for a row outside the table or an n outside the range.
std::optional<TCounterChoice> SelectCounter(int row, int n);

}  // namespace kalvimo
