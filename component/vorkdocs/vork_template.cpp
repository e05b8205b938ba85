/*
 * Prints a document by making register calls in a fixed order: open, items, close, finish.
 * TVorkTemplate::Print owns that order and the handling of failures, and the derived templates
 * supply the calls for each step. A standard receipt hands over its lines one by one, while custom
 * and fiscal documents are placed by their layout, which must be filled before Print.
 * CreateDocumentTemplate chooses the class from the register generation and the format.
 */
#include "component/vorkdocs/vork_template.h"

namespace vorkdocs {

void TVorkTemplate::Print(IVorkRegister& component, const TVorkDocument& document) {
  // Stands outside the try block, so a failed open is raised without a cancel.
  OpenDocument(component, document);
  try {
    PrintItems(component, document);
    CloseDocument(component, document);
  } catch (...) {
    try {
      CancelDocument(component, document);
    } catch (...) {
      // The failure that ended the document is the one to report.
    }
    // The inner handler has ended by now, so this raises the original failure even when the cancel
    // threw one of its own.
    throw;
  }
  try {
    FinishDocument(component, document);
  } catch (...) {
    // The document is printed; a failing feed does not undo that.
  }
}

TVorkPaymentInfo TVorkTemplate::GetPaymentInfo(const TVorkDocument& document) {
  TVorkPaymentInfo info;
  if (const auto* receipt = dynamic_cast<const TVorkReceipt*>(&document))
    info.PayType = receipt->PayType;
  // Tested separately from the cast above, not as its alternative, so a document that matches both
  // classes gets its PayType and its sums.
  if (const auto* paid = dynamic_cast<const TVorkPaidReceipt*>(&document)) {
    info.CashSum = paid->CashSum;
    info.CashlessSum = paid->CashlessSum;
    info.PayInfo = paid->PayInfo;
  }
  return info;
}

// ---- TVorkReceiptTemplate

void TVorkReceiptTemplate::OpenDocument(IVorkRegister& component, const TVorkDocument& document) {
  component.OpenReceipt(document.GetDocType(component));
}

void TVorkReceiptTemplate::PrintItems(IVorkRegister& component, const TVorkDocument& document) {
  // A document that is neither a cash document nor a receipt adds no lines, and Print goes on to
  // close it.
  if (const auto* cash = dynamic_cast<const TVorkCashDocument*>(&document)) {
    // One line of the amount without a quantity (a quantity of 0 would make
    // the line's sum 0).
    component.AddReceiptItem(WideString(), cash->Sum, false, 0, 0, 0, -1, 0, 0, WideString(), 0);
  } else if (const auto* receipt = dynamic_cast<const TVorkReceipt*>(&document)) {
    for (int i = 0; i < receipt->Items().Count(); ++i) {
      const TVorkReceiptItem& item = receipt->Items().Items(i);
      // The adjustments of an item are not sent one by one; the register gets their total as a
      // single percentage.
      component.AddReceiptItem(item.Name, item.Price, item.Packaging, item.Department, item.Code,
                               item.Adjustments().GetTotalPercent(), item.Quantity,
                               item.QuantityDigits, item.TaxIndex, item.UnitName, 0);
    }
  }
}

void TVorkReceiptTemplate::CloseDocument(IVorkRegister& component, const TVorkDocument& document) {
  const TVorkPaymentInfo pay = GetPaymentInfo(document);
  component.CloseReceipt(document.Account, pay.PayType, pay.CashSum, pay.CashlessSum, pay.PayInfo,
                         Copies, OperInfoMode);
}

void TVorkReceiptTemplate::CancelDocument(IVorkRegister& component, const TVorkDocument&) {
  component.CancelReceipt();
}

// ---- TVorkCustomTemplate

void TVorkCustomTemplate::OpenDocument(IVorkRegister& component, const TVorkDocument& document) {
  component.OpenCustomDoc(FormDocument, document.GetDocType(component));
}

void TVorkCustomTemplate::PrintItems(IVorkRegister& component, const TVorkDocument& document) {
  // The layout's own Column and Row are the origin for its items. The three offsets are not
  // applied here but handed over in CloseDocument.
  Layout().Print(component, document, Layout().Column, Layout().Row);
}

void TVorkCustomTemplate::CloseDocument(IVorkRegister& component, const TVorkDocument& document) {
  const auto* receipt = dynamic_cast<const TVorkReceipt*>(&document);
  // A document without a payment type is closed as cash.
  component.CloseCustomDoc(receipt != nullptr ? receipt->PayType : vorkfprt::mptCash, Flags,
                           HCopies, VCopies, Layout().Offset1, Layout().Offset2, Layout().Offset3,
                           FiscalCopy);
}

void TVorkCustomTemplate::CancelDocument(IVorkRegister& component, const TVorkDocument&) {
  component.CancelCustomDoc();
}

// ---- TVorkFiscalTemplate

void TVorkFiscalTemplate::OpenDocument(IVorkRegister& component, const TVorkDocument& document) {
  component.OpenFiscalDoc(document.GetDocType(component));
}

void TVorkFiscalTemplate::PrintItems(IVorkRegister& component, const TVorkDocument& document) {
  // CloseFiscalDoc takes no offsets, so Offset1 is added to the starting row here. The sum is made
  // in 64 bits because Row may be any 32-bit number: 2147483647 + 99 would overflow an int.
  Layout().Print(component, document, Layout().Column,
                 static_cast<std::int64_t>(Layout().Row) + Layout().Offset1);
}

void TVorkFiscalTemplate::CloseDocument(IVorkRegister& component, const TVorkDocument&) {
  component.CloseFiscalDoc();
}

void TVorkFiscalTemplate::CancelDocument(IVorkRegister& component, const TVorkDocument&) {
  component.CancelFiscalDoc(false);
}

void TVorkFiscalTemplate::FinishDocument(IVorkRegister& component, const TVorkDocument&) {
  // Only a positive status counts as a cutter switched off. With 0 or less the autocut setting
  // decides, and the paper is fed when autocut is off.
  if (component.CheckDevStatus(kCutterOffBit) > 0 || !component.QueryAutocut())
    component.FeedAndCut(kFeedLines, false);
}

std::unique_ptr<TVorkTemplate> CreateDocumentTemplate(int generation, TVorkDocFormat format) {
  // The generation is tested first, so the format has no effect on composing generations.
  if (IsComposingGeneration(generation)) return std::make_unique<TVorkFiscalTemplate>();
  if (format == TVorkDocFormat::Standard) return std::make_unique<TVorkReceiptTemplate>();
  auto custom = std::make_unique<TVorkCustomTemplate>();
  // A slip keeps Flags at 0; this flag is the only difference between the two custom formats here.
  if (format == TVorkDocFormat::FreeForm) custom->Flags = TVorkCustomTemplate::kFreeForm;
  return custom;
}

}  // namespace vorkdocs
