// The document entry dialogs offscreen: what each hands out on OK and
// nothing on cancel, their refusals, the receipt list's lines and commands,
// the inputs by generation and format, and the template each builds.
#include "service/kalvimo/dialogs/doc_dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "service/kalvimo/dialogs/doc_texts.h"
#include "service/pos_number_edit.h"
#include "tests/component/vorkdocs/recording_register.h"
#include "tests/service/kalvimo/dialog_test_main.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace kalvimo {
namespace {

using fiscal::Currency;
using fiscal::WideString;
using test::Ui;
using Step = TScriptedDialogRunner::Step;
using namespace vorkdocs;

// clang-format off
const WideString kBadNumber = u"Число указано неверно!";
// Answers an empty sum, while kBadNumber answers a text that is there but unreadable or below
// zero. The receipt, cash and programmable form tests compare the box texts with these constants
// in full.
const WideString kSumRequired = u"Необходимо указать сумму!";
// clang-format on

Currency Money(std::int64_t raw) { return Currency::FromRaw(raw); }

// Searches the dialog's whole child tree for a control with this object name and this class. A
// wrong name or a wrong class throws with the name in the message, so callers use the reference
// without a null check. The dialog keeps ownership of the control.
template <class T>
T& Child(QDialog& dialog, const char* name) {
  T* child = dialog.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return *child;
}

// Each line of the receipt list: its texts joined by "|", then "+" for a
// marked line.
std::vector<QString> ListLines(QDialog& dialog) {
  // Empty cells keep their place because each column adds a text before the join. An adjustment
  // line with seven columns reads "Купон|СН|||||-1,00 р.", so a value that slips into a
  // neighbouring column changes the result.
  auto& list = Child<QTreeWidget>(dialog, "ItemList");
  std::vector<QString> lines;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    QTreeWidgetItem* line = list.topLevelItem(i);
    QStringList texts;
    for (int c = 0; c < list.columnCount(); ++c) texts << line->text(c);
    // The mark is taken from the check state of the first column and follows the last text
    // directly. "100|+" therefore means an empty last column on a marked line, not a column
    // holding a plus.
    lines.push_back(texts.join(u'|') + (line->checkState(0) == Qt::Checked ? "+" : ""));
  }
  return lines;
}

// Builds a step that selects a line when the play reaches it. The row counts all lines of the list
// at that moment, including the header line above the receipt adjustments, so earlier steps that
// add or delete lines shift it.
Step Select(int row) {
  return [row](QDialog& d) {
    auto& list = Child<QTreeWidget>(d, "ItemList");
    list.setCurrentItem(list.topLevelItem(row));
  };
}

// Builds a step that sends one key press to the named list. sendEvent delivers it synchronously,
// so the command it triggers, including a dialog opened by it, has finished before the next step
// runs. The name is captured as a pointer and must outlive the play; the callers pass literals.
Step Key(const char* listName, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return [listName, key, modifiers](QDialog& d) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&Child<QTreeWidget>(d, listName), &press);
  };
}

// Fixture that plays the dialogs without a user. QueueItem and QueueAdj collect the plays of inner
// dialogs in nested_, in the order those dialogs will open. RunReceipt then queues the receipt
// dialog's own play and puts the collected ones behind it. A play that ends without a successful
// OK makes Execute return false, which many tests use just to look at the controls.
class DocDialogs : public ::testing::Test {
 protected:
  // The scripted services are one static object for the whole run, so requests left by an earlier
  // test would otherwise turn up in Boxes().
  void SetUp() override { Ui().Clear(); }

  // The texts of the message boxes shown.
  static std::vector<WideString> Boxes() {
    // Keeps the order in which the boxes were shown and skips other requests, such as the file
    // name request in the LayoutFile test.
    std::vector<WideString> out;
    for (const auto& r : Ui().Requests())
      if (r.kind == fiscal::ScriptedUiServices::Kind::MessageBox) out.push_back(r.text);
    return out;
  }

  // Plays of the dialogs that a dialog under test opens, kept until the
  // play of that dialog is queued (Flush for a dialog run directly).
  void Flush() {
    // Hands the collected plays over in order and empties the collection, so a second Flush adds
    // nothing. The steps are moved out, which is why the clear has to follow.
    for (auto& [name, steps] : nested_) runner.Queue(name, std::move(steps));
    nested_.clear();
  }

  // The item dialog's play: the inputs, then OK.
  void QueueItem(QString name, QString price, QString quantity, std::vector<Step> more = {}) {
    // The extra steps run after the three basic inputs and before OK. When one of them presses
    // AddAdjBtn, the adjustment dialog opens while the item dialog is still up, so its QueueAdj
    // call has to come right after this one.
    std::vector<Step> steps = {Input("NameEdit", name), Input("PriceEdit", price),
                               Input("QuantityEdit", quantity)};
    steps.insert(steps.end(), more.begin(), more.end());
    steps.push_back(PressOk());
    nested_.emplace_back("TOperRecItemForm", std::move(steps));
  }
  // Sets the type first, then the name and the value. The default name is used for surcharges as
  // well as discounts; AdjustmentValues expects it back unchanged for both.
  void QueueAdj(QString type, QString value, QString name = "Скидка") {
    nested_.emplace_back("TOperAdjForm",
                         std::vector<Step>{Input("TypeCombo", type), Input("NameEdit", name),
                                           Input("ValueEdit", value), PressOk()});
  }
  // Queues the receipt dialog ahead of the inner ones because it opens first. Generation and model
  // are read from reg here, so a test sets them before the call. Execute takes the minimum
  // department before the document type, the reverse of this helper's own parameters.
  bool RunReceipt(int docType, std::vector<Step> steps, int minDepartment = 0) {
    runner.Queue("TOperReceiptForm", std::move(steps));
    Flush();
    return receipt.Execute(reg.Generation(), reg.EcrModel(), minDepartment, docType, doc, tmpl);
  }

  // Has to stand before scoped, which is built on it. Members are destroyed in reverse order, so
  // the scope ends while the runner still exists.
  TScriptedDialogRunner runner;
  ScopedDialogRunner scoped{runner};
  // The item dialog is built on adj and the receipt dialog on both, so these three members must
  // keep this order. One object serves every run within a test, so a choice made in one run can be
  // seen in the next; PaymentButtonsByTypeAndGeneration relies on that.
  TOperAdjForm adj;
  TOperRecItemForm item{adj};
  TOperReceiptForm receipt{item, adj};
  TOperCashForm cash;
  TOperFormDocForm formDoc;
  TOperTemplateForm templateForm;
  vorkdocs::testing::RecordingRegister reg;
  // Receives the document of an accepted run, as tmpl receives its template. Refusals and cancels
  // are checked by both still being null, so a test that already had an accepted run resets them
  // first.
  std::unique_ptr<TVorkDocument> doc;
  std::unique_ptr<TVorkTemplate> tmpl;
  std::vector<std::pair<std::string, std::vector<Step>>> nested_;
};

