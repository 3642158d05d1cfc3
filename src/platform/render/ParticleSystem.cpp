#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"

namespace bl {
namespace {
// As for delayed calls: float frame times that add up to the lifetime count as reaching it.
constexpr double kDueSlack = 1e-6;
}  // namespace

void ParticleSystem::Awake() {
  if (maxParticles < 0 || !(std::isfinite(lifetime) && lifetime > 0.f))
    log::Warn("ParticleSystem on \"{}\" has maxParticles {} and lifetime {}; maxParticles cannot be negative and "
              "lifetime must be above 0 seconds, so it emits nothing.",
              gameObject().path(), maxParticles, lifetime);
}

void ParticleSystem::OnEnable() {
  if (playOnAwake) Emit(maxParticles);
}

// Hidden with its object, as the window would show it.
void ParticleSystem::OnDisable() { expiries_.clear(); }

void ParticleSystem::DropExpired() {
  const double now = world().time().time;
  std::erase_if(expiries_, [now](double due) { return due <= now + kDueSlack; });
}

void ParticleSystem::Emit(int32_t count) {
  if (count <= 0 || maxParticles <= 0 || !(std::isfinite(lifetime) && lifetime > 0.f)) return;
  DropExpired();
  const auto room = static_cast<int32_t>(std::max<int64_t>(0, int64_t{maxParticles} - int64_t(expiries_.size())));
  const int32_t made = std::min(count, room);
  expiries_.insert(expiries_.end(), static_cast<size_t>(made), world().time().time + lifetime);
  emittedTotal_ += made;
}

int32_t ParticleSystem::particleCount() const {
  const double now = world().time().time;
  return static_cast<int32_t>(
      std::count_if(expiries_.begin(), expiries_.end(), [now](double due) { return due > now + kDueSlack; }));
}

}  // namespace bl
