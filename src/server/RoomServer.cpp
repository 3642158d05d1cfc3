/*
 * Runs one ENet host on one thread and feeds its messages to the room logic. Poll is one turn: it
 * sends and reads, passes events to Handle, and at intervals does housekeeping and status. A
 * received message goes through the budget, the decoder and the channel check before host_ sees
 * it, and answers come back through Broadcast or SendRaw. Closing takes two steps: Close marks a
 * connection, and OnGone or Housekeeping erases it. Other threads read the copy that Publish
 * makes; the rest belongs to the polling thread.
 */
#include "server/RoomServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <enet/enet.h>
#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "platform/net/WireCodec.h"

namespace bl::server {

namespace {
using namespace std::chrono_literals;
using net::DisconnectCode;

constexpr size_t kSpareSlots = 16;          // ENet slots past maxClients, so that "full" can be said politely
constexpr size_t kMaxEventsPerTurn = 4096;  // a flood must not keep one turn going forever
constexpr double kHousekeepingInterval = 0.1;
constexpr double kDropPause = 1.0;   // a pause this long ends a streak of drops
constexpr double kCloseGrace = 2.0;  // a closing peer that does not answer is reset after this
constexpr auto kTurn = 10ms;         // the wait of one turn of Run
constexpr int kSocketBuffer = 8 << 20;  // bytes asked for each way; the kernel may give less
constexpr auto kPacingPerPeer = std::chrono::nanoseconds(500);  // 2 ms a turn at 4000 peers

std::string AddressOf(const ENetAddress& address) {
  char ip[64] = "?";
  enet_address_get_host_ip(&address, ip, sizeof ip);
  return fmt::format("{}:{}", ip, address.port);
}

// ENet's intercept hook carries no pointer of ours; the thread that polls a server names it.
thread_local RoomServer* tPolling = nullptr;
// Restores the previous value on the way out, so the hook finds no server outside a poll, and one
// poll inside another leaves the outer one intact.
struct Polling {
  explicit Polling(RoomServer* server) : previous(std::exchange(tPolling, server)) {}
  ~Polling() { tPolling = previous; }
  RoomServer* previous;
};

uint64_t DroppedAfterEnet(const RoomServerStats& s) { return s.malformed + s.wrongChannel + s.throttled; }

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}
}  // namespace

