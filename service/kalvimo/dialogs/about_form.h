#pragma once
// The About box.
//
// TAboutForm (objectName "TAboutForm"), "О программе": the program's name and
// version, what it is for, the register family, a picture, the maker and the
// register component's version. Controls: ProgramNameLabel, VersionLabel, FamilyLabel,
// PictureLabel, MakerLabel, MakerLinkLabel (opens the maker's page),
// ComponentVersionLabel, OKBtn.

#include <string>

#include "service/kalvimo/dialogs/kalvimo_dialog.h"

class QLabel;

namespace kalvimo {

// The maker's page the link label opens.
inline constexpr const char* kMakerUrl = "https://kalvimo.example/";

class TAboutForm : public TKalvimoDialog {
 public:
  // componentVersion: the register control's Version, read once here.
  explicit TAboutForm(const std::string& componentVersion, QWidget* parent = nullptr);
  // Shows the box until OK.
  void Execute();

  QLabel* ComponentVersionLabel;
};

}  // namespace kalvimo
