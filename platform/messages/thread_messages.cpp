/*
 * Keeps a queue of messages per thread, which any thread can fill by thread id and only the owner
 * empties. A queue is made when its thread first asks for its id or its messages, and is entered
 * in a process-wide registry. Posting finds the queue there, appends under the queue's own lock
 * and wakes the owner.
 */
#include "platform/messages/thread_messages.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace fiscal {
namespace {

struct Queue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<ThreadMessage> messages;
  std::uint64_t posted = 0;  // messages ever posted
  // After three posts a look sets this to 3, even if its filter matched nothing; WaitMessage then
  // sleeps until `posted` reaches 4.
  std::uint64_t seen = 0;    // value of `posted` at the owner's last look
};

// Queues by thread id. Left alive at exit so that threads ending late still
// find it.
struct Registry {
  std::mutex mu;
  std::unordered_map<ThreadId, std::shared_ptr<Queue>> queues;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

std::atomic<ThreadId> nextId{1};

struct ThisThread {
  // Relaxed order is enough: the id must only be unique and publishes no other data.
  ThreadId id = nextId.fetch_add(1, std::memory_order_relaxed);
  std::shared_ptr<Queue> queue;
  // From here on posts to this id are refused. A poster that already holds the shared pointer
  // finishes on a live queue.
  ~ThisThread() {
    if (!queue) return;
    Registry& r = TheRegistry();
    std::lock_guard g(r.mu);
    r.queues.erase(id);
  }
};

thread_local ThisThread thisThread;

Queue& OwnQueue() {
  if (!thisThread.queue) {
    auto q = std::make_shared<Queue>();
    Registry& r = TheRegistry();
    std::lock_guard g(r.mu);
    r.queues.emplace(thisThread.id, q);
    thisThread.queue = std::move(q);
  }
  return *thisThread.queue;
}

// Both bounds are inclusive: 1076 to 1080 admits 1078 but not 1082.
bool Matches(const ThreadMessage& m, std::uint32_t lo, std::uint32_t hi) {
  if (lo == 0 && hi == 0) return true;
  return m.Msg >= lo && m.Msg <= hi;
}

// Removes (or copies) the first match; lock held.
bool TakeLocked(Queue& q, ThreadMessage& msg, std::uint32_t lo, std::uint32_t hi, bool remove) {
  q.seen = q.posted;
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (!Matches(*it, lo, hi)) continue;
    msg = *it;
    if (remove) q.messages.erase(it);
    return true;
  }
  return false;
}

}  // namespace

ThreadId CurrentThreadId() {
  OwnQueue();  // whoever hands out its id wants to be posted to
  return thisThread.id;
}

void EnsureThreadQueue() { OwnQueue(); }

bool PostThreadMessage(ThreadId target, std::uint32_t msg, std::uintptr_t wParam,
                       std::intptr_t lParam) {
  std::shared_ptr<Queue> q;
  {
    Registry& r = TheRegistry();
    std::lock_guard g(r.mu);
    auto it = r.queues.find(target);
    if (it == r.queues.end()) return false;
    // Copying the pointer lets the registry lock go before the queue lock is taken, so the two are
    // never held together.
    q = it->second;
  }
  {
    std::lock_guard g(q->mu);
    q->messages.push_back({msg, wParam, lParam});
    ++q->posted;
  }
  q->cv.notify_all();
  return true;
}

bool GetMessage(ThreadMessage& msg, std::uint32_t filterMin, std::uint32_t filterMax) {
  Queue& q = OwnQueue();
  std::unique_lock l(q.mu);
  while (!TakeLocked(q, msg, filterMin, filterMax, true)) q.cv.wait(l);
  // A filter that excludes WM_QUIT leaves it queued, and the wait goes on.
  return msg.Msg != WM_QUIT;
}

bool GetMessageFor(ThreadMessage& msg, std::chrono::milliseconds timeout, std::uint32_t filterMin,
                   std::uint32_t filterMax) {
  Queue& q = OwnQueue();
  // One fixed deadline, so wake-ups for messages outside the filter do not lengthen the wait. A
  // zero time-out still looks once.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock l(q.mu);
  for (;;) {
    if (TakeLocked(q, msg, filterMin, filterMax, true)) return true;
    if (q.cv.wait_until(l, deadline) == std::cv_status::timeout)
      return TakeLocked(q, msg, filterMin, filterMax, true);
  }
}

bool PeekMessage(ThreadMessage& msg, std::uint32_t filterMin, std::uint32_t filterMax,
                 bool remove) {
  Queue& q = OwnQueue();
  std::lock_guard g(q.mu);
  return TakeLocked(q, msg, filterMin, filterMax, remove);
}

void WaitMessage() {
  Queue& q = OwnQueue();
  std::unique_lock l(q.mu);
  q.cv.wait(l, [&q] { return q.posted != q.seen; });
  // The messages stay queued but count as seen, so a second wait without a new post sleeps.
  q.seen = q.posted;
}

bool WaitMessageFor(std::chrono::milliseconds timeout) {
  Queue& q = OwnQueue();
  std::unique_lock l(q.mu);
  const bool got = q.cv.wait_for(l, timeout, [&q] { return q.posted != q.seen; });
  if (got) q.seen = q.posted;
  return got;
}

std::size_t QueuedMessageCount() {
  Queue& q = OwnQueue();
  std::lock_guard g(q.mu);
  return q.messages.size();
}

}  // namespace fiscal
