#pragma once
// The settings a Vorkel register lets the driver write: exchange speed and
// cutter (numbers by ValuePurpose), the four header lines and the access
// password (texts by CaptionPurpose). The register is never asked for them:
// a read answers the value the register last accepted from this object.
//
// BuildCommand checks a value and writes the register command that sets it,
// changing nothing; Accept remembers the value once the register took it.

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/common/data_codec.h"

namespace quillon {

class TNumericSettings;
class TStringSettings;

class TNumericValue {
 public:
  TNumericValue(TNumericSettings& owner, std::int32_t id, std::int32_t value)
      : SettingId(id), SettingValue(value), Owner(owner) {}
  virtual ~TNumericValue() = default;
  // The command for `value` at `destination` (command byte first); its length.
  virtual int BuildCommand(std::int32_t value, Field destination) const = 0;
  void Accept(std::int32_t value) { SettingValue = value; }

  std::int32_t SettingId;
  std::int32_t SettingValue;
  TNumericSettings& Owner;
};

class TStringValue {
 public:
  TStringValue(TStringSettings& owner, std::int32_t id, AnsiString text)
      : SettingId(id), SettingText(std::move(text)), Owner(owner) {}
  virtual ~TStringValue() = default;
  virtual int BuildCommand(const AnsiString& text, Field destination) const = 0;
  void Accept(const AnsiString& text) { SettingText = text; }

  std::int32_t SettingId;
  AnsiString SettingText;
  TStringSettings& Owner;
};

// Exchange speed (34): 0x43, "0" for 4, "1" for 9.
class TNVSpeed final : public TNumericValue {
 public:
  using TNumericValue::TNumericValue;
  int BuildCommand(std::int32_t value, Field destination) const override;
};

// Cutter (51): 0x52, "03", "00" for 0 or "01".
class TNVCut final : public TNumericValue {
 public:
  using TNumericValue::TNumericValue;
  int BuildCommand(std::int32_t value, Field destination) const override;
};

// A header line (0..3): 0x39 with all four lines, this one as given.
class TSVClishe : public TStringValue {
 public:
  using TStringValue::TStringValue;
  int BuildCommand(const AnsiString& text, Field destination) const override;
};
class TSVClishe1 final : public TSVClishe {
 public:
  using TSVClishe::TSVClishe;
};
class TSVClishe2 final : public TSVClishe {
 public:
  using TSVClishe::TSVClishe;
};
class TSVClishe3 final : public TSVClishe {
 public:
  using TSVClishe::TSVClishe;
};
class TSVClishe4 final : public TSVClishe {
 public:
  using TSVClishe::TSVClishe;
};

// The register's access password (121): 0x37 and four digits.
class TSVAccessPassword final : public TStringValue {
 public:
  using TStringValue::TStringValue;
  int BuildCommand(const AnsiString& text, Field destination) const override;
};

class TNumericSettings {
 public:
  void Add(std::unique_ptr<TNumericValue> value) { values_.push_back(std::move(value)); }
  void Clear() { values_.clear(); }
  // -12/-2 for a purpose no setting has.
  TNumericValue& Find(std::int32_t id) const;

 private:
  std::vector<std::unique_ptr<TNumericValue>> values_;
};

class TStringSettings {
 public:
  void Add(std::unique_ptr<TStringValue> value) { values_.push_back(std::move(value)); }
  void Clear() { values_.clear(); }
  // -12/-21 for a purpose no setting has.
  TStringValue& Find(std::int32_t id) const;

 private:
  std::vector<std::unique_ptr<TStringValue>> values_;
};

class TSettings {
 public:
  TSettings();
  TNumericSettings NumericSettings;
  TStringSettings StringSettings;
};

}  // namespace quillon
