// The visual register control on the offscreen platform: its defaults, what
// it draws, the pictures, the snapshot the widget's thread receives, loading,
// and the order of events, against the Vorkel emulator on a pseudo-terminal.

#include "component/vorkfprtctrl/vorkel_fprt_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"

namespace vorkfprt {
namespace {

using namespace std::chrono_literals;

// Waits (serving events) until `done` holds; false after the deadline.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = 10s) {
  // A steady clock keeps the deadline unaffected by changes of the system time.
  const auto end = std::chrono::steady_clock::now() + deadline;
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // deadline of zero. Each pass serves events for at most about 10 ms, which lets queued calls
  // from other threads reach the widget.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The control with the states its widget thread was given to draw.
class RecordingCtrl : public TVorkelFPrtCtrl {
 public:
  using TVorkelFPrtCtrl::ReceiveConnState;
  using TVorkelFPrtCtrl::ReceiveSnapshot;

  // The thread is stored along with the state to prove that drawing happens on the widget's
  // thread, wherever the command ran.
  struct Drawn {
    TVorkConnState state;
    std::thread::id thread;
  };
  std::vector<Drawn> drawn;

 protected:
  void WMVorkDrawState(TVorkConnState state) override {
    // Recorded first and then passed to the base class, so the control still behaves as it would
    // without the recording.
    drawn.push_back({state, std::this_thread::get_id()});
    TVorkelFPrtCtrl::WMVorkDrawState(state);
  }
};

QImage Render(TVorkelFPrtCtrl& ctrl) {
  // A new QImage is uninitialised, so Paint has to cover every pixel. Format_RGB32 is opaque,
  // which makes pixel() directly comparable with qRgb().
  QImage image(ctrl.size(), QImage::Format_RGB32);
  QPainter painter(&image);
  ctrl.Paint(painter);
  return image;
}

// JPEG pictures: colours within a small distance.
bool Near(QRgb a, QColor b, int tolerance = 16) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

std::string Describe(QRgb c) {
  return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
}

// The body colour of VORK_NONE. It is compared through Near, since JPEG compression shifts colours
// slightly.
const QColor kNoneBody(200, 200, 200);

TEST(VorkelFPrtCtrlTest, ANewControlIsHiddenAndShowsTheNoConnectionPicture) {
  TVorkelFPrtCtrl ctrl;
  EXPECT_EQ(ctrl.size(), QSize(155, 155));
  EXPECT_EQ(ctrl.BorderSize(), 1);
  EXPECT_TRUE(ctrl.ShowState());
  EXPECT_TRUE(ctrl.isHidden());
  EXPECT_FALSE(ctrl.Active());
  EXPECT_FALSE(ctrl.TabStop());
  EXPECT_EQ(ctrl.CurrentPicture(), TVorkPicture::None);
  EXPECT_EQ(ctrl.CreatingThread(), std::this_thread::get_id());
  EXPECT_EQ(ctrl.Password(), ctrl.Proxy().Password());

  // VORK_NONE is 300 x 150: drawn 155 x 77 from row 39.
  EXPECT_EQ(ctrl.Picture(TVorkPicture::None).size(), QSize(300, 150));
  // The height is 155 * 150 / 300 = 77, rounded down, and (155 - 77) / 2 = 39, so the picture
  // covers rows 39 to 115. The rows probed, 37, 41, 114 and 117, lie just outside and inside these
  // edges, with a margin for blurring from the scaling.
  const QImage image = Render(ctrl);
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(154, 154), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(5, 37), qRgb(255, 255, 255));
  EXPECT_TRUE(Near(image.pixel(5, 41), kNoneBody)) << Describe(image.pixel(5, 41));
  EXPECT_TRUE(Near(image.pixel(5, 114), kNoneBody)) << Describe(image.pixel(5, 114));
  EXPECT_EQ(image.pixel(5, 117), qRgb(255, 255, 255));
  // The light of mcsNone: white inside a black circle.
  EXPECT_EQ(image.pixel(142, 142), qRgb(255, 255, 255));
  // Row 133 is the top of the light's rectangle, so the black circle is met there, above the white
  // centre at 142.
  EXPECT_EQ(image.pixel(142, 133), qRgb(0, 0, 0));

