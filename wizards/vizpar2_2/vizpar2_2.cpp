// The parameter wizard of ORNIK 2.x registers with ROM 2.2 and 2.6: the
// framework's main form with the shared pages and the pages of its own
// (additional settings, kind of advertising print, passwords without names,
// currencies, print settings).
#include <QLabel>
#include <QVBoxLayout>

#include "driver/common/version_stamp.h"
#include "platform/automation/variant.h"
#include "wizards/common/late_bound.h"
#include "wizards/common/setting_nodes.h"
#include "wizards/common/wizard_main_form.h"
#include "wizards/pages/clishe_pages.h"
#include "wizards/pages/common_prop.h"
#include "wizards/pages/money_pages.h"
#include "wizards/pages/pages2_2.h"
#include "wizards/pages/staff_pages.h"
#include "wizards/wizard_show.h"

#ifndef FISCAL_VERSION_TEXT
// The guard lets a definition given on the compiler's command line win; this fallback only keeps
// the version stamp below compiling when there is none.
#define FISCAL_VERSION_TEXT ""
#endif

namespace {

using namespace quillon::wizards;

FISCAL_MODULE_VERSION_STAMP(FISCAL_VERSION_TEXT);

// clang-format off
const char kTSCommon[] = "Основные";
// The captions are narrow literals that reach Qt through Text(), which decodes UTF-8, so the file
// has to stay UTF-8 encoded or the Cyrillic is garbled.
const char kTSAddition[] = "Дополнительные";
const char kTSRasresh[] = "Оплата/скидки";
const char kTSPasswords[] = "Кассиры";
const char kTSClishe[] = "Клише/реклама";
const char kTSDepartments[] = "Секции";
const char kTSTaxes[] = "Налоги";
const char kTSCurrency[] = "Валюта";
const char kTSPrint[] = "Печать";
const char kClisheLabel[] = "Клише";
const char kAdvertisingLabel[] = "Реклама";
// clang-format on

constexpr int kDepartments = 10;
// The first index and the count go as a pair to CreateClisheProp. Counted consecutively, 0 with 6
// covers 0 to 5 and 69 with 20 covers 69 to 88, so the two ranges stay apart.
constexpr int kClisheFirstCaption = 0;
constexpr int kClisheLines = 6;
constexpr int kAdvertisingFirstCaption = 69;
constexpr int kAdvertisingLines = 20;
constexpr int kLabelHeight = 16;
// Used for both text panels, whether for 6 lines or 20. With the labels and the kind panel the
// column takes 16 + 130 + 16 + 130 + 34 = 326 pixels.
constexpr int kTextPanelHeight = 130;
constexpr int kKindPanelHeight = 34;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Looks the property up by name on the driver at the moment of the call, so a misspelt name shows
// up only at run time, not when compiling.
int CharLineLength(const Variant& driver) { return LateGet(driver, u"CharLineLength").AsInteger(); }

// The header tab from the top: the header's label and panel, the
// advertising's label and panel, the panel of the advertising print's kind.
void BuildClishe(QWidget* sheet, TWizardMainForm&) {
  // Passing the sheet to the constructor installs the layout on it, and the sheet then owns both
  // the layout and the widgets created below.
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto add = [&](QWidget* widget, const char* name, int height) {
    // The object names matter: Description() repeats PClishe, PAdvertising and PKindClishe as page
    // parents, so a panel renamed here must be renamed there too.
    widget->setObjectName(QString::fromLatin1(name));
    widget->setFixedHeight(height);
    column->addWidget(widget);
  };
  add(new QLabel(Text(kClisheLabel), sheet), "Label1", kLabelHeight);
  add(new QWidget(sheet), "PClishe", kTextPanelHeight);
  add(new QLabel(Text(kAdvertisingLabel), sheet), "Label2", kLabelHeight);
  add(new QWidget(sheet), "PAdvertising", kTextPanelHeight);
  add(new QWidget(sheet), "PKindClishe", kKindPanelHeight);
  // The stretch takes up the spare height, which keeps the fixed-height rows together at the top
  // of a taller sheet.
  column->addStretch(1);
}

// Made for each call, so nothing of it outlives the call.
TWizardFormDescription Description() {
  TWizardFormDescription d;
  // The first string of an entry is the name that pages give as their parent, the second is the
  // visible caption. Only TSClishe has a builder, because its pages sit in panels inside the tab
  // rather than on the tab itself.
  d.tabs = {
      {QStringLiteral("TSCommon"), Text(kTSCommon), {}},
      {QStringLiteral("TSAddition"), Text(kTSAddition), {}},
      {QStringLiteral("TSRasresh"), Text(kTSRasresh), {}},
      {QStringLiteral("TSPasswords"), Text(kTSPasswords), {}},
      {QStringLiteral("TSClishe"), Text(kTSClishe), BuildClishe},
      {QStringLiteral("TSDepartments"), Text(kTSDepartments), {}},
      {QStringLiteral("TSTaxes"), Text(kTSTaxes), {}},
      {QStringLiteral("TSCurrency"), Text(kTSCurrency), {}},
      {QStringLiteral("TSPrint"), Text(kTSPrint), {}},
  };
  // Must be spelled as in the tab list above.
  d.pictureManagerTab = QStringLiteral("TSClishe");
  d.settingNodes = SettingNodes2_2;
  d.appendExclamation = false;
  d.reportTabReadFailure = false;
  // The default alignment serves a page that has its parent to itself; the discounts and payments
  // pages share TSRasresh and therefore both pass kTop.
  const auto page = [](auto create, const char* parent, TPageAlign align = TPageAlign::kClient) {
    return TWizardPageSpec{create, Text(parent), align};
  };
  // In the order they are created, registered and written.
  d.pages = {
      page([](QWidget* o, const Variant& v) { return CreateCommonProp(o, v); }, "TSCommon"),
      page([](QWidget* o, const Variant& v) { return CreateAddition2_2Prop(o, v); }, "TSAddition"),
      page([](QWidget* o, const Variant& v) { return CreatePasswordsWithOutNamesProp(o, v); },
           "TSPasswords"),
      page([](QWidget* o,
              const Variant& v) { return CreateDepartmentsProp(o, v, kDepartments, false); },
           "TSDepartments"),
      page(
          [](QWidget* o, const Variant& v) {
            // The line length is read inside the lambda, when the page is created, because
            // Description() itself has no driver to ask.
            return CreateClisheProp(o, v, kClisheFirstCaption, kClisheLines, CharLineLength(v));
          },
          "PClishe"),
      page(
          [](QWidget* o, const Variant& v) {
            // The same factory as for the header, with only the range changed, so a change to
            // CreateClisheProp affects both panels.
            return CreateClisheProp(o, v, kAdvertisingFirstCaption, kAdvertisingLines,
                                    CharLineLength(v));
          },
          "PAdvertising"),
      page([](QWidget* o, const Variant& v) { return CreateKindClishe2_2Prop(o, v); },
           "PKindClishe"),
      page([](QWidget* o, const Variant& v) { return CreateDiscountsProp(o, v); }, "TSRasresh",
           TPageAlign::kTop),
      page([](QWidget* o, const Variant& v) { return CreatePaymentsProp(o, v, true); }, "TSRasresh",
           TPageAlign::kTop),
      page([](QWidget* o, const Variant& v) { return CreateTaxesProp(o, v); }, "TSTaxes"),
      page([](QWidget* o, const Variant& v) { return CreateCurrencyProp(o, v); }, "TSCurrency"),
      page([](QWidget* o, const Variant& v) { return CreatePrint2_2Prop(o, v); }, "TSPrint"),
  };
  return d;
}

}  // namespace

// C linkage keeps the exported name unmangled, so a host can find it by that plain name. As the
// function is noexcept, an exception leaving it, even one from building the description, would end
// the process.
extern "C" [[gnu::visibility("default")]] void WizardShow(
    bool readOnly, const QFont* font, fiscal::automation::Variant* driver) noexcept {
  // The temporary description lives until RunWizardShow returns, so it can be used by reference
  // throughout the call but not kept afterwards.
  RunWizardShow(readOnly, font, driver, Description());
}
