// Thread message queues, as the exchange threads and their callers use them.

#include <gtest/gtest.h>

#include <thread>

#include "platform/messages/thread_messages.h"

namespace fiscal {
namespace {

// The filtered get takes message 2 from between the two timers. The peek with false shows message
// 1 without removing it, so two are still queued, and they then come out in the order posted.
TEST(ThreadMessagesTest, FilteredGetLeavesOtherMessagesQueuedInOrder) {
  const ThreadId self = CurrentThreadId();
  ASSERT_TRUE(PostThreadMessage(self, WM_TIMER, 1));
  ASSERT_TRUE(PostThreadMessage(self, WM_TECH_DONE, 2));
  ASSERT_TRUE(PostThreadMessage(self, WM_TIMER, 3));
  ThreadMessage m;
  ASSERT_TRUE(GetMessage(m, WM_TECH_DONE, WM_TECH_DONE));
  EXPECT_EQ(m.WParam, 2u);
  ASSERT_TRUE(PeekMessage(m, 0, 0, false));
  EXPECT_EQ(m.WParam, 1u);
  EXPECT_EQ(QueuedMessageCount(), 2u);
  ASSERT_TRUE(PeekMessage(m));
  EXPECT_EQ(m.WParam, 1u);
  ASSERT_TRUE(PeekMessage(m));
  EXPECT_EQ(m.WParam, 3u);
  EXPECT_FALSE(PeekMessage(m));
  EXPECT_FALSE(GetMessageFor(m, std::chrono::milliseconds(5)));
}

TEST(ThreadMessagesTest, PostsReachAWaitingThreadAndEndedThreadsRefuse) {
  const ThreadId self = CurrentThreadId();
  ThreadId other = 0;
  std::thread t([&] {
    other = CurrentThreadId();
    // Tells the test that `other` has been set and that this thread has a queue to post to.
    PostThreadMessage(self, WM_TECH_DONE);
    ThreadMessage m;
    while (GetMessage(m)) PostThreadMessage(self, WM_USER, m.WParam);  // echo until WM_QUIT
  });
  ThreadMessage m;
  ASSERT_TRUE(GetMessageFor(m, std::chrono::seconds(30), WM_TECH_DONE, WM_TECH_DONE));
  ASSERT_TRUE(PostThreadMessage(other, WM_TECH_EXCHANGE, 42));
  ASSERT_TRUE(GetMessageFor(m, std::chrono::seconds(30), WM_USER, WM_USER));
  EXPECT_EQ(m.WParam, 42u);
  ASSERT_TRUE(PostThreadMessage(other, WM_QUIT));
  t.join();
  // Once the thread has ended its id is refused at once, as id 0 is, so a caller need not wait for
  // an answer that cannot come.
  EXPECT_FALSE(PostThreadMessage(other, WM_USER));
  EXPECT_FALSE(PostThreadMessage(0, WM_USER));
}

TEST(ThreadMessagesTest, WaitMessageSleepsUntilSomethingNewIsPosted) {
  const ThreadId self = CurrentThreadId();
  PostThreadMessage(self, WM_TIMER);
  ThreadMessage m;
  EXPECT_FALSE(PeekMessage(m, WM_USER, WM_USER));  // looked at: no longer new
  // The timer message is still queued, but waiting is for new messages only, so this runs into its
  // limit.
  EXPECT_FALSE(WaitMessageFor(std::chrono::milliseconds(5)));
  std::thread t([self] { PostThreadMessage(self, WM_USER); });
  // The post may come before or after this call; it counts as new either way, so the wait cannot
  // hang.
  WaitMessage();
  t.join();
  EXPECT_TRUE(PeekMessage(m, WM_USER, WM_USER));
}

}  // namespace
}  // namespace fiscal
