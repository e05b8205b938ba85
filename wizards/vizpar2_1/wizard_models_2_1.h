#pragma once
// TfrmWizard21, the settings dialog of registers with ROM 2.1: one form with
// five tabs over the settings map, which it reads whole when it opens and
// writes whole on Apply or OK. A small state machine, started by a timer
// once the dialog is on screen and driven by the buttons, switches between
// the progress screen, the tabs and the error screen.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <map>
#include <string>

#include "platform/automation/variant.h"
#include "wizards/vizpar2_1/wizard21_map.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace quillon::wizards::vizpar21 {

using fiscal::automation::Variant;

enum TWizard21State : std::uint8_t {
  wsError = 0,
  wsStart,
  wsReading,
  wsEditing,
  wsModified,
  wsWriting,
};

// A text or value the dialog cannot convert.
class EWizard21Conversion : public std::exception {
 public:
  explicit EWizard21Conversion(QString text) : text_(std::move(text)), utf8_(text_.toStdString()) {}
  const QString& Text() const noexcept { return text_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString text_;
  std::string utf8_;
};

class TfrmWizard21 : public QDialog {
 public:
  // The outer height of the dialog on each screen, and the frame's share.
  static constexpr int kStartHeight = 96;
  static constexpr int kErrorHeight = 94;
  static constexpr int kBusyHeight = 118;
  static constexpr int kTabsHeight = 401;
  static constexpr int kFrameHeight = 27;
  static constexpr int kClientWidth = 394;
  static constexpr int kTimerInterval = 200;

  explicit TfrmWizard21(QWidget* parent = nullptr);
  // Puts the register back into mode 0 (whatever the outcome).
  ~TfrmWizard21() override;

  // The dialog's own copy of the driver variant.
  void SetDriver(Variant driver) { FDriver = std::move(driver); }

  TWizard21State State() const noexcept { return FState; }
  int Model() const noexcept { return FModel; }
  const QString& ErrorText() const noexcept { return FErrorText; }
  int FormHeight() const noexcept { return formHeight_; }

  // Every setting of the map into the controls, or from them to the register;
  // all or nothing: false at the first failure, with ErrorText naming it.
  bool ReadAll();
  bool WriteAll();
  void ShowState(TWizard21State state);
  // The control named prefix + index ("edtTax", 3: edtTax3); null if none.
  QWidget* FindIndexedControl(const QString& prefix, int index) const;
  void CenterOnScreen();

  // A number with "." or "," as its decimal separator; EWizard21Conversion
  // when it does not convert.
  static double ParseFloatText(const QString& text);
  // "dd.dd": the value's part below 100 to two decimals (halves to even).
  static QString FormatPercent(double value);
  // Whether an edit's text passes its exit check.
  static bool IsValidInput(InputCheck check, const QString& text);

  // Handlers of the timer, the buttons and the controls.
  void ResolverTimer();
  void btnApplyClick();
  void btnOKClick();
  void btnCancelClick();
  void DoModified();
  // The exit checks of the edits: false (and the focus put back into the
  // edit) when its text is refused.
  bool PercentsExit(QLineEdit* edit) { return ExitCheck(edit, InputCheck::kPercents); }
  bool DiscountExit(QLineEdit* edit) { return ExitCheck(edit, InputCheck::kDiscount); }
  bool IntegerExit(QLineEdit* edit) { return ExitCheck(edit, InputCheck::kInteger); }
  bool HourExit(QLineEdit* edit) { return ExitCheck(edit, InputCheck::kHour); }
  bool PasswordExit(QLineEdit* edit) { return ExitCheck(edit, InputCheck::kPassword); }

  QLabel* lblState = nullptr;
  QProgressBar* barProgress = nullptr;
  QTabWidget* pagesInfo = nullptr;
  QFrame* TechPanel = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnApply = nullptr;
  QTimer* Resolver = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // Escape and the window's close request close nothing: only the buttons do.
  void reject() override {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTabs();
  QWidget* AddControl(QWidget* parent, const Setting& setting);
  void ApplyModelRules();
  void DisableControl(const std::string& control);
  void ReadSetting(const Setting& setting);
  void WriteSetting(const Setting& setting);
  void Step();
  bool ExitCheck(QLineEdit* edit, InputCheck check);
  // After a failed write: the error shown, the tabs back with the edits.
  void ReportWriteFailure();
  // Runs `work`; false with FErrorText set when it failed.
  template <class Work>
  bool Guarded(Work&& work);
  QString ConversionText(const Setting& setting, const QString& shown) const;

  Variant FDriver;
  TWizard21State FState = wsError;
  std::uint8_t FModel = 0;
  QString FErrorText;
  bool FInTimer = false;
  bool shown_ = false;
  int formHeight_ = 0;
  // Lists whose value matched no item: the value read, written back as it was.
  std::map<const QComboBox*, Variant> unmatched_;
  std::map<const QLineEdit*, InputCheck> checks_;
};

}  // namespace quillon::wizards::vizpar21
