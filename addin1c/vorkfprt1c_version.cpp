// The add-in module's version data.
#include "addin1c/zr_version_info.h"

namespace {
#include "addin1c/vorkfprt1c_version.inc"

FISCAL_MODULE_VERSION_DATA(VORKFPRT1C_VERSION_DATA);
}  // namespace
