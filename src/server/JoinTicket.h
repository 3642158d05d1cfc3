#pragma once
// The lobby's leave for one player to enter one room on one room worker, once and shortly.
// It is signed with the ticket key that every server of a deployment shares (HMAC-SHA-256), so
// that a worker in another process or on another machine can check it and nobody else can
// write one; its nonce makes it good for one use. A worker takes joins only with a ticket, so
// the lobby's checks (a room's password among them) cannot be passed by going to it directly.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace bl::server {

inline constexpr std::string_view kTicketKeyFile = "ticket-key";
inline constexpr std::chrono::seconds kTicketLifetime{30};

struct TicketGrant {
  bool create = false;   // a new room, else a join
  std::string lobby;     // the game version and region, as the room logic keys its rooms
  std::string room;
  std::string nickName;  // the player it was issued to
  uint16_t port = 0;     // the worker it is good at
  bool operator==(const TicketGrant&) const = default;
};

class TicketKey {
 public:
  static TicketKey Generate();
  // The key of the file, made there (readable by its owner only) when there is none yet.
  static std::optional<TicketKey> LoadOrCreate(const std::filesystem::path& file, std::string& error);

  std::vector<uint8_t> Issue(const TicketGrant& grant, std::chrono::system_clock::time_point expires) const;
  // A keyed hash of a room's password, for the directory: the lobby checks joins against it,
  // and whoever reads the directory without the key learns nothing from it.
  std::vector<uint8_t> PasswordCheck(const std::string& lobby, const std::string& room,
                                     std::string_view password) const;
  // The signed grant and its expiry, or nothing when the signature or the form is wrong.
  struct Opened {
    TicketGrant grant;
    std::chrono::system_clock::time_point expires;
    std::array<uint8_t, 16> nonce;
  };
  std::optional<Opened> Open(std::span<const uint8_t> ticket) const;

 private:
  TicketKey() = default;
  std::array<uint8_t, 32> key_{};
};

// A worker's check of the tickets it is shown: signature, worker, expiry, and once only.
class TicketBook {
 public:
  TicketBook(TicketKey key, uint16_t port, size_t maxRemembered = 1 << 18);

  // The grant, or nothing and the sentence for the player in why. Only a ticket shown by its
  // own player (lobby and nick name) is used up.
  std::optional<TicketGrant> Redeem(std::span<const uint8_t> ticket, const std::string& lobby,
                                    const std::string& nickName, std::chrono::system_clock::time_point now,
                                    std::string& why);
  void SetPort(uint16_t port) { port_ = port; }

 private:
  struct NonceHash {
    size_t operator()(const std::array<uint8_t, 16>& n) const;
  };
  TicketKey key_;
  uint16_t port_;
  size_t maxRemembered_;
  // Used nonces until their tickets expire; an expired ticket is refused anyway.
  std::unordered_map<std::array<uint8_t, 16>, std::chrono::system_clock::time_point, NonceHash> used_;
};

}  // namespace bl::server
