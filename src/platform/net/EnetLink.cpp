/*
 * Keeps a game's single ENet connection to a server, and reads the server addresses it can use
 * from text or JSON. Open, Follow and Reopen all go through Connect, which only starts the
 * attempt; Poll must then be called regularly, as it moves the traffic and turns ENet's events
 * into Connected, Message and Lost. The presence of `host_` marks the link as open, while
 * `connected_` turns true only when the server has answered. After Lost the link is closed and may
 * be opened again.
 */
#include "platform/net/EnetLink.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <enet/enet.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/TextFile.h"
#include "platform/net/NetTypes.h"

namespace bl::net {

// The code comes off the wire and may match no case, so the function goes on after the switch.
// Leaving out a default lets the compiler point out a case that was forgotten.
std::string_view DisconnectSentence(DisconnectCode code) {
  switch (code) {
    case DisconnectCode::None:
      return "The connection to the server was lost.";
    case DisconnectCode::Goodbye:
      return "The server closed the connection.";
    case DisconnectCode::ShuttingDown:
      return "The server is shutting down.";
    case DisconnectCode::Flooding:
      return "The server disconnected this game for sending too much too fast.";
    case DisconnectCode::TooSlow:
      return "The connection was too slow to keep up with the server.";
    case DisconnectCode::Full:
      return "The server is full; try again later.";
    case DisconnectCode::Refused:
      return "The server refused the connection.";
    case DisconnectCode::NoHello:
      return "The game did not introduce itself to the server in time.";
  }
  return "The server closed the connection.";  // a code of a newer server
}

bool EnsureEnet() {
  // Runs once, at the first call, even with several threads; a failure is remembered and not tried
  // again.
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  return ok;
}

// ---- addresses and regions ----------------------------------------------------------------

std::optional<ServerAddress> ParseServerAddress(std::string_view text, std::string& error) {
  ServerAddress address;
  std::string_view host = text;
  // The last colon splits host from port: "host:7000" gives "host" and 7000. Without a colon the
  // address keeps its default port.
  if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    std::string_view port = text.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The number must use up the whole text, so "70x" fails, as do "-1", an empty port and one too
    // large for the type.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
      error = fmt::format("\"{}\" has no port from 1 to 65535 after the colon", text);
      return std::nullopt;
    }
    address.port = static_cast<uint16_t>(value);
  }
  // "::1" gets this far, because its last part reads as port 1 and leaves ":" as the host.
  if (host.find(':') != std::string_view::npos) {
    error = fmt::format("\"{}\" looks like an IPv6 address; only IPv4 addresses and host names work", text);
    return std::nullopt;
  }
  // 253 characters is the longest a DNS name can be.
  if (host.empty() || host.size() > 253 ||
      std::any_of(host.begin(), host.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
    error = fmt::format("\"{}\" has no host name or address before the port", text);
    return std::nullopt;
  }
  address.host = std::string(host);
  return address;
}

// A table that was not read from a file knows only this machine.
RegionTable::RegionTable() { regions_.emplace("local", ServerAddress{"127.0.0.1", kDefaultPort}); }

std::optional<RegionTable> RegionTable::Load(const std::string& path, std::string& error) {
  auto text = ReadTextFile(path, error);
  if (!text) return std::nullopt;
  return Parse(*text, path, error);
}

std::optional<RegionTable> RegionTable::Parse(std::string_view json, const std::string& fileName, std::string& error) {
  // Parsing without exceptions; bad JSON comes back as a discarded value.
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded()) {
    error = fmt::format("{}: is not valid JSON.", fileName);
    return std::nullopt;
  }
  if (!doc.is_object() || !doc.contains("regions") || !doc["regions"].is_object()) {
    error =
        fmt::format("{}: field \"regions\" must be an object of region codes and \"host:port\" addresses.", fileName);
    return std::nullopt;
  }
  if (doc["regions"].empty()) {
    error = fmt::format("{}: field \"regions\" names no region; the game needs at least one.", fileName);
    return std::nullopt;
  }
  RegionTable table;
  // Drops the built-in "local" entry, so a file's table holds just the regions it names.
  table.regions_.clear();
  for (const auto& [code, value] : doc["regions"].items()) {
    if (code.size() > limits::kName) {
      error = fmt::format("{}: region code \"{}\" is longer than {} bytes.", fileName, code, limits::kName);
      return std::nullopt;
    }
    if (code.empty()) {
      error = fmt::format("{}: field \"regions\" has an empty region code.", fileName);
      return std::nullopt;
    }
    if (!value.is_string()) {
      error = fmt::format("{}: field \"regions.{}\" must be a \"host:port\" text.", fileName, code);
      return std::nullopt;
    }
    std::string why;
    auto address = ParseServerAddress(value.get<std::string>(), why);
    if (!address) {
      // The texts of ParseServerAddress have no full stop; it is added here.
      error = fmt::format("{}: field \"regions.{}\": {}.", fileName, code, why);
      return std::nullopt;
    }
    table.regions_.emplace(code, std::move(*address));
  }
  return table;
}

// The pointer leads into the table and is good only as long as the table is. Null means an unknown
// region.
const ServerAddress* RegionTable::Find(std::string_view region) const {
  auto it = regions_.find(region);
  return it == regions_.end() ? nullptr : &it->second;
}

// ---- the link ------------------------------------------------------------------------------

EnetLink::EnetLink(RegionTable regions, EnetLinkOptions options) : regions_(std::move(regions)), options_(options) {}

EnetLink::EnetLink(ServerAddress server, EnetLinkOptions options) : fixed_(std::move(server)), options_(options) {}

