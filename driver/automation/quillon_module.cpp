// Server entries of the driver library: registration, removal, class objects
// and whether the library may be unloaded. Loading the library installs the
// driver's forms, which open once the host runs a Qt application.
#include "driver/automation/quillon_server.h"
#include "driver/forms/quillon_property_page.h"

namespace quillon {
namespace {

[[maybe_unused]] const bool kFormsInstalled = [] {
  InstallDriverForms();
  return true;
}();

const automation::ComServer& QuillonServer() {
  static const automation::ComServer server(reinterpret_cast<const void*>(&QuillonServer),
                                            {&QlinM45Factory(), &TpageOptionsFactory()},
                                            {QuillonTypeLibrary()});
  return server;
}

}  // namespace
}  // namespace quillon

FISCAL_COM_SERVER_ENTRIES(::quillon::QuillonServer())
