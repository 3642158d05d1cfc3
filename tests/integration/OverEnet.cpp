// test_integration_net runs the shared behaviour tests (tests/shared) through a room server
// and ENet on loopback, and through a lobby that hands rooms to workers.
#include "integration/ClusterNetwork.h"
#include "integration/EnetNetwork.h"

namespace bl::test {

std::vector<TransportParam> Transports() {
  return {{"Enet", [] { return std::unique_ptr<TestNetwork>(std::make_unique<EnetNetwork>()); }},
          {"Cluster", [] { return std::unique_ptr<TestNetwork>(std::make_unique<ClusterNetwork>()); }}};
}

}  // namespace bl::test
