#pragma once
// The driver's logical devices: the connection settings of one register each
// (computer, COM port, speed, protocol, access password) with the protocol
// object each makes, and the process's list of them. The store, under
// HKEY_CURRENT_USER kDevicesKey:
//   key            "CurrentDevice", "LowLevelLogEnabled" (integer 0/1)
//   key\Device<N>  "DeviceName", "MachineName" (strings), "CommN", "BaudRate",
//                  "Protocol", "UseAccessPassword" (integers) and
//                  "AccessPassword": binary, a protected value of the user's
//                  key (platform/secrets); an integer found there is a plain
//                  password stored earlier, read as it is.

#include <cstdint>
#include <memory>

#include "driver/common/common_logical_devices.h"
#include "driver/protocols/internal_makers.h"

namespace quillon {

inline constexpr char kDevicesKey[] = "\\Software\\ORNIK\\Drivers\\5.0\\ECRs\\Zelto";
// What a protected access password is for (authenticated with it).
inline constexpr char kAccessPasswordPurpose[] = "AccessPassword";

// Defaults of a new device.
inline constexpr std::uint8_t kDefaultBaudRate = 18;  // 115200
inline constexpr std::int32_t kDefaultCommN = 1;
inline constexpr std::uint8_t kDefaultProtocol = 1;  // ORNIK 2.x

class TLogicalDevices;

class TLogicalDevice : public TCustomLogicalDevice {
 public:
  // `owner` gives the maker table (the driver's when null); `properties` is
  // handed to every protocol object made. A device without a bag (a copy of
  // the list for editing) makes no protocol object.
  TLogicalDevice(TLogicalDevices* owner, TProperty* properties);
  ~TLogicalDevice() override;

  TLogicalDevices* Owner() const noexcept { return owner_; }
  TProperty* Properties() const noexcept { return properties_; }
  // Null for a device without a property bag.
  TInternal* ProtocolObject() const noexcept { return protocolObject_.get(); }

  // Index into kBaudRateTable.
  std::uint8_t BaudRate() const noexcept { return baudRate_; }
  void SetBaudRate(std::uint8_t value) noexcept { baudRate_ = value; }
  // Empty: the driver's own process.
  const AnsiString& MachineName() const noexcept { return machineName_; }
  void SetMachineName(AnsiString value) { machineName_ = std::move(value); }
  std::int32_t CommN() const noexcept { return commN_; }
  void SetCommN(std::int32_t value) noexcept { commN_ = value; }

  std::uint8_t Protocol() const noexcept { return protocol_; }
  // Makes the protocol object for `protocol` (0..3), hands it AccessPassword
  // and UseAccessPassword and frees the old object; the old object's state
  // is gone. Any other number raises EErrorDrv -6/-67 and changes nothing.
  void SetProtocol(std::uint8_t protocol);

  // Kept here and in the protocol object as it is, also outside 0..9999 (a
  // value stored earlier): the protocol classes refuse to send such a value.
  std::int32_t AccessPassword() const noexcept { return accessPassword_; }
  void SetAccessPassword(std::int32_t value);
  bool UseAccessPassword() const noexcept { return useAccessPassword_; }
  void SetUseAccessPassword(bool value);

  // The base copy and, from a TLogicalDevice, every setting (a new protocol
  // object).
  void Assign(const TCustomLogicalDevice& source) override;

 protected:
  // Each value missing or unreadable gives its default; "Protocol" outside
  // 0..3 and "BaudRate" outside 0..255 count as unreadable, and so does a
  // protected password that does not decrypt (it loads as 0).
  void LoadValues(TQelRegistry& reg) override;
  // Raises when the password cannot be protected (no usable key file).
  void SaveValues(TQelRegistry& reg) override;

 private:
  friend class TLogicalDevices;

  TLogicalDevices* owner_;
  TProperty* properties_;
  std::unique_ptr<TInternal> protocolObject_;
  std::uint8_t baudRate_ = kDefaultBaudRate;
  AnsiString machineName_;
  std::int32_t commN_ = kDefaultCommN;
  std::uint8_t protocol_ = kDefaultProtocol;
  std::int32_t accessPassword_ = 0;
  bool useAccessPassword_ = true;
  bool plainPasswordLoaded_ = false;  // the last load found a plain password
};

class TLogicalDevices : public TCustomLogicalDevices {
 public:
  // `properties` may be null (a copy of the list for editing). `makers` is
  // the table SetProtocol takes the protocol objects from.
  explicit TLogicalDevices(TProperty* properties, TProtocolMakers makers = ProtocolMakers());
  ~TLogicalDevices() override;

  // A new device with the defaults, added and current.
  TLogicalDevice& CreateDevice() override;
  TLogicalDevice* GetItem(std::int32_t index) const noexcept;
  TLogicalDevice* GetCurrent() const noexcept;

  TProperty* Properties() const noexcept { return properties_; }
  TProtocolMakers Makers() const noexcept { return makers_; }

  // The switch of the server object's exchange log.
  bool LowLevelLogEnabled() const noexcept { return lowLevelLogEnabled_; }
  void SetLowLevelLogEnabled(bool value) noexcept { lowLevelLogEnabled_ = value; }

  // LoadFromRegistry of kDevicesKey, with LowLevelLogEnabled from the same
  // read (false when missing). When that raises the list is empty and
  // LowLevelLogEnabled unchanged. A plain password found is written back
  // protected at once; when that fails the plain value stays and is read
  // again next time.
  void Load();
  // SaveToRegistry of kDevicesKey with LowLevelLogEnabled, in one save.
  void Save();

 protected:
  void LoadListValues(TQelRegistry& reg) override;
  void SaveListValues(TQelRegistry& reg) override;

 private:
  TProperty* properties_;
  TProtocolMakers makers_;
  bool lowLevelLogEnabled_ = false;
};

}  // namespace quillon
