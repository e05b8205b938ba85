/*
 * Connects a 1C host to the register driver by turning tables of members into callable functions,
 * procedures and properties. Each table row carries a handler that converts the host's variants by
 * the driver member's own C++ types, calls the driver and converts the result back. Initialize
 * creates the driver and registers the rows; DoInit then loads the connection settings into the
 * driver and DoDone writes them out. Failures leave a handler as exceptions, and the error methods
 * choose a code and a text for them. Small delegating objects answer the extra COM interfaces on
 * behalf of the add-in and share its reference count.
 */
#include "addin1c/vorkel_fprt1c.h"

#include <tuple>
#include <type_traits>
#include <utility>

#include "addin1c/vorkel_devices.h"
#include "component/vorkfprtvcl/vork_errors.h"
#include "platform/ui/ui_services.h"

namespace fiscal::addin1c {

using namespace automation;
using namespace vorkfprt;

namespace {
#include "addin1c/vorkel_fprt1c_texts.inc"

constexpr char kProfileName[] = "VorkelFPrt1C";
constexpr std::size_t kModuleNameChars = 4096;

// ---- Conversions of the host's values to the driver's argument types.

template <class T>
T FromHost(const Variant& v) {
  using U = std::decay_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return v.AsBoolean();
  } else if constexpr (std::is_enum_v<U>) {
    // An ordinal out of 0..255 is refused, never cut to its low byte.
    const std::int32_t n = v.AsInteger();
    if (n < 0 || n > 255) throw EVariantError(VariantErrorKind::kOverflow);
    return static_cast<U>(n);
  } else if constexpr (std::is_same_v<U, int>) {
    return v.AsInteger();
  } else if constexpr (std::is_same_v<U, Currency>) {
    return v.AsCurrency();
  } else if constexpr (std::is_same_v<U, TDateTime>) {
    return v.AsDouble();  // a date gives its day count; a text must be a number
  } else {
    // A driver parameter of a type not listed above stops the build here instead of being treated
    // as text.
    static_assert(std::is_same_v<U, WideString>);
    return v.AsString();
  }
}

// Describes a parameter by one letter. The branches must follow those of FromHost, since the
// letters tell how that function will convert each value.
template <class T>
char CodeOf() {
  using U = std::decay_t<T>;
  if constexpr (std::is_same_v<U, bool>)
    return 'B';
  else if constexpr (std::is_enum_v<U>)
    return 'E';
  else if constexpr (std::is_same_v<U, int>)
    return 'I';
  else if constexpr (std::is_same_v<U, Currency>)
    return 'C';
  else if constexpr (std::is_same_v<U, TDateTime>)
    return 'D';
  else
    return 'S';
}

// Enumerations go out as their ordinal. Narrow text is widened first; whatever type is left must
// be one a WideString can be built from.
template <class R>
Variant ToHost(const R& value) {
  if constexpr (std::is_same_v<R, bool>)
    return Variant::Bool(value);
  else if constexpr (std::is_enum_v<R>)
    return Variant::Int32(static_cast<std::int32_t>(value));
  else if constexpr (std::is_same_v<R, int>)
    return Variant::Int32(value);
  else if constexpr (std::is_same_v<R, Currency>)
    return Variant::Money(value);
  else if constexpr (std::is_same_v<R, TDateTime>)
    return Variant::Date(value);
  else if constexpr (std::is_same_v<R, std::string>)
    return Variant::String(AnsiToWide(value));
  else
    return Variant::String(WideString(value));
}

// Takes a member function pointer apart into result and parameter types. const and noexcept are
// part of such a pointer's type, so each combination needs its own specialisation; they all
// inherit from the plain one. Decaying the parameters makes the tuple hold values, not references
// to temporaries.
template <class M>
struct MemberTraits;
template <class R, class C, class... A>
struct MemberTraits<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <class R, class C, class... A>
struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct MemberTraits<R (C::*)(A...) noexcept> : MemberTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct MemberTraits<R (C::*)(A...) const noexcept> : MemberTraits<R (C::*)(A...)> {};

template <class Args, std::size_t... K>
Args ConvertArgs(const Variant& params, std::index_sequence<K...>) {
  // Braced initialisation converts in order, all before the driver is called.
  return Args{FromHost<std::tuple_element_t<K, Args>>(Param(params, static_cast<int>(K)))...};
}

template <class Args, std::size_t... K>
std::string CodesOf(std::index_sequence<K...>) {
  // The braces choose the list constructor, one character per parameter: a member taking an int
  // and a WideString gives "IS", one without parameters an empty string.
  return std::string{CodeOf<std::tuple_element_t<K, Args>>()...};
}

// A row calling driver member M with every parameter converted by its type.
template <auto M>
TVorkMethodRow Bind() {
  using Traits = MemberTraits<decltype(M)>;
  using Args = typename Traits::Args;
  using Seq = std::make_index_sequence<std::tuple_size_v<Args>>;
  // `names` stays null here; Named fills it in when the member table is put together.
  TVorkMethodRow row{};
  row.paramCount = static_cast<int>(std::tuple_size_v<Args>);
  row.function = !std::is_void_v<typename Traits::Result>;
  row.codes = CodesOf<Args>(Seq{});
  // The lambda captures nothing, because the row stores it as a plain function pointer; M and the
  // types come from the template.
  row.call = [](TVorkelFPrt1C& addin, const Variant& params, Variant* result) {
    // The converted values live in this local tuple until the driver returns. Should a member take
    // a parameter by reference, it would change this copy, not the host's value.
    Args args = ConvertArgs<Args>(params, Seq{});
    std::apply(
        [&](auto&... a) {
          if constexpr (std::is_void_v<typename Traits::Result>) {
            (addin.Driver().*M)(a...);
          } else {
            Variant value = ToHost((addin.Driver().*M)(a...));
            // `result` is null when the host calls the member as a procedure; the driver has done
            // its work by then and only the value is dropped.
            if (result) *result = std::move(value);
          }
        },
        args);
  };
  return row;
}

// Ten values, of which the driver takes the first nine.
TVorkMethodRow AddBarcodeRow() {
  TVorkMethodRow row = Bind<&TVorkelFPrt::AddBarcode>();
  // Only the count and the codes grow. The bound call still walks the driver's own parameters, so
  // the tenth value is accepted whatever its type and not converted.
  row.paramCount = 10;
  row.codes += 'X';
  return row;
}

// The register's date without its time of day.
TVorkMethodRow QueryEcrDateTimeRow() {
  TVorkMethodRow row = Bind<&TVorkelFPrt::QueryEcrDateTime>();
  // Replaces just the handler; the count, codes and function flag from Bind still fit, as the
  // call's shape is the same.
  row.call = [](TVorkelFPrt1C& addin, const Variant&, Variant* result) {
    const TDateTime value = DateOf(addin.Driver().QueryEcrDateTime());
    if (result) *result = Variant::Date(value);
  };
  return row;
}

// Filled in by hand because LoadSettings belongs to the add-in, while Bind calls members of the
// driver.
TVorkMethodRow LoadSettingsRow() {
  TVorkMethodRow row{};
  row.paramCount = 1;
  row.function = true;
  row.codes = "I";
  row.call = [](TVorkelFPrt1C& addin, const Variant& params, Variant* result) {
    const int device = FromHost<int>(Param(params, 0));
    const bool loaded = addin.LoadSettings(device);
    if (result) *result = Variant::Bool(loaded);
  };
  return row;
}

template <auto Get>
TVorkPropertyRow ReadOnly() {
  return {nullptr,
          [](TVorkelFPrt1C& addin, Variant& value) { value = ToHost((addin.Driver().*Get)()); },
          nullptr};
}

// The conversion follows the setter's parameter, not the getter's result, so the two may differ,
// for instance when the getter returns a reference.
template <auto Get, auto Set>
TVorkPropertyRow ReadWrite() {
  using Traits = MemberTraits<decltype(Set)>;
  using Arg = std::tuple_element_t<0, typename Traits::Args>;
  return {nullptr,
          [](TVorkelFPrt1C& addin, Variant& value) { value = ToHost((addin.Driver().*Get)()); },
          [](TVorkelFPrt1C& addin, const Variant& value) {
            (addin.Driver().*Set)(FromHost<Arg>(value));
          }};
}

// The flag is kept in the add-in object and not in the driver, so the driver templates above
// cannot serve it.
TVorkPropertyRow ErrLoggingRow() {
  return {nullptr,
          [](TVorkelFPrt1C& addin, Variant& value) { value = Variant::Bool(addin.ErrLogging); },
          [](TVorkelFPrt1C& addin, const Variant& value) { addin.ErrLogging = value.AsBoolean(); }};
}

template <class Row>
Row Named(const char16_t* names, Row row) {
  row.names = names;
  return row;
}

#include "addin1c/vorkel_fprt1c_members.inc"

// Turns each CR LF pair into one blank: "a\r\nb" becomes "a b". A lone CR or LF is kept, and the
// length check keeps a CR at the very end from looking past the text.
WideString OneLine(const WideString& text) {
  WideString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += u' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// Built on the first call and kept until the program ends, so all add-in objects share one table.
const std::vector<TVorkMethodRow>& VorkMethodRows() {
  static const std::vector<TVorkMethodRow> rows = MakeMethodRows();
  return rows;
}

const std::vector<TVorkPropertyRow>& VorkPropertyRows() {
  static const std::vector<TVorkPropertyRow> rows = MakePropertyRows();
  return rows;
}

// Code 0 is passed on but not counted, so the counter moves only for real failures. RunMember and
// GetErrorText compare it just for being different, so a wrap of the unsigned value does no harm
// to that test.
void VorkelFPrt1C::TVorkelFPrtProxy::SetError(int code, int codeEx, const WideString& msg) {
  TVorkelFPrt::SetError(code, codeEx, OneLine(msg));
  if (code != 0) ++errorSerial_;
}

// ---- Interfaces answered by parts of the object; their references count on it.

template <class I>
class Delegating : public I {
 public:
  // Holds a plain reference to the owner. The owner holds this object in a unique_ptr, so a
  // counted reference back would form a cycle and the add-in would never be freed.
  explicit Delegating(TVorkelFPrt1C& owner) noexcept : owner_(owner) {}
  // Asking the owner keeps the COM identity rule: every interface of the add-in leads to the same
  // set of interfaces.
  HRESULT QueryInterface(const GUID& iid, void** object) noexcept override {
    return owner_.QueryInterface(iid, object);
  }
  std::uint32_t AddRef() noexcept override { return owner_.AddRef(); }
  std::uint32_t Release() noexcept override { return owner_.Release(); }

 protected:
  // Protected and not virtual, so nobody can delete a part through this base; the owner's
  // unique_ptr destroys the final class.
  ~Delegating() = default;
  TVorkelFPrt1C& Owner() noexcept { return owner_; }

 private:
  TVorkelFPrt1C& owner_;
};

// Gives typed access to the connection settings without the host's variants. The getters and
// setters work on the same driver and the same ErrLogging flag as the member tables, so a change
// made here is seen there at once.
class TVorkelFPrt1C::TVork1CInternal final : public Delegating<IVork1CInternal> {
 public:
  using Delegating::Delegating;

  HRESULT get_PortNum(std::int32_t* v) noexcept override {
    return Get(v, Owner().Driver().PortNum());
  }
  HRESULT put_PortNum(std::int32_t v) noexcept override {
    return Put([&] { Owner().Driver().SetPortNum(v); });
  }
  HRESULT get_BaudRate(std::int32_t* v) noexcept override {
    return Get(v, Owner().Driver().BaudRate());
  }
  HRESULT put_BaudRate(std::int32_t v) noexcept override {
    return Put([&] { Owner().Driver().SetBaudRate(v); });
  }
  HRESULT get_Password(std::u16string* v) noexcept override {
    return Put([&] { *v = Owner().Driver().Password(); });
  }
  HRESULT put_Password(const char16_t* v) noexcept override {
    // A null text is taken as an empty password.
    return Put([&] { Owner().Driver().SetPassword(v ? v : u""); });
  }
  HRESULT get_InternalTimeout(std::int32_t* v) noexcept override {
    return Get(v, Owner().Driver().InternalTimeout());
  }
  HRESULT put_InternalTimeout(std::int32_t v) noexcept override {
    return Put([&] { Owner().Driver().SetInternalTimeout(v); });
  }
  HRESULT get_ExternalTimeout(std::int32_t* v) noexcept override {
    return Get(v, Owner().Driver().ExternalTimeout());
  }
  HRESULT put_ExternalTimeout(std::int32_t v) noexcept override {
    return Put([&] { Owner().Driver().SetExternalTimeout(v); });
  }
  HRESULT get_ErrLogging(std::int16_t* v) noexcept override {
    // COM's 16-bit boolean has -1 as true, with all bits set; the setter takes anything but 0 as
    // true.
    return Get(v, static_cast<std::int16_t>(Owner().ErrLogging ? -1 : 0));
  }
  HRESULT put_ErrLogging(std::int16_t v) noexcept override {
    Owner().ErrLogging = v != 0;
    return S_OK;
  }
  HRESULT get_Active(std::int16_t* v) noexcept override {
    return Get(v, static_cast<std::int16_t>(Owner().Driver().Active() ? -1 : 0));
  }
  HRESULT put_Active(std::int16_t v) noexcept override {
    return Put([&] { Owner().Driver().SetActive(v != 0); });
  }

 private:
  // T is deduced from both arguments, so their types must agree. The flag getters cast to
  // std::int16_t for this reason, as the conditional expression alone would be an int.
  template <class T>
  static HRESULT Get(T* out, T value) noexcept {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  // A failure of the driver is E_UNEXPECTED; nothing goes to the error log.
  template <class F>
  static HRESULT Put(F&& body) noexcept {
    // The interface methods are noexcept, so an exception that got past this point would end the
    // process.
    try {
      body();
      return S_OK;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
};

// Needs `pages` to outlive it. Initialize creates the page list first, and the member order in the
// class destroys this object before the list.
class TVorkelFPrt1C::PagesInterface final : public Delegating<ISpecifyPropertyPages> {
 public:
  PagesInterface(TVorkelFPrt1C& owner, TZrPropertyPages& pages) noexcept
      : Delegating(owner), pages_(pages) {}
  HRESULT GetPages(CAUUID* pages) noexcept override { return pages_.GetPages(pages); }

 private:
  TZrPropertyPages& pages_;
};

// Lets a query for IDispatch succeed although each of its own methods answers E_NOTIMPL. The
// members are offered through the functions and properties registered in Initialize instead.
class TVorkelFPrt1C::DispatchInterface final : public Delegating<IDispatch> {
 public:
  using Delegating::Delegating;
  HRESULT GetTypeInfoCount(std::uint32_t*) noexcept override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void**) noexcept override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const char16_t*, DISPID*) noexcept override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, std::uint16_t, Variant*, std::uint32_t, Variant*,
                 ExcepInfo*) noexcept override {
    return E_NOTIMPL;
  }
};

// ---- The add-in object.

TVorkelFPrt1C::TVorkelFPrt1C(const ComObjectFactory* factory) : TZrAddInObject(factory) {}

// Defined here because the unique_ptr members need the complete nested classes to destroy them,
// and these are complete only in this source file.
TVorkelFPrt1C::~TVorkelFPrt1C() = default;

// Must run before Driver() or the handlers are used, since driver_ is null until then. The driver
// and the page list come before the parts that work with them: PagesInterface takes a reference to
// *pages_ at once.
void TVorkelFPrt1C::Initialize() {
  TZrAddInObject::Initialize();
  driver_ = std::make_unique<VorkelFPrt1C::TVorkelFPrtProxy>();
  pages_ = std::make_unique<TZrPropertyPages>(
      [this](const TZrPropertyPages::TDefinePage& define) { EnumPropertyPages(define); });
  pagesInterface_ = std::make_unique<PagesInterface>(*this, *pages_);
  internal_ = std::make_unique<TVork1CInternal>(*this);
  dispatch_ = std::make_unique<DispatchInterface>(*this);
  // The events go through virtual methods, so a derived add-in changes the reaction by overriding
  // them, without setting the callbacks again.
  driver_->OnPrinterError = [this](TVorkelFPrt&) { PrinterError(); };
  driver_->OnDisplayError = [this](TVorkelFPrt&) { DisplayError(); };
  driver_->OnNoResponse = [this](TVorkelFPrt&) { NoResponse(); };
  driver_->OnStatusUpdate = [this](TVorkelFPrt&) { StatusUpdate(); };
  driver_->OnConnStateUpdate = [this](TVorkelFPrt&) { ConnStateUpdate(); };

  for (const TVorkMethodRow& row : VorkMethodRows()) {
    const auto call = row.call;
    // A function passes the address of its result, a procedure passes null; the row's handler is
    // the same kind in both cases.
    if (row.function)
      AddFunc(WideToAnsi(row.names), row.paramCount, [this, call](const Variant& p, Variant& r) {
        RunMember([&] { call(*this, p, &r); });
      });
    else
      AddProc(WideToAnsi(row.names), row.paramCount,
              [this, call](const Variant& p) { RunMember([&] { call(*this, p, nullptr); }); });
  }
  for (const TVorkPropertyRow& row : VorkPropertyRows()) {
    const auto get = row.get;
    const auto set = row.set;
    // Without a set handler an empty setter is registered. A closure made regardless would hold a
    // null pointer and call it on the first assignment.
    AddProperty(
        WideToAnsi(row.names), [this, get](Variant& v) { get(*this, v); },
        set ? TZrPropSetter([this, set](const Variant& v) { RunMember([&] { set(*this, v); }); })
            : TZrPropSetter());
  }
}

// If the driver's count is 4 before the call and 5 after a failure, GetErrorText sees the
// difference and uses the driver's message. If it is still 4, the stored message is from an
// earlier call and the exception's own text is used.
template <class F>
void TVorkelFPrt1C::RunMember(F&& body) {
  callSerial_ = driver_->ErrorSerial();
  body();
}

// The cast to the interface type must come before the conversion to void*, because the caller will
// use the bare address as that interface. No reference is added here.
void* TVorkelFPrt1C::FindInterface(const GUID& iid) noexcept {
  if (iid == IID_IVork1CInternal) return static_cast<IVork1CInternal*>(internal_.get());
  if (iid == ISpecifyPropertyPages::kIID)
    return static_cast<ISpecifyPropertyPages*>(pagesInterface_.get());
  if (iid == IID_IDispatch) return static_cast<IDispatch*>(dispatch_.get());
  return TZrAddInObject::FindInterface(iid);
}

// Groups the driver's exceptions under three host codes, derived classes included. A null pointer
// or any other exception fits none of the casts and goes to the base class.
int TVorkelFPrt1C::GetErrorCode(const std::exception* e) {
  if (dynamic_cast<const EVorkNoResponse*>(e) || dynamic_cast<const EVorkUnknownDevice*>(e))
    return 1006;
  if (dynamic_cast<const EVorkInvalidArg*>(e) || dynamic_cast<const EVorkNoProperty*>(e))
    return 1003;
  if (dynamic_cast<const EVorkBadResponse*>(e) || dynamic_cast<const EVorkEcrError*>(e))
    return 1004;
  return TZrAddInObject::GetErrorCode(e);
}

AnsiString TVorkelFPrt1C::GetErrorText(const std::exception* e) {
  // The driver's stored message describes only the driver's own failure; a
  // conversion or settings failure of this call keeps its own text.
  if (dynamic_cast<const EVorkError*>(e) && driver_->ErrorSerial() != callSerial_ &&
      driver_->ErrCode() != 0)
    return WideToAnsi(driver_->ErrMessage());
  return TZrAddInObject::GetErrorText(e);
}

// Settles the text decoding from the host's module name and then moves the stored settings into
// the driver.
void TVorkelFPrt1C::DoInit() {
  TZrAddInObject::DoInit();
  const onec::WindowHandle window = GetAppMainFrame();
  // Without a main window the name is empty, so the search below fails and special decoding is
  // switched off.
  std::string module = window ? window->moduleFileName : std::string();
  // Only the first 4096 characters take part in the search.
  if (module.size() > kModuleNameChars) module.resize(kModuleNameChars);
  driver_->SetSpecialDecoding(module.find("1cv7") != std::string::npos);

  RegisterProfileAs(kProfileName);
  struct Setting {
    const char* name;
    int (TVorkelFPrt::*get)() const noexcept;
    void (TVorkelFPrt::*set)(int);
  };
  // Pairs each profile name with its getter and setter, so one loop can treat all integer settings
  // alike.
  const Setting settings[] = {
      {"PortNum", &TVorkelFPrt::PortNum, &TVorkelFPrt::SetPortNum},
      {"BaudRate", &TVorkelFPrt::BaudRate, &TVorkelFPrt::SetBaudRate},
      {"InternalTimeout", &TVorkelFPrt::InternalTimeout, &TVorkelFPrt::SetInternalTimeout},
      {"ExternalTimeout", &TVorkelFPrt::ExternalTimeout, &TVorkelFPrt::SetExternalTimeout},
  };
  for (const Setting& s : settings) {
    Variant value;
    // The driver's present value goes in along with the name, and what comes back is converted and
    // set. A value that is no integer throws out of DoInit.
    ReadProfileValue(s.name, Variant::Int32(((*driver_).*s.get)()), value);
    ((*driver_).*s.set)(value.AsInteger());
  }
  Variant logging;
  ReadProfileValue("ErrLogging", Variant::Bool(ErrLogging), logging);
  ErrLogging = logging.AsBoolean();
}

// Writes the five names that DoInit reads, so a name changed in one place must be changed in the
// other. The password is not among them. driver_ is still alive here, as it goes only with the
// object.
void TVorkelFPrt1C::DoDone() {
  TZrAddInObject::DoDone();
  RegisterProfileAs(kProfileName);
  WriteProfileValue("PortNum", Variant::Int32(driver_->PortNum()));
  WriteProfileValue("BaudRate", Variant::Int32(driver_->BaudRate()));
  WriteProfileValue("InternalTimeout", Variant::Int32(driver_->InternalTimeout()));
  WriteProfileValue("ExternalTimeout", Variant::Int32(driver_->ExternalTimeout()));
  WriteProfileValue("ErrLogging", Variant::Bool(ErrLogging));
}

void TVorkelFPrt1C::EnumPropertyPages(const TZrPropertyPages::TDefinePage& definePage) {
  definePage(CLSID_VorkelFPrt1CPage);
}

// Only Yes asks the driver to repeat the operation; any other answer sets the flag to false.
void TVorkelFPrt1C::AskRetry() {
  const int answer = CurrentUiServices().MessageBox(kPrinterQuestion, kQuestionCaption,
                                                    mb::MB_YESNO | mb::MB_ICONERROR);
  driver_->SetRetryOperation(answer == mb::IDYES);
}

void TVorkelFPrt1C::PrinterError() { AskRetry(); }
void TVorkelFPrt1C::DisplayError() { AskRetry(); }

// Takes a positive number as it is and replaces 0 or less by the stored default: with a default of
// 3, LoadSettings(0) reads the subkey "3". An open connection is refused before the try block, so
// the host gets that as an error and not as a false result.
bool TVorkelFPrt1C::LoadSettings(int deviceNumber) {
  if (driver_->Active()) throw EVorkConnOpened();
  try {
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    const AnsiString root = "\\" + GetDevicesKeyPath();
    if (deviceNumber <= 0 && reg.OpenKey(root, false) && reg.ValueExists("DefaultDevNumber"))
      deviceNumber = reg.ReadInteger("DefaultDevNumber");
    // Still 0 or less when there is no usable default; that and a missing subkey both give false
    // with the settings untouched.
    if (deviceNumber <= 0 || !reg.OpenKey(root + "\\" + std::to_string(deviceNumber), false))
      return false;
    TVorkelFPrt& d = *driver_;
    // The setters run one after another, so a failure at the third would leave the port and speed
    // of the new device with the timeouts of the old one. The saved values undo that.
    const int port = d.PortNum(), baud = d.BaudRate(), internal = d.InternalTimeout(),
              external = d.ExternalTimeout();
    const bool logging = ErrLogging;
    try {
      d.SetPortNum(reg.ReadInteger("PortNum"));
      d.SetBaudRate(reg.ReadInteger("BaudRate"));
      d.SetInternalTimeout(reg.ReadInteger("InternalTimeout"));
      d.SetExternalTimeout(reg.ReadInteger("ExternalTimeout"));
      ErrLogging = reg.ReadBool("ErrLogging");
    } catch (...) {
      d.SetPortNum(port);
      d.SetBaudRate(baud);
      d.SetInternalTimeout(internal);
      d.SetExternalTimeout(external);
      ErrLogging = logging;
      // The handlers below turn registry and conversion failures into false; an exception of
      // another kind, such as one thrown by a driver setter, goes on to the caller.
      throw;
    }
    return true;
  } catch (const ERegistryException&) {
    return false;
  } catch (const EVariantError&) {
    return false;
  }
}

// ---- Class factory and server.

namespace {

// The creating lambda asks VorkelFPrt1CFactory() for the factory only when an object is made. By
// then the static there is complete; asking during this constructor would enter its initialisation
// again.
class TVorkelFPrt1CFactory final : public ComObjectFactory {
 public:
  TVorkelFPrt1CFactory()
      : ComObjectFactory(CLSID_VorkelFPrt1C, "VorkelFPrt1C", WideToAnsi(kClassDescription),
                         Instancing::kMultiInstance, "Apartment", [] {
                           return TZrAddInObject::Create<TVorkelFPrt1C>(&VorkelFPrt1CFactory());
                         }) {}
  AnsiString GetProgID() const override {
    return ClassName().empty() ? AnsiString() : "AddIn." + ClassName();
  }
};

}  // namespace

// The factory lives in a function static, built on first use, so the address given to each new
// add-in object stays valid while the program runs.
const ComObjectFactory& VorkelFPrt1CFactory() {
  static const TVorkelFPrt1CFactory factory;
  return factory;
}

}  // namespace fiscal::addin1c
