// The Vorkel demo's form on the offscreen platform against the emulator:
// the frames each button sends, the composed document's header, the printer
// error question and failures shown in a message box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "demos/vorkeldemo4/main_unit.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"
#include "platform/ui/ui_services.h"

namespace vorkdemo {
namespace {

using fiscal::ScriptedUiServices;
using namespace vorkfprt;
using vorkel_emu::Fault;

// Drives the demo's main form as a user would: buttons are found by object name and clicked, and
// the outcome is read from the info label, the scripted message boxes and the requests the
// emulator recorded. The fixture connects through the form's own button, so a test body starts
// with an open connection and no boxes shown. Printer questions are answered from a queue that
// must be filled before the click. Derived fixtures differ only in the register profile they hand
// to the server, which decides generation and programmed header.
vorkel_emu::Profile ProfileOf(std::string_view model) { return *vorkel_emu::FindProfile(model); }

class Demo4Test : public ::testing::Test {
 protected:
  explicit Demo4Test(vorkel_emu::Profile profile = ProfileOf("TaF-6.0"))
      : server(std::move(profile)) {}
  void SetUp() override {
    server.Start();
    // The factory must be in place before the open button is clicked, or the form would not reach
    // the emulator's port.
    form.VorkelFPrt().Proxy().SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server.SlavePath());
    });
    Click("ConnOpenButton");
    // A fatal failure in SetUp makes GoogleTest skip the test body. The message on the right is
    // evaluated only when the check fails, so indexing the first request is valid there.
    ASSERT_TRUE(ui.Requests().empty()) << fiscal::WideToUtf8(ui.Requests()[0].text);
    ASSERT_EQ(Info(), "Соединение открыто.");
  }
  void TearDown() override {
    // Closing with true tolerates a connection that is already closed. It comes before the server
    // stops, while the register's end of the line still exists.
    form.VorkelFPrt().Proxy().Close(true);
    server.Stop();
  }

  // Clicking runs the connected handler before it returns, so results can be checked at once. Qt
  // ignores the click on a disabled button. A missing name ends only this helper, not the calling
  // test.
  void Click(const char* name) {
    auto* b = form.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
  }
  std::string Info() const {
    return form.findChild<QLabel*>(QStringLiteral("InfoLabel"))->text().toStdString();
  }
  std::string Letters() const {
    std::string letters;
    // Only command frames count; other kinds of request the server records are left out, so the
    // string lists the command letters in order.
    for (const auto& r : server.Requests()) {
      if (r.kind == vorkel_emu::Request::Kind::kFrame) letters += r.letter;
    }
    return letters;
  }
  std::size_t Count(char letter) const {
    const std::string l = Letters();
    return static_cast<std::size_t>(std::count(l.begin(), l.end(), letter));
  }
  // The message boxes shown so far, as text.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& r : ui.Requests()) texts.push_back(fiscal::WideToUtf8(r.text));
    return texts;
  }

  ScriptedUiServices ui{u"Vorkel Demo"};
  // Declared before the form so that the scripted services are installed when the form is built
  // and outlast it at destruction.
  fiscal::ScopedUiServices scoped{ui};
  vorkel_emu::VorkelServer server;
  TMainForm form;
};

TEST_F(Demo4Test, TheFormHasItsControlsAndThePasswordOfTheComponent) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Vorkel Demo"));
  EXPECT_EQ(form.size(), QSize(368, 479));
  auto* password = form.findChild<QLineEdit*>(QStringLiteral("PasswordEdit"));
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->text(), QStringLiteral("5829"));
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(password->maxLength(), 4);
  // Looked up as plain QWidget because the list mixes labels, combo boxes, edits and buttons.
  for (const char* name : {"ConnGroupBox",       "PortCombo",          "BaudRateCombo",
                           "ConnCloseButton",    "DayOpenButton",      "XReportButton",
                           "ZReportButton",      "RecSaleButton",      "CustomCashButton",
                           "FiscalRefundButton", "NoFiscalButton",     "DateTimeButton",
                           "FirmwareInfoButton", "QueryCounterButton", "CounterEdit",
                           "CounterUpDown",      "ChangeBaudButton",   "ChangePasswordButton",
                           "OpenDrawerButton",   "DayStateLabel",      "CounterLabel",
                           "FiscalDocLabel"}) {
    EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  }
  EXPECT_TRUE(form.VorkelFPrt().Active());
}