RoomServer::RoomServer(RoomServerConfig config)
    : config_(std::move(config)), start_(std::chrono::steady_clock::now()), turnEnded_(start_), load_(config_.load) {
  // ENet's highest peer id is 4095, so with 16 spare slots the limit is 4079 clients.
  const size_t maxPeers = ENET_PROTOCOL_MAXIMUM_PEER_ID - kSpareSlots;
  if (config_.maxClients < 1 || config_.maxClients > maxPeers)
    throw RoomServerError(fmt::format("The server takes from 1 to {} clients, not {}.", maxPeers, config_.maxClients));
  if (config_.rooms.regions.empty()) throw RoomServerError("The server must serve at least one region.");
  // A message bucket below one token, or a byte bucket smaller than the largest message, could
  // never fill enough to let such a message through.
  if (config_.messagesPerSecond <= 0 || config_.messageBurst < 1 || config_.bytesPerSecond <= 0 ||
      config_.byteBurst < static_cast<double>(net::limits::kMessage))
    throw RoomServerError(fmt::format(
        "The per-connection budget must allow at least one message and {} bytes at a time.", net::limits::kMessage));
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(config_.load.busyShare > 0 && config_.load.busyShare <= 1))
    throw RoomServerError(fmt::format("The server is busy from a share of its time above 0 and at most 1, not {}.",
                                      config_.load.busyShare));
  if (!net::EnsureEnet()) throw RoomServerError("ENet could not be initialised.");
  if (!config_.dataDir.empty()) {
    std::string error;
    config_.rooms.keys = net::ServerKeys::LoadOrCreate(config_.dataDir / kKeyFile, error);
    if (!config_.rooms.keys) throw RoomServerError(error);
  }

  ENetAddress address{};
  if (enet_address_set_host_ip(&address, config_.bindAddress.c_str()) != 0)
    throw RoomServerError(fmt::format(
        "The bind address must be an IPv4 address such as 0.0.0.0 or 127.0.0.1, not \"{}\".", config_.bindAddress));
  address.port = config_.port;
  errno = 0;
  enet_ = enet_host_create(&address, config_.maxClients + kSpareSlots, net::kChannelCount, 0, 0);
  if (!enet_)
    throw RoomServerError(fmt::format("Cannot listen on {}:{}: {}.", config_.bindAddress, config_.port,
                                      errno ? std::strerror(errno) : "the network socket could not be made"));
  // Thousands of clients send in bursts: a small socket buffer overflows between two turns, and
  // ENet's resends of the lost datagrams then stall every reliable channel. The kernel caps the
  // size at its own limit (net.core.rmem_max / wmem_max).
  enet_socket_set_option(enet_->socket, ENET_SOCKOPT_RCVBUF, kSocketBuffer);
  enet_socket_set_option(enet_->socket, ENET_SOCKOPT_SNDBUF, kSocketBuffer);
  // Nothing larger than a message is ever reassembled, and what waits for us per peer is bounded.
  enet_->maximumPacketSize = net::limits::kMessage;
  enet_->maximumWaitingData = 2 * net::limits::kMessage;
  ENetAddress bound{};
  port_ = enet_socket_get_address(enet_->socket, &bound) == 0 ? bound.port : config_.port;
  filter_ = std::make_unique<DatagramFilter>(config_.datagrams, enet_->peerCount);
  enet_->intercept = &RoomServer::Intercept;

  host_ = std::make_unique<net::RoomHost>(
      config_.rooms,
      [this](std::span<const net::ConnectionId> ids, const net::ServerMessage& m, std::span<const uint8_t> encoded) {
        Broadcast(ids, m, encoded);
      },
      [this] { return Now(); });
  // The takeover hook just notes the id, because it is called from inside the room logic;
  // CloseTakenOver does the closing once that call is over.
  host_->SetResumeHooks([this](net::ConnectionId id, std::span<const uint8_t> bytes) { SendRaw(id, bytes); },
                        [this](net::ConnectionId id) { takenOver_.push_back(id); });
  nextStatus_ = config_.statusIntervalSeconds;
  log::Info("{}: listening on {}:{} for up to {} clients; regions: {}.", config_.name, config_.bindAddress, port_,
            config_.maxClients, Join(config_.rooms.regions));
  Publish();
}

// Zero grace sends the farewell once and waits for no answers; after an earlier Shutdown this does
// nothing.
RoomServer::~RoomServer() { Shutdown(0ms); }

// ENet calls this for each datagram before it looks at it. Returning 1 makes ENet skip the
// datagram, 0 lets it go on. The host comparison keeps a poll of one server from filtering with
// another's state.
int RoomServer::Intercept(ENetHost* host, ENetEvent*) {
  RoomServer* server = tPolling;
  if (!server || server->enet_ != host) return 0;
  return server->filter_->Drop(*host, server->Now()) ? 1 : 0;
}

double RoomServer::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

RoomServer::Connection* RoomServer::Find(net::ConnectionId id) {
  auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : &it->second;
}

// peer->data carries the id itself rather than an address, so an event for a connection already
// erased finds nothing instead of a dangling pointer. A null there reads as id 0, which no
// connection has.
RoomServer::Connection* RoomServer::Find(ENetPeer* peer) {
  auto id = static_cast<net::ConnectionId>(reinterpret_cast<uintptr_t>(peer->data));
  return id ? Find(id) : nullptr;
}

// ---- the loop -------------------------------------------------------------------------------

void RoomServer::Run() {
  while (enet_ && !stopping()) Poll(kTurn);
}

void RoomServer::RunFor(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  while (enet_ && !stopping()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    Poll(std::min(left, std::chrono::milliseconds(kTurn)));
  }
}

