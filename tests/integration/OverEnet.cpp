// test_integration_net runs the shared behaviour tests (tests/shared) through a room server
// and ENet on loopback.
#include "integration/EnetNetwork.h"

namespace bl::test {

std::vector<TransportParam> Transports() {
  return {{"Enet", [] { return std::unique_ptr<TestNetwork>(std::make_unique<EnetNetwork>()); }}};
}

}  // namespace bl::test
