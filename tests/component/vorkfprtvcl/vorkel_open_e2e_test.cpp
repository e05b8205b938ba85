// Opening and closing the component against emulated registers of every model.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>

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

// Runs the component over a real serial device path against an emulated register, covering open,
// close, connection tests, device errors, abort and cancel. SetUp starts the server first because
// the port factory asks for its path when the component opens; the tests then call Open or
// TestConnection themselves. Faults are scripted on the server just before the command they should
// hit and are used up by it, so the next command works again. EveryModel reuses the fixture with
// each emulator profile in turn.
class OpenTest : public ::testing::Test {
 protected:
  explicit OpenTest(std::string_view model = vorkel_emu::DefaultProfileName())
      : server(*vorkel_emu::FindProfile(model)) {}
  void SetUp() override {
    server.Start();
    fprt.SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server.SlavePath());
    });
  }
  void TearDown() override { server.Stop(); }

  VorkelServer server;
  TestFPrt fprt;
};

TEST_F(OpenTest, OpenThenCloseKeepsOnlyTheIdentificationStrings) {
  std::vector<TVorkConnState> states;
  int statusUpdates = 0;
  fprt.OnConnStateUpdate = [&](TVorkelFPrt& f) { states.push_back(f.ConnState()); };
  fprt.OnStatusUpdate = [&](TVorkelFPrt&) { ++statusUpdates; };
  fprt.Open();
  EXPECT_TRUE(fprt.Active());
  EXPECT_TRUE(fprt.Connected());
  EXPECT_EQ(fprt.ErrCode(), 0);
  EXPECT_NE(fprt.EcrModel(), memUnknown);
  EXPECT_GT(fprt.Generation(), 0);
  EXPECT_EQ(fprt.DocStatus(), mdsClosed);
  EXPECT_GE(statusUpdates, 1);
  // One command: idle, then writing and reading alternate, idle at the end.
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), mcsIdle);
  EXPECT_EQ(states.back(), mcsIdle);
  // Copied before Close so that the strings can be compared afterwards; model code, generation,
  // status and counters go back to their unknown values, but these two stay.
  const WideString model = fprt.ModelName();
  const WideString serial = fprt.SerialNumber();
  EXPECT_FALSE(model.empty());

  fprt.Close();
  EXPECT_FALSE(fprt.Active());
  EXPECT_FALSE(fprt.Connected());
  EXPECT_EQ(fprt.ConnState(), mcsNone);
  EXPECT_EQ(fprt.EcrModel(), memUnknown);
  EXPECT_EQ(fprt.Generation(), 0);
  EXPECT_EQ(fprt.EcrStatus(), 0);
  EXPECT_EQ(fprt.DocStatus(), mdsUnknown);
  EXPECT_EQ(fprt.RewritesRemain(), -1);
  EXPECT_EQ(fprt.ModelName(), model);
  EXPECT_EQ(fprt.SerialNumber(), serial);
}

TEST_F(OpenTest, OpenWhileOpenFailsAndKeepsTheConnection) {
  fprt.Open();
  // The refused second Open must not tear down the first connection, which the TestConnection call
  // then proves by talking to the register.
  EXPECT_EQ(Fails([&] { fprt.Open(); }), "1/0");
  EXPECT_TRUE(fprt.Connected());
  EXPECT_EQ(Fails([&] { fprt.TestConnection(); }), "");
}

TEST_F(OpenTest, TestConnectionOnAClosedComponent) {
  // On a closed component the test connects, identifies the register and disconnects again. The
  // model name it read remains, although the component never becomes active.
  fprt.TestConnection();
  EXPECT_FALSE(fprt.Active());
  EXPECT_FALSE(fprt.Connected());
  EXPECT_EQ(fprt.ConnState(), mcsNone);
  EXPECT_FALSE(fprt.ModelName().empty());
  // A register that answers with a device error counts as reachable.
  server.ScriptFault(Fault::DeviceError(29));
  EXPECT_EQ(Fails([&] { fprt.TestConnection(); }), "");
  EXPECT_FALSE(fprt.Connected());
}

TEST_F(OpenTest, TestConnectionFailureIsRecorded) {
  // A short wait, in milliseconds, keeps the silent register from holding up the test for the
  // default second.
  fprt.SetInternalTimeout(50);
  server.ScriptFault(Fault::Silence());
  EXPECT_EQ(Fails([&] { fprt.TestConnection(); }), "3/0");
  EXPECT_EQ(fprt.ErrCode(), 3);
  EXPECT_FALSE(fprt.Connected());
}

