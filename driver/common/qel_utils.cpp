/*
 * Collects independent helpers for rounding and checking numbers, packing flags, naming the host,
 * finding versions and the module's folder, and showing message boxes. The two version readers
 * share one stamp layout, prefix, version and " $", and both accept a version only after
 * IsVersionText has passed it. GetSelfVersion reads the stamp in memory, while GetFileVersionText
 * searches a file's bytes for it.
 */
#include "driver/common/qel_utils.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "driver/common/version_stamp.h"

#include "platform/ui/ui_services.h"

#ifndef FISCAL_VERSION_TEXT
#define FISCAL_VERSION_TEXT ""
#endif

namespace quillon {

namespace {

// The version stamp every module that links this library carries. It is
// searched for in module files by GetFileVersionText.
constexpr char kStampPrefix[] = FISCAL_VERSION_STAMP_PREFIX;
FISCAL_MODULE_VERSION_STAMP(FISCAL_VERSION_TEXT);

// "a.b.c.d", each part 1..5 decimal digits of at most 65535.
bool IsVersionText(std::string_view text) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t digits = 0;
    long value = 0;
    // Up to six digits are taken so that a sixth is noticed and refused below, while value cannot
    // overflow.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 6) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 5 || value > 65535) return false;
    ++parts;
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

}  // namespace

double RoundToStep(double value, double step, std::uint8_t mode) {
  // Written as a negation so that a NaN step is caught too.
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(value)) return value;
  constexpr double kEps = 1e-6;
  // The tolerance absorbs binary division error: 0.3 / 0.1 comes out just under 3 and would
  // otherwise be cut to 2 steps.
  double r = value >= 0 ? std::trunc((value + kEps) / step) * step
                        : std::trunc((value - kEps) / step) * step;
  if (std::fabs(value - r) <= kEps) return r;
  const double q = value / step;
  const double frac = q - std::trunc(q);
  const double away = value >= 0 ? r + step : r - step;
  if (mode == 0) {
    // With step 0.1, 1.25 has a fraction near 0.5 and moves from 1.2 to 1.3, while 1.24 stays at
    // 1.2.
    if (std::fabs(frac) > 0.444444) r = away;
  } else if (mode == 1) {
    r = away;
  }
  return r;
}

bool CheckFloatValue(double value, double minimum, double maximum, std::int32_t decimals) {
  constexpr double kEps = 0.00095;
  // A NaN value fails both comparisons and is refused by the negation.
  if (!(minimum - kEps <= value && value <= maximum + kEps)) return false;
  const double s = value * std::pow(10.0, decimals);
  if (!std::isfinite(s)) return false;
  // Adding the tolerance before the cut lets a value just below a whole number pass: 2.9995 with 0
  // decimals is cut to 3, not 2. The line below mirrors this for negative values and zero.
  if (s > 0) return s - std::trunc(s + kEps) < kEps;
  return std::trunc(s - kEps) - s < kEps;
}

std::int32_t BoolsToMask(const std::vector<bool>& bools) {
  std::uint32_t mask = 0;
  // The bound also keeps the shift below 32, beyond which it is undefined; {true, false, true}
  // gives 5.
  for (std::size_t i = 0; i < bools.size() && i < 32; ++i)
    if (bools[i]) mask |= 1u << i;
  return static_cast<std::int32_t>(mask);
}

AnsiString GetComputerNameStr() {
  // gethostname need not terminate a name it cuts short, so the last byte is kept out of its reach
  // and stays zero.
  char buffer[HOST_NAME_MAX + 1] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return AnsiString();
  AnsiString name(buffer, strnlen(buffer, sizeof buffer));
  name = name.substr(0, name.find('.'));
  if (name.size() > 15) name.resize(15);
  return name;
}

bool GetSelfVersion(AnsiString& text) {
  const std::string_view stamp(kModuleVersionStamp);
  std::string_view version = stamp.substr(std::strlen(kStampPrefix));
  version.remove_suffix(2);  // " $"
  if (!IsVersionText(version)) return false;
  text.assign(version);
  return true;
}

AnsiString GetFileVersionText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) Abort();
  // Scan in blocks; a block keeps the tail of the one before, so a stamp cut
  // by a block border is still seen.
  constexpr std::size_t kBlock = 1 << 16;
  // Must be at least the length of the longest stamp, prefix and " $" included, or one cut by a
  // block border could be lost.
  constexpr std::size_t kKeep = 64;
  const std::string_view prefix(kStampPrefix);
  std::string window;
  std::vector<char> block(kBlock);
  while (true) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    // A short last read sets the stream's fail state, but its bytes still count, so the end is
    // judged by got.
    if (got == 0) break;
    window.append(block.data(), got);
    std::size_t at = 0;
    while ((at = window.find(prefix, at)) != std::string::npos) {
      const std::size_t start = at + prefix.size();
      const std::size_t end = window.find(" $", start);
      // 23 is the longest valid version, four parts of five digits and three dots.
      if (end != std::string::npos && end - start <= 23) {
        const std::string_view version(window.data() + start, end - start);
        if (IsVersionText(version)) return AnsiString(version);
      }
      if (end == std::string::npos && window.size() - start < kKeep) break;  // cut by the block
      // Moves on by one byte, so a prefix without a valid version behind it does not end the
      // search.
      ++at;
    }
    if (window.size() > kKeep) window.erase(0, window.size() - kKeep);
  }
  if (in.bad()) Abort();
  Abort();
}

std::string GetModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&GetModulePath), &info) == 0 ||
      info.dli_fname == nullptr)
    return std::string();
  std::string path(info.dli_fname);
  char resolved[PATH_MAX];
  // Follows symbolic links to the real file; when that fails, the loader's own path is kept.
  if (realpath(path.c_str(), resolved) != nullptr) path = resolved;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

int AppMessageBox(const AnsiString& text, std::uint32_t flags) {
  fiscal::UiServices& ui = fiscal::CurrentUiServices();
  return ui.MessageBox(fiscal::AnsiToWide(text), ui.ApplicationTitle(), flags);
}

}  // namespace quillon
