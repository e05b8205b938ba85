/*
 * Exposes the register control to late-bound callers through one table, whose rows bind a dispatch
 * id and a name to a member pointer. Templates derive the rest of a row from that pointer: the
 * variant types of parameters and result, and a function that converts the arguments, makes the
 * call and converts the result. Invoke has the name table check the request, finds the row by id,
 * runs its function on the object's own control and turns exceptions into result codes. The
 * factory and the server at the end make the class creatable from outside.
 */
#include "component/vorkfprtctrl/vorkel_fprt_x.h"

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "component/vorkfprtctrl/vorkel_fprt_ctrl.h"
#include "platform/automation/com_server.h"
#include "platform/automation/dispatch_table.h"

namespace vorkfprt {

namespace {

using namespace fiscal::automation;

// ---- Types of a member's parameters and result

template <class M>
struct Signature;
// Parameters are kept decayed, so a const WideString& becomes a WideString that a tuple can store.
template <class C, class R, class... P>
struct Signature<R (C::*)(P...)> {
  using Class = C;
  using Result = R;
  using Params = std::tuple<std::decay_t<P>...>;
};
// const and noexcept belong to a member function's type, so each combination needs a
// specialization of its own; all take their types from the plain one.
template <class C, class R, class... P>
struct Signature<R (C::*)(P...) const> : Signature<R (C::*)(P...)> {};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...) noexcept> : Signature<R (C::*)(P...)> {};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...) const noexcept> : Signature<R (C::*)(P...)> {};

// A type outside this list stops the build when a member using it is put in the table. Keep the
// choices in step with FromVariant and ToVariant, or the type a row declares will differ from the
// one converted.
template <class T>
constexpr VarType TypeOf() {
  using U = std::decay_t<T>;
  if constexpr (std::is_void_v<U>)
    return VT_EMPTY;
  else if constexpr (std::is_same_v<U, bool>)
    return VT_BOOL;
  else if constexpr (std::is_same_v<U, fiscal::Currency>)
    return VT_CY;
  else if constexpr (std::is_same_v<U, fiscal::TDateTime>)
    return VT_DATE;
  else if constexpr (std::is_same_v<U, WideString>)
    return VT_BSTR;
  else if constexpr (std::is_enum_v<U> || std::is_same_v<U, int>)
    return VT_I4;
  else
    static_assert(!sizeof(U*), "no automation type");
}

template <class T>
T FromVariant(const Variant& v) {
  // T is already decayed here. An enum goes through the integer conversion and is cast as it is.
  if constexpr (std::is_same_v<T, bool>)
    return v.AsBoolean();
  else if constexpr (std::is_same_v<T, fiscal::Currency>)
    return v.AsCurrency();
  else if constexpr (std::is_same_v<T, fiscal::TDateTime>)
    return v.AsDate();
  else if constexpr (std::is_same_v<T, WideString>)
    return v.AsString();
  else if constexpr (std::is_enum_v<T>)
    return static_cast<T>(v.AsInteger());
  else
    return v.AsInteger();
}

template <class T>
Variant ToVariant(const T& value) {
  using U = std::decay_t<T>;
  // The last branch serves both int and enums, matching the VT_I4 that TypeOf declares for them.
  if constexpr (std::is_same_v<U, bool>)
    return Variant::Bool(value);
  else if constexpr (std::is_same_v<U, fiscal::Currency>)
    return Variant::Money(value);
  else if constexpr (std::is_same_v<U, fiscal::TDateTime>)
    return Variant::Date(value);
  else if constexpr (std::is_same_v<U, WideString>)
    return Variant::String(value);
  else
    return Variant::Int32(static_cast<std::int32_t>(value));
}

// The control's own members are called on the control, the component's
// (which the control forwards unchanged) on its proxy.
template <class C>
C& Target(TVorkelFPrtCtrl& ctrl) {
  // The class in the member pointer decides the target. Open and Close are taken from the control
  // because it has its own rules for them; the control's forwarders are templates without a single
  // address, so the other rows point at the component's members.
  if constexpr (std::is_same_v<C, TVorkelFPrtCtrl>)
    return ctrl;
  else
    return ctrl.Proxy();
}