// Covers the text conversions without opening a dialog. ReadScaledDecimal returns the number times
// ten to the power of digits, and the list texts do the reverse, placing the comma by the digit
// count.
TEST(DocTexts, DecimalReadingAndListForms) {
  struct Case {
    const char16_t* text;
    int digits;
    std::optional<std::int64_t> value;
  };
  // Surplus decimals are rounded with ties to the even neighbour: 0,0005 at three digits is 0.5
  // and gives 0, 0,0015 is 1.5 and gives 2, and 2,5 at no digits gives 2 while 3,5 gives 4. Comma
  // and point both separate, outer blanks are dropped, and one side of the separator may be empty
  // but not both. A second separator, an exponent or a value beyond 64 bits gives no value.
  const Case cases[] = {
      {u"2", 0, 2},
      {u"1,5", 1, 15},
      {u"0,12345", 3, 123},
      {u" 1.5 ", 1, 15},
      {u"0,0005", 3, 0},
      {u"0,0015", 3, 2},
      {u"-0,5", 0, 0},
      {u"2,5", 0, 2},
      {u"3,5", 0, 4},
      {u"12,", 0, 12},
      {u",5", 1, 5},
      {u"", 0, std::nullopt},
      {u",", 0, std::nullopt},
      {u"1,2,3", 1, std::nullopt},
      {u"1e3", 0, std::nullopt},
      {u"99999999999999999999", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fiscal::WideToUtf8(c.text));
    EXPECT_EQ(ReadScaledDecimal(c.text, c.digits), c.value);
  }
  // Currency text beyond four decimals: ties to even.
  EXPECT_EQ(ReadCurrencyText(u"0,00005"), Money(0));
  // Raw currency counts ten-thousandths, so 0,00015 is 1.5 raw units and goes to the even 2, while
  // 0,00005 is 0.5 and goes to 0.
  EXPECT_EQ(ReadCurrencyText(u"0,00015"), Money(2));
  EXPECT_EQ(ReadCurrencyText(u"10,5"), Money(105000));
  // Trailing zeros count, so 1,500 has three places and is not shortened to 1,5. EditingAnItem
  // depends on the same form when a quantity of 1500 with three digits passes through the dialog.
  EXPECT_EQ(DecimalPlaces(u"1,500"), 3);
  EXPECT_EQ(DecimalPlaces(u"15"), 0);

  // A quantity of -1 stands for none given and shows as an empty text. Otherwise the digit count
  // places the comma and zeros fill the gap, so 5 with three digits becomes 0,005.
  EXPECT_EQ(QuantityText(-1, 0), u"");
  EXPECT_EQ(QuantityText(2, 0), u"2");
  EXPECT_EQ(QuantityText(1500, 3), u"1,500");
  EXPECT_EQ(QuantityText(5, 3), u"0,005");
  EXPECT_EQ(PercentText(0), u"");
  // Percentages are held in hundredths of a percent: 1250 shows as +12,50%. Both signs are
  // printed, and zero gives an empty text.
  EXPECT_EQ(PercentText(1250), u"+12,50%");
  EXPECT_EQ(PercentText(-305), u"-3,05%");
  // 12345000 raw units are 1234.5, shown with two decimals and a no-break space between the
  // thousands. A plain space in the expected text would not match.
  EXPECT_EQ(MoneyText(Money(12345000)), u"1\u00A0234,50 р.");
  EXPECT_EQ(MoneyText(Money(100)), u"0,01 р.");
}

// The quantity text by the decimal comma; refusals leave the receipt alone.
TEST_F(DocDialogs, ItemQuantityTexts) {
  struct Case {
    const char* text;
    int quantity;  // -2: refused
    int digits;
  };
  // A quantity is stored as a whole number with its count of decimals, so 1,5 becomes 15 with one
  // digit. Decimals stop at three: 0,12345 becomes 123. 2147483,647 just fits a 32-bit int as
  // 2147483647, and one thousandth more is refused. An empty text is accepted as -1, no quantity.
  const Case cases[] = {
      {"2", 2, 0},
      {"1,5", 15, 1},
      {"0,12345", 123, 3},
      {"", -1, 0},
      {"2147483,647", 2147483647, 3},
      {"2147483,648", -2, 0},
      {"-1", -2, 0},
      {"x", -2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Ui().Clear();
    TVorkSaleReceipt sale;
    QueueItem("Хлеб", "10", c.text);
    Flush();
    // The play presses OK once. If the quantity is refused the play ends there, ExecuteNew returns
    // false and the receipt has gained no item; if it is accepted the new item is appended to the
    // receipt.
    const bool ok = item.ExecuteNew(2, 0, sale);
    if (c.quantity == -2) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(sale.Items().Count(), 0);
      EXPECT_EQ(Boxes(), std::vector<WideString>{kBadNumber});
      continue;
    }
    ASSERT_TRUE(ok);
    ASSERT_EQ(sale.Items().Count(), 1);
    EXPECT_EQ(sale.Items().Items(0).Quantity, c.quantity);
    EXPECT_EQ(sale.Items().Items(0).QuantityDigits, c.digits);
    EXPECT_EQ(sale.Items().Items(0).Price, Money(100000));
    EXPECT_EQ(sale.Items().Items(0).Name, u"Хлеб");
  }
}

TEST_F(DocDialogs, ItemPriceRefusals) {
  struct Case {
    const char* price;
    const char16_t* message;
    const char* focus;
  };
  // A missing price has its own message, unlike a missing quantity, which is accepted. A negative
  // price and a text with two commas share the bad number message.
  const Case cases[] = {
      {"", u"Необходимо указать цену!", "PriceEdit"},
      {"-1", u"Число указано неверно!", "PriceEdit"},
      {"1,2,3", u"Число указано неверно!", "PriceEdit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    Ui().Clear();
    TVorkSaleReceipt sale;
    QWidget* focus = nullptr;
    // This play ends at the refused OK. The second one queued below repeats the refusal and then
    // looks at the focus, which is why ExecuteNew runs twice and the same message is expected
    // twice.
    QueueItem("Хлеб", c.price, "1", {});
    Flush();
    // Look at the focus after the refusal: replace the final OK.
    runner.Queue("TOperRecItemForm", {Input("NameEdit", "Хлеб"), Input("PriceEdit", c.price),
                                      PressOk(), [&](QDialog& d) { focus = d.focusWidget(); }});
    EXPECT_FALSE(item.ExecuteNew(2, 0, sale));
    EXPECT_FALSE(item.ExecuteNew(2, 0, sale));
    EXPECT_EQ(sale.Items().Count(), 0);
    EXPECT_EQ(Boxes(), (std::vector<WideString>{c.message, c.message}));
    // The control is read after the dialog's run has ended, so this works only as long as the
    // dialog's controls outlive Execute. Null would mean that the looking step was not reached or
    // found no focused control.
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), QString::fromLatin1(c.focus));
  }
}

