// The device task framework on the worker against emulated registers: the
// hand-over of a task to the window's handlers, the pause and the extended
// status query of a run, and the failures (an error split into console
// lines, the queue dropped behind it, the first error kept when the status
// query after it fails, a task without a component).

#include "service/kalvimo/vorkel_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "component/vorkfprtvcl/vork_errors.h"
#include "service/kalvimo/task_texts.h"
#include "service/kalvimo/vorkel_tasks.h"
#include "tests/service/kalvimo/kalvimo_session.h"

namespace kalvimo {
namespace {

using test::KalvimoSession;
using test::RunWithDeadline;
using test::Sent;
using vorkel_emu::Fault;

const std::vector<TConsoleLine> kErrorOutOfRange = {
    {u"Ошибка ККМ:", kIconError}, {u"значение поля команды вне диапазона (21).", kIconNone}};
const std::vector<TConsoleLine> kErrorNoShift = {{u"Ошибка ККМ:", kIconError},
                                                 {u"не открыта смена (12).", kIconNone}};

std::vector<TConsoleLine> Concat(std::vector<TConsoleLine> a, const std::vector<TConsoleLine>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Counts the device tasks freed.
std::atomic<int> freed{0};
class CountedFirmwareTask : public TInfoFirmwareTask {
 public:
  ~CountedFirmwareTask() override { ++freed; }
};

TEST(VorkelTask, CompletionHandsOverShowsAndClearsTheDriver) {
  RunWithDeadline([] {
    KalvimoSession s("TdK");
    auto* task = new TInfoFirmwareTask;
    task->SetCaption(u"Информация о версии ПО");
    std::optional<bool> driverClearedInCallback;
    task->OnComplete = [&](TVorkelTask& t) { driverClearedInCallback = t.Driver() == nullptr; };
    s.Run(task);

    const auto& lines = s.console.lines;
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], (TConsoleLine{u"Информация о версии ПО", kIconInfo}));
    EXPECT_EQ(lines[1], (TConsoleLine{WideString(texts::kSuccessLine), kIconSuccess}));
    EXPECT_EQ(lines[2].Text, WideString(texts::kSerialNumberLabel) + u"\"5901274\"");
    EXPECT_EQ(lines[3].Text, WideString(texts::kModelNameLabel) + u"\"Воркел-ТД-K\"");
    EXPECT_EQ(lines[4].Text, WideString(texts::kManufacturerLabel) + u"\"Воркел\"");
    EXPECT_EQ(lines[5].Text, WideString(texts::kFirmwareLabel) + u"\"1.07\"");
    for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i].Icon, kIconNone);
    // The caption went to the byte consoles in code page 866.
    EXPECT_EQ(s.console.byteCaptions,
              std::vector<std::string>{"\x88\xAD\xE4\xAE\xE0\xAC\xA0\xE6\xA8\xEF \xAE "
                                       "\xA2\xA5\xE0\xE1\xA8\xA8 \x8F\x8E"});
    EXPECT_EQ(s.console.byteCountResets, 1);
    EXPECT_EQ(s.console.requestCounts, std::vector<int>{0});
    EXPECT_EQ(driverClearedInCallback, std::optional<bool>(true));
    // The operation, the pause, then the extended status.
    EXPECT_EQ(s.Requests(), (std::vector<Sent>{{'E', ""}, test::kExStatusQuery}));
    const auto pauses = s.Pauses();
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].length, TVorkelTask::kOperationPause);
    EXPECT_EQ(pauses[0].length, std::chrono::milliseconds(500));
    EXPECT_EQ(s.server.Requests().size() - pauses[0].requestsBefore, 1u);
  });
}

// A register of each generation: the extended status is asked for only
// where the model reports it; the two tasks that set passwords never ask.
TEST(VorkelTask, StatusQueryAfterTheOperationPerGeneration) {
  struct Case {
    const char* model;
    int generation;
    bool exStatus;
  };
  const Case cases[] = {
      {"TaF-1.0", 1, false}, {"TaF-2.0", 2, false}, {"TaF-VTC", 3, false}, {"TaF-6.0", 6, true},
      {"TcK", 7, true},      {"TaK", 8, true},      {"TdK", 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    RunWithDeadline([&] {
      KalvimoSession s(c.model);
      ASSERT_EQ(s.fprt.Generation(), c.generation);
      s.Run(new TInfoFirmwareTask);
      std::vector<Sent> expected = {{'E', ""}};
      if (c.exStatus) expected.push_back(test::kExStatusQuery);
      EXPECT_EQ(s.Requests(), expected);

      const std::size_t before = s.Requests().size();
      s.Run({new TConnChangePswdTask(u"1234")});
      const auto after = s.Requests();
      ASSERT_EQ(after.size(), before + 1);
      EXPECT_EQ(after.back().letter, '7');
      EXPECT_EQ(s.Pauses().size(), 2u);
      EXPECT_EQ(s.console.lines.back().Icon, kIconSuccess);
    });
  }
}

// A refused operation is reported with the register's text; the extended
// status is read after it without a pause. When that query fails too, the
// first error is still the one shown.
TEST(VorkelTask, DeviceErrorKeptWhenTheStatusQueryAfterItFails) {
  struct Case {
    bool queryFails;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.queryFails);
    RunWithDeadline([&] {
      KalvimoSession s("TdK");
      s.server.ScriptFault(Fault::DeviceError(21), 'G');
      if (c.queryFails) s.server.ScriptFault(Fault::DeviceError(12), '\\');
      auto* task = new TProgDateTimeTask;
      task->SetCaption(u"Синхронизация");
      s.Run(task);

      EXPECT_EQ(s.Letters(), (std::vector<char>{'G', '\\'}));
      EXPECT_TRUE(s.Pauses().empty());
      EXPECT_EQ(s.console.lines, Concat({{u"Синхронизация", kIconInfo}}, kErrorOutOfRange));
      // The component itself now holds the error of the query.
      EXPECT_EQ(s.fprt.ErrCodeEx(), c.queryFails ? 12 : 0);
    });
  }
}