template <auto M, std::size_t... I>
Variant CallWith(TVorkelFPrtCtrl& ctrl, const Variant* args, std::index_sequence<I...>) {
  using S = Signature<decltype(M)>;
  using P = typename S::Params;
  // The values live in a local tuple until the member returns, so reference parameters have
  // something to bind to. A conversion that throws leaves the member uncalled.
  auto& target = Target<typename S::Class>(ctrl);
  // Every argument is converted before the call.
  std::tuple<std::tuple_element_t<I, P>...> values{
      FromVariant<std::tuple_element_t<I, P>>(args[I])...};
  if constexpr (std::is_void_v<typename S::Result>) {
    (target.*M)(std::get<I>(values)...);
    return {};
  } else {
    return ToVariant((target.*M)(std::get<I>(values)...));
  }
}

// Gives every member, whatever its parameters, a plain function of one signature, which is what
// the call field of a row can hold.
template <auto M>
Variant Call(TVorkelFPrtCtrl& ctrl, const Variant* args) {
  using P = typename Signature<decltype(M)>::Params;
  return CallWith<M>(ctrl, args, std::make_index_sequence<std::tuple_size_v<P>>{});
}

template <auto M>
constexpr VorkXMember Row(DISPID id, std::u16string_view name, std::uint16_t kind) {
  using S = Signature<decltype(M)>;
  using P = typename S::Params;
  constexpr std::size_t n = std::tuple_size_v<P>;
  static_assert(n <= VorkXMember::kMaxParams);
  // For the control's Close(bool) this gives params {VT_BOOL}, paramCount 1 and result VT_EMPTY.
  // The default argument is not part of the pointer's type, so the call reads args[0]. Slots past
  // paramCount stay zero.
  VorkXMember row{id, name, kind, {}, static_cast<int>(n), TypeOf<typename S::Result>(), &Call<M>};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((row.params[I] = TypeOf<std::tuple_element_t<I, P>>()), ...);
  }
  (std::make_index_sequence<n>{});
  return row;
}

constexpr std::uint16_t kMethod = DISPATCH_METHOD;
constexpr std::uint16_t kGet = DISPATCH_PROPERTYGET;
// A put row carries the property's name, not the setter's: PortNum calls SetPortNum.
constexpr std::uint16_t kPut = DISPATCH_PROPERTYPUT;
using C = TVorkelFPrtCtrl;
using F = TVorkelFPrt;

