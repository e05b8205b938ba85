#pragma once
// Whole exchanges with the register, step by step: what the host writes and
// every byte the register sends back before the host's next write. The same
// table runs against the model and through a pseudo-terminal. Every frame
// and check byte here was worked out by hand.

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "emulators/shtrih/shtrih_emulator.h"

namespace shtrih_emu::test {

// "02 05 11" -> {0x02, 0x05, 0x11}.
inline Bytes Hex(std::string_view s) {
  Bytes out;
  std::string digits;
  for (char c : s)
    if (c != ' ') digits += c;
  if (digits.size() % 2 != 0) throw std::invalid_argument(std::string(s));
  for (std::size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ShowHex(const Bytes& bytes) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (auto b : bytes) {
    if (!out.empty()) out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// Command 11 (password 1E 00 00 00) answered with 11 00 1E; command 10
// answered with 10 00; the data 02 05 06 (control bytes inside a frame)
// answered with 15.
inline AnswerTable StandardTable() {
  AnswerTable t;
  t.answers[Hex("11 1E 00 00 00")] = Hex("11 00 1E");
  t.answers[Hex("10 1E 00 00 00")] = Hex("10 00");
  t.answers[Hex("02 05 06")] = Hex("15");
  return t;
}

inline constexpr std::string_view kCommand11 = "02 05 11 1E 00 00 00 0A";
inline constexpr std::string_view kAnswer11 = "02 03 11 00 1E 0C";
inline constexpr std::string_view kCommand10 = "02 05 10 1E 00 00 00 0B";
inline constexpr std::string_view kAnswer10 = "02 02 10 00 12";

struct Step {
  std::string host;   // hex
  std::string reply;  // hex; empty: the register stays silent
};

struct Scenario {
  const char* name;
  Fault fault;
  std::vector<Step> steps;
  std::vector<std::string> commands;  // carried out, hex
};

// Test names show the scenario, not its bytes.
inline void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

inline std::string Cat(std::string_view a, std::string_view b) {
  return std::string(a) + " " + std::string(b);
}

inline std::vector<Scenario> Scenarios() {
  const std::string ackAnswer11 = Cat("06", kAnswer11);
  const std::string ackAnswer10 = Cat("06", kAnswer10);
  return {
      {"WholeExchange",
       {},
       {{"05", "15"}, {std::string(kCommand11), ackAnswer11}, {"06", ""}, {"05", "15"}},
       {"111E000000"}},
      {"HeldAnswerCollectedFirst",
       Fault::HeldAnswer(Hex("10 00")),
       {{"05", ackAnswer10},
        {"06", ""},
        {"05", "15"},
        {std::string(kCommand11), ackAnswer11},
        {"06", ""}},
       {"111E000000"}},
      {"SilenceToEnq", Fault::Silence(2), {{"05", ""}, {"05", ""}, {"05", "15"}}, {}},
      {"GarbageToEnq",
       Fault::EnqGarbage(Hex("33"), 2),
       {{"05", "33"}, {"05", "33"}, {"05", "15"}},
       {}},
      {"WithheldAck",
       Fault::WithheldAcks(2),
       {{"05", "15"},
        {std::string(kCommand11), ""},
        {std::string(kCommand11), ""},
        {std::string(kCommand11), ackAnswer11},
        {"06", ""}},
       {"111E000000"}},
      {"BadCheckAnswerReadAgain",
       Fault::BadChecks(1),
       {{std::string(kCommand11), "06 02 03 11 00 1E F3"},
        {"15", ""},
        {"05", ackAnswer11},
        {"06", ""},
        {"05", "15"}},
       {"111E000000"}},
      {"ZeroLengthAnswer",
       Fault::ZeroLengthAnswer(),
       {{std::string(kCommand11), "06 02 00 00"},
        {"06", ""},
        {std::string(kCommand11), ackAnswer11},
        {"06", ""}},
       {"111E000000", "111E000000"}},
      {"SilentAnswerHeldForEnq",
       Fault::SilentAnswer(),
       {{std::string(kCommand11), "06"}, {"05", ackAnswer11}, {"06", ""}, {"05", "15"}},
       {"111E000000"}},
      {"HostFrameWithBadCheck",
       {},
       {{"02 05 11 1E 00 00 00 0B", "15"}, {std::string(kCommand11), ackAnswer11}, {"06", ""}},
       {"111E000000"}},
      {"AnswerNotAcknowledgedSentAgainOnEnq",
       {},
       {{std::string(kCommand11), ackAnswer11}, {"05", ackAnswer11}, {"06", ""}, {"05", "15"}},
       {"111E000000"}},
      {"NewCommandDropsUncollectedAnswer",
       {},
       {{std::string(kCommand11), ackAnswer11},
        {"15", ""},
        {std::string(kCommand10), ackAnswer10},
        {"06", ""},
        {"05", "15"}},
       {"111E000000", "101E000000"}},
      {"ControlBytesInsideData",
       {},
       {{"02 03 02 05 06 02", "06 02 01 15 14"}, {"06", ""}},
       {"020506"}},
      {"UnknownCommandNeverAnswered", {}, {{"02 01 FF FE", "06"}, {"05", "15"}}, {"FF"}},
      {"StrayBytesBetweenFramesIgnored", {}, {{"00 FF 06 15", ""}, {"05", "15"}}, {}},
  };
}

}  // namespace shtrih_emu::test
