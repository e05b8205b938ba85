/*
 * Drives a serial port opened on one end of a pseudo-terminal while the test plays the far end
 * through the other. Bytes cross between the two asynchronously, so tests poll Status, with a
 * limit, before checking counts or the XOFF hold. Time-outs stay set on the port until replaced,
 * so a test sets them before the read or write they govern. Calls that might block for good run on
 * another thread with a 10 s limit. The last group checks how COM numbers resolve to device paths,
 * with its own environment and map file.
 */
#include "platform/serial/serial_port.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/serial/pseudo_terminal.h"
#include "platform/sysutils/exceptions.h"
#include "tests/support/temp_dir.h"

namespace fiscal {
namespace {

using namespace std::chrono_literals;

constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

// Runs f on another thread; a call that does not come back within 10 s counts
// as a hang and is ended with Interrupt so that the test can report it.
template <class F>
auto Guarded(ISerialPort& port, F f) {
  auto fut = std::async(std::launch::async, f);
  if (fut.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "call did not return";
    port.Interrupt();
  }
  // get also rethrows what f threw, so a caller can expect an EOSError through this helper.
  return fut.get();
}

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override { port_ = SerialPort::OpenPath(pty_.SlavePath()); }

  // Everything the port sent, waiting up to `wait` for `count` bytes.
  std::string MasterRead(std::size_t count, std::chrono::milliseconds wait = 2000ms) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (out.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      // A remainder under 1 ms rounds down to zero and ends the loop, so Read is never given a
      // zero or negative wait.
      if (left <= 0ms) break;
      char buf[256];
      const std::size_t n = pty_.Read(buf, std::min(sizeof buf, count - out.size()), left);
      out.append(buf, n);
    }
    return out;
  }

  void MasterWrite(const std::string& bytes) {
    ASSERT_TRUE(pty_.Write(bytes.data(), bytes.size()));
  }

  // Waits (bounded) until the port has `count` bytes waiting.
  void AwaitInQueue(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (port_->Status().InQueue < count && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(1ms);
    ASSERT_GE(port_->Status().InQueue, count);
  }

  // Takes what is already there without waiting. This replaces the write limits too, with none, so
  // a test that writes afterwards sets its own again.
  std::string ReadNow(std::size_t max = 256) {
    port_->SetTimeouts({kMaxDword, 0, 0, 0, 0});
    std::string buf(max, '\0');
    buf.resize(port_->Read(buf.data(), max));
    return buf;
  }

  void AwaitHold(bool held) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (port_->Status().XoffHold != held && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(port_->Status().XoffHold, held);
  }

  void EnableOutX() {
    CommSettings s;
    s.OutX = true;
    port_->SetSettings(s);
  }

  // Declared before port_, so the port is destroyed before the terminal it was opened on.
  PseudoTerminal pty_;
  std::unique_ptr<SerialPort> port_;
};

TEST_F(SerialPortTest, AllByteValuesPassUnchangedBothWays) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  port_->SetTimeouts({0, 0, 5000, 0, 5000});
  ASSERT_EQ(port_->Write(all.data(), all.size()), all.size());
  EXPECT_EQ(MasterRead(all.size()), all);

  MasterWrite(all);
  std::string got(all.size(), '\0');
  std::size_t n = Guarded(*port_, [&] { return port_->Read(got.data(), got.size()); });
  EXPECT_EQ(n, all.size());
  EXPECT_EQ(got, all);
}

