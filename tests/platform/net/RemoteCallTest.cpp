#include <gtest/gtest.h>

#include "NetFixtures.h"

namespace bl::test {
namespace {

constexpr int32_t kSceneView = 7;

struct Calls : ::testing::Test {
  Room room{3};
  std::vector<Counter*> counters;
  void SetUp() override {
    for (int i = 0; i < 3; ++i) counters.push_back(&AddSceneCounter(room.world(i), kSceneView));
  }
};

TEST_F(Calls, ToAllRunsOnTheSenderBeforeTheSendReturnsThenEverywhere) {
  std::vector<Value> args{int32_t{5}};
  ASSERT_TRUE(counters[1]->view().Rpc("AddNetwork", net::RpcTarget::All, args));
  EXPECT_EQ(counters[1]->count, 5);
  EXPECT_EQ(counters[0]->count, 0);
  room.hub.Step();
  for (Counter* c : counters) EXPECT_EQ(c->count, 5);
}

TEST_F(Calls, ACounterSentToTheOthersOverwritesThemAndLeavesTheSender) {
  counters[0]->count = 4;
  counters[1]->count = 9;
  counters[2]->count = 1;
  std::vector<Value> args{int32_t{4}};
  counters[0]->count = 4;
  counters[0]->view().Rpc("SyncCountNetwork", net::RpcTarget::Others, args);
  counters[0]->count = 6;  // the sender moves on; its copy is never touched by the call
  room.hub.Step();
  EXPECT_EQ(counters[0]->count, 6);
  EXPECT_EQ(counters[1]->count, 4);
  EXPECT_EQ(counters[2]->count, 4);
}

TEST_F(Calls, ToOneMemberReachesOnlyThatMember) {
  std::vector<Value> args{int32_t{1}};
  int32_t third = room.service(2).localActor();
  counters[0]->view().RpcTo(third, "AddNetwork", args);
  // Addressed to oneself, it runs at once.
  counters[0]->view().RpcTo(room.service(0).localActor(), "AddNetwork", args);
  room.hub.Step();
  EXPECT_EQ(counters[0]->count, 1);
  EXPECT_EQ(counters[1]->count, 0);
  EXPECT_EQ(counters[2]->count, 1);
}

TEST_F(Calls, OneSendersCallsArriveInOrderEvenWhenLate) {
  room.hub.SetDelay(room.world(2), 3);
  for (int32_t n = 1; n <= 5; ++n) {
    std::vector<Value> args{n};
    counters[0]->view().Rpc("AddNetwork", net::RpcTarget::Others, args);
  }
  room.hub.Step(3);
  EXPECT_TRUE(counters[2]->log.empty());
  EXPECT_EQ(counters[1]->log, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  room.hub.Step();
  EXPECT_EQ(counters[2]->log, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(Calls, WhatCannotBeDeliveredIsDroppedAndCounted) {
  // Another view on client 0 only: its calls find no view elsewhere.
  Counter& lonely = AddSceneCounter(room.world(0), 99, "Lonely");
  std::vector<Value> one{int32_t{1}};
  std::vector<Value> wrong{1.5f};
  lonely.view().Rpc("AddNetwork", net::RpcTarget::Others, one);
  counters[0]->view().Rpc("NoSuchMethod", net::RpcTarget::Others, one);
  counters[0]->view().Rpc("AddNetwork", net::RpcTarget::Others, wrong);
  counters[0]->view().Rpc("Reset", net::RpcTarget::Others, {});  // a button, not reachable from the network
  room.hub.Step();
  const net::NetStats& s = room.service(1).stats();
  EXPECT_EQ(s.droppedUnknownView, 1u);
  EXPECT_EQ(s.droppedUnknownMethod, 2u);
  EXPECT_EQ(s.droppedBadArguments, 1u);
  EXPECT_EQ(counters[1]->count, 0);
}

TEST_F(Calls, VectorAndRotationArgumentsSurviveTheWire) {
  std::vector<Value> args{glm::vec3(1.5f, -2, 3), glm::quat(0.5f, 0.5f, -0.5f, 0.5f)};
  counters[0]->view().Rpc("Aim", net::RpcTarget::All, args);
  room.hub.Step();
  EXPECT_EQ(counters[2]->aim, glm::vec3(1.5f, -2, 3));
  EXPECT_EQ(counters[2]->rotation, glm::quat(0.5f, 0.5f, -0.5f, 0.5f));
}

TEST_F(Calls, TextArgumentsAreRefusedAtTheSender) {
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

TEST_F(Calls, ASharedNameReachesTheClassOnTheAddressedObject) {
  std::vector<Hostile*> hostiles;
  std::vector<Civilian*> civilians;
  for (int i = 0; i < 3; ++i) {
    World& w = room.world(i);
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
  room.hub.Step();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(civilians[static_cast<size_t>(i)]->health, 75.f);
    EXPECT_EQ(hostiles[static_cast<size_t>(i)]->health, 100.f);
  }
}

}  // namespace
}  // namespace bl::test
