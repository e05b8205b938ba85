// The exchange log's line format, size cap, full-disk restart and sharing.

#include "driver/common/qel_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sysutils/exceptions.h"

namespace quillon {
namespace {

// Time and tick are plain fields that a test changes between calls to Add, so the stamps and
// intervals in the expected lines are exact. Nothing moves by itself: two lines added in a row are
// 0 ms apart.
class FakeClock : public IQelLogClock {
 public:
  fiscal::TDateTime now = *fiscal::EncodeDateTime({2003, 3, 5, 14, 7, 31, 0});
  std::uint32_t tick = 1000;
  fiscal::TDateTime Now() override { return now; }
  std::uint32_t TickCount() override { return tick; }
};

// Gives each test its own state folder, named after the process id and the test, so that runs side
// by side do not meet in one log file. SetUp only clears the path and does not create it, because
// the log has to make the missing folders itself.
class QelLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("qel_log_" + std::to_string(::getpid()) + "_" + info->name());
    std::filesystem::remove_all(dir_);
    ::setenv("XDG_STATE_HOME", dir_.c_str(), 1);
    clock_ = std::make_shared<FakeClock>();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Reads in binary so that the \r\n endings can be compared. A missing file gives an empty
  // string.
  std::string Contents() const {
    std::ifstream in(DefaultQelLogFileName(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
  std::shared_ptr<FakeClock> clock_;
};

TEST_F(QelLogTest, LinesCarryDateTimeAndMillisecondsSincePreviousLine) {
  EXPECT_EQ(DefaultQelLogFileName(), (dir_ / "fiscal-drivers" / "log.txt").string());
  TQelLog log(DefaultQelLogFileName(), TQelLog::kDefaultMaxSize, clock_);
  log.Add("before switching on");
  EXPECT_FALSE(log.GetEnabled());
  log.SetEnabled(true);
  log.SetEnabled(true);  // opens once
  // The tick stood at 1000 until here, so the first line must show the advance, 1234567, and not
  // the counter's value 1235567.
  clock_->tick += 1234567;
  log.Add("    \xCF\xEE\xF1\xFB\xEB\xEA\xE0");  // code page 1251 in, UTF-8 out
  // The date jumps by years while the tick stands still. The line still shows 0000000000, since
  // the interval comes from the tick alone.
  clock_->now = *fiscal::EncodeDateTime({2024, 11, 25, 9, 5, 3, 0});
  log.Add("second");
  // Going back by 5 gives 2^32 - 5 = 4294967291, which fills all ten digits of the column.
  clock_->tick -= 5;  // the tick counter wrapped: the 32-bit difference
  log.Add("wrapped");
  log.SetEnabled(false);
  log.SetEnabled(false);
  log.Add("after switching off");
  EXPECT_EQ(Contents(),
            "05.03.2003 14:07:31  0001234567      \u041f\u043e\u0441\u044b\u043b\u043a\u0430\r\n"
            "25.11.2024 09:05:03  0000000000  second\r\n"
            "25.11.2024 09:05:03  4294967291  wrapped\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(DefaultQelLogFileName().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Kept from run to run and appended to.
  TQelLog again(DefaultQelLogFileName(), TQelLog::kDefaultMaxSize, clock_);
  // The first log object still exists, but switching it off released the file. Were it still on,
  // this call would throw.
  again.SetEnabled(true);
  again.Add("next run");
  EXPECT_EQ(Contents().substr(Contents().size() - 10), "next run\r\n");
}

TEST_F(QelLogTest, FileOverTheCapIsRestarted) {
  // The stamp takes 19 bytes, the interval 10 and the two double spaces 4, so 33 + 70 + 2 for the
  // line end makes 105.
  const std::string limitLine =
      "05.03.2003 14:07:31  0000000000  " + std::string(70, 'x') + "\r\n";  // 105 bytes
  // The cap equals the first line's size. The size is compared before a line is written: 105 is
  // not over 105, so the second line is appended, and only the third finds the file too large.
  TQelLog log(DefaultQelLogFileName(), 105, clock_);
  log.SetEnabled(true);
  log.Add(std::string(70, 'x'));
  log.Add("at the cap: kept");
  EXPECT_EQ(Contents().substr(0, limitLine.size()), limitLine);
  log.Add("over the cap: restarts");
  EXPECT_EQ(Contents(),
            "05.03.2003 14:07:31  0000000000  Log-файл переполнен\r\n"
            "05.03.2003 14:07:31  0000000000  over the cap: restarts\r\n");
  EXPECT_TRUE(log.GetEnabled());
}

// Fails the first write of the line it is told to with the given error.
class FailingLog : public TQelLog {
 public:
  using TQelLog::TQelLog;
  // Zero-based number of the WriteBytes call that fails. With -1 none does, since writes counts up
  // from 0.
  int failWrite = -1;
  int error = ENOSPC;
  int writes = 0;

 protected:
  long WriteBytes(int fd, const char* data, std::size_t size) override {
    if (writes++ == failWrite) {
      errno = error;
      return -1;
    }
    return TQelLog::WriteBytes(fd, data, size);
  }
};

TEST_F(QelLogTest, FullDiskRestartsTheFileOtherFailuresSwitchOff) {
  FailingLog log(DefaultQelLogFileName(), TQelLog::kDefaultMaxSize, clock_);
  log.SetEnabled(true);
  log.Add("kept until the disk fills");
  // The first line took call 0, so call 1 is the next line's. That line is not repeated after the
  // restart; the file then holds only the notice and what follows.
  log.failWrite = 1;
  log.Add("lost to the full disk");
  EXPECT_TRUE(log.GetEnabled());
  log.Add("after the restart");
  EXPECT_EQ(Contents(),
            "05.03.2003 14:07:31  0000000000  Log-файл переполнен\r\n"
            "05.03.2003 14:07:31  0000000000  after the restart\r\n");

  // The restart notice went through WriteBytes too, so the next call is named by the running count
  // and not by a fixed number.
  log.failWrite = log.writes;
  log.error = EIO;
  log.Add("lost to an I/O error");
  EXPECT_FALSE(log.GetEnabled());
  log.Add("not written");
  EXPECT_EQ(Contents().find("not written"), std::string::npos);
}

// The log shows what was sent to the register: its folders and the file are
// the user's alone, whatever the umask, and a symbolic link is not followed.
TEST_F(QelLogTest, LogFileAndItsFoldersAreTheUsersAlone) {
  // Uses lstat so that a symbolic link would be reported as itself and not as its target. EXPECT
  // is needed here because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
  };
  // With a zero mask nothing is taken off the modes asked for, so 0700 and 0600 must come from the
  // log's own calls.
  const mode_t oldMask = ::umask(0);
  {
    // Goes out of scope still switched on. Its destructor has to release the file, or the next log
    // on the same path would be refused.
    TQelLog log(DefaultQelLogFileName(), TQelLog::kDefaultMaxSize, clock_);
    log.SetEnabled(true);
  }
  ::umask(oldMask);
  EXPECT_EQ(mode(dir_), 0700u);
  EXPECT_EQ(mode(dir_ / "fiscal-drivers"), 0700u);
  EXPECT_EQ(mode(DefaultQelLogFileName()), 0600u);

  // A log file left readable by others is closed to them on opening.
  ASSERT_EQ(::chmod(DefaultQelLogFileName().c_str(), 0644), 0);
  {
    TQelLog log(DefaultQelLogFileName(), TQelLog::kDefaultMaxSize, clock_);
    log.SetEnabled(true);
    EXPECT_EQ(mode(DefaultQelLogFileName()), 0600u);
  }

  // A log file that is a symbolic link is refused; its target is left alone.
  const std::filesystem::path target = dir_ / "elsewhere";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // link is made.
  std::ofstream(target) << "kept";
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  // create_symlink fails on a name that exists, so the real log file has to go first.
  std::filesystem::remove(DefaultQelLogFileName());
  std::filesystem::create_symlink(target, DefaultQelLogFileName());
  TQelLog log(DefaultQelLogFileName(), TQelLog::kDefaultMaxSize, clock_);
  EXPECT_THROW(log.SetEnabled(true), fiscal::EOSError);
  EXPECT_FALSE(log.GetEnabled());
  log.Add("not written");
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "kept");
  EXPECT_EQ(mode(target), 0644u);
}

// Both logs live in one process, so the exclusion must also hold between two objects of the same
// process. A refused log is not spoiled: the same object opens the file once the first has let go.
TEST_F(QelLogTest, OnlyOneLogHasTheFileOpen) {
  TQelLog first(DefaultQelLogFileName(), TQelLog::kDefaultMaxSize, clock_);
  TQelLog second(DefaultQelLogFileName(), TQelLog::kDefaultMaxSize, clock_);
  first.SetEnabled(true);
  EXPECT_THROW(second.SetEnabled(true), fiscal::EOSError);
  EXPECT_FALSE(second.GetEnabled());
  first.SetEnabled(false);
  second.SetEnabled(true);
  EXPECT_TRUE(second.GetEnabled());
}

}  // namespace
}  // namespace quillon