TEST_F(SerialPortTest, TotalTimeoutReturnsWhatCame) {
  MasterWrite("abc");
  // The read wants 10 bytes and has 3, so it waits out the 50 ms total and then returns the 3.
  port_->SetTimeouts({0, 0, 50, 0, 0});
  char buf[10];
  EXPECT_EQ(port_->Read(buf, sizeof buf), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // Nothing at all: the time-out ends the read with nothing.
  EXPECT_EQ(port_->Read(buf, sizeof buf), 0u);
}

TEST_F(SerialPortTest, IntervalTimeoutEndsReadAfterAGap) {
  MasterWrite("abc");
  // Only the 30 ms silence after the last byte can end this read short of its 10 bytes.
  port_->SetTimeouts({30, 0, 0, 0, 0});  // no total limit
  char buf[10];
  EXPECT_EQ(Guarded(*port_, [&] { return port_->Read(buf, sizeof buf); }), 3u);
}

TEST_F(SerialPortTest, IntervalCountsOnlyOnceTheFirstByteCame) {
  // An interval counted from the call would end the read at 20 ms with nothing, long before the
  // bytes sent at 200 ms.
  port_->SetTimeouts({20, 0, 0, 0, 0});
  std::thread late([this] {
    std::this_thread::sleep_for(200ms);  // far longer than the interval
    pty_.Write("xy", 2);
  });
  char buf[10];
  const std::size_t n = Guarded(*port_, [&] { return port_->Read(buf, sizeof buf); });
  late.join();
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(std::string(buf, n), "xy");
}

TEST_F(SerialPortTest, MaxDwordIntervalReturnsAtOnceWithWhatIsThere) {
  EXPECT_EQ(Guarded(*port_, [&] { return ReadNow(); }), "");
  MasterWrite("ab");
  AwaitInQueue(2);
  EXPECT_EQ(ReadNow(), "ab");
}

TEST_F(SerialPortTest, AnyByteModeReturnsWithTheFirstBytes) {
  // Waits up to the constant for a first byte, then returns at once. 60 s is beyond Guarded's 10
  // s, so a read that waits it out is reported as a hang.
  port_->SetTimeouts({kMaxDword, kMaxDword, 60000, 0, 0});
  std::thread late([this] {
    std::this_thread::sleep_for(50ms);
    pty_.Write("q", 1);
  });
  char buf[10];
  const std::size_t n = Guarded(*port_, [&] { return port_->Read(buf, sizeof buf); });
  late.join();
  EXPECT_EQ(n, 1u);
  // With nothing coming the constant ends it.
  port_->SetTimeouts({kMaxDword, kMaxDword, 20, 0, 0});
  EXPECT_EQ(Guarded(*port_, [&] { return port_->Read(buf, sizeof buf); }), 0u);
}

TEST_F(SerialPortTest, ReadWithEnoughDataDoesNotWaitForTheTimeout) {
  MasterWrite("12345");
  // The 600 s total must not matter: the read ends as soon as its 5-byte buffer is full.
  port_->SetTimeouts({0, 0, 600000, 0, 0});
  char buf[5];
  EXPECT_EQ(Guarded(*port_, [&] { return port_->Read(buf, sizeof buf); }), 5u);
  EXPECT_EQ(std::string(buf, 5), "12345");
  // The largest limits there are must not overflow the deadline arithmetic.
  MasterWrite("678");
  // Multiplier times 100000 bytes plus the constant is about 4.3e14 ms, which overflows 32 bits,
  // and 64 bits if held in nanoseconds. The 20 ms interval still ends the read with 3 bytes.
  port_->SetTimeouts({20, kMaxDword, kMaxDword, kMaxDword, kMaxDword});
  std::string big(100000, '\0');
  EXPECT_EQ(Guarded(*port_, [&] { return port_->Read(big.data(), big.size()); }), 3u);
  EXPECT_EQ(port_->Write("w", 1), 1u);
  EXPECT_EQ(MasterRead(1), "w");
}

TEST_F(SerialPortTest, XoffHoldsOutputUntilXon) {
  EnableOutX();
  MasterWrite(std::string(1, kXoff) + "r1");
  // Three bytes were sent but only two are counted, because the XOFF is taken out of the input.
  AwaitInQueue(2);
  EXPECT_TRUE(port_->Status().XoffHold);

  port_->SetTimeouts({0, 0, 0, 0, 30});
  EXPECT_EQ(port_->Write("hello", 5), 0u);  // a stall within the write time-out
  EXPECT_TRUE(port_->Status().XoffHold);
  EXPECT_EQ(MasterRead(1, 50ms), "");

  MasterWrite(std::string("r2") + kXon);
  AwaitHold(false);
  EXPECT_EQ(port_->Write("hello", 5), 5u);
  EXPECT_EQ(MasterRead(5), "hello");
  // The flow-control characters never reach Read; the data around them does.
  EXPECT_EQ(ReadNow(), "r1r2");
}

TEST_F(SerialPortTest, HeldWriteResumesOnXonAndKeepsInputForRead) {
  EnableOutX();
  MasterWrite(std::string(1, kXoff));
  AwaitHold(true);
  port_->SetTimeouts({0, 0, 0, 0, 0});  // writes without a time limit
  std::thread far([this] {
    std::this_thread::sleep_for(50ms);
    // Plain data arriving during the hold must neither release the write nor be lost; the XON 50
    // ms later lets the write go.
    pty_.Write("in", 2);
    std::this_thread::sleep_for(50ms);
    pty_.Write(&kXon, 1);
  });
  const std::size_t n = Guarded(*port_, [&] { return port_->Write("frame", 5); });
  far.join();
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(MasterRead(5), "frame");
  EXPECT_EQ(ReadNow(), "in");
}

TEST_F(SerialPortTest, WithoutOutXTheFlowCharactersAreData) {
  MasterWrite(std::string{kXoff, 'a', kXon});
  AwaitInQueue(3);
  EXPECT_FALSE(port_->Status().XoffHold);
  EXPECT_EQ(ReadNow(), (std::string{kXoff, 'a', kXon}));
  port_->SetTimeouts({0, 0, 0, 0, 1000});
  EXPECT_EQ(port_->Write("z", 1), 1u);
}

TEST_F(SerialPortTest, InterruptEndsABlockedReadAndLaterCallsUntilCleared) {
  port_->SetTimeouts({0, 0, 0, 0, 0});  // no limit at all
  char buf[10];
  std::thread aborter([this] {
    std::this_thread::sleep_for(50ms);
    port_->Interrupt();
  });
  // Guarded is not used because it ends a hang with Interrupt, the very call under test. If the
  // read never ends, abort is needed, as the future's destructor would wait for it forever.
  auto fut = std::async(std::launch::async, [&] { return port_->Read(buf, sizeof buf); });
  const bool returned = fut.wait_for(10s) == std::future_status::ready;
  aborter.join();
  if (!returned) {
    ADD_FAILURE() << "read did not end";
    std::abort();
  }
  EXPECT_EQ(fut.get(), 0u);

  MasterWrite("late");
  AwaitInQueue(4);
  // The interrupt wins even over waiting data and does not consume it: "late" is still there after
  // ClearInterrupt.
  EXPECT_EQ(Guarded(*port_, [&] { return port_->Read(buf, sizeof buf); }), 0u);
  EXPECT_EQ(Guarded(*port_, [&] { return port_->Write("x", 1); }), 0u);
  port_->ClearInterrupt();
  EXPECT_EQ(ReadNow(), "late");
}

TEST_F(SerialPortTest, InterruptEndsAWriteHeldByXoff) {
  EnableOutX();
  MasterWrite(std::string(1, kXoff));
  AwaitHold(true);
  // With no write limit and no XON coming, only the interrupt can end the write, with 0 bytes
  // sent.
  port_->SetTimeouts({0, 0, 0, 0, 0});
  std::thread aborter([this] {
    std::this_thread::sleep_for(50ms);
    port_->Interrupt();
  });
  auto fut = std::async(std::launch::async, [&] { return port_->Write("abc", 3); });
  const bool returned = fut.wait_for(10s) == std::future_status::ready;
  aborter.join();
  if (!returned) {
    ADD_FAILURE() << "write did not end";
    std::abort();
  }
  EXPECT_EQ(fut.get(), 0u);
}

TEST_F(SerialPortTest, PurgeDropsInputAndTheHold) {
  EnableOutX();
  MasterWrite(std::string("junk") + kXoff);
  AwaitInQueue(4);
  EXPECT_TRUE(port_->Status().XoffHold);
  port_->Purge();
  EXPECT_FALSE(port_->Status().XoffHold);
  EXPECT_EQ(port_->Status().InQueue, 0u);
  EXPECT_EQ(ReadNow(), "");
  // ReadNow left writes without a limit, so 1 s is set here to bound the write if the hold were
  // still on.
  port_->SetTimeouts({0, 0, 0, 0, 1000});
  EXPECT_EQ(port_->Write("ok", 2), 2u);
  EXPECT_EQ(MasterRead(2), "ok");
}

TEST_F(SerialPortTest, PurgeInputDropsInputButNotWhatWasWritten) {
  port_->SetTimeouts({0, 0, 0, 0, 1000});
  MasterWrite("junk");
  AwaitInQueue(4);
  // These bytes are still unread when the input is dropped, so a purge that also flushed output
  // could lose them.
  ASSERT_EQ(port_->Write("sent", 4), 4u);  // not yet read by the far end
  port_->PurgeInput();
  EXPECT_EQ(port_->Status().InQueue, 0u);
  EXPECT_EQ(ReadNow(), "");
  EXPECT_EQ(MasterRead(4), "sent");
}

TEST_F(SerialPortTest, SecondOpenOfTheSameDeviceIsBusy) {
  try {
    SerialPort::OpenPath(pty_.SlavePath());
    FAIL() << "second open succeeded";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), EBUSY);
  }
  // The port from SetUp held the device; once it is closed the same path opens again.
  port_.reset();
  EXPECT_NO_THROW(SerialPort::OpenPath(pty_.SlavePath()));
}

