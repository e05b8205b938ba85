/*
 * Checks how values are sealed and opened with a per-user key kept in a file, and when that file
 * is made, refused or left alone. The fixture points the store at a folder under a temporary
 * directory through an environment variable. Protect and Unprotect go through the key file, while
 * Encrypt and Decrypt take a key directly, so sealed bytes can be altered and tried against a
 * known key. The last tests plant bad key files and race several processes to create the first
 * one.
 */
#include "platform/secrets/secrets.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/support/temp_dir.h"

namespace fiscal::secrets {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr char kPurpose[] = "AccessPassword";

class SecretsTest : public ::testing::Test {
 protected:
  test::TempDir temp_{"secrets"};
  // Members initialise in declaration order: dir_ needs temp_, and env_ needs dir_, so they must
  // not be reordered.
  std::string dir_ = temp_.String() + "/store";  // made on first use
  test::ScopedEnv env_{"FISCAL_REGISTRY_DIR", dir_};

  static Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(SecretsTest, AValueComesBackAndEachSealIsFresh) {
  const Bytes plain = {0x92, 0x0a, 0x00, 0x00};
  const Bytes first = Protect(plain, kPurpose);
  const Bytes second = Protect(plain, kPurpose);
  ASSERT_EQ(first.size(), kOverhead + plain.size());
  EXPECT_EQ(first[0], kFormat);
  EXPECT_NE(first, second);  // a new nonce every time
  EXPECT_EQ(Unprotect(first, kPurpose), plain);
  EXPECT_EQ(Unprotect(second, kPurpose), plain);
  // An empty value must still seal and open to an empty value, distinct from the empty result that
  // marks a refusal.
  EXPECT_EQ(Unprotect(Protect(Bytes{}, kPurpose), kPurpose), Bytes{});

  struct stat st {};
  ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
  EXPECT_EQ(KeyFile(), dir_ + "/secrets.key");
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_size, static_cast<off_t>(kKeySize));
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SecretsTest, AnyChangeToASealedValueIsRefused) {
  const SecretKey key = LoadUserKey(true);
  const Bytes plain = {1, 2, 3, 4};
  const Bytes sealed = Encrypt(key, plain, kPurpose);
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    Bytes bad = sealed;
    // Flipping the lowest bit always alters the byte, so the loop covers each position, from the
    // format byte at index 0 to the last.
    bad[i] ^= 0x01;
    EXPECT_FALSE(Decrypt(key, bad, kPurpose)) << "byte " << i;
  }
  // Every proper prefix is tried, including the empty one and those shorter than kOverhead, where
  // there is no complete value to check.
  for (std::size_t n = 0; n < sealed.size(); ++n)
    EXPECT_FALSE(Decrypt(key, Bytes(sealed.begin(), sealed.begin() + n), kPurpose)) << n;
  Bytes longer = sealed;
  longer.push_back(0);
  EXPECT_FALSE(Decrypt(key, longer, kPurpose));
  EXPECT_FALSE(Decrypt(key, sealed, "Other"));
  std::array<std::uint8_t, kKeySize> other{};
  EXPECT_FALSE(Decrypt(SecretKey(other), sealed, kPurpose));
  EXPECT_EQ(Decrypt(key, sealed, kPurpose), plain);
}

// A value sealed by another AES-GCM implementation: the format is the one
// documented, not only one this code agrees with itself on.
TEST_F(SecretsTest, AValueSealedElsewhereOpens) {
  std::array<std::uint8_t, kKeySize> bytes{};
  // The key is 3, 10, 17 and so on, cut to eight bits; it belongs to the fixed sealed bytes below,
  // so neither can change alone.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const Bytes sealed = {0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
                        0x0b, 0x0c, 0xc2, 0x28, 0x7a, 0xf2, 0x1e, 0x61, 0xd2, 0x7b, 0x1a,
                        0xb4, 0x80, 0x58, 0xde, 0xc1, 0xb6, 0x29, 0x55, 0xfe, 0xf8, 0x3a};
  EXPECT_EQ(Decrypt(SecretKey(bytes), sealed, kPurpose), (Bytes{0x92, 0x0a, 0x00, 0x00}));
}

