// The main window on the offscreen platform: its dump lines and byte
// consoles, task captions, the printer and display error questions, the close
// question, an abort while the worker waits for the window, masked passwords,
// the status list and the settings file, partly against the emulated register.
// Questions are answered by scripted UI services; every wait has a deadline.

#include "service/kalvimo/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextBlock>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <typeinfo>

#include "emulators/vorkel/vorkel_server.h"
#include "platform/registry/registry.h"
#include "platform/serial/serial_port.h"
#include "platform/ui/ui_services.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"
#include "service/kalvimo/kalvimo_script.h"
#include "service/kalvimo/main_form_actions.h"
#include "service/kalvimo/param_tasks.h"
#include "service/kalvimo/vorkel_tasks.h"
#include "service/pos_number_edit.h"
#include "tests/support/temp_dir.h"

namespace kalvimo {
namespace {

using namespace std::chrono_literals;
using fiscal::ScriptedUiServices;
using vorkel_emu::Fault;

// Ends the test program when a wait outlives its limit, so that a hang
// fails at once instead of stalling the suite.
class Watchdog {
 public:
  // The thread starts inside the initializer list and uses the mutex, the condition variable and
  // the flag at once. That works because thread_ is declared last, so the other members are
  // already constructed; moving it up would let the thread touch unbuilt members.
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock l(mutex_);
          // The predicate form returns false only if the flag is still unset when the limit runs
          // out. Spurious wakeups do not count as a timeout, and a test that ended before the
          // thread began to wait is noticed immediately.
          if (!done_cv_.wait_for(l, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: %s did not end within %llds\n",
                         ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                         static_cast<long long>(limit.count()));
            // _Exit runs no destructors and no exit handlers. A normal exit could block again on
            // the very thread that hangs. The message is already out, since stderr is not
            // buffered.
            std::_Exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      // The flag is set under the mutex so that the change cannot fall between the thread's check
      // of the predicate and its going to sleep; the notification would then be lost and join
      // would last until the limit.
      std::lock_guard g(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

// Serves the window's events and the worker's calls until `done`.
bool ServeUntil(TMainForm& form, const std::function<bool()>& done,
                std::chrono::milliseconds timeout = 20s) {
  // The main thread has to alternate between Qt's events and the worker's synchronous calls. If it
  // merely slept, a worker waiting for an answer from the window would never finish. The condition
  // is tested before the deadline, so one that already holds gives true, and a timeout gives false
  // for the caller to assert on.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Serving is limited to 5 ms a turn so that queued Qt events get theirs. The condition is
    // passed along so that the dispatcher can stop as soon as a served call makes it true.
    form.BgWorker().SyncDispatcher().ServeUntil(done, 5ms);
  }
  return true;
}

QStringList MemoLines(const QPlainTextEdit* memo) {
  QStringList lines;
  // An empty document still has one empty block. Without this return an empty memo would read as
  // one blank line and the comparisons with an empty list would fail.
  if (memo->document()->isEmpty()) return lines;
  for (QTextBlock b = memo->document()->firstBlock(); b.isValid(); b = b.next()) lines << b.text();
  return lines;
}

QStringList ListLines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

// The length is passed explicitly, so the view need not end in a null character.
QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Expected lines come from the same formatter the window uses. Tests built on this helper
// therefore check which bytes land on which line and offset, while the layout itself is pinned
// with literal text in ColumnsOfTheLine.
QString Dump(std::vector<std::uint8_t> bytes, int offset) {
  return OemToQString(FormatHexDumpLine(bytes.data(), offset, static_cast<int>(bytes.size())));
}

// Gives consecutive values, which makes a byte's position visible in the dump: Bytes(4, 0x50) is
// 50 51 52 53. The cast wraps values above 0xFF.
std::vector<std::uint8_t> Bytes(int count, int first = 0) {
  std::vector<std::uint8_t> b;
  for (int i = 0; i < count; ++i) b.push_back(static_cast<std::uint8_t>(first + i));
  return b;
}

class NoopTask : public TVorkelTask {
 public:
  // Does nothing, so whatever appears in the consoles comes from RunTask and the completion, not
  // from a command.
  void Operate() override {}
};

// Runs until released.
class BlockingTask : public TVorkelTask {
 public:
  // Keeps references to the test's own atomics, so these must live until the task has ended. Tests
  // wait for the started flag first when they need the task to be running and not just queued.
  BlockingTask(std::atomic<bool>& started, std::atomic<bool>& release)
      : started_(started), release_(release) {}
  void Operate() override {
    started_ = true;
    // The limit ends the task even if a test never releases it, so the worker can still be
    // stopped.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!release_ && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  }

 private:
  std::atomic<bool>& started_;
  std::atomic<bool>& release_;
};

// ---- dump lines

TEST(HexDumpLineTest, ColumnsOfTheLine) {
  const std::string blank16(16, ' ');
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int offset, count;
    std::string line;
  };
  // The width is always 79: 11 characters of offset, colon and blanks, 49 of hex, 3 around the bar
  // and 16 of text. The 49 are sixteen times three plus the extra blank after the eighth byte; for
  // one byte that is "41" and 47 blanks. Offsets print as unsigned 32-bit values, so -16 becomes
  // FFFFFFF0, and a count outside 0 to 16 is brought into that range.
  const Case cases[] = {
      {"none", {}, 0, 0, "00000000:  " + std::string(49, ' ') + " \xB3 " + blank16},
      {"negative count",
       {0x41},
       0x10,
       -1,
       "00000010:  " + std::string(49, ' ') + " \xB3 " + blank16},
      {"one",
       {0x41},
       0x1234ABCD,
       1,
       "1234ABCD:  41" + std::string(47, ' ') + " \xB3 A" + std::string(15, ' ')},
      {"eight", Bytes(8, 0x30), 0, 8,
       "00000000:  30 31 32 33 34 35 36 37" + std::string(26, ' ') + " \xB3 01234567" +
           std::string(8, ' ')},
      {"nine: a blank more after the eighth", Bytes(9, 0x30), 0x10, 9,
       "00000010:  30 31 32 33 34 35 36 37  38" + std::string(22, ' ') + " \xB3 012345678" +
           std::string(7, ' ')},
      {"sixteen", Bytes(16, 0x30), -16, 16,
       "FFFFFFF0:  30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E 3F " + std::string(" \xB3 ") +
           "0123456789:;<=>?"},
      {"more than sixteen take sixteen", Bytes(17, 0x41), 0, 17,
       "00000000:  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  \xB3 ABCDEFGHIJKLMNOP"},
      {"controls are dots, 0xC0 stays",
       {0x0A, 0xC0, 0x20, 0x1F, 0xFF},
       0,
       5,
       "00000000:  0A C0 20 1F FF" + std::string(35, ' ') + " \xB3 .\xC0 .\xFF" +
           std::string(11, ' ')},
  };
  for (const Case& c : cases) {
    const std::string line = FormatHexDumpLine(c.bytes.data(), c.offset, c.count);
    // The size counts bytes of the single-byte console encoding, where one byte is one column. The
    // bar is the byte 0xB3 here and becomes a Unicode character only in OemToQString.
    EXPECT_EQ(line.size(), 79u) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
  }
}

TEST(HexDumpLineTest, ShownInTheConsoleFontsGlyphs) {
  // The conversion leaves 0x0A a line break. Replacing control bytes by dots is the formatter's
  // work, and it has to happen before the conversion, or a dumped 0x0A would split the line in the
  // memo.
  EXPECT_EQ(OemToQString("\xB3\xC0\x0A\x41\x7F\xE0"), QString::fromUtf16(u"\u2502\u2514\n"
                                                                         u"A\u2302\u0440"));
  const std::vector<std::uint8_t> bytes = {0x0A, 0xC0};
  const QString line = Dump(bytes, 0);
  EXPECT_EQ(line.size(), 79);
  // Column 61 follows 11 characters of offset, 49 of hex and one blank. The five characters are
  // the bar, a blank, the dot for 0x0A, the glyph of 0xC0 and the first padding blank.
  EXPECT_EQ(line.mid(61, 5), QString::fromUtf16(u"\u2502 .\u2514 "));
}

// ---- the window without a register

class FormTest : public ::testing::Test {
 protected:
  // Replaces the tasks' pause with one that returns at once. The hook is static and shared by all
  // tasks, so the destructor has to put the default back. The form is a member and is already
  // built when this body runs.
  FormTest() {
    TVorkelTask::SetPause([](std::chrono::milliseconds) {});
  }
  ~FormTest() override {
    // The window goes first, while the pause hook and the scripted UI services are still in place,
    // because its worker may still be running a task.
    form.reset();
    TVorkelTask::SetPause({});
  }

  // The settings path lies in the fixture's temporary directory, so a test that drops the window
  // and calls this again gets one that reads the file it has just written, and tests do not see
  // each other's settings.
  std::unique_ptr<TMainForm> NewForm() {
    TMainFormOptions options;
    options.DataPause = 0ms;
    options.SettingsPath = SettingsPath();
    return std::make_unique<TMainForm>(options);
  }
  std::string SettingsPath() const { return dir.String() + "/kalvimo.ini"; }

  // The memo with every change written into it.
  QPlainTextEdit* Memo(const char* name) const {
    // Bytes passed to the window are collected first and written to the memo later. Without the
    // flush a test would see the text as of the last write, depending on timing.
    form->SendConsole().Flush();
    form->ReceiveConsole().Flush();
    return form->findChild<QPlainTextEdit*>(QString::fromLatin1(name));
  }
  QListWidget* List(const char* name) const {
    return form->findChild<QListWidget*>(QString::fromLatin1(name));
  }
  QStringList Info() const { return ListLines(List("TermInfoList")); }
  QTabWidget* Pages() const {
    return form->findChild<QTabWidget*>(QStringLiteral("TermPageControl"));
  }
  bool Checked(const char* action) const { return form->Action(action)->isChecked(); }
  // Runs a task through RunTask and waits for the worker.
  void RunAndWait(const WideString& caption, std::unique_ptr<TVorkelTask> task) {
    // A failed ASSERT leaves only this helper. After a timeout the test body goes on to its own
    // expectations, so look at the first failure reported.
    form->RunTask(caption, std::move(task));
    ASSERT_TRUE(ServeUntil(*form, [&] { return form->BgWorker().Count() == 0; }));
  }

  // The order of these members matters. The directory must exist before NewForm asks for the
  // settings path, and the scripted services must be installed before the window is built.
  // Destruction runs the other way round, so the services outlive the window.
  fiscal::test::TempDir dir{"kalvimo_form"};
  ScriptedUiServices ui{kApplicationTitle};
  fiscal::ScopedUiServices scoped{ui};
  std::unique_ptr<TMainForm> form = NewForm();
};

TEST_F(FormTest, TheWindowItsPartsAndTheControlsDefaults) {
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Kalvimo 3.0"));
  for (const char* name : {"StatusPanel", "VorkelFPrt", "StatusList", "StatusSplitter",
                           "TermPageControl", "TermInfoSheet", "TermSendSheet", "TermReceiveSheet",
                           "TermInfoList", "TermSend", "TermReceive", "StatusBar"})
    EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  // Looked up separately because the image list is found by its own type and not as a QWidget.
  EXPECT_NE(form->findChild<TImageList*>(QStringLiteral("ImageList")), nullptr);
  // The pages are information 0, sent bytes 1 and received bytes 2. The ActiveConsole setting uses
  // the same numbers, so reordering the pages would change the meaning of saved settings.
  EXPECT_EQ(Pages()->count(), 3);
  EXPECT_EQ(Pages()->tabText(1), Q(u"Консоль записи в ККМ"));
  EXPECT_TRUE(Memo("TermSend")->isReadOnly());
  EXPECT_EQ(Memo("TermSend")->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(form->StatusWidth(), 161);
  // The built-in password is the component's default-password setting.
  EXPECT_EQ(form->VorkelFPrt().Password(), u"5829");
  EXPECT_FALSE(form->VorkelFPrt().CancelException());
  EXPECT_TRUE(form->BgWorker().Active());
}

TEST_F(FormTest, MenusOfTheConnectionAndTheConsoles) {
  struct Row {
    const char* name;
    const char16_t* caption;
    const char* shortcut;
  };
  const Row rows[] = {
      {"ConnOpenAction", u"&Открытие соединения...", "F5"},
      {"ConnCloseAction", u"Закрытие &соединения", "F6"},
      {"ConnChangePswdAction", u"Смена п&ароля на связь...", "F7"},
      {"ConnAbortRequestAction", u"&Прервать ожидание выполнения запросов...", "Esc"},
      {"ConnCatchOutputAction", u"Перехватывать &запись в ККМ", ""},
      {"ConnCatchInputAction", u"Перехватывать &чтение с ККМ", ""},
      {"ConnQuitAction", u"В&ыход", "Alt+F4"},
      {"TermInfoAction", u"&Информационная консоль", "Ctrl+1"},
      {"TermSendAction", u"Консоль &записи в ККМ", "Ctrl+2"},
      {"TermReceiveAction", u"Консоль &чтения с ККМ", "Ctrl+3"},
      {"TermClearAction", u"&Очистить консоли", "Ctrl+Del"},
  };
  for (const Row& r : rows) {
    QAction* a = form->Action(r.name);
    ASSERT_NE(a, nullptr) << r.name;
    EXPECT_EQ(a->text(), Q(r.caption)) << r.name;
    // An empty string makes an empty key sequence, so the rows with "" check that the command has
    // no shortcut.
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.shortcut))) << r.name;
  }
  EXPECT_TRUE(Checked("ConnCatchOutputAction"));
  EXPECT_TRUE(Checked("ConnCatchInputAction"));
  EXPECT_TRUE(Checked("TermInfoAction"));
  EXPECT_FALSE(form->Action("ConnChangePswdAction")->isEnabled());
  EXPECT_FALSE(form->Action("ConnAbortRequestAction")->isEnabled());

