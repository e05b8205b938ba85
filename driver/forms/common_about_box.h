#pragma once
// TfrmAbout, the about box: the product logo and title, the version lines
// and the maker's links. The addresses are settings of the registry store
// (kAboutKey); an address that is not set is not shown. GUI thread only.

#include <QFont>
#include <QStringList>

#include "driver/common/qt/qel_modal_form.h"

class QLabel;
class QListWidget;

namespace quillon {

class TKvCustomControl;

// Values "WebAddress", "InfoMail" and "SupportMail" under HKEY_CURRENT_USER.
inline constexpr char kAboutKey[] = "\\Software\\ORNIK\\Drivers\\5.0\\About";

class TfrmAbout : public TQelForm {
  Q_OBJECT

 public:
  TfrmAbout();

  TKvCustomControl* Image1;
  QLabel* lblProductName;
  QListWidget* lbVersions;
  QLabel* lblWebMain;
  QLabel* lblEMailMain;
  QLabel* lblEMailSupport;
  QPushButton* btnOk;

  // The form's font (attributes copied) and the fonts of the labels made from it.
  void SetFormFont(const QFont& font);
  // The link a label opens: the web address, or "mailto:" + a mail address.
  static QString LinkOf(const QLabel* label);
};

// Shows the about box modally, centred on the screen: `title` as the
// product, every non-empty line of `lines` in order.
void ShowAbout(const QString& title, const QFont& font, const QStringList& lines);

// Moves the top-level `window` to the middle of its screen's available
// area, keeping its size.
void CentreOnScreen(QWidget* window);

}  // namespace quillon
