// The ORNIK exchange thread end to end: a real serial port on a
// pseudo-terminal, the real port table, and a small scripted register on the
// master side.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "driver/common/tech_thread_ornik.h"
#include "platform/serial/pseudo_terminal.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// BuildOrnikFrame returns the length it used, and the rest of the zero-filled array is cut off.
// Handle decodes frames with its own code, so a builder whose layout drifted from it would get
// NAK.
Bytes FrameOf(const Bytes& payload) {
  std::array<std::uint8_t, kOrnikFrameMax> f{};
  const std::size_t n = BuildOrnikFrame(payload, f);
  return Bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
}

// Register side of the line: acknowledges ENQ and good frames, answers after
// the host's EOT when it has an answer. Records every byte it receives.
class ScriptedOrnik {
 public:
  // worker_ starts Run as the last step of construction. That works because worker_ is declared
  // last, so mu_, the flags and the buffers exist before the thread touches them; moving it up
  // would break this.
  explicit ScriptedOrnik(fiscal::PseudoTerminal& pty) : pty_(pty), worker_([this] { Run(); }) {}
  // stop_ is set before Wake, so that a Run woken from its Read sees it and leaves the loop. The
  // join must come before the members Run uses are destroyed.
  ~ScriptedOrnik() {
    stop_ = true;
    pty_.Wake();
    worker_.join();
  }
  void SetAnswer(Bytes payload) {
    std::lock_guard g(mu_);
    answer_ = std::move(payload);
  }
  void SetSilent(bool silent) { silent_ = silent; }
  Bytes Received() {
    std::lock_guard g(mu_);
    return received_;
  }
  // What came, once at least `count` bytes did (or after a generous bound).
  Bytes ReceivedAtLeast(std::size_t count) {
    // The exchange thread can report completion before Run has read its last bytes from the
    // pseudo-terminal, so the wait polls: at most 500 rounds of 10 ms, about 5 seconds. After that
    // the shorter record is returned and the caller's comparison fails.
    for (int i = 0; i < 500; ++i) {
      if (Received().size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Received();
  }
  std::vector<Bytes> Commands() {
    std::lock_guard g(mu_);
    return commands_;
  }

 private:
  void Write(const Bytes& b) { pty_.Write(b.data(), b.size()); }
  void Run() {
    std::uint8_t buf[512];
    while (!stop_) {
      const std::size_t n = pty_.Read(buf, sizeof buf, std::chrono::milliseconds(200));
      for (std::size_t i = 0; i < n; ++i) Handle(buf[i]);
    }
  }
  // mu_ is held for the whole step, replies included, so Received and Commands see a byte and its
  // effect together. Bytes inside a frame are handled first, since there a control value may be
  // plain data.
  void Handle(std::uint8_t b) {
    std::lock_guard g(mu_);
    received_.push_back(b);
    if (silent_) return;
    if (inFrame_) {
      if (checkNext_) {
        inFrame_ = checkNext_ = false;
        if (b == check_) {
          commands_.push_back(frame_);
          Write({kOrnikACK});
        } else {
          Write({kOrnikNAK});
        }
        return;
      }
      // The check is the XOR of the bytes after STX up to and including ETX, stuffing DLEs too, so
      // it is updated before the byte is sorted. Payload 0x41 gives 0x41 ^ 0x03 = 0x42.
      check_ ^= b;
      if (dle_) {
        // After a DLE the byte is data whatever its value: 10 03 on the line adds 0x03 to frame_
        // instead of ending it.
        frame_.push_back(b);
        dle_ = false;
      } else if (b == kOrnikDLE) {
        dle_ = true;
      } else if (b == kOrnikETX) {
        checkNext_ = true;
      } else {
        frame_.push_back(b);
      }
      return;
    }
    switch (b) {
      case kOrnikENQ:
        Write({kOrnikACK});
        break;
      case kOrnikSTX:
        inFrame_ = true;
        frame_.clear();
        check_ = 0;
        break;
      case kOrnikEOT:
        // An empty answer_ means no answer, and the EOT ends the dialogue. Otherwise phase_
        // follows the answer: 1 waits for the ACK to the ENQ, 2 for the ACK to the frame, and 0 is
        // idle, where an ACK is ignored.
        if (!answer_.empty()) {
          phase_ = 1;
          Write({kOrnikENQ});
        }
        break;
      case kOrnikACK:
        if (phase_ == 1) {
          phase_ = 2;
          Write(FrameOf(answer_));
        } else if (phase_ == 2) {
          phase_ = 0;
          Write({kOrnikEOT});
        }
        break;
      default:
        break;
    }
  }

  fiscal::PseudoTerminal& pty_;
  std::mutex mu_;
  Bytes answer_, received_, frame_;
  std::vector<Bytes> commands_;
  bool inFrame_ = false, dle_ = false, checkNext_ = false;
  std::uint8_t check_ = 0;
  int phase_ = 0;
  std::atomic<bool> silent_{false};
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

class TechOrnikPtyTest : public ::testing::Test {
 protected:
  static constexpr int kCom = 17;

  void SetUp() override {
    ipc_test::UseOwnIpcPrefix();
    env_ = std::make_unique<fiscal::test::ScopedEnv>("FISCAL_COM" + std::to_string(kCom),
                                                     pty_.SlavePath());
    thread_ = StartThread();
  }
  void TearDown() override {
    // The thread is ended before its IPC files are removed, since it may still hold the port: some
    // tests finish with it open.
    thread_.reset();
    ipc_test::RemoveOwnIpcFiles();
  }

  std::unique_ptr<TTechThreadOrnik> StartThread() {
    // A thread reports WM_TECH_DONE once when it is ready. That message is taken here, or the
    // first Request would mistake it for its own completion.
    auto t = TCustomTechThread::Create<TTechThreadOrnik>(fiscal::CurrentThreadId(), nullptr);
    fiscal::ThreadMessage m;
    EXPECT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(30), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
    t->PortNumber = kCom;
    t->BaudIndex = 18;
    return t;
  }

  // All threads of a test report to the same queue, so one request at a time may be under way. A
  // failed ASSERT leaves this helper only, not the test that called it.
  static void Request(TTechThreadOrnik& t, std::uint32_t msg) {
    ASSERT_TRUE(fiscal::PostThreadMessage(t.ThreadId(), msg, fiscal::CurrentThreadId()));
    fiscal::ThreadMessage m;
    ASSERT_TRUE(fiscal::GetMessageFor(m, std::chrono::seconds(60), fiscal::WM_TECH_DONE,
                                      fiscal::WM_TECH_DONE));
  }

  void SetCommand(const Bytes& cmd, bool waitResponse) {
    std::copy(cmd.begin(), cmd.end(), thread_->Command.begin());
    thread_->CommandLength = static_cast<std::int32_t>(cmd.size());
    thread_->WaitResponse = waitResponse;
  }

  fiscal::PseudoTerminal pty_;
  std::unique_ptr<fiscal::test::ScopedEnv> env_;
  ScriptedOrnik peer_{pty_};
  std::unique_ptr<TTechThreadOrnik> thread_;
};

TEST_F(TechOrnikPtyTest, ExchangeWithStuffedBytesBothWays) {
  Request(*thread_, fiscal::WM_TECH_OPENPORT);
  ASSERT_EQ(thread_->ResultCode, 0);
  const Bytes answer{0x00, 0x03, 0x10, 0x02, 0x55};
  peer_.SetAnswer(answer);
  // Both payloads hold 0x03 and 0x10, the ETX and DLE values, so both directions need stuffing.
  const Bytes command{0x12, 0x34, 0x03, 0x10, 0x52};
  SetCommand(command, true);
  Request(*thread_, fiscal::WM_TECH_EXCHANGE);
  ASSERT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(Bytes(thread_->Answer.begin(), thread_->Answer.begin() + thread_->AnswerLength),
            answer);
  EXPECT_EQ(peer_.Commands(), std::vector<Bytes>{command});
  Bytes wire{kOrnikENQ};
  const Bytes f = FrameOf(command);
  wire.insert(wire.end(), f.begin(), f.end());
  // The two ACKs answer the register's ENQ and its answer frame.
  wire.insert(wire.end(), {kOrnikEOT, kOrnikACK, kOrnikACK});
  EXPECT_EQ(peer_.Received(), wire);

  // The next exchange on the same port runs as cleanly.
  peer_.SetAnswer({});
  SetCommand({0x41}, false);
  Request(*thread_, fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, 0);
  EXPECT_EQ(thread_->AnswerLength, 0);
}

TEST_F(TechOrnikPtyTest, SilentRegisterEndsInNoLink) {
  Request(*thread_, fiscal::WM_TECH_OPENPORT);
  peer_.SetSilent(true);
  thread_->ACKTimeout = 40;
  thread_->ENQCount = 3;
  SetCommand({0x41}, true);
  Request(*thread_, fiscal::WM_TECH_EXCHANGE);
  EXPECT_EQ(thread_->ResultCode, -1);
  EXPECT_EQ(thread_->ResultText, "");
  EXPECT_EQ(peer_.ReceivedAtLeast(4), (Bytes{kOrnikENQ, kOrnikENQ, kOrnikENQ, kOrnikEOT}));
}

TEST_F(TechOrnikPtyTest, SecondOwnerOfThePortIsTurnedAway) {
  Request(*thread_, fiscal::WM_TECH_OPENPORT);
  ASSERT_EQ(thread_->ResultCode, 0);
  auto second = StartThread();
  Request(*second, fiscal::WM_TECH_OPENPORT);
  EXPECT_EQ(second->ResultCode, -14);
  EXPECT_EQ(second->ResultText, fiscal::WideToAnsi(u"Порт занят текущей программой"));
  EXPECT_FALSE(second->IsPortOpen());

  Request(*thread_, fiscal::WM_TECH_CLOSEPORT);
  Request(*second, fiscal::WM_TECH_OPENPORT);
  EXPECT_EQ(second->ResultCode, 0);
  Request(*second, fiscal::WM_TECH_CLOSEPORT);
}

TEST_F(TechOrnikPtyTest, LineSpeedsOfTheTableOpen) {
  for (int index : {3, 5, 9, 12, 14, 18}) {
    thread_->BaudIndex = static_cast<std::uint8_t>(index);
    Request(*thread_, fiscal::WM_TECH_OPENPORT);
    EXPECT_EQ(thread_->ResultCode, 0) << index;
    // The port must be closed in each round: opening an open port does nothing, and the next index
    // would go untested.
    Request(*thread_, fiscal::WM_TECH_CLOSEPORT);
  }
}

TEST_F(TechOrnikPtyTest, MissingDeviceIsPortUnavailable) {
  // The thread is already running with the old path, so the expected -3 also shows that the
  // variable is read at open time.
  fiscal::test::ScopedEnv missing("FISCAL_COM" + std::to_string(kCom),
                                  pty_.SlavePath() + ".missing");
  Request(*thread_, fiscal::WM_TECH_OPENPORT);
  EXPECT_EQ(thread_->ResultCode, -3);
  EXPECT_EQ(thread_->ResultText, "");
}

}  // namespace
}  // namespace quillon
