/*
 * Checks how an emitter counts, ages and clears its particles while the test steps the world by
 * hand. Emit adds particles up to the cap, world steps age them in game time, and deactivating the
 * object drops them all. The live count falls again as particles go, while the emitted total keeps
 * growing and includes just the particles that found room.
 */
#include <gtest/gtest.h>

#include "platform/render/ParticleSystem.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

struct Emitter : ::testing::Test {
  World world;
  SceneObject& object = world.CreateObject("ShellEjection");
  ParticleSystem& particles = MakeEmitter(5, 0.5f);

  ParticleSystem& MakeEmitter(int32_t max, float lifetime, bool playOnAwake = false) {
    // The guard lasts until the return, so the component wakes after its fields are set. The
    // warning test relies on this, since the message it expects quotes the values passed in here.
    World::AwakeGuard guard(world);
    auto& p = object.AddComponent<ParticleSystem>();
    p.maxParticles = max;
    p.lifetime = lifetime;
    p.playOnAwake = playOnAwake;
    return p;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step();
  }
};

TEST_F(Emitter, KeepsAtMostMaxParticlesAndCountsWhatItEmitted) {
  particles.Emit(3);
  particles.Emit(4);  // two fit
  EXPECT_EQ(particles.particleCount(), 5);
  EXPECT_EQ(particles.emittedTotal(), 5);
  particles.Emit(0);
  particles.Emit(-2);
  EXPECT_EQ(particles.emittedTotal(), 5);
}

TEST_F(Emitter, ParticlesGoAfterTheirLifetimeOfGameTime) {
  particles.Emit(2);
  Frames(15);  // a quarter of a second
  particles.Emit(1);
  EXPECT_EQ(particles.particleCount(), 3);
  Frames(15);  // the first two are half a second old
  EXPECT_EQ(particles.particleCount(), 1);
  // A paused game holds what is left.
  world.time().timeScale = 0.f;
  // At 60 steps a second this is a full second, twice the lifetime, so the last particle would go
  // if paused steps counted.
  Frames(60);
  EXPECT_EQ(particles.particleCount(), 1);
  world.time().timeScale = 1.f;
  Frames(15);
  EXPECT_EQ(particles.particleCount(), 0);
  // Room again for a full set.
  particles.Emit(9);
  EXPECT_EQ(particles.particleCount(), 5);
  // Nine were asked for and five fitted, so the total is 2 + 1 + 5 = 8.
  EXPECT_EQ(particles.emittedTotal(), 8);
}

TEST_F(Emitter, HidingTheObjectClearsItAndPlayOnAwakeBurstsWhenShown) {
  particles.Emit(4);
  object.SetActive(false);
  EXPECT_EQ(particles.particleCount(), 0);
  object.SetActive(true);
  EXPECT_EQ(particles.particleCount(), 0);  // no burst without playOnAwake

  SceneObject& sparks = world.CreateObject("Sparks");
  sparks.SetActive(false);
  auto& burst = sparks.AddComponent<ParticleSystem>();
  burst.maxParticles = 12;
  burst.playOnAwake = true;
  EXPECT_EQ(burst.emittedTotal(), 0);
  sparks.SetActive(true);
  EXPECT_EQ(burst.particleCount(), 12);
  sparks.SetActive(false);
  sparks.SetActive(true);
  // Each showing bursts a full set of 12, and hiding does not reset the total.
  EXPECT_EQ(burst.emittedTotal(), 24);
}

TEST_F(Emitter, AnEmitterThatCannotEmitSaysSoWhenItWakes) {
  LogCapture log;
  // This puts a second emitter on the same object. The fixture's own has usable values, so the one
  // warning belongs to this one.
  ParticleSystem& broken = MakeEmitter(-1, 0.f);
  broken.Emit(3);
  EXPECT_EQ(broken.particleCount(), 0);
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_NE(log.Warnings()[0].find("ParticleSystem on \"ShellEjection\" has maxParticles -1 and lifetime 0"),
            std::string::npos)
      << log.Warnings()[0];
}

}  // namespace
}  // namespace bl::test
