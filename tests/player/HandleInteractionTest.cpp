// The interaction driver: the ray at the centre of the view, the prompt, taps and holds with
// the indicator, a hold carried over to the next thing in view, and the shout when nothing
// is there.
#include <gtest/gtest.h>

#include "core/Interactable.h"
#include "platform/net/NetworkView.h"
#include "player/HandleInteraction.h"
#include "player/PlayerRig.h"

namespace bl::test {
namespace {

// Something to use that remembers how it was used.
class FakeUse : public Interactable {
  BL_COMPONENT(FakeUse, Interactable)
 public:
  // Both lists keep the view id handed over by the caller, in call order, so the size tells how
  // often the thing was used and the contents tell by whom.
  std::vector<int32_t> taps, holds;

 protected:
  void Interact(int32_t viewId) override { taps.push_back(viewId); }
  void HoldInteract(int32_t viewId) override { holds.push_back(viewId); }
};

// A rig whose own character carries the interaction driver, wired by hand to a prompt, its label
// and its indicator. Tests put things ahead, step frames and read the outcome through the pointers
// below.
struct Driver {
  Driver()
      : rig({}, [this](PlayerRig& r) {
          SceneObject& prompt = r.world.CreateObject("Prompt", r.me.body);
          prompt.SetActive(false);
          text = &prompt.AddComponent<Label>();
          indicator = &r.world.CreateObject("Indicator", &prompt).AddComponent<Image>();
          indicator->fillAmount = 0.f;
          handle = &r.me.body->AddComponent<HandleInteraction>();
          handle->interactionDistance = 3.f;
          // Leaves out the player layer, so that the ray from the view does not stop at the
          // character's own colliders.
          handle->mask = static_cast<int32_t>(~Layers::MaskOf(PlayerRig::kPlayerLayer));
          handle->interactionText = prompt;
          handle->text = text;
          handle->indicator = indicator;
          r.player().warnClips = {"Warn0"};
        }) {}

  // Puts a usable box straight ahead. The default 1.5 lies within the driver's reach of 3, and the
  // message repeats the object's name so that a test can recognise the prompt's text.
  FakeUse& Thing(std::string name, InteractionType type, float holdTime, float distance = 1.5f) {
    SceneObject& o = rig.BoxAhead(std::move(name), distance, {1.f, 1.f, 0.2f});
    auto& use = o.AddComponent<FakeUse>();
    use.interactionType = type;
    use.interactionTime = holdTime;
    use.interactionMessage = o.name();
    return use;
  }
  // Moves a thing out of the view.
  void Away(FakeUse& thing) {
    thing.gameObject().transform().SetPosition({50.f, 0.f, 50.f});
    // Hands the new position to physics at once, so the next ray does not still hit the box in its
    // old place.
    rig.physics.SyncTransforms();
  }
  Player& player() const { return rig.player(); }
  int32_t myView() const { return rig.me.body->GetComponent<net::NetworkView>()->viewId(); }
  bool PromptShown() const { return handle->interactionText->activeSelf(); }

