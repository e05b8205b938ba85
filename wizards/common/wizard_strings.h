#pragma once
// Text helpers of the wizards: replacing characters, escaping control
// characters for one-line storage, and numbers as regional text.

#include <QString>
#include <string>
#include <string_view>

namespace quillon::wizards {

// Every character of `s` found in `chars` becomes `newChar`.
void ReplaceCharsInPlace(QString& s, const QString& chars, QChar newChar);
QString ReplaceChars(const QString& s, const QString& chars, QChar newChar);

// Escaping works on code-page bytes (one byte a character). A byte below 32,
// and the escape byte 127 itself, becomes 127 followed by the byte + 32 (so
// 127 is stored as 127, 159); every other byte is copied.
inline constexpr char kEscapeChar = '\x7f';
std::string EscapeControlChars(std::string_view s);
// The reverse: 127 is dropped and the byte after it loses 32. A 127 at the
// very end has no follower and is dropped; a follower below 32 cannot come
// from escaping and is kept as it is.
std::string UnescapeControlChars(std::string_view s);

// A number as the user's regional settings write it (shortest form, no group
// separators).
QString FormatFloatRegional(double value);
// A number written with either "," or "." as its decimal separator; no group
// separators, no spaces. False when the text is not such a number.
bool ParseFloatAnySeparator(const QString& text, double& value);
// A number as the user's regional settings write it, strictly: no group
// separators, no spaces. False (value unchanged) when the text is not one.
bool ParseFloatRegional(const QString& text, double& value);

}  // namespace quillon::wizards
