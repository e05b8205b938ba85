#include "wizards/common/wizard_settings.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "platform/ui_qt/qt_ui_services.h"

namespace quillon::wizards {
namespace {

// clang-format off
const char kSelectCaption[] = "Выбор настроек";
const char kOkCaption[] = "OK";
const char kCancelCaption[] = "Отмена";
// clang-format on

// The tree of the selection dialog; it tells where a node's check box is.
class TSettingsTree final : public QTreeWidget {
 public:
  explicit TSettingsTree(QWidget* parent) : QTreeWidget(parent) {}

  bool HitsCheckBox(QTreeWidgetItem* item, const QPoint& at) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    return box.contains(at);
  }
};

}  // namespace

bool IsExportSkippedCode(int code) noexcept {
  return std::find(ExportSkippedCodes.begin(), ExportSkippedCodes.end(), code) !=
         ExportSkippedCodes.end();
}

TSelectionTree SelectionTreeOf(std::span<const RSettingNode> nodes) {
  TSelectionTree tree;
  tree.reserve(nodes.size());
  for (const RSettingNode& node : nodes) {
    TSelectionNode n;
    n.name = QString::fromUtf16(node.Name.data(), static_cast<qsizetype>(node.Name.size()));
    n.parent = node.Parent == kTopLevelNode ? -1 : node.Parent;
    n.state = HoldsPasswords(node) ? kStateUnchecked : kStateChecked;
    tree.push_back(std::move(n));
  }
  // Children come after their parents: from the last node back, each parent
  // takes the state of its children.
  std::vector<TTreeStates> children(tree.size());
  std::vector<bool> hasChildren(tree.size(), false);
  for (std::size_t i = tree.size(); i-- > 0;) {
    if (hasChildren[i]) tree[i].state = StateFromSet(children[i]);
    const int parent = tree[i].parent;
    if (parent >= 0) {
      children[static_cast<std::size_t>(parent)].Add(tree[i].state);
      hasChildren[static_cast<std::size_t>(parent)] = true;
    }
  }
  return tree;
}

// ---- TfrmWizard_SelectSettings --------------------------------------------------------

TfrmWizard_SelectSettings::TfrmWizard_SelectSettings(const TSelectionTree& nodes)
    : TQelForm(kClientWidth, kClientHeight, QString::fromUtf8(kSelectCaption)),
      tvSettings_(new TSettingsTree(this)),
      btnOK_(AddButton("btnOK", QString::fromUtf8(kOkCaption), 192, 310, 75, 25, mrOk)),
      btnCancel_(
          AddButton("btnCancel", QString::fromUtf8(kCancelCaption), 274, 310, 75, 25, mrCancel)) {
  setObjectName(QStringLiteral("frmWizard_SelectSettings"));
  tvSettings_->setObjectName(QStringLiteral("TVSettings"));
  tvSettings_->setGeometry(8, 8, 341, 294);
  tvSettings_->setHeaderHidden(true);
  tvSettings_->setColumnCount(1);
  tvSettings_->setIndentation(19);
  tvSettings_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvSettings_->setSelectionMode(QAbstractItemView::SingleSelection);
  SetDefaultButton(btnOK_);
  SetCancelButton(btnCancel_);
  for (const TSelectionNode& node : nodes) {
    QTreeWidgetItem* parent =
        node.parent >= 0 && static_cast<std::size_t>(node.parent) < items_.size()
            ? items_[static_cast<std::size_t>(node.parent)]
            : nullptr;
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvSettings_);
    item->setText(0, node.name);
    // The tree keeps its own states: Qt must not toggle the boxes itself.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    StoreNodeState(item, node.state);
    items_.push_back(item);
  }
  if (!items_.empty()) tvSettings_->setCurrentItem(items_.front());
  tvSettings_->installEventFilter(this);
  tvSettings_->viewport()->installEventFilter(this);
}

QTreeWidgetItem* TfrmWizard_SelectSettings::Node(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < items_.size()
             ? items_[static_cast<std::size_t>(index)]
             : nullptr;
}

std::vector<int> TfrmWizard_SelectSettings::States() const {
  std::vector<int> states;
  states.reserve(items_.size());
  for (const QTreeWidgetItem* item : items_) states.push_back(NodeState(item));
  return states;
}

void TfrmWizard_SelectSettings::FormShow() {
  tvSettings_->expandAll();
  UpdateOKButton();
}

void TfrmWizard_SelectSettings::UpdateOKButton() {
  const QTreeWidgetItem* root = tvSettings_->topLevelItem(0);
  btnOK_->setEnabled(root == nullptr || NodeState(root) != kStateUnchecked);
}

void TfrmWizard_SelectSettings::ToggleNode(QTreeWidgetItem* node) {
  if (node == nullptr) return;
  ToggleNodeState(node);
  UpdateOKButton();
}

void TfrmWizard_SelectSettings::showEvent(QShowEvent* event) {
  TQelForm::showEvent(event);
  FormShow();
}

bool TfrmWizard_SelectSettings::TVSettingsKeyDown(const QKeyEvent* event) {
  if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) return false;
  ToggleNode(tvSettings_->currentItem());
  return true;
}

bool TfrmWizard_SelectSettings::TVSettingsMouseDown(const QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const QPoint at = event->position().toPoint();
  QTreeWidgetItem* item = tvSettings_->itemAt(at);
  if (item == nullptr || !static_cast<TSettingsTree*>(tvSettings_)->HitsCheckBox(item, at))
    return false;
  tvSettings_->setCurrentItem(item);
  ToggleNode(item);
  return true;
}

bool TfrmWizard_SelectSettings::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvSettings_ && event->type() == QEvent::KeyPress)
    return TVSettingsKeyDown(static_cast<QKeyEvent*>(event));
  if (watched == tvSettings_->viewport() &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
    return TVSettingsMouseDown(static_cast<QMouseEvent*>(event));
  return TQelForm::eventFilter(watched, event);
}

bool RunSelectSettingsDialog(TSelectionTree& nodes, bool /*exporting*/) {
  TfrmWizard_SelectSettings form(nodes);
  if (form.ShowModal() != mrOk) return false;
  const std::vector<int> states = form.States();
  for (std::size_t i = 0; i < nodes.size() && i < states.size(); ++i) nodes[i].state = states[i];
  return true;
}

bool SelectSettings(std::span<const RSettingNode> nodes, TCaptionPurposeSet& captions,
                    TValuePurposeSet& values, TPictureSet& pictures) {
  TSelectionTree tree = SelectionTreeOf(nodes);
  if (!CurrentWizardUi().SelectSettings(tree, true)) return false;
  std::vector<bool> hasChildren(tree.size(), false);
  for (const TSelectionNode& n : tree) {
    if (n.parent >= 0 && static_cast<std::size_t>(n.parent) < tree.size())
      hasChildren[static_cast<std::size_t>(n.parent)] = true;
  }
  captions = {};
  values = {};
  pictures = 0;
  for (std::size_t i = 0; i < tree.size() && i < nodes.size(); ++i) {
    if (hasChildren[i] || tree[i].state != kStateChecked) continue;
    captions.Unite(nodes[i].Captions);
    values.Unite(nodes[i].Values);
    pictures |= nodes[i].Pictures;
  }
  return true;
}

}  // namespace quillon::wizards
