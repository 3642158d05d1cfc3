/*
 * Lets a test run several clients in one process and see what reached them. A call goes out by
 * name through a counter's network view, and once the hub is stepped it shows up in the fields of
 * the counters with the same view id in other worlds. Service events such as joins, losses and
 * property changes end up as text lines in a recorder per client. Room ties these together and
 * returns from its constructor after the steps for connecting, creating and joining have run.
 */
#pragma once
// Small pieces shared by the network tests: a networked counter, a recorder of callbacks and
// a room of N clients on the hub.
#include <string>
#include <vector>

#include "platform/engine/TemplateLibrary.h"
#include "platform/net/Hub.h"
#include "platform/net/NetworkView.h"

namespace bl::test {

class Counter : public Component {
  BL_COMPONENT(Counter, Component)
 public:
  // These strings are what tests pass to Rpc, so a method renamed here must be renamed there too.
  // Reset is registered as a button, not as a remote call.
  static void DeclareMethods(MethodRegistrar<Counter>& m) {
    m.RemoteCall("AddNetwork", &Counter::AddNetwork);
    m.RemoteCall("SyncCountNetwork", &Counter::SyncCountNetwork);
    m.RemoteCall("Aim", &Counter::Aim);
    m.RemoteCall("MarkNetwork", &Counter::MarkNetwork);
    m.Button("Reset", &Counter::Reset);
  }
  // Keeps the sum and the sequence: after 1, 2, 3 the count is 6 and the log is {1, 2, 3}, so a
  // swapped or repeated call shows in the log.
  void AddNetwork(int32_t n) {
    count += n;
    log.push_back(n);
  }
  // Overwrites the count and leaves the log alone, so the two need not agree afterwards.
  void SyncCountNetwork(int32_t value) { count = value; }
  void Aim(glm::vec3 at, glm::quat r) {
    aim = at;
    rotation = r;
  }
  // Markers a test sends after its calls: one sender's calls arrive in order, so once its
  // marker is here everything it sent before is too.
  void MarkNetwork(int32_t token) { marks.push_back(token); }
  void Reset() { count = 0; }
  // Needs a NetworkView on the same object, as the result is dereferenced unchecked. Both helpers
  // below add one before the counter.
  net::NetworkView& view() { return *gameObject().GetComponent<net::NetworkView>(); }

