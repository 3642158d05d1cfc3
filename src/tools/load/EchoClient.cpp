/*
 * Connects one ENet host to the echo server on this machine, sends stamped packets and hands what
 * arrives to its CallLedger. The constructor only starts the connection: Service must run until it
 * sees the connect event, and before that Send does nothing. Send queues a packet and Service puts
 * it on the wire, so a Send needs a Service after it.
 */
#include "tools/load/EchoClient.h"

#include <algorithm>

#include <enet/enet.h>

#include "platform/net/EnetLink.h"
#include "platform/net/NetTypes.h"
#include "tools/load/LoadError.h"

namespace bl::load {

namespace {
constexpr size_t kSenderBytes = 4;  // the echo server's prefix
}

EchoClient::EchoClient(int member, uint16_t port, size_t sendBytes, LoadTally& tally, const Window& window,
                       const LoadClock& clock)
    : packet_(std::max(sendBytes, kStampBytes)), ledger_(member, tally, window), clock_(clock) {
  if (!net::EnsureEnet()) throw LoadError("ENet could not be initialised.");
  // As EnetLink::Open does.
  host_ = enet_host_create(nullptr, 1, net::kChannelCount, 0, 0);
  if (!host_) throw LoadError("An echo client has no network socket.");
  host_->maximumPacketSize = net::limits::kMessage;
  host_->maximumWaitingData = 4 * net::limits::kMessage;
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = port;
  peer_ = enet_host_connect(host_, &address, net::kChannelCount, 0);
  // A constructor that throws never reaches the destructor, so the host is freed here.
  if (!peer_) {
    enet_host_destroy(host_);
    throw LoadError("An echo client cannot connect.");
  }
  enet_host_flush(host_);
}

EchoClient::~EchoClient() {
  if (connected_) {
    enet_peer_disconnect(peer_, 0);
    enet_host_flush(host_);
  }
  enet_host_destroy(host_);
}

int EchoClient::socketHandle() const { return static_cast<int>(host_->socket); }

void EchoClient::Send(int64_t nowUs) {
  // Returning before Stamp keeps calls that cannot go out from counting as sent or using up a
  // sequence number.
  if (!connected_) return;
  WriteStamp(ledger_.Stamp(nowUs), packet_);
  ENetPacket* packet = enet_packet_create(packet_.data(), packet_.size(), ENET_PACKET_FLAG_RELIABLE);
  // ENet owns the packet once enet_peer_send accepts it; after a refusal it is still ours to free.
  if (packet && enet_peer_send(peer_, net::kReliableChannel, packet) != 0) enet_packet_destroy(packet);
}

void EchoClient::Service() {
  // As EnetLink::Poll: every event until none is left, each packet copied out, then a flush.
  ENetEvent e;
  while (enet_host_service(host_, &e, 0) > 0) {
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT:
        connected_ = true;
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        // Read before copying and decoding, so that this work is not counted as latency.
        int64_t now = clock_.NowUs();
        received_.assign(e.packet->data, e.packet->data + e.packet->dataLength);
        enet_packet_destroy(e.packet);
        // ReadStamp needs 16 bytes after the prefix and ignores padding beyond them, so a packet
        // under 20 bytes counts as unreadable.
        auto stamp = received_.size() > kSenderBytes
                         ? ReadStamp(std::span<const uint8_t>(received_).subspan(kSenderBytes))
                         : std::nullopt;
        if (stamp)
          ledger_.Heard(*stamp, now);
        else
          ledger_.Unreadable();
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        connected_ = false;
        return;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  enet_host_flush(host_);
}

}  // namespace bl::load
