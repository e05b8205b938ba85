// Client registry across processes: records seen by a peer, freed when the
// owner dies, unique names, and blocks of outside bytes read safely.

#include "driver/common/ipc_clients.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ipc_test_fixture.h"

namespace quillon {
namespace {

using ipc_test::Peer;

// Gives each test its own object names, so clients of other tests or programs do not show up in
// the counts. The prefix is an environment variable, which a forked peer inherits, and so both
// processes open the same objects.
class IpcClientsTest : public ::testing::Test {
 protected:
  void SetUp() override { ipc_test::UseOwnIpcPrefix(); }
  void TearDown() override { ipc_test::RemoveOwnIpcFiles(); }

  // Snapshot of the client records under the mutex.
  static std::vector<TIpcClientEntry> Clients(IIpcClients& ipc) {
    // The list is shared with other processes and may be read only between Lock and Unlock. The
    // entries are copied out so that callers can compare them after the mutex is released.
    TIpcClientList& list = ipc.Lock();
    std::vector<TIpcClientEntry> out;
    for (int i = 0; i < list.ClientCount(); ++i) out.push_back(list.Client(i));
    ipc.Unlock();
    return out;
  }
  static bool HasClient(IIpcClients& ipc, std::int32_t id) {
    for (const auto& c : Clients(ipc)) {
      if (c.id == id) return true;
    }
    return false;
  }
};

TEST_F(IpcClientsTest, PeerProcessesSeeEachOtherAndDetachCleanly) {
  // Taken before the fork, so the parent's record is already in the list when the peer looks for
  // it.
  auto ipc = GetIpcClients();
  const std::int32_t ownId = ipc->GetClientId();
  const std::string ownName = ipc->GetClientName();
  EXPECT_NE(ownId, 0);
  EXPECT_NE(ipc->GetCreationStamp(), 0u);

  // The body runs in the child process, where a failed EXPECT would not reach this test's result.
  // It therefore sends its findings as lines of text, and the parent does the checking.
  Peer peer([&](const Peer::Channel& parent) {
    auto mine = GetIpcClients();
    bool seesParent = false;
    TIpcClientList& list = mine->Lock();
    for (int i = 0; i < list.ClientCount(); ++i) seesParent |= list.Client(i).id == ownId;
    mine->Unlock();
    // clang-format off
    parent.Send(std::to_string(mine->GetClientId()) + " " + mine->GetClientName() + " " +
                (seesParent ? "sees" : "blind") + " " + std::to_string(mine->GetApplicationClientCount()));
    // clang-format on
    parent.Receive();  // detach when told
    // Dropping the peer's reference must remove its record. This is the orderly way out, unlike
    // the kill in the next test.
    mine.reset();
    parent.Send("gone");
  });
  const std::string report = peer.Receive();
  // stoi stops at the first space, so it reads just the id at the start of the report.
  const std::int32_t peerId = std::stoi(report);
  EXPECT_NE(peerId, ownId);
  // Same module, so the peer's name carries a number and both share one application.
  const std::string numbered = ownName.substr(0, std::min<std::size_t>(ownName.size(), 29)) + "1";
  // A stored name holds at most 30 characters, so the base is cut to 29 to leave room for the
  // digit. The final 2 counts the parent and the peer.
  EXPECT_EQ(report, std::to_string(peerId) + " " + numbered + " sees 2");
  EXPECT_TRUE(HasClient(*ipc, peerId));
  EXPECT_EQ(ipc->GetApplicationClientCount(), 2);
  peer.Send("go");
  EXPECT_EQ(peer.Receive(), "gone");
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_FALSE(HasClient(*ipc, peerId));
  EXPECT_EQ(ipc->GetApplicationClientCount(), 1);
}

TEST_F(IpcClientsTest, KilledOwnersRecordsAreFreed) {
  auto ipc = GetIpcClients();
  Peer peer([](const Peer::Channel& parent) {
    auto mine = GetIpcClients();
    // Gives the peer a second record besides the one from GetIpcClients; both must go when the
    // process dies.
    const std::int32_t extra = mine->RegisterClient("Extra", "Extra title");
    parent.Send(std::to_string(mine->GetClientId()) + " " + std::to_string(extra));
    parent.Receive();
  });
  const std::string ids = peer.Receive();
  const std::int32_t peerId = std::stoi(ids);
  // The substring starts with the space, which stoi skips.
  const std::int32_t extraId = std::stoi(ids.substr(ids.find(' ')));
  EXPECT_TRUE(HasClient(*ipc, peerId));
  EXPECT_TRUE(HasClient(*ipc, extraId));
  // SIGKILL runs no destructors, so the peer cannot remove its own records. They have to be gone
  // when this process next looks at the list, and the lower of the two ids is then the next one
  // given out.
  peer.Kill();
  EXPECT_FALSE(HasClient(*ipc, peerId));
  EXPECT_FALSE(HasClient(*ipc, extraId));
  // The freed id is handed out again.
  EXPECT_EQ(ipc->RegisterClient("Next", ""), std::min(peerId, extraId));
}

TEST_F(IpcClientsTest, SameNameGetsNumberedAndSharesTheApplication) {
  auto ipc = GetIpcClients();
  const std::int32_t a = ipc->RegisterClient("Quillon", "Host A");
  const std::int32_t b = ipc->RegisterClient("Quillon", "Host B");
  const std::int32_t c = ipc->RegisterClient("QUILLON", "Host C");
  // Begins like the numbered name Quillon1 but must get an application of its own.
  const std::int32_t other = ipc->RegisterClient("Quillon1x", "");

  TIpcClientList& list = ipc->Lock();
  // The four registered here and the record this process got from GetIpcClients, which comes
  // first.
  ASSERT_EQ(list.ClientCount(), 5);
  EXPECT_EQ(list.FindClient(a)->name, "Quillon");
  EXPECT_EQ(list.FindClient(b)->name, "Quillon1");
  EXPECT_EQ(list.FindClient(c)->name, "QUILLON");  // names compare case-sensitively
  const auto app = list.FindApplication(list.FindClient(a)->applicationId);
  EXPECT_EQ(app->clientCount, 3);  // applications compare ignoring case
  // The first client's title stays; those of the later two do not replace it.
  EXPECT_EQ(app->title, "Host A");
  // The application follows the name that was asked for, not the numbered Quillon1 that was
  // stored.
  EXPECT_EQ(list.FindClient(b)->applicationId, app->id);
  EXPECT_EQ(list.FindClient(c)->applicationId, app->id);
  EXPECT_NE(list.FindClient(other)->applicationId, app->id);
  ipc->Unlock();

  // Removing the middle record keeps the rest contiguous.
  ipc->UnregisterClient(b);
  const auto left = Clients(*ipc);
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[1].id, a);
  EXPECT_EQ(left[2].id, c);
  EXPECT_EQ(left[3].id, other);
  // The freed id is reused, but the record goes to the end of the list: an id says nothing about
  // the position.
  EXPECT_EQ(ipc->RegisterClient("Quillon", ""), b);
  EXPECT_EQ(Clients(*ipc).back().name, "Quillon1");

