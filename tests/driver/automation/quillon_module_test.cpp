// The driver library loaded by path into a Qt host on the offscreen
// platform: ShowProperties opens the settings page in its frame (closed here
// by a timer, with a deadline of its own), the page class is registered and
// made by a host's frame, and the logo control is the objects' face.
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "addin1c/zr_property_frame.h"
#include "driver/automation/kv_widget_host.h"
#include "tests/driver/automation/quillon_module_host.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using fiscal::automation::DISPATCH_METHOD;
using fiscal::automation::DISPATCH_PROPERTYGET;
using fiscal::automation::QueryAs;
using test::CallMember;

class QuillonModuleTest : public ::testing::Test {
 protected:
  fiscal::test::TempDir dir_{"quillon_module"};
  fiscal::test::ScopedEnv registry_{"FISCAL_REGISTRY_DIR", dir_.String()};
  fiscal::test::ScopedEnv ipc_{"FISCAL_IPC_PREFIX",
                               "quillon_module_" + std::to_string(::getpid()) + "_"};
  test::QuillonModule module_{QUILLON_PATH};
};

TEST_F(QuillonModuleTest, ShowPropertiesOpensTheSettingsPageUntilItIsClosed) {
  ASSERT_TRUE(module_.Loaded());
  const auto driver = module_.Create<fiscal::automation::IDispatch>(test::kQlinM45Class);
  ASSERT_TRUE(driver);
  QString title, advanced;
  bool seen = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* frame = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (frame == nullptr) return;
    poll.stop();
    seen = true;
    title = frame->windowTitle();
    if (auto* page = frame->findChild<QWidget*>(QStringLiteral("pageOptions"))) {
      if (auto* button = page->findChild<QPushButton*>(QStringLiteral("btnAdvanced")))
        advanced = button->text();
    }
    frame->reject();
  });
  poll.start();
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [] {
    if (auto* frame = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ADD_FAILURE() << "the frame was still open at the deadline";
      frame->reject();
    }
  });
  deadline.start(10000);
  EXPECT_EQ(CallMember(driver.Get(), u"ShowProperties", DISPATCH_METHOD).AsInteger(), 0);
  EXPECT_TRUE(seen);
  EXPECT_EQ(title, QStringLiteral("Квиллон"));
  EXPECT_EQ(advanced, QStringLiteral("Параметры оборудования"));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QuillonModuleTest, ThePageClassIsRegisteredAndAHostsFrameMakesIt) {
  ASSERT_TRUE(module_.Loaded());
  ASSERT_EQ(module_.Register(), fiscal::automation::S_OK);
  EXPECT_EQ(fiscal::automation::InprocServerPath(test::kPageOptionsClass), QUILLON_PATH);
  EXPECT_EQ(fiscal::automation::InprocServerPath(test::kQlinM45Class), QUILLON_PATH);
  EXPECT_TRUE(module_.Create<fiscal::addin1c::IPropertyPage>(test::kPageOptionsClass));

  // The frame a host shows for the object's pages finds the class by its
  // identifier in the class registry.
  const auto driver = module_.Create<fiscal::automation::IDispatch>(test::kQlinM45Class);
  ASSERT_TRUE(driver);
  auto pages = fiscal::addin1c::CreatePropertyPages(driver.Get());
  ASSERT_EQ(pages.size(), 1u);
  fiscal::addin1c::TPropertyFrame frame(
      nullptr, QStringLiteral("Квиллон"),
      {fiscal::automation::ComPtr<fiscal::automation::IUnknown>(
          static_cast<fiscal::automation::IUnknown*>(driver.Get()))},
      std::move(pages));
  EXPECT_EQ(frame.PageCount(), 1u);
  EXPECT_NE(frame.findChild<QWidget*>(QStringLiteral("btnAdvanced")), nullptr);
}

TEST_F(QuillonModuleTest, TheLogoControlIsTheFaceOfEachObject) {
  ASSERT_TRUE(module_.Loaded());
  auto first = module_.Create<fiscal::automation::IDispatch>(test::kQlinM45Class);
  auto second = module_.Create<fiscal::automation::IDispatch>(test::kQlinM45Class);
  ASSERT_TRUE(first && second);
  const auto host = QueryAs<IKvWidgetHost>(first.Get());
  ASSERT_TRUE(host);
  QWidget* face = host->Widget();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(host->Widget(), face) << "one face per object";
  EXPECT_EQ(face->minimumSize(), face->maximumSize()) << "the host cannot resize it";
  EXPECT_FALSE(face->size().isEmpty());
  QWidget* other = QueryAs<IKvWidgetHost>(second.Get())->Widget();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, face);

  // A host's form that goes first takes the face with it; the object then
  // has nothing left to free.
  const QPointer<QWidget> watchFace(face), watchOther(other);
  {
    QWidget form;
    face->setParent(&form);
  }
  EXPECT_TRUE(watchFace.isNull());
  first = nullptr;
  // Otherwise the object frees its face.
  second = nullptr;
  EXPECT_TRUE(watchOther.isNull());
}

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