EnetLink::~EnetLink() { Close(); }

// Refuses while a connection exists, even one still being made. With a fixed server the region is
// not looked up, only kept for messages.
bool EnetLink::Open(std::string_view region) {
  if (host_) return false;
  const ServerAddress* server = fixed_ ? &*fixed_ : regions_.Find(region);
  if (!server) {
    log::Warn("There is no server for the region \"{}\".", region);
    return false;
  }
  // Set before Connect, whose warning names it.
  region_ = std::string(region);
  return Connect(*server);
}

bool EnetLink::Follow(std::string_view host, uint16_t port) {
  // Built before Close as a copy of its own, so `host` may point to text that closing would drop.
  // An empty host means another port on the same server.
  ServerAddress next{host.empty() ? server_.host : std::string(host), port};
  Close();
  return Connect(next);
}

// Tries the last server for which an attempt could be started, and only when the link is closed.
bool EnetLink::Reopen() { return !host_ && !server_.host.empty() && Connect(server_); }

// Expects no open host, since it overwrites `host_`; its callers check for that or close first.
// True means the attempt has begun; whether the server answers shows in Poll.
bool EnetLink::Connect(const ServerAddress& server) {
  if (!EnsureEnet()) {
    log::Error("ENet could not be initialised; no online play.");
    return false;
  }
  ENetAddress address{};
  address.port = server.port;
  // Resolving a name blocks; the region table normally holds addresses.
  if (enet_address_set_host(&address, server.host.c_str()) != 0) {
    log::Warn("The server address \"{}\" of the region \"{}\" cannot be resolved.", server.host, region_);
    return false;
  }
  // No address to listen on and room for one peer: a client. The zeros leave the bandwidth
  // unlimited.
  host_ = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  if (!host_) {
    log::Warn("No network socket for the connection to the server.");
    return false;
  }
  // ENet drops incoming packets above the first limit; the second bounds what may wait for
  // delivery, so a peer cannot fill the memory.
  host_->maximumPacketSize = limits::kMessage;
  host_->maximumWaitingData = 4 * limits::kMessage;
  peer_ = enet_host_connect(host_, &address, kChannelCount, 0);
  if (!peer_) {
    Destroy();
    return false;
  }
  // The 0 keeps ENet's default limit on retries; only the two times are ours.
  enet_peer_timeout(peer_, 0, options_.timeoutMinimumMs, options_.timeoutMaximumMs);
  // Stored only now, so a failed attempt leaves the earlier address for Reopen.
  server_ = server;
  // Sends the connection request at once instead of at the first Poll.
  enet_host_flush(host_);
  return true;
}

// Destroying the host frees its peers too, so `peer_` must be cleared with it. Calling it on a
// closed link does no harm.
void EnetLink::Destroy() {
  if (host_) enet_host_destroy(host_);
  host_ = nullptr;
  peer_ = nullptr;
  connected_ = false;
}

void EnetLink::Close() {
  if (!host_) return;
  // What is queued goes first; the disconnect itself would throw it away.
  enet_host_flush(host_);
  enet_peer_disconnect(peer_, static_cast<uint32_t>(DisconnectCode::Goodbye));
  // Sends the goodbye now, because the host goes away in the next line. No answer is waited for.
  enet_host_flush(host_);
  Destroy();
}

// Drops the connection without a goodbye; the server finds out only when its own timeout runs out.
void EnetLink::Abandon() { Destroy(); }

int EnetLink::socketHandle() const { return host_ ? static_cast<int>(host_->socket) : -1; }

void EnetLink::Send(std::span<const uint8_t> bytes, bool reliable) {
  if (!connected_) {
    log::Debug("A message to the server was dropped: not connected.");
    return;
  }
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return;
  // After a successful send ENet owns the packet and frees it; after a failed one it is still
  // ours.
  if (enet_peer_send(peer_, reliable ? kReliableChannel : kUnreliableChannel, packet) != 0) {
    log::Warn("A message of {} bytes could not be sent to the server.", bytes.size());
    enet_packet_destroy(packet);
  }
}

// Takes all waiting events without blocking and appends them to `out`, so messages that came
// before a loss stand ahead of its Lost event.
void EnetLink::Poll(std::vector<Event>& out) {
  if (!host_) return;
  ENetEvent e;
  int got;
  while ((got = enet_host_service(host_, &e, 0)) > 0) {
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT:
        connected_ = true;
        out.push_back({Event::Kind::Connected, {}, {}});
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        // The bytes are copied out, since the packet is destroyed right after.
        out.push_back({Event::Kind::Message, {e.packet->data, e.packet->data + e.packet->dataLength}, {}});
        enet_packet_destroy(e.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: {
        // Must come before Destroy, which clears `connected_`. That flag tells a lost connection
        // from one that never came about; ENet reports both as a disconnect.
        std::string reason = connected_ ? std::string(DisconnectSentence(static_cast<DisconnectCode>(e.data)))
                                        : fmt::format("The server of the region \"{}\" could not be reached.", region_);
        Destroy();
        out.push_back({Event::Kind::Lost, {}, std::move(reason)});
        // The host is gone, so the loop must not ask it for more events.
        return;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  // A negative result is a failure of the socket itself, for which ENet gives no disconnect event,
  // so Lost is made up here.
  if (got < 0) {
    Destroy();
    out.push_back({Event::Kind::Lost, {}, "The network failed; the connection to the server is gone."});
    return;
  }
  enet_host_flush(host_);
}

}  // namespace bl::net