TEST_F(OpenTest, DeviceErrorLeavesTheErrorStateUntilTheNextCommand) {
  fprt.Open();
  server.ScriptFault(Fault::DeviceError(2));
  EXPECT_EQ(Fails([&] { fprt.QueryFirmwareInfo(); }), "18/2");
  EXPECT_EQ(fprt.ErrCode(), 18);
  EXPECT_EQ(fprt.ErrCodeEx(), 2);
  // The fault was spent on the previous call, so this one succeeds and replaces the stored 18/2
  // with the no-error state.
  fprt.QueryFirmwareInfo();
  EXPECT_EQ(fprt.ErrCode(), 0);
  EXPECT_EQ(fprt.ErrMessage(), u"Нет ошибки");
}

TEST_F(OpenTest, UnknownModelIsRefused) {
  server.With([](vorkel_emu::VorkelEmulator& e) {
    vorkel_emu::Identification id;
    id.serialNumber = "1234567";
    id.modelName = "NO SUCH MODEL";
    id.manufacturer = "X";
    id.firmwareVersion = "1.0";
    e.SetReply('E', {std::nullopt, 0, std::nullopt, vorkel_emu::IdentificationData(id)});
  });
  // The register does answer, so the failure is 4 for an unrecognised model and not 3 for no
  // reply.
  EXPECT_EQ(Fails([&] { fprt.Open(); }), "4/0");
  EXPECT_FALSE(fprt.Active());
  EXPECT_EQ(fprt.ErrCode(), 4);
}

TEST_F(OpenTest, AbortFromAnotherThreadDuringANestedCommand) {
  fprt.Open();
  // Ten minutes, so within the test's 10 second limit only the abort can end the wait.
  fprt.SetInternalTimeout(600000);
  server.ScriptFault(Fault::Silence());
  auto command = std::async(std::launch::async, [&] {
    return Fails([&] {
      fprt.RunCommand([&] {
        fprt.SetRetryOperation(false);  // a nested command that has ended
        fprt.QueryFirmwareInfo();       // and one that waits for ever
      });
    });
  });
  // The count includes the request Open has already made. Waiting for the second one ensures that
  // the silent command is on the line before the abort is issued.
  ASSERT_TRUE(server.WaitForRequests(2, 10s));
  fprt.AbortRequest();
  ASSERT_EQ(command.wait_for(10s), std::future_status::ready);  // hang guard only
  EXPECT_EQ(command.get(), "-1/0");
  // The abort ends only the command it interrupted; the link stays usable and the next query
  // succeeds.
  EXPECT_EQ(Fails([&] { fprt.QueryFirmwareInfo(); }), "");
}

TEST_F(OpenTest, CancelledPrinterDialogueWithCancelException) {
  fprt.Open();
  // The register's final reply below carries ordinary identification data, so the command could
  // pass as successful. With this option on, the cancelled printer dialogue is raised as 20/0
  // instead.
  fprt.SetCancelException(true);
  Fault f = Fault::Enq({0x40});
  // The register finishes the command without its printer.
  f.cancelReply = vorkel_emu::Reply{
      std::nullopt, 0, std::nullopt,
      vorkel_emu::IdentificationData(
          vorkel_emu::FindProfile(vorkel_emu::DefaultProfileName())->identification)};
  server.ScriptFault(f);
  EXPECT_EQ(Fails([&] { fprt.QueryFirmwareInfo(); }), "20/0");
  EXPECT_EQ(fprt.ErrCode(), 20);
}

// Every model of the emulator opens and is identified as its profile says.
class EveryModel : public OpenTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // GetParam is static in GoogleTest, so it can be called here before the parameter base class has
  // been constructed.
  EveryModel() : OpenTest(GetParam()) {}
};

TEST_P(EveryModel, Opens) {
  fprt.Open();
  EXPECT_NE(fprt.EcrModel(), memUnknown);
  EXPECT_EQ(fiscal::WideToUtf8(fprt.ModelName()).empty(), false);
  fprt.Close();
}

INSTANTIATE_TEST_SUITE_P(Vorkel, EveryModel, ::testing::ValuesIn(vorkel_emu::ProfileNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                           std::string n = p.param;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so TaF-6.0 becomes TaF_6_0. Profile names must stay distinct
                           // after the replacement, since duplicate test names are rejected.
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace vorkfprt