// Editing loads the item's texts, keeps its department (at least the
// minimum) and rebuilds its adjustments with the item's tax index.
TEST_F(DocDialogs, EditingAnItem) {
  // The numbers are chosen to show scaling both ways: 105000 raw must load as 10,5, and 1500 with
  // three digits as 1,500 with its zeros kept. The tax index of the adjustment is left unset, so
  // the 3 expected later can come only from the dialog.
  TVorkSaleReceipt sale;
  TVorkReceiptItem& it = sale.Items().Add();
  it.Name = u"Сыр";
  it.Price = Money(105000);
  it.Quantity = 1500;
  it.QuantityDigits = 3;
  it.Department = 5;
  it.Code = 77;
  it.TaxIndex = 2;
  it.UnitName = u"кг";
  auto& p = it.Adjustments().AddPercentage();
  p.Percent = -500;
  p.Name = u"Скидка";
  QString quantityText, priceText;
  int listed = 0;
  // The first step changes nothing and reads the controls as ExecuteEdit filled them. It has to
  // stay ahead of the inputs, or it would see the play's own values.
  runner.Queue("TOperRecItemForm", {[&](QDialog& d) {
                                      quantityText = Child<QLineEdit>(d, "QuantityEdit").text();
                                      priceText = Child<QLineEdit>(d, "PriceEdit").text();
                                      listed = Child<QTreeWidget>(d, "AdjList").topLevelItemCount();
                                    },
                                    Input("TaxNEdit", "3"), PressOk()});
  ASSERT_TRUE(item.ExecuteEdit(7, 1, it));
  EXPECT_EQ(quantityText, QStringLiteral("1,500"));
  EXPECT_EQ(priceText, QStringLiteral("10,5"));
  EXPECT_EQ(listed, 1);
  // The department was not touched in the play, and 5 is above the minimum of 1 passed to
  // ExecuteEdit, so it stays. The code and the unit must likewise survive an OK that changed only
  // the tax index.
  EXPECT_EQ(it.Department, 5);
  EXPECT_EQ(it.Quantity, 1500);
  EXPECT_EQ(it.QuantityDigits, 3);
  EXPECT_EQ(it.Code, 77);
  EXPECT_EQ(it.UnitName, u"кг");
  // The adjustments are rebuilt on OK, so the adjustment is fetched from the list again; the
  // reference p taken before the edit must not be relied on here.
  ASSERT_EQ(it.Adjustments().Count(), 1);
  EXPECT_EQ(it.Adjustments().Items(0).TaxIndex, 3);
  EXPECT_EQ(dynamic_cast<TVorkPercentageAdj&>(it.Adjustments().Items(0)).Percent, -500);

  // Below the minimum department the item gets the minimum.
  it.Department = 0;
  runner.Queue("TOperRecItemForm", {PressOk()});
  ASSERT_TRUE(item.ExecuteEdit(7, 1, it));
  EXPECT_EQ(it.Department, 1);
  // Cancel changes nothing.
  runner.Queue("TOperRecItemForm", {Input("NameEdit", "Другое"), Press("DeleteAdjBtn")});
  // Like the play before it, this one changes the name, asks for a deletion and ends without OK.
  // The dialog has to work on its own values until OK, or the item would already have lost its
  // name or its adjustment.
  runner.Queue("TOperRecItemForm", {Input("NameEdit", "Другое"), Key("AdjList", Qt::Key_Delete)});
  EXPECT_FALSE(item.ExecuteEdit(7, 1, it));
  EXPECT_FALSE(item.ExecuteEdit(7, 1, it));
  EXPECT_EQ(it.Name, u"Сыр");
  EXPECT_EQ(it.Adjustments().Count(), 1);
}

// Inputs of the item dialog by generation.
TEST_F(DocDialogs, ItemInputsByGeneration) {
  struct Case {
    int generation;
    bool unit, tax;
    int codeMax;
  };
  for (const Case c : {Case{2, false, false, 9999}, Case{3, true, true, 999999},
                       Case{6, false, true, 9999}, Case{9, true, true, 999999}}) {
    SCOPED_TRACE(c.generation);
    TVorkSaleReceipt sale;
    bool unit = false, tax = false;
    int codeMax = 0, department = -1, departmentMin = -1;
    QWidget* focus = nullptr;
    // Reads the controls and ends, so ExecuteNew returns false. The minimum department of 1 passed
    // below must appear both as the starting value and as the lower limit. The start values of -1
    // and the null focus expose a play that did not run.
    runner.Queue("TOperRecItemForm", {[&](QDialog& d) {
                   unit = Child<QLineEdit>(d, "UnitEdit").isEnabled();
                   tax = Child<fiscal::service::TPOSNumberEdit>(d, "TaxNEdit").isEnabled();
                   auto& code = Child<fiscal::service::TPOSNumberEdit>(d, "CodeNEdit");
                   codeMax = code.Max();
                   auto& dep = Child<fiscal::service::TPOSNumberEdit>(d, "DepartNEdit");
                   department = dep.Position();
                   departmentMin = dep.Min();
                   focus = d.focusWidget();
                 }});
    EXPECT_FALSE(item.ExecuteNew(c.generation, 1, sale));
    EXPECT_EQ(unit, c.unit);
    EXPECT_EQ(tax, c.tax);
    EXPECT_EQ(codeMax, c.codeMax);
    EXPECT_EQ(department, 1);
    EXPECT_EQ(departmentMin, 1);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), QStringLiteral("NameEdit"));
  }
}

// The type supplies the sign and the value is entered without one, so 12,5 as a surcharge gives
// 1250 and 1,25 as a money discount gives -12500. A percentage must lie above 0 and not exceed 100
// after rounding to hundredths, which is why 0,004 is refused like 0. A money amount of 0 is
// accepted.
TEST_F(DocDialogs, AdjustmentValues) {
  struct Case {
    const char* type;
    const char* value;
    bool accepted;
    bool isPercentage;
    int percentage;
    std::int64_t amount;
  };
  // clang-format off
  const Case cases[] = {
      {"процентная скидка", "0", false, true, 0, 0},
      {"процентная скидка", "100,01", false, true, 0, 0},
      {"процентная скидка", "100", true, true, -10000, 0},
      {"процентная надбавка", "12,5", true, true, 1250, 0},
      {"процентная надбавка", "0,004", false, true, 0, 0},
      {"процентная надбавка", "abc", false, true, 0, 0},
      {"денежная скидка", "0", true, false, 0, 0},
      {"денежная скидка", "1,25", true, false, 0, -12500},
      {"денежная надбавка", "3", true, false, 0, 30000},
      {"денежная надбавка", "-3", false, false, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.value);
    Ui().Clear();
    QueueAdj(c.type, c.value);
    Flush();
    int taxIndex = 2;
    WideString name;
    bool isPercentage = false;
    // The outputs start at 7 so that written values differ from untouched ones. A refusal must
    // leave the 7, while an accepted percentage sets the amount to 0 and an accepted amount sets
    // the percentage to 0.
    int percentage = 7;
    Currency amount = Money(7);
    const bool ok = adj.Execute(false, true, taxIndex, name, isPercentage, percentage, amount);
    EXPECT_EQ(ok, c.accepted);
    if (!ok) {
      EXPECT_EQ(Boxes(), std::vector<WideString>{kBadNumber});
      EXPECT_EQ(percentage, 7);
      continue;
    }
    EXPECT_EQ(name, u"Скидка");
    EXPECT_EQ(isPercentage, c.isPercentage);
    EXPECT_EQ(percentage, c.percentage);
    EXPECT_EQ(amount, Money(c.amount));
    EXPECT_EQ(taxIndex, 2);
  }
  // No type chosen; amounts not offered; a locked tax group.
  runner.Queue("TOperAdjForm", {Input("TypeCombo", "#-1"), PressOk()});
  int taxIndex = 1, percentage = 0;
  WideString name;
  bool isPercentage = false;
  Currency amount;
  Ui().Clear();
  EXPECT_FALSE(adj.Execute(false, true, taxIndex, name, isPercentage, percentage, amount));
  EXPECT_EQ(Boxes(), std::vector<WideString>{u"Необходимо выбрать тип скидки / надбавки!"});
  // Both start values are the opposite of what is expected, so the checks fail if the looking step
  // does not run.
  int types = 0;
  bool taxEnabled = true;
  runner.Queue("TOperAdjForm", {[&](QDialog& d) {
                 types = Child<QComboBox>(d, "TypeCombo").count();
                 taxEnabled = Child<fiscal::service::TPOSNumberEdit>(d, "TaxNEdit").isEnabled();
               }});
  EXPECT_FALSE(adj.Execute(true, false, taxIndex, name, isPercentage, percentage, amount));
  EXPECT_EQ(types, 2);
  EXPECT_FALSE(taxEnabled);
}

