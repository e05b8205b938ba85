/*
 * Creates COM objects from shared libraries on Linux, with the registry store as the index of
 * classes. On the serving side, ComServer writes its classes and type libraries under the
 * library's own path and hands out class factories by CLSID. On the client side, a ProgID is
 * turned into a CLSID, the CLSID into a library path, and the loaded library's DllGetClassObject
 * into a factory that makes the object. A class must therefore be registered before it can be
 * created. The noexcept entry points turn exceptions into HRESULTs, while CreateComObject and
 * CreateOleObject report failure by throwing.
 */
#include "platform/automation/com_server.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/registry/registry.h"

namespace fiscal::automation {

namespace {

class ClassFactoryObject final : public ComObject<IClassFactory> {
 public:
  explicit ClassFactoryObject(const ComObjectFactory& factory) : factory_(factory) {}

  HRESULT CreateInstance(IUnknown* outer, const GUID& iid, void** object) noexcept override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      ComPtr<IUnknown> created = factory_.CreateObject();
      if (!created) return E_UNEXPECTED;
      // The caller's reference comes from QueryInterface; the local one ends with this call, so it
      // does not keep alive an object that lacks iid.
      return created->QueryInterface(iid, object);
    } catch (const EOleSysError& e) {
      // An exception may carry a code that is not a failure; passing it on would report success
      // with a null object, so E_FAIL takes its place.
      return Failed(e.ErrorCode()) ? e.ErrorCode() : E_FAIL;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  // Keeps no lock count, so CanUnloadNow answers from LiveObjectCount alone.
  HRESULT LockServer(bool) noexcept override { return S_OK; }

 private:
  // Borrowed: the ComObjectFactory must outlive each class factory made from it.
  const ComObjectFactory& factory_;
};

// Absolute path of a class's key.
std::string ClassKey(const GUID& clsid) {
  std::string key = "\\CLSID\\";
  key += GuidToString(clsid);
  return key;
}

// Libraries loaded for creation; never unloaded, so objects and factories
// handed out stay valid for the life of the process.
std::mutex& LoadLock() {
  static std::mutex lock;
  return lock;
}
// The map has no locking of its own, so hold LoadLock while using it.
std::map<std::string, void*>& LoadedLibraries() {
  static std::map<std::string, void*> loaded;
  return loaded;
}

// The lock is held across dlopen, so threads asking for the same path share one entry. A failed
// load is not remembered, and the next call tries again.
void* LoadLibrary(const std::string& path) {
  std::lock_guard guard(LoadLock());
  auto& loaded = LoadedLibraries();
  if (const auto it = loaded.find(path); it != loaded.end()) return it->second;
  // RTLD_NOW makes missing symbols fail here rather than in a later call. RTLD_LOCAL keeps one
  // server's symbols from resolving those of libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle) loaded.emplace(path, handle);
  return handle;
}

}  // namespace

ComObjectFactory::ComObjectFactory(const GUID& clsid, AnsiString className, AnsiString description,
                                   Instancing instancing, AnsiString threadingModel, Creator create)
    : clsid_(clsid),
      className_(std::move(className)),
      description_(std::move(description)),
      instancing_(instancing),
      threadingModel_(std::move(threadingModel)),
      create_(std::move(create)) {}

void ComObjectFactory::UpdateRegistry(bool doRegister, const std::string& modulePath) const {
  if (doRegister)
    RegisterClassKeys(clsid_, GetProgID(), description_, modulePath, threadingModel_);
  else
    UnregisterClassKeys(clsid_, GetProgID());
}

ComPtr<IClassFactory> ComObjectFactory::MakeClassFactory() const {
  return ComPtr<IClassFactory>(new ClassFactoryObject(*this));
}

ComServer::ComServer(const void* anchor, std::vector<const ComObjectFactory*> factories,
                     std::vector<TypeLibraryInfo> typeLibraries)
    : anchor_(anchor), factories_(std::move(factories)), typeLibraries_(std::move(typeLibraries)) {}

std::string ComServer::ModulePath() const { return ModuleFileOf(anchor_); }

HRESULT ComServer::GetClassObject(const GUID& clsid, const GUID& iid,
                                  void** object) const noexcept {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (const ComObjectFactory* f : factories_) {
    if (f->ClassID() != clsid) continue;
    try {
      // The temporary pointer lets go at the end of the statement; the reference taken by
      // QueryInterface is what the caller owns.
      return f->MakeClassFactory()->QueryInterface(iid, object);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// S_FALSE is a success code too, so a caller has to compare with S_OK.
HRESULT ComServer::CanUnloadNow() const noexcept { return LiveObjectCount() == 0 ? S_OK : S_FALSE; }

HRESULT ComServer::RegisterServer() const noexcept {
  try {
    const std::string path = ModulePath();
    // Stops before anything is written, because CoCreateInstance takes an empty path for an
    // unregistered class.
    if (path.empty()) return SELFREG_E_CLASS;
    for (const ComObjectFactory* f : factories_) f->UpdateRegistry(true, path);
    for (const TypeLibraryInfo& t : typeLibraries_) RegisterTypeLibrary(t, path);
    return S_OK;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

HRESULT ComServer::UnregisterServer() const noexcept {
  try {
    // The path is left empty because UpdateRegistry uses it only when registering.
    for (const ComObjectFactory* f : factories_) f->UpdateRegistry(false, {});
    for (const TypeLibraryInfo& t : typeLibraries_) UnregisterTypeLibrary(t);
    return S_OK;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

std::string ModuleFileOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
  char resolved[4096];
  // The loader may know the file by a relative name or a symbolic link. The resolved path still
  // works from another working directory; if resolving fails, the loader's name is returned as it
  // is.
  if (realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

std::string ModuleFolderOf(const void* address) {
  const std::string file = ModuleFileOf(address);
  const auto slash = file.rfind('/');
  // "/opt/a/lib.so" gives "/opt/a"; a name without a slash, or a file directly under the root,
  // gives an empty string.
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

void RegisterClassKeys(const GUID& clsid, const AnsiString& progId, const AnsiString& description,
                       const std::string& libraryPath, const AnsiString& threadingModel) {
  Registry reg(RootKey::HKEY_CLASSES_ROOT);
  const std::string key = ClassKey(clsid);
  reg.OpenKey(key, true);
  reg.WriteString("", description);
  reg.OpenKey(key + "\\InprocServer32", true);
  reg.WriteString("", libraryPath);
  reg.WriteString("ThreadingModel", threadingModel);
  // A class without a ProgID can be created by CLSID only, so the lookup keys below are left out.
  if (progId.empty()) return;
  reg.OpenKey(key + "\\ProgID", true);
  reg.WriteString("", progId);
  reg.OpenKey("\\" + progId, true);
  reg.WriteString("", description);
  reg.OpenKey("\\" + progId + "\\CLSID", true);
  // CLSIDFromProgID reads this entry to get from the name to the class.
  reg.WriteString("", GuidToString(clsid));
}

void UnregisterClassKeys(const GUID& clsid, const AnsiString& progId) {
  Registry reg(RootKey::HKEY_CLASSES_ROOT);
  reg.DeleteKey(ClassKey(clsid));
  // With an empty ProgID the path would be a lone backslash, which names the root and not a class.
  if (!progId.empty()) reg.DeleteKey("\\" + progId);
}

namespace {
std::string TypeLibKey(const TypeLibraryInfo& info) {
  std::string key = "\\TypeLib\\";
  key += GuidToString(info.libid);
  return key;
}
}  // namespace

void RegisterTypeLibrary(const TypeLibraryInfo& info, const std::string& libraryPath) {
  Registry reg(RootKey::HKEY_CLASSES_ROOT);
  // Major 1 and minor 2 give "1.2", so the library path goes under \TypeLib\GUID\1.2\0\linux.
  const std::string version = std::to_string(info.major) + "." + std::to_string(info.minor);
  reg.OpenKey(TypeLibKey(info) + "\\" + version, true);
  reg.WriteString("", info.helpString);
  reg.OpenKey(TypeLibKey(info) + "\\" + version + "\\0\\linux", true);
  reg.WriteString("", libraryPath);
}

void UnregisterTypeLibrary(const TypeLibraryInfo& info) {
  Registry reg(RootKey::HKEY_CLASSES_ROOT);
  // This key lies above the version keys, so info.major and info.minor play no part here.
  reg.DeleteKey(TypeLibKey(info));
}

// Accepts a GUID in text form as well as a ProgID, and then needs no registry. On failure *clsid
// is left unchanged.
HRESULT CLSIDFromProgID(const WideString& progId, GUID* clsid) noexcept {
  if (!clsid) return E_POINTER;
  try {
    const AnsiString name = WideToAnsi(progId);
    if (const auto g = ParseGuid(name)) {
      *clsid = *g;
      return S_OK;
    }
    // A backslash would lead the lookup into a deeper key: "A\B" would open \A\B\CLSID.
    if (name.empty() || name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
    Registry reg(RootKey::HKEY_CLASSES_ROOT);
    if (!reg.OpenKey("\\" + name + "\\CLSID", false)) return CO_E_CLASSSTRING;
    const auto g = ParseGuid(reg.ReadString(""));
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
  } catch (...) {
    return CO_E_CLASSSTRING;
  }
}

std::string InprocServerPath(const GUID& clsid) {
  Registry reg(RootKey::HKEY_CLASSES_ROOT);
  if (!reg.OpenKey(ClassKey(clsid) + "\\InprocServer32", false)) return {};
  return reg.ReadString("");
}

HRESULT CoCreateInstance(const GUID& clsid, const GUID& iid, void** object) noexcept {
  if (!object) return E_POINTER;
  *object = nullptr;
  try {
    const std::string path = InprocServerPath(clsid);
    if (path.empty()) return REGDB_E_CLASSNOTREG;
    void* library = LoadLibrary(path);
    if (!library) return CO_E_DLLNOTFOUND;
    auto getClassObject =
        reinterpret_cast<DllGetClassObjectFn>(dlsym(library, "DllGetClassObject"));
    if (!getClassObject) return CO_E_DLLNOTFOUND;
    ComPtr<IClassFactory> factory;
    const HRESULT hr = getClassObject(clsid, IID_IClassFactory, factory.PutVoid());
    if (Failed(hr)) return hr;
    // Guards against a library that reports success but hands back no factory.
    if (!factory) return E_UNEXPECTED;
    return factory->CreateInstance(nullptr, iid, object);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

ComPtr<IUnknown> CreateComObject(const GUID& clsid) {
  ComPtr<IUnknown> object;
  OleCheck(CoCreateInstance(clsid, IID_IUnknown, object.PutVoid()));
  return object;
}

ComPtr<IDispatch> CreateOleObject(const WideString& progId) {
  GUID clsid;
  const HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (Failed(hr)) throw EOleSysError(u"Invalid class string " + progId, hr);
  ComPtr<IDispatch> object;
  OleCheck(CoCreateInstance(clsid, IID_IDispatch, object.PutVoid()));
  return object;
}

HRESULT RegisterServerLibrary(const std::string& libraryPath, bool doRegister) noexcept {
  try {
    // The library stays loaded after the call, since LoadLibrary keeps the handle for later use.
    void* library = LoadLibrary(libraryPath);
    if (!library) return CO_E_DLLNOTFOUND;
    auto entry = reinterpret_cast<DllRegisterServerFn>(
        dlsym(library, doRegister ? "DllRegisterServer" : "DllUnregisterServer"));
    if (!entry) return CO_E_DLLNOTFOUND;
    return entry();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace fiscal::automation