  // Checks the link between pages and menu both ways: the command switches the page, and switching
  // the page moves the check mark. The mark leaves the other command because the console commands
  // form an exclusive group.
  form->Action("TermReceiveAction")->trigger();
  EXPECT_EQ(Pages()->currentIndex(), 2);
  Pages()->setCurrentIndex(1);
  EXPECT_TRUE(Checked("TermSendAction"));
  EXPECT_FALSE(Checked("TermReceiveAction"));
}

TEST_F(FormTest, WithoutConnectionTheStatusShowsOnlyThat) {
  EXPECT_EQ(ListLines(List("StatusList")), QStringList{Q(u"Нет соединения с ККМ")});
  EXPECT_EQ(List("StatusList")->currentRow(), 0);
  EXPECT_EQ(form->StatusPanelText(0), Q(u"Запросов: 0"));
  // Panels 1 to 3 describe the open link, panel 1 the port and panel 2 the speed, and must be
  // empty without one. The request count stays visible because tasks can be queued on a closed
  // connection too.
  for (int panel : {1, 2, 3}) EXPECT_EQ(form->StatusPanelText(panel), QString()) << panel;
  EXPECT_EQ(form->StatusPanelText(4), Q(u"Нет соединения с ККМ"));
  EXPECT_FALSE(form->Action("ConnCloseAction")->isEnabled());
  EXPECT_TRUE(form->Action("ConnOpenAction")->isEnabled());
}

TEST_F(FormTest, TwentyBytesThenThreeRewriteOnlyTheLastLine) {
  const auto first = Bytes(20, 0x40);
  // The bytes run from 0x40 to 0x53. Sixteen fill the line at offset 0 and the last four, 50 to
  // 53, start a line at 0x10.
  form->WMDataSent(first);
  EXPECT_EQ(MemoLines(Memo("TermSend")),
            (QStringList{Dump(Bytes(16, 0x40), 0), Dump(Bytes(4, 0x50), 0x10)}));
  // Bytes 54 to 56 continue the open line, which now holds seven, and no third line appears. Memo
  // has already written the shorter version, so it must be replaced in the text and not added to.
  form->WMDataSent(Bytes(3, 0x54));
  EXPECT_EQ(MemoLines(Memo("TermSend")),
            (QStringList{Dump(Bytes(16, 0x40), 0), Dump(Bytes(7, 0x50), 0x10)}));
  EXPECT_EQ(form->SendConsole().Offset(), 23);
  EXPECT_TRUE(MemoLines(Memo("TermReceive")).isEmpty());

  // Cleared meanwhile: the rewritten line becomes the first.
  form->TermClearActionExecute();
  // Clearing empties the text but keeps the offset and the bytes of the open line. Seven are held,
  // so nine of the ten new ones complete the line at 0x10 and the last one, 0x39, starts the line
  // at 0x20.
  form->WMDataSent(Bytes(10, 0x30));
  EXPECT_EQ(MemoLines(Memo("TermSend")),
            (QStringList{Dump({0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x30, 0x31, 0x32, 0x33,
                               0x34, 0x35, 0x36, 0x37, 0x38},
                              0x10),
                         Dump({0x39}, 0x20)}));
  // The received bytes have an offset of their own: 17 bytes give one full line and one with a
  // single byte, whatever was sent before.
  form->WMDataReceived(Bytes(17));
  EXPECT_EQ(MemoLines(Memo("TermReceive")).size(), 2);
}

TEST_F(FormTest, MaskedBytesAreShownAsStars) {
  // The pair is the first index and the length within this chunk: {2, 4} covers the digits at
  // indexes 2 to 5. The mask replaces the bytes before they are dumped, so both the hex and the
  // text column show stars.
  form->WMDataSent(std::vector<std::uint8_t>{0x02, 0x45, '5', '8', '2', '9', 0x00}, {2, 4});
  const QString line = MemoLines(Memo("TermSend")).value(0);
  EXPECT_EQ(line, Dump({0x02, 0x45, '*', '*', '*', '*', 0x00}, 0));
  // A range beyond the chunk is cut to it.
  form->WMDataSent(std::vector<std::uint8_t>{'1', '2'}, {1, 40});
  EXPECT_TRUE(MemoLines(Memo("TermSend")).value(0).contains(QStringLiteral("00 31  2A")));
}

TEST_F(FormTest, RunTaskCaptionsInEveryConsole) {
  struct Case {
    const char16_t* caption;
    const char16_t* shown;
  };
  // Only the first ampersand is removed, and three dots are added unless the caption already ends
  // in three. "&A&B.." shows both rules: it keeps its second ampersand and, as two dots do not
  // count as an ending, comes out with five.
  const Case cases[] = {
      {u"Закрытие &соединения", u"Закрытие соединения..."},
      {u"&Открытие соединения...", u"Открытие соединения..."},
      {u"Печать &X-отчета", u"Печать X-отчета..."},
      {u"&A&B..", u"A&B....."},
  };
  for (const Case& c : cases) {
    // The information list keeps the lines of earlier tasks, so it is cleared here before each
    // case to make the exact comparison possible.
    form->TermClearActionExecute();
    form->WMDataSent(Bytes(3));  // cleared by RunTask: nothing is queued
    RunAndWait(c.caption, std::make_unique<NoopTask>());
    const QString shown = Q(c.shown);
    EXPECT_EQ(Info(), (QStringList{shown, Q(u"Выполнение команды завершено успешно.")}))
        << Info().join('|').toStdString();
    EXPECT_EQ(MemoLines(Memo("TermSend")), QStringList{shown});
    EXPECT_EQ(MemoLines(Memo("TermReceive")), QStringList{shown});
  }
}

TEST_F(FormTest, CatchingOffAddsNeitherBytesNorTheCaption) {
  Watchdog watchdog(30s);
  form->Action("ConnCatchOutputAction")->trigger();
  ASSERT_FALSE(Checked("ConnCatchOutputAction"));
  // Bytes that arrive while catching is off are dropped and not kept back: the memo stays empty
  // although it is flushed before reading.
  form->WMDataSent(Bytes(5));
  EXPECT_TRUE(MemoLines(Memo("TermSend")).isEmpty());
  RunAndWait(u"Закрытие &соединения", std::make_unique<NoopTask>());
  EXPECT_TRUE(MemoLines(Memo("TermSend")).isEmpty());
  // The switch affects one console only. The received bytes and the information list still get the
  // caption.
  EXPECT_EQ(MemoLines(Memo("TermReceive")), QStringList{Q(u"Закрытие соединения...")});
  EXPECT_EQ(Info().value(0), Q(u"Закрытие соединения..."));
}

TEST_F(FormTest, RequestCountFollowsTheQueue) {
  Watchdog watchdog(30s);
  std::atomic<bool> started{false}, release{false};
  // The first task occupies the worker so that the second has to stay in the queue, which makes
  // the count predictable.
  form->RunTask(u"A", std::make_unique<BlockingTask>(started, release));
  form->RunTask(u"B", std::make_unique<NoopTask>());
  // The running task counts as well, hence 2. No events have been served since RunTask, so the
  // panel and the abort command must be updated by RunTask itself and not by a later event.
  EXPECT_EQ(form->StatusPanelText(0), Q(u"Запросов: 2"));
  EXPECT_TRUE(form->Action("ConnAbortRequestAction")->isEnabled());
  ASSERT_TRUE(ServeUntil(*form, [&] { return started.load(); }));
  release = true;
  ASSERT_TRUE(ServeUntil(*form, [&] { return form->BgWorker().Count() == 0; }));
  EXPECT_EQ(form->StatusPanelText(0), Q(u"Запросов: 0"));
  EXPECT_FALSE(form->Action("ConnAbortRequestAction")->isEnabled());
}

TEST_F(FormTest, ThePrinterErrorQuestionWithoutARegister) {
  ui.QueueButton(fiscal::mb::IDYES);
  // 1 tells the caller to try again and 0 to give up. Buttons are queued before the call because
  // the scripted services answer immediately from that queue.
  EXPECT_EQ(form->WMDeviceError(), 1);
  ui.QueueButton(fiscal::mb::IDNO);
  EXPECT_EQ(form->WMDeviceError(), 0);
  const auto requests = ui.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].text, u"Произошла ошибка принтера ККМ.\r\nПовторить попытку?");
  EXPECT_EQ(requests[0].caption, u"Kalvimo 3.0");
  EXPECT_EQ(requests[0].flags, fiscal::mb::MB_YESNO | fiscal::mb::MB_ICONERROR);
}

