// The device search on the offscreen platform: the real driver object over a
// fake server link, with protocol classes that answer as registers placed on
// chosen ports, protocols and speeds, and scripted UI services.
#include "driver/forms/find_devices.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFocusEvent>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <optional>
#include <string>

#include "driver/forms/quillon_property_page.h"
#include "platform/registry/registry.h"
#include "tests/driver/forms/forms_fixture.h"

namespace quillon {
namespace {

using fiscal::ScriptedUiServices;
using test::TFakeCall;

// A register of the test's line.
struct TRegister {
  int port = 0;
  int protocol = 0;
  int rate = 0;
  std::optional<std::int32_t> password;  // nullopt: takes commands without one
  const char* description = "";
  const char* serial = "";
  bool silentWithPassword = false;  // answers only commands without a password
};

// What the protocol classes answer from, and what they were asked.
struct TLine {
  // Not owned: the fixture's hooks hold the server through a shared pointer, and the test class
  // sets this one in its constructor and nulls it in its destructor.
  test::TFakeServerObject* server = nullptr;
  std::vector<TRegister> registers;
  struct Attempt {
    int port, protocol, rate;
    bool usePassword;
    std::int32_t password;
  };
  std::vector<Attempt> attempts;  // one per GetDeviceMetrics
};
// Global because the protocol makers are plain function pointers taking only the properties and
// the link, so the protocol objects have no other way to reach the test's registers.
// FindDevicesTest resets it at both ends of a test.
TLine line;

// Answers as the register on the link's port and speed, when it speaks this
// class's protocol and the access password fits; BeginAdd makes it busy.
template <int Protocol>
class TLineProtocol : public TInternal {
 public:
  // Hands the base the table of this instantiation, so the overridden slots lead to methods that
  // compare against this Protocol value.
  TLineProtocol(TProperty& properties, TLocalServer* link)
      : TInternal(properties, kOverrides, link) {}
  static const TOverride kOverrides[];

 private:
  // Picks the register by what the link is set to, not by the driver's properties, so a search
  // that forgot to move the link would find nothing. There are two ways to fail: -3825 when a
  // register is there but the password does not fit, and kResultNoLink when nothing answers. The
  // search has to tell these apart.
  const TRegister& Answering() const {
    const int port = line.server->CommNumber, rate = line.server->BaudRate;
    for (const TRegister& r : line.registers) {
      if (r.port != port || r.protocol != Protocol || r.rate != rate) continue;
      // Leaves the loop for the throw below it, so a try with a password looks like an empty port
      // and not like a wrong password. The register on port 4 with this flag set gives
      // kResultNoLink for 0, 30 and the own password, then answers the try without one.
      if (r.silentWithPassword && UseAccessPassword) break;
      // A register with a password needs both the switch on and the equal number; the right number
      // with the switch off is still refused. A register without one accepts whatever is sent, so
      // the first candidate already succeeds on it.
      const bool fits = r.password ? UseAccessPassword && AccessPassword == *r.password : true;
      if (!fits) throw EErrorDrv(-3825);
      return r;
    }
    throw EErrorDrv(kResultNoLink);
  }
  void GetDeviceMetrics() {
    // Recorded before Answering(), which may throw: failed tries must be in the log too, since the
    // tests count and compare them.
    line.attempts.push_back({line.server->CommNumber, Protocol, line.server->BaudRate,
                             UseAccessPassword, AccessPassword});
    const TRegister& r = Answering();
    // The description is UTF-8 in this source, while the driver keeps it as ANSI text; going
    // through wide text keeps the Cyrillic letters intact.
    Properties.UDescription = fiscal::WideToAnsi(fiscal::Utf8ToWide(r.description));
    Properties.SerialNumber = r.serial;
  }
  // Fails exactly as GetDeviceMetrics does but leaves no entry in the attempts, so status requests
  // do not disturb the counts.
  void GetStatus() { Answering(); }
  // While the state is ssAdding the driver refuses to leave or delete the device. EndAdd has to
  // follow before a test can change the current device again.
  void BeginAdd() { SequenceState = ssAdding; }
  void EndAdd() { SequenceState = ssIdle; }
};

// The member function pointers differ by Protocol, so each instantiation gets a table of its own.
template <int Protocol>
const TOverride TLineProtocol<Protocol>::kOverrides[] = {
    OverrideOperationUnchecked<TSlot::GetDeviceMetrics, &TLineProtocol::GetDeviceMetrics>(),
    OverrideOperationUnchecked<TSlot::GetStatus, &TLineProtocol::GetStatus>(),
    OverrideOperationUnchecked<TSlot::BeginAdd, &TLineProtocol::BeginAdd>(),
    OverrideOperationUnchecked<TSlot::EndAdd, &TLineProtocol::EndAdd>(),
};

template <int Protocol>
std::unique_ptr<TInternal> MakeLine(TProperty& p, TLocalServer* link) {
  return std::make_unique<TLineProtocol<Protocol>>(p, link);
}

// The number in front must equal the template argument: the driver picks the maker by it, and the
// class compares registers against the argument. The form's list has another order: protocol 1 is
// shown as its first line, "ОРНИК 2.X".
const TProtocolMaker kMakers[] = {{0, "TLineProtocol", &MakeLine<0>},
                                  {1, "TLineProtocol", &MakeLine<1>},
                                  {2, "TLineProtocol", &MakeLine<2>},
                                  {3, "TLineProtocol", &MakeLine<3>}};

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Keeps the order of the rows, so comparing the result with Lines() of the same list proves that
// every item is checked.
QStringList CheckedTexts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) texts << list->item(i)->text();
  return texts;
}

