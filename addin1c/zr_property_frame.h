#pragma once
// The property frame: a dialog showing property pages on tabs, with OK,
// Cancel and Apply. Apply writes every changed page and stays enabled while
// a page could not be written; OK applies and closes only when that worked.

#include <QDialog>
#include <vector>

#include "addin1c/zr_property_page.h"

class QPushButton;
class QTabWidget;

namespace fiscal::addin1c {

class TPropertyFrame : public QDialog {
 public:
  // The pages are activated inside the frame, each given `objects`.
  TPropertyFrame(QWidget* parent, const QString& caption, std::vector<ComPtr<IUnknown>> objects,
                 std::vector<ComPtr<IPropertyPage>> pages);
  ~TPropertyFrame() override;

  // Applies every changed page in order; false at the first that fails.
  bool Apply();

  QTabWidget* Tabs() const noexcept { return tabs_; }
  QPushButton* OkButton() const noexcept { return ok_; }
  QPushButton* CancelButton() const noexcept { return cancel_; }
  QPushButton* ApplyButton() const noexcept { return apply_; }
  std::size_t PageCount() const noexcept { return pages_.size(); }

  void accept() override;

 private:
  class Site;
  void PageChanged();

  std::vector<ComPtr<IPropertyPage>> pages_;
  ComPtr<IPropertyPageSite> site_;
  QTabWidget* tabs_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* apply_;
};

// The pages an object names (ISpecifyPropertyPages), made by class identifier;
// a page class that cannot be made or activated is left out.
std::vector<ComPtr<IPropertyPage>> CreatePropertyPages(IUnknown* object);

// A modal frame over the pages `object` names (the frame a host shows for
// a component's properties). S_OK when it was shown; E_NOINTERFACE when the
// object names no page that could be made.
HRESULT ShowPropertyFrame(QWidget* parent, const QString& caption, IUnknown* object);

}  // namespace fiscal::addin1c
