#pragma once
// Background worker: runs task objects one at a time, in priority order, on a
// thread of its own, and reports their start, completion and failure both on
// that thread (plain events) and on the thread that created the worker (Sync
// events).
//
// Sync events reach the creating thread through a TPOSBgDispatcher: the worker
// thread hands it a call and waits until the creating thread has run it. The
// creating thread must keep serving the dispatcher while tasks run (the
// program wakes on OnPending and calls Serve from its event loop; tests call
// ServeUntil). Start and Stop serve it themselves while they wait.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/messages/thread_messages.h"
#include "platform/vcl/component.h"

namespace fiscal {

class TPOSBgWorker;
class TPOSBgThread;

// Calls handed from other threads to the thread that made the dispatcher.
class TPOSBgDispatcher {
 public:
  TPOSBgDispatcher();
  TPOSBgDispatcher(const TPOSBgDispatcher&) = delete;
  TPOSBgDispatcher& operator=(const TPOSBgDispatcher&) = delete;

  // Runs `call` on the owner thread and returns its result; on the owner
  // thread itself it runs at once. Blocks the calling thread until done; an
  // exception of the call comes back to the sender.
  std::intptr_t Send(std::function<std::intptr_t()> call);

  // Owner thread: runs every call waiting now; returns how many ran (none on
  // another thread, where ServeUntil only waits).
  int Serve();
  // Owner thread: serves calls until `done` holds or the deadline passes;
  // returns `done`'s last value. Another thread wakes the wait by Wake.
  bool ServeUntil(const std::function<bool()>& done,
                  std::chrono::steady_clock::time_point deadline);
  bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return ServeUntil(done, std::chrono::steady_clock::now() + timeout);
  }
  // Wakes a ServeUntil so that it checks its condition again.
  void Wake();

  bool IsOwnerThread() const noexcept { return std::this_thread::get_id() == owner_; }
  // True while the owner thread is inside a call handed to it.
  bool InCall() const noexcept { return depth_.load() > 0; }

  // Called (in the sending thread) each time a call is queued; the program
  // uses it to schedule Serve on its event loop.
  void SetOnPending(std::function<void()> handler);

 private:
  struct Call;
  void Run(Call& call);

  const std::thread::id owner_;
  std::mutex mu_;
  std::condition_variable cv_;        // the owner waits here
  std::condition_variable answered_;  // senders wait here
  std::deque<Call*> pending_;
  std::uint64_t wakes_ = 0;
  std::atomic<int> depth_{0};
  std::function<void()> onPending_;
};

// Base of everything that can be queued.
class TPOSBgTask {
 public:
  virtual ~TPOSBgTask() = default;

  // 0: the owner frees the task; 1: freed in the worker thread; 2: freed in
  // the creating thread.
  std::uint8_t FreeMode = 1;
  bool SyncStart = false;
  bool SyncComplete = false;
  bool SyncError = false;

  virtual void DoStart(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID);
  virtual void DoStartSync(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID);
  virtual void DoComplete(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID);
  virtual void DoCompleteSync(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID);
  virtual void DoError(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID,
                       const std::exception& e, bool& releaseError);
  virtual void DoErrorSync(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID,
                           const std::exception& e, bool& releaseError);
  virtual void Execute(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID);
};

// A task whose free mode follows AutoFree and FreeInMainThread.
class TPOSBgCustomTask : public TPOSBgTask {
 public:
  explicit TPOSBgCustomTask(bool autoFree = true) : autoFree_(autoFree) { UpdateFreeMode(); }

  bool AutoFree() const noexcept { return autoFree_; }
  void SetAutoFree(bool value) {
    autoFree_ = value;
    UpdateFreeMode();
  }
  bool FreeInMainThread() const noexcept { return freeInMainThread_; }
  void SetFreeInMainThread(bool value) {
    freeInMainThread_ = value;
    UpdateFreeMode();
  }

 protected:
  void UpdateFreeMode() { FreeMode = !autoFree_ ? 0 : (freeInMainThread_ ? 2 : 1); }

 private:
  bool autoFree_;
  bool freeInMainThread_ = false;
};

// A task that only fires the worker's OnTaskEvent; never freed by the queue.
class TPOSBgEventTask : public TPOSBgTask {
 public:
  TPOSBgEventTask() { FreeMode = 0; }
  void Execute(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID) override;
};