class FindDevicesTest : public test::DriverFormsFixture {
 protected:
  FindDevicesTest() : DriverFormsFixture(kMakers) {
    // The base part is built before this body runs, so hooks_.server already exists. The reset
    // comes first because it would also wipe the server pointer.
    line = {};
    line.server = hooks_.server.get();
  }
  // Runs before the base's members are destroyed, so line.server is null by the time the hooks let
  // go of the server.
  ~FindDevicesTest() override { line = {}; }

  // The settings a search must leave as they were.
  struct Settings {
    std::int32_t port, rate, protocol, password;
    bool usePassword, enabled;
    // These three live on the server link and not among the driver's members. A search overwrites
    // them with 100, 1 and 250 and has to put them back.
    std::int32_t ack, enqCount, enqTimeout;
    // Compares all fields at once, so one EXPECT_EQ on two snapshots covers everything a search
    // might leave changed.
    bool operator==(const Settings&) const = default;
  };
  // The initialisers follow the field order of Settings. Several neighbours have the same type, so
  // swapping two of them would compile and quietly compare the wrong values.
  Settings Current() {
    return {calls_.GetInt(u"PortNumber"),
            calls_.GetInt(u"BaudRate"),
            calls_.GetInt(u"Protocol"),
            calls_.GetInt(u"AccessPassword"),
            calls_.Get(u"UseAccessPassword").AsBoolean(),
            calls_.Get(u"DeviceEnabled").AsBoolean(),
            hooks_.server->AckTimeout,
            hooks_.server->EnqCount,
            hooks_.server->EnqTimeout};
  }
  void SetSettings(std::int32_t port, std::int32_t rate, std::int32_t protocol,
                   std::int32_t password, bool usePassword) {
    // ASSERT_EQ returns from this helper alone: after a refused put the remaining puts are skipped
    // and the test is marked failed, but the caller goes on.
    ASSERT_EQ(calls_.Put(u"PortNumber", Variant::Int32(port)), 0);
    ASSERT_EQ(calls_.Put(u"BaudRate", Variant::Int32(rate)), 0);
    ASSERT_EQ(calls_.Put(u"Protocol", Variant::Int32(protocol)), 0);
    ASSERT_EQ(calls_.Put(u"AccessPassword", Variant::Int32(password)), 0);
    ASSERT_EQ(calls_.Put(u"UseAccessPassword", Variant::Bool(usePassword)), 0);
  }
  // A form shown and narrowed to the given ports.
  std::unique_ptr<TfrmFind> Form(const QStringList& ports) {
    auto form = std::make_unique<TfrmFind>(driver_);
    // The port list is filled by FormShow, so the checks can be narrowed only after it. An empty
    // list of ports leaves no port checked and the start button without work.
    form->FormShow();
    test::CheckOnly(form->lvPortNumber, ports);
    return form;
  }
  void Search(TfrmFind& form) {
    // The requests, the link's calls and the attempts are all emptied first, so what a test reads
    // afterwards belongs to this search alone. The search runs to its end inside click(); a
    // disabled button would ignore the click and leave the logs empty.
    ui_.Clear();
    hooks_.server->ClearCalls();
    line.attempts.clear();
    form.btnStart->click();
  }
  // The one progress window of the last search.
  ScriptedUiServices::Request Progress() {
    // Takes the first progress request. When there is none the test fails here and gets an empty
    // request, so callers that index its positions rely on a search having run.
    for (const auto& r : ui_.Requests())
      if (r.kind == ScriptedUiServices::Kind::Progress) return r;
    ADD_FAILURE() << "no progress window";
    return {};
  }
};

