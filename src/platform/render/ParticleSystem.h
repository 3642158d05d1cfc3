#pragma once
// A particle emitter: shell casings, sparks, dust. Headless runs keep the count of live
// particles only; the window draws them. A particle lives `lifetime` seconds of game time, so
// a paused game (time scale 0) holds them.
//
// The look fields are for the window: particles leave along the emitter's +y (a surface's
// normal, as impacts are placed) within `spread` degrees, at startSpeed metres per second,
// fall with gravityModifier times the earth's gravity, and are startSize metres across.
#include <cstdint>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/World.h"

namespace bl {

class ParticleSystem : public Component {
  BL_COMPONENT(ParticleSystem, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("maxParticles", maxParticles);
    v("lifetime", lifetime);
    v("playOnAwake", playOnAwake);
    v("startColor", startColor);
    v("startSize", startSize);
    v("startSpeed", startSpeed);
    v("spread", spread);
    v("gravityModifier", gravityModifier);
  }

  // Adds up to `count` particles; what would pass maxParticles live ones is not emitted.
  void Emit(int32_t count);
  // Particles alive now.
  int32_t particleCount() const;
  // Every particle emitted since creation.
  int64_t emittedTotal() const { return emittedTotal_; }
  // Game time at which each particle goes; entries at or before now are spent but may linger
  // until the next emission.
  const std::vector<double>& expiries() const { return expiries_; }

  int32_t maxParticles = 100;
  float lifetime = 1.f;  // seconds of game time
  // A full burst of maxParticles each time the emitter is enabled (its object shown).
  bool playOnAwake = false;
  glm::vec4 startColor{0.8f, 0.8f, 0.8f, 1.f};  // RGBA, 0 to 1
  float startSize = 0.05f;
  float startSpeed = 1.5f;
  float spread = 30.f;
  float gravityModifier = 1.f;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void DropExpired();

  std::vector<double> expiries_;  // game time at which each live particle goes
  int64_t emittedTotal_ = 0;
};

}  // namespace bl
