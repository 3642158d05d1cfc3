/*
 * Room logic asks this broker for a worker and a signed ticket that names the worker's port, and
 * the worker's own broker later turns that ticket back into the grant it carries.
 */
#include "server/ServerBroker.h"

namespace bl::server {

ServerBroker::ServerBroker(TicketKey key, Chooser choose, Issued issued)
    : key_(key), choose_(std::move(choose)), issued_(std::move(issued)), book_(key, 0) {}

// Leaves choose_ and issued_ empty; ChooseWorker and Issue test for that, as calling an empty
// std::function throws.
ServerBroker::ServerBroker(TicketKey key, uint16_t port) : key_(key), book_(key, port) {}

std::optional<net::RoomBroker::Place> ServerBroker::ChooseWorker(const std::string& lobby) {
  return choose_ ? choose_(lobby) : std::nullopt;
}

std::vector<uint8_t> ServerBroker::Issue(const Grant& grant, const Place& place) {
  if (issued_) issued_(place);
  return key_.Issue(TicketGrant{grant.create, grant.lobby, grant.room, grant.nickName, place.port},
                    std::chrono::system_clock::now() + kTicketLifetime);
}

std::vector<uint8_t> ServerBroker::PasswordCheck(const std::string& lobby, const std::string& room,
                                                 std::string_view password) {
  return key_.PasswordCheck(lobby, room, password);
}

std::optional<net::RoomBroker::Grant> ServerBroker::Redeem(std::span<const uint8_t> ticket, const std::string& lobby,
                                                           const std::string& nickName, std::string& why) {
  // Expiry is judged on the wall clock, as in Issue, because a steady clock's reading means
  // nothing to another process.
  std::optional<TicketGrant> grant = book_.Redeem(ticket, lobby, nickName, std::chrono::system_clock::now(), why);
  if (!grant) return std::nullopt;
  return Grant{grant->create, std::move(grant->lobby), std::move(grant->room), std::move(grant->nickName)};
}

}  // namespace bl::server
