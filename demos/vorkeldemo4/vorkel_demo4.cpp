// VorkelDemo4: a sample program that drives a Vorkel register through the
// visual register control.
#include <QApplication>

#include "demos/vorkeldemo4/main_unit.h"
#include "platform/ui_qt/qt_ui_services.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Vorkel Demo"));
  fiscal::QtUiServices ui;
  fiscal::ScopedUiServices scoped(ui);
  vorkdemo::TMainForm form;
  form.show();
  return app.exec();
}
