// Templates through the register component on a pseudo-terminal against the
// emulated registers: what the register printed.
#include <gtest/gtest.h>

#include <memory>

#include "component/vorkdocs/vork_template.h"
#include "component/vorkfprtvcl/vorkel_fprt.h"
#include "emulators/vorkel/vorkel_docs.h"
#include "emulators/vorkel/vorkel_receipt.h"
#include "emulators/vorkel/vorkel_server.h"
#include "platform/serial/serial_port.h"

namespace vorkdocs {
namespace {

using vorkel_emu::VorkelEmulator;

// Each test calls Start with a model, fills a sale, prints it through a template and then inspects
// what the emulator recorded. Data runs from the template to the register wrapper, on to the
// driver, over the pseudo-terminal and into the receipt or document printer attached to the
// emulator.
class VorkTemplateE2E : public ::testing::Test {
 protected:
  void Start(const char* model) {
    server = std::make_unique<vorkel_emu::VorkelServer>(*vorkel_emu::FindProfile(model));
    // Both printers are attached before the server starts, so they are in place for the first byte
    // the driver sends.
    receipts = server->With([](VorkelEmulator& e) { return vorkel_emu::AttachReceipts(e); });
    documents = server->With([](VorkelEmulator& e) { return vorkel_emu::AttachDocuments(e); });
    server->Start();
    // The port number is ignored: whatever port the driver asks for, it gets the server's end of
    // the pseudo-terminal. The path is read when the port is opened, after the server has started.
    fprt.SetPortFactory([this](int) -> std::unique_ptr<fiscal::ISerialPort> {
      return fiscal::SerialPort::OpenPath(server->SlavePath());
    });
    fprt.Open();
  }
  void TearDown() override {
    // A test that never called Start has neither a connection nor a server to shut down. Otherwise
    // the driver closes first, while the emulator can still answer.
    if (!server) return;
    fprt.Close(true);
    server->Stop();
  }
  void Fill(TVorkSaleReceipt& sale) {
    sale.Account = u"15";
    sale.CashSum = Currency::FromRaw(1000000);
    for (int i = 0; i < 2; ++i) {
      TVorkReceiptItem& item = sale.Items().Add();
      item.Name = i == 0 ? u"Milk" : u"Bread";
      item.Price = Currency::FromRaw(105000);
      // Quantity is an integer scaled by QuantityDigits, so 2000 with 3 digits is 2.000. Percent
      // counts hundredths, so -500 is a 5 % discount.
      item.Quantity = 2000;
      item.QuantityDigits = 3;
      item.Department = 1;
      item.Adjustments().AddPercentage().Percent = -500;
    }
  }

  std::unique_ptr<vorkel_emu::VorkelServer> server;
  std::shared_ptr<vorkel_emu::ReceiptPrinter> receipts;
  std::shared_ptr<vorkel_emu::DocumentPrinter> documents;
  vorkfprt::TVorkelFPrt fprt;
  // Built from fprt, so it must stay declared after it.
  TVorkelFPrtRegister reg{fprt};
};

TEST_F(VorkTemplateE2E, StandardReceipt) {
  Start("TaF-2.0");
  ASSERT_EQ(reg.Generation(), 2);
  TVorkSaleReceipt sale;
  Fill(sale);
  TVorkReceiptTemplate tmpl;
  tmpl.Print(reg, sale);
  const auto printed = server->With([this](VorkelEmulator&) { return receipts->Printed(); });
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].operCode, '0');
  EXPECT_EQ(printed[0].account, "15");
  ASSERT_EQ(printed[0].lines.size(), 2u);
  EXPECT_EQ(printed[0].lines[1].name, "Bread");
  // Only the presence of the line's discount is checked, not the text the emulator recorded for
  // it.
  EXPECT_FALSE(printed[0].lines[1].adjustment.empty());
  EXPECT_EQ(reg.DocStatus(), vorkfprt::mdsClosed);
}

TEST_F(VorkTemplateE2E, CustomReceiptWithTheDefaultLayout) {
  Start("TaF-2.0");
  TVorkSaleReceipt sale;
  Fill(sale);
  TVorkCustomTemplate tmpl;
  tmpl.Flags = TVorkCustomTemplate::kFreeForm;
  tmpl.Layout().SetDefaultLayout();
  tmpl.Print(reg, sale);
  const auto printed = server->With([this](VorkelEmulator&) { return documents->Printed(); });
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_FALSE(printed[0].cancelled);
  // A lower bound instead of an exact number lets the default layout change without breaking the
  // test.
  EXPECT_GE(printed[0].records.size(), 10u);
}

TEST_F(VorkTemplateE2E, FiscalDocumentWithTheDefaultLayout) {
  Start("TdK");
  ASSERT_EQ(reg.Generation(), 9);
  TVorkSaleReceipt sale;
  Fill(sale);
  // A discount on the whole receipt, in addition to the percentage on each line.
  sale.Adjustments().AddAmount().Amount = Currency::FromRaw(-100);
  TVorkFiscalTemplate tmpl;
  tmpl.Layout().SetDefaultLayout();
  tmpl.Print(reg, sale);
  const auto printed = server->With([this](VorkelEmulator&) { return documents->Printed(); });
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].letter, 'S');
  EXPECT_FALSE(printed[0].cancelled);
  EXPECT_GE(printed[0].records.size(), 10u);
  EXPECT_EQ(reg.DocStatus(), vorkfprt::mdsClosed);
}

TEST_F(VorkTemplateE2E, AFailingCloseCancels) {
  Start("TdK");
  TVorkSaleReceipt sale;
  Fill(sale);
  TVorkFiscalTemplate tmpl;
  tmpl.Layout().SetDefaultLayout();
  // The failure can be armed only after Start, which creates the document printer. The error must
  // reach the caller and the register must still end with no document open.
  server->With([this](VorkelEmulator&) { documents->FailNext(21); });
  EXPECT_THROW(tmpl.Print(reg, sale), vorkfprt::EVorkEcrError);
  EXPECT_EQ(reg.DocStatus(), vorkfprt::mdsClosed);
}

}  // namespace
}  // namespace vorkdocs
