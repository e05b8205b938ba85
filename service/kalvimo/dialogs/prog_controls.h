#pragma once
// Building blocks of the connection and programming dialogs: lists and the
// baud-rate lists (rows, number, text and password edits are the dialog
// base's, which this header brings along).

#include <QString>
#include <cstddef>

#include "service/kalvimo/dialogs/kalvimo_dialog.h"

class QComboBox;
class QWidget;

namespace kalvimo {

// The link speeds a list of baud rates offers, in list order, and their
// entries' texts ("9600 б/с").
inline constexpr int kBaudRates[] = {9600, 19200, 57600, 115200};
QString BaudRateText(int baudRate);

// A list without typing, named `name`.
QComboBox* NewList(QWidget& parent, const char* name);

// The entries "9600 б/с" ... of the first `count` rates of kBaudRates that
// `list` does not hold yet; entries from the count-th on are removed.
void SetBaudEntries(QComboBox& list, std::size_t count);
// The position of `baudRate` in kBaudRates when the list holds that entry,
// else -1.
int BaudEntryOf(const QComboBox& list, int baudRate);
// The rate of the selected entry (0 when none is).
int SelectedBaudRate(const QComboBox& list);

}  // namespace kalvimo
