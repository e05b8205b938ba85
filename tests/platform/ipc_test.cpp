// Named mutexes and shared blocks are one user's own: the user's id in every
// name, nothing left behind by the last user, and an object planted under the
// name by someone else is refused, not used.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/ipc/named_mutex.h"
#include "platform/ipc/shared_memory.h"
#include "tests/driver/common/ipc_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace fiscal {
namespace {

namespace fs = std::filesystem;
using ipc_test::Peer;

class IpcObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { ipc_test::UseOwnIpcPrefix(); }
  void TearDown() override { ipc_test::RemoveOwnIpcFiles(); }

  static std::string LockFile(const std::string& name) {
    return IpcLockDirectory() + "/" + IpcObjectName(name) + ".mutex";
  }
  static std::string UsersFile(const std::string& name) {
    return IpcLockDirectory() + "/" + IpcObjectName(name) + ".users";
  }
  static std::string BlockFile(const std::string& name) {
    return "/dev/shm/" + IpcObjectName(name);
  }
};

TEST_F(IpcObjectsTest, NamesCarryTheUsersId) {
  const std::string uid = std::to_string(::geteuid());
  EXPECT_EQ(IpcObjectName("IPC_PORT_LIST_MUTEX"),
            std::string(std::getenv("FISCAL_IPC_PREFIX")) + "IPC_PORT_LIST_MUTEX-u" + uid);
  TMutex mutex("M");
  TSharedMem block("B", 64);
  EXPECT_TRUE(fs::exists(LockFile("M")));
  EXPECT_TRUE(fs::exists(BlockFile("B")));
  for (const auto& file : ipc_test::OwnIpcFiles()) {
    EXPECT_NE(fs::path(file).filename().string().find("-u" + uid), std::string::npos) << file;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
  }
}

TEST_F(IpcObjectsTest, LastUserRemovesLockFilesAndBlocks) {
  {
    TMutex mutex("M");
    TMutex again("M");  // one lock file per name and process
    TSharedMem block("B", 64);
    ASSERT_TRUE(mutex.Get(0));
    mutex.Release();
    EXPECT_EQ(ipc_test::OwnIpcFiles().size(), 3u);  // the lock file, the block and its users file
  }
  EXPECT_TRUE(ipc_test::OwnIpcFiles().empty());
}

// Whichever process leaves last removes the files, and the next first user
// starts with an empty block.
TEST_F(IpcObjectsTest, WhicheverUserLeavesLastRemovesThem) {
  for (const bool peerLeavesFirst : {true, false}) {
    SCOPED_TRACE(peerLeavesFirst ? "peer leaves first" : "peer leaves last");
    auto mutex = std::make_unique<TMutex>("M");
    auto block = std::make_unique<TSharedMem>("B", 64);
    block->Buffer()[0] = std::byte{0x5A};
    Peer peer([](const Peer::Channel& parent) {
      {
        TMutex mine("M");
        TSharedMem shared("B", 64);
        const bool locked = mine.Get(5000);
        if (locked) mine.Release();
        parent.Send(std::string(locked ? "locked" : "locked out") +
                    (shared.Buffer()[0] == std::byte{0x5A} ? " shared" : " apart"));
        parent.Receive();  // leave when told
      }
      parent.Send("left");
    });
    ASSERT_EQ(peer.Receive(), "locked shared");
    auto leaveHere = [&] {
      mutex.reset();
      block.reset();
    };
    auto leavePeer = [&] {
      peer.Send("go");
      EXPECT_EQ(peer.Receive(), "left");
    };
    if (peerLeavesFirst) {
      leavePeer();
    } else {
      leaveHere();
    }
    EXPECT_EQ(ipc_test::OwnIpcFiles().size(), 3u);  // still in use
    if (peerLeavesFirst) {
      leaveHere();
    } else {
      leavePeer();
    }
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_TRUE(ipc_test::OwnIpcFiles().empty());

    TSharedMem fresh("B", 64);
    EXPECT_TRUE(fresh.Created());
    EXPECT_EQ(fresh.Buffer()[0], std::byte{0});
  }
}