TEST_F(SerialPortTest, MissingDeviceAndNonTerminalFail) {
  try {
    SerialPort::OpenPath("/nonexistent/tty");
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
  }
  fiscal::test::TempDir dir("fiscal-notatty");
  const std::string file = (dir.Path() / "plain").string();
  std::ofstream(file) << "not a terminal";
  try {
    SerialPort::OpenPath(file);
    ADD_FAILURE() << "a plain file opened as a port";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOTTY);
  }
}

TEST_F(SerialPortTest, ModemLinesOnAPseudoTerminalAreNoFailure) {
  for (bool on : {true, false}) {
    CommSettings s;
    s.Dtr = on;
    s.Rts = on;
    EXPECT_NO_THROW(port_->SetSettings(s));
    EXPECT_EQ(port_->GetSettings(), s);
  }
}

TEST_F(SerialPortTest, LineSettings) {
  for (std::uint32_t baud : {1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u}) {
    CommSettings s;
    s.BaudRate = baud;
    EXPECT_NO_THROW(port_->SetSettings(s)) << baud;
  }
  CommSettings odd;
  odd.ByteSize = 7;
  odd.Parity = Parity::Even;
  odd.StopBits = 2;
  EXPECT_NO_THROW(port_->SetSettings(odd));

  CommSettings custom;
  custom.BaudRate = 14400;
  // Either outcome is accepted, but a refusal must leave the earlier settings in force, so odd is
  // still reported.
  try {
    port_->SetSettings(custom);
    EXPECT_EQ(port_->GetSettings().BaudRate, 14400u);
  } catch (const EOSError& e) {
    EXPECT_NE(e.ErrorCode(), 0);  // a pseudo-terminal may refuse it
    EXPECT_EQ(port_->GetSettings(), odd);
  }

  // Each has one field out of range and the rest at their defaults, so the EINVAL can be tied to
  // that field.
  for (auto bad :
       {CommSettings{.ByteSize = 9}, CommSettings{.StopBits = 3}, CommSettings{.BaudRate = 0}}) {
    try {
      port_->SetSettings(bad);
      ADD_FAILURE() << "accepted";
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), EINVAL);
    }
  }
}