TEST_F(FormTest, TheCloseQuestionOnlyWhileARequestIsPending) {
  Watchdog watchdog(30s);
  // With nothing pending the window may close without asking, so no button is queued here.
  EXPECT_TRUE(form->FormCloseQuery());
  EXPECT_TRUE(ui.Requests().empty());

  std::atomic<bool> started{false}, release{false};
  form->RunTask(u"A", std::make_unique<BlockingTask>(started, release));
  ASSERT_TRUE(ServeUntil(*form, [&] { return started.load(); }));
  ui.QueueButton(fiscal::mb::IDNO);
  EXPECT_FALSE(form->FormCloseQuery());
  ui.QueueButton(fiscal::mb::IDYES);
  // A yes only permits the closing. The query does not stop the worker: the task runs on until it
  // is released below, and afterwards the query passes without a third question.
  EXPECT_TRUE(form->FormCloseQuery());
  const auto requests = ui.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].text,
            u"В данный момент осуществляется выполнение запросов.\r\n"
            u"Вы действительно хотите завершить работу с программой?");
  EXPECT_EQ(requests[0].flags, fiscal::mb::MB_YESNO | fiscal::mb::MB_ICONQUESTION);
  release = true;
  ASSERT_TRUE(ServeUntil(*form, [&] { return form->BgWorker().Count() == 0; }));
  EXPECT_TRUE(form->FormCloseQuery());
  EXPECT_EQ(ui.Requests().size(), 2u);
}

TEST_F(FormTest, ClosingStopsTheWorkerWithoutQuestionsAndWritesTheSettings) {
  Watchdog watchdog(30s);
  std::atomic<bool> started{false}, release{false};
  form->RunTask(u"A", std::make_unique<BlockingTask>(started, release));
  form->RunTask(u"B", std::make_unique<NoopTask>());
  ASSERT_TRUE(ServeUntil(*form, [&] { return started.load(); }));
  ui.QueueButton(fiscal::mb::IDYES);
  // close waits for the running task on this thread, so the release has to come from another one.
  // The delay lets the closing begin before the task ends, which is the order under test.
  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    release = true;
  });
  EXPECT_TRUE(form->close());
  releaser.join();
  EXPECT_FALSE(form->BgWorker().Active());
  // The second task was still queued and is discarded. Its caption does not appear in the
  // information list either, as the check below shows.
  EXPECT_EQ(form->BgWorker().QueuedCount(), 0);
  // The running task's completion came after the close began: no UI.
  EXPECT_EQ(Info(), QStringList{Q(u"A...")});
  // Once the window is closing, a device error is answered with 0 and no question. The request
  // count that follows confirms that nothing was asked.
  EXPECT_EQ(form->WMDeviceError(), 0);
  EXPECT_EQ(ui.Requests().size(), 1u);  // the close question only
  std::ifstream file(SettingsPath());
  std::stringstream text;
  text << file.rdbuf();
  // Compares the raw text because the order of sections and keys and their spelling are part of
  // the format. MainWnd comes first, and Connection carries the default link values.
  EXPECT_TRUE(text.str().starts_with("[MainWnd]\nflags=0\nShowCmd=1\n")) << text.str();
  EXPECT_NE(text.str().find("[Connection]\nPort=1\nBaudRate=9600\nIntTimeout=1000\n"),
            std::string::npos)
      << text.str();
}

TEST_F(FormTest, AFailedSettingsWriteIsReportedOnStandardError) {
  { std::ofstream(dir.String() + "/plain") << "x"; }
  TMainFormOptions options;
  // The path leads through a regular file as if it were a directory, so the write fails whatever
  // permissions the test runs with.
  options.SettingsPath = dir.String() + "/plain/kalvimo.ini";
  TMainForm other(options);
  ::testing::internal::CaptureStderr();
  // The failure must not throw out of close or open a question; it ends up as a line on standard
  // error that names the path.
  other.close();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("kalvimo: the settings were not saved: "), std::string::npos) << err;
  EXPECT_NE(err.find("plain/kalvimo.ini"), std::string::npos) << err;
}

TEST_F(FormTest, AMissingFileLeavesTheDesignValues) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // Without a saved position the window sits at the corner of the area the screen leaves free,
  // which need not be 0, 0.
  EXPECT_EQ(form->geometry().topLeft(), screen->availableGeometry().topLeft());
  EXPECT_EQ(Pages()->currentIndex(), 0);
  EXPECT_TRUE(form->SendConsole().Catch());
  EXPECT_TRUE(form->ReceiveConsole().Catch());
  const vorkfprt::TVorkelFPrt& c = form->VorkelFPrt().Proxy();
  EXPECT_EQ(c.PortNum(), 1);
  EXPECT_EQ(c.BaudRate(), 9600);
  EXPECT_EQ(c.InternalTimeout(), 1000);
  EXPECT_EQ(c.ExternalTimeout(), 30000);
}

