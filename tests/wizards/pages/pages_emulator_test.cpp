// The ROM 2.3 wizard's pages and dialogs through the real driver object on an
// emulated model 15 register with ROM 2.3: the port speed and the password
// the common page writes, the header's picture lines, the picture manager
// and the test print, each seen in the register's own cells, picture memory
// and tape.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <utility>
#include <vector>

#include "driver/automation/quillon_object.h"
#include "driver/common/qt/qel_controls_utils.h"
#include "driver/protocols/device_text.h"
#include "platform/ui/ui_services.h"
#include "tests/driver/protocols/line_test_util.h"
#include "tests/driver/protocols/ornik2_bmp_fixtures.h"
#include "tests/wizards/driver_fixture.h"
#include "tests/wizards/modal_script.h"
#include "tests/wizards/pages/profile_tree_util.h"
#include "tests/wizards/register_cells.h"
#include "wizards/common/wizard_ui.h"
#include "wizards/pages/clishe_pages.h"
#include "wizards/pages/common_prop.h"
#include "wizards/pages/picture_manager.h"
#include "wizards/pages/test_print.h"

namespace quillon::wizards::test {
namespace {

using automation::IDispatch;
using ornik_emu::Bytes;
using ornik_emu::Ornik2Register;

// Cells of the settings the tests look at: table, row, field.
constexpr RegisterCell kEcrNumber{2, 1, 1};
constexpr RegisterCell kAccessPassword{2, 1, 23};
constexpr RegisterCell kCounterToZero{2, 1, 28};  // value 58
// Holds a code for the speed, not the baud rate: below, 9 goes with 19200 baud and 7 with 57600.
constexpr RegisterCell kPort1Speed{9, 1, 2};
constexpr RegisterCell kBrightnessReceipt{2, 1, 19};  // value 47
constexpr RegisterCell kBrightnessJournal{2, 1, 38};  // value 68

// Joins a real driver object to the emulated register and scripts the windows and prompts a page
// may raise. The members are built in declaration order and destroyed in reverse, and several lean
// on earlier ones: the registry setting and the log need the directory, and each scope needs the
// object it refers to. Tests act through the driver or a page and then look into the register
// directly, so the driver's own account is not the sole evidence.
class WizardOnTheEmulator : public ::testing::Test {
 protected:
  // Runs once the members are built, so both the driver and the register exist. The check is an
  // EXPECT because the return inside an ASSERT does not compile in a constructor; after a failed
  // connection the test body therefore still runs.
  WizardOnTheEmulator() { EXPECT_EQ(Connect(driver_, 1, reg_.com), 0); }

  // Runs one reading or writing of the page and counts its progress callbacks. The count must
  // equal StepCount exactly, so a page that gains or loses a step must change both together.
  static void Steps(TWizardPage& page, bool write) {
    int steps = 0;
    const TPageResult result =
        write ? page.WritePage([&steps] { ++steps; }) : page.ReadPage([&steps] { ++steps; });
    EXPECT_TRUE(result.ok) << result.text.toStdString();
    EXPECT_EQ(steps, page.StepCount());
  }
  template <class F>
  decltype(auto) Register(F&& f) {
    return reg_.With(std::forward<F>(f));
  }
  RegisterCells Cells() {
    return Register([](Ornik2Register& r) { return CellsOf(r); });
  }
  // Compares by content with an earlier snapshot, so a cell written and then put back does not
  // count as changed; the test print's checks rest on that. The expected lists name cells in
  // ascending table, row and field.
  std::vector<RegisterCell> Changed(const RegisterCells& before) {
    return Register([&before](Ornik2Register& r) { return ChangedCells(r, before); });
  }
  Bytes Cell(const RegisterCell& cell) {
    return Register([&cell](Ornik2Register& r) {
      return r.Field(std::get<0>(cell), std::get<1>(cell), std::get<2>(cell));
    });
  }
  // Takes the driver's purpose number, not a cell's place: purpose 47 lands in field 19 of table
  // 2, purpose 68 in field 38.
  void SetValue(int purpose, double value) { TWizardValues(driver_).WriteValue(purpose, value); }
  int Property(std::u16string_view name) { return LateGet(driver_, name).AsInteger(); }

