#pragma once
// Outgoing events of an automation object: a host connects a dispatch
// interface of its own (its event sink) and the object fires each event as a
// method call by its dispatch id on every connected sink.

#include <cstdint>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "platform/automation/variant.h"

namespace fiscal::automation {

inline constexpr GUID IID_IEventSource = Guid("{5E0C2A71-8F3B-4D6E-9A12-7C4B3E5D6F80}");

// Implemented by objects that fire events.
struct IEventSource : IUnknown {
  static constexpr GUID kIID = IID_IEventSource;
  // Connects `sink` (it gains a reference); `cookie` names the connection.
  virtual HRESULT Advise(IDispatch* sink, std::uint32_t* cookie) noexcept = 0;
  // E_INVALIDARG for a cookie that names no connection.
  virtual HRESULT Unadvise(std::uint32_t cookie) noexcept = 0;

 protected:
  ~IEventSource() = default;
};

// The connected sinks of one object; safe to use from several threads.
class EventSinks {
 public:
  HRESULT Advise(IDispatch* sink, std::uint32_t* cookie) noexcept;
  HRESULT Unadvise(std::uint32_t cookie) noexcept;
  std::size_t Count() const;
  // Calls event `id` with `args` (first argument first) on every sink
  // connected when the call starts; a sink may disconnect while it runs.
  // A sink's failure does not stop the others.
  void Fire(DISPID id, std::span<Variant> args = {});

 private:
  mutable std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::vector<std::pair<std::uint32_t, ComPtr<IDispatch>>> sinks_;
};

}  // namespace fiscal::automation
