/*
 * Builds a tabbed settings dialog from a description, fills it with pages and carries changes
 * between those pages and a late-bound driver. RunWizardShow constructs the form, lets Prepare
 * create the pages, and only then enters the modal loop. Tabs are read when they become current,
 * and a page's modified signal turns Apply on. Apply's enabled state doubles as the record of
 * unwritten changes: it decides whether a write runs, whether OK may close the form and whether
 * Export and Import are available. Handlers run their driver work through Guarded or collect the
 * errors themselves, so failures end up as messages.
 */
#include "wizards/common/wizard_main_form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

#include "wizards/common/late_bound.h"
#include "wizards/common/wizard_controls.h"
#include "wizards/common/wizard_registry.h"
#include "wizards/common/wizard_settings.h"
#include "wizards/common/wizard_ui.h"
#include "wizards/common/wizard_values.h"

namespace quillon::wizards {
namespace {

// clang-format off
const char kReadOnlySuffix[] = " !!! ТОЛЬКО ПРОСМОТР !!!";
const char kExport[] = "Экспорт";
const char kImport[] = "Импорт";
const char kOK[] = "OK";
const char kCancel[] = "Отмена";
const char kApply[] = "Применить";
const char kPrintClishe[] = "Печать клише";
const char kPrintAdvertising[] = "Печать конца чека";
// clang-format on

constexpr int kPictureManagerHeight = 35;
constexpr int kPrintButtonWidth = 108;

// Rethrows the stored exception to find its type. The pointer must not be null, because
// std::rethrow_exception has undefined behaviour then; callers pass one just caught or test it
// first.
QString ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return ExceptionText(e);
  } catch (...) {
    return QStringLiteral("?");
  }
}

// The text is taken by value so that the mark is appended to a private copy.
void ShowFormError(const TWizardFormDescription& description, QString text) noexcept {
  if (description.appendExclamation) text += QLatin1Char('!');
  ShowWizardError(text);
}

}  // namespace

// The description is kept by reference and read again by later handlers, so it must outlive the
// form.
TWizardMainForm::TWizardMainForm(const TWizardFormDescription& description, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),  // no border icons
      description_(description),
      FWindowsList(std::make_unique<TWizardWindowsList>(&WizardUiProgress())) {
  setObjectName(QStringLiteral("frmWizard"));
  setWindowTitle(WizardCaption());
  setSizeGripEnabled(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  pagesInfo = new QTabWidget(this);
  pagesInfo->setObjectName(QStringLiteral("pagesInfo"));
  pagesInfo->tabBar()->setExpanding(false);
  // Every tab stays in sight (a Qt tab bar has no rows of tabs).
  pagesInfo->setUsesScrollButtons(false);
  layout->addWidget(pagesInfo, 1);
  for (const TWizardTabSpec& tab : description_.tabs) {
    auto* sheet = new QWidget;
    sheet->setObjectName(tab.name);
    pagesInfo->addTab(sheet, tab.caption);
    // This sheet gets a layout with two parts: a stretching content widget that stands in for the
    // sheet, and below it a panel of fixed height. Builders and pages are given the content
    // widget, so they cannot cover the print buttons.
    if (tab.name == description_.pictureManagerTab) {
      // The sheet's own content above the panel of the print buttons.
      auto* sheetLayout = new QVBoxLayout(sheet);
      sheetLayout->setContentsMargins(0, 0, 0, 0);
      sheetLayout->setSpacing(0);
      auto* content = new QWidget(sheet);
      pictureContent_ = content;
      sheetLayout->addWidget(content, 1);
      PPictureManager = new QWidget(sheet);
      PPictureManager->setObjectName(QStringLiteral("PPictureManager"));
      PPictureManager->setFixedHeight(kPictureManagerHeight);
      auto* row = new QHBoxLayout(PPictureManager);
      btnPrintClishe =
          AddButton(PPictureManager, "btnPrintClishe", QString::fromUtf8(kPrintClishe));
      btnPrintAdvertising =
          AddButton(PPictureManager, "btnPrintAdvertising", QString::fromUtf8(kPrintAdvertising));
      btnPrintClishe->setFixedWidth(kPrintButtonWidth);
      btnPrintAdvertising->setFixedWidth(kPrintButtonWidth);
      row->addWidget(btnPrintClishe);
      row->addWidget(btnPrintAdvertising);
      for (const TWizardButtonSpec& spec : description_.pictureButtons) {
        QPushButton* button = AddButton(PPictureManager, "", spec.caption);
        button->setObjectName(spec.name);
        row->addWidget(button);
        // The click function is copied into the lambda, and Guarded shows what it raises, so no
        // exception passes through Qt's signal delivery.
        connect(button, &QPushButton::clicked, this,
                [this, click = spec.click] { Guarded([&] { click(*this); }); });
      }
      row->addStretch(1);
      sheetLayout->addWidget(PPictureManager);
      if (tab.build) tab.build(content, *this);
    } else if (tab.build) {
      // Builders run while the form is still under construction: the bottom buttons do not exist
      // yet, so a builder may add controls but must not call handlers that use btnApply.
      tab.build(sheet, *this);
    }
  }

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  // Without this switch both pointers stay null. They are created together, so later code tests
  // btnExport alone for the pair.
  if (description_.exportImport) {
    btnExport = AddButton(this, "btnExport", QString::fromUtf8(kExport));
    btnImport = AddButton(this, "btnImport", QString::fromUtf8(kImport));
    buttons->addWidget(btnExport);
    buttons->addWidget(btnImport);
  }
  buttons->addStretch(1);
  btnOK = AddButton(this, "btnOK", QString::fromUtf8(kOK));
  btnCancel = AddButton(this, "btnCancel", QString::fromUtf8(kCancel));
  btnApply = AddButton(this, "btnApply", QString::fromUtf8(kApply));
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnApply);
  // Nothing has been modified yet. From here on, an enabled Apply means there are changes still to
  // be written.
  btnApply->setEnabled(false);
  resize(description_.clientSize);

  // QDialog's Escape presses reject(), which is Cancel's result.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
  if (btnExport != nullptr) {
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
  }
  if (btnPrintClishe != nullptr) {
    connect(btnPrintClishe, &QPushButton::clicked, this, [this] { btnPrintClisheClick(); });
    connect(btnPrintAdvertising, &QPushButton::clicked, this,
            [this] { btnPrintAdvertisingClick(); });
  }
  // Connected last on purpose: adding the first tab already emits currentChanged, which would
  // otherwise start a read while the form is half built.
  connect(pagesInfo, &QTabWidget::currentChanged, this, [this] { pagesInfoChange(); });
}

