/*
 * Runs game clients and bare ENet peers against a room server on loopback, all driven from the
 * test's thread. Turn is the one place where time moves: it polls the server, steps each client's
 * world, polls the raw peers and then calls the test's hook. Waiting helpers repeat it until a
 * condition holds or time runs out, so nothing sent is answered until a test pumps. A server must
 * exist before a client is added, since clients ask it for its port.
 */
#include "integration/LoopbackFixture.h"

#include <thread>

#include <enet/enet.h>

namespace bl::test {

server::RoomServerConfig TestServerConfig() {
  server::RoomServerConfig c;
  c.bindAddress = "127.0.0.1";
  // Port 0 lets the system pick a free port, so clients read the real one from server->port().
  c.port = 0;
  c.peerTimeoutMinimumMs = 500;
  c.peerTimeoutMaximumMs = 1500;
  c.floodCutoffSeconds = 1;
  c.statusIntervalSeconds = 0;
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
  // This only starts the handshake; connected turns true in a later Poll, once the server has
  // answered.
  peer_ = enet_host_connect(host_, &address, net::kChannelCount, 0);
  net::EnetLinkOptions t = TestLinkOptions();
  // A limit of 0 keeps ENet's default, while the minimum and maximum are in milliseconds.
  enet_peer_timeout(peer_, 0, t.timeoutMinimumMs, t.timeoutMaximumMs);
}

RawClient::~RawClient() {
  if (connected && !disconnected) enet_peer_disconnect_now(peer_, 0);
  enet_host_destroy(host_);
}

void RawClient::SendBytes(std::span<const uint8_t> bytes, uint8_t channel, bool reliable) {
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  // ENet owns the packet once it is queued; when the send fails it still belongs to the caller and
  // would leak.
  if (enet_peer_send(peer_, channel, packet) != 0) enet_packet_destroy(packet);
}

void RawClient::Send(const net::ClientMessage& message) {
  std::vector<uint8_t> bytes = net::Encode(message);
  // A failed assertion leaves only this method, so nothing is sent but the calling test runs on.
  ASSERT_FALSE(bytes.empty());
  bool unreliable = net::IsUnreliable(message);
  SendBytes(bytes, unreliable ? net::kUnreliableChannel : net::kReliableChannel, !unreliable);
}

void RawClient::Poll() {
  // While paused the host is not serviced, so it acknowledges nothing either, and a long pause can
  // make the server time it out.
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
      // The decoder reads from the packet's own buffer, so the packet is freed only afterwards.
      enet_packet_destroy(e.packet);
    }
  }
  enet_host_flush(host_);
}

// ---- fixture --------------------------------------------------------------------------------

void Loopback::TearDown() {
  // The raw peers' destructors send a disconnect, so they go while the server still exists.
  clients.clear();
  raws.clear();
  server.reset();
}

void Loopback::StartServer(const server::RoomServerConfig& config) {
  // The old server is destroyed before the new one is built, which frees its port in case the
  // config names the same one.
  server.reset();
  server = std::make_unique<server::RoomServer>(config);
}

Client& Loopback::AddClient(const std::string& nick, const std::string& version, const std::string& region) {
  auto client = std::make_unique<Client>();
  client->world = std::make_unique<World>(WorldOptions{.seed = clients.size() + 1, .name = nick});
  auto link = std::make_unique<net::EnetLink>(net::ServerAddress{"127.0.0.1", server->port()}, TestLinkOptions());
  // The pointer is taken before the link is moved into the service, and is good only while the
  // link lives there.
  client->link = link.get();
  auto& s = client->world->AddService<net::NetworkService>(*client->world, std::move(link));
  AddCounterTemplate(*client->world);
  // Listening starts before Connect, so no event of the connection is missed.
  client->heard = std::make_unique<Heard>(s);
  s.SetNickName(nick);
  clients.push_back(std::move(client));
  clients.back()->service().Connect(version, region);
  return *clients.back();
}

Client& Loopback::Connected(const std::string& nick, const std::string& version) {
  Client& c = AddClient(nick, version);
  // On a timeout this records a failure but still returns the client, which is then not connected.
  EXPECT_TRUE(PumpUntil([&] { return c.service().state() == net::ClientState::ConnectedToMaster; })) << nick;
  return c;
}

RawClient& Loopback::AddRaw() {
  raws.push_back(std::make_unique<RawClient>(server->port()));
  RawClient& raw = *raws.back();
  EXPECT_TRUE(PumpUntil([&] { return raw.connected; }));
  return raw;
}

RawClient& Loopback::GreetedRaw() {
  RawClient& raw = AddRaw();
  raw.Send(net::Hello{net::kProtocolVersion, "1.0", "local", "Raw"});
  EXPECT_TRUE(PumpUntil([&] { return raw.Count<net::Welcome>() == 1; }));
  return raw;
}

void Loopback::Turn() {
  // A server with its own thread must not be polled from here too; the sleep keeps the same pace.
  if (serverOnItsOwnThread)
    std::this_thread::sleep_for(1ms);
  else
    server->Poll(1ms);
  for (const auto& c : clients) c->world->Step();
  for (const auto& r : raws) r->Poll();
  if (everyTurn) everyTurn();
}

bool Loopback::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so one met in the last turn counts even if that turn
  // ran past the end.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Turn();
  }
  return true;
}

void Loopback::PumpFor(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) Turn();
}

// Clients are addressed by index from 0, so this expects none to have been added before. With n =
// 3, P1 creates the room, then P2 and P3 join in turn.
void Loopback::FillRoom(int n, int32_t maxPlayers) {
  for (int i = 0; i < n; ++i) Connected("P" + std::to_string(i + 1));
  net::RoomOptions options;
  options.maxPlayers = maxPlayers;
  service(0).CreateRoom("Alpha", options);
  ASSERT_TRUE(PumpUntil([&] { return service(0).InRoom(); }));
  // One at a time, so that actor numbers follow the order of the clients.
  for (size_t i = 1; i < static_cast<size_t>(n); ++i) {
    service(i).JoinRoom("Alpha");
    ASSERT_TRUE(PumpUntil([&] { return service(i).InRoom(); })) << i;
  }
  // A joiner can be in the room before the earlier clients have heard of it, so wait until each
  // one counts n members.
  ASSERT_TRUE(PumpUntil([&] {
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
      if (service(i).members().size() != static_cast<size_t>(n)) return false;
    return true;
  }));
}

}  // namespace bl::test
