#pragma once
// Thread message queues: what the exchange threads and their callers use to
// talk, in place of the platform's PostThreadMessage / GetMessage /
// PeekMessage / WaitMessage.
//
// Every thread has an id and gets its queue on first use of any call below
// (CurrentThreadId included: a thread that tells its id can be posted to at
// once). A message posted to
// a thread that has no queue (never made one, or has ended) is refused.
// Messages of one thread are taken in the order they were posted.

#include <chrono>
#include <cstdint>

#include "platform/messages/message_numbers.h"

namespace fiscal {

using ThreadId = std::uint32_t;

struct ThreadMessage {
  std::uint32_t Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
};

// The calling thread's id: non-zero, never reused within the process.
ThreadId CurrentThreadId();

// Makes the calling thread's queue now (a thread that is to receive messages
// calls this before it tells anybody its id).
void EnsureThreadQueue();

// Appends a message to the queue of thread `target`; false when that thread has
// no queue. Safe from any thread.
bool PostThreadMessage(ThreadId target, std::uint32_t msg, std::uintptr_t wParam = 0,
                       std::intptr_t lParam = 0);

// Takes the first message of the calling thread's queue whose number lies in
// [filterMin, filterMax] (both 0: any message), waiting for one without limit.
// Other messages stay queued. Returns false when the message was WM_QUIT.
bool GetMessage(ThreadMessage& msg, std::uint32_t filterMin = 0, std::uint32_t filterMax = 0);

// As GetMessage with a time-out; false when none came in time (msg untouched).
bool GetMessageFor(ThreadMessage& msg, std::chrono::milliseconds timeout,
                   std::uint32_t filterMin = 0, std::uint32_t filterMax = 0);

// Looks at the first matching message without waiting; removes it when `remove`.
bool PeekMessage(ThreadMessage& msg, std::uint32_t filterMin = 0, std::uint32_t filterMax = 0,
                 bool remove = true);

// Sleeps until a message is posted to the calling thread after its last Get or
// Peek (or one is queued that no Get or Peek has looked at yet). Without limit.
void WaitMessage();
// The same with a time-out; false when nothing came in time.
bool WaitMessageFor(std::chrono::milliseconds timeout);

// Messages waiting in the calling thread's queue.
std::size_t QueuedMessageCount();

}  // namespace fiscal