  fiscal::test::TempDir dir_{"pages_emulator"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  quillon::test::ScopedServerObject serverObject_{(dir_.Path() / "log.txt").string()};
  Variant driver_ = Variant::Dispatch(TQlinM45::Create().As<IDispatch>().Get());
  TEmulatedRegister<Ornik2Register> reg_{27, Ornik2Rom23()};
  TScriptedWizardUi ui_;
  ScopedWizardUi scopedUi_{ui_};
  fiscal::ScriptedUiServices services_;
  fiscal::ScopedUiServices scopedServices_{services_};
};

// ---- The common page: the link's speed and password --------------------------------------

TEST_F(WizardOnTheEmulator, ASpeedTheListLacksGoesBackAsItWasAndTheRowsAfterItArrive) {
  SetValue(34, 9);  // 19200 baud: both ends now talk at it
  // The same speed has two numberings: the register's code 9 reads as 10 in the driver's BaudRate,
  // both meaning 19200.
  ASSERT_EQ(Property(u"BaudRate"), 10);
  TfrmWizard_CommonProp page(nullptr, driver_);
  Steps(page, false);
  // No entry fits, so the combo box shows nothing and the page has to keep the value it read;
  // taking the speed from the empty selection on writing would lose it.
  EXPECT_EQ(page.cbSpeed1->currentIndex(), -1);
  const RegisterCells before = Cells();
  page.edtECRNumber->setText("7");
  Steps(page, true);
  EXPECT_EQ(Changed(before), std::vector<RegisterCell>{kEcrNumber});
  EXPECT_EQ(Cell(kEcrNumber), Bytes{0x07});
  EXPECT_EQ(Cell(kPort1Speed), Bytes{0x09});
  EXPECT_EQ(Property(u"BaudRate"), 10);
}

TEST_F(WizardOnTheEmulator, ANewSpeedAndPasswordCarryTheRowsWrittenAfterThem) {
  ASSERT_EQ(Property(u"BaudRate"), 18);  // 115200 baud
  TfrmWizard_CommonProp page(nullptr, driver_);
  Steps(page, false);
  const RegisterCells before = Cells();
  SetComboObject(page.cbSpeed1, 7);  // 57600 baud
  page.edtAccessPassword->setText("1234");
  // Flipped, not set, so its cell is bound to differ from the snapshot whatever the register held.
  page.chkReceiptCounterToZero->setChecked(!page.chkReceiptCounterToZero->isChecked());
  Steps(page, true);
  // The counter flag goes out after the link has changed, so its cell in this list shows that the
  // driver moved to the new speed and password in the middle of the write. Staying on the old ones
  // would leave it unwritten.
  EXPECT_EQ(Changed(before),
            (std::vector<RegisterCell>{kAccessPassword, kCounterToZero, kPort1Speed}));
  EXPECT_EQ(Cell(kPort1Speed), Bytes{0x07});
  // Two decimal digits to a byte, the first pair first: 1234 is stored as 12 34 in hexadecimal,
  // not as the binary number 04 D2.
  EXPECT_EQ(Cell(kAccessPassword), (Bytes{0x12, 0x34}));
  EXPECT_EQ(Property(u"BaudRate"), 14);
  EXPECT_EQ(Property(u"AccessPassword"), 1234);
  // The register now hears only the new speed and password: a new reading
  // gets through.
  TfrmWizard_CommonProp again(nullptr, driver_);
  Steps(again, false);
  EXPECT_EQ(GetComboObject(again.cbSpeed1).toInt(), 7);
  EXPECT_EQ(again.edtAccessPassword->text(), "1234");
  EXPECT_EQ(again.chkReceiptCounterToZero->isChecked(), page.chkReceiptCounterToZero->isChecked());
}

// ---- The header page: picture lines ------------------------------------------------------

// Answers the picture input dialog with a number and a margin.
TModalScript::Step AnswerPicture(const char* number, const char* margin) {
  // The step keeps the two pointers, not copies of the text, so the strings must outlive the
  // script; the test passes literals. It returns false, touching nothing, while the window on top
  // is another one.
  return [number, margin](QWidget* top) {
    auto* input = dynamic_cast<TfrmInputPicture*>(top);
    if (input == nullptr) return false;
    input->edtPictureNumber->setText(number);
    input->edtLeftMargin->setText(margin);
    return Click(input, "btnOK");
  };
}

TEST_F(WizardOnTheEmulator, PictureLinesAndTheDoubleWidthMarkSurviveTheRegister) {
  TfrmWizard_Clishe2_3Prop page(nullptr, driver_, 20, true);
  Steps(page, false);
  struct Line {
    int row;
    const char* number;
    const char* margin;
    TPicture picture;
  };
  // 32 and 10 are the codes of a blank and a line feed.
  const Line lines[] = {
      {0, "3", "32", {3, 32}}, {1, "10", "10", {10, 10}}, {2, "32", "0", {32, 0}}};
  for (const Line& line : lines) {
    page.SGClishe->setCurrentCell(line.row, 0);
    // Must exist before the click below, which holds the test in the dialog until the step closes
    // it.
    TModalScript script({AnswerPicture(line.number, line.margin)}, std::chrono::seconds(10));
    page.SpeedButton1Click();
    ASSERT_TRUE(script.Finished()) << script.Failure();
    ASSERT_TRUE(page.HasPicture(line.row));
  }
  const QString doubleWidth = QString::fromUtf8("»Total");
  page.SGClishe->item(3, 0)->setText(doubleWidth);
  const RegisterCells before = Cells();
  Steps(page, true);
  // Page rows count from 0 and the register's from 1, so rows 0 to 3 land in rows 1 to 4 of table
  // 6.
  EXPECT_EQ(Changed(before),
            (std::vector<RegisterCell>{{6, 1, 1}, {6, 2, 1}, {6, 3, 1}, {6, 4, 1}}));
  // The register keeps the line feed in its own code, the picture's bytes as
  // they came.
  for (const Line& line : lines) {
    // A picture line fills the 20-byte field with the mark 0xFD, the number, the margin in two
    // bytes, high byte first, then blanks. Picture 3 with margin 32 is FD 03 00 20 followed by
    // sixteen blanks. The margin's last byte equals the filler, so cutting trailing blanks on
    // reading would lose it.
    Bytes stored(20, 0x20);
    stored[0] = 0xFD;
    stored[1] = line.picture.PictureNumber;
    stored[2] = static_cast<std::uint8_t>(line.picture.LeftMargin >> 8);
    stored[3] = static_cast<std::uint8_t>(line.picture.LeftMargin);
    EXPECT_EQ(Cell({6, line.row + 1, 1}), stored) << line.row;
  }
  EXPECT_EQ(Cell({6, 4, 1}).at(0), 0xFE);
  TfrmWizard_Clishe2_3Prop again(nullptr, driver_, 20, true);
  Steps(again, false);
  for (const Line& line : lines) {
    ASSERT_TRUE(again.HasPicture(line.row)) << line.row;
    EXPECT_EQ(*again.Line(line.row).picture, line.picture) << line.row;
  }
  EXPECT_FALSE(again.HasPicture(3));
  EXPECT_EQ(again.Line(3).text, doubleWidth);
  // Written back unchanged, the register keeps every byte.
  const RegisterCells written = Cells();
  Steps(again, true);
  EXPECT_EQ(Changed(written), std::vector<RegisterCell>{});
}

// ---- The picture manager -----------------------------------------------------------------

class PictureManagerOnTheEmulator : public WizardOnTheEmulator {
 protected:
  PictureManagerOnTheEmulator() {
    quillon::test::WriteBytes(picture_,
                              quillon::test::MonochromeBmp(quillon::test::SamplePicture(), true));
    // One row of 121 dots, which the failure test expects the driver to turn down as too large.
    quillon::test::WriteBytes(tooWide_,
                              quillon::test::MonochromeBmp({std::string(121, '#')}, true));
    LatePut(driver_, u"PrintPurpose", Variant::Int32(1));
  }
  void Add(const std::string& file) {
    services_.QueueText(fiscal::Utf8ToWide(file));
    dialog_.btnAddPictureLineFromFile->click();
  }
  std::map<int, std::vector<Bytes>> Pictures() {
    return Register([](Ornik2Register& r) { return r.Pictures(); });
  }
  QStringList Shown() const { return dialog_.MInfo->toPlainText().split(u'\n'); }

