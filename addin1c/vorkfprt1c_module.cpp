// Server entries of the add-in library: the add-in class, its property page
// class and its type library.
#include "addin1c/vorkel_fprt1c.h"
#include "addin1c/vorkel_fprt1c_page.h"

namespace fiscal::addin1c {
namespace {

// This build of the register component writes every byte on the line to its
// traffic log as it passes.
[[maybe_unused]] const bool kTrafficLogImmediate = [] {
  vorkfprt::TVorkelFPrt::SetTrafficLogMode(vorkfprt::TVorkTrafficLogMode::Immediate);
  return true;
}();

const automation::ComServer& VorkelFPrt1CServer() {
  static const automation::ComServer server(
      reinterpret_cast<const void*>(&VorkelFPrt1CServer),
      {&VorkelFPrt1CFactory(), &VorkelFPrt1CPageFactory()},
      {{LIBID_VorkFPrt1C, "VorkFPrt1C", "VorkFPrt1C Library", 1, 0}});
  return server;
}

}  // namespace
}  // namespace fiscal::addin1c

FISCAL_COM_SERVER_ENTRIES(::fiscal::addin1c::VorkelFPrt1CServer())
