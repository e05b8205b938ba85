// Kalvimo: the service program for Vorkel registers.
//
//   kalvimo                      the main window
//   kalvimo --script STEPS      runs the named operations (kalvimo --help
//                                lists them) and menu commands with the
//                                inputs of their dialogs, waits for them,
//                                prints the consoles and the status list and
//                                closes
//   kalvimo --script STEPS --picture FILE   also saves a picture of the window
//   kalvimo --script STEPS --show           on the display, kept open afterwards
// Without --show a script answers every question with its default button.
#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "addin1c/zr_version_info.h"
#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/kalvimo_script.h"
#include "service/kalvimo/main_form.h"

namespace {

// clang-format off
FISCAL_MODULE_VERSION_DATA(
    "FileVersion=3.3.0.3\n"
    "ProductVersion=3.3.0.0\n"
    "FileFlagsMask=0000003F\nFileFlags=00000000\nFileOS=00000000\nFileType=00000001\n"
    "FileSubtype=00000000\nFileDate=0000000000000000\nTranslation=041904E3\n"
    "\\StringFileInfo\\041904E3\\FileVersion=3.3.0.3\n"
    "\\StringFileInfo\\041904E3\\InternalName=Kalvimo\n"
    "\\StringFileInfo\\041904E3\\OriginalFilename=kalvimo\n"
    "\\StringFileInfo\\041904E3\\ProductVersion=3.3.0.0\n");
// clang-format on

constexpr char kUsage[] =
    "usage: kalvimo [--script STEPS [--picture FILE] [--show] [--timeout SECONDS]]\n"
    "  STEPS: comma-separated; a menu command with its dialogs' inputs,\n"
    "    action ACTION [INPUT=VALUE | !BUTTON | @FORM]...\n"
    "  (e.g. action ConnOpenAction PortCombo=COM1 PasswordEdit=5829), or one of: ";

struct Options {
  std::string script;
  std::string picture;
  bool show = false;
  int timeoutSeconds = 120;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--script" && hasValue)
      o.script = argv[++i];
    else if (arg == "--picture" && hasValue)
      o.picture = argv[++i];
    else if (arg == "--timeout" && hasValue)
      o.timeoutSeconds = std::atoi(argv[++i]);
    else if (arg == "--show")
      o.show = true;
    else
      return false;
  }
  return o.timeoutSeconds > 0;
}

void PrintUsage(std::FILE* to) {
  std::fputs(kUsage, to);
  bool first = true;
  for (std::string_view name : kalvimo::ScriptStepNames()) {
    std::fprintf(to, "%s%.*s", first ? "" : ", ", static_cast<int>(name.size()), name.data());
    first = false;
  }
  std::fprintf(to, "\n  (default: %s)\n", std::string(kalvimo::kDefaultScript).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // The program's texts, numbers and dates are Russian.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kalvimo"));
  QApplication::setApplicationDisplayName(fiscal::ToQString(kalvimo::kApplicationTitle));
  QApplication::setApplicationVersion(QStringLiteral("3.3.0.3"));

  Options options;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  if (!ParseOptions(argc, argv, options)) {
    PrintUsage(stderr);
    return 2;
  }
  // Failed exchanges are kept in the traffic log.
  vorkfprt::TVorkelFPrt::SetTrafficLogMode(vorkfprt::TVorkTrafficLogMode::OnFailure);

  // A script without the display answers every question with its default
  // button, so that nothing waits for a user.
  fiscal::QtUiServices qtUi;
  fiscal::ScriptedUiServices scriptedUi(kalvimo::kApplicationTitle);
  const bool unattended = !options.script.empty() && !options.show;
  fiscal::ScopedUiServices scoped(unattended ? static_cast<fiscal::UiServices&>(scriptedUi)
                                             : static_cast<fiscal::UiServices&>(qtUi));
  kalvimo::TMainForm form;
  form.ShowPlaced();
  if (options.script.empty()) return app.exec();

  const kalvimo::TScriptResult result =
      kalvimo::RunScript(form, options.script, std::chrono::seconds(options.timeoutSeconds));
  const bool finished = result.Finished;
  std::fputs(kalvimo::DescribeWindow(form, 8).c_str(), stdout);
  std::fflush(stdout);
  if (!finished) std::fprintf(stderr, "kalvimo: the operations did not end in time\n");
  if (!result.Error.empty()) std::fprintf(stderr, "kalvimo: %s\n", result.Error.c_str());
  if (!options.picture.empty()) {
    if (form.grab().save(QString::fromStdString(options.picture)))
      std::printf("picture of the window: %s\n", options.picture.c_str());
    else
      std::fprintf(stderr, "kalvimo: cannot save %s\n", options.picture.c_str());
  }
  const bool ok = finished && result.Error.empty();
  if (options.show && ok) return app.exec();
  form.close();
  return ok ? 0 : result.Error.empty() ? 1 : 2;
}