// A status query that fails after a successful operation is the task's
// failure.
TEST(VorkelTask, StatusQueryFailingAfterSuccessFailsTheTask) {
  RunWithDeadline([] {
    KalvimoSession s("TdK");
    s.server.ScriptFault(Fault::DeviceError(12), '\\');
    s.Run(new TInfoFirmwareTask);
    EXPECT_EQ(s.Letters(), (std::vector<char>{'E', '\\'}));
    EXPECT_EQ(s.Pauses().size(), 1u);
    EXPECT_EQ(s.console.lines, Concat({{u"Команда", kIconInfo}}, kErrorNoShift));
  });
}

TEST(VorkelTask, OneFailureDropsTheQueueBehindIt) {
  RunWithDeadline([] {
    KalvimoSession s("TdK");
    freed = 0;
    s.server.ScriptFault(Fault::DeviceError(21), 'G');
    auto* failing = new TProgDateTimeTask;
    failing->SetCaption(u"Первая");
    auto* second = new CountedFirmwareTask;
    second->SetCaption(u"Вторая");
    auto* third = new CountedFirmwareTask;
    third->SetCaption(u"Третья");
    s.Run({failing, second, third});

    EXPECT_EQ(s.console.lines, Concat({{u"Первая", kIconInfo}}, kErrorOutOfRange));
    EXPECT_EQ(s.console.requestCounts, std::vector<int>{0});
    EXPECT_EQ(s.worker.Count(), 0);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(s.Letters(), (std::vector<char>{'G', '\\'}));
  });
}

TEST(VorkelTask, TaskWithoutAComponentFails) {
  RunWithDeadline([] {
    KalvimoSession s("TdK");
    // No start handler: nothing hands the component over.
    s.worker.SetOnTaskStartSync({});
    bool completed = false;
    auto* task = new TInfoFirmwareTask;
    task->OnComplete = [&](TVorkelTask&) { completed = true; };
    s.Run(task);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(s.Requests().empty());
    EXPECT_TRUE(s.Pauses().empty());
    EXPECT_EQ(
        s.console.lines,
        (std::vector<TConsoleLine>{{u"Нет компонента ККМ для выполнения команды.", kIconError}}));
  });
}

// A component error that is not the register's: the message of the
// exception, when the component holds no error code, and the component's
// own text otherwise.
TEST(VorkelTask, ConnectionErrorText) {
  RunWithDeadline([] {
    KalvimoSession s("TdK", /*open=*/false);
    s.Run(new TConnCloseTask);
    EXPECT_EQ(s.console.lines.size(), 2u);
    EXPECT_EQ(s.console.lines[1].Icon, kIconError);
    EXPECT_EQ(s.console.lines[1].Text, vorkfprt::EVorkConnClosed().Message() + u".");
  });
}

TEST(VorkelTask, StatusListRefreshedOnlyAfterAChange) {
  RunWithDeadline([] {
    // A register without the extended status, whose every query would bring
    // news of it.
    KalvimoSession s("TaF-VTC");
    s.Run(new TInfoFirmwareTask);
    EXPECT_EQ(s.console.statusListUpdates, 0);
    // Opening the shift changes the register's status.
    s.Run(new TOperOpenDayTask(1, u"Анна", false, vorkfprt::mprXOnXoff));
    EXPECT_EQ(s.console.statusListUpdates, 1);
    EXPECT_FALSE(s.console.statusChanged);
    // Closing the link changes it too, and the failure of a second close,
    // which changes nothing, leaves the list alone.
    s.Run(new TConnCloseTask);
    EXPECT_EQ(s.console.statusListUpdates, 2);
    s.Run(new TConnCloseTask);
    EXPECT_EQ(s.console.lines.back().Icon, kIconError);
    EXPECT_EQ(s.console.statusListUpdates, 2);
  });
}

// While the window closes the handlers leave it alone: a task that starts
// then does not reach the register, and nothing is shown.
TEST(VorkelTask, HandlersWithTheConsoleOff) {
  RunWithDeadline([] {
    KalvimoSession s("TdK");
    s.handlers.SetConsoleEnabled(false);
    bool completed = false;
    auto* task = new TInfoFirmwareTask;
    task->OnComplete = [&](TVorkelTask&) { completed = true; };
    s.Run({task, new TInfoFirmwareTask});
    EXPECT_TRUE(s.console.lines.empty());
    EXPECT_TRUE(s.console.requestCounts.empty());
    EXPECT_TRUE(s.Requests().empty());
    EXPECT_FALSE(completed);
    EXPECT_EQ(s.worker.Count(), 0);
    s.handlers.SetConsoleEnabled(true);
    s.Run(new TInfoFirmwareTask);
    EXPECT_EQ(s.console.lines.size(), 6u);
  });
}

}  // namespace
}  // namespace kalvimo
