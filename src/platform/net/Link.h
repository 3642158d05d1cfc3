#pragma once
// The transport under the network service: the in-process hub or an ENet connection to a
// room server. It moves encoded messages; the service does the rest.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bl::net {

class Link {
 public:
  struct Event {
    enum class Kind { Connected, Message, Lost };
    Kind kind;
    std::vector<uint8_t> bytes;  // Message
    std::string reason;          // Lost: a sentence for the player
  };

  virtual ~Link() = default;
  // Starts connecting to the server of the region; false when it cannot even start.
  virtual bool Open(std::string_view region) = 0;
  // Closes this connection and opens one to another server of the same deployment (a room
  // worker the lobby named); an empty host is the current server's. False when this transport
  // has no other servers or the connection cannot even start.
  virtual bool Follow(std::string_view /*host*/, uint16_t /*port*/) { return false; }
  virtual void Close() = 0;
  virtual void Send(std::span<const uint8_t> bytes, bool reliable) = 0;
  // Appends what arrived since the last poll, in order.
  virtual void Poll(std::vector<Event>& out) = 0;
  // After a Lost event: starts connecting again to the server it last reached, for a member to
  // resume its place. Connected or Lost follows. False when this link cannot do that.
  virtual bool Reopen() { return false; }
};

}  // namespace bl::net