// clang-format off
const VorkXMember kMembers[] = {
    Row<&C::Open>(201, u"Open", kMethod),
    Row<&C::Close>(202, u"Close", kMethod),
    Row<&F::OpenReceipt>(203, u"OpenReceipt", kMethod),
    Row<&F::AddReceiptItem>(204, u"AddReceiptItem", kMethod),
    Row<&F::CloseReceipt>(206, u"CloseReceipt", kMethod),
    Row<&F::OpenCustomDoc>(207, u"OpenCustomDoc", kMethod),
    Row<&F::CloseCustomDoc>(209, u"CloseCustomDoc", kMethod),
    Row<&F::OpenFiscalDoc>(210, u"OpenFiscalDoc", kMethod),
    Row<&F::CloseFiscalDoc>(213, u"CloseFiscalDoc", kMethod),
    Row<&F::AddSerialNumber>(215, u"AddSerialNumber", kMethod),
    Row<&F::AddHeaderLine>(216, u"AddHeaderLine", kMethod),
    Row<&F::AddDateTime>(217, u"AddDateTime", kMethod),
    Row<&F::AddOperInfo>(218, u"AddOperInfo", kMethod),
    Row<&F::AddDocNumber>(219, u"AddDocNumber", kMethod),
    Row<&F::AddReceiptNumber>(220, u"AddReceiptNumber", kMethod),
    Row<&F::AddAccount>(221, u"AddAccount", kMethod),
    Row<&F::AddTaxPayerNumber>(222, u"AddTaxPayerNumber", kMethod),
    Row<&F::AddItem>(223, u"AddItem", kMethod),
    Row<&F::AddTotal>(226, u"AddTotal", kMethod),
    Row<&F::AddPay>(227, u"AddPay", kMethod),
    Row<&F::AddChange>(228, u"AddChange", kMethod),
    Row<&F::AddFiscalSign>(230, u"AddFiscalSign", kMethod),
    Row<&F::AddCustom>(232, u"AddCustom", kMethod),
    Row<&F::OpenDay>(234, u"OpenDay", kMethod),
    Row<&F::ZReport>(235, u"ZReport", kMethod),
    Row<&F::PrintNonFiscal>(241, u"PrintNonFiscal", kMethod),
    Row<&F::QueryFirmwareInfo>(246, u"QueryFirmwareInfo", kMethod),
    Row<&F::SetHeader>(247, u"SetHeader", kMethod),
    Row<&F::QueryCounter>(250, u"QueryCounter", kMethod),
    Row<&F::EcrModel>(255, u"EcrModel", kGet),
    Row<&F::Generation>(257, u"Generation", kGet),
    Row<&F::SetPortNum>(265, u"PortNum", kPut),
    Row<&F::SetBaudRate>(266, u"BaudRate", kPut),
    Row<&F::SetPassword>(267, u"Password", kPut),
    Row<&F::QueryEcrDateTime>(275, u"QueryEcrDateTime", kMethod),
    Row<&F::SerialNumber>(284, u"SerialNumber", kGet),
    Row<&F::Manufacturer>(296, u"Manufacturer", kGet),
    Row<&F::ModelName>(297, u"ModelName", kGet),
    Row<&F::FirmwareVersion>(298, u"FirmwareVersion", kGet),
    Row<&F::ErrMessage>(316, u"ErrMessage", kGet),
    Row<&F::CheckEcrStatus>(317, u"CheckEcrStatus", kMethod),
    Row<&F::SetNarrowPaper>(334, u"SetNarrowPaper", kMethod),
    Row<&F::XReport>(342, u"XReport", kMethod),
    Row<&F::EcrSubVersion>(357, u"EcrSubVersion", kGet),
    Row<&F::EKLZSupported>(412, u"EKLZSupported", kGet),
    Row<&F::AddEKLZData>(503, u"AddEKLZData", kMethod),
    Row<&F::AddRegNumber>(601, u"AddRegNumber", kMethod),
    Row<&F::QueryParameterBool>(801, u"QueryParameterBool", kMethod),
    Row<&F::PrintHeader>(901, u"PrintHeader", kMethod),
};
// clang-format on

// The dispatch names derived from the member table (a put row's count is
// that of the property read: none).
const DispatchNames& Names() {
  static const std::vector<DispatchMember> members = [] {
    std::vector<DispatchMember> rows;
    for (const VorkXMember& m : kMembers) {
      // A setter with one parameter is therefore listed with 0, the new value not being counted.
      rows.push_back({m.id, m.name, m.kind, m.kind == kPut ? m.paramCount - 1 : m.paramCount});
    }
    return rows;
  }();
  static const DispatchNames names(members);
  return names;
}

