/*
 * Runs queued tasks one after another on a worker thread and passes selected notifications back to
 * the thread that built the worker. AddTask links a node into a sorted list and posts a message;
 * the thread's loop answers it by draining the list through RunQueue, DoTask and FreeTask. Sync
 * steps travel through the dispatcher, where the sender blocks until the owner thread has served
 * its call, so each long wait on the owner side must keep serving. queueLock_ guards the list and
 * the timer settings, stateLock_ guards starting and stopping, and handlers run outside
 * queueLock_.
 */
#include "service/pos_bg_worker.h"

#include <algorithm>

#include "platform/sysutils/exceptions.h"

namespace fiscal {

namespace {

// The count is cut to 32 bits and wraps after about 49.7 days, so compare two values only by
// unsigned subtraction, as IdleDue does.
std::uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Waits for `done` without limit, serving the dispatcher when called on its
// owner thread.
void WaitServing(TPOSBgDispatcher& dispatcher, const std::function<bool()>& done) {
  // ServeUntil gives false when an hour passes without `done`; the loop then simply begins another
  // hour.
  while (!dispatcher.ServeUntil(done, std::chrono::hours(1))) {
  }
}

}  // namespace

// ---- dispatcher ----

struct TPOSBgDispatcher::Call {
  // A Call lives on the stack of Send while pending_ holds a bare pointer to it, so Send must not
  // return before `done` is set.
  std::function<std::intptr_t()> fn;
  std::intptr_t result = 0;
  std::exception_ptr error;
  bool done = false;
};

TPOSBgDispatcher::TPOSBgDispatcher() : owner_(std::this_thread::get_id()) {}

void TPOSBgDispatcher::Run(Call& call) {
  // A counter rather than a flag, because a served call may itself serve the dispatcher; InCall
  // stays true until the outermost call returns. Catching everything below keeps the count
  // balanced.
  ++depth_;
  try {
    call.result = call.fn();
  } catch (...) {
    call.error = std::current_exception();
  }
  --depth_;
}

std::intptr_t TPOSBgDispatcher::Send(std::function<std::intptr_t()> call) {
  // Queued here, the call would wait for the very thread that is blocked in Send. The direct path
  // bypasses Run, so it does not raise depth_.
  if (IsOwnerThread()) return call();
  Call c;
  c.fn = std::move(call);
  std::function<void()> pending;
  std::unique_lock l(mu_);
  pending_.push_back(&c);
  // Copied under the lock but called after unlocking, since mu_ is not recursive and the handler
  // may come back into the dispatcher.
  pending = onPending_;
  cv_.notify_all();
  l.unlock();
  if (pending) pending();
  l.lock();
  answered_.wait(l, [&c] { return c.done; });
  if (c.error) std::rethrow_exception(c.error);
  return c.result;
}

int TPOSBgDispatcher::Serve() {
  int served = 0;
  if (!IsOwnerThread()) return served;
  for (;;) {
    Call* c = nullptr;
    {
      std::lock_guard g(mu_);
      if (pending_.empty()) return served;
      c = pending_.front();
      pending_.pop_front();
    }
    // Run without mu_, so other threads can queue meanwhile and the call may use the dispatcher
    // itself.
    Run(*c);
    std::lock_guard g(mu_);
    // Set under mu_ together with the notification. Once the lock is released the sender may
    // return and destroy the Call, so `c` must not be touched afterwards. All senders share
    // answered_, hence notify_all; each checks its own flag.
    c->done = true;
    answered_.notify_all();
    ++served;
  }
}

bool TPOSBgDispatcher::ServeUntil(const std::function<bool()>& done,
                                  std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard g(mu_);
      // Read before `done` is tested, so a Wake between the test and the wait is not lost: with
      // seen = 5, such a Wake makes wakes_ 6 and the wait ends at once.
      seen = wakes_;
    }
    Serve();
    if (done()) return true;
    std::unique_lock l(mu_);
    if (!cv_.wait_until(l, deadline, [&] { return !pending_.empty() || wakes_ != seen; })) {
      l.unlock();
      // One last test, as the condition may have come true just as the deadline passed.
      return done();
    }
  }
}

