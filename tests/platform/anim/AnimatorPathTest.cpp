// Clips with a path move their object: linear between keys, again on every loop, held at the
// end of a clip that does not loop, at the animator's speed, and not at all while paused.
#include <gtest/gtest.h>

#include "AnimTestSupport.h"

namespace bl::test {
namespace {

const char* const kSlide = R"({
  "parameters": [{"name": "stop", "type": "bool"}],
  "layers": [{
    "name": "Base", "defaultState": "slide",
    "states": [
      {"name": "slide", "clip": {"name": "Slide", "length": 2, "loop": true,
        "path": [{"time": 0, "position": [-2, 0, 5]}, {"time": 1, "position": [2, 0, 5]},
                 {"time": 2, "position": [-2, 0, 5]}]},
       "transitions": [{"to": "rise", "conditions": [{"parameter": "stop", "mode": "true"}]}]},
      {"name": "rise", "clip": {"name": "Rise", "length": 0.5,
        "path": [{"time": 0, "position": [0, 0, 0]}, {"time": 0.5, "position": [0, 1, 0]}]}}
    ]
  }]
})";

glm::vec3 At(const AnimWorld::Rig& rig) { return rig.object.transform().localPosition(); }

void ExpectNear(glm::vec3 a, glm::vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(AnimatorPath, TheObjectFollowsTheClipsPathLoopAfterLoop) {
  AnimWorld w;
  auto rig = w.Make(kSlide);
  w.Frames(5);
  ExpectNear(At(rig), {0.f, 0.f, 5.f});  // half way to the first turn
  w.Frames(5);
  ExpectNear(At(rig), {2.f, 0.f, 5.f});
  w.Frames(13);  // 2.3 s: the second loop, 0.3 s in
  ExpectNear(At(rig), {-0.8f, 0.f, 5.f});
}

TEST(AnimatorPath, SpeedScalesThePathAndAPauseHoldsIt) {
  AnimWorld w;
  auto rig = w.Make(kSlide);
  rig.animator.speed = 2.f;
  w.Frames(5);
  ExpectNear(At(rig), {2.f, 0.f, 5.f});
  rig.animator.speed = 0.f;
  w.Frames(4);
  ExpectNear(At(rig), {2.f, 0.f, 5.f});
}

TEST(AnimatorPath, AClipThatDoesNotLoopHoldsItsLastKey) {
  AnimWorld w;
  auto rig = w.Make(kSlide);
  rig.animator.SetBool("stop", true);
  w.Frames(20);
  EXPECT_EQ(StateOf(rig.animator), "rise");
  ExpectNear(At(rig), {0.f, 1.f, 0.f});
}

}  // namespace
}  // namespace bl::test
