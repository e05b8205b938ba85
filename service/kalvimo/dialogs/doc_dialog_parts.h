#pragma once
// Pieces the document entry dialogs share (not for their callers): the
// refusal texts, widget makers, the lists' keys and double clicks, copies of
// adjustments and items, and the format inputs with the template they
// choose.

#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "component/vorkdocs/vork_document.h"
#include "component/vorkdocs/vork_template.h"
#include "platform/text/text.h"
#include "platform/types/currency.h"
#include "service/kalvimo/dialogs/kalvimo_dialog.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace fiscal::service {
class TPOSNumberEdit;
}

namespace kalvimo {

enum class TFormatDialog { Receipt, Cash, FormDoc };

// The document format, its copies and the layout file of the receipt, cash
// and programmable-form dialogs.
class TDocFormatInputs {
 public:
  TDocFormatInputs(QWidget& owner, TFormatDialog dialog);
  // Detaches the inputs' signals, which outlive this object in the owner.
  ~TDocFormatInputs();
  TDocFormatInputs(const TDocFormatInputs&) = delete;
  TDocFormatInputs& operator=(const TDocFormatInputs&) = delete;

  QGroupBox* Box() const noexcept { return box_; }
  // The inputs for a register. model: the register's model where the
  // dialog knows it.
  void Reset(int generation, std::optional<vorkdocs::TVorkEcrModel> model);
  // The fiscal template on registers with composed documents (receipt and
  // cash dialogs), else the one of the chosen format with the enabled
  // inputs' values. A layout template gets the layout file when one is named,
  // else the built-in layout; raises when the file cannot be read.
  std::unique_ptr<vorkdocs::TVorkTemplate> BuildTemplate() const;

 private:
  vorkdocs::TVorkDocFormat Format() const;
  // The enabled inputs by the chosen format.
  void Apply();
  void UpdateFiscalCopyRange();
  void SetLayoutFileEnabled(bool enabled);
  void AskLayoutFile();

  TFormatDialog dialog_;
  int generation_ = 0;
  std::optional<vorkdocs::TVorkEcrModel> model_;
  bool composing_ = false;
  bool updating_ = false;
  QGroupBox* box_;
  QComboBox* format_;
  QCheckBox* rotate_;
  QCheckBox* eject_;
  fiscal::service::TPOSNumberEdit* hCopies_;
  fiscal::service::TPOSNumberEdit* vCopies_;
  fiscal::service::TPOSNumberEdit* fiscalCopy_;
  QLineEdit* layoutFile_;
  QPushButton* layoutBtn_;
  QPushButton* layoutClear_;
};

namespace doc_parts {

// clang-format off
inline constexpr std::u16string_view kSumRequired = u"Необходимо указать сумму!";
inline constexpr std::u16string_view kBadNumber = u"Число указано неверно!";
// clang-format on

QString Q(std::u16string_view text);
// The edit's text without surrounding blanks.
fiscal::WideString Text(const QLineEdit& edit);

// The receipt of a document type; null for a type that is not a receipt.
std::unique_ptr<vorkdocs::TVorkReceipt> CreateReceipt(int docType);
// The cash-in (5) or cash-out (6) document with its sum.
std::unique_ptr<vorkdocs::TVorkDocument> CreateCashDocument(int docType, fiscal::Currency sum);

vorkdocs::TVorkAdjustment& AddAdjustment(vorkdocs::TVorkAdjustments& to,
                                         const fiscal::WideString& name, int taxIndex,
                                         bool isPercentage, int percentage,
                                         fiscal::Currency amount);
// A copy of `a` (value, name, taxIndex) appended to `to`.
vorkdocs::TVorkAdjustment& AppendCopy(vorkdocs::TVorkAdjustments& to,
                                      const vorkdocs::TVorkAdjustment& a, int taxIndex);
// Appends a copy of each of `from`'s adjustments, with its own tax index or
// `taxIndex` when given.
void CopyAdjustments(const vorkdocs::TVorkAdjustments& from, vorkdocs::TVorkAdjustments& to,
                     std::optional<int> taxIndex = std::nullopt);
// What the item dialog edits, from one item to another.
void CopyItemInputs(const vorkdocs::TVorkReceiptItem& from, vorkdocs::TVorkReceiptItem& to);
// A percentage as the lists show it, or an amount with its sign.
fiscal::WideString AdjustmentValueText(const vorkdocs::TVorkAdjustment& a);

QRadioButton* RadioButton(QWidget* parent, const char* name, std::u16string_view caption);
QPushButton* Button(QWidget* parent, const char* name, std::u16string_view caption);
// A row of a form layout whose label is the field's buddy.
void AddRow(QFormLayout& form, std::u16string_view label, QWidget* field);
// A labelled field in a row of its own that can be hidden as a whole.
QWidget* HideableRow(QWidget* parent, std::u16string_view label, QWidget* field);
QTreeWidget* List(QWidget* parent, const char* name,
                  std::initializer_list<std::u16string_view> columns);
// After the line at `row` is gone: the line now at that position, or the last.
void SelectAfterDelete(QTreeWidget& list, int row);

// The sum of the cash and programmable-form dialogs: present and a currency
// value of at least 0; `refuse` shows the refusal.
bool CheckSum(QLineEdit& sum,
              const std::function<bool(QWidget*, const fiscal::WideString&)>& refuse);
// Builds the template into `result`; shows the error in the error box and
// gives false when that raises.
bool BuildInto(const TDocFormatInputs& format, std::unique_ptr<vorkdocs::TVorkTemplate>& result);

// Key presses and double clicks on a list, handed to the owner's commands.
class TListCommands : public QObject {
 public:
  struct Key {
    int key;
    int modifiers;  // Qt::KeyboardModifiers
    std::function<void()> command;
  };
  // dbl: the line double-clicked, null below the lines.
  TListCommands(QTreeWidget& list, std::vector<Key> keys,
                std::function<void(QTreeWidgetItem*)> dbl);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidget& list_;
  // Kept: the list cannot be asked for it while it is being destroyed.
  QWidget* viewport_;
  std::vector<Key> keys_;
  std::function<void(QTreeWidgetItem*)> doubleClick_;
};

// Runs `button`'s command when it is enabled, so that a key or a double
// click does only what the button may do at that moment.
std::function<void()> ByButton(QPushButton* button);

}  // namespace doc_parts
}  // namespace kalvimo
