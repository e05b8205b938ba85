// The settings file: keys matched without case, values limited as the window
// needs, absent or non-numeric values left at their defaults, the text written
// in the keys' order, and the file replaced as a whole.

#include "service/kalvimo/kalvimo_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace kalvimo {
namespace {

// Three pages make 0 to 2 the valid range for ActiveConsole.
constexpr int kPages = 3;

// The timeouts and the catch flags are not set here, so they keep the values the structure itself
// starts with.
TKalvimoSettings Defaults() {
  TKalvimoSettings d;
  d.Placement = {0, 1, -1, -1, -1, -1, 10, 20, 698, 474};
  d.ActiveConsole = 1;
  d.Port = 5;
  d.BaudRate = 19200;
  return d;
}

TKalvimoSettings Parse(const std::string& text) {
  return ParseKalvimoSettings(text, Defaults(), kPages);
}

TEST(KalvimoSettingsTest, LimitsOfTheConnectionAndTheConsole) {
  struct Case {
    const char* text;
    int console, port, baud, intTimeout, extTimeout;
  };
  // Numbers out of range are handled in two ways. Console, port and timeouts move to the nearest
  // limit: port 0 becomes 1, 99 becomes 24, and a timeout of -5 becomes 0. A baud rate that is not
  // accepted, such as 38400, falls back to the default 19200.
  const Case cases[] = {
      {"[MainWnd]\nActiveConsole=3\n", 2, 5, 19200, 1000, 30000},
      {"[MainWnd]\nActiveConsole=-1\n", 0, 5, 19200, 1000, 30000},
      {"[MainWnd]\nActiveConsole=2\n", 2, 5, 19200, 1000, 30000},
      {"[Connection]\nPort=0\n", 1, 1, 19200, 1000, 30000},
      {"[Connection]\nPort=99\n", 1, 24, 19200, 1000, 30000},
      {"[Connection]\nPort=24\nBaudRate=115200\n", 1, 24, 115200, 1000, 30000},
      {"[Connection]\nBaudRate=38400\n", 1, 5, 19200, 1000, 30000},
      {"[Connection]\nBaudRate=9600\nIntTimeout=-5\nExtTimeout=-1\n", 1, 5, 9600, 0, 0},
      {"[Connection]\nIntTimeout=0\nExtTimeout=2147483647\n", 1, 5, 19200, 0, 2147483647},
  };
  for (const Case& c : cases) {
    const TKalvimoSettings s = Parse(c.text);
    EXPECT_EQ(s.ActiveConsole, c.console) << c.text;
    EXPECT_EQ(s.Port, c.port) << c.text;
    EXPECT_EQ(s.BaudRate, c.baud) << c.text;
    EXPECT_EQ(s.IntTimeout, c.intTimeout) << c.text;
    EXPECT_EQ(s.ExtTimeout, c.extTimeout) << c.text;
  }
}

TEST(KalvimoSettingsTest, NamesWithoutCaseAndValuesThatAreNoNumbers) {
  // The text starts with a UTF-8 byte order mark and has CRLF line ends; neither may spoil the
  // first section name or the values.
  const TKalvimoSettings s = Parse(
      "\xEF\xBB\xBF[mainwnd]\r\nSHOWCMD = 3\r\nstatuswidth=\"200\"\r\ncatchsend=0\r\n"
      "CatchReceive=yes\r\nNormalPosLeft=12abc\r\nNormalPosTop=\r\nMinPosX=99999999999\r\n"
      "[CONNECTION]\r\nport= 7 \r\nBaudRate=+57600\r\nIntTimeout=0x10\r\n");
  // Blanks around the equals sign are dropped.
  EXPECT_EQ(s.Placement.ShowCmd, 3);
  // Quotes around a value are dropped before it is read as a number.
  EXPECT_EQ(s.StatusWidth, 200);
  EXPECT_FALSE(s.CatchSend);
  EXPECT_TRUE(s.CatchReceive);               // "yes" is no number: the default
  EXPECT_EQ(s.Placement.NormalPosLeft, 10);  // likewise
  EXPECT_EQ(s.Placement.NormalPosTop, 20);   // empty
  EXPECT_EQ(s.Placement.MinPosX, -1);        // out of range
  EXPECT_EQ(s.Port, 7);
  // A leading plus sign is accepted.
  EXPECT_EQ(s.BaudRate, 57600);
  // Only decimal digits count, so "0x10" is neither 16 nor 0 but leaves the default.
  EXPECT_EQ(s.IntTimeout, Defaults().IntTimeout);
}

TEST(KalvimoSettingsTest, AnEmptyOrForeignTextKeepsTheDefaults) {
  EXPECT_EQ(Parse(""), Defaults());
  // Port=3 stands in a section that is not read, and "[MainWnd" without its closing bracket opens
  // no section, so flags=1 is lost too.
  EXPECT_EQ(Parse("garbage\n[Other]\nPort=3\n[MainWnd\nflags=1\n"), Defaults());
}

TEST(KalvimoSettingsTest, TheTextHasEveryKeyInItsOrderAndReadsBack) {
  // The values lie within the limits, so parsing must not alter them. Nearly all differ from the
  // defaults, so a key lost on the way would show up in the comparison at the end.
  TKalvimoSettings s;
  s.Placement = {2, 3, -32000, -32000, -1, -1, 100, 50, 788, 484};
  s.ActiveConsole = 2;
  s.StatusWidth = 240;
  s.CatchSend = false;
  s.Port = 12;
  s.BaudRate = 115200;
  s.IntTimeout = 0;
  s.ExtTimeout = 60000;
  const std::string text = SerializeKalvimoSettings(s);
  EXPECT_EQ(text,
            "[MainWnd]\nflags=2\nShowCmd=3\nMinPosX=-32000\nMinPosY=-32000\nMaxPosX=-1\n"
            "MaxPosY=-1\nNormalPosLeft=100\nNormalPosTop=50\nNormalPosRight=788\n"
            "NormalPosBottom=484\nActiveConsole=2\nStatusWidth=240\nCatchSend=0\n"
            "CatchReceive=1\n[Connection]\nPort=12\nBaudRate=115200\nIntTimeout=0\n"
            "ExtTimeout=60000\n");
  EXPECT_EQ(Parse(text), s);
}

TEST(KalvimoSettingsTest, FileRoundTripMissingFileAndFailedWrite) {
  fiscal::test::TempDir dir("kalvimo");
  const std::string path = dir.String() + "/config/fiscal-drivers/kalvimo.ini";
  // A missing file is no error: it gives the defaults.
  EXPECT_EQ(LoadKalvimoSettings(path, Defaults(), kPages), Defaults());

  TKalvimoSettings s = Defaults();
  s.Port = 9;
  s.CatchReceive = false;
  // An empty result means success. Saving also has to create the two folders above the file.
  ASSERT_EQ(SaveKalvimoSettings(path, s), std::nullopt);
  EXPECT_EQ(LoadKalvimoSettings(path, Defaults(), kPages), s);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask removes the file type bits. What remains lets only the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The file is replaced, never written over in place.
  ino_t before = st.st_ino;
  s.Port = 10;
  ASSERT_EQ(SaveKalvimoSettings(path, s), std::nullopt);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The new file is created while the old one still exists, so the two cannot share an inode
  // number. An equal number would mean writing in place.
  EXPECT_NE(st.st_ino, before);
  EXPECT_EQ(LoadKalvimoSettings(path, Defaults(), kPages).Port, 10);

  // A folder that cannot be made: the failure names the file and its reason.
  { std::ofstream(dir.String() + "/plain") << "x"; }
  // "plain" is an ordinary file, so no folder of that name can be made, whatever rights the test
  // runs with.
  const auto error = SaveKalvimoSettings(dir.String() + "/plain/kalvimo.ini", s);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("plain/kalvimo.ini"), std::string::npos) << *error;
}

TEST(KalvimoSettingsTest, ThePathFollowsXdgConfigHome) {
  fiscal::test::ScopedEnv xdg("XDG_CONFIG_HOME", "/some/where");
  // The variable replaces the base folder only; the subfolder and the file name are always added.
  EXPECT_EQ(KalvimoSettingsPath(), "/some/where/fiscal-drivers/kalvimo.ini");
}

}  // namespace
}  // namespace kalvimo
