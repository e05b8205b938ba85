/*
 * Encrypts and decrypts small values with AES-256-GCM under a key kept in a file beside the user
 * hive. Protect and Unprotect fetch that key with LoadUserKey and pass it to Encrypt and Decrypt,
 * which share one byte layout and feed the same associated data to the cipher. Failures on the way
 * in are thrown as ESecretError, while a value that cannot be opened comes back as an empty
 * optional. Temporary copies of key bytes are wiped once a SecretKey or the file holds them.
 */
#include "platform/secrets/secrets.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

#include "platform/registry/registry.h"
#include "platform/registry/store_files.h"

namespace fiscal::secrets {
namespace {

using store_files::Fd;

constexpr char kKeyFileName[] = "secrets.key";

[[noreturn]] void Fail(const std::string& what) { throw ESecretError(Utf8ToWide(what)); }

[[noreturn]] void FailErrno(const std::string& what, int error) {
  Fail(what + ": " + WideToUtf8(SysErrorMessage(error)));
}

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The authenticated data: the format and the purpose.
std::string Associated(std::string_view purpose) {
  // The purpose follows a single format byte, so a change to either one makes the tag check in
  // Decrypt fail.
  std::string aad(1, static_cast<char>(kFormat));
  aad += purpose;
  return aad;
}

// A null output buffer tells OpenSSL that the bytes are authenticated only, not encrypted. This
// has to run after the init call and before any data is fed.
bool AddAssociated(EVP_CIPHER_CTX* ctx, const std::string& aad, bool encrypt) {
  int len = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(aad.data());
  const int size = static_cast<int>(aad.size());
  return encrypt ? EVP_EncryptUpdate(ctx, nullptr, &len, data, size) == 1
                 : EVP_DecryptUpdate(ctx, nullptr, &len, data, size) == 1;
}

SecretKey ReadKey(int fd, const std::string& path) {
  struct stat st {};
  // The check is made on the open descriptor, not on the path, so the file examined is the very
  // one read below.
  if (::fstat(fd, &st) != 0) FailErrno("cannot read the key file " + path, errno);
  // The mask 077 covers all group and other bits: mode 0640 leaves 040 and is refused, 0600 leaves
  // 0.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    Fail("the key file " + path + " is not this user's own file of mode 0600");
  // One byte more than a key, so that a longer file shows: it yields 33 bytes, which is not
  // kKeySize, where a 32-byte buffer would hide the excess.
  std::array<std::uint8_t, kKeySize + 1> bytes{};
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailErrno("cannot read the key file " + path, errno);
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have != kKeySize) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    Fail("the key file " + path + " does not hold a key");
  }
  SecretKey key(std::span<const std::uint8_t, kKeySize>(bytes.data(), kKeySize));
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

}  // namespace

