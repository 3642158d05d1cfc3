#pragma once
// The random source of one world. A world owns one and everything that scatters, rolls or
// picks draws from it, so a mission replays exactly from its seed. The generator is
// xoshiro256** seeded through splitmix64, and every derived value is computed here rather than
// by the standard distributions, whose output differs from one standard library to the next.
// Only integer arithmetic and correctly rounded float operations (no sin/cos from a maths
// library) go into a draw, so a seed's numbers don't change with the platform's libm.
#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace bl {

class Random {
 public:
  explicit Random(uint64_t seed) { Seed(seed); }

  // Restarts the sequence: after Seed(s) the draws are those of a fresh Random(s).
  void Seed(uint64_t seed);

  uint64_t NextU64();
  uint32_t NextU32() { return static_cast<uint32_t>(NextU64() >> 32); }

  // min included, max excluded, every value equally likely; min when max <= min.
  int Range(int min, int max);
  // Both ends included. The ends may come in either order: the result lies between them.
  float Range(float min, float max);
  // [0, 1], both ends included.
  float Value();

  glm::vec3 InsideUnitSphere();  // uniform over the ball, |p| <= 1
  glm::vec3 OnUnitSphere();      // uniform over the surface, |p| = 1
  glm::vec2 InsideUnitCircle();  // uniform over the disc, |p| <= 1
  glm::quat RotationUniform();   // uniform over all orientations, unit length

  // One step of splitmix64: advances state and returns the next output. Handy for deriving
  // independent seeds (one per squad, per spawn wave) from a single mission seed.
  static uint64_t SplitMix64(uint64_t& state);

 private:
  // A uniform float in [-1, 1], for the rejection samplers.
  float Signed();

  uint64_t state_[4];
};

}  // namespace bl
