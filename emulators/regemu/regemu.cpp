// regemu: serves an emulated register on a new pseudo-terminal and prints the
// slave path, for the demo and for trying the drivers by hand.
//
//   regemu vorkel [--model NAME] [--protocol bs|xonxoff] [--short-frames]
//     (--short-frames: frames without the password field are taken too)
//   regemu vorkel --list-models
//   regemu ornik [--answer COMMAND=ANSWER]... [--default ANSWER]
//     (payloads in hexadecimal, e.g. --answer 01=0200; ANSWER may be empty)
//   regemu ornik1 [--model N]
//     (an ORNIK 1.x register: model 0..13, default 1; the password of mode
//     n is n; every line it prints is shown on the standard output)
//   regemu ornik2 [--model N] [--rom X.Y] [--access-password N]
//     (an ORNIK 2.x register: model 0..19, default 3, ROM 2.5; with an
//     access password every command must carry it; the password of mode n
//     is n; with ROM A.0 or A.1 table 1 has the receipt fields 7..23 too)
//   regemu shtrih [--operator ROW=PASSWORD]...
//     (a Shtrih register: receipts, reports, tables, fiscal memory; every
//     line it prints is shown on the standard output)
//   regemu shtrih [--answer COMMAND=ANSWER]... [--default ANSWER]
//     (frame data in hexadecimal, e.g. --answer 111E000000=11001E; a command
//     with no answer and no default is acknowledged but never answered)
//   Every kind but vorkel also takes --baud N: the register listens at N baud
//   only and answers nothing while the port is set to another speed (without
//   it, any speed).

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "emulators/ornik/ornik1_register.h"
#include "emulators/ornik/ornik2_register.h"
#include "emulators/ornik/ornik_server.h"
#include "emulators/shtrih/shtrih_register.h"
#include "emulators/shtrih/shtrih_server.h"
#include "emulators/vorkel/vorkel_server.h"

namespace {

// The --baud option of the line emulators; 0: any speed.
std::uint32_t lineSpeed = 0;

int Usage() {
  std::string models;
  for (const auto& name : vorkel_emu::ProfileNames()) models += (models.empty() ? "" : ", ") + name;
  std::fprintf(stderr,
               "usage: regemu vorkel [--model NAME] [--protocol bs|xonxoff] [--short-frames]\n"
               "       regemu vorkel --list-models\n"
               "       regemu ornik [--answer COMMAND=ANSWER]... [--default ANSWER]\n"
               "       regemu ornik1 [--model N]\n"
               "       regemu ornik2 [--model N] [--rom X.Y] [--access-password N]\n"
               "       regemu shtrih [--operator ROW=PASSWORD]...\n"
               "       regemu shtrih [--answer COMMAND=ANSWER]... [--default ANSWER]\n"
               "  every kind but vorkel: [--baud N] (listens at N baud only)\n"
               "  models: %s (default %s)\n",
               models.c_str(), std::string(vorkel_emu::DefaultProfileName()).c_str());
  return 2;
}

// Serves `server` until SIGINT or SIGTERM, after printing its slave path.
// The signals are taken by sigwait, not by a handler; they are blocked before
// the server thread starts so that it inherits the mask.
template <class Server, class Setup, class Prepare = void (*)(Server&)>
int Serve(
    Setup&& setup, Prepare prepare = [](Server&) {}) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Server server(setup());
  if constexpr (requires { server.SetLineSpeed(lineSpeed); }) server.SetLineSpeed(lineSpeed);
  prepare(server);
  server.Start();
  std::printf("%s\n", server.SlavePath().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&signals, &sig);
  server.Stop();
  return 0;
}

int ServeVorkel(int argc, char** argv) {
  std::string model(vorkel_emu::DefaultProfileName());
  std::optional<vorkel_emu::LinkProtocol> protocol;
  bool shortFrames = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--list-models" && argc == 3) {
      for (const auto& name : vorkel_emu::ProfileNames()) std::printf("%s\n", name.c_str());
      return 0;
    }
    if (arg == "--short-frames") {
      shortFrames = true;
    } else if ((arg == "--model" || arg == "--protocol") && i + 1 < argc) {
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
  if (shortFrames) profile.shortFrames = true;
  return Serve<vorkel_emu::VorkelServer>([&] { return std::move(profile); });
}

// Payload bytes from hexadecimal digits ("" gives no bytes).
std::optional<ornik_emu::Bytes> ParseHex(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return std::nullopt;
  ornik_emu::Bytes out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]);
    const int lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// The --answer COMMAND=ANSWER and --default ANSWER options of the line
// emulators into their answer table; false on anything else.
template <class Table>
bool ParseAnswerTable(int argc, char** argv, Table& table) {
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string_view value = argv[++i];
    if (arg == "--default") {
      auto answer = ParseHex(value);
      if (!answer) return false;
      table.defaultAnswer = std::move(*answer);
    } else if (arg == "--answer") {
      const std::size_t eq = value.find('=');
      if (eq == std::string_view::npos) return false;
      auto command = ParseHex(value.substr(0, eq));
      auto answer = ParseHex(value.substr(eq + 1));
      if (!command || !answer) return false;
      table.answers[std::move(*command)] = std::move(*answer);
    } else {
      return false;
    }
  }
  return true;
}

