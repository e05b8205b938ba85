/*
 * Builds the byte commands that set each register setting and looks settings up by id. The speed
 * and cutter commands depend on the given value alone, but a header line command also reads its
 * sibling lines through the owning collection. Values and buffer sizes are checked before the
 * first byte is written.
 */
#include "driver/protocols/velmora_settings.h"

#include <algorithm>

namespace quillon {
namespace {

constexpr std::size_t kHeaderLineSize = 40;
constexpr std::int32_t kHeaderLines = 4;

// The returned count becomes the command length, so the zero bytes in the list count too.
int Put(Field destination, std::initializer_list<std::uint8_t> bytes) {
  if (destination.size() < bytes.size()) throw std::out_of_range("a command beyond its buffer");
  std::copy(bytes.begin(), bytes.end(), destination.begin());
  return static_cast<int>(bytes.size());
}

}  // namespace

int TNVSpeed::BuildCommand(std::int32_t value, Field destination) const {
  if (value != 4 && value != 9) throw EErrorDrv(kResultUnsupported, kParamValue);
  return Put(destination, {0x43, 0x00, static_cast<std::uint8_t>(value == 4 ? '0' : '1'), 0x00});
}

// No value is refused here: anything but 0, for example 5, is sent as '1'.
int TNVCut::BuildCommand(std::int32_t value, Field destination) const {
  return Put(destination, {0x52, 0x00, '0', '3', 0x00, '0',
                           static_cast<std::uint8_t>(value == 0 ? '0' : '1'), 0x00});
}

int TSVClishe::BuildCommand(const AnsiString& text, Field destination) const {
  if (text.empty() || text.size() > kHeaderLineSize)
    throw EErrorDrv(kResultInvalidValue, kParamCaption);
  // 2 + 4 * 41 = 166 bytes.
  constexpr std::size_t kLength = 2 + kHeaderLines * (kHeaderLineSize + 1);
  if (destination.size() < kLength) throw std::out_of_range("a command beyond its buffer");
  // The loop writes only 40 of each line's 41 bytes, so the byte after each line and the second
  // command byte keep this zero.
  std::fill_n(destination.begin(), kLength, 0);
  destination[0] = 0x39;
  for (std::int32_t line = 0; line < kHeaderLines; ++line) {
    const AnsiString& lineText = line == SettingId ? text : Owner.Find(line).SettingText;
    const std::size_t at = 2 + static_cast<std::size_t>(line) * (kHeaderLineSize + 1);
    TextToDevice(lineText.substr(0, kHeaderLineSize), static_cast<int>(kHeaderLineSize), 0,
                 destination.subspan(at, kHeaderLineSize));
  }
  return static_cast<int>(kLength);
}

int TSVAccessPassword::BuildCommand(const AnsiString& text, Field destination) const {
  // all_of is true for an empty text, hence the separate test.
  if (text.empty() || text.size() > 4 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw EErrorDrv(kResultInvalidValue, kParamCaption);
  if (destination.size() < 7) throw std::out_of_range("a command beyond its buffer");
  destination[0] = 0x37;
  destination[1] = 0x00;
  TextToDeviceRight(text, 4, '0', destination.subspan(2, 4));
  destination[6] = 0x00;
  return 7;
}

// The reference stays valid across later Add calls, because the vector holds pointers, but not
// after Clear.
TNumericValue& TNumericSettings::Find(std::int32_t id) const {
  for (const auto& v : values_)
    if (v->SettingId == id) return *v;
  throw EErrorDrv(kResultUnsupported, kParamValuePurpose);
}

TStringValue& TStringSettings::Find(std::int32_t id) const {
  for (const auto& v : values_)
    if (v->SettingId == id) return *v;
  throw EErrorDrv(kResultUnsupported, kParamCaptionPurpose);
}

// Each value keeps a reference to the collection inside this object, so a TSettings must stay
// where it was built.
TSettings::TSettings() {
  NumericSettings.Add(std::make_unique<TNVSpeed>(NumericSettings, 34, 0));
  NumericSettings.Add(std::make_unique<TNVCut>(NumericSettings, 51, 0));
  StringSettings.Add(std::make_unique<TSVClishe1>(StringSettings, 0, AnsiString()));
  StringSettings.Add(std::make_unique<TSVClishe2>(StringSettings, 1, AnsiString()));
  StringSettings.Add(std::make_unique<TSVClishe3>(StringSettings, 2, AnsiString()));
  StringSettings.Add(std::make_unique<TSVClishe4>(StringSettings, 3, AnsiString()));
  StringSettings.Add(std::make_unique<TSVAccessPassword>(StringSettings, 121, AnsiString()));
}

}  // namespace quillon
