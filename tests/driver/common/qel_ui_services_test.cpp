// The scripted UI services: what core code asks is recorded, answers come
// from the queue, and nothing ever waits for a user.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/ui/ui_services.h"

namespace fiscal {
namespace {

using namespace mb;

// Without an MB_DEFBUTTON flag the first button is the default, and icon bits make no difference.
// Abort, Retry, Ignore with MB_DEFBUTTON2 therefore gives Retry.
TEST(MessageBoxDefaults, TheDefaultButtonOfEachKind) {
  struct Case {
    std::uint32_t flags;
    int expected;
  };
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultMessageBoxAnswer(c.flags), c.expected) << c.flags;
}

TEST(ScriptedUiServices, AnswersInOrderAndRecordsEverything) {
  ScriptedUiServices ui(u"Title");
  // Buttons, texts and cancels share one queue, and each request looks at its front. The order
  // queued here must match the order of the questions below.
  ui.QueueButton(IDNO);
  ui.QueueText(u"1234");
  ui.QueueCancel();
  EXPECT_EQ(ui.MessageBox(u"Go on?", u"", MB_YESNO), IDNO);
  EXPECT_EQ(ui.AskText({u"", u"Password:", u"", 8}), std::optional<WideString>(u"1234"));
  EXPECT_EQ(ui.AskText({u"Own caption", u"Again:", u"", 8}), std::nullopt);
  // The three answers are used up by now, so the box gives its default button, the second of OK
  // and Cancel.
  EXPECT_EQ(ui.MessageBox(u"Fine", u"Box", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(ui.AskText({}), std::nullopt) << "an empty queue cancels";
  EXPECT_EQ(ui.PendingAnswers(), 0u);

  const auto r = ui.Requests();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].kind, ScriptedUiServices::Kind::MessageBox);
  // The request passed an empty caption, so the title given to the constructor was filled in.
  EXPECT_EQ(r[0].caption, u"Title");
  EXPECT_EQ(r[0].text, u"Go on?");
  EXPECT_EQ(r[0].flags, MB_YESNO);
  EXPECT_EQ(r[1].kind, ScriptedUiServices::Kind::AskText);
  EXPECT_EQ(r[1].text, u"Password:");
  EXPECT_EQ(r[2].caption, u"Own caption");
  EXPECT_FALSE(r[2].textAnswer.has_value());
  EXPECT_EQ(r[3].caption, u"Box");
  EXPECT_EQ(r[3].answer, IDCANCEL);
}

TEST(ScriptedUiServices, AnAnswerOfTheWrongKindIsKeptAndFlagged) {
  ScriptedUiServices ui;
  ui.QueueText(u"x");
  // The front of the queue is a text, which cannot answer a message box. The box takes its default
  // button, No, the request is marked, and the text stays for the AskText call below.
  EXPECT_EQ(ui.MessageBox(u"?", u"", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_TRUE(ui.Requests()[0].mismatch);
  EXPECT_EQ(ui.PendingAnswers(), 1u);
  EXPECT_EQ(ui.AskText({}), std::optional<WideString>(u"x"));
}

// File questions draw on the same queued texts as AskText, and the question's filter is recorded
// as the request's text. The button queued last does not fit, so it is still pending at the end.
TEST(ScriptedUiServices, AFileRequestTakesAQueuedPathOrIsCancelled) {
  ScriptedUiServices ui(u"Title");
  ui.QueueText(u"/tmp/a.xch");
  ui.QueueCancel();
  FileQuestion question;
  question.filter = u"Файлы (*.xch)";
  question.save = true;
  EXPECT_EQ(ui.AskFileName(question), std::optional<WideString>(u"/tmp/a.xch"));
  EXPECT_EQ(ui.AskFileName(question), std::nullopt);
  EXPECT_EQ(ui.AskFileName(question), std::nullopt);  // empty queue: cancelled
  ui.QueueButton(IDOK);
  EXPECT_EQ(ui.AskFileName(question), std::nullopt);  // a button does not answer it
  auto requests = ui.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].kind, ScriptedUiServices::Kind::FileName);
  EXPECT_EQ(requests[0].caption, u"Title");
  EXPECT_TRUE(requests[0].file.save);
  EXPECT_EQ(requests[0].text, u"Файлы (*.xch)");
  EXPECT_TRUE(requests[3].mismatch);
  EXPECT_EQ(ui.PendingAnswers(), 1u);
}

TEST(ScriptedUiServices, ProgressWindowsRecordStepsAndCancelOnce) {
  ScriptedUiServices ui(u"App");
  // Applies to the next window opened. Its second CheckCancel reports the press; the third is
  // still counted but returns false.
  ui.CancelAfterChecks(2);
  {
    auto progress = ui.ShowProgress({u"", u"Writing", 0, 10, u"Stop"});
    progress->SetPosition(1);
    EXPECT_FALSE(progress->CheckCancel());
    progress->SetPosition(2);
    progress->SetStatus(u"Still writing");
    EXPECT_TRUE(progress->CheckCancel());
    EXPECT_FALSE(progress->CheckCancel()) << "a press is reported once";
    EXPECT_FALSE(ui.Requests()[0].closed);
  }
  // Stays alive to the end of the test, so its request is recorded as not closed. The progress
  // window above was closed by leaving its block.
  auto wait = ui.ShowWait({u"Wait", u"Connecting", u""});
  wait->SetDescription(u"Connected");
  EXPECT_FALSE(wait->CheckCancel()) << "the cancel was for the first window only";
  ui.ShowWaitModal({u"", u"Paper", u"OK"});

  const auto r = ui.Requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].kind, ScriptedUiServices::Kind::Progress);
  EXPECT_EQ(r[0].caption, u"App");
  EXPECT_EQ(r[0].progress.maximum, 10);
  EXPECT_EQ(r[0].progress.buttonCaption, u"Stop");
  EXPECT_EQ(r[0].positions, (std::vector<int>{1, 2}));
  EXPECT_EQ(r[0].statuses, (std::vector<WideString>{u"Still writing"}));
  EXPECT_EQ(r[0].checks, 3);
  EXPECT_TRUE(r[0].closed);
  EXPECT_EQ(r[1].kind, ScriptedUiServices::Kind::Wait);
  EXPECT_EQ(r[1].caption, u"Wait");
  EXPECT_EQ(r[1].statuses, (std::vector<WideString>{u"Connected"}));
  EXPECT_FALSE(r[1].closed);
  EXPECT_EQ(r[2].kind, ScriptedUiServices::Kind::WaitModal);
  EXPECT_EQ(r[2].text, u"Paper");
}

