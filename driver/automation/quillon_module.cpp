// Server entries of the driver library: registration, removal, class objects
// and whether the library may be unloaded.
#include "driver/automation/quillon_server.h"

FISCAL_COM_SERVER_ENTRIES(::quillon::QuillonServer())
