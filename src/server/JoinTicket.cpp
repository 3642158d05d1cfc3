/*
 * Issues and redeems signed tickets that admit a player to a room. TicketKey::Issue lays a grant
 * out as bytes and appends an HMAC over them; Open checks that HMAC and reads the same layout
 * back, so the two must change together. TicketBook::Redeem calls Open, compares the grant with
 * its own port and the player shown, and records the nonce in used_ last, so that a refused ticket
 * is not spent. used_ and port_ have no lock, so a TicketBook must be used by one thread at a
 * time.
 */
#include "server/JoinTicket.h"

#include <cstring>
#include <stdexcept>

#include <sodium.h>

#include "platform/net/NetTypes.h"
#include "platform/net/SecretFile.h"

namespace bl::server {

namespace {
constexpr uint8_t kFormat = 1;
static_assert(crypto_auth_hmacsha256_BYTES == 32 && crypto_auth_hmacsha256_KEYBYTES == 32);

void EnsureSodium() {
  // sodium_init gives 1 when the library is already set up, which is success too. The static keeps
  // the first result for later calls.
  static const bool ok = sodium_init() >= 0;
  if (!ok) throw std::runtime_error("libsodium could not be initialised.");
}

// The length takes one byte, so callers must cut the text to 255 bytes or fewer first.
void PutText(std::vector<uint8_t>& out, std::string_view text) {
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Reads what PutText wrote; false past the end or for a text longer than a name.
bool GetText(std::span<const uint8_t>& in, std::string& text, size_t bound) {
  if (in.empty() || in[0] > bound || in.size() < 1u + in[0]) return false;
  text.assign(reinterpret_cast<const char*>(in.data() + 1), in[0]);
  in = in.subspan(1u + in[0]);
  return true;
}
}  // namespace

TicketKey TicketKey::Generate() {
  EnsureSodium();
  TicketKey key;
  crypto_auth_hmacsha256_keygen(key.key_.data());
  return key;
}

std::optional<TicketKey> TicketKey::LoadOrCreate(const std::filesystem::path& file, std::string& error) {
  EnsureSodium();
  auto make = [] {
    TicketKey fresh = Generate();
    return std::vector<uint8_t>(fresh.key_.begin(), fresh.key_.end());
  };
  // The memcpy below takes 32 bytes from the result, so the size asked for here must stay that of
  // key_.
  auto bytes = net::LoadOrCreateSecret(file, 32, make, "ticket key", error);
  if (!bytes) return std::nullopt;
  TicketKey key;
  std::memcpy(key.key_.data(), bytes->data(), key.key_.size());
  sodium_memzero(bytes->data(), bytes->size());
  return key;
}

std::vector<uint8_t> TicketKey::Issue(const TicketGrant& grant, std::chrono::system_clock::time_point expires) const {
  EnsureSodium();
  std::vector<uint8_t> t;
  t.push_back(kFormat);
  t.push_back(grant.create ? 1 : 0);
  const auto ms = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(expires.time_since_epoch()).count());
  // Low byte first, whatever the machine's own order, as Open expects; the port below goes the
  // same way, 7000 becoming 88, 27.
  for (int i = 0; i < 8; ++i) t.push_back(static_cast<uint8_t>(ms >> (8 * i)));
  uint8_t nonce[16];
  randombytes_buf(nonce, sizeof nonce);
  t.insert(t.end(), nonce, nonce + sizeof nonce);
  t.push_back(static_cast<uint8_t>(grant.port));
  t.push_back(static_cast<uint8_t>(grant.port >> 8));
  PutText(t, grant.lobby.substr(0, net::limits::kText - 1));
  PutText(t, grant.room.substr(0, net::limits::kName));
  PutText(t, grant.nickName.substr(0, net::limits::kName));
  uint8_t mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, t.data(), t.size(), key_.data());
  t.insert(t.end(), mac, mac + sizeof mac);
  return t;
}

