#pragma once
// What the driver's forms share: Qt strings of the driver's texts, named
// controls, and the message box a form shows for a failure. GUI thread only.

#include <QString>
#include <exception>

#include "platform/sysutils/exceptions.h"
#include "platform/text/text.h"

namespace quillon::forms {

inline QString Q(const fiscal::WideString& text) { return QString::fromStdU16String(text); }
inline QString QAnsi(const fiscal::AnsiString& text) { return Q(fiscal::AnsiToWide(text)); }
inline QString T(const char16_t* text) { return QString::fromUtf16(text); }

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The driver's error message box with `text`.
void ShowFormMessage(const fiscal::WideString& text);

// Runs a form's handler; a failure is shown, never thrown.
template <class F>
void ShowingFailures(F&& handler) {
  try {
    handler();
  } catch (const fiscal::Exception& e) {
    ShowFormMessage(e.Message());
  } catch (const std::exception& e) {
    ShowFormMessage(fiscal::Utf8ToWide(e.what()));
  }
}

}  // namespace quillon::forms
