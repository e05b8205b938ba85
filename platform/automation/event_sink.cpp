/*
 * Keeps connected sinks in a list guarded by one mutex, and fires each event on a snapshot of that
 * list. Sinks are called with the mutex free, so a sink can connect or disconnect from inside its
 * own handler without deadlock.
 */
#include "platform/automation/event_sink.h"

#include <algorithm>

namespace fiscal::automation {

HRESULT EventSinks::Advise(IDispatch* sink, std::uint32_t* cookie) noexcept {
  if (!sink || !cookie) return E_POINTER;
  try {
    std::lock_guard g(mutex_);
    *cookie = next_++;
    sinks_.emplace_back(*cookie, ComPtr<IDispatch>(sink));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT EventSinks::Unadvise(std::uint32_t cookie) noexcept {
  // Declared before the guard, so it is destroyed after the mutex is freed; a last Release could
  // run sink code that calls back here.
  ComPtr<IDispatch> gone;  // released outside the lock
  std::lock_guard g(mutex_);
  const auto it = std::find_if(sinks_.begin(), sinks_.end(),
                               [cookie](const auto& s) { return s.first == cookie; });
  if (it == sinks_.end()) return E_INVALIDARG;
  gone = std::move(it->second);
  sinks_.erase(it);
  return S_OK;
}

std::size_t EventSinks::Count() const {
  std::lock_guard g(mutex_);
  return sinks_.size();
}

void EventSinks::Fire(DISPID id, std::span<Variant> args) {
  std::vector<ComPtr<IDispatch>> targets;
  {
    std::lock_guard g(mutex_);
    // Each copy holds a reference, so a sink disconnected during the loop stays alive and may
    // still receive this event.
    for (const auto& s : sinks_) targets.push_back(s.second);
  }
  for (const ComPtr<IDispatch>& sink : targets) {
    Variant ignored;
    sink->Invoke(id, DISPATCH_METHOD, args.data(), static_cast<std::uint32_t>(args.size()),
                 &ignored, nullptr);
  }
}

}  // namespace fiscal::automation
