// The device-list editor, the about box and the logo control on the
// offscreen platform, driving the real driver object over a fake server
// link with scripted UI services. Modal forms are driven by a timer that
// acts once the form is up and closes it after a deadline.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "addin1c/zr_property_frame.h"
#include "driver/common/qt/quillon_input_password.h"
#include "driver/forms/common_about_box.h"
#include "driver/forms/common_custom_control.h"
#include "driver/forms/common_logical_devices_manager.h"
#include "driver/forms/quillon_property_page.h"
#include "platform/registry/registry.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/forms/forms_fixture.h"

namespace quillon {
namespace {

using fiscal::ScriptedUiServices;
using test::Child;
using test::Lines;
using test::ModalDriver;
using test::PageHolder;
using test::TopLevelCount;

// BeginAdd opens a sequence, so the device is busy until EndAdd.
class TSequenceProtocol : public TInternal {
 public:
  // Defined below the table: inside the class kOverrides is declared without a length, and the
  // array type is complete only after its definition.
  TSequenceProtocol(TProperty& properties, TLocalServer* link);
  static const TOverride kOverrides[];

 private:
  void BeginAdd() { SequenceState = ssAdding; }
  void EndAdd() { SequenceState = ssIdle; }
};

const TOverride TSequenceProtocol::kOverrides[] = {
    OverrideOperationUnchecked<TSlot::BeginAdd, &TSequenceProtocol::BeginAdd>(),
    OverrideOperationUnchecked<TSlot::EndAdd, &TSequenceProtocol::EndAdd>(),
};

TSequenceProtocol::TSequenceProtocol(TProperty& properties, TLocalServer* link)
    : TInternal(properties, kOverrides, link) {}

std::unique_ptr<TInternal> MakeSequence(TProperty& p, TLocalServer* link) {
  return std::make_unique<TSequenceProtocol>(p, link);
}

// One class serves all four protocol numbers, so a test may put any of them as Protocol and still
// have a device that can be made busy.
const TProtocolMaker kMakers[] = {{0, "TSequenceProtocol", &MakeSequence},
                                  {1, "TSequenceProtocol", &MakeSequence},
                                  {2, "TSequenceProtocol", &MakeSequence},
                                  {3, "TSequenceProtocol", &MakeSequence}};

class FormsTest : public test::DriverFormsFixture {
 protected:
  FormsTest() : DriverFormsFixture(kMakers) {}
  // The lines the page would hand over.
  QStringList DriverLines() {
    // Built afresh from the driver's own list at each call and with the form's own formatting, for
    // example "№1 Касса 1". Comparing it with the form's lines therefore shows whether the two
    // have drifted apart.
    QStringList lines;
    const TLogicalDevices& devices = *calls_.Internal()->GetLogicalDevices();
    for (int i = 0; i < devices.GetCount(); ++i)
      lines << TfrmDevMan::DeviceLine(
          devices.GetItem(i)->Number(),
          QString::fromStdU16String(fiscal::AnsiToWide(devices.GetItem(i)->Name())));
    return lines;
  }
};

TEST_F(FormsTest, DeviceManagerControlsAndTheCurrentDeviceShown) {
  MakeDevices(3);
  // The second of three devices, so a form that simply selected its first or last line would fail.
  ASSERT_EQ(calls_.Put(u"CurrentDeviceIndex", Variant::Int32(1)), 0);
  TfrmDevMan form(driver_, DriverLines());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Редактирование списка устройств"));
  const struct {
    const char* name;
    const char* text;
  } buttons[] = {{"btnAdd", "&Добавить"}, {"btnDelete", "&Удалить"}, {"btnClose", "&Закрыть"}};
  for (const auto& b : buttons)
    EXPECT_EQ(Child<QPushButton>(&form, b.name)->text(), QString::fromUtf8(b.text)) << b.name;
  EXPECT_TRUE(form.btnClose->isDefault());
  EXPECT_EQ(Lines(form.listDevices),
            (QStringList{QStringLiteral("№1 Касса 1"), QStringLiteral("№2 Касса 2"),
                         QStringLiteral("№3 Касса 3")}));
  EXPECT_EQ(Child<QListWidget>(&form, "listDevices")->currentRow(), 1);
  EXPECT_EQ(Child<QLineEdit>(&form, "edtDeviceName")->text(), QStringLiteral("Касса 2"));
}

// The form's lines may change only after the driver has agreed. Both refusals are covered,
// deleting the one remaining device and adding beyond 99, and each time the list must look as it
// did before.
TEST_F(FormsTest, AddingAndDeletingFollowTheDriverAndShowItsRefusals) {
  TfrmDevMan form(driver_, DriverLines());
  // The only device cannot be deleted: the line stays.
  form.btnDelete->click();
  EXPECT_EQ(MessageTexts(), std::vector<WideString>{u"Невозможно удалить устройство"});
  EXPECT_EQ(form.listDevices->count(), 1);

  // The first refusal is dropped here, so the empty request list further down proves that the
  // successful add and delete showed no message.
  ui_.Clear();
  form.btnAdd->click();
  ASSERT_EQ(form.listDevices->count(), 2);
  EXPECT_EQ(form.listDevices->currentRow(), 1);
  EXPECT_EQ(calls_.GetInt(u"CurrentDeviceIndex"), 1);
  EXPECT_EQ(
      form.listDevices->item(1)->text(),
      TfrmDevMan::DeviceLine(calls_.GetInt(u"CurrentDeviceNumber"),
                             QString::fromStdU16String(calls_.GetText(u"CurrentDeviceName"))));
  EXPECT_EQ(form.edtDeviceName->text().toStdU16String(), calls_.GetText(u"CurrentDeviceName"));

  form.btnDelete->click();
  EXPECT_EQ(form.listDevices->count(), 1);
  EXPECT_EQ(form.listDevices->currentRow(), calls_.GetInt(u"CurrentDeviceIndex"));
  EXPECT_TRUE(ui_.Requests().empty());

  // A 100th device is refused and the list is left as it was.
  for (int i = 1; i < 99; ++i) form.btnAdd->click();
  // One device remained after the delete and 98 were added, which makes 99.
  ASSERT_EQ(form.listDevices->count(), 99);
  form.btnAdd->click();
  EXPECT_EQ(MessageTexts(), std::vector<WideString>{u"Невозможно добавить устройство"});
  EXPECT_EQ(form.listDevices->count(), 99);
  EXPECT_EQ(Lines(form.listDevices), DriverLines());
}

TEST_F(FormsTest, ClickingALineMakesItsDeviceCurrent) {
  MakeDevices(3);
  TfrmDevMan form(driver_, DriverLines());
  form.listDevices->setCurrentRow(2);
  // setCurrentRow moves the selection without a click, so the click handler is called by hand to
  // pass the choice on to the driver.
  form.listDevicesClick();
  EXPECT_EQ(calls_.GetInt(u"CurrentDeviceIndex"), 2);
  EXPECT_EQ(form.edtDeviceName->text(), QStringLiteral("Касса 3"));
}

TEST_F(FormsTest, LeavingTheNameEditRenamesTheSelectedDevice) {
  MakeDevices(3);
  TfrmDevMan form(driver_, DriverLines());
  // Just the form's selection moves here; the driver's current device is still the first. The
  // rename therefore has to make the third device current before it puts the name, or it would
  // rename the wrong one.
  form.listDevices->setCurrentRow(2);
  form.edtDeviceName->setText(QStringLiteral("Склад"));
  // Focus moving to another control renames; the window losing focus does not.
  QFocusEvent deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(form.edtDeviceName, &deactivated);
  EXPECT_EQ(calls_.GetText(u"CurrentDeviceName"), u"Касса 1");
  QFocusEvent tabbed(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(form.edtDeviceName, &tabbed);
  EXPECT_EQ(calls_.GetInt(u"CurrentDeviceIndex"), 2);
  EXPECT_EQ(calls_.GetText(u"CurrentDeviceName"), u"Склад");
  EXPECT_EQ(form.listDevices->item(2)->text(), QStringLiteral("№3 Склад"));
  EXPECT_EQ(Lines(form.listDevices), DriverLines());
  EXPECT_TRUE(ui_.Requests().empty());
}

TEST_F(FormsTest, ARefusedSelectionRenamesNothingAndReloadsTheLines) {
  const struct {
    const char* what;
    // Applied after the form was built, so the form still shows three lines when the driver is no
    // longer able to switch to the third.
    std::function<void(TDriverVariant&)> refuse;
  } cases[] = {
      // The list shown is older than the driver's: its line 2 is gone.
      {"stale line",
       [](TDriverVariant& d) {
         // Two deletions leave one device, so index 2, the line selected in the form, no longer
         // exists in the driver.
         ASSERT_EQ(d.Call(u"DeleteDevice"), 0);
         ASSERT_EQ(d.Call(u"DeleteDevice"), 0);
       }},
      // The current device is busy with an open sequence.
      {"busy device", [](TDriverVariant& d) { ASSERT_EQ(d.Call(u"BeginAdd"), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    while (calls_.GetInt(u"DeviceCount") > 1) ASSERT_EQ(calls_.Call(u"DeleteDevice"), 0);
    MakeDevices(3);
    TfrmDevMan form(driver_, DriverLines());
    c.refuse(calls_);
    // Read after the refusal was set up: the form has to end with what the driver holds now, which
    // is one line in the stale case and three in the busy one.
    const QStringList expected = DriverLines();
    const WideString currentName = calls_.GetText(u"CurrentDeviceName");
    form.listDevices->setCurrentRow(2);
    form.edtDeviceName->setText(QStringLiteral("Склад"));
    form.edtDeviceNameExit();
    EXPECT_EQ(calls_.GetText(u"CurrentDeviceName"), currentName);
    EXPECT_EQ(Lines(form.listDevices), expected);
    // Guards the comparison above: had the rename reached the driver, both sides would hold the
    // new name and still be equal.
    EXPECT_FALSE(expected.join(u' ').contains(QStringLiteral("Склад")));
    EXPECT_EQ(form.listDevices->currentRow(), calls_.GetInt(u"CurrentDeviceIndex"));
    EXPECT_EQ(form.edtDeviceName->text().toStdU16String(), currentName);
    // Closes the sequence of the busy case. The stale case has none open, so the result is not
    // checked.
    calls_.Call(u"EndAdd");
  }
}

TEST_F(FormsTest, ShowDeviceManagerRunsModallyAndFreesTheForm) {
  MakeDevices(2);
  bool seen = false;
  // Set up before ShowDeviceManager, which blocks until the form closes; the timer acts from
  // inside the form's own event loop.
  ModalDriver driver([&](QWidget* form) {
    auto* editor = qobject_cast<TfrmDevMan*>(form);
    ASSERT_NE(editor, nullptr);
    seen = true;
    EXPECT_EQ(editor->listDevices->count(), 2);
    editor->btnClose->click();
  });
  ShowDeviceManager(driver_, DriverLines());
  EXPECT_TRUE(seen);
  EXPECT_TRUE(TopLevelCount<TfrmDevMan>() == 0);
}

TEST_F(FormsTest, ANonDriverVariantIsRefused) {
  // The argument is rejected with an exception before a form is shown, so no modal driver is
  // needed here.
  EXPECT_THROW(ShowDeviceManager(Variant::Int32(1), {}), automation::EOleSysError);
}

TEST_F(FormsTest, AboutBoxShowsTheNonEmptyLinesInOrderAndOnlyTheSetLinks) {
  {
    // The scope closes the key before the box reads it. Of the links, the web address and the
    // support mail are set and the main mail address is left unset on purpose.
    fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kAboutKey, true));
    reg.WriteString("WebAddress", "https://quillon.example");
    reg.WriteString("SupportMail", "help@quillon.example");
  }
  // Italic is the mark to look for: the box must take over the caller's font, yet show the product
  // name in bold at 13 points instead of 9.
  QFont font(QStringLiteral("Sans"), 9);
  font.setItalic(true);
  bool seen = false;
  ModalDriver driver([&](QWidget* form) {
    auto* about = qobject_cast<TfrmAbout*>(form);
    ASSERT_NE(about, nullptr);
    seen = true;
    EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(Child<QLabel>(about, "lblProductName")->text(), QStringLiteral("Квиллон 5"));
    EXPECT_TRUE(about->font().italic());
    EXPECT_TRUE(about->lblProductName->font().bold());
    // QFontInfo describes the font the system really picked, not the one asked for, so this checks
    // that the versions line up in columns on screen.
    EXPECT_TRUE(QFontInfo(about->lbVersions->font()).fixedPitch());
    EXPECT_EQ(about->lblProductName->font().pointSize(), 13);
    // Six lines were passed and three of them are empty; the three others must remain in the order
    // given.
    EXPECT_EQ(
        Lines(Child<QListWidget>(about, "lbVersions")),
        (QStringList{QStringLiteral("a 1.0"), QStringLiteral("b 2.0"), QStringLiteral("c 3.0")}));
    EXPECT_EQ(TfrmAbout::LinkOf(about->lblWebMain), QStringLiteral("https://quillon.example"));
    EXPECT_TRUE(about->lblWebMain->font().underline());
    // isVisibleTo tells whether the label itself was hidden, without depending on the state of the
    // window around it.
    EXPECT_FALSE(about->lblEMailMain->isVisibleTo(about)) << "unset: not shown";
    EXPECT_TRUE(TfrmAbout::LinkOf(about->lblEMailMain).isEmpty());
    EXPECT_TRUE(about->lblEMailSupport->isVisibleTo(about));
    EXPECT_EQ(TfrmAbout::LinkOf(about->lblEMailSupport),
              QStringLiteral("mailto:help@quillon.example"));
    EXPECT_EQ(about->btnOk->text(), QStringLiteral("OK"));
    about->btnOk->click();
  });
  ShowAbout(QStringLiteral("Квиллон 5"), font,
            {QString(), QStringLiteral("a 1.0"), QStringLiteral("b 2.0"), QString(),
             QStringLiteral("c 3.0"), QString()});
  EXPECT_TRUE(seen);
  EXPECT_TRUE(TopLevelCount<TfrmAbout>() == 0);
}

// The choice of a device needs more than one device and no lock, so one unlocked device disables
// it as well. The other settings depend on the lock alone, while search, wizard, connection test
// and about stay usable under it.
TEST_F(FormsTest, PageControlsFollowTheLockAndTheDeviceCount) {
  const struct {
    int devices;
    bool locked;
    bool deviceChoice;
  } cases[] = {{1, false, false}, {2, false, true}, {2, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.devices << " devices, locked " << c.locked);
    while (calls_.GetInt(u"DeviceCount") > 1) ASSERT_EQ(calls_.Call(u"DeleteDevice"), 0);
    MakeDevices(c.devices);
    calls_.Put(u"LockDevices", Variant::Bool(c.locked));
    PageHolder holder(object_.Get());
    TpageOptions& page = *holder.form;
    EXPECT_EQ(page.cbCurDevice->isEnabled(), c.deviceChoice);
    for (const char* name :
         {"btnDeviceManager", "lblComputerName", "edtMachineName", "btnGetMachine", "cbPortNumber",
          "cbBaudRate", "lblProtocol", "cbProtocol", "chkLowLevelLogEnabled"})
      EXPECT_EQ(Child<QWidget>(&page, name)->isEnabled(), !c.locked) << name;
    for (const char* name : {"btnFindDevice", "btnAdvanced", "btnCommand", "btnAbout"})
      EXPECT_TRUE(Child<QWidget>(&page, name)->isEnabled()) << name;
    EXPECT_EQ(page.cbCurDevice->count(), c.devices);
    EXPECT_EQ(page.cbCurDevice->itemText(page.cbCurDevice->count() - 1), DriverLines().back());
    EXPECT_EQ(page.edtResult->text(), QStringLiteral("0 (Ошибок нет)"));
    // The lock belongs to the driver and outlives the page, so it is taken off before the next
    // case deletes and adds devices.
    calls_.Put(u"LockDevices", Variant::Bool(false));
  }
}

TEST_F(FormsTest, PageStatusBarProbesThePortAndSwitchesTheDeviceOffAgain) {
  const struct {
    std::int32_t serverResult;
    const char* port;
  } cases[] = {{0, "Порт доступен"}, {-1, "Порт недоступен"}, {-13, "Сервер не загружен"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    // Set before the page is made, because the port is probed while the page is being activated.
    hooks_.server->ERResultValue = c.serverResult;
    PageHolder holder(object_.Get());
    EXPECT_EQ(holder.form->StatusPanel1->text(), QString::fromUtf8(c.port));
    EXPECT_EQ(holder.form->StatusPanel0->text(), QStringLiteral("Устройство выключено"));
    // The probe switches the device on to learn whether the port opens, so it has to switch it off
    // again after success and after failure alike.
    EXPECT_FALSE(calls_.Get(u"DeviceEnabled").AsBoolean());
    if (c.serverResult == 0) {
      EXPECT_FALSE(hooks_.server->Connected) << "switched off again";
    }
  }
  hooks_.server->ERResultValue = 0;
  // With the device already on, the page must report it as on and must not switch it off as it
  // does after a probe of its own.
  ASSERT_EQ(calls_.Put(u"DeviceEnabled", Variant::Bool(true)), 0);
  PageHolder holder(object_.Get());
  EXPECT_EQ(holder.form->StatusPanel1->text(), QStringLiteral("Порт доступен"));
  EXPECT_EQ(holder.form->StatusPanel0->text(), QStringLiteral("Устройство включено"));
}

TEST_F(FormsTest, AShownPageTakesTheStoredFontAndPutsTheSixDriverPropertiesBack) {
  // The page and the wizard use these members for their own purposes, so a host must find its
  // values unchanged once the page is gone.
  const char16_t* names[] = {u"Password", u"Caption",   u"Value",
                             u"Mode",     u"TypeClose", u"DeviceEnabled"};
  std::vector<Variant> before;
  for (const char16_t* name : names) before.push_back(calls_.Get(name));
  {
    fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\Software\\ORNIK", true));
    reg.WriteInteger("FontSize", 14);
    reg.WriteInteger("FontfsBold", 1);
  }
  {
    // Leaving this scope deactivates the page, and that is when the six values are put back. The
    // comparison below must therefore stay outside it.
    PageHolder holder(object_.Get());
    // The stored font is taken over when the page is shown; activation alone is not what this test
    // relies on.
    holder.holder.show();
    EXPECT_EQ(holder.form->font().pointSize(), 14) << "the font of the registry store";
    EXPECT_TRUE(holder.form->font().bold());
    calls_.Put(u"Password", Variant::String(u"30"));
    calls_.Put(u"Caption", Variant::String(u"Проба"));
    calls_.Put(u"Value", Variant::Double(12.5));
    calls_.Put(u"Mode", Variant::Int32(4));
    calls_.Put(u"TypeClose", Variant::Int32(1));
    calls_.Put(u"DeviceEnabled", Variant::Bool(true));
  }
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(calls_.Get(names[i]), before[i]) << fiscal::WideToUtf8(names[i]);
}

TEST_F(FormsTest, ShowPropertiesOpensThePageAndCancelPutsTheDeviceListBack) {
  const struct {
    const char* button;
    std::int32_t port;
  } cases[] = {{"cancel", 1}, {"ok", 5}};
  // Connects the driver's ShowProperties to the property frame. Without a handler the call returns
  // -13, as the end of the test checks.
  InstallDriverForms();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    ASSERT_EQ(calls_.Put(u"PortNumber", Variant::Int32(1)), 0);
    bool seen = false;
    ModalDriver driver([&](QWidget* form) {
      auto* frame = dynamic_cast<fiscal::addin1c::TPropertyFrame*>(form);
      ASSERT_NE(frame, nullptr);
      auto* page = frame->findChild<TpageOptions*>();
      ASSERT_NE(page, nullptr);
      seen = true;
      EXPECT_FALSE(frame->ApplyButton()->isEnabled());
      // Item 4 stands for port 5, as the items count from 0 and the ports from 1. The choice goes
      // to the driver and the link at once, before OK or Apply, which is why Cancel has something
      // to undo.
      page->cbPortNumber->setCurrentIndex(4);
      EXPECT_EQ(calls_.GetInt(u"PortNumber"), 5);
      EXPECT_EQ(hooks_.server->CommNumber, 5);
      EXPECT_TRUE(frame->ApplyButton()->isEnabled());
      (std::string(c.button) == "ok" ? frame->OkButton() : frame->CancelButton())->click();
    });
    EXPECT_EQ(calls_.Call(u"ShowProperties"), 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(calls_.GetInt(u"PortNumber"), c.port);
    // Restoring the device list alone would leave the link on port 5 after a cancel, so the link
    // is compared separately.
    EXPECT_EQ(hooks_.server->CommNumber, c.port) << "the server link follows the device";
  }
  // Takes the handler away again, which also shows the call's answer when no forms are installed.
  SetPropertiesHandler(nullptr);
  EXPECT_EQ(calls_.Call(u"ShowProperties"), -13);
}

TEST_F(FormsTest, ACancelledPageBringsTheServerLinkBackToTheRestoredDevice) {
  // A host's own frame drops the page outside any member call: the restore
  // pushes the device to the link without a member put, so the driver's
  // result values stay those of the host's last call.
  ASSERT_EQ(calls_.Put(u"PortNumber", Variant::Int32(1)), 0);
  {
    PageHolder holder(object_.Get());
    holder.form->cbPortNumber->setCurrentIndex(6);
    ASSERT_EQ(hooks_.server->CommNumber, 7);
    // A refused value sets the driver's result to -6 just before the page goes, which gives the
    // test a result that the restore could spoil.
    ASSERT_EQ(calls_.Put(u"PortNumber", Variant::Int32(99)), -6);
  }
  // Read first, before another member call has the chance to replace the result.
  EXPECT_EQ(calls_.GetInt(u"ResultCode"), -6);
  EXPECT_EQ(calls_.GetInt(u"PortNumber"), 1);
  EXPECT_EQ(hooks_.server->CommNumber, 1);
}

// Whether `window` sits in the middle of its screen (to the rounding of
// odd sizes).
void ExpectCentred(const QWidget* window) {
  // The available area leaves out panels and task bars, and the frame geometry includes the
  // window's border, so it is the whole window that must sit in the middle.
  const QPoint middle = window->screen()->availableGeometry().center();
  const QPoint off = window->frameGeometry().center() - middle;
  EXPECT_TRUE(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2)
      << window->objectName().toStdString() << " is off the middle by " << off.x() << ","
      << off.y();
}

TEST_F(FormsTest, ThePropertyFrameAndTheAboutBoxAreCentredOnTheScreen) {
  InstallDriverForms();
  bool frameSeen = false, aboutSeen = false;
  ModalDriver driver([&](QWidget* form) {
    auto* frame = dynamic_cast<fiscal::addin1c::TPropertyFrame*>(form);
    ASSERT_NE(frame, nullptr);
    frameSeen = true;
    ExpectCentred(frame);
    // A second driver for the box opened from inside the first one's action. The first has stopped
    // polling before it acts, so the two do not compete for the box. Both must be alive while the
    // click on btnAbout blocks in the nested loop.
    ModalDriver about([&](QWidget* box) {
      ASSERT_NE(qobject_cast<TfrmAbout*>(box), nullptr);
      aboutSeen = true;
      ExpectCentred(box);
      static_cast<TfrmAbout*>(box)->btnOk->click();
    });
    frame->findChild<TpageOptions*>()->btnAbout->click();
    frame->CancelButton()->click();
  });
  EXPECT_EQ(calls_.Call(u"ShowProperties"), 0);
  EXPECT_TRUE(frameSeen);
  EXPECT_TRUE(aboutSeen);
}

// The test plug-ins copied into a folder registered as the driver's, with a
// plug-in file that carries no version and a folder under a plug-in's name.
class AboutFolder {
 public:
  AboutFolder() {
    namespace fs = std::filesystem;
    for (const char* file : {"Vizpar2_3.so", "VizparA_0.so", "Vizpar2_2.so"})
      fs::copy_file(fs::path(WIZARD_PLUGIN_DIR) / file, dir_.Path() / file);
    // Named like a plug-in but holding plain text, so it has no version to show and must be left
    // out of the lines.
    std::FILE* f = std::fopen((dir_.Path() / "Vizpar2_1.so").c_str(), "wb");
    std::fputs("no version here", f);
    std::fclose(f);
    // A folder matching the name pattern, which must not be taken for a plug-in file.
    fs::create_directory(dir_.Path() / "Vizpar1_X.so");
    fiscal::Registry reg(fiscal::RootKey::HKEY_CLASSES_ROOT);
    EXPECT_TRUE(reg.OpenKey(
        "CLSID\\" + automation::GuidToString(CLSID_QlinM45) + "\\InprocServer32", true));
    // Quoted, as registered paths may be. The library itself does not exist in the folder: its
    // path alone tells the page where to look.
    reg.WriteString("", "\"" + (dir_.Path() / "libquillon.so").string() + "\"");
  }
  // Ends with a slash because the about lines show the folder that way.
  std::string Folder() const { return dir_.String() + "/"; }

 private:
  fiscal::test::TempDir dir_{"about_folder"};
};

TEST_F(FormsTest, TheAboutLinesNameEachPluginOfTheDriversFolderOnceWithItsVersion) {
  hooks_.server->Version = u"5.2.1";
  // Declared before the page, so it is destroyed after it and the plug-ins stay on disk while the
  // page may read them.
  const AboutFolder folder;
  PageHolder holder(object_.Get());
  const QString version = QString::fromStdU16String(calls_.GetText(u"Version"));
  // The values line up in one column: "Версия драйвера:" has 16 characters and one space, "Версия
  // сервера:" has 15 and two, "Vizpar2_2.so:" has 13 and four, 17 each time. The plug-ins come
  // sorted by name, without the file that has no version and without the folder.
  const QStringList expected{
      QStringLiteral("Версия драйвера: ") + version, QStringLiteral("Версия сервера:  5.2.1"),
      QString::fromStdString(folder.Folder()),       QStringLiteral("Vizpar2_2.so:    2.2.0.3"),
      QStringLiteral("Vizpar2_3.so:    2.3.0.1"),    QStringLiteral("VizparA_0.so:    10.0.0.2"),
  };
  EXPECT_EQ(holder.form->AboutLines(), expected);
  bool seen = false;
  ModalDriver driver([&](QWidget* form) {
    auto* about = qobject_cast<TfrmAbout*>(form);
    ASSERT_NE(about, nullptr);
    seen = true;
    EXPECT_EQ(Lines(about->lbVersions), expected);
    about->btnOk->click();
  });
  holder.form->btnAbout->click();
  EXPECT_TRUE(seen);
}

// The wizard button over the test plug-ins: the register's ROM version
// picks the plug-in (the protocol object's own field, as identification
// would leave it).
TEST_F(FormsTest, TheWizardButtonLaunchesThePluginWithThePageDisabledAndAMaskedPrompt) {
  const struct {
    // Selects the file by name with the dot turned into an underscore: "2.3" leads to Vizpar2_3.so
    // and "A.0" to VizparA_0.so. No plug-in matches "9.9", so the page reports an unsupported
    // model and asks for no password.
    const char* rom;
    std::int32_t mode;     // the driver's Mode before the launch
    const char* password;  // typed at the prompt; nullptr: cancelled; "": no prompt expected
    const char* caption;   // what the plug-in left in Caption
    const char* result;    // the result line after; %1: the plug-in folder
  } cases[] = {
      {"2.3", 0, "30", "shown readOnly=0 font=1", "before"},
      {"2.3", 4, "", "shown readOnly=0 font=1", "before"},
      {"A.0", 0, "30", "error", "before"},
      {"2.3", 0, nullptr, "", "before"},
      {"2.2", 4, "", "", "Модуль <%1Vizpar2_2.so> некорректный!"},
      {"9.9", 0, "", "",
       "Данная модель ККМ не поддерживается мастером настройки параметров оборудования. "
       "Обновите драйвер."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rom << " mode " << c.mode << " password "
                                    << (c.password ? c.password : "(cancel)"));
    // Emptied so that a caption left by the plug-in of the case before is not taken for this
    // one's.
    ASSERT_EQ(calls_.Put(u"Caption", Variant::String(u"")), 0);
    ASSERT_EQ(calls_.Put(u"Mode", Variant::Int32(c.mode)), 0);
    PageHolder holder(object_.Get());
    TpageOptions& page = *holder.form;
    page.SetWizardFolder(WIZARD_PLUGIN_DIR);
    // The page has to be shown for the check of the focus at the end.
    holder.holder.show();
    calls_.Internal()->GetLogicalDevices()->GetCurrent()->ProtocolObject()->ROMVersion = c.rom;
    // A marker: the line must keep it when the launch reports nothing, and also when the prompt is
    // cancelled.
    page.edtResult->setText(QStringLiteral("before"));
    ASSERT_TRUE(page.btnAdvanced->isEnabled());
    ASSERT_TRUE(page.cbPortNumber->isEnabled());
    bool prompted = false;
    ModalDriver driver([&](QWidget* form) {
      auto* prompt = qobject_cast<TfrmInputPassword*>(form);
      ASSERT_NE(prompt, nullptr);
      prompted = true;
      EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Квиллон"));
      EXPECT_EQ(prompt->Label1()->text(),
                QStringLiteral("Введите пароль системного\rадминистратора:"));
      EXPECT_EQ(prompt->edtPassword()->echoMode(), QLineEdit::Password);
      // While the prompt is open the page must take no input, or a setting could change in the
      // middle of the launch.
      for (QWidget* w :
           {static_cast<QWidget*>(page.btnAdvanced), static_cast<QWidget*>(page.btnCommand),
            static_cast<QWidget*>(page.cbPortNumber), static_cast<QWidget*>(page.edtResult)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString() << " during the launch";
      // Cancelling is tested before the password is used, since a null pointer stands for it and
      // must not reach fromUtf8.
      if (c.password == nullptr) return prompt->btnCancel()->click();
      prompt->edtPassword()->setText(QString::fromUtf8(c.password));
      prompt->btnApply()->click();
    });
    page.btnAdvanced->click();
    // A prompt is expected for a null password, which cancels it, and for a non-empty one, which
    // is typed. The empty string means none: Mode 4 was already set, or no plug-in fits. The null
    // test comes first and guards the dereference.
    EXPECT_EQ(prompted, c.password == nullptr || *c.password != 0);
    EXPECT_EQ(calls_.GetText(u"Caption"), QString::fromUtf8(c.caption).toStdU16String());
    const QString result = QString::fromUtf8(c.result);
    // The folder is filled in only where the text has a %1, because arg() warns about a string
    // without a marker.
    EXPECT_EQ(page.edtResult->text(),
              result.contains(u"%1") ? result.arg(WIZARD_PLUGIN_DIR) : result);
    if (c.password != nullptr && *c.password != 0) {
      EXPECT_EQ(calls_.GetText(u"Password"), QString::fromUtf8(c.password).toStdU16String());
    }
    EXPECT_TRUE(page.btnAdvanced->isEnabled());
    EXPECT_TRUE(page.cbPortNumber->isEnabled());
    EXPECT_TRUE(page.btnCommand->isEnabled());
    // Disabling the controls takes the focus off the button, so the page has to give it back after
    // the launch.
    EXPECT_EQ(holder.holder.focusWidget(), page.btnAdvanced);
  }
}

TEST(PageOptions, CodePageAbbreviations) {
  const struct {
    std::int32_t codePage;
    const char* text;
  } cases[] = {{0, "RU"}, {7, "BL"}, {18, "BL"}, {19, "AN"}, {20, "FI"}, {21, "?"}, {-1, "?"}};
  // The values lie at the edges: 18, 19 and 20 each give another result, and -1 and 21 on either
  // side of the range give "?" instead of reading past a table.
  for (const auto& c : cases)
    EXPECT_EQ(TpageOptions::CodePageAbbreviation(c.codePage), QString::fromLatin1(c.text))
        << c.codePage;
}

TEST_F(FormsTest, ConnectionTestShowsWhatWasReadOrTheFailureAndGivesTheControlsBack) {
  ASSERT_EQ(calls_.Put(u"SerialNumber", Variant::String(u"0012345")), 0);
  ASSERT_EQ(calls_.Put(u"DisableParamWindow", Variant::Bool(true)), 0);
  const struct {
    std::int32_t protocol;
    std::int32_t serverResult;
    // The two protocols word the result differently: protocol 1 adds ".0 RU", a build number and
    // the code page abbreviation, to the version.
    const char* text;  // %1: ROMVersion; nullptr: the driver's code and description
  } cases[] = {
      {0, 0, "Серийный №: 0012345, версия ККМ: %1"},
      {1, 0, ", №0012345, версия: %1.0 RU"},
      {0, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << ", " << c.serverResult);
    // The link is made to answer first, and the device is switched off before the protocol
    // changes, because a successful case leaves it on.
    hooks_.server->ERResultValue = 0;
    ASSERT_EQ(calls_.Put(u"DeviceEnabled", Variant::Bool(false)), 0);
    ASSERT_EQ(calls_.Put(u"Protocol", Variant::Int32(c.protocol)), 0);
    PageHolder holder(object_.Get());
    TpageOptions& page = *holder.form;
    // Disabled before the connection test starts. A page that simply enabled everything at the end
    // would turn it on, so the earlier state of the controls has to be remembered.
    ASSERT_FALSE(page.btnAdvanced->isEnabled());
    // Set after the page is up, so the failure meets the connection test and not the port probe at
    // activation.
    hooks_.server->ERResultValue = c.serverResult;
    page.btnCommand->click();
    if (c.text != nullptr) {
      EXPECT_EQ(
          page.edtResult->text(),
          QString::fromUtf8(c.text).arg(QString::fromStdU16String(calls_.GetText(u"ROMVersion"))));
      EXPECT_TRUE(calls_.Get(u"DeviceEnabled").AsBoolean()) << "the device stays on";
    } else {
      // The code is compared without the description, whose wording belongs to the driver.
      EXPECT_TRUE(page.edtResult->text().startsWith(QStringLiteral("-1 (")))
          << page.edtResult->text().toStdString();
    }
    EXPECT_TRUE(page.cbPortNumber->isEnabled());
    EXPECT_TRUE(page.btnCommand->isEnabled());
    EXPECT_FALSE(page.btnAdvanced->isEnabled()) << "disabled before: stays disabled";
  }
  hooks_.server->ERResultValue = 0;
}

TEST_F(FormsTest, ARefusedDeviceChoicePutsThePreviousItemBack) {
  MakeDevices(2);
  PageHolder holder(object_.Get());
  TpageOptions& page = *holder.form;
  ASSERT_EQ(calls_.Call(u"BeginAdd"), 0);
  // The combo box has already moved to the new item when the driver refuses with -10, so the page
  // has to move it back; otherwise it would show one device and edit another.
  page.cbCurDevice->setCurrentIndex(1);
  EXPECT_EQ(page.cbCurDevice->currentIndex(), 0);
  EXPECT_EQ(calls_.GetInt(u"CurrentDeviceIndex"), 0);
  EXPECT_TRUE(page.edtResult->text().startsWith(QStringLiteral("-10 (")));
  ASSERT_EQ(calls_.Call(u"EndAdd"), 0);
  // The same choice after EndAdd goes through, which shows that the open sequence was what caused
  // the refusal.
  page.cbCurDevice->setCurrentIndex(1);
  EXPECT_EQ(calls_.GetInt(u"CurrentDeviceIndex"), 1);
  EXPECT_TRUE(page.IsModified());
}

TEST_F(FormsTest, TheLogSwitchGoesToTheServerLinkAndTheListWithoutMarkingThePage) {
  PageHolder holder(object_.Get());
  TpageOptions& page = *holder.form;
  // The first click switches the log on and the second off. The switch reaches the link at once
  // and is kept in the device list, but it is not a page change that would wait for Apply.
  page.chkLowLevelLogEnabled->click();
  EXPECT_TRUE(hooks_.server->LogEnabled);
  EXPECT_TRUE(calls_.Internal()->GetLogicalDevices()->LowLevelLogEnabled());
  EXPECT_FALSE(page.IsModified());
  page.chkLowLevelLogEnabled->click();
  EXPECT_FALSE(hooks_.server->LogEnabled);
}

TEST_F(FormsTest, AComputerEntryIsCheckedBeforeItIsPut) {
  // An entry is a host name or address with an optional port. Refused are a space, a leading
  // hyphen, an empty host, an empty part between two dots, and the ports 0 and 99999.
  const struct {
    const char16_t* entry;
    bool taken;
  } cases[] = {
      {u"kassa-2", true},   {u"10.0.0.5:7000", true}, {u"shop.example.org", true},
      {u"bad name", false}, {u"host:99999", false},   {u"-x", false},
      {u":80", false},      {u"a..b", false},         {u"host:0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fiscal::WideToUtf8(c.entry));
    ASSERT_EQ(calls_.Put(u"MachineName", Variant::String(u"")), 0);
    PageHolder holder(object_.Get());
    TpageOptions& page = *holder.form;
    ui_.Clear();
    // Queued after Clear() and before the click, as the prompt takes its answer while the click is
    // being handled.
    ui_.QueueText(c.entry);
    page.btnGetMachine->click();
    const auto requests = ui_.Requests();
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ScriptedUiServices::Kind::AskText);
    EXPECT_EQ(requests[0].caption, u"Выберите");
    EXPECT_EQ(calls_.GetText(u"MachineName"), c.taken ? WideString(c.entry) : WideString());
    if (c.taken) {
      // An accepted entry makes two requests, the prompt and then a wait window for the
      // connection, which must be closed again by the end.
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].kind, ScriptedUiServices::Kind::Wait);
      EXPECT_EQ(requests[1].wait.description, u"Производится подключение к " + WideString(c.entry));
      EXPECT_TRUE(requests[1].closed);
      EXPECT_TRUE(page.IsModified());
    } else {
      // A refused entry stops after the prompt: there is no attempt to connect, and the machine
      // name stays empty.
      EXPECT_EQ(requests.size(), 1u);
      EXPECT_FALSE(page.IsModified());
    }
  }
}

TEST_F(FormsTest, ACancelledEntryChangesNothingAndDeleteGoesBackToThisProcess) {
  ASSERT_EQ(calls_.Put(u"MachineName", Variant::String(u"kassa-2")), 0);
  PageHolder holder(object_.Get());
  TpageOptions& page = *holder.form;
  page.btnGetMachine->click();  // the scripted entry is cancelled
  EXPECT_EQ(calls_.GetText(u"MachineName"), u"kassa-2");
  EXPECT_FALSE(page.IsModified());
  // Delete in the edit clears the computer name in the driver as well as the text on the page.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(page.edtMachineName, &del);
  EXPECT_EQ(calls_.GetText(u"MachineName"), u"");
  EXPECT_TRUE(page.edtMachineName->text().isEmpty());
}

TEST_F(FormsTest, ThePasswordEditFollowsTheProtocolAndTheMembersChecks) {
  const struct {
    std::int32_t protocol;
    int maxLength;
  } cases[] = {{0, 4}, {3, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol);
    ASSERT_EQ(calls_.Put(u"Protocol", Variant::Int32(c.protocol)), 0);
    ASSERT_EQ(calls_.Put(u"AccessPassword", Variant::Int32(30)), 0);
    // Made after the protocol was put, since the length of the password edit is checked as the
    // page sets it on activation.
    PageHolder holder(object_.Get());
    TpageOptions& page = *holder.form;
    EXPECT_EQ(page.edtAccessPassword->maxLength(), c.maxLength);
    const QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    // Protocol 3 takes 8 characters, so a value above 9999 reaches the member.
    for (const char* text : {"abc", "99999"}) {
      // With a limit of 4 the edit would cut "99999" to "9999", which is a valid password, and the
      // check for a refusal would fail.
      if (c.maxLength < 5 && std::string(text) == "99999") continue;
      page.edtAccessPassword->setText(QString::fromLatin1(text));
      // The value goes to the driver when the edit loses the focus, so setting the text alone
      // would change nothing.
      QCoreApplication::sendEvent(page.edtAccessPassword, const_cast<QFocusEvent*>(&left));
      EXPECT_EQ(calls_.GetInt(u"AccessPassword"), 30) << text << ": refused, kept";
    }
    // A valid value through the same path, to show that the 30 kept above came from a refusal and
    // not from an edit that is never passed on.
    page.edtAccessPassword->setText(QStringLiteral("1234"));
    QCoreApplication::sendEvent(page.edtAccessPassword, const_cast<QFocusEvent*>(&left));
    EXPECT_EQ(calls_.GetInt(u"AccessPassword"), 1234);
  }
}

TEST_F(FormsTest, TheAboutButtonShowsTheDriverVersionUnderPaddedLabels) {
  hooks_.server->Version = u"5.2.1";
  PageHolder holder(object_.Get());
  bool seen = false;
  ModalDriver driver([&](QWidget* form) {
    auto* about = qobject_cast<TfrmAbout*>(form);
    ASSERT_NE(about, nullptr);
    seen = true;
    EXPECT_EQ(about->lblProductName->text(), QStringLiteral("Квиллон"));
    // Two lines, because no server path is registered in this test's store: without a folder there
    // are no lines for it or for plug-ins.
    ASSERT_EQ(about->lbVersions->count(), 2);
    EXPECT_EQ(about->lbVersions->item(0)->text(),
              QStringLiteral("Версия драйвера: ") +
                  QString::fromStdU16String(calls_.GetText(u"Version")));
    EXPECT_EQ(about->lbVersions->item(1)->text(), QStringLiteral("Версия сервера:  5.2.1"));
    about->btnOk->click();
  });
  holder.form->btnAbout->click();
  EXPECT_TRUE(seen);
}

TEST_F(FormsTest, TheServerPathComesFromTheClassRegistry) {
  // Nothing is registered yet, and an unknown path is an empty string, not an error.
  EXPECT_EQ(GetComServerPath(CLSID_QlinM45), "");
  const std::string key = "CLSID\\" + automation::GuidToString(CLSID_QlinM45);
  fiscal::Registry reg(fiscal::RootKey::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey(key + "\\InprocServer32", true));
  // Registered in quotes; the path comes back without them, ready to be used as a file name.
  reg.WriteString("", "\"/opt/quillon/libquillon.so\"");
  EXPECT_EQ(GetComServerPath(CLSID_QlinM45), "/opt/quillon/libquillon.so");
  // Added while InprocServer32 is still there, so the next result shows which of the two wins.
  ASSERT_TRUE(reg.OpenKey("\\" + key + "\\LocalServer32", true));
  reg.WriteString("", "/opt/quillon/quillon-server");
  EXPECT_EQ(GetComServerPath(CLSID_QlinM45), "/opt/quillon/quillon-server") << "checked first";
}

TEST(LogoControl, ItsSizeFollowsThePictureAndNotTheHost) {
  QWidget host;
  TKvCustomControl logo(&host);
  ASSERT_FALSE(logo.Bitmap().isNull());
  EXPECT_EQ(logo.size(), logo.Bitmap().size());
  logo.resize(300, 200);
  // The position is taken and the size is ignored, so a host that lays the logo out can move it
  // but cannot stretch it.
  logo.setGeometry(5, 6, 300, 200);
  EXPECT_EQ(logo.size(), logo.Bitmap().size());
  EXPECT_EQ(logo.pos(), QPoint(5, 6));

  QPixmap wide(40, 10);
  wide.fill(Qt::red);
  logo.SetBitmap(wide);
  EXPECT_EQ(logo.size(), QSize(40, 10));
  logo.SetBitmap(QPixmap());  // an empty picture keeps the last size
  EXPECT_EQ(logo.size(), QSize(40, 10));

  // The picture is what the control paints.
  logo.SetBitmap(wide);
  const QImage face = logo.grab().toImage();
  // A point in the middle of the 40 by 10 picture, away from its edges.
  EXPECT_EQ(face.pixelColor(20, 5), QColor(Qt::red));
}

}  // namespace
}  // namespace quillon