// An amount adjustment on a zero sum has no percentage the receipt could
// show: the item dialog refuses it and keeps the dialog open.
TEST_F(DocDialogs, AmountAdjustmentOnAZeroSumIsRefused) {
  TVorkSaleReceipt sale;
  QWidget* focus = nullptr;
  // The adjustment dialog opens inside this play at Press("AddAdjBtn"), while the price is still
  // 0. The first OK is refused. The price then becomes 5 and the second OK succeeds without the
  // adjustment being entered again, so the refusal must keep it in the list.
  runner.Queue("TOperRecItemForm",
               {Input("NameEdit", "Пакет"), Input("PriceEdit", "0"), Press("AddAdjBtn"), PressOk(),
                [&](QDialog& d) { focus = d.focusWidget(); }, Input("PriceEdit", "5"), PressOk()});
  QueueAdj("денежная скидка", "1");
  Flush();
  ASSERT_TRUE(item.ExecuteNew(7, 0, sale));
  EXPECT_EQ(Boxes(), std::vector<WideString>{kBadNumber});
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->objectName(), QStringLiteral("AdjList"));
  ASSERT_EQ(sale.Items().Count(), 1);
  EXPECT_EQ(sale.Items().Items(0).Adjustments().Count(), 1);
  // A price of 5 less the discount of 1 leaves 4, which is 40000 in raw units.
  EXPECT_EQ(sale.Items().Items(0).GetTotal(), Money(40000));
}

TEST_F(DocDialogs, PaymentButtonsByTypeAndGeneration) {
  struct Case {
    int generation;
    int docType;
    const char* enabled;  // cash, credit, card, cash+credit, cash+card
  };
  // Each character stands for one button in the order of names. For type 1, generation 2 offers
  // cash, credit and card, and generation 3 adds the two mixed payments. Type 2 is down to cash on
  // generation 2, and on generation 3 it has the three single payments.
  const Case cases[] = {
      {2, 2, "10000"}, {2, 1, "11100"}, {2, 7, "10000"},
      {3, 1, "11111"}, {3, 2, "11100"}, {9, 8, "11100"},
  };
  const char* names[] = {"CashRBtn", "CreditRBtn", "CardRBtn", "CashCreditRBtn", "CashCardRBtn"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.generation) + "/" + std::to_string(c.docType));
    reg.generation = c.generation;
    std::string enabled;
    QString caption;
    ASSERT_FALSE(RunReceipt(c.docType, {[&](QDialog& d) {
                              for (const char* n : names)
                                enabled += Child<QRadioButton>(d, n).isEnabled() ? '1' : '0';
                              caption = d.windowTitle();
                            }}));
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_FALSE(caption.isEmpty());
    EXPECT_TRUE(caption.at(0).isUpper());
  }
  // A mixed payment chosen on generation 3 passes to cash on a refund.
  reg.generation = 3;
  // The play ends without OK, yet the chosen button stays set in the shared dialog object. The
  // next run offers cash alone, so it meets a choice it cannot keep and has to replace it.
  RunReceipt(1, {Input("CashCardRBtn", "1")});
  reg.generation = 2;
  bool cashChosen = false;
  RunReceipt(2, {[&](QDialog& d) { cashChosen = Child<QRadioButton>(d, "CashRBtn").isChecked(); }});
  EXPECT_TRUE(cashChosen);
  // Any other type: false at once, nothing shown.
  const std::size_t shown = runner.ShownDialogs().size();
  // Type 5 belongs to the cash dialog, as CashDocuments shows. Comparing the number of dialogs
  // shown proves that the receipt dialog was not opened at all, which a false result alone could
  // also mean after a cancel.
  EXPECT_FALSE(receipt.Execute(reg.Generation(), reg.EcrModel(), 0, 5, doc, tmpl));
  EXPECT_EQ(runner.ShownDialogs().size(), shown);
}

TEST_F(DocDialogs, PaymentFieldsShownByPayment) {
  struct Case {
    int docType;
    const char* payment;
    const char* shown;  // cash sum, cashless sum, information
  };
  // Type 1 asks for the cash sum when paid in cash, for both sums when mixed and for the payment
  // information on credit. Type 7 paid by card also asks for the information, while type 2 shows
  // none of the three fields.
  const Case cases[] = {
      {1, "CashRBtn", "100"},   {1, "CreditRBtn", "001"}, {1, "CashCardRBtn", "110"},
      {7, "CashRBtn", "000"},   {7, "CardRBtn", "001"},   {2, "CashRBtn", "000"},
      {2, "CreditRBtn", "000"},
  };
  reg.generation = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.docType) + c.payment);
    std::string shown;
    RunReceipt(c.docType, {Input(c.payment, "1"), [&](QDialog& d) {
                             // isVisibleTo asks whether the field would be seen if the dialog were
                             // on screen, so the result depends on the payment and not on the
                             // state of the window.
                             for (const char* n : {"CashSumEdit", "CashlessSumEdit", "PayInfoEdit"})
                               shown += Child<QLineEdit>(d, n).isVisibleTo(&d) ? '1' : '0';
                           }});
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(DocDialogs, ReceiptRefusals) {
  struct Case {
    const char* payment;
    const char* cash;
    const char* cashless;
    WideString message;
    const char* focus;
  };
  // The sums are checked cash first: with 10 in cash and nothing in the second field the complaint
  // moves to CashlessSumEdit. In each row the focus must land on the field at fault.
  const Case cases[] = {
      {"CashRBtn", "", "", kSumRequired, "CashSumEdit"},
      {"CashRBtn", "x", "", kBadNumber, "CashSumEdit"},
      {"CashRBtn", "-1", "", kBadNumber, "CashSumEdit"},
      {"CashCreditRBtn", "10", "", kSumRequired, "CashlessSumEdit"},
      {"CashCreditRBtn", "10", "1,2,3", kBadNumber, "CashlessSumEdit"},
  };
  reg.generation = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payment + std::string(" ") + c.cash + "/" + c.cashless);
    Ui().Clear();
    // This item is taken by the AddBtn press that follows the first OK. That first OK is refused
    // for want of items in every row, which also shows that the shared dialog starts each run with
    // an empty list.
    QueueItem("Хлеб", "10", "");
    QString focus;
    EXPECT_FALSE(
        RunReceipt(1, {PressOk(), Press("AddBtn"), Input(c.payment, "1"),
                       Input("CashSumEdit", c.cash), Input("CashlessSumEdit", c.cashless),
                       PressOk(), [&](QDialog& d) { focus = d.focusWidget()->objectName(); }}));
    EXPECT_EQ(Boxes(), (std::vector<WideString>{
                           u"Необходимо указать данные хотя бы одной позиции чека!", c.message}));
    EXPECT_EQ(focus, QString::fromLatin1(c.focus));
    // An empty failure text for each dialog shown means the play's steps were carried out, so the
    // false result comes from the refusal under test.
    for (const auto& shown : runner.ShownDialogs()) EXPECT_EQ(shown.failure, "");
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(tmpl, nullptr);
  }
}