void TPOSBgDispatcher::Wake() {
  std::lock_guard g(mu_);
  ++wakes_;
  cv_.notify_all();
}

void TPOSBgDispatcher::SetOnPending(std::function<void()> handler) {
  std::lock_guard g(mu_);
  onPending_ = std::move(handler);
}

// ---- tasks ----

void TPOSBgTask::DoStart(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID) {
  if (!SyncStart) return;
  // Capturing by reference works because Send returns only after the lambda has run.
  worker->SyncDispatcher().Send([&] {
    DoStartSync(worker, taskID, userID);
    return std::intptr_t{1};
  });
}

void TPOSBgTask::DoStartSync(TPOSBgWorker*, std::int32_t, std::int32_t) {}

void TPOSBgTask::DoComplete(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID) {
  if (!SyncComplete) return;
  worker->SyncDispatcher().Send([&] {
    DoCompleteSync(worker, taskID, userID);
    return std::intptr_t{1};
  });
}

void TPOSBgTask::DoCompleteSync(TPOSBgWorker*, std::int32_t, std::int32_t) {}

void TPOSBgTask::DoError(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID,
                         const std::exception& e, bool& releaseError) {
  if (!SyncError) return;
  const std::intptr_t answer = worker->SyncDispatcher().Send([&] {
    // The Sync handler starts from a fresh true and its answer travels back as 1 or 0. Only 0 is
    // acted on, so it can clear releaseError but not restore it.
    bool release = true;
    DoErrorSync(worker, taskID, userID, e, release);
    return std::intptr_t{release ? 1 : 0};
  });
  if (answer == 0) releaseError = false;
}

void TPOSBgTask::DoErrorSync(TPOSBgWorker*, std::int32_t, std::int32_t, const std::exception&,
                             bool&) {}

void TPOSBgTask::Execute(TPOSBgWorker*, std::int32_t, std::int32_t) {}

// The task carries no data of its own, so one object can be queued many times; taskID and userID
// tell the runs apart.
void TPOSBgEventTask::Execute(TPOSBgWorker* worker, std::int32_t taskID, std::int32_t userID) {
  worker->DoTaskEvent(taskID, userID);
}

// ---- queue node and thread ----

struct TPOSBgQueueNode {
  std::int32_t Priority = 0;
  std::int32_t ID = 0;
  std::int32_t UserID = 0;
  TPOSBgTask* Task = nullptr;
  // 0 when the task completed, 1 when it failed, 2 when it was cancelled by a start handler or
  // CancelQueued.
  std::atomic<std::uint8_t> Result{0};
  std::atomic<bool> Done{false};  // finished, failed or cancelled
  std::atomic<std::int32_t> RefCount{1};
  TPOSBgQueueNode* Next = nullptr;
};

// Owns the system thread and the flags by which Start and Stop follow it. Destruction joins, and a
// join does not serve the dispatcher, so the owner waits for Ended, serving, before it destroys
// the object.
class TPOSBgThread {
 public:
  explicit TPOSBgThread(TPOSBgWorker& worker) : worker_(worker) {}
  ~TPOSBgThread() {
    if (thread_.joinable()) thread_.join();
  }