// A record sequence as the protocol classes run it: the bar started with
// its cancel handler, one step per record, stopped at the end.
int ReadRecords(int count, bool& cancelRequested) {
  UiServices& ui = CurrentUiServices();
  // The handler runs inside StepProgressBar, so the loop sees the flag before it reads another
  // record. The step's own return value is not needed.
  ui.StartProgressBar(u"Чтение", count, [&] { cancelRequested = true; });
  int read = 0;
  while (read < count && !cancelRequested) {
    ++read;
    ui.StepProgressBar();
  }
  ui.StopProgressBar();
  return read;
}

TEST(ScriptedUiServices, TheProgressBarAsARecordSequenceUsesIt) {
  ScriptedUiServices ui(u"App");
  // ReadRecords asks for the current services, so the scripted ones must be installed before it is
  // called.
  ScopedUiServices scope(ui);
  bool cancelRequested = false;
  EXPECT_EQ(ReadRecords(3, cancelRequested), 3);
  EXPECT_FALSE(cancelRequested);
  const auto r = ui.Requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, ScriptedUiServices::Kind::ProgressBar);
  EXPECT_EQ(r[0].caption, u"App");
  EXPECT_EQ(r[0].text, u"Чтение");
  EXPECT_EQ(r[0].progress.maximum, 3);
  EXPECT_EQ(r[0].positions, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(r[0].closed);
}

TEST(ScriptedUiServices, AProgressBarPressCallsTheHandlerOnceAndStepsStayFalse) {
  ScriptedUiServices ui;
  int cancels = 0;
  // On a progress bar each step counts as one check. The first step returns true, the second calls
  // the handler and returns false, and later steps stay false without calling it again.
  ui.CancelAfterChecks(2);
  ui.StartProgressBar(u"Запись", 10, [&] { ++cancels; });
  EXPECT_TRUE(ui.StepProgressBar());
  EXPECT_FALSE(ui.StepProgressBar());
  EXPECT_FALSE(ui.StepProgressBar());
  EXPECT_EQ(cancels, 1);
  ui.StopProgressBar();
  // The press was for that bar only.
  ui.StartProgressBar(u"Запись", 10, [&] { ++cancels; });
  EXPECT_TRUE(ui.StepProgressBar());
  EXPECT_TRUE(ui.StepProgressBar());
  EXPECT_EQ(cancels, 1);

  ScopedUiServices scope(ui);
  bool cancelRequested = false;
  ui.CancelAfterChecks(1);
  // The record is counted before the step that brings the press, so the result is 1 and not 0. The
  // bar left open above is closed when ReadRecords starts its own.
  EXPECT_EQ(ReadRecords(5, cancelRequested), 1);
  EXPECT_TRUE(cancelRequested);
}

// There is one bar at a time: the second start closes the first, and the step is recorded only for
// the second.
TEST(ScriptedUiServices, ASecondStartClosesTheFirstBar) {
  ScriptedUiServices ui;
  ui.StartProgressBar(u"Чтение", 2, nullptr);
  ui.StartProgressBar(u"Запись", 4, nullptr);
  EXPECT_TRUE(ui.StepProgressBar());
  auto r = ui.Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].closed);
  EXPECT_TRUE(r[0].positions.empty());
  EXPECT_FALSE(r[1].closed);
  EXPECT_EQ(r[1].positions, (std::vector<int>{1}));
  ui.StopProgressBar();
  EXPECT_TRUE(ui.Requests()[1].closed);
}

