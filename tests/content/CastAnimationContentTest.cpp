// The advanced hostile's and the two civilians' animation controllers, driven the way their
// classes drive them (triggers and bools of their entry actions): which poses follow and which
// of their methods the clips call. A recorder stands in for the classes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/anim/AnimationLibrary.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/World.h"
#include "support/PoseParts.h"

namespace bl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The list is expanded twice below, once to declare each name as an animation event and once to
// define the method that records it. A name added here gets both, so the two cannot drift apart.
#define CAST_EVENTS(X) X(StartAgent) X(CanInteractTrueRPC)

class CastEvents : public Component {
  BL_COMPONENT(CastEvents, Component)
 public:
  static void DeclareMethods(MethodRegistrar<CastEvents>& m) {
#define DECLARE(name) m.AnimationEvent(#name, &CastEvents::name);
    CAST_EVENTS(DECLARE)
#undef DECLARE
  }
#define RECORD(name) \
  void name() { heard.push_back(#name); }
  CAST_EVENTS(RECORD)
#undef RECORD
  std::vector<std::string> Take() { return std::exchange(heard, {}); }
  int Count(std::string_view name) const { return static_cast<int>(std::count(heard.begin(), heard.end(), name)); }
  // Method names in the order the clips called them. Take empties the list, so a check after it
  // sees only the calls made since.
  std::vector<std::string> heard;
};

// One object with a recorder and an animator, in a world of its own that steps 0.05 s at a time.
// The library is added before the animator names its controller, and the pose parts are made
// before the animator is. The closing step lets the animator run once before a test touches its
// parameters. If the controller does not load, the parts are left out and runtimeController stays
// the thing to check.
struct Person {
  World world{WorldOptions{.fixedDeltaTime = 0.05f}};
  CastEvents* events = nullptr;
  Animator* anim = nullptr;
  explicit Person(const char* controller) {
    auto& library = world.AddService<AnimationLibrary>(bl::GameDataDir());
    SceneObject& o = world.CreateObject("Person");
    if (auto c = library.Get(controller)) AddPoseParts(world, o, *c);
    events = &o.AddComponent<CastEvents>();
    anim = &o.AddComponent<Animator>();
    anim->controller = controller;
    world.Step();
  }
  // Turns seconds into whole steps of 0.05 s: 0.5 s is 10 steps and 0.6 s is 12. The added half
  // rounds to the nearest step, so a product that lands just under a whole number does not lose
  // one.
  void Seconds(float s) {
    for (int i = 0; i < static_cast<int>(s * 20.f + 0.5f); ++i) world.Step();
  }
  std::string State() { return std::string(anim->GetCurrentState(0).name); }
  // Gives no value when there is no controller or it lacks the parameter. An empty optional equals
  // no type, so a missing parameter fails the comparison just as one of the wrong type does.
  std::optional<AnimatorParameterType> TypeOf(const char* p) {
    const AnimatorController* c = anim->runtimeController();
    const int i = c ? c->FindParameter(p) : -1;
    return i < 0 ? std::optional<AnimatorParameterType>() : c->parameters()[static_cast<size_t>(i)].type;
  }
};

TEST(CastAnimation, EveryControllerDeclaresWhatItsClassSets) {
  struct Case {
    const char* controller;
    std::vector<const char*> triggers, bools, floats;
  };
  // The same name can differ in kind between controllers: surrender is a trigger for
  // AdvancedHostile and HostageUltimate but a bool for Hostage. That is why the type is checked as
  // well as the presence.
  const Case cases[] = {
      {"AdvancedHostile", {"held", "alert", "shoot", "reload", "surrender", "arrested"}, {"hold", "jog", "flashed"}, {"patrol"}},
      {"Hostage", {}, {"idle", "surrender", "arrested", "flashed", "dead"}, {}},
      {"HostageUltimate", {"held", "idle", "surrender", "arrested"}, {"flashed"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.controller);
    Person p(c.controller);
    ASSERT_TRUE(p.anim->runtimeController()) << "the controller does not load";
    for (const char* t : c.triggers) EXPECT_EQ(p.TypeOf(t), AnimatorParameterType::Trigger) << t;
    for (const char* b : c.bools) EXPECT_EQ(p.TypeOf(b), AnimatorParameterType::Bool) << b;
    for (const char* f : c.floats) EXPECT_EQ(p.TypeOf(f), AnimatorParameterType::Float) << f;
  }
}

TEST(CastAnimation, APatrollingHostileWalksAndJogsAfterAHeardPlayer) {
  Person h("AdvancedHostile");
  h.Seconds(2.f);
  EXPECT_EQ(h.State(), "idle");
  h.anim->SetFloat("patrol", 1.f);
  h.Seconds(0.5f);
  EXPECT_EQ(h.State(), "patrolWalk");
  h.anim->SetBool("jog", true);  // following a heard player
  h.Seconds(0.5f);
  EXPECT_EQ(h.State(), "jog");
  // Both parameters are dropped, as patrol at 1 would leave him walking and not idle.
  h.anim->SetBool("jog", false);
  h.anim->SetFloat("patrol", 0.f);
  h.Seconds(0.5f);
  EXPECT_EQ(h.State(), "idle") << "he stops where the heard player was";
  h.anim->SetFloat("patrol", 1.f);
  h.Seconds(0.5f);
  EXPECT_EQ(h.State(), "patrolWalk");
  EXPECT_THAT(h.events->heard, IsEmpty());
}

TEST(CastAnimation, AFightEndsInAPatrolThatStartsTheAgentAgain) {
  Person h("AdvancedHostile");
  // This stays at 1 through the whole fight, which is why he ends in patrolWalk and not in idle.
  h.anim->SetFloat("patrol", 1.f);
  h.Seconds(0.5f);
  h.anim->SetTrigger("alert");
  h.Seconds(0.6f);
  EXPECT_EQ(h.State(), "aim");
  // Shots keep him up: each one plays the recoil and comes back to the aim.
  for (int i = 0; i < 8; ++i) {
    h.anim->SetTrigger("shoot");
    h.Seconds(1.f);
    EXPECT_EQ(h.State(), "aim");
  }
  h.anim->SetTrigger("reload");
  h.Seconds(3.f);
  EXPECT_EQ(h.State(), "reload");
  h.Seconds(0.5f);
  EXPECT_EQ(h.State(), "aim") << "the reload takes 3.25 s";
  h.events->Take();
  // Nobody seen for the shoot state's 5 s: he lowers the gun and walks on.
  h.Seconds(5.f);
  // At 5 s nothing has been called yet. The one StartAgent falls in the 1.5 s that follow, when he
  // goes back to the patrol.
  EXPECT_THAT(h.events->heard, IsEmpty());
  h.Seconds(1.5f);
  EXPECT_EQ(h.events->Count("StartAgent"), 1);
  EXPECT_EQ(h.State(), "patrolWalk");
}

TEST(CastAnimation, AHostageTakerShootsFromTheHoldAndAStunEndsTheHold) {
  Person h("AdvancedHostile");
  h.anim->SetTrigger("held");
  h.anim->SetBool("hold", true);
  h.Seconds(0.5f);
  EXPECT_EQ(h.State(), "holdHostage");
  h.anim->SetTrigger("shoot");
  h.Seconds(0.5f);
  EXPECT_EQ(h.State(), "holdHostage");
  h.anim->SetBool("flashed", true);
  h.Seconds(0.5f);
  EXPECT_EQ(h.State(), "flashed");
  // The hold bool is still true here, so landing in aim shows that the bool alone does not take
  // him back into holdHostage.
  h.anim->SetBool("flashed", false);  // back from the stun without the hostage
  h.Seconds(0.5f);
  EXPECT_EQ(h.State(), "aim");
}

TEST(CastAnimation, TheSurrenderOffersTheArrestOnceAndTheArrestHolds) {
  for (const char* name : {"AdvancedHostile", "HostageUltimate"}) {
    SCOPED_TRACE(name);
    Person p(name);
    p.anim->SetTrigger("surrender");
    p.Seconds(1.f);
    EXPECT_EQ(p.State(), "surrender");
    EXPECT_THAT(p.events->heard, IsEmpty()) << "the hands are not up yet";
    p.Seconds(1.f);
    // ElementsAre demands exactly one call, and Take clears it, so the next 3 s would reveal a
    // repeat.
    EXPECT_THAT(p.events->Take(), ElementsAre("CanInteractTrueRPC"));
    p.Seconds(3.f);
    EXPECT_THAT(p.events->heard, IsEmpty()) << "the surrender does not loop";
    p.anim->SetTrigger("arrested");
    p.Seconds(3.f);
    EXPECT_EQ(p.State(), "arrested");
  }
}

TEST(CastAnimation, TheCuffedCivilianOffersTheReportOnceCuffed) {
  Person p("HostageUltimate");
  p.anim->SetTrigger("surrender");
  p.Seconds(2.f);
  // Drops the call that the surrender made. Otherwise the check after the arrest would find two
  // and could not tell which clip they came from.
  p.events->Take();
  p.anim->SetTrigger("arrested");
  p.Seconds(3.f);
  EXPECT_THAT(p.events->Take(), ElementsAre("CanInteractTrueRPC"));
  p.Seconds(3.f);
  EXPECT_THAT(p.events->heard, IsEmpty());
}

TEST(CastAnimation, ACivilianWarnedWhileStunnedStaysSurrendered) {
  // The flash bool stays set when the surrender comes first: the recovery leaves it so.
  Person p("HostageUltimate");
  p.anim->SetTrigger("held");
  p.Seconds(0.5f);
  EXPECT_EQ(p.State(), "held");
  p.anim->SetBool("flashed", true);
  p.Seconds(0.5f);
  EXPECT_EQ(p.State(), "flashed");
  // Flashed is still true at this point, so the surrender has to win over the stun as well as
  // outlast it.
  p.anim->SetTrigger("surrender");
  p.Seconds(3.f);
  EXPECT_EQ(p.State(), "surrender");
}

TEST(CastAnimation, ThePlainHostageFollowsItsStateAndNothingFollowsDeath) {
  Person p("Hostage");
  // This controller has bools where the others have triggers, and a bool stays set until it is
  // cleared. The test therefore drops the old state itself before it raises the next one.
  p.anim->SetBool("idle", false);
  p.anim->SetBool("flashed", true);
  p.Seconds(0.5f);
  EXPECT_EQ(p.State(), "flashed");
  p.anim->SetBool("flashed", false);
  p.anim->SetBool("idle", true);
  p.Seconds(0.5f);
  EXPECT_EQ(p.State(), "idle");
  // Idle is left true from here on, so surrender must take precedence over it.
  p.anim->SetBool("surrender", true);
  p.Seconds(1.f);
  EXPECT_EQ(p.State(), "surrender");
  EXPECT_THAT(p.events->heard, IsEmpty());
  p.Seconds(1.f);
  EXPECT_THAT(p.events->Take(), ElementsAre("CanInteractTrueRPC"));
  p.anim->SetBool("arrested", true);
  p.Seconds(1.f);
  EXPECT_EQ(p.State(), "arrested");
  p.anim->SetBool("flashed", true);
  p.Seconds(1.f);
  EXPECT_EQ(p.State(), "arrested") << "a flash does not stand a cuffed person up";
  // By now idle, surrender, arrested and flashed are all true, and dead must still win over the
  // four of them.
  p.anim->SetBool("dead", true);
  p.Seconds(1.f);
  EXPECT_EQ(p.State(), "dead");
  // Nothing was called since the surrender's offer was taken, so this controller's arrest makes no
  // second offer, unlike that of HostageUltimate.
  EXPECT_THAT(p.events->heard, IsEmpty());
}

}  // namespace
}  // namespace bl::test
