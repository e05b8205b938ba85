// The component against the register emulator through a real pseudo-terminal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"
#include "tests/component/vorkfprtvcl/vork_test_util.h"

namespace vorkfprt {
namespace {

using namespace std::chrono_literals;
using test::Fails;
using test::TestFPrt;
using vorkel_emu::Fault;
using vorkel_emu::VorkelServer;

class LineTest : public ::testing::Test {
 protected:
  // The server must run before OpenPort, because the factory asks it for the path of its terminal.
  void SetUp() override {
    server.Start();
    // The port number is ignored. The return type is written out because the lambda returns the
    // interface, not the concrete port.
    fprt.SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server.SlavePath());
    });
    fprt.OpenPort();
  }
  void TearDown() override {
    // The component lets go of its end before the server takes the terminal away.
    fprt.ClosePort(true);
    server.Stop();
  }

  // Runs one transfer as a bracketed command and returns "" or "Code/CodeEx", so a test can
  // compare the outcome in one line.
  std::string In(char cmd, std::string* data = nullptr, int count = 0,
                 TVorkCmdType type = mctInternal) {
    std::string buf(count, '\0');
    std::string r =
        Fails([&] { fprt.RunCommand([&] { fprt.TransferIn(cmd, type, buf.data(), count); }); });
    // Copied after a failure too. The buffer then holds whatever the transfer had left in it.
    if (data) *data = buf;
    return r;
  }

  VorkelServer server;
  TestFPrt fprt;
};

TEST_F(LineTest, CommandAndReply) {
  server.With([](vorkel_emu::VorkelEmulator& e) {
    e.SetReply('E', {0x0102, 0, 0x40, {'A', 'B', 'C', 'D'}});
  });
  std::string data;
  EXPECT_EQ(In('E', &data, 4), "");
  EXPECT_EQ(data, "ABCD");
  EXPECT_EQ(fprt.RawEcrStatus(), 0x0102);
  EXPECT_EQ(fprt.RawDevStatus(), 0x40);
  const auto requests = server.Requests();
  // The vector is indexed below, so the test must stop here if no request arrived.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].letter, 'E');
  EXPECT_TRUE(requests[0].checkOk);
  EXPECT_EQ(requests[0].raw, (vorkel_emu::Bytes{0x02, 'E', '5', '8', '2', '9', 0, '1', 'D', 0x03}));
}

TEST_F(LineTest, DeviceError) {
  // The error comes back as code 18 with the register's own number behind the slash, and the
  // message shows that number again.
  server.ScriptFault(Fault::DeviceError(2));
  EXPECT_EQ(In('E', nullptr, 4), "18/2");
  EXPECT_EQ(fprt.ErrMessage(), u"Ошибка ККМ:\r\nне закрыта смена (2)");
}

TEST_F(LineTest, BusyRegister) {
  // Three busy bytes 20 ms apart come before the reply. The transfer must wait through them.
  server.ScriptFault(Fault::Acks(3, 20ms));
  EXPECT_EQ(In('E'), "");
}

TEST_F(LineTest, LowerCaseCheckValueIsAccepted) {
  server.With([](vorkel_emu::VorkelEmulator& e) { e.SetReply('E', {0, 0, 0, {'z', 'z'}}); });
  server.ScriptFault(Fault::LowerCaseCheck());
  EXPECT_EQ(In('E', nullptr, 2), "");
}

TEST_F(LineTest, SpoiltRepliesAreRejected) {
  const std::pair<Fault, std::string> cases[] = {
      {Fault::BadCheck(), "15/7"},
      {Fault::WrongSeparator(7, '!'), "15/5"},
      {Fault::WrongEcho('Q'), "15/6"},
      {Fault::BadEndByte('x'), "15/6"},
      {Fault::BadHex(vorkel_emu::HexField::kStatus, 1, 'g'), "15/2"},
  };
  // Each fault spoils one reply. All cases run on one connection, so leftovers of a bad reply
  // would upset the next one.
  for (const auto& [fault, expected] : cases) {
    server.ScriptFault(fault);
    EXPECT_EQ(In('E'), expected);
  }
  EXPECT_EQ(In('E'), "");  // and the line works on
}