TEST_F(FormTest, TheFileIsReadIntoTheWindowAndTheControl) {
  struct Case {
    const char* text;
    int page;
    const char* pageAction;
    int port, baud, intTimeout;
    bool catchSend;
  };
  // Values out of range are pulled to the nearest limit: console 3 becomes page 2, port 99 becomes
  // 24, port 0 becomes 1 and a timeout of -5 becomes 0. A speed that is not accepted, 38400, falls
  // back to 9600 instead. The second text shows that sections and keys are matched without regard
  // to case, the third that missing keys keep their defaults.
  const Case cases[] = {
      {"[MainWnd]\nActiveConsole=3\nCatchSend=0\n[Connection]\nPort=99\nBaudRate=38400\n"
       "IntTimeout=-5\n",
       2, "TermReceiveAction", 24, 9600, 0, false},
      {"[mainwnd]\nactiveconsole=-1\n[connection]\nport=0\nbaudrate=57600\nInttimeout=250\n", 0,
       "TermInfoAction", 1, 57600, 250, true},
      {"[MainWnd]\nActiveConsole=1\n", 1, "TermSendAction", 1, 9600, 1000, true},
  };
  for (const Case& c : cases) {
    // Settings are read while the window is being built, so the old one goes first and the text
    // must be on disk before NewForm.
    form.reset();
    { std::ofstream(SettingsPath()) << c.text; }
    form = NewForm();
    EXPECT_EQ(Pages()->currentIndex(), c.page) << c.text;
    EXPECT_TRUE(Checked(c.pageAction)) << c.text;
    const vorkfprt::TVorkelFPrt& ctl = form->VorkelFPrt().Proxy();
    EXPECT_EQ(ctl.PortNum(), c.port) << c.text;
    EXPECT_EQ(ctl.BaudRate(), c.baud) << c.text;
    EXPECT_EQ(ctl.InternalTimeout(), c.intTimeout) << c.text;
    EXPECT_EQ(form->SendConsole().Catch(), c.catchSend) << c.text;
    EXPECT_EQ(Checked("ConnCatchOutputAction"), c.catchSend) << c.text;
  }
}

TEST_F(FormTest, SettingsRoundTripThroughTheWindow) {
  form.reset();
  {
    // The normal position is stored as edges, not as a size: 830 less 30 gives the width 800, and
    // 640 less 40 the height 600. MaxPosX has no visible effect here but has to survive the trip.
    std::ofstream(SettingsPath()) << "[MainWnd]\nMaxPosX=7\nNormalPosLeft=30\nNormalPosTop=40\n"
                                     "NormalPosRight=830\nNormalPosBottom=640\nStatusWidth=222\n"
                                     "ActiveConsole=2\nCatchReceive=0\n[Connection]\nPort=4\n"
                                     "ExtTimeout=5000\n";
  }
  form = NewForm();
  EXPECT_EQ(form->geometry(), QRect(30, 40, 800, 600));
  EXPECT_EQ(form->StatusWidth(), 222);
  form->close();
  // Reads the saved text with the loader the settings module provides instead of building another
  // window. CatchSend was absent from the input and comes back true, so defaults are resolved
  // before saving.
  const TKalvimoSettings read = LoadKalvimoSettings(SettingsPath(), {}, 3);
  EXPECT_EQ(read.Placement.MaxPosX, 7);
  EXPECT_EQ(read.Placement.NormalPosLeft, 30);
  EXPECT_EQ(read.Placement.NormalPosRight, 830);
  EXPECT_EQ(read.StatusWidth, 222);
  EXPECT_EQ(read.ActiveConsole, 2);
  EXPECT_FALSE(read.CatchReceive);
  EXPECT_TRUE(read.CatchSend);
  EXPECT_EQ(read.Port, 4);
  EXPECT_EQ(read.ExtTimeout, 5000);
}

TEST_F(FormTest, TheControlsPasswordComesFromTheDefaultPasswordSetting) {
  form.reset();
  {
    // The inner block closes the key before the window is built, so the value is stored by the
    // time the control looks for its default password.
    fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(vorkfprt::kVorkSettingsKey, true));
    reg.WriteString(vorkfprt::kVorkDefaultPasswordValue, "1111");
  }
  form = NewForm();
  EXPECT_EQ(form->VorkelFPrt().Password(), u"1111");
  fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(vorkfprt::kVorkSettingsKey, false));
  // The registry directory is shared by the whole test run. If the value stayed, later windows
  // would start with 1111 and the tests that rely on the built-in password would fail.
  reg.DeleteValue(vorkfprt::kVorkDefaultPasswordValue);
}

// ---- against the emulated register

class EmulatedFormTest : public FormTest {
 protected:
  // open: the connection is opened before the test (without its dialog).
  explicit EmulatedFormTest(std::string_view model = "TaF-6.0", bool open = true)
      : server(*vorkel_emu::FindProfile(model)), open_(open) {}
  // The order is fixed: the emulator has to run before its path can be opened, and the port
  // factory has to be in place before the connection is opened. The factory ignores the port
  // number, which is why the window reports COM1 while the bytes go to the emulator.
  void SetUp() override {
    server.Start();
    form->VorkelFPrt().Proxy().SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server.SlavePath());
    });
    if (!open_) return;
    Run("open");
    // Needed although Run asserts as well: a failed ASSERT inside Run returns only from Run, and a
    // script may finish without an open connection.
    ASSERT_TRUE(form->VorkelFPrt().Proxy().Active()) << Info().join('|').toStdString();
  }
  void TearDown() override {
    // The window must go while the emulator still answers. Left to the destructors, the order
    // would be wrong, because server belongs to this derived class and is destroyed before the
    // form in the base.
    form.reset();
    server.Stop();
  }
  void Run(std::string_view steps) {
    const TScriptResult result = RunScript(*form, steps, 20s);
    // Finished tells whether the script ended within its time, Error whether a step was refused.
    // Both are needed, since a script that stops at a bad step also counts as finished.
    ASSERT_TRUE(result.Finished);
    ASSERT_EQ(result.Error, "");
  }

  vorkel_emu::VorkelServer server;

 private:
  bool open_;
};

TEST_F(EmulatedFormTest, TheStatusListAndTheCommandsOfAConnectedRegister) {
  EXPECT_EQ(ListLines(List("StatusList")).value(0), Q(u"Статус ККМ:"));
  EXPECT_EQ(List("StatusList")->currentRow(), 0);
  EXPECT_EQ(form->StatusPanelText(1), QStringLiteral("COM1"));
  EXPECT_EQ(form->StatusPanelText(2), Q(u"9600 б/с"));
  EXPECT_TRUE(form->Action("ConnCloseAction")->isEnabled());
  // This command belongs to model 10 alone, so it stays disabled even on an open connection to
  // this register.
  EXPECT_FALSE(form->Action("ConnChangePswdAction")->isEnabled());
  form->Action("ConnCloseAction")->trigger();
  ASSERT_TRUE(ServeUntil(*form, [&] { return form->BgWorker().Count() == 0; }));
  EXPECT_EQ(ListLines(List("StatusList")), QStringList{Q(u"Нет соединения с ККМ")});
  EXPECT_FALSE(form->Action("ConnCloseAction")->isEnabled());
}

TEST_F(EmulatedFormTest, PasswordBytesAreMaskedInTheSentBytesConsole) {
  const QString sent = MemoLines(Memo("TermSend")).join('\n');
  // The opening sends the password right after the bytes 02 45. Its four digits would read 35 38
  // 32 39; the console must show 2A for them and leave the bytes around them unchanged.
  EXPECT_TRUE(sent.contains(QStringLiteral("02 45 2A 2A 2A 2A 00"))) << sent.toStdString();
  EXPECT_FALSE(sent.contains(QStringLiteral("35 38 32 39"))) << sent.toStdString();
  EXPECT_FALSE(sent.contains(QStringLiteral("5829"))) << sent.toStdString();
  // The register did get the password.
  ASSERT_FALSE(server.Requests().empty());
  const QString received = MemoLines(Memo("TermReceive")).join('\n');
  EXPECT_FALSE(received.contains(QStringLiteral("35 38 32 39"))) << received.toStdString();
}

TEST_F(EmulatedFormTest, YesToThePrinterErrorRetriesNoFails) {
  Watchdog watchdog(60s);
  server.ScriptFault(Fault::Enq({0x40}), 'E');
  ui.QueueButton(fiscal::mb::IDYES);
  Run("firmware");
  // The extended status first (the model reports it), then the answer.
  EXPECT_EQ(server.EnqAnswers(), (vorkel_emu::Bytes{0x07, 0x04}));
  EXPECT_TRUE(Info().contains(Q(u"Версия ПО:                      \"6.01\"")))
      << Info().join('|').toStdString();
  ASSERT_EQ(ui.Requests().size(), 1u);
  EXPECT_EQ(ui.Requests()[0].text, u"Произошла ошибка принтера ККМ.\r\nПовторить попытку?");

  server.ScriptFault(Fault::Enq({0x40}), 'E');
  ui.QueueButton(fiscal::mb::IDNO);
  // Marks where the second command's lines begin, because the list still holds the success lines
  // of the opening and of the first command.
  const int before = List("TermInfoList")->count();
  Run("firmware");
  // The emulator's list of answers grows over both commands. The second pair is again 07, followed
  // by 01 instead of 04, which is how a no reaches the register.
  EXPECT_EQ(server.EnqAnswers(), (vorkel_emu::Bytes{0x07, 0x04, 0x07, 0x01}));
  const QStringList after = Info().mid(before);
  EXPECT_FALSE(after.contains(Q(u"Выполнение команды завершено успешно.")))
      << after.join('|').toStdString();
  EXPECT_EQ(ui.Requests().size(), 2u);
}

class EmulatedDisplayTest : public EmulatedFormTest {
 protected:
  EmulatedDisplayTest() : EmulatedFormTest("TaF-VTC") {}
};

