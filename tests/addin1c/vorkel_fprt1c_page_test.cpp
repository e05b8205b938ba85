// The add-in's property page on the offscreen platform, with scripted UI
// services: the device list read from and written to a temporary registry,
// the handlers of its controls, the frame around it and the page class of
// the module.
#include "addin1c/vorkel_fprt1c_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cstdlib>

#include "addin1c/vorkel_fprt1c.h"
#include "addin1c/zr_property_frame.h"
#include "service/pos_number_edit.h"
#include "tests/addin1c/devices_fixture.h"

namespace fiscal::addin1c {
namespace {

using namespace automation;
using service::TPOSNumberEdit;

#include "addin1c/vorkel_fprt1c_page_texts.inc"

// Texts from the include and `u""` literals are zero-terminated UTF-16, so no length is passed.
// The result compares directly with what a Qt control returns.
QString Q(const char16_t* text) { return QString::fromUtf16(text); }

// A test writes its devices first and constructs the page afterwards, because the page takes its
// list from the store in its constructor. The store helpers, such as `Hives` and `LockHives`, come
// from the second base.
class PageTest : public ::testing::Test, public test::DevicesStore {
 protected:
  // Hides the base method to give the port a default of 1. The qualified call is needed, since an
  // unqualified one would call this method again.
  void WriteDevice(const std::string& name, const char16_t* caption, int port = 1) {
    DevicesStore::WriteDevice(name, caption, port);
  }
  // The names are sorted as text, so "10" comes before "2" in the expected lists. A missing key
  // and a key without subkeys both give an empty list.
  std::vector<AnsiString> StoredKeys() const {
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    // With `false` a missing key is not created, so looking at the store does not alter what the
    // test checks.
    if (!reg.OpenKey("\\" + GetDevicesKeyPath(), false)) return {};
    std::vector<AnsiString> names = reg.GetKeyNames();
    std::sort(names.begin(), names.end());
    return names;
  }
  // An absent value gives `nullopt` and not 0, because the page removes the value when there is no
  // default and the tests must tell the two apart.
  std::optional<int> StoredDefault() const {
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey("\\" + GetDevicesKeyPath(), false) || !reg.ValueExists("DefaultDevNumber"))
      return std::nullopt;
    return reg.ReadInteger("DefaultDevNumber");
  }
  // Looks a control up by type and object name at any depth, so labels inside the picture panel
  // are found too. EXPECT is used because gtest's fatal assertions need a function that returns
  // void.
  template <class T>
  T* Child(QWidget& page, const char* name) {
    T* child = page.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QComboBox* Devices(QWidget& page) { return Child<QComboBox>(page, "DeviceCombo"); }
  std::vector<QString> Items(QComboBox* combo) {
    std::vector<QString> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i));
    return items;
  }
  // The user picks item `index` of a drop-down list.
  void Choose(QComboBox* combo, int index) {
    // Qt does not emit `activated` for a change made by code, so it is emitted by hand. The index
    // is set first so that the handler already sees the new item.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  // Adds a device the way a user does. Number and name must be in their controls before the click,
  // because the button's handler takes them from there.
  void Add(TVorkelFPrt1CPage& page, int number, const QString& name) {
    Child<TPOSNumberEdit>(page, "NumberNEdit")->SetPosition(number);
    Child<QLineEdit>(page, "CaptionEdit")->setText(name);
    Child<QPushButton>(page, "DeviceAddButton")->click();
  }
  // Declared before `configHome_`, whose initializer uses its path. Destruction runs in reverse,
  // so the directory outlives the variable that points to it.
  fiscal::test::TempDir config_{"page"};
  fiscal::test::ScopedEnv configHome_{"XDG_CONFIG_HOME", config_.String()};
  // These two variables put COM3 and COM10 in the page's port list whatever the computer has. A
  // one-digit and a two-digit number also make the sort order visible.
  fiscal::test::ScopedEnv com3_{"FISCAL_COM3", "/dev/null"};
  fiscal::test::ScopedEnv com10_{"FISCAL_COM10", "/dev/null"};
  // Must be declared before `scoped_`, which is initialized with it. Message boxes then land in
  // `Requests()` and take their answers from `QueueButton`.
  ScriptedUiServices ui_;
  ScopedUiServices scoped_{ui_};
};

TEST_F(PageTest, AnEmptyStoreShowsTheControlsOfTheForm) {
  TVorkelFPrt1CPage page;
  EXPECT_EQ(page.size(), QSize(368, 327));
  EXPECT_EQ(page.windowTitle(), Q(kPageCaption));
  auto* panel = Child<QFrame>(page, "ImagePanel");
  EXPECT_EQ(panel->geometry(), QRect(8, 8, 354, 134));
  auto* logo = Child<QLabel>(page, "LogoImage");
  // The panel is 354 by 134 and the picture 350 by 130, which leaves (354 - 350) / 2 = 2 pixels on
  // each side.
  EXPECT_EQ(logo->geometry(), QRect(2, 2, 350, 130)) << "centred in the panel";
  EXPECT_EQ(Child<QLabel>(page, "LinkLabel")->pos(), QPoint(28, 4));
  EXPECT_EQ(Child<QLabel>(page, "CopyrightLabel")->pos(), QPoint(8, 114));
  auto* version = Child<QLabel>(page, "VersionLabel");
  EXPECT_EQ(version->text(), "Версия 1.7");
  // `QRect::right()` is left + width - 1, hence the + 1. The edge at 344 is checked and not the
  // left side, because the width of the text depends on the font.
  EXPECT_EQ(version->geometry().right() + 1, 2 + 342);
  EXPECT_FALSE(Child<QLabel>(page, "CopyrightLabel")->text().isEmpty());

  const QImage picture = TVorkelFPrt1CPage::DecodeLogo();
  ASSERT_EQ(picture.size(), QSize(350, 130));
  EXPECT_GT(qGray(picture.pixel(2, 2)), 200) << "a light picture under the labels";
  // Data that cannot be decoded must give a null image, and so must a length of zero with a valid
  // pointer.
  const std::vector<unsigned char> broken = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'};
  EXPECT_TRUE(DecodeJpeg(broken.data(), broken.size()).isNull());
  EXPECT_TRUE(DecodeJpeg(broken.data(), 0).isNull());

  auto* baud = Child<QComboBox>(page, "BaudRateCombo");
  // The order matters as well as the values: another test picks 115200 by its index, 3.
  EXPECT_EQ(Items(baud), (std::vector<QString>{"9600", "19200", "57600", "115200"}));
  auto* ports = Child<QComboBox>(page, "PortCombo");
  EXPECT_GE(ports->findText("COM3"), 0);
  // The order is that of text: '1' is less than '3', so COM10 comes before COM3. A missing COM10
  // would give -1 and pass here, but the next line would then read 0 instead of 10.
  EXPECT_LT(ports->findText("COM10"), ports->findText("COM3")) << "a sorted list";
  // The port number is kept as item data, so a list sorted by text still leads to the right
  // number.
  EXPECT_EQ(ports->itemData(ports->findText("COM10")).toInt(), 10);
  EXPECT_EQ(Child<TPOSNumberEdit>(page, "NumberNEdit")->Position(), 1);
  EXPECT_EQ(Child<TPOSNumberEdit>(page, "NumberNEdit")->Max(), 99);
  EXPECT_EQ(Child<TPOSNumberEdit>(page, "InternalTimeoutNEdit")->Max(), 2147483647);
  EXPECT_EQ(Child<TPOSNumberEdit>(page, "ExternalTimeoutNEdit")->PageIncrement(), 1000);
  // The result is dropped on purpose: the check inside `Child` is the test.
  Child<QLineEdit>(page, "CaptionEdit");

  EXPECT_EQ(Devices(page)->count(), 0);
  // These controls act on the selected device, so with an empty list they are disabled. They are
  // looked up as `QWidget` because their types differ.
  for (const char* name :
       {"DeviceDeleteButton", "DeviceDefaultCheck", "PortCombo", "PortLabel", "BaudRateCombo",
        "BaudRateLabel", "InternalTimeoutNEdit", "InternalTimeoutLabel", "ExternalTimeoutNEdit",
        "ExternalTimeoutLabel", "ErrLoggingCheck"})
    EXPECT_FALSE(Child<QWidget>(page, name)->isEnabled()) << name;
  EXPECT_TRUE(Child<QPushButton>(page, "DeviceAddButton")->isEnabled());
  EXPECT_EQ(Child<QPushButton>(page, "DeviceAddButton")->text(), "+");
  EXPECT_EQ(Child<QCheckBox>(page, "ErrLoggingCheck")->text(), Q(kErrLoggingCheckText));
  // With no device the field is blank, not "0", which would look like a setting.
  EXPECT_EQ(Child<TPOSNumberEdit>(page, "InternalTimeoutNEdit")->Text(), "");
}

TEST_F(PageTest, NumberedSubkeysAreListedInOrderAndApplyKeepsOnlyThem) {
  // Written out of order, and with a 10, to tell sorting by number from sorting by text, where
  // "10" would come before "2".
  WriteDevice("2", u"Касса два", 3);
  WriteDevice("10", u"Десять");
  WriteDevice("1", u"One");
  WriteDevice("x", u"not a number");
  WriteDefault(2);
  TVorkelFPrt1CPage page;
  QComboBox* combo = Devices(page);
  // An item is the number, an asterisk if it is the default, then a full stop and the name. The
  // subkey "x" is not listed.
  EXPECT_EQ(Items(combo), (std::vector<QString>{"1. One", "2*. Касса два", "10. Десять"}));
  EXPECT_EQ(combo->currentIndex(), 1) << "the default device is selected";
  EXPECT_TRUE(Child<QCheckBox>(page, "DeviceDefaultCheck")->isChecked());
  EXPECT_EQ(Child<QComboBox>(page, "PortCombo")->currentText(), "COM3");
  // Baud rate, timeouts and logging all differ from what a newly added device gets (9600, 1000,
  // 30000, on), so a page that showed those defaults instead of the stored values would fail here.
  EXPECT_EQ(Child<QComboBox>(page, "BaudRateCombo")->currentText(), "19200");
  EXPECT_EQ(Child<TPOSNumberEdit>(page, "InternalTimeoutNEdit")->Text(), "500");
  EXPECT_EQ(Child<TPOSNumberEdit>(page, "ExternalTimeoutNEdit")->Position(), 20000);
  EXPECT_FALSE(Child<QCheckBox>(page, "ErrLoggingCheck")->isChecked());
  // Setting a Qt control from code emits change signals too, and the page must not take those for
  // edits by the user.
  EXPECT_FALSE(page.IsModified()) << "filling the controls changes nothing";

  // Applying makes the store match the page's list, so a subkey that the page does not list is
  // removed even though nothing was edited.
  ASSERT_TRUE(page.UpdateObject());
  EXPECT_EQ(StoredKeys(), (std::vector<AnsiString>{"1", "10", "2"})) << "x deleted";
  EXPECT_EQ(StoredDefault(), 2);

  // `setChecked` fires the handler just as a click would. The item text is rewritten in place, so
  // the selection has to stay on index 1.
  Child<QCheckBox>(page, "DeviceDefaultCheck")->setChecked(false);
  EXPECT_EQ(combo->itemText(1), "2. Касса два");
  EXPECT_EQ(combo->currentIndex(), 1);
  // 0 stands for no default in the page, while in the store the same state is an absent value.
  EXPECT_EQ(page.DefaultDevNumber(), 0);
  EXPECT_TRUE(page.IsModified());
  ASSERT_TRUE(page.UpdateObject());
  EXPECT_EQ(StoredDefault(), std::nullopt) << "the value is deleted";

  // Device 10 becomes the default first and device 1 after it. Setting the second must clear the
  // first mark, because at most one device is the default.
  Choose(combo, 2);
  Child<QCheckBox>(page, "DeviceDefaultCheck")->setChecked(true);
  EXPECT_EQ(combo->itemText(2), "10*. Десять");
  EXPECT_EQ(page.DefaultDevNumber(), 10);
  Choose(combo, 0);
  Child<QCheckBox>(page, "DeviceDefaultCheck")->setChecked(true);
  EXPECT_EQ(Items(combo), (std::vector<QString>{"1*. One", "2. Касса два", "10. Десять"}))
      << "the mark moves";
  EXPECT_TRUE(ui_.Requests().empty());
}

TEST_F(PageTest, AddingWarnsOfATakenNumberAndInsertsInOrder) {
  WriteDevice("5", u"Five");
  WriteDevice("10", u"Ten");
  TVorkelFPrt1CPage page;
  // Number 5 is taken, so the click must give one warning and leave the list at two devices.
  Add(page, 5, "again");
  const auto requests = ui_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text, u"Логическое стройство с номером 5 уже присутствует в списке");
  EXPECT_EQ(requests[0].caption, kPageMessageCaption);
  EXPECT_EQ(requests[0].flags, mb::MB_ICONWARNING);
  EXPECT_EQ(page.Devices().size(), 2u);

