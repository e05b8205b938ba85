// Layout trees: item classes, placement and uniqueness, measuring and the
// order and positions in which properties reach the register.
#include "component/vorkdocs/vork_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/component/vorkdocs/recording_register.h"

namespace vorkdocs {
namespace {

using testing::RecordingRegister;
using Calls = std::vector<std::string>;

// Amounts are given in raw units, the same integers that appear in the recorded calls: Raw(123400)
// shows up as 123400 in an AddItem string.
Currency Raw(std::int64_t raw) { return Currency::FromRaw(raw); }

// Only EVorkTmplError is caught, so an exception of an unrelated type escapes and fails the test.
// When f does not throw, the returned marker differs from the expected texts, so a missing
// exception shows up as an ordinary mismatch.
template <class F>
WideString MessageOf(F f) {
  try {
    f();
  } catch (const EVorkTmplError& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

TEST(VorkLayoutClassesTest, TypeCodesNamesAndMultiplicity) {
  // Codes 0 to 35 must be contiguous. A new item class has to move this bound and the first code
  // past the end, 36, in the loop over unknown codes below.
  for (int code = 0; code <= 35; ++code) {
    const TVorkItemClass& c = LayoutItemClass(code);
    EXPECT_EQ(c.ItemType, code);
    // The item gets a pointer to its owner but is held by the unique_ptr, not by the layout's
    // list. Declared first, the owner is destroyed after the item.
    TVorkLayout owner;
    std::unique_ptr<TVorkLayoutItem> item = c.Create(&owner);
    // Addresses are compared, not contents: there is one descriptor object per class, and the
    // tables below rely on that identity as well.
    EXPECT_EQ(&item->ItemClass(), &c) << c.ClassName;
    EXPECT_EQ(item->ItemType(), code) << c.ClassName;
    EXPECT_EQ(item->AllowMultiple(), code == 0 || code == 1 || code == 5 || code == 33)
        << c.ClassName;
    EXPECT_FALSE(item->ItemName().empty());
  }
  EXPECT_EQ(LayoutItemClass(13).ItemName(), u"Сумма налогов по ставке 0");
  EXPECT_EQ(LayoutItemClass(17).ItemName(), u"Сумма налогов по ставке 4");
  EXPECT_EQ(LayoutItemClass(18).ItemName(), u"Строка заголовка 1");
  EXPECT_EQ(LayoutItemClass(21).ItemName(), u"Строка заголовка 4");
  // Two codes share one name, so an item name does not identify a class; the type code does.
  EXPECT_EQ(LayoutItemClass(0).ItemName(), LayoutItemClass(1).ItemName());
  EXPECT_EQ(TVorkPropTaxSum3::Class().Number, 3);
  EXPECT_TRUE(TVorkPropTaxSum3::Class().InheritsFrom(TVorkPropSum::Class()));
  EXPECT_TRUE(TVorkPropFixedText::Class().InheritsFrom(TVorkPropCustom::Class()));
  EXPECT_TRUE(TVorkLayout::Class().InheritsFrom(TVorkPropertyGroup::Class()));
  EXPECT_FALSE(TVorkPropTotal::Class().InheritsFrom(TVorkPropCustom::Class()));
  // -1 and 36 lie directly outside the valid range at either end, 1000 far beyond it.
  for (int code : {-1, 36, 1000}) {
    EXPECT_THROW(LayoutItemClass(code), EVorkTmplUnknownItem);
    EXPECT_EQ(MessageOf([&] { LayoutItemClass(code); }),
              u"Попытка включения реквизита неизвестного типа");
  }
}

TEST(VorkLayoutPlacementTest, GroupsAcceptTheirClassesOnly) {
  struct Case {
    const char* name;
    const TVorkItemClass& group;  // where inside the root: directly (null group) or in this
    const TVorkItemClass& item;
    bool accepted;
  };
  const Case cases[] = {
      {"root takes a total", TVorkLayout::Class(), TVorkPropTotal::Class(), true},
      {"root takes a tax sum", TVorkLayout::Class(), TVorkPropTaxSum2::Class(), true},
      {"root takes a nested layout", TVorkLayout::Class(), TVorkLayout::Class(), true},
      {"root refuses an item name", TVorkLayout::Class(), TVorkPropRecItemName::Class(), false},
      {"root refuses an item adjustment group", TVorkLayout::Class(), TVorkItemAdjGroup::Class(),
       false},
      {"item group takes an item name", TVorkRecItemGroup::Class(), TVorkPropRecItemName::Class(),
       true},
      {"item group takes a barcode", TVorkRecItemGroup::Class(), TVorkPropBarcode::Class(), true},
      {"item group refuses a total", TVorkRecItemGroup::Class(), TVorkPropTotal::Class(), false},
      {"item group refuses a receipt adjustment name", TVorkRecItemGroup::Class(),
       TVorkPropRecAdjName::Class(), false},
      {"receipt adjustment group takes its data", TVorkRecAdjGroup::Class(),
       TVorkPropRecAdjData::Class(), true},
      {"receipt adjustment group refuses item data", TVorkRecAdjGroup::Class(),
       TVorkPropRecItemData::Class(), false},
  };
  for (const auto& c : cases) {
    TVorkLayout layout;
    TVorkLayoutGroup* target = &layout;
    // TVorkLayout::Class() in the group column stands for the root itself. Any other group is
    // first added to the root, and the item is then tried inside it.
    if (&c.group != &TVorkLayout::Class())
      target = &static_cast<TVorkLayoutGroup&>(layout.AddItem(c.group));
    // Inside a property group the group around it decides.
    auto& inner = target->Add<TVorkPropertyGroup>();
    if (c.accepted) {
      EXPECT_NO_THROW(inner.AddItem(c.item)) << c.name;
    } else {
      // The message ends with the name of the refused item, so the expected text is built from the
      // class under test.
      EXPECT_EQ(MessageOf([&] { inner.AddItem(c.item); }),
                u"Попытка включения реквизита недопустимого типа: " + c.item.ItemName())
          << c.name;
      // A refusal has to come before the list changes, or the group would be left holding an item
      // it does not accept.
      EXPECT_EQ(inner.Count(), 0) << c.name;
    }
  }
  // A group that is not in a layout holds anything.
  TVorkPropertyGroup loose(nullptr);
  EXPECT_NO_THROW(loose.Add<TVorkPropRecAdjData>());
  // A root refuses this same class in the table above. Here it goes in, because there is no
  // enclosing group to judge it.
  EXPECT_NO_THROW(loose.Add<TVorkItemAdjGroup>());

  TVorkLayout layout;
  // The full text is spelled out here, while the table above builds it from ItemName() and would
  // follow a changed name without notice.
  EXPECT_EQ(MessageOf([&] { layout.Add<TVorkPropRecItemName>(); }),
            u"Попытка включения реквизита недопустимого типа: Наименование позиции чека");
}

TEST(VorkLayoutPlacementTest, ClassesThatMayOccurOnceAreUniqueInTheWholeTree) {
  TVorkLayout layout;
  layout.Add<TVorkPropTotal>();
  auto& group = layout.Add<TVorkPropertyGroup>();
  // The first total sits directly in the root and the second goes into a subgroup, so the search
  // for duplicates has to cover the tree and not just the siblings.
  EXPECT_EQ(MessageOf([&] { group.Add<TVorkPropTotal>(); }),
            u"Недопустимое дублирование реквизитов: Итог чека");
  EXPECT_THROW(layout.Add<TVorkPropTotal>(), EVorkTmplItemDuplication);
  // Judged from the topmost root, also from inside a nested layout.
  auto& nested = layout.Add<TVorkLayout>();
  EXPECT_THROW(nested.Add<TVorkPropTotal>(), EVorkTmplItemDuplication);
  EXPECT_NO_THROW(nested.Add<TVorkPropDateTime>());
  // The check works both ways: the date was added inside the nested layout and now blocks one in
  // the outer layout.
  EXPECT_THROW(layout.Add<TVorkPropDateTime>(), EVorkTmplItemDuplication);
  // Those that may repeat do; siblings of one base are different classes.
  EXPECT_NO_THROW(layout.Add<TVorkPropFixedText>());
  EXPECT_NO_THROW(group.Add<TVorkPropFixedText>());
  EXPECT_NO_THROW(layout.Add<TVorkPropBarcode>());
  EXPECT_NO_THROW(layout.Add<TVorkPropBarcode>());
  // Tax sums 0 and 1 share a base class but may stand side by side, since uniqueness goes by the
  // exact class.
  EXPECT_NO_THROW(layout.Add<TVorkPropTaxSum0>());
  EXPECT_NO_THROW(layout.Add<TVorkPropTaxSum1>());
  EXPECT_NO_THROW(layout.Add<TVorkPropHeaderLine1>());
  EXPECT_THROW(group.Add<TVorkPropHeaderLine1>(), EVorkTmplItemDuplication);
  auto& items = layout.Add<TVorkRecItemGroup>();
  items.Add<TVorkItemAdjGroup>();
  // Groups obey the rule too: one receipt item group per tree, and one item adjustment group even
  // within the same parent.
  EXPECT_THROW(layout.Add<TVorkRecItemGroup>(), EVorkTmplItemDuplication);
  EXPECT_THROW(items.Add<TVorkItemAdjGroup>(), EVorkTmplItemDuplication);
}

TEST(VorkLayoutGroupTest, ListOperationsAndOwners) {
  TVorkLayout layout;
  // The arguments are column, then row. Add returns a reference to the stored item, typed as the
  // class asked for.
  auto& a = layout.Add<TVorkPropFixedText>(3, 4);
  EXPECT_EQ(a.Column, 3);
  EXPECT_EQ(a.Row, 4);
  // AddItemAt takes the class and a row, and returns the base type, hence the cast.
  auto& b = static_cast<TVorkPropFixedText&>(layout.AddItemAt(TVorkPropFixedText::Class(), 7));
  EXPECT_EQ(b.Row, 7);
  auto& items = layout.Add<TVorkRecItemGroup>();
  auto& pg = items.Add<TVorkPropertyGroup>();
  auto& name = pg.Add<TVorkPropRecItemName>();
  EXPECT_EQ(name.Owner(), &pg);
  // Owner() is the direct parent, while FindOwnerGroup() passes over a plain property group: from
  // name it skips pg and stops at items.
  EXPECT_EQ(name.FindOwnerGroup(), &items);
  EXPECT_EQ(items.FindOwnerGroup(), &layout);
  EXPECT_EQ(layout.FindOwnerGroup(), nullptr);
  EXPECT_EQ(items.Index(), 2);
  // Indexes follow the list position and are not fixed when an item is added: with the first entry
  // removed, b goes from 1 to 0 and items from 2 to 1.
  layout.Delete(0);
  EXPECT_EQ(&layout.Items(0), &b);
  EXPECT_EQ(b.Index(), 0);
  EXPECT_EQ(items.Index(), 1);
  // Two items are left, so 2 is the first index past the end.
  EXPECT_THROW(layout.Items(2), EVorkListIndexError);
  EXPECT_THROW(layout.Delete(-1), EVorkListIndexError);
  // Negative sizes become 0 instead of raising an error.
  layout.SetHeight(-5);
  layout.SetWidth(-1);
  EXPECT_EQ(layout.Height(), 0);
  EXPECT_EQ(layout.Width(), 0);
  auto& total = layout.Add<TVorkPropTotal>();
  EXPECT_EQ(total.Width(), 39);
  // A total is never wider here than its initial 39: asking for 50 leaves 39, and -2 gives 0.
  total.SetWidth(50);
  EXPECT_EQ(total.Width(), 39);
  total.SetWidth(-2);
  EXPECT_EQ(total.Width(), 0);
  layout.Clear();
  EXPECT_EQ(layout.Count(), 0);
  // Clearing the list also lifts the uniqueness rule, because the check looks at the items now in
  // the tree.
  EXPECT_NO_THROW(layout.Add<TVorkPropTotal>());  // the old one is gone
}

TEST(VorkDocCacheTest, HighestPriorityFirstThenInOrderAdded) {
  TVorkLayout layout;
  auto& first = layout.Add<TVorkPropSerialNumber>();
  auto& second = layout.Add<TVorkPropDateTime>();
  auto& third = layout.Add<TVorkPropDocNumber>();
  TVorkDocCache cache(3);
  cache.Add(first, 0, 0, 0);
  // The arguments after the item are column, row and priority. With priority 1 this one is sent
  // first although its row is 1; the other two have priority 0 and follow in the order they were
  // added.
  cache.Add(second, 0, 1, 1);
  cache.Add(third, 0, 2, 0);
  RecordingRegister reg;
  TVorkSaleReceipt doc;
  cache.PrintAll(reg, doc);
  EXPECT_EQ(reg.calls,
            (Calls{"AddDateTime(0,0,1)", "AddSerialNumber(0,0,0)", "AddDocNumber(0,0,2)"}));
}

// A sale of two named items with one named adjustment each.
struct SaleFixture {
  TVorkSaleReceipt receipt;
  SaleFixture() {
    for (int i = 0; i < 2; ++i) {
      TVorkReceiptItem& item = receipt.Items().Add();
      item.Name = i == 0 ? u"Хлеб" : u"Молоко";
      // The prices are 100000 and 200000, so a recorded call shows which item it came from.
      item.Price = Raw(100000 * (i + 1));
      item.Quantity = 1000;
      item.QuantityDigits = 3;
      item.Department = 1;
      auto& adj = item.Adjustments().AddPercentage();
      adj.Name = u"Скидка";
      adj.Percent = -500;
    }
  }
};

TEST(VorkLayoutPrintTest, DefaultLayoutOnAComposingRegister) {
  SaleFixture sale;
  auto& recAdj = sale.receipt.Adjustments().AddAmount();
  recAdj.Name = u"Округление";
  recAdj.Amount = Raw(-100);
  RecordingRegister reg;
  reg.generation = 7;
  // Without a positive status 7 the graphic header counts as empty and sends nothing.
  reg.ecrStatus[7] = 1;
  TVorkLayout layout;
  layout.SetDefaultLayout();
  EXPECT_EQ(layout.Height(), 33);
  auto& items = static_cast<TVorkRecItemGroup&>(layout.Items(13));
  // The cast above is unchecked, so this assertion stops the test before members of a wrong type
  // are used if the default layout is reordered.
  ASSERT_EQ(&items.ItemClass(), &TVorkRecItemGroup::Class());
  EXPECT_EQ(items.Height(), 4);
  // Height() is the designed size for one item, while GetHeight counts the items in the document:
  // 2 items of 4 rows make 8.
  EXPECT_EQ(items.GetHeight(reg, sale.receipt), 8);
  EXPECT_EQ(items.Current(), nullptr);

  // The item group prints its four rows once per item, starting at row 15 and again at 19. It
  // grows from 4 rows to 8, so what lies below moves down by 4, less the 1 row of the hidden
  // account group: the receipt adjustments go from row 20 to 20 + 4 - 1 = 23.
  layout.Print(reg, sale.receipt, layout.Column, layout.Row);
  // clang-format off
  const Calls expected = {
      "AddGraphicHeader(0,0,0)",
      "AddHeaderLine(1,0,0,4)", "AddHeaderLine(2,0,0,5)", "AddHeaderLine(3,0,0,6)",
      "AddHeaderLine(4,0,0,7)",
      "AddCustom(\"========================================\",0,0,8)",
      "AddSerialNumber(0,0,9)", "AddTaxPayerNumber(0,0,10)", "AddDateTime(0,0,11)",
      "AddDocNumber(0,0,12)", "AddReceiptNumber(0,0,13)", "AddOperInfo(0,0,0,14)",
      // no account: its group takes no row, everything below moves up by one
      "AddCustom(\"Хлеб\",0,0,15)",
      "AddItem(0,100000,false,1,0,0,1000,3,0,\"\",0,0,16,39)",
      "AddCustom(\"Скидка\",0,0,17)",
      "AddItem(1,100000,false,1,0,-500,1000,3,0,\"\",0,0,18,39)",
      "AddCustom(\"Молоко\",0,0,19)",
      "AddItem(0,200000,false,1,0,0,1000,3,0,\"\",0,0,20,39)",
      "AddCustom(\"Скидка\",0,0,21)",
      "AddItem(1,200000,false,1,0,-500,1000,3,0,\"\",0,0,22,39)",
      // the receipt adjustments, placed at row 20, after 8 item rows - 1
      "AddCustom(\"Округление\",0,0,23)",
      "AddDocAmountAdj(-100,0,0,0,24,39)",
      "AddTotal(0,0,25,39)",
      "AddTaxSum(0,0,0,26,39)",  // both items and the adjustment in tax group 0
      "AddPay(0,0,0,\"\",0,0,27,39)", "AddChange(0,0,28,39)",
      // registration number, fiscal sign and EKLZ data are empty here
  };
  // clang-format on
  EXPECT_EQ(reg.calls, expected);
}

TEST(VorkLayoutPrintTest, GrowthMovesRowsBelowUnlessFixed) {
  struct Case {
    const char* name;
    int items;
    bool fixed;
    int row;  // where the date prints
    // The height reaches to the lowest row in use. In the fixed case that is the end of the items,
    // 16 + 2 * 4 = 24, and not the date, which ends at 21.
    int height;
  };
  const Case cases[] = {
      {"two items grow the group by 4", 2, false, 24, 25},
      {"a fixed row stays", 2, true, 20, 24},
      {"no items shrink the rows below", 0, false, 16, 17},
      {"one item leaves the rows", 1, false, 20, 21},
  };
  for (const auto& c : cases) {
    SaleFixture sale;
    while (sale.receipt.Items().Count() > c.items) sale.receipt.Items().Delete(0);
    RecordingRegister reg;
    reg.generation = 7;
    TVorkLayout layout;
    auto& items = layout.Add<TVorkRecItemGroup>(0, 16);
    // The group fills rows 16 to 19 and the date is placed right below it at 20. The date's row is
    // therefore 16 + 4 * items unless it is fixed: 16, 20 or 24.
    items.SetHeight(4);
    items.Add<TVorkPropRecItemData>(0, 0);
    auto& adjs = items.Add<TVorkItemAdjGroup>(0, 2);
    adjs.SetHeight(2);
    adjs.Add<TVorkPropItemAdjData>(0, 1);
    auto& date = layout.Add<TVorkPropDateTime>(0, 20);
    date.FixedRow = c.fixed;
    layout.Print(reg, sale.receipt, 0, 0);
    // back() on an empty vector is undefined, so the test must stop here if nothing was recorded.
    ASSERT_FALSE(reg.calls.empty()) << c.name;
    // The date is sent last even when it is fixed at row 20 and the second item's adjustment goes
    // to 16 + 4 + 2 + 1 = 23: the order follows the designed positions, not the rows after growth.
    EXPECT_EQ(reg.calls.back(), "AddDateTime(0,0," + std::to_string(c.row) + ")") << c.name;
    EXPECT_EQ(layout.GetHeight(reg, sale.receipt), c.height) << c.name;
  }
}

TEST(VorkLayoutPrintTest, AVoidItemSendsItsAdjustmentsFirst) {
  SaleFixture sale;
  sale.receipt.Items().Delete(1);
  sale.receipt.Items().Items(0).Void = true;
  RecordingRegister reg;
  reg.generation = 9;
  TVorkLayout layout;
  layout.SetDefaultLayout();
  layout.Print(reg, sale.receipt, 0, 0);
  // Status 7 is not set here, so the four rows of the graphic header disappear and the item starts
  // at row 11 instead of 15. Its adjustment's name is then two rows below, at 13.
  const auto at = std::find(reg.calls.begin(), reg.calls.end(), "AddCustom(\"Скидка\",0,0,13)");
  ASSERT_NE(at, reg.calls.end());
  // The first argument of AddItem tells the kinds apart: 0 and 1 for a sold item and its
  // adjustment, 3 and 4 for a voided item and its adjustment. Only the order of sending is
  // reversed; the adjustment keeps its rows 13 and 14 below the item's 11 and 12.
  EXPECT_EQ(*(at + 1), "AddItem(4,100000,false,1,0,-500,1000,3,0,\"\",0,0,14,39)");
  EXPECT_EQ(*(at + 2), "AddCustom(\"Хлеб\",0,0,11)");
  EXPECT_EQ(*(at + 3), "AddItem(3,100000,false,1,0,0,1000,3,0,\"\",0,0,12,39)");

  // Before generation 3 a void item is left out, adjustments are its
  // percentage.
  RecordingRegister old;
  old.generation = 2;
  // The void item stays at index 0, so the new one is at index 1.
  sale.receipt.Items().Add().Name = u"Вода";
  sale.receipt.Items().Items(1).Adjustments().AddPercentage().Percent = 250;
  sale.receipt.Items().Items(1).Quantity = -1;
  sale.receipt.Items().Items(1).Price = Raw(10000);
  TVorkLayout plain;
  auto& items = plain.Add<TVorkRecItemGroup>();
  items.Add<TVorkPropRecItemData>();
  items.Add<TVorkItemAdjGroup>(0, 1).Add<TVorkPropItemAdjData>();
  plain.Print(old, sale.receipt, 0, 0);
  // One call covers the whole receipt. The void item leaves no trace and takes no row, so the
  // second item prints at row 0, and its adjustment is the 250 inside the item's own call. The
  // quantity -1 is passed on unchanged.
  EXPECT_EQ(old.calls, (Calls{"AddItem(0,10000,false,0,0,250,-1,0,0,\"\",0,0,0,39)"}));
}

TEST(VorkLayoutPrintTest, HiddenGroupsAndHeaderLinesPrintedInAdvance) {
  TVorkLayout layout;
  auto& group = layout.Add<TVorkPropertyGroup>(0, 0);
  // A fixed text counts as empty, so it cannot keep the group visible once both header lines have
  // been printed in advance.
  group.Add<TVorkPropFixedText>().Text = u"Добро пожаловать";
  group.Add<TVorkPropHeaderLine2>(0, 1);
  group.Add<TVorkPropHeaderLine3>(0, 2);
  group.SetHeight(3);
  layout.Add<TVorkPropSerialNumber>(0, 3);
  TVorkSaleReceipt doc;

  RecordingRegister ahead;
  ahead.generation = 7;
  ahead.capHeaderPrePrinting = true;
  ahead.parameterBool[21] = true;
  ahead.parameterBool[22] = true;
  layout.Print(ahead, doc, 0, 0);
  // With both lines already on paper the group gives up its 3 rows, and the serial number moves
  // from row 3 to row 0.
  EXPECT_EQ(ahead.calls, (Calls{"AddSerialNumber(0,0,0)"}));
  // Each question goes to the register once per pass, although the answer matters both for hiding
  // the group and for printing the lines.
  EXPECT_EQ(ahead.queries,
            (Calls{"CapHeaderPrePrinting", "QueryParameterBool(21)", "QueryParameterBool(22)"}));

  RecordingRegister oneAhead;
  oneAhead.generation = 7;
  oneAhead.capHeaderPrePrinting = true;
  oneAhead.parameterBool[21] = true;
  layout.Print(oneAhead, doc, 0, 0);
  EXPECT_EQ(oneAhead.calls, (Calls{"AddCustom(\"Добро пожаловать\",0,0,0)",
                                   "AddHeaderLine(3,0,0,2)", "AddSerialNumber(0,0,3)"}));
  // The questions are asked anew for this register, so no answers are carried over from the
  // previous pass of the same layout.
  EXPECT_EQ(oneAhead.queries,
            (Calls{"CapHeaderPrePrinting", "QueryParameterBool(21)", "QueryParameterBool(22)"}));

  RecordingRegister cannot;
  cannot.generation = 2;
  layout.Print(cannot, doc, 0, 0);
  EXPECT_EQ(cannot.calls.size(), 4u);
  // When the register lacks the capability, the parameters are not read at all, and both header
  // lines print.
  EXPECT_EQ(cannot.queries, (Calls{"CapHeaderPrePrinting"}));

  // HideEmpty off: the group keeps its rows.
  group.HideEmpty = false;
  // The copy takes over the settings of the first register, and also its recorded calls and
  // queries, which must be cleared before a new pass is compared.
  RecordingRegister shown = ahead;
  shown.calls.clear();
  shown.queries.clear();
  layout.Print(shown, doc, 0, 0);
  // The setting affects only the rows of the group. Header lines printed in advance are still not
  // sent again.
  EXPECT_EQ(shown.calls,
            (Calls{"AddCustom(\"Добро пожаловать\",0,0,0)", "AddSerialNumber(0,0,3)"}));
  // An empty group and a group of empty items take no rows.
  TVorkLayout empty;
  // The group's set height of 5 does not count while it has no items, so the date moves from row 5
  // to row 0.
  empty.Add<TVorkPropertyGroup>(0, 0).SetHeight(5);
  empty.Add<TVorkPropDateTime>(0, 5);
  RecordingRegister reg;
  empty.Print(reg, doc, 0, 0);
  EXPECT_EQ(reg.calls, (Calls{"AddDateTime(0,0,0)"}));
}

TEST(VorkLayoutPrintTest, PositionsAddUpThroughGroupsAndBases) {
  TVorkLayout layout;
  layout.Column = 2;
  layout.Row = 1;
  auto& group = layout.Add<TVorkPropertyGroup>(5, 3);
  group.Add<TVorkPropDateTime>(4, 1);
  RecordingRegister reg;
  TVorkSaleReceipt doc;
  // The base passed in replaces the layout's own position and is not added to it. The column is 2
  // + 5 + 4 = 11 and the row is (1 + 10) + 3 + 1 = 15.
  layout.Print(reg, doc, layout.Column, layout.Row + 10);
  EXPECT_EQ(reg.calls, (Calls{"AddDateTime(0,11,15)"}));
}

TEST(VorkLayoutPrintTest, SameRowSortedByColumnStably) {
  TVorkLayout layout;
  layout.HideEmpty = false;  // fixed texts count as empty
  layout.Add<TVorkPropFixedText>(20, 0).Text = u"b";
  layout.Add<TVorkPropFixedText>(0, 1).Text = u"c";
  layout.Add<TVorkPropFixedText>(10, 0).Text = u"a";
  layout.Add<TVorkPropFixedText>(0, 1).Text = u"d";
  RecordingRegister reg;
  TVorkSaleReceipt doc;
  layout.Print(reg, doc, 0, 0);
  // Rows come first, then columns: a at column 10 precedes b at column 20 although it was added
  // later. c and d share one position and keep the order in which they were added.
  EXPECT_EQ(reg.calls, (Calls{"AddCustom(\"a\",0,10,0)", "AddCustom(\"b\",0,20,0)",
                              "AddCustom(\"c\",0,0,1)", "AddCustom(\"d\",0,0,1)"}));
}

TEST(VorkLayoutPrintTest, ItemDataOfCashDocumentsAndMissingItems) {
  TVorkLayout layout;
  auto& items = layout.Add<TVorkRecItemGroup>();
  auto& data = items.Add<TVorkPropRecItemData>();
  data.Attributes = 0x10;
  TVorkCashOutDocument cash;
  cash.Sum = Raw(123400);
  RecordingRegister reg;
  layout.Print(reg, cash, 0, 0);
  // A cash document has no items, so the group prints once and the item data sends the document's
  // sum as the price. The attribute 0x10 arrives as 16.
  EXPECT_EQ(reg.calls, (Calls{"AddItem(0,123400,false,0,0,0,0,0,0,\"\",16,0,0,39)"}));
  EXPECT_EQ(items.GetHeight(reg, cash), 1);  // double height only on 3, 7, 9
  reg.generation = 3;
  // Attribute 0x10 doubles the height on this generation, so the same group needs 2 rows instead
  // of 1.
  EXPECT_EQ(items.GetHeight(reg, cash), 2);

  // A receipt item data outside its group has no item to print.
  TVorkPropertyGroup loose(nullptr);
  loose.Add<TVorkPropRecItemData>();
  TVorkSaleReceipt receipt;
  // The receipt does have an item, yet printing fails below: item data takes its item from the
  // Current() of the group around it, not from the document.
  receipt.Items().Add();
  EXPECT_EQ(MessageOf([&] { loose.Print(reg, receipt, 0, 0); }), u"Неизвестный тип документа");
  loose.Clear();
  loose.Add<TVorkPropRecAdjData>();
  EXPECT_THROW(loose.Print(reg, receipt, 0, 0), EVorkTmplInvalidDocument);
  loose.Clear();
  loose.Add<TVorkPropItemAdjData>();
  EXPECT_THROW(loose.Print(reg, receipt, 0, 0), EVorkTmplInvalidDocument);
}

TEST(VorkLayoutPrintTest, ReceiptAdjustmentDataMarksVoidOnes) {
  TVorkSaleReceipt receipt;
  auto& a = receipt.Adjustments().AddPercentage();
  a.Percent = -300;
  a.TaxIndex = 2;
  auto& b = receipt.Adjustments().AddPercentage();
  b.Percent = -300;
  b.Void = true;
  receipt.Adjustments().AddAmount().Amount = Raw(5000);
  TVorkLayout layout;
  auto& adjs = layout.Add<TVorkRecAdjGroup>();
  auto& data = adjs.Add<TVorkPropRecAdjData>();
  // Bit 0x800 marks a void adjustment and is set or cleared for each one. Starting with it set
  // proves the clearing: the first adjustment goes out with 1, the void one with 0x801 = 2049, the
  // third with 1 again.
  data.Attributes = 0x801;
  RecordingRegister reg;
  reg.generation = 3;
  layout.Print(reg, receipt, 0, 0);
  EXPECT_EQ(reg.calls,
            (Calls{"AddDocPercentAdj(-300,2,1,0,0,39)", "AddDocPercentAdj(-300,0,2049,0,1,39)",
                   "AddDocAmountAdj(5000,0,1,0,2,39)"}));
  // Printing rewrites the stored attributes. The last adjustment was not void, so the initial
  // 0x800 is gone afterwards.
  EXPECT_EQ(data.Attributes, 1);
  EXPECT_EQ(adjs.Current(), nullptr);
  // Not on other generations.
  RecordingRegister old;
  old.generation = 8;
  EXPECT_TRUE(adjs.IsEmpty(old, receipt));
  // An empty group reports no height, so on such a register the items below it would move up.
  EXPECT_EQ(adjs.GetHeight(old, receipt), 0);
  layout.Print(old, receipt, 0, 0);
  EXPECT_TRUE(old.calls.empty());
}

TEST(VorkLayoutPrintTest, CurrentIsClearedWhenAPassFails) {
  SaleFixture sale;
  RecordingRegister reg;
  reg.generation = 7;
  reg.failing = {"AddCustom"};
  TVorkLayout layout;
  layout.SetDefaultLayout();
  // The register's exception reaches the caller with its own type, not wrapped in a template
  // error.
  EXPECT_THROW(layout.Print(reg, sale.receipt, 0, 0), testing::ERecordedFailure);
  auto& items = static_cast<TVorkRecItemGroup&>(layout.Items(13));
  // Current() refers to data of the printed document, so a value left behind could outlive that
  // document and be taken for a running pass.
  EXPECT_EQ(items.Current(), nullptr);
  auto& itemAdjs = static_cast<TVorkItemAdjGroup&>(items.Items(2));
  EXPECT_EQ(itemAdjs.Current(), nullptr);
}

TEST(VorkLayoutPrintTest, FormDocumentsTakeTheFirstItemOnly) {
  SaleFixture sale;
  RecordingRegister reg;
  reg.generation = 2;
  reg.docStatus = vorkfprt::mdsForm;
  TVorkLayout layout;
  layout.Add<TVorkRecItemGroup>().Add<TVorkPropRecItemName>();
  layout.Print(reg, sale.receipt, 0, 0);
  // The fixture has two items, but with the form status only the name of the first is sent.
  EXPECT_EQ(reg.calls, (Calls{"AddCustom(\"Хлеб\",0,0,0)"}));
}

// Whether each property is empty and what it sends, by register and document.
TEST(VorkLayoutPropertyTest, EmptinessAndPrinting) {
  struct Case {
    const char* name;
    const TVorkItemClass& property;
    int generation;
    TVorkDocStatus status;
    int document;  // 0 sale, 1 sale by card, 2 refund, 3 cash-in, 4 buying
    // Emptiness and printing are checked separately because they can differ: an empty property
    // makes its group hideable, yet some still send when printed directly, such as a tax sum of an
    // unused group or a barcode of zeros.
    bool empty;
    std::string sent;  // "" when nothing is sent
  };
  const auto sale = 0, card = 1, refund = 2, cashIn = 3, buying = 4;
  const auto closed = vorkfprt::mdsClosed, form = vorkfprt::mdsForm;
  // clang-format off
  const Case cases[] = {
      {"account on generation 1 without text", TVorkPropAccount::Class(), 1, closed, sale, false,
       "AddAccount(\"\",0,0,0)"},
      {"account on generation 2 without text", TVorkPropAccount::Class(), 2, closed, sale, true, ""},
      {"account with text", TVorkPropAccount::Class(), 2, closed, card, false,
       "AddAccount(\"42\",0,0,0)"},
      {"tax sum before generation 3", TVorkPropTaxSum1::Class(), 2, closed, sale, true, ""},
      {"tax sum of a used group", TVorkPropTaxSum1::Class(), 8, closed, sale, false,
       "AddTaxSum(1,0,0,0,39)"},
      {"tax sum of an unused group still sends", TVorkPropTaxSum3::Class(), 8, closed, sale, true,
       "AddTaxSum(3,0,0,0,39)"},
      {"tax sum of a receipt adjustment's group", TVorkPropTaxSum2::Class(), 7, closed, sale, false,
       "AddTaxSum(2,0,0,0,39)"},
      {"receipt adjustment's group before 3, 7, 9", TVorkPropTaxSum2::Class(), 8, closed, sale, true,
       "AddTaxSum(2,0,0,0,39)"},
      {"tax sum of a buying", TVorkPropTaxSum1::Class(), 7, closed, buying, false,
       "AddTaxSum(1,0,0,0,39)"},
      {"tax sum of a refund", TVorkPropTaxSum1::Class(), 7, closed, refund, true, ""},
      {"receipt number", TVorkPropReceiptNumber::Class(), 1, closed, sale, false,
       "AddReceiptNumber(0,0,0)"},
      {"receipt number of a form on generation 1", TVorkPropReceiptNumber::Class(), 1, form, sale,
       true, ""},
      {"total", TVorkPropTotal::Class(), 2, closed, refund, false, "AddTotal(0,0,0,39)"},
      {"total of a form", TVorkPropTotal::Class(), 2, form, sale, true, ""},
      {"pay", TVorkPropPay::Class(), 2, form, card, false,
       "AddPay(2,150000,0,\"VISA\",0,0,0,39)"},
      {"pay of a form on generation 1", TVorkPropPay::Class(), 1, form, sale, true, ""},
      {"pay of a refund", TVorkPropPay::Class(), 2, closed, refund, true, ""},
      {"change", TVorkPropChange::Class(), 2, closed, sale, false, "AddChange(0,0,0,39)"},
      {"change of a card payment", TVorkPropChange::Class(), 2, closed, card, true, ""},
      {"change of a buying", TVorkPropChange::Class(), 2, closed, buying, true, ""},
      {"fiscal sign", TVorkPropFiscalSign::Class(), 8, closed, sale, false,
       "AddFiscalSign(0,0,0)"},
      {"fiscal sign on 3, 7, 9", TVorkPropFiscalSign::Class(), 3, closed, sale, true, ""},
      {"EKLZ data on 8", TVorkPropEKLZData::Class(), 8, closed, sale, false,
       "AddEKLZData(0,0,0)"},
      {"EKLZ data of a cash document", TVorkPropEKLZData::Class(), 8, closed, cashIn, true, ""},
      {"EKLZ data on 2", TVorkPropEKLZData::Class(), 2, closed, sale, true, ""},
      {"barcode of zeros", TVorkPropBarcode::Class(), 2, closed, sale, true,
       "AddBarcode(0,0,0,0,0,false,0,0,0)"},
      {"barcode of a document", TVorkPropBarcode::Class(), 2, closed, card, false,
       "AddBarcode(1,2,3,4,5,false,0,0,0)"},
      {"barcode on generation 1", TVorkPropBarcode::Class(), 1, closed, card, true, ""},
      {"barcode on generation 7", TVorkPropBarcode::Class(), 7, closed, card, true, ""},
      {"serial number", TVorkPropSerialNumber::Class(), 1, form, cashIn, false,
       "AddSerialNumber(0,0,0)"},
      {"fixed text is counted as empty", TVorkPropFixedText::Class(), 2, closed, sale, true,
       "AddCustom(\"\",0,0,0)"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::unique_ptr<TVorkDocument> doc;
    if (c.document == cashIn) {
      doc = std::make_unique<TVorkCashInDocument>();
    } else if (c.document == refund) {
      doc = std::make_unique<TVorkSaleRefundReceipt>();
    } else if (c.document == buying) {
      doc = std::make_unique<TVorkBuyingReceipt>();
    } else {
      auto receipt = std::make_unique<TVorkSaleReceipt>();
      if (c.document == card) {
        receipt->PayType = vorkfprt::mptCard;
        receipt->CashSum = Raw(150000);
        receipt->PayInfo = u"VISA";
        receipt->Account = u"42";
        receipt->Barcode = {1, 2, 3, 4, 5};
      }
      doc = std::move(receipt);
    }
    // The cast gives null for the cash-in document, which has neither items nor adjustments.
    if (auto* receipt = dynamic_cast<TVorkReceipt*>(doc.get())) {
      // An item in tax group 1 and an adjustment in group 2 decide the tax sum cases: sum 1 is in
      // use, sum 3 never is, and sum 2 counts as used on generation 7 but not on 8.
      receipt->Items().Add().TaxIndex = 1;
      receipt->Adjustments().AddAmount().TaxIndex = 2;
    }
    RecordingRegister reg;
    reg.generation = c.generation;
    reg.docStatus = c.status;
    // A loose group accepts every class, so each property can be tried alone without its usual
    // parent.
    TVorkPropertyGroup owner(nullptr);
    TVorkLayoutItem& item = owner.AddItem(c.property);
    EXPECT_EQ(item.IsEmpty(reg, *doc), c.empty) << c.name;
    item.Print(reg, *doc, 0, 0);
    // An empty text means that no call is expected. Wrapping it in a list would instead expect one
    // call with an empty string.
    EXPECT_EQ(reg.calls, c.sent.empty() ? Calls{} : Calls{c.sent}) << c.name;
  }
}

TEST(VorkLayoutPropertyTest, GraphicHeaderAndItemBarcode) {
  TVorkSaleReceipt doc;
  TVorkReceiptItem& item = doc.Items().Add();
  item.Barcode = {9, 8, 7, 6, 5};
  TVorkLayout layout;
  auto& header = layout.Add<TVorkPropGraphicHeader>();
  // The document's own barcode is left unset. Inside the item group the property takes the barcode
  // of the current item, which is why 9,8,7,6,5 is expected.
  auto& barcode = layout.Add<TVorkRecItemGroup>(0, 1).Add<TVorkPropBarcode>();
  barcode.BarcodeFlag = true;
  struct Case {
    int status;
    bool empty;
  };
  for (const Case c : {Case{1, false}, Case{-1, true}, Case{0, true}}) {
    RecordingRegister reg;
    reg.generation = 8;
    // A status of 0 in the table means that status 7 is left unset. That has the same effect as
    // -1: the graphic header is empty.
    if (c.status != 0) reg.ecrStatus[7] = c.status;
    EXPECT_EQ(header.IsEmpty(reg, doc), c.empty);
    // The graphic header takes no rows whether it prints or not, so the barcode stays at row 1 in
    // all three cases.
    EXPECT_EQ(header.GetHeight(reg, doc), 0);
    layout.Print(reg, doc, 0, 0);
    Calls expected;
    if (!c.empty) expected.push_back("AddGraphicHeader(0,0,0)");
    expected.push_back("AddBarcode(9,8,7,6,5,true,0,0,1)");
    EXPECT_EQ(reg.calls, expected) << c.status;
  }
}

TEST(VorkLayoutPropertyTest, RegistrationNumberByModelAndVersion) {
  struct Case {
    TVorkEcrModel model;
    int version;
    int subVersion;
    // Not empty does not imply sent: below version 0x100 the row is kept but no number goes out.
    // At 0x100 subversion 0x300 is needed for sending, and 0x2FF makes the property empty; at
    // 0x200 a subversion of 0 will do. The other model is empty even with high versions.
    bool empty;
    bool sent;
  };
  const Case cases[] = {
      {vorkfprt::memTaFMD, 0x0FF, 0x2FF, false, false},
      {vorkfprt::memTaFMD, 0x100, 0x2FF, true, false},
      {vorkfprt::memTaFMD, 0x100, 0x300, false, true},
      {vorkfprt::memTaFMD, 0x200, 0x000, false, true},
      {vorkfprt::memTaF, 0x200, 0x300, true, false},
  };
  for (const auto& c : cases) {
    RecordingRegister reg;
    reg.ecrModel = c.model;
    reg.ecrVersion = c.version;
    reg.ecrSubVersion = c.subVersion;
    TVorkLayout layout;
    auto& group = layout.Add<TVorkPropertyGroup>(0, 0);
    group.Add<TVorkPropRegNumber>();
    // The date serves as a probe for the group above it: row 0 means that the group was hidden,
    // row 1 that it kept its row.
    layout.Add<TVorkPropDateTime>(0, 1);
    TVorkSaleReceipt doc;
    EXPECT_EQ(group.IsEmpty(reg, doc), c.empty) << c.version << " " << c.subVersion;
    layout.Print(reg, doc, 0, 0);
    Calls expected;
    if (c.sent) expected.push_back("AddRegNumber(0,0,0)");
    expected.push_back(c.empty ? "AddDateTime(0,0,0)" : "AddDateTime(0,0,1)");
    EXPECT_EQ(reg.calls, expected) << c.version << " " << c.subVersion;
  }
}

}  // namespace
}  // namespace vorkdocs