TEST_F(EmulatedDisplayTest, TheDisplayErrorQuestionNamesTheDisplay) {
  Watchdog watchdog(60s);
  // The error code decides which question is asked: 0x40 in the printer tests leads to the printer
  // text, 0x01 to the one about the customer display. The fault is tied to the command byte that
  // the display task sends.
  server.ScriptFault(Fault::Enq({0x01}), '^');
  ui.QueueButton(fiscal::mb::IDNO);
  form->RunTask(u"Вывод на диспле&й покупателя...", std::make_unique<TOperDisplayTask>(u"Hi"));
  ASSERT_TRUE(WaitForWorker(*form, 20s));
  ASSERT_EQ(ui.Requests().size(), 1u);
  EXPECT_EQ(ui.Requests()[0].text,
            u"Произошла ошибка вывода на дисплей покупателя.\r\nПовторить попытку?");
  EXPECT_EQ(ui.Requests()[0].flags, fiscal::mb::MB_YESNO | fiscal::mb::MB_ICONERROR);
}

TEST_F(EmulatedFormTest, AnAbortDuringALongCommandReturnsAtOnce) {
  Watchdog watchdog(30s);
  vorkfprt::TVorkelFPrt& c = form->VorkelFPrt().Proxy();
  c.SetInternalTimeout(600000);  // the command alone would wait ten minutes
  c.SetExternalTimeout(600000);
  server.ScriptFault(Fault::Silence(), 'E');
  // Taken before the task is queued. Waiting for the count to grow makes sure that the command has
  // reached the emulator and the worker is waiting for its reply; an abort before that would test
  // something easier.
  const std::size_t requests = server.Requests().size();
  form->RunTask(u"Информация о версии &ПО", std::make_unique<TInfoFirmwareTask>());
  ASSERT_TRUE(ServeUntil(*form, [&] { return server.Requests().size() > requests; }));
  ui.QueueButton(fiscal::mb::IDYES);
  const auto start = std::chrono::steady_clock::now();
  form->ConnAbortRequestActionExecute();
  // With both timeouts at ten minutes, a return within five seconds can only come from the abort
  // and not from a timeout that happened to expire.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_TRUE(WaitForWorker(*form, 10s));
  EXPECT_FALSE(Info().contains(Q(u"Версия ПО:                      \"6.01\"")));
  EXPECT_EQ(ui.Requests()[0].text, u"Прервать ожидание выполнения запросов?");
}

// Answers like ScriptedUiServices; the printer error question first runs
// a hook (while the worker waits for the answer).
class HookedUiServices : public ScriptedUiServices {
 public:
  using ScriptedUiServices::ScriptedUiServices;
  std::function<void()> OnPrinterQuestion;
  int MessageBox(const WideString& text, const WideString& caption, std::uint32_t flags) override {
    // The hook runs before the answer is taken from the queue. A question the hook asks comes back
    // through this method, takes the first button and is recorded first. Its text differs, so the
    // hook does not call itself again.
    if (text.starts_with(u"Произошла ошибка принтера") && OnPrinterQuestion) OnPrinterQuestion();
    return ScriptedUiServices::MessageBox(text, caption, flags);
  }
};

TEST_F(EmulatedFormTest, AnAbortWhileTheWorkerWaitsForTheWindowCannotDeadlock) {
  Watchdog watchdog(30s);
  HookedUiServices hooked{kApplicationTitle};
  // Replaces the fixture's scripted services for this test alone. The questions are looked up when
  // they are asked, so the window built earlier uses the new ones.
  fiscal::ScopedUiServices scope{hooked};
  // The abort comes from the printer error question, inside a call that the
  // command waits for: the question is then answered no, whatever was chosen,
  // and the command ends.
  hooked.OnPrinterQuestion = [&] { form->ConnAbortRequestActionExecute(); };
  hooked.QueueButton(fiscal::mb::IDYES);  // the abort question
  hooked.QueueButton(fiscal::mb::IDYES);  // retry, overruled
  // The fault holds two errors, so a retry would run into the second one and ask again. Two
  // requests in all, the abort question and one printer question, show that no retry took place.
  server.ScriptFault(Fault::Enq({0x40, 0x40}), 'E');
  form->RunTask(u"Информация о версии &ПО", std::make_unique<TInfoFirmwareTask>());
  ASSERT_TRUE(WaitForWorker(*form, 10s));
  const auto requests = hooked.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].text, u"Прервать ожидание выполнения запросов?");
  // No retry: the dialogue is cancelled, or the abort ends it first.
  const vorkel_emu::Bytes answers = server.EnqAnswers();
  // 04 is the answer that asks the register to retry, as the yes in the earlier printer error test
  // shows. None may be sent although yes was queued for the question.
  EXPECT_EQ(std::count(answers.begin(), answers.end(), 0x04), 0);
  EXPECT_EQ(Info().count(Q(u"Выполнение команды завершено успешно.")), 1);  // the opening's
  EXPECT_EQ(form->BgWorker().Count(), 0);
}

// ---- the commands

std::vector<std::string> ShownDialogNames(const TScriptedDialogRunner& runner) {
  std::vector<std::string> names;
  for (const auto& d : runner.ShownDialogs()) names.push_back(d.name);
  return names;
}

// The tasks the window queues, with their captions, and the dialogs shown.
class CommandTest : public FormTest {
 protected:
  CommandTest() {
    // The observer sees a task when the window queues it, so these tests need no register and do
    // not depend on how the task ends. typeid on the reference gives the task's real type, not the
    // base class.
    form->SetTaskObserver([this](const TVorkelTask& t) {
      queued.push_back({typeid(t).name(), t.Caption()});
    });
  }
  struct Queued {
    std::string type;
    WideString caption;
    bool operator==(const Queued&) const = default;
  };
  template <typename Task>
  static Queued Made(const char16_t* caption) {
    // The type names are compiler-specific text and are compared only with one another, never with
    // a literal.
    return {typeid(Task).name(), caption};
  }
  // Chooses the command as the user does, enabled or not.
  void Choose(const char* action) {
    // QAction::trigger does nothing on a disabled action. Without a connection most commands are
    // disabled, so the command is enabled first; the rule itself is tested in
    // main_form_actions_test.cpp.
    form->Action(action)->setEnabled(true);
    form->Action(action)->trigger();
  }
  std::vector<std::string> ShownNames() const { return ShownDialogNames(runner); }

  // The runner is declared before the scope that installs it, so it is removed from use before it
  // is destroyed.
  std::vector<Queued> queued;
  TScriptedDialogRunner runner;
  ScopedDialogRunner scope{runner};
};

TEST_F(CommandTest, EveryDialogIsCreatedOnceInItsOrderAndNoneIsShown) {
  const std::vector<std::string> order = {"TInfoDepartNameForm",
                                          "TInfoCounterForm",
                                          "TConnOpenForm",
                                          "TProgPasswordForm",
                                          "TProgBaudRateForm",
                                          "TProgGrHeaderForm",
                                          "TInfoOperNameForm",
                                          "TInfoTitleForm",
                                          "TOperZReportForm",
                                          "TOperXReportForm",
                                          "TOperOpenDayForm",
                                          "TOperNonFiscalForm",
                                          "TProgTaxForm",
                                          "TProgDepartNameForm",
                                          "TProgTitleForm",
                                          "TProgSerialNumberForm",
                                          "TProgHeaderForm",
                                          "TProgParametersForm",
                                          "TOperExtDeviceForm",
                                          "TOperAdjForm",
                                          "TOperRecItemForm",
                                          "TOperReceiptForm",
                                          "TOperTemplateForm",
                                          "TOperCashForm",
                                          "TOperFormDocForm",
                                          "TAboutForm",
                                          "TOperDisplayForm",
                                          "TOperFiscRewriteForm",
                                          "TOperFiscRepByNumForm",
                                          "TOperFiscRepByDateForm",
                                          "TOperFiscRepAllForm",
                                          "TOperEKLZDayRepForm",
                                          "TOperEKLZControlByNumForm",
                                          "TOperEKLZDocByNumForm",
                                          "TOperEKLZRepByDateForm",
                                          "TOperEKLZRepByNumForm",
                                          "TProgOperPasswordForm",
                                          "TConnChangePswdForm"};
  std::vector<std::string> created;
  // The whole list is compared, so a dialog created twice, left out or moved fails here. The
  // window as parent also owns the dialogs and deletes them with itself.
  for (QDialog* d : form->Dialogs()) {
    created.push_back(d->objectName().toStdString());
    EXPECT_FALSE(d->isVisible()) << created.back();
    EXPECT_EQ(d->parent(), form.get()) << created.back();
  }
  EXPECT_EQ(created, order);
  const auto templates = form->findChildren<QDialog*>(QStringLiteral("TOperTemplateForm"));
  ASSERT_EQ(templates.size(), 1);
  EXPECT_EQ(templates[0]->windowTitle(), Q(u"Настройки шаблона документа"));
}

