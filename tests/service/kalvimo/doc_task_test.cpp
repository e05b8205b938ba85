// The document task on emulated registers: the template prints the document
// through the component; the last document's lines follow where the
// register reports them quickly; a failing close cancels the document.
#include "service/kalvimo/doc_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulators/vorkel/vorkel_docs.h"
#include "emulators/vorkel/vorkel_receipt.h"
#include "service/kalvimo/task_texts.h"
#include "tests/service/kalvimo/kalvimo_session.h"

namespace kalvimo {
namespace {

using fiscal::Currency;
using test::KalvimoSession;
using test::RunWithDeadline;
using vorkel_emu::VorkelEmulator;
using namespace vorkdocs;

// Both items cost raw 105000 for a quantity of 2000 with three decimal digits, that is 2.000, so
// each line comes to 210000 and the sale to 420000. The cash sum of 1000000 covers it; raising
// prices or quantities past that changes what the register is asked to do.
std::unique_ptr<TVorkSaleReceipt> Sale() {
  auto sale = std::make_unique<TVorkSaleReceipt>();
  sale->Account = u"15";
  sale->CashSum = Currency::FromRaw(1000000);
  for (const char16_t* name : {u"Milk", u"Bread"}) {
    TVorkReceiptItem& item = sale->Items().Add();
    item.Name = name;
    item.Price = Currency::FromRaw(105000);
    item.Quantity = 2000;
    item.QuantityDigits = 3;
    item.Department = 1;
  }
  return sale;
}

// T must derive from TVorkTemplate: the return moves the pointer and converts it to the base type
// that the task takes. The layout is set first, while the concrete type is still at hand.
template <class T>
std::unique_ptr<TVorkTemplate> WithDefaultLayout(std::unique_ptr<T> t) {
  t->Layout().SetDefaultLayout();
  return t;
}

// The result comes from OnComplete, so a task that ends by failing yields false. The callback
// writes to a local by reference, so it must not fire after Run has returned.
bool Completed(KalvimoSession& s, TOperDocumentTask* task) {
  bool completed = false;
  task->OnComplete = [&](TVorkelTask&) { completed = true; };
  s.Run(task);
  return completed;
}

TEST(DocumentTask, StandardReceiptOnGeneration2) {
  RunWithDeadline([] {
    // The model name decides which generation the session sees; the assertion on Generation()
    // stops the test if that mapping shifts.
    KalvimoSession s("TaF-2.0");
    auto receipts = s.With([](VorkelEmulator& e) { return vorkel_emu::AttachReceipts(e); });
    ASSERT_EQ(s.fprt.Generation(), 2);
    EXPECT_TRUE(
        Completed(s, new TOperDocumentTask(Sale(), std::make_unique<TVorkReceiptTemplate>())));
    const auto printed = s.With([&](VorkelEmulator&) { return receipts->Printed(); });
    // The size is asserted before indexing. ASSERT macros return from the enclosing function, here
    // the lambda, which therefore has to return void.
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].account, "15");
    ASSERT_EQ(printed[0].lines.size(), 2u);
    EXPECT_EQ(printed[0].lines[0].name, "Milk");
    // No quick information on this register: nothing beyond the success line.
    EXPECT_TRUE(s.console.PlainLines().empty());
  });
}

TEST(DocumentTask, CustomReceiptOnGeneration8) {
  RunWithDeadline([] {
    KalvimoSession s("TaK");
    auto documents = s.With([](VorkelEmulator& e) { return vorkel_emu::AttachDocuments(e); });
    ASSERT_EQ(s.fprt.Generation(), 8);
    auto custom = std::make_unique<TVorkCustomTemplate>();
    custom->Flags = TVorkCustomTemplate::kFreeForm;
    EXPECT_TRUE(Completed(s, new TOperDocumentTask(Sale(), WithDefaultLayout(std::move(custom)))));
    const auto printed = s.With([&](VorkelEmulator&) { return documents->Printed(); });
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_FALSE(printed[0].cancelled);
  });
}

// The composed fiscal document with the built-in layout; the register
// reports the document it printed at once.
TEST(DocumentTask, FiscalDocumentOnGeneration7ShowsTheLastDocument) {
  RunWithDeadline([] {
    KalvimoSession s("TcK");
    auto documents = s.With([](VorkelEmulator& e) { return vorkel_emu::AttachDocuments(e); });
    ASSERT_EQ(s.fprt.Generation(), 7);
    // The document lines checked below depend on this capability, so its loss is reported here and
    // not as a missing console line.
    ASSERT_TRUE(s.fprt.CapQuickInfoQuering());
    EXPECT_TRUE(Completed(
        s,
        new TOperDocumentTask(Sale(), WithDefaultLayout(std::make_unique<TVorkFiscalTemplate>()))));
    const auto printed = s.With([&](VorkelEmulator&) { return documents->Printed(); });
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_FALSE(printed[0].cancelled);
    const auto lines = s.console.PlainLines();
    ASSERT_FALSE(lines.empty());
    // The label is followed by the lower-case type name, the one GetDocTypeName gives for code 1.
    EXPECT_EQ(lines[0], WideString(texts::kDocTypeLabel) + u"продажа");
  });
}

TEST(DocumentTask, AFailingCloseCancelsAndReportsTheError) {
  RunWithDeadline([] {
    KalvimoSession s("TdK");
    auto documents = s.With([](VorkelEmulator& e) { return vorkel_emu::AttachDocuments(e); });
    // The failure is armed before the task runs; the same 21 returns in brackets in the expected
    // message.
    s.With([&](VorkelEmulator&) { documents->FailNext(21); });
    auto* task =
        new TOperDocumentTask(Sale(), WithDefaultLayout(std::make_unique<TVorkFiscalTemplate>()));
    EXPECT_FALSE(Completed(s, task));
    // The close itself failed, so a closed status here shows that the cancel went through.
    EXPECT_EQ(s.fprt.DocStatus(), vorkfprt::mdsClosed);
    bool error = false;
    // PlainLines is compared on its own below, so the icon is looked for across all console lines.
    for (const auto& l : s.console.lines) error = error || l.Icon == kIconError;
    EXPECT_TRUE(error);
    // The close's error, not one of the cancel after it.
    EXPECT_EQ(s.console.PlainLines(),
              std::vector<WideString>{u"значение поля команды вне диапазона (21)."});
    // Not even a record marked as cancelled is left in the emulator's list.
    const auto printed = s.With([&](VorkelEmulator&) { return documents->Printed(); });
    EXPECT_TRUE(printed.empty());
  });
}

}  // namespace
}  // namespace kalvimo