TEST_F(FindDevicesTest, TheFormsControlsAndTheirTexts) {
  TfrmFind form(driver_);
  form.FormShow();
  EXPECT_EQ(form.windowTitle(), Utf8("Поиск оборудования"));
  const struct {
    const char* name;
    const char* text;
  } buttons[] = {{"btnStart", "Поиск"},
                 {"btnCreate", "Создать"},
                 {"btnCreateAll", "Создать все"},
                 {"btnApplyCurrent", "К текущему"},
                 {"btnClose", "Закрыть"}};
  for (const auto& b : buttons)
    EXPECT_EQ(test::Child<QPushButton>(&form, b.name)->text(), Utf8(b.text)) << b.name;
  for (const char* name : {"lvPortNumber", "lvProtocol", "lvBaudRate"})
    EXPECT_NE(test::Child<QListWidget>(&form, name), nullptr);
  auto* found = test::Child<QTableWidget>(&form, "lvFindDevice");
  ASSERT_NE(found, nullptr);
  QStringList headers;
  for (int c = 0; c < found->columnCount(); ++c) headers << found->horizontalHeaderItem(c)->text();
  EXPECT_EQ(headers,
            (QStringList{Utf8("Порт"), Utf8("Протокол"), Utf8("Скорость"), Utf8("Наименование")}));
  EXPECT_EQ(found->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(found->showGrid());
  QStringList menu;
  for (QAction* a : test::Child<QMenu>(&form, "pmListView")->actions()) menu << a->text();
  EXPECT_EQ(menu,
            (QStringList{Utf8("Выбрать все"), Utf8("Отменить все"), Utf8("Выбрать типовое")}));
  EXPECT_EQ(form.gbParameters->title(), Utf8("Параметры поиска"));
  EXPECT_EQ(form.gbFound->title(), Utf8("Найденные устройства"));
  // The order matters beyond looks: the first line is protocol 1, and the attempts on a port begin
  // with it.
  EXPECT_EQ(test::Lines(form.lvProtocol),
            (QStringList{Utf8("ОРНИК 2.X"), Utf8("ОРНИК 1.X"), Utf8("Велмора"), Utf8("Штрих-М")}));
  EXPECT_EQ(test::Lines(form.lvBaudRate), (QStringList{"1200", "2400", "4800", "9600", "14400",
                                                       "19200", "38400", "57600", "115200"}));
  // Right after FormShow all three lists are fully checked, so a search started at once would try
  // every combination offered.
  for (QListWidget* list : {form.lvPortNumber, form.lvProtocol, form.lvBaudRate})
    EXPECT_EQ(CheckedTexts(list), test::Lines(list));
}

// The port list comes from trying to open each port, which moves the driver's port along the way.
// With the link answering 0 all 32 ports are offered; with -3 none opens, the list stays empty and
// there is nothing to start.
TEST_F(FindDevicesTest, OnlyPortsThatOpenAreOfferedAndTheDriversPortComesBack) {
  const struct {
    std::int32_t serverResult;
    int offered;
    bool start;
  } cases[] = {{0, 32, true}, {-3, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serverResult);
    SetSettings(7, 18, 1, 30, true);
    // Set after the settings, whose puts must succeed, and before FormShow, which probes the
    // ports.
    hooks_.server->ERResultValue = c.serverResult;
    const Settings before = Current();
    TfrmFind form(driver_);
    form.FormShow();
    ASSERT_EQ(form.lvPortNumber->count(), c.offered);
    if (c.offered > 0) {
      EXPECT_EQ(form.lvPortNumber->item(0)->text(), QStringLiteral("COM 1"));
      EXPECT_EQ(form.lvPortNumber->item(31)->text(), QStringLiteral("COM 32"));
    }
    EXPECT_EQ(form.btnStart->isEnabled(), c.start);
    hooks_.server->ERResultValue = 0;
    EXPECT_EQ(Current(), before);
    // The driver's property and the link hold the port separately, so the link is checked as well:
    // both must be back at 7 after the probe.
    EXPECT_EQ(hooks_.server->CommNumber, 7);
  }
}

TEST_F(FindDevicesTest, ButtonsFollowTheChecksTheSelectionAndTheLock) {
  line.registers = {{2, 1, 5, 30, "ОРНИК-02", "101"}};
  auto form = Form({"COM 2"});
  EXPECT_TRUE(form->btnStart->isEnabled());
  for (QListWidget* list : {form->lvPortNumber, form->lvProtocol, form->lvBaudRate}) {
    SCOPED_TRACE(list->objectName().toStdString());
    // Remembered so that the list can be put back after the check. Otherwise the next list would
    // be tested on a form that already cannot start.
    const QStringList checked = CheckedTexts(list);
    TfrmFind::ClearAll(list);
    EXPECT_FALSE(form->btnStart->isEnabled()) << "nothing to try";
    test::CheckOnly(list, checked);
    EXPECT_TRUE(form->btnStart->isEnabled());
  }
  for (QPushButton* b : {form->btnCreate, form->btnCreateAll, form->btnApplyCurrent})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  // Entering a list with no selected item selects its first.
  ASSERT_EQ(form->lvBaudRate->currentRow(), -1);
  // Sent by hand, so the outcome does not depend on the platform giving the list real focus.
  QFocusEvent entered(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(form->lvBaudRate, &entered);
  EXPECT_EQ(form->lvBaudRate->currentRow(), 0);

  // Both passes use the same form, which shows that the lock is looked at again and not
  // remembered. The second search also rebuilds the rows, so no row is selected again when
  // btnCreate is checked.
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked);
    ASSERT_EQ(calls_.Put(u"LockDevices", Variant::Bool(locked)), 0);
    Search(*form);
    ASSERT_EQ(form->lvFindDevice->rowCount(), 1) << "a locked list is searched all the same";
    EXPECT_EQ(form->btnCreateAll->isEnabled(), !locked);
    EXPECT_FALSE(form->btnCreate->isEnabled()) << "no row selected";
    form->lvFindDevice->selectRow(0);
    EXPECT_EQ(form->btnCreate->isEnabled(), !locked);
    EXPECT_EQ(form->btnApplyCurrent->isEnabled(), !locked);
    if (locked) {
      // The handlers are called directly because a click on a disabled button does nothing. This
      // proves that the handlers refuse on their own and do not lean on the buttons' state.
      form->btnCreateAllClick();
      form->btnCreateClick();
      EXPECT_EQ(calls_.GetInt(u"DeviceCount"), 1) << "a locked list takes no row";
      EXPECT_NE(calls_.GetText(u"CurrentDeviceName"), u"ОРНИК-02, №101");
    }
  }
}

