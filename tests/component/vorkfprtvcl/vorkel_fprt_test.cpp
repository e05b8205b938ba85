// The link properties of the component and their setters' rules.

#include "component/vorkfprtvcl/vorkel_fprt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/serial/fake_serial_port.h"
#include "tests/component/vorkfprtvcl/vork_test_util.h"

namespace vorkfprt {
namespace {

using fiscal::FakeSerialPort;
using namespace std::string_literals;
using test::Fails;
using test::TestFPrt;

// Checks the rules behind the link properties: accepted ranges, the error pair a refused value
// raises, the bytes sent to the register and the value kept afterwards. A fixture starts
// unconnected, where setters send nothing; Connect then opens a fake port that by default answers
// a finished frame with an error-free reply. Connect only opens the port and identifies no
// register, so tests that depend on the generation or on several passwords set those fields
// directly through TestFPrt.
std::string OkReply(char letter) { return test::Reply(letter); }

class PropertyTest : public ::testing::Test {
 protected:
  void Connect() {
    fprt.SetPortFactory([this](int) {
      auto p = std::make_unique<FakeSerialPort>();
      port = p.get();
      p->SetResponder([](FakeSerialPort& fp, const std::string& chunk) {
        // The closing byte arrives as a write of its own, so the frame is complete at this point.
        // Written() holds all traffic since the last clear, hence the backward search for the
        // newest 02; the byte after it is the command letter, which the reply repeats.
        if (chunk == "\x03") {
          const std::string w = fp.Written();
          fp.PushInput(OkReply(w[w.rfind('\x02') + 1]));
        }
      });
      return p;
    });
    fprt.OpenPort();
  }

