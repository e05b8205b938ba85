#pragma once
// What the device tasks and their worker handlers need of the service
// program's main window. The window implements it; every call comes on the
// main thread (from a worker's synchronous event, while the worker thread
// waits), so an implementation needs no locking of its own.

#include <string_view>

#include "platform/text/text.h"

namespace kalvimo {

using fiscal::WideString;

// Icons of the consoles: indexes into the window's image list.
inline constexpr int kIconNone = -1;
inline constexpr int kIconInfo = 0;
inline constexpr int kIconSuccess = 1;
inline constexpr int kIconError = 2;
inline constexpr int kIconWarning = 3;

class IKalvimoConsole {
 public:
  virtual ~IKalvimoConsole() = default;

  // Appends one line to the information console with an icon (kIcon...).
  virtual void AddInfoLine(const WideString& text, int icon) = 0;

  // A task starts: its caption as code page 866 bytes (at most 1023), to be
  // added as a line of the sent-bytes console while catching of sent bytes is
  // on, and of the received-bytes console while catching of received bytes is
  // on. The window decides by its own catch switches.
  virtual void AddByteConsoleCaption(std::string_view oemCaption) = 0;
  // Sets the running byte counts of both byte consoles back to 0, so that the
  // next task's bytes are dumped from offset 0 on fresh lines.
  virtual void ResetByteCounts() = 0;
  virtual void ScrollConsolesToEnd() = 0;

  // Returns the flag that the component's OnStatusUpdate handler sets, and
  // clears it.
  virtual bool TakeStatusChanged() = 0;
  // Rebuilds the status list (and the command states that follow it).
  virtual void UpdateStatusList() = 0;
  // Shows the number of requests still queued on the worker.
  virtual void UpdateRequestCount(int queued) = 0;
};

}  // namespace kalvimo