// Another user (or a program of this user's gone wrong) left something under
// the name of a lock file, a block or its users file: it is refused and left
// as it is.
TEST_F(IpcObjectsTest, AnObjectThatIsNotTheUsersOwnIsRefused) {
  enum class Plant { kSymlink, kOpenToOthers, kOtherUsers, kFolder };
  struct Case {
    const char* what;
    std::string path;
    Plant plant;
    bool block;  // made through TSharedMem, else TMutex
  };
  const Case cases[] = {
      {"lock file is a symbolic link", LockFile("M"), Plant::kSymlink, false},
      {"lock file open to others", LockFile("M"), Plant::kOpenToOthers, false},
      {"lock file of another user", LockFile("M"), Plant::kOtherUsers, false},
      {"lock file is a folder", LockFile("M"), Plant::kFolder, false},
      {"block is a symbolic link", BlockFile("B"), Plant::kSymlink, true},
      {"block open to others", BlockFile("B"), Plant::kOpenToOthers, true},
      {"block of another user", BlockFile("B"), Plant::kOtherUsers, true},
      {"users file is a symbolic link", UsersFile("B"), Plant::kSymlink, true},
      {"users file open to others", UsersFile("B"), Plant::kOpenToOthers, true},
      {"users file of another user", UsersFile("B"), Plant::kOtherUsers, true},
  };
  test::TempDir temp("ipcplant");
  const std::string target = (temp.Path() / "target").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.plant == Plant::kOtherUsers && !ipc_test::CanSwitchToNobody()) continue;
    std::ofstream(target, std::ios::binary | std::ios::trunc) << "keep";
    ::chmod(target.c_str(), 0600);
    switch (c.plant) {
      case Plant::kSymlink:
        ASSERT_EQ(::symlink(target.c_str(), c.path.c_str()), 0);
        break;
      case Plant::kFolder:
        ASSERT_EQ(::mkdir(c.path.c_str(), 0700), 0);
        break;
      default: {
        const int fd = ::open(c.path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        if (c.plant == Plant::kOpenToOthers) ::fchmod(fd, 0666);
        if (c.plant == Plant::kOtherUsers) {
          ASSERT_EQ(::fchown(fd, ::getpwnam("nobody")->pw_uid, 0), 0);
        }
        ::close(fd);
      }
    }
    struct stat before {};
    ASSERT_EQ(::lstat(c.path.c_str(), &before), 0);

    if (c.block) {
      EXPECT_THROW(TSharedMem("B", 64), ESharedMem);
    } else {
      EXPECT_THROW(TMutex("M"), EOSError);
    }
    struct stat after {};
    ASSERT_EQ(::lstat(c.path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    std::ifstream in(target, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep");
    struct stat targetInfo {};
    ASSERT_EQ(::stat(target.c_str(), &targetInfo), 0);
    EXPECT_EQ(targetInfo.st_mode & 0777, 0600u);

    std::error_code ec;
    fs::remove(c.path, ec);
    ipc_test::RemoveOwnIpcFiles();
  }
}

// Two users on one computer: each has objects of its own, so the first
// user's mutex and block neither lock the second out nor reach it.
TEST_F(IpcObjectsTest, TwoUsersNeverMeet) {
  if (!ipc_test::CanSwitchToNobody()) GTEST_SKIP() << "needs root to run a peer as nobody";
  TMutex mutex("M");
  TSharedMem block("B", 64);
  ASSERT_TRUE(mutex.Get(kIpcInfinite));
  block.Buffer()[0] = std::byte{0x5A};
  Peer peer([](const Peer::Channel& parent) {
    if (!ipc_test::BecomeNobody()) {
      parent.Send("cannot switch");
      return;
    }
    TMutex mine("M");
    TSharedMem shared("B", 64);
    const bool locked = mine.Get(2000);
    // clang-format off
    parent.Send(std::string(locked ? "locked" : "locked out") + " " +
                (shared.Created() && shared.Buffer()[0] == std::byte{0} ? "own block" : "first user's block"));
    // clang-format on
    shared.Buffer()[0] = std::byte{0x11};
    if (locked) mine.Release();
  });
  EXPECT_EQ(peer.Receive(), "locked own block");
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_EQ(block.Buffer()[0], std::byte{0x5A});
  mutex.Release();
}

}  // namespace
}  // namespace fiscal