  Label* text = nullptr;
  Image* indicator = nullptr;
  HandleInteraction* handle = nullptr;
  // Has to stay last. Members are initialised in declaration order, so declared earlier, the rig
  // could have its callback set the three pointers above, and their nullptr initialisers would
  // then wipe them.
  PlayerRig rig;
};

// The waits add up to 0.5 + 0.55 + 1.85 = 2.9 seconds, just short of the 3 required, and the last
// 0.15 takes the hold to 3.05. The indicator does not stretch with the 3 seconds: it is half full
// at 0.5 and empty from 1 on.
TEST(HandleInteraction, AHoldFiresAfterItsTimeInViewWhileTheIndicatorDrainsInTheFirstSecond) {
  Driver d;
  FakeUse& charge = d.Thing("Charge", InteractionType::Hold, 3.f);
  d.rig.Step();
  ASSERT_TRUE(d.PromptShown());
  EXPECT_EQ(d.text->text, "Charge");
  d.rig.Tap("F");  // one press; the hold runs by itself from here
  d.rig.StepFor(0.5f);
  EXPECT_NEAR(d.indicator->fillAmount, 0.5f, 0.05f);
  d.rig.StepFor(0.55f);
  EXPECT_EQ(d.indicator->fillAmount, 0.f) << "empty after the first second";
  d.rig.StepFor(1.85f);
  EXPECT_TRUE(charge.holds.empty());
  d.rig.StepFor(0.15f);
  EXPECT_EQ(charge.holds, std::vector<int32_t>{d.myView()});
  d.rig.Step(2);
  EXPECT_FALSE(d.handle->holdInteraction) << "the next frame ends the hold";
  EXPECT_EQ(charge.holds.size(), 1u);
  EXPECT_FALSE(d.player().warning);
}

// Counting the 2.5 seconds without a target would give 3.5, enough to fire the first thing. The
// progress stays at 1 instead, and the second thing needs 2: 1 + 0.95 falls short, and 0.1 more
// passes it.
TEST(HandleInteraction, AHoldPausesWithNothingInViewAndEndsOnTheNextThingWithTheTimeHeld) {
  Driver d;
  FakeUse& first = d.Thing("First", InteractionType::Hold, 3.f);
  d.rig.Step();
  d.rig.Tap("F");
  d.rig.StepFor(1.f);
  d.Away(first);
  d.rig.StepFor(2.5f);  // held, not counted
  EXPECT_TRUE(d.handle->holdInteraction);
  EXPECT_NEAR(d.handle->interactionProgress, 1.f, 0.03f);
  FakeUse& second = d.Thing("Second", InteractionType::Hold, 2.f);
  d.rig.StepFor(0.95f);
  EXPECT_TRUE(second.holds.empty());
  d.rig.StepFor(0.1f);
  EXPECT_EQ(second.holds.size(), 1u);
  EXPECT_TRUE(first.holds.empty());
}

TEST(HandleInteraction, ANormalThingActsOnThePressOnlyAndAHoldCanBeCancelled) {
  Driver d;
  FakeUse& handle = d.Thing("Handle", InteractionType::Normal, 0.f);
  d.rig.Step();
  d.rig.input.PressKey("F");
  d.rig.Step();
  EXPECT_EQ(handle.taps, std::vector<int32_t>{d.myView()});
  // A driver that looked at the key's state rather than at the press would add a tap per frame
  // here.
  d.rig.StepFor(1.f);  // still held
  d.rig.input.ReleaseKey("F");
  d.rig.Step();
  EXPECT_EQ(handle.taps.size(), 1u);
  EXPECT_TRUE(handle.holds.empty());

  // Both boxes stand at the same distance ahead, so the first must go before the ray can be sure
  // to find the second.
  d.Away(handle);
  FakeUse& charge = d.Thing("Charge", InteractionType::Hold, 1.f);
  d.rig.Step();
  d.rig.Tap("F");
  d.rig.StepFor(0.5f);
  d.handle->HoldInteractionFalse();
  // Uncancelled, the hold would reach 1.5 seconds where 1 is enough. The progress of 0 below shows
  // that cancelling clears the time instead of pausing it.
  d.rig.StepFor(1.f);
  EXPECT_TRUE(charge.holds.empty());
  EXPECT_EQ(d.handle->interactionProgress, 0.f);
}

struct ShoutCase {
  const char* inView;
  bool thing;       // an interactable is in view
  bool available;   // and it can be used
  bool shouts;
};

TEST(HandleInteraction, ThePressShoutsOnlyWhenTheRayFindsNoInteractable) {
  const ShoutCase cases[] = {
      {"nothing", false, false, true},
      {"a wall", false, false, true},
      {"a door that cannot be used", true, false, false},
      {"a door that can be used", true, true, false},
  };
  for (const ShoutCase& c : cases) {
    SCOPED_TRACE(c.inView);
    // A new rig per case keeps a warning raised in one from showing up in the next.
    Driver d;
    FakeUse* thing = nullptr;
    if (c.thing) {
      thing = &d.Thing("Door", InteractionType::Normal, 0.f);
      thing->canInteract = c.available;
    } else if (std::string_view(c.inView) == "a wall") {
      d.rig.BoxAhead("Wall", 1.f, {3.f, 3.f, 0.2f});
    }
    d.rig.Step();
    // Prompt and shout answer different questions: a door that cannot be used shows no prompt, yet
    // it still counts as an interactable and keeps the player quiet.
    EXPECT_EQ(d.PromptShown(), c.available);
    d.rig.Tap("F");
    EXPECT_EQ(d.player().warning, c.shouts);
    if (thing) {
      EXPECT_EQ(thing->taps.size(), c.available ? 1u : 0u);
    }
  }
}

TEST(HandleInteraction, OnlyTheOwnersCopyLooksAndTheButtonWorksThereOnly) {
  Driver d;
  FakeUse& handle = d.Thing("Handle", InteractionType::Normal, 0.f);
  Character other = d.rig.AddRemoteCharacter("Other", {5.f, 0.1f, 0.f});
  auto& remote = other.body->AddComponent<HandleInteraction>();
  d.rig.Step();
  remote.WarnMobile();
  EXPECT_TRUE(handle.taps.empty());
  EXPECT_FALSE(remote.interactable1);
  // The button needs no key press; it acts on what the ray found in the step above.
  d.handle->WarnMobile();
  EXPECT_EQ(handle.taps.size(), 1u);
}

}  // namespace
}  // namespace bl::test
