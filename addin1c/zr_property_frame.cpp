/*
 * Shows COM property pages as tabs of a Qt dialog and drives them through IPropertyPage.
 * ShowPropertyFrame asks an object for its page classes, creates the pages and runs the dialog
 * modally. Each page gets its site and objects before it is activated in a tab. Change notices
 * come back through the site and enable the Apply button, while OK and Apply write the dirty
 * pages. On destruction the site is cut off before the pages are taken down.
 */
#include "addin1c/zr_property_frame.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "addin1c/zr_com_utils.h"

namespace fiscal::addin1c {

using namespace automation;

// Forwards page notices to the frame. It is reference counted, so a page may keep it longer than
// the dialog lives; after Detach its frame pointer is null and notices are ignored.
class TPropertyFrame::Site final : public ComObject<IPropertyPageSite> {
 public:
  explicit Site(TPropertyFrame& frame) : frame_(&frame) {}
  HRESULT OnStatusChange(std::uint32_t flags) noexcept override {
    if (frame_ && (flags & PROPPAGESTATUS_DIRTY)) frame_->PageChanged();
    return S_OK;
  }
  void Detach() noexcept { frame_ = nullptr; }

 private:
  TPropertyFrame* frame_;
};

TPropertyFrame::TPropertyFrame(QWidget* parent, const QString& caption,
                               std::vector<ComPtr<IUnknown>> objects,
                               std::vector<ComPtr<IPropertyPage>> pages)
    : QDialog(parent), tabs_(new QTabWidget(this)) {
  setWindowTitle(caption);
  auto* site = new Site(*this);
  site_ = ComPtr<IPropertyPageSite>(site);
  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(QDialogButtonBox::Ok);
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  apply_ = buttons->addButton(QDialogButtonBox::Apply);
  ok_->setObjectName(QStringLiteral("OkButton"));
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  apply_->setObjectName(QStringLiteral("ApplyButton"));
  // The button must exist, disabled, before the pages are activated below: a page that reports a
  // change while filling itself reaches PageChanged at once and enables it.
  apply_->setEnabled(false);
  connect(ok_, &QPushButton::clicked, this, &TPropertyFrame::accept);
  connect(cancel_, &QPushButton::clicked, this, &TPropertyFrame::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);

  // Borrowed pointers, valid only while `objects` lives, so a page that needs them after
  // SetObjects has to hold its own references.
  std::vector<IUnknown*> raw;
  for (const auto& o : objects) raw.push_back(o.Get());
  for (auto& page : pages) {
    auto* holder = new QWidget;
    page->SetPageSite(site_.Get());
    page->SetObjects(static_cast<std::uint32_t>(raw.size()), raw.data());
    if (Failed(page->Activate(holder))) {
      page->SetPageSite(nullptr);
      // The holder has no parent until addTab takes it over, so on failure it is deleted by hand.
      // The page is not stored and therefore not counted by PageCount.
      delete holder;
      continue;
    }
    PropPageInfo info;
    page->GetPageInfo(&info);
    holder->setMinimumSize(info.size);
    tabs_->addTab(holder, info.title);
    pages_.push_back(std::move(page));
  }
}

TPropertyFrame::~TPropertyFrame() {
  // The cast holds because the constructor stores nothing but a Site in site_. Detaching comes
  // first so that a notice sent during the teardown cannot reach a half-destroyed frame. The tabs
  // are still alive here, as Qt deletes child widgets later, in the base destructor.
  static_cast<Site*>(site_.Get())->Detach();
  for (auto& page : pages_) {
    page->Deactivate();
    page->SetPageSite(nullptr);
    page->SetObjects(0, nullptr);
  }
}

void TPropertyFrame::PageChanged() { apply_->setEnabled(true); }

bool TPropertyFrame::Apply() {
  for (auto& page : pages_) {
    // Pages written before a failure stay written. If pages 1 and 3 are dirty and 3 fails, page 1
    // is already clean, so the next attempt writes only page 3.
    if (page->IsPageDirty() != S_OK) continue;
    if (Failed(page->Apply())) {
      apply_->setEnabled(true);
      return false;
    }
  }
  apply_->setEnabled(false);
  return true;
}

void TPropertyFrame::accept() {
  if (Apply()) QDialog::accept();
}

std::vector<ComPtr<IPropertyPage>> CreatePropertyPages(IUnknown* object) {
  std::vector<ComPtr<IPropertyPage>> pages;
  auto specify = QueryAs<ISpecifyPropertyPages>(object);
  if (!specify) return pages;
  CAUUID ids;
  if (Failed(specify->GetPages(&ids))) return pages;
  for (std::uint32_t i = 0; i < ids.count; ++i) {
    ComPtr<IPropertyPage> page;
    // A class that cannot be created is skipped, and the remaining identifiers are still tried.
    if (Succeeded(CoCreateInstance(ids.elements[i], IID_IPropertyPage, page.PutVoid())) && page)
      pages.push_back(std::move(page));
  }
  FreePages(ids);
  return pages;
}

HRESULT ShowPropertyFrame(QWidget* parent, const QString& caption, IUnknown* object) {
  std::vector<ComPtr<IPropertyPage>> pages = CreatePropertyPages(object);
  if (pages.empty()) return E_NOINTERFACE;
  TPropertyFrame frame(parent, caption, {ComPtr<IUnknown>(object)}, std::move(pages));
  // Pages may have been created and yet all have failed to activate, so the frame's own count is
  // tested before an empty dialog could appear.
  if (frame.PageCount() == 0) return E_NOINTERFACE;
  // The dialog's outcome is not passed on: S_OK is returned after Cancel too, and changes already
  // written with Apply remain.
  frame.exec();
  return S_OK;
}

}  // namespace fiscal::addin1c
