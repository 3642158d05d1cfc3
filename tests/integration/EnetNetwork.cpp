#include "integration/EnetNetwork.h"

#include "integration/LoopbackFixture.h"

namespace bl::test {

// An ENet link that can die as a crashed game's would: the server hears nothing and times the
// peer out, while the client hears what its own timeout would tell it.
class DroppableLink : public net::Link {
 public:
  explicit DroppableLink(uint16_t port) : link_(net::ServerAddress{"127.0.0.1", port}, TestLinkOptions()) {}

  bool Open(std::string_view region) override {
    dropped_ = false;
    return link_.Open(region);
  }
  void Close() override { link_.Close(); }
  void Send(std::span<const uint8_t> bytes, bool reliable) override { link_.Send(bytes, reliable); }
  void Poll(std::vector<Event>& out) override {
    if (dropped_) {
      dropped_ = false;
      out.push_back({Event::Kind::Lost, {}, std::string(net::DisconnectSentence(net::DisconnectCode::None))});
      return;
    }
    link_.Poll(out);
  }
  void Drop() {
    link_.Abandon();
    dropped_ = true;
  }

 private:
  net::EnetLink link_;
  bool dropped_ = false;
};

EnetNetwork::EnetNetwork() : server_(std::make_unique<server::RoomServer>(TestServerConfig())) {}

EnetNetwork::~EnetNetwork() {
  worlds_.clear();  // their goodbyes reach a server that is still there
  server_.reset();
}

World& EnetNetwork::AddClient(const std::string& nick) {
  worlds_.push_back(std::make_unique<World>(WorldOptions{.seed = worlds_.size() + 1, .name = nick}));
  World& w = *worlds_.back();
  auto link = std::make_unique<DroppableLink>(server_->port());
  links_.push_back(link.get());
  auto& service = w.AddService<net::NetworkService>(w, std::move(link));
  AddCounterTemplate(w);
  service.SetNickName(nick);
  return w;
}

void EnetNetwork::Turn() {
  server_->Poll(1ms);
  for (const auto& w : worlds_) w->Step();
}

bool EnetNetwork::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  auto end = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Turn();
  }
  return true;
}

void EnetNetwork::Drop(World& client) {
  for (size_t i = 0; i < worlds_.size(); ++i)
    if (worlds_[i].get() == &client) links_[i]->Drop();
}

}  // namespace bl::test
