#pragma once
// Keys sent to a widget as the user would type them (press and release).

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace quillon::test {

inline void Key(QWidget& target, int key, const QString& text = QString(),
                Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(&target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(&target, &release);
}

inline void Type(QWidget& target, const QString& text) {
  for (QChar ch : text) {
    const int key =
        ch.isDigit() ? Qt::Key_0 + (ch.unicode() - u'0') : static_cast<int>(ch.unicode());
    Key(target, key, QString(ch));
  }
}

}  // namespace quillon::test
