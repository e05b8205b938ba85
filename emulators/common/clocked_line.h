#pragma once
// The serving loop of a line emulator driven by bytes and by its own time-outs:
// the model tells when it next has something to do (NextDeadline), is told how
// much time has passed (Elapse) and what came in (Feed), and hands over what it
// sends (TakeOutput). The loop sleeps in the pseudo-terminal's read until a
// byte arrives or the next deadline falls due, so it uses no CPU while idle.
//
// With a line speed (`lineSpeed` above 0) the line hears only a driver that
// set its port to that speed: bytes that arrive while the slave side is set
// to another speed are dropped, as a register drops the garbage it receives,
// so it answers nothing.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "platform/serial/pseudo_terminal.h"

namespace fiscal_emu {

template <class Model>
void RunClockedLine(fiscal::PseudoTerminal& pty, std::mutex& mutex,
                    std::condition_variable& changed, Model& model, const std::atomic<bool>& stop,
                    const std::atomic<std::uint32_t>& lineSpeed) {
  using Clock = std::chrono::steady_clock;
  std::array<std::uint8_t, 4096> buf;
  Clock::time_point last = Clock::now();
  decltype(model.TakeOutput()) out;
  while (!stop) {
    if (!out.empty()) {
      // A write that fails (Wake, or the slave gone for good) drops the
      // output; the model goes on with its time-outs.
      pty.Write(out.data(), out.size());
      out.clear();
      if (stop) break;
    }
    std::optional<std::chrono::milliseconds> next;
    {
      std::lock_guard lock(mutex);
      next = model.NextDeadline();
    }
    const std::chrono::milliseconds wait = next ? *next : std::chrono::milliseconds{-1};
    std::size_t n = pty.Read(buf.data(), buf.size(), wait);
    if (const std::uint32_t speed = lineSpeed; n > 0 && speed != 0 && pty.SlaveSpeed() != speed)
      n = 0;
    const Clock::time_point now = Clock::now();
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
    {
      std::lock_guard lock(mutex);
      // Time first, so that a time-out that fell due before the bytes
      // arrived fires before they are handled.
      model.Elapse(passed);
      if (n > 0) model.Feed(std::span<const std::uint8_t>(buf.data(), n));
      out = model.TakeOutput();
    }
    // The remainder below a millisecond stays for the next round.
    last += passed;
    changed.notify_all();
  }
}

}  // namespace fiscal_emu
