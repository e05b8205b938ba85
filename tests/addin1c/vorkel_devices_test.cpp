/*
 * Checks reading, saving and searching the list of logical devices against a registry store in a
 * temporary directory. Googletest builds a new fixture object for each test, so every test starts
 * with a store of its own and writes the devices it needs.
 */
#include "addin1c/vorkel_devices.h"

#include <gtest/gtest.h>

#include "tests/addin1c/devices_fixture.h"

namespace fiscal::addin1c {
namespace {

class DevicesTest : public ::testing::Test, public test::DevicesStore {};

TEST_F(DevicesTest, NumberedSubkeysAreListedInOrderAndOthersLeftOut) {
  WriteDevice("2", u"Касса два", 2);
  WriteDevice("10", u"Десять", 4);
  WriteDevice("1", u"One", 1);
  WriteDevice("x", u"not a number", 1);
  // Numbered, yet expected to be left out, because its ErrLogging value is missing.
  WriteDevice("7", u"no logging value", 1, false);
  {
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\" + GetDevicesKeyPath(), false));
    reg.WriteInteger("DefaultDevNumber", 2);
  }
  const TDeviceList list = ReadDevices();
  // Of five subkeys "x" and "7" drop out. The rest come in numeric order 1, 2, 10, where text
  // order would put 10 before 2.
  ASSERT_EQ(list.Devices.size(), 3u);
  EXPECT_EQ(list.DefaultDevNumber, 2);
  EXPECT_EQ(list.Devices[0].GetCaption(false), u"1. One");
  EXPECT_EQ(list.Devices[1].GetCaption(true), u"2*. Касса два");
  EXPECT_EQ(list.Devices[2].Number, 10);
  EXPECT_EQ(list.Devices[1].BaudRate, 19200);
  EXPECT_FALSE(list.Devices[1].ErrLogging);

  SaveDevices(list);
  Registry reg(RootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\" + GetDevicesKeyPath(), false));
  std::vector<AnsiString> names = reg.GetKeyNames();
  std::sort(names.begin(), names.end());
  // Saving replaces the whole set, so the subkeys "7" and "x" are gone. The names are sorted as
  // text here, hence "10" before "2".
  EXPECT_EQ(names, (std::vector<AnsiString>{"1", "10", "2"}));
  EXPECT_EQ(reg.ReadInteger("DefaultDevNumber"), 2);

  TDeviceList none = list;
  // A default of 0 stands for none: the save must remove the stored value 2.
  none.DefaultDevNumber = 0;
  SaveDevices(none);
  ASSERT_TRUE(reg.OpenKey("\\" + GetDevicesKeyPath(), false));
  EXPECT_FALSE(reg.ValueExists("DefaultDevNumber"));
  EXPECT_EQ(ReadDevices().Devices.size(), 3u);
}

TEST_F(DevicesTest, InsertIndexFindsTheNumberOrItsPlace) {
  std::vector<TSettingsSet> devices;
  for (int n : {1, 2, 5, 10}) devices.emplace_back(n, u"");
  struct Case {
    int number;
    std::size_t index;
    bool found;
  };
  // In 1, 2, 5, 10 the absent 7 belongs at index 3, before the 10; 99 belongs at the end, index 4.
  const Case cases[] = {{0, 0, false}, {1, 0, true},  {5, 2, true},
                        {7, 3, false}, {10, 3, true}, {99, 4, false}};
  for (const auto& c : cases) {
    const TInsertIndex at = FindInsertIndex(devices, c.number);
    EXPECT_EQ(at.Index, c.index) << c.number;
    EXPECT_EQ(at.Found, c.found) << c.number;
  }
  EXPECT_FALSE(FindInsertIndex({}, 3).Found);
}

TEST_F(DevicesTest, ASaveThatCannotBeWrittenLeavesTheOldListWhole) {
  WriteDevice("1", u"One", 1);
  WriteDevice("2", u"Two", 2);
  // Taken before locking. Hives reads only .reg files, so the lock directories do not disturb the
  // comparison.
  const std::string before = Hives();
  LockHives();
  TDeviceList list;
  list.Devices.emplace_back(3, u"Three");
  EXPECT_THROW(SaveDevices(list), ERegistryException);
  EXPECT_EQ(Hives(), before);
  // Reading still works while the locks are blocked, and finds the two old devices, not the one in
  // the failed list.
  EXPECT_EQ(ReadDevices().Devices.size(), 2u);
}

}  // namespace
}  // namespace fiscal::addin1c
