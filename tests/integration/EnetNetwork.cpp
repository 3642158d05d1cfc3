#include "integration/EnetNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include <enet/enet.h>
#include <gtest/gtest.h>

#include "platform/net/NetFixtures.h"

namespace bl::test {

server::RoomServerConfig TestServerConfig() {
  server::RoomServerConfig c;
  c.bindAddress = "127.0.0.1";
  c.port = 0;
  c.peerTimeoutMinimumMs = 500;
  c.peerTimeoutMaximumMs = 1500;
  c.floodCutoffSeconds = 1;
  c.statusIntervalSeconds = 0;
  c.rooms.graceSeconds = 0;  // a dropped member leaves at once unless a test asks for resuming
  return c;
}

net::EnetLinkOptions TestLinkOptions() { return {500, 1500}; }

// ---- raw client -----------------------------------------------------------------------------

RawClient::RawClient(uint16_t port) {
  net::EnsureEnet();
  host_ = enet_host_create(nullptr, 1, net::kChannelCount, 0, 0);
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = port;
  peer_ = enet_host_connect(host_, &address, net::kChannelCount, 0);
  net::EnetLinkOptions t = TestLinkOptions();
  enet_peer_timeout(peer_, 0, t.timeoutMinimumMs, t.timeoutMaximumMs);
}

RawClient::~RawClient() {
  if (connected && !disconnected) enet_peer_disconnect_now(peer_, 0);
  enet_host_destroy(host_);
}

void RawClient::SendBytes(std::span<const uint8_t> bytes, uint8_t channel, bool reliable) {
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (enet_peer_send(peer_, channel, packet) != 0) enet_packet_destroy(packet);
}

void RawClient::Send(const net::ClientMessage& message) {
  std::vector<uint8_t> bytes = net::Encode(message);
  ASSERT_FALSE(bytes.empty());
  bool unreliable = net::IsUnreliable(message);
  SendBytes(bytes, unreliable ? net::kUnreliableChannel : net::kReliableChannel, !unreliable);
}

void RawClient::Poll() {
  if (disconnected || paused) return;
  ENetEvent e;
  while (enet_host_service(host_, &e, 0) > 0) {
    if (e.type == ENET_EVENT_TYPE_CONNECT) connected = true;
    if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
      disconnected = true;
      disconnectCode = e.data;
      return;
    }
    if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      auto decoded = net::DecodeServerMessage({e.packet->data, e.packet->dataLength});
      EXPECT_TRUE(decoded.ok()) << decoded.error;
      if (decoded.message) received.push_back(std::move(*decoded.message));
      enet_packet_destroy(e.packet);
    }
  }
  enet_host_flush(host_);
}

uint16_t DroppableLink::localPort() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int socket = link_.socketHandle();
  if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

// ---- network --------------------------------------------------------------------------------

EnetNetwork::EnetNetwork() : server_(std::make_unique<server::RoomServer>(TestServerConfig())) {}

EnetNetwork::EnetNetwork(net::ServerAddress remote, net::EnetLinkOptions link)
    : remote_(std::move(remote)), linkOptions_(link) {}

EnetNetwork::~EnetNetwork() {
  worlds_.clear();  // their goodbyes reach a server that is still there
  raws_.clear();
  server_.reset();
}

void EnetNetwork::StartServer(const server::RoomServerConfig& config) {
  server_.reset();  // its port may be asked for again
  server_ = std::make_unique<server::RoomServer>(config);
}

World& EnetNetwork::AddClient(const std::string& nick) {
  worlds_.push_back(std::make_unique<World>(WorldOptions{.seed = worlds_.size() + 1, .name = nick}));
  World& w = *worlds_.back();
  auto link = std::make_unique<DroppableLink>(remote_ ? *remote_ : net::ServerAddress{"127.0.0.1", server_->port()},
                                              linkOptions_);
  links_.push_back(link.get());
  auto& service = w.AddService<net::NetworkService>(w, std::move(link));
  AddCounterTemplate(w);
  service.SetNickName(nick);
  return w;
}

RawClient& EnetNetwork::AddRaw() {
  raws_.push_back(std::make_unique<RawClient>(server_->port()));
  return *raws_.back();
}

void EnetNetwork::Turn() {
  if (serverOnItsOwnThread || !server_)
    std::this_thread::sleep_for(1ms);
  else
    server_->Poll(1ms);
  for (const auto& w : worlds_) w->Step();
  for (const auto& r : raws_) r->Poll();
  if (everyTurn) everyTurn();
}

bool EnetNetwork::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  auto end = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Turn();
  }
  return true;
}

void EnetNetwork::PumpFor(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) Turn();
}

DroppableLink* EnetNetwork::LinkOf(const World& client) const {
  for (size_t i = 0; i < worlds_.size(); ++i)
    if (worlds_[i].get() == &client) return links_[i];
  return nullptr;
}

void EnetNetwork::Drop(World& client) {
  if (DroppableLink* link = LinkOf(client)) link->Drop();
}

uint16_t EnetNetwork::PortOf(const World& client) const {
  const DroppableLink* link = LinkOf(client);
  return link ? link->port() : 0;
}

uint16_t EnetNetwork::LocalPort(World& client) const {
  const DroppableLink* link = LinkOf(client);
  return link ? link->localPort() : 0;
}

void EnetNetwork::Cut(World& client, std::chrono::milliseconds downFor) {
  if (DroppableLink* link = LinkOf(client)) link->Cut(downFor);
}

}  // namespace bl::test
