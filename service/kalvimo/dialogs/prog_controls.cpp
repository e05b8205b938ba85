/*
 * Fills and reads lists of link speeds by treating a list position as an index into kBaudRates, so
 * entries must stay in that order.
 */
#include "service/kalvimo/dialogs/prog_controls.h"

#include <QComboBox>
#include <iterator>

namespace kalvimo {

QString BaudRateText(int baudRate) { return QStringLiteral("%1 б/с").arg(baudRate); }

QComboBox* NewList(QWidget& parent, const char* name) {
  auto* list = new QComboBox(&parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setEditable(false);
  return list;
}

// Trims and grows at the end alone, so the entries that stay keep their positions: going from 4 to
// 2 drops 57600 and 115200. A count above the table's size adds no more than the table holds.
void SetBaudEntries(QComboBox& list, std::size_t count) {
  while (static_cast<std::size_t>(list.count()) > count) list.removeItem(list.count() - 1);
  for (std::size_t i = static_cast<std::size_t>(list.count());
       i < count && i < std::size(kBaudRates); ++i) {
    list.addItem(BaudRateText(kBaudRates[i]));
  }
}

int BaudEntryOf(const QComboBox& list, int baudRate) {
  for (int i = 0; i < list.count() && i < static_cast<int>(std::size(kBaudRates)); ++i) {
    if (kBaudRates[i] == baudRate) return i;
  }
  return -1;
}

int SelectedBaudRate(const QComboBox& list) {
  const int index = list.currentIndex();
  return index >= 0 && index < static_cast<int>(std::size(kBaudRates)) ? kBaudRates[index] : 0;
}

}  // namespace kalvimo
