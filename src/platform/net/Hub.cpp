#include "platform/net/Hub.h"

#include <algorithm>
#include <deque>

#include "platform/net/WireCodec.h"

namespace bl::net {

class HubLink : public Link {
 public:
  HubLink(Hub& hub, World& world) : hub_(hub), world_(world) {}
  ~HubLink() override {
    Close();
    std::erase(hub_.links_, this);
  }

  bool Open(std::string_view) override {
    if (connection_) return false;
    connection_ = hub_.Connect(*this);
    Push({Event::Kind::Connected, {}, {}});
    return true;
  }
  void Close() override {
    if (!connection_) return;
    hub_.Disconnect(connection_);
    connection_ = 0;
    inbox_.clear();
  }
  void Send(std::span<const uint8_t> bytes, bool) override {
    if (connection_) hub_.FromClient(connection_, bytes);
  }
  void Poll(std::vector<Event>& out) override {
    uint64_t frame = world_.time().frameCount;
    while (!inbox_.empty() && inbox_.front().frame <= frame) {
      out.push_back(std::move(inbox_.front().event));
      inbox_.pop_front();
    }
  }

  void Push(Event event) { inbox_.push_back({world_.time().frameCount + 1 + delay_, std::move(event)}); }
  void Lose() {
    if (!connection_) return;
    hub_.Disconnect(connection_);
    connection_ = 0;
    inbox_.clear();
    Push({Event::Kind::Lost, {}, "The connection to the server was lost."});
  }

  World& world() const { return world_; }
  ConnectionId connection() const { return connection_; }
  int delay_ = 0;

 private:
  struct Pending {
    uint64_t frame;
    Event event;
  };
  Hub& hub_;
  World& world_;
  ConnectionId connection_ = 0;
  std::deque<Pending> inbox_;
};

Hub::Hub(RoomHostConfig config)
    : host_(std::make_unique<RoomHost>(
          std::move(config), [this](std::span<const ConnectionId> ids, const ServerMessage& m) { ToClients(ids, m); },
          [this] { return time_; })) {}

Hub::~Hub() {
  worlds_.clear();  // their services close their links
}

World& Hub::AddClient(WorldOptions options) {
  worlds_.push_back(std::make_unique<World>(std::move(options)));
  World& world = *worlds_.back();
  auto link = std::make_unique<HubLink>(*this, world);
  links_.push_back(link.get());
  world.AddService<NetworkService>(world, std::move(link));
  return world;
}

void Hub::Step(int frames) {
  for (int f = 0; f < frames; ++f) {
    for (const auto& world : worlds_) world->Step();
    time_ += worlds_.empty() ? 1.0 / 60.0 : worlds_.front()->time().fixedDeltaTime;
  }
}

HubLink* Hub::LinkOf(World& world) {
  for (HubLink* link : links_)
    if (&link->world() == &world) return link;
  return nullptr;
}

void Hub::SetDelay(World& client, int frames) {
  if (HubLink* link = LinkOf(client)) link->delay_ = std::max(0, frames);
}

void Hub::Drop(World& client) {
  if (HubLink* link = LinkOf(client)) link->Lose();
}

ConnectionId Hub::Connect(HubLink&) {
  ConnectionId id = nextConnection_++;
  host_->OnConnect(id);
  return id;
}

void Hub::Disconnect(ConnectionId id) { host_->OnDisconnect(id); }

void Hub::FromClient(ConnectionId id, std::span<const uint8_t> bytes) {
  if (!DecodeInto(bytes, decoded_, decodeError_)) {
    ++malformed_;
    return;
  }
  host_->OnMessage(id, decoded_);
}

void Hub::ToClients(std::span<const ConnectionId> ids, const ServerMessage& message) {
  std::vector<uint8_t> bytes = Encode(message);
  if (bytes.empty()) return;  // out of bounds: the host's own fault, nothing a client could read
  for (ConnectionId id : ids)
    for (HubLink* link : links_)
      if (link->connection() == id) link->Push({Link::Event::Kind::Message, bytes, {}});
}

}  // namespace bl::net
