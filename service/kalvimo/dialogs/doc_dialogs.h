#pragma once
// The document entry dialogs: a receipt with its items, discounts and
// surcharges, a cash-in or cash-out document, and a document with a
// programmable form. Each builds the document together with the template that
// will print it. Until Execute returns true the dialog owns both and frees
// them when it ends otherwise; on true both pass to the caller.
//
// The forms are created once, in this order, and reused: TOperAdjForm,
// TOperRecItemForm (runs the adjustment form), TOperReceiptForm (runs both),
// TOperTemplateForm, TOperCashForm, TOperFormDocForm.
//
// Control names (objectName), for scripts and tests:
//   TOperAdjForm      NameEdit "На&именование:" (40), ValueEdit "З&начение:",
//                     TypeCombo ("процентная скидка", "процентная надбавка" and, when
//                     amounts are offered, "денежная скидка", "денежная надбавка"),
//                     TaxNEdit "Налог. &группа:" (0..4)
//   TOperRecItemForm  NameEdit "На&именование:" (40), PriceEdit "&Цена:",
//                     QuantityEdit "Ко&личество:" (decimal comma),
//                     UnitEdit "Ед. и&змерения:" (5), ServiceRBtn "&услуга (товар)",
//                     PackagingRBtn "т&ара (упаковка)", DepartNEdit "Отде&л:",
//                     CodeNEdit "К&од:", TaxNEdit "Налог. &группа:" (0..4),
//                     AdjList "С&кидки:" (columns "Наименование", "Значение"),
//                     AddAdjBtn "+", DeleteAdjBtn "-"; on the list Insert adds, Delete
//                     removes, a double click adds
//   TOperReceiptForm  ItemList (columns "Наименование", "Тип", "Отдел", "Код",
//                     "Скидка", "Цена", "Количество"), AddBtn "+", EditBtn "...",
//                     DeleteBtn "-", AddAdjBtn "+%", VoidBtn "А" (on the list: Insert,
//                     Shift+Enter, Delete, Shift+Insert, Shift+Delete; a double click on a
//                     line edits it, below the lines adds one),
//                     AccountEdit "Номер &счета:" (40), CashRBtn "&наличные",
//                     CreditRBtn "&кредит", CardRBtn "ка&рта",
//                     CashCreditRBtn "нали&чные + кредит", CashCardRBtn "наличные + кар&та",
//                     CashSumEdit "Наличная су&мма:", CashlessSumEdit "Бе&зналичная сумма:",
//                     PayInfoEdit "Доп. &информация:", and the format inputs below
//   TOperCashForm     AccountEdit "Номер &счета:" (40), SumEdit "Су&мма:", the format inputs
//   TOperFormDocForm  OperationCombo "Опера&ция:", AccountEdit "Номер &счета:" (40),
//                     SumEdit "Су&мма:", DescriptionEdit "О&писание:" (40),
//                     CashRBtn "&наличные", CreditRBtn "&кредит", CardRBtn "ка&рта",
//                     DepartNEdit "Отде&л:" (1..99), TaxNEdit "Налог. &группа:" (0..4),
//                     and the format inputs
//   format inputs     FormatCombo, RotateCheck "Развернут&ь на 180°",
//                     EjectDownCheck "В&ыброс вниз", HCopiesNEdit "по &горизонтали:",
//                     VCopiesNEdit "по &вертикали:", FiscalCopyNEdit "&фискальный оттиск:",
//                     LayoutFileEdit "Фа&йл разметки:", LayoutFileBtn "...", LayoutClearBtn "X"

#include <QString>
#include <memory>

#include "component/vorkdocs/vork_document.h"
#include "component/vorkdocs/vork_register.h"
#include "component/vorkdocs/vork_template.h"
#include "platform/text/text.h"
#include "platform/types/currency.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fiscal::service {
class TPOSNumberEdit;
}

namespace kalvimo {

class TDocFormatInputs;

// A discount or surcharge.
class TOperAdjForm : public TKalvimoDialog {
 public:
  explicit TOperAdjForm(QWidget* parent = nullptr);
  ~TOperAdjForm() override;

  // percentage: hundredths of a percent; a discount is negative, a surcharge
  // positive (amount likewise).
  bool Execute(bool taxLocked, bool amountsOffered, int& taxIndex, fiscal::WideString& name,
               bool& isPercentage, int& percentage, fiscal::Currency& amount);

 protected:
  bool Validate() override;

 private:
  QLineEdit* name_;
  QLineEdit* value_;
  QComboBox* type_;
  fiscal::service::TPOSNumberEdit* tax_;
  int percentage_ = 0;
  fiscal::Currency amount_;
};

// One line of a receipt.
class TOperRecItemForm : public TKalvimoDialog {
 public:
  explicit TOperRecItemForm(TOperAdjForm& adjForm, QWidget* parent = nullptr);
  ~TOperRecItemForm() override;

  // Appends a new item to the receipt on OK.
  bool ExecuteNew(int generation, int minDepartment, vorkdocs::TVorkReceipt& receipt);
  // Rewrites the item on OK.
  bool ExecuteEdit(int generation, int minDepartment, vorkdocs::TVorkReceiptItem& item);

 protected:
  bool Validate() override;

 private:
  bool Run(int generation, int minDepartment);
  void Store(vorkdocs::TVorkReceiptItem& item) const;
  void AddAdjustment();
  void DeleteAdjustment();
  void AddAdjustmentLine(const vorkdocs::TVorkAdjustment& adjustment);
  void UpdateButtons();

