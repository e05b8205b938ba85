#pragma once
// Reference-counted objects with interfaces found by identifier.
//
// Every interface derives from IUnknown and names its identifier as kIID. An
// object implements its interfaces through ComObject<...>, which gives the one
// reference count and the look-up; ComPtr holds a reference.

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

namespace fiscal::automation {

struct IUnknown {
  static constexpr GUID kIID = IID_IUnknown;
  virtual HRESULT QueryInterface(const GUID& iid, void** object) noexcept = 0;
  virtual std::uint32_t AddRef() noexcept = 0;
  virtual std::uint32_t Release() noexcept = 0;

 protected:
  ~IUnknown() = default;
};

template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Takes a new reference.
  explicit ComPtr(T* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) noexcept : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  ComPtr(const ComPtr<U>& o) noexcept : ComPtr(static_cast<T*>(o.Get())) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  // Adopts a reference the caller already owns.
  static ComPtr Attach(T* p) noexcept {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  T* Detach() noexcept { return std::exchange(p_, nullptr); }
  void Reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // For out parameters: releases the held reference first.
  T** Put() noexcept {
    Reset();
    return &p_;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }
  friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }

  // Another interface of the same object, or empty.
  template <class U>
  ComPtr<U> As() const noexcept {
    ComPtr<U> r;
    if (p_) p_->QueryInterface(U::kIID, r.PutVoid());
    return r;
  }

 private:
  T* p_ = nullptr;
};

template <class U, class T>
ComPtr<U> QueryAs(T* object) noexcept {
  ComPtr<U> r;
  if (object) object->QueryInterface(U::kIID, r.PutVoid());
  return r;
}

// Live objects of this process; a module may unload when none of its own live.
std::atomic<int>& LiveObjectCount() noexcept;

// Base of an object implementing Interfaces...; the first one also answers
// IUnknown. Descendants answer more identifiers by overriding FindInterface.
// The object starts with no reference; the creator's first AddRef owns it.
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() noexcept { ++LiveObjectCount(); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(const GUID& iid, void** object) noexcept override {
    if (!object) return E_POINTER;
    *object = FindInterface(iid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() noexcept override { return ++refs_; }
  std::uint32_t Release() noexcept override {
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  std::uint32_t RefCount() const noexcept { return refs_; }

 protected:
  virtual ~ComObject() { --LiveObjectCount(); }

  virtual void* FindInterface(const GUID& iid) noexcept {
    void* found = nullptr;
    ((found == nullptr && iid == Interfaces::kIID ? (found = static_cast<Interfaces*>(this), 0)
                                                  : 0),
     ...);
    if (!found && iid == IID_IUnknown) found = Identity();
    return found;
  }
  IUnknown* Identity() noexcept { return static_cast<IUnknown*>(static_cast<First*>(this)); }

 private:
  template <class F, class...>
  struct FirstOf {
    using type = F;
  };
  using First = typename FirstOf<Interfaces...>::type;
  std::atomic<std::uint32_t> refs_{0};
};

}  // namespace fiscal::automation
