/*
 * Checks calls scheduled by name with Invoke, in a world stepped at 0.1 s. Each call waits for its
 * due moment in game time and then runs during a step, writing its name and the frame number to a
 * log the tests compare. The cases cover order, cancelling, paused time, rescheduling, and owners
 * that are disabled or destroyed.
 */
#include <gtest/gtest.h>

#include "Recorder.h"

namespace bl::test {
namespace {

class Timer : public Component {
  BL_COMPONENT(Timer, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Timer>& m) {
    m.DelayedCall("A", &Timer::A);
    m.DelayedCall("B", &Timer::B);
    m.DelayedCall("C", &Timer::C);
    m.DelayedCall("Again", &Timer::Again);
    // Registered under another kind only, so that Invoke has a known method to refuse.
    m.Button("NotDelayed", &Timer::A);
  }
  void A() { log.push_back("A@" + std::to_string(world().time().frameCount)); }
  void B() { log.push_back("B@" + std::to_string(world().time().frameCount)); }
  void C() { log.push_back("C@" + std::to_string(world().time().frameCount)); }
  // Rescheduling itself with no delay must not loop within the frame.
  void Again() {
    log.push_back("Again@" + std::to_string(world().time().frameCount));
    // Stops after three entries, so a scheduler that ran it again in the same frame would show as
    // repeated frame numbers instead of hanging.
    if (log.size() < 3) Invoke("Again", 0.f);
  }
  std::vector<std::string> log;
};

struct DelayedCalls : ::testing::Test {
  World world{WorldOptions{.fixedDeltaTime = 0.1f}};
  Timer& timer = world.CreateObject("T").AddComponent<Timer>();
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.Step();
  }
};

TEST_F(DelayedCalls, RunInDueTimeOrderThenSchedulingOrder) {
  timer.Invoke("C", 0.3f);
  timer.Invoke("A", 0.25f);
  timer.Invoke("B", 0.25f);
  timer.Invoke("A", 0.f);
  Steps(3);
  // A call due at 0.25 s runs in the first frame that reaches it, frame 3 at 0.3 s, together with
  // C. The earlier due time puts A and B ahead of C, though C was scheduled first.
  EXPECT_EQ(timer.log, (std::vector<std::string>{"A@1", "A@3", "B@3", "C@3"}));
}

TEST_F(DelayedCalls, CancelByNameLeavesOthers) {
  timer.Invoke("A", 0.1f);
  timer.Invoke("A", 0.2f);
  timer.Invoke("B", 0.2f);
  EXPECT_TRUE(timer.IsInvoking("A"));
  // Drops both pending A calls, at 0.1 s and at 0.2 s.
  timer.CancelInvoke("A");
  EXPECT_FALSE(timer.IsInvoking("A"));
  EXPECT_TRUE(timer.IsInvoking("B"));
  timer.Invoke("A", 0.3f);  // scheduled after the cancel, so it stands
  Steps(4);
  EXPECT_EQ(timer.log, (std::vector<std::string>{"B@2", "A@3"}));
  EXPECT_FALSE(timer.IsInvoking());
}

TEST_F(DelayedCalls, CancelAll) {
  timer.Invoke("A", 0.1f);
  timer.Invoke("B", 0.1f);
  timer.CancelInvoke();
  Steps(3);
  EXPECT_TRUE(timer.log.empty());
}

TEST_F(DelayedCalls, DroppedWithTheirObject) {
  Journal j;
  auto& r = world.CreateObject("R").AddComponent<Recorder>(j, "r");
  r.Invoke("Ping", 0.1f);
  // Destroyed before the call is due, so Ping must not run.
  world.Destroy(r.gameObject());
  Steps(3);
  EXPECT_EQ(std::count(j.begin(), j.end(), "r.Ping"), 0);
}

TEST_F(DelayedCalls, TimeScaleZeroHoldsThem) {
  timer.Invoke("A", 0.1f);
  world.time().timeScale = 0.f;
  Steps(10);
  EXPECT_TRUE(timer.log.empty());
  EXPECT_TRUE(timer.IsInvoking("A"));
  world.time().timeScale = 1.f;
  Steps(1);
  // Frames are still counted while game time stands still, so the first frame after the 10 held
  // ones is 11.
  EXPECT_EQ(timer.log, (std::vector<std::string>{"A@11"}));
}

TEST_F(DelayedCalls, RescheduledInsideARunWaitsForTheNextFrame) {
  timer.Invoke("Again", 0.f);
  Steps(3);
  EXPECT_EQ(timer.log, (std::vector<std::string>{"Again@1", "Again@2", "Again@3"}));
}

TEST_F(DelayedCalls, OnlyDeclaredDelayedCallsCanBeScheduled) {
  // Invoke reports refusal through its result and leaves nothing pending, whether the kind is
  // wrong or the name unknown.
  EXPECT_FALSE(timer.Invoke("NotDelayed", 0.f));
  EXPECT_FALSE(timer.Invoke("Missing", 0.f));
  EXPECT_FALSE(timer.IsInvoking());
}

// Disabling a component does not hold back its delayed calls.
TEST_F(DelayedCalls, RunEvenWhileTheComponentIsDisabled) {
  timer.Invoke("A", 0.1f);
  timer.SetEnabled(false);
  Steps(1);
  EXPECT_EQ(timer.log, (std::vector<std::string>{"A@1"}));
}

TEST_F(DelayedCalls, ManyDestroyedOwnersDoNotPileUp) {
  for (int i = 0; i < 10000; ++i) {
    auto& t = world.CreateObject("Short").AddComponent<Timer>();
    // Due far in the future, so the entries can only go because their owners did.
    t.Invoke("A", 1000.f);
    world.Destroy(t.gameObject());
  }
  world.Step();
  // Requires that some dead entries are dropped by then, not that the queue is empty.
  EXPECT_LT(world.delayedCalls().size(), 10000u);
}

}  // namespace
}  // namespace bl::test
