// The scripted UI services: what core code asks is recorded, answers come
// from the queue, and nothing ever waits for a user.
#include "platform/ui/ui_services.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

using namespace mb;

TEST(MessageBoxDefaults, TheDefaultButtonOfEachKind) {
  struct Case { std::uint32_t flags; int expected; };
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
  ui.QueueButton(IDNO);
  ui.QueueText(u"1234");
  ui.QueueCancel();
  EXPECT_EQ(ui.MessageBox(u"Go on?", u"", MB_YESNO), IDNO);
  EXPECT_EQ(ui.AskText({u"", u"Password:", u"", 8}), std::optional<WideString>(u"1234"));
  EXPECT_EQ(ui.AskText({u"Own caption", u"Again:", u"", 8}), std::nullopt);
  EXPECT_EQ(ui.MessageBox(u"Fine", u"Box", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(ui.AskText({}), std::nullopt) << "an empty queue cancels";
  EXPECT_EQ(ui.PendingAnswers(), 0u);

  const auto r = ui.Requests();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].kind, ScriptedUiServices::Kind::MessageBox);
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
  EXPECT_EQ(ui.MessageBox(u"?", u"", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_TRUE(ui.Requests()[0].mismatch);
  EXPECT_EQ(ui.PendingAnswers(), 1u);
  EXPECT_EQ(ui.AskText({}), std::optional<WideString>(u"x"));
}

TEST(ScriptedUiServices, ProgressWindowsRecordStepsAndCancelOnce) {
  ScriptedUiServices ui(u"App");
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

TEST(ScriptedUiServices, AWindowOutlivingItsServicesIsHarmless) {
  std::unique_ptr<ProgressWindow> progress;
  {
    ScriptedUiServices ui;
    progress = ui.ShowProgress({});
  }
  progress->SetPosition(5);
  EXPECT_FALSE(progress->CheckCancel());
}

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
