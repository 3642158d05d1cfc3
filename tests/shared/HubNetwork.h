/*
 * Keeps all clients in one hub and measures patience in hub steps, not on a clock.
 */
#pragma once
// The shared behaviour tests' clients on the in-process hub.
#include "platform/net/Hub.h"
#include "platform/net/NetFixtures.h"
#include "shared/TestNetwork.h"

namespace bl::test {

class HubNetwork : public TestNetwork {
 public:
  World& AddClient(const std::string& nick) override {
    // The count is taken before adding, so the first client gets seed 1.
    World& w = hub_.AddClient(WorldOptions{.seed = hub_.clients().size() + 1, .name = nick});
    AddCounterTemplate(w);
    net::Hub::ServiceOf(w).SetNickName(nick);
    return w;
  }
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) override {
    // Sixty steps per second: 3 s allows at most 180.
    const auto frames = static_cast<int>(std::chrono::duration<double>(patience).count() * 60.0);
    for (int f = 0; f < frames && !done(); ++f) hub_.Step();
    return done();
  }
  void Drop(World& client) override { hub_.Drop(client); }

 private:
  net::Hub hub_;
};

}  // namespace bl::test