  TestFPrt fprt;
  // Not owned: the component holds the port. It stays null until Connect runs, so a test must
  // connect before using it.
  FakeSerialPort* port = nullptr;
};

TEST_F(PropertyTest, Defaults) {
  EXPECT_FALSE(fprt.Connected());
  EXPECT_EQ(fprt.PortNum(), 1);
  EXPECT_EQ(fprt.BaudRate(), 9600);
  EXPECT_EQ(fprt.Password(), u"5829");
  EXPECT_EQ(fprt.InternalTimeout(), 1000);
  EXPECT_EQ(fprt.ExternalTimeout(), 30000);
  EXPECT_EQ(fprt.ConnState(), mcsNone);
  EXPECT_EQ(fprt.ErrCode(), 0);
  EXPECT_TRUE(fprt.ErrMessage().empty());
}

TEST_F(PropertyTest, PortNumberRange) {
  EXPECT_EQ(Fails([&] { fprt.SetPortNum(0); }), "14/1");
  // 0 and 25 lie just outside the accepted range, and 24 below is its upper end.
  EXPECT_EQ(Fails([&] { fprt.SetPortNum(25); }), "14/1");
  EXPECT_EQ(fprt.ErrCode(), 14);
  EXPECT_EQ(fprt.ErrMessage(), u"Неверное значение аргумента:\r\nневерный номер порта");
  EXPECT_EQ(Fails([&] { fprt.SetPortNum(24); }), "");
  EXPECT_EQ(fprt.PortNum(), 24);
  EXPECT_EQ(fprt.ErrMessage(), u"Нет ошибки");
  Connect();
  // With the port open even a valid number is refused, with code 1 instead of 14, and the old
  // number stays.
  EXPECT_EQ(Fails([&] { fprt.SetPortNum(2); }), "1/0");
  EXPECT_EQ(fprt.PortNum(), 24);
}

TEST_F(PropertyTest, PortIsSetUpForTheLine) {
  fprt.SetBaudRate(19200);
  Connect();
  const auto s = port->GetSettings();
  EXPECT_EQ(s.BaudRate, 19200u);
  EXPECT_TRUE(s.OutX);
  EXPECT_EQ(s.ByteSize, 8);
  EXPECT_EQ(s.Parity, fiscal::Parity::None);
  EXPECT_EQ(s.StopBits, 1);
  EXPECT_EQ(port->GetTimeouts(), (fiscal::CommTimeouts{0, 50, 0, 50, 0}));
}

TEST_F(PropertyTest, BaudRateValues) {
  EXPECT_EQ(Fails([&] { fprt.SetBaudRate(38400); }), "14/2");
  EXPECT_EQ(Fails([&] { fprt.SetBaudRate(115200); }), "");  // closed: no traffic
  EXPECT_EQ(fprt.BaudRate(), 115200);
  fprt.SetBaudRate(9600);
  Connect();
  EXPECT_EQ(Fails([&] { fprt.SetBaudRate(38400); }), "14/2");
  // The same 115200 that passed while closed now depends on the register: generation 1 gives
  // detail code 3, while a speed outside the list gives 2. Both are refused before anything is
  // written.
  fprt.SetGeneration(1);
  EXPECT_EQ(Fails([&] { fprt.SetBaudRate(115200); }), "14/3");
  EXPECT_TRUE(port->Written().empty());
  EXPECT_EQ(fprt.BaudRate(), 9600);
}

TEST_F(PropertyTest, BaudRateChangeTellsTheRegisterThenThePort) {
  Connect();
  fprt.SetGeneration(3);
  // The check value expected below is the low byte of the sum over letter, password and data:
  // 43+35+38+32+39 is 11B, plus 33 for the digit 3 is 14E, so 4E is sent.
  fprt.SetBaudRate(115200);
  // clang-format off
  EXPECT_EQ(port->Written(), "\x02" "C5829\0" "3\0"s + "4E\x03");
  // clang-format on
  EXPECT_EQ(port->GetSettings().BaudRate, 115200u);
  EXPECT_EQ(fprt.BaudRate(), 115200);
  // The speed command waits half a second longer.
  EXPECT_EQ(port->TimeoutCalls().back().ReadTotalTimeoutConstant, 1500u);
}

TEST_F(PropertyTest, PasswordChangeIsSentToTheRegisterFirst) {
  Connect();
  std::vector<TVorkelFPrt::SecretRange> secrets;
  fprt.OnDataSend = [&](TVorkelFPrt& f, const void*, int) {
    secrets.push_back(f.DataSendSecret());
  };
  // The command still carries the old password 5829 in its header and the new one as data, because
  // the register knows only the old one until it has accepted the change.
  fprt.SetPassword(u"1234");
  EXPECT_EQ(fprt.Password(), u"1234");
  const std::string w = port->Written();
  // clang-format off
  EXPECT_EQ(w.substr(0, 12), "\x02" "75829\0" "1234\0"s);
  // clang-format on
  ASSERT_GE(secrets.size(), 3u);
  EXPECT_EQ(secrets[2].Count, 4);  // the new password is marked too
  port->ClearWrites();
  fprt.SetPassword(u"1234");  // unchanged: nothing happens
  EXPECT_TRUE(port->Written().empty());
  // A register with several operator passwords only changes what we send.
  fprt.SetMultiPassword(true);
  fprt.SetPassword(u"0000");
  EXPECT_TRUE(port->Written().empty());
  EXPECT_EQ(fprt.Password(), u"0000");
  fprt.SetBaudRate(19200);
  // clang-format off
  EXPECT_EQ(port->Written().substr(0, 7), "\x02" "C0000\0"s);
  // clang-format on
}

TEST_F(PropertyTest, PasswordOfADeviceThatRefusesItIsKept) {
  Connect();
  port->SetResponder([](FakeSerialPort& fp, const std::string& chunk) {
    if (chunk == "\x03") {
      // Error 0012 is hexadecimal, so it comes back as 18 in the second half of the pair; the
      // first 18 is the component's own code for an error reported by the device.
      fp.PushInput(test::Reply('7', "0000", "0012"));
    }
  });
  EXPECT_EQ(Fails([&] { fprt.SetPassword(u"1111"); }), "18/18");
  EXPECT_EQ(fprt.Password(), u"5829");
}

TEST_F(PropertyTest, Timeouts) {
  EXPECT_EQ(Fails([&] { fprt.SetInternalTimeout(-1); }), "14/4");
  EXPECT_EQ(fprt.InternalTimeout(), 1000);
  EXPECT_EQ(Fails([&] { fprt.SetExternalTimeout(-5); }), "14/4");
  EXPECT_EQ(fprt.ExternalTimeout(), 30000);
  EXPECT_EQ(Fails([&] { fprt.SetInternalTimeout(0); }), "");
  EXPECT_EQ(fprt.InternalTimeout(), 0);
}

TEST_F(PropertyTest, ConnStateChangesFireTheEventOnce) {
  Connect();
  std::vector<TVorkConnState> states;
  fprt.OnConnStateUpdate = [&](TVorkelFPrt& f) { states.push_back(f.ConnState()); };
  fprt.SetBaudRate(19200);
  ASSERT_FALSE(states.empty());
  // Neighbouring entries must differ: the event reports changes, not repeated assignments of the
  // same state.
  for (std::size_t i = 1; i < states.size(); ++i) EXPECT_NE(states[i], states[i - 1]);
  EXPECT_EQ(states.back(), mcsIdle);
  EXPECT_THAT(states, ::testing::Contains(mcsWriting));
  EXPECT_THAT(states, ::testing::Contains(mcsReading));
}

}  // namespace
}  // namespace vorkfprt
