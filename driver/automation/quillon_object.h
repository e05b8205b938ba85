#pragma once
// TQlinM45, the object hosts create as "AddIn.QlinM45": the automation object
// with the dual interface IQlinM45 and, through TQelActiveX1CControl, a 1C
// external component. Every object of the process shares one property bag,
// one logical-device list, one server link and the four result values; they
// live from the first object to the last (the list is loaded at the first and
// saved at the last).
//
// Result convention: every member but the four result getters, ECRError and
// ECRErrorDescription reports its outcome through the result values (success
// included: 0, "Ошибок нет"); a method also returns ResultCode. Invoke then
// answers S_OK. A failure that is no driver failure, and any failure of those
// six getters, is DISP_E_EXCEPTION with the result values untouched.
//
// Threads: one process-wide recursive lock serialises the members and the
// objects' lifetimes; a call that comes back through a wait loop on the same
// thread meets the protocol object's guard (-10).

#include <cstdint>
#include <memory>
#include <mutex>

#include "addin1c/zr_com_utils.h"
#include "driver/automation/kv_widget_host.h"
#include "driver/automation/qel_activex_1c_control.h"
#include "driver/automation/qlin_m45_table.h"
#include "driver/common/driver_errors.h"
#include "driver/protocols/quillon_logical_devices.h"
#include "driver/remote/local_server.h"

namespace quillon {

using automation::ComPtr;
using automation::HRESULT;
using automation::Variant;

inline constexpr GUID IID_IKvInternal = automation::Guid("{C544A5B0-0888-17D4-8E17-0080C87C930A}");

// For the driver's own forms, in process only: the shared objects themselves.
struct IKvInternal : automation::IUnknown {
  static constexpr GUID kIID = IID_IKvInternal;
  virtual TLocalServer* GetLocalServer() noexcept = 0;
  virtual TLogicalDevices* GetLogicalDevices() noexcept = 0;
  // Pushes the current device to the server link (TQlinM45::ApplyDeviceSettings).
  virtual void ApplyDeviceSettings() = 0;

 protected:
  ~IKvInternal() = default;
};

// The face of one driver object, made by the driver's forms on the first
// request; freed with the object.
class TControlFace {
 public:
  virtual ~TControlFace() = default;
  virtual QWidget* Widget() noexcept = 0;
};
// Makes a face; nullptr when none can be made now (no Qt application).
using TControlFaceMaker = std::unique_ptr<TControlFace> (*)();
// Installed by the driver's forms; without one the objects answer no
// IKvWidgetHost.
void SetControlFaceMaker(TControlFaceMaker maker) noexcept;

// The baud-rate indexes a logical device may hold.
inline constexpr std::uint8_t kAllowedBaudRates[] = {3, 4, 5, 7, 9, 10, 12, 14, 18};
// The register's speed setting 1..9 as a baud-rate index.
inline constexpr std::uint8_t kSpeedSettingBaudRates[] = {3, 4, 5, 7, 9, 12, 14, 18, 10};
// The caption purpose that holds the register's access password.
inline constexpr std::int32_t kPasswordCaptionPurpose = 121;

// Shows the settings page of the driver object `object` modally; S_OK once
// it was shown. The driver's forms install it; without one ShowProperties
// reports that the driver's modules are not loaded.
using TPropertiesHandler = HRESULT (*)(automation::IDispatch* object);
void SetPropertiesHandler(TPropertiesHandler handler) noexcept;

// Every member of the table has the handlers of its access (for the tests).
bool QlinM45HandlersComplete() noexcept;

class TQlinM45 final : public TQelActiveX1CControl,
                       public IKvInternal,
                       public IKvWidgetHost,
                       public fiscal::addin1c::ISpecifyPropertyPages {
 public:
  // A new object, initialised, with one reference for the caller.
  static ComPtr<automation::IUnknown> Create();

  void Initialize() override;

  HRESULT QueryInterface(const GUID& iid, void** object) noexcept override {
    return TQelActiveX1CControl::QueryInterface(iid, object);
  }
  std::uint32_t AddRef() noexcept override { return TQelActiveX1CControl::AddRef(); }
  std::uint32_t Release() noexcept override { return TQelActiveX1CControl::Release(); }

  // IDispatch over the member table.
  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override;
  HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t locale, void** info) noexcept override;
  HRESULT GetIDsOfNames(const char16_t* name, automation::DISPID* id) noexcept override;
  HRESULT Invoke(automation::DISPID id, std::uint16_t flags, Variant* args, std::uint32_t argCount,
                 Variant* result, automation::ExcepInfo* excepInfo) noexcept override;

