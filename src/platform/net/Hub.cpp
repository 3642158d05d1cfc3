/*
 * Runs client worlds and a room host in one process, with calls and queues where a network would
 * be. A client's send goes through the decoder straight into the host within the same call; the
 * host's replies are matched to links by connection id and wait in a queue per link until that
 * link is polled. Zero means no connection, so resetting the id cuts both directions at once.
 * Worlds own the links, while the hub keeps plain pointers that the links remove themselves.
 */
#include "platform/net/Hub.h"

#include <algorithm>
#include <deque>

#include "platform/net/WireCodec.h"

namespace bl::net {

// Its clock is its own poll count: the world polls it once per frame, at the frame's start, so
// "frame n" means the same as the world's frame count without the link needing the world.
class HubLink : public Link {
 public:
  explicit HubLink(Hub& hub) : hub_(hub) {}
  ~HubLink() override {
    Close();
    std::erase(hub_.links_, this);
  }

  bool Open(std::string_view) override {
    if (connection_) return false;
    // While cut, Open still returns true: the attempt counts as started, and its failure arrives
    // as a Lost event from a later Poll.
    if (cut_) {
      Push({Event::Kind::Lost, {}, "The server could not be reached."});
      return true;
    }
    // The id is stored only once Connect returns, so anything the host sends to it from inside
    // OnConnect finds no matching link.
    connection_ = hub_.Connect(*this);
    Push({Event::Kind::Connected, {}, {}});
    return true;
  }
  bool Reopen() override { return Open({}); }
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
    ++frame_;
    // Only the front is tested, so order survives a shortened delay: a message due at frame 9
    // holds back a later one due at 7.
    while (!inbox_.empty() && inbox_.front().frame <= frame_) {
      out.push_back(std::move(inbox_.front().event));
      inbox_.pop_front();
    }
  }

  // Poll advances the frame before it compares. Pushed at frame 5 with no delay, an event is due
  // at 6, the next poll; with a delay of 3 it is due at 9.
  void Push(Event event) { inbox_.push_back({frame_ + 1 + delay_, std::move(event)}); }
  void Lose(bool serverNotices = true) {
    if (!connection_) return;
    if (serverNotices) hub_.Lost(connection_);
    connection_ = 0;
    // Clearing comes before the push, so that Lost is the only event left to deliver.
    inbox_.clear();
    Push({Event::Kind::Lost, {}, "The connection to the server was lost."});
  }
  // The server let go of this connection; nothing more arrives on it.
  void Forget() {
    connection_ = 0;
    inbox_.clear();
  }

  ConnectionId connection() const { return connection_; }
  World* world = nullptr;  // the client it serves, for SetDelay and Drop
  int delay_ = 0;
  bool cut_ = false;

 private:
  struct Pending {
    uint64_t frame;
    Event event;
  };
  Hub& hub_;
  ConnectionId connection_ = 0;
  uint64_t frame_ = 0;
  std::deque<Pending> inbox_;
};

Hub::Hub(RoomHostConfig config)
    : host_(std::make_unique<RoomHost>(
          std::move(config),
          [this](std::span<const ConnectionId> ids, const ServerMessage& m, std::span<const uint8_t> encoded) {
            ToClients(ids, m, encoded);
          },
          [this] { return time_; })) {
  host_->SetResumeHooks([this](ConnectionId id, std::span<const uint8_t> bytes) { ToClient(id, bytes); },
                        [this](ConnectionId id) { CloseQuietly(id); });
}

Hub::~Hub() {
  // Must happen here: links_ is declared after worlds_ and would be destroyed first, yet each
  // closing link still erases itself from it and calls the host.
  worlds_.clear();  // their services close their links
}

World& Hub::AddClient(WorldOptions options) {
  return *AddClient([&options](std::unique_ptr<Link> link) {
    auto world = std::make_unique<World>(std::move(options));
    world->AddService<NetworkService>(*world, std::move(link));
    return world;
  });
}

World* Hub::AddClient(const WorldMaker& make) {
  auto link = std::make_unique<HubLink>(*this);
  HubLink* raw = link.get();
  links_.push_back(raw);
  auto world = make(std::move(link));
  if (!world) return nullptr;
  // A link the maker did not keep is gone already, and took itself off the list.
  if (std::find(links_.begin(), links_.end(), raw) != links_.end()) raw->world = world.get();
  worlds_.push_back(std::move(world));
  return worlds_.back().get();
}

void Hub::Step(int frames) {
  for (int f = 0; f < frames; ++f) {
    // Worlds step in turn, so with no delay a message relayed from the first to the second arrives
    // within this frame, while the reverse direction waits for the next.
    for (const auto& world : worlds_) world->Step();
    // Without worlds, time still advances by a sixtieth of a second, so the host's clock keeps
    // moving.
    time_ += worlds_.empty() ? 1.0 / 60.0 : worlds_.front()->time().fixedDeltaTime;
    host_->ExpireAway();
  }
}

HubLink* Hub::LinkOf(World& world) {
  for (HubLink* link : links_)
    if (link->world == &world) return link;
  return nullptr;
}

void Hub::SetDelay(World& client, int frames) {
  // Applies to later pushes only; queued events keep their due frame.
  if (HubLink* link = LinkOf(client)) link->delay_ = std::max(0, frames);
}

void Hub::Drop(World& client) {
  if (HubLink* link = LinkOf(client)) link->Lose();
}

void Hub::Cut(World& client, bool serverNotices) {
  HubLink* link = LinkOf(client);
  if (!link) return;
  link->cut_ = true;
  link->Lose(serverNotices);
}

void Hub::Restore(World& client) {
  if (HubLink* link = LinkOf(client)) link->cut_ = false;
}

void Hub::ToClient(ConnectionId id, std::span<const uint8_t> bytes) {
  for (HubLink* link : links_)
    if (link->connection() == id) link->Push({Link::Event::Kind::Message, {bytes.begin(), bytes.end()}, {}});
}

void Hub::CloseQuietly(ConnectionId id) {
  for (HubLink* link : links_)
    if (link->connection() == id) link->Forget();
}

ConnectionId Hub::Connect(HubLink&) {
  ConnectionId id = nextConnection_++;
  host_->OnConnect(id);
  return id;
}

void Hub::Disconnect(ConnectionId id) { host_->OnDisconnect(id); }

void Hub::Lost(ConnectionId id) { host_->OnLost(id); }

void Hub::FromClient(ConnectionId id, std::span<const uint8_t> bytes) {
  if (!DecodeInto(bytes, decoded_, decodeError_)) {
    // Undecodable bytes are counted and dropped; the connection stays open.
    ++malformed_;
    return;
  }
  host_->OnMessage(id, decoded_);
}

void Hub::ToClients(std::span<const ConnectionId> ids, const ServerMessage& message,
                    std::span<const uint8_t> encoded) {
  std::vector<uint8_t> bytes = encoded.empty() ? Encode(message) : std::vector<uint8_t>(encoded.begin(), encoded.end());
  if (bytes.empty()) return;  // out of bounds: the host's own fault, nothing a client could read
  for (ConnectionId id : ids)
    for (HubLink* link : links_)
      if (link->connection() == id) link->Push({Link::Event::Kind::Message, bytes, {}});
}

}  // namespace bl::net