using TPOSBgNotifyEvent = std::function<void(TPOSBgWorker* sender)>;
using TPOSBgStartEvent = std::function<void(TPOSBgWorker* worker, std::int32_t taskID,
                                            std::int32_t userID, TPOSBgTask* task, bool& cancel)>;
using TPOSBgCompleteEvent = std::function<void(TPOSBgWorker* worker, std::int32_t taskID,
                                               std::int32_t userID, TPOSBgTask* task)>;
using TPOSBgErrorEvent =
    std::function<void(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID,
                       TPOSBgTask* task, const std::exception& e, bool& releaseError)>;
using TPOSBgTaskEvent =
    std::function<void(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID)>;

enum class TThreadPriority {
  tpIdle,
  tpLowest,
  tpLower,
  tpNormal,
  tpHigher,
  tpHighest,
  tpTimeCritical
};

// The worker thread's message: first parameter 1 runs the queue, 2 restarts
// the idle timer.
inline constexpr std::uint32_t BgWorkerMessage = WM_USER + 0x3B0;

struct TPOSBgQueueNode;

class TPOSBgWorker : public TComponent {
 public:
  static constexpr std::int32_t MaxInt = std::numeric_limits<std::int32_t>::max();
  static constexpr std::int32_t MinInt = std::numeric_limits<std::int32_t>::min();

  explicit TPOSBgWorker(TComponent* owner = nullptr);
  ~TPOSBgWorker() override;

  // Queues `task` (may be null) and returns its identifier (never 0). Any
  // thread. The worker takes the task; its FreeMode decides its fate.
  std::int32_t AddTask(TPOSBgTask* task, std::int32_t priority = 0, std::int32_t userID = 0);
  // Removes every queued task that has not started.
  void CancelAll();
  // Queued tasks plus one while a task runs.
  int Count();
  // Queued tasks that have not started.
  int QueuedCount() const noexcept { return queuedCount_.load(); }

  bool Active() const noexcept { return active_.load(); }
  virtual void SetActive(bool value);
  bool AllowIdle();
  void SetAllowIdle(bool value);
  std::uint32_t IdleTime();
  void SetIdleTime(std::uint32_t value);
  TThreadPriority Priority();
  void SetPriority(TThreadPriority value);

  // Waits, serving the dispatcher on the creating thread, until the queue has
  // run empty; false when the time-out came first.
  bool WaitQueueEmpty(std::chrono::milliseconds timeout);
  // Waits, serving the dispatcher, until a thread stopped from inside a Sync
  // call has ended; false when the time-out came first.
  bool WaitStopped(std::chrono::milliseconds timeout);

  TPOSBgDispatcher& SyncDispatcher() noexcept { return *dispatcher_; }
  // The exception that ended the last thread's message loop, if any.
  std::exception_ptr RunException();

  // Test hook: the identifier the next AddTask hands out.
  void SetNextTaskIdForTesting(std::int32_t id);

  // Events. Set them before the worker runs or from any thread: they are
  // copied under a lock and called outside it.
  void SetOnTaskEvent(TPOSBgTaskEvent h) { SetHandler(onTaskEvent_, std::move(h)); }
  void SetOnThreadStart(TPOSBgNotifyEvent h) { SetHandler(onThreadStart_, std::move(h)); }
  void SetOnThreadStartSync(TPOSBgNotifyEvent h) { SetHandler(onThreadStartSync_, std::move(h)); }
  void SetOnThreadComplete(TPOSBgNotifyEvent h) { SetHandler(onThreadComplete_, std::move(h)); }
  void SetOnThreadCompleteSync(TPOSBgNotifyEvent h) {
    SetHandler(onThreadCompleteSync_, std::move(h));
  }
  void SetOnIdle(TPOSBgNotifyEvent h) { SetHandler(onIdle_, std::move(h)); }
  void SetOnIdleSync(TPOSBgNotifyEvent h) { SetHandler(onIdleSync_, std::move(h)); }
  void SetOnBusy(TPOSBgNotifyEvent h) { SetHandler(onBusy_, std::move(h)); }
  void SetOnBusySync(TPOSBgNotifyEvent h) { SetHandler(onBusySync_, std::move(h)); }
  void SetOnFree(TPOSBgNotifyEvent h) { SetHandler(onFree_, std::move(h)); }
  void SetOnFreeSync(TPOSBgNotifyEvent h) { SetHandler(onFreeSync_, std::move(h)); }
  void SetOnTaskStart(TPOSBgStartEvent h) { SetHandler(onTaskStart_, std::move(h)); }
  void SetOnTaskStartSync(TPOSBgStartEvent h) { SetHandler(onTaskStartSync_, std::move(h)); }
  void SetOnTaskComplete(TPOSBgCompleteEvent h) { SetHandler(onTaskComplete_, std::move(h)); }
  void SetOnTaskCompleteSync(TPOSBgCompleteEvent h) {
    SetHandler(onTaskCompleteSync_, std::move(h));
  }
  void SetOnTaskError(TPOSBgErrorEvent h) { SetHandler(onTaskError_, std::move(h)); }
  void SetOnTaskErrorSync(TPOSBgErrorEvent h) { SetHandler(onTaskErrorSync_, std::move(h)); }