  TOperAdjForm& adjForm_;
  int generation_ = 0;
  // The item as the inputs give it, built by Validate; its adjustments are
  // the ones the list shows, in the list's order.
  std::unique_ptr<vorkdocs::TVorkReceiptItem> edited_;
  QLineEdit* name_;
  QLineEdit* price_;
  QLineEdit* quantity_;
  QLineEdit* unit_;
  QRadioButton* service_;
  QRadioButton* packaging_;
  fiscal::service::TPOSNumberEdit* department_;
  fiscal::service::TPOSNumberEdit* code_;
  fiscal::service::TPOSNumberEdit* tax_;
  QTreeWidget* adjList_;
  QPushButton* addAdj_;
  QPushButton* deleteAdj_;
};

// A receipt of types 1, 2, 3, 4, 7, 8, 9.
class TOperReceiptForm : public TKalvimoDialog {
 public:
  TOperReceiptForm(TOperRecItemForm& itemForm, TOperAdjForm& adjForm, QWidget* parent = nullptr);
  ~TOperReceiptForm() override;

  // The register's generation and model as the window last read them (the
  // dialog never reads the component, which a task may be driving).
  // minDepartment: 1 when the register has an EKLZ or is of model memTgFKZ,
  // else 0. Any other docType returns false at once.
  bool Execute(int generation, vorkdocs::TVorkEcrModel ecrModel, int minDepartment, int docType,
               std::unique_ptr<vorkdocs::TVorkDocument>& document,
               std::unique_ptr<vorkdocs::TVorkTemplate>& docTemplate);

 protected:
  bool Validate() override;

 private:
  void AddItem();
  void EditItem();
  void DeleteLine();
  void AddReceiptAdjustment();
  void VoidLine();
  void ListDoubleClicked(QTreeWidgetItem* line);
  void UpdatePayments();
  void UpdateButtons();
  bool LineMarked(int row) const;
  void ShowItemLine(QTreeWidgetItem& line, const vorkdocs::TVorkReceiptItem& item, bool voidCopy);
  void AddAdjustmentLine(const vorkdocs::TVorkAdjustment& adjustment);

  TOperRecItemForm& itemForm_;
  TOperAdjForm& adjForm_;
  int generation_ = 0;
  vorkdocs::TVorkEcrModel ecrModel_ = vorkfprt::memTbF;
  int minDepartment_ = 0;
  int docType_ = 0;
  std::unique_ptr<vorkdocs::TVorkReceipt> receipt_;
  std::unique_ptr<vorkdocs::TVorkTemplate> template_;
  int itemLines_ = 0;
  QTreeWidget* list_;
  QPushButton* add_;
  QPushButton* edit_;
  QPushButton* delete_;
  QPushButton* addAdj_;
  QPushButton* void_;
  QLineEdit* account_;
  QRadioButton* cash_;
  QRadioButton* credit_;
  QRadioButton* card_;
  QRadioButton* cashCredit_;
  QRadioButton* cashCard_;
  QWidget* cashSumRow_;
  QWidget* cashlessSumRow_;
  QWidget* payInfoRow_;
  QLineEdit* cashSum_;
  QLineEdit* cashlessSum_;
  QLineEdit* payInfo_;
  std::unique_ptr<TDocFormatInputs> format_;
};

// Never shown: the settings of a document template.
class TOperTemplateForm : public TKalvimoDialog {
 public:
  explicit TOperTemplateForm(QWidget* parent = nullptr);
};

// Cash in (type 5) or cash out (type 6).
class TOperCashForm : public TKalvimoDialog {
 public:
  explicit TOperCashForm(QWidget* parent = nullptr);
  ~TOperCashForm() override;

  // Any other docType returns false at once.
  bool Execute(int generation, int docType, std::unique_ptr<vorkdocs::TVorkDocument>& document,
               std::unique_ptr<vorkdocs::TVorkTemplate>& docTemplate);

 protected:
  bool Validate() override;

 private:
  int generation_ = 0;
  int docType_ = 0;
  std::unique_ptr<vorkdocs::TVorkTemplate> template_;
  QLineEdit* account_;
  QLineEdit* sum_;
  std::unique_ptr<TDocFormatInputs> format_;
};

// A document with a programmable form.
class TOperFormDocForm : public TKalvimoDialog {
 public:
  explicit TOperFormDocForm(QWidget* parent = nullptr);
  ~TOperFormDocForm() override;

  // The register's generation and model as the window last read them.
  bool Execute(int generation, vorkdocs::TVorkEcrModel ecrModel,
               std::unique_ptr<vorkdocs::TVorkDocument>& document,
               std::unique_ptr<vorkdocs::TVorkTemplate>& docTemplate);

 protected:
  bool Validate() override;

 private:
  void UpdateOperation();

  int generation_ = 0;
  std::unique_ptr<vorkdocs::TVorkTemplate> template_;
  QComboBox* operation_;
  QLineEdit* account_;
  QLineEdit* sum_;
  QLineEdit* description_;
  QGroupBox* payGroup_;
  QRadioButton* cash_;
  QRadioButton* credit_;
  QRadioButton* card_;
  fiscal::service::TPOSNumberEdit* department_;
  fiscal::service::TPOSNumberEdit* tax_;
  std::unique_ptr<TDocFormatInputs> format_;
};

}  // namespace kalvimo
