#pragma once
// The dialogs of the information queries that need a number: the counter,
// the department name, the cashier name and the programmable title.
//
// TInfoCounterForm (objectName "TInfoCounterForm"), "Значение счетчика":
//   CounterCombo        the counters offered for the generation (first input)
//   TaxIndexNEdit       "Индекс &налога:" 0..4, label TaxIndexLabel
//   DepartNumberNEdit   "Номер &отдела:" 0..99, label DepartNumberLabel
//   OperNumberNEdit     "Номер &кассира:" 0..99, label OperNumberLabel
//   (only the number input of the chosen counter's kind is visible)
//   OKBtn, CancelBtn, HelpBtn
// TInfoDepartNameForm, "Чтение наименования отдела":
//   DepartNumberNEdit   "Номер &отдела:" 0..99 (first input)
// TInfoOperNameForm, "Чтение имени кассира":
//   OperNumberNEdit     "Номер &кассира:" 0..99 (first input)
// TInfoTitleForm, "Чтение заголовка":
//   TitleNumberNEdit    "Номер &заголовка:" 0..999 (first input)
// Each with OKBtn, CancelBtn, HelpBtn. The numbers keep their last values.

#include <optional>

#include "platform/text/text.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"
#include "service/kalvimo/status_display.h"

class QComboBox;
class QLabel;

namespace fiscal::service {
class TPOSNumberEdit;
}

namespace kalvimo {

class TInfoCounterForm : public TKalvimoDialog {
 public:
  explicit TInfoCounterForm(QWidget* parent = nullptr);
  // Lists the counters of the generation, the first chosen. On OK: the
  // counter's number and its two labels (an empty count label: the counter
  // has no operation count).
  bool Execute(int generation, int& counter, fiscal::WideString& countLabel,
               fiscal::WideString& sumLabel);

  QComboBox* CounterCombo;
  fiscal::service::TPOSNumberEdit* TaxIndexNEdit;
  fiscal::service::TPOSNumberEdit* DepartNumberNEdit;
  fiscal::service::TPOSNumberEdit* OperNumberNEdit;

 protected:
  bool Validate() override;

 private:
  void ShowNumberInput();
  // The chosen counter and its labels; nullopt without a choice.
  std::optional<TCounterChoice> Choice() const;
  QLabel* taxIndexLabel_;
  QLabel* departNumberLabel_;
  QLabel* operNumberLabel_;
};

// Base of the three dialogs that ask for one number.
class TInfoNumberForm : public TKalvimoDialog {
 public:
  // On OK the number.
  bool Execute(int& number);
  fiscal::service::TPOSNumberEdit* NumberEdit() const noexcept { return number_; }

 protected:
  TInfoNumberForm(const char* objectName, const QString& caption, const char* editName,
                  const QString& label, int max, QWidget* parent);

 private:
  fiscal::service::TPOSNumberEdit* number_;
};

class TInfoDepartNameForm : public TInfoNumberForm {
 public:
  explicit TInfoDepartNameForm(QWidget* parent = nullptr);
};

class TInfoOperNameForm : public TInfoNumberForm {
 public:
  explicit TInfoOperNameForm(QWidget* parent = nullptr);
};

class TInfoTitleForm : public TInfoNumberForm {
 public:
  explicit TInfoTitleForm(QWidget* parent = nullptr);
};

}  // namespace kalvimo
