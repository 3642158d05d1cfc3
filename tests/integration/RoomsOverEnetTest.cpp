// Rooms through the real server and ENet, where they show more than the hub: the refusals a
// bare peer hears, many senders' calls through the server's queues, and a view's state on the
// unreliable channel. The room rules of every transport are in tests/shared.
#include <gtest/gtest.h>

#include "integration/LoopbackFixture.h"

namespace bl::test {
namespace {

// Each client adds its own scene counter under this same id, which is how a call made on one
// client's copy finds the others.
constexpr int32_t kSceneView = 7;

TEST_F(Loopback, AnotherProtocolOrAnUnservedRegionIsRefusedWithASentence) {
  struct Case {
    net::Hello hello;
    std::string expected;
  };
  // Each case gets one thing wrong: the first asks for the next protocol version in a served
  // region, the second has the right version but an unserved region.
  const std::vector<Case> cases = {
      {{uint16_t(net::kProtocolVersion + 1), "1.0", "local", "Future"}, "update the game"},
      {{net::kProtocolVersion, "1.0", "moon", "Far"}, "does not serve the region \"moon\""},
  };
  for (const Case& k : cases) {
    RawClient& raw = AddRaw();
    raw.Send(k.hello);
    // Waits for the disconnection rather than the message, so that both the sentence and the
    // disconnect code are there to check.
    ASSERT_TRUE(PumpUntil([&] { return raw.disconnected; })) << k.expected;
    ASSERT_NE(raw.Last<net::Refused>(), nullptr);
    EXPECT_NE(raw.Last<net::Refused>()->reason.find(k.expected), std::string::npos) << raw.Last<net::Refused>()->reason;
    EXPECT_EQ(raw.disconnectCode, static_cast<uint32_t>(net::DisconnectCode::Refused));
  }
  // And a game client hears the server's sentence.
  World& far = Add("Far", "1.0", "moon");
  ASSERT_TRUE(PumpUntil([&] { return !HeardBy(far).lines.empty(); }));
  EXPECT_EQ(HeardBy(far).lines.back(), "disconnected: This server does not serve the region \"moon\".");
  // Refused peers and the refused game client must not stay counted as clients.
  EXPECT_TRUE(PumpUntil([&] { return server().stats().clients == 0; }));
}

// Four clients in one room, each with a copy of the same scene counter; counters[i] belongs to
// client i.
struct Calls : Loopback {
  std::vector<Counter*> counters;
  void SetUp() override {
    FillRoom(4);
    for (size_t i = 0; i < 4; ++i) counters.push_back(&AddSceneCounter(world(i), kSceneView));
  }
  // True once every copy has at least n calls. It does not notice extra ones, so the test pumps a
  // little longer and then checks the exact size.
  bool AllHave(size_t n) {
    for (Counter* c : counters)
      if (c->log.size() < n) return false;
    return true;
  }
};

TEST_F(Calls, EverySendersCallsToAllArriveEverywhereInItsOrder) {
  constexpr int32_t kPerSender = 25;
  // Interleaved: each round every client sends one, all before anything is delivered.
  for (int32_t n = 1; n <= kPerSender; ++n)
    for (int32_t i = 0; i < 4; ++i) {
      // The value carries both sender and sequence: client 1's seventh call is 2 * 1000 + 7 =
      // 2007, which is read back below as sender 2007 / 1000 - 1 = 1 and number 7. This holds
      // while kPerSender stays below 1000.
      std::vector<Value> args{(i + 1) * 1000 + n};
      ASSERT_TRUE(counters[static_cast<size_t>(i)]->view().Rpc("AddNetwork", net::RpcTarget::All, args));
    }
  ASSERT_TRUE(PumpUntil([&] { return AllHave(4 * kPerSender); }));
  PumpFor(50ms);  // nothing more than that comes
  for (size_t c = 0; c < 4; ++c) {
    ASSERT_EQ(counters[c]->log.size(), 4u * kPerSender) << c;
    std::vector<int32_t> last(4, 0);
    for (int32_t value : counters[c]->log) {
      auto sender = static_cast<size_t>(value / 1000 - 1);
      // Each number must be one more than the last from the same sender, which catches a lost,
      // doubled or overtaken call. How the senders interleave is left free.
      EXPECT_EQ(value % 1000, last[sender] + 1) << "client " << c << " sender " << sender;
      last[sender] = value % 1000;
    }
  }
}

TEST_F(Calls, OthersAndOneMemberReachOnlyTheirTargets) {
  std::vector<Value> seven{int32_t{7}};
  std::vector<Value> nine{int32_t{9}};
  counters[0]->view().Rpc("AddNetwork", net::RpcTarget::Others, seven);
  counters[1]->view().RpcTo(service(3).localActor(), "AddNetwork", nine);
  // Only client 3 is a target of both calls, 7 + 9 = 16. The pumping after it gives a call sent to
  // the wrong client time to show up.
  ASSERT_TRUE(PumpUntil([&] { return counters[3]->count == 16; }));
  PumpFor(50ms);
  EXPECT_EQ(counters[0]->log, std::vector<int32_t>{});
  EXPECT_EQ(counters[1]->log, std::vector<int32_t>{7});
  EXPECT_EQ(counters[2]->log, std::vector<int32_t>{7});
  EXPECT_EQ(counters[3]->log, (std::vector<int32_t>{7, 9}));
}

TEST_F(Loopback, CreatedObjectsStreamAndGoWithTheirOwner) {
  FillRoom(3);
  SceneObject* mine = service(1).Instantiate("Counter", {1, 2, 3}, glm::quat(1, 0, 0, 0));
  SceneObject* masters = service(0).Instantiate("Counter", {}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(masters, nullptr);
  auto* view = mine->GetComponent<net::NetworkView>();
  const int32_t id = view->viewId();
  const int32_t mastersId = masters->GetComponent<net::NetworkView>()->viewId();
  ASSERT_TRUE(
      PumpUntil([&] { return service(0).FindView(id) && service(2).FindView(id) && service(2).FindView(mastersId); }));
  EXPECT_EQ(service(2).FindView(id)->transform().position(), glm::vec3(1, 2, 3));
  EXPECT_EQ(service(2).FindView(id)->ownerActor(), 2);

  // The owner's state stream travels on the unreliable channel.
  std::vector<uint8_t> got;
  // The receiver copies the bytes, since the span is only a view of them; got must outlive the
  // calls that write to it.
  service(2).FindView(id)->SetStateReceiver([&](std::span<const uint8_t> p) { got.assign(p.begin(), p.end()); });
  const std::vector<uint8_t> state{1, 2, 3, 4};
  ASSERT_TRUE(service(1).SendState(*view, state));
  ASSERT_TRUE(PumpUntil([&] { return got == state; }));

  service(1).LeaveRoom();
  // Leaving takes the member's objects from everyone else, while what the master made stays.
  ASSERT_TRUE(PumpUntil([&] { return !service(0).FindView(id) && !service(2).FindView(id); }));
  EXPECT_NE(service(2).FindView(mastersId), nullptr);  // the master's stays

  World& late = Connected("Late");
  Service(late).JoinRoom("Alpha");
  // A late joiner is told of objects made before it came, but the departed member's object must
  // not be among them.
  ASSERT_TRUE(PumpUntil([&] { return Service(late).FindView(mastersId) != nullptr; }));
  EXPECT_EQ(Service(late).FindView(id), nullptr);

  // Unlike the leave above, this removes one object while its owner stays in the room, and the
  // late joiner has to hear of it too.
  ASSERT_TRUE(service(0).Destroy(*masters->GetComponent<net::NetworkView>()));
  ASSERT_TRUE(PumpUntil([&] { return !Service(late).FindView(mastersId) && !service(2).FindView(mastersId); }));
}

}  // namespace
}  // namespace bl::test
