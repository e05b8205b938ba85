#pragma once
// Operations run by name, without their dialogs, for the demonstration and
// for checks of the whole program: each step queues the task its menu
// command queues, with the inputs the register's current settings give.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kalvimo {

class TMainForm;

// open, close, firmware, resources, lastdoc, taxes, xreport.
std::vector<std::string_view> ScriptStepNames();
inline constexpr std::string_view kDefaultScript = "open,firmware,resources,lastdoc,taxes,xreport";

// Queues the steps of a comma-separated list in order. An unknown name
// queues nothing and returns the error.
std::string QueueScript(TMainForm& form, std::string_view steps);

// Serves the window until no task is queued or running; false when the
// time-out came first.
bool WaitForWorker(TMainForm& form, std::chrono::milliseconds timeout);

// The window as text: the information console, the status list and the
// first `byteLines` lines of each byte console, each under its heading.
std::string DescribeWindow(TMainForm& form, int byteLines);

}  // namespace kalvimo
