// The connection dialogs: the port and rate chosen from what the component
// holds, time-outs shown in whole seconds and handed back in milliseconds,
// the link password cleared on entry and shown as stars, and the refusals.
#include "service/kalvimo/dialogs/conn_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <climits>
#include <vector>

#include "service/pos_number_edit.h"
#include "tests/service/kalvimo/dialog_test_main.h"
#include "tests/service/kalvimo/prog_dialog_checks.h"

namespace kalvimo {
namespace {

using fiscal::WideString;
using fiscal::service::TPortItem;
using test::ExpectPlayedCleanly;
using test::ExpectRefusal;
using test::Ui;

// The tests run the real dialogs against a scripted runner: the steps for a form are queued under
// its class name, Execute then plays them, and the values it hands back by reference are checked.
// A script therefore has to be queued before the Execute it belongs to, and steps that look into a
// dialog store what they see in locals of the test. ExpectPlayedCleanly closes most tests. The
// port list skips COM2, and its numbers differ from the positions in the list, so mixing up the
// two would show.
const std::vector<TPortItem> kPorts = {{u"COM1", 1}, {u"COM3", 3}, {u"COM10", 10}};

// The runner is declared before the scoped object that refers to it, so it also outlives it.
// Clearing the shared Ui() state in SetUp keeps traces of an earlier test out of this one.
class ConnDialogs : public ::testing::Test {
 protected:
  void SetUp() override { Ui().Clear(); }
  TScriptedDialogRunner runner;
  ScopedDialogRunner scoped{runner};
};

// Values as a component would hold them, with time-outs in milliseconds. Port and rate are both in
// the dialog's lists, so an unchanged Link is accepted as it stands.
struct Link {
  int port = 3;
  int baud = 19200;
  int cmdTimeout = 1000;
  int extTimeout = 30000;
  WideString password = u"old";
};

// The fields go in as start values and are overwritten by an accepted dialog, so the same Link can
// be passed on from one run to the next.
bool Execute(TConnOpenForm& form, Link& link) {
  return form.Execute(link.port, link.baud, link.cmdTimeout, link.extTimeout, link.password);
}

QString ShownText(QDialog& dialog, const char* name) {
  QWidget* widget = dialog.findChild<QWidget*>(QString::fromLatin1(name));
  if (auto* list = qobject_cast<QComboBox*>(widget)) return list->currentText();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* number = dynamic_cast<fiscal::service::TPOSNumberEdit*>(widget)) {
    return QString::number(number->Position());
  }
  return QStringLiteral("<none>");
}

TEST_F(ConnDialogs, OpenFormStartsFromTheComponentsValues) {
  // Time-outs round up to whole seconds and are held between 0 and 1000: 999 ms shows 1, 1001 ms
  // shows 2, 2000000 ms would be 2000 but shows 1000, and -5 shows 0. A port or rate not in the
  // list falls back to the first port or to 9600.
  struct Case {
    int port, baud, cmdTimeout, extTimeout;
    const char *portShown, *baudShown, *cmdShown, *extShown;
  };
  // clang-format off
  const Case cases[] = {
      {3, 19200, 1000, 30000, "COM3", "19200 б/с", "1", "30"},
      {10, 57600, 1, 1, "COM10", "57600 б/с", "1", "1"},
      {1, 115200, 0, 999, "COM1", "115200 б/с", "0", "1"},
      {2, 9600, 1001, 1999, "COM1", "9600 б/с", "2", "2"},        // no COM2: the first port
      {4, 38400, 2000000, INT_MAX, "COM1", "9600 б/с", "1000", "1000"},  // 38400 not listed
      {3, 0, -5, 5000, "COM3", "9600 б/с", "0", "5"},
  };
  // clang-format on
  TConnOpenForm form(kPorts);
  // One form serves all cases, so each Execute must set every field anew; a choice left from the
  // case before would show up here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    QString shown[4];
    runner.Queue("TConnOpenForm", {[&](QDialog& d) {
                                     shown[0] = ShownText(d, "PortCombo");
                                     shown[1] = ShownText(d, "BaudRateCombo");
                                     shown[2] = ShownText(d, "CmdTimeoutNEdit");
                                     shown[3] = ShownText(d, "ExtTimeoutNEdit");
                                   },
                                   PressCancel()});
    Link link{c.port, c.baud, c.cmdTimeout, c.extTimeout, u"pass"};
    EXPECT_FALSE(Execute(form, link));
    EXPECT_EQ(shown[0], QString::fromUtf8(c.portShown));
    EXPECT_EQ(shown[1], QString::fromUtf8(c.baudShown));
    EXPECT_EQ(shown[2], QString::fromUtf8(c.cmdShown));
    EXPECT_EQ(shown[3], QString::fromUtf8(c.extShown));
    // Cancelled: nothing handed out.
    EXPECT_EQ(link.port, c.port);
    EXPECT_EQ(link.baud, c.baud);
    EXPECT_EQ(link.cmdTimeout, c.cmdTimeout);
    EXPECT_EQ(link.extTimeout, c.extTimeout);
    EXPECT_EQ(link.password, u"pass");
  }
  ExpectPlayedCleanly(runner);
}

