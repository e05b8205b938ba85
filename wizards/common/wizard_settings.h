#pragma once
// Export of chosen groups of a register's settings to a settings exchange
// file (.xch) and import of such a file, with the dialog that chooses the
// groups.
//
// The file is INI text in code page 1251 with CR LF line ends (read also
// when it starts with a UTF-8 byte-order mark, then as UTF-8):
//   [Captions]  purpose=" caption, control characters escaped "
//   [Values]    purpose=value, with the regional decimal separator
//   [Pictures]  line=picture line as decimal triplets; an empty entry ends
//               each picture
// Sections and keys in ascending order; a section only when it has entries.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <span>

#include "driver/common/qt/qel_modal_form.h"
#include "platform/automation/variant.h"
#include "wizards/common/setting_nodes.h"
#include "wizards/common/wizard_ui.h"

namespace quillon::wizards {

using fiscal::automation::Variant;

// Results of the driver that export and import pass over silently: the
// register has no such setting. -3837 (a shift is open) is not among them.
inline constexpr std::array<int, 5> ExportSkippedCodes = {-3841, -3840, -3839, -12, -6};
bool IsExportSkippedCode(int code) noexcept;

// The selection tree of a node table: every node checked, but a group that
// holds passwords unchecked, so they are exported only when chosen.
TSelectionTree SelectionTreeOf(std::span<const RSettingNode> nodes);

// The selection dialog. Its tree toggles a node with a click on its check
// box or the space key; OK is enabled while the root is not unchecked.
class TfrmWizard_SelectSettings : public TQelForm {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 357;
  static constexpr int kClientHeight = 343;

  explicit TfrmWizard_SelectSettings(const TSelectionTree& nodes);

  QTreeWidget* TVSettings() const noexcept { return tvSettings_; }
  QPushButton* BtnOK() const noexcept { return btnOK_; }
  QPushButton* BtnCancel() const noexcept { return btnCancel_; }
  // The tree item of node `index`.
  QTreeWidgetItem* Node(int index) const;
  // The states of the nodes, in node order.
  std::vector<int> States() const;

  void FormShow();
  void UpdateOKButton();
  // Toggles the node and its subtree, then its ancestors follow.
  void ToggleNode(QTreeWidgetItem* node);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool TVSettingsKeyDown(const QKeyEvent* event);
  bool TVSettingsMouseDown(const QMouseEvent* event);

  QTreeWidget* tvSettings_;
  QPushButton* btnOK_;
  QPushButton* btnCancel_;
  std::vector<QTreeWidgetItem*> items_;
};

// What an import sends, in file order, after the whole file was checked.
struct TXchContents {
  std::vector<std::pair<int, fiscal::WideString>> captions;  // unescaped
  std::vector<std::pair<int, double>> values;
  // Picture lines as decimal triplets; an empty line ends a picture.
  std::vector<fiscal::AnsiString> pictureLines;
  // Progress steps of the import: one per key.
  int Keys() const noexcept {
    return static_cast<int>(captions.size() + values.size() + pictureLines.size());
  }
};

// A settings file that cannot be imported as a whole; the message names the
// section and the key (or the line) at fault.
class EXchFileError : public fiscal::Exception {
 public:
  using Exception::Exception;
};

// Checks and reads the bytes of a settings file: keys and values convert,
// picture lines are decimal triplets, no picture is empty and the last one
// is closed. Raises EXchFileError.
TXchContents ReadXchFile(std::string_view bytes);

// The file of these contents: sections and keys in their order, line
// numbers of the pictures from 1.
std::string WriteXchFile(const TXchContents& contents);

// Export: asks for the groups and the file, then writes the chosen settings
// the register has; the file is replaced only by a complete export, and is
// readable by its owner alone when it holds passwords. True when the file was
// written; false when cancelled or failed (the error is shown, with "!" after
// its text unless `appendExclamation` is false).
bool ExportSettings(const Variant& driver, std::span<const RSettingNode> nodes,
                    bool appendExclamation = true) noexcept;
// Import: asks for a file, checks it whole, then sends it in file order.
// True when the register may have taken settings from it (loaded, or failed
// part way: the error is shown), so the pages must be read again; false when
// nothing was sent (cancelled, or the file was refused with an error shown).
// Errors are shown as by ExportSettings.
bool ImportSettings(const Variant& driver, bool appendExclamation = true) noexcept;

// The dialog, modal; true on OK with the states in `nodes`.
bool RunSelectSettingsDialog(TSelectionTree& nodes, bool exporting);

// Asks (through the wizards' UI) which groups to take; on OK the captions,
// values and pictures of the checked groups without subgroups.
bool SelectSettings(std::span<const RSettingNode> nodes, TCaptionPurposeSet& captions,
                    TValuePurposeSet& values, TPictureSet& pictures);

}  // namespace quillon::wizards