  // 7 belongs between 5 and 10, so it lands at index 1 and is selected at once, which enables the
  // settings controls.
  Add(page, 7, "Семь");
  QComboBox* combo = Devices(page);
  EXPECT_EQ(Items(combo), (std::vector<QString>{"5. Five", "7. Семь", "10. Ten"}));
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_FALSE(Child<QCheckBox>(page, "DeviceDefaultCheck")->isChecked()) << "never the default";
  EXPECT_TRUE(Child<QComboBox>(page, "PortCombo")->isEnabled());
  EXPECT_EQ(Child<QComboBox>(page, "BaudRateCombo")->currentText(), "9600");
  EXPECT_EQ(Child<TPOSNumberEdit>(page, "InternalTimeoutNEdit")->Text(), "1000");
  EXPECT_EQ(Child<TPOSNumberEdit>(page, "ExternalTimeoutNEdit")->Text(), "30000");
  EXPECT_TRUE(Child<QCheckBox>(page, "ErrLoggingCheck")->isChecked());
  EXPECT_TRUE(page.IsModified());
  ASSERT_TRUE(page.UpdateObject());
  const TDeviceList stored = ReadDevices();
  ASSERT_EQ(stored.Devices.size(), 3u);
  // The list is read back in order of number: 5, 7, 10. Sorted as text it would be 10, 5, 7, and
  // index 1 would be device 5.
  EXPECT_EQ(stored.Devices[1].Name, u"Семь");
  EXPECT_EQ(stored.Devices[1].InternalTimeout, 1000);
}

