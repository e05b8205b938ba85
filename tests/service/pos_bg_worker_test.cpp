/*
 * Checks with GoogleTest that a background worker runs queued tasks in order on its own thread,
 * raises events on the right threads and frees tasks by their mode. A typical test sets handlers,
 * queues tasks, activates the worker, waits for the queue to empty and compares the whole log, so
 * order and missing lines both count. Tasks and handlers share a mutex-guarded Log, and a Gate
 * holds a task mid-run where a test needs that. Sync handlers run on the thread that created the
 * worker, so that thread has to wait in calls that serve them, such as WaitQueueEmpty or
 * ServeUntil.
 */
#include "service/pos_bg_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sysutils/exceptions.h"
#include "tests/support/run_with_deadline.h"

namespace fiscal {
namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 5s;       // one wait
constexpr auto kTestDeadline = 30s;  // a whole test body

// The body runs on a thread of its own, which creates and owns the worker.
void RunWithDeadline(const std::function<void()>& body) {
  // A failed ASSERT inside the body returns from that lambda only, so in the table-driven tests
  // the remaining cases still run.
  fiscal::test::RunWithDeadline(body, kTestDeadline);
}

// What the tasks and handlers saw, in order; any thread.
struct Log {
  std::mutex mu;
  std::vector<std::string> lines;
  // Filled under the same lock as the matching "free" line, so entry k is the thread that wrote
  // the k-th "free" line.
  std::vector<std::thread::id> freedOn;
  void Add(std::string s) {
    std::lock_guard g(mu);
    lines.push_back(std::move(s));
  }
  // Returns a copy, so callers can compare or poll it while other threads go on adding lines.
  std::vector<std::string> Lines() {
    std::lock_guard g(mu);
    return lines;
  }
};

// A one-shot gate a task waits at; every wait has its own deadline.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false, reached = false;
  // The gate never closes again: a task that arrives after Open passes without waiting.
  void Open() {
    std::lock_guard g(mu);
    open = true;
    cv.notify_all();
  }
  void Pass() {
    // Both flags share one mutex and one condition variable. The wait releases the mutex, which
    // lets WaitReached see the flag and Open set its own.
    std::unique_lock l(mu);
    reached = true;
    cv.notify_all();
    // On timeout the exception leaves through the task's Execute, so a forgotten Open becomes a
    // task error instead of a hang.
    if (!cv.wait_for(l, kDeadline, [this] { return open; })) throw Exception(u"gate never opened");
  }
  bool WaitReached() {
    std::unique_lock l(mu);
    return cv.wait_for(l, kDeadline, [this] { return reached; });
  }
};

// A task that logs its run, errors and destruction, and can fail or block on request. It keeps a
// reference to the Log and writes to it when destroyed, so the Log has to outlive the worker that
// may free it; the tests declare the Log first.
class Probe : public TPOSBgCustomTask {
 public:
  Probe(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  ~Probe() override {
    // Locks directly instead of calling Add, since both vectors must change under one lock and
    // std::mutex can't be locked twice by the same thread.
    std::lock_guard g(log_.mu);
    log_.lines.push_back("free " + name_);
    log_.freedOn.push_back(std::this_thread::get_id());
  }
  void Execute(TPOSBgWorker*, std::int32_t, std::int32_t) override {
    // The gate comes before the "run" line, so whatever is logged while the task is held appears
    // ahead of its run.
    if (gate) gate->Pass();
    log_.Add("run " + name_);
    // Thrown after logging, so a task failing here still shows "run", while one failing in DoStart
    // does not.
    if (failInExecute) throw Exception(u"execute failed");
  }
  void DoStart(TPOSBgWorker* w, std::int32_t id, std::int32_t user) override {
    if (failInStart) throw Exception(u"start failed");
    TPOSBgCustomTask::DoStart(w, id, user);
  }
  void DoError(TPOSBgWorker* w, std::int32_t id, std::int32_t user, const std::exception& e,
               bool& release) override {
    // Logs before handing on to the base, so this line precedes any sync error step that follows
    // from it.
    log_.Add("task error " + name_);
    TPOSBgCustomTask::DoError(w, id, user, e, release);
  }
  void DoErrorSync(TPOSBgWorker*, std::int32_t, std::int32_t, const std::exception&,
                   bool&) override {
    // Doesn't call the base and leaves the release flag as it came.
    log_.Add("task error sync " + name_);
  }

  // Set these before AddTask: the worker thread reads them without a lock. The gate is not owned.
  bool failInExecute = false;
  bool failInStart = false;
  Gate* gate = nullptr;

 private:
  Log& log_;
  std::string name_;
};

// Keeps only the run lines and strips the four-character prefix: "run 3" gives "3", "free 3" is
// dropped. Tests about order alone use it to ignore when tasks are freed.
std::vector<std::string> Runs(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind("run ", 0) == 0) out.push_back(l.substr(4));
  return out;
}

