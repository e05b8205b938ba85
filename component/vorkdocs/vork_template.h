#pragma once
// Templates: how a document in memory becomes the register calls that print
// it. A standard receipt is cached by the register component line by line; a
// custom or form document and the composed fiscal document of generations 3,
// 7 and 9 are placed by a layout.

#include <memory>
#include <string_view>

#include "component/vorkdocs/vork_document.h"
#include "component/vorkdocs/vork_layout.h"
#include "component/vorkdocs/vork_register.h"

namespace vorkdocs {

// What a document pays with: zero and empty unless the document is a receipt
// (PayType) or a paid receipt (also the sums and the text).
struct TVorkPaymentInfo {
  TVorkPayType PayType = vorkfprt::mptCash;
  Currency CashSum;
  Currency CashlessSum;
  WideString PayInfo;
};

class TVorkTemplate {
 public:
  virtual ~TVorkTemplate() = default;
  TVorkTemplate(const TVorkTemplate&) = delete;
  TVorkTemplate& operator=(const TVorkTemplate&) = delete;

  // Opens, fills, closes and finishes the document. A failure to fill or
  // close cancels the document and is raised again (a failing cancel does not
  // replace it); a failure of the finishing step is dropped, the document
  // being printed by then.
  void Print(IVorkRegister& component, const TVorkDocument& document);

 protected:
  TVorkTemplate() = default;
  virtual void OpenDocument(IVorkRegister&, const TVorkDocument&) {}
  virtual void PrintItems(IVorkRegister&, const TVorkDocument&) {}
  virtual void CloseDocument(IVorkRegister&, const TVorkDocument&) {}
  virtual void CancelDocument(IVorkRegister&, const TVorkDocument&) {}
  virtual void FinishDocument(IVorkRegister&, const TVorkDocument&) {}
  static TVorkPaymentInfo GetPaymentInfo(const TVorkDocument& document);
};

// The standard receipt.
class TVorkReceiptTemplate final : public TVorkTemplate {
 public:
  int Copies = 0;
  TVorkOperInfo OperInfoMode = vorkfprt::moiNumberName;

 protected:
  void OpenDocument(IVorkRegister& component, const TVorkDocument& document) override;
  void PrintItems(IVorkRegister& component, const TVorkDocument& document) override;
  void CloseDocument(IVorkRegister& component, const TVorkDocument& document) override;
  void CancelDocument(IVorkRegister& component, const TVorkDocument& document) override;
};

class TVorkLayoutTemplate : public TVorkTemplate {
 public:
  TVorkLayout& Layout() noexcept { return *layout_; }
  const TVorkLayout& Layout() const noexcept { return *layout_; }

 protected:
  TVorkLayoutTemplate() : layout_(std::make_unique<TVorkLayout>()) {}

 private:
  std::unique_ptr<TVorkLayout> layout_;
};

// A custom receipt or slip, or a form document.
class TVorkCustomTemplate final : public TVorkLayoutTemplate {
 public:
  // Flags handed to CloseCustomDoc as they are.
  static constexpr int kFreeForm = 1;   // a free-form receipt (clear: a slip)
  static constexpr int kRotated = 2;    // printed rotated by 180 degrees
  static constexpr int kEjectDown = 4;  // the slip is ejected downwards

  bool FormDocument = false;
  int Flags = 0;
  int HCopies = 0;     // additional copies side by side, 0..9
  int VCopies = 0;     // additional copies one under the other, 0..9
  int FiscalCopy = 0;  // zero-based copy with the fiscal imprint

 protected:
  void OpenDocument(IVorkRegister& component, const TVorkDocument& document) override;
  void PrintItems(IVorkRegister& component, const TVorkDocument& document) override;
  void CloseDocument(IVorkRegister& component, const TVorkDocument& document) override;
  void CancelDocument(IVorkRegister& component, const TVorkDocument& document) override;
};

// The composed fiscal document of generations 3, 7 and 9.
class TVorkFiscalTemplate final : public TVorkLayoutTemplate {
 public:
  // Cutter status bit of CheckDevStatus: set when the cutter is switched off.
  static constexpr int kCutterOffBit = 21;
  static constexpr int kFeedLines = 5;

 protected:
  void OpenDocument(IVorkRegister& component, const TVorkDocument& document) override;
  void PrintItems(IVorkRegister& component, const TVorkDocument& document) override;
  void CloseDocument(IVorkRegister& component, const TVorkDocument& document) override;
  void CancelDocument(IVorkRegister& component, const TVorkDocument& document) override;
  // Feeds the paper when the register will not cut it.
  void FinishDocument(IVorkRegister& component, const TVorkDocument& document) override;
};

// The document formats the receipt and cash dialogs offer on registers
// without composed fiscal documents, in their order.
enum class TVorkDocFormat { Standard, Slip, FreeForm };
struct TVorkDocFormatRow {
  TVorkDocFormat Format;
  std::u16string_view Caption;
};
// clang-format off
inline constexpr TVorkDocFormatRow kVorkDocFormats[] = {
    {TVorkDocFormat::Standard, u"стандартный чек"},
    {TVorkDocFormat::Slip, u"подкладной документ"},
    {TVorkDocFormat::FreeForm, u"произвольный чек"},
};
// clang-format on

// The template for a register generation and a chosen format: the fiscal
// template on generations 3, 7 and 9 (the format is not offered there), else
// the standard receipt or a custom document (Flags kFreeForm for a free-form
// receipt). A layout template comes with an empty layout.
std::unique_ptr<TVorkTemplate> CreateDocumentTemplate(int generation, TVorkDocFormat format);

}  // namespace vorkdocs