  void Launch() {
    thread_ = std::thread([this] { Execute(); });
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // Looked at between tasks and after a handled message; a task already running is not
  // interrupted.
  std::atomic<bool> Terminated{false};
  std::atomic<bool> Ended{false};
  std::atomic<bool> StartDone{false};  // start-up over, well or badly
  std::atomic<bool> Started{false};
  std::atomic<ThreadId> Id{0};
  std::exception_ptr StartException;  // written before StartDone is set

 private:
  void Execute();
  void RestartTimer();
  void CheckIdle();

  TPOSBgWorker& worker_;
  std::thread thread_;
  // This and the timer fields below are used on the worker thread alone and need no lock.
  std::uint32_t lastActivity_ = 0;
  bool timerOn_ = false;
  std::chrono::milliseconds period_{0};
  std::chrono::steady_clock::time_point nextTick_;
};

// Copies the idle settings under queueLock_, since the setters change them from other threads. An
// idle time of 0 gives a 10 ms period, 250 gives 250 ms.
void TPOSBgThread::RestartTimer() {
  std::lock_guard g(worker_.queueLock_);
  timerOn_ = worker_.allowIdle_;
  // A timer of the platform never ticks faster than every 10 ms.
  period_ = std::chrono::milliseconds(std::max<std::uint32_t>(worker_.idleTime_, 10));
  nextTick_ = std::chrono::steady_clock::now() + period_;
}

void TPOSBgThread::CheckIdle() {
  if (!worker_.IdleDue(lastActivity_)) return;
  worker_.DoIdle();
  // Taken after the handler, so its own running time does not count towards the next idle period.
  lastActivity_ = TickCount();
}

void TPOSBgThread::Execute() {
  try {
    // Comes before Id is published, so the message queue is there before Start or Stop can post to
    // it.
    EnsureThreadQueue();
    Id = CurrentThreadId();
    worker_.DoThreadStart();
  } catch (...) {
    // StartDone goes last: it lets Start read the exception and destroy this object.
    // DoThreadComplete is not called on this path.
    StartException = std::current_exception();
    Ended = true;
    StartDone = true;
    worker_.dispatcher_->Wake();
    return;
  }
  Started = true;
  StartDone = true;
  worker_.dispatcher_->Wake();

  lastActivity_ = TickCount();
  RestartTimer();
  try {
    for (;;) {
      ThreadMessage msg;
      if (timerOn_) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            nextTick_ - std::chrono::steady_clock::now());
        // An overdue tick would give a negative wait, so it is raised to 0. A false result is
        // taken as the tick: the next one is set and idleness checked.
        if (!GetMessageFor(msg, std::max(wait, std::chrono::milliseconds(0)))) {
          nextTick_ = std::chrono::steady_clock::now() + period_;
          CheckIdle();
          continue;
        }
        if (msg.Msg == WM_QUIT) break;
      } else if (!GetMessage(msg)) {
        break;
      }
      if (msg.Msg != BgWorkerMessage) continue;
      if (msg.WParam == 1) {
        if (worker_.RunQueue(*this)) lastActivity_ = TickCount();
      } else if (msg.WParam == 2) {
        RestartTimer();
      }
      CheckIdle();
      if (Terminated) break;
    }
  } catch (...) {
    std::lock_guard g(worker_.queueLock_);
    worker_.runException_ = std::current_exception();
  }
  // An exception leaving a std::thread function would terminate the program, so it is dropped
  // here.
  try {
    worker_.DoThreadComplete();
  } catch (...) {
  }
  // Set only after DoThreadComplete, whose Sync step still needs the owner to serve; the owner
  // stops serving once it sees Ended.
  Ended = true;
  worker_.dispatcher_->Wake();
}

// ---- worker ----

TPOSBgWorker::TPOSBgWorker(TComponent* owner)
    : TComponent(owner),
      dispatcher_(std::make_unique<TPOSBgDispatcher>()),
      eventTask_(std::make_unique<TPOSBgEventTask>()) {}

TPOSBgWorker::~TPOSBgWorker() {
  CancelQueued(true);
  {
    std::lock_guard g(stateLock_);
    Stop();
    if (stopping_) {
      WaitServing(*dispatcher_, [this] { return stopping_->Ended.load(); });
      stopping_.reset();
    }
  }
  // Tasks another thread queued while the thread was stopping.
  CancelQueued(true);
}