TEST_F(CommandTest, MenusAndTheInitialStatesOfAClosedConnection) {
  struct Menu {
    const char* name;
    const char16_t* caption;
    bool enabled;
  };
  const Menu menus[] = {{"ConnMI", u"&Соединение", true},
                        {"TermMI", u"&Консоль", true},
                        {"OperMI", u"&Операция", false},
                        {"OperTaxInspMI", u"Операция налогового &инспектора", false},
                        {"OperEKLZMI", u"Операция с &ЭКЛЗ", false},
                        {"ProgMI", u"&Программирование", false},
                        {"InfoMI", u"&Информация", false},
                        {"HelpMI", u"&?", true}};
  for (const Menu& m : menus) {
    auto* menu = form->findChild<QMenu*>(QString::fromLatin1(m.name));
    ASSERT_NE(menu, nullptr) << m.name;
    EXPECT_EQ(menu->title(), Q(m.caption)) << m.name;
    // A menu's enabled state is read from its menuAction, the entry shown in the menu bar or in
    // the parent menu.
    EXPECT_EQ(menu->menuAction()->isEnabled(), m.enabled) << m.name;
  }
  // Every command of the table, with its caption and shortcut; the closed
  // connection leaves only the connection, consoles and help enabled.
  int count = 0;
  for (const TMenuRow& row : MainActions()) {
    ++count;
    QAction* a = form->Action(row.Name);
    ASSERT_NE(a, nullptr) << row.Name;
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(row.Shortcut))) << row.Name;
    const std::string name = row.Name;
    // The name prefixes cover the console and help commands. ConnAbortRequestAction is left out on
    // purpose: it depends on pending requests, and none is queued here.
    const bool stays = name.starts_with("Term") || name.starts_with("Help") ||
                       name == "ConnOpenAction" || name == "ConnCatchOutputAction" ||
                       name == "ConnCatchInputAction" || name == "ConnQuitAction";
    EXPECT_EQ(a->isEnabled(), stays) << row.Name;
  }
  EXPECT_EQ(count, 68);
  EXPECT_EQ(form->Action("OperXReportAction")->text(), Q(u"Печать &X-отчета"));
  EXPECT_EQ(form->Action("HelpContentAction")->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_TRUE(form->actions().contains(form->Action("HelpIndexAction")));
  EXPECT_TRUE(form->Action("TermSendAction")->actionGroup()->isExclusive());
}

TEST_F(CommandTest, CommandsWithoutADialogQueueTheirTask) {
  const std::pair<const char*, Queued> cases[] = {
      {"InfoFirmwareAction", Made<TInfoFirmwareTask>(u"Информация о версии ПО...")},
      {"InfoLastDocAction", Made<TInfoLastDocTask>(u"Информация о последнем документе...")},
      {"InfoTaxesAction", Made<TInfoTaxesTask>(u"Чтение программируемых налогов...")},
      {"InfoEKLZQueryStatusAction", Made<TInfoEKLZQueryStatusTask>(u"Чтение состояния ЭКЛЗ...")},
      {"InfoParametersAction", Made<TInfoParametersTask>(u"Чтение параметров ККМ...")},
      {"ProgDateTimeAction", Made<TProgDateTimeTask>(u"Синхронизация даты и времени...")},
      {"OperPrintCopyAction", Made<TOperPrintCopyTask>(u"Печать копии документа...")},
      {"OperRepeatAction", Made<TOperRepeatTask>(u"Повтор последней операции...")},
      {"OperReprintDocumentAction", Made<TOperReprintDocumentTask>(u"Повтор печати документа...")},
      {"OperPrintHeaderAction", Made<TOperPrintHeaderTask>(u"Печать заголовка...")},
      {"OperEKLZActivateAction", Made<TOperEKLZActivateTask>(u"Активизация ЭКЛЗ...")},
      {"OperEKLZCloseArchiveAction", Made<TOperEKLZCloseArchiveTask>(u"Закрытие архива ЭКЛЗ...")},
      {"OperEKLZActivationRepAction",
       Made<TOperEKLZActivationRepTask>(u"Печать отчета активизации ЭКЛЗ...")},
      {"OperPrintEKLAction", Made<TOperPrintEKLTask>(u"Распечатать ЭКЛ...")},
      {"ConnCloseAction", Made<TConnCloseTask>(u"Закрытие соединения...")},
      // Generation 0 (no connection): the resources without the question.
      {"InfoResourceAction",
       Made<TInfoResourceTask>(u"Информация о свободных ресурсах и статусе...")},
  };
  for (const auto& [action, task] : cases) {
    queued.clear();
    Choose(action);
    // Comparing with a list of one entry also catches a command that queues two tasks. How the
    // task ends without a connection is not looked at; the wait only keeps it from overlapping the
    // next case.
    EXPECT_EQ(queued, std::vector<Queued>{task}) << action;
    ASSERT_TRUE(WaitForWorker(*form, 20s));
  }
  EXPECT_TRUE(runner.ShownDialogs().empty());
  EXPECT_TRUE(ui.Requests().empty());
}

// Each command with a dialog: cancelled, it queues nothing.
TEST_F(CommandTest, ACancelledDialogQueuesNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"ConnOpenAction", "TConnOpenForm"},
      {"ConnChangePswdAction", "TConnChangePswdForm"},
      {"OperOpenDayAction", "TOperOpenDayForm"},
      {"OperRegUserAction", "TOperOpenDayForm"},
      {"OperSaleAction", "TOperReceiptForm"},
      {"OperSaleRefundAction", "TOperReceiptForm"},
      {"OperSaleVoidAction", "TOperReceiptForm"},
      {"OperBuyingAction", "TOperReceiptForm"},
      {"OperBuyingRefundAction", "TOperReceiptForm"},
      {"OperBuyingVoidAction", "TOperReceiptForm"},
      {"OperCashInAction", "TOperCashForm"},
      {"OperCashOutAction", "TOperCashForm"},
      {"OperFormDocAction", "TOperFormDocForm"},
      {"OperFiscalRewriteAction", "TOperFiscRewriteForm"},
      {"OperFReportByNumAction", "TOperFiscRepByNumForm"},
      {"OperFReportByDateAction", "TOperFiscRepByDateForm"},
      {"OperFReportAllAction", "TOperFiscRepAllForm"},
      {"OperEKLZDayRepAction", "TOperEKLZDayRepForm"},
      {"OperEKLZRepByNumAction", "TOperEKLZRepByNumForm"},
      {"OperEKLZRepByDateAction", "TOperEKLZRepByDateForm"},
      {"OperEKLZDocByNumAction", "TOperEKLZDocByNumForm"},
      {"OperEKLZControlByNumAction", "TOperEKLZControlByNumForm"},
      {"OperNonFiscalAction", "TOperNonFiscalForm"},
      {"OperDisplayAction", "TOperDisplayForm"},
      {"OperExtDeviceAction", "TOperExtDeviceForm"},
      {"ProgPasswordAction", "TProgPasswordForm"},
      {"ProgEcrBaudAction", "TProgBaudRateForm"},
      {"ProgDisplayBaudAction", "TProgBaudRateForm"},
      {"ProgTaxAction", "TProgTaxForm"},
      {"ProgDepartNameAction", "TProgDepartNameForm"},
      {"ProgTitleAction", "TProgTitleForm"},
      {"ProgGrHeaderAction", "TProgGrHeaderForm"},
      {"InfoCounterAction", "TInfoCounterForm"},
      {"InfoDepartNameAction", "TInfoDepartNameForm"},
      {"InfoOperNameAction", "TInfoOperNameForm"},
      {"InfoTitleAction", "TInfoTitleForm"},
  };
  for (const auto& [action, dialog] : cases) {
    // A fresh runner for each command keeps the record of shown dialogs to that command, and its
    // scope covers the fixture's runner until the end of the iteration.
    TScriptedDialogRunner one;
    ScopedDialogRunner oneScope(one);
    one.Queue(dialog, {PressCancel()});
    Choose(action);
    EXPECT_EQ(ShownDialogNames(one), std::vector<std::string>{dialog}) << action;
    // If no dialog appeared, the comparison above has already failed. Going on would index an
    // empty list and end the test before the remaining commands were tried.
    if (one.ShownDialogs().empty()) continue;
    // A dialog counts as unexpected when no play is queued for it, and failure holds the text of a
    // play step that could not be carried out.
    EXPECT_FALSE(one.ShownDialogs()[0].unexpected) << action;
    EXPECT_TRUE(one.ShownDialogs()[0].failure.empty()) << one.ShownDialogs()[0].failure;
  }
  EXPECT_TRUE(queued.empty());
}

TEST_F(CommandTest, DialogOutputsReachTheTask) {
  std::vector<int> numbers;
  // Replaces the fixture's observer, so queued stays empty here. One cast serves both commands
  // because their tasks share the numbered-text base; the values 17 and 5 differ so that a swap
  // would show.
  form->SetTaskObserver([&](const TVorkelTask& t) {
    if (auto* n = dynamic_cast<const TInfoNumberedTextTask*>(&t)) numbers.push_back(n->Number());
  });
  runner.Queue("TInfoTitleForm",
               {Input(QStringLiteral("TitleNumberNEdit"), QStringLiteral("17")), PressOk()});
  Choose("InfoTitleAction");
  runner.Queue("TInfoOperNameForm",
               {Input(QStringLiteral("OperNumberNEdit"), QStringLiteral("5")), PressOk()});
  Choose("InfoOperNameAction");
  EXPECT_EQ(numbers, (std::vector<int>{17, 5}));
  ASSERT_TRUE(WaitForWorker(*form, 20s));
}