  const std::string picture_ = (dir_.Path() / "logo.bmp").string();
  const std::string tooWide_ = (dir_.Path() / "wide.bmp").string();
  TfrmWizard_Service2_3Prop dialog_{driver_};
};

TEST_F(PictureManagerOnTheEmulator, APictureIsAddedStatedPrintedAndDeleted) {
  std::vector<Bytes> dots;
  for (const std::string& row : quillon::test::SamplePicture())
    dots.push_back(quillon::test::DotBytes(row));

  // A number neither add will produce, so the 1 read next must have been put there by the adding.
  dialog_.edtPictureNumber->setText("5");
  Add(picture_);
  EXPECT_EQ(dialog_.edtPictureNumber->text(), "1");
  Add(picture_);
  EXPECT_EQ(dialog_.edtPictureNumber->text(), "2");
  EXPECT_EQ(Pictures(), (std::map<int, std::vector<Bytes>>{{1, dots}, {2, dots}}));

  dialog_.btnGetStatusPictureArray->click();
  // 8192 bytes of memory less two pictures of 5 lines of 3 bytes.
  EXPECT_EQ(Shown(),
            (QStringList{QString::fromUtf8("Свободно байт: 8162"),
                         QString::fromUtf8("Количество картинок: 2"),
                         QString::fromUtf8("Состояние последней картинки: добавлена полностью")}));
  dialog_.edtPictureNumber->setText("1");
  dialog_.btnGetStatusPicture->click();  // the width in bytes of dots
  EXPECT_EQ(Shown(), (QStringList{QString::fromUtf8("Ширина: 3"), QString::fromUtf8("Высота: 5"),
                                  QString::fromUtf8("Состояние: добавлена полностью")}));

  dialog_.edtLeftMargin->setText("16");
  dialog_.btnPrintPicture->click();
  std::vector<Ornik2Register::DotRow> printed;
  for (const Bytes& line : dots) printed.push_back({16, line});
  EXPECT_EQ(Register([](Ornik2Register& r) { return r.DotRows(); }), printed);

  dialog_.btnDeleteLastPicture->click();
  EXPECT_EQ(Pictures(), (std::map<int, std::vector<Bytes>>{{1, dots}}));
  dialog_.btnClearPictureArray->click();
  EXPECT_TRUE(Pictures().empty());
  EXPECT_EQ(ui_.Errors(), std::vector<QString>{});
  // The transfers showed the driver's progress; the caller's choice is back.
  EXPECT_FALSE(LateGet(driver_, u"ShowProgress").AsBoolean());
}

TEST_F(PictureManagerOnTheEmulator, FailuresAreShownWithTheDriversText) {
  dialog_.btnDeleteLastPicture->click();
  Add(tooWide_);
  dialog_.edtPictureNumber->setText("3");
  dialog_.btnPrintPicture->click();
  // One text for each action in turn: deleting from an empty memory, adding the oversized file,
  // printing a number that is not there.
  EXPECT_EQ(ui_.Errors(),
            (std::vector<QString>{QString::fromUtf8("Неверный номер картинки!"),
                                  QString::fromUtf8("Размер картинки слишком большой!"),
                                  QString::fromUtf8("Неверный номер картинки!")}));
  EXPECT_EQ(dialog_.edtPictureNumber->text(), "3");
  EXPECT_TRUE(Pictures().empty());
}

TEST_F(PictureManagerOnTheEmulator, TheManagerShownModallyAddsAPicture) {
  services_.QueueText(fiscal::Utf8ToWide(picture_));
  TModalScript script({[](QWidget* top) {
                         return dynamic_cast<TfrmWizard_Service2_3Prop*>(top) != nullptr &&
                                Click(top, "btnAddPictureLineFromFile");
                       },
                       [](QWidget* top) {
                         auto* manager = dynamic_cast<TfrmWizard_Service2_3Prop*>(top);
                         return manager != nullptr && manager->edtPictureNumber->text() == "1" &&
                                Click(manager, "btnClose");
                       }},
                      std::chrono::seconds(10));
  // Returns after the window has closed, so the queued file name and the script have to be ready
  // beforehand.
  ShowPictureManager(driver_);
  EXPECT_TRUE(script.Finished()) << script.Failure();
  EXPECT_EQ(Pictures().size(), 1u);
}

// ---- The test print ----------------------------------------------------------------------

class TestPrintOnTheEmulator : public WizardOnTheEmulator {
 protected:
  // The two brightness values differ from each other and from the 3 and 5 the tests print at, so a
  // value not restored, or restored to the wrong cell, shows up. The snapshot follows them, making
  // 7 and 9 the state to return to.
  TestPrintOnTheEmulator() {
    SetValue(47, 7);
    SetValue(68, 9);
    before_ = Cells();
    // The two brightness cells as each line is printed.
    Register([this](Ornik2Register& r) {
      // Runs for each line printed. The cells are recorded before onPrint_ gets its turn, so what
      // a test does to the register there cannot alter the entry for that line.
      r.OnPrint = [this, &r](const std::string&) {
        brightness_.push_back({r.Field(2, 1, 19).at(0), r.Field(2, 1, 38).at(0)});
        if (onPrint_) onPrint_(r);
      };
    });
  }
  // The register belongs to the base class and outlives this class's members, while the hook uses
  // brightness_ and onPrint_ through this. It is therefore unhooked before they go.
  ~TestPrintOnTheEmulator() override {
    Register([](Ornik2Register& r) { r.OnPrint = nullptr; });
  }
  void Tick(const char* group, const char* value) {
    dialog_.ToggleNode(ProfileValue(dialog_, group, value));
  }
  // The tape as the register got it.
  std::vector<std::string> Tape() {
    return Register([](Ornik2Register& r) { return r.Tape(); });
  }
  // A test line in the register's code, as it prints it.
  static std::string Printed(const char* left, const char* right) {
    // The title Яркость has 7 letters and the value 3 has one character, so 12 blanks between them
    // make up the 20.
    const fiscal::AnsiString text = fiscal::WideToAnsi(ProfileLine(left, right, 20));
    std::string out(text.size(), '\0');
    EncodeDeviceText(text, Field(reinterpret_cast<std::uint8_t*>(out.data()), out.size()), 0, {});
    return out;
  }

