/*
 * Checks the table of remote calls, the functions that send them and the verification that
 * component classes match the table. The first tests read rpc::kCalls directly and pin its size,
 * argument lists and exceptions, so a change to the table usually needs a change here. The Send
 * tests put two clients in one room and read the fields of a SendProbe on each side to see who
 * received what. The VerifyRemoteCalls tests assemble component types by hand in a Types list and
 * compare the complete error texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/RemoteCalls.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/Hub.h"
#include "platform/net/NetworkView.h"

namespace bl {
namespace {

using rpc::CallInfo;

// Gives the entries that satisfy pred as "Class.call". The class is part of the name because
// several classes share call names, and the set makes the result independent of the table's order.
std::set<std::string> Names(auto&& pred) {
  std::set<std::string> out;
  for (const CallInfo& c : rpc::kCalls)
    if (pred(c)) out.insert(std::string(c.cls) + "." + std::string(c.call));
  return out;
}

TEST(RemoteCalls, ClassesAndLookups) {
  const std::vector<std::string_view> classes = rpc::CallClasses();
  EXPECT_EQ(classes.size(), 20u);
  // No class may appear twice, or its calls would be counted twice in the sum below.
  EXPECT_EQ(std::set(classes.begin(), classes.end()).size(), classes.size());
  size_t total = 0;
  for (std::string_view cls : classes) total += rpc::CallsOf(cls).size();
  // The calls of the single classes must add up to the expected total, so an entry added to or
  // dropped from any class shows up here.
  EXPECT_EQ(total, 129u);
  EXPECT_EQ(rpc::CallsOf("AI").size(), 54u);
  EXPECT_EQ(rpc::CallsOf("DoorMain").size(), 5u);
  // A class without entries gives an empty range, not an error.
  EXPECT_TRUE(rpc::CallsOf("NetworkView").empty());

  // A name shared by several classes is a different call in each.
  static_assert(BL_CALL(AI, TakeDamage) != BL_CALL(AIUltimate, TakeDamage));
  const std::vector<ValueType> floatAndInt{ValueType::Float, ValueType::Int};
  EXPECT_TRUE(std::ranges::equal(rpc::kCalls[BL_CALL(AIUltimate, TakeDamage)].args(), floatAndInt));
  // The master sends the countdown's length and the execution it decides.
  const std::vector<ValueType> oneInt{ValueType::Int};
  EXPECT_TRUE(std::ranges::equal(rpc::kCalls[BL_CALL(AIUltimate, WaitChanceNetwork)].args(), oneInt));
  EXPECT_TRUE(std::ranges::equal(rpc::kCalls[BL_CALL(AIUltimate, ExecuteHostageNetwork)].args(), oneInt));
  // And the plain hostage's warning count.
  EXPECT_TRUE(std::ranges::equal(rpc::kCalls[BL_CALL(Hostage, SetAValueNetwork)].args(), oneInt));
  // AI's TakeDamage carries one argument where AIUltimate's carries two, so a call has to be
  // picked by class and name together.
  EXPECT_EQ(rpc::kCalls[BL_CALL(AI, TakeDamage)].args().size(), 1u);
  // TakeDamage exists and Player has calls of its own, but not this one, so the lookup must match
  // both parts and return null otherwise.
  EXPECT_EQ(rpc::FindCall("Player", "TakeDamage"), nullptr);
  // BL_CALL is a constant index into kCalls. Comparing addresses shows that the lookup by text
  // ends at that very entry, not at another class's call of the same name.
  EXPECT_EQ(rpc::FindCall("Hostage", "CanInteractTrueNetwork"), &rpc::kCalls[BL_CALL(Hostage, CanInteractTrueNetwork)]);
  // Lists every entry whose call name occurs more than once in the table. TakeDamage, for example,
  // appears under AI, AIUltimate and HostageUltimate.
  EXPECT_EQ(Names([](const CallInfo& c) {
              return std::ranges::count(rpc::kCalls, c.call, &CallInfo::call) > 1;
            }),
            (std::set<std::string>{"AI.CanInteractTrueNetwork", "AI.ReduceMoraleNetwork", "AI.SyncUnAuthorizedCountNetwork",
                                   "AI.TakeDamage", "AIUltimate.ReduceMoraleNetwork", "AIUltimate.TakeDamage",
                                   "Hostage.CanInteractTrueNetwork", "Hostage.SyncUnAuthorizedCountNetwork",
                                   "HostageUltimate.TakeDamage"}));
}

TEST(RemoteCalls, DeparturesFromThePattern) {
  // A call sent to Others does not run on the sender, which must therefore update its own state. A
  // new call with this target has to be added to this set.
  EXPECT_EQ(Names([](const CallInfo& c) { return c.target == rpc::RpcTarget::Others; }),
            (std::set<std::string>{"AI.SyncArrestedCountNetwork", "AI.SyncHostileCountNetwork",
                                   "AI.SyncHostileKilledNetwork", "AI.SyncUnAuthorizedCountNetwork",
                                   "Hostage.SyncUnAuthorizedCountNetwork", "Laptop.SyncLaptopCountNetwork",
                                   "PickUpGun.SyncWeaponPickUpNetwork", "Player.SyncHealthNetwork",
                                   "Player.SyncPlayerCountNetwork"}));
  EXPECT_EQ(Names([](const CallInfo& c) { return c.target == rpc::RpcTarget::Member; }),
            (std::set<std::string>{"PlayerSpawner.SpawnPlayerRPC"}));
  const std::vector<ValueType> positionAndRotation{ValueType::Vector3, ValueType::Rotation};
  EXPECT_TRUE(std::ranges::equal(rpc::kCalls[BL_CALL(PlayerSpawner, SpawnPlayerRPC)].args(), positionAndRotation));

  // Senders not named after the call's stem.
  EXPECT_EQ(Names([](const CallInfo& c) {
              // The usual pattern swaps the ending: VoteIncreaseNetwork has the stem VoteIncrease
              // and the sender VoteIncreaseRPC. The 7 is the length of "Network". A call without
              // that ending is its own stem, so SpawnPlayerRPC would need a sender called
              // SpawnPlayerRPCRPC and lands in the list of exceptions.
              const bool network = c.call.ends_with("Network");
              const std::string_view stem = network ? c.call.substr(0, c.call.size() - 7) : c.call;
              return c.sender != std::string(stem) + "RPC";
            }),
            (std::set<std::string>{"AIUltimate.CanInteractHostileTrueNetwork", "DoorMain.ShotgunOpenOpenDoorNetwork",
                                   "GameManager.DeActivateHostileHostageRPC", "GameManager.DeActivateHostileRPC",
                                   "HostageUltimate.CanInteractHostageTrueNetwork", "PlayerSpawner.SpawnPlayerRPC"}));
}

// Receivers named like a few calls, on one object per client. Dispatch goes by method name,
// so the class itself needs no name from the table.
class SendProbe : public Component {
  BL_COMPONENT(SendProbe, Component)
 public:
  static void DeclareMethods(MethodRegistrar<SendProbe>& m) {
    // The text is what an arriving call is matched by, and the parameters must fit the entry being
    // sent. This TakeDamage(float, int) fits AIUltimate's entry, not AI's, which carries one
    // argument.
    m.RemoteCall("TakeDamage", &SendProbe::TakeDamage);
    m.RemoteCall("SyncPlayerCountNetwork", &SendProbe::SyncPlayerCountNetwork);
    m.RemoteCall("SpawnPlayerRPC", &SendProbe::SpawnPlayerRPC);
  }
  void TakeDamage(float amount, int32_t from) {
    // Adds instead of assigning, so a call delivered twice would show up as double the damage.
    damage += amount;
    damagedBy = from;
  }
  void SyncPlayerCountNetwork(int32_t count) { players = count; }
  void SpawnPlayerRPC(glm::vec3 at, glm::quat facing) {
    spawnAt = at;
    spawnFacing = facing;
    // Counted separately, so a test can tell that no call came from a call that carried default
    // values.
    ++spawns;
  }
  net::NetworkView* view() { return gameObject().GetComponent<net::NetworkView>(); }

  float damage = 0.f;
  int32_t damagedBy = 0;
  int32_t players = 0;
  int spawns = 0;
  glm::vec3 spawnAt{0.f};
  glm::quat spawnFacing{1.f, 0.f, 0.f, 0.f};
};

// Two clients in one room, each with the same scene object.
struct Send : ::testing::Test {
  // Must stay above the two worlds: members are initialised in order, and both references come
  // from this hub.
  net::Hub hub;
  World& first = hub.AddClient(WorldOptions{.seed = 1});
  World& second = hub.AddClient(WorldOptions{.seed = 2});
  SendProbe* mine = nullptr;
  SendProbe* theirs = nullptr;

  // Both clients give their probe view id 11, which is how a call sent through one view finds its
  // counterpart in the other world.
  static SendProbe& AddProbe(World& world) {
    World::AwakeGuard guard(world);
    SceneObject& o = world.CreateObject("Probe");
    o.AddComponent<net::NetworkView>().SetViewId(11);
    return o.AddComponent<SendProbe>();
  }
  void SetUp() override {
    // Each stage needs the one before it to have gone through the hub: connect, create the room,
    // join it. Hence the steps in between.
    for (World* w : {&first, &second}) net::Hub::ServiceOf(*w).Connect("1.0", "local");
    hub.Step(2);
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a room
    // or with null probes.
    ASSERT_TRUE(net::Hub::ServiceOf(first).CreateRoom("Core", {}));
    hub.Step(2);
    ASSERT_TRUE(net::Hub::ServiceOf(second).JoinRoom("Core"));
    hub.Step(2);
    ASSERT_TRUE(net::Hub::ServiceOf(second).InRoom());
    mine = &AddProbe(first);
    theirs = &AddProbe(second);
  }
};

TEST_F(Send, WithoutViewNothingIsSent) {
  // A missing view is reported by returning false, whether the call has arguments, has none or
  // goes to a single member.
  EXPECT_FALSE(rpc::Send<BL_CALL(AIUltimate, TakeDamage)>(nullptr, 10.f, int32_t{3}));
  EXPECT_FALSE(rpc::Send<BL_CALL(GameManager, VoteIncreaseNetwork)>(nullptr));
  EXPECT_FALSE(
      rpc::SendTo<BL_CALL(PlayerSpawner, SpawnPlayerRPC)>(nullptr, 2, glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0)));
}

TEST_F(Send, ToAllRunsHereAtOnceWithTheArgumentsInOrder) {
  ASSERT_TRUE(rpc::Send<BL_CALL(AIUltimate, TakeDamage)>(mine->view(), 12.5f, int32_t{7}));
  // Read before any step: the sender runs the call itself within Send, while the other client gets
  // it only with the next step.
  EXPECT_EQ(mine->damage, 12.5f);
  EXPECT_EQ(mine->damagedBy, 7);
  hub.Step();
  EXPECT_EQ(theirs->damage, 12.5f);
  EXPECT_EQ(theirs->damagedBy, 7);
}

TEST_F(Send, ToOthersLeavesTheSender) {
  // The call site names no target; that only the others receive it follows from the table entry.
  ASSERT_TRUE(rpc::Send<BL_CALL(Player, SyncPlayerCountNetwork)>(mine->view(), int32_t{3}));
  hub.Step();
  // Checked after the step, so a copy that came back to the sender late would be noticed as well.
  EXPECT_EQ(mine->players, 0);
  EXPECT_EQ(theirs->players, 3);
}

TEST_F(Send, ToOneMemberReachesOnlyThatMember) {
  // Position and rotation both differ from the probe's starting values, so equality below means
  // that they really travelled.
  const glm::vec3 at(1.f, 0.f, -4.f);
  const glm::quat facing(0.f, 0.f, 1.f, 0.f);
  // Members are addressed by actor number, which the receiving client's own service supplies.
  const int32_t actor = net::Hub::ServiceOf(second).localActor();
  ASSERT_TRUE(rpc::SendTo<BL_CALL(PlayerSpawner, SpawnPlayerRPC)>(mine->view(), actor, at, facing));
  hub.Step();
  EXPECT_EQ(mine->spawns, 0);
  ASSERT_EQ(theirs->spawns, 1);
  EXPECT_EQ(theirs->spawnAt, at);
  EXPECT_EQ(theirs->spawnFacing, facing);
}

// Test classes are built here rather than registered: the global registry is keyed by name
// and the real classes will take these names.
class FakeUdc : public Component {
 public:
  // The bodies are empty because only names, kinds and parameter types are compared. EnableByFloat
  // exists to give UDCEnableNetwork the wrong type.
  void Disable() {}
  void Enable(int32_t) {}
  void EnableByFloat(float) {}
  void Reset() {}
};

// A private list of component types for one test. Each type is held through its own pointer, so
// the references returned by Add, and the base pointers taken from them, stay valid as the list
// grows. They end with this object.
class Types {
 public:
  ComponentType& Add(std::string name, const ComponentType* base = &Component::StaticType()) {
    owned_.push_back(std::make_unique<ComponentType>(std::move(name), base, nullptr));
    list_.push_back(owned_.back().get());
    return *owned_.back();
  }
  // Declares every call of the class as the table has it, but those in `skip`.
  ComponentType& AddFromTable(std::string name, const ComponentType* base = &Component::StaticType(),
                              std::initializer_list<std::string_view> skip = {}) {
    ComponentType& type = Add(std::move(name), base);
    // Reads the name from the new type, because the parameter has been moved from.
    for (const CallInfo& c : rpc::CallsOf(type.name())) {
      // A skipped receiver is left undeclared, so the class has to get it from its base, if the
      // base has one.
      if (std::ranges::find(skip, c.receiver) != skip.end()) continue;
      MethodInfo m;
      m.name = std::string(c.receiver);
      m.kinds = static_cast<MethodKinds>(MethodKind::RemoteCall);
      m.args.assign(c.args().begin(), c.args().end());
      // Never meant to do anything; the type only has to look like one that declares this call.
      m.invoke = [](Component&, std::span<const Value>) {};
      type.AddMethod(std::move(m));
    }
    return type;
  }
  std::span<const ComponentType* const> list() const { return list_; }

 private:
  std::vector<std::unique_ptr<ComponentType>> owned_;
  std::vector<const ComponentType*> list_;
};

TEST(VerifyRemoteCalls, ReceiversOfOneClass) {
  using Declare = void (*)(MethodRegistrar<FakeUdc>&);
  struct Case {
    const char* what;
    Declare declare;
    // The complete list of messages expected, in order. An empty list means that the declarations
    // are right.
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"right",
       [](MethodRegistrar<FakeUdc>& m) {
         m.RemoteCall("UDCDisableNetwork", &FakeUdc::Disable);
         m.RemoteCall("UDCEnableNetwork", &FakeUdc::Enable);
         m.DelayedCall("ResetLater", &FakeUdc::Reset);  // other kinds are none of the network's business
       },
       {}},
      {"missing receiver",
       [](MethodRegistrar<FakeUdc>& m) { m.RemoteCall("UDCDisableNetwork", &FakeUdc::Disable); },
       {"UDC has no receiver for the remote call \"UDCEnableNetwork\"; it must declare UDCEnableNetwork(int) as a "
        "remote call."}},
      {"wrong argument types",
       [](MethodRegistrar<FakeUdc>& m) {
         m.RemoteCall("UDCDisableNetwork", &FakeUdc::Disable);
         m.RemoteCall("UDCEnableNetwork", &FakeUdc::EnableByFloat);
       },
       {"UDC receives the remote call \"UDCEnableNetwork\" with UDCEnableNetwork(float), but the call carries "
        "(int)."}},
      {"receiver of another kind",
       [](MethodRegistrar<FakeUdc>& m) {
         // The name and the arguments are right and only the kind is wrong. This must be reported
         // as such, not as a missing receiver.
         m.DelayedCall("UDCDisableNetwork", &FakeUdc::Disable);
         m.RemoteCall("UDCEnableNetwork", &FakeUdc::Enable);
       },
       {"UDC's method UDCDisableNetwork is not declared as a remote call (it is declared as: delayed call), so the "
        "remote call \"UDCDisableNetwork\" cannot reach it."}},
      {"unlisted remote call",
       [](MethodRegistrar<FakeUdc>& m) {
         m.RemoteCall("UDCDisableNetwork", &FakeUdc::Disable);
         m.RemoteCall("UDCEnableNetwork", &FakeUdc::Enable);
         // An extra receiver is an error too: the table is the limit of what the network may call,
         // not just a list of what must exist.
         m.RemoteCall("UDCResetNetwork", &FakeUdc::Reset);
       },
       {"UDC declares the remote call UDCResetNetwork(), which is not a remote call of UDC; only listed calls may "
        "be reachable from the network."}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so receivers declared by one case cannot satisfy or upset the
    // next.
    Types types;
    MethodRegistrar<FakeUdc> registrar(types.Add("UDC"));
    c.declare(registrar);
    EXPECT_EQ(rpc::VerifyRemoteCalls(types.list()), c.errors) << c.what;
  }
}

TEST(VerifyRemoteCalls, ClassOutsideTheTableDeclaresNoRemoteCalls) {
  Types types;
  // The registrar writes into the type it is given, so FakeUdc's methods can be declared under any
  // class name. Lamp has no entry in the table at all.
  MethodRegistrar<FakeUdc>(types.Add("Lamp")).RemoteCall("ToggleNetwork", &FakeUdc::Reset);
  EXPECT_EQ(rpc::VerifyRemoteCalls(types.list()),
            std::vector<std::string>{"Lamp declares the remote call ToggleNetwork(), but Lamp has no remote calls in "
                                     "the list; only listed calls may be reachable from the network."});
}

TEST(VerifyRemoteCalls, InheritedReceivers) {
  Types types;
  // Comes first, because the three classes below take it as their base.
  const ComponentType& ai = types.AddFromTable("AI");
  // Hostage takes CanInteractTrueNetwork() from its base; AIUltimate must replace the base's
  // TakeDamage(float) with its own TakeDamage(float, int).
  types.AddFromTable("Hostage", &ai, {"CanInteractTrueNetwork"});
  types.AddFromTable("AIUltimate", &ai, {"TakeDamage"});
  // Declares its own version of all its calls, TakeDamage included, so inheriting from AI causes
  // no error here.
  types.AddFromTable("HostageUltimate", &ai);
  EXPECT_EQ(rpc::VerifyRemoteCalls(types.list()),
            std::vector<std::string>{"AIUltimate receives the remote call \"TakeDamage\" with TakeDamage(float), but "
                                     "the call carries (float, int)."});
}

TEST(VerifyRemoteCalls, BasesAreCheckedWithTheirClasses) {
  Types base;
  ComponentType& device = base.Add("Device");
  MethodRegistrar<FakeUdc>(device).RemoteCall("UDCEnableNetwork", &FakeUdc::Enable);
  Types types;
  // UDC declares just one of its two calls and inherits the other from Device. No missing receiver
  // is reported, so the inherited one counts for UDC.
  MethodRegistrar<FakeUdc>(types.Add("UDC", &device)).RemoteCall("UDCDisableNetwork", &FakeUdc::Disable);
  // Only UDC is in the list handed over. The message about Device shows that bases are followed
  // even when nobody listed them, and judged under their own name.
  EXPECT_EQ(rpc::VerifyRemoteCalls(types.list()),
            std::vector<std::string>{"Device declares the remote call UDCEnableNetwork(int), but Device has no remote "
                                     "calls in the list; only listed calls may be reachable from the network."});
}

TEST(VerifyRemoteCalls, ClassesNotRegisteredYetAreSkippedAndListed) {
  Types types;
  types.AddFromTable("UDC");
  // A local registry, so nothing here depends on which classes the program has registered.
  ComponentRegistry registry;
  for (const ComponentType* type : types.list()) registry.Add(*type);
  // Absent classes raise no error, so an empty result alone does not mean that everything was
  // checked. UncheckedCallClasses names what was left out.
  EXPECT_TRUE(rpc::VerifyRemoteCalls(registry).empty());
  const std::vector<std::string_view> unchecked = rpc::UncheckedCallClasses(registry);
  EXPECT_EQ(unchecked.size(), rpc::CallClasses().size() - 1);  // all but UDC
  EXPECT_EQ(std::ranges::count(unchecked, "UDC"), 0);
  EXPECT_EQ(std::ranges::count(unchecked, "DoorMain"), 1);

  // Every class built from the table is right, and then none is left unchecked.
  Types all;
  // Each class is built straight on Component and declares all its calls itself, so nothing here
  // rests on inheritance.
  for (std::string_view cls : rpc::CallClasses()) all.AddFromTable(std::string(cls));
  EXPECT_TRUE(rpc::VerifyRemoteCalls(all.list()).empty());
  EXPECT_TRUE(rpc::UncheckedCallClasses(all.list()).empty());
}

}  // namespace
}  // namespace bl
