/*
 * Plays the user while a plug-in's modal loop has control. A 5 ms timer inside that loop hands the
 * top modal window to the current step; the helpers below recognise windows, read their texts and
 * queue clicks for the event loop. RunPlugin joins the parts: it loads the plug-in, starts the
 * script before the blocking show call, and checks the outcome afterwards. The script must exist
 * before the modal loop starts, as nothing else would advance it.
 */
#include "tests/wizards/modal_script.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "platform/automation/variant.h"
#include "wizards/wizard_show.h"

namespace quillon::wizards::test {

TModalScript::TModalScript(std::vector<Step> steps, std::chrono::milliseconds deadline)
    : steps_(std::move(steps)), deadline_(deadline) {
  // The deadline counts from here and covers the whole script, not a single step.
  elapsed_.start();
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  timer_.start();
}

TModalScript::~TModalScript() { timer_.stop(); }

void TModalScript::Tick() {
  QWidget* top = QApplication::activeModalWidget();
  // This comes before the step logic so that windows left open by a finished script are closed
  // too. One window goes per tick, and later ticks reach those beneath it.
  if (elapsed_.elapsed() > deadline_.count()) {
    // Recorded once, and not for a finished script: with next_ at 2 of 5 steps it says step 3 of
    // 5.
    if (failure_.empty() && !Finished())
      failure_ =
          "timed out at step " + std::to_string(next_ + 1) + " of " + std::to_string(steps_.size());
    if (auto* dialog = qobject_cast<QDialog*>(top))
      dialog->reject();
    else if (top != nullptr)
      top->close();
    return;
  }
  // Finished() also guards the index into steps_ below.
  if (top == nullptr || Finished()) return;
  if (steps_[next_](top)) ++next_;
}

QWidget* WizardForm(QWidget* top) {
  return top != nullptr && top->objectName() == QStringLiteral("frmWizard") ? top : nullptr;
}

bool Click(QWidget* window, const char* name) {
  auto* button =
      window != nullptr ? window->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
  if (button == nullptr || !button->isEnabled()) return false;
  // Queued, so the step returns and next_ advances before the click can open another modal loop.
  QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
  return true;
}

std::string DialogText(QWidget* top) {
  if (top == nullptr || WizardForm(top) != nullptr) return {};
  std::string text;
  for (const QLabel* label : top->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    if (!text.empty()) text += '\n';
    text += label->text().toStdString();
  }
  return text;
}

void CloseDialog(QWidget* top) {
  if (top == nullptr || WizardForm(top) != nullptr) return;
  const auto buttons = top->findChildren<QPushButton*>();
  if (buttons.isEmpty()) {
    QMetaObject::invokeMethod(top, "close", Qt::QueuedConnection);
    return;
  }
  QMetaObject::invokeMethod(buttons.front(), &QPushButton::click, Qt::QueuedConnection);
}

QTabWidget* WizardTabs(QWidget* form) {
  return form->findChild<QTabWidget*>(QStringLiteral("pagesInfo"));
}

void SelectWizardTab(QWidget* form, int index) {
  QTabBar* bar = WizardTabs(form)->tabBar();
  // With bar as the context object, the queued call is dropped if the bar is destroyed first.
  QMetaObject::invokeMethod(
      bar, [bar, index] { bar->setCurrentIndex(index); }, Qt::QueuedConnection);
}

bool WizardBusy() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->findChild<QProgressBar*>() != nullptr) return true;
  }
  return false;
}

TModalScript::Step OnForm(std::function<bool(QWidget*)> ready, std::function<void(QWidget*)> act) {
  // A false answer from `ready` is retried at the next tick, so it may run many times, while `act`
  // runs once.
  return [ready = std::move(ready), act = std::move(act)](QWidget* top) {
    QWidget* form = WizardForm(top);
    if (form == nullptr || !ready(form)) return false;
    act(form);
    return true;
  };
}

TModalScript::Step OnForm(std::function<void(QWidget*)> act) {
  return OnForm([](QWidget*) { return true; }, std::move(act));
}

void RunPlugin(const char* plugin, bool readOnly, const QFont& font,
               fiscal::automation::Variant& driver, std::vector<TModalScript::Step> steps) {
  void* handle = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto show =
      reinterpret_cast<::wizards::WizardShowFunction>(dlsym(handle, ::wizards::kWizardShowName));
  ASSERT_NE(show, nullptr);
  {
    // The inner scope ends the script, and with it the timer, before the plug-in is unloaded.
    TModalScript script(std::move(steps));
    show(readOnly, &font, &driver);
    EXPECT_EQ(script.Failure(), "");
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(dlclose(handle), 0);
}

}  // namespace quillon::wizards::test
