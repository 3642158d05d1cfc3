// The shipped effect pools as a client builds them: whatever the pooler hands out can be seen,
// and a burst has played out before its object goes back to the pool.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "effects/GenericObject.h"
#include "effects/ObjectPooling.h"
#include "effects/PoolTags.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "support/GameWorld.h"

namespace bl::test {
namespace {

TEST(EffectPools, EveryPooledEffectShowsSomethingAndEndsItsBurstBeforeItIsTakenBack) {
  auto world = MakeGameWorld();
  ASSERT_TRUE(world);
  auto& pooler = MyPooler::ObjectPooling::Instance(*world);
  for (std::string_view tag : pooltags::kAll) {
    SCOPED_TRACE(tag);
    SceneObject* effect = pooler.GetFromPool(tag, {1.f, 1.f, 1.f}, glm::quat(1.f, 0.f, 0.f, 0.f));
    ASSERT_TRUE(effect) << "the pool handed nothing out";
    const auto* timer = effect->GetComponent<GenericObject>();
    ASSERT_TRUE(timer);

    int32_t particles = 0;
    for (const ParticleSystem* p : effect->GetComponentsInChildren<ParticleSystem>()) particles += p->particleCount();
    bool drawn = false;
    for (const Renderer* r : effect->GetComponentsInChildren<Renderer>()) drawn = drawn || r->IsDrawn();
    EXPECT_TRUE(particles > 0 || drawn) << "neither particles nor a renderer show";

    // Up to the last frame before the pool takes it back.
    const float frame = world->time().fixedDeltaTime;
    const int frames = static_cast<int>(timer->defTimerToDestroy / frame) - 1;
    for (int f = 0; f < frames; ++f) world->Step();
    ASSERT_TRUE(effect->activeSelf()) << "taken back early";
    for (const ParticleSystem* p : effect->GetComponentsInChildren<ParticleSystem>())
      EXPECT_EQ(p->particleCount(), 0) << p->gameObject().path() << " is cut off while it still plays";
  }
}

}  // namespace
}  // namespace bl::test
