// The shift, report and service dialogs: what each hands out on OK and
// nothing on Cancel, the inputs offered by generation, the X report's kinds
// and flags, and the non-fiscal document's files.
#include "service/kalvimo/dialogs/report_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/ui_qt/qt_ui_services.h"
#include "service/kalvimo/vorkel_tasks.h"
#include "tests/service/kalvimo/report_dialogs_fixture.h"

namespace kalvimo {
namespace {

using fiscal::ScriptedUiServices;
using test::Ui;
using Kind = ScriptedUiServices::Kind;

// What the dialogs hand out goes to their tasks as it is.
static_assert(std::is_constructible_v<TOperOpenDayTask, int&, fiscal::WideString&, bool&,
                                      vorkfprt::TVorkProtocol&>);
// A compile-time check of argument lists only: each one spells the out variables of a dialog's
// Execute as lvalues, which is how a caller holds them after OK. Types that convert implicitly
// would pass as well, so this guards the number and order of arguments more than their exact
// types.
static_assert(std::is_constructible_v<TOperXReportTask, std::int32_t&>);
static_assert(std::is_constructible_v<TOperXReportByDepTask, int&, std::int32_t&>);
static_assert(std::is_constructible_v<TOperXReportByOperTask, int&, std::int32_t&>);
static_assert(std::is_constructible_v<TOperZReportTask, std::int32_t&>);
static_assert(std::is_constructible_v<TOperNonFiscalTask, fiscal::WideString&, bool&>);
static_assert(std::is_constructible_v<TOperDisplayTask, fiscal::WideString&>);
static_assert(std::is_constructible_v<TOperExtDeviceTask, int&, int&, int&, int&>);

class ReportDialogs : public test::ReportDialogTest {};

TEST_F(ReportDialogs, CaptionsHelpContextsAndFirstInputs) {
  // Each row owns its form, so the forms live until the test ends. A plain array is used because
  // the rows hold unique_ptr and cannot be copied, which filling a vector from a braced list would
  // need.
  const FormLook looks[] = {
      {std::make_unique<TOperOpenDayForm>(), "TOperOpenDayForm", "Открытие смены / регистрация", 7,
       "OperNEdit"},
      {std::make_unique<TOperXReportForm>(), "TOperXReportForm", "Печать X-отчета", 0, "KindCombo"},
      {std::make_unique<TOperZReportForm>(), "TOperZReportForm", "Печать Z-отчета", 0,
       "AccumDepartCheck"},
      {std::make_unique<TOperNonFiscalForm>(), "TOperNonFiscalForm",
       "Печать нефискального документа", 12, "TextMemo"},
      {std::make_unique<TOperDisplayForm>(), "TOperDisplayForm", "Вывод на дисплей покупателя", 12,
       "DisplayEdit"},
      {std::make_unique<TOperExtDeviceForm>(), "TOperExtDeviceForm", "Управление денежным ящиком",
       14, "Channel2RBtn"},
  };
  // Shows the forms one after another. A missing first input ends the whole table at that row,
  // since the ASSERT inside returns from ExpectLooks.
  ExpectLooks(looks);
}

// ---- Shift opening

TEST_F(ReportDialogs, OpenDayGroupsByGeneration) {
  // The two flags tell whether the journal group and the protocol group are enabled for that
  // generation.
  struct Case {
    int generation;
    bool journal, protocol;
  };
  const Case cases[] = {{1, true, false}, {2, true, true},   {3, false, false}, {4, true, true},
                        {6, true, true},  {7, false, false}, {8, false, false}, {9, false, false}};
  // One form serves all rows, so Execute must switch the groups both ways: 2 enables both, 3
  // disables both and 4 enables them again. A form that only ever disabled them would pass with a
  // fresh object per row but fails here.
  TOperOpenDayForm form;
  for (const Case& c : cases) {
    bool journal = false, protocol = false;
    // The step runs inside Execute, while the dialog is shown, and writes to the locals by
    // reference. The results can therefore be compared only after Execute has returned.
    runner.Queue("TOperOpenDayForm", {Check([&](QDialog& d) {
                                        journal = Child(d, "JournalRGroup")->isEnabled();
                                        protocol = Child(d, "ProtocolRGroup")->isEnabled();
                                      }),
                                      PressCancel()});
    int oper = 0;
    fiscal::WideString name;
    bool full = false;
    vorkfprt::TVorkProtocol proto = vorkfprt::mprBS;
    EXPECT_FALSE(form.Execute(c.generation, oper, name, full, proto));
    EXPECT_EQ(journal, c.journal) << c.generation;
    EXPECT_EQ(protocol, c.protocol) << c.generation;
  }
}

// The first use types into every input and cancels, the second presses OK at once. Together they
// separate what the form remembers (number, name, journal kind) from what it takes anew from the
// caller on each use (the protocol).
TEST_F(ReportDialogs, OpenDayHandsOutOnOkAndKeepsItsInputs) {
  TOperOpenDayForm form;
  // Values that the script never types, so a Cancel that wrote anything out would be noticed.
  int oper = -5;
  fiscal::WideString name = u"прежнее";
  bool full = false;
  vorkfprt::TVorkProtocol protocol = vorkfprt::mprXOnXoff;

  runner.Queue("TOperOpenDayForm",
               {Check([&](QDialog& d) {
                  // The current protocol is shown; the first input has the focus.
                  EXPECT_TRUE(qobject_cast<QAbstractButton*>(Child(d, "XOnXOffRBtn"))->isChecked());
                  // The number edit hands the focus to an inner widget, so the test asks for an
                  // ancestor instead of comparing the pointers.
                  EXPECT_TRUE(Child(d, "OperNEdit")->isAncestorOf(d.focusWidget()));
                }),
                Input("OperNEdit", "12"), Input("NameEdit", "Иванова"),
                Input("FullJournalRBtn", "1"), Input("BSRBtn", "1"), PressCancel()});
  EXPECT_FALSE(form.Execute(2, oper, name, full, protocol));
  EXPECT_EQ(oper, -5);
  EXPECT_EQ(name, u"прежнее");
  EXPECT_EQ(protocol, vorkfprt::mprXOnXoff);

  // What was typed stays for the next use.
  runner.Queue("TOperOpenDayForm", {PressOk()});
  // Nothing is typed this time: 12, "Иванова" and the full journal come from the cancelled use. BS
  // was also chosen there, but the caller still passes XOnXOff, and that is what comes back.
  ASSERT_TRUE(form.Execute(4, oper, name, full, protocol));
  EXPECT_EQ(oper, 12);
  EXPECT_EQ(name, u"Иванова");
  EXPECT_TRUE(full);
  // The group shows the register's protocol again.
  EXPECT_EQ(protocol, vorkfprt::mprXOnXoff);
}

TEST_F(ReportDialogs, OpenDayProtocolOfADisabledGroupIsItsLastSetting) {
  TOperOpenDayForm form;
  int oper = 0;
  fiscal::WideString name;
  bool full = false;
  vorkfprt::TVorkProtocol protocol = vorkfprt::mprBS;
  // The caller passes BS and the user picks XOnXOff, so the button now differs from the value
  // passed in. The next use relies on that difference.
  runner.Queue("TOperOpenDayForm", {Input("XOnXOffRBtn", "1"), PressOk()});
  ASSERT_TRUE(form.Execute(2, oper, name, full, protocol));
  EXPECT_EQ(protocol, vorkfprt::mprXOnXoff);

  // Generation 1: the group is disabled and not set from the register's
  // protocol, and what it shows is handed out.
  protocol = vorkfprt::mprBS;
  // Set back to BS beforehand so the two sources can be told apart: BS would come from the
  // caller's value, XOnXOff from the button left over from the previous use.
  runner.Queue("TOperOpenDayForm", {PressOk()});
  ASSERT_TRUE(form.Execute(1, oper, name, full, protocol));
  EXPECT_EQ(protocol, vorkfprt::mprXOnXoff);
  // An unknown protocol shows as BS where the group is offered.
  protocol = vorkfprt::mprUnknown;
  // XOnXOff is still selected from before, so getting BS back shows that an unknown protocol
  // actively selects BS and does not leave the group as it was.
  runner.Queue("TOperOpenDayForm", {PressOk()});
  ASSERT_TRUE(form.Execute(2, oper, name, full, protocol));
  EXPECT_EQ(protocol, vorkfprt::mprBS);
}

// ---- X and Z reports

TEST_F(ReportDialogs, ReportsBelowGenerationThreeNeedNoDialog) {
  TOperXReportForm x;
  TOperZReportForm z;
  for (int generation : {0, 1, 2}) {
    // Starting at 9 shows that the outputs are really set to zero when the dialog is skipped, and
    // not merely left alone.
    std::int32_t flags = 9;
    int kind = 9, number = 9;
    EXPECT_TRUE(x.Execute(generation, flags, kind, number));
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(number, 0);
    flags = 9;
    EXPECT_TRUE(z.Execute(generation, flags));
    EXPECT_EQ(flags, 0);
  }
  // No script was queued either; Execute returned true for generations 0, 1 and 2 without the
  // runner being asked to show anything.
  EXPECT_TRUE(runner.ShownDialogs().empty());
}

TEST_F(ReportDialogs, XReportKindsNumbersAndFlags) {
  struct Case {
    const char* name;
    // Only the inputs of the case; the closing OK is added in the loop.
    std::vector<TScriptedDialogRunner::Step> steps;
    std::int32_t flags;
    int kind, number;
  };
  // The zero-suppressing box starts checked, so kReportNoZeros is expected wherever a row does not
  // clear it. An "all" box wins over a typed number: department 12 with the box checked gives
  // kXReportAll, not 12. A number that was never typed is handed out as 0, as in the last row.
  const Case cases[] = {
      {"summary", {Input("KindCombo", "сводный")}, kReportNoZeros, kXReportSummary, 0},
      {"summary accumulated",
       {Input("KindCombo", "#0"), Input("AccumDepartCheck", "1"), Input("AccumOperCheck", "1")},
       kReportNoZeros + kReportAccumDeparts + kReportAccumOpers,
       kXReportSummary,
       0},
      {"department",
       {Input("KindCombo", "по отделам"), Input("DepartNEdit", "12"), Input("NoZeroCheck", "0")},
       0,
       kXReportByDepartment,
       12},
      {"all departments",
       {Input("KindCombo", "по отделам"), Input("DepartNEdit", "12"), Input("DepartAllCheck", "1")},
       kReportNoZeros,
       kXReportByDepartment,
       kXReportAll},
      {"cashier",
       {Input("KindCombo", "по кассирам"), Input("OperNEdit", "99")},
       kReportNoZeros,
       kXReportByOper,
       99},
      {"all cashiers",
       {Input("KindCombo", "по кассирам"), Input("OperAllCheck", "1"),
        Input("DepartAllCheck", "0")},
       kReportNoZeros,
       kXReportByOper,
       kXReportAll},
      // The accumulation boxes count while their group is hidden.
      {"hidden accumulation",
       {Input("KindCombo", "сводный"), Input("AccumOperCheck", "1"),
        Input("KindCombo", "по отделам")},
       kReportNoZeros + kReportAccumOpers,
       kXReportByDepartment,
       0},
  };
  for (const Case& c : cases) {
    // A new form per row, because a form keeps its inputs between uses and the boxes checked in
    // one row would add their flags to the next.
    TOperXReportForm form;
    std::vector<TScriptedDialogRunner::Step> steps = c.steps;
    steps.push_back(PressOk());
    runner.Queue("TOperXReportForm", steps);
    // 0 is a correct result for several rows, so the start value has to be something no row
    // expects.
    std::int32_t flags = -7;
    int kind = -7, number = -7;
    ASSERT_TRUE(form.Execute(3, flags, kind, number)) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
}

// One script looks at the dialog five times: before any choice, after each of the three kinds, and
// once with the "all departments" box checked.
TEST_F(ReportDialogs, XReportShowsOnlyTheChosenKindsInputs) {
  TOperXReportForm form;
  struct Shown {
    bool accum, depart, oper, departEnabled;
  };
  std::vector<Shown> shown;
  // A single step copied into the script five times; each copy appends to the same vector, so the
  // index in shown is the position of the look. isVisibleTo asks whether the widget would show
  // inside the dialog, whatever the state of the dialog itself.
  auto look = Check([&](QDialog& d) {
    shown.push_back({Child(d, "AccumGroup")->isVisibleTo(&d),
                     Child(d, "DepartNEdit")->isVisibleTo(&d),
                     Child(d, "OperNEdit")->isVisibleTo(&d), Child(d, "DepartNEdit")->isEnabled()});
  });
  runner.Queue(
      "TOperXReportForm",
      {look, Input("KindCombo", "сводный"), look, Input("KindCombo", "по отделам"), look,
       Input("DepartAllCheck", "1"), look, Input("KindCombo", "по кассирам"), look, PressCancel()});
  std::int32_t flags = 0;
  int kind = 0, number = 0;
  EXPECT_FALSE(form.Execute(7, flags, kind, number));
  // Must stop the test on a mismatch, since the checks below index the vector directly.
  ASSERT_EQ(shown.size(), 5u);
  // No kind chosen yet: none of the kinds' inputs.
  EXPECT_FALSE(shown[0].accum || shown[0].depart || shown[0].oper);
  EXPECT_TRUE(shown[1].accum && !shown[1].depart && !shown[1].oper);
  EXPECT_TRUE(!shown[2].accum && shown[2].depart && !shown[2].oper && shown[2].departEnabled);
  // The "all" box disables the department number but leaves it on screen; only a change of kind
  // hides it.
  EXPECT_TRUE(shown[3].depart && !shown[3].departEnabled);
  EXPECT_TRUE(!shown[4].accum && !shown[4].depart && shown[4].oper);
}

TEST_F(ReportDialogs, XReportAsksForAKind) {
  TOperXReportForm form;
  // The first OK is refused: the dialog stays open, one message box is asked and the focus moves
  // to the kind. The rest of the script then chooses a kind, and the second OK closes the same
  // dialog.
  runner.Queue("TOperXReportForm", {PressOk(), Check([&](QDialog& d) {
                                      EXPECT_TRUE(d.isVisible());
                                      EXPECT_EQ(d.focusWidget(), Child(d, "KindCombo"));
                                    }),
                                    Input("KindCombo", "по кассирам"), PressOk()});
  std::int32_t flags = 0;
  int kind = 0, number = 0;
  ASSERT_TRUE(form.Execute(9, flags, kind, number));
  EXPECT_EQ(kind, kXReportByOper);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Необходимо выбрать тип отчета!");
  EXPECT_EQ(boxes[0].caption, u"Kalvimo 3.0");
  // The flags word also carries the buttons, so the icon bits are masked out before comparing.
  EXPECT_EQ(boxes[0].flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONWARNING);
}

TEST_F(ReportDialogs, XReportOffGenerationsThreeSevenNineIsASummaryOnly) {
  TOperXReportForm form;
  std::int32_t flags = 0;
  int kind = 0, number = 0;
  // Accumulation chosen on generation 3 ...
  runner.Queue("TOperXReportForm",
               {Input("KindCombo", "по отделам"), Input("AccumDepartCheck", "1"), PressOk()});
  // Leaves "по отделам" and the department accumulation box set in the form, which is the state
  // the generation 4 run starts from.
  ASSERT_TRUE(form.Execute(3, flags, kind, number));
  // ... counts on generation 4, where the kind and the group are disabled.
  bool kindEnabled = true, accumEnabled = true;
  // Both flags start as true, so a step that never ran would fail the checks below.
  runner.Queue("TOperXReportForm", {Check([&](QDialog& d) {
                                      kindEnabled = Child(d, "KindCombo")->isEnabled();
                                      accumEnabled = Child(d, "AccumGroup")->isEnabled();
                                    }),
                                    PressOk()});
  ASSERT_TRUE(form.Execute(4, flags, kind, number));
  EXPECT_FALSE(kindEnabled);
  EXPECT_FALSE(accumEnabled);
  // The kind falls back to the summary although "по отделам" was chosen in the previous run.
  EXPECT_EQ(kind, kXReportSummary);
  EXPECT_EQ(number, 0);
  // The accumulation flag is read from the box itself, without regard to its group being disabled.
  EXPECT_EQ(flags, kReportNoZeros + kReportAccumDeparts);
}

TEST_F(ReportDialogs, ZReportFlags) {
  struct Case {
    int generation;
    std::vector<TScriptedDialogRunner::Step> steps;
    bool accumEnabled;
    std::int32_t flags;
  };
  // The rows depend on their order, because the boxes carry over. Generation 7 checks the
  // department box, so the row for 9 has to clear it; that row leaves the cashier box checked and
  // the zero box cleared, so the row for 5 checks the zero box again and ends with kReportNoZeros
  // + kReportAccumOpers.
  const Case cases[] = {
      {3, {}, true, kReportNoZeros},
      {7, {Input("AccumDepartCheck", "1")}, true, kReportNoZeros + kReportAccumDeparts},
      {9,
       {Input("AccumOperCheck", "1"), Input("AccumDepartCheck", "0"), Input("NoZeroCheck", "0")},
       true,
       kReportAccumOpers},
      // The box checked before stays checked and counts while disabled.
      {5, {Input("NoZeroCheck", "1")}, false, kReportNoZeros + kReportAccumOpers},
  };
  TOperZReportForm form;
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the comparison fails if the look never
    // happened.
    bool enabled = !c.accumEnabled;
    std::vector<TScriptedDialogRunner::Step> steps = {
        Check([&](QDialog& d) { enabled = Child(d, "AccumGroup")->isEnabled(); })};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    steps.push_back(PressOk());
    runner.Queue("TOperZReportForm", steps);
    std::int32_t flags = -1;
    ASSERT_TRUE(form.Execute(c.generation, flags)) << c.generation;
    EXPECT_EQ(enabled, c.accumEnabled) << c.generation;
    EXPECT_EQ(flags, c.flags) << c.generation;
  }
  // On Cancel the caller's flags keep their value, even though boxes are checked in the form by
  // now.
  runner.Queue("TOperZReportForm", {PressCancel()});
  std::int32_t flags = -1;
  EXPECT_FALSE(form.Execute(3, flags));
  EXPECT_EQ(flags, -1);
}

// ---- Non-fiscal document

class TempDir {
 public:
  // mkdtemp replaces the six trailing X characters in place, so it needs a writable,
  // zero-terminated buffer, which data() of a non-const string gives. path_ is set only after the
  // folder exists; on failure the constructor throws and no destructor runs.
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvimo-report-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // The error_code overload is used because a destructor must not throw; a folder that cannot be
  // removed is simply left behind.
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Only joins the path and creates nothing. An empty name gives the folder itself with a trailing
  // slash, which the file error test uses.
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Binary mode keeps line ends as they are in the file, so a stray carriage return would show up in
// a comparison. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written out
// before the dialog opens the file. An existing file is replaced.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

fiscal::WideString Wide(const std::string& utf8) { return fiscal::Utf8ToWide(utf8); }

// Three uses of one form: Cancel, OK with two lines, and OK with an empty memo.
TEST_F(ReportDialogs, NonFiscalHandsOutLinesEndedByCrLf) {
  TOperNonFiscalForm form;
  fiscal::WideString text = u"прежний";
  bool feed = false;
  runner.Queue("TOperNonFiscalForm", {Input("TextMemo", "Строка 1\nСтрока 2"), PressCancel()});
  EXPECT_FALSE(form.Execute(text, feed));
  EXPECT_EQ(text, u"прежний");

  // The memo is cleared on entry; the feed box starts checked.
  bool feedChecked = false;
  // A placeholder that tells an empty memo from a look that never happened.
  QString memoAtStart = QStringLiteral("?");
  runner.Queue("TOperNonFiscalForm",
               {Check([&](QDialog& d) {
                  memoAtStart =
                      d.findChild<QPlainTextEdit*>(QStringLiteral("TextMemo"))->toPlainText();
                  feedChecked = qobject_cast<QAbstractButton*>(Child(d, "FeedCheck"))->isChecked();
                  EXPECT_EQ(d.focusWidget(), Child(d, "TextMemo"));
                }),
                Input("TextMemo", "Строка 1\nСтрока 2"), PressOk()});
  ASSERT_TRUE(form.Execute(text, feed));
  EXPECT_EQ(memoAtStart, QString());
  EXPECT_TRUE(feedChecked);
  EXPECT_TRUE(feed);
  // Each line gets its own CRLF, the last one too, although the typed text had no line break at
  // its end.
  EXPECT_EQ(text, u"Строка 1\r\nСтрока 2\r\n");

  // Nothing is typed, and the memo was cleared on entry, so an empty document still counts as one
  // empty line and comes out as a single CRLF.
  runner.Queue("TOperNonFiscalForm", {Input("FeedCheck", "0"), PressOk()});
  ASSERT_TRUE(form.Execute(text, feed));
  EXPECT_EQ(text, u"\r\n");
  EXPECT_FALSE(feed);
}

TEST_F(ReportDialogs, NonFiscalOpensUtf8AndCp1251Files) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::string memo;  // UTF-8
  };
  // The line break at the end of a file does not become an extra empty line in the memo, and
  // neither a byte order mark nor a carriage return reaches it. In the third file 0xD7 opens a
  // two-byte UTF-8 sequence but 0xE5 cannot continue it, so the bytes are not valid UTF-8 and are
  // read as code page 1251.
  const Case cases[] = {
      {"utf8.txt", "Чек 1\nИтог\n", "Чек 1\nИтог"},
      {"bom.txt",
       "\xEF\xBB\xBF"
       "Чек\r\nИтог\r\n",
       "Чек\nИтог"},
      // "Чек" in code page 1251: not UTF-8.
      {"cp1251.txt", "\xD7\xE5\xEA\r\n2", "Чек\n2"},
      {"empty.txt", "", ""},
  };
  for (const Case& c : cases) {
    WriteBytes(dir.File(c.name), c.bytes);
    // The answer to the file name request that OpenBtn will make; it has to be queued before
    // Execute, which returns only when the dialog closes.
    Ui().QueueText(Wide(dir.File(c.name)));
    fiscal::WideString text;
    bool feed = false;
    QString memo;
    runner.Queue("TOperNonFiscalForm",
                 {Press("OpenBtn"), Check([&](QDialog& d) {
                    memo = d.findChild<QPlainTextEdit*>(QStringLiteral("TextMemo"))->toPlainText();
                  }),
                  PressOk()});
    TOperNonFiscalForm form;
    ASSERT_TRUE(form.Execute(text, feed)) << c.name;
    EXPECT_EQ(memo, QString::fromStdString(c.memo)) << c.name;
  }
  // The requests of all four rows have piled up by now; the first one stands for the rest.
  const auto requests = Ui().Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].kind, Kind::FileName);
  EXPECT_EQ(requests[0].file.caption, u"Открыть нефискальный документ");
  EXPECT_EQ(requests[0].file.filter, u"Текстовые файлы (*.txt);;Все файлы (*)");
  EXPECT_EQ(requests[0].file.defaultSuffix, u"txt");
  EXPECT_FALSE(requests[0].file.save);
  // No file led to a message, the empty one included.
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReportDialogs, NonFiscalSavesUtf8AndRoundTrips) {
  TempDir dir;
  const std::string path = dir.File("doc.txt");
  TOperNonFiscalForm form;
  fiscal::WideString text;
  bool feed = false;
  // Answers are used in the order they were queued: the first SaveBtn gets the path, the second
  // gets the cancel.
  Ui().QueueText(Wide(path));
  Ui().QueueCancel();  // the second save is cancelled and changes nothing
  runner.Queue("TOperNonFiscalForm",
               {Input("TextMemo", "Касса №1\nИтог"), Press("SaveBtn"), Input("TextMemo", "другое"),
                Press("SaveBtn"), PressCancel()});
  EXPECT_FALSE(form.Execute(text, feed));
  // On disk the lines end with a bare LF, unlike the CRLF text that Execute hands out. "другое" is
  // absent because the save after it was cancelled.
  EXPECT_EQ(ReadBytes(path), "Касса №1\nИтог\n");
  auto requests = Ui().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].file.caption, u"Сохранить нефискальный документ");
  EXPECT_EQ(requests[0].file.filter, u"Текстовые файлы (*.txt);;Все файлы (*)");
  EXPECT_EQ(requests[0].file.defaultSuffix, u"txt");
  EXPECT_TRUE(requests[0].file.save);
  // The next request starts at the file chosen last.
  EXPECT_EQ(requests[1].file.initialPath, Wide(path));

  // Drops the earlier requests and answers, so the next queued path goes to OpenBtn.
  Ui().Clear();
  Ui().QueueText(Wide(path));
  runner.Queue("TOperNonFiscalForm", {Press("OpenBtn"), PressOk()});
  ASSERT_TRUE(form.Execute(text, feed));
  // The memo is cleared on entry, so this text can only have come from the file: LF on disk turns
  // into CRLF on the way out.
  EXPECT_EQ(text, u"Касса №1\r\nИтог\r\n");
}