void RoomServer::Poll(std::chrono::milliseconds wait) {
  if (!enet_) return;
  // Every turn that reads the socket also walks every peer (ENet's send pass), so a busy
  // server with thousands of peers must not turn once per datagram: it lets each turn gather
  // a batch, one turn per kPacingPerPeer × peers at most. A quiet or small server is not held.
  const auto since = std::chrono::steady_clock::now() - lastTurn_;
  const auto pace = kPacingPerPeer * static_cast<int64_t>(connections_.size());
  if (since < pace) std::this_thread::sleep_for(pace - since);
  // Taken after the sleep, so that pacing counts as idle time and not as load.
  const auto begun = std::chrono::steady_clock::now();
  lastTurn_ = begun;
  Polling polling(this);
  ENetEvent e;
  // With a zero timeout this sends what the last turn queued, reads what has arrived and returns
  // at once: above zero for an event, 0 for none, below zero for a failure.
  int got = enet_host_service(enet_, &e, 0);
  // The wait for traffic is ENet's own, done here so that the load leaves it out.
  std::chrono::steady_clock::duration waited{};
  if (got == 0 && wait.count() > 0) {
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
    const auto waitFrom = std::chrono::steady_clock::now();
    if (enet_socket_wait(enet_->socket, &condition, static_cast<enet_uint32>(wait.count())) == 0 &&
        (condition & ENET_SOCKET_WAIT_RECEIVE))
      got = enet_host_service(enet_, &e, 0);
    waited = std::chrono::steady_clock::now() - waitFrom;
  }
  // What that read queued is taken without touching the socket again.
  for (size_t handled = 0; got > 0;) {
    Handle(e);
    // The events left over stay in ENet's queue and come first in the next turn. got is still
    // positive here, so the cap does not look like a socket failure.
    if (++handled >= kMaxEventsPerTurn) break;
    got = enet_host_check_events(enet_, &e);
  }
  if (got < 0 && !socketFailed_) log::Error("[{}] The server's socket failed; clients may time out.", config_.name);
  socketFailed_ = got < 0;
  double now = Now();
  if (now >= nextHousekeeping_) {
    Housekeeping(now);
    nextHousekeeping_ = now + kHousekeepingInterval;
  }
  if (config_.statusIntervalSeconds > 0 && now >= nextStatus_) {
    Status(now);
    nextStatus_ = now + config_.statusIntervalSeconds;
  }
  // No flush here: what this turn queued goes out as the next turn's service begins, which
  // sends before it reads, and that saves one walk of every peer per turn.
  const auto ended = std::chrono::steady_clock::now();
  NoteTurn(ended - begun - waited, ended);
  Publish();
}

void RoomServer::NoteTurn(std::chrono::steady_clock::duration work, std::chrono::steady_clock::time_point end) {
  const double workSeconds = std::chrono::duration<double>(work).count();
  // From the end of the last turn to the end of this one, so sleeps and waits are in it: 3 ms of
  // work in a wall time of 12 ms is a share of 25%.
  const double wall = std::chrono::duration<double>(end - turnEnded_).count();
  turnEnded_ = end;
  ++stats_.turns;
  stats_.workSeconds += workSeconds;
  if (!load_.Turn(workSeconds, wall)) return;
  host_->SetBusy(load_.busy());
  const LoadMeterConfig& c = load_.config();
  if (load_.busy())
    log::Warn(
        "[{}] The server is busy: its thread works {:.0f}% of the time (busy from {:.0f}%). New connections and rooms "
        "are refused until it is below {:.0f}%.",
        config_.name, 100 * load_.share(), 100 * c.busyShare, 100 * (c.busyShare - c.calmMargin));
  else
    log::Info("[{}] The server is no longer busy ({:.0f}% of the time at work); it takes new connections and rooms again.", config_.name,
              100 * load_.share());
}

