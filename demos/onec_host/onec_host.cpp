// onec_host: a 1C host on the command line. Creates a component by its ProgID,
// connects it to the recording host (Init), runs a script of member calls and
// prints each result and each error-log entry, then ends the session (Done)
// and prints what the component wrote to its profile.
//
//   onec_host [--register LIBRARY] [--progid PROGID] [--program NAME] [--gui]
//             [--close-after MS] [--page] [SCRIPT]
//
// --gui runs the script inside a Qt application, so members that show the
// component's own windows (ПоказатьСтраницуСвойств()) open them.
// --close-after closes each modal window MS milliseconds after it opened and
// prints its title (for unattended runs).
// --page shows the component's property pages in a property frame once the
// script has run (as the host's properties command does).
//
// Script lines (English or Russian member names, any case; '#' starts a comment):
//   Open                      a method without parameters, or a property read
//   XReport(0)                a method; its result is printed when it has one
//   PortNum = 2               a property write
//   ? SerialNumber            a property read (1C's print statement)
// Values: integers, decimals (with '.'), "text", True, False.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "addin1c/zr_property_frame.h"
#include "platform/automation/com_server.h"
#include "platform/onec/recording_host.h"
#include "platform/ui_qt/qt_ui_services.h"

namespace {

using namespace fiscal;
using namespace fiscal::automation;
using fiscal::onec::RecordingHost;

std::string Trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r");
  const auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::optional<Variant> ParseValue(const std::string& text) {
  const std::string t = Trim(text);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
    return Variant::String(Utf8ToWide(t.substr(1, t.size() - 2)));
  if (t == "True" || t == "true") return Variant::Bool(true);
  if (t == "False" || t == "false") return Variant::Bool(false);
  const Variant v = Variant::String(Utf8ToWide(t));
  try {
    if (t.find('.') == std::string::npos) return Variant::Int32(v.AsInteger());
    return Variant::Double(v.AsDouble());
  } catch (const EVariantError&) {
    return std::nullopt;
  }
}

// Splits "a, "b, c", 3" at the commas outside quotes.
std::vector<std::string> SplitArgs(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!Trim(current).empty() || !out.empty()) out.push_back(current);
  return out;
}

class Session {
 public:
  Session(ComPtr<onec::ILanguageExtender> ext, RecordingHost& host)
      : ext_(std::move(ext)), host_(host) {}

  void PrintNewErrors() {
    const auto& errors = host_.Errors();
    for (; shownErrors_ < errors.size(); ++shownErrors_) {
      const auto& e = errors[shownErrors_].info;
      std::printf("  ! error %u (%s): %s\n", e.code, WideToUtf8(e.source).c_str(),
                  WideToUtf8(e.description).c_str());
    }
  }

  static std::string Result(HRESULT hr) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(hr));
    return hr == S_OK ? "S_OK" : hr == S_FALSE ? "S_FALSE (no such member)" : buf;
  }

  bool Run(const std::string& rawLine) {
    std::string line = Trim(rawLine.substr(0, rawLine.find('#')));
    if (line.empty()) return true;
    std::printf("> %s\n", line.c_str());
    bool ok = RunLine(line);
    PrintNewErrors();
    return ok;
  }

 private:
  bool RunLine(const std::string& rawLine) {
    // "? Name" prints a property, as 1C's "?" statement does.
    const bool print = rawLine.starts_with("?");
    const std::string line = print ? Trim(rawLine.substr(1)) : rawLine;
    if (print) return ReadProperty(Utf8ToWide(line), /*required=*/true) && lastRead_;
    const auto eq = line.find('=');
    const auto paren = line.find('(');
    if (eq != std::string::npos && (paren == std::string::npos || eq < paren)) {
      const std::u16string name = Utf8ToWide(Trim(line.substr(0, eq)));
      auto value = ParseValue(line.substr(eq + 1));
      if (!value) return Fail("not a value: " + line.substr(eq + 1));
      std::int32_t n = -1;
      HRESULT hr = ext_->FindProp(name.c_str(), &n);
      if (hr == S_OK) hr = ext_->SetPropVal(n, &*value);
      std::printf("  %s\n", Result(hr).c_str());
      return hr == S_OK;
    }
    const std::u16string name = Utf8ToWide(Trim(line.substr(0, paren)));
    std::vector<Variant> args;
    if (paren != std::string::npos) {
      const auto close = line.rfind(')');
      if (close == std::string::npos || close < paren) return Fail("missing ')'");
      for (const std::string& a : SplitArgs(line.substr(paren + 1, close - paren - 1))) {
        auto value = ParseValue(a);
        if (!value) return Fail("not a value: " + a);
        args.push_back(*value);
      }
    }
    std::int32_t n = -1;
    if (paren == std::string::npos && ReadProperty(name, /*required=*/false)) return lastRead_;
    HRESULT hr = ext_->FindMethod(name.c_str(), &n);
    if (hr != S_OK) {
      std::printf("  %s\n", Result(hr).c_str());
      return false;
    }
    SafeArray array = SafeArray::Vector(std::move(args));
    SafeArray* p = &array;
    Variant result;
    std::int32_t hasResult = 0;
    ext_->HasRetVal(n, &hasResult);
    hr = ext_->CallAsFunc(n, &result, &p);
    std::printf("  %s%s\n", Result(hr).c_str(),
                hr == S_OK && hasResult ? (" = " + DescribeVariant(result)).c_str() : "");
    return hr == S_OK;
  }

  // Prints the property `name`; without such a property, false (and, when
  // `required`, the look-up's result).
  bool ReadProperty(const std::u16string& name, bool required) {
    std::int32_t n = -1;
    HRESULT hr = ext_->FindProp(name.c_str(), &n);
    if (hr != S_OK) {
      if (required) std::printf("  %s\n", Result(hr).c_str());
      return lastRead_ = false;
    }
    Variant v;
    hr = ext_->GetPropVal(n, &v);
    std::printf("  %s%s\n", Result(hr).c_str(),
                hr == S_OK ? (" = " + DescribeVariant(v)).c_str() : "");
    lastRead_ = hr == S_OK;
    return true;
  }

  static bool Fail(const std::string& why) {
    std::printf("  script error: %s\n", why.c_str());
    return false;
  }

  ComPtr<onec::ILanguageExtender> ext_;
  RecordingHost& host_;
  std::size_t shownErrors_ = 0;
  bool lastRead_ = false;
};