TEST_F(FindDevicesTest, ThePopUpMenuActsOnTheListThatOpenedIt) {
  auto form = Form({});
  QList<QAction*> actions = form->pmListView->actions();
  ASSERT_EQ(actions.size(), 3);
  const struct {
    QListWidget* list;
    QStringList typical;
  } cases[] = {{form->lvPortNumber, {"COM 1", "COM 2"}},
               {form->lvProtocol, {Utf8("ОРНИК 2.X")}},
               {form->lvBaudRate, {"4800", "115200"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list->objectName().toStdString());
    // Taken anew for each case, because the list of the case before ends with everything checked.
    const QStringList others[] = {CheckedTexts(form->lvPortNumber), CheckedTexts(form->lvProtocol),
                                  CheckedTexts(form->lvBaudRate)};
    // Opens the menu through the signal a right click would send; this is how the form learns
    // which list the actions are for.
    emit c.list->customContextMenuRequested(QPoint(1, 1));
    // The order typical, none, all makes each action change the list visibly: the result of one is
    // never what the next has to produce.
    actions[2]->trigger();
    EXPECT_EQ(CheckedTexts(c.list), c.typical);
    actions[1]->trigger();
    EXPECT_TRUE(CheckedTexts(c.list).isEmpty());
    actions[0]->trigger();
    EXPECT_EQ(CheckedTexts(c.list), test::Lines(c.list));
    // Triggering an action from code does not close the pop-up, so it is hidden before the next
    // list opens it.
    form->pmListView->hide();
    int i = 0;
    for (QListWidget* list : {form->lvPortNumber, form->lvProtocol, form->lvBaudRate}) {
      if (list != c.list) {
        EXPECT_EQ(CheckedTexts(list), others[i]) << "another list: untouched";
      }
      ++i;
    }
  }
}

TEST_F(FindDevicesTest, EachPortEndsAtItsFirstAnswerAndTheSettingsComeBack) {
  line.registers = {
      {2, 1, 5, 30, "ОРНИК-02", "101"},
      {2, 3, 18, std::nullopt, "Штрих", "7"},  // the same port: never reached
      {4, 2, 18, std::nullopt, "Велмора", "55", true},
  };
  // Port, speed, protocol and password differ from those of both registers, so settings left over
  // from a find would show up in the final comparison.
  SetSettings(9, 7, 0, 1234, false);
  ASSERT_EQ(calls_.Put(u"DeviceEnabled", Variant::Bool(true)), 0);
  auto form = Form({"COM 2", "COM 3", "COM 4"});
  const Settings before = Current();
  Search(*form);

  ASSERT_EQ(form->lvFindDevice->rowCount(), 2);
  EXPECT_EQ(test::Row(form->lvFindDevice, 0),
            (QStringList{"COM 2", Utf8("ОРНИК 2.X"), "4800", Utf8("ОРНИК-02, №101")}));
  EXPECT_EQ(test::Row(form->lvFindDevice, 1),
            (QStringList{"COM 4", Utf8("Велмора"), "115200", Utf8("Велмора, №55")}));
  // The reference is taken after the row count was asserted; FoundDevice gives a null pointer for
  // a row past the end, as checked below.
  const TDevice& first = *form->FoundDevice(0);
  EXPECT_EQ(first.Port, 2);
  EXPECT_EQ(first.Protocol, 1);
  EXPECT_EQ(first.BaudRate, 5);
  EXPECT_TRUE(first.UseAccessPassword);
  EXPECT_EQ(first.AccessPassword, 30);
  const TDevice& second = *form->FoundDevice(1);
  EXPECT_FALSE(second.UseAccessPassword) << "found on the try without a password";
  EXPECT_EQ(form->FoundDevice(2), nullptr);

  // Port 2: protocol 1 at 1200 and 2400 with three passwords and without
  // one, then 4800 with 0 and 30; nothing else on that port.
  int onPort2 = 0;
  for (const auto& a : line.attempts) onPort2 += a.port == 2;
  EXPECT_EQ(onPort2, 2 * 4 + 2);
  for (const auto& a : line.attempts)
    if (a.port == 2) {
      EXPECT_EQ(a.protocol, 1);
    }

  // 4 protocols x 9 speeds per port; a find jumps to the end of its block.
  const auto progress = Progress();
  EXPECT_EQ(progress.progress.maximum, 3 * 36);
  EXPECT_EQ(progress.progress.buttonCaption, u"Прервать");
  // Positions count combinations of protocol and speed, not password tries. The finds at 1200 and
  // 2400 fail, the one at 4800 succeeds, so the third position is 36 and not 3.
  EXPECT_EQ(progress.positions[2], 36) << "third attempt found: the rest of port 2 skipped";
  EXPECT_EQ(progress.positions.back(), 3 * 36);
  EXPECT_EQ(progress.statuses, (std::vector<WideString>{u"COM 2", u"COM 3", u"COM 4"}));
  EXPECT_TRUE(progress.closed);

  // The attempt time-outs before every attempt, the defaults at the end.
  const auto& calls = hooks_.server->Calls();
  int triplets = 0;
  // Written as i + 2 < size because the size is unsigned: size - 2 would wrap round to a huge
  // number on a list of fewer than two calls.
  for (std::size_t i = 0; i + 2 < calls.size(); ++i) {
    if (calls[i].What == TFakeCall::Kind::kAckTimeout && calls[i].Value == 100 &&
        calls[i + 1].What == TFakeCall::Kind::kEnqCount && calls[i + 1].Value == 1 &&
        calls[i + 2].What == TFakeCall::Kind::kEnqTimeout && calls[i + 2].Value == 250)
      ++triplets;
  }
  // One position per combination means the time-outs are set once per combination, and not again
  // for each password tried on it.
  EXPECT_EQ(triplets, static_cast<int>(progress.positions.size()));
  ASSERT_FALSE(calls.empty());
  bool setDefault = false;
  for (const auto& c : calls) setDefault = setDefault || c.What == TFakeCall::Kind::kSetDefault;
  EXPECT_TRUE(setDefault);

  EXPECT_EQ(Current(), before);
  EXPECT_TRUE(ui_.ProcessMessagesCalls() >= static_cast<int>(progress.positions.size()))
      << "the interface is served between attempts";
}

TEST_F(FindDevicesTest, PasswordAttemptsPerCombination) {
  // The register sits on the first combination tried, so the whole list of passwords comes from
  // that one place. An own password of 1234 makes three candidates, 0, 30 and 1234; an own
  // password of 0 or 30 is already among them and is not tried twice. If all are refused the
  // device is still listed, as "неверный пароль", with the last password tried.
  const struct {
    const char* what;
    std::int32_t own;
    std::optional<std::int32_t> registerPassword;
    std::vector<std::int32_t> tried;  // with UseAccessPassword, on the answering combination
    bool withoutPassword;             // then one try without
    const char* description;
    std::int32_t recorded;
  } cases[] = {
      {"own password", 1234, 1234, {0, 30, 1234}, false, "ОРНИК-02, №9", 1234},
      {"own is built in", 30, 5555, {0, 30}, false, "неверный пароль", 30},
      {"own is the other built-in", 0, 5555, {0, 30}, false, "неверный пароль", 30},
      {"refuses all", 1234, 5555, {0, 30, 1234}, false, "неверный пароль", 1234},
      {"none needed", 1234, std::nullopt, {0}, false, "ОРНИК-02, №9", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetSettings(1, 3, 0, c.own, false);
    line.registers = {{3, 1, 3, c.registerPassword, "ОРНИК-02", "9"}};
    auto form = Form({"COM 3"});
    Search(*form);
    const std::vector<std::int32_t> expected(c.tried);
    EXPECT_EQ(form->PasswordCandidates().size(), c.own == 0 || c.own == 30 ? 2u : 3u);
    std::vector<std::int32_t> tried;
    for (const auto& a : line.attempts)
      if (a.usePassword) tried.push_back(a.password);
    EXPECT_EQ(tried, expected);
    ASSERT_EQ(form->lvFindDevice->rowCount(), 1);
    EXPECT_EQ(form->lvFindDevice->item(0, 3)->text(), Utf8(c.description));
    EXPECT_EQ(form->FoundDevice(0)->AccessPassword, c.recorded);
    // The search puts its candidates into the driver one after another, so the driver's own
    // password must be back afterwards whichever candidate won.
    EXPECT_EQ(calls_.GetInt(u"AccessPassword"), c.own);
  }
}

TEST_F(FindDevicesTest, TheBuiltInPasswordsAreASettingOfTheStore) {
  const struct {
    const char* what;
    std::function<void(fiscal::Registry&)> write;
    // Values outside 0 to 9999 and values that are not numbers fall back to the defaults: -1 gives
    // 0 and 10000 gives 30.
    std::array<std::int32_t, 2> expected;
  } cases[] = {
      {"unset", [](fiscal::Registry&) {}, {0, 30}},
      {"set",
       [](fiscal::Registry& r) {
         r.WriteInteger("AccessPassword1", 1111);
         r.WriteInteger("AccessPassword2", 2222);
       },
       {1111, 2222}},
      {"out of range",
       [](fiscal::Registry& r) {
         r.WriteInteger("AccessPassword1", -1);
         r.WriteInteger("AccessPassword2", 10000);
       },
       {0, 30}},
      {"not a number",
       [](fiscal::Registry& r) { r.WriteString("AccessPassword1", "abc"); },
       {0, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
    // The key is deleted first, so that a case does not see the values written by the one before
    // it.
    reg.DeleteKey(kFindDevicesKey);
    ASSERT_TRUE(reg.OpenKey(kFindDevicesKey, true));
    c.write(reg);
    EXPECT_EQ(BuiltInAccessPasswords(), c.expected);
  }
  fiscal::Registry reg(fiscal::RootKey::HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(kFindDevicesKey, true));
  reg.WriteInteger("AccessPassword1", 4321);
  reg.WriteInteger("AccessPassword2", 30);
  // The own password 30 equals the second stored one, so the candidates are 4321 and 30 with
  // nothing appended, and the stored values take the place of the default 0.
  SetSettings(1, 3, 0, 30, false);
  line.registers = {{3, 1, 3, 4321, "ОРНИК-02", "9"}};
  auto form = Form({"COM 3"});
  Search(*form);
  EXPECT_EQ(form->PasswordCandidates(), (std::vector<std::int32_t>{4321, 30}));
  ASSERT_EQ(form->lvFindDevice->rowCount(), 1);
  EXPECT_EQ(form->FoundDevice(0)->AccessPassword, 4321);
}

TEST_F(FindDevicesTest, NoCandidateIsShown) {
  // The own password 2706 opens port 3 and fails on port 4, so both outcomes, a found device and a
  // refusal, are searched for leaked numbers.
  SetSettings(1, 3, 0, 2706, true);
  line.registers = {{3, 1, 3, 2706, "ОРНИК-02", "9"}, {4, 1, 3, 5555, "ОРНИК-02", "8"}};
  auto form = Form({"COM 3", "COM 4"});
  Search(*form);
  ASSERT_EQ(form->lvFindDevice->rowCount(), 2);
  // Gathers what a user could read: the cells of the rows and the text, caption and status lines
  // of the requests to the UI services.
  QStringList shown;
  for (int r = 0; r < form->lvFindDevice->rowCount(); ++r)
    shown << test::Row(form->lvFindDevice, r);
  for (const auto& r : ui_.Requests()) {
    shown << QString::fromStdU16String(r.text) << QString::fromStdU16String(r.caption);
    for (const auto& s : r.statuses) shown << QString::fromStdU16String(s);
  }
  // The separator in join() keeps two neighbouring texts from forming a number together, such as
  // "COM 3" followed by a text starting with 0. The candidate 0 is not looked for, since the speed
  // 1200 contains that digit.
  for (const char* candidate : {"2706", "5555", "30"})
    EXPECT_FALSE(shown.join(u'|').contains(QString::fromLatin1(candidate))) << candidate;
}

TEST_F(FindDevicesTest, ACancelEndsTheSearchAfterTheAttemptAndKeepsTheRows) {
  line.registers = {{2, 1, 3, 0, "ОРНИК-02", "1"}, {3, 1, 3, 0, "ОРНИК-02", "2"}};
  SetSettings(6, 14, 3, 77, true);
  auto form = Form({"COM 2", "COM 3", "COM 4"});
  const Settings before = Current();
  // The press is seen at the second attempt's check: port 2 found, port 3
  // found, then the search stops before port 4.
  ui_.Clear();
  // Scripted between the clearing and the click. Search() is not used because it clears the UI
  // services itself right before starting.
  ui_.CancelAfterChecks(2);
  hooks_.server->ClearCalls();
  line.attempts.clear();
  form->btnStart->click();
  EXPECT_EQ(form->lvFindDevice->rowCount(), 2);
  for (const auto& a : line.attempts) EXPECT_NE(a.port, 4);
  EXPECT_EQ(Current(), before);
  EXPECT_TRUE(Progress().closed);
  EXPECT_TRUE(form->btnCreateAll->isEnabled());

  // A press during a port that answers nothing ends the search there.
  line.registers.clear();
  ui_.Clear();
  ui_.CancelAfterChecks(5);
  line.attempts.clear();
  form->btnStart->click();
  EXPECT_EQ(form->lvFindDevice->rowCount(), 0) << "a new search clears the rows";
  // The fifth check sees the press, so five combinations of port 2 were tried and the sixth was
  // not.
  EXPECT_EQ(Progress().positions.size(), 5u);
  EXPECT_EQ(Current(), before);
}

TEST_F(FindDevicesTest, CreateAllReplacesTheDeviceList) {
  line.registers = {{2, 1, 5, 30, "ОРНИК-02", "101"}, {4, 3, 18, 0, "Штрих", "7"}};
  // Five devices against two rows, with the fourth current: the list has to shrink, and the
  // current index 3 would no longer exist afterwards.
  MakeDevices(5);
  ASSERT_EQ(calls_.Put(u"CurrentDeviceIndex", Variant::Int32(3)), 0);
  auto form = Form({"COM 2", "COM 4"});
  Search(*form);
  ASSERT_EQ(form->lvFindDevice->rowCount(), 2);
  // Read before the click, to prove that the list is not emptied altogether: the first device
  // survives and takes the first row.
  const std::int32_t firstNumber = calls_.Internal()->GetLogicalDevices()->GetItem(0)->Number();
  form->btnCreateAll->click();
  EXPECT_TRUE(ui_.Requests().size() == 1u) << "only the search's progress window";
  ASSERT_EQ(calls_.GetInt(u"DeviceCount"), 2);
  EXPECT_EQ(calls_.GetInt(u"CurrentDeviceIndex"), 0);
  EXPECT_EQ(calls_.GetInt(u"CurrentDeviceNumber"), firstNumber) << "the device that remained";
  const struct {
    const char16_t* name;
    std::int32_t port, protocol, rate, password;
    bool usePassword;
  } expected[] = {{u"ОРНИК-02, №101", 2, 1, 5, 30, true}, {u"Штрих, №7", 4, 3, 18, 0, true}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The driver's members show the current device alone, so each device is made current before
    // its values are read.
    ASSERT_EQ(calls_.Put(u"CurrentDeviceIndex", Variant::Int32(i)), 0);
    EXPECT_EQ(calls_.GetText(u"CurrentDeviceName"), expected[i].name);
    EXPECT_EQ(calls_.GetInt(u"PortNumber"), expected[i].port);
    EXPECT_EQ(calls_.GetInt(u"Protocol"), expected[i].protocol);
    EXPECT_EQ(calls_.GetInt(u"BaudRate"), expected[i].rate);
    EXPECT_EQ(calls_.GetInt(u"AccessPassword"), expected[i].password);
    EXPECT_EQ(calls_.Get(u"UseAccessPassword").AsBoolean(), expected[i].usePassword);
  }
}

TEST_F(FindDevicesTest, CreateAllStopsAtTheFirstRefusal) {
  line.registers = {{2, 1, 5, 30, "ОРНИК-02", "101"}};
  MakeDevices(5);
  auto form = Form({"COM 2"});
  Search(*form);
  ASSERT_EQ(form->lvFindDevice->rowCount(), 1);
  // The current device is busy, so the driver refuses to leave or delete it.
  ASSERT_EQ(calls_.Put(u"CurrentDeviceIndex", Variant::Int32(4)), 0);
  ASSERT_EQ(calls_.Call(u"BeginAdd"), 0);
  // Drops the progress window of the search; MessageTexts() expects every request to be an error
  // message.
  ui_.Clear();
  form->btnCreateAll->click();
  EXPECT_EQ(MessageTexts(), std::vector<WideString>{u"Неверная последовательность команд"});
  EXPECT_EQ(calls_.GetInt(u"DeviceCount"), 5);
  EXPECT_EQ(calls_.GetInt(u"CurrentDeviceIndex"), 4);
  // The sequence must end first, or the loop below could not switch to the other devices.
  ASSERT_EQ(calls_.Call(u"EndAdd"), 0);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(calls_.Put(u"CurrentDeviceIndex", Variant::Int32(i)), 0);
    EXPECT_EQ(calls_.GetText(u"CurrentDeviceName"), u"Касса " + NumberText(i + 1))
        << "no row went into a device";
  }
}

// Create appends a device and makes it current, index 2 after two existing ones. Apply writes the
// same row over the current device and leaves the count alone. The last part fills the list until
// the driver refuses, then checks that Create does not fall back to overwriting the current
// device.
TEST_F(FindDevicesTest, CreateAddsADeviceAndApplyCurrentUpdatesTheCurrentOne) {
  line.registers = {{4, 3, 18, 0, "Штрих", "7"}};
  MakeDevices(2);
  auto form = Form({"COM 4"});
  Search(*form);
  ASSERT_EQ(form->lvFindDevice->rowCount(), 1);
  form->lvFindDevice->selectRow(0);
  form->btnCreate->click();
  ASSERT_EQ(calls_.GetInt(u"DeviceCount"), 3);
  EXPECT_EQ(calls_.GetInt(u"CurrentDeviceIndex"), 2);
  EXPECT_EQ(calls_.GetText(u"CurrentDeviceName"), u"Штрих, №7");
  EXPECT_EQ(calls_.GetInt(u"PortNumber"), 4);
  EXPECT_EQ(calls_.GetInt(u"Protocol"), 3);

  ASSERT_EQ(calls_.Put(u"CurrentDeviceIndex", Variant::Int32(0)), 0);
  form->btnApplyCurrent->click();
  EXPECT_EQ(calls_.GetInt(u"DeviceCount"), 3);
  EXPECT_EQ(calls_.GetText(u"CurrentDeviceName"), u"Штрих, №7");
  EXPECT_EQ(calls_.GetInt(u"BaudRate"), 18);

  // A device the driver refuses to add leaves the current one as it is.
  while (calls_.Call(u"AddDevice") == 0) {
  }
  ASSERT_EQ(calls_.Put(u"CurrentDeviceIndex", Variant::Int32(1)), 0);
  // Removes the search's progress request, so that the refusal is the one message left to compare.
  ui_.Clear();
  form->btnCreate->click();
  EXPECT_EQ(MessageTexts(), std::vector<WideString>{u"Невозможно добавить устройство"});
  EXPECT_EQ(calls_.GetText(u"CurrentDeviceName"), u"Касса 2");
}

TEST_F(FindDevicesTest, ThePageOpensTheSearchModallyAndRefillsItsList) {
  line.registers = {{2, 1, 5, 30, "ОРНИК-02", "101"}};
  test::PageHolder holder(object_.Get());
  TpageOptions* options = holder.form;
  ASSERT_EQ(options->cbCurDevice->count(), 1);
  bool seen = false;
  // Made before the click below, which does not return until the form closes. The failed
  // assertions inside leave just this function, and the deadline then closes the form.
  test::ModalDriver modal([&](QWidget* shown) {
    auto* form = qobject_cast<TfrmFind*>(shown);
    ASSERT_NE(form, nullptr);
    seen = true;
    EXPECT_EQ(form->lvPortNumber->count(), 32) << "the port probe ran at show";
    test::CheckOnly(form->lvPortNumber, {"COM 2"});
    form->btnStart->click();
    ASSERT_EQ(form->lvFindDevice->rowCount(), 1);
    form->lvFindDevice->selectRow(0);
    form->btnCreate->click();
    form->btnClose->click();
  });
  options->btnFindDevice->click();
  EXPECT_TRUE(seen);
  // The search form is gone once the click returns, so no widget outlives its modal run.
  EXPECT_EQ(test::TopLevelCount<TfrmFind>(), 0);
  EXPECT_EQ(options->cbCurDevice->count(), 2);
  // The item starts with the device's number, so only its end is compared.
  EXPECT_TRUE(options->cbCurDevice->itemText(1).endsWith(Utf8("ОРНИК-02, №101")));
  EXPECT_TRUE(options->IsModified());
}

}  // namespace
}  // namespace quillon
