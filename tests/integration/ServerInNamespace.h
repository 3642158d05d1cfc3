#pragma once
// The fault tests' fixture: the server's own binary in a network namespace of the test's own,
// its players in the test's namespace across the veth pair, where the faults go. Without root
// there is no namespace and the tests skip.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "integration/EnetNetwork.h"
#include "integration/NetNamespace.h"
#include "shared/NetBehaviour.h"
#include "support/TempDir.h"

namespace bl::test {

// Made before the clients and gone after them: the namespace, and the server inside it on the
// usual ports (the namespace has no other listener): the lobby, and its two room workers on
// the ports after it. More options for the server go after the usual ones.
struct ServerInNamespace {
  explicit ServerInNamespace(const std::vector<std::string>& options = {}) : ns(NetNamespace::Make(whyNot)) {
    if (!ns) return;
    std::vector<std::string> argv{BREACHLINE_SERVER_BINARY, "--bind", ns->insideAddress(), "--port",
                                  std::to_string(net::kDefaultPort), "--workers", "2", "--data-dir",
                                  dir.Path().string()};
    argv.insert(argv.end(), options.begin(), options.end());
    server = ns->Start(argv, dir / "server.log");
  }
  net::ServerAddress address() const { return {ns ? ns->insideAddress() : "127.0.0.1", net::kDefaultPort}; }

  TempDir dir;
  std::string whyNot;
  std::unique_ptr<NetNamespace> ns;
  std::unique_ptr<ChildProcess> server;  // stops before the namespace goes
};

// Its clients, with the link timeouts a test gives them.
class ServerInNamespaceTest : public ::testing::Test, protected ServerInNamespace, public NetClients {
 protected:
  ServerInNamespaceTest(const std::vector<std::string>& serverOptions, net::EnetLinkOptions link)
      : ServerInNamespace(serverOptions), NetClients(std::make_unique<EnetNetwork>(address(), link)) {}

  void SetUp() override {
    if (!ns) GTEST_SKIP() << whyNot;
    ASSERT_TRUE(server->WaitForOutput("lobby: listening on", std::chrono::seconds(5))) << server->Output();
  }
  void TearDown() override {
    if (HasFailure() && server) std::cerr << "The server's log:\n" << server->Output();
  }

  EnetNetwork& enet() { return static_cast<EnetNetwork&>(network()); }  // built so just above
  void PumpFor(std::chrono::milliseconds duration) { enet().PumpFor(duration); }
};

}  // namespace bl::test
