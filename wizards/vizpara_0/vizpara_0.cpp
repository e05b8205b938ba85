// The parameter wizard of ORNIK registers with ROM A.0 and A.1: four tabs,
// the general page of these registers, payments, cashiers, and the receipt's
// header and advertising lines; no export, import or print buttons.
#include <QFont>
#include <QLabel>

#include "driver/common/version_stamp.h"
#include "platform/automation/variant.h"
#include "wizards/common/late_bound.h"
#include "wizards/common/wizard_main_form.h"
#include "wizards/pages/clishe_pages.h"
#include "wizards/pages/money_pages.h"
#include "wizards/pages/staff_pages.h"
#include "wizards/vizpara_0/common_a0_prop.h"
#include "wizards/wizard_show.h"

#ifndef FISCAL_VERSION_TEXT
#define FISCAL_VERSION_TEXT ""
#endif

namespace {

using namespace quillon::wizards;

FISCAL_MODULE_VERSION_STAMP(FISCAL_VERSION_TEXT);

// clang-format off
const char kTSCommon[] = "Основные";
const char kTSRasresh[] = "Оплата";
const char kTSPasswords[] = "Кассиры";
const char kTSClishe[] = "Клише/реклама";
const char kClishe[] = "Клише";
const char kAdvertising[] = "Реклама";
// clang-format on

// The header tab: each label above its panel, at fixed places.
constexpr int kLabelLeft = 4;
constexpr int kClisheLabelTop = 4;
constexpr int kClisheTop = 20;
constexpr int kClisheHeight = 130;
constexpr int kAdvertisingLabelTop = 154;
constexpr int kAdvertisingTop = 170;
constexpr int kAdvertisingHeight = 139;
constexpr int kPanelWidth = 364;

// The lines of the receipt's header and of its end.
constexpr int kClisheFirstCaption = 0;
constexpr int kClisheLines = 6;
constexpr int kAdvertisingFirstCaption = 69;
constexpr int kAdvertisingLines = 20;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

int CharLineLength(const Variant& driver) { return LateGet(driver, u"CharLineLength").AsInteger(); }

void AddLabeledPanel(QWidget* sheet, const char* label, const char* text, int labelTop,
                     const char* panel, int top, int height) {
  auto* caption = new QLabel(Text(text), sheet);
  caption->setObjectName(QString::fromLatin1(label));
  caption->move(kLabelLeft, labelTop);
  auto* area = new QWidget(sheet);
  area->setObjectName(QString::fromLatin1(panel));
  area->setGeometry(0, top, kPanelWidth, height);
}

void BuildClishe(QWidget* sheet, TWizardMainForm&) {
  AddLabeledPanel(sheet, "Label1", kClishe, kClisheLabelTop, "PClishe", kClisheTop, kClisheHeight);
  AddLabeledPanel(sheet, "Label2", kAdvertising, kAdvertisingLabelTop, "PAdvertising",
                  kAdvertisingTop, kAdvertisingHeight);
}

// Made for each call, so nothing of it outlives the call.
TWizardFormDescription Description() {
  TWizardFormDescription d;
  d.clientSize = QSize(372, 390);
  d.buttonSize = QSize(80, 25);
  d.tabs = {
      {QStringLiteral("TSCommon"), Text(kTSCommon), {}},
      {QStringLiteral("TSRasresh"), Text(kTSRasresh), {}},
      {QStringLiteral("TSPasswords"), Text(kTSPasswords), {}},
      {QStringLiteral("TSClishe"), Text(kTSClishe), BuildClishe},
  };
  // OK, Cancel and Apply only; errors are shown as they are; a tab that
  // fails to read stays unread, silently, until it is shown again.
  d.exportImport = false;
  d.appendExclamation = false;
  d.reportTabReadFailure = false;
  const auto page = [](auto create, const char* parent, TPageAlign align) {
    return TWizardPageSpec{create, Text(parent), align};
  };
  // In the order they are created, registered and written.
  d.pages = {
      page([](QWidget* o, const Variant& v) { return CreateCommonA_0Prop(o, v); }, "TSCommon",
           TPageAlign::kClient),
      page([](QWidget* o, const Variant& v) { return CreatePaymentsProp(o, v, true); }, "TSRasresh",
           TPageAlign::kTop),
      page(
          [](QWidget* o, const Variant& v) {
            return CreatePasswordsWithNamesProp(o, v, CharLineLength(v), false);
          },
          "TSPasswords", TPageAlign::kClient),
      page(
          [](QWidget* o, const Variant& v) {
            return CreateClisheProp(o, v, kClisheFirstCaption, kClisheLines, CharLineLength(v));
          },
          "PClishe", TPageAlign::kClient),
      page(
          [](QWidget* o, const Variant& v) {
            return CreateClisheProp(o, v, kAdvertisingFirstCaption, kAdvertisingLines,
                                    CharLineLength(v));
          },
          "PAdvertising", TPageAlign::kClient),
  };
  return d;
}

}  // namespace

extern "C" [[gnu::visibility("default")]] void WizardShow(
    bool readOnly, const QFont* font, fiscal::automation::Variant* driver) noexcept {
  RunWizardShow(readOnly, font, driver, Description());
}