// A whole receipt on generation 3: items with and without a quantity, an
// item adjustment, a receipt adjustment with its header line, voids of an
// item and of the adjustment, then OK with a mixed payment.
TEST_F(DocDialogs, WholeReceiptWithVoids) {
  reg.generation = 3;
  std::vector<QString> lines;
  // The plays are collected in opening order: the first item, the percentage opened from inside
  // it, the second item, then the receipt adjustment. The second item sets no department and gets
  // 1, the minimum passed to RunReceipt.
  QueueItem("Сыр", "10,5", "1,500",
            {Input("UnitEdit", "кг"), Input("PackagingRBtn", "1"), Input("DepartNEdit", "2"),
             Input("CodeNEdit", "12345"), Press("AddAdjBtn")});
  QueueAdj("процентная скидка", "5");
  QueueItem("Доставка", "100", "");
  QueueAdj("денежная скидка", "1", "Купон");
  ASSERT_TRUE(
      RunReceipt(1,
                 {Press("AddBtn"), Press("AddBtn"), Press("AddAdjBtn"), Select(0), Press("VoidBtn"),
                  Select(4), Press("VoidBtn"), [&](QDialog& d) { lines = ListLines(d); },
                  // Neither the void copy nor the voided line may be voided again.
                  Select(0),
                  [](QDialog& d) {
                    EXPECT_FALSE(Child<QPushButton>(d, "VoidBtn").isEnabled());
                    EXPECT_FALSE(Child<QPushButton>(d, "EditBtn").isEnabled());
                  },
                  Input("AccountEdit", "42"), Input("CashCardRBtn", "1"),
                  Input("CashSumEdit", "50"), Input("CashlessSumEdit", "64,25"), PressOk()},
                 1));
  // clang-format off
  const std::vector<QString> expected = {
      "Сыр|Т|2|12345|-5,00%|10,5|1,500кг",
      "Доставка|Т|1|0||100|+",  // the type stays as last chosen
      "Сыр|АТ|2|12345|-5,00%|10,5|1,500кг",
      "--- Скидки / надбавки на чек: ---|---|---|---|---|---|---",
      "Купон|СН|||||-1,00 р.",
      "Купон|АСН|||||-1,00 р.",
  };
  // clang-format on
  EXPECT_EQ(lines, expected);

  auto* sale = dynamic_cast<TVorkSaleReceipt*>(doc.get());
  ASSERT_NE(sale, nullptr);
  ASSERT_NE(dynamic_cast<TVorkFiscalTemplate*>(tmpl.get()), nullptr);
  EXPECT_EQ(sale->Account, u"42");
  EXPECT_EQ(sale->PayType, vorkfprt::mptCashCard);
  EXPECT_EQ(sale->CashSum, Money(500000));
  EXPECT_EQ(sale->CashlessSum, Money(642500));
  ASSERT_EQ(sale->Items().Count(), 3);
  // Voiding leaves the original with Void unset and appends a marked copy. The copy must repeat
  // quantity, digits, department, unit and the item's own adjustments to cancel the same amount.
  const TVorkReceiptItem& copy = sale->Items().Items(2);
  EXPECT_TRUE(copy.Void);
  EXPECT_FALSE(sale->Items().Items(0).Void);
  EXPECT_EQ(copy.Quantity, 1500);
  EXPECT_EQ(copy.QuantityDigits, 3);
  EXPECT_EQ(copy.Department, 2);
  EXPECT_EQ(copy.UnitName, u"кг");
  ASSERT_EQ(copy.Adjustments().Count(), 1);
  EXPECT_EQ(dynamic_cast<const TVorkPercentageAdj&>(copy.Adjustments().Items(0)).Percent, -500);
  ASSERT_EQ(sale->Adjustments().Count(), 2);
  EXPECT_TRUE(sale->Adjustments().Items(1).Void);
  EXPECT_EQ(dynamic_cast<const TVorkAmountAdj&>(sale->Adjustments().Items(1)).Amount,
            Money(-10000));
  EXPECT_EQ(sale->Adjustments().Items(1).Name, u"Купон");
}

