// test_net runs the shared behaviour tests (tests/shared) on the in-process hub.
#include "shared/HubNetwork.h"

namespace bl::test {

std::vector<TransportParam> Transports() {
  return {{"Hub", [] { return std::unique_ptr<TestNetwork>(std::make_unique<HubNetwork>()); }}};
}

}  // namespace bl::test
