#pragma once
// In-process servers: class factories of a module, self-registration in the
// registry store, and creation by class identifier or ProgID.
//
// Registry layout (under HKEY_CLASSES_ROOT, which the store keeps per user in
// HKEY_CURRENT_USER\Software\Classes when the machine hive refuses writes):
//   CLSID\{clsid}                 @=description
//   CLSID\{clsid}\InprocServer32  @=library path, "ThreadingModel"=model
//   CLSID\{clsid}\ProgID          @=ProgID          (when the class has one)
//   ProgID                        @=description
//   ProgID\CLSID                  @={clsid}
//   TypeLib\{libid}\a.b           @=help string
//   TypeLib\{libid}\a.b\0\linux   @=library path
//
// A library is a server when it exports, with C linkage, the four entries
// below; FISCAL_COM_SERVER_ENTRIES defines them over the module's ComServer.

#include <functional>
#include <string>
#include <vector>

#include "platform/automation/variant.h"

namespace fiscal::automation {

struct IClassFactory : IUnknown {
  static constexpr GUID kIID = IID_IClassFactory;
  virtual HRESULT CreateInstance(IUnknown* outer, const GUID& iid, void** object) noexcept = 0;
  virtual HRESULT LockServer(bool lock) noexcept = 0;

 protected:
  ~IClassFactory() = default;
};

enum class Instancing { kSingleInstance, kMultiInstance };

// One creatable class of a module (TComObjectFactory).
class ComObjectFactory {
 public:
  // `create` makes a new object and returns it with one reference owned by the
  // caller of CreateInstance (the factory queries the interface asked for).
  using Creator = std::function<ComPtr<IUnknown>()>;

  ComObjectFactory(const GUID& clsid, AnsiString className, AnsiString description,
                   Instancing instancing, AnsiString threadingModel, Creator create);
  virtual ~ComObjectFactory() = default;

  const GUID& ClassID() const noexcept { return clsid_; }
  const AnsiString& ClassName() const noexcept { return className_; }
  const AnsiString& Description() const noexcept { return description_; }
  Instancing GetInstancing() const noexcept { return instancing_; }
  const AnsiString& ThreadingModel() const noexcept { return threadingModel_; }
  // Empty: the class has no ProgID.
  virtual AnsiString GetProgID() const { return {}; }

  // Writes or removes the class's keys; modulePath is the library's file.
  virtual void UpdateRegistry(bool doRegister, const std::string& modulePath) const;

  ComPtr<IUnknown> CreateObject() const { return create_(); }
  // A class factory object for this class.
  ComPtr<IClassFactory> MakeClassFactory() const;

 private:
  GUID clsid_;
  AnsiString className_;
  AnsiString description_;
  Instancing instancing_;
  AnsiString threadingModel_;
  Creator create_;
};

struct TypeLibraryInfo {
  GUID libid;
  AnsiString name;
  AnsiString helpString;
  int major = 1;
  int minor = 0;
};

// The server side of one module: its factories and type library.
class ComServer {
 public:
  // `anchor` is any address inside the module (its library file is found from it).
  ComServer(const void* anchor, std::vector<const ComObjectFactory*> factories,
            std::vector<TypeLibraryInfo> typeLibraries = {});

  const std::vector<const ComObjectFactory*>& Factories() const noexcept { return factories_; }
  std::string ModulePath() const;

  HRESULT GetClassObject(const GUID& clsid, const GUID& iid, void** object) const noexcept;
  HRESULT CanUnloadNow() const noexcept;
  HRESULT RegisterServer() const noexcept;
  HRESULT UnregisterServer() const noexcept;

 private:
  const void* anchor_;
  std::vector<const ComObjectFactory*> factories_;
  std::vector<TypeLibraryInfo> typeLibraries_;
};

// The file of the module holding `address` (dladdr); empty when unknown.
std::string ModuleFileOf(const void* address);
// The folder of that module.
std::string ModuleFolderOf(const void* address);

// Registry helpers (the class registry's keys).
void RegisterClassKeys(const GUID& clsid, const AnsiString& progId, const AnsiString& description,
                       const std::string& libraryPath, const AnsiString& threadingModel);
void UnregisterClassKeys(const GUID& clsid, const AnsiString& progId);
void RegisterTypeLibrary(const TypeLibraryInfo& info, const std::string& libraryPath);
void UnregisterTypeLibrary(const TypeLibraryInfo& info);

// Class look-up and creation. CLSIDFromProgID accepts a "{...}" text as well.
HRESULT CLSIDFromProgID(const WideString& progId, GUID* clsid) noexcept;
std::string InprocServerPath(const GUID& clsid);
HRESULT CoCreateInstance(const GUID& clsid, const GUID& iid, void** object) noexcept;
// Raising forms: EOleSysError with the failure code.
ComPtr<IUnknown> CreateComObject(const GUID& clsid);
ComPtr<IDispatch> CreateOleObject(const WideString& progId);

// Runs a library's DllRegisterServer or DllUnregisterServer.
HRESULT RegisterServerLibrary(const std::string& libraryPath, bool doRegister) noexcept;

using DllGetClassObjectFn = HRESULT (*)(const GUID&, const GUID&, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

}  // namespace fiscal::automation

// Defines the module's server entries over `server` (an expression giving a
// const ComServer&). None lets a C++ exception out.
// clang-format off
#define FISCAL_COM_SERVER_ENTRIES(server)                                                     \
  extern "C" __attribute__((visibility("default"))) ::fiscal::automation::HRESULT            \
  DllGetClassObject(const ::fiscal::automation::GUID& clsid,                                 \
                    const ::fiscal::automation::GUID& iid, void** object) {                  \
    try {                                                                                   \
      return (server).GetClassObject(clsid, iid, object);                                    \
    } catch (...) {                                                                         \
      return ::fiscal::automation::E_UNEXPECTED;                                             \
    }                                                                                       \
  }                                                                                         \
  extern "C" __attribute__((visibility("default"))) ::fiscal::automation::HRESULT            \
  DllCanUnloadNow() {                                                                       \
    try {                                                                                   \
      return (server).CanUnloadNow();                                                        \
    } catch (...) {                                                                         \
      return ::fiscal::automation::S_FALSE;                                                  \
    }                                                                                       \
  }                                                                                         \
  extern "C" __attribute__((visibility("default"))) ::fiscal::automation::HRESULT            \
  DllRegisterServer() {                                                                     \
    try {                                                                                   \
      return (server).RegisterServer();                                                      \
    } catch (...) {                                                                         \
      return ::fiscal::automation::SELFREG_E_CLASS;                                          \
    }                                                                                       \
  }                                                                                         \
  extern "C" __attribute__((visibility("default"))) ::fiscal::automation::HRESULT            \
  DllUnregisterServer() {                                                                   \
    try {                                                                                   \
      return (server).UnregisterServer();                                                    \
    } catch (...) {                                                                         \
      return ::fiscal::automation::SELFREG_E_CLASS;                                          \
    }                                                                                       \
  }
// clang-format on