void RoomServer::Handle(ENetEvent& e) {
  switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
      OnConnect(e.peer);
      break;
    case ENET_EVENT_TYPE_RECEIVE: {
      Connection* c = Find(e.peer);
      // The span looks into the packet, which is freed right after, so OnReceive must not keep it.
      // A received packet belongs to the receiver and is freed for closing or unknown connections
      // too.
      if (c && !c->closing) OnReceive(*c, e.channelID, {e.packet->data, e.packet->dataLength});
      enet_packet_destroy(e.packet);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
      OnGone(e.peer, e.data);
      break;
    case ENET_EVENT_TYPE_NONE:
      break;
  }
}

// ---- connections ----------------------------------------------------------------------------

void RoomServer::OnConnect(ENetPeer* peer) {
  ++stats_.connections;
  net::ConnectionId id = nextId_++;
  if (nextId_ == 0) nextId_ = 1;  // 0 means "no connection" in peer->data
  double now = Now();
  Connection c;
  c.id = id;
  c.peer = peer;
  c.address = AddressOf(peer->address);
  c.connectedAt = now;
  c.messages = {config_.messageBurst, now};
  c.bytes = {config_.byteBurst, now};
  peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  enet_peer_timeout(peer, 0, config_.peerTimeoutMinimumMs, config_.peerTimeoutMaximumMs);
  filter_->Finished(peer->address);
  Connection& ref = connections_.emplace(id, std::move(c)).first->second;
  ++open_;
  // open_ counts connections that are not closing. With maxClients at 100, the 101st still gets a
  // spare ENet slot, is told that the server is full, and Close brings open_ back to 100.
  // inRoomHost is still false, so the room logic never hears of it.
  if (open_ > config_.maxClients) {
    ++stats_.turnedAwayFull;
    log::Info("[{}] Turned {} away: the server is full.", config_.name, ref.address);
    Close(ref, DisconnectCode::Full);
    return;
  }
  ref.inRoomHost = true;
  char ip[64] = "?";
  enet_address_get_host_ip(&peer->address, ip, sizeof ip);
  host_->OnConnect(id, ip);
  log::Info("[{}] Connection {} from {}.", config_.name, id, ref.address);
}

void RoomServer::OnGone(ENetPeer* peer, uint32_t data) {
  Connection* c = Find(peer);
  // ENet reuses its peers, so the id is cleared before the slot serves another client.
  peer->data = nullptr;
  if (!c) return;
  // For a closing connection, Close or Shutdown has already lowered open_ and seen to the room
  // logic; doing it twice would break the count.
  if (!c->closing) {
    --open_;
    if (data == static_cast<uint32_t>(DisconnectCode::Goodbye)) {
      log::Info("[{}] Connection {} ({}) left.", config_.name, c->id, c->address);
    } else {
      ++stats_.timedOut;
      log::Info("[{}] Connection {} ({}) was lost.", config_.name, c->id, c->address);
    }
    // Its member leaves its room, as if it had said so; one that was lost may come back.
    if (c->inRoomHost && data == static_cast<uint32_t>(DisconnectCode::Goodbye)) host_->OnDisconnect(c->id);
    else if (c->inRoomHost) host_->OnLost(c->id);
  }
  connections_.erase(c->id);
}

bool RoomServer::Admit(Connection& c, size_t bytes, double now) {
  auto refill = [now](Bucket& b, double rate, double burst) {
    // At 50 messages a second and a burst of 100, an empty bucket holds 10 tokens after 0.2 s, and
    // never more than 100 however long the pause.
    b.tokens = std::min(burst, b.tokens + (now - b.last) * rate);
    b.last = now;
  };
  refill(c.messages, config_.messagesPerSecond, config_.messageBurst);
  refill(c.bytes, config_.bytesPerSecond, config_.byteBurst);
  // Both buckets are tested before either is charged, so a refused message costs no tokens.
  if (c.messages.tokens < 1 || c.bytes.tokens < static_cast<double>(bytes)) return false;
  c.messages.tokens -= 1;
  c.bytes.tokens -= static_cast<double>(bytes);
  return true;
}

