// Preloaded into the programs of the ThreadSanitizer build (FISCAL_TSAN).
//
// Cap'n Proto's kj libraries come from the distribution, built without
// ThreadSanitizer. Every hand-over between kj threads (a call run on another
// thread's event loop, its result, a cross-thread fulfiller) is ordered by
// kj's own mutex, whose atomics and futexes sit inside the library where the
// sanitizer cannot see them, so each hand-over looked like a race. This library
// stands in front of that mutex (kj::_::Mutex, reached through the dynamic
// linker) and tells the sanitizer what each lock, unlock and wait orders;
// everything else, our own code first of all, is judged as usual.

#include <dlfcn.h>
#include <kj/mutex.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);

// The sanitizer's defaults for these programs; TSAN_OPTIONS adds to them.
const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }

// What kj's C library calls touch (memcpy of an exception's trace, inet_pton
// into a static address table, ...) is ordered by kj too, out of sight.
const char* __tsan_default_suppressions() {
  return "called_from_lib:/libkj-0.\n"
         "called_from_lib:/libkj-async-\n";
}
}

namespace {

template <class F>
F Next(const char* name) {
  void* f = ::dlsym(RTLD_NEXT, name);
  if (f == nullptr) {
    std::fprintf(stderr, "tsan_kj: %s not found in kj (another kj version?)\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(f);
}

using Mutex = kj::_::Mutex;
using Timeout = kj::Maybe<kj::Duration>;
using Location = kj::LockSourceLocationArg;

}  // namespace

namespace kj::_ {

bool Mutex::lock(Exclusivity exclusivity, Timeout timeout, Location location) {
  static const auto real = Next<bool (*)(Mutex*, Exclusivity, Timeout, Location)>(
      "_ZN2kj1_5Mutex4lockENS1_11ExclusivityENS_5MaybeINS_8QuantityIlNS0_15NanosecondLabelEEEEENS_"
      "18NoopSourceLocationE");
  const bool locked = real(this, exclusivity, timeout, location);
  if (locked) __tsan_acquire(this);
  return locked;
}

void Mutex::unlock(Exclusivity exclusivity, Waiter* waiterToSkip) {
  static const auto real = Next<void (*)(Mutex*, Exclusivity, Waiter*)>(
      "_ZN2kj1_5Mutex6unlockENS1_11ExclusivityEPNS1_6WaiterE");
  __tsan_release(this);  // before: unlocking may hand the mutex to a waiter at once
  real(this, exclusivity, waiterToSkip);
}

// Waiting gives the mutex up and holds it again on return, also when it throws.
void Mutex::wait(Predicate& predicate, Timeout timeout, Location location) {
  static const auto real = Next<void (*)(Mutex*, Predicate&, Timeout, Location)>(
      "_ZN2kj1_5Mutex4waitERNS1_9PredicateENS_5MaybeINS_8QuantityIlNS0_15NanosecondLabelEEEEENS_"
      "18NoopSourceLocationE");
  struct Relock {
    Mutex* mutex;
    ~Relock() { __tsan_acquire(mutex); }
  } relock{this};
  __tsan_release(this);
  real(this, predicate, timeout, location);
}

}  // namespace kj::_