  // The same through a paint event.
  QImage painted(ctrl.size(), QImage::Format_RGB32);
  ctrl.render(&painted);
  // Compared pixel for pixel: the paint event must add nothing to Paint and leave nothing out.
  EXPECT_EQ(painted, image);
}

TEST(VorkelFPrtCtrlTest, BorderSizeDrawsThatManyFramesAndNegativeMeansNone) {
  TVorkelFPrtCtrl ctrl;
  ctrl.SetBorderSize(-3);
  EXPECT_EQ(ctrl.BorderSize(), 0);
  QImage image = Render(ctrl);
  // With no frame even the corner shows the white background.
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(154, 20), qRgb(255, 255, 255));

  ctrl.SetBorderSize(3);
  image = Render(ctrl);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(image.pixel(i, 20), qRgb(0, 0, 0)) << i;
    EXPECT_EQ(image.pixel(154 - i, 20), qRgb(0, 0, 0)) << i;
    EXPECT_EQ(image.pixel(20, 154 - i), qRgb(0, 0, 0)) << i;
  }
  // The first pixel inside the three frames, which shows that no fourth one is drawn.
  EXPECT_EQ(image.pixel(3, 20), qRgb(255, 255, 255));
}

TEST(VorkelFPrtCtrlTest, PictureOfEveryModel) {
  // VorkPictureFor depends on nothing but these three inputs, so the table can call it without a
  // control or a connection.
  struct Case {
    bool active;
    TVorkEcrModel model;
    int version;
    TVorkPicture picture;
  };
  // clang-format off
  const Case cases[] = {
      {false, memTgFKZ, 0,     TVorkPicture::None},
      {true,  memTaF,   0x100, TVorkPicture::TaF},
      {true,  memTaF,   0x300, TVorkPicture::TaF03},
      {true,  memTaF,   0x200, TVorkPicture::TaF},
      {true,  memTbF,   0,     TVorkPicture::TbF},
      {true,  memTbK,   0,     TVorkPicture::TbF},
      {true,  memTaK,   0x300, TVorkPicture::TaF},
      {true,  memTcK,   0,     TVorkPicture::TaF03},
      {true,  memTaFMD, 0,     TVorkPicture::TaF03},
      {true,  memTfSF,  0,     TVorkPicture::TaF03},
      {true,  memTcFAZ, 0,     TVorkPicture::TaF03},
      {true,  memTdK,   0,     TVorkPicture::TdK},
      {true,  memTdFAZ, 0,     TVorkPicture::TdK},
      {true,  memTeK,   0,     TVorkPicture::TeK},
      {true,  memTeFAZ, 0,     TVorkPicture::TeK},
      {true,  memTgFKZ, 0,     TVorkPicture::Tg},
      {true,  memUnknown, 0,   TVorkPicture::Unknown},
      {true,  static_cast<TVorkEcrModel>(77), 0, TVorkPicture::Unknown},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A model number outside the listed ones, such as 77, gives Unknown instead of failing, and an
    // inactive control gives None whatever its model. The version matters only for memTaF: 0x300
    // selects TaF03 there but leaves memTaK with TaF.
    EXPECT_EQ(VorkPictureFor(c.active, c.model, c.version), c.picture)
        << int{c.model} << " " << c.version;
  }

  // The built-in pictures: their names, and each one of its own colour
  // (corner of the picture, away from the drawing).
  const std::pair<const char*, QColor> pictures[] = {
      {"VORK_NONE", kNoneBody},      {"VORK_UNKNOWN", {160, 160, 220}},
      {"VORK_TAF", {220, 120, 60}},  {"VORK_TAF03", {60, 160, 220}},
      {"VORK_TB_F", {120, 200, 80}}, {"VORK_TDK", {220, 200, 60}},
      {"VORK_TEK", {180, 80, 180}},  {"VORK_TG", {80, 200, 200}},
  };
  TVorkelFPrtCtrl ctrl;
  for (int i = 0; i < kVorkPictureCount; ++i) {
    // The loop index is both the enum value and the index into pictures, so that table must keep
    // the order of TVorkPicture.
    const auto picture = static_cast<TVorkPicture>(i);
    EXPECT_STREQ(VorkPictureName(picture), pictures[i].first);
    const QImage& image = ctrl.Picture(picture);
    ASSERT_FALSE(image.isNull()) << pictures[i].first;
    EXPECT_TRUE(Near(image.pixel(3, 3), pictures[i].second))
        << pictures[i].first << " " << Describe(image.pixel(3, 3));
  }

  // An active control draws the picture of its snapshot: a 140 x 140 one
  // unscaled in the middle.
  RecordingCtrl shown;
  // The snapshot is handed over directly, so an active control can be drawn without a connection.
  // Its fields are active, model, version and connection state.
  shown.ReceiveSnapshot({true, memTaF, 0x300, mcsIdle});
  EXPECT_TRUE(shown.Active());
  EXPECT_EQ(shown.CurrentPicture(), TVorkPicture::TaF03);
  const QImage image = Render(shown);
  // (155 - 140) / 2 = 7 is the first column of the picture, so column 6 is still background and
  // column 9 is well inside it.
  EXPECT_EQ(image.pixel(6, 20), qRgb(255, 255, 255));
  EXPECT_TRUE(Near(image.pixel(9, 20), pictures[3].second)) << Describe(image.pixel(9, 20));
}

