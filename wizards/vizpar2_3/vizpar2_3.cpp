// The parameter wizard of ORNIK 2.x registers with ROM 2.3 and 2.4: the
// framework's main form with the shared pages, the picture manager and the
// test print of the print parameters.
#include <QFont>
#include <QPushButton>
#include <QVBoxLayout>

#include "driver/common/version_stamp.h"
#include "platform/automation/variant.h"
#include "wizards/common/late_bound.h"
#include "wizards/common/setting_nodes.h"
#include "wizards/common/wizard_main_form.h"
#include "wizards/pages/clishe_pages.h"
#include "wizards/pages/common_prop.h"
#include "wizards/pages/money_pages.h"
#include "wizards/pages/picture_manager.h"
#include "wizards/pages/print_pages.h"
#include "wizards/pages/staff_pages.h"
#include "wizards/pages/test_print.h"
#include "wizards/pages/time_page.h"
#include "wizards/wizard_show.h"

#ifndef FISCAL_VERSION_TEXT
// Fallback that lets the version stamp below compile when the build defines no version text.
#define FISCAL_VERSION_TEXT ""
#endif

namespace {

using namespace quillon::wizards;

FISCAL_MODULE_VERSION_STAMP(FISCAL_VERSION_TEXT);

// clang-format off
const char kTSCommon[] = "Основные";
// Three pages share this tab: discounts, payments and the winter/summer time, each aligned to the
// top in Description.
const char kTSRasresh[] = "Оплата/скидки/время";
const char kTSPasswords[] = "Кассиры";
const char kTSClishe[] = "Клише/реклама";
const char kTSTaxes[] = "Налоги";
const char kTSDepartments[] = "Секции";
const char kTSPrint[] = "Печать";
const char kTSPrintParams[] = "Параметры печати";
const char kPictureManager[] = "Картинки";
const char kTest[] = "Тест";
// clang-format on

constexpr int kDepartmentNameLength = 20;
constexpr int kPanelHeight = 35;

// The captions are UTF-8 literals with Cyrillic text, so they have to be decoded as UTF-8 and not
// as Latin-1.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Asked of the driver by name through late binding. The page lambdas call it when a page is
// created, so building the description needs no driver.
int CharLineLength(const Variant& driver) { return LateGet(driver, u"CharLineLength").AsInteger(); }

// A panel filling `sheet` above whatever else the sheet holds.
QWidget* ClientPanel(QWidget* sheet, const char* name) {
  // The first panel on a sheet installs the margin-free layout and later ones reuse it. The sheet
  // must have either no layout or a QVBoxLayout.
  auto* layout = qobject_cast<QVBoxLayout*>(sheet->layout());
  if (layout == nullptr) {
    layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  auto* panel = new QWidget(sheet);
  // Description gives the same name as the parent of a page, for instance "PClishe", so the two
  // strings have to be changed together.
  panel->setObjectName(Text(name));
  // Stretch 1 hands the panel all the spare height; widgets added later with stretch 0 keep their
  // own.
  layout->addWidget(panel, 1);
  return panel;
}

// The print parameters' sheet: the page's panel and, below it, the test button.
void BuildPrintParams(QWidget* sheet, TWizardMainForm& form) {
  // Has to come first: it installs the QVBoxLayout that the cast at the end of this function
  // relies on.
  ClientPanel(sheet, "PPrintParams");
  auto* bottom = new QWidget(sheet);
  bottom->setObjectName(QStringLiteral("Panel1"));
  bottom->setFixedHeight(kPanelHeight);
  auto* row = new QHBoxLayout(bottom);
  auto* test = new QPushButton(Text(kTest), bottom);
  test->setObjectName(QStringLiteral("btnTest"));
  // Keeps Enter, pressed elsewhere in the dialog, from starting a test print.
  test->setAutoDefault(false);
  row->addWidget(test);
  row->addStretch(1);
  static_cast<QVBoxLayout*>(sheet->layout())->addWidget(bottom);
  // With the form as context object, Qt drops the connection when the form is destroyed, so the
  // captured reference is not used after that. The driver is fetched at each click.
  QObject::connect(test, &QPushButton::clicked, &form,
                   [&form] { form.Guarded([&form] { ShowTestPrint(form.Driver()); }); });
}

// Made for each call, so nothing of it outlives the call.
TWizardFormDescription Description() {
  TWizardFormDescription d;
  d.clientSize = QSize(432, 452);
  d.tabs = {
      {QStringLiteral("TSCommon"), Text(kTSCommon), {}},
      {QStringLiteral("TSRasresh"), Text(kTSRasresh), {}},
      {QStringLiteral("TSPasswords"), Text(kTSPasswords), {}},
      {QStringLiteral("TSClishe"), Text(kTSClishe),
       [](QWidget* content, TWizardMainForm&) { ClientPanel(content, "PClishe"); }},
      {QStringLiteral("TSTaxes"), Text(kTSTaxes), {}},
      {QStringLiteral("TSDepartments"), Text(kTSDepartments), {}},
      {QStringLiteral("TSPrint"), Text(kTSPrint), {}},
      {QStringLiteral("TSPrintParams"), Text(kTSPrintParams), BuildPrintParams},
  };
  // Repeats the name of a tab listed above; renaming that tab means changing it here too.
  d.pictureManagerTab = QStringLiteral("TSClishe");
  d.pictureButtons = {{QStringLiteral("btnPictureManager"), Text(kPictureManager),
                       [](TWizardMainForm& form) { ShowPictureManager(form.Driver()); }}};
  d.settingNodes = SettingNodes2_3;
  // Generic because each creating lambda has a type of its own. The parent is the name of a tab or
  // of a panel built inside one, such as "PPrintParams".
  const auto page = [](auto create, const char* parent, TPageAlign align) {
    return TWizardPageSpec{create, Text(parent), align};
  };
  // In the order they are created, registered and written.
  d.pages = {
      page([](QWidget* o, const Variant& v) { return CreateCommonProp(o, v); }, "TSCommon",
           TPageAlign::kClient),
      page(
          [](QWidget* o, const Variant& v) {
            return CreatePasswordsWithNamesProp(o, v, CharLineLength(v), true);
          },
          "TSPasswords", TPageAlign::kClient),
      page(
          [](QWidget* o, const Variant& v) {
            // Department names have a fixed limit of 20 characters, while the cashier and header
            // pages take theirs from the register's line length.
            return CreateDepartmentsProp(o, v, kDepartmentNameLength, true);
          },
          "TSDepartments", TPageAlign::kClient),
      page([](QWidget* o,
              const Variant& v) { return CreateClishe2_3Prop(o, v, CharLineLength(v), true); },
           "PClishe", TPageAlign::kClient),
      page([](QWidget* o, const Variant& v) { return CreateDiscountsProp(o, v); }, "TSRasresh",
           TPageAlign::kTop),
      page([](QWidget* o, const Variant& v) { return CreatePaymentsProp(o, v, true); }, "TSRasresh",
           TPageAlign::kTop),
      page([](QWidget* o, const Variant& v) { return CreateWinterSummerTime2_3Prop(o, v); },
           "TSRasresh", TPageAlign::kTop),
      page([](QWidget* o, const Variant& v) { return CreatePrint2_3Prop(o, v); }, "TSPrint",
           TPageAlign::kClient),
      page([](QWidget* o, const Variant& v) { return CreatePrintParams2_3Prop(o, v); },
           "PPrintParams", TPageAlign::kClient),
      page([](QWidget* o, const Variant& v) { return CreateTaxesProp(o, v); }, "TSTaxes",
           TPageAlign::kClient),
  };
  return d;
}

}  // namespace

// C linkage and default visibility keep the plain symbol name exported, which the host looks up.
// Since the function is noexcept, an exception reaching this frame would terminate the process.
extern "C" [[gnu::visibility("default")]] void WizardShow(
    bool readOnly, const QFont* font, fiscal::automation::Variant* driver) noexcept {
  // The temporary description lives until RunWizardShow returns, so it covers the whole time the
  // modal wizard is open.
  RunWizardShow(readOnly, font, driver, Description());
}