TEST_F(Demo4Test, EachReceiptIsOneKFrameAndEachCustomDocumentOneFrame) {
  for (const char* button : {"RecSaleButton", "RecRefundButton", "RecCashButton"}) {
    Click(button);
    EXPECT_TRUE(ui.Requests().empty()) << button << " " << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_EQ(Info(), "Документ распечатан.") << button;
  }
  // One K for each of the three receipts: a receipt travels as a single command, however many
  // items it has.
  EXPECT_EQ(Count('K'), 3u);

  // Taking the letters so far as a prefix limits the counts below to frames sent by the custom
  // document buttons.
  const std::string before = Letters();
  for (const char* button : {"CustomSaleButton", "CustomRefundButton", "CustomCashButton"}) {
    Click(button);
    EXPECT_TRUE(ui.Requests().empty()) << button << " " << (Boxes().empty() ? "" : Boxes()[0]);
  }
  const std::string custom = Letters().substr(before.size());
  EXPECT_EQ(std::count(custom.begin(), custom.end(), 'N'), 2) << custom;
  EXPECT_EQ(std::count(custom.begin(), custom.end(), 'P'), 1) << custom;
}

TEST_F(Demo4Test, NoToThePrinterErrorCancelsTheReceiptAndShowsTheFailure) {
  Click("RecSaleButton");
  ASSERT_EQ(Info(), "Документ распечатан.");
  // A marker text: if the failed receipt wrongly reported success, the label would no longer read
  // "before".
  form.findChild<QLabel*>(QStringLiteral("InfoLabel"))->setText(QStringLiteral("before"));

  server.ScriptFault(Fault::Enq({0x02}), 'K');
  // Queued ahead of the click, because the question is asked while the click is still being
  // handled.
  ui.QueueButton(fiscal::mb::IDNO);
  Click("RecSaleButton");
  const auto requests = ui.Requests();
  // The first box is the yes/no question, the second the error that follows from answering no.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(fiscal::WideToUtf8(requests[0].text), "Ошибка принтера. Повторить попытку?");
  EXPECT_EQ(requests[0].caption, u"Vorkel Demo");
  EXPECT_EQ(requests[0].flags & fiscal::mb::MB_TYPEMASK, fiscal::mb::MB_YESNO);
  EXPECT_EQ(requests[1].flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONERROR);
  EXPECT_TRUE(requests[1].text.ends_with(u"(10)")) << fiscal::WideToUtf8(requests[1].text);
  // Answering no reaches the register as the single byte 01.
  EXPECT_EQ(server.EnqAnswers(), vorkel_emu::Bytes({0x01}));
  EXPECT_EQ(Info(), "before");
  EXPECT_NE(form.VorkelFPrt().DocStatus(), mdsReceipt);

  // Yes retries and the receipt is printed.
  ui.Clear();
  // The earlier fault was used up by the cancelled receipt, so it is scripted again. This time the
  // question is the only box, as the retried command succeeds.
  server.ScriptFault(Fault::Enq({0x02}), 'K');
  ui.QueueButton(fiscal::mb::IDYES);
  Click("RecSaleButton");
  EXPECT_EQ(ui.Requests().size(), 1u);
  EXPECT_EQ(Info(), "Документ распечатан.");
}

TEST_F(Demo4Test, AFailureMidReceiptCancelsItAndShowsTheError) {
  // 0x15 is 21 in decimal, the number the message must end with.
  server.ScriptFault(Fault::DeviceError(0x15), 'K');
  Click("RecRefundButton");
  ASSERT_EQ(ui.Requests().size(), 1u);
  // The failure's own text (the cancel that follows clears the error state).
  EXPECT_TRUE(ui.Requests()[0].text.ends_with(u"(21)")) << Boxes()[0];
  // Still the text from SetUp, since no document was reported as printed.
  EXPECT_EQ(Info(), "Соединение открыто.");
  EXPECT_NE(form.VorkelFPrt().DocStatus(), mdsReceipt);
}

