// Port ownership across processes: the owner's texts, a dead owner's ports,
// releasing on detach.

#include "driver/common/ipc_ports.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/common/driver_errors.h"
#include "driver/common/ipc_clients.h"
#include "driver/common/tech_thread_ornik.h"
#include "ipc_test_fixture.h"
#include "platform/serial/pseudo_terminal.h"
#include "tests/driver/common/tech_thread_link.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using ipc_test::Peer;

class IpcPortsTest : public ::testing::Test {
 protected:
  void SetUp() override { ipc_test::UseOwnIpcPrefix(); }
  void TearDown() override { ipc_test::RemoveOwnIpcFiles(); }

  template <typename Op>
  static WideString Failure(Op op) {
    try {
      op();
    } catch (const EIpcPorts& e) {
      return e.Message();
    }
    return u"(no failure)";
  }
};

TEST_F(IpcPortsTest, PortNumbersOutsideOneToThirtyTwoAreRefused) {
  auto ports = GetIpcPorts();
  EXPECT_EQ(Failure([&] { ports->CheckPortFree(0); }), u"Неверный номер порта [COM0]");
  EXPECT_EQ(Failure([&] { ports->RegisterPort(33, "x"); }), u"Неверный номер порта [COM33]");
  EXPECT_EQ(Failure([&] { ports->UnregisterPort(-1); }), u"Неверный номер порта [COM-1]");
  ports->RegisterPort(1, "");
  ports->RegisterPort(32, "");
}

TEST_F(IpcPortsTest, OwnPortIsRegisteredOnceAndReleased) {
  auto ports = GetIpcPorts();
  ports->RegisterPort(5, "");
  EXPECT_EQ(Failure([&] { ports->RegisterPort(5, ""); }), u"Порт занят текущей программой");
  EXPECT_EQ(Failure([&] { ports->CheckPortFree(5); }), u"Порт занят текущей программой");
  ports->UnregisterPort(5);
  ports->CheckPortFree(5);
  EXPECT_EQ(Failure([&] { ports->UnregisterPort(5); }), u"COM5 не занят ни одной программой");
  // With an owner text the text names the owner, also for this process.
  ports->RegisterPort(6, "\xCA\xE0\xF1\xF1\xE0 1");  // code page 1251
  EXPECT_EQ(Failure([&] { ports->CheckPortFree(6); }), u"Порт занят приложением: (Касса 1)");
}

TEST_F(IpcPortsTest, PeerSeesOwnerAndCannotReleaseIt) {
  auto ports = GetIpcPorts();
  const std::string title = GetIpcClients()->GetApplicationTitle();
  ports->RegisterPort(3, "host A, till 2");
  ports->RegisterPort(4, "");
  Peer peer([](const Peer::Channel& parent) {
    auto mine = GetIpcPorts();
    auto failure = [](auto op) -> std::string {
      try {
        op();
      } catch (const EIpcPorts& e) {
        return e.what();
      }
      return "(no failure)";
    };
    parent.Send(failure([&] { mine->RegisterPort(3, "peer"); }));
    parent.Send(failure([&] { mine->CheckPortFree(4); }));
    parent.Send(failure([&] { mine->UnregisterPort(4); }));
    mine->RegisterPort(7, "peer");
    parent.Send("registered");
    parent.Receive();
  });
  const std::string t = fiscal::WideToUtf8(fiscal::AnsiToWide(title));
  EXPECT_EQ(peer.Receive(), fiscal::WideToUtf8(u"Порт занят приложением: (host A, till 2)"));
  EXPECT_EQ(peer.Receive(), fiscal::WideToUtf8(u"Порт занят приложением: (") + t + ")");
  EXPECT_EQ(
      peer.Receive(),
      fiscal::WideToUtf8(u"Программа [") + t +
          fiscal::WideToUtf8(u"] пытается разрегистрировать [COM4] связанный с программой [") + t +
          "]");
  EXPECT_EQ(peer.Receive(), "registered");
  EXPECT_EQ(Failure([&] { ports->CheckPortFree(7); }), u"Порт занят приложением: (peer)");

  // A port whose owner was killed is free again, already before the owner
  // is reaped.
  ASSERT_TRUE(peer.KillAndLeaveUnreaped());
  ports->CheckPortFree(7);
  ports->RegisterPort(7, "");
  peer.Wait();
}

TEST_F(IpcPortsTest, LastReferenceReleasesEveryPortHeld) {
  auto ports = GetIpcPorts();
  ports->RegisterPort(10, "");
  ports->RegisterPort(11, "text");
  ports.reset();
  Peer peer([](const Peer::Channel& parent) {
    auto mine = GetIpcPorts();
    mine->CheckPortFree(10);
    mine->CheckPortFree(11);
    parent.Send("free");
  });
  EXPECT_EQ(peer.Receive(), "free");
  EXPECT_EQ(peer.Wait(), 0);
}

