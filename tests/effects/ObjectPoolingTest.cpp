/*
 * Exercises the object pooler through its public calls and containers, then the material choice of
 * ImpactSelector. A pooler builds inactive copies under one holder per tag; GetFromPool takes the
 * oldest from the queue or extends the pool, and ReturnToPool, a reset or an expired GenericObject
 * brings the object back. The tests check that the queue, the active list, onResetPools and the
 * hierarchy agree after each move. PoolWorld supplies the world and the Spark and Plain templates,
 * and its MakePooler sets the fields before the pooler wakes, so pools are ready when it returns.
 */
#include <gtest/gtest.h>

#include <functional>

#include "EffectsTestSupport.h"
#include "effects/ImpactSelector.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

using MyPooler::ObjectPooling;

// A quarter turn about y, so a pooler that ignored the requested rotation would be caught.
const glm::quat kTurned = glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0));

using Pools = PoolWorld;

TEST_F(Pools, BuildsHoldersOfInactiveCopiesInListOrder) {
  ObjectPooling& pooler = MakePooler({Def("Sparks", "Spark", 3), Def("Bits", "Plain", 1)});
  EXPECT_EQ(ObjectPooling::Live(world), &pooler);
  // Holders are children of the pooler, named after the tag with "_Pool" added, while the parents
  // map is keyed by the bare tag.
  const auto& holders = pooler.gameObject().transform().children();
  ASSERT_EQ(holders.size(), 2u);
  EXPECT_EQ(holders[0]->gameObject().name(), "Sparks_Pool");
  EXPECT_EQ(holders[1]->gameObject().name(), "Bits_Pool");
  EXPECT_EQ(pooler.parents.at("Sparks").get(), &holders[0]->gameObject());
  ASSERT_EQ(holders[0]->children().size(), 3u);
  for (const Transform* copy : holders[0]->children()) EXPECT_FALSE(copy->gameObject().activeSelf());
  EXPECT_EQ(pooler.ReadyCount("Sparks"), 3u);
  EXPECT_EQ(pooler.ActiveCount("Sparks"), 0u);
  // A template that leaves poolTag empty learns the pool it was made for.
  EXPECT_EQ(holders[0]->children()[0]->gameObject().GetComponent<GenericObject>()->poolTag, "Sparks");
}

TEST_F(Pools, HandsOutTheOldestAtThePlaceAndGrowsWithoutLimit) {
  ObjectPooling& pooler = MakePooler({Def("Sparks", "Spark", 2)});
  // Remembered before anything is handed out, since the first child is the copy that has waited
  // longest.
  SceneObject* first = &pooler.parents.at("Sparks")->transform().children()[0]->gameObject();
  SceneObject* a = pooler.GetFromPool("Sparks", {1, 2, 3}, kTurned);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, first);
  EXPECT_TRUE(a->activeInHierarchy());
  EXPECT_NEAR(glm::distance(a->transform().position(), glm::vec3(1, 2, 3)), 0.f, 1e-5f);
  // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1.
  EXPECT_NEAR(std::abs(glm::dot(a->transform().rotation(), kTurned)), 1.f, 1e-5f);
  EXPECT_TRUE(a->GetComponent<GenericObject>()->isActive);
  // The pool starts with two copies: this call takes the last one, and the next must create a
  // third and count it in extensionSize.
  SceneObject* b = pooler.GetFromPool("Sparks", {}, glm::quat(1, 0, 0, 0));
  SceneObject* c = pooler.GetFromPool("Sparks", {}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  EXPECT_EQ(pooler.extensionSize, 1);
  // A copy made on demand hangs under the same holder as the original ones.
  EXPECT_EQ(c->parent(), pooler.parents.at("Sparks").get());
  EXPECT_EQ(pooler.ActiveCount("Sparks"), 3u);
  EXPECT_EQ(pooler.onResetPools.size(), 3u);
}

