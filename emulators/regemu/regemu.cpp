// regemu: serves an emulated register on a new pseudo-terminal and prints the
// slave path, for the demo and for trying the drivers by hand.
//
//   regemu vorkel [--model NAME] [--protocol bs|xonxoff]
//   regemu vorkel --list-models

#include <signal.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "emulators/vorkel/vorkel_server.h"

namespace {

int Usage() {
  std::string models;
  for (const auto& name : vorkel_emu::ProfileNames()) models += (models.empty() ? "" : ", ") + name;
  std::fprintf(stderr,
               "usage: regemu vorkel [--model NAME] [--protocol bs|xonxoff]\n"
               "       regemu vorkel --list-models\n"
               "  models: %s (default %s)\n",
               models.c_str(), std::string(vorkel_emu::DefaultProfileName()).c_str());
  return 2;
}

int ServeVorkel(int argc, char** argv) {
  std::string model(vorkel_emu::DefaultProfileName());
  std::optional<vorkel_emu::LinkProtocol> protocol;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--list-models" && argc == 3) {
      for (const auto& name : vorkel_emu::ProfileNames()) std::printf("%s\n", name.c_str());
      return 0;
    }
    if ((arg == "--model" || arg == "--protocol") && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (arg == "--model") {
        model = value;
      } else if (value == "bs") {
        protocol = vorkel_emu::LinkProtocol::kBS;
      } else if (value == "xonxoff") {
        protocol = vorkel_emu::LinkProtocol::kXonXoff;
      } else {
        return Usage();
      }
    } else {
      return Usage();
    }
  }
  const vorkel_emu::Profile* found = vorkel_emu::FindProfile(model);
  if (!found) {
    std::fprintf(stderr, "regemu: unknown model %s\n", model.c_str());
    return Usage();
  }
  vorkel_emu::Profile profile = *found;
  if (protocol) profile.UseProtocol(*protocol);

  // The signals are taken by sigwait below, not by a handler; block them
  // before the server thread starts so that it inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  vorkel_emu::VorkelServer server(std::move(profile));
  server.Start();
  std::printf("%s\n", server.SlavePath().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&signals, &sig);
  server.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  try {
    if (std::string_view(argv[1]) == "vorkel") return ServeVorkel(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "regemu: %s\n", e.what());
    return 1;
  }
  return Usage();
}