TEST_F(ReportDialogs, NonFiscalFileErrorsAreShownAndTheMemoKeepsItsText) {
  TempDir dir;
  const std::string missing = dir.File("missing.txt");
  const std::string unwritable = dir.File("no-such-folder/doc.txt");
  TOperNonFiscalForm form;
  fiscal::WideString text;
  bool feed = false;
  // One answer per button press, in script order: open a file that does not exist, save into a
  // folder that does not exist, open a folder.
  Ui().QueueText(Wide(missing));
  Ui().QueueText(Wide(unwritable));
  Ui().QueueText(Wide(dir.File("")));  // a folder cannot be read as a file
  runner.Queue("TOperNonFiscalForm", {Input("TextMemo", "текст"), Press("OpenBtn"),
                                      Press("SaveBtn"), Press("OpenBtn"), PressOk()});
  ASSERT_TRUE(form.Execute(text, feed));
  // The typed text survives two failed reads and a failed write, so the memo is replaced only once
  // a file has been read.
  EXPECT_EQ(text, u"текст\r\n");
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  for (const auto& box : boxes)
    EXPECT_EQ(box.flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONERROR);
  // rfind with position 0 tests for a prefix. What follows the colon is left out of the
  // comparison, so the test does not depend on how the reason is worded.
  EXPECT_EQ(boxes[0].text.rfind(u"Не удалось прочитать файл «" + Wide(missing) + u"»: ", 0), 0u)
      << fiscal::WideToUtf8(boxes[0].text);
  EXPECT_EQ(boxes[1].text.rfind(u"Не удалось записать файл «" + Wide(unwritable) + u"»: ", 0), 0u)
      << fiscal::WideToUtf8(boxes[1].text);
  EXPECT_EQ(boxes[2].text.rfind(u"Не удалось прочитать файл", 0), 0u);
  EXPECT_EQ(runner.ShownDialogs().back().failure, "");
}