std::optional<TicketKey::Opened> TicketKey::Open(std::span<const uint8_t> ticket) const {
  EnsureSodium();
  constexpr size_t kMac = crypto_auth_hmacsha256_BYTES;
  // The smallest ticket has three empty texts of one length byte each: 1 + 1 + 8 + 16 + 2 + 3 + 32
  // = 63 bytes. This also keeps the fixed offsets below inside body.
  if (ticket.size() < 1 + 1 + 8 + 16 + 2 + 3 + kMac || ticket.size() > net::limits::kTicket) return std::nullopt;
  std::span<const uint8_t> body = ticket.first(ticket.size() - kMac);
  if (crypto_auth_hmacsha256_verify(ticket.data() + body.size(), body.data(), body.size(), key_.data()) != 0)
    return std::nullopt;
  if (body[0] != kFormat || body[1] > 1) return std::nullopt;
  Opened o;
  o.grant.create = body[1] == 1;
  uint64_t ms = 0;
  for (int i = 0; i < 8; ++i) ms |= static_cast<uint64_t>(body[2 + i]) << (8 * i);
  o.expires = std::chrono::system_clock::time_point(std::chrono::milliseconds(static_cast<int64_t>(ms)));
  // Offsets follow Issue: format 0, create 1, expiry 2 to 9, nonce 10 to 25, port 26 and 27, texts
  // from 28.
  std::memcpy(o.nonce.data(), body.data() + 10, o.nonce.size());
  o.grant.port = static_cast<uint16_t>(body[26] | body[27] << 8);
  std::span<const uint8_t> rest = body.subspan(28);
  if (!GetText(rest, o.grant.lobby, net::limits::kText) || !GetText(rest, o.grant.room, net::limits::kName) ||
      !GetText(rest, o.grant.nickName, net::limits::kName) || !rest.empty())
    return std::nullopt;
  return o;
}

std::vector<uint8_t> TicketKey::PasswordCheck(const std::string& lobby, const std::string& room,
                                              std::string_view password) const {
  if (password.empty()) return {};
  EnsureSodium();
  // Lobby and room go in with their lengths, so that no two rooms share a check by accident.
  std::vector<uint8_t> text;
  // A ticket's signed bytes begin with kFormat, which is 1, so this different first byte keeps a
  // password check from ever having the same HMAC input as a ticket, though both use one key.
  text.push_back('p');
  PutText(text, lobby.substr(0, 255));
  PutText(text, room.substr(0, 255));
  text.insert(text.end(), password.begin(), password.end());
  std::vector<uint8_t> mac(crypto_auth_hmacsha256_BYTES);
  crypto_auth_hmacsha256(mac.data(), text.data(), text.size(), key_.data());
  sodium_memzero(text.data(), text.size());
  return mac;
}

size_t TicketBook::NonceHash::operator()(const std::array<uint8_t, 16>& n) const {
  uint64_t h;
  std::memcpy(&h, n.data(), sizeof h);  // random bytes: any eight of them are a good hash
  return static_cast<size_t>(h);
}

TicketBook::TicketBook(TicketKey key, uint16_t port, size_t maxRemembered)
    : key_(std::move(key)), port_(port), maxRemembered_(maxRemembered) {}

std::optional<TicketGrant> TicketBook::Redeem(std::span<const uint8_t> ticket, const std::string& lobby,
                                              const std::string& nickName, std::chrono::system_clock::time_point now,
                                              std::string& why) {
  std::optional<TicketKey::Opened> o = key_.Open(ticket);
  if (!o || o->grant.port != port_ || o->grant.lobby != lobby || o->grant.nickName != nickName) {
    why = "The room's ticket is not valid here; go through the lobby.";
    return std::nullopt;
  }
  if (now > o->expires) {
    why = "The room's ticket has expired; try again.";
    return std::nullopt;
  }
  // Expired nonces are swept out only when the book is full. The test matches the expiry check
  // above, so a nonce is dropped only once its ticket would be refused anyway. If live nonces
  // still fill the book, the join is refused, because forgetting one would let its ticket in
  // twice.
  if (used_.size() >= maxRemembered_) std::erase_if(used_, [now](const auto& e) { return now > e.second; });
  if (used_.size() >= maxRemembered_) {
    why = "The room server is busy; try again later.";
    return std::nullopt;
  }
  if (!used_.emplace(o->nonce, o->expires).second) {
    why = "The room's ticket was used already; go through the lobby.";
    return std::nullopt;
  }
  return std::move(o->grant);
}

}  // namespace bl::server