// Keeps the list in falling priority, first come first served among equals. MaxInt goes to the
// very front, even before earlier MaxInt tasks; MinInt goes to the very end. For example, priority
// 5 added to MaxInt, 5, 1, MinInt lands between 5 and 1.
std::int32_t TPOSBgWorker::AddTask(TPOSBgTask* task, std::int32_t priority, std::int32_t userID) {
  auto* node = new TPOSBgQueueNode;
  node->Priority = priority;
  node->UserID = userID;
  node->Task = task;

  std::lock_guard g(queueLock_);
  TPOSBgQueueNode* prev = nullptr;
  TPOSBgQueueNode* cur = head_;
  if (priority == MinInt) {
    prev = tail_;
    cur = nullptr;
  } else if (priority != MaxInt) {
    while (cur && cur->Priority == MaxInt) {
      prev = cur;
      cur = cur->Next;
    }
    while (cur && cur->Priority != MinInt && cur->Priority >= priority) {
      prev = cur;
      cur = cur->Next;
    }
  }
  node->Next = cur;
  (prev ? prev->Next : head_) = node;
  if (!cur) tail_ = node;
  ++queuedCount_;

  node->ID = nextID_;
  // Added as unsigned because signed overflow is undefined. After 2147483647 comes -2147483648,
  // and after -1 the 0 is skipped and 1 follows.
  nextID_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(nextID_) + 1);
  if (nextID_ == 0) nextID_ = 1;
  const std::int32_t id = node->ID;

  // One message is enough for many tasks, as RunQueue drains the list. Without a running thread
  // the task just waits, and Start posts for it.
  if (postTarget_ != 0 && !runPosted_) {
    PostThreadMessage(postTarget_, BgWorkerMessage, 1);
    runPosted_ = true;
  }
  queueEmpty_ = false;
  return id;
}

void TPOSBgWorker::FinishNode(TPOSBgQueueNode* node) {
  node->Done = true;
  if (--node->RefCount == 0) delete node;
}

// With `always` the queue is reported empty even while a task runs. Otherwise a running task
// leaves that to RunQueue, which reports it after the task has ended.
void TPOSBgWorker::CancelQueued(bool always) {
  TPOSBgQueueNode* list;
  bool running;
  {
    // Unlinked under the lock, freed after it: freeing may wait on the
    // creating thread, which may itself be waiting for this lock.
    std::lock_guard g(queueLock_);
    list = head_;
    head_ = tail_ = nullptr;
    for (auto* n = list; n; n = n->Next) --queuedCount_;
    running = current_ != nullptr;
  }
  while (list) {
    TPOSBgQueueNode* node = list;
    list = list->Next;
    // An exception from one task must not keep the rest of the list from being released.
    try {
      FreeTask(node->ID, node->UserID, node->Task);
    } catch (...) {
    }
    node->Result = 2;
    FinishNode(node);
  }
  if (always || !running) {
    queueEmpty_ = true;
    dispatcher_->Wake();
  }
}

void TPOSBgWorker::CancelAll() { CancelQueued(false); }

int TPOSBgWorker::Count() {
  std::lock_guard g(queueLock_);
  // RunQueue lowers the count and sets current_ under one lock, so a task on its way from queue to
  // thread is counted exactly once.
  return queuedCount_.load() + (current_ ? 1 : 0);
}

bool TPOSBgWorker::RunQueue(TPOSBgThread& thread) {
  bool ran = false;
  while (!thread.Terminated) {
    TPOSBgQueueNode* node;
    {
      std::unique_lock l(queueLock_);
      node = head_;
      if (!node) {
        // Cleared under the same lock that saw the empty list. An AddTask coming later therefore
        // posts a new message, and no task is left without one.
        runPosted_ = false;
        if (ran) queueEmpty_ = true;
        l.unlock();
        if (ran) {
          dispatcher_->Wake();
          DoFree();
        }
        return ran;
      }
      head_ = node->Next;
      if (!head_) tail_ = nullptr;
      node->Next = nullptr;
      --queuedCount_;
      current_ = node;
    }
    std::uint8_t result;
    try {
      // Called once per batch, before its first task. If it throws, that task is recorded as
      // failed without being run, but is still freed.
      if (!ran) DoBusy();
      ran = true;
      result = DoTask(node->ID, node->UserID, node->Task);
    } catch (...) {
      ran = true;
      result = 1;
    }
    {
      std::lock_guard g(queueLock_);
      // Cleared before FreeTask, which may wait for the creating thread; Count no longer includes
      // the task by then.
      current_ = nullptr;
    }
    try {
      FreeTask(node->ID, node->UserID, node->Task);
    } catch (...) {
    }
    node->Result = result;
    FinishNode(node);
  }
  // Reached when Terminated is set: remaining tasks stay queued for a later Start.
  return ran;
}

