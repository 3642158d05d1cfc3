#pragma once
// The clients over ENet on loopback: a room server pumped on the test's thread, with short
// timeouts, plus what only a real server has for the ENet-only tests: its settings and
// counters, bare ENet peers that send what the game never would, and real time.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/EnetLink.h"
#include "platform/net/WireCodec.h"
#include "server/RoomServer.h"
#include "shared/TestNetwork.h"

struct _ENetHost;
struct _ENetPeer;

namespace bl::test {

// Short peer timeouts, so that a vanished peer is noticed within a second or two.
server::RoomServerConfig TestServerConfig();
net::EnetLinkOptions TestLinkOptions();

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

// An ENet link that can die as a crashed game's would: the server hears nothing and times the
// peer out, while the client hears what its own timeout would tell it.
class DroppableLink : public net::Link {
 public:
  DroppableLink(const net::ServerAddress& server, const net::EnetLinkOptions& options) : link_(server, options) {}

  bool Open(std::string_view region) override {
    dropped_ = false;
    return link_.Open(region);
  }
  bool Follow(std::string_view host, uint16_t port) override {
    dropped_ = false;
    return link_.Follow(host, port);
  }
  // While cut, every attempt to connect again fails, as with no network at all.
  bool Reopen() override {
    dropped_ = false;
    if (std::chrono::steady_clock::now() < cutUntil_) {
      dropped_ = true;
      return true;
    }
    return link_.Reopen();
  }
  void Close() override { link_.Close(); }
  void Send(std::span<const uint8_t> bytes, bool reliable) override { link_.Send(bytes, reliable); }
  void Poll(std::vector<Event>& out) override {
    if (dropped_) {
      dropped_ = false;
      out.push_back({Event::Kind::Lost, {}, std::string(net::DisconnectSentence(net::DisconnectCode::None))});
      return;
    }
    link_.Poll(out);
  }
  void Drop() {
    link_.Abandon();
    dropped_ = true;
  }
  void Cut(std::chrono::milliseconds downFor) {
    cutUntil_ = std::chrono::steady_clock::now() + downFor;
    Drop();
  }
  // The server this link is connected to: the lobby, or a room's worker.
  uint16_t port() const { return link_.server().port; }
  // The link's own UDP port now (a new one on every connection); 0 while closed.
  uint16_t localPort() const;

 private:
  net::EnetLink link_;
  bool dropped_ = false;
  std::chrono::steady_clock::time_point cutUntil_{};
};

class EnetNetwork : public TestNetwork {
 public:
  EnetNetwork();  // with a server of its own, on loopback
  // The clients of a server elsewhere (another process, another namespace): then there is no
  // server(), StartServer or AddRaw, and every turn only sleeps a moment where a server would
  // have been polled.
  EnetNetwork(net::ServerAddress remote, net::EnetLinkOptions link);
  ~EnetNetwork() override;

  World& AddClient(const std::string& nick) override;
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) override;
  void Drop(World& client) override;
  // As Drop, and connecting again fails for that long.
  void Cut(World& client, std::chrono::milliseconds downFor);
  // The client's UDP port now, as the server sees it; 0 while its link is closed.
  uint16_t LocalPort(World& client) const;

  // Turns of everything for this long, whatever happens.
  void PumpFor(std::chrono::milliseconds duration);
  // A server with other settings in place of the usual one; before any client comes, as the
  // clients know the port of the first.
  void StartServer(const server::RoomServerConfig& config);
  // Nothing listens on the server's port afterwards; no more turns then.
  void StopServer() { server_.reset(); }
  server::RoomServer& server() { return *server_; }
  // A bare ENet peer that starts connecting; it is polled every turn.
  RawClient& AddRaw();
  // The port the client's link is on now: the lobby's or its room worker's.
  uint16_t PortOf(const World& client) const;

  // The test runs the server on a thread of its own: turns leave it alone.
  bool serverOnItsOwnThread = false;
  // Runs at the end of every turn.
  std::function<void()> everyTurn;

 private:
  // One turn of everything: the server, every client world, every raw client, then everyTurn.
  void Turn();
  DroppableLink* LinkOf(const World& client) const;

  std::unique_ptr<server::RoomServer> server_;
  std::optional<net::ServerAddress> remote_;
  net::EnetLinkOptions linkOptions_ = TestLinkOptions();
  std::vector<std::unique_ptr<World>> worlds_;
  std::vector<DroppableLink*> links_;  // owned by the worlds' services, in the same order
  std::vector<std::unique_ptr<RawClient>> raws_;
};

}  // namespace bl::test
