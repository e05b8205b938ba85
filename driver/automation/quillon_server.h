#pragma once
// The driver's class "AddIn.QlinM45"; the module's server (the driver
// library) serves it with the settings page class and the type library
// "Quillon" 5.0.

#include "platform/automation/com_server.h"

namespace quillon {

const fiscal::automation::ComObjectFactory& QlinM45Factory();

}  // namespace quillon
