#pragma once
// What the page tests share: a page over the fake driver, its passes counted,
// the purposes put in order, and keys typed into a control.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <string>
#include <string_view>
#include <vector>

#include "tests/wizards/support/fake_wizard_driver.h"
#include "wizards/common/wizard_page.h"
#include "wizards/pages/page_grid.h"

namespace quillon::wizards::test {

// "V34" for a value purpose, "C121" for a caption purpose. (Built by appending:
// g++ 12 warns wrongly about a literal joined to a temporary string.)
inline std::string Purpose(char kind, std::string_view number) {
  std::string out(1, kind);
  out.append(number);
  return out;
}
inline std::string Purpose(char kind, int number) { return Purpose(kind, std::to_string(number)); }

// The purposes put on the fake, in order.
inline std::vector<std::string> PurposesPut(const TFakeWizardDriver& fake) {
  std::vector<std::string> out;
  for (const std::string& call : fake.log) {
    if (call.rfind("put ValuePurpose ", 0) == 0)
      out.push_back(Purpose('V', std::string_view(call).substr(17)));
    if (call.rfind("put CaptionPurpose ", 0) == 0)
      out.push_back(Purpose('C', std::string_view(call).substr(19)));
  }
  return out;
}

// A read or write of `page`, its progress steps counted into `steps`.
inline TPageResult Read(TWizardPage& page, int& steps) {
  steps = 0;
  return page.ReadPage([&steps] { ++steps; });
}
inline TPageResult Write(TWizardPage& page, int& steps) {
  steps = 0;
  return page.WritePage([&steps] { ++steps; });
}

// Each character as a key press and release, as the user types it.
inline void Type(QWidget* target, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &release);
  }
}

// Opens the in-place editor of a cell, as a double click does; null when none opens.
inline QLineEdit* OpenEditor(QTableWidget* grid, int row, int column) {
  auto* editors = dynamic_cast<TGridEditors*>(grid->itemDelegate());
  if (editors == nullptr) return nullptr;
  grid->show();
  grid->setCurrentCell(row, column);
  grid->edit(grid->currentIndex());
  return editors->Editor();
}

inline void PressAltD(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::AltModifier);
  QApplication::sendEvent(target, &press);
}

}  // namespace quillon::wizards::test