int Usage() {
  std::fprintf(stderr,
               "usage: onec_host [--register LIBRARY] [--progid PROGID] [--program NAME] [--gui] "
               "[--close-after MS] [--page] [SCRIPT]\n");
  return 2;
}

// The Qt application the windows run in, with the host's UI services; and,
// when asked, the closing of each modal window after a delay.
class GuiSession {
 public:
  GuiSession(int& argc, char** argv, int closeAfterMs) : app_(argc, argv), scoped_(ui_) {
    if (closeAfterMs < 0) return;
    poll_.setInterval(20);
    QObject::connect(&poll_, &QTimer::timeout, [this, closeAfterMs] {
      QWidget* window = QApplication::activeModalWidget();
      if (window != watched_) {
        watched_ = window;
        openedMs_ = clock_.elapsed();
      } else if (window != nullptr && clock_.elapsed() - openedMs_ >= closeAfterMs) {
        std::printf("  closed window \"%s\"\n", window->windowTitle().toUtf8().constData());
        if (auto* dialog = qobject_cast<QDialog*>(window))
          dialog->reject();
        else
          window->close();
        watched_ = nullptr;
      }
    });
    clock_.start();
    poll_.start();
  }

 private:
  QApplication app_;
  QtUiServices ui_;
  ScopedUiServices scoped_;
  QTimer poll_;
  QElapsedTimer clock_;
  QPointer<QWidget> watched_;
  qint64 openedMs_ = 0;
};

int Main(int argc, char** argv) {
  std::string progId = "AddIn.VorkelFPrt1C";
  std::string library;
  std::string program = "1cv7.exe";
  std::string script;
  bool page = false;
  bool gui = false;
  int closeAfterMs = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--page") {
      page = true;
    } else if (a == "--gui") {
      gui = true;
    } else if (a == "--close-after" && i + 1 < argc) {
      const auto value = ParseValue(argv[++i]);
      if (!value || value->Type() != VT_I4 || value->AsInteger() < 0) return Usage();
      closeAfterMs = value->AsInteger();
    } else if ((a == "--register" || a == "--progid" || a == "--program") && i + 1 < argc) {
      (a == "--register" ? library : a == "--progid" ? progId : program) = argv[++i];
    } else if (a.starts_with("--")) {
      return Usage();
    } else {
      script = a;
    }
  }
  std::optional<GuiSession> qt;
  if (gui) qt.emplace(argc, argv, closeAfterMs);
  if (!library.empty()) {
    const HRESULT hr = RegisterServerLibrary(library, true);
    std::printf("register %s: %s\n", library.c_str(), Session::Result(hr).c_str());
    if (Failed(hr)) return 1;
  }
  GUID clsid;
  if (Failed(CLSIDFromProgID(Utf8ToWide(progId), &clsid))) {
    std::fprintf(stderr, "onec_host: %s is not registered (run with --register LIBRARY)\n",
                 progId.c_str());
    return 1;
  }
  ComPtr<IUnknown> object;
  const HRESULT created = CoCreateInstance(clsid, IID_IUnknown, object.PutVoid());
  auto initDone = QueryAs<onec::IInitDone>(object.Get());
  auto ext = QueryAs<onec::ILanguageExtender>(object.Get());
  if (Failed(created) || !initDone || !ext) {
    std::fprintf(stderr, "onec_host: cannot create %s (%s)\n", progId.c_str(),
                 Session::Result(created).c_str());
    return 1;
  }
  ComPtr<RecordingHost> host(new RecordingHost);
  host->MainWindow().moduleFileName = program;
  Session session(ext, *host);

  std::u16string name;
  ext->RegisterExtensionAs(&name);
  std::int32_t props = 0, methods = 0;
  ext->GetNProps(&props);
  ext->GetNMethods(&methods);
  std::printf("%s: extension %s, %d properties, %d methods\n", progId.c_str(),
              WideToUtf8(name).c_str(), props, methods);
  std::printf("Init: %s\n", Session::Result(initDone->Init(host.Get())).c_str());
  session.PrintNewErrors();

  std::ifstream file;
  if (!script.empty()) {
    file.open(script);
    if (!file) {
      std::fprintf(stderr, "onec_host: cannot read %s\n", script.c_str());
      return 1;
    }
  }
  std::istream& in = script.empty() ? std::cin : file;
  int failures = 0;
  for (std::string line; std::getline(in, line);)
    if (!session.Run(line)) ++failures;

  if (page) {
    if (!qt) qt.emplace(argc, argv, closeAfterMs);
    const HRESULT shown =
        addin1c::ShowPropertyFrame(nullptr, QString::fromUtf8(WideToUtf8(name)), object.Get());
    std::printf("properties: %s\n", Session::Result(shown).c_str());
  }

  std::printf("Done: %s\n", Session::Result(initDone->Done()).c_str());
  session.PrintNewErrors();
  for (const auto& [key, value] : host->Writes())
    std::printf("  profile %s = %s\n", WideToUtf8(key).c_str(), DescribeVariant(value).c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "onec_host: %s\n", e.what());
    return 1;
  }
}
