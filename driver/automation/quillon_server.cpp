#include "driver/automation/quillon_server.h"

#include "driver/automation/quillon_object.h"

namespace quillon {

namespace {

// The server's name: a class's ProgID is the name, a point and the class
// name without its leading T.
constexpr char kServerName[] = "AddIn";

class TQlinM45Factory final : public automation::ComObjectFactory {
 public:
  TQlinM45Factory()
      : ComObjectFactory(CLSID_QlinM45, "QlinM45", "QlinM45 Object",
                         automation::Instancing::kMultiInstance, "Apartment",
                         [] { return TQlinM45::Create(); }) {}
  AnsiString GetProgID() const override { return AnsiString(kServerName) + "." + ClassName(); }
};

}  // namespace

const automation::ComObjectFactory& QlinM45Factory() {
  static const TQlinM45Factory factory;
  return factory;
}

}  // namespace quillon
