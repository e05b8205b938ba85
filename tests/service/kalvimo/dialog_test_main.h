#pragma once
// Shared by the dialog tests (their main is dialog_test_main.cpp).

#include "platform/ui/ui_services.h"

namespace kalvimo::test {

// The UI services installed for the whole run (title "Kalvimo 3.0"); a test
// clears them before it starts.
fiscal::ScriptedUiServices& Ui();

}  // namespace kalvimo::test