// The allowance is shared: whichever pool extends first uses it up for both.
TEST_F(Pools, ExtensionLimitIsCountedOverAllPools) {
  // Both orders are run to show that the outcome depends on who asks first and not on the place in
  // the pools list.
  for (const auto& [first, second] : {std::pair{"A", "B"}, std::pair{"B", "A"}}) {
    SCOPED_TRACE(first);
    // A separate world per round gives each a new pooler whose extensionSize starts at 0.
    World w;
    auto& lib = w.AddService<TemplateLibrary>(w);
    lib.Add("Spark", [](World& x) -> SceneObject& { return x.CreateObject("Spark"); });
    auto& pooler = w.CreateObject("ObjectPooler").AddComponent<ObjectPooling>();
    pooler.pools = {Def("A", "Spark", 1, true, 1), Def("B", "Spark", 1, true, 1)};
    pooler.isDebug = true;
    // This pooler is created without an AwakeGuard and gets its pools after waking, so they have
    // to be built by hand.
    pooler.CreatePools();
    LogCapture log;
    ASSERT_NE(pooler.GetFromPool(first, {}, {}), nullptr);
    ASSERT_NE(pooler.GetFromPool(first, {}, {}), nullptr);  // the extension
    EXPECT_EQ(pooler.extensionSize, 1);
    ASSERT_NE(pooler.GetFromPool(second, {}, {}), nullptr);  // still queued
    // Although this pool has never grown, the other's extension has brought the shared count to 1,
    // which is also this pool's limit.
    EXPECT_EQ(pooler.GetFromPool(second, {}, {}), nullptr);
    EXPECT_EQ(pooler.GetFromPool(first, {}, {}), nullptr);
    EXPECT_EQ(pooler.extensionSize, 1);
    // The refusals appear in the order of the calls, second before first. The capture began after
    // CreatePools, so nothing from setup is in the list.
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{
                               std::string(first) + " pool incremented!",
                               "You have no room left for extension on your pool: " + std::string(second) + ".",
                               "You have no room left for extension on your pool: " + std::string(first) + "."}));
  }
}

