#pragma once
// Building blocks of the connection and programming dialogs: captioned rows
// of inputs, number edits, text and password edits, and the baud-rate lists.

#include <QString>
#include <cstddef>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QWidget;

namespace fiscal::service {
class TPOSNumberEdit;
}

namespace kalvimo {

// The link speeds a list of baud rates offers, in list order, and their
// entries' texts ("9600 б/с").
inline constexpr int kBaudRates[] = {9600, 19200, 57600, 115200};
QString BaudRateText(int baudRate);

// A number edit named `name`, min..max, at `position`.
fiscal::service::TPOSNumberEdit* NewNumberEdit(QWidget& parent, const char* name, int min, int max,
                                               int position = 0);
// A single-line edit named `name` taking at most maxLength characters (0: no
// limit).
QLineEdit* NewTextEdit(QWidget& parent, const char* name, int maxLength = 0);
// A text edit that shows its characters as "*".
QLineEdit* NewPasswordEdit(QWidget& parent, const char* name, int maxLength);
// A list without typing, named `name`.
QComboBox* NewList(QWidget& parent, const char* name);

// Adds `input` under `caption` (with its "&" mnemonic leading to the input).
void AddRow(QFormLayout& form, const QString& caption, QWidget* input);

// The entries "9600 б/с" ... of the first `count` rates of kBaudRates that
// `list` does not hold yet; entries from the count-th on are removed.
void SetBaudEntries(QComboBox& list, std::size_t count);
// The position of `baudRate` in kBaudRates when the list holds that entry,
// else -1.
int BaudEntryOf(const QComboBox& list, int baudRate);
// The rate of the selected entry (0 when none is).
int SelectedBaudRate(const QComboBox& list);

}  // namespace kalvimo
