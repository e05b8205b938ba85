#pragma once
// Protected values: small secrets (a register's access password) kept in the
// settings store encrypted with a key of the user's own.
//
// The key is 32 random bytes in the file "secrets.key" beside the user hive
// (FISCAL_REGISTRY_DIR moves it with the hives), made on first use with mode
// 0600. A key file that is not a regular file of this user, is readable by
// others, or does not hold exactly a key, is never used.
//
// A protected value is AES-256-GCM with a fresh random nonce per value:
//   byte 0        format, 1
//   bytes 1..12   nonce
//   then          the encrypted data, as long as the plain data
//   last 16       authentication tag
// The purpose (a fixed text naming what the value is) is authenticated with
// it, so a value cannot stand in for one of another purpose.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sysutils/exceptions.h"

namespace fiscal::secrets {

class ESecretError : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::uint8_t kFormat = 1;
inline constexpr std::size_t kOverhead = 1 + kNonceSize + kTagSize;

// Key bytes, wiped when the object goes.
class SecretKey {
 public:
  explicit SecretKey(std::span<const std::uint8_t, kKeySize> bytes);
  ~SecretKey();
  SecretKey(const SecretKey&);
  SecretKey& operator=(const SecretKey&);
  const std::array<std::uint8_t, kKeySize>& Bytes() const noexcept { return bytes_; }

 private:
  std::array<std::uint8_t, kKeySize> bytes_;
};

// Path of the user's key file.
std::string KeyFile();

// The user's key. With `create`, a missing key file is made (two processes
// making it at once end up with the same key). Throws ESecretError when there
// is none (without `create`), when it is unsafe or damaged (see above), or
// when it cannot be made.
SecretKey LoadUserKey(bool create);

// Encrypts `plain` under `key` with a fresh nonce. Throws ESecretError when
// the system's random source or cipher fails.
std::vector<std::uint8_t> Encrypt(const SecretKey& key, std::span<const std::uint8_t> plain,
                                  std::string_view purpose);
// The plain data, or nothing when `sealed` is not a sound value of this key
// and purpose (any length, any bytes: outside input).
std::optional<std::vector<std::uint8_t>> Decrypt(const SecretKey& key,
                                                 std::span<const std::uint8_t> sealed,
                                                 std::string_view purpose);

// The same with the user's key: Protect makes the key when missing and throws
// as LoadUserKey and Encrypt do; Unprotect gives nothing also when the user
// has no usable key.
std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> plain, std::string_view purpose);
std::optional<std::vector<std::uint8_t>> Unprotect(std::span<const std::uint8_t> sealed,
                                                   std::string_view purpose);

}  // namespace fiscal::secrets
