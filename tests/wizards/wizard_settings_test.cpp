// Export and import of settings files against the fake driver, with the
// wizards' dialogs and the file questions scripted.
#include "wizards/common/wizard_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLocale>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/ui/ui_services.h"
#include "tests/support/temp_dir.h"
#include "tests/wizards/support/fake_wizard_driver.h"

namespace quillon::wizards {
namespace {

using fiscal::WideString;
using test::TFakeWizardDriver;

// clang-format off
const WideString kShiftOpen = u"Смена открыта - операция невозможна";
// Start of each message about a defective file; the place of the defect and an exclamation mark
// follow.
const QString kBadFile = QStringLiteral("Неверный файл настроек: ");
// clang-format on

std::string DataFile(const std::string& name) {
  return std::string(WIZARDS_TEST_DATA) + "/" + name;
}

std::string ReadBytes(const std::string& path) {
  // Binary mode keeps the carriage returns, which the comparisons below rely on. A file that
  // cannot be opened reads as an empty string, just like an empty one.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Opening truncates an earlier file, and the temporary stream closes it at the end of the
  // statement.
  std::ofstream(path, std::ios::binary) << bytes;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // The mask drops the file type and keeps the permission bits. 0 stands for a file that cannot be
  // examined, which a test below uses as "no file".
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Changes the default locale of the whole process for one scope and puts the earlier one back,
// also when a failed assertion leaves the test early.
class ScopedLocale {
 public:
  // A default-constructed QLocale is the current default, so previous_ is taken in the
  // initializer, before the body replaces it.
  explicit ScopedLocale(const QLocale& locale) : previous_(QLocale()) {
    QLocale::setDefault(locale);
  }
  ~ScopedLocale() { QLocale::setDefault(previous_); }

 private:
  QLocale previous_;
};

// The register the golden file comes from: texts with a line break, with the
// escape character itself, with blanks and quotes; values of both signs and
// a half; two pictures.
void FillRegister(TFakeWizardDriver& fake) {
  // The code for a purpose that has no entry here. It is among the codes the export skips, so the
  // gaps in the register do not stop it.
  fake.missingCode = -12;
  fake.captions = {
      {66, u"Наличные\r\nденьги"},
      {67, u"  Кредит "},
      {69,
       u"Клише\x7f"
       u"конец"},
      {70, u"ООО \"Ромашка\""},
      {119, u""},
      {6, u"1234"},  // a password: exported only when chosen
  };
  fake.values = {{0, 0.5}, {2, 1}, {11, -3}, {31, 12345.25}, {82, 100}};
  // In the file each picture line is an entry and an empty entry closes each picture. These two
  // give five: 001010255, 000128000, empty, 255, empty.
  fake.pictures = {{{0x01, 0x0A, 0xFF}, {0x00, 0x80, 0x00}}, {{0xFF}}};
}

// Two script objects answer the user's part: ui_ the wizards' own dialogs, services_ the file
// questions. The answers have to be queued before the call that asks for them.
class XchTest : public ::testing::Test {
 protected:
  XchTest() : driver_(TFakeWizardDriver::Create(&fake_)) {}

  // Export with the selection as offered (or `states`) into `path`.
  bool Export(const std::string& path, std::vector<int> states = {},
              std::span<const RSettingNode> nodes = SettingNodes2_3) {
    // An empty vector means the offered selection is accepted unchanged; otherwise it holds a
    // state for each node, the root included.
    if (states.empty())
      ui_.QueueSelectionOk();
    else
      ui_.QueueSelection(std::move(states));
    services_.QueueText(fiscal::Utf8ToWide(path));
    return ExportSettings(driver_, nodes);
  }
  bool Import(const std::string& path) {
    services_.QueueText(fiscal::Utf8ToWide(path));
    return ImportSettings(driver_);
  }
  std::string File(const std::string& name) const { return dir_.String() + "/" + name; }
  // The log lines that set something in the register.
  std::vector<std::string> Sets() const {
    // Calls to the stream format, the progress switch and the reading methods are left out, so the
    // order of the writes can be compared alone.
    std::vector<std::string> sets;
    for (const std::string& line : fake_->log) {
      for (const char* prefix : {"put CaptionPurpose", "put ValuePurpose", "SetCaption", "SetValue",
                                 "ClearPictureArray", "BeginAdd", "SetRecord", "EndAdd"}) {
        // rfind with position 0 tests for a prefix. No prefix in the list begins another one, so a
        // line is added at most once.
        if (line.rfind(prefix, 0) == 0) sets.push_back(line);
      }
    }
    return sets;
  }

  // Has to stay declared before driver_: Create fills it while driver_ is being initialised, and a
  // later initialiser would set it back to null.
  TFakeWizardDriver* fake_ = nullptr;
  Variant driver_;
  TScriptedWizardUi ui_;
  ScopedWizardUi scopedUi_{ui_};
  fiscal::ScriptedUiServices services_;
  fiscal::ScopedUiServices scopedServices_{services_};
  fiscal::test::TempDir dir_{"xch"};
};

TEST_F(XchTest, ExportMatchesTheGoldenFileUnderBothSeparators) {
  struct Case {
    const char* name;
    QLocale locale;
    const char* golden;
  };
  const Case cases[] = {
      {"dot", QLocale::c(), "golden_dot.xch"},
      {"comma", QLocale(QLocale::Russian, QLocale::Russia), "golden_comma.xch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedLocale locale(c.locale);
    // Sets captions, values and pictures anew, so both passes export the same register and differ
    // in the locale alone.
    FillRegister(*fake_);
    // Set so that the checks after the export can see whether the caller's settings were put back.
    fake_->streamFormat = 3;
    fake_->showProgress = true;
    const std::string path = File(c.golden);
    ASSERT_TRUE(Export(path));
    // Compared byte by byte, so line ends, escapes, order and number format all count.
    EXPECT_EQ(ReadBytes(path), ReadBytes(DataFile(c.golden)));
    EXPECT_TRUE(ui_.Errors().empty());
    // The caller's stream format and progress switch come back.
    EXPECT_EQ(fake_->streamFormat, 3);
    EXPECT_TRUE(fake_->showProgress);
  }
}

TEST_F(XchTest, ExportRuns398StepsWhateverIsChosen) {
  FillRegister(*fake_);
  ASSERT_TRUE(Export(File("a.xch")));
  const auto* progress = ui_.LastProgress();
  // Stops the test before the pointer is used, in case no progress window was opened.
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->caption, QStringLiteral("Параметры оборудования"));
  EXPECT_EQ(progress->text, QStringLiteral("Запись настроек:"));
  // The register holds far fewer settings than this, so the step count does not follow from the
  // number of settings found.
  EXPECT_EQ(progress->steps, 398);
  EXPECT_EQ(progress->stepped, 398);
  EXPECT_TRUE(progress->closed);
}

TEST_F(XchTest, GoldenFileImportsIntoAnEmptyRegisterInFileOrder) {
  const ScopedLocale locale(QLocale::c());
  // A second fake is filled as the model; it is not imported into but compared with the register
  // afterwards.
  TFakeWizardDriver* source = nullptr;
  const Variant sourceDriver = TFakeWizardDriver::Create(&source);
  FillRegister(*source);
  fake_->streamFormat = 5;
  fake_->showProgress = true;
  ASSERT_TRUE(Import(DataFile("golden_dot.xch")));
  EXPECT_TRUE(ui_.Errors().empty());

  // Everything but the password, which the golden file does not hold.
  auto captions = source->captions;
  // Caption 6 is the password, which the offered selection leaves out of an export.
  captions.erase(6);
  EXPECT_EQ(fake_->captions, captions);
  EXPECT_EQ(fake_->values, source->values);
  EXPECT_EQ(fake_->pictures, source->pictures);
  EXPECT_EQ(fake_->streamFormat, 5);
  EXPECT_TRUE(fake_->showProgress);

  // The purpose is put before each write because it selects the setting the write goes to. The
  // pictures are cleared once, before the first is added; the second BeginAdd follows without
  // another clear.
  const std::vector<std::string> expected = {"put CaptionPurpose 66",
                                             "SetCaption",
                                             "put CaptionPurpose 67",
                                             "SetCaption",
                                             "put CaptionPurpose 69",
                                             "SetCaption",
                                             "put CaptionPurpose 70",
                                             "SetCaption",
                                             "put CaptionPurpose 119",
                                             "SetCaption",
                                             "put ValuePurpose 0",
                                             "SetValue",
                                             "put ValuePurpose 2",
                                             "SetValue",
                                             "put ValuePurpose 11",
                                             "SetValue",
                                             "put ValuePurpose 31",
                                             "SetValue",
                                             "put ValuePurpose 82",
                                             "SetValue",
                                             "ClearPictureArray",
                                             "BeginAdd",
                                             "SetRecord",
                                             "SetRecord",
                                             "EndAdd",
                                             "BeginAdd",
                                             "SetRecord",
                                             "EndAdd"};
  EXPECT_EQ(Sets(), expected);
  const auto* progress = ui_.LastProgress();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->text, QStringLiteral("Загрузка настроек:"));
  // Five captions, five values and five picture entries. The last five are three lines and the two
  // empty entries that close the pictures.
  EXPECT_EQ(progress->steps, 5 + 5 + 5);
  EXPECT_EQ(progress->stepped, 15);
  EXPECT_TRUE(progress->closed);
}

TEST_F(XchTest, ImportKeepsTheFileOrderOfHandEditedKeys) {
  const std::string path = File("order.xch");
  // Both the sections and the keys are out of the usual order. Captions are still written before
  // values, but within a section 70 stays ahead of 3 and 40 ahead of 8.
  WriteBytes(path, "[Values]\r\n40=2\r\n8=1\r\n[Captions]\r\n70=\"b\"\r\n3=\"a\"\r\n");
  ASSERT_TRUE(Import(path));
  const std::vector<std::string> expected = {
      "put CaptionPurpose 70", "SetCaption", "put CaptionPurpose 3", "SetCaption",
      "put ValuePurpose 40",   "SetValue",   "put ValuePurpose 8",   "SetValue"};
  EXPECT_EQ(Sets(), expected);
}

TEST_F(XchTest, ValuesReadWithEitherSeparatorAndAfterAByteOrderMark) {
  struct Case {
    const char* name;
    QLocale locale;
  };
  const Case cases[] = {{"dot", QLocale::c()},
                        {"comma", QLocale(QLocale::Russian, QLocale::Russia)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedLocale locale(c.locale);
    // Emptied so that the second locale cannot pass on what the first import left behind.
    fake_->values.clear();
    fake_->captions.clear();
    ASSERT_TRUE(Import(DataFile("comma_values.xch")));
    // The same file has to give the same numbers under both locales, so the fraction does not
    // depend on the separator in force.
    EXPECT_EQ(fake_->values, (std::map<int, double>{{0, 0.5}, {1, 12.25}, {2, -7}}));
    // Imported over the values just checked; the caption and value 0 are looked at next.
    ASSERT_TRUE(Import(DataFile("utf8_bom.xch")));
    EXPECT_EQ(fake_->captions[66], u"Наличные\r\nденьги");
    EXPECT_EQ(fake_->values[0], 0.5);
  }
  EXPECT_TRUE(ui_.Errors().empty());
}

TEST_F(XchTest, DefectiveFilesAreRefusedBeforeAnyCall) {
  struct Case {
    const char* name;
    std::string bytes;
    // The place named in the message: section and key, or the line number, counted from 1, when a
    // line is no entry.
    const char* where;
  };
  // Picture bytes are three decimal digits each: 001256 splits into 1 and 256, which exceeds 255.
  // An empty entry closes a picture, so it may neither come first nor follow another, and the last
  // picture needs one too.
  const Case cases[] = {
      {"caption key", "[Captions]\r\n1=\"a\"\r\nx=\"b\"\r\n", "раздел [Captions], ключ x"},
      {"value key", "[Values]\r\n1.5=2\r\n", "раздел [Values], ключ 1.5"},
      {"value", "[Values]\r\n1=1\r\n5=abc\r\n", "раздел [Values], ключ 5"},
      {"empty value", "[Values]\r\n5=\r\n", "раздел [Values], ключ 5"},
      {"group separator", "[Values]\r\n5=1 000\r\n", "раздел [Values], ключ 5"},
      {"empty first", "[Pictures]\r\n1=\r\n2=001\r\n3=\r\n", "раздел [Pictures], ключ 1"},
      {"empty twice", "[Pictures]\r\n1=001\r\n2=\r\n3=\r\n", "раздел [Pictures], ключ 3"},
      {"last open", "[Pictures]\r\n1=001\r\n2=\r\n3=002003\r\n", "раздел [Pictures], ключ 3"},
      {"other format", "[Pictures]\r\n1=01 02\r\n2=\r\n", "раздел [Pictures], ключ 1"},
      {"byte too big", "[Pictures]\r\n1=001256\r\n2=\r\n", "раздел [Pictures], ключ 1"},
      {"picture key", "[Pictures]\r\nL=001\r\n2=\r\n", "раздел [Pictures], ключ L"},
      {"defect after good sections",
       "[Captions]\r\n1=\"a\"\r\n[Values]\r\n1=1\r\n[Pictures]\r\n1=001\r\n",
       "раздел [Pictures], ключ 1"},
      {"not an entry", "[Values]\r\n1=1\r\nno entry here\r\n", "строка 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File("bad.xch");
    WriteBytes(path, c.bytes);
    // The log and the recorded dialogs are cleared, so the checks below see this file's import
    // alone.
    fake_->log.clear();
    ui_.Clear();
    EXPECT_FALSE(Import(path));
    // The whole file is checked before the first driver call. A defect in the last section
    // therefore keeps the good captions and values before it from being written.
    EXPECT_TRUE(fake_->log.empty()) << fake_->log.front();
    EXPECT_EQ(ui_.Errors(), std::vector<QString>{kBadFile + QString::fromUtf8(c.where) + u'!'});
    // The file is refused before a progress window is opened.
    EXPECT_EQ(ui_.LastProgress(), nullptr);
  }
}

TEST_F(XchTest, AnOpenShiftStopsExportAndImportWithTheDriversText) {
  fake_->descriptions[-3837] = kShiftOpen;
  // The driver's text is shown with an exclamation mark added.
  const QString shown = QString::fromStdU16String(kShiftOpen) + u'!';
  FillRegister(*fake_);
  // The refusal comes at value 2, when the export is already under way and has a progress window
  // to close.
  fake_->valueCodes[2] = -3837;
  const std::string path = File("earlier.xch");
  WriteBytes(path, "earlier");
  EXPECT_FALSE(Export(path));
  EXPECT_EQ(ui_.Errors(), std::vector<QString>{shown});
  EXPECT_TRUE(ui_.LastProgress()->closed);
  // The earlier file is left as it was.
  EXPECT_EQ(ReadBytes(path), "earlier");

  ui_.Clear();
  // Removes the refusal of value 2, so the import meets the one set for caption 67.
  fake_->valueCodes.clear();
  fake_->captionCodes[67] = -3837;
  // The register may hold part of the file: the pages are read again.
  EXPECT_TRUE(Import(DataFile("golden_dot.xch")));
  EXPECT_EQ(ui_.Errors(), std::vector<QString>{shown});
  EXPECT_TRUE(ui_.LastProgress()->closed);
  // Caption 66 comes first in the file and makes the one completed step; 67 is refused before its
  // own step.
  EXPECT_EQ(ui_.LastProgress()->stepped, 1);
}

TEST_F(XchTest, CancelledExportTouchesNeitherRegisterNorFile) {
  FillRegister(*fake_);
  const std::string path = File("earlier.xch");
  WriteBytes(path, "earlier");
  // The first export is cancelled in the selection dialog, the second one at the file question.
  ui_.QueueSelectionCancel();
  EXPECT_FALSE(ExportSettings(driver_, SettingNodes2_3));
  ui_.QueueSelectionOk();
  services_.QueueCancel();
  EXPECT_FALSE(ExportSettings(driver_, SettingNodes2_3));
  // The register is not read until both questions are answered, so a cancel leaves no trace in the
  // log.
  EXPECT_TRUE(fake_->log.empty());
  EXPECT_EQ(ReadBytes(path), "earlier");
  EXPECT_TRUE(ui_.Errors().empty());
  services_.QueueCancel();
  EXPECT_FALSE(ImportSettings(driver_));
  EXPECT_TRUE(fake_->log.empty());
  // A save question, then an open question, for .xch files.
  const auto requests = services_.Requests();
  // Three calls but two requests: an export cancelled in the selection does not go on to ask for a
  // file name.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.kind, fiscal::ScriptedUiServices::Kind::FileName);
    EXPECT_EQ(r.file.filter, u"Файлы импорта/экспорта(*.xch);;Все файлы (*)");
    EXPECT_EQ(r.file.defaultSuffix, u"xch");
  }
  EXPECT_TRUE(requests[0].file.save);
  EXPECT_FALSE(requests[1].file.save);
}

TEST_F(XchTest, FilesThatCannotBeOpenedOrWrittenAreErrors) {
  FillRegister(*fake_);
  EXPECT_FALSE(Export(File("no/such/folder.xch")));
  // The errors are not cleared between the two calls, so the count goes from one to two.
  EXPECT_EQ(ui_.Errors().size(), 1u);
  // Drops whatever the export logged, so the check at the end concerns the import alone.
  fake_->log.clear();
  EXPECT_FALSE(Import(File("missing.xch")));
  EXPECT_EQ(ui_.Errors().size(), 2u);
  EXPECT_TRUE(fake_->log.empty());
}

TEST_F(XchTest, FileWithPasswordsIsTheOwnersAlone) {
  FillRegister(*fake_);
  // Fixes the mask for the test: a new file created with 0666 then gets 0644 whatever the
  // environment had set. The mask belongs to the process, so it is restored below.
  const mode_t mask = ::umask(022);
  const std::string plain = File("plain.xch");
  const std::string secret = File("secret.xch");
  // This file exists beforehand and is readable by others, so the export has to tighten an old
  // file's mode as well as a new one's.
  WriteBytes(secret, "earlier");
  ::chmod(secret.c_str(), 0644);
  ASSERT_TRUE(Export(plain));
  // Checking every node includes the password, which the offered selection leaves out.
  ASSERT_TRUE(Export(secret, std::vector<int>(std::size(SettingNodes2_3), kStateChecked)));
  ::umask(mask);
  EXPECT_EQ(ModeOf(plain), 0644u);
  EXPECT_EQ(ModeOf(secret), 0600u);
  EXPECT_EQ(ReadBytes(plain).find("6=\"1234\""), std::string::npos);
  // The line break in front ties the match to key 6; without it the end of a key such as 66 would
  // match too.
  EXPECT_NE(ReadBytes(secret).find("\r\n6=\"1234\"\r\n"), std::string::npos);
}

TEST_F(XchTest, NoPicturesStoredNoPicturesTouched) {
  fake_->values = {{0, 1}};
  fake_->missingCode = -12;
  const std::string path = File("nopictures.xch");
  ASSERT_TRUE(Export(path));
  // Sections without entries are not written, not even their headings.
  EXPECT_EQ(ReadBytes(path), "[Values]\r\n0=1\r\n");
  fake_->pictures = {{{0x01}}};
  // An export puts purposes as well, so the log is cleared before Sets looks at the import.
  fake_->log.clear();
  ASSERT_TRUE(Import(path));
  // Without a [Pictures] section the stored pictures are not cleared, so the one set above
  // remains.
  EXPECT_EQ(fake_->pictures.size(), 1u);
  EXPECT_EQ(Sets(), (std::vector<std::string>{"put ValuePurpose 0", "SetValue"}));
}

TEST_F(XchTest, APictureWithoutLinesGetsNoEntrySoTheFileImports) {
  fake_->missingCode = -12;
  // Pictures one and three have no lines. Writing them would give an empty entry at the start or
  // directly after another, and the import refuses both.
  fake_->pictures = {{}, {{0x01, 0x02}}, {}};
  const std::string path = File("sparse.xch");
  ASSERT_TRUE(Export(path));
  EXPECT_EQ(ReadBytes(path), "[Pictures]\r\n1=001002\r\n2=\r\n");
  ASSERT_TRUE(Import(path));
  // The pictures are replaced by what the file holds: one picture in place of three.
  EXPECT_EQ(fake_->pictures, (std::vector<TFakeWizardDriver::Picture>{{{0x01, 0x02}}}));
  EXPECT_TRUE(ui_.Errors().empty());
}

TEST_F(XchTest, AFailedPictureReportEndsTheExportAndClearsTheOutput) {
  FillRegister(*fake_);
  // Reading the pictures fails here after captions and values have been exported without an error.
  fake_->methodCodes[u"BeginReport"] = -3898;
  fake_->descriptions[-3898] = u"Неверный номер картинки";
  fake_->streamFormat = 2;
  const std::string path = File("pictures.xch");
  EXPECT_FALSE(Export(path));
  EXPECT_EQ(ui_.Errors(), std::vector<QString>{QStringLiteral("Неверный номер картинки!")});
  // The progress switch is put back as the last call, on the failing path as well.
  EXPECT_EQ(fake_->log.back(), "put ShowProgress True");
  EXPECT_NE(std::find(fake_->log.begin(), fake_->log.end(), "ClearOutput"), fake_->log.end());
  EXPECT_EQ(fake_->streamFormat, 2);
  EXPECT_EQ(ModeOf(path), 0u);  // no file
}

TEST_F(XchTest, SkippedCodesWriteNothingOtherCodesStop) {
  // -6, -12 and the table codes mean the register lacks the setting.
  for (const int code : ExportSkippedCodes) {
    SCOPED_TRACE(code);
    fake_->values = {{0, 1}, {8, 2}};
    // Setting 0 answers with the code under test and gets no entry, while setting 8 after it is
    // still exported.
    fake_->valueCodes = {{0, code}};
    fake_->missingCode = -12;
    const std::string path = File("skipped.xch");
    ASSERT_TRUE(Export(path));
    EXPECT_EQ(ReadBytes(path), "[Values]\r\n8=2\r\n");
  }
  // -3838 is not one of the skipped codes, so it ends the export and its text is shown.
  fake_->valueCodes = {{0, -3838}};
  EXPECT_FALSE(Export(File("stopped.xch")));
  EXPECT_EQ(ui_.Errors(), std::vector<QString>{QStringLiteral("Error -3838!")});
}

TEST_F(XchTest, ARefusedPurposeIsThatSettingsResult) {
  // The driver refuses the purpose itself: nothing runs on the one before.
  fake_->values = {{0, 1}, {8, 2}};
  fake_->missingCode = -12;
  // -6 is a skipped code, so setting 8 gets no entry. A read in spite of the refusal could return
  // the value of another purpose under key 8.
  fake_->valuePurposeCodes = {{8, -6}};
  const std::string path = File("refused.xch");
  ASSERT_TRUE(Export(path));
  EXPECT_EQ(ReadBytes(path), "[Values]\r\n0=1\r\n");
  // The same refusal with a code that is not skipped ends the export.
  fake_->valuePurposeCodes = {{8, -3837}};
  EXPECT_FALSE(Export(path));
}

TEST(SettingNodesTest, SelectionOffersPasswordsUnchecked) {
  const TSelectionTree tree = SelectionTreeOf(SettingNodes2_3);
  // The root and its twelve leaves.
  ASSERT_EQ(tree.size(), 13u);
  EXPECT_EQ(tree[0].parent, -1);
  // Partial, because the leaves below it are not all in the same state.
  EXPECT_EQ(tree[0].state, kStatePartial);
  for (std::size_t i = 1; i < tree.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tree[i].parent, 0);
    EXPECT_EQ(tree[i].state, i == 6 ? kStateUnchecked : kStateChecked);
  }
  // In this table the unchecked leaf is at index 9 instead of 6.
  EXPECT_EQ(SelectionTreeOf(SettingNodes2_2)[9].state, kStateUnchecked);
  EXPECT_EQ(SelectionTreeOf(SettingNodes2_2)[0].state, kStatePartial);
}

TEST(SettingNodesTest, TheAccessPasswordIsInNoNode) {
  for (const auto nodes : {std::span<const RSettingNode>(SettingNodes2_3),
                           std::span<const RSettingNode>(SettingNodes2_2)}) {
    // A caption that is in no node's set cannot be exported, whichever nodes are checked.
    for (const RSettingNode& node : nodes) EXPECT_FALSE(node.Captions.Has(121));
  }
}

TEST(SettingNodesTest, OnlyCheckedLeavesAreChosen) {
  TScriptedWizardUi ui;
  const ScopedWizardUi scoped(ui);
  TCaptionPurposeSet captions;
  TValuePurposeSet values;
  TPictureSet pictures = 0;
  // The root checked stands for nothing of its own; "Оплата" and "Картинки".
  std::vector<int> states(std::size(SettingNodes2_3), kStateUnchecked);
  states[0] = kStateChecked;
  states[3] = kStateChecked;
  states[12] = kStateChecked;
  ui.QueueSelection(states);
  ASSERT_TRUE(SelectSettings(SettingNodes2_3, captions, values, pictures));
  // The sets are written as inclusive ranges, so {66, 68} stands for 66, 67 and 68, and {41, 41}
  // for 41 alone.
  const TCaptionPurposeSet payCaptions{{66, 68}};
  const TValuePurposeSet payValues{{2, 3}, {41, 41}};
  EXPECT_EQ(captions, payCaptions);
  EXPECT_EQ(values, payValues);
  EXPECT_EQ(pictures, kPictureArray);
  ASSERT_EQ(ui.Requests().size(), 1u);
  EXPECT_TRUE(ui.Requests()[0].exporting);
  // Cancel leaves the sets alone.
  EXPECT_FALSE(SelectSettings(SettingNodes2_3, captions, values, pictures));
  // No second selection was queued, and the call ends as a cancel with the earlier result still in
  // place.
  EXPECT_EQ(pictures, kPictureArray);
}

TEST(XchFileTest, ReaderUnescapesAndDropsATrailingEscape) {
  // After 0x7F the next byte stands for itself less 0x20: '-' (0x2D) gives a carriage return, '*'
  // (0x2A) a line feed and 0x9F the escape character itself. In entry 3 nothing follows the
  // escape, so it is dropped.
  const TXchContents c = ReadXchFile(
      "[Captions]\r\n1=\"a\x7f-\x7f*b\"\r\n2=\" x \"\r\n3=\"end\x7f\"\r\n4=\"\x7f\x9f\"\r\n");
  ASSERT_EQ(c.captions.size(), 4u);
  EXPECT_EQ(c.captions[0].second, u"a\r\nb");
  // The quotes are taken off but the blanks inside them are kept.
  EXPECT_EQ(c.captions[1].second, u" x ");
  EXPECT_EQ(c.captions[2].second, u"end");
  EXPECT_EQ(c.captions[3].second, u"\x7f");
  EXPECT_EQ(c.Keys(), 4);
}

}  // namespace
}  // namespace quillon::wizards