// Ids are unique in the table, so the id alone finds the row. Invoke uses the result without a
// null test and relies on CheckInvoke having refused unknown ids.
const VorkXMember* MemberById(DISPID id) {
  for (const VorkXMember& m : kMembers) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

class VorkelFPrtX final : public ComObject<IDispatch, IEventSource, IVorkWidgetHost> {
 public:
  VorkelFPrtX() : ctrl_(std::make_unique<TVorkelFPrtCtrl>()) {
    ctrl_->OnStatusUpdate = [this](TVorkelFPrt&) { sinks_.Fire(kVorkelFPrtXStatusUpdate); };
  }
  // Members are destroyed in reverse order, so sinks_ goes before ctrl_. Clearing the handler
  // first keeps the dying control from firing into a destroyed sink list.
  ~VorkelFPrtX() override { ctrl_->OnStatusUpdate = nullptr; }

  // IDispatch
  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override {
    // A count of 0 tells the host there is no type information, in line with GetTypeInfo's
    // E_NOTIMPL.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void**) noexcept override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const char16_t* name, DISPID* id) noexcept override {
    return Names().GetIDsOfNames(name, id);
  }
  HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::uint32_t argCount,
                 Variant* result, ExcepInfo* excepInfo) noexcept override {
    const HRESULT check = Names().CheckInvoke(id, flags, argCount);
    if (Failed(check)) return check;
    const VorkXMember* member = MemberById(id);
    try {
      // The value is complete before result is touched, so a failed call leaves the caller's
      // variant as it was. A null result just drops the value.
      Variant value = member->call(*ctrl_, args);
      if (result) *result = std::move(value);
      return S_OK;
    } catch (const EVariantError&) {
      // Comes first so that an argument of the wrong type is reported as a mismatch and not as a
      // failure of the member.
      return DISP_E_TYPEMISMATCH;
    } catch (const fiscal::Exception& e) {
      return Raise(e.Message(), excepInfo);
    } catch (const std::exception& e) {
      return Raise(fiscal::Utf8ToWide(e.what()), excepInfo);
    } catch (...) {
      // Invoke is noexcept: an exception passing this point would end the process.
      return E_UNEXPECTED;
    }
  }

  // IEventSource
  HRESULT Advise(IDispatch* sink, std::uint32_t* cookie) noexcept override {
    return sinks_.Advise(sink, cookie);
  }
  HRESULT Unadvise(std::uint32_t cookie) noexcept override { return sinks_.Unadvise(cookie); }

  // IVorkWidgetHost
  QWidget* Widget() noexcept override { return ctrl_.get(); }
  TVorkelFPrtCtrl& Control() noexcept override { return *ctrl_; }

 private:
  static HRESULT Raise(const WideString& text, ExcepInfo* excepInfo) noexcept {
    // The host may pass no record and then gets only the code. Copying the text can itself throw;
    // that is swallowed, and the call still reports DISP_E_EXCEPTION.
    if (excepInfo) {
      try {
        excepInfo->source = u"VorkelFPrtX";
        excepInfo->description = text;
        excepInfo->scode = E_FAIL;
      } catch (...) {
      }
    }
    return DISP_E_EXCEPTION;
  }

  std::unique_ptr<TVorkelFPrtCtrl> ctrl_;
  EventSinks sinks_;
};

class VorkelFPrtXFactory final : public ComObjectFactory {
 public:
  VorkelFPrtXFactory()
      : ComObjectFactory(kVorkelFPrtXClassID, "VorkelFPrtX", "Vorkel register control",
                         Instancing::kMultiInstance, "Apartment", [] {
                           // The object inherits IUnknown through several interfaces, so the cast
                           // to IDispatch picks one of them; a direct conversion would be
                           // ambiguous.
                           return ComPtr<IUnknown>(static_cast<IDispatch*>(new VorkelFPrtX));
                         }) {}
  fiscal::AnsiString GetProgID() const override { return kVorkelFPrtXProgID; }
};

const ComServer& Server() {
  // The server is given the factory's address, so the factory is built first and, as statics die
  // in reverse order, outlives it.
  static const VorkelFPrtXFactory factory;
  static const ComServer server(reinterpret_cast<const void*>(&Server), {&factory});
  return server;
}

}  // namespace

std::span<const VorkXMember> VorkelFPrtXMembers() { return kMembers; }

}  // namespace vorkfprt

// Server has internal linkage, so the entry points must be expanded in this source, and outside
// the namespace, hence the full name.
FISCAL_COM_SERVER_ENTRIES(::vorkfprt::Server())
