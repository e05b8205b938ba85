#pragma once
// How a Qt host reaches the face of a driver object: the widget it shows on
// its form. In process only; a host includes this header alone.

#include "platform/automation/unknown.h"

class QWidget;

namespace quillon {

inline constexpr fiscal::automation::GUID IID_IKvWidgetHost =
    fiscal::automation::Guid("{6B1E0C57-2A43-4D8E-9F61-3C7A85D2E094}");

// The object owns the widget; a host may give it a parent and must not
// delete it. Null while no Qt application runs on the calling thread.
struct IKvWidgetHost : fiscal::automation::IUnknown {
  static constexpr fiscal::automation::GUID kIID = IID_IKvWidgetHost;
  virtual QWidget* Widget() noexcept = 0;

 protected:
  ~IKvWidgetHost() = default;
};

}  // namespace quillon
