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

bool ParseFloatAnySeparator(const QString& text, double& value) {
  QString t = text;
  t.replace(u',', u'.');
  for (const QChar ch : t) {
    if (ch.isSpace()) return false;
  }
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double v = c.toDouble(t, &ok);
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace quillon::wizards