TEST_F(ConnDialogs, OpenFormHandsOutSecondsTimesAThousand) {
  TConnOpenForm form(kPorts);
  // 1 ms shows as 1 s and comes back as 1000 ms; 38400 comes back as 9600.
  Link link{10, 38400, 1, 1, u""};
  // Nothing is typed, so OK hands back just what the dialog showed, not the values it was given.
  runner.Queue("TConnOpenForm", {PressOk()});
  ASSERT_TRUE(Execute(form, link));
  EXPECT_EQ(link.port, 10);
  EXPECT_EQ(link.baud, 9600);
  EXPECT_EQ(link.cmdTimeout, 1000);
  EXPECT_EQ(link.extTimeout, 1000);
  EXPECT_EQ(link.password, u"");

  // 1000 s is the largest time-out that the dialog shows, and comes back as 1000000 ms. The
  // password uses all four places and mixes Cyrillic letters with a digit.
  runner.Queue("TConnOpenForm", {Input("PortCombo", "COM3"), Input("BaudRateCombo", "115200 б/с"),
                                 Input("CmdTimeoutNEdit", "7"), Input("ExtTimeoutNEdit", "1000"),
                                 Input("PasswordEdit", "Аб1д"), PressOk()});
  ASSERT_TRUE(Execute(form, link));
  EXPECT_EQ(link.port, 3);
  EXPECT_EQ(link.baud, 115200);
  EXPECT_EQ(link.cmdTimeout, 7000);
  EXPECT_EQ(link.extTimeout, 1000000);
  EXPECT_EQ(link.password, u"Аб1д");
  ExpectPlayedCleanly(runner);
}

TEST_F(ConnDialogs, OpenFormPasswordIsClearedShortAndStarred) {
  TConnOpenForm form(kPorts);
  Link link;
  // The first run leaves text in the field of a form that lives on. Only then does the second run
  // prove that the field is cleared on entry.
  runner.Queue("TConnOpenForm", {Input("PasswordEdit", "1234"), PressCancel()});
  EXPECT_FALSE(Execute(form, link));
  QString atStart;
  bool focusOnPorts = false;
  runner.Queue("TConnOpenForm",
               {[&](QDialog& d) { atStart = ShownText(d, "PasswordEdit"); },
                test::RecordFocus(QStringLiteral("PortCombo"), focusOnPorts), PressCancel()});
  EXPECT_FALSE(Execute(form, link));
  EXPECT_EQ(atStart, QString());
  EXPECT_TRUE(focusOnPorts);
  // The form still owns its widgets after the dialog has closed, so their fixed properties can be
  // read here.
  auto* edit = form.findChild<QLineEdit*>(QStringLiteral("PasswordEdit"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), 4);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  ExpectPlayedCleanly(runner);
}

