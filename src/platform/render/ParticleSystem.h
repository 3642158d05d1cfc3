#pragma once
// A particle emitter: shell casings, sparks, dust. Headless runs keep the count of live
// particles only; the window draws them. A particle lives `lifetime` seconds of game time, so
// a paused game (time scale 0) holds them.
#include <cstdint>
#include <vector>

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
  }

  // Adds up to `count` particles; what would pass maxParticles live ones is not emitted.
  void Emit(int32_t count);
  // Particles alive now.
  int32_t particleCount() const;
  // Every particle emitted since creation.
  int64_t emittedTotal() const { return emittedTotal_; }

  int32_t maxParticles = 100;
  float lifetime = 1.f;  // seconds of game time
  // A full burst of maxParticles each time the emitter is enabled (its object shown).
  bool playOnAwake = false;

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
