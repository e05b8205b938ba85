#pragma once
// The version stamp a module carries, found in module files by
// GetFileVersionText: "$FiscalFileVersion: a.b.c.d $".

#define FISCAL_VERSION_STAMP_PREFIX "$FiscalFileVersion: "
// Defines the stamp of the module (at namespace scope, once per module).
#define FISCAL_MODULE_VERSION_STAMP(version) \
  [[gnu::used]] const char kModuleVersionStamp[] = FISCAL_VERSION_STAMP_PREFIX version " $"
