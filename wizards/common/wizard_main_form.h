#pragma once
// The main form the parameter wizard plug-ins share, and the body of their
// WizardShow.
//
// A plug-in describes its form as data: the tab sheets (each may build its own
// panels and labels), the page set (factory, parent by object name,
// alignment) in the order the pages are created, registered and written, the
// node table of its settings export, the buttons it has and three switches.
// The form reads the active tab when it is shown or changed, keeps the
// Apply/Export/Import states, writes the modified pages on Apply and OK, prints
// the receipt header and footer, exports and imports the settings, and keeps
// the last tab per user. Every error it meets is shown with ShowWizardError;
// none leaves a handler.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/automation/variant.h"
#include "wizards/common/setting_nodes.h"
#include "wizards/common/wizard_page.h"

class QFont;
class QPushButton;
class QTabWidget;
class QWidget;

namespace quillon::wizards {

using fiscal::automation::Variant;

class TWizardMainForm;

// A tab sheet of `pagesInfo`.
struct TWizardTabSpec {
  QString name;     // object name, e.g. "TSCommon"
  QString caption;  // tab text
  // Builds the sheet's own panels, labels and buttons (their object names are
  // how pages find their parent); unset: the pages sit on the sheet itself.
  std::function<void(QWidget* sheet, TWizardMainForm& form)> build;
};

// One page of the page set. The factory gets the form as owner and the
// form's driver variant (it keeps its own copy); it may raise.
struct TWizardPageSpec {
  std::function<TWizardPage*(QWidget* owner, const Variant& driver)> create;
  QString parent;  // object name of a tab sheet or of a panel built on one
  TPageAlign align = TPageAlign::kClient;
};

// A button of a plug-in's own, on the picture-manager panel.
struct TWizardButtonSpec {
  QString name;
  QString caption;
  std::function<void(TWizardMainForm& form)> click;  // may raise: the error is shown
};

struct TWizardFormDescription {
  QSize clientSize{372, 440};
  QSize buttonSize{68, 25};
  std::vector<TWizardTabSpec> tabs;
  std::vector<TWizardPageSpec> pages;
  // The tab whose bottom carries `PPictureManager` with "Печать клише" and
  // "Печать конца чека" and then `pictureButtons`; empty: no such panel.
  QString pictureManagerTab;
  std::vector<TWizardButtonSpec> pictureButtons;
  // The export's node table; the Export and Import buttons exist only with
  // `exportImport`.
  std::span<const RSettingNode> settingNodes;

  // The switches the plug-ins differ by:
  bool exportImport = true;          // Export and Import buttons
  bool appendExclamation = true;     // every error text shown gets "!" appended
  bool reportTabReadFailure = true;  // a failed read of a tab is shown
};

class TWizardMainForm : public QDialog {
  Q_OBJECT

 public:
  // FormCreate: the controls, the button states and FWindowsList.
  explicit TWizardMainForm(const TWizardFormDescription& description, QWidget* parent = nullptr);
  ~TWizardMainForm() override;

  // The steps of WizardShow before the modal loop: caption, read-only mode,
  // font, FDriver, the page set. Raises what a factory raises.
  void Prepare(bool readOnly, const QFont* font, const Variant& driver);

  // Shows `message` (the error's text) with the form's caption, "!" appended
  // when the description says so.
  void ShowError(const QString& message) const noexcept;
  // Runs `action`; an error it raises is shown. False when it raised.
  bool Guarded(const std::function<void()>& action) const noexcept;

  // The form's copy of the driver, for the plug-in's own buttons.
  const Variant& Driver() const noexcept { return FDriver; }

  // The handlers (names as the form's own); each shows its errors.
  void FormShow();
  void pagesInfoChange();
  void btnOKClick();
  void btnApplyClick();
  void btnExportClick();
  void btnImportClick();
  void btnPrintClisheClick();
  void btnPrintAdvertisingClick();
  void WMPageModified(TWizardPage* page);

  // FormClose runs on every way out (OK, Cancel, Escape, close).
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormClose();
  QPushButton* AddButton(QWidget* parent, const char* name, const QString& caption);
  QWidget* FindParent(const QString& name) const;
  // Raises EWizardDriverError with the driver's ResultDescription when `code`
  // is not 0.
  void Check(int code) const;

  const TWizardFormDescription& description_;
  std::unique_ptr<TWizardWindowsList> FWindowsList;
  Variant FDriver;
  QTabWidget* pagesInfo = nullptr;
  QWidget* PPictureManager = nullptr;
  QWidget* pictureContent_ = nullptr;  // the rest of PPictureManager's sheet
  QPushButton* btnExport = nullptr;
  QPushButton* btnImport = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnApply = nullptr;
  QPushButton* btnPrintClishe = nullptr;
  QPushButton* btnPrintAdvertising = nullptr;
  bool shown_ = false;
};

// The body of a plug-in's WizardShow: creates the form, prepares it, shows it
// modally and frees it, with everything it made, before returning, so the
// host may unload the plug-in at once. An error on the way is shown; none
// leaves.
void RunWizardShow(bool readOnly, const QFont* font, const Variant* driver,
                   const TWizardFormDescription& description) noexcept;

}  // namespace quillon::wizards
