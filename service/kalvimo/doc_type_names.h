#pragma once
// Russian names of the document and report types (the operation codes of
// TVorkOperType).

#include "platform/text/text.h"

namespace kalvimo {

// The name of type 1..12, "не известна" for any other code. Capitalised: the
// first character in upper case.
fiscal::WideString GetDocTypeName(int code, bool capitalised = false);

}  // namespace kalvimo
