/*
 * Checks how a list of device settings is loaded from and saved to a registry hive, kept as a text
 * file in a temporary directory. Cases write the hive text themselves or let Save write it, then
 * compare the loaded list, the stored subkeys or the raw file. Fake protocol makers append rows to
 * one shared vector, which shows the object made, its property bag and whether it still lives;
 * SetUp empties that vector before a case starts. The later cases cover the encrypted access
 * password: its stored form, the upgrade of a plain value, damage, a lost key file and saves that
 * fail.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "driver/common/driver_errors.h"
#include "driver/protocols/quillon_logical_devices.h"
#include "platform/registry/registry_file.h"
#include "platform/secrets/secrets.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using fiscal::Registry;
using fiscal::RootKey;
using Bytes = std::vector<std::uint8_t>;

// Has no leading backslash because it also stands between the brackets of the hive text; the
// OpenKey calls put one in front.
const std::string kKey = "Software\\ORNIK\\Drivers\\5.0\\ECRs\\Zelto";

// A protocol object that records its making and its end; what its device
// hands it stands in its AccessPassword and UseAccessPassword fields.
struct MadeObject {
  int protocol;
  TProperty* properties;
  TInternal* object;
  // Cleared by the FakeProtocol destructor. The row outlives its object, so the object pointer
  // must not be followed once this is false.
  bool alive = true;
};
// Within a case rows are only appended, never removed, so the index of a row keeps identifying its
// object.
std::vector<MadeObject> made;

// Reports its own destruction through its row in made, which is how a case sees that a replaced
// object was really freed.
class FakeProtocol : public TInternal {
 public:
  FakeProtocol(TProperty& properties, std::size_t index) : TInternal(properties), index_(index) {}
  ~FakeProtocol() override { made[index_].alive = false; }

 private:
  // An index and not a pointer to the row, since a push_back into made can move the rows.
  std::size_t index_;
};

// The protocol number is a template argument, so a maker stays a plain function pointer for the
// table and can still record which row was used.
template <int Protocol>
std::unique_ptr<TInternal> MakeFake(TProperty& properties, TLocalServer*) {
  // made.size() is read before the push_back below and so equals the index the new row will get.
  // In the other order the destructor would mark one row too far.
  auto object = std::make_unique<FakeProtocol>(properties, made.size());
  made.push_back({Protocol, &properties, object.get()});
  return object;
}

// Row 2 has no maker yet: it makes the base object.
// clang-format off
constexpr TProtocolMaker kFakeMakerRows[] = {
    {0, "Fake0", &MakeFake<0>}, {1, "Fake1", &MakeFake<1>}, {2, "Base", nullptr},
    {3, "Fake3", &MakeFake<3>}};
// clang-format on
constexpr TProtocolMakers kFakeMakers = kFakeMakerRows;

class LogicalDevicesTest : public ::testing::Test {
 protected:
  // Declaration order matters here: the directory has to exist before dir_ and env_ take its path,
  // and it is destroyed after both of them.
  fiscal::test::TempDir temp_{"devices"};
  std::string dir_ = temp_.String();
  // Leads the registry to the temporary directory, so that Load and Save work on the file named by
  // HivePath.
  fiscal::test::ScopedEnv env_{"FISCAL_REGISTRY_DIR", dir_};
  TProperty bagStore_;
  TProperty* const bag_ = &bagStore_;

  void SetUp() override { made.clear(); }

  std::string HivePath() const { return dir_ + "/user.reg"; }
  // Returns the raw bytes of the file, so callers can search the stored text itself. A missing
  // file gives an empty string.
  std::string ReadHive() const {
    std::ifstream in(HivePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The hive holding these sections of the devices' key: "" is the key
  // itself, "Device1" a subkey; each with its value lines.
  void WriteHive(const std::vector<std::pair<std::string, std::string>>& sections) const {
    // The pair "Device1" and some value lines becomes a bracketed line of kKey, a backslash and
    // Device1, followed by those lines. An empty name leaves out the backslash, which gives the
    // key itself.
    std::string text;
    for (const auto& [sub, lines] : sections)
      text += "[" + kKey + (sub.empty() ? "" : "\\" + sub) + "]\n" + lines + "\n";
    // Opening for output truncates, so a call replaces the whole hive. The temporary stream is
    // closed at the end of the statement, before a Load can read the file.
    std::ofstream(HivePath(), std::ios::binary) << text;
  }
  static fiscal::registry_file::Hive ParsedHive(const std::string& text) {
    return fiscal::registry_file::Parse(text);
  }
  // Null stands for a missing key as well as for a missing value. The result points into the hive
  // passed in, so the caller must keep that hive in a variable while using it.
  static const fiscal::registry_file::Value* StoredValue(const fiscal::registry_file::Hive& hive,
                                                         const std::string& sub,
                                                         const std::string& name) {
    const auto* key = hive.Find(kKey + (sub.empty() ? "" : "\\" + sub));
    if (key == nullptr) return nullptr;
    // The values are indexed by folded name, so the name must be folded before the lookup.
    auto it = key->values.find(fiscal::registry_file::Fold(name));
    return it == key->values.end() ? nullptr : &it->second;
  }
  // Goes through Registry and not the file text. A key that cannot be opened gives an empty list.
  std::vector<fiscal::AnsiString> StoredSubkeys() const {
    Registry reg;
    if (!reg.OpenKey("\\" + kKey, false)) return {};
    return reg.GetKeyNames();
  }

 private:
};

// These are the settings of a device fresh from CreateDevice. A device loaded without a stored
// DeviceName differs in one point: its name is empty.
void ExpectDefaults(const TLogicalDevice& d) {
  EXPECT_EQ(d.Name(), fiscal::WideToAnsi(u"Без названия"));
  EXPECT_EQ(d.Protocol(), 1);
  EXPECT_EQ(d.CommN(), 1);
  EXPECT_EQ(d.BaudRate(), 18);
  EXPECT_EQ(d.MachineName(), "");
  EXPECT_EQ(d.AccessPassword(), 0);
  EXPECT_TRUE(d.UseAccessPassword());
  EXPECT_FALSE(d.DeviceEnabled());
}

TEST_F(LogicalDevicesTest, AMissingOrEmptyKeyLoadsNothingAndRaises) {
  TLogicalDevices list(bag_);
  // Set to the opposite of the 0 stored further down, so a failed Load that took the stored value
  // over would show.
  list.SetLowLevelLogEnabled(true);
  EXPECT_THROW(list.Load(), fiscal::ERegistryException);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.CurrentIndex(), -1);
  EXPECT_TRUE(list.LowLevelLogEnabled());  // unchanged
  EXPECT_FALSE(fs::exists(HivePath()));

  // The key exists now, but its one subkey has a number above kMaxDeviceNumber. It does not count
  // as a device, so Load raises just as it did for the missing key.
  WriteHive({{"", "\"CurrentDevice\"=dword:00000001\n\"LowLevelLogEnabled\"=dword:00000000"},
             {"Device100", "\"CommN\"=dword:00000002"}});
  EXPECT_THROW(list.Load(), fiscal::ERegistryException);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(list.LowLevelLogEnabled());

  // What the automation object does then: one device with the defaults.
  TLogicalDevice& d = list.CreateDevice();
  EXPECT_EQ(d.Number(), 1);
  EXPECT_EQ(list.CurrentIndex(), 0);
  EXPECT_EQ(list.GetCurrent(), &d);
  ExpectDefaults(d);
}

TEST_F(LogicalDevicesTest, DevicesLoadInNumberOrderAndAnAddedOneTakesTheGap) {
  // The sections are out of order, and two names only look like devices: Device0 is below the
  // first number and Device01 has a leading zero. Neither is loaded, which leaves devices 1 and 3.
  WriteHive({{"", "\"CurrentDevice\"=dword:00000003"},
             {"Device3", "\"DeviceName\"=\"Третья\"\n\"CommN\"=dword:00000003"},
             {"Device1", "\"DeviceName\"=\"Первая\""},
             {"Device0", ""},
             {"Device01", ""}});
  TLogicalDevices list(bag_);
  list.Load();
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetItem(0)->Number(), 1);
  EXPECT_EQ(list.GetItem(0)->Name(), fiscal::WideToAnsi(u"Первая"));
  EXPECT_EQ(list.GetItem(1)->Number(), 3);
  EXPECT_EQ(list.GetItem(1)->CommN(), 3);
  // CurrentDevice stores a device number, not an index: number 3 is found at index 1.
  EXPECT_EQ(list.CurrentIndex(), 1);
  EXPECT_EQ(list.GetCurrentNumber(), 3);

  // Numbers 1 and 3 are taken, so the lowest free one is 2. The creation after it finds 1 to 3
  // taken and gets 4.
  TLogicalDevice& added = list.CreateDevice();
  EXPECT_EQ(added.Number(), 2);
  EXPECT_EQ(list.CurrentIndex(), 2);  // appended, not sorted in
  EXPECT_EQ(list.CreateDevice().Number(), 4);
}

// Whatever "CurrentDevice" says, the devices stay: the lowest-numbered one is
// current when it names none of them, and a later save keeps them all.
TEST_F(LogicalDevicesTest, ACurrentDeviceThatIsNotThereSelectsTheLowest) {
  // In turn: a number no device has, no value at all, text in place of an integer, and all bits
  // set, which is -1 when read as signed. With devices 2 and 7 stored, index 0 means number 2.
  const char* const keyValues[] = {
      "\"CurrentDevice\"=dword:00000005",
      "",
      "\"CurrentDevice\"=\"2\"",
      "\"CurrentDevice\"=dword:ffffffff",
  };
  for (const char* values : keyValues) {
    SCOPED_TRACE(values);
    // Written anew in each pass, because the Save at the end of the previous pass has changed the
    // hive.
    WriteHive({{"", values}, {"Device2", "\"CommN\"=dword:00000002"}, {"Device7", ""}});
    TLogicalDevices list(bag_);
    ASSERT_NO_THROW(list.Load());
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.CurrentIndex(), 0);
    EXPECT_EQ(list.GetCurrentNumber(), 2);
    // A save removes the subkeys of devices that are not in the list, so a device lost during the
    // load would disappear from the store here.
    list.Save();
    EXPECT_EQ(StoredSubkeys(), (std::vector<fiscal::AnsiString>{"Device2", "Device7"}));
  }
}

// Each row stores one unusual value and checks the setting that results. The neighbouring CommN
// shows that a bad value costs only its own setting and does not stop the load.
TEST_F(LogicalDevicesTest, EachValueFallsBackOnItsOwn) {
  struct Case {
    const char* name;
    const char* lines;
    void (*check)(const TLogicalDevice&);
    bool withCommN = true;  // also stores "CommN" 7, which must load intact
  };
  // Protocols 7 and -1 fall back to 1, while 0 and 3 are kept. UseAccessPassword goes by its low
  // byte: 0x100 ends in 00 and is false, 0x101 ends in 01 and is true. BaudRate 0x12c is 300 and
  // becomes 18; it is not cut to its low byte, 44. A value of the wrong type counts as absent, and
  // a two-byte binary password, too short for an encrypted one, gives 0.
  const Case cases[] = {
      {"nothing stored", "",
       [](const TLogicalDevice& d) {
         EXPECT_EQ(d.Name(), "");  // a stored device without a name has none
         EXPECT_EQ(d.Protocol(), 1);
         EXPECT_EQ(d.BaudRate(), 18);
         EXPECT_EQ(d.MachineName(), "");
         EXPECT_EQ(d.AccessPassword(), 0);
         EXPECT_TRUE(d.UseAccessPassword());
         EXPECT_EQ(d.CommN(), 1);
       },
       false},
      {"CommN as text", "\"CommN\"=\"7\"", [](const TLogicalDevice& d) { EXPECT_EQ(d.CommN(), 1); },
       false},
      {"Protocol 7", "\"Protocol\"=dword:00000007",
       [](const TLogicalDevice& d) { EXPECT_EQ(d.Protocol(), 1); }},
      {"Protocol -1", "\"Protocol\"=dword:ffffffff",
       [](const TLogicalDevice& d) { EXPECT_EQ(d.Protocol(), 1); }},
      {"Protocol as text", "\"Protocol\"=\"3\"",
       [](const TLogicalDevice& d) { EXPECT_EQ(d.Protocol(), 1); }},
      {"Protocol 3", "\"Protocol\"=dword:00000003",
       [](const TLogicalDevice& d) { EXPECT_EQ(d.Protocol(), 3); }},
      {"Protocol 0", "\"Protocol\"=dword:00000000",
       [](const TLogicalDevice& d) { EXPECT_EQ(d.Protocol(), 0); }},
      {"UseAccessPassword 0", "\"UseAccessPassword\"=dword:00000000",
       [](const TLogicalDevice& d) { EXPECT_FALSE(d.UseAccessPassword()); }},
      {"UseAccessPassword 2", "\"UseAccessPassword\"=dword:00000002",
       [](const TLogicalDevice& d) { EXPECT_TRUE(d.UseAccessPassword()); }},
      {"UseAccessPassword low byte 0", "\"UseAccessPassword\"=dword:00000100",
       [](const TLogicalDevice& d) { EXPECT_FALSE(d.UseAccessPassword()); }},
      {"UseAccessPassword low byte 1", "\"UseAccessPassword\"=dword:00000101",
       [](const TLogicalDevice& d) { EXPECT_TRUE(d.UseAccessPassword()); }},
      {"UseAccessPassword as text", "\"UseAccessPassword\"=\"0\"",
       [](const TLogicalDevice& d) { EXPECT_TRUE(d.UseAccessPassword()); }},
      {"BaudRate 5", "\"BaudRate\"=dword:00000005",
       [](const TLogicalDevice& d) { EXPECT_EQ(d.BaudRate(), 5); }},
      {"BaudRate 300", "\"BaudRate\"=dword:0000012c",
       [](const TLogicalDevice& d) { EXPECT_EQ(d.BaudRate(), 18); }},
      {"MachineName as integer", "\"MachineName\"=dword:00000001",
       [](const TLogicalDevice& d) { EXPECT_EQ(d.MachineName(), ""); }},
      {"MachineName", "\"MachineName\"=\"кассовый-сервер\"",
       [](const TLogicalDevice& d) {
         EXPECT_EQ(d.MachineName(), fiscal::WideToAnsi(u"кассовый-сервер"));
       }},
      {"DeviceName as integer", "\"DeviceName\"=dword:00000001",
       [](const TLogicalDevice& d) { EXPECT_EQ(d.Name(), ""); }},
      {"AccessPassword as text", "\"AccessPassword\"=\"1234\"",
       [](const TLogicalDevice& d) { EXPECT_EQ(d.AccessPassword(), 0); }},
      {"AccessPassword short binary", "\"AccessPassword\"=hex:01,02",
       [](const TLogicalDevice& d) { EXPECT_EQ(d.AccessPassword(), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string lines = c.lines;
    if (c.withCommN) lines += "\n\"CommN\"=dword:00000007";
    WriteHive({{"", "\"CurrentDevice\"=dword:00000004"}, {"Device4", lines}});
    TLogicalDevices list(bag_);
    ASSERT_NO_THROW(list.Load());
    ASSERT_EQ(list.GetCount(), 1);
    const TLogicalDevice& d = *list.GetItem(0);
    EXPECT_EQ(d.Number(), 4);
    c.check(d);
    if (c.withCommN) {
      EXPECT_EQ(d.CommN(), 7);
    }
  }
}

TEST_F(LogicalDevicesTest, SaveWritesTheListAndLoadGivesItBack) {
  {
    // This list lives in a block of its own, so that everything checked after it comes from the
    // store.
    TLogicalDevices list(bag_);
    for (int i = 0; i < 3; ++i) list.CreateDevice();
    TLogicalDevice& second = *list.GetItem(1);
    // The quotes inside the name have to be escaped in the hive text and must come back unchanged.
    second.SetName(fiscal::WideToAnsi(u"Касса \"в зале\""));
    second.SetMachineName("pos-server");
    second.SetCommN(12);
    second.SetBaudRate(5);
    second.SetProtocol(3);
    second.SetAccessPassword(123456789);  // outside 0..9999: kept as it is
    second.SetUseAccessPassword(false);
    // A negative password has to survive too: it is stored as the four bytes of a signed 32-bit
    // number.
    list.GetItem(2)->SetAccessPassword(-5);
    list.SetLowLevelLogEnabled(true);
    list.SetLockDevices(true);
    // Index 1 holds device number 2, and it is the number that has to appear in CurrentDevice.
    list.SetCurrentIndex(1);
    list.Save();
  }
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\" + kKey, false));
  // The list's lock is never stored.
  EXPECT_EQ(reg.GetValueNames(),
            (std::vector<fiscal::AnsiString>{"CurrentDevice", "LowLevelLogEnabled"}));
  EXPECT_EQ(reg.ReadInteger("CurrentDevice"), 2);
  EXPECT_EQ(reg.ReadInteger("LowLevelLogEnabled"), 1);
  // Without a leading backslash the name is taken relative to the key opened just before.
  ASSERT_TRUE(reg.OpenKey("Device2", false));
  EXPECT_EQ(reg.GetValueNames(),
            (std::vector<fiscal::AnsiString>{"AccessPassword", "BaudRate", "CommN", "DeviceName",
                                             "MachineName", "Protocol", "UseAccessPassword"}));
  EXPECT_EQ(reg.ReadInteger("UseAccessPassword"), 0);
  // In memory the name is ANSI text, but in the hive file it has to appear in the encoding of this
  // source literal.
  EXPECT_NE(ReadHive().find("\"DeviceName\"=\"Без названия\""), std::string::npos);

  TLogicalDevices list(bag_);
  list.Load();
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.CurrentIndex(), 1);
  EXPECT_TRUE(list.LowLevelLogEnabled());
  EXPECT_FALSE(list.LockDevices());
  ExpectDefaults(*list.GetItem(0));
  const TLogicalDevice& second = *list.GetItem(1);
  EXPECT_EQ(second.Name(), fiscal::WideToAnsi(u"Касса \"в зале\""));
  EXPECT_EQ(second.MachineName(), "pos-server");
  EXPECT_EQ(second.CommN(), 12);
  EXPECT_EQ(second.BaudRate(), 5);
  EXPECT_EQ(second.Protocol(), 3);
  EXPECT_EQ(second.AccessPassword(), 123456789);
  EXPECT_FALSE(second.UseAccessPassword());
  EXPECT_EQ(list.GetItem(2)->AccessPassword(), -5);
}

// Save makes the stored subkeys match the list, so it also has to remove those of deleted devices
// and not just write the remaining ones.
TEST_F(LogicalDevicesTest, ADeletedDeviceLosesItsSubkey) {
  TLogicalDevices list(bag_);
  for (int i = 0; i < 3; ++i) list.CreateDevice();
  list.Save();
  list.SelectByNumber(2);
  list.DeleteCurrent();
  // Device 3 moves up into index 1, which stays current. Its number does not change with its
  // position.
  EXPECT_EQ(list.GetCurrentNumber(), 3);
  list.Save();
  EXPECT_EQ(StoredSubkeys(), (std::vector<fiscal::AnsiString>{"Device1", "Device3"}));
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\" + kKey, false));
  EXPECT_EQ(reg.ReadInteger("CurrentDevice"), 3);
}

TEST_F(LogicalDevicesTest, TheHundredthDeviceIsRefused) {
  TLogicalDevices list(bag_);
  for (int i = 1; i <= kMaxDeviceNumber; ++i) ASSERT_EQ(list.CreateDevice().Number(), i);
  // Moves the selection away from the device created last, so that a refused creation which
  // touched the index would be noticed.
  list.SetCurrentIndex(10);
  // A try block is used because the error code has to be checked as well as the type. ADD_FAILURE
  // runs only if CreateDevice returns normally.
  try {
    list.CreateDevice();
    ADD_FAILURE() << "no exception";
  } catch (const EErrorDrv& e) {
    EXPECT_EQ(e.Code(), kResultCannotAddDevice);
  }
  EXPECT_EQ(list.GetCount(), kMaxDeviceNumber);
  EXPECT_EQ(list.CurrentIndex(), 10);
  // Number 50 becomes the single free one, so the next device must take it, although it goes to
  // the end of the list at index 98.
  list.SelectByNumber(50);
  list.DeleteCurrent();
  EXPECT_EQ(list.CreateDevice().Number(), 50);
  // All 99 come back from the store.
  list.Save();
  TLogicalDevices loaded(bag_);
  loaded.Load();
  EXPECT_EQ(loaded.GetCount(), kMaxDeviceNumber);
  // Creating device 50 also selected it. The selection is stored by number and so survives the
  // load, where sorting puts that device at index 49.
  EXPECT_EQ(loaded.GetCurrentNumber(), 50);
}

TEST_F(LogicalDevicesTest, SelectionAndDeletionKeepTheCurrentIndexInTheList) {
  TLogicalDevices list(bag_);
  // With no devices there is no current one: the object is null and the number 0. Deleting then
  // does nothing, while selecting an index raises EAbort.
  EXPECT_EQ(list.GetCurrent(), nullptr);
  EXPECT_EQ(list.GetCurrentNumber(), 0);
  EXPECT_THROW(list.SetCurrentIndex(0), EAbort);
  EXPECT_NO_THROW(list.DeleteCurrent());
  // Each creation selects the new device, so the index stands at 2 when the refused selections
  // follow.
  for (int i = 0; i < 3; ++i) list.CreateDevice();
  EXPECT_THROW(list.SetCurrentIndex(-1), EAbort);
  EXPECT_THROW(list.SetCurrentIndex(3), EAbort);
  EXPECT_THROW(list.SelectByNumber(4), EAbort);
  EXPECT_EQ(list.CurrentIndex(), 2);  // unchanged by the refusals
  EXPECT_EQ(list.GetItem(3), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);

  list.SetCurrentIndex(0);
  list.DeleteCurrent();  // the next one moves up into the index
  EXPECT_EQ(list.CurrentIndex(), 0);
  EXPECT_EQ(list.GetCurrentNumber(), 2);
  list.SetCurrentIndex(1);
  list.DeleteCurrent();  // the last one: the index follows the end
  EXPECT_EQ(list.CurrentIndex(), 0);
  // Removing the one device that is left brings the index back to -1, its value for an empty list.
  list.DeleteCurrent();
  EXPECT_EQ(list.CurrentIndex(), -1);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(LogicalDevicesTest, AssignCopiesEveryDeviceAndTheCurrentIndex) {
  TLogicalDevices source(bag_, kFakeMakers);
  source.CreateDevice().SetName("first");
  TLogicalDevice& second = source.CreateDevice();
  source.CreateDevice();
  source.SetCurrentIndex(0);
  // A copy that numbered its devices from 1 again would now differ from the source. The reference
  // second is used after this deletion, so the list has to keep its devices at fixed addresses.
  source.DeleteCurrent();  // numbers 2 and 3 remain
  second.SetName("second");
  second.SetCommN(4);
  second.SetBaudRate(3);
  second.SetMachineName("host");
  second.SetProtocol(0);
  second.SetAccessPassword(2706);
  second.SetUseAccessPassword(false);
  second.SetDeviceEnabled(true);
  source.SetCurrentIndex(1);
  // Counted once the source has made all its objects. An unchanged count after the first Assign
  // shows that the copy without a bag made none.
  const std::size_t objectsBefore = made.size();

  TLogicalDevices copy(nullptr, kFakeMakers);  // a snapshot for editing has no bag
  copy.Assign(source);
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.CurrentIndex(), 1);
  const TLogicalDevice& c = *copy.GetItem(0);
  EXPECT_EQ(c.Number(), 2);
  EXPECT_EQ(c.Name(), "second");
  EXPECT_EQ(c.CommN(), 4);
  EXPECT_EQ(c.BaudRate(), 3);
  EXPECT_EQ(c.MachineName(), "host");
  EXPECT_EQ(c.Protocol(), 0);
  EXPECT_EQ(c.AccessPassword(), 2706);
  EXPECT_FALSE(c.UseAccessPassword());
  EXPECT_TRUE(c.DeviceEnabled());
  EXPECT_EQ(copy.GetItem(1)->Number(), 3);
  // A copy without a bag edits settings only: it makes no protocol objects.
  EXPECT_EQ(c.ProtocolObject(), nullptr);
  EXPECT_EQ(made.size(), objectsBefore);
  // A copy with a bag makes objects of its own, handed the copied password.
  TLogicalDevices live(bag_, kFakeMakers);
  live.Assign(source);
  const TInternal* object = live.GetItem(0)->ProtocolObject();
  ASSERT_NE(object, nullptr);
  EXPECT_NE(object, second.ProtocolObject());
  // The search starts after the older rows because the address of a destroyed object can be used
  // again, and its dead row would then match first.
  const auto row =
      std::find_if(made.begin() + static_cast<std::ptrdiff_t>(objectsBefore), made.end(),
                   [&](const MadeObject& m) { return m.object == object; });
  ASSERT_NE(row, made.end());
  EXPECT_TRUE(row->alive);
  EXPECT_EQ(row->protocol, 0);
  EXPECT_EQ(row->properties, bag_);
  EXPECT_EQ(object->AccessPassword, 2706);
  EXPECT_FALSE(object->UseAccessPassword);

  // An empty list copies as empty.
  copy.Assign(TLogicalDevices(bag_, kFakeMakers));
  EXPECT_EQ(copy.GetCount(), 0);
  EXPECT_EQ(copy.CurrentIndex(), -1);
}

TEST_F(LogicalDevicesTest, SetProtocolMakesTheObjectOfItsRow) {
  TLogicalDevices list(bag_, kFakeMakers);
  TLogicalDevice& d = list.CreateDevice();
  // Creating a device makes the object for the default protocol 1 at once and hands it the
  // device's password settings.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].protocol, 1);
  EXPECT_EQ(made[0].properties, bag_);
  EXPECT_EQ(d.ProtocolObject(), made[0].object);
  EXPECT_EQ(d.ProtocolObject()->AccessPassword, 0);
  EXPECT_TRUE(d.ProtocolObject()->UseAccessPassword);

  // With an object in place, the setters must pass the new values on to it and not only keep them
  // in the device.
  d.SetAccessPassword(55);
  d.SetUseAccessPassword(false);
  EXPECT_EQ(d.ProtocolObject()->AccessPassword, 55);
  EXPECT_FALSE(d.ProtocolObject()->UseAccessPassword);

  // Changing the protocol destroys the old object. The new one has to receive the 55 and the false
  // that the device still holds.
  d.SetProtocol(3);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_FALSE(made[0].alive);
  EXPECT_EQ(made[1].protocol, 3);
  EXPECT_EQ(d.ProtocolObject(), made[1].object);
  EXPECT_EQ(d.ProtocolObject()->AccessPassword, 55);
  EXPECT_FALSE(d.ProtocolObject()->UseAccessPassword);
  EXPECT_EQ(d.Protocol(), 3);

  d.SetProtocol(2);  // a row without a maker: the base object
  EXPECT_EQ(d.Protocol(), 2);
  ASSERT_NE(d.ProtocolObject(), nullptr);
  EXPECT_EQ(d.ProtocolObject()->AccessPassword, 55);
  EXPECT_FALSE(made[1].alive);
  // The base object does not come from a fake maker, so it adds no row.
  EXPECT_EQ(made.size(), 2u);
  d.SetAccessPassword(7);
  EXPECT_EQ(d.AccessPassword(), 7);
  EXPECT_EQ(d.ProtocolObject()->AccessPassword, 7);

  // This makes the third row, after those for protocols 1 and 3. Protocol 4 lies past the last row
  // of the table, so it must be refused before the working object is touched: protocol 0 stays,
  // its object lives and the count remains 3.
  d.SetProtocol(0);
  try {
    d.SetProtocol(4);
    ADD_FAILURE() << "no exception";
  } catch (const EErrorDrv& e) {
    EXPECT_EQ(e.Code(), kResultInvalidValue);
    AnsiString text;
    ASSERT_TRUE(ParamCodeText(e.ParamCode(), text));
    EXPECT_EQ(text, fiscal::WideToAnsi(u"Ошибка в Protocol"));
  }
  EXPECT_EQ(d.Protocol(), 0);
  EXPECT_TRUE(made.back().alive);
  EXPECT_EQ(made.size(), 3u);

  // A load makes the object of the stored protocol and hands it the password.
  list.Save();
  // From the load on, made.back() is the object of this list, since the first list makes no more
  // of them.
  TLogicalDevices loaded(bag_, kFakeMakers);
  loaded.Load();
  EXPECT_EQ(loaded.GetItem(0)->Protocol(), 0);
  EXPECT_TRUE(made.back().alive);
  EXPECT_EQ(made.back().protocol, 0);
  EXPECT_EQ(loaded.GetItem(0)->ProtocolObject(), made.back().object);
  EXPECT_EQ(made.back().object->AccessPassword, 7);
  EXPECT_FALSE(made.back().object->UseAccessPassword);
}

// ---- The protected password --------------------------------------------------

TEST_F(LogicalDevicesTest, NoPasswordIsStoredInTheClear) {
  // The value 2706 is 0x0a92, 987654321 needs all four bytes, and 0 checks that a zero password is
  // encrypted as well and not left out.
  const std::int32_t passwords[] = {2706, 987654321, 0};
  TLogicalDevices list(bag_);
  for (std::int32_t p : passwords) list.CreateDevice().SetAccessPassword(p);
  list.Save();
  const std::string first = ReadHive();
  // Nothing changes between the two saves, so a difference between their password values comes
  // from the encryption alone.
  list.Save();
  const std::string second = ReadHive();

  // Loaded after the saves, because it is a save that puts the key file into this fresh directory.
  const auto key = fiscal::secrets::LoadUserKey(false);
  struct stat st {};
  ASSERT_EQ(::stat(fiscal::secrets::KeyFile().c_str(), &st), 0);
  // Readable and writable by the owner alone. A save throws when others can read the key file, as
  // AFailedSaveLeavesTheOldTreeWhole checks.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fs::path(fiscal::secrets::KeyFile()).parent_path(), fs::path(HivePath()).parent_path());

  for (const std::string* text : {&first, &second}) {
    EXPECT_EQ(text->find("2706"), std::string::npos);
    // Binary values are written as two-digit bytes with commas between them, so three digits in a
    // row cannot turn up in the encrypted bytes by chance.
    EXPECT_EQ(text->find("a92"), std::string::npos);  // 2706 in hexadecimal
    EXPECT_EQ(text->find("92,0a,00,00"), std::string::npos);
    EXPECT_EQ(text->find("987654321"), std::string::npos);
    EXPECT_EQ(text->find("\"AccessPassword\"=dword"), std::string::npos);
  }
  const auto hive1 = ParsedHive(first);
  const auto hive2 = ParsedHive(second);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const std::string sub = "Device" + std::to_string(n);
    const auto* v1 = StoredValue(hive1, sub, "AccessPassword");
    const auto* v2 = StoredValue(hive2, sub, "AccessPassword");
    ASSERT_TRUE(v1 && v2);
    ASSERT_EQ(v1->type, fiscal::RegDataType::rdBinary);
    // Encryption adds a fixed overhead to the four bytes of the number, so the length tells
    // nothing about the size of the password.
    EXPECT_EQ(v1->bytes.size(), fiscal::secrets::kOverhead + 4);
    EXPECT_NE(v1->bytes, v2->bytes);  // a fresh nonce on every save
    const auto plain = fiscal::secrets::Decrypt(key, v1->bytes, kAccessPasswordPurpose);
    ASSERT_TRUE(plain);
    // The plain form has the lowest byte first: 2706 gives 92 0a 00 00. The cast to unsigned makes
    // the shifts work on the bit pattern.
    const auto v = static_cast<std::uint32_t>(passwords[n - 1]);
    EXPECT_EQ(*plain,
              (Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                     static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)}));
  }
}

TEST_F(LogicalDevicesTest, APlainPasswordIsReadAndStoredBackProtected) {
  // Both passwords are plain integers: 0xa92 is 2706 and 0x1e240 is 123456.
  WriteHive({{"", "\"CurrentDevice\"=dword:00000002"},
             {"Device1", "\"AccessPassword\"=dword:00000a92\n\"CommN\"=dword:00000003"},
             {"Device2", "\"AccessPassword\"=dword:0001e240\n\"DeviceName\"=\"Вторая\""}});
  {
    TLogicalDevices list(bag_);
    // No Save follows in this block, so it must be the load itself that replaces the plain values
    // in the hive.
    list.Load();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItem(0)->AccessPassword(), 2706);
    EXPECT_EQ(list.GetItem(1)->AccessPassword(), 123456);  // outside 0..9999, kept
  }
  const std::string text = ReadHive();
  EXPECT_EQ(text.find("dword:00000a92"), std::string::npos) << text;
  EXPECT_EQ(text.find("dword:0001e240"), std::string::npos) << text;
  const auto hive = ParsedHive(text);
  for (const char* sub : {"Device1", "Device2"}) {
    const auto* v = StoredValue(hive, sub, "AccessPassword");
    ASSERT_NE(v, nullptr) << sub;
    EXPECT_EQ(v->type, fiscal::RegDataType::rdBinary) << sub;
  }
  // Only the password changed.
  ASSERT_NE(StoredValue(hive, "Device1", "CommN"), nullptr);
  EXPECT_EQ(StoredValue(hive, "Device1", "CommN")->number, 3u);
  EXPECT_EQ(StoredValue(hive, "Device2", "DeviceName")->text, "Вторая");
  // Protocol was not stored before and still is not: the load replaces the password and does not
  // write out the other settings with their defaults.
  EXPECT_EQ(StoredValue(hive, "Device1", "Protocol"), nullptr);

  // This load meets the encrypted values and must give the same numbers as the plain ones did.
  TLogicalDevices again(bag_);
  again.Load();
  EXPECT_EQ(again.GetItem(0)->AccessPassword(), 2706);
  EXPECT_EQ(again.GetItem(1)->AccessPassword(), 123456);
}

TEST_F(LogicalDevicesTest, APlainPasswordThatCannotBeStoredBackStillLoads) {
  WriteHive(
      {{"", "\"CurrentDevice\"=dword:00000001"}, {"Device1", "\"AccessPassword\"=dword:00000a92"}});
  const std::string before = ReadHive();
  fs::create_directory(dir_ + "/user.reg.lock");  // no save can take its lock
  TLogicalDevices list(bag_);
  // Writing the password back is optional for a load: when it fails, the error stays inside Load
  // and the value read is still used.
  ASSERT_NO_THROW(list.Load());
  EXPECT_EQ(list.GetItem(0)->AccessPassword(), 2706);
  EXPECT_EQ(ReadHive(), before);
}

TEST_F(LogicalDevicesTest, ADamagedProtectedPasswordLoadsAsZero) {
  {
    TLogicalDevices list(bag_);
    for (int i = 0; i < 2; ++i) {
      TLogicalDevice& d = list.CreateDevice();
      d.SetAccessPassword(1234 + i);
      d.SetCommN(5 + i);
      d.SetName("device" + std::to_string(i + 1));
    }
    list.Save();
  }
  // Damage one byte of the first device's value, in the text of the hive.
  auto hive = ParsedHive(ReadHive());
  auto* key = hive.Find(kKey + "\\Device1");
  ASSERT_NE(key, nullptr);
  auto& value = key->values.at(fiscal::registry_file::Fold("AccessPassword"));
  // Flipping one bit is sure to change the byte, whatever it held. That is enough for the value to
  // be rejected.
  value.bytes[value.bytes.size() / 2] ^= 0x40;
  // Written directly, because a Save through a list would encrypt the password anew and remove the
  // damage.
  std::ofstream(HivePath(), std::ios::binary) << fiscal::registry_file::Serialize(hive);

  TLogicalDevices list(bag_);
  ASSERT_NO_THROW(list.Load());
  ASSERT_EQ(list.GetCount(), 2);
  // Only this password is lost. The name and CommN of the same device load, and so does the
  // password of the second one.
  EXPECT_EQ(list.GetItem(0)->AccessPassword(), 0);
  EXPECT_EQ(list.GetItem(0)->CommN(), 5);
  EXPECT_EQ(list.GetItem(0)->Name(), "device1");
  EXPECT_EQ(list.GetItem(1)->AccessPassword(), 1235);
  EXPECT_EQ(list.GetItem(1)->CommN(), 6);

  // Another user's key (a store copied from elsewhere) reads no password either.
  fs::remove(fiscal::secrets::KeyFile());
  TLogicalDevices foreign(bag_);
  ASSERT_NO_THROW(foreign.Load());
  EXPECT_EQ(foreign.GetItem(1)->AccessPassword(), 0);
  EXPECT_EQ(foreign.GetItem(1)->CommN(), 6);
  EXPECT_FALSE(fs::exists(fiscal::secrets::KeyFile()));  // reading makes no key
}

// A save builds the whole tree first and replaces the stored one in one
// write, so any failure on the way leaves every old device in place.
TEST_F(LogicalDevicesTest, AFailedSaveLeavesTheOldTreeWhole) {
  {
    TLogicalDevices list(bag_);
    for (int i = 0; i < 3; ++i) list.CreateDevice().SetAccessPassword(100 + i);
    list.Save();
  }
  const std::string before = ReadHive();
  struct Case {
    const char* name;
    // Brings about the condition that makes the next Save throw; mend takes it away again, so that
    // the checks and the next case find a usable store.
    std::function<void()> breakIt;
    std::function<void()> mend;
  };
  const std::string keyFile = fiscal::secrets::KeyFile();
  const std::string lock = dir_ + "/user.reg.lock";
  // clang-format off
  const Case cases[] = {
      {"the key file is readable by others",
       [&] { ::chmod(keyFile.c_str(), 0644); }, [&] { ::chmod(keyFile.c_str(), 0600); }},
      {"the hive cannot be locked",
       [&] {
         // Earlier saves may have left an ordinary lock file, and create_directory cannot replace
         // one, so it is removed first.
         fs::remove(lock);
         fs::create_directory(lock);
       },
       [&] { fs::remove(lock); }},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLogicalDevices list(bag_);
    list.Load();
    // The list now differs from the store in two ways: device 2 is gone and the password of device
    // 1 becomes 9. A save that wrote piece by piece would leave a trace of either.
    list.SelectByNumber(2);
    list.DeleteCurrent();
    list.GetItem(0)->SetAccessPassword(9);
    c.breakIt();
    EXPECT_ANY_THROW(list.Save());
    // Has to come before the reload, which needs the key file to decrypt the password 100.
    c.mend();
    EXPECT_EQ(ReadHive(), before);
    TLogicalDevices loaded(bag_);
    loaded.Load();
    ASSERT_EQ(loaded.GetCount(), 3);
    EXPECT_EQ(loaded.GetItem(0)->AccessPassword(), 100);
  }
}

}  // namespace
}  // namespace quillon
