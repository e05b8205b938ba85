#pragma once
// ScopeGuard: runs a function when the scope that holds it ends, by return or
// by an exception, so that a flag, a mode or a time-out set for the length of
// a call is put back on every path without catch-and-rethrow.
//
//   inTransfer_ = true;
//   fiscal::ScopeGuard endTransfer([&] { inTransfer_ = false; });
//
// Dismiss() cancels it: a guard that undoes a step unless the whole call
// succeeds is dismissed at the end of the call.
//
// When the scope is left by an exception, that exception is the failure to
// report: an exception from the function is dropped then. When the scope is
// left normally, an exception from the function propagates (the destructor
// may throw only then, so never during stack unwinding).

#include <exception>
#include <type_traits>
#include <utility>

namespace fiscal {

template <class F>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(F f) noexcept(std::is_nothrow_move_constructible_v<F>)
      : f_(std::move(f)), exceptions_(std::uncaught_exceptions()) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  ~ScopeGuard() noexcept(false) {
    if (!active_) return;
    if (std::uncaught_exceptions() > exceptions_) {
      try {
        f_();
      } catch (...) {
      }
    } else {
      f_();
    }
  }

  void Dismiss() noexcept { active_ = false; }

 private:
  F f_;
  int exceptions_;
  bool active_ = true;
};

template <class F>
ScopeGuard(F) -> ScopeGuard<F>;

}  // namespace fiscal
