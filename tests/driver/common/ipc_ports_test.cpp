// Port ownership across processes: the owner's texts, a dead owner's ports,
// releasing on detach.

#include "driver/common/ipc_ports.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/common/ipc_clients.h"
#include "ipc_test_fixture.h"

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
  EXPECT_EQ(peer.Receive(), fiscal::WideToUtf8(u"Программа [") + t + fiscal::WideToUtf8(u"] пытается разрегистрировать [COM4] связанный с программой [") + t + "]");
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
