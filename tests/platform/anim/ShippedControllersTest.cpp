// The controllers in data/animation that game content is modelled on, played as the game will.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "platform/engine/GameDataDir.h"

namespace bl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps events in the order they arrive, so a test can check both that one came and that nothing
// else did.
class DoorSounds : public Component {
  BL_COMPONENT(DoorSounds, Component)
 public:
  static void DeclareMethods(MethodRegistrar<DoorSounds>& m) {
    // The string is the name the event is reached by, so it has to match the one the controller's
    // data fires.
    m.AnimationEvent("DoorOpened", &DoorSounds::DoorOpened);
    m.AnimationEvent("DoorClosed", &DoorSounds::DoorClosed);
  }
  void DoorOpened() { heard.push_back("DoorOpened"); }
  void DoorClosed() { heard.push_back("DoorClosed"); }
  std::vector<std::string> heard;
};

class ArmsEvents : public Component {
  BL_COMPONENT(ArmsEvents, Component)
 public:
  static void DeclareMethods(MethodRegistrar<ArmsEvents>& m) {
    m.AnimationEvent("ReloadStart", &ArmsEvents::ReloadStart);
    m.AnimationEvent("ReloadDone", &ArmsEvents::ReloadDone);
  }
  void ReloadStart() { heard.push_back("ReloadStart"); }
  void ReloadDone() { heard.push_back("ReloadDone"); }
  std::vector<std::string> heard;
};

struct ShippedWorld {
  // At 0.1 s a step, frame counts in the tests read directly as tenths of a second of clip time.
  World world{WorldOptions{.fixedDeltaTime = 0.1f}};
  // The library is in place before a test creates its first Animator, which names its controller
  // by string.
  ShippedWorld() { world.AddService<AnimationLibrary>(bl::GameDataDir()); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step();
  }
};

TEST(ShippedDoor, OpensSaysSoAndCloses) {
  ShippedWorld w;
  SceneObject& door = w.world.CreateObject("Door1");
  auto& sounds = door.AddComponent<DoorSounds>();
  auto& a = door.AddComponent<Animator>();
  a.controller = "Door";
  w.Frames(3);
  EXPECT_EQ(StateOf(a), "closed");

  a.SetBool("open", true);
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "opening");
  // The frame that takes the transition adds nothing to the clip's time, so these five bring it to
  // 0.5 s, just short of the end event.
  w.Frames(5);
  EXPECT_THAT(sounds.heard, IsEmpty());
  w.Frames(1);  // 0.6 s: the end of the opening clip
  EXPECT_THAT(sounds.heard, ElementsAre("DoorOpened"));
  EXPECT_EQ(StateOf(a), "open");
  // Two more seconds in the open state must not fire the event again; the final list would show a
  // second DoorOpened.
  w.Frames(20);
  EXPECT_EQ(StateOf(a), "open");

  a.SetBool("open", false);
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "closing");
  w.Frames(6);
  EXPECT_EQ(StateOf(a), "closed");
  EXPECT_THAT(sounds.heard, ElementsAre("DoorOpened", "DoorClosed"));
}

TEST(ShippedDoor, TurnsBackHalfwayWithoutTheEvent) {
  ShippedWorld w;
  SceneObject& door = w.world.CreateObject("Door1");
  auto& sounds = door.AddComponent<DoorSounds>();
  auto& a = door.AddComponent<Animator>();
  a.controller = "Door";
  a.SetBool("open", true);
  // One frame enters the opening state and two play 0.2 s of its 0.6 s, so the event at the clip's
  // end is not reached.
  w.Frames(3);
  a.SetBool("open", false);
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "closing");
  w.Frames(10);
  EXPECT_EQ(StateOf(a), "closed");
  EXPECT_THAT(sounds.heard, ElementsAre("DoorClosed"));
}

TEST(ShippedPlayerArms, WalksRunsAndReloadsWithItsEvents) {
  ShippedWorld w;
  SceneObject& arms = w.world.CreateObject("Arms");
  auto& events = arms.AddComponent<ArmsEvents>();
  auto& a = arms.AddComponent<Animator>();
  a.controller = "PlayerArms";
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "idle");
  // Asserted because the weight below is read by this index.
  ASSERT_EQ(a.GetLayerIndex("upper"), 1);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(1), 0.5f);

  a.SetFloat("speed", 2.f);
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "walk");
  a.SetFloat("speed", 6.f);
  w.Frames(3);  // after the walk crossfade
  EXPECT_EQ(StateOf(a), "run");
  a.SetFloat("speed", 0.f);
  w.Frames(3);
  EXPECT_EQ(StateOf(a), "idle");

  a.SetTrigger("reload");
  w.Frames(1);
  EXPECT_EQ(StateOf(a), "reload");
  // Taking the transition uses the trigger up, so one request gives one reload.
  EXPECT_FALSE(a.GetTrigger("reload"));
  w.Frames(1);
  EXPECT_THAT(events.heard, ElementsAre("ReloadStart"));
  // With the frame before, 25 frames have passed since the state was entered; by then the
  // controller is back in idle unasked.
  w.Frames(24);  // 2.5 s into the reload
  EXPECT_THAT(events.heard, ElementsAre("ReloadStart", "ReloadDone"));
  EXPECT_EQ(StateOf(a), "idle");
}

}  // namespace
}  // namespace bl::test