SecretKey::SecretKey(std::span<const std::uint8_t, kKeySize> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

// OPENSSL_cleanse is used since the compiler may drop an ordinary memset on an object about to
// die. Each copy of a key wipes its own bytes this way.
SecretKey::~SecretKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

SecretKey::SecretKey(const SecretKey& other) : bytes_(other.bytes_) {}

SecretKey& SecretKey::operator=(const SecretKey& other) {
  bytes_ = other.bytes_;
  return *this;
}

std::string KeyFile() {
  return store_files::DirOf(Registry::HiveFile(RootKey::HKEY_CURRENT_USER)) + "/" + kKeyFileName;
}

SecretKey LoadUserKey(bool create) {
  const std::string path = KeyFile();
  // Twice at most: when another process makes the file first, read its key.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; that error
    // is not ENOENT, so it is thrown and no new key is made.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() >= 0) return ReadKey(fd.get(), path);
    if (errno != ENOENT) FailErrno("cannot open the key file " + path, errno);
    if (!create) Fail("there is no key file " + path);
    if (!store_files::MakeDirs(store_files::DirOf(path), 0700))
      FailErrno("cannot create the folder of " + path, errno);
    std::array<std::uint8_t, kKeySize> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
      Fail("the random source failed");
    SecretKey key(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    std::string text(reinterpret_cast<const char*>(key.Bytes().data()), kKeySize);
    // Without replace, an existing key file is never overwritten, as that would make values sealed
    // under it unreadable. EEXIST leads to the second round, which opens the other process's file.
    const bool made = store_files::WriteFileAtomically(path, text, 0600, false);
    // Saved at once, before later calls can change errno.
    const int error = errno;
    OPENSSL_cleanse(text.data(), text.size());
    if (made) return key;
    if (error != EEXIST) FailErrno("cannot create the key file " + path, error);
  }
  Fail("cannot create the key file " + path);
}

std::vector<std::uint8_t> Encrypt(const SecretKey& key, std::span<const std::uint8_t> plain,
                                  std::string_view purpose) {
  // OpenSSL takes lengths as int; the limit keeps the casts below in range.
  if (plain.size() > INT_MAX / 2 || purpose.size() > INT_MAX / 2) Fail("the value is too long");
  // With 5 plain bytes the result has 29 + 5 = 34: the format at 0, the nonce at 1, the data at 13
  // and the tag at 18.
  std::vector<std::uint8_t> out(kOverhead + plain.size());
  out[0] = kFormat;
  std::uint8_t* nonce = out.data() + 1;
  std::uint8_t* data = nonce + kNonceSize;
  std::uint8_t* tag = data + plain.size();
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) Fail("the random source failed");
  Cipher ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  bool ok =
      ctx &&
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes().data(), nonce) == 1 &&
      AddAssociated(ctx.get(), Associated(purpose), true);
  // Empty data is allowed: the update is skipped and the tag still covers the format and the
  // purpose.
  if (ok && !plain.empty())
    ok =
        EVP_EncryptUpdate(ctx.get(), data, &len, plain.data(), static_cast<int>(plain.size())) == 1;
  // The tag can be fetched only after the final call, which adds no output bytes in GCM.
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), data + plain.size(), &len) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
  if (!ok) Fail("the cipher failed");
  return out;
}

std::optional<std::vector<std::uint8_t>> Decrypt(const SecretKey& key,
                                                 std::span<const std::uint8_t> sealed,
                                                 std::string_view purpose) {
  // The length is tested first, so that reading the format byte and the subtraction below stay in
  // bounds. The shortest sound value is 29 bytes, with empty data.
  if (sealed.size() < kOverhead || sealed.size() > INT_MAX / 2 || sealed[0] != kFormat ||
      purpose.size() > INT_MAX / 2)
    return std::nullopt;
  const std::uint8_t* nonce = sealed.data() + 1;
  const std::uint8_t* data = nonce + kNonceSize;
  const std::size_t size = sealed.size() - kOverhead;
  std::array<std::uint8_t, kTagSize> tag{};
  std::copy_n(data + size, kTagSize, tag.begin());
  std::vector<std::uint8_t> plain(size);
  Cipher ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  bool ok =
      ctx &&
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes().data(), nonce) == 1 &&
      AddAssociated(ctx.get(), Associated(purpose), false);
  if (ok && size > 0)
    ok = EVP_DecryptUpdate(ctx.get(), plain.data(), &len, data, static_cast<int>(size)) == 1;
  // The final call compares the tag, so it must be set before. Until that succeeds the decrypted
  // bytes are unverified, which is why a failure wipes them and returns nothing.
  ok = ok &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                           tag.data()) == 1 &&
       EVP_DecryptFinal_ex(ctx.get(), plain.data() + size, &len) == 1;
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> plain, std::string_view purpose) {
  return Encrypt(LoadUserKey(true), plain, purpose);
}

std::optional<std::vector<std::uint8_t>> Unprotect(std::span<const std::uint8_t> sealed,
                                                   std::string_view purpose) {
  try {
    // No key is created here, since a fresh one could not open a value sealed earlier.
    return Decrypt(LoadUserKey(false), sealed, purpose);
  } catch (const ESecretError&) {
    return std::nullopt;
  }
}

}  // namespace fiscal::secrets