TEST(VorkelFPrtCtrlTest, PictureGeometry) {
  struct Case {
    QSize picture, client;
    QRect drawn;
  };
  // A picture larger than the client area in some direction is shrunk with its proportions kept:
  // 200 x 160 becomes 155 wide and 160 * 155 / 200 = 124 high, starting at row (155 - 124) / 2 =
  // 15. A smaller one is not enlarged. Divisions round down, so 100 in 155 starts at column 27.
  const Case cases[] = {
      {{300, 150}, {155, 155}, {0, 39, 155, 77}},   // wider: scaled to the width
      {{150, 300}, {155, 155}, {39, 0, 77, 155}},   // taller: scaled to the height
      {{200, 160}, {155, 155}, {0, 15, 155, 124}},  // both larger, width decides
      {{160, 200}, {155, 155}, {15, 0, 124, 155}},
      {{140, 140}, {155, 155}, {7, 7, 140, 140}},  // fits: centred unscaled
      {{155, 155}, {155, 155}, {0, 0, 155, 155}},
      {{100, 20}, {155, 40}, {27, 10, 100, 20}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VorkPictureRect(c.picture, c.client), c.drawn)
        << c.picture.width() << "x" << c.picture.height();
  }
}

TEST(VorkelFPrtCtrlTest, TheLightHasItsSizeAndTheColourOfEachState) {
  struct Geometry {
    QSize client;
    int border;
    QRect light;
  };
  // Each side offers its length less two borders and 4 pixels, capped at 155. For 155 x 60 with
  // border 1 the smaller side gives 60 - 6 = 54, and 54 * 4 / 30 = 7. The light ends 2 pixels
  // inside the border, so its left edge is 155 - 7 - 1 - 2 = 145. For 10 x 10 with border 3
  // nothing is left and the size is 0.
  const Geometry geometries[] = {
      {{155, 155}, 1, {133, 133, 19, 19}},  // min(155, 149, 149) * 4 / 30
      {{155, 155}, 0, {133, 133, 20, 20}},  // min(155, 151, 151) * 4 / 30
      {{400, 300}, 2, {376, 276, 20, 20}},  // at most 155 * 4 / 30
      {{155, 60}, 1, {145, 50, 7, 7}},      // the smaller side decides
      {{10, 10}, 3, {5, 5, 0, 0}},          // too small: no light
  };
  for (const Geometry& g : geometries) {
    EXPECT_EQ(VorkLightRect(g.client, g.border), g.light) << g.client.width() << " " << g.border;
  }

  const std::pair<TVorkConnState, QRgb> states[] = {
      {mcsNone, qRgb(255, 255, 255)},     {mcsIdle, qRgb(255, 255, 255)},
      {mcsWriting, qRgb(0, 128, 0)},      {mcsReading, qRgb(255, 255, 0)},
      {mcsNoResponse, qRgb(255, 0, 0)},   {mcsPrinterError, qRgb(255, 0, 0)},
      {mcsDisplayError, qRgb(255, 0, 0)},
  };
  RecordingCtrl ctrl;
  for (const auto& [state, colour] : states) {
    ctrl.ReceiveConnState(state);
    // Pixel 142 is the middle of the light, which spans 133 to 151. The control is never activated
    // here, so the light follows the state without an open connection.
    EXPECT_EQ(Render(ctrl).pixel(142, 142), colour) << int{state};
  }
  // Each state reached the widget's thread at once, in order.
  ASSERT_EQ(ctrl.drawn.size(), std::size(states));
  for (std::size_t i = 0; i < ctrl.drawn.size(); ++i)
    EXPECT_EQ(ctrl.drawn[i].state, states[i].first);

  ctrl.ReceiveConnState(mcsWriting);
  ctrl.SetShowState(false);
  // Row 142 lies below the picture, which ends at row 115, so hiding the light uncovers the white
  // background.
  EXPECT_EQ(Render(ctrl).pixel(142, 142), qRgb(255, 255, 255));
  ctrl.SetShowState(true);

  // Disabled: a white hatch over everything, the light included.
  ctrl.setEnabled(false);
  const QImage image = Render(ctrl);
  // The light is green again from the last state received. Both colours must be present among the
  // 17 x 17 pixels, so the hatch lets the light show through; the low thresholds leave its exact
  // pattern open.
  int white = 0, green = 0;
  for (int y = 134; y < 151; ++y) {
    for (int x = 134; x < 151; ++x) {
      white += image.pixel(x, y) == qRgb(255, 255, 255);
      green += image.pixel(x, y) == qRgb(0, 128, 0);
    }
  }
  EXPECT_GT(white, 20);
  EXPECT_GT(green, 20);
}