TWizardMainForm::~TWizardMainForm() {
  // The pages go with their parents; the list only points at them.
  FWindowsList.reset();
}

QPushButton* TWizardMainForm::AddButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  // In a QDialog, buttons are auto-default by default, and Enter in an edit would press one of
  // them.
  button->setAutoDefault(false);
  // Only buttons placed directly on the form take the described size; those on the picture panel
  // are sized by their own code.
  if (parent == this) button->setFixedSize(description_.buttonSize);
  return button;
}

// Looks the name up in the whole form, so it finds both tab sheets and panels made by builders. An
// unknown name raises, as does the tab widget itself, since a page must sit on a sheet.
QWidget* TWizardMainForm::FindParent(const QString& name) const {
  QWidget* parent = findChild<QWidget*>(name);
  if (parent == nullptr || parent == pagesInfo)
    throw fiscal::Exception(u"No page parent " + name.toStdU16String());
  // The picture-manager panel keeps the bottom of its sheet.
  if (pictureContent_ != nullptr && parent == pictureContent_->parentWidget())
    return pictureContent_;
  return parent;
}

// Runs once, after construction and before the form is shown. The driver copy is stored before the
// factories run because each is handed FDriver, and an exception from a factory leaves the
// remaining pages uncreated.
void TWizardMainForm::Prepare(bool readOnly, const QFont* font, const Variant& driver) {
  QString caption = WizardCaption();
  if (readOnly) {
    caption += QString::fromUtf8(kReadOnlySuffix);
    // Done before the pages exist. The sheets stay disabled themselves, and Qt treats a widget
    // placed inside a disabled parent as disabled too.
    EnableControlsExcept(this, {btnCancel}, false);
    // The tab strip stays usable: the sheets, panels and other buttons stay
    // disabled.
    pagesInfo->setEnabled(true);
    pagesInfo->tabBar()->setEnabled(true);
  }
  setWindowTitle(caption);
  if (font != nullptr) setFont(*font);
  FDriver = driver;
  for (const TWizardPageSpec& spec : description_.pages) {
    QWidget* parent = FindParent(spec.parent);
    TWizardPage* page = spec.create(this, FDriver);
    // A factory may return null to leave its page out.
    if (page == nullptr) continue;
    FWindowsList->AddPage(parent, page, spec.align);
    // Connected after AddPage, so a modified signal sent while the page is being created or added
    // does not turn Apply on.
    connect(page, &TWizardPage::modified, this, &TWizardMainForm::WMPageModified);
  }
}

void TWizardMainForm::ShowError(const QString& message) const noexcept {
  ShowFormError(description_, message);
}

// Catches exceptions of every type, which makes it usable directly from Qt slots. The result lets
// callers such as btnApplyClick and RunWizardShow stop after a failure.
bool TWizardMainForm::Guarded(const std::function<void()>& action) const noexcept {
  try {
    action();
    return true;
  } catch (...) {
    ShowError(ErrorText(std::current_exception()));
    return false;
  }
}

void TWizardMainForm::Check(int code) const {
  if (code == 0) return;
  // The description is fetched right at the failure, before another driver call is made.
  throw EWizardDriverError(code, LateGet(FDriver, u"ResultDescription").AsString());
}

void TWizardMainForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example on restoring a minimized
  // window. Together with shown_ this makes the first read happen once.
  if (!shown_ && !event->spontaneous()) {
    shown_ = true;
    FormShow();
  }
}