TEST_F(PageTest, SettingsOfTheSelectedDeviceFollowTheControls) {
  WriteDevice("1", u"One", 30);
  WriteDevice("2", u"Two", 3);
  TVorkelFPrt1CPage page;
  auto* ports = Child<QComboBox>(page, "PortCombo");
  // A port that is not in the list leaves the box without a selection; the page does not fall back
  // to another port.
  EXPECT_EQ(ports->currentIndex(), -1) << "port 30 is not on this computer";
  Choose(ports, ports->findText("COM10"));
  Choose(Child<QComboBox>(page, "BaudRateCombo"), 3);
  // One timeout is set through the position and the other through the text, as both ways must
  // reach the device's record.
  Child<TPOSNumberEdit>(page, "InternalTimeoutNEdit")->SetPosition(700);
  Child<TPOSNumberEdit>(page, "ExternalTimeoutNEdit")->SetText("45000");
  Child<QCheckBox>(page, "ErrLoggingCheck")->setChecked(true);
  // Read without `UpdateObject`: edits go straight into the page's list, and applying only stores
  // that list. The reference stays good because no device is added or deleted below.
  const TSettingsSet& first = page.Devices()[0];
  EXPECT_EQ(first.PortNum, 10);
  EXPECT_EQ(first.BaudRate, 115200);
  EXPECT_EQ(first.InternalTimeout, 700);
  EXPECT_EQ(first.ExternalTimeout, 45000);
  EXPECT_TRUE(first.ErrLogging);

  // Showing the second device refills the same controls. Neither may its values end up in the
  // first device (500 over 700) nor the old ones in the second.
  Choose(Devices(page), 1);
  EXPECT_EQ(ports->currentText(), "COM3");
  EXPECT_EQ(Child<TPOSNumberEdit>(page, "InternalTimeoutNEdit")->Position(), 500);
  EXPECT_EQ(page.Devices()[1].PortNum, 3) << "showing a device does not change it";
  EXPECT_EQ(page.Devices()[0].InternalTimeout, 700);
}

