#pragma once
// VorkelFPrtX: the visual register control as an automation class, for hosts
// that drive it late-bound by dispatch id. Its object holds a TVorkelFPrtCtrl;
// each member calls the control's member of the same name and parameter
// order. The control's OnStatusUpdate fires event 204 on every connected
// event sink, and the hosting interface hands the control's widget to the
// host, which places it in a window of its own.
//
// The class lives in the shared library vorkfprtx, an in-process server
// (DllRegisterServer writes its class and ProgID keys).

#include <array>
#include <span>
#include <string_view>

#include "platform/automation/event_sink.h"
#include "platform/automation/variant.h"

class QWidget;

namespace vorkfprt {

class TVorkelFPrtCtrl;

inline constexpr fiscal::automation::GUID kVorkelFPrtXClassID =
    fiscal::automation::Guid("{ED0257F0-3434-4934-B6A9-D37E14C55986}");
inline constexpr const char* kVorkelFPrtXProgID = "Vorkel.VorkelFPrtX";
// The status update event (the control's OnStatusUpdate), without parameters.
inline constexpr fiscal::automation::DISPID kVorkelFPrtXStatusUpdate = 204;

inline constexpr fiscal::automation::GUID IID_IVorkWidgetHost =
    fiscal::automation::Guid("{3F6A9D24-1B7C-4E58-8D90-A2C4E6F81B35}");

// The hosting interface: the control's widget (owned by the object; a host
// may give it a parent, and must not delete it) and the control itself.
struct IVorkWidgetHost : fiscal::automation::IUnknown {
  static constexpr fiscal::automation::GUID kIID = IID_IVorkWidgetHost;
  virtual QWidget* Widget() noexcept = 0;
  virtual TVorkelFPrtCtrl& Control() noexcept = 0;

 protected:
  ~IVorkWidgetHost() = default;
};

// One row of the member table: dispatch id, name, kind, parameter types in
// order, result type (VT_EMPTY: none) and the call on the control.
struct VorkXMember {
  static constexpr int kMaxParams = 16;
  fiscal::automation::DISPID id;
  std::u16string_view name;
  std::uint16_t kind;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
  std::array<fiscal::automation::VarType, kMaxParams> params;
  int paramCount;
  fiscal::automation::VarType result;
  // Converts the arguments (paramCount of them, first first), calls the
  // member, gives its result; raises the member's or the conversion's failure.
  fiscal::automation::Variant (*call)(TVorkelFPrtCtrl& ctrl,
                                      const fiscal::automation::Variant* args);
};

// The member table of VorkelFPrtX.
__attribute__((visibility("default"))) std::span<const VorkXMember> VorkelFPrtXMembers();

}  // namespace vorkfprt