TEST(POSBgDispatcher, SendsRunOnTheOwnerAndAnswerTheSender) {
  RunWithDeadline([] {
    TPOSBgDispatcher dispatcher;
    const auto owner = std::this_thread::get_id();
    std::atomic<int> pendings{0};
    dispatcher.SetOnPending([&] { ++pendings; });
    std::atomic<bool> answered{false};
    // Plain variables are enough for result and rethrown, because the owner reads them only after
    // join.
    std::intptr_t result = 0;
    bool rethrown = false;
    std::thread sender([&] {
      result = dispatcher.Send([&] {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        return std::intptr_t{42};
      });
      try {
        dispatcher.Send([]() -> std::intptr_t { throw Exception(u"in call"); });
      } catch (const Exception&) {
        rethrown = true;
      }
      answered = true;
      // The flag is set outside any Send, so the owner is woken to test its condition again.
      dispatcher.Wake();
    });
    const bool done = dispatcher.ServeUntil([&] { return answered.load(); }, kDeadline);
    // Joined before the ASSERT, which returns on failure: destroying a std::thread that is still
    // joinable terminates the process.
    sender.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(rethrown);
    // One for each Send from the other thread; the Wake adds none.
    EXPECT_EQ(pendings, 2);
    // On the owner thread a send runs at once.
    EXPECT_EQ(dispatcher.Send([] { return std::intptr_t{7}; }), 7);
  });
}

TEST(POSBgWorker, RunsQueuedTasksInPriorityOrderOnceActive) {
  constexpr auto Max = TPOSBgWorker::MaxInt;
  constexpr auto Min = TPOSBgWorker::MinInt;
  struct Case {
    std::vector<std::int32_t> priorities;  // task i is named by its index
    std::vector<std::string> order;
  };
  // Higher priorities run first and equal ones in the order added, also at Min. Max differs: each
  // such task goes ahead of everything queued, so the latest runs first. With {5, Max, Max}, task
  // 1 goes before 0, then 2 before 1, giving 2, 1, 0.
  const Case cases[] = {
      {{5, 5, 7, Max, Min, 5}, {"3", "2", "0", "1", "5", "4"}},
      {{5, Max, Max}, {"2", "1", "0"}},
      {{Min, Min, 5}, {"2", "0", "1"}},
      {{-3, Min, 0, Max, -3, 0}, {"3", "2", "5", "0", "4", "1"}},
  };
  for (const auto& c : cases) {
    RunWithDeadline([&] {
      Log log;
      TPOSBgWorker worker;
      // All tasks are queued while the worker is inactive; if it were running, it could take an
      // early task before a more urgent one was added.
      for (std::size_t i = 0; i < c.priorities.size(); ++i)
        worker.AddTask(new Probe(log, std::to_string(i)), c.priorities[i], 0);
      EXPECT_EQ(worker.QueuedCount(), static_cast<int>(c.priorities.size()));
      worker.SetActive(true);
      ASSERT_TRUE(worker.WaitQueueEmpty(kDeadline));
      EXPECT_EQ(Runs(log.Lines()), c.order);
      EXPECT_EQ(worker.Count(), 0);
    });
  }
}