// A null task gets only the start and completion events. Exceptions from DoTaskStart or
// DoTaskComplete lie outside the try block and go straight to RunQueue, without an error event.
std::uint8_t TPOSBgWorker::DoTask(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task) {
  bool cancel = false;
  DoTaskStart(taskID, userID, task, cancel);
  if (cancel) return 2;
  if (task) {
    bool inExecute = false;
    auto fail = [&](const std::exception& e) {
      bool release = true;
      // The task's own DoError hears only of failures in Execute, not in DoStart or DoComplete;
      // the worker's DoTaskError hears of all three.
      if (inExecute) {
        bool own = true;
        task->DoError(this, taskID, userID, e, own);
        if (!own) release = false;
      }
      DoTaskError(taskID, userID, task, e, release);
      return release;
    };
    try {
      task->DoStart(this, taskID, userID);
      inExecute = true;
      task->Execute(this, taskID, userID);
      inExecute = false;
      task->DoComplete(this, taskID, userID);
    } catch (const std::exception& e) {
      // A true answer rethrows to RunQueue, which swallows the exception and records 1, the same
      // result as the return below.
      if (fail(e)) throw;
      return 1;
    } catch (...) {
      if (fail(Exception(u"Unknown exception"))) throw;
      return 1;
    }
  }
  DoTaskComplete(taskID, userID, task);
  return 0;
}

void TPOSBgWorker::FreeTask(std::int32_t, std::int32_t, TPOSBgTask* task) {
  if (!task) return;
  if (task->FreeMode == 1) {
    delete task;
  } else if (task->FreeMode == 2) {
    // Blocks until the creating thread has deleted the task, so that thread must be serving.
    // Callers must not hold queueLock_ here.
    dispatcher_->Send([task] {
      delete task;
      return std::intptr_t{1};
    });
  }
}

// The plain step calls its handler, then, outside every lock, hands the Sync
// step to the creating thread when a Sync handler is assigned.
#define FISCAL_BG_NOTIFY_STEP(Step, plain, sync) \
  void TPOSBgWorker::Step() {                    \
    if (auto h = CopyHandler(plain)) h(this);    \
    if (!CopyHandler(sync)) return;              \
    dispatcher_->Send([this] {                   \
      Step##Sync();                              \
      return std::intptr_t{1};                   \
    });                                          \
  }                                              \
  void TPOSBgWorker::Step##Sync() {              \
    if (auto h = CopyHandler(sync)) h(this);     \
  }

// Each of these lines defines a plain step and its Sync partner. An exception from either
// DoThreadStart handler makes the start-up fail and is rethrown by Start.
FISCAL_BG_NOTIFY_STEP(DoThreadStart, onThreadStart_, onThreadStartSync_)
FISCAL_BG_NOTIFY_STEP(DoThreadComplete, onThreadComplete_, onThreadCompleteSync_)
FISCAL_BG_NOTIFY_STEP(DoIdle, onIdle_, onIdleSync_)
FISCAL_BG_NOTIFY_STEP(DoBusy, onBusy_, onBusySync_)
FISCAL_BG_NOTIFY_STEP(DoFree, onFree_, onFreeSync_)
#undef FISCAL_BG_NOTIFY_STEP

void TPOSBgWorker::DoTaskStart(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task,
                               bool& cancel) {
  if (auto h = CopyHandler(onTaskStart_)) h(this, taskID, userID, task, cancel);
  // Once the plain handler has cancelled, the Sync handler is not asked.
  if (cancel || !CopyHandler(onTaskStartSync_)) return;
  const std::intptr_t answer = dispatcher_->Send([&] {
    bool c = false;
    DoTaskStartSync(taskID, userID, task, c);
    return std::intptr_t{c ? 1 : 0};
  });
  if (answer == 1) cancel = true;
}