  int32_t count = 0;
  std::vector<int32_t> log;
  std::vector<int32_t> marks;
  glm::vec3 aim{0};
  // glm takes w first, so this is the identity rotation.
  glm::quat rotation{1, 0, 0, 0};
};

// Everything a client heard, in order, as short lines.
class Heard : public net::NetworkCallbacks {
 public:
  explicit Heard(net::NetworkService& s) : subscription(s.AddCallbacks(*this)) {}
  void OnConnectedToMaster() override { lines.push_back("connected"); }
  void OnJoinedLobby() override { lines.push_back("lobby"); }
  void OnRoomListUpdate(const std::vector<net::RoomListing>& rooms) override {
    std::string line = "rooms:";
    // A room A with two members and a removed, empty room B give "rooms: A/2 B(gone)/0".
    for (const auto& r : rooms) line += " " + r.name + (r.removedFromList ? "(gone)" : "") + "/" + std::to_string(r.memberCount);
    lines.push_back(line);
    lastList = rooms;
  }
  void OnJoinedRoom() override { lines.push_back("joined"); }
  void OnCreateRoomFailed(const std::string& m) override { lines.push_back("create failed: " + m); }
  void OnJoinRoomFailed(const std::string& m, net::JoinRefusal refusal) override {
    lines.push_back("join failed: " + m);
    lastRefusal = refusal;
  }
  void OnLeftRoom() override { lines.push_back("left"); }
  void OnPlayerEnteredRoom(const net::MemberInfo& m) override { lines.push_back("entered " + std::to_string(m.actor)); }
  void OnPlayerLeftRoom(const net::MemberInfo& m) override { lines.push_back("gone " + std::to_string(m.actor)); }
  void OnMasterClientSwitched(const net::MemberInfo& m) override { lines.push_back("master " + std::to_string(m.actor)); }
  // The line holds the actor and how many properties changed, not their values: "props 2 1" is one
  // change by actor 2.
  void OnPlayerPropertiesUpdate(const net::MemberInfo& m, const net::Properties& changed) override {
    lines.push_back("props " + std::to_string(m.actor) + " " + std::to_string(changed.size()));
  }
  void OnRoomPropertiesUpdate(const net::Properties& changed) override {
    lines.push_back("room props " + std::to_string(changed.size()));
  }
  void OnDisconnected(const std::string& cause) override { lines.push_back("disconnected: " + cause); }
  // Matches a whole line anywhere in the history, so an earlier event of the same kind satisfies
  // it too.
  bool Saw(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

  std::vector<std::string> lines;
  std::vector<net::RoomListing> lastList;
  net::JoinRefusal lastRefusal = net::JoinRefusal::Other;
  // Last on purpose of order: the lists exist before callbacks can arrive, and the subscription is
  // destroyed before the lists it leads to.
  net::Subscription subscription;
};

inline void AddCounterTemplate(World& world) {
  // Reuses the world's library if it has one, so templates already registered there are kept.
  auto& library = world.GetService<TemplateLibrary>() ? *world.GetService<TemplateLibrary>()
                                                      : world.AddService<TemplateLibrary>(world);
  library.Add("Counter", [](World& w) -> SceneObject& {
    SceneObject& o = w.CreateObject("Counter");
    o.AddComponent<net::NetworkView>();
    o.AddComponent<Counter>();
    return o;
  });
}

// A scene object with a view id from the scene file, on every client.
inline Counter& AddSceneCounter(World& world, int32_t viewId, const std::string& name = "SceneCounter") {
  // Held until the function returns, so the view has its id and the counter is in place before the
  // guard is released.
  World::AwakeGuard guard(world);
  SceneObject& o = world.CreateObject(name);
  o.AddComponent<net::NetworkView>().SetViewId(viewId);
  return o.AddComponent<Counter>();
}

// N clients on one hub, all in room "Alpha" (created by the first).
struct Room {
  explicit Room(int n, int32_t maxPlayers = 4, net::RoomHostConfig config = {}) : hub(std::move(config)) {
    for (int i = 0; i < n; ++i) {
      World& w = hub.AddClient(WorldOptions{.seed = static_cast<uint64_t>(i + 1)});
      AddCounterTemplate(w);
      worlds.push_back(&w);
      // Subscribed before Connect, so that the connection itself is recorded.
      heard.push_back(std::make_unique<Heard>(service(i)));
      service(i).SetNickName("P" + std::to_string(i + 1));
      service(i).Connect("1.0", "local");
    }
    // The steps between the stages matter: clients are connected before the first creates the
    // room, and the room exists before the others ask to join it.
    hub.Step(2);
    net::RoomOptions options;
    options.maxPlayers = maxPlayers;
    service(0).CreateRoom("Alpha", options);
    hub.Step(2);
    for (int i = 1; i < n; ++i) service(i).JoinRoom("Alpha");
    hub.Step(2);
  }
  // Indices count from 0 while nicknames count from 1: service(0) belongs to P1, the room's
  // creator.
  net::NetworkService& service(int i) { return net::Hub::ServiceOf(*worlds[static_cast<size_t>(i)]); }
  World& world(int i) { return *worlds[static_cast<size_t>(i)]; }

  net::Hub hub;
  std::vector<World*> worlds;
  // Held by pointer because a recorder registers its own address, which must not change as the
  // vector grows. Declared after the hub so that recorders unsubscribe while the services still
  // exist.
  std::vector<std::unique_ptr<Heard>> heard;
};

}  // namespace bl::test
