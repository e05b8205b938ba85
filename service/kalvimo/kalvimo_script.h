#pragma once
// Scripted runs of the main window, for the demonstration and for checks of
// the whole program. A script is a comma-separated list of steps, run in
// order:
//   - a named operation (ScriptStepNames) queues the task its menu command
//     queues, with the inputs the register's current settings give;
//   - "action NAME PLAY..." waits for the operations queued before it, then
//     chooses the menu command NAME (an action's objectName, e.g.
//     ConnOpenAction) and plays the user on the dialogs it shows, in the
//     order they are shown. A play is a list of words:
//       @FORM         starts the play of the next dialog, which must be FORM
//                     (the first play, without @, takes whichever dialog
//                     comes first)
//       INPUT=VALUE   fills an input (a list takes the entry of that text,
//                     "#n" the n-th; a check or radio button 1 or 0)
//       !BUTTON       clicks a button (its objectName)
//     A dialog still open after its play is closed with OK.
// A word may be quoted ("PriceEdit=10,50") to hold blanks or commas.
//
//   action ConnOpenAction PortCombo=COM1 PasswordEdit=5829,
//   action OperSaleAction !AddBtn CashSumEdit=10 @TOperRecItemForm NameEdit=Bread PriceEdit=10

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kalvimo {

class TMainForm;

// open, close, firmware, resources, lastdoc, taxes, xreport.
std::vector<std::string_view> ScriptStepNames();
inline constexpr std::string_view kDefaultScript = "open,firmware,resources,lastdoc,taxes,xreport";

struct TScriptResult {
  // False when the time-out came before the operations ended.
  bool Finished = true;
  // Empty when every step ran as written: the script's words, a command
  // that is unknown or disabled, a dialog that was not shown as played or
  // refused its inputs.
  std::string Error;
};

// Runs the script's steps (nothing when the script does not parse), then
// waits for what they queued. `timeout` bounds the whole run.
TScriptResult RunScript(TMainForm& form, std::string_view steps, std::chrono::milliseconds timeout);

// Serves the window until no task is queued or running and no edit step
// waits; false when the time-out came first.
bool WaitForWorker(TMainForm& form, std::chrono::milliseconds timeout);

// The window as text: the information console, the status list and the
// first `byteLines` lines of each byte console, each under its heading.
std::string DescribeWindow(TMainForm& form, int byteLines);

}  // namespace kalvimo
