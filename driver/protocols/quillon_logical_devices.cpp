/*
 * Keeps each register's connection settings in step with its protocol object and moves them to and
 * from the registry. The password and its switch live both in the device and in the protocol
 * object, so the setters write both and SetProtocol copies them into a new object. Loading
 * replaces bad values by defaults, then TLogicalDevices::Load goes over the devices again and
 * rewrites in protected form the passwords that were found plain.
 */
#include "driver/protocols/quillon_logical_devices.h"

#include <array>
#include <optional>

#include "driver/common/driver_errors.h"
#include "platform/secrets/secrets.h"

namespace quillon {
namespace {

// Value names in the store: changing one makes settings saved under the old name load as defaults.
constexpr char kMachineName[] = "MachineName";
constexpr char kCommN[] = "CommN";
constexpr char kBaudRate[] = "BaudRate";
constexpr char kProtocol[] = "Protocol";
constexpr char kAccessPassword[] = "AccessPassword";
constexpr char kUseAccessPassword[] = "UseAccessPassword";
constexpr char kLowLevelLogEnabled[] = "LowLevelLogEnabled";

// Turns a missing or unreadable value into nullopt, so that each caller picks its own default.
std::optional<std::int32_t> ReadInteger(const TQelRegistry& reg, const char* name) {
  try {
    return reg.ReadInteger(name);
  } catch (const fiscal::ERegistryException&) {
    return std::nullopt;
  }
}

// The password as the protected value holds it: four bytes, low byte first.
std::array<std::uint8_t, 4> PasswordBytes(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// The parts are unsigned, so the shift by 24 cannot overflow a signed type; D2 04 00 00 gives
// 1234. A length other than four gives nullopt, which LoadValues turns into 0.
std::optional<std::int32_t> PasswordFromBytes(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() != 4) return std::nullopt;
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

void WriteProtectedPassword(TQelRegistry& reg, std::int32_t value) {
  reg.WriteBinaryData(kAccessPassword,
                      fiscal::secrets::Protect(PasswordBytes(value), kAccessPasswordPurpose));
}

}  // namespace

// ---- TLogicalDevice ---------------------------------------------------------

TLogicalDevice::TLogicalDevice(TLogicalDevices* owner, TProperty* properties)
    : owner_(owner), properties_(properties) {
  // The password members already hold their in-class defaults here, so the object made gets
  // defined values.
  SetProtocol(kDefaultProtocol);
  SetUseAccessPassword(true);
  baudRate_ = kDefaultBaudRate;
  commN_ = kDefaultCommN;
  SetAccessPassword(0);
  machineName_.clear();
}

TLogicalDevice::~TLogicalDevice() = default;

// The new object is complete before the old one is released, so a raise while making it leaves the
// device unchanged.
void TLogicalDevice::SetProtocol(std::uint8_t protocol) {
  if (protocol >= kProtocolCount) throw EErrorDrv(kResultInvalidValue, kParamProtocol);
  std::unique_ptr<TInternal> made;
  if (properties_ != nullptr) {
    made = CreateInternal(owner_ ? owner_->Makers() : ProtocolMakers(), protocol, *properties_);
    made->AccessPassword = accessPassword_;
    made->UseAccessPassword = useAccessPassword_;
  }
  protocolObject_ = std::move(made);
  protocol_ = protocol;
}

void TLogicalDevice::SetAccessPassword(std::int32_t value) {
  accessPassword_ = value;
  if (protocolObject_) protocolObject_->AccessPassword = value;
}

void TLogicalDevice::SetUseAccessPassword(bool value) {
  useAccessPassword_ = value;
  if (protocolObject_) protocolObject_->UseAccessPassword = value;
}

void TLogicalDevice::Assign(const TCustomLogicalDevice& source) {
  TCustomLogicalDevice::Assign(source);
  const auto* device = dynamic_cast<const TLogicalDevice*>(&source);
  // Another kind of device has only the base part to give.
  if (device == nullptr || device == this) return;
  baudRate_ = device->baudRate_;
  machineName_ = device->machineName_;
  commN_ = device->commN_;
  // The new object starts with this device's old password and switch; the two setters below bring
  // it up to date.
  SetProtocol(device->protocol_);
  SetAccessPassword(device->accessPassword_);
  SetUseAccessPassword(device->useAccessPassword_);
}

void TLogicalDevice::LoadValues(TQelRegistry& reg) {
  const auto protocol = ReadInteger(reg, kProtocol);
  // The range is tested before narrowing: 257 would otherwise become protocol 1.
  SetProtocol(protocol && *protocol >= 0 && *protocol < static_cast<std::int32_t>(kProtocolCount)
                  ? static_cast<std::uint8_t>(*protocol)
                  : kDefaultProtocol);
  commN_ = ReadInteger(reg, kCommN).value_or(kDefaultCommN);
  try {
    machineName_ = reg.ReadString(kMachineName);
  } catch (const fiscal::ERegistryException&) {
    machineName_.clear();
  }

  std::int32_t password = 0;
  plainPasswordLoaded_ = false;
  try {
    switch (reg.GetDataType(kAccessPassword)) {
      case fiscal::RegDataType::rdInteger:
        password = reg.ReadInteger(kAccessPassword);
        // Set only after the read succeeded, so Load never rewrites a password that was not read.
        plainPasswordLoaded_ = true;
        break;
      case fiscal::RegDataType::rdBinary:
        if (auto plain = fiscal::secrets::Unprotect(reg.ReadBinaryData(kAccessPassword),
                                                    kAccessPasswordPurpose))
          password = PasswordFromBytes(*plain).value_or(0);
        break;
      default:
        break;
    }
  } catch (const fiscal::ERegistryException&) {
  }
  // Reached on every registry failure too, with 0, so no password from an earlier load stays in
  // use.
  SetAccessPassword(password);

  const auto use = ReadInteger(reg, kUseAccessPassword);
  // Only the low byte counts: 256 gives false, and a missing value gives true.
  SetUseAccessPassword(use ? (*use & 0xFF) != 0 : true);
  const auto baud = ReadInteger(reg, kBaudRate);
  baudRate_ =
      baud && *baud >= 0 && *baud <= 0xFF ? static_cast<std::uint8_t>(*baud) : kDefaultBaudRate;
}

void TLogicalDevice::SaveValues(TQelRegistry& reg) {
  reg.WriteString(kMachineName, machineName_);
  reg.WriteInteger(kCommN, commN_);
  reg.WriteInteger(kBaudRate, baudRate_);
  reg.WriteInteger(kProtocol, protocol_);
  // Protect runs before the write, so when it raises the stored password is still the previous
  // one.
  WriteProtectedPassword(reg, accessPassword_);
  reg.WriteInteger(kUseAccessPassword, useAccessPassword_ ? 1 : 0);
}

// ---- TLogicalDevices --------------------------------------------------------

TLogicalDevices::TLogicalDevices(TProperty* properties, TProtocolMakers makers)
    : properties_(properties), makers_(makers) {}

TLogicalDevices::~TLogicalDevices() = default;

TLogicalDevice& TLogicalDevices::CreateDevice() {
  return static_cast<TLogicalDevice&>(
      AddDevice(std::make_unique<TLogicalDevice>(this, properties_)));
}

TLogicalDevice* TLogicalDevices::GetItem(std::int32_t index) const noexcept {
  return static_cast<TLogicalDevice*>(GetDevice(index));
}

TLogicalDevice* TLogicalDevices::GetCurrent() const noexcept {
  return static_cast<TLogicalDevice*>(TCustomLogicalDevices::GetCurrent());
}

void TLogicalDevices::Load() {
  LoadFromRegistry(kDevicesKey);
  // Each device has its own try block, so a failed rewrite does not keep the others from theirs.
  // Only the password value is written, not the whole device.
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    TLogicalDevice& device = *GetItem(i);
    if (!device.plainPasswordLoaded_) continue;
    try {
      TQelRegistry reg(fiscal::RootKey::HKEY_CURRENT_USER);
      if (reg.OpenKey(DeviceKey(kDevicesKey, device.Number()), false))
        WriteProtectedPassword(reg, device.AccessPassword());
      device.plainPasswordLoaded_ = false;
    } catch (const std::exception&) {
      // Read as plain again next time.
    }
  }
}

void TLogicalDevices::Save() { SaveToRegistry(kDevicesKey); }

void TLogicalDevices::LoadListValues(TQelRegistry& reg) {
  lowLevelLogEnabled_ = reg.ReadBoolDef(kLowLevelLogEnabled, false);
}

void TLogicalDevices::SaveListValues(TQelRegistry& reg) {
  reg.WriteBool(kLowLevelLogEnabled, lowLevelLogEnabled_);
}

}  // namespace quillon
