/*
 * Drives the main window from a text script and describes the window's state as text. RunScript
 * splits the script at commas, splits each step into words and parses them all before it runs
 * anything. A step is either a named device task, handed straight to the form, or "action" with a
 * menu command and the plays for the dialogs it opens. Before an action, and once at the end,
 * WaitForWorker lets the queued work finish within one shared deadline. It must run on the main
 * thread, whose events and worker calls it serves.
 */
#include "service/kalvimo/kalvimo_script.h"

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"
#include "service/kalvimo/main_form.h"
#include "service/kalvimo/vorkel_tasks.h"

namespace kalvimo {

namespace {

// The link settings the connection step opens with.
struct Link {
  int Port, BaudRate, IntTimeout, ExtTimeout;
  WideString Password;
};

// One device task that a script can name. Make builds a fresh task on each call, and of the steps
// below only "open" uses the link settings.
struct Step {
  std::string_view Name;
  const char16_t* Caption;  // of the menu command
  std::function<std::unique_ptr<TVorkelTask>(const Link&)> Make;
};

// clang-format off
const Step kSteps[] = {
    {"open", u"&Открытие соединения...", [](const Link& l) {
       return std::make_unique<TConnOpenTask>(l.Port, l.BaudRate, l.IntTimeout, l.ExtTimeout,
                                              l.Password); }},
    {"close", u"Закрытие &соединения", [](const Link&) { return std::make_unique<TConnCloseTask>(); }},
    {"firmware", u"Информация о версии &ПО",
     [](const Link&) { return std::make_unique<TInfoFirmwareTask>(); }},
    {"resources", u"Информация о свободных &ресурсах и статусе",
     [](const Link&) { return std::make_unique<TInfoResourceTask>(false); }},
    {"lastdoc", u"Информация о последнем &документе",
     [](const Link&) { return std::make_unique<TInfoLastDocTask>(); }},
    {"taxes", u"Чтение программируемых &налогов",
     [](const Link&) { return std::make_unique<TInfoTaxesTask>(); }},
    {"xreport", u"Печать &X-отчета", [](const Link&) { return std::make_unique<TOperXReportTask>(0); }},
};
// clang-format on

using TStep = TScriptedDialogRunner::Step;

// The pieces of `text` between the separators outside double quotes;
// `words`: blanks separate and the quotes are dropped. nullopt for an
// unbalanced quote.
std::optional<std::vector<std::string>> Pieces(std::string_view text, bool words) {
  // Called twice: first on the whole script with commas as separators, then on each piece with
  // blanks. For `open, action x "A=1, 2"` the first pass gives two pieces, as the second comma is
  // quoted, and the second pass turns the latter into action, x and A=1, 2.
  std::vector<std::string> pieces;
  std::string piece;
  bool quoted = false;
  // Whether the piece holds anything worth keeping. Blank pieces are dropped, so a trailing comma
  // or a doubled one adds no step, but an empty pair of quotes counts as a word.
  bool any = false;
  const auto end = [&] {
    if (any) pieces.push_back(piece);
    piece.clear();
    any = false;
  };
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
      // The first pass keeps the quotes because the second one still needs them to hold words
      // together.
      if (!words) piece += c;
    } else if (!quoted && (words ? (c == ' ' || c == '\t' || c == '\n') : c == ',')) {
      end();
    } else {
      piece += c;
      // Blanks alone do not make a piece of the first pass. In the second pass a blank gets here
      // only inside quotes.
      if (words || (c != ' ' && c != '\t' && c != '\n')) any = true;
    }
  }
  if (quoted) return std::nullopt;
  end();
  return pieces;
}

QString QUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Closes a dialog that its play left open with OK; a refused OK fails.
TStep CloseWithOk() {
  return [](QDialog& dialog) {
    if (!ClickDialogButton(dialog, QStringLiteral("OKBtn")))
      throw std::runtime_error("no enabled button OKBtn");
    // A dialog still visible after the click did not accept its input.
    if (dialog.isVisible()) throw std::runtime_error("OK was refused");
  };
}

// What to do in one dialog: the steps, in order, for the form of that name.
struct TPlay {
  std::string Form;  // empty: any
  std::vector<TStep> Steps;
};

