#pragma once
// The clients over ENet to a lobby with room workers (server::RoomCluster) on loopback: the
// servers run on threads of their own, the clients are pumped on the test's thread. The
// shared behaviour tests run over it as they do over one room server, since following the
// lobby's tickets is the service's own business.
#include <memory>
#include <thread>

#include "integration/EnetNetwork.h"
#include "server/RoomCluster.h"

namespace bl::test {

// Two workers, the directory in the process, quick heartbeats.
server::RoomClusterConfig TestClusterConfig(size_t workers = 2);

class ClusterNetwork : public TestNetwork {
 public:
  explicit ClusterNetwork(server::RoomClusterConfig config = TestClusterConfig());
  ~ClusterNetwork() override;

  World& AddClient(const std::string& nick) override;
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) override;
  void Drop(World& client) override;

  server::RoomCluster& cluster() { return *cluster_; }
  // The port the client's link is on now: the lobby's or its room worker's.
  uint16_t PortOf(const World& client) const { return clients_->PortOf(client); }

 private:
  std::unique_ptr<server::RoomCluster> cluster_;
  std::thread thread_;
  std::unique_ptr<EnetNetwork> clients_;  // of the lobby, as of a server elsewhere
};

}  // namespace bl::test