class Demo4GenerationOneTest : public Demo4Test {
 protected:
  Demo4GenerationOneTest() : Demo4Test(ProfileOf("TaF-1.0")) {}
};

TEST_F(Demo4GenerationOneTest, TheNonFiscalTextHasNoFeedAndCut) {
  Click("NoFiscalButton");
  EXPECT_TRUE(ui.Requests().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(Info(), "Документ распечатан.");
  // Same button as in the next test, but a generation 1 register must receive no R frame.
  EXPECT_EQ(Count('R'), 0u);
}

TEST_F(Demo4Test, AfterGenerationOneTheNonFiscalTextIsFedAndCut) {
  Click("NoFiscalButton");
  EXPECT_TRUE(ui.Requests().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(Info(), "Документ распечатан.");
  EXPECT_EQ(Count('R'), 1u);
  const auto texts = server.Texts();
  ASSERT_EQ(texts.size(), 1u);
}

// ---- The composed document's header

struct HeaderCase {
  const char* name;
  const char* model;
  // Parameters 16..23 as the register stores them (16..19 are set at 0,
  // 20..23 at 1); empty: not programmed.
  std::string params;
  int lines;                // header lines added
  std::size_t printHeader;  // PrintHeader frames
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it the
// struct would show up as raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class Demo4HeaderTest : public Demo4Test, public ::testing::WithParamInterface<HeaderCase> {
 protected:
  // Static because it runs while the base class is still waiting for its constructor argument. It
  // changes a copy of the profile, so other tests keep the original.
  static vorkel_emu::Profile Programmed(const HeaderCase& c) {
    vorkel_emu::Profile p = ProfileOf(c.model);
    for (std::size_t i = 0; i < c.params.size(); ++i) {
      // Character 0 is parameter 16 and is stored under key 325, character 4 is parameter 20 under
      // 329, up to 332. In "00111000" lines one and two are set and only the first is suppressed,
      // so the register prints its header for the second. An empty string leaves the profile as it
      // is.
      p.records.parameters[325 + static_cast<unsigned>(i)] = std::string(1, c.params[i]);
    }
    return p;
  }
  Demo4HeaderTest() : Demo4Test(Programmed(GetParam())) {}
};

TEST_P(Demo4HeaderTest, AddsTheHeaderLinesOrHasTheRegisterPrintItsHeader) {
  TVorkelFPrtCtrl& f = form.VorkelFPrt();
  f.OpenFiscalDoc(motSale);
  int line = 0;
  // The method advances the line number it is given, so starting from 0 it ends up as the number
  // of lines added.
  form.AddDocumentHeader(line);
  EXPECT_EQ(line, GetParam().lines);
  // Counted before the button below is clicked, as that document may request the header again.
  EXPECT_EQ(Count('a'), GetParam().printHeader);
  // The document opened by hand has to be gone before the button starts one of its own.
  f.CancelFiscalDoc(true);

  Click("FiscalSaleButton");
  EXPECT_TRUE(ui.Requests().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(Info(), "Документ распечатан.");
  EXPECT_GE(Count('S'), 1u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Demo4HeaderTest, ::testing::Values(
    HeaderCase{"NoneSet", "TcK", "11110000", 4, 0},
    HeaderCase{"FirstSetAndNotSuppressed", "TcK", "01110000", 0, 1},
    HeaderCase{"FirstSuppressedSecondTakes", "TcK", "00111000", 0, 1},
    HeaderCase{"AllSetAllSuppressed", "TcK", "00001111", 0, 0},
    HeaderCase{"AnotherGeneration", "TaF-VTC", "", 4, 0}),
    [](const auto& c) { return std::string(c.param.name); });
// clang-format on

}  // namespace
}  // namespace vorkdemo

// A main of its own is needed because Qt wants the application object before any widget is
// created, and the fixtures hold the form as a member. The platform variable is set first, since
// Qt reads it while constructing that object.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