  RegisterCells before_;
  std::vector<std::pair<int, int>> brightness_;
  std::function<void(Ornik2Register&)> onPrint_;
  TfrmWizard_TestPrintParams2_3Prop dialog_{driver_};
};

TEST_F(TestPrintOnTheEmulator, EachBlockPrintsAtItsValuesAndTheValuesComeBack) {
  Tick("Яркость", "3");
  Tick("Яркость", "5");
  Tick("Шрифт", "1 (8 x 6)");
  ASSERT_EQ(dialog_.CountTestBlocks(), 2);
  dialog_.btnTestClick();
  EXPECT_EQ(ui_.Errors(), std::vector<QString>{});
  // A block prints an empty line and then one line for each ticked group, so two groups give three
  // lines.
  EXPECT_EQ(Tape(),
            (std::vector<std::string>{"", Printed("Яркость", "3"), Printed("Шрифт", "1 (8 x 6)"),
                                      "", Printed("Яркость", "5"), Printed("Шрифт", "1 (8 x 6)")}));
  const std::pair<int, int> three{0x03, 0x03}, five{0x05, 0x05};
  // Three entries a block, the empty line included: the new value is in force before the block's
  // first line is printed.
  EXPECT_EQ(brightness_, (std::vector<std::pair<int, int>>{three, three, three, five, five, five}));
  EXPECT_EQ(Changed(before_), std::vector<RegisterCell>{});
  EXPECT_EQ(Cell(kBrightnessReceipt), Bytes{0x07});
  EXPECT_EQ(Cell(kBrightnessJournal), Bytes{0x09});
}

TEST_F(TestPrintOnTheEmulator, TheDialogShownModallyRunsItsBlocks) {
  TModalScript script(
      {[](QWidget* top) {
         auto* shown = dynamic_cast<TfrmWizard_TestPrintParams2_3Prop*>(top);
         if (shown == nullptr) return false;
         shown->ToggleNode(ProfileValue(*shown, "Шрифт", "2 (7 x 6)"));
         return Click(shown, "btnTest");
       },
       [this](QWidget* top) { return Tape().size() == 2 && Click(top, "btnClose"); }},
      std::chrono::seconds(10));
  ShowTestPrint(driver_);
  EXPECT_TRUE(script.Finished()) << script.Failure();
  EXPECT_EQ(Tape(), (std::vector<std::string>{"", Printed("Шрифт", "2 (7 x 6)")}));
  EXPECT_EQ(Changed(before_), std::vector<RegisterCell>{});
}

TEST_F(TestPrintOnTheEmulator, ADraggedGroupBecomesTheOuterLoop) {
  Tick("Яркость", "3");
  Tick("Яркость", "5");
  Tick("Шрифт", "1 (8 x 6)");
  Tick("Шрифт", "2 (7 x 6)");
  // Puts the font group ahead of brightness. Before the move brightness changes slowest, as in the
  // first print test; after it the order is font 1 with 3 and 5, then font 2 with 3 and 5.
  TProfileTree::MoveGroup(ProfileGroup(dialog_, "Шрифт"), ProfileGroup(dialog_, "Яркость"));
  dialog_.btnTestClick();
  EXPECT_EQ(ui_.Errors(), std::vector<QString>{});
  const std::string font1 = Printed("Шрифт", "1 (8 x 6)"), font2 = Printed("Шрифт", "2 (7 x 6)");
  const std::string three = Printed("Яркость", "3"), five = Printed("Яркость", "5");
  EXPECT_EQ(Tape(), (std::vector<std::string>{"", font1, three, "", font1, five, "", font2, three,
                                              "", font2, five}));
  EXPECT_EQ(Changed(before_), std::vector<RegisterCell>{});
}

TEST_F(TestPrintOnTheEmulator, AFailureOrAnAbortMidRunRestoresEveryValue) {
  Tick("Яркость", "3");
  Tick("Яркость", "5");
  Tick("Яркость", "7");
  // After the first block the register refuses the next command: the value
  // of the second block.
  onPrint_ = [count = 0](Ornik2Register& r) mutable {
    // With one group a block is two lines, so the count reaches 2 on the last line of the first
    // block, and the injected error is met by the command after it. The counter lives in the
    // lambda, hence mutable.
    if (++count == 2) r.InjectError(0x6F);
  };
  dialog_.btnTestClick();
  EXPECT_EQ(ui_.Errors(), std::vector<QString>{QString::fromUtf8("Неверный номер картинки!")});
  EXPECT_EQ(Tape().size(), 2u);
  EXPECT_EQ(Changed(before_), std::vector<RegisterCell>{});

  onPrint_ = nullptr;
  services_.CancelAfterChecks(1);
  dialog_.btnTestClick();
  // The tape and the errors pile up over both runs: 2 lines and 2 more make 4, while the abort
  // adds no message to the one already there.
  EXPECT_EQ(Tape().size(), 4u);  // one more block, then the run stopped
  EXPECT_EQ(ui_.Errors().size(), 1u);
  EXPECT_EQ(Changed(before_), std::vector<RegisterCell>{});
}

TEST_F(TestPrintOnTheEmulator, ARegisterThatFallsSilentGetsNothingWrittenBack) {
  Tick("Яркость", "3");
  Tick("Яркость", "5");
  // After the first line the register listens at another speed.
  onPrint_ = [](Ornik2Register& r) { r.OnLineSpeed(1200); };
  // The driver still talks at the former speed, so nothing it sends after that line is heard.
  dialog_.btnTestClick();
  ASSERT_EQ(ui_.Errors().size(), 1u);
  EXPECT_EQ(Property(u"ResultCode"), -1);
  // Both cells still hold the first block's 3 and not the 7 and 9 from before the run.
  EXPECT_EQ(Cell(kBrightnessReceipt), Bytes{0x03});
  EXPECT_EQ(Cell(kBrightnessJournal), Bytes{0x03});
}

}  // namespace
}  // namespace quillon::wizards::test
