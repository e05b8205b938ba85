// Server entries of the add-in library.
#include "addin1c/vorkel_fprt1c.h"

FISCAL_COM_SERVER_ENTRIES(::fiscal::addin1c::VorkelFPrt1CServer())