// A parsed step has either Task set, for a device task, or Action and its Plays.
struct TParsedStep {
  const Step* Task = nullptr;
  std::string Action;
  std::vector<TPlay> Plays;
};

// One step's words; an error text when they do not form a step.
std::string ParseStep(TMainForm& form, const std::vector<std::string>& words, TParsedStep& out) {
  // front() is valid here: the first pass yields no blank pieces, so there is at least one word.
  if (words.front() != "action") {
    for (const Step& s : kSteps)
      if (s.Name == words.front()) out.Task = &s;
    // A device task takes no further words.
    if (!out.Task || words.size() > 1) return "unknown step \"" + words.front() + "\"";
    return {};
  }
  if (words.size() < 2) return "\"action\" without a command";
  out.Action = words[1];
  // Only the command's existence is checked while parsing. Whether it is enabled depends on the
  // steps before it, so RunScript looks at that just before the trigger.
  if (!form.Action(out.Action)) return "unknown command \"" + out.Action + "\"";
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.starts_with('@')) {
      if (w.size() == 1) return "\"@\" without a dialog";
      // Each "@" starts a new play, and the words that follow go to it until the next "@".
      out.Plays.push_back({w.substr(1), {}});
      continue;
    }
    // Inputs before any "@" open a play without a form name.
    if (out.Plays.empty()) out.Plays.push_back({});
    std::vector<TStep>& steps = out.Plays.back().Steps;
    if (w.starts_with('!') && w.size() > 1) {
      // The name after "!" is the button's; a lone "!" falls through to the error below.
      steps.push_back(Press(QUtf8(w.substr(1))));
    } else if (const auto eq = w.find('='); eq != std::string::npos && eq > 0) {
      // Split at the first "=", so "A=b=c" puts "b=c" into A and "A=" gives an empty value. A word
      // that begins with "=" is refused.
      steps.push_back(Input(QUtf8(w.substr(0, eq)), QUtf8(w.substr(eq + 1))));
    } else {
      return "\"" + w + "\" is neither INPUT=VALUE, !BUTTON nor @FORM";
    }
  }
  // Added once all words are read, since until then the last play may still gain steps. A play
  // with no inputs thus just presses OK.
  for (TPlay& play : out.Plays) play.Steps.push_back(CloseWithOk());
  return {};
}

std::chrono::milliseconds Remaining(std::chrono::steady_clock::time_point deadline) {
  // Never negative: past the deadline the wait gets zero and still succeeds if the worker is
  // already idle.
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()),
                  std::chrono::milliseconds(0));
}

void Lines(std::string& out, const QString& heading, const QStringList& lines) {
  out += "== " + heading.toStdString() + " ==\n";
  for (const QString& line : lines) out += line.toStdString() + "\n";
}

QStringList ListLines(const QListWidget* list) {
  QStringList lines;
  if (!list) return lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

QStringList MemoLines(const QPlainTextEdit* memo, int count) {
  // Takes at most `count` lines from the start of the memo; a missing memo gives none.
  QStringList lines;
  if (!memo) return lines;
  for (QTextBlock b = memo->document()->firstBlock(); b.isValid() && lines.size() < count;
       b = b.next())
    lines << b.text();
  return lines;
}

}  // namespace

std::vector<std::string_view> ScriptStepNames() {
  std::vector<std::string_view> names;
  for (const Step& s : kSteps) names.push_back(s.Name);
  return names;
}

