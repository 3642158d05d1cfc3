/*
 * Runs a room cluster on its own thread and forwards the client calls to an EnetNetwork aimed at
 * the cluster's lobby port on loopback.
 */
#include "integration/ClusterNetwork.h"

namespace bl::test {

server::RoomClusterConfig TestClusterConfig(size_t workers) {
  server::RoomClusterConfig c;
  c.server = TestServerConfig();
  c.workers = workers;
  // A ttl of 1000 ms spans five heartbeats of 200 ms.
  c.agent.heartbeat = 200ms;
  c.agent.ttl = 1000ms;
  c.agent.readEvery = 100ms;
  c.shutdownGrace = 200ms;
  return c;
}

// Relies on the members' declaration order: cluster_ must exist before the thread runs it and
// before its lobby port is read.
ClusterNetwork::ClusterNetwork(server::RoomClusterConfig config)
    : cluster_(std::make_unique<server::RoomCluster>(std::move(config))),
      thread_([this] { cluster_->Run(); }),
      clients_(std::make_unique<EnetNetwork>(net::ServerAddress{"127.0.0.1", cluster_->lobbyPort()},
                                             TestLinkOptions())) {}

ClusterNetwork::~ClusterNetwork() {
  clients_.reset();  // their goodbyes reach servers that are still there
  // Run() has to return before the join can finish.
  cluster_->Stop();
  thread_.join();
}

World& ClusterNetwork::AddClient(const std::string& nick) { return clients_->AddClient(nick); }

bool ClusterNetwork::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  return clients_->PumpUntil(done, patience);
}

void ClusterNetwork::Drop(World& client) { clients_->Drop(client); }

}  // namespace bl::test