TEST(POSBgWorker, IdentifiersWrapAndSkipZero) {
  constexpr auto Max = TPOSBgWorker::MaxInt;
  constexpr auto Min = TPOSBgWorker::MinInt;
  struct Case {
    std::int32_t first;
    std::vector<std::int32_t> ids;
  };
  // After Max the count goes on at Min, and 0 is never handed out: starting at -2 gives -2, -1, 1,
  // 2.
  const Case cases[] = {
      {1, {1, 2, 3}},
      {Max, {Max, Min, Min + 1}},
      {-2, {-2, -1, 1, 2}},
  };
  for (const auto& c : cases) {
    TPOSBgWorker worker;
    worker.SetNextTaskIdForTesting(c.first);
    std::vector<std::int32_t> ids;
    // A null task is accepted and still gets an identifier. The worker stays inactive here, so
    // nothing runs.
    for (std::size_t i = 0; i < c.ids.size(); ++i) ids.push_back(worker.AddTask(nullptr, 0, 0));
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(POSBgWorker, PlainEventsOnWorkerThreadSyncTwinsOnCreatingThread) {
  RunWithDeadline([] {
    Log log;
    TPOSBgWorker worker;
    const auto owner = std::this_thread::get_id();
    auto where = [owner] { return std::this_thread::get_id() == owner ? "main" : "worker"; };
    worker.SetOnBusy([&](TPOSBgWorker*) { log.Add(std::string("busy ") + where()); });
    worker.SetOnFreeSync([&](TPOSBgWorker*) { log.Add(std::string("free sync ") + where()); });
    // The task was queued as null, so the handler must cope with a null pointer; the user value 7
    // still identifies it.
    worker.SetOnTaskStart([&](TPOSBgWorker*, std::int32_t, std::int32_t u, TPOSBgTask* t, bool&) {
      log.Add("start " + std::to_string(u) + (t ? " task " : " null ") + where());
    });
    worker.SetOnTaskStartSync([&](TPOSBgWorker*, std::int32_t, std::int32_t u, TPOSBgTask*, bool&) {
      log.Add("start sync " + std::to_string(u) + " " + where());
    });
    worker.SetOnTaskCompleteSync([&](TPOSBgWorker*, std::int32_t, std::int32_t u, TPOSBgTask*) {
      log.Add("complete sync " + std::to_string(u) + " " + where());
    });
    worker.AddTask(nullptr, 0, 7);
    worker.SetActive(true);
    ASSERT_TRUE(worker.WaitQueueEmpty(kDeadline));
    // The free event can come after the queue is already empty, so the owner keeps serving until
    // all five lines are there.
    ASSERT_TRUE(
        worker.SyncDispatcher().ServeUntil([&] { return log.Lines().size() == 5; }, kDeadline));
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"busy worker", "start 7 null worker", "start sync 7 main",
                                        "complete sync 7 main", "free sync main"}));
  });
}

TEST(POSBgWorker, CancelInOnTaskStartSkipsSyncStartAndCompleteButFrees) {
  RunWithDeadline([] {
    Log log;
    TPOSBgWorker worker;
    // Only user 1 is cancelled, so task a leaves just its "free" line, while b shows the full
    // sequence for comparison.
    worker.SetOnTaskStart([](TPOSBgWorker*, std::int32_t, std::int32_t u, TPOSBgTask*,
                             bool& cancel) { cancel = u == 1; });
    worker.SetOnTaskStartSync([&](TPOSBgWorker*, std::int32_t, std::int32_t u, TPOSBgTask*, bool&) {
      log.Add("start sync " + std::to_string(u));
    });
    worker.SetOnTaskComplete([&](TPOSBgWorker*, std::int32_t, std::int32_t u, TPOSBgTask*) {
      log.Add("complete " + std::to_string(u));
    });
    worker.AddTask(new Probe(log, "a"), 0, 1);
    worker.AddTask(new Probe(log, "b"), 0, 2);
    worker.SetActive(true);
    ASSERT_TRUE(worker.WaitQueueEmpty(kDeadline));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"free a", "start sync 2", "run b",
                                                     "complete 2", "free b"}));
  });
}