void RoomServer::NoteDrop(Connection& c, double now) {
  // Drops no more than 1 s apart form one streak, even with admitted messages between them. With a
  // cutoff of 5 s, drops at 10.0, 10.9, 11.8 and so on end the connection soon after 15; a gap of
  // 1.2 s would have started the count again.
  if (c.lastDrop < 0 || now - c.lastDrop > kDropPause) c.streakStart = now;
  c.lastDrop = now;
  if (now - c.streakStart < config_.floodCutoffSeconds) return;
  ++stats_.cutOffFlooding;
  log::Warn("[{}] Connection {} ({}) kept sending over its budget for {:.0f} s and was cut off.", config_.name, c.id, c.address,
            now - c.streakStart);
  Close(c, DisconnectCode::Flooding);
}

void RoomServer::OnReceive(Connection& c, uint8_t channel, std::span<const uint8_t> bytes) {
  double now = Now();
  // The budget comes first: garbage costs as much as anything else.
  if (!Admit(c, bytes.size(), now)) {
    ++stats_.throttled;
    NoteDrop(c, now);
    return;
  }
  if (bytes.size() > net::limits::kMessage || !net::DecodeInto(bytes, decoded_, decodeError_)) {
    ++stats_.malformed;
    log::Debug("[{}] Connection {}: a message was dropped: {}", config_.name, c.id,
               bytes.size() > net::limits::kMessage ? "it is larger than a message may be." : decodeError_);
    return;
  }
  // The check goes one way: an unreliable kind of message may also come on the reliable channel,
  // where it loses nothing.
  if (channel != net::kReliableChannel && !net::IsUnreliable(decoded_)) {
    // Out of order with the rest, it would break the room's rules.
    ++stats_.wrongChannel;
    log::Debug("[{}] Connection {}: a {} message came on the unreliable channel and was dropped.", config_.name, c.id,
               net::MessageName(decoded_));
    return;
  }
  ++stats_.messagesIn;
  host_->OnMessage(c.id, decoded_);
  // Both lists wait until OnMessage has returned, since Close can call OnDisconnect on the same
  // room host, which must not be changed in the middle of its own call.
  CloseDeferred();
  CloseTakenOver();
}

void RoomServer::Broadcast(std::span<const net::ConnectionId> ids, const net::ServerMessage& message,
                           std::span<const uint8_t> encoded) {
  std::span<const uint8_t> bytes = encoded;
  if (bytes.empty()) {
    if (!net::EncodeInto(message, buffer_, &encodeError_)) {
      ++stats_.unsendable;
      log::Warn("A {} message for {} clients could not be encoded and was not sent: {}", net::MessageName(message),
                ids.size(), encodeError_);
      return;
    }
    bytes = buffer_;
  }
  const bool unreliable = net::IsUnreliable(message);
  // One packet serves all recipients: ENet counts the references and frees it after the last. It
  // copies the bytes, so buffer_ is free for the next message.
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), unreliable ? 0 : ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return;
  const bool welcome = std::holds_alternative<net::Welcome>(message);
  const bool refused = std::holds_alternative<net::Refused>(message);
  for (net::ConnectionId id : ids) {
    Connection* c = Find(id);
    if (!c || c->closing) continue;
    if (enet_peer_send(c->peer, unreliable ? net::kUnreliableChannel : net::kReliableChannel, packet) == 0) {
      ++stats_.messagesOut;
      c->sentSinceCheck = true;
    }
    // Queuing a Welcome is what stops the hello timeout in Housekeeping.
    if (welcome) c->greeted = true;
    // The room logic is still inside its call; the connection goes right after.
    if (refused) toClose_.push_back(id);
  }
  // With no reference, no peer took the packet, and ENet will not free it.
  if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