TEST_F(PageTest, DeletingAsksAndSelectsTheNeighbour) {
  // One deletion: the index to select, the button the box returns, then the items left and the
  // index selected afterwards.
  struct Case {
    const char* name;
    int select;
    int answer;
    std::vector<QString> left;
    int selected;
  };
  // Device 2 is the default in each case, so its asterisk disappears when it is deleted and stays
  // when device 3 is. Deleting index 2 of three leaves 1 as the last index, which becomes the
  // selection.
  const Case cases[] = {
      {"Yes deletes; the next device takes the place", 1, mb::IDYES, {"1. A", "3. C"}, 1},
      {"the last deleted: the new last is selected", 2, mb::IDYES, {"1. A", "2*. B"}, 1},
      {"No keeps the device", 1, mb::IDNO, {"1. A", "2*. B", "3. C"}, 1},
      {"a box that failed keeps the device", 1, 0, {"1. A", "2*. B", "3. C"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store is written again and a new page made for each case. Deletions stay in the page's
    // list, as no case applies them.
    WriteDevice("1", u"A");
    WriteDevice("2", u"B");
    WriteDevice("3", u"C");
    WriteDefault(2);
    TVorkelFPrt1CPage page;
    Choose(Devices(page), c.select);
    // Drops the requests of the case before, so that exactly one can be expected. The answer is
    // queued before the click because the box is asked for and answered within it.
    ui_.Clear();
    ui_.QueueButton(c.answer);
    Child<QPushButton>(page, "DeviceDeleteButton")->click();
    const auto requests = ui_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, kDeleteQuestion);
    EXPECT_EQ(requests[0].flags, mb::MB_ICONWARNING | mb::MB_YESNO);
    EXPECT_EQ(Items(Devices(page)), c.left);
    EXPECT_EQ(Devices(page)->currentIndex(), c.selected);
  }
}

TEST_F(PageTest, DeletingTheDefaultAndTheLastDevice) {
  WriteDevice("4", u"Only");
  WriteDefault(4);
  TVorkelFPrt1CPage page;
  // The only device is also the default, so one deletion must empty the list, reset the default to
  // 0 and disable the controls. Applying then removes both the subkey and the default value.
  ui_.QueueButton(mb::IDYES);
  Child<QPushButton>(page, "DeviceDeleteButton")->click();
  EXPECT_EQ(Devices(page)->count(), 0);
  EXPECT_EQ(Devices(page)->currentIndex(), -1);
  EXPECT_EQ(page.DefaultDevNumber(), 0);
  EXPECT_FALSE(Child<QPushButton>(page, "DeviceDeleteButton")->isEnabled());
  EXPECT_FALSE(Child<QComboBox>(page, "PortCombo")->isEnabled());
  ASSERT_TRUE(page.UpdateObject());
  EXPECT_TRUE(StoredKeys().empty());
  EXPECT_EQ(StoredDefault(), std::nullopt);
}

TEST_F(PageTest, AnUnwritableStoreShowsTheErrorAndKeepsBothLists) {
  WriteDevice("1", u"One");
  WriteDevice("2", u"Two");
  TVorkelFPrt1CPage page;
  Add(page, 3, "Three");
  // Taken after the add, which changes only the page's list, and before the lock, so any later
  // difference comes from the failed apply.
  const std::string before = Hives();
  LockHives();
  ui_.Clear();
  EXPECT_FALSE(page.UpdateObject());
  const auto requests = ui_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].caption, kErrorCaption);
  EXPECT_EQ(requests[0].flags, mb::MB_ICONERROR);
  // The wording is left open; only a text that is not empty and ends in a full stop is required.
  EXPECT_FALSE(requests[0].text.empty());
  EXPECT_EQ(requests[0].text.back(), u'.');
  EXPECT_EQ(Hives(), before) << "the store is unchanged";
  EXPECT_EQ(page.Devices().size(), 3u) << "the page keeps its list";
  // The page stays modified after a failure, so the same changes can be applied again.
  EXPECT_TRUE(page.IsModified());
}

