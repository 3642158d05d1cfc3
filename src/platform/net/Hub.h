#pragma once
// Several client worlds in one process, joined by a room host that runs between them. Every
// message goes through the wire codec both ways, is delivered in order at the receiver's
// next frame (or k frames later), and a member can be dropped abruptly. This is how tests
// check the rules that hold on every client.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/World.h"
#include "platform/net/NetworkService.h"
#include "platform/net/RoomHost.h"

namespace bl::net {

class HubLink;

class Hub {
 public:
  explicit Hub(RoomHostConfig config = {});
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // A new client: a world with a network service linked to this hub (not yet connected).
  World& AddClient(WorldOptions options = {});
  // A client built elsewhere around a link to this hub, such as a full game client world. The
  // hub owns and steps it like the others. Null when `make` gives no world.
  using WorldMaker = std::function<std::unique_ptr<World>(std::unique_ptr<Link> link)>;
  World* AddClient(const WorldMaker& make);
  static NetworkService& ServiceOf(World& world) { return *NetworkService::Of(world); }
  const std::vector<std::unique_ptr<World>>& clients() const { return worlds_; }

  // One frame of every client, in the order they were added.
  void Step(int frames = 1);
  // Messages to this client arrive that many frames late.
  void SetDelay(World& client, int frames);
  // The client's connection dies without a goodbye.
  void Drop(World& client);
  // The client's link goes dead as a Wi-Fi hiccup would: what is in flight either way is
  // lost, the client hears that its connection dropped, and connecting again fails until
  // Restore. The server notices at once, or (serverNotices false) never: its side of the
  // old link stays open until a resume takes it over.
  void Cut(World& client, bool serverNotices = true);
  void Restore(World& client);

  RoomHost& host() { return *host_; }
  uint64_t malformedAtHost() const { return malformed_; }

 private:
  friend class HubLink;
  ConnectionId Connect(HubLink& link);
  void Disconnect(ConnectionId id);
  void Lost(ConnectionId id);
  void FromClient(ConnectionId id, std::span<const uint8_t> bytes);
  void ToClients(std::span<const ConnectionId> ids, const ServerMessage& message, std::span<const uint8_t> encoded);
  void ToClient(ConnectionId id, std::span<const uint8_t> bytes);
  void CloseQuietly(ConnectionId id);
  HubLink* LinkOf(World& world);

  std::unique_ptr<RoomHost> host_;
  std::vector<std::unique_ptr<World>> worlds_;
  std::vector<HubLink*> links_;  // owned by the worlds' services
  ConnectionId nextConnection_ = 1;
  double time_ = 0;
  uint64_t malformed_ = 0;
  ClientMessage decoded_;  // reused: the steady state allocates nothing
  std::string decodeError_;
};

}  // namespace bl::net
