#pragma once
// Room passwords cross the network sealed to the server: the server's public key and a
// challenge of the connection come in its Welcome, and the client seals the challenge and the
// password with libsodium's sealed box (crypto_box_seal). Only the holder of the server's secret
// key opens it, and a sealed password copied off the wire is no good on another connection,
// whose challenge differs. The key is not authenticated: whoever sits in the middle of the
// connection from its start can hand out a key of its own (see docs/server.md).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/NetTypes.h"

namespace bl::net {

using Challenge = std::array<uint8_t, limits::kChallenge>;

class ServerKeys {
 public:
  static ServerKeys Generate();
  // The key pair of the file, made there (readable by its owner only) when there is none yet.
  // Nothing, and a sentence in error, when the file cannot be read, written or is damaged.
  static std::optional<ServerKeys> LoadOrCreate(const std::filesystem::path& file, std::string& error);

  std::span<const uint8_t, limits::kServerKey> publicKey() const { return publicKey_; }
  // The password sealed for this challenge, or nothing when the box does not open (another
  // key, another challenge, damaged bytes).
  std::optional<std::string> Open(std::span<const uint8_t> sealed, const Challenge& challenge) const;

 private:
  ServerKeys() = default;
  std::array<uint8_t, limits::kServerKey> publicKey_{};
  std::array<uint8_t, 32> secretKey_{};
};

Challenge NewChallenge();
// Empty for an empty password (a public room) or a public key of the wrong size.
std::vector<uint8_t> SealPassword(std::string_view password, std::span<const uint8_t> publicKey,
                                  std::span<const uint8_t> challenge);

}  // namespace bl::net