TEST(VorkelFPrtCtrlTest, PicturesThatDoNotDecodeFail) {
  const std::uint8_t garbage[] = {0xFF, 0xD8, 0x00, 0x01, 0x02, 0x03};
  // Broken data, no data at all and an unknown name raise the same class. The last check loads a
  // known name, which shows that the loader itself works.
  EXPECT_THROW(DecodeVorkJpeg(garbage), EVorkPictureError);
  EXPECT_THROW(DecodeVorkJpeg({}), EVorkPictureError);
  EXPECT_THROW(LoadVorkPicture("VORK_MISSING"), EVorkPictureError);
  EXPECT_EQ(LoadVorkPicture("VORK_TG").size(), QSize(140, 140));
}

// ---- Against the emulator

class CtrlOnEmulatorTest : public ::testing::Test {
 protected:
  // The model is a constructor argument so that the derived fixtures below can choose another
  // profile and inherit everything else.
  explicit CtrlOnEmulatorTest(std::string_view model = vorkel_emu::DefaultProfileName())
      : server(*vorkel_emu::FindProfile(model)) {}
  void SetUp() override {
    server.Start();
    // The factory is only stored here. The path is asked for when a test opens the port, by which
    // time the server is running.
    ctrl.Proxy().SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server.SlavePath());
    });
  }
  void TearDown() override {
    // The tests' handlers capture their locals.
    TVorkelFPrt& proxy = ctrl.Proxy();
    // Cleared before Close, since closing may still raise events and the test body's locals are
    // gone by now. Both sets are cleared because the control and its proxy keep separate handlers.
    proxy.OnDataSend = proxy.OnDataReceive = nullptr;
    proxy.OnStatusUpdate = proxy.OnConnStateUpdate = nullptr;
    ctrl.OnDataSend = ctrl.OnDataReceive = nullptr;
    ctrl.OnStatusUpdate = ctrl.OnConnStateUpdate = nullptr;
    ctrl.Proxy().Close(true);
    server.Stop();
  }

  // Declared before the control and so destroyed after it.
  vorkel_emu::VorkelServer server;
  RecordingCtrl ctrl;
};