// The list's keys and double clicks, deleting lines and where the
// selection goes.
TEST_F(DocDialogs, ListCommandsAndKeys) {
  reg.generation = 7;
  std::vector<std::vector<QString>> snapshots;
  const auto snap = [&](QDialog& d) { snapshots.push_back(ListLines(d)); };
  // The start value of -2 tells a step that did not run from -1, which indexOfTopLevelItem returns
  // when there is no current line.
  int selected = -2;
  const auto current = [&](QDialog& d) {
    auto& list = Child<QTreeWidget>(d, "ItemList");
    selected = list.indexOfTopLevelItem(list.currentItem());
  };
  QueueItem("А1", "1", "");  // Insert
  QueueItem("А2", "2", "");  // double click on no line
  // Shift+Enter on line 0.
  nested_.emplace_back("TOperRecItemForm", std::vector<Step>{Input("NameEdit", "Б1"), PressOk()});
  QueueAdj("процентная надбавка", "1", "Н1");  // Shift+Insert
  QueueAdj("процентная надбавка", "2", "Н2");
  RunReceipt(1, {Key("ItemList", Qt::Key_Insert),
                 [](QDialog& d) {
                   auto& list = Child<QTreeWidget>(d, "ItemList");
                   // The point lies two pixels above the lower edge of the viewport, below the
                   // single line present, so the double click hits no line and must add an item.
                   // Item views receive mouse events on their viewport, so the event goes there
                   // and not to the list itself.
                   QMouseEvent dbl(QEvent::MouseButtonDblClick,
                                   QPointF(5, list.viewport()->height() - 2), QPointF(),
                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                   QApplication::sendEvent(list.viewport(), &dbl);
                 },
                 Select(0), Key("ItemList", Qt::Key_Return, Qt::ShiftModifier),
                 Key("ItemList", Qt::Key_Insert, Qt::ShiftModifier), Press("AddAdjBtn"), snap,
                 // The header line itself stays.
                 Select(2), Key("ItemList", Qt::Key_Delete), snap,
                 // The first adjustment: the selection moves to the line now there.
                 Select(3), Key("ItemList", Qt::Key_Delete), current, snap,
                 // The last one takes the header with it.
                 Key("ItemList", Qt::Key_Delete), snap,
                 // An item: the selection goes to the last line.
                 Select(1), Press("DeleteBtn"), snap,
                 // A void copy cannot be deleted.
                 Select(0), Key("ItemList", Qt::Key_Delete, Qt::ShiftModifier), Select(1),
                 Key("ItemList", Qt::Key_Delete), snap});
  // The six snapshots hold 5, 5, 4, 2, 1 and 2 lines: two items, the header and two adjustments;
  // the same after the header refused deletion; one adjustment less; the last adjustment gone with
  // its header; one item deleted; then the remaining item and its void copy.
  ASSERT_EQ(snapshots.size(), 6u);
  EXPECT_EQ(snapshots[0].size(), 5u);
  EXPECT_EQ(snapshots[0][0].left(2), QStringLiteral("Б1"));
  EXPECT_EQ(snapshots[1], snapshots[0]);
  EXPECT_EQ(selected, 3);
  ASSERT_EQ(snapshots[2].size(), 4u);
  EXPECT_TRUE(snapshots[2][3].startsWith(QStringLiteral("Н2")));
  EXPECT_EQ(snapshots[3].size(), 2u);
  EXPECT_EQ(snapshots[4].size(), 1u);
  EXPECT_TRUE(snapshots[4][0].startsWith(QStringLiteral("Б1")));
  ASSERT_EQ(snapshots[5].size(), 2u);  // Б1 voided, its copy kept
  EXPECT_TRUE(snapshots[5][1].startsWith(QStringLiteral("Б1|АУ")));
  // No play may be left over: a command that failed to open its dialog would leave that dialog's
  // play waiting.
  EXPECT_EQ(runner.Pending(), 0u);
  for (const auto& s : runner.ShownDialogs()) EXPECT_TRUE(s.failure.empty()) << s.failure;
}

// Generations without composed documents offer neither "+%" nor "А".
TEST_F(DocDialogs, ReceiptAdjustmentsOnlyOnComposingGenerations) {
  for (int generation : {1, 2, 6, 8}) {
    SCOPED_TRACE(generation);
    reg.generation = generation;
    QueueItem("Хлеб", "10", "");
    bool adjEnabled = true, voidEnabled = true;
    // The buttons are not the only way in, so the Shift+Insert and Shift+Delete keys are tried
    // too. No play is queued for an adjustment dialog, and the list must still have its single
    // line afterwards, with neither a header nor a void copy.
    RunReceipt(2, {Press("AddBtn"), Key("ItemList", Qt::Key_Insert, Qt::ShiftModifier),
                   Key("ItemList", Qt::Key_Delete, Qt::ShiftModifier), [&](QDialog& d) {
                     adjEnabled = Child<QPushButton>(d, "AddAdjBtn").isEnabled();
                     voidEnabled = Child<QPushButton>(d, "VoidBtn").isEnabled();
                     EXPECT_EQ(ListLines(d).size(), 1u);
                   }});
    EXPECT_FALSE(adjEnabled);
    EXPECT_FALSE(voidEnabled);
  }
  EXPECT_EQ(runner.Pending(), 0u);
}

// Cancelling after items were added hands nothing out and keeps nothing.
TEST_F(DocDialogs, CancelLeavesNothingBehind) {
  reg.generation = 9;
  // The money discount is opened from inside the item and the percentage from the receipt, so the
  // cancel has to drop an item, its own adjustment and a receipt adjustment together.
  QueueItem("Хлеб", "10", "1", {Press("AddAdjBtn")});
  QueueAdj("денежная скидка", "1");
  QueueAdj("процентная скидка", "3");
  EXPECT_FALSE(RunReceipt(
      1, {Press("AddBtn"), Press("AddAdjBtn"), Input("CashSumEdit", "10"), PressCancel()}));
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(tmpl, nullptr);
  std::size_t lines = 99;
  // Runs the same dialog object again to see whether anything survived the cancel. The count must
  // be 0, so the adjustment header has to be gone as well; 99 would mean the step did not run.
  RunReceipt(1, {[&](QDialog& d) { lines = ListLines(d).size(); }});
  EXPECT_EQ(lines, 0u);
}

// The template by generation and format inputs.
TEST_F(DocDialogs, ReceiptTemplatesByFormat) {
  struct Case {
    int generation;
    vorkfprt::TVorkEcrModel model;
    std::vector<Step> format;
    const char* kind;  // "receipt", "custom", "fiscal"
    int copies, flags, hCopies, vCopies, fiscalCopy;
  };
  // The first format gives a receipt template whose Copies comes from the vertical copies input.
  // The other two give a custom template, in which the fiscal copy is counted from zero, so an
  // input of 6 is stored as 5. Generation 7 takes no format inputs and gives a fiscal template.
  // One dialog object serves all rows, so a row states the inputs it depends on.
  const std::vector<Case> cases = {
      {2,
       vorkfprt::memTbF,
       {Input("FormatCombo", "#0"), Input("VCopiesNEdit", "2")},
       "receipt",
       2,
       0,
       0,
       0,
       0},
      {8,
       vorkfprt::memTaK,
       {Input("FormatCombo", "#1"), Input("RotateCheck", "1"), Input("EjectDownCheck", "1"),
        Input("HCopiesNEdit", "2"), Input("VCopiesNEdit", "1"), Input("FiscalCopyNEdit", "6")},
       "custom",
       0,
       6,
       2,
       1,
       5},
      {2,
       vorkfprt::memTbF,
       {Input("FormatCombo", "#2"), Input("RotateCheck", "0"), Input("VCopiesNEdit", "3")},
       "custom",
       0,
       1,
       0,
       3,
       0},
      {7, vorkfprt::memTcK, {}, "fiscal", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    reg.generation = c.generation;
    reg.ecrModel = c.model;
    QueueItem("Хлеб", "10", "");
    std::vector<Step> steps = {Press("AddBtn")};
    // The format goes in before the sum and the final OK, because choosing a format decides which
    // of the copy and rotation inputs are enabled.
    steps.insert(steps.end(), c.format.begin(), c.format.end());
    steps.insert(steps.end(), {Input("CashSumEdit", "10"), PressOk()});
    ASSERT_TRUE(RunReceipt(1, steps));
    ASSERT_NE(tmpl, nullptr);
    if (std::string(c.kind) == "receipt") {
      auto* r = dynamic_cast<TVorkReceiptTemplate*>(tmpl.get());
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->Copies, c.copies);
    } else if (std::string(c.kind) == "custom") {
      auto* t = dynamic_cast<TVorkCustomTemplate*>(tmpl.get());
      ASSERT_NE(t, nullptr);
      // Tells the custom template of a receipt from that of the programmable form, where
      // ProgrammableFormDocument expects the flag to be set.
      EXPECT_FALSE(t->FormDocument);
      EXPECT_EQ(t->Flags, c.flags);
      EXPECT_EQ(t->HCopies, c.hCopies);
      EXPECT_EQ(t->VCopies, c.vCopies);
      EXPECT_EQ(t->FiscalCopy, c.fiscalCopy);
      EXPECT_GT(t->Layout().Count(), 0);  // the built-in layout
    } else {
      auto* t = dynamic_cast<TVorkFiscalTemplate*>(tmpl.get());
      ASSERT_NE(t, nullptr);
      EXPECT_GT(t->Layout().Count(), 0);
    }
  }
}

// The format inputs by generation, format and model.
TEST_F(DocDialogs, FormatInputs) {
  struct Case {
    int generation;
    vorkfprt::TVorkEcrModel model;
    int format;           // -1: not offered
    int formats;          // entries of the list
    const char* enabled;  // list, rotation, eject, h copies, v copies, fiscal copy, layout file
  };
  // Each character is one control in the order of names below. Generation 6 appears with two
  // models because the eject input is enabled for memTaF and disabled for memTbF at the same
  // format. On generation 7 the layout file alone is enabled, so no format is chosen there.
  const Case cases[] = {
      {1, vorkfprt::memTaF, 0, 2, "1000100"}, {1, vorkfprt::memTaF, 1, 2, "1101100"},
      {2, vorkfprt::memTbF, 1, 3, "1101110"}, {2, vorkfprt::memTbF, 2, 3, "1100101"},
      {6, vorkfprt::memTaF, 1, 3, "1111110"}, {6, vorkfprt::memTbF, 1, 3, "1101110"},
      {8, vorkfprt::memTaK, 1, 3, "1111110"}, {7, vorkfprt::memTcK, -1, 3, "0000001"},
  };
  const char* names[] = {"FormatCombo",  "RotateCheck",     "EjectDownCheck", "HCopiesNEdit",
                         "VCopiesNEdit", "FiscalCopyNEdit", "LayoutFileEdit"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.generation) + "/" + std::to_string(c.format));
    reg.generation = c.generation;
    reg.ecrModel = c.model;
    std::string enabled;
    int formats = -1;
    std::vector<Step> steps;
    // A value beginning with "#" picks the entry by its index and not by its text, so the test
    // does not depend on the wording of the formats.
    if (c.format >= 0) steps.push_back(Input("FormatCombo", "#" + QString::number(c.format)));
    steps.push_back([&](QDialog& d) {
      // Looks the controls up as plain widgets because the list mixes combo boxes, check boxes and
      // edits. The characters are appended in the order of names, which must match the columns of
      // the table.
      for (const char* n : names) enabled += d.findChild<QWidget*>(n)->isEnabled() ? '1' : '0';
      formats = Child<QComboBox>(d, "FormatCombo").count();
    });
    RunReceipt(1, steps);
    EXPECT_EQ(enabled, c.enabled);
    if (c.format >= 0) {
      EXPECT_EQ(formats, c.formats);
    }
  }
}