void TPOSBgWorker::DoTaskStartSync(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task,
                                   bool& cancel) {
  // Copied afresh, because the handler may have been replaced or cleared since the check in
  // DoTaskStart.
  if (auto h = CopyHandler(onTaskStartSync_)) h(this, taskID, userID, task, cancel);
}

void TPOSBgWorker::DoTaskComplete(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task) {
  if (auto h = CopyHandler(onTaskComplete_)) h(this, taskID, userID, task);
  if (!CopyHandler(onTaskCompleteSync_)) return;
  dispatcher_->Send([&] {
    DoTaskCompleteSync(taskID, userID, task);
    return std::intptr_t{1};
  });
}

void TPOSBgWorker::DoTaskCompleteSync(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task) {
  if (auto h = CopyHandler(onTaskCompleteSync_)) h(this, taskID, userID, task);
}

void TPOSBgWorker::DoTaskError(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task,
                               const std::exception& e, bool& releaseError) {
  // releaseError may arrive already false from the task's own DoError, and this handler can set it
  // either way.
  if (auto h = CopyHandler(onTaskError_)) h(this, taskID, userID, task, e, releaseError);
  if (!CopyHandler(onTaskErrorSync_)) return;
  const std::intptr_t answer = dispatcher_->Send([&] {
    bool release = true;
    DoTaskErrorSync(taskID, userID, task, e, release);
    return std::intptr_t{release ? 1 : 0};
  });
  if (answer == 0) releaseError = false;
}

void TPOSBgWorker::DoTaskErrorSync(std::int32_t taskID, std::int32_t userID, TPOSBgTask* task,
                                   const std::exception& e, bool& releaseError) {
  if (auto h = CopyHandler(onTaskErrorSync_)) h(this, taskID, userID, task, e, releaseError);
}

void TPOSBgWorker::DoTaskEvent(std::int32_t taskID, std::int32_t userID) {
  if (auto h = CopyHandler(onTaskEvent_)) h(this, taskID, userID);
}

bool TPOSBgWorker::IdleDue(std::uint32_t lastActivity) {
  std::lock_guard g(queueLock_);
  // Unsigned subtraction survives the wrap: from 4294967290 to 10 is 16 ms. With idleTime_ 500 and
  // activity at 1000, idle is due from 1500 on.
  return allowIdle_ && TickCount() - lastActivity >= idleTime_;
}

void TPOSBgWorker::JoinStopping() {
  if (!stopping_) return;
  // Waiting here would deadlock: the old thread may be waiting for the very call we are in.
  if (dispatcher_->IsOwnerThread() && dispatcher_->InCall())
    throw Exception(u"The worker thread is still stopping");
  WaitServing(*dispatcher_, [this] { return stopping_->Ended.load(); });
  stopping_.reset();
}

void TPOSBgWorker::Start() {
  JoinStopping();
  if (!thread_) {
    {
      std::lock_guard g(queueLock_);
      // A thread stopped in mid-batch leaves the flag set, and its message went with it; AddTask
      // would then post nothing to the new thread.
      runPosted_ = false;
    }
    thread_ = std::make_unique<TPOSBgThread>(*this);
    thread_->Launch();
    TPOSBgThread& t = *thread_;
    // Serves while waiting, since the thread's start step may hand a Sync call to this thread.
    WaitServing(*dispatcher_, [&t] { return t.StartDone.load(); });
    if (t.StartException) {
      // Copied out first, because the reset destroys the object that holds it.
      std::exception_ptr e = t.StartException;
      thread_.reset();
      std::rethrow_exception(e);
    }
  }
  try {
    std::lock_guard g(queueLock_);
    // Published and the backlog checked under one lock, so a task added around this moment gets
    // its message either here or from AddTask.
    postTarget_ = thread_->Id;
    if (queuedCount_ >= 1) {
      PostThreadMessage(postTarget_, BgWorkerMessage, 1);
      runPosted_ = true;
    }
  } catch (...) {
    Stop();
    throw;
  }
}