TEST_F(CtrlOnEmulatorTest, ACommandOnAnotherThreadHasTheWidgetThreadDrawEachStateInOrder) {
  // Guards fired and firedOn, which the worker fills while this thread reads them. ctrl.drawn
  // needs no lock: it is filled on the widget's thread, which is this one.
  std::mutex mutex;
  std::vector<TVorkConnState> fired;
  std::vector<std::thread::id> firedOn;
  ctrl.OnConnStateUpdate = [&](TVorkelFPrt& f) {
    std::lock_guard g(mutex);
    fired.push_back(f.ConnState());
    firedOn.push_back(std::this_thread::get_id());
  };
  std::atomic<bool> done{false};
  std::thread::id worker;
  std::string failure;
  std::thread thread([&] {
    worker = std::this_thread::get_id();
    // An exception leaving a thread function would end the whole program, so its text is kept and
    // compared after the join.
    try {
      ctrl.Open();
      ctrl.CheckEcrStatus(0);
      ctrl.QueryFirmwareInfo();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    done = true;
  });
  // This thread has to serve events while the worker runs, as the states to draw are delivered to
  // it. The request is aborted on a timeout so that the join can return.
  const bool finished = WaitFor([&] { return done.load(); });
  if (!finished) ctrl.AbortRequest();
  thread.join();
  // Asserted only after the join: a failing ASSERT leaves the function, and destroying a thread
  // that was not joined ends the program.
  ASSERT_TRUE(finished);
  ASSERT_EQ(failure, "");
  // The worker may finish before its last states have been delivered, so events are served until
  // the drawing has caught up.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard g(mutex);
    return ctrl.drawn.size() >= fired.size() && ctrl.Active();
  }));

  std::lock_guard g(mutex);
  ASSERT_GE(fired.size(), 3u);
  // The control's handler runs on the thread that issued the command, whereas the drawing checked
  // below runs on the widget's.
  for (const std::thread::id& id : firedOn) EXPECT_EQ(id, worker);
  std::vector<TVorkConnState> drawn;
  for (const auto& d : ctrl.drawn) {
    drawn.push_back(d.state);
    EXPECT_EQ(d.thread, std::this_thread::get_id());
  }
  // The whole sequences are compared, so a state that was skipped, repeated or drawn out of order
  // is noticed.
  EXPECT_EQ(drawn, fired);
  EXPECT_EQ(ctrl.Snapshot().ConnState, fired.back());
  EXPECT_EQ(ctrl.CurrentPicture(), TVorkPicture::TdK);
  EXPECT_EQ(ctrl.ModelName(), ctrl.Proxy().ModelName());
  EXPECT_FALSE(ctrl.ModelName().empty());
}

TEST_F(CtrlOnEmulatorTest, OpenWhileLoadingSendsNothingAndLoadedConnects) {
  ctrl.BeginLoading();
  ctrl.SetActive(true);
  // While loading, Active only records the wish to connect. The picture is Unknown, since the
  // control counts as active but no model has been read.
  EXPECT_TRUE(ctrl.Active());
  EXPECT_FALSE(ctrl.Proxy().Connected());
  EXPECT_TRUE(server.Received().empty());
  EXPECT_EQ(ctrl.CurrentPicture(), TVorkPicture::Unknown);

  ctrl.EndLoading();
  // The end of loading carries out the stored wish: the port is opened and the emulator receives
  // its first bytes.
  EXPECT_TRUE(ctrl.Proxy().Connected());
  EXPECT_TRUE(ctrl.Active());
  EXPECT_FALSE(server.Received().empty());
  EXPECT_EQ(ctrl.CurrentPicture(), TVorkPicture::TdK);

  ctrl.SetActive(false);
  EXPECT_FALSE(ctrl.Active());
  EXPECT_FALSE(ctrl.Proxy().Connected());
  EXPECT_EQ(ctrl.CurrentPicture(), TVorkPicture::None);
}