  TPOSBgEventTask* EventTask() noexcept { return eventTask_.get(); }

  // Steps of the worker; the Sync ones run on the creating thread.
  virtual std::uint8_t DoTask(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task);
  virtual void FreeTask(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task);
  virtual void DoThreadStart();
  virtual void DoThreadStartSync();
  virtual void DoThreadComplete();
  virtual void DoThreadCompleteSync();
  virtual void DoIdle();
  virtual void DoIdleSync();
  virtual void DoBusy();
  virtual void DoBusySync();
  virtual void DoFree();
  virtual void DoFreeSync();
  virtual void DoTaskStart(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task,
                           bool& cancel);
  virtual void DoTaskStartSync(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task,
                               bool& cancel);
  virtual void DoTaskComplete(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task);
  virtual void DoTaskCompleteSync(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task);
  virtual void DoTaskError(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task,
                           const std::exception& e, bool& releaseError);
  virtual void DoTaskErrorSync(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task,
                               const std::exception& e, bool& releaseError);
  virtual void DoTaskEvent(std::int32_t taskID, std::int32_t userID);

 protected:
  void Loaded() override;

 private:
  friend class TPOSBgThread;

  template <class H>
  void SetHandler(H& field, H value) {
    std::lock_guard g(handlerLock_);
    field = std::move(value);
  }
  template <class H>
  H CopyHandler(const H& field) {
    std::lock_guard g(handlerLock_);
    return field;
  }
  void Start();
  void Stop();
  void JoinStopping();
  bool RunQueue(TPOSBgThread& thread);
  bool IdleDue(std::uint32_t lastActivity);
  void CancelQueued(bool always);
  void FinishNode(TPOSBgQueueNode* node);

  std::unique_ptr<TPOSBgDispatcher> dispatcher_;
  std::unique_ptr<TPOSBgEventTask> eventTask_;
  std::recursive_mutex stateLock_;
  std::mutex queueLock_;
  std::mutex handlerLock_;
  std::atomic<bool> queueEmpty_{true};  // set when the queue has run empty

  std::atomic<bool> active_{false};
  bool allowIdle_ = false;
  std::uint32_t idleTime_ = 0;
  TThreadPriority priority_ = TThreadPriority::tpNormal;

  std::unique_ptr<TPOSBgThread> thread_;
  std::unique_ptr<TPOSBgThread> stopping_;  // stopped from inside a Sync call, not yet joined
  std::exception_ptr runException_;
  TPOSBgQueueNode* head_ = nullptr;
  TPOSBgQueueNode* tail_ = nullptr;
  std::atomic<int> queuedCount_{0};
  ThreadId postTarget_ = 0;  // the running thread, once started
  TPOSBgQueueNode* current_ = nullptr;
  std::int32_t nextID_ = 1;
  bool runPosted_ = false;

  TPOSBgTaskEvent onTaskEvent_;
  TPOSBgNotifyEvent onThreadStart_, onThreadStartSync_, onThreadComplete_, onThreadCompleteSync_;
  TPOSBgNotifyEvent onIdle_, onIdleSync_, onBusy_, onBusySync_, onFree_, onFreeSync_;
  TPOSBgStartEvent onTaskStart_, onTaskStartSync_;
  TPOSBgCompleteEvent onTaskComplete_, onTaskCompleteSync_;
  TPOSBgErrorEvent onTaskError_, onTaskErrorSync_;
};

}  // namespace fiscal