TEST_F(SecretsTest, NoKeyIsMadeToReadAValue) {
  // A failed read gives an empty result and must leave no key file; LoadUserKey(false) reports the
  // same lack by throwing.
  EXPECT_FALSE(Unprotect(Bytes(kOverhead + 4, 0), kPurpose));
  EXPECT_FALSE(fs::exists(KeyFile()));
  EXPECT_THROW(LoadUserKey(false), ESecretError);
}

// A key file that someone else could have read or planted is never used, and
// never replaced.
TEST_F(SecretsTest, AnUnsafeKeyFileIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
  };
  // Kept outside dir_, so the loop's remove_all leaves it alone. Its size and mode are right, so
  // the symbolic link case can fail only because of the link.
  const std::string good = temp_.String() + "/good.key";
  {
    std::ofstream(good, std::ios::binary) << std::string(kKeySize, 'k');
    ::chmod(good.c_str(), 0600);
  }
  auto write = [](const std::string& path, std::size_t size, mode_t mode) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'k');
    ::chmod(path.c_str(), mode);
  };
  std::vector<Case> cases = {
      {"readable by the group", [&](const std::string& p) { write(p, kKeySize, 0640); }},
      {"readable by all", [&](const std::string& p) { write(p, kKeySize, 0644); }},
      {"short", [&](const std::string& p) { write(p, kKeySize - 1, 0600); }},
      {"long", [&](const std::string& p) { write(p, kKeySize + 1, 0600); }},
      {"empty", [&](const std::string& p) { write(p, 0, 0600); }},
      {"a symbolic link", [&](const std::string& p) { fs::create_symlink(good, p); }},
      {"a folder", [&](const std::string& p) { fs::create_directory(p); }},
  };
  if (const passwd* nobody = ::getpwnam("nobody"); nobody && ::geteuid() == 0) {
    // The pointer is captured by value because its variable is out of scope when the loop calls
    // this. Giving a file to another user needs root, hence the check above.
    cases.push_back({"another user's", [&, nobody](const std::string& p) {
                       write(p, kKeySize, 0600);
                       ASSERT_EQ(::chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.make(KeyFile());
    // symlink_status looks at the link itself, so a link replaced by a regular file would show as
    // a changed type.
    const auto before = fs::symlink_status(KeyFile()).type();
    EXPECT_THROW(LoadUserKey(true), ESecretError);
    EXPECT_THROW(Protect(Bytes{1}, kPurpose), ESecretError);
    EXPECT_FALSE(Unprotect(Bytes(kOverhead + 1, 0), kPurpose));
    EXPECT_EQ(fs::symlink_status(KeyFile()).type(), before);
  }
  EXPECT_EQ(FileBytes(good), Bytes(kKeySize, 'k'));
}

// Processes that start together each make a key; one file wins and every one
// of them ends up with its key.
TEST_F(SecretsTest, ProcessesMakingTheKeyAtOnceAgree) {
  constexpr int kProcesses = 8;
  int pipes[kProcesses][2];
  pid_t children[kProcesses];
  // Start gate: children block reading it until the parent closes go[1]. Each child must close its
  // own inherited copy first, since end of file comes only when no process holds the write end.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  for (int i = 0; i < kProcesses; ++i) {
    ASSERT_EQ(::pipe(pipes[i]), 0);
    children[i] = ::fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      char c;
      ::close(go[1]);
      if (::read(go[0], &c, 1) < 0) ::_exit(2);  // all start at the close below
      // The child must end through _exit: an exception or a return would carry on into its copy of
      // the test runner. The exit code tells the parent which step failed.
      try {
        const SecretKey key = LoadUserKey(true);
        if (::write(pipes[i][1], key.Bytes().data(), kKeySize) != static_cast<ssize_t>(kKeySize))
          ::_exit(3);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(pipes[i][1]);
  }
  ::close(go[0]);
  ::close(go[1]);
  std::vector<Bytes> keys;
  for (int i = 0; i < kProcesses; ++i) {
    Bytes key(kKeySize);
    // The parent has closed its write end, so a child that died early gives 0 bytes here and not a
    // hang.
    EXPECT_EQ(::read(pipes[i][0], key.data(), kKeySize), static_cast<ssize_t>(kKeySize));
    ::close(pipes[i][0]);
    int status = 0;
    ::waitpid(children[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    keys.push_back(key);
  }
  const Bytes file = FileBytes(KeyFile());
  for (const Bytes& key : keys) EXPECT_EQ(key, file);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace fiscal::secrets