// The page's COM object in a frame: Apply is enabled by a change, a failed
// apply keeps the frame open, and OK closes it once the apply works.
TEST_F(PageTest, TheFrameAppliesThePageAndStaysOpenWhenThatFails) {
  // Made through the class factory, as the frame handles a page only through `IPropertyPage`.
  ComPtr<IUnknown> object = VorkelFPrt1CPageFactory().CreateObject();
  auto page = object.As<IPropertyPage>();
  ASSERT_TRUE(page);
  TPropertyFrame frame(nullptr, QStringLiteral("Свойства"), {}, {page});
  ASSERT_EQ(frame.PageCount(), 1u);
  EXPECT_EQ(frame.Tabs()->tabText(0), Q(kPageCaption));
  EXPECT_FALSE(frame.ApplyButton()->isEnabled());
  auto* holder = frame.Tabs()->widget(0);
  // The form is an ordinary child widget of the tab, so the test can work its controls directly.
  auto* form = holder->findChild<TVorkelFPrt1CPage*>();
  ASSERT_NE(form, nullptr);
  Add(*form, 8, "Eight");
  EXPECT_TRUE(frame.ApplyButton()->isEnabled());
  // `S_OK` means there are changes to apply and `S_FALSE` means there are none. Both are success
  // codes, so they are compared exactly.
  EXPECT_EQ(page->IsPageDirty(), S_OK);

  LockHives();
  frame.show();
  frame.OkButton()->click();
  EXPECT_TRUE(frame.isVisible()) << "a failed apply keeps the frame open";
  // A dialog's result is `Rejected` until it is accepted, so this shows that OK did not go
  // through.
  EXPECT_EQ(frame.result(), QDialog::Rejected);
  EXPECT_TRUE(frame.ApplyButton()->isEnabled());
  EXPECT_EQ(ui_.Requests().back().caption, kErrorCaption);

  // Nothing is entered again: the list kept by the page is enough for the second attempt.
  UnlockHives();
  frame.ApplyButton()->click();
  EXPECT_FALSE(frame.ApplyButton()->isEnabled());
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(StoredKeys(), (std::vector<AnsiString>{"8"}));
  // With no changes left, OK has only to close the frame.
  frame.OkButton()->click();
  EXPECT_EQ(frame.result(), QDialog::Accepted);
  EXPECT_FALSE(frame.isVisible());
}