  // Unknown or foreign ids are refused.
  try {
    // The record that came with GetIpcClients cannot be given up this way; it goes when the
    // reference is dropped.
    ipc->UnregisterClient(ipc->GetClientId());
    FAIL();
  } catch (const EIpcClients& e) {
    EXPECT_EQ(e.Message(), u"Неверный индекс клиента: -1");
  }
}

TEST_F(IpcClientsTest, LongNamesStayUniqueWithinTheStoredLength) {
  auto ipc = GetIpcClients();
  // Exactly the stored length, so both names below are equal once their tails are cut off. Adding
  // a digit to the second would make 31 characters, so one N has to give way.
  const std::string name30(30, 'N');
  const std::int32_t a = ipc->RegisterClient(name30 + "-tail-one", std::string(250, 'T'));
  const std::int32_t b = ipc->RegisterClient(name30 + "-tail-two", "");
  TIpcClientList& list = ipc->Lock();
  EXPECT_EQ(list.FindClient(a)->name, name30);
  EXPECT_EQ(list.FindClient(b)->name, std::string(29, 'N') + "1");
  EXPECT_EQ(list.FindApplication(list.FindClient(a)->applicationId)->title, std::string(200, 'T'));
  ipc->Unlock();
}

TEST_F(IpcClientsTest, AtMost104Clients) {
  auto ipc = GetIpcClients();
  // Starts at 1 because this process already has a record: 103 more make 104, and the next call
  // must fail.
  for (int i = 1; i < kIpcMaxClients; ++i) ipc->RegisterClient("C", "");
  try {
    ipc->RegisterClient("C", "");
    FAIL();
  } catch (const EIpcClients& e) {
    EXPECT_EQ(e.Message(), u"Разрешено максимум 104 клиентов");
  }
  // The refused call must leave no partial record behind.
  EXPECT_EQ(Clients(*ipc).size(), 104u);
}

// Outside bytes: counts and texts out of range are read within the block.
TEST(IpcClientListTest, CorruptBlockIsReadWithinBounds) {
  struct Case {
    const char* what;
    std::uint8_t fill;
    std::int32_t clientCount, applicationCount;
  };
  const Case cases[] = {
      {"all bytes 0xFF", 0xFF, -1, -1},
      {"huge counts, no NUL in texts", 'A', 0x7FFFFFFF, 0x7FFFFFFF},
      {"negative counts", 0x00, -5, -7},
      {"counts one past the tables", 'B', 105, 257},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The block is exactly kSize bytes, so a read that follows a bad count or a text without a
    // terminator would leave the buffer.
    std::vector<std::byte> block(TIpcClientList::kSize, std::byte{c.fill});
    auto put = [&](std::size_t at, std::int32_t v) { std::memcpy(block.data() + at, &v, 4); };
    put(TIpcClientList::kClientCountOffset, c.clientCount);
    put(TIpcClientList::kApplicationCountOffset, c.applicationCount);
    TIpcClientList list(block);
    // These are ASSERTs because the loops below run up to the returned counts.
    ASSERT_GE(list.ClientCount(), 0);
    ASSERT_LE(list.ClientCount(), kIpcMaxClients);
    ASSERT_LE(list.ApplicationCount(), 256);
    for (int i = 0; i < list.ClientCount(); ++i) EXPECT_LE(list.Client(i).name.size(), 30u);
    for (int i = 0; i < list.ApplicationCount(); ++i)
      EXPECT_LE(list.Application(i).title.size(), 200u);
    // Records of processes that do not exist are swept; what is left still works.
    list.RemoveDeadClients();
    AnsiString unique;
    try {
      // Depending on what the sweep left, registering may work or be refused with EIpcClients.
      // Both are accepted; another exception fails the test.
      const std::int32_t id = list.Register("Z", "", CurrentIpcOwner(), unique);
      EXPECT_TRUE(list.FindClient(id).has_value());
    } catch (const EIpcClients&) {
    }
  }
}

// The client number of an application record is outside input too: any
// value is read within 0..104 and counting on from it never overflows.
TEST(IpcClientListTest, ApplicationClientNumberOutOfRangeIsBounded) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // The first application record's client number.
  constexpr std::size_t kClientNumberAt = TIpcClientList::kApplicationsOffset + 236;
  for (const std::int32_t stored : {kMin, -1, 0, kIpcMaxClients + 1, kMax}) {
    SCOPED_TRACE(stored);
    // A block of zeros serves as an empty list.
    std::vector<std::byte> block(TIpcClientList::kSize);
    TIpcClientList list(block);
    AnsiString unique;
    const std::int32_t first = list.Register("App", "", CurrentIpcOwner(), unique);
    // Written after Register, which would otherwise overwrite it. The list works on the block
    // itself, so it sees the change.
    std::memcpy(block.data() + kClientNumberAt, &stored, 4);
    EXPECT_GE(list.Application(0).clientCount, 0);
    EXPECT_LE(list.Application(0).clientCount, kIpcMaxClients);

    // Matches App ignoring case, so it joins the first record and has to count on from the bad
    // number. Adding 1 to a raw INT_MAX would overflow.
    const std::int32_t second = list.Register("app", "", CurrentIpcOwner(), unique);
    ASSERT_EQ(list.ApplicationCount(), 1);
    EXPECT_GE(list.Application(0).clientCount, 1);
    EXPECT_LE(list.Application(0).clientCount, kIpcMaxClients);
    // Merely counting down from a bounded 104 would leave 102 after two removals, yet the
    // application must be gone once its last client is.
    list.Remove(second);
    list.Remove(first);
    EXPECT_EQ(list.ClientCount(), 0);
    EXPECT_EQ(list.ApplicationCount(), 0);
  }
  // Removing a client whose application counts INT_MIN removes the application.
  std::vector<std::byte> block(TIpcClientList::kSize);
  TIpcClientList list(block);
  AnsiString unique;
  const std::int32_t id = list.Register("App", "", CurrentIpcOwner(), unique);
  std::memcpy(block.data() + kClientNumberAt, &kMin, 4);
  list.Remove(id);
  EXPECT_EQ(list.ApplicationCount(), 0);
}