TEST_F(CtrlOnEmulatorTest, AFailedOpenLeavesActiveFalse) {
  // Replaces the fixture's factory, so opening the port fails before any device is involved.
  ctrl.Proxy().SetPortFactory([](int) -> std::unique_ptr<fiscal::ISerialPort> {
    return fiscal::SerialPort::OpenPath("/nonexistent/tty");
  });
  ctrl.BeginLoading();
  ctrl.SetActive(true);
  EXPECT_TRUE(ctrl.Active());
  EXPECT_ANY_THROW(ctrl.EndLoading());
  // Active was true during loading and has to fall back, otherwise the control would show a
  // connection that does not exist.
  EXPECT_FALSE(ctrl.Active());
  EXPECT_FALSE(ctrl.Proxy().Active());
  EXPECT_EQ(ctrl.CurrentPicture(), TVorkPicture::None);
}

TEST_F(CtrlOnEmulatorTest, TheControlsEventsComeFirst) {
  std::vector<std::string> order;
  ctrl.OnStatusUpdate = [&](TVorkelFPrt&) { order.push_back("ctrl status"); };
  ctrl.Proxy().OnStatusUpdate = [&](TVorkelFPrt&) { order.push_back("proxy status"); };
  ctrl.OnDataSend = [&](TVorkelFPrt&, const void*, int) { order.push_back("ctrl send"); };
  ctrl.Proxy().OnDataSend = [&](TVorkelFPrt&, const void*, int) { order.push_back("proxy send"); };
  ctrl.OnDataReceive = [&](TVorkelFPrt&, const void*, int) { order.push_back("ctrl receive"); };
  ctrl.Proxy().OnDataReceive = [&](TVorkelFPrt&, const void*, int) {
    order.push_back("proxy receive");
  };
  ctrl.Open();
  ASSERT_GE(order.size(), 6u);
  // Each event must leave two neighbouring entries, the control's and then the proxy's. Stepping
  // by two checks the pairs, and i + 1 keeps the last access in range.
  for (std::size_t i = 0; i + 1 < order.size(); i += 2) {
    EXPECT_EQ(order[i].substr(0, 5), "ctrl ") << i;
    // The text from position 4 on is the event's name, so "ctrl send" has to be followed by "proxy
    // send".
    EXPECT_EQ("proxy" + order[i].substr(4), order[i + 1]) << i;
  }

  // Forwarded properties are the proxy's; Version never changes.
  ctrl.SetCancelException(true);
  EXPECT_TRUE(ctrl.Proxy().CancelException());
  const std::string version = ctrl.Version();
  // The setter accepts the value and ignores it, so the version read before and after is the same.
  ctrl.SetVersion("9.9");
  EXPECT_EQ(ctrl.Version(), version);
  EXPECT_EQ(ctrl.CheckEcrStatus(0), ctrl.Proxy().CheckEcrStatus(0));
  EXPECT_EQ(ctrl.Generation(), ctrl.Proxy().Generation());
}

class CtrlOnGenerationOneTest : public CtrlOnEmulatorTest {
 protected:
  CtrlOnGenerationOneTest() : CtrlOnEmulatorTest("TaF-1.0") {}
};

class CtrlOnGenerationThreeTest : public CtrlOnEmulatorTest {
 protected:
  CtrlOnGenerationThreeTest() : CtrlOnEmulatorTest("TaF-VTC") {}
};

TEST_F(CtrlOnGenerationOneTest, ShowsTheFirstTaFPicture) {
  ctrl.Open();
  // The next test gets the same model code, so it is the version alone that separates the two
  // pictures.
  EXPECT_EQ(ctrl.EcrModel(), memTaF);
  EXPECT_EQ(ctrl.CurrentPicture(), TVorkPicture::TaF);
}

TEST_F(CtrlOnGenerationThreeTest, ShowsTheThirdGenerationTaFPicture) {
  ctrl.Open();
  EXPECT_EQ(ctrl.EcrModel(), memTaF);
  EXPECT_EQ(ctrl.EcrVersion(), 0x300);
  EXPECT_EQ(ctrl.CurrentPicture(), TVorkPicture::TaF03);
}

}  // namespace
}  // namespace vorkfprt

// The program has its own main because widgets need a QApplication that outlives the tests. The
// platform is chosen through the environment before the application object reads it, and the 1
// overrides a value already set, so no display is needed.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Takes argc by reference and removes the options Qt knows, leaving the rest for GoogleTest.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
