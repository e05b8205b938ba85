/*
 * Exercises the Registry class against real files. Each fixture test has its own temporary folder,
 * passed to the code through FISCAL_REGISTRY_DIR, and checks results through Registry calls, in
 * the raw .reg text, or both. User keys live in user.reg and machine and class keys in
 * machine.reg; when the machine file refuses a write, it lands in machine-overlay.reg or, for
 * class keys, in the user's hive. Tests needing such a refusal pass their body to AsNormalUser and
 * are skipped when it cannot be arranged. The last tests cover damaged text, the parser on its
 * own, and a writer killed while saving.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/registry/registry_file.h"
#include "tests/support/temp_dir.h"

namespace fiscal {
namespace {

namespace fs = std::filesystem;

// Registry takes ANSI names and values, so Cyrillic test data is written as UTF-16 and converted
// here; the raw file text is compared with plain narrow literals instead.
AnsiString A(std::u16string_view w) { return WideToAnsi(w); }

class RegistryTest : public ::testing::Test {
 protected:
  // The order of these three members matters: dir_ is read from temp_, and env_ from dir_.
  // Destruction runs the other way, so env_ goes before the folder it points to.
  test::TempDir temp_{"regtest"};
  std::string dir_ = temp_.String();
  test::ScopedEnv env_{"FISCAL_REGISTRY_DIR", dir_};

  // A missing file gives an empty string, just as an empty file does, so a test that must tell
  // them apart uses fs::exists. Binary mode keeps line ends as they are stored.
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
  // text is on disk before a Registry opens it.
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }

  // Runs `body` as a user whom the machine hive refuses: here with the
  // machine hive's lock file read-only; as root (who may write anything) in a
  // child process switched to the user nobody, with the folder handed over and
  // the machine files left to root. False when neither can be done.
  bool AsNormalUser(const std::function<void()>& body) {
    const std::string lock = dir_ + "/machine.reg.lock";
    // Append mode creates the lock file when it is missing and leaves an existing one as it is;
    // the chmod calls below need it to exist.
    std::ofstream(lock, std::ios::app).close();
    if (::geteuid() != 0) {
      ::chmod(lock.c_str(), 0444);
      // Runs in this process, so expectations inside the body are recorded directly. A failed
      // ASSERT returns from the body only, and the lock's mode is still restored afterwards.
      body();
      ::chmod(lock.c_str(), 0600);
      return true;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return false;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // Owning the folder lets nobody create the overlay and other new files in it. The lock stays
    // with root at 0644, so the child can read it but not open it for writing, which is the
    // refusal wanted.
    if (::chown(dir_.c_str(), uid, gid) != 0 || ::chmod(lock.c_str(), 0644) != 0) return false;
    if (fs::exists(dir_ + "/machine.reg") && ::chmod((dir_ + "/machine.reg").c_str(), 0644) != 0)
      return false;
    // Files the test has already made as root would also be closed to the child, yet the user's
    // own hives must stay writable for it. Those not made yet are skipped; the child creates them
    // itself.
    for (const char* own : {"user.reg", "user.reg.lock", "machine-overlay.reg"}) {
      const std::string path = dir_ + "/" + own;
      if (fs::exists(path) && ::chown(path.c_str(), uid, gid) != 0) return false;
    }
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      // The group has to change first, because after setuid to an ordinary user the process may no
      // longer change it. Exit code 3 marks a failed switch, apart from 1 for failed expectations.
      if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
      // The child has its own copy of the test state, so only its exit code carries failures back.
      // Leaving by _exit skips destructors and exit handlers, so the child does not remove the
      // temporary folder the parent still uses.
      body();
      ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A failure in the child is reported here, while the return value says only that the body was
    // run. A caller that skips on false therefore never hides a failed body.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return true;
  }
};

TEST_F(RegistryTest, EveryValueTypeRoundTripsThroughTheFile) {
  // All 256 byte values, so that no byte can be lost or changed by the hex text form.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  // Holds a quote, a backslash, a line feed and a carriage return, the four characters that need
  // an escape in the file, among Cyrillic letters that need none.
  const AnsiString text = A(u"Шрифт \"Courier\" C:\\dir\nвторая\r строка");
  {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK\\Drivers\\5.0", true));
    reg.WriteString("Text", text);
    reg.WriteString("", "default");
    reg.WriteInteger("Negative", -42);
    reg.WriteInteger("Max", 0x7fffffff);
    reg.WriteBool("Flag", true);
    reg.WriteBool("Off", false);
    reg.WriteBinaryData("All", all);
    reg.WriteBinaryData("Empty", {});
  }
  // A second object, opened without create after the first is gone, so the values have to come
  // from what was saved.
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK\\Drivers\\5.0", false));
  EXPECT_EQ(reg.ReadString("Text"), text);
  EXPECT_EQ(reg.ReadString(""), "default");
  EXPECT_EQ(reg.ReadInteger("Negative"), -42);
  EXPECT_EQ(reg.ReadInteger("Max"), 0x7fffffff);
  EXPECT_TRUE(reg.ReadBool("Flag"));
  EXPECT_FALSE(reg.ReadBool("Off"));
  EXPECT_EQ(reg.ReadBinaryData("All"), all);
  EXPECT_TRUE(reg.ReadBinaryData("Empty").empty());
  EXPECT_EQ(reg.GetDataType("Negative"), RegDataType::rdInteger);
  EXPECT_EQ(reg.GetDataType("All"), RegDataType::rdBinary);
  EXPECT_EQ(reg.GetDataType("Text"), RegDataType::rdString);

  const std::string file = ReadFile("user.reg");
  // Integers are stored as 32-bit two's complement in eight lower-case hex digits: -42 is 2^32 -
  // 42 = 4294967254 = ffffffd6.
  EXPECT_NE(file.find("\"Negative\"=dword:ffffffd6\n"), std::string::npos);
  // A bool has no type of its own in the file; true is stored as the dword 1.
  EXPECT_NE(file.find("\"Flag\"=dword:00000001\n"), std::string::npos);
  // The value with the empty name is the key's default value and is written as @ without quotes.
  EXPECT_NE(file.find("@=\"default\"\n"), std::string::npos);
  EXPECT_NE(file.find("\"Empty\"=hex:\n"), std::string::npos);
  EXPECT_NE(file.find("\"Text\"=\"Шрифт \\\"Courier\\\" C:\\\\dir\\nвторая\\r строка\"\n"),
            std::string::npos)
      << file;
  // The leading backslash only marks a path as absolute from the root; it is not part of the
  // stored key name.
  EXPECT_NE(file.find("[Software\\ORNIK\\Drivers\\5.0]\n"), std::string::npos);
}

TEST_F(RegistryTest, MissingValuesFollowTheClassLibrary) {
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
  // A missing string reads as empty, while the other readers throw. ValueExists is therefore the
  // way to tell a missing string from a stored empty one.
  EXPECT_EQ(reg.ReadString("Nothing"), "");
  EXPECT_FALSE(reg.ValueExists("Nothing"));
  EXPECT_THROW(reg.ReadInteger("Nothing"), ERegistryException);
  EXPECT_THROW(reg.ReadBool("Nothing"), ERegistryException);
  EXPECT_THROW(reg.ReadBinaryData("Nothing"), ERegistryException);
  reg.WriteString("S", "12");
  reg.WriteInteger("I", 12);
  // Types are not converted in either direction: the string "12" is not an integer, and the
  // integer 12 is neither a string nor binary data.
  EXPECT_THROW(reg.ReadInteger("S"), ERegistryException);
  EXPECT_THROW(reg.ReadString("I"), ERegistryException);
  EXPECT_THROW(reg.ReadBinaryData("I"), ERegistryException);
  try {
    // That this throws is already checked above; here the exact message, with the value's name in
    // it, is compared.
    reg.ReadInteger("Nothing");
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), u"Failed to get data for 'Nothing'");
  }
}

TEST_F(RegistryTest, KeysAndNamesAreCaseInsensitiveAndKeepTheirSpelling) {
  Registry reg;
  ASSERT_TRUE(reg.OpenKey(A(u"\\Software\\ORNIK\\Устройства\\Касса"), true));
  reg.WriteInteger("BaudRate", 9600);
  reg.CloseKey();

  ASSERT_TRUE(reg.OpenKey(A(u"\\SOFTWARE\\ornik\\УСТРОЙСТВА\\касса"), false));
  // The path comes back as it was spelled at creation, not as in this OpenKey call, and folding
  // has to work for Cyrillic as well as Latin letters.
  EXPECT_EQ(reg.CurrentPath(), A(u"Software\\ORNIK\\Устройства\\Касса"));
  EXPECT_EQ(reg.ReadInteger("baudrate"), 9600);
  reg.WriteInteger("BAUDRATE", 115200);  // replaces, keeps one value
  EXPECT_EQ(reg.GetValueNames().size(), 1u);
  EXPECT_EQ(reg.ReadInteger("BaudRate"), 115200);

  ASSERT_TRUE(reg.OpenKey(A(u"\\software\\ornik"), false));
  // Only direct children are listed: the key below this one does not appear.
  EXPECT_EQ(reg.GetKeyNames(), std::vector<AnsiString>{A(u"Устройства")});
  EXPECT_TRUE(reg.KeyExists(A(u"устройства\\КАССА")));  // relative to the open key
  EXPECT_FALSE(reg.KeyExists("Nothing"));
  ASSERT_TRUE(reg.OpenKey(A(u"Устройства"), false));  // relative open
  EXPECT_EQ(reg.CurrentPath(), A(u"Software\\ORNIK\\Устройства"));
}

TEST_F(RegistryTest, OpenWithoutCreateLeavesTheStoreAlone) {
  Registry reg;
  // Without create, a failed open must not even bring the hive file into being.
  EXPECT_FALSE(reg.OpenKey("\\Software\\Missing", false));
  EXPECT_FALSE(fs::exists(dir_ + "/user.reg"));
  // Create does not help when a name is malformed: an empty part between two backslashes, a line
  // break, which would split the header line in the file, or a name of 256 characters.
  EXPECT_FALSE(reg.OpenKey("\\Software\\\\Empty", true));
  EXPECT_FALSE(reg.OpenKey("\\Software\\Bad\nName", true));
  EXPECT_FALSE(reg.OpenKey("\\" + std::string(256, 'x'), true));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeOnly) {
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\A\\B\\C", true));
  reg.WriteInteger("x", 1);
  // AB begins with the same letter as A but is its sibling. A deletion that compared bare
  // prefixes, without the following backslash, would take it too.
  ASSERT_TRUE(reg.OpenKey("\\Software\\AB", true));
  reg.WriteInteger("y", 2);
  ASSERT_TRUE(reg.OpenKey("\\Software\\A\\B", false));

  EXPECT_TRUE(reg.DeleteKey("\\software\\a"));
  EXPECT_EQ(reg.CurrentPath(), "");  // the open key went with its parent
  EXPECT_FALSE(reg.KeyExists("\\Software\\A"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\A\\B\\C"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\AB"));
  // Nothing is left to delete the second time, so the result is false rather than an exception.
  EXPECT_FALSE(reg.DeleteKey("\\Software\\A"));
  EXPECT_FALSE(reg.DeleteKey("\\"));  // never the root

  ASSERT_TRUE(reg.OpenKey("\\Software\\AB", false));
  EXPECT_TRUE(reg.DeleteValue("Y"));
  // The first call removed the value although it was written as lower-case y; this one finds
  // nothing.
  EXPECT_FALSE(reg.DeleteValue("y"));
  EXPECT_TRUE(reg.GetValueNames().empty());
}

TEST_F(RegistryTest, ClassesRootLivesInTheMachineHive) {
  Registry reg(RootKey::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey("\\Quillon.QlinM45\\CLSID", true));
  reg.WriteString("", "{0000}");
  // The class root is a view of Software\Classes in the machine hive. Paths seen through it leave
  // that prefix out, while the same key opened through the machine root needs it.
  EXPECT_EQ(reg.CurrentPath(), "Quillon.QlinM45\\CLSID");
  Registry machine(RootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey("\\Software\\Classes\\Quillon.QlinM45\\CLSID", false));
  EXPECT_EQ(machine.ReadString(""), "{0000}");
  EXPECT_FALSE(fs::exists(dir_ + "/user.reg"));
  // A fresh object with no key opened lists the root of its view, here the top-level class names.
  EXPECT_TRUE(Registry(RootKey::HKEY_CLASSES_ROOT).GetKeyNames() ==
              std::vector<AnsiString>{"Quillon.QlinM45"});
}

TEST_F(RegistryTest, RefusedMachineWritesGoToTheUsersOverlay) {
  {
    Registry machine(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey("\\Software\\ORNIK\\Settings", true));
    machine.WriteString("Shared", "machine");
    machine.WriteString("Kept", "machine");
    // No leading backslash, so Old is made below Settings, the key opened just before.
    ASSERT_TRUE(machine.OpenKey("Old", true));
    machine.WriteInteger("Level", 1);
  }
  // Taken before the switch of user; the body compares the machine file with it byte for byte to
  // prove that no write reached it.
  const std::string before = ReadFile("machine.reg");
  const bool ran = AsNormalUser([&] {
    Registry machine(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey("\\Software\\ORNIK\\Settings", false));
    machine.WriteString("Shared", "mine");
    ASSERT_TRUE(machine.OpenKey("New", true));
    machine.WriteInteger("Level", 2);

    Registry again(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(again.OpenKey("\\Software\\ORNIK\\Settings", false));
    EXPECT_EQ(again.ReadString("Shared"), "mine");  // the overlay is read first
    EXPECT_EQ(again.ReadString("Kept"), "machine");
    // Names from both files are merged and sorted, and Shared, which is in both, is listed once.
    EXPECT_EQ(again.GetValueNames(), (std::vector<AnsiString>{"Kept", "Shared"}));
    EXPECT_EQ(again.GetKeyNames(), (std::vector<AnsiString>{"New", "Old"}));
    EXPECT_EQ(ReadFile("machine.reg"), before);
    // The overlay must belong to the user who wrote it and be closed to others, with mode 0600.
    struct stat st {};
    ASSERT_EQ(::stat(Registry::OverlayHiveFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // Removing takes back the user's own values; the machine's stay.
    EXPECT_TRUE(again.DeleteValue("Shared"));
    // With the overlay's value gone, the machine's value of the same name shows through again.
    EXPECT_EQ(again.ReadString("Shared"), "machine");
    // Kept exists only in the machine hive, so there is nothing of the user's to remove and the
    // result is false.
    EXPECT_FALSE(again.DeleteValue("Kept"));
    EXPECT_TRUE(again.DeleteKey("New"));
    EXPECT_FALSE(again.KeyExists("New"));
    EXPECT_FALSE(again.DeleteKey("Old"));
    EXPECT_TRUE(again.KeyExists("Old"));
    EXPECT_EQ(ReadFile("machine.reg"), before);
  });
  if (!ran) GTEST_SKIP() << "cannot act as a user the machine hive refuses";
}

TEST_F(RegistryTest, ClassRegistrationsOfTheUserComeFirst) {
  {
    Registry classes(RootKey::HKEY_CLASSES_ROOT);
    ASSERT_TRUE(classes.OpenKey("\\Quillon.QlinM45\\CLSID", true));
    classes.WriteString("", "{machine}");
    // A class known to the machine alone, to show that the user's registrations add to the
    // machine's and do not hide them.
    ASSERT_TRUE(classes.OpenKey("\\Machine.Only", true));
    Registry user;
    ASSERT_TRUE(user.OpenKey("\\Software\\Classes\\Quillon.QlinM45\\CLSID", true));
    user.WriteString("", "{user}");
  }
  Registry classes(RootKey::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(classes.OpenKey("\\Quillon.QlinM45\\CLSID", false));
  EXPECT_EQ(classes.ReadString(""), "{user}");
  EXPECT_TRUE(classes.KeyExists("\\Machine.Only"));
  // Back to the root, so that the listing below covers the top-level classes of both hives.
  classes.CloseKey();
  EXPECT_EQ(classes.GetKeyNames(), (std::vector<AnsiString>{"Machine.Only", "Quillon.QlinM45"}));

  const std::string before = ReadFile("machine.reg");
  const bool ran = AsNormalUser([&] {
    Registry reg(RootKey::HKEY_CLASSES_ROOT);
    // A refused class write goes to Software\Classes in the user's hive, where it takes precedence
    // on reading. The machine overlay is not used, and the check below expects no such file.
    ASSERT_TRUE(reg.OpenKey("\\Quillsrv.Quillsrv45\\CLSID", true));
    reg.WriteString("", "{84C5AD5A}");
    Registry user;
    ASSERT_TRUE(user.OpenKey("\\Software\\Classes\\Quillsrv.Quillsrv45\\CLSID", false));
    EXPECT_EQ(user.ReadString(""), "{84C5AD5A}");
    EXPECT_FALSE(fs::exists(Registry::OverlayHiveFile()));
    EXPECT_EQ(ReadFile("machine.reg"), before);
    EXPECT_TRUE(reg.DeleteKey("\\Quillsrv.Quillsrv45"));
    EXPECT_FALSE(reg.KeyExists("\\Quillsrv.Quillsrv45"));
  });
  if (!ran) GTEST_SKIP() << "cannot act as a user the machine hive refuses";
}

TEST_F(RegistryTest, OnlyARefusalSendsAMachineWriteToTheOverlay) {
  Registry machine(RootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey("\\Software\\Test", true));
  machine.WriteInteger("x", 1);
  EXPECT_FALSE(fs::exists(Registry::OverlayHiveFile()));
  // A lock that cannot be opened for another reason is a failure, not a refusal.
  fs::create_directory(dir_ + "/machine.reg.lock.dir");
  // A directory at the lock's path makes an open for writing fail with EISDIR instead of a
  // permission error. Unlike a read-only mode, this also stops root.
  fs::remove(dir_ + "/machine.reg.lock");
  fs::rename(dir_ + "/machine.reg.lock.dir", dir_ + "/machine.reg.lock");
  EXPECT_THROW(machine.WriteInteger("x", 2), ERegistryException);
  EXPECT_FALSE(fs::exists(Registry::OverlayHiveFile()));
  // The failed write leaves the old value readable through the same object.
  EXPECT_EQ(machine.ReadInteger("x"), 1);
}

TEST_F(RegistryTest, ReplaceTreeSwapsOneKeysTreeInOneSave) {
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Tree\\Gone", true));
  reg.WriteInteger("v", 1);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Tree", false));
  reg.WriteString("Old", "x");
  ASSERT_TRUE(reg.OpenKey("\\Software\\TreeNext", true));  // shares the name's start
  reg.WriteInteger("v", 2);

  // A registry held in memory serves as the source: the new tree is built in full there, and the
  // file changes only when ReplaceTree saves it.
  Registry tree(RootKey::HKEY_CURRENT_USER, Registry::kInMemory);
  EXPECT_TRUE(tree.InMemory());
  // Lower case on purpose: the source tree is found without regard to case, and the target takes
  // its spelling from the path given to ReplaceTree.
  ASSERT_TRUE(tree.OpenKey("\\software\\tree\\Device1", true));
  tree.WriteString("DeviceName", A(u"Касса"));
  ASSERT_TRUE(tree.OpenKey("\\software\\tree", false));
  tree.WriteInteger("CurrentDevice", 1);
  EXPECT_FALSE(fs::exists(dir_ + "/machine.reg"));

  reg.CloseKey();
  reg.ReplaceTree("\\Software\\Tree", tree);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Tree", false));
  // Old and Gone are not in the source, so they are gone here: the tree is replaced, not merged.
  EXPECT_EQ(reg.GetValueNames(), std::vector<AnsiString>{"CurrentDevice"});
  EXPECT_EQ(reg.GetKeyNames(), std::vector<AnsiString>{"Device1"});
  EXPECT_EQ(reg.CurrentPath(), "Software\\Tree");  // spelled as the replace named it
  ASSERT_TRUE(reg.OpenKey("Device1", false));
  EXPECT_EQ(reg.ReadString("DeviceName"), A(u"Касса"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\TreeNext", false));
  EXPECT_EQ(reg.ReadInteger("v"), 2);

  // And back: a snapshot in memory of what the files hold.
  Registry copy(RootKey::HKEY_CURRENT_USER, Registry::kInMemory);
  // The roles can be swapped, with a file-backed source and a target in memory. The path is
  // absolute, so it does not matter that reg has TreeNext open.
  copy.ReplaceTree("\\Software\\Tree", reg);
  EXPECT_TRUE(copy.KeyExists("\\Software\\Tree\\Device1"));
  EXPECT_FALSE(copy.KeyExists("\\Software\\TreeNext"));

  // A tree the source lacks is removed.
  Registry empty(RootKey::HKEY_CURRENT_USER, Registry::kInMemory);
  reg.ReplaceTree("\\Software\\Tree", empty);
  EXPECT_FALSE(reg.KeyExists("\\Software\\Tree"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\TreeNext"));
  // Replacing the root would wipe the whole hive, so it is refused with an exception; DeleteKey
  // answers the same path with false.
  EXPECT_THROW(reg.ReplaceTree("\\", empty), ERegistryException);
}

TEST_F(RegistryTest, AFailedReplaceLeavesTheOldTree) {
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Tree\\Device1", true));
  reg.WriteInteger("CommN", 3);
  const std::string before = ReadFile("user.reg");
  // The lock path becomes a directory, so the save fails before anything is written.
  fs::remove(dir_ + "/user.reg.lock");
  fs::create_directory(dir_ + "/user.reg.lock");  // the save cannot take its lock
  Registry tree(RootKey::HKEY_CURRENT_USER, Registry::kInMemory);
  ASSERT_TRUE(tree.OpenKey("\\Software\\Tree\\Device2", true));
  EXPECT_THROW(reg.ReplaceTree("\\Software\\Tree", tree), ERegistryException);
  EXPECT_EQ(ReadFile("user.reg"), before);
  // The open object must not keep the new tree after the failed save either; it still reads the
  // old value.
  EXPECT_EQ(reg.ReadInteger("CommN"), 3);
}

TEST_F(RegistryTest, HiveFilesFollowTheEnvironment) {
  // The folder is looked up at each call, not once per process: the same functions give other
  // paths after the variables change below.
  EXPECT_EQ(Registry::HiveFile(RootKey::HKEY_CURRENT_USER), dir_ + "/user.reg");
  EXPECT_EQ(Registry::HiveFile(RootKey::HKEY_LOCAL_MACHINE), dir_ + "/machine.reg");
  EXPECT_EQ(Registry::OverlayHiveFile(), dir_ + "/machine-overlay.reg");
  ::unsetenv("FISCAL_REGISTRY_DIR");
  ::setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(Registry::HiveFile(RootKey::HKEY_CURRENT_USER),
            "/x/cfg/fiscal-drivers/registry/user.reg");
  // The machine hive is shared by all users, so XDG_CONFIG_HOME does not move it; the user's hive
  // and the overlay do follow it.
  EXPECT_EQ(Registry::HiveFile(RootKey::HKEY_LOCAL_MACHINE),
            "/etc/fiscal-drivers/registry/machine.reg");
  EXPECT_EQ(Registry::OverlayHiveFile(), "/x/cfg/fiscal-drivers/registry/machine-overlay.reg");
}

TEST_F(RegistryTest, CorruptFileIsReadAsFarAsItIsSound) {
  // Each damaged line is dropped alone and reading goes on with the next. A bad header also ends
  // the key before it, so Lost and Lost2 are dropped rather than added to Software\Good. A dword
  // needs exactly eight digits, and hex bytes need two digits each with no comma at the end.
  static const char kText[] =
      "garbage before any key\n"
      "\"Orphan\"=\"x\"\n"
      "[Software\\Good]\r\n"
      "\"S\"=\"ok\"\r\n"
      "\"Unterminated\"=\"abc\n"
      "\"BadEscape\"=\"a\\qb\"\n"
      "\"Trailing\"=\"a\" junk\n"
      "\"Dword\"=dword:0000002a\n"
      "\"LongDword\"=dword:000000002a\n"
      "\"BadDword\"=dword:xyz\n"
      "\"Hex\"=hex:01,ff\n"
      "\"BadHex\"=hex:01,f\n"
      "\"BadHex2\"=hex:01,\n"
      "\"Unknown\"=qword:1\n"
      "[Software\\\\Broken]\n"
      "\"Lost\"=\"x\"\n"
      "[Software\\Unclosed\n"
      "\"Lost2\"=\"x\"\n"
      "[Software\\Good\\Sub]\n"
      "\"Bytes\"=\"\xff\xfe\"\n"
      "\"Nul\"=\"a\0b\"\n";
  // The explicit length is needed because the text holds a zero byte, at which a plain C string
  // would end; the - 1 leaves out the terminating zero.
  WriteFile("user.reg", std::string(kText, sizeof kText - 1));
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Good", false));
  EXPECT_EQ(reg.ReadString("S"), "ok");
  EXPECT_EQ(reg.ReadInteger("Dword"), 42);
  EXPECT_EQ(reg.ReadBinaryData("Hex"), (std::vector<std::uint8_t>{1, 0xff}));
  auto names = reg.GetValueNames();
  EXPECT_EQ(names, (std::vector<AnsiString>{"Dword", "Hex", "S"}));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<AnsiString>{"Sub"});
  ASSERT_TRUE(reg.OpenKey("Sub", false));
  // The bytes FF and FE are not valid UTF-8; each is read as one question mark and the value is
  // kept.
  EXPECT_EQ(reg.ReadString("Bytes"), "??");
  EXPECT_EQ(reg.ReadString("Nul"), std::string("a\0b", 3));
  reg.CloseKey();
  EXPECT_EQ(reg.GetKeyNames(), std::vector<AnsiString>{"Software"});
  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  // Neither Broken nor Unclosed became a key, although the text has values below both headers.
  EXPECT_EQ(reg.GetKeyNames(), std::vector<AnsiString>{"Good"});
}

TEST(RegistryFile, SerializeAndParseAreInverse) {
  registry_file::Hive hive;
  auto& key = hive.Ensure("Software\\Ключ");
  registry_file::Value v;
  v.name = "Имя \"с\" \\ кавычками\n";
  v.text = "значение\r\n\"\\";
  // Values are keyed by the folded name while the value itself keeps the original spelling.
  // Storing under the plain name would break lookups that ignore case.
  key.values[registry_file::Fold(v.name)] = v;
  const std::string text = registry_file::Serialize(hive);
  // Compares text with text, so a second round must change nothing; the checks below then compare
  // the parsed fields with the originals.
  EXPECT_EQ(registry_file::Serialize(registry_file::Parse(text)), text);
  const auto back = registry_file::Parse(text);
  const auto* k = back.Find("SOFTWARE\\КЛЮЧ");
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->values.size(), 1u);
  EXPECT_EQ(k->values.begin()->second.name, v.name);
  EXPECT_EQ(k->values.begin()->second.text, v.text);
}

// A writer process replaces a large value over and over and is killed at an
// arbitrary moment; every read meanwhile and after sees one whole version.
TEST_F(RegistryTest, SavesAreAtomicForReadersAndAfterACrash) {
  // Large enough that a save written straight into the file could be caught half done by a reader.
  const std::size_t size = 200000;
  {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Atomic", true));
    reg.WriteString("Big", std::string(size, 'a'));
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Registry reg;
    reg.OpenKey("\\Software\\Atomic", false);
    // Has no end of its own, so the child never returns into the test code; only the kill stops
    // it. The first write is all b, then the letters alternate, so a mix of versions would show.
    for (int i = 0;; ++i) reg.WriteString("Big", std::string(size, i % 2 ? 'a' : 'b'));
  }
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Atomic", false));
  int seenB = 0;
  // Stops after three reads of the b version, which shows that the writer is at work, or after 200
  // reads on a machine where it hardly gets to run.
  for (int i = 0; i < 200 && seenB < 3; ++i) {
    const AnsiString v = reg.ReadString("Big");
    ASSERT_EQ(v.size(), size);
    ASSERT_TRUE(v == std::string(size, 'a') || v == std::string(size, 'b'));
    seenB += v[0] == 'b';
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Read only after waitpid has returned, so no writer is left and this is the state the killed
  // process left behind.
  const AnsiString v = reg.ReadString("Big");
  ASSERT_EQ(v.size(), size);
  EXPECT_TRUE(v == std::string(size, 'a') || v == std::string(size, 'b'));
}

}  // namespace
}  // namespace fiscal