TEST_F(ConnDialogs, OpenFormRefusesWithoutPortOrRate) {
  Link link;
  {
    // A computer without serial ports.
    TConnOpenForm form(std::vector<TPortItem>{});
    ExpectRefusal(runner, "TConnOpenForm", {}, u"Необходимо выбрать порт связи!",
                  QStringLiteral("PortCombo"), [&] { return Execute(form, link); });
  }
  TConnOpenForm form(kPorts);
  // The input "#-1" leaves the rate list without a choice. The port is valid this time, so the
  // refusal can only concern the rate.
  ExpectRefusal(runner, "TConnOpenForm", {Input("BaudRateCombo", "#-1")},
                u"Необходимо выбрать скорость передачи!", QStringLiteral("BaudRateCombo"),
                [&] { return Execute(form, link); });
  // The same Link went through both refusals and must have kept its start values.
  EXPECT_EQ(link.port, 3);
  EXPECT_EQ(link.password, u"old");
}

TEST_F(ConnDialogs, OpenFormListsThisComputersPorts) {
  std::vector<TPortItem> ports;
  fiscal::service::GetSerialPortList(ports);
  // Built without a list, the form fetches the computer's ports itself; they must match the ones
  // just read, in the same order.
  TConnOpenForm form;
  auto* list = form.findChild<QComboBox*>(QStringLiteral("PortCombo"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), static_cast<int>(ports.size()));
  for (std::size_t i = 0; i < ports.size(); ++i) {
    EXPECT_EQ(list->itemText(static_cast<int>(i)), QString::fromStdU16String(ports[i].Text));
    // A port without a number is stored as 0 in the list's data.
    EXPECT_EQ(list->itemData(static_cast<int>(i)).toInt(), ports[i].Number.value_or(0));
  }
}

TEST_F(ConnDialogs, ChangePasswordStartsEmpty) {
  TConnChangePswdForm form;
  WideString password = u"old";
  runner.Queue("TConnChangePswdForm", {Input("PasswordEdit", "12"), PressCancel()});
  EXPECT_FALSE(form.Execute(password));
  EXPECT_EQ(password, u"old");
  // Preset to something not empty, so that a step that was never played cannot pass for a cleared
  // field.
  QString atStart = QStringLiteral("x");
  bool focused = false;
  runner.Queue("TConnChangePswdForm",
               {[&](QDialog& d) { atStart = ShownText(d, "PasswordEdit"); },
                test::RecordFocus(QStringLiteral("PasswordEdit"), focused), PressOk()});
  ASSERT_TRUE(form.Execute(password));
  EXPECT_EQ(atStart, QString());
  EXPECT_TRUE(focused);
  // An empty password is accepted, not refused, and replaces the old one.
  EXPECT_EQ(password, u"");
  runner.Queue("TConnChangePswdForm", {Input("PasswordEdit", "9876"), PressOk()});
  ASSERT_TRUE(form.Execute(password));
  EXPECT_EQ(password, u"9876");
  auto* edit = form.findChild<QLineEdit*>(QStringLiteral("PasswordEdit"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit->maxLength(), 4);
  ExpectPlayedCleanly(runner);
}

TEST(TimeoutSeconds, RoundsUpWithoutOverflow) {
  EXPECT_EQ(TimeoutSeconds(0), 0);
  EXPECT_EQ(TimeoutSeconds(1), 1);
  EXPECT_EQ(TimeoutSeconds(1000), 1);
  EXPECT_EQ(TimeoutSeconds(1001), 2);
  EXPECT_EQ(TimeoutSeconds(30000), 30);
  // Adding 999 before dividing would overflow an int here. 2147483647 / 1000 is 2147483, and the
  // remaining 647 ms round it up to 2147484.
  EXPECT_EQ(TimeoutSeconds(INT_MAX), INT_MAX / 1000 + 1);
}

}  // namespace
}  // namespace kalvimo
