/*
 * Implements the driver's automation object: a call enters Invoke with a DISPID, is mapped to a
 * row of the member table and runs the handler at the same position of kHandlers. A handler works
 * on the driver's own objects or forwards to the protocol object of the current logical device.
 * The objects of a process share one TQlinShared, which the first object fills and the last one
 * tears down, and Invoke holds its lock while a handler runs. Driver failures are turned into
 * codes in the shared results, which the host reads afterwards, instead of failed HRESULTs.
 */
#include "driver/automation/quillon_object.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <type_traits>

#include "platform/ui/ui_services.h"

namespace quillon {

using automation::DISPID;
using automation::E_POINTER;
using automation::S_OK;

namespace {

constexpr std::int32_t kMaxDevices = 99;
constexpr std::size_t kApplicationNameMax = 255;

// ---- Process-wide state -------------------------------------------------------

struct TQlinShared {
  // Recursive because the holder takes it again: Initialize and Invoke keep it while
  // ApplyDeviceSettings, which locks for itself, runs beneath them.
  std::recursive_mutex Lock;
  int InstanceCount = 0;
  std::unique_ptr<TProperty> DriverProperties;
  // Built with a bare pointer to DriverProperties, so the properties must be created before this
  // list and released after it.
  std::unique_ptr<TLogicalDevices> LogicalDevices;
  // Not deleted through this pointer: CreateLocalServer supplies the object and FreeLocalServer
  // ends it.
  TLocalServer* LocalServer = nullptr;
  ErrorResult Results;
  std::int32_t ApplicationHandle = 0;
  onec::WindowHandle OwnerWindow = nullptr;
  // Read when a first object creates the device list.
  TProtocolMakers Makers = ProtocolMakers();
};

TQlinShared& Shared() {
  static TQlinShared shared;
  return shared;
}

// Overwrites the outcome of the previous call, so it must not run for members that report that
// outcome.
void ReportSuccess() { DescribeError(kResultOk, 0, AnsiString(), Shared().Results); }

// This accessor and the three below throw instead of returning null, so handlers can chain calls
// without checking each step.
TLogicalDevices& Devices() {
  TLogicalDevices* devices = Shared().LogicalDevices.get();
  if (!devices) throw EErrorDrv(kResultDeviceNotFound);
  return *devices;
}

TLogicalDevice& CurrentDevice() {
  TLogicalDevice* device = Devices().GetCurrent();
  if (!device) throw EErrorDrv(kResultDeviceNotFound);
  return *device;
}

TInternal& Current() {
  TInternal* object = CurrentDevice().ProtocolObject();
  if (!object) throw EErrorDrv(kResultDeviceNotFound);
  return *object;
}

TLocalServer& Link() {
  if (!Shared().LocalServer) throw EErrorDrv(kResultModulesNotLoaded);
  return *Shared().LocalServer;
}

// -10 while the current protocol object is inside a sequence or an operation.
void CheckNotBusy() {
  // No current device, or one without a protocol object, counts as not busy.
  if (TLogicalDevice* device = Devices().GetCurrent())
    if (TInternal* object = device->ProtocolObject()) object->CheckNotBusy();
}

// DeviceEnabled from the link's PCConnected; false when it cannot be read.
void ReadBackEnabled(TLogicalDevice& device) noexcept {
  bool value = false;
  try {
    value = Link().GetPortConnect()->PCConnected();
  } catch (...) {
    value = false;
  }
  device.SetDeviceEnabled(value);
}

// The server's result of the put just made; on a refusal the device's
// connection state is read back before the failure goes on.
void CheckServer(TLogicalDevice& device) {
  // The port and speed setters call this after storing the new value in the device, so a refusal
  // leaves that value stored and refreshes only DeviceEnabled.
  try {
    Link().CheckError();
  } catch (...) {
    ReadBackEnabled(device);
    throw;
  }
}

// For steps that must succeed even when the port cannot be opened: starting the driver and
// selecting, adding or deleting a device.
void ApplyIgnoringFailure(TQlinM45& object) {
  try {
    object.ApplyDeviceSettings();
  } catch (const std::exception&) {
    // The device's DeviceEnabled tells whether its port is open.
  }
}

// ---- Values at the interface ------------------------------------------------

Variant ToVariant(std::int32_t v) { return Variant::Int32(v); }
Variant ToVariant(double v) { return Variant::Double(v); }
Variant ToVariant(const AnsiString& v) { return Variant::String(fiscal::AnsiToWide(v)); }
Variant ToVariant(WordBool v) { return Variant::Bool(v != 0); }

template <class T>
T FromVariant(const Variant& v) {
  if constexpr (std::is_same_v<T, std::int32_t>) {
    return v.AsInteger();
  } else if constexpr (std::is_same_v<T, double>) {
    return v.AsDouble();
  } else if constexpr (std::is_same_v<T, AnsiString>) {
    return fiscal::WideToAnsi(v.AsString());
  } else {
    // A setter with an argument of some other type stops the build here instead of being converted
    // wrongly.
    static_assert(std::is_same_v<T, WordBool>);
    // Automation represents true as -1, all bits set, not as 1.
    return static_cast<WordBool>(v.AsBoolean() ? -1 : 0);
  }
}

// ---- Forwarders to the current device's protocol object ------------------------

template <class M>
struct TSetterArg;
// Takes the argument type from the setter's member pointer. Removing const and the reference lets
// a parameter of const AnsiString& select the AnsiString conversion.
template <class A>
struct TSetterArg<void (TInternal::*)(A)> {
  using type = std::remove_cvref_t<A>;
};

// The getter is a template argument, so each member gets its own plain function that fits TGetFn.
// The automation object is ignored because the target is found anew through the current device on
// each call.
template <auto Getter>
void ForwardGet(TQlinM45&, Variant& out) {
  out = ToVariant((Current().*Getter)());
}

template <auto Setter>
void ForwardSet(TQlinM45&, const Variant& value) {
  using Arg = typename TSetterArg<decltype(Setter)>::type;
  (Current().*Setter)(FromVariant<Arg>(value));
}

template <TSlot S>
void ForwardRun(TQlinM45&) {
  static_assert(SlotInfo(S).Kind == TSlotKind::skOperation);
  Current().Run(S);
}

void ForwardRunCommand(TQlinM45&) { Current().RunCommand(); }

template <void (TQlinM45::*M)(Variant&)>
void OwnGet(TQlinM45& object, Variant& out) {
  (object.*M)(out);
}
template <void (TQlinM45::*M)(const Variant&)>
void OwnSet(TQlinM45& object, const Variant& value) {
  (object.*M)(value);
}
template <void (TQlinM45::*M)()>
void OwnRun(TQlinM45& object) {
  (object.*M)();
}

// ---- The handlers of the member table ----------------------------------------

using TGetFn = void (*)(TQlinM45&, Variant&);
using TPutFn = void (*)(TQlinM45&, const Variant&);
using TRunFn = void (*)(TQlinM45&);

// A method has only Run; a property has Get, plus Put when it is writable. Invoke relies on this
// to choose what to call, and QlinM45HandlersComplete checks it against the table.
struct THandlers {
  TGetFn Get;
  TPutFn Put;
  TRunFn Run;
  // When true, success resets the shared results and a driver exception is stored there. When
  // false, the results are left alone and an exception reaches Invoke's outer handlers.
  bool Convention;  // ends through the result convention
};

// These getters read the outcome of an earlier call. Under the convention, reading ResultCode
// would end by reporting success, and a ResultDescription read next would describe that success
// instead of the failure.
constexpr bool IsResultGetter(std::u16string_view name) {
  return name == u"ResultCode" || name == u"ResultDescription" || name == u"BadParam" ||
         name == u"BadParamDescription";
}

// A setter the table marks as the protocol object's virtual setter is one of
// its slots; one it marks as an accessor is not.
template <TSlot S>
constexpr TPutFn SlotSetter(TPutFn f) {
  // The pointer passes through unchanged; the wrapper exists for this check, which fails the build
  // when the table's mark and the slot's kind disagree.
  static_assert(SlotInfo(S).Kind == TSlotKind::skSetter);
  return f;
}
template <TSlot S>
constexpr TRunFn SlotOperation(TRunFn f) {
  static_assert(SlotInfo(S).Kind == TSlotKind::skOperation);
  return f;
}

#define QLIN_PUT_Get(x) nullptr
#define QLIN_PUT_GetPut(x) x

// The row's last column is pasted into a macro name, and Driver rows are split once more by
// access. A Driver row with GetPut becomes OwnGet over Get_Name and OwnSet over Set_Name, so a
// missing member function is a compile error.
#define QLIN_REACH_Driver(Name, Access) QLIN_DRIVER_##Access(Name)
#define QLIN_DRIVER_Get(Name) \
  { &OwnGet<&TQlinM45::Get_##Name>, nullptr, nullptr, !IsResultGetter(u"" #Name) }
#define QLIN_DRIVER_GetPut(Name) \
  { &OwnGet<&TQlinM45::Get_##Name>, &OwnSet<&TQlinM45::Set_##Name>, nullptr, true }
#define QLIN_DRIVER_Method(Name) \
  { nullptr, nullptr, &OwnRun<&TQlinM45::Name>, true }
#define QLIN_REACH_Get(Name, Access) \
  { &ForwardGet<&TInternal::Get_##Name>, nullptr, nullptr, true }
// Differs from a Get row only in the last field: reading such a member does not reset the results.
#define QLIN_REACH_Kept(Name, Access) \
  { &ForwardGet<&TInternal::Get_##Name>, nullptr, nullptr, false }
#define QLIN_REACH_GetSetOp(Name, Access)                                                 \
  {                                                                                       \
    &ForwardGet<&TInternal::Get_##Name>,                                                  \
        SlotSetter<TSlot::Set_##Name>(&ForwardSet<&TInternal::Set_##Name>), nullptr, true \
  }
#define QLIN_REACH_GetSetAcc(Name, Access) \
  { &ForwardGet<&TInternal::Get_##Name>, &ForwardSet<&TInternal::Set_##Name>, nullptr, true }
#define QLIN_REACH_Op(Name, Access) \
  { nullptr, nullptr, &ForwardRun<TSlot::Name>, true }
#define QLIN_REACH_RunCommand(Name, Access) \
  { nullptr, nullptr, &ForwardRunCommand, true }
// Runs the method of this class, which performs the operation and then its follow-up.
// SlotOperation still makes sure that the name is an operation of the protocol object.
#define QLIN_REACH_OpSpeed(Name, Access) \
  { nullptr, nullptr, SlotOperation<TSlot::Name>(&OwnRun<&TQlinM45::Name>), true }
#define QLIN_REACH_OpPassword(Name, Access) QLIN_REACH_OpSpeed(Name, Access)
#define QLIN_REACH_App(Name, Access) \
  { &OwnGet<&TQlinM45::Get_##Name>, &OwnSet<&TQlinM45::Set_##Name>, nullptr, true }

#define QLIN_HANDLER_ROW(Name, Access, Type, DispID, Help, Reaches) \
  QLIN_REACH_##Reaches(Name, Access),
// Generated from the same list as kQlinM45Members and in the same order, so one index addresses
// both arrays. Invoke depends on that.
const THandlers kHandlers[] = {QLIN_M45_MEMBERS(QLIN_HANDLER_ROW)};
#undef QLIN_HANDLER_ROW

static_assert(std::size(kHandlers) == kQlinM45MemberCount);

// A setter the table marks as the protocol object's accessor is none of its
// virtual setters.
#define QLIN_ACCESSOR_CHECK(Name, Access, Type, DispID, Help, Reaches) \
  QLIN_ACCESSOR_CHECK_##Reaches(Name)
// FindSlot is evaluated at compile time. The other kinds expand to nothing, but each needs its
// macro because the name is pasted from the row.
#define QLIN_ACCESSOR_CHECK_GetSetAcc(Name) \
  static_assert(!FindSlot("Set_" #Name).has_value(), "Set_" #Name " is a virtual setter");
#define QLIN_ACCESSOR_CHECK_Driver(Name)
#define QLIN_ACCESSOR_CHECK_Get(Name)
#define QLIN_ACCESSOR_CHECK_Kept(Name)
#define QLIN_ACCESSOR_CHECK_GetSetOp(Name)
#define QLIN_ACCESSOR_CHECK_Op(Name)
#define QLIN_ACCESSOR_CHECK_RunCommand(Name)
#define QLIN_ACCESSOR_CHECK_OpSpeed(Name)
#define QLIN_ACCESSOR_CHECK_OpPassword(Name)
#define QLIN_ACCESSOR_CHECK_App(Name)
QLIN_M45_MEMBERS(QLIN_ACCESSOR_CHECK)

// ---- Text checks of the follow-ups ---------------------------------------------

// A decimal 0..9999 (leading zeros allowed), else -6 with `paramCode`.
std::int32_t PasswordNumber(const AnsiString& text, std::int32_t paramCode) {
  std::int32_t value = 0;
  // Empty text is refused because it starts out as not numeric.
  bool digits = !text.empty();
  for (char c : text) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    value = value * 10 + (c - '0');
    // Checked after each digit, so long text cannot overflow value. "0042" gives 42, while "10000"
    // passes the limit at its fifth digit and is refused.
    if (value > kAccessPasswordMax) {
      digits = false;
      break;
    }
  }
  if (!digits) throw EErrorDrv(kResultInvalidValue, paramCode);
  return value;
}

WideString ProgramName() {
  const char* name = program_invocation_short_name;
  return fiscal::AnsiToWide(name ? AnsiString(name) : AnsiString());
}

std::int32_t IntOf(const Variant& v) { return v.AsInteger(); }
bool BoolOf(const Variant& v) { return v.AsBoolean(); }

}  // namespace

bool QlinM45HandlersComplete() noexcept {
  for (std::size_t i = 0; i < kQlinM45MemberCount; ++i) {
    const TQlinMember& m = kQlinM45Members[i];
    const THandlers& h = kHandlers[i];
    const bool method = m.Access == TMemberAccess::Method;
    // A method must have Run and no Get, and a property must have Get and no Run; either mismatch
    // fails the check.
    if (method != (h.Run != nullptr) || method == (h.Get != nullptr)) return false;
    if ((m.Access == TMemberAccess::GetPut) != (h.Put != nullptr)) return false;
  }
  return true;
}

// ---- Life cycle ----------------------------------------------------------------------

TQlinM45::TQlinM45() : typeInfo_(MakeQlinM45TypeInfo()) {}

ComPtr<automation::IUnknown> TQlinM45::Create() {
  ComPtr<TQlinM45> object(new TQlinM45());
  // Runs after construction because the base class reads the object's own type information, which
  // needs the complete object. The ComPtr already holds the object, so a throw here releases it.
  object->Initialize();
  return ComPtr<automation::IUnknown>(object->Identity());
}

void TQlinM45::Initialize() {
  // Done before the lock and the count, so a failure here leaves the shared state untouched.
  TQelActiveX1CControl::Initialize();
  TQlinShared& s = Shared();
  std::lock_guard lock(s.Lock);
  if (s.InstanceCount == 0) {
    try {
      s.DriverProperties = std::make_unique<TProperty>();
      s.LogicalDevices = std::make_unique<TLogicalDevices>(s.DriverProperties.get(), s.Makers);
      try {
        s.LogicalDevices->Load();
      } catch (const std::exception&) {
        // Whatever was loaded stays.
      }
      // The list must hold at least one device, since most members work on the current one.
      // DeleteDevice keeps the same minimum.
      if (s.LogicalDevices->GetCount() == 0) s.LogicalDevices->CreateDevice();
      s.LocalServer = &CreateLocalServer();
    } catch (...) {
      // No half-made shared state: the next object starts afresh.
      if (s.LocalServer) FreeLocalServer();
      s.LocalServer = nullptr;
      // The list goes before the properties it points to.
      s.LogicalDevices.reset();
      s.DriverProperties.reset();
      throw;
    }
    // A port that does not open must not stop the object from being created. The success reported
    // next makes the results start out clean, and DeviceEnabled shows the real state.
    ApplyIgnoringFailure(*this);
    ReportSuccess();
  }
  // Counted last, so an object whose initialisation threw is never part of the count.
  ++s.InstanceCount;
  counted_ = true;
}

TQlinM45::~TQlinM45() {
  // An object that failed to initialise has no share in the state and must not lower the count.
  if (!counted_) return;
  TQlinShared& s = Shared();
  std::lock_guard lock(s.Lock);
  if (--s.InstanceCount > 0) return;
  // Cleared before the server is freed, so the shared pointer does not outlive its target.
  s.LocalServer = nullptr;
  FreeLocalServer();
  // Saving needs the list, so it comes before the reset, and an exception must not leave a
  // destructor.
  try {
    s.LogicalDevices->Save();
  } catch (...) {
    // The list stays as it was stored.
  }
  s.LogicalDevices.reset();
  s.DriverProperties.reset();
}

int TQlinM45::InstanceCount() {
  std::lock_guard lock(Shared().Lock);
  return Shared().InstanceCount;
}

ErrorResult TQlinM45::Results() {
  std::lock_guard lock(Shared().Lock);
  return Shared().Results;
}

onec::WindowHandle TQlinM45::OwnerWindow() {
  std::lock_guard lock(Shared().Lock);
  return Shared().OwnerWindow;
}

void TQlinM45::SetProtocolMakers(TProtocolMakers makers) {
  std::lock_guard lock(Shared().Lock);
  // An empty list restores the default makers. An existing device list is not rebuilt; the makers
  // are read when a first object next creates one.
  Shared().Makers = makers.empty() ? ProtocolMakers() : makers;
}

void TQlinM45::SetOwnerWindow(onec::WindowHandle window) noexcept {
  std::lock_guard lock(Shared().Lock);
  Shared().OwnerWindow = window;
}

namespace {
// Atomic because it is set and tested without the shared lock.
std::atomic<TControlFaceMaker> faceMaker{nullptr};
}  // namespace

void SetControlFaceMaker(TControlFaceMaker maker) noexcept { faceMaker = maker; }

QWidget* TQlinM45::Widget() noexcept {
  std::lock_guard lock(Shared().Lock);
  // The face is made on the first request and kept. After a missing maker, a throw or a null face
  // nothing is stored, so the next request tries again.
  if (!face_) {
    const TControlFaceMaker maker = faceMaker.load();
    if (maker == nullptr) return nullptr;
    try {
      face_ = maker();
    } catch (...) {
      return nullptr;
    }
    if (!face_) return nullptr;
  }
  return face_->Widget();
}

void* TQlinM45::FindInterface(const GUID& iid) noexcept {
  if (iid == IID_IKvInternal) return static_cast<IKvInternal*>(this);
  // Offered only while a face maker is installed, so a host that asks without one learns that
  // there is no widget.
  if (iid == IID_IKvWidgetHost && faceMaker.load() != nullptr)
    return static_cast<IKvWidgetHost*>(this);
  if (iid == fiscal::addin1c::ISpecifyPropertyPages::kIID)
    return static_cast<fiscal::addin1c::ISpecifyPropertyPages*>(this);
  // The interface is answered with the IDispatch pointer, so its members are reached through
  // Invoke and not through vtable entries of their own.
  if (iid == IID_IQlinM45) return static_cast<automation::IDispatch*>(this);
  return TQelActiveX1CControl::FindInterface(iid);
}

// Both pointers are borrowed: they are null before the first object has set up the state and end
// with the last one.
TLocalServer* TQlinM45::GetLocalServer() noexcept { return Shared().LocalServer; }
TLogicalDevices* TQlinM45::GetLogicalDevices() noexcept { return Shared().LogicalDevices.get(); }

HRESULT TQlinM45::GetPages(fiscal::addin1c::CAUUID* pages) noexcept {
  if (!pages) return E_POINTER;
  // Cleared first, so a failed allocation leaves the caller with an empty list.
  pages->count = 0;
  pages->elements = nullptr;
  // The task allocator's block: the caller frees it (FreePages).
  auto* block = static_cast<GUID*>(std::malloc(sizeof(GUID)));
  if (!block) return automation::E_OUTOFMEMORY;
  *block = CLSID_TpageOptions;
  pages->elements = block;
  pages->count = 1;
  return S_OK;
}

// ---- Dispatch ------------------------------------------------------------------

HRESULT TQlinM45::GetTypeInfoCount(std::uint32_t* count) noexcept {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT TQlinM45::GetTypeInfo(std::uint32_t index, std::uint32_t, void** info) noexcept {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return automation::DISP_E_BADINDEX;
  // The reference added here belongs to the caller, who must release it; the object keeps its own.
  typeInfo_->AddRef();
  *info = typeInfo_.Get();
  return S_OK;
}

HRESULT TQlinM45::GetIDsOfNames(const char16_t* name, DISPID* id) noexcept {
  try {
    // The first call builds the name table and may throw, and an exception must not leave a
    // noexcept method.
    return QlinM45DispatchNames().GetIDsOfNames(name, id);
  } catch (...) {
    return automation::E_OUTOFMEMORY;
  }
}

HRESULT TQlinM45::Invoke(DISPID id, std::uint16_t flags, Variant* args, std::uint32_t argCount,
                         Variant* result, automation::ExcepInfo* excepInfo) noexcept {
  try {
    const int index = QlinM45MemberIndex(id);
    if (index < 0) return automation::DISP_E_MEMBERNOTFOUND;
    const TQlinMember& member = kQlinM45Members[index];
    const THandlers& handlers = kHandlers[index];
    // The put flag decides alone: when it is set, the other flags are not looked at.
    const bool put = (flags & automation::DISPATCH_PROPERTYPUT) != 0;
    // Outside a put, the method and get flags are interchangeable, because the handler's kind
    // decides what runs. A property called with DISPATCH_METHOD is read, and a method called with
    // DISPATCH_PROPERTYGET is run. A put on a read-only property or on a method is reported as an
    // unknown member.
    if (put ? handlers.Put == nullptr
            : (flags & (automation::DISPATCH_METHOD | automation::DISPATCH_PROPERTYGET)) == 0)
      return automation::DISP_E_MEMBERNOTFOUND;
    if (argCount != (put ? 1u : 0u)) return automation::DISP_E_BADPARAMCOUNT;
    Variant argument;
    if (put) {
      if (!args) return E_POINTER;
      // Converted to the member's type before the lock is taken and a handler runs, so an
      // unsuitable argument returns a failed HRESULT and leaves the shared results as they were.
      const HRESULT hr = automation::CoerceArgument(args[0], member.Type, argument);
      if (automation::Failed(hr)) return hr;
    }

    TQlinShared& s = Shared();
    // Held until the return value is written, so the results read below belong to this call and
    // not to one on another thread.
    std::lock_guard lock(s.Lock);
    Variant value;
    bool read = false;
    const auto body = [&] {
      if (put) {
        handlers.Put(*this, argument);
      } else if (handlers.Run) {
        handlers.Run(*this);
      } else {
        handlers.Get(*this, value);
        read = true;
      }
    };
    // Members outside the convention run bare: an exception from them skips the result code and
    // ends in the outer handlers.
    if (!handlers.Convention) {
      body();
    } else {
      try {
        body();
        ReportSuccess();
      } catch (const fiscal::Exception& e) {
        // Makes sure that no value is handed out once the call has ended in an error.
        read = false;
        ErrorFromException(e, s.Results);
      }
    }
    // A method returns its result code, so one that fails with -6 gives the host S_OK and the
    // number -6. A getter returns its value; if it failed, a string member gives an empty string
    // and other types leave the result as the caller passed it. A put writes nothing.
    if (result) {
      if (handlers.Run)
        *result = Variant::Int32(s.Results.ResultCode);
      else if (read)
        *result = std::move(value);
      else if (!put && member.Type == automation::VT_BSTR)
        *result = Variant::String(WideString());
    }
    // Returned after a driver error too; the host learns of the error from ResultCode.
    return S_OK;
  } catch (const std::exception& e) {
    if (excepInfo) {
      // Building the description can itself throw; the return below must still be reached, with or
      // without the text.
      try {
        excepInfo->scode = automation::DISP_E_EXCEPTION;
        excepInfo->description = fiscal::AnsiToWide(MessageOf(e));
      } catch (...) {
      }
    }
    return automation::DISP_E_EXCEPTION;
  } catch (...) {
    return automation::DISP_E_EXCEPTION;
  }
}

// ---- Server link ---------------------------------------------------------------------

void TQlinM45::ApplyDeviceSettings() {
  // Taken here as well because the method is also called from outside Invoke.
  std::lock_guard lock(Shared().Lock);
  TLogicalDevice& device = CurrentDevice();
  // The failure is kept aside so that DeviceEnabled is read back on both paths before the
  // exception goes on.
  std::exception_ptr failure;
  try {
    TLocalServer& link = Link();
    link.Connect(device.MachineName());
    link.SetLogEnabled(Devices().LowLevelLogEnabled());
    const auto port = link.GetPortConnect();
    port->SetPCProtocol(device.Protocol());
    port->SetPCBaudRate(device.BaudRate());
    port->SetPCCommNumber(device.CommN());
    // Connecting comes last, once the protocol, speed and port number are in place. The device's
    // stored DeviceEnabled says whether to open the port.
    port->SetPCConnected(device.DeviceEnabled());
  } catch (...) {
    failure = std::current_exception();
  }
  ReadBackEnabled(device);
  if (failure) std::rethrow_exception(failure);
}

// ---- Driver-level members ---------------------------------------------------------------

void TQlinM45::Get_ResultCode(Variant& out) { out = Variant::Int32(Shared().Results.ResultCode); }
void TQlinM45::Get_ResultDescription(Variant& out) {
  out = ToVariant(Shared().Results.ResultDescription);
}
void TQlinM45::Get_BadParam(Variant& out) { out = Variant::Int32(Shared().Results.BadParam); }
void TQlinM45::Get_BadParamDescription(Variant& out) {
  out = ToVariant(Shared().Results.BadParamDescription);
}

void TQlinM45::Get_ServerVersion(Variant& out) { out = ToVariant(Link().GetServerVersion()); }

void TQlinM45::Get_MachineName(Variant& out) { out = ToVariant(CurrentDevice().MachineName()); }
void TQlinM45::Set_MachineName(const Variant& value) {
  // Refuses before anything changes, so a running operation does not lose its device or link
  // halfway.
  CheckNotBusy();
  CurrentDevice().SetMachineName(FromVariant<AnsiString>(value));
  // A failure is passed on here, unlike when devices are switched, and the new name stays stored.
  ApplyDeviceSettings();
}

void TQlinM45::Get_CurrentDeviceIndex(Variant& out) {
  out = Variant::Int32(Devices().CurrentIndex());
}
void TQlinM45::Set_CurrentDeviceIndex(const Variant& value) {
  CheckNotBusy();
  const std::int32_t index = IntOf(value);
  // The two refusals differ: with three devices, 100 is an invalid value, while 3 is in range but
  // gives device not found.
  if (index < 0 || index > kMaxDevices)
    throw EErrorDrv(kResultInvalidValue, kParamCurrentDeviceIndex);
  TLogicalDevices& devices = Devices();
  // Selecting the current device again leaves the link and its port untouched.
  if (index == devices.CurrentIndex()) return;
  if (index >= devices.GetCount()) throw EErrorDrv(kResultDeviceNotFound);
  devices.SetCurrentIndex(index);
  ApplyIgnoringFailure(*this);
}

void TQlinM45::Get_CurrentDeviceNumber(Variant& out) {
  out = Variant::Int32(CurrentDevice().Number());
}
void TQlinM45::Set_CurrentDeviceNumber(const Variant& value) {
  CheckNotBusy();
  const std::int32_t number = IntOf(value);
  if (number < 1 || number > kMaxDevices)
    throw EErrorDrv(kResultInvalidValue, kParamCurrentDeviceNumber);
  TLogicalDevices& devices = Devices();
  if (devices.GetCurrent() && devices.GetCurrent()->Number() == number) return;
  bool found = false;
  // Searched before selecting, so an unknown number leaves the current device selected.
  for (std::int32_t i = 0; i < devices.GetCount() && !found; ++i)
    found = devices.GetItem(i)->Number() == number;
  if (!found) throw EErrorDrv(kResultDeviceNotFound);
  devices.SelectByNumber(number);
  ApplyIgnoringFailure(*this);
}

void TQlinM45::Get_CurrentDeviceName(Variant& out) { out = ToVariant(CurrentDevice().Name()); }
void TQlinM45::Set_CurrentDeviceName(const Variant& value) {
  CurrentDevice().SetName(FromVariant<AnsiString>(value));
}

void TQlinM45::Get_DeviceCount(Variant& out) { out = Variant::Int32(Devices().GetCount()); }

void TQlinM45::Get_DeviceDescription(Variant& out) { out = Variant::String(u"Квиллон"); }

void TQlinM45::Get_LockDevices(Variant& out) { out = Variant::Bool(Devices().LockDevices()); }
void TQlinM45::Set_LockDevices(const Variant& value) { Devices().SetLockDevices(BoolOf(value)); }

namespace {
std::atomic<TPropertiesHandler> propertiesHandler{nullptr};
}  // namespace

void TQlinM45::ShowProperties() {
  fiscal::addin1c::CAUUID pages;
  // The object's own page list decides whether there is anything to show.
  automation::OleCheck(GetPages(&pages));
  const bool any = pages.count > 0;
  // The block belongs to this caller, so it is freed before either way out.
  fiscal::addin1c::FreePages(pages);
  if (!any) return;
  const TPropertiesHandler handler = propertiesHandler.load();
  if (handler == nullptr || automation::Failed(handler(this)))
    throw EErrorDrv(kResultModulesNotLoaded);
}

void SetPropertiesHandler(TPropertiesHandler handler) noexcept { propertiesHandler = handler; }

void TQlinM45::AddDevice() {
  CheckNotBusy();
  TLogicalDevices& devices = Devices();
  // Keeps the count within the range that the index and number setters accept.
  if (devices.GetCount() >= kMaxDevices) throw EErrorDrv(kResultCannotAddDevice);
  devices.CreateDevice();
  ApplyIgnoringFailure(*this);
}

void TQlinM45::DeleteDevice() {
  CheckNotBusy();
  TLogicalDevices& devices = Devices();
  // The last device stays, because the other members need a current one.
  if (devices.GetCount() <= 1) throw EErrorDrv(kResultCannotDeleteDevice);
  devices.DeleteCurrent();
  ApplyIgnoringFailure(*this);
}

void TQlinM45::Get_PortNumber(Variant& out) { out = Variant::Int32(CurrentDevice().CommN()); }
void TQlinM45::Set_PortNumber(const Variant& value) {
  const std::int32_t port = IntOf(value);
  if (port < 1 || port > 32) throw EErrorDrv(kResultInvalidValue, kParamPortNumber);
  TLogicalDevice& device = CurrentDevice();
  // An unchanged port sends nothing to the server.
  if (port == device.CommN()) return;
  Link().GetPortConnect()->SetPCCommNumber(port);
  // Stored after the put and before the server's answer is checked: a put that throws leaves the
  // old number, while a refusal found by CheckServer leaves the new one.
  device.SetCommN(port);
  CheckServer(device);
}

void TQlinM45::Get_DeviceEnabled(Variant& out) {
  out = Variant::Bool(CurrentDevice().DeviceEnabled());
}
void TQlinM45::Set_DeviceEnabled(const Variant& value) {
  const bool enabled = BoolOf(value);
  TLogicalDevice& device = CurrentDevice();
  Link().GetPortConnect()->SetPCConnected(enabled);
  // Checked before the device is changed, so a refusal keeps the old flag.
  Link().CheckError();
  device.SetDeviceEnabled(enabled);
}

void TQlinM45::Get_BaudRate(Variant& out) { out = Variant::Int32(CurrentDevice().BaudRate()); }
void TQlinM45::Set_BaudRate(const Variant& value) {
  const std::int32_t index = IntOf(value);
  bool allowed = false;
  // The value is an index of a speed and not the speed itself. It is compared as a full integer
  // before the cast below narrows it, so 256 is refused and does not wrap to 0.
  for (std::uint8_t a : kAllowedBaudRates) allowed = allowed || a == index;
  if (!allowed) throw EErrorDrv(kResultInvalidValue, kParamBaudRate);
  TLogicalDevice& device = CurrentDevice();
  if (index == device.BaudRate()) return;
  Link().GetPortConnect()->SetPCBaudRate(index);
  device.SetBaudRate(static_cast<std::uint8_t>(index));
  CheckServer(device);
}

void TQlinM45::Get_AccessPassword(Variant& out) {
  out = Variant::Int32(CurrentDevice().AccessPassword());
}
void TQlinM45::Set_AccessPassword(const Variant& value) {
  const std::int32_t password = IntOf(value);
  if (password < 0 || password > kAccessPasswordMax)
    throw EErrorDrv(kResultInvalidValue, kParamAccessPassword);
  // Kept in the device only; nothing is sent over the link.
  CurrentDevice().SetAccessPassword(password);
}

void TQlinM45::Get_UseAccessPassword(Variant& out) {
  out = Variant::Bool(CurrentDevice().UseAccessPassword());
}
void TQlinM45::Set_UseAccessPassword(const Variant& value) {
  CurrentDevice().SetUseAccessPassword(BoolOf(value));
}

void TQlinM45::Get_Protocol(Variant& out) { out = Variant::Int32(CurrentDevice().Protocol()); }
void TQlinM45::Set_Protocol(const Variant& value) {
  const std::int32_t protocol = IntOf(value);
  if (protocol < 0 || protocol > 3) throw EErrorDrv(kResultInvalidValue, kParamProtocol);
  TLogicalDevice& device = CurrentDevice();
  if (protocol == device.Protocol()) return;
  const auto port = Link().GetPortConnect();
  port->SetPCProtocol(protocol);
  // The protocol is stored only once the server has accepted it, unlike the port and the speed.
  Link().CheckError();
  device.SetProtocol(static_cast<std::uint8_t>(protocol));
  // The connection state is taken from the link and not assumed to have survived the change.
  device.SetDeviceEnabled(port->PCConnected());
}

// ---- Deviating members ---------------------------------------------------------------

void TQlinM45::Get_ApplicationHandle(Variant& out) {
  out = Variant::Int32(Shared().ApplicationHandle);
}

void TQlinM45::Set_ApplicationHandle(const Variant& value) {
  // Stored before the name is sent, so the handle is kept even when there is no link and the call
  // ends in an error.
  Shared().ApplicationHandle = IntOf(value);
  WideString name;
  if (Shared().ApplicationHandle == 0) {
    name = u"Неизвестное приложение";
  } else {
    name = fiscal::CurrentUiServices().ApplicationTitle();
    // The running program's name stands in when the application has no title.
    if (name.empty()) name = ProgramName();
    if (name.size() > kApplicationNameMax) name.resize(kApplicationNameMax);
  }
  Link().GetLocalServer()->SetLSRemoteApplicationName(name);
}

void TQlinM45::SetValue() {
  TInternal& object = Current();
  // The operation goes first: if it throws, the link keeps its speed.
  object.SetValue();
  const TProperty& bag = *Shared().DriverProperties;
  const std::int32_t purpose = bag.ValuePurpose;
  const std::int32_t port = object.LinkPortCode;
  // Purpose 7 applies whatever the port code is, while 34, 35 and 36 apply only when the link uses
  // port code 1, 2 or 3 respectively. Purpose 35 with port code 1 therefore changes nothing here.
  const bool lineSpeed = purpose == 7 || (purpose == 34 && port == 1) ||
                         (purpose == 35 && port == 2) || (purpose == 36 && port == 3);
  // Written as a negated comparison so that NaN is refused too, and the bound keeps the rounding
  // below within range.
  if (!lineSpeed || !(std::fabs(bag.Value) < 100)) return;
  // Halfway values round away from zero.
  const long setting = std::lround(bag.Value);
  // Settings 1 to 9 select entries 0 to 8. A value of 2.5 rounds to 3 and takes entry 2, while 0.4
  // rounds to 0 and leaves the speed alone.
  if (setting < 1 || setting > 9) return;
  // Uses the property's setter, so the allowed-speed check, the link and the stored device value
  // are handled as for a host's own change.
  Set_BaudRate(Variant::Int32(kSpeedSettingBaudRates[setting - 1]));
}

void TQlinM45::SetCaption() {
  const TProperty& bag = *Shared().DriverProperties;
  const bool password = bag.CaptionPurpose == kPasswordCaptionPurpose;
  // Parsed before the operation runs, so a malformed password is refused while the register still
  // has its old one.
  const std::int32_t number = password ? PasswordNumber(bag.Caption, kParamCaption) : 0;
  Current().SetCaption();
  // Stored only after the operation succeeded, so the device does not take up a password that the
  // register refused.
  if (password) Set_AccessPassword(Variant::Int32(number));
}

void TQlinM45::SetPassword() {
  // Same order as in SetCaption: check the text, run the operation, then store the number. "0042"
  // is stored as 42.
  const std::int32_t number = PasswordNumber(Shared().DriverProperties->Password, kParamPassword);
  Current().SetPassword();
  Set_AccessPassword(Variant::Int32(number));
}

}  // namespace quillon