// The module registers the page class; the pages an add-in object names are
// made by class identifier from the module and shown.
TEST_F(PageTest, TheModuleServesThePageTheAddInNames) {
  ASSERT_EQ(RegisterServerLibrary(ADDIN_MODULE_PATH, true), S_OK);
  Registry reg(RootKey::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(
      reg.OpenKey("\\CLSID\\" + GuidToString(CLSID_VorkelFPrt1CPage) + "\\InprocServer32", false));
  EXPECT_EQ(reg.ReadString("ThreadingModel"), "Apartment");

  ComPtr<IUnknown> addin = CreateOleObject(u"AddIn.VorkelFPrt1C");
  ASSERT_TRUE(addin);
  // The add-in names the class identifiers of its pages, and each page is created from the
  // registered module, not from the factory linked into this test.
  std::vector<ComPtr<IPropertyPage>> pages = CreatePropertyPages(addin.Get());
  ASSERT_EQ(pages.size(), 1u);
  {
    // The frame has a block of its own, so it is destroyed before the pages and the add-in are
    // released and the module is unregistered.
    TPropertyFrame frame(nullptr, QStringLiteral("VorkelFPrt1C"), {addin}, pages);
    ASSERT_EQ(frame.PageCount(), 1u);
    EXPECT_EQ(frame.Tabs()->tabText(0), Q(kPageCaption));
    EXPECT_NE(frame.Tabs()->widget(0)->findChild<QComboBox*>("DeviceCombo"), nullptr);
  }
  pages.clear();
  addin.Reset();
  ASSERT_EQ(RegisterServerLibrary(ADDIN_MODULE_PATH, false), S_OK);
  // The leading backslash makes the path start at the root key, although `reg` still has a deeper
  // key open.
  EXPECT_FALSE(reg.KeyExists("\\CLSID\\" + GuidToString(CLSID_VorkelFPrt1CPage)));
}

}  // namespace
}  // namespace fiscal::addin1c

// The tests bring their own `main` because Qt needs a `QApplication` before the first widget is
// made.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt chooses its platform plugin in this constructor, so the variable above must be set by then;
  // offscreen needs no display.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
