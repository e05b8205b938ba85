#include "service/kalvimo/kalvimo_script.h"

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <functional>
#include <memory>
#include <thread>

#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/main_form.h"
#include "service/kalvimo/vorkel_tasks.h"

namespace kalvimo {

namespace {

// The link settings the connection step opens with.
struct Link {
  int Port, BaudRate, IntTimeout, ExtTimeout;
  WideString Password;
};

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

std::vector<std::string_view> Split(std::string_view list) {
  std::vector<std::string_view> names;
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) names.push_back(name);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return names;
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

std::string QueueScript(TMainForm& form, std::string_view steps) {
  std::vector<const Step*> chosen;
  for (std::string_view name : Split(steps)) {
    const Step* found = nullptr;
    for (const Step& s : kSteps)
      if (s.Name == name) found = &s;
    if (!found) return "unknown step \"" + std::string(name) + "\"";
    chosen.push_back(found);
  }
  // Read while no task of ours runs yet.
  const vorkfprt::TVorkelFPrt& c = form.VorkelFPrt().Proxy();
  const Link link{c.PortNum(), c.BaudRate(), c.InternalTimeout(), c.ExternalTimeout(),
                  c.Password()};
  for (const Step* s : chosen) form.RunTask(s->Caption, s->Make(link));
  return {};
}

bool WaitForWorker(TMainForm& form, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (form.BgWorker().Count() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    form.BgWorker().SyncDispatcher().ServeUntil([] { return false; }, std::chrono::milliseconds(5));
  }
  QCoreApplication::processEvents();
  return true;
}

std::string DescribeWindow(TMainForm& form, int byteLines) {
  form.SendConsole().Flush();
  form.ReceiveConsole().Flush();
  std::string out;
  const auto list = [&](const char* name) {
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