void TPOSBgWorker::Stop() {
  if (!thread_) return;
  {
    std::lock_guard g(queueLock_);
    // From here on AddTask only queues. Stop does not cancel what is waiting.
    postTarget_ = 0;
  }
  thread_->Terminated = true;
  // Wakes a thread blocked in GetMessage, which would not notice Terminated by itself.
  PostThreadMessage(thread_->Id, WM_QUIT);
  // Inside a Sync call the worker thread waits for us: it ends once the call
  // has returned, and is joined by the next Start, WaitStopped or the
  // destructor.
  if (dispatcher_->IsOwnerThread() && dispatcher_->InCall()) {
    stopping_ = std::move(thread_);
    return;
  }
  TPOSBgThread& t = *thread_;
  WaitServing(*dispatcher_, [&t] { return t.Ended.load(); });
  thread_.reset();
}

bool TPOSBgWorker::WaitStopped(std::chrono::milliseconds timeout) {
  std::lock_guard g(stateLock_);
  if (!stopping_) return true;
  TPOSBgThread& t = *stopping_;
  // After a time-out stopping_ stays in place, so the wait can be repeated.
  if (!dispatcher_->ServeUntil([&t] { return t.Ended.load(); }, timeout)) return false;
  stopping_.reset();
  return true;
}

void TPOSBgWorker::SetActive(bool value) {
  // The lock is recursive because Start and Stop serve Sync calls while holding it, and a handler
  // may call SetActive on the same thread.
  std::lock_guard g(stateLock_);
  if (value == active_) return;
  if (!value) {
    Stop();
  } else if (!Designing() && !Loading()) {
    Start();
  }
  // Reached only if Start did not throw. While designing or loading just the wish is stored, and
  // Loaded starts the thread later.
  active_ = value;
}

void TPOSBgWorker::Loaded() {
  std::lock_guard g(stateLock_);
  TComponent::Loaded();
  if (!active_ || Designing()) return;
  try {
    Start();
  } catch (...) {
    active_ = false;
    throw;
  }
}

bool TPOSBgWorker::AllowIdle() {
  std::lock_guard g(queueLock_);
  return allowIdle_;
}

void TPOSBgWorker::SetAllowIdle(bool value) {
  std::lock_guard g(queueLock_);
  if (value == allowIdle_) return;
  allowIdle_ = value;
  // With the timer off the thread sleeps in GetMessage without limit, so it needs a message to
  // read the new setting.
  if (postTarget_ != 0) PostThreadMessage(postTarget_, BgWorkerMessage, 2);
}

std::uint32_t TPOSBgWorker::IdleTime() {
  std::lock_guard g(queueLock_);
  return idleTime_;
}

void TPOSBgWorker::SetIdleTime(std::uint32_t value) {
  std::lock_guard g(queueLock_);
  if (value == idleTime_) return;
  idleTime_ = value;
  // With idling off no message is needed; SetAllowIdle posts one when it is turned on, and
  // RestartTimer then reads both settings.
  if (allowIdle_ && postTarget_ != 0) PostThreadMessage(postTarget_, BgWorkerMessage, 2);
}

TThreadPriority TPOSBgWorker::Priority() {
  std::lock_guard g(queueLock_);
  return priority_;
}

void TPOSBgWorker::SetPriority(TThreadPriority value) {
  std::lock_guard g(stateLock_);
  std::lock_guard q(queueLock_);
  priority_ = value;
}

bool TPOSBgWorker::WaitQueueEmpty(std::chrono::milliseconds timeout) {
  // True at once if nothing was ever queued. The flag is set before DoFree, so the OnFree handlers
  // may still be running when this returns.
  return dispatcher_->ServeUntil([this] { return queueEmpty_.load(); }, timeout);
}

std::exception_ptr TPOSBgWorker::RunException() {
  std::lock_guard g(queueLock_);
  return runException_;
}

void TPOSBgWorker::SetNextTaskIdForTesting(std::int32_t id) {
  std::lock_guard g(queueLock_);
  // Pass a non-zero value, as AddTask hands it out unchanged. Starting from -1, the next two tasks
  // get -1 and 1.
  nextID_ = id;
}

}  // namespace fiscal
