/*
 * Relays packets between ENet peers on a thread of its own. The constructor binds the socket and
 * learns the port, Start launches the loop in Run, and Stop ends it and waits for the thread.
 * While it runs, the host and peers_ belong to that thread; other threads read the port and the
 * atomic connection count, and set the stop flag.
 */
#include "tools/load/EchoServer.h"

#include <algorithm>
#include <cstring>

#include <enet/enet.h>
#include <fmt/format.h>

#include "platform/net/EnetLink.h"
#include "platform/net/NetTypes.h"
#include "tools/load/LoadError.h"
#include "tools/load/ThreadWatch.h"

namespace bl::load {

namespace {
constexpr size_t kPeers = 32;
constexpr size_t kMaxEventsPerTurn = 4096;  // as the room server
constexpr enet_uint32 kTurnMs = 10;
constexpr size_t kSenderBytes = 4;
}  // namespace

EchoServer::EchoServer(size_t relayBytes, ThreadWatch* watch)
    : relayBytes_(std::max(relayBytes, kSenderBytes)), watch_(watch) {
  if (!net::EnsureEnet()) throw LoadError("ENet could not be initialised.");
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  // Port 0 lets the system pick a free port, which is read back from the socket below.
  address.port = 0;
  host_ = enet_host_create(&address, kPeers, net::kChannelCount, 0, 0);
  if (!host_) throw LoadError("The echo server cannot listen on 127.0.0.1.");
  // The room server's settings.
  host_->maximumPacketSize = net::limits::kMessage;
  host_->maximumWaitingData = 2 * net::limits::kMessage;
  ENetAddress bound{};
  port_ = enet_socket_get_address(host_->socket, &bound) == 0 ? bound.port : 0;
  if (port_ == 0) {
    enet_host_destroy(host_);
    throw LoadError("The echo server cannot tell which port it was given.");
  }
}

EchoServer::~EchoServer() {
  Stop();
  enet_host_destroy(host_);
}

void EchoServer::Start() {
  thread_ = std::thread([this] {
    if (watch_) watch_->Enlist("echo-server");
    Run();
  });
}

void EchoServer::Stop() {
  // The flag is never set back, so a server runs once; a second Stop finds no thread to join.
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void EchoServer::Run() {
  // The same turn as the room server's: wait for traffic, handle a bounded batch, flush.
  while (!stop_.load(std::memory_order_relaxed)) {
    ENetEvent e;
    int got = enet_host_service(host_, &e, kTurnMs);
    for (size_t handled = 0; got > 0;) {
      Handle(e);
      if (++handled >= kMaxEventsPerTurn) break;
      got = enet_host_service(host_, &e, 0);
    }
    enet_host_flush(host_);
  }
}

void EchoServer::Handle(ENetEvent& e) {
  switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
      peers_.push_back(e.peer);
      connected_.store(peers_.size(), std::memory_order_relaxed);
      break;
    case ENET_EVENT_TYPE_DISCONNECT:
      std::erase(peers_, e.peer);
      connected_.store(peers_.size(), std::memory_order_relaxed);
      break;
    case ENET_EVENT_TYPE_RECEIVE: {
      auto sender = static_cast<uint32_t>(std::find(peers_.begin(), peers_.end(), e.peer) - peers_.begin());
      // The relayed packet is built once at the padded size: with relayBytes_ at 64 and a 16-byte
      // call, bytes 0 to 3 hold the sender, 4 to 19 the call and the rest zeros. A call too long
      // for the space is cut.
      ENetPacket* out = enet_packet_create(nullptr, relayBytes_, ENET_PACKET_FLAG_RELIABLE);
      if (out) {
        std::memset(out->data, 0, relayBytes_);
        std::memcpy(out->data, &sender, kSenderBytes);
        std::memcpy(out->data + kSenderBytes, e.packet->data,
                    std::min(e.packet->dataLength, relayBytes_ - kSenderBytes));
        for (ENetPeer* peer : peers_)
          if (peer != e.peer) enet_peer_send(peer, net::kReliableChannel, out);
        // ENet counts a reference for each peer that accepted the packet and frees it after the
        // last one; if no peer took it, it must be freed here.
        if (out->referenceCount == 0) enet_packet_destroy(out);
      }
      enet_packet_destroy(e.packet);
      break;
    }
    case ENET_EVENT_TYPE_NONE:
      break;
  }
}

}  // namespace bl::load
