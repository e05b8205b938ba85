#pragma once
// Shared by the tests of the report, service, tax-inspector and EKLZ
// dialogs: a scripted runner installed per test, steps that look at the
// shown dialog, the message boxes asked, and the check of a table of forms'
// names, captions, help contexts and first inputs.

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/ui/ui_services.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"
#include "tests/service/kalvimo/dialog_test_main.h"

namespace kalvimo::test {

class ReportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { Ui().Clear(); }

  // A step that looks at the shown dialog.
  static TScriptedDialogRunner::Step Check(std::function<void(QDialog&)> check) {
    return [check = std::move(check)](QDialog& d) { check(d); };
  }
  static QWidget* Child(QDialog& d, const char* name) {
    QWidget* w = d.findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The message boxes asked so far.
  static std::vector<fiscal::ScriptedUiServices::Request> Boxes() {
    std::vector<fiscal::ScriptedUiServices::Request> boxes;
    for (const auto& r : Ui().Requests())
      if (r.kind == fiscal::ScriptedUiServices::Kind::MessageBox) boxes.push_back(r);
    return boxes;
  }

  struct FormLook {
    std::unique_ptr<TKalvimoDialog> form;
    const char* name;
    const char* caption;
    int help;
    const char* first;  // the input that has the focus when it is shown
  };
  void ExpectLooks(std::span<const FormLook> looks) {
    for (const FormLook& c : looks) {
      EXPECT_EQ(c.form->objectName(), QString::fromLatin1(c.name));
      EXPECT_EQ(c.form->windowTitle(), QString::fromUtf8(c.caption)) << c.name;
      EXPECT_EQ(c.form->HelpContext(), c.help) << c.name;
      QWidget* focus = nullptr;
      runner.Queue(c.name, {Check([&](QDialog& d) { focus = d.focusWidget(); })});
      c.form->ShowModal();
      // A number edit passes the focus on to its inner edit.
      QWidget* first = c.form->findChild<QWidget*>(QString::fromLatin1(c.first));
      ASSERT_NE(first, nullptr) << c.name;
      EXPECT_TRUE(focus == first || first->isAncestorOf(focus)) << c.name;
    }
  }

  TScriptedDialogRunner runner;
  ScopedDialogRunner scoped{runner};
};

}  // namespace kalvimo::test
