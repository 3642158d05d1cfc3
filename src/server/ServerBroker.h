#pragma once
// The deployment's side of the room logic's broker: tickets signed with the shared ticket key,
// the keyed password checks, and, for a lobby, the choice of the worker a new room goes to.
#include <functional>
#include <optional>

#include "platform/net/RoomHost.h"
#include "server/JoinTicket.h"

namespace bl::server {

class ServerBroker final : public net::RoomBroker {
 public:
  using Chooser = std::function<std::optional<Place>(const std::string& lobby)>;
  using Issued = std::function<void(const Place& place)>;
  // A lobby's: new rooms go where choose says; issued hears of every ticket handed out.
  ServerBroker(TicketKey key, Chooser choose, Issued issued);
  // A worker's: it takes tickets for its own port (set once it is bound).
  ServerBroker(TicketKey key, uint16_t port);

  void SetPort(uint16_t port) { book_.SetPort(port); }

  std::optional<Place> ChooseWorker(const std::string& lobby) override;
  std::vector<uint8_t> Issue(const Grant& grant, const Place& place) override;
  std::vector<uint8_t> PasswordCheck(const std::string& lobby, const std::string& room,
                                     std::string_view password) override;
  std::optional<Grant> Redeem(std::span<const uint8_t> ticket, const std::string& lobby,
                              const std::string& nickName, std::string& why) override;

 private:
  TicketKey key_;
  Chooser choose_;
  Issued issued_;
  TicketBook book_;
};

}  // namespace bl::server
