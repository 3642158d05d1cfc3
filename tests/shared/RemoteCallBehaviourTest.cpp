// Remote calls as every client sees them, over each transport the binary runs them on.
#include "shared/NetBehaviour.h"

namespace bl::test {
namespace {

constexpr int32_t kSceneView = 7;

class RemoteCalls : public NetBehaviour {
 protected:
  void SetUp() override {
    FillRoom(3);
    for (size_t i = 0; i < 3; ++i) counters.push_back(&AddSceneCounter(world(i), kSceneView));
  }
  // Every client sends a marker to all and waits for everyone's: whatever the server had
  // relayed before has arrived everywhere then. Call it once the server has surely seen the
  // calls in question (another client got them), so that "nothing more came" means it.
  void Flush() {
    ++round;
    for (size_t i = 0; i < counters.size(); ++i) {
      std::vector<Value> token{round * 100 + static_cast<int32_t>(i)};
      ASSERT_TRUE(counters[i]->view().Rpc("MarkNetwork", net::RpcTarget::All, token));
    }
    ASSERT_TRUE(PumpUntil([&] {
      for (Counter* c : counters)
        if (std::count_if(c->marks.begin(), c->marks.end(), [&](int32_t m) { return m / 100 == round; }) <
            static_cast<std::ptrdiff_t>(counters.size()))
          return false;
      return true;
    }));
  }

