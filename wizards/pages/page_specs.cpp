/*
 * Turns a page's specification table into Qt controls, and those into the TPageRow table that
 * reads and writes them. The labels and controls have to be made first, under the names in the
 * specs, because RowsOf finds both by name.
 */
#include "wizards/pages/page_specs.h"

namespace quillon::wizards {

void FillList(QComboBox* combo, const TRowSpec& spec) {
  if (spec.entries != nullptr) {
    AddEntries(combo, std::span<const TListEntry>(spec.entries, spec.entryCount));
    return;
  }
  // With a count of 0 nothing is added, which leaves the list for the caller to fill.
  for (int i = 0; i < spec.entryCount; ++i) combo->addItem(QString::number(i + 1), i + 1);
  combo->setCurrentIndex(-1);
}

std::vector<TPageRow> RowsOf(std::span<const TRowSpec> specs,
                             const std::map<std::string, QWidget*>& made, const QWidget* page) {
  std::vector<TPageRow> rows;
  for (const TRowSpec& spec : specs) {
    // A control missing from `made` throws std::out_of_range here.
    QWidget* control = made.at(spec.control);
    TControlList dims;
    if (spec.labelName != nullptr) {
      dims.push_back(page->findChild<QLabel*>(QString::fromUtf8(spec.labelName)));
    }
    dims.push_back(control);
    rows.push_back({spec.purpose, spec.kind, control, dims});
  }
  return rows;
}

const TRowSpec& SpecOf(std::span<const TRowSpec> specs, int purpose) {
  for (const TRowSpec& spec : specs) {
    if (spec.purpose == purpose) return spec;
  }
  // An empty table has no first row, so `specs` must hold at least one.
  return specs[0];
}

QLabel* MakeLabel(QWidget* parent, const TRowSpec& spec, int top) {
  auto* label = new QLabel(QString::fromUtf8(spec.label), parent);
  label->setObjectName(QString::fromUtf8(spec.labelName));
  label->move(kSpecLabelLeft, top + 3);
  return label;
}

QComboBox* MakeList(QWidget* parent, const TRowSpec& spec, int left, int top, int width) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromUtf8(spec.control));
  combo->setGeometry(left, top, width, kSpecListHeight);
  FillList(combo, spec);
  return combo;
}

}  // namespace quillon::wizards
