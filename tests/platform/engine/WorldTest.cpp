/*
 * The frame loop and object lifecycle of World are pinned down by order of events. Recorder
 * components write entries such as "a.Start" into a Journal shared with the test, which steps the
 * world and compares what was added. Other tests cover the clock, lookups by tag and path,
 * singleton slots, reparenting and teardown. Awake and OnEnable come as soon as an active
 * component is added, Start waits for a frame, and destruction waits for a frame's end.
 */
#include <gtest/gtest.h>

#include "Recorder.h"

namespace bl::test {
namespace {

// Empties the journal as it returns it, so each comparison covers just what happened since the
// last one.
std::vector<std::string> Drain(Journal& j) { return std::exchange(j, {}); }

TEST(WorldFrame, PhasesRunInOrder) {
  Journal j;  // outlives the world, whose teardown still writes to it
  World world;
  auto& a = world.CreateObject("A").AddComponent<Recorder>(j, "a");
  world.AddFrameHook(FramePhase::Network, [&] { j.push_back("network"); });
  world.AddFrameHook(FramePhase::Physics, [&] { j.push_back("physics"); });
  world.AddFrameHook(FramePhase::Draw, [&] { j.push_back("draw"); });
  a.onStart = [&](Recorder& r) {
    // Even with no delay the call waits until the updates are done: "a.Ping" lands between Update
    // and LateUpdate of the same frame.
    r.Invoke("Ping", 0.f);
    // The journal is passed as a parameter and not captured. The lambda is a temporary that is
    // gone by the time the sequence resumes in the next frame, whereas parameters are kept with
    // the coroutine.
    r.StartSequence([](Journal& journal) -> Sequence {
      journal.push_back("sequence begins");
      co_await nextFrame();
      journal.push_back("sequence resumes");
    }(j));
  };
  EXPECT_EQ(Drain(j), (Journal{"a.Awake", "a.OnEnable"}));

  world.Step();
  EXPECT_EQ(Drain(j), (Journal{"network", "physics", "a.Start", "sequence begins", "a.Update", "a.Ping",
                               "a.LateUpdate", "draw"}));
  world.Step();
  EXPECT_EQ(Drain(j), (Journal{"network", "physics", "a.Update", "sequence resumes", "a.LateUpdate", "draw"}));
}

TEST(WorldFrame, TimeAdvancesByScaledFrameTime) {
  World world(WorldOptions{.fixedDeltaTime = 0.1f});
  world.Step();
  world.time().timeScale = 0.5f;
  world.Step();
  world.time().timeScale = 0.f;
  // An explicit argument replaces the fixed step for this frame. Scaled time is 0.1 + 0.05 + 0 =
  // 0.15, and unscaled time is 0.1 + 0.1 + 0.2 = 0.4.
  world.Step(0.2f);
  const Time& t = world.time();
  EXPECT_EQ(t.frameCount, 3u);
  EXPECT_FLOAT_EQ(t.deltaTime, 0.f);
  EXPECT_FLOAT_EQ(t.unscaledDeltaTime, 0.2f);
  EXPECT_NEAR(t.time, 0.15, 1e-6);
  EXPECT_NEAR(t.unscaledTime, 0.4, 1e-6);
}

TEST(WorldLifecycle, CreatedDuringUpdateStartsNextFrameBeforeItsFirstUpdate) {
  Journal j;
  World world;
  auto& a = world.CreateObject("A").AddComponent<Recorder>(j, "a");
  bool spawned = false;
  a.onUpdate = [&](Recorder&) {
    if (!spawned) world.CreateObject("B").AddComponent<Recorder>(j, "b");
    spawned = true;
  };
  world.Step();
  // The new component wakes inside the other's Update but gets no LateUpdate in that frame, since
  // it has not started. Next frame its Start comes ahead of all updates.
  EXPECT_EQ(Drain(j), (Journal{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "b.Awake", "b.OnEnable",
                               "a.LateUpdate"}));
  world.Step();
  EXPECT_EQ(Drain(j), (Journal{"b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
}

TEST(WorldLifecycle, InactiveObjectWaitsForActivationToAwake) {
  Journal j;
  World world;
  SceneObject& parent = world.CreateObject("Parent");
  parent.SetActive(false);
  SceneObject& child = world.CreateObject("Child", &parent);
  child.AddComponent<Recorder>(j, "c");
  world.Step();
  EXPECT_TRUE(j.empty());
  // The child's own flag stays true under an inactive parent; only the combined state is false,
  // and that is what holds Awake back.
  EXPECT_TRUE(child.activeSelf());
  EXPECT_FALSE(child.activeInHierarchy());

  parent.SetActive(true);
  EXPECT_EQ(Drain(j), (Journal{"c.Awake", "c.OnEnable"}));
  world.Step();
  EXPECT_EQ(Drain(j), (Journal{"c.Start", "c.Update", "c.LateUpdate"}));

  parent.SetActive(false);
  world.Step();
  EXPECT_EQ(Drain(j), (Journal{"c.OnDisable"}));
}

TEST(WorldLifecycle, DisabledComponentSkipsUpdateButAwakes) {
  Journal j;
  World world;
  SceneObject& o = world.CreateObject("O");
  {
    // Adding a component to an active object would wake it at once. The guard puts that off until
    // the block closes, when it is already disabled, so Awake runs but OnEnable and Start wait for
    // SetEnabled(true).
    World::AwakeGuard guard(world);
    auto& r = o.AddComponent<Recorder>(j, "r");
    r.SetEnabled(false);  // a loader sets fields before Awake
    EXPECT_TRUE(j.empty());
  }
  EXPECT_EQ(Drain(j), (Journal{"r.Awake"}));
  world.Step();
  EXPECT_TRUE(j.empty());
  o.GetComponent<Recorder>()->SetEnabled(true);
  world.Step();
  EXPECT_EQ(Drain(j), (Journal{"r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST(WorldLifecycle, DestroyTakesEffectAtTheEndOfTheFrame) {
  Journal j;
  World world;
  SceneObject& parent = world.CreateObject("Parent");
  SceneObject& child = world.CreateObject("Child", &parent);
  auto& p = parent.AddComponent<Recorder>(j, "p");
  child.AddComponent<Recorder>(j, "c");
  world.Step();
  Drain(j);

  Ref<SceneObject> childRef(child);
  // The parent destroys itself from its own Update. The object must stay valid until that call
  // returns, so OnDisable and OnDestroy follow at the end of the frame, parent first, and
  // LateUpdate is skipped.
  p.onUpdate = [&](Recorder&) { world.Destroy(parent); };
  world.Step();
  // The child was marked with its parent, so it is not updated after the destroy.
  EXPECT_EQ(Drain(j), (Journal{"p.Update", "p.OnDisable", "p.OnDestroy", "c.OnDisable", "c.OnDestroy"}));
  EXPECT_FALSE(childRef);
  EXPECT_EQ(world.objectCount(), 0u);
  world.Step();
  EXPECT_TRUE(j.empty());
}

TEST(WorldLifecycle, DestroyWithDelayUsesGameTime) {
  World world(WorldOptions{.fixedDeltaTime = 0.25f});
  Ref<SceneObject> o(world.CreateObject("Effect"));
  // Steps of 0.25 s give 0.25 after the first, short of 0.5, and exactly 0.5 after the second,
  // which is enough to destroy it.
  world.Destroy(*o, 0.5f);
  world.Step();
  EXPECT_TRUE(o);
  world.Step();
  EXPECT_FALSE(o);
}

TEST(WorldLifecycle, DestroyingAComponentKeepsItsObject) {
  Journal j;
  World world;
  SceneObject& o = world.CreateObject("O");
  auto& a = o.AddComponent<Recorder>(j, "a");
  o.AddComponent<Recorder>(j, "b");
  world.Step();
  Drain(j);
  world.Destroy(a);
  world.Step();
  // The marked component gets no more updates, yet its OnDisable and OnDestroy come after the
  // other's LateUpdate, at the end of the frame.
  EXPECT_EQ(Drain(j), (Journal{"b.Update", "b.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
  EXPECT_EQ(o.components().size(), 1u);
  EXPECT_EQ(world.objectCount(), 1u);
}

TEST(WorldFind, TagSearchIsInCreationOrderAndSkipsInactive) {
  World world;
  SceneObject& a = world.CreateObject("A");
  SceneObject& b = world.CreateObject("B");
  SceneObject& c = world.CreateObject("C");
  c.SetTag("Player");
  a.SetTag("Player");  // retagged later, still first by creation
  b.SetTag("Player");
  EXPECT_EQ(world.FindAllWithTag("Player"), (std::vector<SceneObject*>{&a, &b, &c}));
  a.SetActive(false);
  EXPECT_EQ(world.FindWithTag("Player"), &b);
  b.SetTag("enemy");
  EXPECT_EQ(world.FindAllWithTag("Player"), (std::vector<SceneObject*>{&c}));
  world.Destroy(c);
  // No step has run since Destroy(), so searches must skip a marked object before it is really
  // gone.
  EXPECT_EQ(world.FindWithTag("Player"), nullptr);
  EXPECT_EQ(world.FindWithTag("nobody"), nullptr);
}

TEST(WorldFind, PathsFromTheRoots) {
  World world;
  SceneObject& house = world.CreateObject("House");
  SceneObject& hall = world.CreateObject("Hall", &house);
  SceneObject& door = world.CreateObject("Door1", &hall);
  EXPECT_EQ(door.path(), "House/Hall/Door1");
  EXPECT_EQ(world.Find("House/Hall/Door1"), &door);
  // A leading slash is accepted and changes nothing, but a path must name each level: leaving out
  // Hall finds nothing.
  EXPECT_EQ(world.Find("/House/Hall"), &hall);
  EXPECT_EQ(world.Find("House/Door1"), nullptr);
  hall.SetActive(false);
  EXPECT_EQ(world.Find("House/Hall/Door1"), nullptr);
  // Find() passes over objects that are inactive through a parent; FindAny() also returns those.
  EXPECT_EQ(world.FindAny("House/Hall/Door1"), &door);
}

TEST(WorldSingletons, SlotEmptiesWhenItsComponentIsDestroyed) {
  Journal j;
  World world;
  auto& r = world.CreateObject("Manager").AddComponent<Recorder>(j, "m");
  // The world keeps a pointer to a component it may destroy, so the slot has to be cleared with it
  // or GetInstance() would return a dangling one.
  world.SetInstance(&r);
  EXPECT_EQ(world.GetInstance<Recorder>(), &r);
  World other;
  EXPECT_EQ(other.GetInstance<Recorder>(), nullptr);  // slots belong to one world
  world.Destroy(r.gameObject());
  world.Step();
  EXPECT_EQ(world.GetInstance<Recorder>(), nullptr);
}

TEST(WorldHierarchy, ReparentingUnderAnInactiveParentDisables) {
  Journal j;
  World world;
  SceneObject& shelf = world.CreateObject("Shelf");
  shelf.SetActive(false);
  SceneObject& gun = world.CreateObject("Gun");
  gun.AddComponent<Recorder>(j, "g");
  Drain(j);
  gun.transform().SetParent(&shelf.transform());
  EXPECT_EQ(Drain(j), (Journal{"g.OnDisable"}));
  // No cycles: a parent cannot hang below its child.
  shelf.transform().SetParent(&gun.transform());
  EXPECT_EQ(shelf.transform().parent(), nullptr);
}

}  // namespace
}  // namespace bl::test

namespace bl::test {
namespace {

// A component may still use a service in OnDisable or OnDestroy, so services must go last. The
// journal stands outside the inner block because both the recorder and the probe write to it while
// the world is torn down.
TEST(WorldLifecycle, ATornDownWorldDestroysItsObjectsBeforeItsServices) {
  Journal j;
  struct Probe : WorldService {
    Journal* journal;
    explicit Probe(Journal& jj) : journal(&jj) {}
    ~Probe() override { journal->push_back("service gone"); }
  };
  {
    World world;
    world.AddService<Probe>(j);
    world.CreateObject("A").AddComponent<Recorder>(j, "a");
    world.Step();
    // Drops the entries from startup and the first frame, leaving just those of the teardown to
    // compare.
    j.clear();
  }
  EXPECT_EQ(j, (Journal{"a.OnDisable", "a.OnDestroy", "service gone"}));
}

}  // namespace
}  // namespace bl::test