using OrnikLink = test::TechLink<TTechThreadOrnik>;

// Opens COMn through the exchange thread: its result code, 1 when the
// request did not end in time.
std::int32_t OpenThroughThread(OrnikLink& link, int portNumber, const AnsiString& ownerText = "") {
  link->PortNumber = portNumber;
  link->BaudIndex = 7;
  link->OwnerText = ownerText;
  return link.Request(fiscal::WM_TECH_OPENPORT, std::chrono::seconds(20)) ? link->ResultCode : 1;
}

// An exchange thread in another process holds a port and that process is
// killed: the port table and the device are free for the next owner, even
// before the dead process is reaped.
TEST_F(IpcPortsTest, PortOfAKilledExchangeThreadIsFreeForTheNextOwner) {
  constexpr int kCom = 9;
  fiscal::PseudoTerminal pty;
  fiscal::test::ScopedEnv device("FISCAL_COM" + std::to_string(kCom), pty.SlavePath());
  Peer peer([&](const Peer::Channel& parent) {
    OrnikLink link({}, std::chrono::seconds(20));
    parent.Send("open " + std::to_string(OpenThroughThread(link, kCom, "till 1")));
    parent.Receive();  // killed here
  });
  ASSERT_EQ(peer.Receive(), "open 0");

  OrnikLink next({}, std::chrono::seconds(20));
  EXPECT_EQ(OpenThroughThread(next, kCom), kResultPortBusy);
  EXPECT_EQ(next->ResultText, fiscal::WideToAnsi(u"Порт занят приложением: (till 1)"));

  ASSERT_TRUE(peer.KillAndLeaveUnreaped());
  EXPECT_EQ(OpenThroughThread(next, kCom), kResultOk);
  EXPECT_TRUE(next->IsPortOpen());
  peer.Wait();
  EXPECT_TRUE(next.Request(fiscal::WM_TECH_CLOSEPORT, std::chrono::seconds(20)));
  GetIpcPorts()->CheckPortFree(kCom);
}

// Two users on one computer each have a port table of their own, so the
// first user's driver never locks the second out of the shared objects; the
// device itself is still kept to one owner by the serial port's own lock.
TEST_F(IpcPortsTest, AnotherUserHasATableOfItsOwnButNotTheDevice) {
  if (!ipc_test::CanSwitchToNobody()) GTEST_SKIP() << "needs root to run a peer as nobody";
  constexpr int kCom = 11;
  fiscal::PseudoTerminal pty;
  ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0666), 0);  // the device is open to both users
  fiscal::test::ScopedEnv device("FISCAL_COM" + std::to_string(kCom), pty.SlavePath());
  // The peer is forked before this process starts threads of its own.
  Peer peer([&](const Peer::Channel& parent) {
    const bool switched = ipc_test::BecomeNobody();
    parent.Receive();  // the first user holds the port now
    if (!switched) {
      parent.Send("cannot switch");
      return;
    }
    auto ports = GetIpcPorts();
    ports->CheckPortFree(kCom);
    ports->RegisterPort(12, "second user");
    OrnikLink second({}, std::chrono::seconds(20));
    parent.Send("own table, device " + std::to_string(OpenThroughThread(second, kCom)));
  });
  OrnikLink first({}, std::chrono::seconds(20));
  ASSERT_EQ(OpenThroughThread(first, kCom), kResultOk);
  GetIpcPorts()->RegisterPort(12, "first user");
  peer.Send("go");
  EXPECT_EQ(peer.Receive(), "own table, device " + std::to_string(kResultPortUnavailable));
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_EQ(Failure([] { GetIpcPorts()->CheckPortFree(12); }),
            u"Порт занят приложением: (first user)");
  EXPECT_TRUE(first->IsPortOpen());
}

TEST(IpcPortListTest, CorruptRecordsAreReadWithinBounds) {
  std::vector<std::byte> block(TIpcPortList::kSize, std::byte{0x41});
  TIpcPortList list(block);
  for (int n = 1; n <= kIpcPortCount; ++n) {
    EXPECT_EQ(list.OwnerText(n).size(), kIpcPortTextMax);
    EXPECT_FALSE(list.Owned(n));  // owner pid 0x41414141 does not run
  }
  list.SetOwner(32, 1, std::string(300, 'x'), CurrentIpcOwner());
  EXPECT_EQ(list.OwnerText(32), std::string(200, 'x'));
  EXPECT_TRUE(list.Owned(32));
}

}  // namespace
}  // namespace quillon
