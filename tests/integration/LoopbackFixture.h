#pragma once
// A room server and game clients over real ENet sockets on the loopback interface, all pumped
// on the test's thread, plus bare ENet peers that send what the game never would.
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/EnetLink.h"
#include "platform/net/NetFixtures.h"
#include "platform/net/WireCodec.h"
#include "server/RoomServer.h"

struct _ENetHost;
struct _ENetPeer;

namespace bl::test {

using namespace std::chrono_literals;

// Short peer timeouts, so that a vanished peer is noticed within a second or two.
server::RoomServerConfig TestServerConfig();
net::EnetLinkOptions TestLinkOptions();

struct Client {
  std::unique_ptr<World> world;
  net::EnetLink* link = nullptr;  // owned by the service
  std::unique_ptr<Heard> heard;
  net::NetworkService& service() const { return *net::NetworkService::Of(*world); }
};

class RawClient {
 public:
  explicit RawClient(uint16_t port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void SendBytes(std::span<const uint8_t> bytes, uint8_t channel = net::kReliableChannel, bool reliable = true);
  void Send(const net::ClientMessage& message);
  void Poll();

  template <class T>
  size_t Count() const {
    size_t n = 0;
    for (const auto& m : received) n += std::holds_alternative<T>(m);
    return n;
  }
  template <class T>
  const T* Last() const {
    for (auto it = received.rbegin(); it != received.rend(); ++it)
      if (const T* m = std::get_if<T>(&*it)) return m;
    return nullptr;
  }

  bool connected = false;
  bool paused = false;  // a client that stops reading (and so stops acknowledging)
  bool disconnected = false;
  uint32_t disconnectCode = 0;
  std::vector<net::ServerMessage> received;

 private:
  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;
};

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(TestServerConfig()); }
  void TearDown() override;
  void StartServer(const server::RoomServerConfig& config);

  Client& AddClient(const std::string& nick, const std::string& version = "1.0", const std::string& region = "local");
  // Connects and waits until the server welcomed it.
  Client& Connected(const std::string& nick, const std::string& version = "1.0");
  RawClient& AddRaw();
  // A raw client that said hello and was welcomed.
  RawClient& GreetedRaw();

  // One turn of everything: the server (unless it runs on its own thread), every client
  // world, every raw client, then everyTurn.
  void Turn();
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s);
  void PumpFor(std::chrono::milliseconds duration);
  // n clients P1..Pn in room "Alpha", created by the first.
  void FillRoom(int n, int32_t maxPlayers = 4);
  net::NetworkService& service(size_t i) { return clients.at(i)->service(); }
  Heard& heard(size_t i) { return *clients.at(i)->heard; }

  std::unique_ptr<server::RoomServer> server;
  bool serverOnItsOwnThread = false;
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<std::unique_ptr<RawClient>> raws;
  std::function<void()> everyTurn;
};

}  // namespace bl::test
