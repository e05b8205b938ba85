/*
 * Hosts a Qt form behind the COM interface IPropertyPage. Activate builds the form, hands it the
 * objects and a change callback and lets it fill itself; Deactivate, a new Activate or destruction
 * frees it. The form's Modified call travels through that callback to the frame's site, and Apply
 * later clears the mark. For the time of activation the page also installs Qt UI services if none
 * are present.
 */
#include "addin1c/zr_property_page.h"

#include "platform/ui/ui_services.h"
#include "platform/ui_qt/qt_ui_services.h"

namespace fiscal::addin1c {

using namespace automation;

void TPropertyPage::Modified() {
  // Set before the callback, so a frame that asks IsPageDirty from within the notice already gets
  // S_OK.
  modified_ = true;
  if (onModified_) onModified_();
}

TActiveXPropertyPage::~TActiveXPropertyPage() {
  FreePage();
  DropOwnUi();
}

// The holder widget owns the form as its Qt parent and may delete it first. The QPointer then
// reads null and the delete does nothing, which also makes repeated calls harmless.
void TActiveXPropertyPage::FreePage() noexcept { delete page_.data(); }

HRESULT TActiveXPropertyPage::SetPageSite(IPropertyPageSite* site) noexcept {
  site_ = ComPtr<IPropertyPageSite>(site);
  return S_OK;
}

void TActiveXPropertyPage::UseQtWhenNoUiIsInstalled() {
  // The current services are learned by swapping in null, so whatever was found has to be put back
  // at once.
  UiServices* installed = SetCurrentUiServices(nullptr);
  if (installed) {
    SetCurrentUiServices(installed);
    return;
  }
  ownUi_ = std::make_unique<QtUiServices>();
  SetCurrentUiServices(ownUi_.get());
}

void TActiveXPropertyPage::DropOwnUi() noexcept {
  if (!ownUi_) return;
  UiServices* installed = SetCurrentUiServices(nullptr);
  // Own services are uninstalled before they are destroyed, so no dangling pointer stays current.
  // If someone else installed others meanwhile, those are put back instead.
  if (installed != ownUi_.get()) SetCurrentUiServices(installed);
  ownUi_.reset();
}

HRESULT TActiveXPropertyPage::Activate(QWidget* parent) noexcept {
  try {
    FreePage();
    DropOwnUi();
    // Precedes create_, so that messages shown while the form is being built already have UI
    // services.
    UseQtWhenNoUiIsInstalled();
    std::unique_ptr<TPropertyPage> page = create_(parent);
    page->objects_ = objects_;
    // Objects and callback are in place before UpdatePropertyPage, which may read the objects or
    // call Modified. The lambda looks at site_ on each call, so a site set or cleared later takes
    // effect without a new Activate.
    page->onModified_ = [this] {
      if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    };
    page->UpdatePropertyPage();
    // Until this point the unique_ptr frees the form if filling it throws; afterwards FreePage or
    // the parent widget does.
    page_ = page.release();
    return S_OK;
  } catch (...) {
    DropOwnUi();
    return E_FAIL;
  }
}

HRESULT TActiveXPropertyPage::Deactivate() noexcept {
  FreePage();
  DropOwnUi();
  return S_OK;
}

HRESULT TActiveXPropertyPage::GetPageInfo(PropPageInfo* info) noexcept {
  if (!info) return E_POINTER;
  if (!page_) return E_UNEXPECTED;
  info->title = page_->windowTitle();
  info->size = page_->size();
  return S_OK;
}

HRESULT TActiveXPropertyPage::SetObjects(std::uint32_t count, IUnknown* const* objects) noexcept {
  if (count > 0 && !objects) return E_POINTER;
  try {
    // Collected in a local list first, so running out of memory there leaves the previous objects
    // in place. A form already shown gets the new list but is not refilled.
    std::vector<ComPtr<IUnknown>> held;
    for (std::uint32_t i = 0; i < count; ++i) held.emplace_back(objects[i]);
    objects_ = std::move(held);
    if (page_) page_->objects_ = objects_;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT TActiveXPropertyPage::IsPageDirty() noexcept {
  return page_ && page_->IsModified() ? S_OK : S_FALSE;
}

HRESULT TActiveXPropertyPage::Apply() noexcept {
  if (!page_) return E_UNEXPECTED;
  try {
    if (!page_->UpdateObject()) return E_FAIL;
    // Reached only after a successful write. After false or an exception the page stays dirty, and
    // the next Apply tries it again.
    page_->modified_ = false;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

TActiveXPropertyPageFactory::TActiveXPropertyPageFactory(const GUID& clsid, AnsiString className,
                                                         TActiveXPropertyPage::Creator create)
    : ComObjectFactory(clsid, className, className, Instancing::kMultiInstance, "Apartment",
                       [create = std::move(create)] {
                         // Every object made by the factory gets its own copy of the creator.
                         ComPtr<TActiveXPropertyPage> page(new TActiveXPropertyPage(create));
                         return ComPtr<IUnknown>(static_cast<IPropertyPage*>(page.Get()));
                       }) {}

}  // namespace fiscal::addin1c
