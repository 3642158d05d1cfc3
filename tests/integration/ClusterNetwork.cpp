#include "integration/ClusterNetwork.h"

#include "platform/net/NetFixtures.h"

namespace bl::test {

server::RoomClusterConfig TestClusterConfig(size_t workers) {
  server::RoomClusterConfig c;
  c.server = TestServerConfig();
  c.workers = workers;
  c.agent.heartbeat = 200ms;
  c.agent.ttl = 1000ms;
  c.agent.readEvery = 100ms;
  c.shutdownGrace = 200ms;
  return c;
}

ClusterNetwork::ClusterNetwork(server::RoomClusterConfig config)
    : cluster_(std::make_unique<server::RoomCluster>(std::move(config))), thread_([this] { cluster_->Run(); }) {}

ClusterNetwork::~ClusterNetwork() {
  worlds_.clear();  // their goodbyes reach servers that are still there
  cluster_->Stop();
  thread_.join();
}

World& ClusterNetwork::AddClient(const std::string& nick) {
  worlds_.push_back(std::make_unique<World>(WorldOptions{.seed = worlds_.size() + 1, .name = nick}));
  World& w = *worlds_.back();
  auto link = std::make_unique<DroppableLink>(net::ServerAddress{"127.0.0.1", cluster_->lobbyPort()}, TestLinkOptions());
  links_.push_back(link.get());
  auto& service = w.AddService<net::NetworkService>(w, std::move(link));
  AddCounterTemplate(w);
  service.SetNickName(nick);
  return w;
}

bool ClusterNetwork::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  auto end = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
    for (const auto& w : worlds_) w->Step();
  }
  return true;
}

void ClusterNetwork::Drop(World& client) {
  for (size_t i = 0; i < worlds_.size(); ++i)
    if (worlds_[i].get() == &client) links_[i]->Drop();
}

uint16_t ClusterNetwork::PortOf(const World& client) const {
  for (size_t i = 0; i < worlds_.size(); ++i)
    if (worlds_[i].get() == &client) return links_[i]->port();
  return 0;
}

}  // namespace bl::test