void TWizardMainForm::FormShow() {
  Guarded([&] {
    {
      // Restoring the saved tab would emit currentChanged only if the index really changes.
      // Blocking the signal and calling pagesInfoChange below gives exactly one read in both
      // cases.
      const QSignalBlocker blocker(pagesInfo);
      LoadWizardActivePage(*pagesInfo);
    }
    pagesInfoChange();
  });
}

void TWizardMainForm::pagesInfoChange() {
  Guarded([&] {
    QWidget* tab = pagesInfo->currentWidget();
    if (tab == nullptr) return;
    const TPageResult result = FWindowsList->ReadTabPages(tab);
    // A failed read arrives as a result, not as an exception, so Guarded would not report it.
    if (!result.ok && description_.reportTabReadFailure) ShowError(result.text);
  });
}

void TWizardMainForm::WMPageModified(TWizardPage* page) {
  Guarded([&] {
    // The page is marked before Apply is enabled, so that a write started by Apply finds it in the
    // list.
    FWindowsList->MarkModified(page);
    btnApply->setEnabled(true);
    if (btnExport != nullptr) {
      // Export and Import stay off while changes are pending and return after a successful write.
      btnExport->setEnabled(!btnApply->isEnabled());
      btnImport->setEnabled(!btnApply->isEnabled());
    }
  });
}

void TWizardMainForm::btnApplyClick() {
  while (btnApply->isEnabled()) {
    const bool ok = Guarded([&] {
      const TPageResult result = FWindowsList->WriteModifiedPages();
      // Turns a failed result into an exception, which skips the lines that switch Apply off. The
      // changes thus still count as unwritten.
      if (!result.ok) throw EWizardDriverError(result.code, result.text.toStdU16String());
      btnApply->setEnabled(false);
      if (btnExport != nullptr) {
        btnExport->setEnabled(true);
        btnImport->setEnabled(true);
      }
    });
    // Apply is still enabled after a failure, so without this break the loop would repeat the
    // write and its message endlessly.
    if (!ok) break;
  }
}

void TWizardMainForm::btnOKClick() {
  btnApplyClick();
  // Closes when there was nothing to write or the write succeeded. After a failure Apply is still
  // on, and the form stays open for a correction.
  if (!btnApply->isEnabled()) accept();
}

// The exchange shows its own errors; an import that may have sent anything
// makes the pages read again, starting with the visible tab.
void TWizardMainForm::btnExportClick() {
  ExportSettings(FDriver, description_.settingNodes, description_.appendExclamation);
}

void TWizardMainForm::btnImportClick() {
  if (!ImportSettings(FDriver, description_.appendExclamation)) return;
  FWindowsList->ClearFlags();
  pagesInfoChange();
}

void TWizardMainForm::btnPrintClisheClick() {
  // The call returns a result code; Check turns a nonzero one into an exception that Guarded
  // shows.
  Guarded([&] { Check(LateCall(FDriver, u"PrintHeader").AsInteger()); });
}

void TWizardMainForm::btnPrintAdvertisingClick() {
  // Both errors are held outside the guarded action, so that no message box appears before the
  // attempt to restore the mode has been made.
  std::exception_ptr printError;
  std::exception_ptr backError;
  Guarded([&] {
    LatePut(FDriver, u"Mode", Variant::Int32(2));
    // If this mode change fails, Check raises past the rest: nothing is printed, the restore is
    // not tried, and Guarded shows the one error.
    Check(LateCall(FDriver, u"SetMode").AsInteger());
    try {
      Check(LateCall(FDriver, u"PrintFooter").AsInteger());
    } catch (...) {
      printError = std::current_exception();
    }
    // Back to programming mode whatever the print did; a failure of that is
    // shown too, after the print's.
    try {
      LatePut(FDriver, u"Mode", Variant::Int32(4));
      Check(LateCall(FDriver, u"SetMode").AsInteger());
    } catch (...) {
      backError = std::current_exception();
    }
  });
  // If both the print and the restore failed, two messages appear, in that order.
  if (printError) ShowError(ErrorText(printError));
  if (backError) ShowError(ErrorText(backError));
}

void TWizardMainForm::FormClose() { SaveWizardActivePage(*pagesInfo); }

void TWizardMainForm::done(int result) {
  // The tab is saved first, while the form is still open; accept and reject both arrive here.
  FormClose();
  QDialog::done(result);
}

void RunWizardShow(bool readOnly, const QFont* font, const Variant* driver,
                   const TWizardFormDescription& description) noexcept {
  // The host is a Qt Widgets program; without its application object there
  // is nothing to show the wizard on.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  try {
    TWizardMainForm form(description);
    // A null driver becomes an empty Variant. If Prepare raises, Guarded has already shown the
    // error, and the form is destroyed without ever entering exec.
    if (form.Guarded(
            [&] { form.Prepare(readOnly, font, driver != nullptr ? *driver : Variant()); }))
      form.exec();
  } catch (...) {
    ShowFormError(description, ErrorText(std::current_exception()));
  }
  // What the form and its children left for later goes now, while the
  // plug-in's code is still loaded.
  HideWizardProgress();
  // A null receiver covers all objects with a pending deleteLater. This has to follow the block
  // above, because destroying the form may itself leave such deletions behind.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace quillon::wizards