bool RoomServer::SendOne(Connection& c, const net::ServerMessage& message) {
  if (!net::EncodeInto(message, buffer_, &encodeError_)) return false;
  ENetPacket* packet = enet_packet_create(buffer_.data(), buffer_.size(), ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return false;
  // ENet takes the packet over only when the send succeeds.
  if (enet_peer_send(c.peer, net::kReliableChannel, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  ++stats_.messagesOut;
  return true;
}

void RoomServer::Close(Connection& c, DisconnectCode code, Farewell farewell) {
  if (c.closing) return;
  // Set before anything is sent: Broadcast skips closing connections, so what OnDisconnect causes
  // below cannot land on this one, and a second Close returns at once.
  c.closing = true;
  // The entry stays in connections_ until ENet reports the disconnect or this deadline, 2 s from
  // now, has passed. Erasing it in Close would pull it from under Housekeeping's loop, which goes
  // on from it.
  c.closeDeadline = Now() + kCloseGrace;
  --open_;
  const auto data = static_cast<uint32_t>(code);
  // enet_peer_disconnect throws away what is queued, which suits a client too slow to take it;
  // enet_peer_disconnect_later sends the queue first and so lets the reason arrive.
  if (farewell == Farewell::DropQueued) {
    enet_peer_disconnect(c.peer, data);
  } else {
    if (farewell == Farewell::Tell) SendOne(c, net::Refused{std::string(net::DisconnectSentence(code))});
    enet_peer_disconnect_later(c.peer, data);  // after the Refused message
  }
  if (c.inRoomHost) {
    c.inRoomHost = false;
    host_->OnDisconnect(c.id);
  }
}

void RoomServer::CloseDeferred() {
  for (net::ConnectionId id : toClose_)
    if (Connection* c = Find(id)) {
      log::Info("[{}] Connection {} ({}) was refused.", config_.name, c->id, c->address);
      Close(*c, DisconnectCode::Refused, Farewell::AlreadyTold);
    }
  toClose_.clear();
}

void RoomServer::SendRaw(net::ConnectionId id, std::span<const uint8_t> bytes) {
  Connection* c = Find(id);
  if (!c || c->closing) return;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return;
  if (enet_peer_send(c->peer, net::kReliableChannel, packet) != 0) {
    enet_packet_destroy(packet);
    return;
  }
  ++stats_.messagesOut;
  c->sentSinceCheck = true;
}

void RoomServer::CloseTakenOver() {
  for (net::ConnectionId id : takenOver_)
    if (Connection* c = Find(id)) {
      log::Info("[{}] Connection {} ({}) was taken over by the resume of its member.", config_.name, c->id, c->address);
      // Cleared before Close, which would otherwise take the member out of its room.
      c->inRoomHost = false;  // the member lives on in the new connection
      Close(*c, DisconnectCode::Goodbye, Farewell::DropQueued);
    }
  takenOver_.clear();
}

size_t RoomServer::QueuedBytes(const Connection& c) const {
  size_t total = 0;
  // Unsent commands and those sent but not yet acknowledged both count as behind. The cast below
  // works because the list node is the first member of an ENet command.
  for (ENetList* list : {&c.peer->outgoingCommands, &c.peer->sentReliableCommands})
    for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list); it = enet_list_next(it)) {
      total += reinterpret_cast<const ENetOutgoingCommand*>(it)->fragmentLength;
      if (total > config_.maxQueuedBytes) return total;  // enough to know; the walk stays short
    }
  return total;
}

void RoomServer::Housekeeping(double now) {
  stats_.handshakes = filter_->Housekeeping(*enet_, now);
  size_t withoutHello = 0;
  for (auto it = connections_.begin(); it != connections_.end();) {
    Connection& c = it->second;
    withoutHello += !c.closing && !c.greeted;
    if (c.closing) {
      if (now > c.closeDeadline) {
        // enet_peer_reset drops the peer without telling the client and without an event, so
        // OnGone will not come and the entry must go here.
        c.peer->data = nullptr;
        enet_peer_reset(c.peer);
        it = connections_.erase(it);
        continue;
      }
    } else if (!c.greeted && now - c.connectedAt > config_.helloTimeoutSeconds) {
      ++stats_.cutOffSilent;
      log::Info("[{}] Connection {} ({}) said no hello in {:.0f} s and was closed.", config_.name, c.id, c.address,
                config_.helloTimeoutSeconds);
      Close(c, DisconnectCode::NoHello);
    } else if (c.sentSinceCheck) {
      // Queues are measured just for connections that were sent something since the last pass,
      // which spares a walk through those of idle ones.
      c.sentSinceCheck = false;
      if (QueuedBytes(c) > config_.maxQueuedBytes) {
        ++stats_.cutOffSlow;
        log::Warn("[{}] Connection {} ({}) fell more than {} KiB behind and was cut off.", config_.name, c.id, c.address,
                  config_.maxQueuedBytes / 1024);
        Close(c, DisconnectCode::TooSlow, Farewell::DropQueued);
      }
    }
    ++it;
  }
  stats_.withoutHello = withoutHello;
  filter_->SetWithoutHello(withoutHello);
  stats_.datagrams = filter_->counts();
  ReportDrops(now);
  host_->ExpireAway();
  // Comes last, so the hook sees the rooms after ExpireAway and the closes above. In a cluster it
  // is Report or Listen.
  if (config_.housekeeping) config_.housekeeping();
}

// A flood would fill the log line by line; one warning a second says what it needs to.
void RoomServer::ReportDrops(double now) {
  const RoomServerStats& p = lastDropReport_;
  const DatagramCounts &d = stats_.datagrams, &q = p.datagrams;
  // Differences from the last report. A quiet or too early call returns without moving that
  // baseline, so nothing is lost: with one report a second, 300 drops at 0.3 s and 200 at 0.9 s
  // come out as 500 in the next.
  const uint64_t before = d.dropped() - q.dropped();
  const uint64_t after = DroppedAfterEnet(stats_) - DroppedAfterEnet(p);
  if (now < nextDropReport_ || before + after == 0) return;
  log::Warn(
      "[{}] In {:.1f} s, {} datagrams were dropped before ENet ({} short, {} stray, {} bad connection requests, {} "
      "connection requests over a limit, {} unfinished handshakes) and {} messages after it ({} malformed, {} on the "
      "wrong channel, {} over budget).{}",
      config_.name, now - lastDropReportAt_, before, d.tooShort - q.tooShort, d.stray - q.stray, d.badRequests - q.badRequests,
      d.refusedRequests - q.refusedRequests, d.handshakesDropped - q.handshakesDropped, after,
      stats_.malformed - p.malformed, stats_.wrongChannel - p.wrongChannel, stats_.throttled - p.throttled,
      before ? fmt::format(" The last dropped datagram came from {}.", AddressOf(filter_->lastDropped())) : "");
  lastDropReport_ = stats_;
  lastDropReportAt_ = now;
  nextDropReport_ = now + config_.burstLogSeconds;
}

// ---- status and shutdown --------------------------------------------------------------------

void RoomServer::Status(double now) {
  // Brings clients, rooms and load up to date before the copy; the counters are then shown as
  // differences from the last status. 12000 messages before and 15000 now, over 10 s, print as 300
  // msg/s.
  Publish();
  RoomServerStats s = stats_;
  double span = std::max(1e-3, now - lastStatusAt_);
  const RoomServerStats& p = lastStatus_;
  uint64_t cutOff =
      (s.cutOffFlooding - p.cutOffFlooding) + (s.cutOffSlow - p.cutOffSlow) + (s.cutOffSilent - p.cutOffSilent);
  log::Info(
      "stats {}: clients: {} ({} without hello), rooms: {} | in: {:.0f} msg/s, out: {:.0f} msg/s | handshakes: {} open, {} "
      "dropped | before ENet: {} short, {} stray, {} bad requests, {} requests over a limit | dropped: {} malformed, "
      "{} wrong channel, {} over budget | cut off: {}, lost: {} | load: {:.0f}%{}, {:.2f} ms a turn, {} refused busy, {} tickets refused | away: {}, resumed: {}",
      config_.name, s.clients, s.withoutHello, s.rooms, static_cast<double>(s.messagesIn - p.messagesIn) / span,
      static_cast<double>(s.messagesOut - p.messagesOut) / span, s.handshakes,
      s.datagrams.handshakesDropped - p.datagrams.handshakesDropped, s.datagrams.tooShort - p.datagrams.tooShort,
      s.datagrams.stray - p.datagrams.stray, s.datagrams.badRequests - p.datagrams.badRequests,
      s.datagrams.refusedRequests - p.datagrams.refusedRequests, s.malformed - p.malformed,
      s.wrongChannel - p.wrongChannel, s.throttled - p.throttled, cutOff, s.timedOut - p.timedOut, 100 * s.load,
      s.busy ? " (busy)" : "",
      s.turns > p.turns ? 1e3 * (s.workSeconds - p.workSeconds) / static_cast<double>(s.turns - p.turns) : 0.0,
      s.refusedBusy - p.refusedBusy, s.ticketsRefused - p.ticketsRefused, s.away, s.resumed - p.resumed);
  lastStatus_ = s;
  lastStatusAt_ = now;
}

void RoomServer::Publish() {
  net::RoomHostStats h = host_->stats();
  stats_.clients = open_;
  stats_.rooms = h.rooms;
  stats_.refused = h.refused;
  stats_.refusedBusy = h.refusedBusy;
  stats_.ticketsRefused = h.ticketsRefused;
  stats_.away = h.away;
  stats_.resumed = h.resumed;
  stats_.load = load_.share();
  stats_.busy = load_.busy();
  // The polling thread fills stats_ without a lock, since other threads never read it. Just the
  // copy is guarded, so a reader never sees half an update and holds the loop up only briefly.
  std::lock_guard lock(publishedMutex_);
  published_ = stats_;
}

RoomServerStats RoomServer::stats() const {
  std::lock_guard lock(publishedMutex_);
  return published_;
}

void RoomServer::Shutdown(std::chrono::milliseconds grace) {
  if (!enet_) return;
  // Everybody is told before anybody leaves a room, so nobody hears of the others leaving.
  size_t told = 0;
  for (auto& [id, c] : connections_) {
    if (c.closing) continue;
    SendOne(c, net::Refused{std::string(net::DisconnectSentence(DisconnectCode::ShuttingDown))});
    enet_peer_disconnect_later(c.peer, static_cast<uint32_t>(DisconnectCode::ShuttingDown));
    // Once all of them are marked closing, the OnDisconnect calls of the second loop have nobody
    // left to send to.
    c.closing = true;
    --open_;
    ++told;
  }
  for (auto& [id, c] : connections_)
    if (c.inRoomHost) {
      c.inRoomHost = false;
      host_->OnDisconnect(c.id);
    }
  // Sends the farewells now, because with zero grace the loop below does not run at all.
  enet_host_flush(enet_);
  Polling polling(this);
  auto end = std::chrono::steady_clock::now() + grace;
  // Answers arrive as disconnect events, and Handle erases those connections, so the loop ends
  // early once all have answered. Messages that still come in are discarded, as their connections
  // are closing.
  while (!connections_.empty() && std::chrono::steady_clock::now() < end) {
    ENetEvent e;
    int got = enet_host_service(enet_, &e, 10);
    if (got < 0) break;
    if (got > 0 && e.type == ENET_EVENT_TYPE_CONNECT)
      enet_peer_disconnect_now(e.peer, static_cast<uint32_t>(DisconnectCode::ShuttingDown));  // too late to come in
    else if (got > 0)
      Handle(e);
  }
  log::Info("[{}] Shut down; {} clients were told, {} had not answered yet.", config_.name, told, connections_.size());
  // The entries point to peers that belong to the host, so they go before it.
  connections_.clear();
  enet_host_destroy(enet_);
  enet_ = nullptr;
  // Leaves zero clients and the final counters for those who read stats() after the stop.
  Publish();
}

}  // namespace bl::server