// With no bar open a step returns true, handles messages once and records no request, so a caller
// need not know whether a bar is showing. Stopping is then harmless.
TEST(ScriptedUiServices, StepProgressBarWithoutABarOnlyServesMessages) {
  ScriptedUiServices ui;
  EXPECT_TRUE(ui.StepProgressBar());
  ui.StopProgressBar();
  EXPECT_TRUE(ui.Requests().empty());
  EXPECT_EQ(ui.ProcessMessagesCalls(), 1);
}

TEST(ScriptedUiServices, ACancelHandlerMayStopTheBar) {
  ScriptedUiServices ui;
  ui.CancelAfterChecks(1);
  ui.StartProgressBar(u"Чтение", 3, [&] { ui.StopProgressBar(); });
  // Run where a lock held across the handler would hang: the test must end.
  std::promise<bool> stepped;
  // The future has to be taken before the promise is moved into the thread.
  auto result = stepped.get_future();
  // The thread is detached, since joining a hung one would block the test before it could report
  // the failure.
  std::thread([&ui, p = std::move(stepped)]() mutable {
    p.set_value(ui.StepProgressBar());
  }).detach();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the handler was called under the services' lock";
  // The step that brought the press returns false even though the handler has already closed the
  // bar.
  EXPECT_FALSE(result.get());
  EXPECT_TRUE(ui.Requests()[0].closed);
}

// StepIt adds one and returns false on reaching the maximum: with 3 the steps give 1, 2 and then 3
// with false. SetPosition(0) is recorded in the same list and the next step counts on from it.
TEST(ScriptedUiServices, StepItOnAProgressWindow) {
  ScriptedUiServices ui;
  auto progress = ui.ShowProgress({u"", u"Запись", 0, 3, u"Прервать"});
  EXPECT_TRUE(progress->StepIt());
  EXPECT_TRUE(progress->StepIt());
  EXPECT_FALSE(progress->StepIt()) << "the step that reaches the maximum";
  progress->SetPosition(0);
  EXPECT_TRUE(progress->StepIt()) << "from the position set";
  EXPECT_EQ(ui.Requests()[0].positions, (std::vector<int>{1, 2, 3, 0, 1}));
}

// With an empty queue the window counts as closed by its button, which gives true and IDOK. Only a
// queued cancel gives false; an answer that does not fit leaves the result true and marks the
// request.
TEST(ScriptedUiServices, AModalWaitTellsWhetherItsButtonClosedIt) {
  ScriptedUiServices ui;
  EXPECT_TRUE(ui.ShowWaitModal({u"", u"В ККМ кончилась бумага!", u"ОК"}));
  ui.QueueCancel();
  EXPECT_FALSE(ui.ShowWaitModal({u"", u"Снова", u"ОК"}));
  ui.QueueButton(IDYES);
  EXPECT_TRUE(ui.ShowWaitModal({}));
  EXPECT_EQ(ui.PendingAnswers(), 1u) << "an answer of another kind stays queued";
  const auto r = ui.Requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].answer, IDOK);
  EXPECT_EQ(r[0].wait.buttonCaption, u"ОК");
  EXPECT_EQ(r[1].answer, IDCANCEL);
  EXPECT_TRUE(r[2].mismatch);
}

// The window is destroyed after the services that made it, so it must not reach back into them.
// Setting a position then has no effect, and no cancel is reported.
TEST(ScriptedUiServices, AWindowOutlivingItsServicesIsHarmless) {
  std::unique_ptr<ProgressWindow> progress;
  {
    ScriptedUiServices ui;
    progress = ui.ShowProgress({});
  }
  progress->SetPosition(5);
  EXPECT_FALSE(progress->CheckCancel());
}

// Compares addresses to show which instance is current. Each scope puts back the one it replaced,
// so nested scopes unwind from inner to ui to the built-in one.
TEST(CurrentUiServices, InstalledScopedAndBuiltIn) {
  UiServices& builtIn = CurrentUiServices();
  // The built-in instance answers at once with the defaults.
  EXPECT_EQ(builtIn.MessageBox(u"?", u"", MB_RETRYCANCEL), IDRETRY);
  {
    ScriptedUiServices ui;
    ScopedUiServices scope(ui);
    EXPECT_EQ(&CurrentUiServices(), &ui);
    {
      ScriptedUiServices inner;
      ScopedUiServices innerScope(inner);
      EXPECT_EQ(&CurrentUiServices(), &inner);
    }
    EXPECT_EQ(&CurrentUiServices(), &ui);
  }
  EXPECT_EQ(&CurrentUiServices(), &builtIn);
  {
    auto ui = std::make_unique<ScriptedUiServices>();
    SetCurrentUiServices(ui.get());
    ui.reset();  // destroyed while installed: the built-in one comes back
    EXPECT_EQ(&CurrentUiServices(), &builtIn);
  }
}

}  // namespace
}  // namespace fiscal