TEST(IpcOwnerTest, OnlyRunningProcessesWithTheirStartTimeAreAlive) {
  const TIpcOwner me = CurrentIpcOwner();
  EXPECT_TRUE(IpcOwnerAlive(me));
  // For kill, pid 0 means the caller's process group and -1 every process it may signal, so a bare
  // probe could succeed for both. They must not count as running owners.
  EXPECT_FALSE(IpcOwnerAlive({0, 0}));
  EXPECT_FALSE(IpcOwnerAlive({-1, 0}));
  EXPECT_FALSE(IpcOwnerAlive({me.pid, me.startTime + 1}));  // the pid was reused
}

// A process that has ended but is not reaped yet (a zombie) no longer owns
// anything, though its pid still answers kill(pid, 0).
TEST(IpcOwnerTest, AZombieCountsAsGone) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  // The start time is read while the child runs, since its /proc entry disappears once it is
  // reaped.
  const TIpcOwner owner{child, ipc_test::ProcessStartTime(child)};
  EXPECT_TRUE(IpcOwnerAlive(owner));
  ::kill(child, SIGKILL);
  // The signal takes effect at some later moment, so the state is polled for up to ten seconds.
  const bool zombie = ipc_test::WaitForZombie(child, std::chrono::seconds(10));
  // Not an ASSERT: the test must go on to waitpid and reap the child even when the wait fails.
  EXPECT_TRUE(zombie);
  if (zombie) {
    EXPECT_FALSE(IpcOwnerAlive(owner));
  }
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(IpcOwnerAlive(owner));
}

}  // namespace
}  // namespace quillon
