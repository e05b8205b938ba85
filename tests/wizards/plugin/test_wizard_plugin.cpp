// A parameter wizard plug-in for the tests: the framework's main form with two
// small pages, a value on the first tab and a caption on the second, which
// also carries the print buttons and a button that asks the host's UI
// services a question. Built a second time with TEST_WIZARD_FACTORY_THROWS,
// where the second page cannot be created.
#include <QFont>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <stdexcept>

#include "platform/ui/ui_services.h"
#include "wizards/common/setting_nodes.h"
#include "wizards/common/wizard_main_form.h"
#include "wizards/common/wizard_strings.h"
#include "wizards/common/wizard_values.h"
#include "wizards/wizard_show.h"

namespace {

using namespace quillon::wizards;

constexpr int kValuePurpose = 0;
constexpr int kCaptionPurpose = 36;

QString FromWide(const fiscal::WideString& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// One setting in one edit.
class TEditPage : public TWizardPage {
 public:
  TEditPage(QWidget* owner, const Variant& driver, const char* name, bool caption, int purpose)
      : TWizardPage(owner), values_(driver), caption_(caption), purpose_(purpose) {
    setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QString::fromLatin1(name) + QStringLiteral("_edit"));
    layout->addWidget(edit_);
    connect(edit_, &QLineEdit::textChanged, this, &TWizardPage::ControlChange);
  }
  int StepCount() const override { return 1; }

 protected:
  void ReadSettings(const TProgressStep& step) override {
    const QSignalBlocker silent(edit_);
    edit_->setText(caption_ ? FromWide(values_.ReadCaption(purpose_, {edit_}))
                            : QString::number(values_.ReadValue(purpose_, {edit_})));
    step();
  }
  void WriteSettings(const TProgressStep& step) override {
    if (caption_) {
      values_.WriteCaption(purpose_, edit_->text().toStdU16String());
    } else {
      double value = 0;
      if (!ParseFloatAnySeparator(edit_->text(), value)) throw std::runtime_error("not a number");
      values_.WriteValue(purpose_, value);
    }
    step();
  }

 private:
  TWizardValues values_;
  bool caption_;
  int purpose_;
  QLineEdit* edit_;
};

// Made for each call, so nothing of it outlives the call.
TWizardFormDescription Description() {
  TWizardFormDescription d;
  d.tabs = {{QStringLiteral("TSFirst"), QStringLiteral("First"), {}},
            {QStringLiteral("TSSecond"), QStringLiteral("Second"), {}}};
  d.pictureManagerTab = QStringLiteral("TSSecond");
  d.settingNodes = SettingNodes2_3;
  d.pictureButtons = {{QStringLiteral("btnAsk"), QStringLiteral("Ask"), [](TWizardMainForm&) {
                         fiscal::CurrentUiServices().MessageBox(u"plug-in question", u"",
                                                                fiscal::mb::MB_OK);
                       }}};
  d.pages = {
      {[](QWidget* owner, const Variant& driver) -> TWizardPage* {
         return new TEditPage(owner, driver, "pageValue", false, kValuePurpose);
       },
       QStringLiteral("TSFirst"), TPageAlign::kClient},
      {[](QWidget* owner, const Variant& driver) -> TWizardPage* {
#ifdef TEST_WIZARD_FACTORY_THROWS
         (void)owner;
         (void)driver;
         throw std::runtime_error("no such page");
#else
         return new TEditPage(owner, driver, "pageCaption", true, kCaptionPurpose);
#endif
       },
       QStringLiteral("TSSecond"), TPageAlign::kTop},
  };
  return d;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void WizardShow(
    bool readOnly, const QFont* font, fiscal::automation::Variant* driver) noexcept {
  RunWizardShow(readOnly, font, driver, Description());
}
