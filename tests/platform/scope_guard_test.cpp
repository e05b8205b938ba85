// ScopeGuard: runs on every way out of its scope, unless dismissed; the
// scope's own failure wins over one of the guard.

#include "platform/sysutils/scope_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace fiscal {
namespace {

TEST(ScopeGuard, RunsWhenTheScopeEndsByReturnOrException) {
  int runs = 0;
  {
    ScopeGuard g([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  // The throw unwinds the block before EXPECT_THROW catches it, so the count goes from 1 to 2.
  EXPECT_THROW(
      {
        ScopeGuard g([&] { ++runs; });
        throw std::runtime_error("body");
      },
      std::runtime_error);
  EXPECT_EQ(runs, 2);
}

TEST(ScopeGuard, DismissedGuardDoesNothing) {
  int runs = 0;
  {
    ScopeGuard g([&] { ++runs; });
    g.Dismiss();
  }
  EXPECT_EQ(runs, 0);
}

TEST(ScopeGuard, ItsFailurePropagatesOnlyWhenTheScopeEndsNormally) {
  // A destructor is noexcept by default, so the guard's must be declared able to throw for this
  // error to get out.
  auto normal = [] { ScopeGuard g([] { throw std::runtime_error("guard"); }); };
  EXPECT_THROW(normal(), std::runtime_error);

  std::string what;
  try {
    // An exception leaving a destructor during unwinding ends the process, so the guard must
    // swallow its own error and let "body" through.
    ScopeGuard g([] { throw std::logic_error("guard"); });
    throw std::runtime_error("body");
  } catch (const std::exception& e) {
    what = e.what();
  }
  EXPECT_EQ(what, "body");
}

TEST(ScopeGuard, GuardsUnwindInReverseOrder) {
  std::string order;
  {
    ScopeGuard first([&] { order += '1'; });
    // Locals are destroyed in reverse order, so '2' is appended before '1'.
    ScopeGuard second([&] { order += '2'; });
  }
  EXPECT_EQ(order, "21");
}

}  // namespace
}  // namespace fiscal
