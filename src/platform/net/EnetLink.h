#pragma once
// The client's connection to a room server over ENet, and the table that says which server
// serves which region (data/regions.json). Channel 0 carries the reliable, ordered messages;
// channel 1 the state streams, unreliable but sequenced (older ones than the last are dropped
// by ENet itself).
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/Link.h"

struct _ENetHost;
struct _ENetPeer;

namespace bl::net {

constexpr uint16_t kDefaultPort = 27960;
constexpr uint8_t kReliableChannel = 0;
constexpr uint8_t kUnreliableChannel = 1;
constexpr size_t kChannelCount = 2;

// Sent with ENet's disconnect, so that a player hears why even when the Refused message
// that goes first does not make it.
enum class DisconnectCode : uint32_t {
  None = 0,  // a timeout, or a peer that said nothing
  Goodbye = 1,
  ShuttingDown = 2,
  Flooding = 3,
  TooSlow = 4,
  Full = 5,
  Refused = 6,
  NoHello = 7,
};
// The sentence for the player; also the text of the server's Refused message.
std::string_view DisconnectSentence(DisconnectCode code);

// Calls enet_initialize once per process (and enet_deinitialize at exit); false when it failed.
bool EnsureEnet();

struct ServerAddress {
  std::string host;  // a name or an IPv4 address
  uint16_t port = kDefaultPort;
  bool operator==(const ServerAddress&) const = default;
};

// "host:port" or "host" (the default port). Nothing, and the reason in error, for bad text.
std::optional<ServerAddress> ParseServerAddress(std::string_view text, std::string& error);

class RegionTable {
 public:
  RegionTable();  // just "local": 127.0.0.1 on the default port

  // {"regions": {"local": "127.0.0.1:27960", "eu": "eu.example.org"}}
  static std::optional<RegionTable> Load(const std::string& path, std::string& error);
  static std::optional<RegionTable> Parse(std::string_view json, const std::string& fileName, std::string& error);

  const ServerAddress* Find(std::string_view region) const;
  const std::map<std::string, ServerAddress, std::less<>>& regions() const { return regions_; }

 private:
  std::map<std::string, ServerAddress, std::less<>> regions_;
};

struct EnetLinkOptions {
  // How long unanswered traffic may go before the connection counts as lost (ENet's
  // minimum and maximum peer timeout). Connecting gives up after the same time.
  uint32_t timeoutMinimumMs = 5000;
  uint32_t timeoutMaximumMs = 15000;
};

class EnetLink : public Link {
 public:
  explicit EnetLink(RegionTable regions, EnetLinkOptions options = {});
  // Every region goes to this one server: a server named on the command line, or a test's.
  explicit EnetLink(ServerAddress server, EnetLinkOptions options = {});
  ~EnetLink() override;
  EnetLink(const EnetLink&) = delete;
  EnetLink& operator=(const EnetLink&) = delete;

  bool Open(std::string_view region) override;
  bool Follow(std::string_view host, uint16_t port) override;
  // To the server it last connected to.
  bool Reopen() override;
  void Close() override;
  void Send(std::span<const uint8_t> bytes, bool reliable) override;
  void Poll(std::vector<Event>& out) override;

  bool connected() const { return connected_; }
  bool open() const { return host_ != nullptr; }
  // The UDP socket to wait on when one thread drives many links (the load tool); -1 when closed.
  int socketHandle() const;
  // Drops the connection without a word to the server, as a crashed game would; the server
  // notices only by its timeout. No Lost event follows.
  void Abandon();

  // The server of the current or last connection.
  const ServerAddress& server() const { return server_; }

 private:
  bool Connect(const ServerAddress& server);
  void Destroy();

  RegionTable regions_;
  std::optional<ServerAddress> fixed_;
  EnetLinkOptions options_;
  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  std::string region_;
  ServerAddress server_;
};

}  // namespace bl::net