TEST_F(LineTest, PrinterErrorRetried) {
  server.ScriptFault(Fault::Enq({0x40}));
  int calls = 0;
  fprt.OnPrinterError = [&](TVorkelFPrt& f) {
    ++calls;
    // The answer applies to this one dialogue. Without it the component cancels.
    f.SetRetryOperation(true);
  };
  EXPECT_EQ(In('K', nullptr, 0, mctProtocol), "");
  EXPECT_EQ(calls, 1);
  // 0x04 asks the register to try again, 0x01 cancels.
  EXPECT_EQ(server.EnqAnswers(), vorkel_emu::Bytes{0x04});
}

TEST_F(LineTest, PrinterErrorCancelled) {
  Fault f = Fault::Enq({0x40});
  f.cancelReply = vorkel_emu::Reply{};  // the register finishes without the printer
  server.ScriptFault(f);
  // Turns a cancelled dialogue into a failure even though the register's final reply reports
  // success.
  fprt.SetCancelException(true);
  EXPECT_EQ(In('K', nullptr, 0, mctProtocol), "20/0");
  EXPECT_EQ(server.EnqAnswers(), vorkel_emu::Bytes{0x01});
}

TEST_F(LineTest, PrinterErrorCancelledReportsTheRegistersAnswer) {
  server.ScriptFault(Fault::Enq({0x40}));  // cancel answered with error 10
  // Without SetCancelException the outcome is the one of the final reply, here error 10.
  EXPECT_EQ(In('K', nullptr, 0, mctProtocol), "18/10");
}

TEST_F(LineTest, DisplayErrorRetriedTwiceThenCancelledByAFailingHandler) {
  // Three dialogues follow each other within one command.
  server.ScriptFault(Fault::Enq({0x01, 0x02, 0x03}));
  int calls = 0;
  fprt.OnDisplayError = [&](TVorkelFPrt& f) {
    // Asks for a retry in the first two calls and throws in the third.
    if (++calls < 3) {
      f.SetRetryOperation(true);
      return;
    }
    throw EVorkInvalidArg(2);
  };
  // The handler's own exception reaches the caller, after the component has sent the cancel on its
  // behalf.
  EXPECT_EQ(In('^'), "14/2");
  EXPECT_EQ(server.EnqAnswers(), (vorkel_emu::Bytes{0x04, 0x04, 0x01}));
  EXPECT_EQ(In('E'), "");  // the cancel's answer was drained
}

TEST_F(LineTest, NoResponseWithRetry) {
  // Far below the 600 ms pause in the middle of the reply, so at least one wait runs out.
  fprt.SetInternalTimeout(100);
  server.ScriptFault(Fault::Cut(10, 600ms));
  int calls = 0;
  fprt.OnNoResponse = [&](TVorkelFPrt& f) {
    ++calls;
    f.SetRetryOperation(true);
  };
  EXPECT_EQ(In('E'), "");
  // The number of calls depends on timing: several waits of 100 ms can fit into the pause.
  EXPECT_GE(calls, 1);
}

TEST_F(LineTest, NoResponseWithoutRetry) {
  fprt.SetInternalTimeout(50);
  server.ScriptFault(Fault::Silence());
  EXPECT_EQ(In('E'), "3/0");
}

