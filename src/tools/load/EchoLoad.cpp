/*
 * Sets up the echo baseline and tears it down. Prepare starts the server, creates one client per
 * room member and services them until both sides report the connection; Conclude fills in the
 * run's description, then disconnects the clients and stops the server.
 */
#include "tools/load/EchoLoad.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "tools/load/LoadError.h"

namespace bl::load {

namespace {
using namespace std::chrono_literals;
constexpr auto kConnectTimeout = 10s;
}  // namespace

EchoLoad::EchoLoad(const LoadClock& clock, size_t sendBytes, size_t relayBytes, ThreadWatch* watch)
    : LoadRun(clock, 1, 1, "echo-clients", watch), sendBytes_(sendBytes), relayBytes_(relayBytes) {}

EchoLoad::~EchoLoad() {
  // Clients go first, so that their disconnects can reach a server that is still running.
  clients_.clear();
  server_.reset();
}

void EchoLoad::Prepare() {
  server_ = std::make_unique<EchoServer>(relayBytes_, watch());
  server_->Start();
  for (int member = 0; member < kRoomSize; ++member) {
    clients_.push_back(
        std::make_unique<EchoClient>(member, server_->port(), sendBytes_, TallyOfRoom(0), window(), clock()));
    Drive(*clients_.back(), 0, static_cast<size_t>(member));
  }
  // A client can learn of its connection before the server has counted it, so both sides are
  // asked.
  auto ready = [&] {
    return server_->connected() == clients_.size() &&
           std::all_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->connected(); });
  };
  auto end = std::chrono::steady_clock::now() + kConnectTimeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end)
      throw LoadError(fmt::format("The echo clients could not connect within {} s.",
                                  std::chrono::duration_cast<std::chrono::seconds>(kConnectTimeout).count()));
    // A client's handshake advances only when it is serviced; the server does its part on its own
    // thread.
    for (const auto& c : clients_) c->Service();
    std::this_thread::sleep_for(1ms);
  }
}

void EchoLoad::Conclude(LoadResult& result) {
  result.transport = "enet echo";
  result.server = fmt::format("in-process 127.0.0.1:{}", server_ ? server_->port() : 0);
  result.sendBytes = std::max(sendBytes_, kStampBytes);
  result.relayBytes = relayBytes_;
  // Counted before clear(), which destroys the clients.
  result.clientsLeft = static_cast<size_t>(
      std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return !c->connected(); }));
  clients_.clear();
  if (server_) server_->Stop();
}

}  // namespace bl::load
