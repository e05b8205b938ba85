#pragma once
// Property pages with Qt Widgets: the page interface a property frame talks
// to, the page form a page derives from, the COM object that serves a page
// form through that interface, and the class factory of a page class.
//
// A frame makes each page by its class identifier (CoCreateInstance with
// IID_IPropertyPage), gives it a site, the objects it edits and a parent
// widget to show in, and applies it. The page tells the frame through the
// site when it was changed. Frame and page run on the GUI thread.

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/automation/com_server.h"
#include "platform/ui/ui_services.h"

namespace fiscal::addin1c {

using automation::ComPtr;
using automation::GUID;
using automation::HRESULT;
using automation::IUnknown;

inline constexpr GUID IID_IPropertyPage =
    automation::Guid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
inline constexpr GUID IID_IPropertyPageSite =
    automation::Guid("{B196B28C-BAB4-101A-B69C-00AA00341D07}");

// OnStatusChange flags.
inline constexpr std::uint32_t PROPPAGESTATUS_DIRTY = 0x01;
inline constexpr std::uint32_t PROPPAGESTATUS_VALIDATE = 0x02;

struct IPropertyPageSite : IUnknown {
  static constexpr GUID kIID = IID_IPropertyPageSite;
  virtual HRESULT OnStatusChange(std::uint32_t flags) noexcept = 0;

 protected:
  ~IPropertyPageSite() = default;
};

struct PropPageInfo {
  QString title;
  QSize size;
};

struct IPropertyPage : IUnknown {
  static constexpr GUID kIID = IID_IPropertyPage;
  virtual HRESULT SetPageSite(IPropertyPageSite* site) noexcept = 0;
  // Creates the page's form inside `parent` (E_FAIL when making it fails).
  virtual HRESULT Activate(QWidget* parent) noexcept = 0;
  virtual HRESULT Deactivate() noexcept = 0;
  virtual HRESULT GetPageInfo(PropPageInfo* info) noexcept = 0;
  virtual HRESULT SetObjects(std::uint32_t count, IUnknown* const* objects) noexcept = 0;
  // S_OK when changed since the last apply, else S_FALSE.
  virtual HRESULT IsPageDirty() noexcept = 0;
  // Writes the page's changes; E_FAIL when they could not all be written
  // (the page has told the user why and keeps its state).
  virtual HRESULT Apply() noexcept = 0;

 protected:
  ~IPropertyPage() = default;
};

// The form of a property page.
class TPropertyPage : public QWidget {
 public:
  explicit TPropertyPage(QWidget* parent = nullptr) : QWidget(parent) {}

  // Fills the page from the objects; empty by default.
  virtual void UpdatePropertyPage() {}
  // Writes the page's changes; false when that failed (and was shown).
  virtual bool UpdateObject() = 0;

  // Marks the page changed and tells the frame.
  void Modified();
  bool IsModified() const noexcept { return modified_; }

  const std::vector<ComPtr<IUnknown>>& OleObjects() const noexcept { return objects_; }

 private:
  friend class TActiveXPropertyPage;
  bool modified_ = false;
  std::function<void()> onModified_;
  std::vector<ComPtr<IUnknown>> objects_;
};

// Serves one page form through IPropertyPage; the form is made on Activate
// and freed on Deactivate (or with this object). While the form is shown in
// a process (or module) whose UI services were never installed, its
// messages are shown with Qt.
class TActiveXPropertyPage final : public automation::ComObject<IPropertyPage> {
 public:
  using Creator = std::function<std::unique_ptr<TPropertyPage>(QWidget* parent)>;
  explicit TActiveXPropertyPage(Creator create) : create_(std::move(create)) {}

  HRESULT SetPageSite(IPropertyPageSite* site) noexcept override;
  HRESULT Activate(QWidget* parent) noexcept override;
  HRESULT Deactivate() noexcept override;
  HRESULT GetPageInfo(PropPageInfo* info) noexcept override;
  HRESULT SetObjects(std::uint32_t count, IUnknown* const* objects) noexcept override;
  HRESULT IsPageDirty() noexcept override;
  HRESULT Apply() noexcept override;

  TPropertyPage* Page() const noexcept { return page_.data(); }

 private:
  ~TActiveXPropertyPage() override;
  void UseQtWhenNoUiIsInstalled();
  void DropOwnUi() noexcept;
  // Frees the form unless its parent has freed it already.
  void FreePage() noexcept;

  Creator create_;
  std::unique_ptr<UiServices> ownUi_;
  ComPtr<IPropertyPageSite> site_;
  std::vector<ComPtr<IUnknown>> objects_;
  QPointer<TPropertyPage> page_;
};

// The class factory of a page class (no ProgID, apartment threading).
class TActiveXPropertyPageFactory final : public automation::ComObjectFactory {
 public:
  TActiveXPropertyPageFactory(const GUID& clsid, AnsiString className,
                              TActiveXPropertyPage::Creator create);
};

}  // namespace fiscal::addin1c
