/*
 * Sequences, the coroutines a component starts, are followed through frames by what they log.
 * Mover writes each step with its frame number, and the fixture advances the world at 0.1 s a
 * frame so that waits can be worked out by hand. The tests then compare the log, the state of a
 * sequence id, or the number of sequences the world still holds.
 */
#include <gtest/gtest.h>

#include "Recorder.h"

namespace bl::test {
namespace {

class Mover : public Component {
  BL_COMPONENT(Mover, Component)
 public:
  // Logs before each wait, so a count of n started in frame f writes "done" in frame f + n.
  Sequence Count(int steps) {
    for (int i = 0; i < steps; ++i) {
      log.push_back("step " + std::to_string(i) + "@" + std::to_string(world().time().frameCount));
      co_await nextFrame();
    }
    log.push_back("done@" + std::to_string(world().time().frameCount));
  }
  Sequence Wait(float s) {
    co_await seconds(s);
    log.push_back("waited@" + std::to_string(world().time().frameCount));
  }
  // Stopping does not cut the body short: it runs on to its next co_await and is not resumed from
  // there, so "never" must not appear.
  Sequence StopsItself() {
    log.push_back("before");
    co_await nextFrame();
    StopAllSequences();
    co_await nextFrame();
    log.push_back("never");
  }
  Sequence Throws() {
    co_await nextFrame();
    throw std::runtime_error("broken pose");
  }
  std::vector<std::string> log;

 protected:
  void Update() override { log.push_back("update@" + std::to_string(world().time().frameCount)); }
};

struct Sequences : ::testing::Test {
  World world{WorldOptions{.fixedDeltaTime = 0.1f}};
  Mover& mover = world.CreateObject("M").AddComponent<Mover>();
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.Step();
  }
};

TEST_F(Sequences, OneStepPerFrameAfterTheUpdate) {
  world.Step();  // frame 1: the mover starts and updates
  mover.log.clear();
  SequenceId id = mover.StartSequence(mover.Count(3));
  EXPECT_EQ(mover.log, (std::vector<std::string>{"step 0@1"}));  // runs at once up to its first wait
  Steps(3);
  EXPECT_EQ(mover.log, (std::vector<std::string>{"step 0@1", "update@2", "step 1@2", "update@3", "step 2@3",
                                                 "update@4", "done@4"}));
  EXPECT_FALSE(mover.IsSequenceRunning(id));
}

// Five frames at scale 0 add nothing to the wait. Then 0.1, 0.2 and 0.3 s pass, and 0.25 s is
// first reached in the third, which is frame 5 + 3 = 8.
TEST_F(Sequences, SecondsOnGameTime) {
  mover.StartSequence(mover.Wait(0.25f));
  world.time().timeScale = 0.f;
  Steps(5);
  world.time().timeScale = 1.f;
  Steps(3);
  EXPECT_EQ(mover.log.back(), "waited@8");
}

TEST_F(Sequences, StopOneKeepsTheOther) {
  SequenceId a = mover.StartSequence(mover.Count(5));
  SequenceId b = mover.StartSequence(mover.Wait(0.15f));
  mover.StopSequence(a);
  EXPECT_FALSE(mover.IsSequenceRunning(a));
  EXPECT_TRUE(mover.IsSequenceRunning(b));
  Steps(2);
  // The one entry is "step 0", written at once by StartSequence() before the stop. The other wait
  // of 0.15 s ends in frame 2, at 0.2 s.
  EXPECT_EQ(std::count_if(mover.log.begin(), mover.log.end(), [](auto& s) { return s.starts_with("step"); }), 1);
  EXPECT_EQ(mover.log.back(), "waited@2");
}

TEST_F(Sequences, StopAllFromInsideASequence) {
  mover.StartSequence(mover.StopsItself());
  mover.StartSequence(mover.Count(5));
  Steps(4);
  EXPECT_EQ(std::count(mover.log.begin(), mover.log.end(), "never"), 0);
  // The stopping sequence was started first and resumes first in frame 1, so the counter is gone
  // before its second step.
  EXPECT_EQ(std::count(mover.log.begin(), mover.log.end(), "step 1@1"), 0);
  EXPECT_EQ(world.sequences().size(), 0u);
}

TEST_F(Sequences, DroppedWithTheObject) {
  mover.StartSequence(mover.Count(100));
  world.Destroy(mover.gameObject());
  Steps(2);
  EXPECT_EQ(world.sequences().size(), 0u);
}

// An id of 0 means that nothing was started.
TEST_F(Sequences, DeactivationEndsThemAndInactiveObjectsCannotStartOne) {
  mover.StartSequence(mover.Count(100));
  mover.gameObject().SetActive(false);
  Steps(1);
  EXPECT_EQ(world.sequences().size(), 0u);
  EXPECT_EQ(mover.StartSequence(mover.Count(1)), 0u);
}

TEST_F(Sequences, AFailingSequenceEndsAlone) {
  mover.StartSequence(mover.Throws());
  SequenceId ok = mover.StartSequence(mover.Count(3));
  Steps(2);
  // The throw comes in frame 1 and does not escape Step(). The count of 3 would end in frame 3, so
  // after two frames it must still be running.
  EXPECT_TRUE(mover.IsSequenceRunning(ok));
  EXPECT_EQ(world.sequences().size(), 1u);
}

}  // namespace
}  // namespace bl::test
