#include "server/DatagramFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bl::server {

namespace {
// ENet's own header: the peer id with flags and session, then the send time when flagged.
constexpr size_t kShortHeader = 2;
constexpr double kForgetAfter = 60;  // a source quiet this long starts afresh

uint64_t KeyOf(const ENetAddress& a) { return (uint64_t{1} << 63) | (uint64_t{a.host} << 16) | a.port; }

bool IsHandshake(const ENetPeer& p) { return p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT; }
}  // namespace

DatagramFilter::DatagramFilter(DatagramFilterConfig config, size_t slots)
    : config_(config),
      unverifiedSlots_(std::min(slots, std::max(config.minUnverifiedSlots, static_cast<size_t>(config.unverifiedShare *
                                                                                            static_cast<double>(slots))))),
      tokens_(config.requestBurst),
      handshakeSince_(slots, 0) {}

DatagramFilter::Source& DatagramFilter::SourceOf(const ENetAddress& address) {
  const uint64_t key = KeyOf(address);
  Source& s = sources_[(key ^ (key >> 17) ^ (key >> 31)) * 0x9E3779B97F4A7C15ull >> 52];
  if (s.key != key) s = Source{key};
  return s;
}

bool DatagramFilter::Refuse(uint64_t& counter, const ENetAddress& from) {
  ++counter;
  lastDropped_ = from;
  return true;
}

bool DatagramFilter::Drop(ENetHost& host, double now) {
  const ENetAddress& from = host.receivedAddress;
  const uint8_t* data = host.receivedData;
  const size_t length = host.receivedDataLength;
  if (length < kShortHeader) return Refuse(counts_.tooShort, from);
  uint16_t peerId = static_cast<uint16_t>(data[0] << 8 | data[1]);
  const uint16_t flags = peerId & ENET_PROTOCOL_HEADER_FLAG_MASK;
  const uint16_t session = (peerId & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
  peerId &= ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  const size_t header = flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? sizeof(ENetProtocolHeader) : kShortHeader;
  if (length < header) return Refuse(counts_.tooShort, from);

  if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) {
    // The checks ENet makes before it drops a datagram without a word; here they are counted.
    if (peerId >= host.peerCount) return Refuse(counts_.stray, from);
    const ENetPeer& peer = host.peers[peerId];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.state == ENET_PEER_STATE_ZOMBIE ||
        peer.address.host != from.host || peer.address.port != from.port ||
        (peer.outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && session != peer.incomingSessionID))
      return Refuse(counts_.stray, from);
    if (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return Refuse(counts_.stray, from);  // we never compress
    return false;
  }

  // To no peer: only a connection request makes sense, and it is checked before it takes a slot.
  ENetProtocolConnect connect;
  if ((flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) || length < header + sizeof connect)
    return Refuse(counts_.badRequests, from);
  std::memcpy(&connect, data + header, sizeof connect);
  const uint32_t channels = ENET_NET_TO_HOST_32(connect.channelCount);
  if ((connect.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT ||
      channels < ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT || channels > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT)
    return Refuse(counts_.badRequests, from);
  return !CheckRequest(host, from, connect.connectID, now);
}

bool DatagramFilter::CheckRequest(ENetHost& host, const ENetAddress& from, uint32_t connectId, double now) {
  // One walk of the peers, as ENet's own: a resend of a request it has already taken, the slot
  // it will take (the first free one), and the oldest unfinished handshake.
  ENetPeer* free = nullptr;
  ENetPeer* oldest = nullptr;
  size_t handshakes = 0;
  for (ENetPeer* p = host.peers; p < host.peers + host.peerCount; ++p) {
    if (p->state == ENET_PEER_STATE_DISCONNECTED) {
      if (!free) free = p;
      continue;
    }
    if (p->address.host == from.host && p->address.port == from.port && p->connectID == connectId)
      return true;  // ENet ignores it: nothing new is taken
    if (IsHandshake(*p)) {
      ++handshakes;
      if (!oldest || handshakeSince_[p - host.peers] < handshakeSince_[oldest - host.peers]) oldest = p;
    }
  }

  Source& source = SourceOf(from);
  if (now - source.admittedAt > kForgetAfter && now >= source.blockedUntil) source.strikes = 0;
  if (now < source.blockedUntil || now - source.admittedAt < config_.sourceIntervalSeconds)
    return !Refuse(counts_.refusedRequests, from);
  tokens_ = std::min(config_.requestBurst, tokens_ + (now - refilledAt_) * config_.requestsPerSecond);
  refilledAt_ = now;
  if (tokens_ < 1) return !Refuse(counts_.refusedRequests, from);

  // Over the share, the oldest unfinished handshake makes room: a real client finishes within a
  // round trip, so only a flood's handshakes grow old. One younger than that may still finish,
  // and the request waits for its resend instead.
  if (handshakes + withoutHello_ >= unverifiedSlots_) {
    if (!oldest || now - handshakeSince_[oldest - host.peers] < config_.roundTripSeconds)
      return !Refuse(counts_.refusedRequests, from);
    DropHandshake(*oldest, now);
    if (!free || oldest < free) free = oldest;
  }
  if (!free) return !Refuse(counts_.refusedRequests, from);
  tokens_ -= 1;
  source.admittedAt = now;
  handshakeSince_[free - host.peers] = now;
  return true;
}

void DatagramFilter::DropHandshake(ENetPeer& peer, double now) {
  ++counts_.handshakesDropped;
  Source& source = SourceOf(peer.address);
  ++source.strikes;
  const double block = config_.firstBlockSeconds * std::pow(2.0, std::min<uint32_t>(source.strikes - 1, 16));
  source.blockedUntil = now + std::min(config_.maxBlockSeconds, block);
  lastDropped_ = peer.address;
  enet_peer_reset(&peer);
}

size_t DatagramFilter::Housekeeping(ENetHost& host, double now) {
  size_t open = 0;
  for (ENetPeer* p = host.peers; p < host.peers + host.peerCount; ++p) {
    if (!IsHandshake(*p)) continue;
    if (now - handshakeSince_[p - host.peers] > config_.handshakeSeconds)
      DropHandshake(*p, now);
    else
      ++open;
  }
  return open;
}

void DatagramFilter::Finished(const ENetAddress& address) {
  Source& source = SourceOf(address);
  source.strikes = 0;
  source.blockedUntil = 0;
}

}  // namespace bl::server
