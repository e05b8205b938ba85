/*
 * Fires events at two recording sinks and checks who receives what, and who still holds a
 * reference. Advise gives each sink a cookie, Fire calls the connected sinks, and Unadvise takes
 * the cookie back. The sinks answer E_FAIL on purpose and one disconnects in the middle of a call,
 * so the list must stand both.
 */
#include "platform/automation/event_sink.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace fiscal::automation {
namespace {

// A sink that records the events it is called with.
class RecordingSink final : public ComObject<IDispatch> {
 public:
  std::vector<std::pair<DISPID, std::vector<Variant>>> calls;
  std::function<void()> during;

  HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void**) noexcept override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const char16_t*, DISPID*) noexcept override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::uint32_t argCount, Variant*,
                 ExcepInfo*) noexcept override {
    if (flags != DISPATCH_METHOD) return E_INVALIDARG;
    // Copies the arguments, so the record does not depend on the caller's array after the call.
    calls.emplace_back(id, std::vector<Variant>(args, args + argCount));
    if (during) during();
    return E_FAIL;  // a failing sink does not stop the others
  }
};

TEST(EventSinksTest, FiresEveryConnectedSinkUntilItDisconnects) {
  EventSinks sinks;
  ComPtr<RecordingSink> a(new RecordingSink), b(new RecordingSink);
  std::uint32_t ca = 0, cb = 0;
  ASSERT_EQ(sinks.Advise(a.Get(), &ca), S_OK);
  ASSERT_EQ(sinks.Advise(b.Get(), &cb), S_OK);
  EXPECT_NE(ca, cb);
  // One reference is the test's own pointer, the other is held by the sink list.
  EXPECT_EQ(a->RefCount(), 2u);

  Variant args[] = {Variant::Int32(7), Variant::String(u"x")};
  sinks.Fire(204, args);
  sinks.Fire(205);
  ASSERT_EQ(a->calls.size(), 2u);
  EXPECT_EQ(a->calls[0].first, 204);
  EXPECT_EQ(a->calls[0].second, (std::vector<Variant>{args[0], args[1]}));
  EXPECT_EQ(a->calls[1].first, 205);
  EXPECT_TRUE(a->calls[1].second.empty());
  EXPECT_EQ(b->calls.size(), 2u);

  // A sink that disconnects itself while it runs.
  a->during = [&] { EXPECT_EQ(sinks.Unadvise(ca), S_OK); };
  // The first call still reaches a, which leaves during it; the second finds b alone. That makes 3
  // calls for a and 4 for b.
  sinks.Fire(204);
  sinks.Fire(204);
  EXPECT_EQ(a->calls.size(), 3u);
  EXPECT_EQ(b->calls.size(), 4u);
  EXPECT_EQ(a->RefCount(), 1u);
  EXPECT_EQ(sinks.Count(), 1u);

  // A cookie works once: its sink has already gone.
  EXPECT_EQ(sinks.Unadvise(ca), E_INVALIDARG);
  EXPECT_EQ(sinks.Advise(nullptr, &ca), E_POINTER);
  EXPECT_EQ(sinks.Unadvise(cb), S_OK);
  EXPECT_EQ(sinks.Count(), 0u);
}

}  // namespace
}  // namespace fiscal::automation