TEST(POSBgWorker, CancelAllLeavesTheRunningTaskAlone) {
  RunWithDeadline([] {
    Log log;
    Gate gate;
    TPOSBgWorker worker;
    worker.SetActive(true);
    auto* first = new Probe(log, "first");
    first->gate = &gate;
    worker.AddTask(first, 0, 0);
    // Once the gate is reached, the first task is running and no longer queued, so CancelAll can't
    // take it.
    ASSERT_TRUE(gate.WaitReached());
    auto* mainFreed = new Probe(log, "queued2");
    mainFreed->SetFreeInMainThread(true);
    worker.AddTask(new Probe(log, "queued1"), 0, 0);
    worker.AddTask(mainFreed, 0, 0);
    // Count includes the running task, QueuedCount does not: 1 running and 2 queued make 3, and
    // CancelAll brings that to 1.
    EXPECT_EQ(worker.Count(), 3);
    worker.CancelAll();
    EXPECT_EQ(worker.QueuedCount(), 0);
    EXPECT_EQ(worker.Count(), 1);
    gate.Open();
    ASSERT_TRUE(worker.WaitQueueEmpty(kDeadline));
    // The gate opens only after CancelAll has returned, so both frees are expected before "run
    // first".
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"free queued1", "free queued2", "run first",
                                                     "free first"}));
    EXPECT_EQ(worker.Count(), 0);
  });
}

TEST(POSBgWorker, ErrorsReachTheHandlersAndTheQueueGoesOn) {
  struct Case {
    const char* name;
    bool inStart;  // else in Execute
    std::vector<std::string> lines;
  };
  // Expected order: the task's own error steps, the worker's plain and sync handlers, then the
  // free. No "complete x" appears, as a failed task raises no complete event.
  const Case cases[] = {
      {"execute",
       false,
       {"run x", "task error x", "task error sync x", "error execute failed",
        "error sync execute failed", "free x", "run next", "complete next", "free next"}},
      // A failing start skips the task's own error step, not the worker's.
      {"start",
       true,
       {"error start failed", "error sync start failed", "free x", "run next", "complete next",
        "free next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunWithDeadline([&] {
      Log log;
      TPOSBgWorker worker;
      const auto owner = std::this_thread::get_id();
      worker.SetOnTaskError([&](TPOSBgWorker*, std::int32_t, std::int32_t, TPOSBgTask*,
                                const std::exception& e, bool& release) {
        EXPECT_TRUE(release);
        release = false;  // the Sync twin still starts with it set
        log.Add(std::string("error ") + e.what());
      });
      worker.SetOnTaskErrorSync([&](TPOSBgWorker*, std::int32_t, std::int32_t, TPOSBgTask*,
                                    const std::exception& e, bool& release) {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        // Left true here, so x is freed even though the plain handler cleared its own flag.
        EXPECT_TRUE(release);
        log.Add(std::string("error sync ") + e.what());
      });
      worker.SetOnTaskComplete([&](TPOSBgWorker*, std::int32_t, std::int32_t u, TPOSBgTask*) {
        log.Add(u == 1 ? "complete x" : "complete next");
      });
      auto* bad = new Probe(log, "x");
      // The conditional that follows yields one of the two members itself, so the assignment sets
      // just the flag this case needs.
      bad->SyncError = true;
      (c.inStart ? bad->failInStart : bad->failInExecute) = true;
      worker.AddTask(bad, 0, 1);
      worker.AddTask(new Probe(log, "next"), 0, 2);
      worker.SetActive(true);
      ASSERT_TRUE(worker.WaitQueueEmpty(kDeadline));
      EXPECT_EQ(log.Lines(), c.lines);
    });
  }
}

TEST(POSBgWorker, AThrowingSyncHandlerFailsOnlyItsTask) {
  RunWithDeadline([] {
    Log log;
    TPOSBgWorker worker;
    worker.SetOnTaskCompleteSync([&](TPOSBgWorker*, std::int32_t, std::int32_t u, TPOSBgTask*) {
      // Thrown on the owner thread while the worker waits for the answer. Task a is still freed, b
      // runs normally, and RunException stays empty.
      if (u == 1) throw Exception(u"handler failed");
      log.Add("complete sync " + std::to_string(u));
    });
    worker.AddTask(new Probe(log, "a"), 0, 1);
    worker.AddTask(new Probe(log, "b"), 0, 2);
    worker.SetActive(true);
    ASSERT_TRUE(worker.WaitQueueEmpty(kDeadline));
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"run a", "free a", "run b", "complete sync 2", "free b"}));
    EXPECT_FALSE(worker.RunException());
  });
}

