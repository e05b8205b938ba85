// AbortRequest from another thread while the aborted command goes on into
// brackets of its own: the forced Close of a failed Open and the commands an
// event handler runs. Every case runs under a hard deadline, so that a
// deadlock fails the run instead of stalling it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/serial/fake_serial_port.h"
#include "tests/component/vorkfprtvcl/vork_test_util.h"

namespace vorkfprt {
namespace {

using fiscal::FakeSerialPort;
using namespace std::chrono_literals;
using namespace std::string_literals;
using test::Fails;
using test::TestFPrt;
using test::WithinDeadline;

constexpr auto kLimit = 10s;

// Waits (boundedly) until cond holds.
template <class C>
bool Await(C cond) {
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class AbortTest : public ::testing::Test {
 protected:
  AbortTest() {
    fprt.SetPortFactory([this](int) {
      auto p = std::make_unique<FakeSerialPort>();
      port = p.get();
      p->SetResponder([this](FakeSerialPort& fp, const std::string& chunk) {
        if (chunk == "\x03" && !reply.empty()) fp.PushInput(reply);
      });
      return p;
    });
  }
  ~AbortTest() override {
    if (aborter.joinable()) aborter.join();
  }

  // Calls AbortRequest on another thread and waits until the abort is
  // pending: it holds the lock and has interrupted the port.
  void AbortFromAnotherThread() {
    aborter = std::thread([this] {
      fprt.AbortRequest();
      abortReturned = true;
    });
    ASSERT_TRUE(Await([this] { return port->Interrupted(); }));
  }

  TestFPrt fprt;
  FakeSerialPort* port = nullptr;
  std::string reply;  // the answer to every request
  std::thread aborter;
  std::atomic<bool> abortReturned{false};
};

TEST_F(AbortTest, OpenAgainstASilentRegisterRunsItsForcedClose) {
  std::atomic<bool> reading{false};
  fprt.SetPortFactory([&](int) {
    auto p = std::make_unique<FakeSerialPort>();
    port = p.get();
    // A read blocks, as on a silent line, until the abort interrupts it.
    p->SetReadHook([&reading, raw = p.get()] {
      reading = true;
      Await([raw] { return raw->Interrupted(); });
    });
    return p;
  });
  const std::string result = WithinDeadline(kLimit, [&] {
    auto command = std::async(std::launch::async, [&] { return Fails([&] { fprt.Open(); }); });
    EXPECT_TRUE(Await([&] { return reading.load(); }));
    fprt.AbortRequest();
    return command.get();
  });
  EXPECT_EQ(result, "-1/0");
  EXPECT_FALSE(fprt.Active());
  EXPECT_FALSE(fprt.Connected());
}

TEST_F(AbortTest, NoResponseHandlerAsksForARetryWhileAnAbortIsPending) {
  fprt.OpenPort();
  int calls = 0;
  fprt.OnNoResponse = [&](TVorkelFPrt& f) {
    if (++calls == 1) AbortFromAnotherThread();
    f.SetRetryOperation(true);
  };
  const std::string result = WithinDeadline(kLimit, [&] {
    return Fails([&] { fprt.RunCommand([&] { fprt.TransferSimple('E', mctInternal); }); });
  });
  EXPECT_EQ(result, "-1/0");
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(Await([&] { return abortReturned.load(); }));
}

TEST_F(AbortTest, PrinterErrorHandlerQueriesTheStatusWhileAnAbortIsPending) {
  fprt.OpenPort();
  // clang-format off
  fprt.SetGeneration(9);  // reports the extended status
  reply = "\x05" "40"s;
  // clang-format on
  fprt.OnPrinterError = [&](TVorkelFPrt& f) {
    AbortFromAnotherThread();
    f.QueryDevExStatus();
  };
  const std::string result = WithinDeadline(kLimit, [&] {
    return Fails([&] { fprt.RunCommand([&] { fprt.TransferSimple('6', mctInternal); }); });
  });
  EXPECT_EQ(result, "-1/0");
  ASSERT_TRUE(Await([&] { return abortReturned.load(); }));
}

TEST_F(AbortTest, ACommandOfAnotherThreadWaitsForTheAbort) {
  fprt.OpenPort();
  std::atomic<bool> secondStarted{false}, secondDone{false};
  std::thread second;
  fprt.OnNoResponse = [&](TVorkelFPrt& f) {
    AbortFromAnotherThread();
    // Another thread's command may not start before the abort is over.
    second = std::thread([&] {
      secondStarted = true;
      f.SetRetryOperation(false);
      secondDone = true;
    });
    ASSERT_TRUE(Await([&] { return secondStarted.load(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(secondDone);
    f.SetRetryOperation(true);
  };
  const std::string result = WithinDeadline(kLimit, [&] {
    return Fails([&] { fprt.RunCommand([&] { fprt.TransferSimple('E', mctInternal); }); });
  });
  EXPECT_EQ(result, "-1/0");
  WithinDeadline(kLimit, [&] { second.join(); });
  EXPECT_TRUE(secondDone);
  ASSERT_TRUE(Await([&] { return abortReturned.load(); }));
}

}  // namespace
}  // namespace vorkfprt