TScriptResult RunScript(TMainForm& form, std::string_view script,
                        std::chrono::milliseconds timeout) {
  // One deadline covers the whole script, and each wait gets what is left of it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto steps = Pieces(script, false);
  if (!steps) return {true, "unbalanced quote"};
  std::vector<TParsedStep> parsed;
  for (const std::string& text : *steps) {
    const auto words = Pieces(text, true);
    if (!words) return {true, "unbalanced quote"};
    TParsedStep step;
    // Returning here means that a mistake in the last step leaves even the first one unrun.
    if (std::string error = ParseStep(form, *words, step); !error.empty()) return {true, error};
    parsed.push_back(std::move(step));
  }

  TScriptedDialogRunner runner;
  // Declared after the runner, so it is destroyed first and never outlives what it refers to.
  ScopedDialogRunner scope(runner);
  // Kept between calls of dialogError, so each dialog is looked at once.
  std::size_t shown = 0;
  // What went wrong with the dialogs shown since the last look.
  const auto dialogError = [&]() -> std::string {
    const auto& all = runner.ShownDialogs();
    for (; shown < all.size(); ++shown) {
      const auto& d = all[shown];
      if (d.unexpected) return "dialog " + d.name + " was not expected";
      if (!d.failure.empty()) return "dialog " + d.name + ": " + d.failure;
    }
    return {};
  };
  for (const TParsedStep& step : parsed) {
    if (step.Task) {
      // Read while no task of ours runs.
      const vorkfprt::TVorkelFPrt& c = form.VorkelFPrt().Proxy();
      const Link link{c.PortNum(), c.BaudRate(), c.InternalTimeout(), c.ExternalTimeout(),
                      c.Password()};
      form.RunTask(step.Task->Caption, step.Task->Make(link));
      continue;
    }
    // A command reads the register as the operations before it left it.
    if (!WaitForWorker(form, Remaining(deadline))) return {false, {}};
    // Checked before the next command, so a failed dialog stops the script at the step that caused
    // it.
    if (std::string error = dialogError(); !error.empty()) return {true, error};
    QAction* action = form.Action(step.Action);
    if (!action->isEnabled()) return {true, "command " + step.Action + " is disabled"};
    // Queued before the trigger, because the command may open its dialogs before trigger()
    // returns.
    for (const TPlay& play : step.Plays) runner.Queue(play.Form, play.Steps);
    action->trigger();
  }
  if (!WaitForWorker(form, Remaining(deadline))) return {false, {}};
  // Looked at before the count of unplayed dialogs, as a failed dialog explains more than plays
  // left over because of it.
  if (std::string error = dialogError(); !error.empty()) return {true, error};
  // Plays are left when the commands opened fewer dialogs than the script described.
  if (runner.Pending() > 0)
    return {true, std::to_string(runner.Pending()) + " dialog play(s) left unplayed"};
  return {};
}

bool WaitForWorker(TMainForm& form, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The worker counts a task until its own thread has let go of it, after
    // the completion call the window sees, and nothing tells the main thread
    // of that moment: so the wait serves the worker's calls in short slices
    // and looks at the count between them.
    while (form.BgWorker().Count() > 0) {
      // Tested only while there is work, so a zero timeout still returns true for an idle worker.
      if (std::chrono::steady_clock::now() >= deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      // The condition is never met, so the slice's time limit is what ends the call.
      form.BgWorker().SyncDispatcher().ServeUntil([] { return false; },
                                                  std::chrono::milliseconds(5));
    }
    // An edit step posted by the last completion may queue the next task.
    QCoreApplication::processEvents();
    // Both are tested after the events, which may have queued a task or an edit step; if so, the
    // outer loop waits again.
    if (form.BgWorker().Count() == 0 && !form.EditPending()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

std::string DescribeWindow(TMainForm& form, int byteLines) {
  // Flushed first, as both memos are read further down.
  form.SendConsole().Flush();
  form.ReceiveConsole().Flush();
  std::string out;
  const auto list = [&](const char* name) {
    // The heading is the control's object name, written even when no such list is found.
    Lines(out, QString::fromLatin1(name),
          ListLines(form.findChild<QListWidget*>(QString::fromLatin1(name))));
  };
  const auto memo = [&](const char* name) {
    Lines(out, QString::fromLatin1(name),
          MemoLines(form.findChild<QPlainTextEdit*>(QString::fromLatin1(name)), byteLines));
  };
  list("TermInfoList");
  list("StatusList");
  QStringList panels;
  for (int i = 0; i < 5; ++i) panels << form.StatusPanelText(i);
  Lines(out, QStringLiteral("StatusBar"), {panels.join(QStringLiteral(" | "))});
  memo("TermSend");
  memo("TermReceive");
  return out;
}

}  // namespace kalvimo