TEST(POSBgWorker, FreeModesDecideWhoFreesTheTask) {
  RunWithDeadline([] {
    Log log;
    TPOSBgWorker worker;
    const auto owner = std::this_thread::get_id();
    auto* kept = new Probe(log, "kept");
    // The worker won't free this one, so the log has no "free kept" and the test deletes it at the
    // end.
    kept->SetAutoFree(false);
    auto* onMain = new Probe(log, "main");
    onMain->SetFreeInMainThread(true);
    EXPECT_EQ(onMain->FreeMode, 2);
    worker.AddTask(kept, 0, 0);
    worker.AddTask(onMain, 0, 0);
    worker.AddTask(new Probe(log, "worker"), 0, 0);
    worker.SetActive(true);
    ASSERT_TRUE(worker.WaitQueueEmpty(kDeadline));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"run kept", "run main", "free main",
                                                     "run worker", "free worker"}));
    // Entry 0 belongs to "main", entry 1 to "worker". The kept task has to be deleted after these
    // checks, since its destructor adds a third entry.
    ASSERT_EQ(log.freedOn.size(), 2u);
    EXPECT_EQ(log.freedOn[0], owner);
    EXPECT_NE(log.freedOn[1], owner);
    delete kept;
  });
}

TEST(POSBgWorker, DeactivatingInsideASyncCallStopsAfterTheRunningTask) {
  RunWithDeadline([] {
    Log log;
    TPOSBgWorker worker;
    worker.SetOnTaskCompleteSync([&](TPOSBgWorker* w, std::int32_t, std::int32_t u, TPOSBgTask*) {
      if (u != 1) return;
      // The worker thread is waiting for this very handler to return, so SetActive(false) can't
      // wait for it to end here. It just marks the worker inactive; WaitStopped below waits for
      // the actual stop.
      w->SetActive(false);
      log.Add(w->Active() ? "still active" : "inactive");
    });
    worker.AddTask(new Probe(log, "a"), 0, 1);
    worker.AddTask(new Probe(log, "b"), 0, 2);
    worker.SetActive(true);
    ASSERT_TRUE(
        worker.SyncDispatcher().ServeUntil([&] { return log.Lines().size() >= 2; }, kDeadline));
    ASSERT_TRUE(worker.WaitStopped(kDeadline));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"run a", "inactive", "free a"}));
    // Task b was never started and stays queued, so activating again picks it up.
    EXPECT_EQ(worker.QueuedCount(), 1);
    worker.SetActive(true);
    ASSERT_TRUE(worker.WaitQueueEmpty(kDeadline));
    EXPECT_EQ(Runs(log.Lines()), (std::vector<std::string>{"a", "b"}));
  });
}

TEST(POSBgWorker, StopAnswersSyncCallsWhileItWaits) {
  RunWithDeadline([] {
    Log log;
    Gate gate;
    TPOSBgWorker worker;
    worker.SetOnTaskCompleteSync(
        [&](TPOSBgWorker*, std::int32_t, std::int32_t, TPOSBgTask*) { log.Add("complete sync"); });
    worker.SetActive(true);
    auto* slow = new Probe(log, "slow");
    slow->gate = &gate;
    worker.AddTask(slow, 0, 0);
    worker.AddTask(new Probe(log, "left"), 0, 0);
    ASSERT_TRUE(gate.WaitReached());
    // Opening the gate early does no harm: the worker then blocks in the sync complete event until
    // the owner serves it inside SetActive(false), so "left" can't start before the stop.
    std::thread opener([&] { gate.Open(); });
    worker.SetActive(false);  // serves the complete event of the running task
    opener.join();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"run slow", "complete sync", "free slow"}));
    EXPECT_EQ(worker.QueuedCount(), 1);
  });  // the destructor cancels and frees "left"
}