// Every diagnostic, word for word, shown in a default run only when isDebug is set.
TEST_F(Pools, DiagnosticsAreExactAndOnlyWithIsDebug) {
  struct Case {
    const char* name;
    // The action also checks the return value, so quiet mode is shown to silence the warning
    // without changing the result.
    std::function<void(ObjectPooling&)> act;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"get, unknown tag", [](ObjectPooling& p) { EXPECT_EQ(p.GetFromPool("Nope", {}, {}), nullptr); }, "Pool tag not found!"},
      {"return, unknown tag", [this](ObjectPooling& p) { p.ReturnToPool("Nope", world.CreateObject("Stray")); },
       "Pool tag not found!"},
      {"reset, unknown tag", [](ObjectPooling& p) { p.ResetPool("Nope"); }, "Couldn't reset the pool 'Nope': Pool tag not found!"},
      {"empty, may not expand", [](ObjectPooling& p) { EXPECT_EQ(p.GetFromPool("Fixed", {}, {}), nullptr); },
       "You have no object left on your pool: Fixed."},
      {"extension", [](ObjectPooling& p) { EXPECT_NE(p.GetFromPool("Open", {}, {}), nullptr); }, "Open pool incremented!"},
  };
  for (bool debug : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (debug ? ", debug" : ", quiet"));
      // Both pools start with 0 copies, so the first request already finds the queue empty: Fixed
      // must refuse and Open must grow. A new pooler for each case keeps an earlier extension from
      // affecting the next.
      ObjectPooling& pooler = MakePooler({Def("Fixed", "Spark", 0, false), Def("Open", "Spark", 0)}, debug);
      // Capturing starts after the pooler is built, which leaves only the warnings of the action.
      LogCapture log;
      c.act(pooler);
      EXPECT_EQ(log.Warnings(), debug ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

TEST_F(Pools, AReturnedObjectIsQueuedOnceAndInNoActiveList) {
  ObjectPooling& pooler = MakePooler({Def("Sparks", "Spark", 2)});
  SceneObject& door = world.CreateObject("Door");
  SceneObject* spark = pooler.GetFromPool("Sparks", {}, {});
  ASSERT_NE(spark, nullptr);
  // An object may be reparented while it is out; returning it must bring it back under its holder.
  spark->transform().SetParent(&door.transform());  // stuck to what it hit
  pooler.ReturnToPool("Sparks", *spark);
  // The second return must change nothing. Queued twice, the object would raise the ready count to
  // 3 and could serve two callers at once.
  pooler.ReturnToPool("Sparks", *spark);
  EXPECT_FALSE(spark->activeSelf());
  EXPECT_EQ(pooler.ReadyCount("Sparks"), 2u);
  EXPECT_EQ(pooler.ActiveCount("Sparks"), 0u);
  EXPECT_TRUE(pooler.onResetPools.empty());
  EXPECT_EQ(spark->parent(), pooler.parents.at("Sparks").get());
  // Both copies come out again, then the pool grows: nothing is handed out twice.
  SceneObject* x = pooler.GetFromPool("Sparks", {}, {});
  SceneObject* y = pooler.GetFromPool("Sparks", {}, {});
  EXPECT_NE(x, y);
  // A returned object joins the back of the queue, so the copy that was never used comes out first
  // and spark second.
  EXPECT_EQ(y, spark);
  // Still 0 here, since both requests were met from the queue; the third request below is the
  // first to extend the pool.
  EXPECT_EQ(pooler.extensionSize, 0);
  pooler.GetFromPool("Sparks", {}, {});
  EXPECT_EQ(pooler.extensionSize, 1);
}

TEST_F(Pools, AGenericObjectGoesBackAfterItsLifetimeOfGameTime) {
  // The pool holds one copy and may not expand, so getting an object again later proves that this
  // very copy came back.
  ObjectPooling& pooler = MakePooler({Def("Sparks", "Spark", 1, false)});
  SceneObject* spark = pooler.GetFromPool("Sparks", {}, {});
  ASSERT_NE(spark, nullptr);
  auto* generic = spark->GetComponent<GenericObject>();
  world.time().timeScale = 0.f;  // a paused game holds the effect
  for (int i = 0; i < 60; ++i) world.Step();
  EXPECT_TRUE(spark->activeSelf());
  world.time().timeScale = 1.f;
  // At 1/60 s a step, 179 steps make about 2.98 s, just short of the 3 s lifetime; the single step
  // after them completes it.
  for (int i = 0; i < 179; ++i) world.Step();
  EXPECT_TRUE(spark->activeSelf());
  EXPECT_TRUE(generic->isActive);
  world.Step();  // 3 s
  EXPECT_FALSE(spark->activeSelf());
  EXPECT_FALSE(generic->isActive);
  EXPECT_EQ(pooler.ReadyCount("Sparks"), 1u);
  EXPECT_EQ(pooler.ActiveCount("Sparks"), 0u);
  EXPECT_TRUE(pooler.onResetPools.empty());
  // Ready again, with a full lifetime.
  EXPECT_EQ(pooler.GetFromPool("Sparks", {}, {}), spark);
  // Handing the object out again must refill the timer, or the reused effect would go straight
  // back to its pool.
  EXPECT_FLOAT_EQ(generic->timeToDestroy, 3.f);
  EXPECT_TRUE(generic->isActive);
}

TEST_F(Pools, ResetOnePoolOrEveryHandedOutPooledObject) {
  ObjectPooling& pooler = MakePooler({Def("A", "Spark", 2), Def("B", "Spark", 1), Def("P", "Plain", 1)});
  // This leaves two objects of A, one of B and one of P active. The plain one gets no entry in
  // onResetPools.
  for (const char* tag : {"A", "A", "B", "P"}) ASSERT_NE(pooler.GetFromPool(tag, {}, {}), nullptr);
  pooler.ResetPool("A");
  EXPECT_EQ(pooler.ActiveCount("A"), 0u);
  EXPECT_EQ(pooler.ReadyCount("A"), 2u);
  EXPECT_EQ(pooler.ActiveCount("B"), 1u);
  // A's two entries are gone and P had none, so the one left is B's. Resetting a pool has to clear
  // this list as well as the active one.
  EXPECT_EQ(pooler.onResetPools.size(), 1u);
  // This works through onResetPools, so it reaches B but leaves P active.
  pooler.ResetAllPools();
  EXPECT_EQ(pooler.ActiveCount("B"), 0u);
  EXPECT_EQ(pooler.ReadyCount("B"), 1u);
  EXPECT_TRUE(pooler.onResetPools.empty());
  // A plain object has no discard of its own: only resetting its pool brings it back.
  EXPECT_EQ(pooler.ActiveCount("P"), 1u);
  pooler.ResetPool("P");
  EXPECT_EQ(pooler.ActiveCount("P"), 0u);
  EXPECT_EQ(pooler.ReadyCount("P"), 1u);
  EXPECT_FALSE(pooler.parents.at("P")->transform().children()[0]->gameObject().activeSelf());
}

TEST_F(Pools, BadPoolDefinitionsAreReportedOnceAndLoseNothingElse) {
  LogCapture log;
  // The pooler is built with isDebug off, yet warnings are expected: faults in the definitions are
  // reported regardless of the flag.
  ObjectPooling& pooler = MakePooler(
      {Def("Sparks", "Spark", 1), Def("Sparks", "Plain", 4), Def("Ghost", "Missing", 2), Def("Neg", "Spark", -1),
       Def("Typo", "Plain", 2000000000)},
      false);
  EXPECT_EQ(pooler.ReadyCount("Sparks"), 1u);
  // The first definition of a tag wins, so the pool keeps its one Spark copy and takes neither the
  // Plain template nor the amount of 4.
  EXPECT_EQ(pooler.parents.at("Sparks")->transform().children()[0]->gameObject().name(), "Spark");
  EXPECT_EQ(pooler.GetFromPool("Ghost", {}, {}), nullptr);
  EXPECT_EQ(pooler.GetFromPool("Ghost", {}, {}), nullptr);
  // A request that fails for lack of a template must not use up any of the extension count shared
  // by all pools.
  EXPECT_EQ(pooler.extensionSize, 0);
  EXPECT_NE(pooler.GetFromPool("Neg", {}, {}), nullptr);  // starts empty, then grows
  // The amount of 2000000000 is cut to kMaxAmount, 10000, before copies are made.
  EXPECT_EQ(pooler.ReadyCount("Typo"), static_cast<size_t>(ObjectPooling::kMaxAmount));
  const auto lines = log.Warnings();
  // One line per bad definition, in list order. Asking for Ghost twice above must add no further
  // line. Indexes in the messages count from 0, so pools[3] is the fourth entry.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("pools[1] repeats the tag \"Sparks\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("the pool \"Ghost\" names the template \"Missing\" in \"prefab\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("pools[3] (\"Neg\") has \"amount\" -1"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("it must be 0 to 10000, so the pool starts with 10000"), std::string::npos) << lines[3];
}

TEST_F(Pools, TheLastPoolerCreatedIsTheLiveOneAndIsKeptUnlessAskedNot) {
  ObjectPooling& first = MakePooler({});
  EXPECT_TRUE(first.gameObject().keepAcrossScenes());
  SceneObject& root = world.CreateObject("Effects");
  ObjectPooling* second;
  {
    // Whether to keep the object across scenes is settled on waking, so shouldDestroyOnLoad must
    // be set while the guard still holds.
    World::AwakeGuard guard(world);
    second = &world.CreateObject("Pooler", &root).AddComponent<ObjectPooling>();
    second->shouldDestroyOnLoad = true;
  }
  EXPECT_EQ(ObjectPooling::Live(world), second);
  EXPECT_EQ(&ObjectPooling::Instance(world), second);
  // The second pooler sits under this root but opted out, so the root must not be marked as kept.
  EXPECT_FALSE(root.keepAcrossScenes());
  // On a child, the whole tree is kept.
  auto& third = world.CreateObject("Pooler", &root).AddComponent<ObjectPooling>();
  // Creating another pooler replaces the live one even though the earlier ones still exist.
  EXPECT_EQ(ObjectPooling::Live(world), &third);
  EXPECT_TRUE(root.keepAcrossScenes());
}

TEST_F(Pools, InstanceMakesAPoolerWhenNoneIsLive) {
  // Without an "ObjectPooler" template: a bare pooler.
  ObjectPooling& bare = ObjectPooling::Instance(world);
  EXPECT_EQ(bare.gameObject().name(), "ObjectPooler");
  EXPECT_TRUE(bare.pools.empty());
  // A second call must find the pooler just made and not create another.
  EXPECT_EQ(&ObjectPooling::Instance(world), &bare);
  // Destroyed at once, without waiting for the end of a frame, so that Live can be checked on the
  // next line.
  world.DestroyImmediate(bare.gameObject());
  EXPECT_EQ(ObjectPooling::Live(world), nullptr);
  // With one: the designer's pools.
  library.Add("ObjectPooler", [this](World& w) -> SceneObject& {
    // The template names its object "Pools", but the instance must still be called "ObjectPooler".
    SceneObject& o = w.CreateObject("Pools");
    auto& p = o.AddComponent<ObjectPooling>();
    // Set after AddComponent, yet two copies are ready below, so an object built from a template
    // wakes only after its builder has returned.
    p.pools = {Def("Sparks", "Spark", 2)};
    return o;
  });
  ObjectPooling& made = ObjectPooling::Instance(world);
  EXPECT_EQ(made.gameObject().name(), "ObjectPooler");
  EXPECT_EQ(made.ReadyCount("Sparks"), 2u);
  EXPECT_NE(made.GetFromPool("Sparks", {}, {}), nullptr);
}

// Wood outranks the other flags for both answers, but concrete and metal swap rank: with both set,
// the impact is ConcreteImpact while the footstep is Metal. With no flag set, footsteps fall back
// to Concrete.
TEST(ImpactSelector, MaterialDecidesImpactAndFootsteps) {
  using S = ImpactSelector::FootstepSurface;
  struct Case {
    bool wood, concrete, metal;
    std::string_view impact;
    S footstep;
  };
  const Case cases[] = {
      {false, false, false, "", S::Concrete},
      {true, true, true, "WoodImpact", S::Wood},
      {false, true, true, "ConcreteImpact", S::Metal},
      {false, true, false, "ConcreteImpact", S::Concrete},
      {false, false, true, "MetalImpact", S::Metal},
  };
  World world;
  for (const Case& c : cases) {
    auto& s = world.CreateObject("Wall").AddComponent<ImpactSelector>();
    s.wood = c.wood;
    s.concrete = c.concrete;
    s.metal = c.metal;
    // Set on each row, so a selector that began to read it would fail against the table.
    s.flesh = true;  // not read
    // The three flags are printed as digits, so 011 in a failure means concrete and metal without
    // wood.
    EXPECT_EQ(s.ImpactPoolTag(), c.impact) << c.wood << c.concrete << c.metal;
    EXPECT_EQ(s.Footstep(), c.footstep) << c.wood << c.concrete << c.metal;
  }
}

}  // namespace
}  // namespace bl::test
