/*
 * Keeps the server's key pair and carries room passwords under it. SealPassword encrypts the
 * connection's challenge followed by the password to the public key; Open decrypts with the secret
 * key and returns the password only if the leading bytes equal the challenge it is given. Both
 * sides therefore need the same challenge, which NewChallenge draws at random.
 */
#include "platform/net/PasswordSeal.h"

#include <cstring>
#include <stdexcept>

#include <fmt/format.h>
#include <sodium.h>

#include "platform/net/SecretFile.h"

namespace bl::net {

namespace {
// libsodium reads and writes the key arrays through bare pointers, so their sizes must match its
// own exactly.
static_assert(crypto_box_PUBLICKEYBYTES == limits::kServerKey && crypto_box_SECRETKEYBYTES == 32);
static_assert(limits::kSealedPassword == crypto_box_SEALBYTES + limits::kChallenge + limits::kName);
constexpr size_t kKeyFileBytes = crypto_box_PUBLICKEYBYTES + crypto_box_SECRETKEYBYTES;

void EnsureSodium() {
  // The static runs sodium_init once, even with several threads arriving together; a result of 1
  // means it was already initialised and counts as success.
  static const bool ok = sodium_init() >= 0;
  if (!ok) throw std::runtime_error("libsodium could not be initialised.");
}
}  // namespace

ServerKeys ServerKeys::Generate() {
  EnsureSodium();
  ServerKeys keys;
  crypto_box_keypair(keys.publicKey_.data(), keys.secretKey_.data());
  return keys;
}

std::optional<ServerKeys> ServerKeys::LoadOrCreate(const std::filesystem::path& file, std::string& error) {
  EnsureSodium();
  auto make = [] {
    ServerKeys keys = Generate();
    // The file layout is the public key, then the secret key; the copies after loading rely on
    // this order.
    std::vector<uint8_t> bytes(keys.publicKey_.begin(), keys.publicKey_.end());
    bytes.insert(bytes.end(), keys.secretKey_.begin(), keys.secretKey_.end());
    return bytes;
  };
  std::optional<std::vector<uint8_t>> bytes = LoadOrCreateSecret(file, kKeyFileBytes, make, "key pair", error);
  if (!bytes) return std::nullopt;
  ServerKeys keys;
  std::memcpy(keys.publicKey_.data(), bytes->data(), keys.publicKey_.size());
  std::memcpy(keys.secretKey_.data(), bytes->data() + keys.publicKey_.size(), keys.secretKey_.size());
  sodium_memzero(bytes->data(), bytes->size());
  // The public key follows from the secret one, so recomputing it exposes a file whose halves do
  // not belong together, which would otherwise surface only as boxes that never open.
  uint8_t derived[crypto_box_PUBLICKEYBYTES];
  crypto_scalarmult_base(derived, keys.secretKey_.data());
  if (std::memcmp(derived, keys.publicKey_.data(), sizeof derived) != 0) {
    error = fmt::format("The key pair file {} is damaged (its two keys do not match); remove it and a new one is made.",
                        file.string());
    return std::nullopt;
  }
  return keys;
}

std::optional<std::string> ServerKeys::Open(std::span<const uint8_t> sealed, const Challenge& challenge) const {
  // Keeps the subtraction below from wrapping and guarantees a whole challenge to compare. A box
  // of exactly this size passes and yields an empty password.
  if (sealed.size() < crypto_box_SEALBYTES + challenge.size()) return std::nullopt;
  std::vector<uint8_t> plain(sealed.size() - crypto_box_SEALBYTES);
  if (crypto_box_seal_open(plain.data(), sealed.data(), sealed.size(), publicKey_.data(), secretKey_.data()) != 0)
    return std::nullopt;
  // sodium_memcmp takes the same time wherever the bytes differ, unlike memcmp.
  if (sodium_memcmp(plain.data(), challenge.data(), challenge.size()) != 0) return std::nullopt;
  std::string password(plain.begin() + static_cast<std::ptrdiff_t>(challenge.size()), plain.end());
  sodium_memzero(plain.data(), plain.size());
  return password;
}

Challenge NewChallenge() {
  EnsureSodium();
  Challenge c;
  randombytes_buf(c.data(), c.size());
  return c;
}

std::vector<uint8_t> SealPassword(std::string_view password, std::span<const uint8_t> publicKey,
                                  std::span<const uint8_t> challenge) {
  if (password.empty() || publicKey.size() != limits::kServerKey) return {};
  EnsureSodium();
  std::vector<uint8_t> plain(challenge.begin(), challenge.end());
  plain.insert(plain.end(), password.begin(), password.end());
  std::vector<uint8_t> sealed(plain.size() + crypto_box_SEALBYTES);
  // Each call uses a fresh one-time key pair, so sealing the same password twice gives different
  // bytes.
  crypto_box_seal(sealed.data(), plain.data(), plain.size(), publicKey.data());
  sodium_memzero(plain.data(), plain.size());
  return sealed;
}

}  // namespace bl::net
