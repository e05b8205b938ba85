#pragma once
// The driver library as a host loads it: dlopen by path, its server entries,
// and driver objects made through its class object and called by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/automation/com_server.h"

namespace quillon::test {

using fiscal::automation::ComPtr;
using fiscal::automation::GUID;
using fiscal::automation::HRESULT;
using fiscal::automation::IDispatch;
using fiscal::automation::IUnknown;
using fiscal::automation::Variant;

inline constexpr GUID kQlinM45Class =
    fiscal::automation::Guid("{E4795281-3564-11D4-8E97-0080C87C930A}");
inline constexpr GUID kPageOptionsClass =
    fiscal::automation::Guid("{8DBBD8D1-7B5E-11D3-9BBE-0000E8DC5000}");

class QuillonModule {
 public:
  explicit QuillonModule(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(handle_, nullptr) << dlerror();
    if (handle_ == nullptr) return;
    getClassObject_ = reinterpret_cast<fiscal::automation::DllGetClassObjectFn>(
        dlsym(handle_, "DllGetClassObject"));
    registerServer_ = reinterpret_cast<fiscal::automation::DllRegisterServerFn>(
        dlsym(handle_, "DllRegisterServer"));
    EXPECT_NE(getClassObject_, nullptr);
    EXPECT_NE(registerServer_, nullptr);
  }
  // The library stays loaded: its Qt types may outlive a test.
  QuillonModule(const QuillonModule&) = delete;
  QuillonModule& operator=(const QuillonModule&) = delete;

  bool Loaded() const { return getClassObject_ != nullptr && registerServer_ != nullptr; }
  HRESULT Register() const { return registerServer_(); }

  // A new object of class `clsid` through the library's class object.
  template <class T>
  ComPtr<T> Create(const GUID& clsid) const {
    ComPtr<fiscal::automation::IClassFactory> factory;
    if (getClassObject_(clsid, fiscal::automation::IID_IClassFactory, factory.PutVoid()) !=
            fiscal::automation::S_OK ||
        !factory)
      return nullptr;
    ComPtr<T> object;
    if (factory->CreateInstance(nullptr, T::kIID, object.PutVoid()) != fiscal::automation::S_OK)
      return nullptr;
    return object;
  }

 private:
  void* handle_;
  fiscal::automation::DllGetClassObjectFn getClassObject_ = nullptr;
  fiscal::automation::DllRegisterServerFn registerServer_ = nullptr;
};

// A member of `object` called late-bound by name: a method's or property's
// value; an empty variant when the call failed (and the test fails).
inline Variant CallMember(IDispatch* object, const char16_t* name, std::uint16_t flags,
                          Variant* args = nullptr, std::uint32_t count = 0) {
  fiscal::automation::DISPID id = -1;
  Variant result;
  EXPECT_EQ(object->GetIDsOfNames(name, &id), fiscal::automation::S_OK);
  EXPECT_EQ(object->Invoke(id, flags, args, count, &result, nullptr), fiscal::automation::S_OK);
  return result;
}

}  // namespace quillon::test
