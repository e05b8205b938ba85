// An in-process server with one class "Fiscal.TestCounter": a counter with
// a read-write property Value and a method Add(n) answering the new value.

#include "platform/automation/com_server.h"
#include "platform/automation/dispatch_table.h"

namespace {

using namespace fiscal::automation;

constexpr GUID kCounterClass = Guid("{6B1C3E22-5D7A-4C1B-9E3F-0A1B2C3D4E5F}");

constexpr DispatchMember kCounterMembers[] = {
    {1, u"Value", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, 0},
    {2, u"Add", DISPATCH_METHOD, 1},
};

// The table is built on the first call and shared by all counters, since the names are the same
// for each object.
const DispatchNames& CounterNames() {
  static const DispatchNames names(kCounterMembers);
  return names;
}

// Each object keeps its own value_, starting at 0. Names and call rules come from the shared
// table, so Invoke has only the two members' work to do.
class Counter final : public ComObject<IDispatch> {
 public:
  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void**) noexcept override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const char16_t* name, DISPID* id) noexcept override {
    return CounterNames().GetIDsOfNames(name, id);
  }
  HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::uint32_t argCount,
                 Variant* result, ExcepInfo*) noexcept override {
    // Must come before args is touched: a put or an Add that passes has one argument, so args[0]
    // exists.
    const HRESULT check = CounterNames().CheckInvoke(id, flags, argCount);
    if (Failed(check)) return check;
    // The method is noexcept, so an exception that got out would end the process. Each one becomes
    // an HRESULT here.
    try {
      // A get of Value matches neither branch and goes straight to the result. With Value at 5,
      // Add(3) stores and answers 8.
      if (id == 1 && (flags & DISPATCH_PROPERTYPUT)) {
        value_ = args[0].AsInteger();
      } else if (id == 2) {
        value_ += args[0].AsInteger();
      }
      // The caller may pass no result. A put answers the new value as well.
      if (result) *result = Variant::Int32(value_);
      return S_OK;
    } catch (const EVariantError&) {
      return DISP_E_TYPEMISMATCH;
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  std::int32_t value_ = 0;
};

class CounterFactory final : public ComObjectFactory {
 public:
  CounterFactory()
      : ComObjectFactory(kCounterClass, "TestCounter", "Test counter", Instancing::kMultiInstance,
                         "Apartment", [] { return ComPtr<IUnknown>(new Counter); }) {}
  fiscal::AnsiString GetProgID() const override { return "Fiscal." + ClassName(); }
};

const ComServer& Server() {
  static const CounterFactory factory;
  // The server is given the factory's address, so the factory is declared first; statics are
  // destroyed in reverse order, and it outlives the server.
  static const ComServer server(reinterpret_cast<const void*>(&Server), {&factory});
  return server;
}

}  // namespace

FISCAL_COM_SERVER_ENTRIES(Server())
