/*
 * Escapes control bytes for one-line storage and turns text into numbers and back. Unescaping
 * restores whatever escaping produced, byte for byte. Both number parsers go through one strict
 * reader and differ in the locale they pass to it, so the rules on spaces, group separators and
 * infinite values are the same for both.
 */
#include "wizards/common/wizard_strings.h"

#include <QLocale>
#include <cmath>

namespace quillon::wizards {

void ReplaceCharsInPlace(QString& s, const QString& chars, QChar newChar) {
  for (QChar& ch : s) {
    if (chars.contains(ch)) ch = newChar;
  }
}

QString ReplaceChars(const QString& s, const QString& chars, QChar newChar) {
  QString copy = s;
  ReplaceCharsInPlace(copy, chars, newChar);
  return copy;
}

std::string EscapeControlChars(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    // Unsigned, because code-page letters above 127 may be negative as char and would pass for
    // control bytes. A line feed (10) becomes 127, 42.
    const auto code = static_cast<unsigned char>(ch);
    if (code < 32 || ch == kEscapeChar) {
      out.push_back(kEscapeChar);
      out.push_back(static_cast<char>(code + 32));
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string UnescapeControlChars(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != kEscapeChar) {
      out.push_back(s[i]);
      continue;
    }
    if (++i == s.size()) break;
    const auto code = static_cast<unsigned char>(s[i]);
    out.push_back(code < 32 ? s[i] : static_cast<char>(code - 32));
  }
  return out;
}

QString FormatFloatRegional(double value) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

namespace {

// `text` as a finite number of `locale`, without spaces or group separators.
// The driver takes every setting as a double (its automation values are
// floating), so the number is read as one.
bool ParseFloatStrictly(const QString& text, QLocale locale, double& value) {
  // Checked by hand, so that leading and trailing spaces are refused too.
  for (const QChar ch : text) {
    if (ch.isSpace()) return false;
  }
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double v = locale.toDouble(text, &ok);
  // Qt reads "inf" and "nan" as numbers; they are refused here, before `value` is touched.
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

bool ParseFloatAnySeparator(const QString& text, double& value) {
  QString t = text;
  // "1,5" and "1.5" both parse as 1.5, while "1,234.5" turns into "1.234.5" and fails.
  t.replace(u',', u'.');
  return ParseFloatStrictly(t, QLocale::c(), value);
}

bool ParseFloatRegional(const QString& text, double& value) {
  return ParseFloatStrictly(text, QLocale(), value);
}

}  // namespace quillon::wizards
