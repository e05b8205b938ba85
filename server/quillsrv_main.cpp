// quillsrv, the equipment server: lends this computer's serial ports to
// Quillon drivers elsewhere (or in other sessions) through server objects
// reached over its Unix socket and, when configured, over TLS.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "driver/remote/quillsrv_link.h"
#include "server/quillsrv_registration.h"
#include "server/quillsrv_settings.h"

namespace {

using quillsrv::TQuillsrvSettings;
using quillsrv::TStartMode;

constexpr int kSdListenFdsStart = 3;

// One line on stderr, naming the program once (the server's own messages
// name it already).
void Report(const char* text) {
  const char* prefix = "quillsrv: ";
  if (std::strncmp(text, prefix, std::strlen(prefix)) == 0) prefix = "";
  std::fprintf(stderr, "%s%s\n", prefix, text);
}

// The listening socket the service manager handed over (socket activation),
// or -1. The variables are removed so that nothing started from here takes
// them for its own.
int TakeActivationSocket() {
  const char* pidText = std::getenv("LISTEN_PID");
  const char* fdsText = std::getenv("LISTEN_FDS");
  int fd = -1;
  if (pidText != nullptr && fdsText != nullptr) {
    char* end = nullptr;
    const long pid = std::strtol(pidText, &end, 10);
    const bool pidOk = end != pidText && *end == 0 && pid == static_cast<long>(::getpid());
    if (pidOk && std::strcmp(fdsText, "1") == 0) fd = kSdListenFdsStart;
  }
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  return fd;
}

// Serves until SIGTERM or SIGINT (or, started on demand, until idle).
// The two signals are blocked in every thread; one thread of its own waits for
// them and stops the server.
int Serve(const TQuillsrvSettings& settings, const sigset_t& stopSignals) {
  quillon::TQuillsrvServerConfig config;
  config.ListenFd = TakeActivationSocket();
  if (config.ListenFd < 0) config.SocketPath = settings.SocketPath;
  config.TcpAddress = settings.Listen;
  config.CertificateFile = settings.CertificateFile;
  config.KeyFile = settings.KeyFile;
  config.ClientAuthorityFile = settings.ClientAuthorityFile;
  config.ExitWhenIdle = settings.Mode == TStartMode::Automation;

  quillon::TQuillsrvServer server(std::move(config));
  std::atomic<bool> ended{false};
  std::thread signalThread([&] {
    for (;;) {
      int signal = 0;
      if (::sigwait(&stopSignals, &signal) != 0) continue;
      if (ended.load()) return;
      server.Stop();
    }
  });
  std::exception_ptr failure;
  try {
    server.Run();
  } catch (...) {
    failure = std::current_exception();
  }
  ended.store(true);
  ::pthread_kill(signalThread.native_handle(), SIGTERM);
  signalThread.join();
  if (failure) std::rethrow_exception(failure);
  return 0;
}

int Main(int argc, char** argv, const sigset_t& stopSignals) {
  TQuillsrvSettings settings;
  try {
    settings = quillsrv::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (settings.Mode == TStartMode::Serve || settings.Mode == TStartMode::Automation) {
      quillsrv::CompleteSettings(settings);
    }
  } catch (const quillsrv::EBadCommandLine& e) {
    Report(e.what());
    std::fputs(quillsrv::UsageText(), stderr);
    return 1;
  }

  switch (settings.Mode) {
    case TStartMode::Version:
      std::printf("%s %s\n", quillsrv::kQuillsrvFileDescription, FISCAL_VERSION_TEXT);
      return 0;
    case TStartMode::RegServer:
      quillsrv::RegisterQuillsrv(quillsrv::ProgramPath());
      return 0;
    case TStartMode::UnregServer:
      quillsrv::UnregisterQuillsrv();
      return 0;
    case TStartMode::Serve:
      // A user who may not write the machine's registration still gets a server.
      try {
        quillsrv::RegisterQuillsrv(quillsrv::ProgramPath());
      } catch (const std::exception& e) {
        Report((std::string("the registration was not refreshed: ") + e.what()).c_str());
      }
      return Serve(settings, stopSignals);
    case TStartMode::Automation:
      return Serve(settings, stopSignals);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so that every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  try {
    return Main(argc, argv, stopSignals);
  } catch (const std::exception& e) {
    Report(e.what());
  } catch (...) {
    Report("unexpected failure");
  }
  return 1;
}