// The layout file: chosen through the file request, and a file that cannot
// be read shown by the error box with the dialog left open.
TEST_F(DocDialogs, LayoutFile) {
  // The process id in the folder name keeps test processes that run at the same time from deleting
  // each other's files at the end.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("doc_dialogs_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string good = (dir / "receipt.slp").string();
  {
    // The good file is written by the layout class itself, so the test needs no stored sample. The
    // block closes the stream before the dialog reads the file; without it, part of the data could
    // still sit in the buffer.
    TVorkLayout layout;
    layout.SetDefaultLayout();
    std::ofstream out(good, std::ios::binary);
    layout.WriteToStream(out);
  }
  const std::string missing = (dir / "missing.slp").string();
  reg.generation = 9;
  // Scripted answer to the file request that LayoutFileBtn will make. The path is not created, so
  // the first OK fails on loading. The name is then replaced by the good path with blanks around
  // it, which the dialog has to drop.
  Ui().QueueText(fiscal::Utf8ToWide(missing));
  QueueItem("Хлеб", "10", "");
  QString chosen;
  bool stillOpen = false;
  ASSERT_TRUE(RunReceipt(
      1, {Press("AddBtn"), Input("CashSumEdit", "10"), Press("LayoutFileBtn"),
          [&](QDialog& d) { chosen = Child<QLineEdit>(d, "LayoutFileEdit").text(); }, PressOk(),
          [&](QDialog& d) { stillOpen = d.isVisible(); },
          Input("LayoutFileEdit", QString::fromStdString(" " + good + " ")), PressOk()}));
  EXPECT_EQ(chosen, QString::fromStdString(missing));
  EXPECT_TRUE(stillOpen);
  const auto requests = Ui().Requests();
  // The order matters: first the file request from the button, then the error box from the refused
  // OK. A third entry would mean that the good file had been complained about as well.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].kind, fiscal::ScriptedUiServices::Kind::FileName);
  EXPECT_EQ(requests[0].file.caption, u"Открыть файл разметки документа");
  EXPECT_EQ(requests[0].file.filter, u"Файлы разметки документов (*.slp);;Все файлы (*)");
  EXPECT_EQ(requests[0].file.defaultSuffix, u"slp");
  EXPECT_FALSE(requests[0].file.save);
  EXPECT_EQ(requests[1].kind, fiscal::ScriptedUiServices::Kind::MessageBox);
  EXPECT_EQ(requests[1].flags & fiscal::mb::MB_ICONMASK, fiscal::mb::MB_ICONERROR);
  // rfind with position 0 tests for a prefix. The text after the line break is left unchecked
  // because it describes the read failure itself.
  EXPECT_EQ(requests[1].text.rfind(u"Ошибка загрузки разметки документа:\r\n", 0), 0u);
  auto* t = dynamic_cast<TVorkFiscalTemplate*>(tmpl.get());
  ASSERT_NE(t, nullptr);
  EXPECT_GT(t->Layout().Count(), 0);
  // "X" clears the name.
  QString cleared = "x";
  RunReceipt(1, {Input("LayoutFileEdit", "a.slp"), Press("LayoutClearBtn"),
                 [&](QDialog& d) { cleared = Child<QLineEdit>(d, "LayoutFileEdit").text(); }});
  EXPECT_TRUE(cleared.isEmpty());
  std::filesystem::remove_all(dir);
}