TEST_F(CommandTest, ShiftOpeningAndCashierRegistrationShareDialogAndTask) {
  for (const char* action : {"OperOpenDayAction", "OperRegUserAction"}) {
    runner.Queue("TOperOpenDayForm",
                 {Input(QStringLiteral("OperNEdit"), QStringLiteral("3")),
                  Input(QStringLiteral("NameEdit"), QStringLiteral("Анна")), PressOk()});
    Choose(action);
  }
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"TOperOpenDayForm", "TOperOpenDayForm"}));
  ASSERT_EQ(queued.size(), 2u);
  // Both commands make the same task type, so the caption is what tells the opening of the shift
  // from the registration of a cashier.
  EXPECT_EQ(queued[0], Made<TOperOpenDayTask>(u"Открытие смены..."));
  EXPECT_EQ(queued[1], Made<TOperOpenDayTask>(u"Регистрация кассира..."));
  ASSERT_TRUE(WaitForWorker(*form, 20s));
}

TEST_F(CommandTest, HelpContentsAndIndexAskForContextZero) {
  std::vector<int> asked;
  // The handler is global to the process. The previous one is returned here and put back after the
  // two commands, so later tests do not call into a vector that no longer exists.
  const HelpHandler previous = SetHelpHandler([&](int context) { asked.push_back(context); });
  Choose("HelpContentAction");
  Choose("HelpIndexAction");
  SetHelpHandler(previous);
  EXPECT_EQ(asked, (std::vector<int>{0, 0}));
  runner.Queue("TAboutForm", {PressOk()});
  Choose("HelpAboutAction");
  EXPECT_EQ(ShownNames(), std::vector<std::string>{"TAboutForm"});
  EXPECT_TRUE(queued.empty());
}

// ---- scripts

TEST_F(FormTest, ScriptsThatCannotRunAsWritten) {
  // Steps are separated by commas, and quotes protect blanks and commas inside a step. "firmware"
  // is a valid step but takes no words, so "firmware extra" is unknown as a whole. The last case
  // leaves a play over because clearing the consoles shows no dialog.
  const std::pair<const char*, const char*> cases[] = {
      {"open,\"firmware", "unbalanced quote"},
      {"firmware extra", "unknown step \"firmware\""},
      {"action", "\"action\" without a command"},
      {"action NoSuchAction", "unknown command \"NoSuchAction\""},
      {"action ConnOpenAction word", "\"word\" is neither INPUT=VALUE, !BUTTON nor @FORM"},
      {"action ConnOpenAction @", "\"@\" without a dialog"},
      {"action ConnCloseAction", "command ConnCloseAction is disabled"},
      {"action ConnOpenAction Missing=1",
       "dialog TConnOpenForm: input Missing does not take \"1\""},
      {"action ConnOpenAction @TConnChangePswdForm", "dialog TConnOpenForm was not expected"},
      {"action TermClearAction PasswordEdit=1", "1 dialog play(s) left unplayed"},
  };
  std::vector<WideString> queued;
  form->SetTaskObserver([&](const TVorkelTask& t) { queued.push_back(t.Caption()); });
  for (const auto& [script, error] : cases) {
    const TScriptResult result = RunScript(*form, script, 20s);
    // A refused step ends the script early but still counts as finished; false would mean that the
    // time ran out.
    EXPECT_TRUE(result.Finished) << script;
    EXPECT_EQ(result.Error, error) << script;
  }
  // None of the refused scripts may leave a task behind, not even the ones that got as far as
  // showing the connection dialog.
  EXPECT_TRUE(queued.empty());
}

class EmulatedScriptTest : public EmulatedFormTest {
 protected:
  // The emulator runs and the port factory is set, but the connection stays closed so that the
  // script can open it through the dialog.
  EmulatedScriptTest() : EmulatedFormTest("TaF-6.0", /*open=*/false) {}
};

// The connection opened through its dialog, with what was typed there.
TEST_F(EmulatedScriptTest, TheConnectionOpensThroughItsDialog) {
  Watchdog watchdog(60s);
  Run("action ConnOpenAction PortCombo=COM1 CmdTimeoutNEdit=2 PasswordEdit=5829,"
      "action InfoFirmwareAction");
  const vorkfprt::TVorkelFPrt& c = form->VorkelFPrt().Proxy();
  EXPECT_TRUE(c.Active()) << Info().join('|').toStdString();
  // The dialog takes the command timeout in seconds while the control keeps milliseconds: the 2
  // typed in the script arrives as 2000.
  EXPECT_EQ(c.InternalTimeout(), 2000);
  EXPECT_EQ(c.PortNum(), 1);
  EXPECT_TRUE(Info().contains(Q(u"Версия ПО:                      \"6.01\"")))
      << Info().join('|').toStdString();
  EXPECT_TRUE(form->Action("ConnCloseAction")->isEnabled());
  EXPECT_TRUE(form->findChild<QMenu*>(QStringLiteral("OperMI"))->menuAction()->isEnabled());
}

// The connection dialog starts from the link as the settings file left it.
TEST_F(CommandTest, TheConnectionDialogStartsFromTheSettings) {
  form.reset();
  { std::ofstream(SettingsPath()) << "[Connection]\nBaudRate=57600\nIntTimeout=3000\n"; }
  // The observer set in the constructor belonged to the previous window. This test reads the
  // dialog only and cancels it, so it can do without one.
  form = NewForm();
  QString baud;
  int seconds = -1;
  runner.Queue("TConnOpenForm",
               {[&](QDialog& d) {
                  baud = d.findChild<QComboBox*>(QStringLiteral("BaudRateCombo"))->currentText();
                  // The cast picks the number editor out of the widget found by name. If the name
                  // or the type changed, seconds would stay at -1 and the check would fail instead
                  // of crashing. The setting of 3000 ms must appear as 3.
                  auto* edit = dynamic_cast<fiscal::service::TPOSCustomNumberEdit*>(
                      d.findChild<QWidget*>(QStringLiteral("CmdTimeoutNEdit")));
                  if (edit) seconds = edit->Position();
                },
                PressCancel()});
  Choose("ConnOpenAction");
  EXPECT_EQ(baud, Q(u"57600 б/с"));
  EXPECT_EQ(seconds, 3);
}

// What a command raises is shown; it does not leave the menu's slot.
TEST_F(CommandTest, ARaisingCommandShowsTheError) {
  const HelpHandler previous =
      SetHelpHandler([](int) { throw std::runtime_error("the help viewer is missing"); });
  Choose("HelpContentAction");
  SetHelpHandler(previous);
  const auto requests = ui.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text, u"the help viewer is missing");
  EXPECT_EQ(requests[0].caption, u"Kalvimo 3.0");
  EXPECT_EQ(requests[0].flags, fiscal::mb::MB_OK | fiscal::mb::MB_ICONERROR);
}

// The demo's path: the connection opened in its dialog, then a sale of one
// item entered in the receipt dialog, printed on the register.
TEST_F(EmulatedScriptTest, ASaleEnteredInTheReceiptDialogIsPrinted) {
  Watchdog watchdog(60s);
  // The words before @TOperRecItemForm go to the receipt dialog and those after it to the item
  // dialog that !AddBtn opens from there. Two pieces at 15 make 30, which is what the cash field
  // pays. The quotes keep the blank inside the item's name.
  Run("action ConnOpenAction PortCombo=COM1 PasswordEdit=5829,"
      "action OperSaleAction !AddBtn CashSumEdit=30"
      " @TOperRecItemForm NameEdit=\"Хлеб ржаной\" PriceEdit=15 QuantityEdit=2");
  const QStringList info = Info();
  // One success line belongs to the opening of the connection and one to the sale.
  EXPECT_EQ(info.count(Q(u"Выполнение команды завершено успешно.")), 2)
      << info.join('|').toStdString();
  EXPECT_TRUE(info.contains(Q(u"Продажа..."))) << info.join('|').toStdString();
  // The emulator is read inside the callback, and the lambda returns a copy, so the checks below
  // do not touch its records while it may still be serving.
  const auto last =
      server.With([](vorkel_emu::VorkelEmulator& e) { return e.Records().lastDocument; });
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->sum, "30.00");
  EXPECT_EQ(form->BgWorker().Count(), 0);
}

// ---- commands against the emulated register

class EmulatedCommandTest : public EmulatedFormTest {
 protected:
  explicit EmulatedCommandTest(std::string_view model) : EmulatedFormTest(model) {}
  void SetUp() override {
    EmulatedFormTest::SetUp();  // opens the connection
    // Set after the connection is open, so captions does not contain the opening task and starts
    // empty in the tests.
    form->SetTaskObserver([this](const TVorkelTask& t) { captions.push_back(t.Caption()); });
  }
  void Choose(const char* action) {
    // Unlike the version in CommandTest this one does not force the command on. The connected
    // register must have enabled it, which tests the state rule together with the window.
    ASSERT_TRUE(form->Action(action)->isEnabled()) << action;
    form->Action(action)->trigger();
  }
  // Serves the window until what the command queued or posted has ended.
  void Settle() { ASSERT_TRUE(WaitForWorker(*form, 20s)); }

  std::vector<WideString> captions;
  TScriptedDialogRunner runner;
  ScopedDialogRunner scope{runner};
};

class Generation3Test : public EmulatedCommandTest {
 protected:
  Generation3Test() : EmulatedCommandTest("TaF-VTC") {}
};

class Generation2Test : public EmulatedCommandTest {
 protected:
  Generation2Test() : EmulatedCommandTest("TaF-2.0") {}
};

class Generation6Test : public EmulatedCommandTest {
 protected:
  Generation6Test() : EmulatedCommandTest("TaF-6.0") {}
};