TEST(SerialPortLineTest, ReadFailsOnceTheFarEndHasGone) {
  auto pty = std::make_unique<PseudoTerminal>();
  auto port = SerialPort::OpenPath(pty->SlavePath());
  // No time limit, so only the loss of the far end can end the read.
  port->SetTimeouts({0, 0, 0, 0, 0});
  pty.reset();
  char buf[4];
  EXPECT_THROW(Guarded(*port, [&] { return port->Read(buf, sizeof buf); }), EOSError);
}

// --- COM names ----------------------------------------------------------

class PortMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "fiscal-drivers");
    // Variables inherited from the surrounding environment would win over the map file and spoil
    // the results.
    for (int n = 1; n <= 9; ++n) ::unsetenv(("FISCAL_COM" + std::to_string(n)).c_str());
  }

  void WriteMap(const std::string& text) {
    std::ofstream(dir_ / "fiscal-drivers" / "ports") << text;
  }

  fiscal::test::TempDir temp_{"fiscal-portmap"};
  // Bound from temp_ and used by configHome_, so these three members must keep this order.
  const std::filesystem::path& dir_ = temp_.Path();
  fiscal::test::ScopedEnv configHome_{"XDG_CONFIG_HOME", dir_.string()};
};

TEST_F(PortMapTest, EnvironmentThenMapThenDefault) {
  // The first COM3 entry wins over the second, and lines that are no entry are passed over. COM4
  // is in both places, and the environment wins.
  WriteMap("# test ports\n\nCOM3=/dev/map3\n  com4 = /dev/map4  \nCOM3=/dev/second\nbad line\n");
  ::setenv("FISCAL_COM4", "/dev/env4", 1);
  ::setenv("FISCAL_COM5", "/dev/env5", 1);
  EXPECT_EQ(ResolveComPath(3), "/dev/map3");
  EXPECT_EQ(ResolveComPath(4), "/dev/env4");
  EXPECT_EQ(ResolveComPath(5), "/dev/env5");
  // Without an entry COM n becomes ttyS(n-1), so 6 gives ttyS5; 0 is no port and gives an empty
  // path.
  EXPECT_EQ(ResolveComPath(6), "/dev/ttyS5");
  EXPECT_EQ(ResolveComPath(1), "/dev/ttyS0");
  EXPECT_EQ(ResolveComPath(0), "");

  auto list = ListSerialPorts();
  auto find = [&](int n) {
    for (const auto& e : list)
      if (e.ComNumber == n) return e.Path;
    return std::string();
  };
  EXPECT_EQ(find(3), "/dev/map3");
  EXPECT_EQ(find(4), "/dev/env4");
  EXPECT_EQ(find(5), "/dev/env5");
  // Strictly rising numbers mean a sorted list with no port listed twice, even one known from both
  // the map and the environment.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].ComNumber, list[i].ComNumber);
}

TEST_F(PortMapTest, ConfigHomeFallsBackOnHomeConfig) {
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", (dir_ / "home").c_str(), 1);
  std::filesystem::create_directories(dir_ / "home/.config/fiscal-drivers");
  std::ofstream(dir_ / "home/.config/fiscal-drivers/ports") << "COM2=/dev/home2\n";
  EXPECT_EQ(ResolveComPath(2), "/dev/home2");
}

TEST_F(PortMapTest, OpenByNumberGoesThroughTheMap) {
  PseudoTerminal pty;
  // COM7 is mapped to the pseudo-terminal, so the byte read at the far end proves that Open used
  // the map.
  WriteMap("COM7=" + pty.SlavePath() + "\n");
  auto port = SerialPort::Open(7);
  EXPECT_EQ(port->Path(), pty.SlavePath());
  port->SetTimeouts({0, 0, 0, 0, 1000});
  EXPECT_EQ(port->Write("A", 1), 1u);
  char c = 0;
  EXPECT_EQ(pty.Read(&c, 1, std::chrono::milliseconds(2000)), 1u);
  EXPECT_EQ(c, 'A');
}

}  // namespace
}  // namespace fiscal
