#pragma once
// Console lines as test failures print them.

#include <ostream>

#include "service/kalvimo/kalvimo_task_handlers.h"

namespace kalvimo {

inline void PrintTo(const TConsoleLine& line, std::ostream* os) {
  *os << "{\"" << fiscal::WideToUtf8(line.Text) << "\", " << line.Icon << "}";
}

}  // namespace kalvimo
