#pragma once
// The in-process server of the driver: the class "AddIn.QlinM45" and the
// type library "Quillon" 5.0, registered under the library holding this code.

#include "platform/automation/com_server.h"

namespace quillon {

const fiscal::automation::ComObjectFactory& QlinM45Factory();
const fiscal::automation::ComServer& QuillonServer();

}  // namespace quillon