// ---- Customer display and cash drawer

TEST_F(ReportDialogs, DisplayTextIsClearedOnEntry) {
  TOperDisplayForm form;
  fiscal::WideString text = u"старый";
  runner.Queue("TOperDisplayForm", {Input("DisplayEdit", "Добро пожаловать"), PressCancel()});
  EXPECT_FALSE(form.Execute(text));
  EXPECT_EQ(text, u"старый");
  // Pressing OK with nothing typed must give an empty text; "Добро пожаловать" from the cancelled
  // use would appear here if the input were not cleared.
  runner.Queue("TOperDisplayForm", {PressOk()});
  ASSERT_TRUE(form.Execute(text));
  EXPECT_EQ(text, u"");
  runner.Queue("TOperDisplayForm", {Input("DisplayEdit", "Спасибо!"), PressOk()});
  ASSERT_TRUE(form.Execute(text));
  EXPECT_EQ(text, u"Спасибо!");
}

// Unlike the display text, the pulse numbers stay in the form between uses.
TEST_F(ReportDialogs, ExtDeviceChannelsAndPulses) {
  TOperExtDeviceForm form;
  int channel = 0, on = -1, off = -1, count = -1;
  QWidget* focus = nullptr;
  runner.Queue("TOperExtDeviceForm",
               {Check([&](QDialog& d) { focus = d.focusWidget(); }), Input("OnTimeNEdit", "127"),
                Input("OffTimeNEdit", "5"), Input("CountNEdit", "255"), PressOk()});
  ASSERT_TRUE(form.Execute(channel, on, off, count));
  // Compared after the dialog has closed, which works because the form is a local and its widgets
  // live as long as it does.
  EXPECT_EQ(focus, form.findChild<QWidget*>(QStringLiteral("Channel2RBtn")));
  // The channel handed out is not the number in the button's name: Channel2RBtn gives 1 and
  // Channel5RBtn gives 2.
  EXPECT_EQ(channel, 1);
  EXPECT_EQ(on, 127);
  EXPECT_EQ(off, 5);
  EXPECT_EQ(count, 255);

  runner.Queue("TOperExtDeviceForm", {Input("Channel5RBtn", "1"), PressOk()});
  ASSERT_TRUE(form.Execute(channel, on, off, count));
  EXPECT_EQ(channel, 2);
  EXPECT_EQ(on, 127);  // kept from the last use

  // Out of range values do not fit; Cancel hands nothing out.
  runner.Queue("TOperExtDeviceForm", {Input("OnTimeNEdit", "128")});
  channel = on = off = count = -1;
  EXPECT_FALSE(form.Execute(channel, on, off, count));
  // The runner records which step did not succeed, so the check makes sure that the on time input
  // stopped the script and not something else.
  EXPECT_NE(runner.ShownDialogs().back().failure.find("OnTimeNEdit"), std::string::npos);
  EXPECT_EQ(channel, -1);
  EXPECT_EQ(on, -1);
}

}  // namespace
}  // namespace kalvimo
