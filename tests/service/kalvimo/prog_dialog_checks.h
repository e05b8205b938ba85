#pragma once
// Checks shared by the tests of the connection and programming dialogs.

#include <gtest/gtest.h>

#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/ui/ui_services.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"
#include "tests/service/kalvimo/dialog_test_main.h"

namespace kalvimo::test {

// True when the focus of `dialog` is in its child `name` (a number edit
// passes it on to its inner edit).
inline bool FocusIn(QDialog& dialog, const QString& name) {
  QWidget* field = dialog.findChild<QWidget*>(name);
  QWidget* focus = dialog.focusWidget();
  return field != nullptr && focus != nullptr && (focus == field || field->isAncestorOf(focus));
}

// A step that records whether the focus is in `name`.
inline TScriptedDialogRunner::Step RecordFocus(const QString& name, bool& inside) {
  return [name, &inside](QDialog& dialog) { inside = FocusIn(dialog, name); };
}

// Plays `steps` and OK on the dialog `form` that `execute` shows, expects
// the OK refused with `message` (one warning box under the application
// title), the dialog still open with the focus in `field`, and then cancels:
// `execute` must report false.
inline void ExpectRefusal(TScriptedDialogRunner& runner, const std::string& form,
                          std::vector<TScriptedDialogRunner::Step> steps,
                          const fiscal::WideString& message, const QString& field,
                          const std::function<bool()>& execute) {
  Ui().Clear();
  bool open = false;
  bool focused = false;
  steps.push_back(PressOk());
  steps.push_back([&](QDialog& dialog) {
    open = dialog.isVisible();
    focused = FocusIn(dialog, field);
  });
  steps.push_back(PressCancel());
  runner.Queue(form, std::move(steps));
  EXPECT_FALSE(execute());
  EXPECT_TRUE(open);
  EXPECT_TRUE(focused) << field.toStdString();
  const auto requests = Ui().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, fiscal::ScriptedUiServices::Kind::MessageBox);
  EXPECT_EQ(requests[0].text, message);
  EXPECT_EQ(requests[0].caption, u"Kalvimo 3.0");
  EXPECT_EQ(requests[0].flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONWARNING);
  ASSERT_FALSE(runner.ShownDialogs().empty());
  EXPECT_TRUE(runner.ShownDialogs().back().failure.empty()) << runner.ShownDialogs().back().failure;
}

// The dialog was shown as queued, every step fitted it.
inline void ExpectPlayedCleanly(const TScriptedDialogRunner& runner) {
  for (const auto& shown : runner.ShownDialogs()) {
    EXPECT_FALSE(shown.unexpected) << shown.name;
    EXPECT_TRUE(shown.failure.empty()) << shown.name << ": " << shown.failure;
  }
}

}  // namespace kalvimo::test
