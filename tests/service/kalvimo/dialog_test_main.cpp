// The main of the dialog tests: the offscreen platform, the program's title
// and scripted UI services installed for the whole run.
#include "tests/service/kalvimo/dialog_test_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/ui/ui_services.h"

namespace kalvimo::test {

fiscal::ScriptedUiServices& Ui() {
  static fiscal::ScriptedUiServices ui(u"Kalvimo 3.0");
  return ui;
}

}  // namespace kalvimo::test

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Kalvimo 3.0"));
  fiscal::ScopedUiServices ui(kalvimo::test::Ui());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