  std::vector<Counter*> counters;
  int32_t round = 0;
};

TEST_P(RemoteCalls, ToAllRunsOnTheSenderBeforeTheSendReturnsThenEverywhere) {
  std::vector<Value> args{int32_t{5}};
  ASSERT_TRUE(counters[1]->view().Rpc("AddNetwork", net::RpcTarget::All, args));
  EXPECT_EQ(counters[1]->count, 5);
  EXPECT_EQ(counters[0]->count, 0);
  ASSERT_TRUE(PumpUntil([&] { return counters[0]->count == 5 && counters[2]->count == 5; }));
  Flush();
  for (Counter* c : counters) EXPECT_EQ(c->log, std::vector<int32_t>{5});  // once each, the sender too
}

TEST_P(RemoteCalls, ACounterSentToTheOthersOverwritesThemAndLeavesTheSender) {
  counters[1]->count = 9;
  counters[2]->count = 1;
  std::vector<Value> args{int32_t{4}};
  counters[0]->count = 4;
  counters[0]->view().Rpc("SyncCountNetwork", net::RpcTarget::Others, args);
  counters[0]->count = 6;  // the sender moves on; its copy is never touched by the call
  ASSERT_TRUE(PumpUntil([&] { return counters[1]->count == 4 && counters[2]->count == 4; }));
  Flush();
  EXPECT_EQ(counters[0]->count, 6);
}

TEST_P(RemoteCalls, ToOneMemberReachesOnlyThatMember) {
  std::vector<Value> args{int32_t{1}};
  counters[0]->view().RpcTo(service(2).localActor(), "AddNetwork", args);
  // Addressed to oneself, it runs at once.
  counters[0]->view().RpcTo(service(0).localActor(), "AddNetwork", args);
  EXPECT_EQ(counters[0]->count, 1);
  ASSERT_TRUE(PumpUntil([&] { return counters[2]->count == 1; }));
  Flush();
  EXPECT_EQ(counters[0]->count, 1);
  EXPECT_EQ(counters[1]->count, 0);
  EXPECT_EQ(counters[2]->count, 1);
}

TEST_P(RemoteCalls, WhatCannotBeDeliveredIsDroppedAndCounted) {
  // Another view on client 0 only: its calls find no view elsewhere.
  Counter& lonely = AddSceneCounter(world(0), 99, "Lonely");
  std::vector<Value> one{int32_t{1}};
  std::vector<Value> wrong{1.5f};
  lonely.view().Rpc("AddNetwork", net::RpcTarget::Others, one);
  counters[0]->view().Rpc("NoSuchMethod", net::RpcTarget::Others, one);
  counters[0]->view().Rpc("AddNetwork", net::RpcTarget::Others, wrong);
  counters[0]->view().Rpc("Reset", net::RpcTarget::Others, {});  // a button, not reachable from the network
  const net::NetStats& s = service(1).stats();
  ASSERT_TRUE(PumpUntil([&] { return s.droppedUnknownView + s.droppedUnknownMethod + s.droppedBadArguments == 4; }));
  EXPECT_EQ(s.droppedUnknownView, 1u);
  EXPECT_EQ(s.droppedUnknownMethod, 2u);
  EXPECT_EQ(s.droppedBadArguments, 1u);
  EXPECT_EQ(counters[1]->count, 0);
}

TEST_P(RemoteCalls, EachCallSentCountsOnceAtItsSenderAndAReceiverSendsNothing) {
  const net::NetStats before0 = service(0).stats(), before1 = service(1).stats();
  std::vector<Value> one{int32_t{1}};
  counters[0]->view().Rpc("AddNetwork", net::RpcTarget::All, one);
  counters[0]->view().Rpc("AddNetwork", net::RpcTarget::Others, one);
  ASSERT_TRUE(PumpUntil([&] { return counters[1]->count == 2; }));
  const net::NetStats& s0 = service(0).stats();
  EXPECT_EQ(s0.callsSent - before0.callsSent, 2u);
  EXPECT_GE(s0.messagesSent - before0.messagesSent, 2u);
  EXPECT_EQ(service(1).stats().callsSent, before1.callsSent);
}

TEST_P(RemoteCalls, VectorAndRotationArgumentsSurviveTheWire) {
  std::vector<Value> args{glm::vec3(1.5f, -2, 3), glm::quat(0.5f, 0.5f, -0.5f, 0.5f)};
  counters[0]->view().Rpc("Aim", net::RpcTarget::All, args);
  ASSERT_TRUE(PumpUntil([&] { return counters[2]->aim == glm::vec3(1.5f, -2, 3); }));
  EXPECT_EQ(counters[2]->rotation, glm::quat(0.5f, 0.5f, -0.5f, 0.5f));
}

TEST_P(RemoteCalls, TextArgumentsAreRefusedAtTheSender) {
  std::vector<Value> args{std::string("hello")};
  EXPECT_FALSE(counters[0]->view().Rpc("AddNetwork", net::RpcTarget::All, args));
  std::vector<Value> three{int32_t{1}, int32_t{2}, int32_t{3}};
  EXPECT_FALSE(counters[0]->view().Rpc("AddNetwork", net::RpcTarget::All, three));
}

// Two classes that both receive "TakeDamage": a call reaches the class on the view's object.
class Hostile : public Component {
  BL_COMPONENT(Hostile, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Hostile>& m) { m.RemoteCall("TakeDamage", &Hostile::TakeDamage); }
  void TakeDamage(float d) { health -= d; }
  float health = 100;
};
class Civilian : public Component {
  BL_COMPONENT(Civilian, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Civilian>& m) { m.RemoteCall("TakeDamage", &Civilian::TakeDamage); }
  void TakeDamage(float d) { health -= d; }
  float health = 100;
};

TEST_P(RemoteCalls, ASharedNameReachesTheClassOnTheAddressedObject) {
  std::vector<Hostile*> hostiles;
  std::vector<Civilian*> civilians;
  for (size_t i = 0; i < 3; ++i) {
    World& w = world(i);
    World::AwakeGuard guard(w);
    SceneObject& h = w.CreateObject("Hostile");
    h.AddComponent<net::NetworkView>().SetViewId(20);
    hostiles.push_back(&h.AddComponent<Hostile>());
    SceneObject& c = w.CreateObject("Civilian");
    c.AddComponent<net::NetworkView>().SetViewId(21);
    civilians.push_back(&c.AddComponent<Civilian>());
  }
  std::vector<Value> args{25.f};
  civilians[1]->gameObject().GetComponent<net::NetworkView>()->Rpc("TakeDamage", net::RpcTarget::All, args);
  ASSERT_TRUE(PumpUntil(
      [&] { return std::all_of(civilians.begin(), civilians.end(), [](Civilian* c) { return c->health == 75.f; }); }));
  for (Hostile* h : hostiles) EXPECT_EQ(h->health, 100.f);
}

INSTANTIATE_TEST_SUITE_P(Over, RemoteCalls, ::testing::ValuesIn(Transports()), TransportName);

}  // namespace
}  // namespace bl::test