TEST_F(LineTest, AbortFromAnotherThreadEndsABlockedRead) {
  fprt.SetInternalTimeout(600000);  // the read alone would wait ten minutes
  server.ScriptFault(Fault::Silence());
  auto command = std::async(std::launch::async, [&] { return In('E'); });
  // An abort with no running command has no effect, so the test waits until the request has
  // reached the server.
  ASSERT_TRUE(server.WaitForRequests(1, 10s));
  fprt.AbortRequest();
  ASSERT_EQ(command.wait_for(10s), std::future_status::ready);  // hang guard only
  // An aborted command ends with code -1, apart from "no response", which is 3.
  EXPECT_EQ(command.get(), "-1/0");
  EXPECT_EQ(fprt.ErrCode(), -1);
  EXPECT_EQ(In('E'), "");  // the port is usable again
}

TEST_F(LineTest, XoffDuringTheRequestIsHonoured) {
  // The hold ends by itself after 100 ms, within the time-out, so the command never notices a
  // failure.
  server.ScriptXoff({1, 100ms, false});
  EXPECT_EQ(In('E'), "");
}

TEST_F(LineTest, XoffNeverReleasedEndsInNoResponse) {
  fprt.SetProtocolField(mprBS);
  // Bounds the stream below, which runs with the external time-out.
  fprt.SetExternalTimeout(200);
  server.ScriptXoff({1, std::nullopt, true}, '6');
  std::string received;
  fprt.OnDataReceive = [&](TVorkelFPrt&, const void* d, int n) {
    received.append(static_cast<const char*>(d), n);
  };
  EXPECT_EQ(Fails([&] {
              fprt.RunCommand([&] {
                // The request must be answered before the text may follow, and the time-outs are
                // switched between the two.
                fprt.TransferSimple('6', mctInternal);
                fprt.CorrectTimeouts('6', mctExternal);
                fprt.SendTextStream('6', "abc\x1b\x1b", 5);
              });
            }),
            "3/0");
  // The hold lasts for the whole wait but is reported to the handler once.
  EXPECT_EQ(std::count(received.begin(), received.end(), '\x13'), 1);
}

TEST_F(LineTest, TextStreamByteByByte) {
  fprt.SetProtocolField(mprBS);
  server.With([](vorkel_emu::VorkelEmulator& e) { e.SetProtocol(vorkel_emu::LinkProtocol::kBS); });
  fprt.RunCommand([&] {
    fprt.TransferSimple('6', mctInternal);
    fprt.CorrectTimeouts('6', mctExternal);
    // True means that the reply has already been taken while the text was sent, so no further wait
    // for it may follow.
    EXPECT_TRUE(fprt.SendTextStream('6', "Hi\x1b\x1b", 4));
  });
  const auto texts = server.Texts();
  ASSERT_EQ(texts.size(), 1u);
  // The two closing escape bytes end the text and are not part of it.
  EXPECT_EQ(texts[0].text, (vorkel_emu::Bytes{'H', 'i'}));
  EXPECT_TRUE(texts[0].ended);
}

TEST_F(LineTest, TextStreamInOneBlock) {
  // Every reply tells the protocol: status bit 7 set is XON/XOFF.
  fprt.SetGeneration(3);
  // The emulator's behaviour and the status bit must agree: the reply to the first transfer sets
  // the protocol that SendTextStream then follows.
  server.With([](vorkel_emu::VorkelEmulator& e) {
    e.SetProtocol(vorkel_emu::LinkProtocol::kXonXoff);
    e.SetStatusWord(0x0080);
  });
  fprt.RunCommand([&] {
    fprt.TransferSimple('6', mctInternal);
    fprt.CorrectTimeouts('6', mctExternal);
    // False means that the reply is still to come, so the call below has to fetch it. Left unread,
    // it would be in the way of the next command.
    EXPECT_FALSE(fprt.SendTextStream('6', "Hi\x1b\x1b", 4));
    fprt.WaitAndReceiveResponse('6', nullptr, mctExternal, 0);
  });
  ASSERT_EQ(server.Texts().size(), 1u);
  EXPECT_EQ(server.Texts()[0].text, (vorkel_emu::Bytes{'H', 'i'}));
}

}  // namespace
}  // namespace vorkfprt