  // IKvInternal.
  TLocalServer* GetLocalServer() noexcept override;
  TLogicalDevices* GetLogicalDevices() noexcept override;

  // IKvWidgetHost: the face, made on the first call.
  QWidget* Widget() noexcept override;

  // ISpecifyPropertyPages: the settings page.
  HRESULT GetPages(fiscal::addin1c::CAUUID* pages) noexcept override;

  // Pushes the current device to the server link: connect for its computer,
  // the log switch, protocol, speed, port and connection state; then its
  // DeviceEnabled is the link's PCConnected as read back (false when that
  // read fails). A failure to reach the link propagates after that.
  void ApplyDeviceSettings();

  // ---- Members working on the driver's own objects (the member table's
  // Driver rows; values already of the member's type) -------------------------
  void Get_ResultCode(Variant& out);
  void Get_ResultDescription(Variant& out);
  void Get_BadParam(Variant& out);
  void Get_BadParamDescription(Variant& out);
  void Get_ServerVersion(Variant& out);
  void Get_MachineName(Variant& out);
  void Set_MachineName(const Variant& value);
  void Get_CurrentDeviceIndex(Variant& out);
  void Set_CurrentDeviceIndex(const Variant& value);
  void Get_CurrentDeviceNumber(Variant& out);
  void Set_CurrentDeviceNumber(const Variant& value);
  void Get_CurrentDeviceName(Variant& out);
  void Set_CurrentDeviceName(const Variant& value);
  void Get_DeviceCount(Variant& out);
  void Get_DeviceDescription(Variant& out);
  void Get_LockDevices(Variant& out);
  void Set_LockDevices(const Variant& value);
  void ShowProperties();
  void AddDevice();
  void DeleteDevice();
  void Get_PortNumber(Variant& out);
  void Set_PortNumber(const Variant& value);
  void Get_DeviceEnabled(Variant& out);
  void Set_DeviceEnabled(const Variant& value);
  void Get_BaudRate(Variant& out);
  void Set_BaudRate(const Variant& value);
  void Get_AccessPassword(Variant& out);
  void Set_AccessPassword(const Variant& value);
  void Get_UseAccessPassword(Variant& out);
  void Set_UseAccessPassword(const Variant& value);
  void Get_Protocol(Variant& out);
  void Set_Protocol(const Variant& value);

  // The members that deviate from plain forwarding.
  void Get_ApplicationHandle(Variant& out);
  void Set_ApplicationHandle(const Variant& value);
  void SetValue();
  void SetCaption();
  void SetPassword();

  // ---- Process-wide state ---------------------------------------------------
  static int InstanceCount();
  static ErrorResult Results();
  // The window that owns the driver's forms (the host's, from Init).
  static onec::WindowHandle OwnerWindow();
  // The protocol maker table of the device lists made from now on (tests;
  // the driver's own by default).
  static void SetProtocolMakers(TProtocolMakers makers);

 protected:
  void* FindInterface(const GUID& iid) noexcept override;
  void SetOwnerWindow(onec::WindowHandle window) noexcept override;

 private:
  TQlinM45();
  ~TQlinM45() override;

  ComPtr<automation::ITypeInfo> typeInfo_;
  std::unique_ptr<TControlFace> face_;
  bool counted_ = false;  // this object is in the instance count
};

}  // namespace quillon