// The dialog runs on the main thread once the reading has ended, with what
// was read; OK writes, cancel writes nothing.
TEST_F(Generation3Test, SerialNumberAndHeaderAreReadThenEditedThenWritten) {
  Watchdog watchdog(60s);
  server.With([](vorkel_emu::VorkelEmulator& e) {
    // Written into the emulator before the command runs, so that the dialog can only show these
    // values if they were really read from the register.
    e.Records().serialNumber = "0300412";
    e.Records().headerLines = {"ONE", "TWO", "THREE", "FOUR"};
  });
  QString seen;
  bool afterReading = false;
  runner.Queue("TProgSerialNumberForm",
               {[&](QDialog& d) {
                  seen = d.findChild<QLineEdit*>(QStringLiteral("SerialEdit"))->text();
                  // The count must be zero when the dialog opens: a dialog shown while the reading
                  // task still counted as pending would hold up its completion. The thread check
                  // proves that the worker does not touch the widgets.
                  afterReading =
                      QThread::currentThread() == qApp->thread() && form->BgWorker().Count() == 0;
                },
                Input(QStringLiteral("SerialEdit"), QStringLiteral("2700999")), PressOk()});
  Choose("ProgSerialNumberAction");
  // Queued, not shown: the reading comes first.
  EXPECT_TRUE(runner.ShownDialogs().empty());
  EXPECT_EQ(captions, std::vector<WideString>{u"Чтение серийного номера..."});
  Settle();
  EXPECT_EQ(seen, QStringLiteral("0300412"));
  EXPECT_TRUE(afterReading);
  // The second caption appears only after OK, so the order of the two shows reading, editing,
  // writing.
  EXPECT_EQ(captions, (std::vector<WideString>{u"Чтение серийного номера...",
                                               u"Программирование серийного номера..."}));
  EXPECT_EQ(server.With([](vorkel_emu::VorkelEmulator& e) { return e.Records().serialNumber; }),
            "2700999");

  captions.clear();
  QStringList lines;
  runner.Queue("TProgHeaderForm", {[&](QDialog& d) {
                                     for (const char* n : {"Line1Edit", "Line4Edit"})
                                       lines << d.findChild<QLineEdit*>(n)->text();
                                   },
                                   PressCancel()});
  Choose("ProgHeaderAction");
  Settle();
  EXPECT_EQ(lines, (QStringList{QStringLiteral("ONE"), QStringLiteral("FOUR")}));
  EXPECT_EQ(captions, std::vector<WideString>{u"Чтение строк заголовка..."});
  // The decoding switch on the control must be off once the reading is over, also when the dialog
  // is cancelled and no writing follows.
  EXPECT_FALSE(form->VorkelFPrt().Proxy().SpecialDecoding());
  EXPECT_EQ(runner.ShownDialogs().size(), 2u);
}

TEST_F(Generation3Test, ParametersAreReadThenEdited) {
  Watchdog watchdog(60s);
  runner.Queue("TProgParametersForm", {PressCancel()});
  Choose("ProgParametersAction");
  EXPECT_TRUE(runner.ShownDialogs().empty());
  Settle();
  EXPECT_EQ(ShownDialogNames(runner), std::vector<std::string>{"TProgParametersForm"});
  EXPECT_EQ(captions, std::vector<WideString>{u"Чтение параметров ККМ..."});
}

TEST_F(Generation3Test, ReportsOpenTheirDialogAndCarryDots) {
  Watchdog watchdog(60s);
  EXPECT_EQ(form->Action("OperXReportAction")->text(), Q(u"Печать &X-отчета..."));
  runner.Queue("TOperXReportForm", {PressCancel()});
  Choose("OperXReportAction");
  EXPECT_EQ(runner.ShownDialogs().size(), 1u);
  // An empty list after the cancelled dialog shows that the report itself is queued only once the
  // dialog is accepted.
  EXPECT_TRUE(captions.empty());
  // The dialog on generation 3 opens the shift while it is closed.
  EXPECT_TRUE(form->Action("OperOpenDayAction")->isEnabled());
  EXPECT_FALSE(form->Action("OperRegUserAction")->isEnabled());
  EXPECT_TRUE(form->Action("ProgTaxAction")->isEnabled());
}

TEST_F(Generation2Test, SerialNumberAndHeaderOpenTheirDialogAtOnce) {
  Watchdog watchdog(60s);
  runner.Queue("TProgSerialNumberForm", {PressCancel()});
  // Generation 2 cannot be asked for these values, so the dialog opens without a reading task. The
  // cancelled serial number leaves no caption, and the accepted header leaves just its own.
  Choose("ProgSerialNumberAction");
  runner.Queue("TProgHeaderForm",
               {Input(QStringLiteral("Line1Edit"), QStringLiteral("SHOP")), PressOk()});
  Choose("ProgHeaderAction");
  Settle();
  EXPECT_EQ(ShownDialogNames(runner),
            (std::vector<std::string>{"TProgSerialNumberForm", "TProgHeaderForm"}));
  // No reading task: the header is written at once.
  EXPECT_EQ(captions, std::vector<WideString>{u"Программирование клише..."});
}

TEST_F(Generation2Test, TheXReportRunsWithoutADialog) {
  Watchdog watchdog(60s);
  EXPECT_EQ(form->Action("OperXReportAction")->text(), Q(u"Печать &X-отчета"));
  Choose("OperXReportAction");
  Settle();
  EXPECT_TRUE(runner.ShownDialogs().empty());
  EXPECT_EQ(captions, std::vector<WideString>{u"Печать X-отчета..."});
  EXPECT_TRUE(Info().contains(Q(u"Выполнение команды завершено успешно.")));
}

// The counter dialog hands out its labels as count, sum; the task takes
// them as sum, count.
TEST_F(Generation6Test, TheCounterDialogsLabelsReachTheTask) {
  Watchdog watchdog(60s);
  WideString sum, count;
  form->SetTaskObserver([&](const TVorkelTask& t) {
    // The labels reach the task's constructor in the opposite order from the one the dialog gives
    // them in. Both are plain strings, so the compiler would not notice a swap; checking each
    // accessor against its text does.
    if (auto* c = dynamic_cast<const TInfoCounterTask*>(&t)) {
      sum = c->SumLine();
      count = c->CountLine();
    }
  });
  runner.Queue("TInfoCounterForm",
               {Input(QStringLiteral("CounterCombo"), QStringLiteral("#0")), PressOk()});
  Choose("InfoCounterAction");
  EXPECT_EQ(sum, u"Сумма продаж: ");
  EXPECT_EQ(count, u"Количество продаж: ");
  Settle();
}

// Generation 6 has no reading of the parameters: the dialog opens with the
// link's protocol and writes what it is closed with.
TEST_F(Generation6Test, ParametersAreEditedWithoutReading) {
  Watchdog watchdog(60s);
  bool xonXoff = false;
  runner.Queue(
      "TProgParametersForm",
      {[&](QDialog& d) {
         xonXoff = d.findChild<QRadioButton*>(QStringLiteral("ProtocolXonXoffRadio"))->isChecked();
       },
       PressOk()});
  Choose("ProgParametersAction");
  // The dialog is posted and not run inside the command, so nothing is queued until Settle serves
  // the window.
  EXPECT_TRUE(captions.empty());
  Settle();
  // The radio button was read before OK. If the dialog had opened with another protocol than the
  // link's, accepting it unchanged would have altered the connection.
  EXPECT_EQ(form->VorkelFPrt().Proxy().Protocol() == vorkfprt::mprXOnXoff, xonXoff);
  EXPECT_EQ(captions, std::vector<WideString>{u"Программирование параметров ККМ..."});
  EXPECT_EQ(Info().count(Q(u"Выполнение команды завершено успешно.")), 2)
      << Info().join('|').toStdString();
}

TEST_F(Generation6Test, TheResourceQuestionDecidesThePrint) {
  Watchdog watchdog(60s);
  // Cancel drops the command altogether, while no still queues the task, just without printing.
  // One caption after two choices shows the difference.
  ui.QueueButton(fiscal::mb::IDCANCEL);
  Choose("InfoResourceAction");
  EXPECT_TRUE(captions.empty());
  ui.QueueButton(fiscal::mb::IDNO);
  Choose("InfoResourceAction");
  Settle();
  ASSERT_EQ(ui.Requests().size(), 2u);
  EXPECT_EQ(ui.Requests()[0].text, u"Распечатать информацию о свободных ресурсах и статусе?");
  EXPECT_EQ(ui.Requests()[0].flags, fiscal::mb::MB_YESNOCANCEL | fiscal::mb::MB_ICONQUESTION);
  EXPECT_EQ(captions, std::vector<WideString>{u"Информация о свободных ресурсах и статусе..."});
}

}  // namespace
}  // namespace kalvimo

// The environment has to be complete before QApplication is built, since Qt picks its platform at
// that moment. The temporary directory is declared before the application and so outlives it. All
// tests run in this one process and share the registry directory below it, which is why a test
// that writes a value there has to remove it.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The program's own places, private to this run.
  fiscal::test::TempDir home("kalvimo_test");
  ::setenv("XDG_CONFIG_HOME", (home.String() + "/config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home.String() + "/state").c_str(), 1);
  ::setenv("FISCAL_REGISTRY_DIR", (home.String() + "/registry").c_str(), 1);
  // The connection dialog lists COM1.
  ::setenv("FISCAL_COM1", "/dev/null", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Kalvimo 3.0"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