TEST(POSBgWorker, DestructorCancelsQueuedTasksOfEveryFreeMode) {
  RunWithDeadline([] {
    Log log;
    {
      TPOSBgWorker worker;
      auto* onMain = new Probe(log, "main");
      onMain->SetFreeInMainThread(true);
      worker.AddTask(new Probe(log, "worker"), 0, 0);
      worker.AddTask(onMain, 0, 0);
    }
    // The worker was never activated, so both tasks are freed by its destructor, in queue order.
    // The inner block ends the worker before the log is read.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"free worker", "free main"}));
  });
}

TEST(POSBgWorker, FailedThreadStartLeavesItInactive) {
  RunWithDeadline([] {
    TPOSBgWorker worker;
    worker.SetOnThreadStart([](TPOSBgWorker*) { throw Exception(u"no start"); });
    // The handler's exception reaches the caller of SetActive. Once the handler is removed, the
    // same worker can be started normally.
    EXPECT_THROW(worker.SetActive(true), Exception);
    EXPECT_FALSE(worker.Active());
    worker.SetOnThreadStart(nullptr);
    worker.SetActive(true);
    EXPECT_TRUE(worker.Active());
  });
}

TEST(POSBgWorker, LoadedStartsAWorkerReadActive) {
  RunWithDeadline([] {
    Log log;
    TPOSBgWorker worker;
    worker.BeginLoading();
    worker.SetActive(true);
    worker.AddTask(new Probe(log, "a"), 0, 0);
    // A zero timeout only polls. It reports false because activation is held back until
    // EndLoading, so the task is still queued.
    EXPECT_FALSE(worker.WaitQueueEmpty(0ms));
    worker.EndLoading();
    ASSERT_TRUE(worker.WaitQueueEmpty(kDeadline));
    EXPECT_EQ(Runs(log.Lines()), std::vector<std::string>{"a"});
  });
}

TEST(POSBgWorker, IdleFiresWhenAllowedAndTheEventTaskCanBeQueuedAgain) {
  RunWithDeadline([] {
    TPOSBgWorker worker;
    std::atomic<int> idles{0}, events{0};
    worker.SetOnIdleSync([&](TPOSBgWorker*) { ++idles; });
    worker.SetOnTaskEvent([&](TPOSBgWorker*, std::int32_t, std::int32_t) { ++events; });
    worker.SetActive(true);
    worker.SetIdleTime(5);
    worker.SetAllowIdle(true);
    // Waiting for two shows that the idle event repeats. ServeUntil is needed, as the handler runs
    // on this thread.
    ASSERT_TRUE(worker.SyncDispatcher().ServeUntil([&] { return idles >= 2; }, kDeadline));
    worker.AddTask(worker.EventTask(), 0, 0);
    // The same task object is queued twice, so it has to survive its first run; each entry raises
    // its own event.
    worker.AddTask(worker.EventTask(), 0, 0);
    ASSERT_TRUE(worker.WaitQueueEmpty(kDeadline));
    EXPECT_EQ(events, 2);
  });
}

TEST(POSBgWorker, TasksAddedFromManyThreadsAllRunOnce) {
  RunWithDeadline([] {
    TPOSBgWorker worker;
    std::atomic<int> runs{0};
    worker.SetOnTaskEvent([&](TPOSBgWorker*, std::int32_t, std::int32_t) { ++runs; });
    worker.SetActive(true);
    std::vector<std::thread> adders;
    for (int t = 0; t < 4; ++t)
      adders.emplace_back([&] {
        // Priorities cycle through 0, 1 and 2, so threads also insert ahead of waiting entries. 4
        // threads with 50 tasks each give 200 runs.
        for (int i = 0; i < 50; ++i) worker.AddTask(worker.EventTask(), i % 3, 0);
      });
    // Join first: the queue can be empty for a moment while threads are still adding, and the wait
    // would then end too soon.
    for (auto& t : adders) t.join();
    ASSERT_TRUE(worker.WaitQueueEmpty(kDeadline));
    EXPECT_EQ(runs, 200);
  });
}

}  // namespace
}  // namespace fiscal