int ServeOrnik(int argc, char** argv) {
  ornik_emu::AnswerTable table;
  if (!ParseAnswerTable(argc, argv, table)) return Usage();
  return Serve<ornik_emu::OrnikServer>([&] { return std::move(table); });
}

// A whole decimal number within [low, high].
std::optional<int> ParseNumber(std::string_view text, int low, int high) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

int ServeOrnik1(int argc, char** argv) {
  ornik_emu::Ornik1Profile profile;
  for (int i = 2; i < argc; i += 2) {
    if (std::string_view(argv[i]) != "--model" || i + 1 >= argc) return Usage();
    const auto model = ParseNumber(argv[i + 1], 0, ornik_emu::kOrnik1ModelMax);
    if (!model) return Usage();
    profile.model = static_cast<std::uint8_t>(*model);
  }
  ornik_emu::Ornik1Register reg(profile);
  reg.OnPrint = [](const std::string& line) {
    std::printf("| %s\n", line.c_str());
    std::fflush(stdout);
  };
  return Serve<ornik_emu::OrnikServer>([&] { return ornik_emu::Ornik1Answers(reg); });
}

int ServeOrnik2(int argc, char** argv) {
  ornik_emu::Ornik2Profile profile;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string_view value = argv[++i];
    if (arg == "--model") {
      const auto model = ParseNumber(value, 0, ornik_emu::kOrnik2ModelMax);
      if (!model) return Usage();
      profile.model = static_cast<std::uint8_t>(*model);
    } else if (arg == "--rom") {
      if (value.size() != 3 || value[1] != '.') return Usage();
      profile.rom = {value[0], value[2]};
    } else if (arg == "--access-password") {
      const auto password = ParseNumber(value, 0, 9999);
      if (!password) return Usage();
      profile.accessPassword = *password;
    } else {
      return Usage();
    }
  }
  ornik_emu::Ornik2Register reg(profile);
  reg.OnPrint = [](const std::string& line) {
    std::printf("| %s\n", line.c_str());
    std::fflush(stdout);
  };
  return Serve<ornik_emu::OrnikServer>([&] { return ornik_emu::Ornik2Answers(reg); });
}

int ServeShtrih(int argc, char** argv) {
  if (argc == 2 || std::string_view(argv[2]) == "--operator") {
    shtrih_emu::ShtrihRegister model;
    for (int i = 2; i < argc; i += 2) {
      if (std::string_view(argv[i]) != "--operator" || i + 1 >= argc) return Usage();
      int row = 0;
      unsigned long password = 0;
      if (std::sscanf(argv[i + 1], "%d=%lu", &row, &password) != 2 || password > 0xFFFFFFFFul ||
          !model.SetOperatorPassword(row, static_cast<std::uint32_t>(password)))
        return Usage();
    }
    model.OnPrint = [](const std::string& line) {
      std::printf("| %s\n", line.c_str());
      std::fflush(stdout);
    };
    return Serve<shtrih_emu::ShtrihServer>(
        [] { return shtrih_emu::AnswerTable{}; },
        [&](shtrih_emu::ShtrihServer& server) {
          server.With([&](shtrih_emu::ShtrihEmulator& e) { e.SetModel(model.Model()); });
        });
  }
  shtrih_emu::AnswerTable table;
  if (!ParseAnswerTable(argc, argv, table)) return Usage();
  // Throws std::invalid_argument for an answer longer than a frame holds.
  return Serve<shtrih_emu::ShtrihServer>([&] { return std::move(table); });
}

// Takes "--baud N" out of the arguments into lineSpeed; false when N is not
// a speed.
bool TakeLineSpeed(int& argc, char** argv) {
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) != "--baud") continue;
    const std::string_view value = argv[i + 1];
    if (value.empty() || value.size() > 7) return false;
    std::uint32_t baud = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return false;
      baud = baud * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (baud == 0 || baud > 4000000u) return false;
    lineSpeed = baud;
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    return true;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !TakeLineSpeed(argc, argv)) return Usage();
  try {
    if (std::string_view(argv[1]) == "vorkel")
      return lineSpeed != 0 ? Usage() : ServeVorkel(argc, argv);
    if (std::string_view(argv[1]) == "ornik") return ServeOrnik(argc, argv);
    if (std::string_view(argv[1]) == "ornik1") return ServeOrnik1(argc, argv);
    if (std::string_view(argv[1]) == "ornik2") return ServeOrnik2(argc, argv);
    if (std::string_view(argv[1]) == "shtrih") return ServeShtrih(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "regemu: %s\n", e.what());
    return 1;
  }
  return Usage();
}