TEST_F(DocDialogs, CashDocuments) {
  // One play passes through both refusals before succeeding: the empty sum, then -5, then 100,5,
  // which is 1005000 raw. The dialog must stay open after each refused OK for the later steps to
  // reach it.
  runner.Queue("TOperCashForm", {PressOk(), Input("SumEdit", "-5"), PressOk(),
                                 Input("AccountEdit", "7"), Input("SumEdit", "100,5"), PressOk()});
  ASSERT_TRUE(cash.Execute(2, 5, doc, tmpl));
  EXPECT_EQ(Boxes(), (std::vector<WideString>{kSumRequired, kBadNumber}));
  auto* in = dynamic_cast<TVorkCashInDocument*>(doc.get());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Sum, Money(1005000));
  EXPECT_EQ(in->Account, u"7");
  EXPECT_NE(dynamic_cast<TVorkReceiptTemplate*>(tmpl.get()), nullptr);
  EXPECT_EQ(runner.ShownDialogs().back().caption.at(0).isUpper(), true);

  // Generation 9: the fiscal template; rotation and eject cleared and off.
  std::string enabled;
  // Reads the inputs between entering the sum and OK, so the run is still accepted and its
  // document and template can be checked. Type 6 gives a cash-out document where type 5 above gave
  // a cash-in one.
  runner.Queue(
      "TOperCashForm",
      {Input("SumEdit", "1"),
       [&](QDialog& d) {
         for (const char* n : {"RotateCheck", "EjectDownCheck", "VCopiesNEdit", "LayoutFileEdit"})
           enabled += d.findChild<QWidget*>(n)->isEnabled() ? '1' : '0';
       },
       PressOk()});
  ASSERT_TRUE(cash.Execute(9, 6, doc, tmpl));
  EXPECT_EQ(enabled, "0001");
  EXPECT_NE(dynamic_cast<TVorkCashOutDocument*>(doc.get()), nullptr);
  EXPECT_NE(dynamic_cast<TVorkFiscalTemplate*>(tmpl.get()), nullptr);
  // Other types: false at once; cancel hands nothing out.
  doc.reset();
  tmpl.reset();
  // Type 1 is a receipt, which this dialog does not handle. No play is queued because no dialog
  // may open.
  EXPECT_FALSE(cash.Execute(2, 1, doc, tmpl));
  runner.Queue("TOperCashForm", {Input("SumEdit", "1"), PressCancel()});
  EXPECT_FALSE(cash.Execute(2, 6, doc, tmpl));
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(tmpl, nullptr);
}

TEST_F(DocDialogs, ProgrammableFormOperations) {
  struct Case {
    int generation;
    std::vector<int> codes;
  };
  // The codes are read from the entries' item data and differ from the entries' positions. At
  // index 2, generation 2 has code 4 while generation 8 has code 5, so an index must not be taken
  // for a document type.
  const Case cases[] = {
      {2, {1, 2, 4, 5, 6}},
      {6, {1, 2, 4, 5, 6, 7, 8, 9}},
      {8, {1, 2, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    reg.generation = c.generation;
    std::vector<int> codes;
    runner.Queue("TOperFormDocForm", {[&](QDialog& d) {
                   auto& list = Child<QComboBox>(d, "OperationCombo");
                   for (int i = 0; i < list.count(); ++i) codes.push_back(list.itemData(i).toInt());
                   EXPECT_EQ(list.currentIndex(), 0);
                 }});
    EXPECT_FALSE(formDoc.Execute(reg.Generation(), reg.EcrModel(), doc, tmpl));
    EXPECT_EQ(codes, c.codes);
  }
}

// The slip format with 2 horizontal and 1 vertical copies takes a fiscal
// copy up to 6; the document is a receipt with one line.
TEST_F(DocDialogs, ProgrammableFormDocument) {
  // Generation and model have to be set before Execute, which receives them as arguments and
  // decides the offered formats and copy limits from them.
  reg.generation = 8;
  reg.ecrModel = vorkfprt::memTaK;
  bool seventh = true;
  runner.Queue(
      "TOperFormDocForm",
      {Input("OperationCombo", "#0"), Input("FormatCombo", "#0"), Input("HCopiesNEdit", "2"),
       Input("VCopiesNEdit", "1"),
       [&](QDialog& d) { seventh = SetDialogInput(d, "FiscalCopyNEdit", "7"); },
       Input("FiscalCopyNEdit", "6"), Input("CreditRBtn", "1"), Input("DescriptionEdit", "Услуги"),
       Input("DepartNEdit", "3"), Input("TaxNEdit", "2"), Input("AccountEdit", "9"), PressOk(),
       Input("SumEdit", "250"), PressOk()});
  // The first OK is pressed with the sum still empty and refused; the values entered before it
  // must survive, because only the sum is added before the second OK.
  ASSERT_TRUE(formDoc.Execute(reg.Generation(), reg.EcrModel(), doc, tmpl));
  EXPECT_FALSE(seventh);
  EXPECT_EQ(Boxes(), std::vector<WideString>{kSumRequired});
  auto* sale = dynamic_cast<TVorkSaleReceipt*>(doc.get());
  ASSERT_NE(sale, nullptr);
  EXPECT_EQ(sale->PayType, vorkfprt::mptCredit);
  EXPECT_EQ(sale->CashSum, Money(2500000));
  EXPECT_EQ(sale->Account, u"9");
  ASSERT_EQ(sale->Items().Count(), 1);
  const TVorkReceiptItem& line = sale->Items().Items(0);
  EXPECT_EQ(line.Name, u"Услуги");
  // The single line carries the whole sum as its price: 250 is 2500000 raw, equal to CashSum even
  // though the payment is credit. Its quantity is 0, unlike the -1 that the item dialog stores for
  // an empty quantity.
  EXPECT_EQ(line.Price, Money(2500000));
  EXPECT_EQ(line.Department, 3);
  EXPECT_EQ(line.TaxIndex, 2);
  EXPECT_EQ(line.Quantity, 0);
  auto* t = dynamic_cast<TVorkCustomTemplate*>(tmpl.get());
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->FormDocument);
  EXPECT_EQ(t->HCopies, 2);
  EXPECT_EQ(t->VCopies, 1);
  // Entered as 6 and counted from zero in the template, as in ReceiptTemplatesByFormat.
  EXPECT_EQ(t->FiscalCopy, 5);
  EXPECT_EQ(t->Flags, 0);

  // A cash document; on generation 2 a refund pays only in cash and has no
  // description.
  reg.generation = 2;
  std::string enabled;
  // On generation 2 the entries carry the codes 1, 2, 4, 5 and 6, so "#1" is code 2, the refund,
  // and "#3" is code 5, the cash-in document. The inputs are read while the refund is chosen, then
  // the operation changes within the same run.
  runner.Queue("TOperFormDocForm",
               {Input("OperationCombo", "#1"),
                [&](QDialog& d) {
                  for (const char* n :
                       {"CashRBtn", "CreditRBtn", "CardRBtn", "DescriptionEdit", "DepartNEdit"})
                    enabled += d.findChild<QWidget*>(n)->isEnabled() ? '1' : '0';
                },
                Input("OperationCombo", "#3"), Input("SumEdit", "5"), PressOk()});
  ASSERT_TRUE(formDoc.Execute(reg.Generation(), reg.EcrModel(), doc, tmpl));
  EXPECT_EQ(enabled, "10000");
  auto* in = dynamic_cast<TVorkCashInDocument*>(doc.get());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Sum, Money(50000));
}

TEST_F(DocDialogs, TemplateSettingsForm) {
  // The form is constructed with the fixture and not run here, so its name and title must already
  // be set by the constructor.
  EXPECT_EQ(templateForm.objectName(), QStringLiteral("TOperTemplateForm"));
  EXPECT_EQ(templateForm.windowTitle(), QStringLiteral("Настройки шаблона документа"));
}

}  // namespace
}  // namespace kalvimo
